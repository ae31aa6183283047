#ifndef OZREL_DIALECT_QUANT_QUANTTYPES_H
#define OZREL_DIALECT_QUANT_QUANTTYPES_H

// Quantized element types: values stored as integers that stand for real
// numbers through a scale and a zero point,
//   real = scale * (stored - zeroPoint).
// A uniform type has one scale and zero point; a per-axis type has one pair
// per index along one dimension of the tensor that holds it.

#include "brenvo/ArrayRef.h"
#include "brenvo/LogicalResult.h"
#include "brenvo/STLFunctionalExtras.h"
#include "ozrel/IR/BuiltinTypes.h"
#include "ozrel/IR/Types.h"

#include <cstdint>

namespace ozrel {

class InFlightDiagnostic;

namespace quant {

namespace detail {
struct QuantizedTypeStorage;
struct UniformQuantizedTypeStorage;
struct UniformQuantizedPerAxisTypeStorage;
} // namespace detail

/// Bits of a quantized type's flags.
namespace QuantizationFlags {
/// Stored values are signed (two's complement).
constexpr unsigned Signed = 1;
} // namespace QuantizationFlags

/// Any type of the quant dialect: an integer storage type with a storage
/// range and signedness, standing for values of a floating-point expressed type.
class QuantizedType : public Type {
public:
  using Type::Type;
  /// Wraps any type without checking (casts check first).
  QuantizedType(Type type) : Type(type) {}

  /// True for every type of the quant dialect.
  static bool classof(Type type);

  /// The widest storage type, in bits.
  static constexpr unsigned kMaxStorageBits = 32;

  /// The smallest value of `integralWidth` bits in the given signedness.
  static int64_t getDefaultMinimumForInteger(bool isSigned, unsigned integralWidth);
  /// The largest value of `integralWidth` bits in the given signedness.
  static int64_t getDefaultMaximumForInteger(bool isSigned, unsigned integralWidth);

  /// Checks what every quantized type needs: a signless integer storage type
  /// of 1 to 32 bits, a storage range inside it, a floating-point expressed type.
  static brenvo::LogicalResult verifyCommon(brenvo::function_ref<InFlightDiagnostic()> emitError,
                                            unsigned flags, Type storageType, Type expressedType,
                                            int64_t storageTypeMin, int64_t storageTypeMax);

  /// The flags (QuantizationFlags bits).
  unsigned getFlags() const;
  /// True when stored values are signed.
  bool isSigned() const { return (getFlags() & QuantizationFlags::Signed) != 0; }
  /// The integer type values are stored in (always signless; see isSigned).
  IntegerType getStorageType() const;
  /// The smallest stored value.
  int64_t getStorageTypeMin() const;
  /// The largest stored value.
  int64_t getStorageTypeMax() const;
  /// True when the storage range is narrower than the storage type's.
  bool hasStorageTypeBounds() const;
  /// The width of the storage type in bits.
  unsigned getStorageTypeIntegralWidth() const;
  /// The floating-point type the stored values stand for.
  Type getExpressedType() const;

  /// True when `candidateExpressedType` is the expressed type, or a shaped
  /// type whose elements are.
  bool isCompatibleExpressedType(Type candidateExpressedType) const;

