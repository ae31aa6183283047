// Checks of tosa.cond_if and tosa.while_loop: the values entering each graph
// through its entry block, the values its tosa.yield hands back, and the
// operator's own operands and results must agree in number, element type and
// shape.
#include "ops/control/ControlSupport.h"
#include "ozrel/IR/Block.h"
#include "ozrel/IR/BuiltinTypes.h"
#include "ozrel/IR/Region.h"
#include "tosa/TosaOps.h"

using namespace ozrel;
using namespace ozrel::tosa;
using brenvo::LogicalResult;

LogicalResult ozrel::tosa::errorIfTypeOrShapeMismatch(Operation *op, Type type1,
                                                      brenvo::StringRef name1, Type type2,
                                                      brenvo::StringRef name2) {
  auto shaped1 = dyn_cast_or_null<ShapedType>(type1);
  auto shaped2 = dyn_cast_or_null<ShapedType>(type2);
  // A null type ends here as well as one that is not shaped, because dyn_cast_or_null turns both
  // into null. No diagnostic is emitted, so the caller sees a bare failure.
  if (!shaped1 || !shaped2)
    return brenvo::failure();
  Type element1 = shaped1.getElementType();
  Type element2 = shaped2.getElementType();
  // Element types are settled before shapes, so a pair that differs in both, such as tensor<2xi32>
  // and tensor<3xf32>, is reported only for its element types.
  if (element1 != element2)
    return op->emitOpError() << "require same element type for " << name1 << " (" << element1
                             << ") and " << name2 << " (" << element2 << ")";
  if (succeeded(verifyCompatibleShape(type1, type2)))
    return brenvo::success();
  return op->emitOpError() << "require same shapes for " << name1 << " (" << type1 << ") and "
                           << name2 << " (" << type2 << ")";
}

LogicalResult ozrel::tosa::errorIfTypeOrShapeMismatch(Operation *op, ValueRange list1,
                                                      brenvo::StringRef name1, ValueRange list2,
                                                      brenvo::StringRef name2) {
  // Equal lengths are needed before the loop, which uses one index for both lists. Two empty lists
  // agree.
  if (list1.size() != list2.size())
    return op->emitOpError() << "require same number of values in " << name1 << " ("
                             << static_cast<uint64_t>(list1.size()) << ") and " << name2 << " ("
                             << static_cast<uint64_t>(list2.size()) << ")";
  // Stops at the first pair that differs, so at most one message is emitted. It names the lists
  // and the types but not the position.
  for (size_t i = 0, e = list1.size(); i != e; ++i)
    if (failed(
            errorIfTypeOrShapeMismatch(op, list1[i].getType(), name1, list2[i].getType(), name2)))
      return brenvo::failure();
  return brenvo::success();
}

namespace {
/// True when `type` is a ranked, static shape of other than one element.
/// One element means every extent is 1, which needs no product that could
/// overflow.
bool isStaticNotSizeOne(Type type) {
  auto shaped = dyn_cast<ShapedType>(type);
  // A shape with a dynamic extent or no rank is let through, since its size may still turn out to
  // be one.
  if (!shaped || !shaped.hasStaticShape())
    return false;
  // For example, 1x1 gives false, while 2x1 and 0x1 give true. A rank-0 tensor has no extents, so
  // the loop does not run and it counts as one element.
  for (int64_t dim : shaped.getShape())
    if (dim != 1)
      return true;
  return false;
}

/// True when both regions hold a block. The framework runs verify only
/// after the invariants have made sure of it; a direct call may come earlier.
bool haveBlocks(Region &first, Region &second) {
  return !first.empty() && !second.empty();
}

/// A region's one block.
Block &entryBlock(Region &region) {
  return region.front();
}

/// The block's tosa.yield, when the block ends in one.
YieldOp trailingYield(Block &block) {
  // This has to precede getTerminator, which expects a block that can end in a terminator.
  if (!block.mightHaveTerminator())
    return YieldOp();
  // A block ending in another operation gives a null YieldOp, which callers take as having no
  // yielded values to compare.
  return dyn_cast<YieldOp>(block.getTerminator());
}
} // namespace

//===- tosa.cond_if --------------------------------------------------------===//

