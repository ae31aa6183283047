// Quantization helpers for lowering and quantization tools.

#include "tosa/QuantUtils.h"

#include "brenvo/SmallVector.h"
#include "ozrel/Dialect/Quant/QuantTypes.h"
#include "ozrel/Dialect/Quant/QuantUtils.h"
#include "ozrel/IR/BuiltinTypeInterfaces.h"
#include "ozrel/IR/BuiltinTypes.h"
#include "tosa/ZeroPoint.h"

#include <cmath>

namespace ozrel {
namespace tosa {

// Finds a multiplier and shift such that scale is about multiplier / 2^shift. With width 32, scale
// 0.5 gives 2^30 and 31. An unsupported width or a non-finite scale returns before the outputs are
// written, but the final range check can return false after both were set, so use them only on
// true.
bool computeMultiplierAndShift(double scale, int &multiplier, int &shift, int scaleWidth) {
  if (scaleWidth != 32 && scaleWidth != 16)
    return false;
  // A scale with no finite mantissa has no fixed-point form.
  if (!std::isfinite(scale))
    return false;

  int exponent = 0;
  // frexp returns a mantissa of magnitude 0.5 up to but not including 1, so the multiplier fills
  // its width. Zero gives mantissa and exponent 0, hence multiplier 0.
  double mantissa = std::frexp(scale, &exponent);
  int64_t q;
  if (scaleWidth == 32) {
    q = static_cast<int64_t>(std::round(mantissa * 2147483648.0));
    // A mantissa just below 1 can round up to 2^31, which does not fit a signed 32-bit int.
    // Halving it and taking one off the shift keeps the same value.
    if (q == (int64_t(1) << 31)) {
      q = int64_t(1) << 30;
      shift = 30 - exponent;
    } else {
      shift = 31 - exponent;
    }
  } else {
    q = static_cast<int64_t>(std::round(mantissa * 32768.0));
    // The same carry at 16 bits: 0.99999 * 32768 rounds to 32768, so the result is 16384 with
    // shift 14, which is 1.0.
    if (q == (int64_t(1) << 15)) {
      q = int64_t(1) << 14;
      shift = 14 - exponent;
    } else {
      shift = 15 - exponent;
    }
  }
  multiplier = static_cast<int>(q);

  // Shifts past 62 move into the multiplier so that 64-bit arithmetic holds.
  if (shift >= 63) {
    // A shift of 65 has excess 3, so the multiplier loses its low three bits and the shift becomes
    // 62. The cap at 31 avoids shifting a 32-bit int by its full width or more, which is
    // undefined.
    int excess = shift - 62;
    multiplier >>= excess < 31 ? excess : 31;
    shift = 62;
  }
  // Large scales are the ones refused here. At width 32, 2^29 has exponent 30 and so shift 1,
  // which is too small.
  return shift >= 2;
}

// Returns the input's zero point first and the weight's second. The input must have a per-tensor
// uniform quantized element type, or there is no result; a weight that is not quantized simply
// counts as zero point 0.
std::optional<std::pair<int64_t, int64_t>> getConvZeroPoints(Value input, Value weight) {
  if (!input || !weight)
    return std::nullopt;
  auto inputType = dyn_cast<ShapedType>(input.getType());
  auto weightType = dyn_cast<ShapedType>(weight.getType());
  if (!inputType || !weightType)
    return std::nullopt;
  auto inputQType = dyn_cast<quant::UniformQuantizedType>(inputType.getElementType());
  if (!inputQType)
    return std::nullopt;

  int64_t weightZp = 0;
  Type weightElem = weightType.getElementType();
  if (auto uniform = dyn_cast<quant::UniformQuantizedType>(weightElem)) {
    weightZp = uniform.getZeroPoint();
  } else if (auto perAxis = dyn_cast<quant::UniformQuantizedPerAxisType>(weightElem)) {
    // A per-axis weight is represented by its first zero point, since the pair has room for one
    // number.
    brenvo::ArrayRef<int64_t> zps = perAxis.getZeroPoints();
    weightZp = zps.empty() ? 0 : zps.front();
  }
  return std::make_pair(inputQType.getZeroPoint(), weightZp);
}

// Returns two constants or two null values, never just one, so testing either half tells the
// caller whether it worked.
std::pair<Value, Value> createZPsAsConst(OpBuilder &builder, Value input, Value weight) {
  if (!input || !weight)
    return {Value(), Value()};
  Type inputElem = getElementTypeOrSelf(input.getType());
  Type weightElem = getElementTypeOrSelf(weight.getType());

  int64_t inputZp = 0;
  int64_t weightZp = 0;
  // The lookup is skipped only when both sides are float, where both zero points stay 0. In a
  // mixed pair, a quantized input with a float weight works with weight zero point 0, while a
  // float input with a quantized weight fails.
  if (!isa<FloatType>(inputElem) || !isa<FloatType>(weightElem)) {
    auto zps = getConvZeroPoints(input, weight);
    if (!zps)
      return {Value(), Value()};
    inputZp = zps->first;
    weightZp = zps->second;
  }

  // Each constant takes its location and element type from its own operand, so the two may differ
  // in type.
  std::optional<Value> inputZpValue =
      createZeroPointTensor(builder, input.getLoc(), inputElem, inputZp);
  if (!inputZpValue)
    return {Value(), Value()};
  std::optional<Value> weightZpValue =
      createZeroPointTensor(builder, weight.getLoc(), weightElem, weightZp);
  if (!weightZpValue)
    return {Value(), Value()};
  return {*inputZpValue, *weightZpValue};
}

// Uses the same lookup as createZPsAsConst, but two float operands give a null attribute here
// rather than zeros.
ConvOpQuantizationAttr buildConvOpQuantizationAttr(OpBuilder &builder, Value input, Value weight) {
  auto zps = getConvZeroPoints(input, weight);
  if (!zps)
    return {};
  return ConvOpQuantizationAttr::get(builder.getContext(), zps->first, zps->second);
}

namespace {
/// The uniform quantized element type of a shaped type, or null.
quant::UniformQuantizedType getUniformElementType(Type type) {
  auto shaped = dyn_cast_or_null<ShapedType>(type);
  if (!shaped)
    return {};
  // A per-axis quantized element type also gives null, so the builders below that rely on this
  // handle per-tensor quantization only.
  return dyn_cast<quant::UniformQuantizedType>(shaped.getElementType());
}
} // namespace

MatMulOpQuantizationAttr buildMatMulOpQuantizationAttr(OpBuilder &builder, Value a, Value b) {
  if (!a || !b || !isa<ShapedType>(b.getType()))
    return {};
  auto aQType = getUniformElementType(a.getType());
  auto bQType = getUniformElementType(b.getType());
  // Callers pass both quantized or neither; a lone quantized side has no pair.
  if (!aQType || !bQType)
    return {};
  return MatMulOpQuantizationAttr::get(builder.getContext(), aQType.getZeroPoint(),
                                       bQType.getZeroPoint());
}

// The output is passed as a type, not a value, so this can be called before the result exists.
// Both sides must be uniformly quantized.
UnaryOpQuantizationAttr buildUnaryOpQuantizationAttr(OpBuilder &builder, Value input,
                                                     Type outputRawType) {
  if (!input || !outputRawType || !isa<ShapedType>(outputRawType))
    return {};
  auto inputQType = getUniformElementType(input.getType());
  auto outputQType = getUniformElementType(outputRawType);
  if (!inputQType || !outputQType)
    return {};
  return UnaryOpQuantizationAttr::get(builder.getContext(), inputQType.getZeroPoint(),
                                      outputQType.getZeroPoint());
}

PadOpQuantizationAttr buildPadOpQuantizationAttr(OpBuilder &builder, Value input) {
  if (!input)
    return {};
  auto inputQType = getUniformElementType(input.getType());
  if (!inputQType)
    return {};
  return PadOpQuantizationAttr::get(builder.getContext(), inputQType.getZeroPoint());
}

// Keeps the output's shape and replaces its element type with the accumulator integer. Both
// operands must be quantized, and per-axis weights are accepted because only the storage width is
// read.
Type buildConvOpResultTypeInfo(OpBuilder &builder, Type outputType, Value input, Value weight) {
  auto outputShaped = dyn_cast_or_null<ShapedType>(outputType);
  if (!outputShaped || !input || !weight)
    return {};
  auto inputQType = quant::QuantizedType::getQuantizedElementType(input.getType());
  auto weightQType = quant::QuantizedType::getQuantizedElementType(weight.getType());
  if (!inputQType || !weightQType)
    return {};
  unsigned inputBits = inputQType.getStorageTypeIntegralWidth();
  unsigned weightBits = weightQType.getStorageTypeIntegralWidth();
  // The largest signed 16 by 8 bit product is 2^22, so 512 of them already reach 2^31 and overflow
  // 32 bits. Other width pairs, 16 by 16 included, use 32.
  unsigned accBits = (inputBits == 16 && weightBits == 8) ? 48 : 32;
  return outputShaped.clone(builder.getIntegerType(accBits));
}

// Collects the ranges into two lists, then builds a per-tensor type from one range or a per-axis
// type from several. Bounds must both be dense or both be scalar floats; a mixed pair gives a null
// type, as other unusable input does.
Type buildQTypeFromMinMax(OpBuilder builder, Type inputType, Attribute minAttr, Attribute maxAttr,
                          IntegerAttr quantBits, int filterQuantDim, bool isSigned,
                          BoolAttr narrowRange) {
  auto converter = quant::ExpressedToQuantizedConverter::forInputType(inputType);
  if (!converter || !quantBits)
    return {};

  brenvo::SmallVector<double, 4> mins;
  brenvo::SmallVector<double, 4> maxs;
  auto minDense = dyn_cast_or_null<DenseFPElementsAttr>(minAttr);
  auto maxDense = dyn_cast_or_null<DenseFPElementsAttr>(maxAttr);
  if (minDense || maxDense) {
    if (!minDense || !maxDense)
      return {};
    // The lists are paired by index, one minimum and one maximum per channel, so their lengths
    // must match.
    if (minDense.getNumElements() != maxDense.getNumElements())
      return {};
    for (double v : minDense.getValues<double>())
      mins.push_back(v);
    for (double v : maxDense.getValues<double>())
      maxs.push_back(v);
  } else {
    auto minFloat = dyn_cast_or_null<FloatAttr>(minAttr);
    auto maxFloat = dyn_cast_or_null<FloatAttr>(maxAttr);
    if (!minFloat || !maxFloat)
      return {};
    mins.push_back(minFloat.getValueAsDouble());
    maxs.push_back(maxFloat.getValueAsDouble());
  }

  unsigned numBits = static_cast<unsigned>(quantBits.getInt());
  // A missing narrowRange attribute counts as false.
  bool narrow = narrowRange && narrowRange.getValue();
  quant::QuantizedType qType;
  // Dense attributes may hold no elements, and mins[0] below would then read past the end.
  if (mins.empty())
    return {};
  // A dense attribute with one element lands here too, and filterQuantDim is then ignored, even if
  // out of range.
  if (mins.size() == 1) {
    qType = quant::fakeQuantAttrsToType(builder.getUnknownLoc(), numBits, mins[0], maxs[0],
                                        narrow, converter.expressedType, isSigned);
  } else {
    // The per-axis form needs a ranked type and an axis inside it: rank 4 accepts 0 to 3.
    auto shaped = dyn_cast<ShapedType>(inputType);
    if (!shaped || !shaped.hasRank() || filterQuantDim < 0 || filterQuantDim >= shaped.getRank())
      return {};
    qType = quant::fakeQuantAttrsToType(builder.getUnknownLoc(), numBits, filterQuantDim, mins,
                                        maxs, narrow, converter.expressedType, isSigned);
  }
  if (!qType)
    return {};
  return converter.convert(qType);
}

TypeAttr buildQTypeAttrFromMinMax(OpBuilder builder, Type inputType, Attribute minAttr,
                                  Attribute maxAttr, IntegerAttr quantBits, int filterQuantDim,
                                  bool isSigned, BoolAttr narrowRange) {
  Type type = buildQTypeFromMinMax(builder, inputType, minAttr, maxAttr, quantBits,
                                   filterQuantDim, isSigned, narrowRange);
  // There is no type to wrap when none could be made.
  if (!type)
    return {};
  return TypeAttr::get(type);
}

} // namespace tosa
} // namespace ozrel
