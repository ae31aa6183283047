// Hand-written checks of the elementwise family (mul, negate, select, clamp,
// table), negate's builder from a value and its zero-point members.
#include "ozrel/Dialect/Quant/QuantTypes.h"
#include "ozrel/IR/Traits.h"
#include "ozrel/Rewrite/Matchers.h"
#include "tosa/QuantUtils.h"
#include "tosa/ShapeUtils.h"
#include "tosa/TosaOps.h"
#include "tosa/ZeroPoint.h"

using namespace ozrel;
using namespace ozrel::tosa;
using brenvo::LogicalResult;

namespace {
/// The element type with a uniform quantized type replaced by its storage.
Type storageElementType(Type type) {
  // Peels a tensor down to its element first, so a bare element type works too. A tensor of a
  // uniform quantized type stored in 8 bits yields the 8-bit storage type; f32 or i32 comes back
  // unchanged.
  Type element = getElementTypeOrSelf(type);
  if (auto quantType = dyn_cast<quant::UniformQuantizedType>(element))
    return getStorageElementTypeFromQuantized(quantType);
  return element;
}
} // namespace

//===- tosa.mul ------------------------------------------------------------===//

LogicalResult MulOp::verify() {
  // Passes whenever the shift can't be read: no shift operand, or a value that neither route below
  // resolves to a constant. Kept apart from `check` because the memo key further down doesn't hold
  // the shift, so a hit on float types has to come back here.
  auto verifyFloatShift = [&]() -> LogicalResult {
    DenseElementsAttr dense;
    Value shiftValue = getShift();
    if (!shiftValue)
      return brenvo::success();
    // A tosa.const folds to its values: read them without folding.
    if (auto constant = shiftValue.getDefiningOp<ConstOp>())
      dense = dyn_cast_or_null<DenseElementsAttr>(constant.getValuesAttr());
    else
      (void)matchPattern(shiftValue, m_Constant(&dense));
    // A failed match leaves `dense` null, which is why the matcher's result can be dropped above;
    // this test covers both routes.
    if (!dense || dense.empty())
      return brenvo::success();
    // The constant is uniqued: its first element is read once per verification.
    static constexpr char shiftTag = 0;
    return ozrel::detail::checkOncePerVerification(
        &shiftTag, dense.getAsOpaquePointer(), nullptr, nullptr, nullptr, [&]() -> LogicalResult {
          if (auto shift = dyn_cast<IntegerAttr>(dense.getSplatValue<Attribute>()))
            if (!shift.getValue().isZero())
              return emitOpError("require shift to be 0 for float type");
          return brenvo::success();
        });
  };
  auto check = [&]() -> LogicalResult {
    Type resultElement = getElementTypeOrSelf(getOutput().getType());
    Type aElement = getElementTypeOrSelf(getInput1().getType());
    Type bElement = getElementTypeOrSelf(getInput2().getType());

    // A quantized type isn't an IntegerType, so quantized products take the other branch with the
    // float ones and need identical element types throughout. Here the operands must agree with
    // each other but may be narrower than the result: i8 times i8 into i32 passes, i32 times i32
    // into i8 is refused by the width test.
    if (auto resultInt = dyn_cast<IntegerType>(resultElement)) {
      auto aInt = dyn_cast<IntegerType>(aElement);
      auto bInt = dyn_cast<IntegerType>(bElement);
      if (!aInt || !bInt || aInt != bInt)
        return emitOpError("requires the same element type for all operands");
      // A wider result holds the full product of narrow operands.
      if (aInt.getWidth() > resultInt.getWidth())
        return emitOpError("invalid data type size for operands or result");
    } else {
      if (aElement != resultElement || bElement != resultElement)
        return emitOpError("requires the same element type for all operands and results");
      if (brenvo::failed(verifyFloatShift()))
        return brenvo::failure();
    }

    auto aType = cast<ShapedType>(getInput1().getType());
    auto bType = cast<ShapedType>(getInput2().getType());
    brenvo::SmallVector<int64_t, 6> expected;
    // `expected` is filled only when both operands are ranked. Ranks must be equal before
    // broadcasting, because broadcasting alone would also accept 3 against 2x3 by lining up the
    // trailing dimensions. With equal ranks, 2x1 and 1x3 give 2x3.
    if (aType.hasRank() && bType.hasRank()) {
      if (aType.getRank() != bType.getRank())
        return emitOpError("a and b operands don't have matching ranks, got ")
               << aType.getRank() << " and " << bType.getRank();
      if (!OpTrait::util::getBroadcastedShape(aType.getShape(), bType.getShape(), expected))
        return emitOpError("a and b operands don't have broadcast-compatible shapes, got ")
               << Type(aType) << " and " << Type(bType);
    }

    auto outType = cast<ShapedType>(getOutput().getType());
    if (!outType.hasRank())
      return brenvo::success();
    int64_t rank = outType.getRank();
    if (aType.hasRank() && rank != aType.getRank())
      return emitOpError("result type has different rank than a, got ")
             << rank << " vs " << aType.getRank();
    if (!bType.hasRank())
      return brenvo::success();
    if (rank != bType.getRank())
      return emitOpError("result type has different rank than b, got ")
             << rank << " vs " << bType.getRank();
    // When a is unranked, `expected` is still empty and says nothing about the result, so the rank
    // test against b is all that applies.
    if (aType.hasRank())
      return verifyOutputShapeCompatibleWithExpected(getOperation(), outType, expected, "output");
    return brenvo::success();
  };

  // Everything but the shift of a float product depends on the three types alone.
  static constexpr char tag = 0;
  // The key below reads operands 0 and 1 and result 0 by position, so an operation with other
  // counts goes straight to `check` and isn't memoized.
  if (getOperation()->getNumOperands() != 3 || getOperation()->getNumResults() != 1)
    return check();
  Type outType = getOperation()->getResult(0).getType();
  const void *a = getOperation()->getOperand(0).getType().getAsOpaquePointer();
  const void *b = getOperation()->getOperand(1).getType().getAsOpaquePointer();
  const void *out = outType.getAsOpaquePointer();
  ozrel::detail::VerifiedConstraintMemo *memo = ozrel::detail::getVerifiedConstraintMemo();
  // A hit settles ranks, shapes and element types, since types are uniqued and equal pointers mean
  // equal types. The choice mirrors the one in `check`: an integer product has no shift rule
  // there, while a float or quantized one must still have its own shift looked at, because two
  // products of the same types may carry different shifts.
  if (memo && memo->contains(&tag, a, b, out))
    return isa<IntegerType>(getElementTypeOrSelf(outType)) ? brenvo::success() : verifyFloatShift();
  // Only success is recorded, so a later product with the same bad types runs `check` again and
  // reports its own error.
  if (brenvo::failed(check()))
    return brenvo::failure();
  if (memo)
    memo->insert(&tag, a, b, out);
  return brenvo::success();
}

