// Result-shape inference of the conversion family: each result keeps its
// input's shape; the scale of a block-scaled cast has one extent per block of
// the last dimension. apply_scale unrolls along its vector result.
#include "tosa/ShapeUtils.h"
#include "tosa/TosaOps.h"

using namespace ozrel;
using namespace ozrel::tosa;
using brenvo::LogicalResult;
using brenvo::SmallVectorImpl;

namespace {
/// One component with the shape of `type` (ranked with its dimensions, or
/// unranked) and `elementType`.
void appendShapeOf(Type type, Type elementType, SmallVectorImpl<ShapedTypeComponents> &inferred) {
  auto shaped = dyn_cast_or_null<ShapedType>(type);
  if (shaped && shaped.hasRank())
    inferred.push_back(ShapedTypeComponents(shaped.getShape(), elementType));
  else
    inferred.push_back(ShapedTypeComponents(elementType));
}

/// The element type of `type` when it is shaped, else nothing.
Type elementTypeOf(Type type) {
  auto shaped = dyn_cast_or_null<ShapedType>(type);
  return shaped ? shaped.getElementType() : Type();
}

/// The type of the first operand, or nothing when there is none.
Type firstOperandType(ValueRange operands) {
  return operands.empty() ? Type() : operands.front().getType();
}

/// One component with the shape and element type of the first operand.
LogicalResult inferFromFirstOperand(ValueRange operands,
                                    SmallVectorImpl<ShapedTypeComponents> &inferred) {
  Type type = firstOperandType(operands);
  appendShapeOf(type, elementTypeOf(type), inferred);
  return brenvo::success();
}
} // namespace

LogicalResult
RescaleOp::inferReturnTypeComponents(OZRELContext *, std::optional<Location>, Adaptor adaptor,
                                     SmallVectorImpl<ShapedTypeComponents> &inferred) {
  return inferFromFirstOperand(adaptor.getOperands(), inferred);
}

LogicalResult
CastFromBlockScaledOp::inferReturnTypeComponents(OZRELContext *, std::optional<Location>,
                                                 Adaptor adaptor,
                                                 SmallVectorImpl<ShapedTypeComponents> &inferred) {
  return inferFromFirstOperand(adaptor.getOperands(), inferred);
}

// An unranked input gives one unranked component per result, so that a
// caller pairing components with results finds both.
LogicalResult
CastToBlockScaledOp::inferReturnTypeComponents(OZRELContext *, std::optional<Location>,
                                               Adaptor adaptor,
                                               SmallVectorImpl<ShapedTypeComponents> &inferred) {
  (void)inferFromFirstOperand(adaptor.getOperands(), inferred);
  Type dataType = firstOperandType(adaptor.getOperands());

  auto ranked = dyn_cast_or_null<RankedTensorType>(dataType);
  if (!ranked) {
    inferred.push_back(ShapedTypeComponents());
    return brenvo::success();
  }
  brenvo::SmallVector<int64_t, 6> scaleShape(ranked.getShape().begin(), ranked.getShape().end());
  // A rank-0 input (refused by the operand constraint) has no extent to
  // divide; its scale keeps the empty shape. Without a block size (before
  // verification) the last extent is unknown.
  if (!scaleShape.empty()) {
    int64_t &last = scaleShape.back();
    BlockSizeAttr blockSize = adaptor.getBlockSizeAttr();
    int64_t divisor = blockSize ? static_cast<int64_t>(blockSize.getValue()) : 0;
    if (divisor <= 0)
      last = ShapedType::kDynamic;
    else if (!ShapedType::isDynamic(last))
      last /= divisor;
  }
  inferred.push_back(ShapedTypeComponents(scaleShape));
  return brenvo::success();
}

std::optional<brenvo::SmallVector<int64_t, 4>> ApplyScaleOp::getShapeForUnroll() {
  Operation *op = getOperation();
  if (op->getNumResults() != 1)
    return std::nullopt;
  if (auto vectorType = dyn_cast<VectorType>(op->getResult(0).getType()))
    return brenvo::SmallVector<int64_t, 4>(vectorType.getShape().begin(),
                                           vectorType.getShape().end());
  return std::nullopt;
}
