// The constant operators, tosa.const and tosa.const_shape, tosa.identity,
// and the dialect's materialisation of folded constants.
#include "ozrel/IR/BuiltinAttributes.h"
#include "ozrel/IR/BuiltinTypes.h"
#include "tosa/ShapeUtils.h"
#include "tosa/TosaDialect.h"
#include "tosa/TosaOps.h"
#include "tosa/TosaTypes.h"

using namespace ozrel;
using namespace ozrel::tosa;
using brenvo::LogicalResult;

Operation *TosaDialect::materializeConstant(OpBuilder &builder, Attribute value, Type type,
                                            Location loc) {
  // Shape values come back as tosa.const_shape; the type passes through
  // unchanged so that verification judges it.
  if (isa<shapeType>(type) && isa<DenseIntElementsAttr>(value))
    return ConstShapeOp::create(builder, loc, type, cast<DenseIntElementsAttr>(value))
        .getOperation();
  if (isa<ElementsAttr>(value))
    return ConstOp::create(builder, loc, type, cast<ElementsAttr>(value)).getOperation();
  return nullptr;
}

LogicalResult ConstOp::verify() {
  // The answer depends on the uniqued values and the result type alone.
  static constexpr char tag = 0;
  Attribute valuesAttr = getValuesAttr();
  Type outputType = getOutput() ? getOutput().getType() : Type();
  return ozrel::detail::checkOncePerVerification(
      &tag, valuesAttr.getAsOpaquePointer(), outputType.getAsOpaquePointer(), nullptr, nullptr,
      [&]() -> LogicalResult {
        ElementsAttr values = getValuesAttr();
        Type attrType = values ? Type(values.getShapedType()) : Type();
        Type resultType = getOutput() ? getOutput().getType() : Type();
        if (!attrType || !isa<RankedTensorType, UnrankedTensorType>(attrType) || !resultType)
          return emitOpError("expected tensors for attr/result type");
        Type attrElement = cast<ShapedType>(attrType).getElementType();
        auto resultShaped = dyn_cast<ShapedType>(resultType);
        if (!resultShaped)
          return emitOpError("expected tensors for attr/result type");
        Type resultElement = resultShaped.getElementType();
        // A quantized result holds its storage integers.
        if (auto quantType = dyn_cast<quant::QuantizedType>(resultElement))
          if (getStorageElementTypeFromQuantized(quantType) == attrElement)
            return brenvo::success();
        if (attrElement == resultElement)
          return brenvo::success();
        return emitOpError("expected same attr/result element types");
      });
}

OpFoldResult ConstOp::fold(FoldAdaptor) {
  return getValuesAttr();
}

LogicalResult ConstShapeOp::verify() {
  // The answer depends on the uniqued values and the result type alone.
  static constexpr char tag = 0;
  return ozrel::detail::checkOncePerVerification(
      &tag, getValuesAttr().getAsOpaquePointer(), getOutput().getType().getAsOpaquePointer(),
      nullptr, nullptr, [&]() -> LogicalResult {
        DenseIntElementsAttr values = getValuesAttr();
        ShapedType valuesType = values.getType();
        if (!valuesType.hasRank() || valuesType.getRank() != 1)
          return emitOpError("expect elements in attribute values with rank 1");
        int64_t count = values.getNumElements();
        int64_t rank = cast<shapeType>(getOutput().getType()).getRank();
        // A rank-0 shape value may still carry its one element.
        if (count == rank || (count == 1 && rank == 0))
          return brenvo::success();
        return emitOpError("expect number of elements in attribute values (")
               << count << ") to be equal to the rank (" << rank << ") for the result shape type";
      });
}

OpFoldResult ConstShapeOp::fold(FoldAdaptor) {
  return getValuesAttr();
}
