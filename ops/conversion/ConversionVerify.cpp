// Verifiers of the conversion family: rescale's element types, zero points,
// multiplier width and per-channel shapes; the block-scaled casts' block size
// and the shapes of data against scales.
#include "tosa/ShapeUtils.h"
#include "tosa/TosaOps.h"

#include <cstdint>

using namespace ozrel;
using namespace ozrel::tosa;
using brenvo::LogicalResult;

namespace {
/// A value and its zero point must both be integers of one width; the
/// signedness is not compared.
LogicalResult verifyRescaleValueAndZpTypes(Operation *op, Value value, Value zpValue,
                                           brenvo::StringRef name) {
  Type valueElement = getStorageElementTypeOrSelf(value.getType());
  Type zpElement = getStorageElementTypeOrSelf(zpValue.getType());
  auto valueInt = dyn_cast_or_null<IntegerType>(valueElement);
  auto zpInt = dyn_cast_or_null<IntegerType>(zpElement);
  if (valueInt && zpInt && valueInt.getWidth() == zpInt.getWidth())
    return brenvo::success();
  return op->emitOpError("expected ")
         << name << " and " << name << "_zp to both be integer of the same bitwidth, but got "
         << valueElement << " vs. " << zpElement;
}

/// The extent of the last dimension of a ranked type of rank 1 or more.
std::optional<int64_t> lastExtent(Type type) {
  auto ranked = dyn_cast_or_null<RankedTensorType>(type);
  if (!ranked || ranked.getRank() == 0)
    return std::nullopt;
  return ranked.getShape().back();
}

/// Two extents agree when equal or when either is dynamic.
bool compatibleExtents(int64_t a, int64_t b) {
  return a == b || ShapedType::isDynamic(a) || ShapedType::isDynamic(b);
}

/// Ranked `data` and `scale` of one rank whose extents agree but for the last.
bool compatibleExceptLast(RankedTensorType data, RankedTensorType scale) {
  if (data.getRank() != scale.getRank())
    return false;
  brenvo::ArrayRef<int64_t> dataShape = data.getShape();
  brenvo::ArrayRef<int64_t> scaleShape = scale.getShape();
  for (size_t i = 0; i + 1 < dataShape.size(); ++i)
    if (!compatibleExtents(dataShape[i], scaleShape[i]))
      return false;
  return true;
}

/// The one block size the block-scaled casts accept.
constexpr uint32_t kBlockSize = 32;

/// The block size of `op` as a number (0 when it is missing).
template <typename OpT>
uint32_t blockSizeOf(OpT op) {
  BlockSizeAttr attr = op.getBlockSizeAttr();
  return attr ? static_cast<uint32_t>(attr.getValue()) : 0;
}
} // namespace

//===- tosa.rescale --------------------------------------------------------===//

LogicalResult RescaleOp::verify() {
  Operation *op = getOperation();
  Type inputElement = getStorageElementTypeOrSelf(getInput().getType());
  if (!isa<IntegerType>(inputElement))
    return emitOpError("expect input to have integer element type, got ") << inputElement;
  Type outputElement = getStorageElementTypeOrSelf(getOutput().getType());
  if (!isa<IntegerType>(outputElement))
    return emitOpError("expect output to have integer element type, got ") << outputElement;

  if (failed(verifyRescaleValueAndZpTypes(op, getInput(), getInputZp(), "input")))
    return brenvo::failure();
  if (failed(verifyRescaleValueAndZpTypes(op, getOutput(), getOutputZp(), "output")))
    return brenvo::failure();

  brenvo::FailureOr<int64_t> inputZp = getInputZeroPoint();
  if (succeeded(inputZp) && failed(verifyInputZeroPoint(*inputZp)))
    return brenvo::failure();
  brenvo::FailureOr<int64_t> outputZp = getOutputZeroPoint();
  if (succeeded(outputZp) && failed(verifyOutputZeroPoint(*outputZp)))
    return brenvo::failure();

  Type multiplierElement = getElementTypeOrSelf(getMultiplier().getType());
  if (getScale32() && !multiplierElement.isInteger(32))
    return emitOpError("expect i32 element type for multiplier for scale32=true, got ")
           << multiplierElement;
  if (!getScale32() && !multiplierElement.isInteger(16))
    return emitOpError("expect i16 element type for multiplier for scale32=false, got ")
           << multiplierElement;

  auto inputType = dyn_cast<RankedTensorType>(getInput().getType());
  if (!inputType)
    return brenvo::success();

  int64_t channels = 1;
  if (getPerChannel()) {
    if (inputType.getRank() == 0)
      return emitOpError(
                 "requires input to be at least rank 1 when per_channel is true, but got rank ")
             << inputType.getRank();
    channels = inputType.getShape().back();
  }

  if (auto outputType = dyn_cast<RankedTensorType>(getOutput().getType()))
    if (failed(verifyOutputShapeCompatibleWithExpected(op, cast<ShapedType>(outputType),
                                                       inputType.getShape(), "output")))
      return brenvo::failure();

  // A dynamic channel count accepts any length.
  auto mismatch = [&](Value operand) -> std::optional<int64_t> {
    auto type = dyn_cast<RankedTensorType>(operand.getType());
    if (!type || type.getRank() != 1)
      return std::nullopt;
    int64_t length = type.getShape()[0];
    if (ShapedType::isDynamic(length) || ShapedType::isDynamic(channels) || length == channels)
      return std::nullopt;
    return length;
  };
  if (std::optional<int64_t> length = mismatch(getMultiplier()))
    return emitOpError("expect shape of { ")
           << channels << " } for multiplier input, got { " << *length << " }";
  if (std::optional<int64_t> length = mismatch(getShift()))
    return emitOpError("expect shape of { ")
           << channels << " } for shift input, got { " << *length << " }";
  return brenvo::success();
}

