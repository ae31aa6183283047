#include "tosa/TosaTraits.h"

#include "ozrel/IR/Operation.h"

namespace ozrel::OpTrait::tosa {

brenvo::LogicalResult verifyTosaShapeOperatorWithSameRanks(Operation *op) {
  if (failed(impl::verifyAtLeastNOperands(op, 1)))
    return failure();
  // The invariant check has already required shapeType everywhere.
  int rank = cast<::ozrel::tosa::shapeType>(op->getOperand(0).getType()).getRank();
  for (Value operand : op->getOperands())
    if (cast<::ozrel::tosa::shapeType>(operand.getType()).getRank() != rank)
      return op->emitOpError("operands don't have matching ranks");
  for (Value result : op->getResults())
    if (cast<::ozrel::tosa::shapeType>(result.getType()).getRank() != rank)
      return op->emitOpError("result shape has different rank than operands");
  return success();
}

} // namespace ozrel::OpTrait::tosa
