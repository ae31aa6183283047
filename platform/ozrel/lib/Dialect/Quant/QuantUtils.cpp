/*
 * Builds quantized types from plain floating-point types and from the minimum and maximum ranges
 * of fake quantization. For the latter, the bit width first fixes the storage type and integer
 * bounds, then each real range yields a scale and zero point, and getChecked verifies the
 * combination. A failure at any step is reported at the given location and returns a null type.
 * The converter separately places a finished quantized type into the shape of an input type.
 */
#include "ozrel/Dialect/Quant/QuantUtils.h"

#include "ozrel/IR/BuiltinTypes.h"
#include "ozrel/IR/Diagnostics.h"

#include <algorithm>
#include <cmath>

namespace ozrel {
namespace quant {

//===--- ExpressedToQuantizedConverter ---===//

ExpressedToQuantizedConverter ExpressedToQuantizedConverter::forInputType(Type inputType) {
  // A scalar float is its own expressed type, and convert uses that equality to tell scalars from
  // tensors.
  if (isa_and_nonnull<FloatType>(inputType))
    return {inputType, inputType};
  // Vectors cannot hold quantized elements, so only tensors convert.
  if (isa_and_nonnull<RankedTensorType, UnrankedTensorType>(inputType)) {
    Type element = cast<ShapedType>(inputType).getElementType();
    if (isa<FloatType>(element))
      return {inputType, element};
  }
  // The null expressed type marks an input that cannot be converted; convert then returns null
  // before it touches inputType.
  return {inputType, Type()};
}

// The expressed types must match exactly: a quantized type expressing f32 fits tensor<4xf32> but
// gives null for tensor<4xf16>.
Type ExpressedToQuantizedConverter::convert(QuantizedType elementalType) const {
  if (!expressedType || !elementalType || elementalType.getExpressedType() != expressedType)
    return Type();
  if (inputType == expressedType)
    return elementalType;
  return cast<ShapedType>(inputType).clone(Type(elementalType));
}

//===--- Fake quantization ---===//

namespace {

// The integers a fake-quantized value may take and the type that stores them.
struct StorageParams {
  IntegerType storageType;
  unsigned flags = 0;
  int64_t qmin = 0;
  int64_t qmax = 0;
};

LogicalResult getStorageParams(Location loc, unsigned numBits, bool narrowRange, bool isSigned,
                               StorageParams &params) {
  // One bit leaves no room for a range once narrowed, and the storage
  // types stop at 32 bits.
  if (numBits < 2 || numBits > QuantizedType::kMaxStorageBits)
    return emitError(loc) << "unsupported fake-quant bit width: " << numBits
                          << " (expected 2 to 32)";
  // Rounds the width up to the nearest storage size, while the bounds below still follow numBits.
  // Signed 5-bit values are thus stored in 8 bits with the range -16 to 15.
  unsigned width = numBits <= 4 ? 4 : numBits <= 8 ? 8 : numBits <= 16 ? 16 : 32;
  params.storageType = IntegerType::get(loc.getContext(), width);
  params.flags = isSigned ? QuantizationFlags::Signed : 0;
  params.qmin = QuantizedType::getDefaultMinimumForInteger(isSigned, numBits);
  params.qmax = QuantizedType::getDefaultMaximumForInteger(isSigned, numBits);
  // Dropping the lowest value makes a signed range symmetric: -128 to 127 becomes -127 to 127.
  if (narrowRange)
    ++params.qmin;
  return success();
}

// The scale and nudged zero point that map [rmin, rmax] onto [qmin, qmax]
// with 0.0 exactly representable.
struct ScaleZeroPoint {
  double scale;
  int64_t zeroPoint;
};

// For unsigned 8 bits and the range [-0.5, 12.25], the scale is 12.75 / 255 = 0.05 and the zero
// point is 0 + 0.5 / 0.05 = 10.
FailureOr<ScaleZeroPoint> computeScaleZeroPoint(Location loc, double rmin, double rmax,
                                                const StorageParams &params) {
  // This has to precede the order test, because comparisons with NaN are false and would let it
  // through.
  if (!std::isfinite(rmin) || !std::isfinite(rmax)) {
    emitError(loc) << "fake-quant range must be finite: [" << rmin << ", " << rmax << "]";
    return failure();
  }
  if (rmin > rmax) {
    emitError(loc) << "fake-quant range is empty: min " << rmin << " is greater than max " << rmax;
    return failure();
  }
  // The range must hold 0.0 so that padding and zero values stay exact.
  rmin = std::min(rmin, 0.0);
  // Widening moves one-sided ranges: [2.0, 5.1] becomes [0.0, 5.1], which for unsigned 8 bits
  // gives scale 0.02 and zero point 0.
  rmax = std::max(rmax, 0.0);

  const double qmin = static_cast<double>(params.qmin);
  const double qmax = static_cast<double>(params.qmax);
  // Bounds of at most 32 bits are exact in a double, and qmax exceeds qmin, so the divisor is
  // positive. If rmax - rmin overflows, the scale stays infinite and getChecked later refuses it.
  double scale = (rmax - rmin) / (qmax - qmin);
  // An all-zero range (or one too small to divide) quantizes every value to
  // the zero point; any positive scale does, and 1.0 reads best.
  if (!(scale > 0.0) && std::isfinite(scale))
    scale = 1.0;
  // Solves rmin = scale * (qmin - zeroPoint) for the zero point. Rounding makes it an integer, so
  // 0.0 is exact while the range ends may shift slightly; the clamp keeps rounding errors from
  // pushing it out of bounds.
  double zeroPointFromMin = qmin - rmin / scale;
  double nudged = std::clamp(std::round(zeroPointFromMin), qmin, qmax);
  return ScaleZeroPoint{scale, static_cast<int64_t>(nudged)};
}

} // namespace

UniformQuantizedType fakeQuantAttrsToType(Location loc, unsigned numBits, double rmin, double rmax,
                                          bool narrowRange, Type expressedType, bool isSigned) {
  StorageParams params;
  if (failed(getStorageParams(loc, numBits, narrowRange, isSigned, params)))
    return UniformQuantizedType();
  FailureOr<ScaleZeroPoint> scaleZp = computeScaleZeroPoint(loc, rmin, rmax, params);
  if (failed(scaleZp))
    return UniformQuantizedType();
  return UniformQuantizedType::getChecked([&] { return emitError(loc); }, params.flags,
                                          params.storageType, expressedType, scaleZp->scale,
                                          scaleZp->zeroPoint, params.qmin, params.qmax);
}

UniformQuantizedPerAxisType fakeQuantAttrsToType(Location loc, unsigned numBits,
                                                 int32_t quantizedDimension, ArrayRef<double> rmins,
                                                 ArrayRef<double> rmaxs, bool narrowRange,
                                                 Type expressedType, bool isSigned) {
  if (rmins.size() != rmaxs.size()) {
    emitError(loc) << "fake-quant per-axis ranges differ in size: " << rmins.size()
                   << " minimums and " << rmaxs.size() << " maximums";
    return UniformQuantizedPerAxisType();
  }
  // One set of bounds serves all slices, since a per-axis type stores a single storage range.
  StorageParams params;
  if (failed(getStorageParams(loc, numBits, narrowRange, isSigned, params)))
    return UniformQuantizedPerAxisType();
  SmallVector<double, 8> scales;
  SmallVector<int64_t, 8> zeroPoints;
  scales.reserve(rmins.size());
  zeroPoints.reserve(rmins.size());
  // The first bad range ends the loop with no type. With empty lists the loop does nothing, and
  // getChecked then reports that at least one scale is expected.
  for (size_t i = 0, e = rmins.size(); i != e; ++i) {
    FailureOr<ScaleZeroPoint> scaleZp = computeScaleZeroPoint(loc, rmins[i], rmaxs[i], params);
    if (failed(scaleZp))
      return UniformQuantizedPerAxisType();
    scales.push_back(scaleZp->scale);
    zeroPoints.push_back(scaleZp->zeroPoint);
  }
  return UniformQuantizedPerAxisType::getChecked(
      [&] { return emitError(loc); }, params.flags, params.storageType, expressedType, scales,
      zeroPoints, quantizedDimension, params.qmin, params.qmax);
}

} // namespace quant
} // namespace ozrel
