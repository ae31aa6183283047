/*
 * Defines element types that describe how floating-point values are held as small integers through
 * a scale and a zero point, given once for the whole type or once per slice along a dimension. A
 * type is a handle to uniqued storage: get packs the parameters into a key, and the storage struct
 * hashes, compares and copies that key. getChecked runs verify first and yields a null type when
 * it fails, while get goes straight to the uniquer. Accessors read the stored fields, and the cast
 * helpers swap element types between the storage, expressed and quantized forms.
 */
#include "ozrel/Dialect/Quant/QuantTypes.h"

#include "ozrel/IR/BuiltinTypeInterfaces.h"
#include "ozrel/IR/Diagnostics.h"

#include <cmath>
#include <cstring>

namespace ozrel {
namespace quant {

//===--- Storage ---===//

namespace detail {

namespace {
// Doubles are keyed by their bits, so that uniquing is exact (and -0.0
// differs from 0.0, which verification rejects anyway).
uint64_t bitsOf(double value) {
  // memcpy reads the bit pattern without breaking the aliasing rules. Comparing bits also makes a
  // NaN equal to itself, which == on doubles would not.
  uint64_t bits;
  std::memcpy(&bits, &value, sizeof(bits));
  return bits;
}

// List counterpart of bitsOf, in step with the bytewise hash of the per-axis key. The empty case
// is settled before memcmp, because an empty ArrayRef may hold a null pointer.
bool sameDoubles(brenvo::ArrayRef<double> a, brenvo::ArrayRef<double> b) {
  return a.size() == b.size() &&
         (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0);
}
} // namespace

/// What every quantized type stores.
struct QuantizedTypeStorage : public TypeStorage {
  QuantizedTypeStorage(unsigned flags, Type storageType, Type expressedType, int64_t storageTypeMin,
                       int64_t storageTypeMax)
      : flags(flags), storageType(storageType), expressedType(expressedType),
        storageTypeMin(storageTypeMin), storageTypeMax(storageTypeMax) {}

  // Bit set. The Signed bit decides how the stored integers are read, since the storage type
  // itself is signless.
  unsigned flags;
  Type storageType;
  Type expressedType;
  // Both bounds are inclusive and may be tighter than the storage type allows, for example -127 to
  // 127 in 8 bits.
  int64_t storageTypeMin;
  int64_t storageTypeMax;
};

// A field added to KeyTy must also enter operator==, hashKey and the constructor. Left out of
// operator==, it would let two different types share one storage.
struct UniformQuantizedTypeStorage : public QuantizedTypeStorage {
  struct KeyTy {
    unsigned flags;
    Type storageType;
    Type expressedType;
    double scale;
    int64_t zeroPoint;
    int64_t storageTypeMin;
    int64_t storageTypeMax;
  };

  UniformQuantizedTypeStorage(const KeyTy &key)
      : QuantizedTypeStorage(key.flags, key.storageType, key.expressedType, key.storageTypeMin,
                             key.storageTypeMax),
        scale(key.scale), zeroPoint(key.zeroPoint) {}

  bool operator==(const KeyTy &key) const {
    return key.flags == flags && key.storageType == storageType &&
           key.expressedType == expressedType && bitsOf(key.scale) == bitsOf(scale) &&
           key.zeroPoint == zeroPoint && key.storageTypeMin == storageTypeMin &&
           key.storageTypeMax == storageTypeMax;
  }
  // Keys that compare equal must hash alike, so the scale goes in by its bits, as in operator==.
  // The nested types are hashed by their storage pointers, which identify them because types are
  // uniqued.
  static brenvo::hash_code hashKey(const KeyTy &key) {
    return ozrel::detail::hashKeyParts(key.flags, key.storageType.getAsOpaquePointer(),
                                       key.expressedType.getAsOpaquePointer(), bitsOf(key.scale),
                                       key.zeroPoint, key.storageTypeMin, key.storageTypeMax);
  }
  // The object is built in the uniquer's memory with placement new, so nothing here deletes it.
  static UniformQuantizedTypeStorage *construct(StorageUniquer::StorageAllocator &allocator,
                                                const KeyTy &key) {
    return new (allocator.allocate<UniformQuantizedTypeStorage>()) UniformQuantizedTypeStorage(key);
  }

