// Result types of the reductions: the input's shape with the axis brought to
// extent 1, and the input's element type. The result type follows from the
// input type and the axis alone, so it is inferred exactly and re-checked.
#include "tosa/TosaOps.h"

using namespace ozrel;
using namespace ozrel::tosa;
using brenvo::LogicalResult;
using brenvo::SmallVectorImpl;

namespace {
/// Appends one component: the input's dimensions with the one at the axis
/// set to 1, or unranked when the shape has no rank or the axis is outside
/// it (the bad axis is for verification to report).
LogicalResult ReduceInferReturnTypes(ShapeAdaptor inputShape, Type elementType, IntegerAttr axis,
                                     SmallVectorImpl<ShapedTypeComponents> &inferred) {
  // A missing axis leaves the report to verification.
  if (!axis || !inputShape || !inputShape.hasRank()) {
    inferred.push_back(ShapedTypeComponents(elementType));
    return brenvo::success();
  }
  int64_t axisValue = axis.getValue().sextOrTrunc(64).getSExtValue();
  int64_t rank = inputShape.getRank();
  if (axisValue < 0 || axisValue >= rank) {
    inferred.push_back(ShapedTypeComponents(elementType));
    return brenvo::success();
  }
  brenvo::SmallVector<int64_t, 6> dims;
  inputShape.getDims(dims);
  dims[static_cast<size_t>(axisValue)] = 1;
  inferred.push_back(ShapedTypeComponents(dims, elementType));
  return brenvo::success();
}

/// The element type given to the result: a tensor's element type, or the
/// type itself for an input that is not shaped.
Type resultElementType(Type inputType) {
  return getElementTypeOrSelf(inputType);
}

/// Inferred and actual agree when there is one of each, their element types
/// are the same and their shapes are compatible.
bool compatibleReductionTypes(TypeRange inferred, TypeRange actual) {
  if (inferred.size() != 1 || actual.size() != 1)
    return false;
  if (getElementTypeOrSelf(inferred[0]) != getElementTypeOrSelf(actual[0]))
    return false;
  return verifyCompatibleShape(inferred[0], actual[0]).succeeded();
}
} // namespace

#define TOSA_REDUCE_INFER(OP)                                                                      \
  LogicalResult OP::inferReturnTypeComponents(OZRELContext *, std::optional<Location>,             \
                                              Adaptor adaptor,                                     \
                                              SmallVectorImpl<ShapedTypeComponents> &inferred) {   \
    /* An operation without its one operand has nothing to infer from. */                          \
    if (adaptor.getOperands().size() != 1 || !adaptor.getInput())                                  \
      return brenvo::failure();                                                                    \
    Type inputType = adaptor.getInput().getType();                                                 \
    return ReduceInferReturnTypes(ShapeAdaptor(inputType), resultElementType(inputType),           \
                                  adaptor.getProperties().axis, inferred);                         \
  }                                                                                                \
  bool OP::isCompatibleReturnTypes(TypeRange inferred, TypeRange actual) {                         \
    return compatibleReductionTypes(inferred, actual);                                             \
  }

TOSA_REDUCE_INFER(ReduceAllOp)
TOSA_REDUCE_INFER(ReduceAnyOp)
TOSA_REDUCE_INFER(ReduceMaxOp)
TOSA_REDUCE_INFER(ReduceMinOp)
TOSA_REDUCE_INFER(ReduceProductOp)
TOSA_REDUCE_INFER(ReduceSumOp)
#undef TOSA_REDUCE_INFER
