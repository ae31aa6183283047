// The axis check shared by the six reductions: the axis against the ranks of
// input and output, and the size of the reduced output dimension. Element
// types and the other dimensions are left to the re-check of the inferred
// result type.
#include "tosa/TosaOps.h"

using namespace ozrel;
using namespace ozrel::tosa;
using brenvo::LogicalResult;

namespace {
/// The low 32 bits of the axis, read as a signed number.
int64_t axisOf(IntegerAttr axis) {
  return static_cast<int32_t>(
      static_cast<uint32_t>(axis.getValue().zextOrTrunc(32).getZExtValue()));
}

template <typename OpT>
LogicalResult verifyReduction(OpT op) {
  Operation *operation = op.getOperation();
  // The structural checks run first in a full verification; this keeps the
  // check sound when it is called on its own.
  if (operation->getNumOperands() != 1 || operation->getNumResults() != 1)
    return brenvo::failure();
  IntegerAttr axisAttr = op.getAxisAttr();
  if (!axisAttr)
    return op.emitOpError("requires attribute 'axis'");
  int64_t axis = axisOf(axisAttr);
  if (axis < 0)
    return op.emitOpError("reduce axis must not be negative");

  auto inputType = dyn_cast<ShapedType>(operation->getOperand(0).getType());
  auto outputType = dyn_cast<ShapedType>(operation->getResult(0).getType());
  bool inputRanked = inputType && inputType.hasRank();
  if (inputRanked) {
    int64_t inputRank = inputType.getRank();
    if (axis >= inputRank && !(axis == 0 && inputRank == 0))
      return op.emitOpError("expect input tensor rank (")
             << inputRank << ") to be larger than reduce axis (" << axis << ")";
  }
  if (!outputType || !outputType.hasRank())
    return brenvo::success();

  int64_t outputRank = outputType.getRank();
  if (inputRanked && outputRank != inputType.getRank())
    return op.emitOpError("expect output tensor rank to be equal to input tensor rank");
  if (axis < outputRank) {
    int64_t reduced = outputType.getDimSize(static_cast<unsigned>(axis));
    if (ShapedType::isDynamic(reduced) || reduced == 1)
      return brenvo::success();
    return op.emitOpError("expect reduced dimension size to be 1, got ") << reduced;
  }
  if (axis == 0 && outputRank == 0)
    return brenvo::success();
  return op.emitOpError("expect output tensor rank (")
         << outputRank << ") to be larger than reduce axis (" << axis << ")";
}
/// The check above, answered once per verification for each input type, output type and axis.
template <typename OpT>
LogicalResult verifyReductionOnce(OpT op) {
  static constexpr char tag = 0;
  return ozrel::detail::checkUnaryOncePerVerification(&tag, op.getOperation(),
                                                      op.getAxisAttr().getAsOpaquePointer(),
                                                      nullptr, [&] { return verifyReduction(op); });
}
} // namespace

#define TOSA_REDUCE_VERIFY(OP)                                                                     \
  LogicalResult OP::verify() {                                                                     \
    return verifyReductionOnce(*this);                                                             \
  }

TOSA_REDUCE_VERIFY(ReduceAllOp)
TOSA_REDUCE_VERIFY(ReduceAnyOp)
TOSA_REDUCE_VERIFY(ReduceMaxOp)
TOSA_REDUCE_VERIFY(ReduceMinOp)
TOSA_REDUCE_VERIFY(ReduceProductOp)
TOSA_REDUCE_VERIFY(ReduceSumOp)
#undef TOSA_REDUCE_VERIFY
