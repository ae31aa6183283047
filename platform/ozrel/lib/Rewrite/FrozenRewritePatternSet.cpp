/*
 * Turns a mutable pattern set into lookup tables that give, for an operation name, its candidate
 * patterns in the order to try them. The constructor filters the patterns by benefit and label,
 * takes ownership of those it keeps, files each under the names it can match and sorts every list.
 * After that getPatternsFor is a single hash lookup. The array references handed out point into
 * the shared Impl, so they must not outlive it.
 */
#include "ozrel/Rewrite/FrozenRewritePatternSet.h"

#include "ozrel/IR/OZRELContext.h"
#include "ozrel/IR/OperationSupport.h"

#include <algorithm>

namespace ozrel {

struct FrozenRewritePatternSet::Impl {
  // Every kept pattern, in the order added (owned here).
  std::vector<std::unique_ptr<RewritePattern>> owned;
  // The same patterns as `owned`, as plain pointers. They stay valid because moving a unique_ptr
  // does not move the pattern it points to.
  std::vector<const RewritePattern *> all;
  // Patterns for one operation name, merged with the any-op ones and sorted.
  std::unordered_map<const void *, std::vector<const RewritePattern *>> byName;
  // Patterns rooted at any operation, sorted.
  std::vector<const RewritePattern *> anyOp;
};

namespace {

bool hasLabelIn(const RewritePattern &pattern, brenvo::ArrayRef<std::string> labels) {
  for (const std::string &label : pattern.getDebugLabels())
    if (std::find(labels.begin(), labels.end(), label) != labels.end())
      return true;
  return false;
}

} // namespace

FrozenRewritePatternSet::FrozenRewritePatternSet() : impl(std::make_shared<Impl>()) {}

FrozenRewritePatternSet::~FrozenRewritePatternSet() = default;

FrozenRewritePatternSet::FrozenRewritePatternSet(
    RewritePatternSet &&patterns, brenvo::ArrayRef<std::string> disabledPatternLabels,
    brenvo::ArrayRef<std::string> enabledPatternLabels) {
  auto frozen = std::make_shared<Impl>();
  for (std::unique_ptr<RewritePattern> &pattern : patterns.getNativePatterns()) {
    if (!pattern || pattern->getBenefit().isImpossibleToMatch())
      continue;
    // Disabling is tested first, so a pattern with a label in both lists is dropped.
    if (!disabledPatternLabels.empty() && hasLabelIn(*pattern, disabledPatternLabels))
      continue;
    // With a non-empty enabled list, a pattern without labels is dropped as well.
    if (!enabledPatternLabels.empty() && !hasLabelIn(*pattern, enabledPatternLabels))
      continue;
    // The pointer must be taken before the move below, which leaves `pattern` null.
    frozen->all.push_back(pattern.get());
    frozen->owned.push_back(std::move(pattern));
  }
  patterns.clear();

  // Position in the set breaks ties between equal benefits.
  std::unordered_map<const RewritePattern *, size_t> order;
  for (size_t i = 0; i != frozen->all.size(); ++i)
    order[frozen->all[i]] = i;
  auto sortList = [&](std::vector<const RewritePattern *> &list) {
    std::stable_sort(list.begin(), list.end(),
                     [&](const RewritePattern *lhs, const RewritePattern *rhs) {
                       // Higher benefit comes first. For example, an any-op pattern of benefit 2
                       // precedes a name-rooted one of benefit 1; at equal benefit, the one added
                       // earlier wins.
                       if (lhs->getBenefit() != rhs->getBenefit())
                         return lhs->getBenefit() > rhs->getBenefit();
                       return order[lhs] < order[rhs];
                     });
  };

  // Interface and trait roots stand for the registered classes that have them.
  std::vector<RegisteredOperationName> registered;
  bool needRegistered = false;
  for (const RewritePattern *pattern : frozen->all)
    if (pattern->getRootInterfaceID() || pattern->getRootTraitID())
      needRegistered = true;
  // The list is taken once, here: an operation registered later gets no interface or trait
  // patterns from this set. The first pattern's context serves for the whole set.
  if (needRegistered && !frozen->all.empty())
    registered = frozen->all.front()->getContext()->getRegisteredOperations();

  for (const RewritePattern *pattern : frozen->all) {
    if (std::optional<OperationName> root = pattern->getRootKind()) {
      frozen->byName[root->getAsOpaquePointer()].push_back(pattern);
    } else if (std::optional<TypeID> iface = pattern->getRootInterfaceID()) {
      for (const RegisteredOperationName &name : registered)
        if (name.hasInterface(*iface))
          frozen->byName[name.getAsOpaquePointer()].push_back(pattern);
    } else if (std::optional<TypeID> trait = pattern->getRootTraitID()) {
      for (const RegisteredOperationName &name : registered)
        if (name.hasTrait(*trait))
          frozen->byName[name.getAsOpaquePointer()].push_back(pattern);
    } else {
      frozen->anyOp.push_back(pattern);
    }
  }
  for (auto &entry : frozen->byName) {
    // Appending puts any-op patterns last whatever their benefit, so the merged list has to be
    // sorted afterwards.
    entry.second.insert(entry.second.end(), frozen->anyOp.begin(), frozen->anyOp.end());
    sortList(entry.second);
  }
  sortList(frozen->anyOp);
  impl = std::move(frozen);
}

brenvo::ArrayRef<const RewritePattern *>
FrozenRewritePatternSet::getPatternsFor(OperationName name) const {
  auto it = impl->byName.find(name.getAsOpaquePointer());
  if (it != impl->byName.end())
    return it->second;
  // No pattern is filed under this name, so only those that match any operation can apply.
  return impl->anyOp;
}

brenvo::ArrayRef<const RewritePattern *>
FrozenRewritePatternSet::getMatchAnyOpNativePatterns() const {
  return impl->anyOp;
}

brenvo::ArrayRef<const RewritePattern *> FrozenRewritePatternSet::getAllPatterns() const {
  return impl->all;
}

} // namespace ozrel
