// The argmax fold: along an axis of extent 1 every index is 0.
#include "tosa/TosaOps.h"

using namespace ozrel;
using namespace ozrel::tosa;

OpFoldResult ArgMaxOp::fold(FoldAdaptor) {
  auto inputType = dyn_cast<RankedTensorType>(getInput().getType());
  auto outputType = dyn_cast<RankedTensorType>(getOutput().getType());
  if (!inputType || !outputType || !inputType.hasStaticShape() || !outputType.hasStaticShape())
    return {};
  if (!getAxisAttr())
    return {};
  uint32_t axis = getAxis();
  // The bounds test must come before getDimSize, which would otherwise be asked for a dimension
  // that does not exist.
  if (axis >= static_cast<uint64_t>(inputType.getRank()) || inputType.getDimSize(axis) != 1)
    return {};
  auto elementType = dyn_cast<IntegerType>(outputType.getElementType());
  if (!elementType)
    return {};
  // One zero fills the whole result: a 2x1x4 input with axis 1 folds to a 2x4 tensor of zeros.
  return DenseElementsAttr::get(outputType, brenvo::APInt(elementType.getWidth(), 0));
}