//===- Block-scaled casts --------------------------------------------------===//

namespace {
/// The unsplit data and its other form share one shape.
LogicalResult verifyDataShapes(Operation *op, Type dataType, Type outputType) {
  if (succeeded(verifyCompatibleShape(dataType, outputType)))
    return brenvo::success();
  return op->emitOpError("require compatible shapes for input_data (")
         << dataType << ") and output_data (" << outputType << ")";
}

LogicalResult verifyBlockSize(Operation *op, uint32_t blockSize) {
  if (blockSize == kBlockSize)
    return brenvo::success();
  return op->emitOpError("expect block size to be 32, got ") << blockSize;
}

/// A static last extent of the input data holds whole blocks.
LogicalResult verifyWholeBlocks(Operation *op, Type dataType) {
  std::optional<int64_t> last = lastExtent(dataType);
  if (!last || ShapedType::isDynamic(*last) || *last % kBlockSize == 0)
    return brenvo::success();
  return op->emitOpError("expect last dimension of input_data (")
         << *last << ") to be divisible by block_size (32)";
}

/// Ranked data and scales share every extent but the last, which for the
/// scales is the data's divided by the block size, rounding toward zero.
LogicalResult verifyScaleShape(Operation *op, Type dataType, Type scaleType,
                               brenvo::StringRef dataName, brenvo::StringRef scaleName) {
  auto data = dyn_cast<RankedTensorType>(dataType);
  auto scale = dyn_cast<RankedTensorType>(scaleType);
  if (!data || !scale)
    return brenvo::success();
  if (!compatibleExceptLast(data, scale))
    return op->emitOpError("require compatible shapes for ")
           << dataName << " (" << dataType << ") and " << scaleName << " (" << scaleType
           << ") except for the last dimension";

  std::optional<int64_t> dataLast = lastExtent(dataType);
  std::optional<int64_t> scaleLast = lastExtent(scaleType);
  if (!dataLast || !scaleLast || ShapedType::isDynamic(*dataLast))
    return brenvo::success();
  int64_t expected = *dataLast / kBlockSize;
  if (compatibleExtents(*scaleLast, expected))
    return brenvo::success();
  return op->emitOpError("expect last dimension of ")
         << scaleName << " (" << *scaleLast << ") to be equal to last dimension of " << dataName
         << " / block_size (" << expected << ")";
}
} // namespace

// Unranked data leave nothing to check, not even the block size.
LogicalResult CastFromBlockScaledOp::verify() {
  Operation *op = getOperation();
  Type dataType = getInputData().getType();
  if (failed(verifyDataShapes(op, dataType, getOutputData().getType())))
    return brenvo::failure();
  if (!isa<RankedTensorType>(dataType))
    return brenvo::success();
  if (failed(verifyBlockSize(op, blockSizeOf(*this))) || failed(verifyWholeBlocks(op, dataType)))
    return brenvo::failure();
  return verifyScaleShape(op, dataType, getInputScale().getType(), "input_data", "input_scale");
}

// The scales are checked against the output data, whose last extent is only
// divided.
LogicalResult CastToBlockScaledOp::verify() {
  Operation *op = getOperation();
  Type dataType = getInputData().getType();
  Type outputType = getOutputData().getType();
  if (failed(verifyDataShapes(op, dataType, outputType)) ||
      failed(verifyBlockSize(op, blockSizeOf(*this))) || failed(verifyWholeBlocks(op, dataType)))
    return brenvo::failure();
  return verifyScaleShape(op, outputType, getOutputScale().getType(), "output_data",
                          "output_scale");
}
