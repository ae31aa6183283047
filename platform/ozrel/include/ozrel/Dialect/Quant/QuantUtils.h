#ifndef OZREL_DIALECT_QUANT_QUANTUTILS_H
#define OZREL_DIALECT_QUANT_QUANTUTILS_H

// Helpers of quantization tools: turning a float type (or a tensor of
// floats) into its quantized counterpart, and deriving a quantized type from
// the real range [rmin, rmax] that a fake-quantization step observed.

#include "brenvo/ArrayRef.h"
#include "ozrel/Dialect/Quant/QuantTypes.h"
#include "ozrel/IR/Location.h"
#include "ozrel/IR/Types.h"

#include <cstdint>

namespace ozrel {
namespace quant {

/// Rewrites an input type whose elements are floats into the same shape of
/// quantized elements: f32 -> Q, tensor<2xf32> -> tensor<2xQ>.
struct ExpressedToQuantizedConverter {
  /// The converter for `inputType`: a float type or a tensor or vector of
  /// floats. For anything else the expressed type is null and the converter
  /// is false.
  static ExpressedToQuantizedConverter forInputType(Type inputType);

  /// The input type with its float elements replaced by `elementalType`;
  /// null when `elementalType` does not express values of the input's
  /// element type, or when the converter is false.
  Type convert(QuantizedType elementalType) const;

  /// True when the input type has float elements.
  explicit operator bool() const { return static_cast<bool>(expressedType); }

  /// The type being converted.
  Type inputType;
  /// Its float element type, or null.
  Type expressedType;
};

/// The uniform quantized type that represents [rmin, rmax] (widened to hold
/// 0) with `numBits` bits (2 to 32), stored in the smallest of i4, i8, i16,
/// i32 that holds them; `narrowRange` leaves out the lowest stored value.
/// The zero point is nudged to an integer so that 0.0 is exact. Errors are
/// reported at `loc` and give null.
UniformQuantizedType fakeQuantAttrsToType(Location loc, unsigned numBits, double rmin, double rmax,
                                          bool narrowRange, Type expressedType,
                                          bool isSigned = false);

/// The per-axis form: one range, scale and zero point per index of
/// dimension `quantizedDimension`.
UniformQuantizedPerAxisType fakeQuantAttrsToType(Location loc, unsigned numBits,
                                                 int32_t quantizedDimension,
                                                 brenvo::ArrayRef<double> rmins,
                                                 brenvo::ArrayRef<double> rmaxs, bool narrowRange,
                                                 Type expressedType, bool isSigned = false);

} // namespace quant
} // namespace ozrel

#endif // OZREL_DIALECT_QUANT_QUANTUTILS_H
