/*
 * Answers where a value comes from and redirects or drops its uses. A value is an operation's
 * result or a block argument, so the queries try getDefiningOp first and take null to mean a block
 * argument. The rewriting methods consume the list headed by impl->firstUse, which changes under
 * them as they go.
 */
#include "ozrel/IR/Value.h"

#include "ozrel/IR/Block.h"
#include "ozrel/IR/BuiltinTypes.h"
#include "ozrel/IR/Operation.h"
#include "ozrel/IR/Region.h"

namespace ozrel {

Operation *Value::getDefiningOp() const {
  if (OpResult result = dyn_cast<OpResult>(*this))
    return result.getOwner();
  return nullptr;
}

Location Value::getLoc() const {
  if (Operation *op = getDefiningOp())
    return op->getLoc();
  return BlockArgument(*this).getLoc();
}

void Value::setLoc(Location loc) {
  if (Operation *op = getDefiningOp())
    return op->setLoc(loc);
  BlockArgument(*this).setLoc(loc);
}

Block *Value::getParentBlock() const {
  if (Operation *op = getDefiningOp())
    return op->getBlock();
  return BlockArgument(*this).getOwner();
}

Region *Value::getParentRegion() const {
  if (Operation *op = getDefiningOp())
    return op->getParentRegion();
  return BlockArgument(*this).getOwner()->getParent();
}

bool Value::isUsedOutsideOfBlock(Block *block) const {
  // Only the user's own block counts: a user in a region nested inside `block` is reported as
  // outside.
  for (OpOperand &use : getUses())
    if (use.getOwner()->getBlock() != block)
      return true;
  return false;
}

void Value::dropAllUses() {
  while (impl->firstUse)
    impl->firstUse->drop();
}

void Value::replaceAllUsesWith(Value newValue) {
  // Without this check the loop would not end, as each use would return to the same list.
  if (newValue == *this)
    return;
  while (impl->firstUse)
    impl->firstUse->set(newValue);
}

void Value::replaceAllUsesExcept(Value newValue, Operation *exceptedUser) {
  replaceUsesWithIf(newValue, [&](OpOperand &use) { return use.getOwner() != exceptedUser; });
}

void Value::replaceUsesWithIf(Value newValue,
                              brenvo::function_ref<bool(OpOperand &)> shouldReplace) {
  if (newValue == *this)
    return;
  for (OpOperand *use = impl->firstUse; use;) {
    // Read before set, which moves the use to newValue's list and changes its link.
    OpOperand *next = use->getNextOperandUsingThisValue();
    if (shouldReplace(*use))
      use->set(newValue);
    use = next;
  }
}

Type getElementTypeOrSelf(Value value) {
  return getElementTypeOrSelf(value.getType());
}

unsigned OpOperand::getOperandNumber() const {
  return static_cast<unsigned>(this - owner->getOpOperands().data());
}

} // namespace ozrel