LogicalResult IfOp::verify() {
  Operation *op = getOperation();
  // Fails without a message of its own. Everything below needs operand 0 as the condition and a
  // front block in both graphs.
  if (op->getNumOperands() == 0 || !haveBlocks(getThenGraph(), getElseGraph()))
    return brenvo::failure();
  Block &thenBlock = entryBlock(getThenGraph());
  Block &elseBlock = entryBlock(getElseGraph());
  // Both graphs are held to the same input list, because whichever branch is chosen receives those
  // values.
  if (failed(errorIfTypeOrShapeMismatch(op, thenBlock.getArguments(), "'then_graph' arguments",
                                        getInputList(), "'input_list'")))
    return brenvo::failure();
  if (failed(errorIfTypeOrShapeMismatch(op, elseBlock.getArguments(), "'else_graph' arguments",
                                        getInputList(), "'input_list'")))
    return brenvo::failure();
  // A then block without a trailing yield skips this comparison and does not fail here.
  if (YieldOp yield = trailingYield(thenBlock))
    if (failed(errorIfTypeOrShapeMismatch(op, yield.getInputs(), "'then_graph' results",
                                          getOutputList(), "'output_list'")))
      return brenvo::failure();
  if (YieldOp yield = trailingYield(elseBlock))
    if (failed(errorIfTypeOrShapeMismatch(op, yield.getInputs(), "'else_graph' results",
                                          getOutputList(), "'output_list'")))
      return brenvo::failure();
  Type conditionType = getCondition().getType();
  // tensor<i1> and tensor<1x1xi1> pass, tensor<2xi1> is rejected, and tensor<?xi1> passes because
  // its size is not known yet.
  if (isStaticNotSizeOne(conditionType))
    return emitOpError() << "'condition' must be a size 1 tensor, got " << conditionType;
  return brenvo::success();
}

//===- tosa.while_loop -----------------------------------------------------===//

LogicalResult WhileOp::verify() {
  Operation *op = getOperation();
  // The loop's values keep their types from entry to exit, so inputs are compared with results
  // directly. This needs no block and therefore comes before the block check.
  if (failed(errorIfTypeOrShapeMismatch(op, getInputList(), "'input_list'", getOutputList(),
                                        "'output_list'")))
    return brenvo::failure();
  if (!haveBlocks(getCondGraph(), getBodyGraph()))
    return brenvo::failure();
  Block &condBlock = entryBlock(getCondGraph());
  Block &bodyBlock = entryBlock(getBodyGraph());
  if (failed(errorIfTypeOrShapeMismatch(op, condBlock.getArguments(), "'cond_graph' arguments",
                                        getInputList(), "'input_list'")))
    return brenvo::failure();
  if (failed(errorIfTypeOrShapeMismatch(op, bodyBlock.getArguments(), "'body_graph' arguments",
                                        getInputList(), "'input_list'")))
    return brenvo::failure();
  // What the body yields becomes the input of the next iteration, so it is compared with the input
  // list. The output list was already compared with the inputs at the top.
  if (YieldOp yield = trailingYield(bodyBlock))
    if (failed(errorIfTypeOrShapeMismatch(op, yield.getInputs(), "'body_graph' results",
                                          getInputList(), "'input_list'")))
      return brenvo::failure();
  // The cond graph's yield is checked last, because without one the function returns success at
  // once and would skip anything placed after it.
  YieldOp condYield = trailingYield(condBlock);
  if (!condYield)
    return brenvo::success();
  // The single value decides whether the loop goes on. The count also has to be settled before
  // getOperand(0) is read.
  if (condYield->getNumOperands() != 1)
    return emitOpError("require 'cond_graph' only have one result");
  Type resultType = condYield->getOperand(0).getType();
  if (isStaticNotSizeOne(resultType))
    return emitOpError() << "'cond_graph' result must be a size 1 tensor, got " << resultType;
  // getElementTypeOrSelf looks through a tensor to its element, so tensor<i1> passes and
  // tensor<i8> does not.
  if (!getElementTypeOrSelf(resultType).isInteger(1))
    return emitOpError() << "'cond_graph' result must be a boolean tensor, got " << resultType;
  return brenvo::success();
}
