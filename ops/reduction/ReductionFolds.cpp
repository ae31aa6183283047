// The fold shared by the six reductions: a reduction over an axis of extent 1
// is its own input, whatever it computes. Constant operands are not read, so
// the fold costs the same for a constant of any size.
#include "tosa/TosaOps.h"

using namespace ozrel;
using namespace ozrel::tosa;

namespace {
template <typename OpT>
OpFoldResult foldReduction(OpT op) {
  Operation *operation = op.getOperation();
  if (operation->getNumOperands() != 1 || operation->getNumResults() != 1)
    return {};
  Value input = operation->getOperand(0);
  auto inputType = dyn_cast<ShapedType>(input.getType());
  if (!inputType || !inputType.hasRank())
    return {};
  if (input.getType() != operation->getResult(0).getType())
    return {};
  int64_t rank = inputType.getRank();
  if (rank == 0)
    return input;
  IntegerAttr axisAttr = op.getAxisAttr();
  if (!axisAttr)
    return {};
  // The axis as an unsigned 32-bit number, so a negative one is out of range.
  uint64_t axis = axisAttr.getValue().zextOrTrunc(32).getZExtValue();
  if (axis >= static_cast<uint64_t>(rank))
    return {};
  if (inputType.getDimSize(static_cast<unsigned>(axis)) == 1)
    return input;
  return {};
}
} // namespace

#define TOSA_REDUCE_FOLD(OP)                                                                       \
  OpFoldResult OP::fold(FoldAdaptor) {                                                             \
    return foldReduction(*this);                                                                   \
  }

TOSA_REDUCE_FOLD(ReduceAllOp)
TOSA_REDUCE_FOLD(ReduceAnyOp)
TOSA_REDUCE_FOLD(ReduceMaxOp)
TOSA_REDUCE_FOLD(ReduceMinOp)
TOSA_REDUCE_FOLD(ReduceProductOp)
TOSA_REDUCE_FOLD(ReduceSumOp)
#undef TOSA_REDUCE_FOLD