  double scale;
  int64_t zeroPoint;
};

// Entry i of scales and entry i of zeroPoints together describe slice i along quantizedDimension.
struct UniformQuantizedPerAxisTypeStorage : public QuantizedTypeStorage {
  struct KeyTy {
    unsigned flags;
    Type storageType;
    Type expressedType;
    // In the key, both lists merely view the caller's arrays, which is enough for a lookup.
    brenvo::ArrayRef<double> scales;
    brenvo::ArrayRef<int64_t> zeroPoints;
    int32_t quantizedDimension;
    int64_t storageTypeMin;
    int64_t storageTypeMax;
  };

  UniformQuantizedPerAxisTypeStorage(const KeyTy &key, brenvo::ArrayRef<double> scales,
                                     brenvo::ArrayRef<int64_t> zeroPoints)
      : QuantizedTypeStorage(key.flags, key.storageType, key.expressedType, key.storageTypeMin,
                             key.storageTypeMax),
        scales(scales), zeroPoints(zeroPoints), quantizedDimension(key.quantizedDimension) {}

  bool operator==(const KeyTy &key) const {
    return key.flags == flags && key.storageType == storageType &&
           key.expressedType == expressedType && sameDoubles(key.scales, scales) &&
           key.zeroPoints == zeroPoints && key.quantizedDimension == quantizedDimension &&
           key.storageTypeMin == storageTypeMin && key.storageTypeMax == storageTypeMax;
  }
  static brenvo::hash_code hashKey(const KeyTy &key) {
    // Each list is reduced to one hash over its raw bytes before the parts are combined. This
    // agrees with sameDoubles, which also tells 0.0 from -0.0.
    size_t scalesHash =
        ozrel::detail::hashKeyBytes(key.scales.data(), key.scales.size() * sizeof(double));
    size_t zeroPointsHash =
        ozrel::detail::hashKeyBytes(key.zeroPoints.data(), key.zeroPoints.size() * sizeof(int64_t));
    return ozrel::detail::hashKeyParts(
        key.flags, key.storageType.getAsOpaquePointer(), key.expressedType.getAsOpaquePointer(),
        scalesHash, zeroPointsHash, key.quantizedDimension, key.storageTypeMin, key.storageTypeMax);
  }
  static UniformQuantizedPerAxisTypeStorage *construct(StorageUniquer::StorageAllocator &allocator,
                                                       const KeyTy &key) {
    // The key's arrays can be short-lived, such as the local vectors in fakeQuantAttrsToType. The
    // stored ArrayRefs must therefore point to copies in the allocator; keeping the key's own
    // views would leave them dangling.
    brenvo::ArrayRef<double> scales = allocator.copyInto(key.scales);
    brenvo::ArrayRef<int64_t> zeroPoints = allocator.copyInto(key.zeroPoints);
    return new (allocator.allocate<UniformQuantizedPerAxisTypeStorage>())
        UniformQuantizedPerAxisTypeStorage(key, scales, zeroPoints);
  }

