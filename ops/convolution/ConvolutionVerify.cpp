// Hand-written checks of the convolutions: element, zero-point and
// accumulator types, padding, stride and dilation ranges, output sizes and
// bias channels.
#include "ConvolutionUtils.h"

#include "ozrel/Dialect/Quant/QuantTypes.h"
#include "tosa/ConversionUtils.h"
#include "tosa/ShapeUtils.h"
#include "tosa/TosaOps.h"
#include "tosa/ZeroPoint.h"

#include <string>

using namespace ozrel;
using namespace ozrel::tosa;
using brenvo::LogicalResult;
using brenvo::StringRef;

LogicalResult verifyConvOutputSize(Operation *op, int64_t inputSize, int64_t kernelSize,
                                   int64_t outputSize, int64_t padBefore, int64_t padAfter,
                                   int64_t stride, int64_t dilation, StringRef dimName,
                                   StringRef dimAxis, StringRef padBeforeName,
                                   StringRef padAfterName) {
  // Without both sizes there is no span to compute. A dynamic output size is handled further down,
  // since divisibility can be checked without it.
  if (ShapedType::isDynamic(inputSize) || ShapedType::isDynamic(kernelSize))
    return brenvo::success();
  int64_t quotient = 0;
  int64_t remainder = 0;
  // Shape inference uses the same helper, so an inferred size and a verified one come from the
  // same arithmetic.
  int64_t span = conv::convSpan(inputSize, kernelSize, padBefore, padAfter, dilation);
  // A stride below 1 passes silently, so callers have to reject it themselves beforehand. Once the
  // stride is at least 1, wrapDiv has no undefined case left and the call just delivers quotient
  // and remainder.
  if (stride < 1 || !conv::wrapDiv(span, stride, quotient, remainder))
    return brenvo::success();
  // With input 224, kernel 3, dilation 1 and stride 2, padding 1 and 1 gives a span of 223 and is
  // rejected, while padding 0 and 1 gives 222 and is accepted.
  if (remainder != 0)
    return op->emitOpError("expected input_")
           << dimName << " - 1 + pad_" << padBeforeName << " + pad_" << padAfterName
           << " - (kernel_" << dimName << " - 1) * dilation_" << dimAxis
           << " to be wholly divisible by stride_" << dimAxis << ", got (" << inputSize << " - 1 + "
           << padBefore << " + " << padAfter << " - (" << kernelSize << " - 1) * " << dilation
           << ") / " << stride;
  // The last kernel position adds one to the number of steps: a span of 222 with stride 2 gives
  // 111 + 1 = 112.
  int64_t calculated = conv::wrapAdd(quotient, 1);
  if (ShapedType::isDynamic(outputSize) || outputSize == calculated)
    return brenvo::success();
  return op->emitOpError("calculated output ")
         << dimName << " did not match expected: calculated=" << calculated
         << ", expected=" << outputSize;
}

