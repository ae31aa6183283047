/*
 * Gives loop-like operations a lookup of the sole induction variable and a structural check that
 * initial values, region iteration arguments and yielded values agree in number.
 */
#include "ozrel/Interfaces/LoopLikeOpInterface.h"

#include "ozrel/IR/Operation.h"

namespace ozrel {

std::optional<Value> LoopLikeOpInterface::getSingleInductionVar() const {
  std::optional<brenvo::SmallVector<Value>> vars = getLoopInductionVars();
  // A loop with two induction variables gets no value here, not its first one.
  if (vars && vars->size() == 1)
    return vars->front();
  return std::nullopt;
}

brenvo::LogicalResult LoopLikeOpInterface::verifyRegionTrait(Operation *op) {
  LoopLikeOpInterface loop(op);
  size_t numInits = loop.getInits().size();
  size_t numIterArgs = loop.getRegionIterArgs().size();
  if (numInits != numIterArgs)
    return op->emitOpError("expects as many region iteration arguments as initial values, got ")
           << numIterArgs << " and " << numInits;
  // Yielded values are optional, so a loop that reports none passes on the first check alone.
  if (std::optional<brenvo::SmallVector<Value>> yielded = loop.getYieldedValues())
    if (yielded->size() != numInits)
      return op->emitOpError("expects as many yielded values as initial values, got ")
             << yielded->size() << " and " << numInits;
  return brenvo::success();
}

} // namespace ozrel