  brenvo::ArrayRef<double> scales;
  brenvo::ArrayRef<int64_t> zeroPoints;
  int32_t quantizedDimension;
};

} // namespace detail

//===--- QuantizedType ---===//

bool QuantizedType::classof(Type type) {
  // A further quantized type has to be listed here and must derive its storage from
  // QuantizedTypeStorage, because getQuantizedImpl casts to that base without a check.
  return isa<UniformQuantizedType, UniformQuantizedPerAxisType>(type);
}

// Lowest two's complement value for the width: signed 8 bits give -(1 << 7) = -128, and unsigned
// widths give 0. Width 0 is answered early, since width - 1 would wrap around and make the shift
// undefined.
int64_t QuantizedType::getDefaultMinimumForInteger(bool isSigned, unsigned integralWidth) {
  if (!isSigned || integralWidth == 0)
    return 0;
  // The general formula would need 1 << 63, which int64_t cannot hold as a positive number.
  if (integralWidth >= 64)
    return INT64_MIN;
  return -(int64_t(1) << (integralWidth - 1));
}

// Highest value for the width: 8 bits give (1 << 7) - 1 = 127 when signed and (1 << 8) - 1 = 255
// when unsigned.
int64_t QuantizedType::getDefaultMaximumForInteger(bool isSigned, unsigned integralWidth) {
  if (integralWidth == 0)
    return 0;
  if (isSigned)
    return integralWidth >= 64 ? INT64_MAX : (int64_t(1) << (integralWidth - 1)) - 1;
  // The cutoff is 63 here, one lower than for signed widths, because the shift uses the full
  // width. INT64_MAX is the exact maximum for 63 bits; for 64 bits the true maximum does not fit
  // and the result saturates.
  return integralWidth >= 63 ? INT64_MAX : (int64_t(1) << integralWidth) - 1;
}

// Checks shared by the verify methods of both types; the first failed check is reported and ends
// the run. The storage type comes before the bounds because their limits depend on its width.
brenvo::LogicalResult
QuantizedType::verifyCommon(brenvo::function_ref<InFlightDiagnostic()> emitError, unsigned flags,
                            Type storageType, Type expressedType, int64_t storageTypeMin,
                            int64_t storageTypeMax) {
  auto intType = dyn_cast_or_null<IntegerType>(storageType);
  // Null is reported apart, so the next message has a real type to print.
  if (!storageType)
    return emitError() << "storage type must be a signless integer type";
  if (!intType || !intType.isSignless())
    return emitError() << "storage type must be a signless integer type, but got " << storageType;
  unsigned width = intType.getWidth();
  if (width == 0 || width > kMaxStorageBits)
    return emitError() << "illegal storage type size: " << width;
  bool isSigned = (flags & QuantizationFlags::Signed) != 0;
  // Equal bounds pass, as both ends are inclusive. For unsigned 8-bit storage, 0:200 is accepted,
  // while -1:255 fails because -1 is below the default minimum of 0.
  if (storageTypeMin > storageTypeMax ||
      storageTypeMin < getDefaultMinimumForInteger(isSigned, width) ||
      storageTypeMax > getDefaultMaximumForInteger(isSigned, width))
    return emitError() << "illegal storage min and storage max: (" << storageTypeMin << ":"
                       << storageTypeMax << ")";
  if (!expressedType)
    return emitError() << "expressed type must be a floating-point type";
  if (!isa<FloatType>(expressedType))
    return emitError() << "expressed type must be a floating-point type, but got " << expressedType;
  return brenvo::success();
}

// Viewing the storage through its base lets the accessors below serve both quantized types.
const detail::QuantizedTypeStorage *QuantizedType::getQuantizedImpl() const {
  return static_cast<const detail::QuantizedTypeStorage *>(getImpl());
}

unsigned QuantizedType::getFlags() const {
  return getQuantizedImpl()->flags;
}

IntegerType QuantizedType::getStorageType() const {
  return cast<IntegerType>(getQuantizedImpl()->storageType);
}

int64_t QuantizedType::getStorageTypeMin() const {
  return getQuantizedImpl()->storageTypeMin;
}

int64_t QuantizedType::getStorageTypeMax() const {
  return getQuantizedImpl()->storageTypeMax;
}

// Tells whether the bounds differ from the full range of the storage width. Signed 8-bit storage
// gives true for -127:127 and false for -128:127.
bool QuantizedType::hasStorageTypeBounds() const {
  unsigned width = getStorageTypeIntegralWidth();
  return getStorageTypeMin() != getDefaultMinimumForInteger(isSigned(), width) ||
         getStorageTypeMax() != getDefaultMaximumForInteger(isSigned(), width);
}

unsigned QuantizedType::getStorageTypeIntegralWidth() const {
  return getStorageType().getWidth();
}

Type QuantizedType::getExpressedType() const {
  return getQuantizedImpl()->expressedType;
}

// With f32 as the expressed type, both f32 itself and tensor<4xf32> match.
bool QuantizedType::isCompatibleExpressedType(Type candidateExpressedType) const {
  return getElementTypeOrSelf(candidateExpressedType) == getExpressedType();
}

// Gives null when the element type is not quantized, which the two static casts below pass on as a
// null result.
QuantizedType QuantizedType::getQuantizedElementType(Type type) {
  return dyn_cast_or_null<QuantizedType>(getElementTypeOrSelf(type));
}

namespace {
// `type` (an element type or a shaped type of one) with its element type
// replaced by `newElement`.
Type replaceElementType(Type type, Type newElement) {
  if (auto shaped = dyn_cast<ShapedType>(type))
    return shaped.clone(newElement);
  return newElement;
}
} // namespace

// A tensor of four quantized elements stored as i8 becomes tensor<4xi8>. Scale and zero point are
// lost on the way, so the way back, castFromStorageType, has to be called on the quantized type.
Type QuantizedType::castToStorageType(Type type) {
  QuantizedType element = getQuantizedElementType(type);
  return element ? replaceElementType(type, element.getStorageType()) : Type();
}

Type QuantizedType::castToExpressedType(Type type) {
  QuantizedType element = getQuantizedElementType(type);
  return element ? replaceElementType(type, element.getExpressedType()) : Type();
}

// Inverse of castToStorageType, with this type as the new element type. A candidate whose elements
// are not exactly the storage type gives null.
Type QuantizedType::castFromStorageType(Type candidateType) const {
  if (getElementTypeOrSelf(candidateType) != Type(getStorageType()))
    return Type();
  return replaceElementType(candidateType, *this);
}

Type QuantizedType::castFromExpressedType(Type candidateType) const {
  if (!isCompatibleExpressedType(candidateType))
    return Type();
  return replaceElementType(candidateType, *this);
}

//===--- UniformQuantizedType ---===//

namespace {
// Rejects zero, negative, infinite and NaN scales. A stored integer stands for scale * (stored -
// zeroPoint), so a zero scale would turn every integer into 0.0.
bool isValidScale(double scale) {
  return std::isfinite(scale) && scale > 0.0;
}
} // namespace

UniformQuantizedType UniformQuantizedType::get(unsigned flags, Type storageType, Type expressedType,
                                               double scale, int64_t zeroPoint,
                                               int64_t storageTypeMin, int64_t storageTypeMax) {
  // The context is taken from storageType, which therefore must not be null. On the getChecked
  // path, verify has already turned a null one away.
  return Base::get(storageType.getContext(), detail::UniformQuantizedTypeStorage::KeyTy{
                                                 flags, storageType, expressedType, scale,
                                                 zeroPoint, storageTypeMin, storageTypeMax});
}

UniformQuantizedType
UniformQuantizedType::getChecked(brenvo::function_ref<InFlightDiagnostic()> emitError,
                                 unsigned flags, Type storageType, Type expressedType, double scale,
                                 int64_t zeroPoint, int64_t storageTypeMin,
                                 int64_t storageTypeMax) {
  if (failed(verify(emitError, flags, storageType, expressedType, scale, zeroPoint, storageTypeMin,
                    storageTypeMax)))
    return UniformQuantizedType();
  return get(flags, storageType, expressedType, scale, zeroPoint, storageTypeMin, storageTypeMax);
}

brenvo::LogicalResult
UniformQuantizedType::verify(brenvo::function_ref<InFlightDiagnostic()> emitError, unsigned flags,
                             Type storageType, Type expressedType, double scale, int64_t zeroPoint,
                             int64_t storageTypeMin, int64_t storageTypeMax) {
  if (failed(verifyCommon(emitError, flags, storageType, expressedType, storageTypeMin,
                          storageTypeMax)))
    return brenvo::failure();
  if (!isValidScale(scale))
    return emitError() << "illegal scale: " << scale;
  // The zero point is the stored integer that stands for real 0.0, so the storage range has to
  // contain it: with -128:127, a zero point of 128 is refused.
  if (zeroPoint < storageTypeMin || zeroPoint > storageTypeMax)
    return emitError() << "illegal zero point: " << zeroPoint << " is outside the storage range ("
                       << storageTypeMin << ":" << storageTypeMax << ")";
  return brenvo::success();
}

double UniformQuantizedType::getScale() const {
  return getImpl()->scale;
}

int64_t UniformQuantizedType::getZeroPoint() const {
  return getImpl()->zeroPoint;
}

//===--- UniformQuantizedPerAxisType ---===//

UniformQuantizedPerAxisType
UniformQuantizedPerAxisType::get(unsigned flags, Type storageType, Type expressedType,
                                 brenvo::ArrayRef<double> scales,
                                 brenvo::ArrayRef<int64_t> zeroPoints, int32_t quantizedDimension,
                                 int64_t storageTypeMin, int64_t storageTypeMax) {
  // The key views the caller's two arrays, which need to stay alive just for this call because
  // construct copies them.
  return Base::get(storageType.getContext(),
                   detail::UniformQuantizedPerAxisTypeStorage::KeyTy{
                       flags, storageType, expressedType, scales, zeroPoints, quantizedDimension,
                       storageTypeMin, storageTypeMax});
}

UniformQuantizedPerAxisType UniformQuantizedPerAxisType::getChecked(
    brenvo::function_ref<InFlightDiagnostic()> emitError, unsigned flags, Type storageType,
    Type expressedType, brenvo::ArrayRef<double> scales, brenvo::ArrayRef<int64_t> zeroPoints,
    int32_t quantizedDimension, int64_t storageTypeMin, int64_t storageTypeMax) {
  if (failed(verify(emitError, flags, storageType, expressedType, scales, zeroPoints,
                    quantizedDimension, storageTypeMin, storageTypeMax)))
    return UniformQuantizedPerAxisType();
  return get(flags, storageType, expressedType, scales, zeroPoints, quantizedDimension,
             storageTypeMin, storageTypeMax);
}

brenvo::LogicalResult UniformQuantizedPerAxisType::verify(
    brenvo::function_ref<InFlightDiagnostic()> emitError, unsigned flags, Type storageType,
    Type expressedType, brenvo::ArrayRef<double> scales, brenvo::ArrayRef<int64_t> zeroPoints,
    int32_t quantizedDimension, int64_t storageTypeMin, int64_t storageTypeMax) {
  if (failed(verifyCommon(emitError, flags, storageType, expressedType, storageTypeMin,
                          storageTypeMax)))
    return brenvo::failure();
  // With the lengths known to be equal, the emptiness test that follows on scales covers both
  // lists.
  if (scales.size() != zeroPoints.size())
    return emitError() << "illegal number of zero points: " << zeroPoints.size() << " for "
                       << scales.size() << " scales";
  if (scales.empty())
    return emitError() << "expected at least one scale";
  for (double scale : scales)
    if (!isValidScale(scale))
      return emitError() << "illegal scale: " << scale;
  for (int64_t zeroPoint : zeroPoints)
    if (zeroPoint < storageTypeMin || zeroPoint > storageTypeMax)
      return emitError() << "illegal zero point: " << zeroPoint << " is outside the storage range ("
                         << storageTypeMin << ":" << storageTypeMax << ")";
  // Just the lower bound can be tested, since the type does not know the rank of the tensor that
  // will hold it.
  if (quantizedDimension < 0)
    return emitError() << "illegal quantized dimension: " << quantizedDimension;
  return brenvo::success();
}

// The result views memory owned by the type's storage; it is not a copy.
brenvo::ArrayRef<double> UniformQuantizedPerAxisType::getScales() const {
  return getImpl()->scales;
}

brenvo::ArrayRef<int64_t> UniformQuantizedPerAxisType::getZeroPoints() const {
  return getImpl()->zeroPoints;
}

int32_t UniformQuantizedPerAxisType::getQuantizedDimension() const {
  return getImpl()->quantizedDimension;
}

} // namespace quant
} // namespace ozrel