namespace {
/// The values joined by ", ", as the range messages print them.
std::string joinValues(brenvo::ArrayRef<int64_t> values) {
  std::string text;
  // The separator goes in front of each value but the first, so {1, -1} reads "1, -1" and an empty
  // list gives empty text.
  for (size_t i = 0; i < values.size(); ++i) {
    if (i)
      text += ", ";
    text += std::to_string(values[i]);
  }
  return text;
}

bool isFloat(Type type) {
  // A null type answers false and never reaches the isa test.
  return type && isa<FloatType>(type);
}
bool isFloat8(Type type) {
  // Just these two 8-bit float formats count as f8 in the checks below.
  return type && isa<Float8E5M2Type, Float8E4M3FNType>(type);
}
bool isIntegerOfWidth(Type type, unsigned width) {
  auto intType = dyn_cast_or_null<IntegerType>(type);
  // Only the width is compared; the signedness of the integer type plays no part.
  return intType && intType.getWidth() == width;
}

/// The accumulator rule: the input element type picks the allowed types.
LogicalResult verifyAccType(Operation *op, Type inputElement, Type accType) {
  StringRef message;
  // Starting from true lets an input element type that has no branch below pass without a rule,
  // for example a 4-bit integer.
  bool allowed = true;
  // An i8 input needs exactly i32 and an i16 input exactly i48; the float branches below may
  // accept more than one type.
  if (isIntegerOfWidth(inputElement, 8)) {
    allowed = isIntegerOfWidth(accType, 32);
    message = "accumulator type for i8 tensor is not i32, got ";
  } else if (isIntegerOfWidth(inputElement, 16)) {
    allowed = isIntegerOfWidth(accType, 48);
    message = "accumulator type for i16 tensor is not i48, got ";
  } else if (isFloat8(inputElement)) {
    // The 8-bit floats and f16 may accumulate in either f16 or f32, while bf16 and f32 accept f32
    // alone.
    allowed = accType.isF16() || accType.isF32();
    message = "accumulator type for f8 tensor is not f16/f32, got ";
  } else if (inputElement.isF16()) {
    allowed = accType.isF16() || accType.isF32();
    message = "accumulator type for f16 tensor is not f16/f32, got ";
  } else if (inputElement.isBF16()) {
    allowed = accType.isF32();
    message = "accumulator type for bf16 tensor is not f32, got ";
  } else if (inputElement.isF32()) {
    allowed = accType.isF32();
    message = "accumulator type for f32 tensor is not f32, got ";
  }
  if (allowed)
    return brenvo::success();
  // Each branch that can clear `allowed` also sets the message, so the text is never empty here.
  return op->emitOpError(message) << accType;
}

/// The element-type, zero-point and accumulator checks every convolution
/// with zero-point operands runs first.
template <typename T>
LogicalResult verifyConvOpTypes(T op) {
  Type biasElement = getStorageElementTypeOrSelf(op.getBias().getType());
  Type outputElement = getStorageElementTypeOrSelf(op.getOutput().getType());
  // The types must agree only when both are floats. Integer bias and result types may differ, so
  // an i32 bias with an i8 result gets through.
  if (isFloat(biasElement) && isFloat(outputElement) && biasElement != outputElement)
    return op.emitOpError("expect both bias and result to have same element type, got ")
           << biasElement << " and " << outputElement;

  Type inputElement = getStorageElementTypeOrSelf(op.getInput().getType());
  Type weightElement = getStorageElementTypeOrSelf(op.getWeight().getType());
  // If either side is an 8-bit float the types must be identical, which also keeps the two f8
  // formats from being mixed.
  if ((isFloat8(inputElement) || isFloat8(weightElement)) && inputElement != weightElement)
    return op.emitOpError("expect both input and weight to have same element type, got ")
           << inputElement << " and " << weightElement;
  // For the other types it is enough that both are floats or neither is, so an i8 input with an i4
  // weight is accepted.
  if (isFloat(inputElement) != isFloat(weightElement))
    return op.emitOpError("expect both input and weight to be float or not together, got ")
           << inputElement << " and " << weightElement;

  Type inputZpElement = getStorageElementTypeOrSelf(op.getInputZp().getType());
  // A zero point must have exactly the element type of its tensor, for floats as well as integers.
  if (inputElement != inputZpElement)
    return op.emitOpError("expect both input and its zero point are the same element type, got ")
           << inputElement << " and " << inputZpElement;
  Type weightZpElement = getStorageElementTypeOrSelf(op.getWeightZp().getType());
  if (weightElement != weightZpElement)
    return op.emitOpError("expect both weight and its zero point are the same element type, got ")
           << weightElement << " and " << weightZpElement;

  // A zero point whose value cannot be obtained is not an error: its value check is skipped and
  // verification goes on.
  brenvo::FailureOr<int64_t> inputZp = op.getInputZeroPoint();
  if (brenvo::succeeded(inputZp) && op.verifyInputZeroPoint(*inputZp).failed())
    return brenvo::failure();
  brenvo::FailureOr<int64_t> weightZp = op.getWeightZeroPoint();
  if (brenvo::succeeded(weightZp) && op.verifyWeightZeroPoint(*weightZp).failed())
    return brenvo::failure();

  // The input element type alone picks the accumulator rule; the weight's type has no say in it.
  return verifyAccType(op.getOperation(), inputElement, op.getAccType());
}

/// Padding at least 0, stride and dilation at least 1; the messages list the
/// values as a bare sequence.
LogicalResult verifyConvParameters(Operation *op, brenvo::ArrayRef<int64_t> pad,
                                   brenvo::ArrayRef<int64_t> stride,
                                   brenvo::ArrayRef<int64_t> dilation) {
  // An empty list has no value below the bound and so passes.
  auto anyBelow = [](brenvo::ArrayRef<int64_t> values, int64_t bound) {
    for (int64_t value : values)
      if (value < bound)
        return true;
    return false;
  };
  // Zero padding is valid, but a stride or dilation of zero is not. Running these checks before
  // the output-size check matters, because verifyConvOutputSize lets a stride below 1 through.
  // Only the first failing list is reported.
  if (anyBelow(pad, 0))
    return op->emitOpError("expect all padding values to be >= 0, got ") << joinValues(pad);
  if (anyBelow(stride, 1))
    return op->emitOpError("expect all stride values to be >= 1, got ") << joinValues(stride);
  if (anyBelow(dilation, 1))
    return op->emitOpError("expect all dilation values to be >= 1, got ") << joinValues(dilation);
  return brenvo::success();
}

/// The bias holds one value per output channel, or one for all.
LogicalResult verifyBiasChannels(Operation *op, Type biasType, ShapedType outputType) {
  auto bias = dyn_cast<RankedTensorType>(biasType);
  // A bias or output without a dimension to read has no channel count to compare.
  if (!bias || bias.getRank() < 1 || outputType.getRank() < 1)
    return brenvo::success();
  int64_t biasChannels = bias.getDimSize(0);
  // Channels are the last dimension, so the same lookup serves rank-4 and rank-5 outputs.
  int64_t outputChannels = outputType.getDimSize(outputType.getRank() - 1);
  // With 64 output channels a bias of 64 or 1 passes and one of 32 is rejected. A dynamic size on
  // either side ends the check.
  if (ShapedType::isDynamic(biasChannels) || ShapedType::isDynamic(outputChannels) ||
      biasChannels == 1 || biasChannels == outputChannels)
    return brenvo::success();
  return op->emitOpError("bias channels expected to be equal to output channels (")
         << outputChannels << ") or 1, got " << biasChannels;
}

/// One spatial axis of a direct convolution: its names, the pad pair, the
/// dimensions of input, weight and output, and the stride and dilation index.
struct ConvAxis {
  // The four names are used only in messages; the indices below decide which sizes are checked.
  StringRef dimName;
  StringRef dimAxis;
  StringRef padBeforeName;
  StringRef padAfterName;
  // Index of the padding before the axis; the padding after it is at padIndex + 1.
  unsigned padIndex;
  unsigned inputDim;
  // Kept apart from inputDim because the depthwise weight puts its kernel sizes in other positions
  // than the input has its spatial sizes.
  unsigned weightDim;
  unsigned outputDim;
  // One index for both the stride and the dilation list, which hold one value per axis.
  unsigned paramIndex;
};

// Entries follow the field order of ConvAxis. The width row reads pad[2] and pad[3], dimension 2
// of input, weight and output, and stride[1] and dilation[1].
constexpr ConvAxis kConv2DAxes[] = {
    {"height", "y", "top", "bottom", 0, 1, 1, 1, 0},
    {"width", "x", "left", "right", 2, 2, 2, 2, 1},
};
// Differs from the conv2d table only in the weight dimension: the kernel sizes sit at 0 and 1
// instead of 1 and 2.
constexpr ConvAxis kDepthwiseAxes[] = {
    {"height", "y", "top", "bottom", 0, 1, 0, 1, 0},
    {"width", "x", "left", "right", 2, 2, 1, 2, 1},
};
// The extra depth axis comes first and moves the others up by one dimension, so width reads pad[4]
// and pad[5], dimension 3 and stride[2].
constexpr ConvAxis kConv3DAxes[] = {
    {"depth", "d", "front", "back", 0, 1, 1, 1, 0},
    {"height", "y", "top", "bottom", 2, 2, 2, 2, 1},
    {"width", "x", "left", "right", 4, 3, 3, 3, 2},
};

/// The whole check of conv2d, conv3d and depthwise_conv2d.
template <typename T>
LogicalResult verifyDirectConv(T op, brenvo::ArrayRef<ConvAxis> axes) {
  // Types come first, then parameter ranges, then sizes, so the size formulas run only on padding,
  // strides and dilations that are in range.
  if (verifyConvOpTypes(op).failed())
    return brenvo::failure();
  brenvo::ArrayRef<int64_t> pad = op.getPad();
  brenvo::ArrayRef<int64_t> stride = op.getStride();
  brenvo::ArrayRef<int64_t> dilation = op.getDilation();
  if (verifyConvParameters(op.getOperation(), pad, stride, dilation).failed())
    return brenvo::failure();

  auto outputType = dyn_cast<RankedTensorType>(op.getOutput().getType());
  // The remaining checks all compare with the output shape, so an unranked output ends
  // verification successfully.
  if (!outputType)
    return brenvo::success();
  auto inputType = dyn_cast<RankedTensorType>(op.getInput().getType());
  auto weightType = dyn_cast<RankedTensorType>(op.getWeight().getType());
  // The size checks need the input and the weight ranked, while the bias check after them needs
  // only the output and runs either way.
  if (inputType && weightType) {
    for (const ConvAxis &axis : axes) {
      // The invariants fix every rank and list length; an unverified
      // operation that breaks them is not read past its end.
      if (axis.padIndex + 1 >= pad.size() || axis.paramIndex >= stride.size() ||
          axis.paramIndex >= dilation.size() || axis.inputDim >= inputType.getRank() ||
          axis.weightDim >= weightType.getRank() || axis.outputDim >= outputType.getRank())
        continue;
      // The first axis that fails stops the loop, so an operation gets at most one size error.
      if (verifyConvOutputSize(op.getOperation(), inputType.getDimSize(axis.inputDim),
                               weightType.getDimSize(axis.weightDim),
                               outputType.getDimSize(axis.outputDim), pad[axis.padIndex],
                               pad[axis.padIndex + 1], stride[axis.paramIndex],
                               dilation[axis.paramIndex], axis.dimName, axis.dimAxis,
                               axis.padBeforeName, axis.padAfterName)
              .failed())
        return brenvo::failure();
    }
  }
  // Reached only when no axis failed, including the case where the axes were skipped.
  return verifyBiasChannels(op.getOperation(), op.getBias().getType(), outputType);
}
} // namespace