//===- tosa.negate ---------------------------------------------------------===//

void NegateOp::build(OpBuilder &builder, OperationState &result, Type outputType, Value input) {
  int64_t inputZp = 0;
  int64_t outputZp = 0;
  if (UnaryOpQuantizationAttr quant = buildUnaryOpQuantizationAttr(builder, input, outputType)) {
    inputZp = quant.getInputZp();
    outputZp = quant.getOutputZp();
  }
  std::optional<Value> inputZpValue =
      createZeroPointTensor(builder, result.location, input.getType(), inputZp);
  if (!inputZpValue)
    (void)ozrel::emitError(result.location,
                           "Failed to create input1 zero point for quantized NEGATE op");
  std::optional<Value> outputZpValue =
      createZeroPointTensor(builder, result.location, input.getType(), outputZp);
  if (!outputZpValue)
    (void)ozrel::emitError(result.location,
                           "Failed to create output zero point for quantized NEGATE op");

  result.addOperands(input);
  // Operands are positional: input, input zero point, output zero point. The two points go in
  // together or not at all, so a lone one can't land in the other's place. A builder returns
  // nothing, so a failure shows only through the errors emitted above.
  if (inputZpValue && outputZpValue)
    result.addOperands({*inputZpValue, *outputZpValue});
  result.addTypes(outputType);
}

LogicalResult NegateOp::verify() {
  Type inputType = getInput1().getType();
  Type outputType = getOutput().getType();
  if (verifySameElementTypes(*this, inputType, outputType, "input", "output").failed())
    return brenvo::failure();
  if (verifyCompatibleShapes(TypeRange{inputType, outputType}).failed())
    return emitOpError("requires the same shape for input1 and output");

  // Storage types are compared because a quantized input and the plain integer tensor holding its
  // zero point differ as types but can agree in storage.
  Type inputElement = getStorageElementTypeOrSelf(inputType);
  Type inputZpElement = getStorageElementTypeOrSelf(getInput1Zp().getType());
  if (inputElement != inputZpElement)
    return emitOpError("expect both input1 and its zero point are the same element type, got ")
           << inputElement << " and " << inputZpElement;
  Type outputElement = getStorageElementTypeOrSelf(outputType);
  Type outputZpElement = getStorageElementTypeOrSelf(getOutputZp().getType());
  if (outputElement != outputZpElement)
    return emitOpError("expect both output and its zero point are the same element type, got ")
           << outputElement << " and " << outputZpElement;

  // Failure here means the value couldn't be read, not that it is bad, so it is passed over; a
  // value that was read has to pass the operation's own check.
  brenvo::FailureOr<int64_t> inputZp = getInput1ZeroPoint();
  if (brenvo::succeeded(inputZp) && verifyInput1ZeroPoint(*inputZp).failed())
    return brenvo::failure();
  brenvo::FailureOr<int64_t> outputZp = getOutputZeroPoint();
  if (brenvo::succeeded(outputZp) && verifyOutputZeroPoint(*outputZp).failed())
    return brenvo::failure();
  return brenvo::success();
}

//===- tosa.select ---------------------------------------------------------===//

