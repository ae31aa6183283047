/*
 * Checks operations that take or produce `shapeType` values, reading nothing but operand and
 * result types and defining operations. One check demands a single rank across all operands and
 * results, another demands that shape operands come from shape operators, and a query tells
 * whether there is any shape operand. The checks keep no state and stop at the first mismatch,
 * reporting it on the operation.
 */
#include "tosa/TosaTraits.h"

#include "ozrel/IR/Operation.h"

namespace ozrel::OpTrait::tosa {

brenvo::LogicalResult verifyTosaShapeOperatorWithSameRanks(Operation *op) {
  // Guards the read of operand 0 below, whose rank is the reference for the rest.
  if (failed(impl::verifyAtLeastNOperands(op, 1)))
    return failure();
  // The invariant check normally requires shapeType everywhere; a value of
  // another type has no shape rank and so never matches.
  auto first = dyn_cast<::ozrel::tosa::shapeType>(op->getOperand(0).getType());
  if (!first)
    return op->emitOpError("operands don't have matching ranks");
  int rank = first.getRank();
  for (Value operand : op->getOperands()) {
    auto type = dyn_cast<::ozrel::tosa::shapeType>(operand.getType());
    if (!type || type.getRank() != rank)
      return op->emitOpError("operands don't have matching ranks");
  }
  for (Value result : op->getResults()) {
    auto type = dyn_cast<::ozrel::tosa::shapeType>(result.getType());
    if (!type || type.getRank() != rank)
      return op->emitOpError("result shape has different rank than operands");
  }
  return success();
}

bool hasShapeOperand(Operation *op) {
  for (Value operand : op->getOperands())
    if (isa<::ozrel::tosa::shapeType>(operand.getType()))
      return true;
  return false;
}

brenvo::LogicalResult verifyTosaResolvableShapeOperands(Operation *op) {
  for (Value operand : op->getOperands()) {
    if (!isa<::ozrel::tosa::shapeType>(operand.getType()))
      continue;
    // A block argument has no defining operation, so it is refused too.
    Operation *producer = operand.getDefiningOp();
    if (!producer || !producer->hasTrait<TosaShapeOperator>())
      return op->emitOpError("shape operand is not compile time resolvable");
  }
  return success();
}

} // namespace ozrel::OpTrait::tosa
