#ifndef OZREL_REWRITE_FROZENREWRITEPATTERNSET_H
#define OZREL_REWRITE_FROZENREWRITEPATTERNSET_H

// A pattern set made ready for a driver: patterns grouped by the operation
// they apply to, each group ordered by benefit (highest first, ties in the
// order the patterns were added). Copies share the patterns.

#include "brenvo/ArrayRef.h"
#include "ozrel/Rewrite/PatternMatch.h"

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace ozrel {

/// An immutable, shareable pattern set.
class FrozenRewritePatternSet {
public:
  /// A set without patterns.
  FrozenRewritePatternSet();
  /// Freezes `patterns`; patterns with a label in `disabledPatternLabels`, or
  /// (when `enabledPatternLabels` is not empty) without a label in it, are dropped,
  /// as are patterns that can never match.
  FrozenRewritePatternSet(RewritePatternSet &&patterns,
                          brenvo::ArrayRef<std::string> disabledPatternLabels = {},
                          brenvo::ArrayRef<std::string> enabledPatternLabels = {});
  FrozenRewritePatternSet(const FrozenRewritePatternSet &) = default;
  FrozenRewritePatternSet(FrozenRewritePatternSet &&) = default;
  FrozenRewritePatternSet &operator=(const FrozenRewritePatternSet &) = default;
  FrozenRewritePatternSet &operator=(FrozenRewritePatternSet &&) = default;
  ~FrozenRewritePatternSet();

  /// The patterns to try on an operation named `name`, in the order to try them:
  /// those rooted at the name (or at an interface or trait of its class) merged
  /// with those rooted at any operation.
  brenvo::ArrayRef<const RewritePattern *> getPatternsFor(OperationName name) const;
  /// The patterns rooted at any operation, in order.
  brenvo::ArrayRef<const RewritePattern *> getMatchAnyOpNativePatterns() const;
  /// Every kept pattern, in the order added.
  brenvo::ArrayRef<const RewritePattern *> getAllPatterns() const;

private:
  struct Impl;
  std::shared_ptr<const Impl> impl;
};

} // namespace ozrel

#endif // OZREL_REWRITE_FROZENREWRITEPATTERNSET_H
