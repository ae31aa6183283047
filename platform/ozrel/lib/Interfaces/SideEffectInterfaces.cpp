/*
 * Answers whether an operation can be deleted or run early, judging by the effects it declares and
 * by the operations nested in its regions. An operation marked as having recursive effects is
 * answered by going into its regions, either by recursion or with a work list. One that declares
 * nothing at all counts as unknown and gets the cautious answer. Purity joins two separate
 * answers: speculatable and free of memory effects.
 */
#include "ozrel/Interfaces/SideEffectInterfaces.h"

#include "ozrel/IR/Block.h"
#include "ozrel/IR/Operation.h"
#include "ozrel/IR/Region.h"
#include "ozrel/IR/SymbolTable.h"

namespace ozrel {

bool MemoryEffects::Effect::classof(const SideEffects::Effect *effect) {
  return brenvo::isa<Allocate, Free, Read, Write>(effect);
}

namespace {

/// Calls `fn` on every operation directly inside the regions of `op`.
template <typename FnT>
void forEachNestedOp(Operation *op, FnT &&fn) {
  for (Region &region : op->getRegions())
    for (Block &block : region)
      for (Operation &nested : block)
        fn(&nested);
}

} // namespace

// An operation with both the interface and the recursive trait must declare no effect itself and
// hold only effect-free operations. With the trait alone, the nested ones decide.
bool isMemoryEffectFree(Operation *op) {
  if (auto iface = brenvo::dyn_cast<MemoryEffectOpInterface>(op)) {
    if (!iface.hasNoEffect())
      return false;
    if (!op->hasTrait<OpTrait::HasRecursiveMemoryEffects>())
      return true;
  } else if (!op->hasTrait<OpTrait::HasRecursiveMemoryEffects>()) {
    // Nothing is known of the operation's effects.
    return false;
  }
  bool free = true;
  // The flag is tested first, so after one nested operation fails the rest are visited but not
  // examined.
  forEachNestedOp(op, [&](Operation *nested) { free = free && isMemoryEffectFree(nested); });
  return free;
}

// One operation with unknown effects discards the whole answer as nullopt. An empty list is
// different: it means that there are no effects.
std::optional<brenvo::SmallVector<MemoryEffects::EffectInstance>>
getEffectsRecursively(Operation *rootOp) {
  brenvo::SmallVector<MemoryEffects::EffectInstance> effects;
  brenvo::SmallVector<Operation *, 8> pending{rootOp};
  while (!pending.empty()) {
    // Taking from the end means that effects are not gathered in program order.
    Operation *op = pending.pop_back_val();
    bool recursive = op->hasTrait<OpTrait::HasRecursiveMemoryEffects>();
    if (auto iface = brenvo::dyn_cast<MemoryEffectOpInterface>(op))
      iface.getEffects(effects);
    else if (!recursive)
      return std::nullopt;
    if (recursive)
      forEachNestedOp(op, [&](Operation *nested) { pending.push_back(nested); });
  }
  return effects;
}

bool wouldOpBeTriviallyDead(Operation *rootOp) {
  // Terminators end their block and symbols may be referenced by name.
  if (rootOp->mightHaveTrait<OpTrait::IsTerminator>())
    return false;
  if (brenvo::isa<SymbolOpInterface>(rootOp))
    return false;

  brenvo::SmallVector<Operation *, 8> pending{rootOp};
  while (!pending.empty()) {
    Operation *op = pending.pop_back_val();
    if (op->hasTrait<OpTrait::HasRecursiveMemoryEffects>()) {
      forEachNestedOp(op, [&](Operation *nested) { pending.push_back(nested); });
      continue;
    }
    auto iface = brenvo::dyn_cast<MemoryEffectOpInterface>(op);
    if (!iface)
      return false;
    brenvo::SmallVector<MemoryEffects::EffectInstance, 4> effects;
    iface.getEffects(effects);
    for (const MemoryEffects::EffectInstance &effect : effects) {
      // Reading changes nothing, and an allocation nobody sees can go.
      if (brenvo::isa<MemoryEffects::Read>(effect.getEffect()))
        continue;
      if (brenvo::isa<MemoryEffects::Allocate>(effect.getEffect())) {
        // An allocation is ignored only when its value is a result of this very operation. One
        // tied to no value, or to a value from elsewhere, keeps the operation.
        Value value = effect.getValue();
        if (value && value.getDefiningOp() == op)
          continue;
      }
      return false;
    }
  }
  return true;
}

bool isOpTriviallyDead(Operation *op) {
  return op->use_empty() && wouldOpBeTriviallyDead(op);
}

bool isSpeculatable(Operation *op) {
  auto iface = brenvo::dyn_cast<ConditionallySpeculatable>(op);
  if (!iface)
    return false;
  switch (iface.getSpeculatability()) {
  case Speculation::NotSpeculatable:
    return false;
  case Speculation::Speculatable:
    return true;
  case Speculation::RecursivelySpeculatable:
    break;
  }
  bool speculatable = true;
  forEachNestedOp(
      op, [&](Operation *nested) { speculatable = speculatable && isSpeculatable(nested); });
  return speculatable;
}

bool isPure(Operation *op) {
  return isSpeculatable(op) && isMemoryEffectFree(op);
}

} // namespace ozrel