// The axis table carries all that sets this operation apart from the other direct convolutions;
// the checks themselves are shared.
LogicalResult Conv2DOp::verify() {
  return verifyDirectConv(*this, kConv2DAxes);
}

LogicalResult Conv3DOp::verify() {
  return verifyDirectConv(*this, kConv3DAxes);
}

LogicalResult DepthwiseConv2DOp::verify() {
  return verifyDirectConv(*this, kDepthwiseAxes);
}

// Shares the type and bias checks with the direct convolutions but has its own padding and size
// rules, because output padding may be negative and the size formula runs the other way.
LogicalResult TransposeConv2DOp::verify() {
  if (verifyConvOpTypes(*this).failed())
    return brenvo::failure();
  brenvo::ArrayRef<int64_t> stride = getStride();
  brenvo::ArrayRef<int64_t> outPad = getOutPad();
  // Lists of another length end the check here, before the fixed indices up to stride[1] and
  // outPad[3] are used.
  if (stride.size() != 2 || outPad.size() != 4)
    return brenvo::success();
  // Only the stride has a fixed lower bound. The bound on the output padding depends on the kernel
  // and is tested next.
  if (stride[0] < 1 || stride[1] < 1)
    return emitOpError("expect all stride values to be >= 1, got [") << joinValues(stride) << "]";

  auto weightType = dyn_cast<RankedTensorType>(getWeight().getType());
  if (weightType) {
    // Each side of the output may be cut by less than a whole kernel.
    auto checkPad = [&](int64_t value, StringRef padName, int64_t kernel,
                        StringRef kernelName) -> LogicalResult {
      // For a kernel of 3 an output padding of -2 passes and -3 is rejected; there is no upper
      // limit.
      if (value > -kernel)
        return brenvo::success();
      return emitOpError("expected ") << padName << " > -" << kernelName << ", but got: " << padName
                                      << "=" << value << " and " << kernelName << "=" << kernel;
    };
    int64_t kernelHeight = weightType.getDimSize(1);
    int64_t kernelWidth = weightType.getDimSize(2);
    // A dynamic kernel size must be skipped, since its marker value would otherwise serve as the
    // bound.
    if (!ShapedType::isDynamic(kernelHeight) &&
        (checkPad(outPad[0], "out_pad_top", kernelHeight, "KH").failed() ||
         checkPad(outPad[1], "out_pad_bottom", kernelHeight, "KH").failed()))
      return brenvo::failure();
    if (!ShapedType::isDynamic(kernelWidth) &&
        (checkPad(outPad[2], "out_pad_left", kernelWidth, "KW").failed() ||
         checkPad(outPad[3], "out_pad_right", kernelWidth, "KW").failed()))
      return brenvo::failure();
  }

  auto outputType = dyn_cast<RankedTensorType>(getOutput().getType());
  if (!outputType)
    return brenvo::success();
  auto inputType = dyn_cast<RankedTensorType>(getInput().getType());
  // `weightType` is tested again because the padding block above is simply skipped for an unranked
  // weight.
  if (inputType && weightType) {
    // One `dim` serves all three tensors, because height is dimension 1 and width dimension 2 in
    // the input, the weight and the output alike.
    auto checkAxis = [&](unsigned dim, int64_t strideValue, int64_t padBefore, int64_t padAfter,
                         StringRef axis) -> LogicalResult {
      int64_t in = inputType.getDimSize(dim);
      int64_t kernel = weightType.getDimSize(dim);
      int64_t out = outputType.getDimSize(dim);
      if (ShapedType::isDynamic(in) || ShapedType::isDynamic(kernel) || ShapedType::isDynamic(out))
        return brenvo::success();
      // For in = 14, stride 2, output padding -1 and 0 and kernel 3 this gives 26 - 1 + 0 + 3 =
      // 28. It is the same expression that TransposeConv2DOp's shape inference uses, and there is
      // no division, so no remainder to reject.
      int64_t expected = conv::wrapAdd(
          conv::wrapAdd(conv::wrapAdd(conv::wrapMul(conv::wrapSub(in, 1), strideValue), padBefore),
                        padAfter),
          kernel);
      if (out == expected)
        return brenvo::success();
      // The axis name only chooses the wording of the message; the sizes come from the captured
      // types and the arguments.
      bool height = axis == "y";
      return emitOpError("dimension mismatch: expected ")
             << (height ? "OH == (IH - 1) * stride_y + out_pad_top + out_pad_bottom + KH"
                        : "OW == (IW - 1) * stride_x + out_pad_left + out_pad_right + KW")
             << ", but got " << out << " != (" << in << " - 1) * " << strideValue << " + "
             << padBefore << " + " << padAfter << " + " << kernel;
    };
    // Output padding is ordered top, bottom, left, right, and the stride y before x.
    if (checkAxis(1, stride[0], outPad[0], outPad[1], "y").failed() ||
        checkAxis(2, stride[1], outPad[2], outPad[3], "x").failed())
      return brenvo::failure();
  }
  return verifyBiasChannels(getOperation(), getBias().getType(), outputType);
}