LogicalResult SelectOp::verify() {
  Type outputType = getOutput().getType();
  if (verifySameElementTypes(*this, getInput2().getType(), outputType, "input", "output").failed())
    return brenvo::failure();
  if (verifySameElementTypes(*this, getInput3().getType(), outputType, "input", "output").failed())
    return brenvo::failure();
  auto condType = dyn_cast<ShapedType>(getInput1().getType());
  if (!condType)
    return emitOpError("expect shaped tensor for input1, got ") << getInput1().getType();
  // The condition has to be one bit wide: i8 is refused even though it could hold 0 and 1.
  auto condElement = dyn_cast<IntegerType>(condType.getElementType());
  if (!condElement || condElement.getWidth() != 1)
    return emitOpError("expect element type of bool for input1, got ") << condType.getElementType();
  return brenvo::success();
}

//===- tosa.clamp ----------------------------------------------------------===//

LogicalResult ClampOp::verify() {
  // The answer depends on the two types and the bounds alone.
  static constexpr char tag = 0;
  auto check = [&]() -> LogicalResult {
    Type inputElement = storageElementType(getInput().getType());
    Type outputElement = storageElementType(getOutput().getType());
    if (inputElement != outputElement)
      return emitOpError("input/output element types are incompatible.");

    Attribute minAttr = getMinValAttr();
    Attribute maxAttr = getMaxValAttr();
    auto reportOrder = [&](StringRef text) {
      return emitOpError(text) << "min_val=" << minAttr << ", max_val=" << maxAttr;
    };

    if (auto intType = dyn_cast<IntegerType>(inputElement)) {
      auto minInt = dyn_cast<IntegerAttr>(minAttr);
      auto maxInt = dyn_cast<IntegerAttr>(maxAttr);
      // The bounds need the very type of the element: an i32 bound on an i8 input is refused. This
      // also gives both APInt values the same width, which comparing them demands.
      if (!minInt || !maxInt || minInt.getType() != maxInt.getType() ||
          minInt.getType() != inputElement)
        return emitOpError("min/max attributes types are incompatible with input/output element "
                           "types.");
      // One-bit values compare as unsigned, because read as signed the set bit is -1: min 0 and
      // max 1 would then look inverted.
      bool isUnsigned = intType.isUnsigned() || intType.getWidth() == 1;
      brenvo::APInt minValue = minInt.getValue();
      brenvo::APInt maxValue = maxInt.getValue();
      bool inverted = isUnsigned ? maxValue.ult(minValue) : maxValue.slt(minValue);
      if (inverted)
        return reportOrder("expected min_val <= max_val, got ");
      return brenvo::success();
    }

    auto minFloat = dyn_cast<FloatAttr>(minAttr);
    auto maxFloat = dyn_cast<FloatAttr>(maxAttr);
    if (!minFloat || !maxFloat || minFloat.getType() != maxFloat.getType() ||
        minFloat.getType() != inputElement)
      return emitOpError("min/max attributes types are incompatible with input/output element "
                         "types.");
    brenvo::APFloat minValue = minFloat.getValue();
    brenvo::APFloat maxValue = maxFloat.getValue();
    // NaN has to be ruled out first: comparing with it gives an unordered result, not less-than,
    // so the order test below would let it through.
    if (minValue.isNaN() || maxValue.isNaN())
      return reportOrder("min/max attributes should not be 'NaN', got ");
    if (maxValue.compare(minValue) == brenvo::APFloat::cmpLessThan)
      return reportOrder("expected min_val <= max_val, got ");
    return brenvo::success();
  };
  // Both bounds are passed beside the operation, so clamps of the same types with different limits
  // don't share an answer. Should `check` come to read anything else, that has to join the key
  // too.
  return ozrel::detail::checkUnaryOncePerVerification(&tag, getOperation(),
                                                      getMinValAttr().getAsOpaquePointer(),
                                                      getMaxValAttr().getAsOpaquePointer(), check);
}

//===- tosa.table ----------------------------------------------------------===//

LogicalResult TableOp::verify() {
  auto inputType = dyn_cast<RankedTensorType>(getInput1().getType());
  auto outputType = dyn_cast<RankedTensorType>(getOutput().getType());
  if (!inputType || !outputType)
    return brenvo::success();
  if (failed(verifyRanksMatch(getOperation(), inputType, outputType, "input", "result")))
    return brenvo::failure();
  for (int64_t i = 0, e = inputType.getRank(); i < e; ++i) {
    int64_t outDim = outputType.getDimSize(i);
    int64_t inDim = inputType.getDimSize(i);
    // A dynamic result size is accepted for any input size. Static sizes must be equal, with no
    // broadcasting: input 4x1 and result 4x5 fail at dimension 1.
    if (ShapedType::isDynamic(outDim) || outDim == inDim)
      continue;
    return emitOpError("dim(result, ")
           << i << ") = " << outDim << " doesn't match dim(input, " << i << ") = " << inDim;
  }
  return brenvo::success();
}
