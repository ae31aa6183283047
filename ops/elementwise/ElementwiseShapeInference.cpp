// Result-shape inference of the elementwise, comparison, select and
// activation operators that don't broadcast all their operands (the others
// declare `infer: broadcast`): mul ignores its shift, equal also knows its
// element type, negate and table follow one operand.
#include "tosa/ShapeUtils.h"
#include "tosa/TosaOps.h"

using namespace ozrel;
using namespace ozrel::tosa;
using brenvo::LogicalResult;
using brenvo::SmallVectorImpl;

// The arguments of the framework form of result-shape inference.
#define TOSA_INFER_PARAMS                                                                          \
  OZRELContext *, std::optional<Location>, ValueShapeRange operands, DictionaryAttr, PropertyRef,  \
      RegionRange, SmallVectorImpl<ShapedTypeComponents> &inferred

namespace {
/// One component with the shape of `type`: ranked with its dimensions, or
/// unranked; with `elementType`.
void appendShapeOf(Type type, Type elementType, SmallVectorImpl<ShapedTypeComponents> &inferred) {
  auto shaped = dyn_cast<ShapedType>(type);
  if (shaped && shaped.hasRank())
    inferred.push_back(ShapedTypeComponents(shaped.getShape(), elementType));
  else
    inferred.push_back(ShapedTypeComponents(elementType));
}
} // namespace

// The shift takes no part in the shape of a product.
LogicalResult MulOp::inferReturnTypeComponents(TOSA_INFER_PARAMS) {
  ValueShapeRange factors(operands.getValues().take_front(2));
  brenvo::SmallVector<int64_t, 6> outShape;
  if (resolveBroadcastShape(factors, outShape).failed())
    inferred.push_back(ShapedTypeComponents());
  else
    inferred.push_back(ShapedTypeComponents(outShape));
  return brenvo::success();
}

LogicalResult EqualOp::inferReturnTypeComponents(OZRELContext *context, std::optional<Location>,
                                                 ValueShapeRange operands, DictionaryAttr,
                                                 PropertyRef, RegionRange,
                                                 SmallVectorImpl<ShapedTypeComponents> &inferred) {
  Type i1 = IntegerType::get(context, 1);
  brenvo::SmallVector<int64_t, 6> outShape;
  if (resolveBroadcastShape(operands, outShape).failed())
    inferred.push_back(ShapedTypeComponents(i1));
  else
    inferred.push_back(ShapedTypeComponents(outShape, i1));
  return brenvo::success();
}

// The result type is the one inferred: the broadcast shape of the operands, of i1.
void EqualOp::build(OpBuilder &builder, OperationState &state, Value input1, Value input2) {
  build(builder, state, ValueRange({input1, input2}));
}

// The element type is part of the result constraint, so only shapes matter.
bool EqualOp::isCompatibleReturnTypes(TypeRange inferred, TypeRange actual) {
  if (inferred.size() != 1 || actual.size() != 1)
    return false;
  return verifyCompatibleShape(inferred[0], actual[0]).succeeded();
}

LogicalResult NegateOp::inferReturnTypeComponents(OZRELContext *, std::optional<Location>,
                                                  Adaptor adaptor,
                                                  SmallVectorImpl<ShapedTypeComponents> &inferred) {
  Type inputType = adaptor.getInput1().getType();
  appendShapeOf(inputType, getElementTypeOrSelf(inputType), inferred);
  return brenvo::success();
}

LogicalResult TableOp::inferReturnTypeComponents(OZRELContext *, std::optional<Location>,
                                                 Adaptor adaptor,
                                                 SmallVectorImpl<ShapedTypeComponents> &inferred) {
  appendShapeOf(adaptor.getInput1().getType(), Type(), inferred);
  return brenvo::success();
}

#undef TOSA_INFER_PARAMS