// This operation splits input and weight into data and scale operands, so most of the work is
// bringing the sizes of four tensors together before the block, parameter and output checks use
// them.
LogicalResult Conv2DBlockScaledOp::verify() {
  // Data must match data, scale must match scale and the bias must match the output. Data and
  // scale types are not compared with each other.
  if (verifySameElementTypes(*this, getInputData().getType(), getWeightData().getType(),
                             "input_data", "weight_data")
          .failed() ||
      verifySameElementTypes(*this, getInputScale().getType(), getWeightScale().getType(),
                             "input_scale", "weight_scale")
          .failed() ||
      verifySameElementTypes(*this, getBias().getType(), getOutput().getType(), "bias", "output")
          .failed())
    return brenvo::failure();

  Operation *op = getOperation();
  // Each size starts dynamic and is filled from the ranked operands in turn, so the later checks
  // can skip whatever is still unknown.
  int64_t batch = ShapedType::kDynamic;
  int64_t inputHeight = ShapedType::kDynamic;
  int64_t inputWidth = ShapedType::kDynamic;
  int64_t inputChannels = ShapedType::kDynamic;
  int64_t channelBlocks = ShapedType::kDynamic;
  int64_t outputChannels = ShapedType::kDynamic;
  int64_t kernelHeight = ShapedType::kDynamic;
  int64_t kernelWidth = ShapedType::kDynamic;

  // The generated checks make every ranked data and scale operand rank 4.
  auto rank4 = [](Value value) {
    auto type = dyn_cast<RankedTensorType>(value.getType());
    return type && type.getRank() == 4 ? type : RankedTensorType();
  };
  if (RankedTensorType inputData = rank4(getInputData())) {
    batch = inputData.getDimSize(0);
    inputHeight = inputData.getDimSize(1);
    inputWidth = inputData.getDimSize(2);
    inputChannels = inputData.getDimSize(3);
  }
  if (RankedTensorType inputScale = rank4(getInputScale())) {
    // The scale shares batch, height and width with the data, so each is checked against what
    // input_data gave.
    if (tryUpdateDimOrFailure(op, batch, inputScale.getDimSize(0), "input_scale", "batch size")
            .failed() ||
        tryUpdateDimOrFailure(op, inputHeight, inputScale.getDimSize(1), "input_scale",
                              "input height")
            .failed() ||
        tryUpdateDimOrFailure(op, inputWidth, inputScale.getDimSize(2), "input_scale",
                              "input width")
            .failed())
      return brenvo::failure();
    // The last dimension of a scale counts blocks, not channels. It is kept apart and related to
    // the channel count only after the block size has been checked.
    channelBlocks = inputScale.getDimSize(3);
  }
  if (RankedTensorType weightData = rank4(getWeightData())) {
    // No earlier operand carries these three sizes, so they are plainly assigned. Input channels
    // may already be known from input_data and therefore go through the comparing call.
    outputChannels = weightData.getDimSize(0);
    kernelHeight = weightData.getDimSize(1);
    kernelWidth = weightData.getDimSize(2);
    if (tryUpdateDimOrFailure(op, inputChannels, weightData.getDimSize(3), "weight_data",
                              "input channels")
            .failed())
      return brenvo::failure();
  }
  if (RankedTensorType weightScale = rank4(getWeightScale())) {
    // weight_scale is compared on all four dimensions: the first three with weight_data and the
    // last with the block count from input_scale.
    if (tryUpdateDimOrFailure(op, outputChannels, weightScale.getDimSize(0), "weight_scale",
                              "output channels")
            .failed() ||
        tryUpdateDimOrFailure(op, kernelHeight, weightScale.getDimSize(1), "weight_scale",
                              "kernel height")
            .failed() ||
        tryUpdateDimOrFailure(op, kernelWidth, weightScale.getDimSize(2), "weight_scale",
                              "kernel width")
            .failed() ||
        tryUpdateDimOrFailure(op, channelBlocks, weightScale.getDimSize(3), "weight_scale",
                              "input channel blocks")
            .failed())
      return brenvo::failure();
  }

  uint32_t blockSize = static_cast<uint32_t>(getBlockSize());
  // 32 is the only accepted value. Testing it first also means that the remainder and division
  // below never see a zero block size.
  if (blockSize != 32)
    return emitOpError("expect block size to be 32, got ") << blockSize;

  if (!ShapedType::isDynamic(inputChannels)) {
    // 64 input channels make 2 blocks of 32, so both scales need a last dimension of 2; 48
    // channels are rejected because 16 would be left over.
    if (inputChannels % blockSize != 0)
      return emitOpError("expect IC to be a multiple of block size, got IC=")
             << inputChannels << ", block_size=" << blockSize;
    // A dynamic block count is accepted, though the multiple-of-32 rule above has still been
    // applied to the channels.
    if (!ShapedType::isDynamic(channelBlocks) && channelBlocks != inputChannels / blockSize)
      return emitOpError("expect scale operands dimension 2 to equal IC/block_size (")
             << inputChannels << "/" << blockSize << ")"
             << ", got " << channelBlocks;
  }

  brenvo::SmallVector<int64_t, 6> pad;
  brenvo::SmallVector<int64_t, 6> stride;
  brenvo::SmallVector<int64_t, 6> dilation;
  // Values are known only from a tosa.const_shape; any other producer skips
  // the range and output-size checks.
  (void)getConstShapeValues(getPad().getDefiningOp(), pad);
  // If the list stays empty the loop does nothing, which is how unknown padding gets past this
  // check.
  for (int64_t value : pad)
    if (value < 0)
      return emitOpError("expect all padding values to be >= 0, got ") << joinValues(pad);
  (void)getConstShapeValues(getStride().getDefiningOp(), stride);
  // This has to come before the output-size check, which would accept a stride below 1 without a
  // message.
  for (int64_t value : stride)
    if (value <= 0)
      return emitOpError("expect all stride values to be >= 1, got ") << joinValues(stride);
  (void)getConstShapeValues(getDilation().getDefiningOp(), dilation);
  // Zero is refused along with negative values: it would drop the kernel size from the span, as
  // (kernel - 1) * 0 is 0.
  for (int64_t value : dilation)
    if (value <= 0)
      return emitOpError("expect all dilation values to be >= 1, got ") << joinValues(dilation);

  auto outputType = dyn_cast<RankedTensorType>(getOutput().getType());
  // A constant shorter than its shape type (unverified) leaves the sizes
  // unchecked rather than read past its values.
  if (pad.size() >= 4 && stride.size() >= 2 && dilation.size() >= 2 && outputType &&
      outputType.getRank() == 4) {
    // Padding is ordered top, bottom, left, right. The input and kernel sizes may have come from
    // either the data or the scale operand, and one that is still dynamic makes its axis pass.
    if (verifyConvOutputSize(op, inputHeight, kernelHeight, outputType.getDimSize(1), pad[0],
                             pad[1], stride[0], dilation[0], "height", "y", "top", "bottom")
            .failed() ||
        verifyConvOutputSize(op, inputWidth, kernelWidth, outputType.getDimSize(2), pad[2], pad[3],
                             stride[1], dilation[1], "width", "x", "left", "right")
            .failed())
      return brenvo::failure();
  }

  // Tested only here because the type, block and parameter checks above do not need an output
  // shape and must also run when it is unranked.
  if (!outputType)
    return brenvo::success();
  // Uses the output tensor's own channel dimension, not the count gathered from the weight
  // operands.
  return verifyBiasChannels(op, getBias().getType(), outputType);
}