  /// The quantized element type of `type`: itself, or the element type of a
  /// shaped type; null when it is not quantized.
  static QuantizedType getQuantizedElementType(Type type);
  /// `type` with its quantized elements replaced by their storage type; null
  /// when it holds no quantized type.
  static Type castToStorageType(Type type);
  /// `type` with its quantized elements replaced by their expressed type;
  /// null when it holds no quantized type.
  static Type castToExpressedType(Type type);
  /// `candidateType` (this type's storage type, or a shaped type of it) with
  /// its elements replaced by this type; null when the elements do not match.
  Type castFromStorageType(Type candidateType) const;
  /// `candidateType` (the expressed type, or a shaped type of it) with its
  /// elements replaced by this type; null when the elements do not match.
  Type castFromExpressedType(Type candidateType) const;

protected:
  /// The shared part of the storage.
  const detail::QuantizedTypeStorage *getQuantizedImpl() const;
};

/// One scale and zero point for every value:
/// `!quant.uniform<i8:f32, 0.5:-128>`, `!quant.uniform<i8<-127:127>:f32, 0.5>`.
class UniformQuantizedType : public Type::TypeBase<UniformQuantizedType, QuantizedType,
                                                   detail::UniformQuantizedTypeStorage> {
public:
  using Base::Base;
  /// The registered name.
  static constexpr const char *name = "quant.uniform";

  /// The uniform type; the parameters must be valid (see verify).
  static UniformQuantizedType get(unsigned flags, Type storageType, Type expressedType,
                                  double scale, int64_t zeroPoint, int64_t storageTypeMin,
                                  int64_t storageTypeMax);
  /// Like get, reporting invalid parameters through `emitError` and giving null.
  static UniformQuantizedType getChecked(brenvo::function_ref<InFlightDiagnostic()> emitError,
                                         unsigned flags, Type storageType, Type expressedType,
                                         double scale, int64_t zeroPoint, int64_t storageTypeMin,
                                         int64_t storageTypeMax);
  /// The common checks, then a positive finite scale and a zero point
  /// inside the storage range.
  static brenvo::LogicalResult verify(brenvo::function_ref<InFlightDiagnostic()> emitError,
                                      unsigned flags, Type storageType, Type expressedType,
                                      double scale, int64_t zeroPoint, int64_t storageTypeMin,
                                      int64_t storageTypeMax);

  /// The scale.
  double getScale() const;
  /// The zero point.
  int64_t getZeroPoint() const;
};

/// One scale and zero point per index of dimension `quantizedDimension`:
/// `!quant.uniform<u8:f32:1, {0.5:3, 0.25:4}>`.
class UniformQuantizedPerAxisType
    : public Type::TypeBase<UniformQuantizedPerAxisType, QuantizedType,
                            detail::UniformQuantizedPerAxisTypeStorage> {
public:
  using Base::Base;
  /// The registered name.
  static constexpr const char *name = "quant.uniform_per_axis";

  /// The per-axis type; the parameters must be valid (see verify).
  static UniformQuantizedPerAxisType get(unsigned flags, Type storageType, Type expressedType,
                                         brenvo::ArrayRef<double> scales,
                                         brenvo::ArrayRef<int64_t> zeroPoints,
                                         int32_t quantizedDimension, int64_t storageTypeMin,
                                         int64_t storageTypeMax);
  /// Like get, reporting invalid parameters through `emitError` and giving null.
  static UniformQuantizedPerAxisType
  getChecked(brenvo::function_ref<InFlightDiagnostic()> emitError, unsigned flags, Type storageType,
             Type expressedType, brenvo::ArrayRef<double> scales,
             brenvo::ArrayRef<int64_t> zeroPoints, int32_t quantizedDimension,
             int64_t storageTypeMin, int64_t storageTypeMax);
  /// The common checks, then as many zero points as scales (at least one),
  /// each scale positive and finite, each zero point inside the storage
  /// range, and a non-negative dimension.
  static brenvo::LogicalResult
  verify(brenvo::function_ref<InFlightDiagnostic()> emitError, unsigned flags, Type storageType,
         Type expressedType, brenvo::ArrayRef<double> scales, brenvo::ArrayRef<int64_t> zeroPoints,
         int32_t quantizedDimension, int64_t storageTypeMin, int64_t storageTypeMax);

  /// The scales, one per index of the quantized dimension.
  brenvo::ArrayRef<double> getScales() const;
  /// The zero points, one per index of the quantized dimension.
  brenvo::ArrayRef<int64_t> getZeroPoints() const;
  /// The dimension the scales run along.
  int32_t getQuantizedDimension() const;
};

} // namespace quant
} // namespace ozrel

#endif // OZREL_DIALECT_QUANT_QUANTTYPES_H
