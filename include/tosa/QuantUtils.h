#ifndef TOSA_QUANTUTILS_H
#define TOSA_QUANTUTILS_H

// Quantization helpers: the fixed-point form of a rescale factor, the zero
// points of quantized operands as attributes or constants, the accumulator
// type of a quantized convolution, and quantized types from observed ranges.
// None of them reports; each answers null, nothing or false.

#include "ozrel/IR/Attributes.h"
#include "ozrel/IR/Builders.h"
#include "ozrel/IR/BuiltinAttributes.h"
#include "ozrel/IR/Types.h"
#include "ozrel/IR/Value.h"
#include "tosa/TosaAttributes.h"

#include <cstdint>
#include <optional>
#include <utility>

namespace ozrel {
namespace tosa {

/// Splits `scale` into `multiplier` * 2^-`shift` with a `scaleWidth`-bit
/// (32 or 16) multiplier. False for another width (outputs untouched) or a
/// shift below 2; the shift never exceeds 62.
bool computeMultiplierAndShift(double scale, int &multiplier, int &shift, int scaleWidth);

/// The (input, weight) zero points of a convolution whose input is uniform
/// quantized; a weight that is not quantized has zero point 0.
std::optional<std::pair<int64_t, int64_t>> getConvZeroPoints(Value input, Value weight);

/// One-element constants holding the input's and the weight's zero points
/// (0 for float data); both null when they cannot be made.
std::pair<Value, Value> createZPsAsConst(OpBuilder &builder, Value input, Value weight);

/// The convolution zero points as an attribute, or null.
ConvOpQuantizationAttr buildConvOpQuantizationAttr(OpBuilder &builder, Value input, Value weight);

/// The matmul zero points as an attribute, or null.
MatMulOpQuantizationAttr buildMatMulOpQuantizationAttr(OpBuilder &builder, Value a, Value b);

/// The input and output zero points of a unary operator, or null.
UnaryOpQuantizationAttr buildUnaryOpQuantizationAttr(OpBuilder &builder, Value input,
                                                     Type outputRawType);

/// The input zero point of a pad, or null.
PadOpQuantizationAttr buildPadOpQuantizationAttr(OpBuilder &builder, Value input);

/// `outputType` with the accumulator element type of a quantized
/// convolution: i48 for 16-bit input with 8-bit weights, else i32.
Type buildConvOpResultTypeInfo(OpBuilder &builder, Type outputType, Value input, Value weight);

/// The quantized form of `inputType` for the range [minAttr, maxAttr]: one
/// range (float attributes) or one per channel along `quantDim` (dense float
/// attributes). Null when no type can be made.
Type buildQTypeFromMinMax(OpBuilder builder, Type inputType, Attribute minAttr, Attribute maxAttr,
                          IntegerAttr quantBits, int filterQuantDim, bool isSigned,
                          BoolAttr narrowRange);

/// buildQTypeFromMinMax wrapped in a type attribute.
TypeAttr buildQTypeAttrFromMinMax(OpBuilder builder, Type inputType, Attribute minAttr,
                                  Attribute maxAttr, IntegerAttr quantBits, int filterQuantDim,
                                  bool isSigned, BoolAttr narrowRange);

} // namespace tosa
} // namespace ozrel

#endif // TOSA_QUANTUTILS_H
