#ifndef OZREL_REWRITE_GREEDYPATTERNREWRITEDRIVER_H
#define OZREL_REWRITE_GREEDYPATTERNREWRITEDRIVER_H

// The greedy driver: simplifies the operations of a region until nothing
// changes. It keeps a worklist of operations; for each one it
//   1. erases it when it is trivially dead (no used results, no side effects),
//   2. else tries its fold: a returned attribute becomes an operation through
//      the dialect's materializeConstant, inserted just before the folded
//      operation; returning the operation's own results (or nothing, with
//      success) means it was updated in place,
//   3. else tries the patterns rooted at its name and at any operation,
//      highest benefit first, ties in the order they were added.
// Whatever a change touches goes back on the worklist: new and modified
// operations, users of replaced values, producers of erased operands. When a
// pass over the worklist changed anything, the region is scanned again. The
// driver stops at a fixed point, or when it reaches its bound on scans or on
// rewrites, which it reports as not converged. Constants are not merged.

#include "brenvo/LogicalResult.h"
#include "ozrel/Rewrite/FrozenRewritePatternSet.h"
#include "ozrel/Rewrite/PatternMatch.h"

#include <cstdint>

namespace ozrel {

class Operation;
class Region;

/// Knobs of the greedy driver.
struct GreedyRewriteConfig {
  /// No bound.
  static constexpr int64_t kNoLimit = -1;

  /// Visits operations in program order (producers before their users);
  /// false visits them in reverse order.
  bool useTopDownTraversal = true;
  /// How many scans of the whole region may change something before the
  /// driver gives up (kNoLimit: no bound).
  int64_t maxIterations = 10;
  /// How many folds and pattern applications in all (kNoLimit: a bound of
  /// 64 per operation present at the start plus 1024, which only a rewrite
  /// that never converges reaches).
  int64_t maxNumRewrites = kNoLimit;
  /// Tries fold hooks.
  bool fold = true;
  /// Hears every change the driver makes (and every match-failure note).
  RewriterBase::Listener *listener = nullptr;
};

/// What one run of the driver did.
struct GreedyRewriteStats {
  /// True when a fixed point was reached.
  bool converged = true;
  /// True when anything changed.
  bool changed = false;
  /// True when the bound on rewrites (rather than on scans) stopped the run.
  bool hitRewriteBound = false;
  /// Scans of the region made.
  int64_t numIterations = 0;
  /// Folds and pattern applications made.
  int64_t numRewrites = 0;
  /// The bound on scans that applied (kNoLimit for none).
  int64_t maxIterations = GreedyRewriteConfig::kNoLimit;
  /// The bound on rewrites that applied.
  int64_t maxNumRewrites = GreedyRewriteConfig::kNoLimit;
};

/// Runs the driver over `region` and tells what it did.
GreedyRewriteStats runGreedyRewrite(Region &region, const FrozenRewritePatternSet &patterns,
                                    const GreedyRewriteConfig &config = GreedyRewriteConfig());

/// Rewrites the operations nested in `region` with `patterns`. Success when a
/// fixed point was reached; failure when a bound was hit first. `changed`
/// (when given) tells whether anything changed.
brenvo::LogicalResult applyPatternsGreedily(Region &region, const FrozenRewritePatternSet &patterns,
                                            GreedyRewriteConfig config = GreedyRewriteConfig(),
                                            bool *changed = nullptr);

/// As above for every region of `op` (not `op` itself).
brenvo::LogicalResult applyPatternsGreedily(Operation *op, const FrozenRewritePatternSet &patterns,
                                            GreedyRewriteConfig config = GreedyRewriteConfig(),
                                            bool *changed = nullptr);

} // namespace ozrel

#endif // OZREL_REWRITE_GREEDYPATTERNREWRITEDRIVER_H
