// Result-shape inference of the convolutions. Inference never fails: what
// the operands do not tell stays dynamic, and the element type is left to the
// declared result.
#include "ConvolutionUtils.h"

#include "tosa/ConversionUtils.h"
#include "tosa/TosaOps.h"

using namespace ozrel;
using namespace ozrel::tosa;
using brenvo::LogicalResult;
using brenvo::SmallVector;
using brenvo::SmallVectorImpl;

namespace {
/// The sizes of a ranked operand of at least `rank` dimensions, else none.
/// Operand ranks are the verifier's; inference only avoids reading past them.
RankedTensorType rankedOf(Value value, int64_t rank) {
  // An absent operand and one of too few dimensions give the same null type, so a caller needs a
  // single test before it reads sizes.
  if (!value)
    return {};
  auto type = dyn_cast<RankedTensorType>(value.getType());
  // The rank is a minimum, not an exact match: with `rank` 4 a rank-5 tensor still passes. What
  // counts is that each index below `rank` can be read.
  return type && type.getRank() >= rank ? type : RankedTensorType();
}

/// The values of a dense array attribute; none when it is absent.
brenvo::ArrayRef<int64_t> valuesOf(DenseI64ArrayAttr attr) {
  // The empty list needs no special case later, because inferSpatialSizes and the transpose loop
  // compare each index with the list length before reading.
  return attr ? attr.asArrayRef() : brenvo::ArrayRef<int64_t>();
}

/// (in + padBefore + padAfter - (kernel - 1) * dilation - 1) / stride + 1, or
/// dynamic when a size is dynamic or the stride cannot divide.
int64_t convOutputSize(int64_t in, int64_t kernel, int64_t padBefore, int64_t padAfter,
                       int64_t stride, int64_t dilation) {
  // The dynamic marker is itself an int64_t value, so it must be caught before the arithmetic,
  // which would turn it into a static size that looks real.
  if (ShapedType::isDynamic(in) || ShapedType::isDynamic(kernel))
    return ShapedType::kDynamic;
  int64_t quotient = 0;
  int64_t remainder = 0;
  // For in = 224, kernel = 3, padding 1 and 1, stride 2 and dilation 1 the span is 223 + 2 - 2 =
  // 223, the quotient 111 and the result 112. The remainder of 1 is dropped here;
  // verifyConvOutputSize is what reports a span that does not divide.
  if (!conv::wrapDiv(conv::convSpan(in, kernel, padBefore, padAfter, dilation), stride, quotient,
                     remainder))
    return ShapedType::kDynamic;
  return conv::wrapAdd(quotient, 1);
}

/// The spatial output sizes at 1 + i, for each axis whose input and kernel
/// sizes are known and whose parameters are all there.
void inferSpatialSizes(SmallVectorImpl<int64_t> &outputShape,
                       brenvo::ArrayRef<int64_t> inputSpatial,
                       brenvo::ArrayRef<int64_t> weightSpatial, brenvo::ArrayRef<int64_t> pad,
                       brenvo::ArrayRef<int64_t> stride, brenvo::ArrayRef<int64_t> dilation) {
  // The input list sets the number of axes, so `weightSpatial` must be at least as long and
  // `outputShape` must have room for the batch in front of the spatial sizes.
  for (size_t i = 0; i < inputSpatial.size(); ++i) {
    // Axis i needs the pad pair at 2i and 2i + 1, so the third axis of conv3d needs six pad
    // values. An axis whose parameters are missing stays dynamic while the others are still worked
    // out.
    if (2 * i + 1 >= pad.size() || i >= stride.size() || i >= dilation.size())
      continue;
    outputShape[1 + i] = convOutputSize(inputSpatial[i], weightSpatial[i], pad[2 * i],
                                        pad[2 * i + 1], stride[i], dilation[i]);
  }
}

/// The output channels from a bias of more than one channel, where nothing
/// else gave them.
void takeBiasChannels(SmallVectorImpl<int64_t> &outputShape, Value bias) {
  RankedTensorType biasType = rankedOf(bias, 1);
  if (!biasType)
    return;
  // A bias of size 1 is shared by all channels and says nothing about their number. A dynamic bias
  // size passes the test below, but then only replaces dynamic with dynamic.
  int64_t channels = biasType.getDimSize(0);
  int64_t &outputChannels = outputShape.back();
  if (channels != 1 && ShapedType::isDynamic(outputChannels))
    outputChannels = channels;
}

/// `dim` takes `from`'s dimension `index` where it is still dynamic.
void fillDynamic(int64_t &dim, RankedTensorType from, unsigned index) {
  // A size that is already static is kept even if `from` disagrees; inference reports no conflict.
  if (ShapedType::isDynamic(dim))
    dim = from.getDimSize(index);
}

/// What inferConvReturnTypeComponents asks of an operation's adaptor.
template <typename AdaptorT>
class ConvInferShapeAdaptor;

/// conv2d and conv3d: one input, one weight, parameters as attributes.
template <typename AdaptorT, unsigned Spatial>
class DirectConvInferShapeAdaptor {
public:
  explicit DirectConvInferShapeAdaptor(AdaptorT adaptor) : adaptor(adaptor) {}

  void inferInputShape(SmallVectorImpl<int64_t> &outputShape,
                       SmallVectorImpl<int64_t> &inputSpatial) {
    // The rank asked for is batch, spatial sizes and channels: 4 for conv2d and 5 for conv3d. The
    // input's channel count is not read, since the output channels come from the weight.
    if (RankedTensorType input = rankedOf(adaptor.getInput(), Spatial + 2)) {
      outputShape[0] = input.getDimSize(0);
      for (unsigned i = 0; i < Spatial; ++i)
        inputSpatial[i] = input.getDimSize(1 + i);
    }
  }

  void inferWeightShape(SmallVectorImpl<int64_t> &outputShape,
                        SmallVectorImpl<int64_t> &weightSpatial) {
    if (RankedTensorType weight = rankedOf(adaptor.getWeight(), Spatial + 2)) {
      // Dimension 0 of the weight counts output channels and goes to the last place of the output.
      // For conv3d a weight of [16, 3, 3, 3, 8] gives outputShape[4] = 16 and a kernel of 3 x 3 x
      // 3.
      outputShape[Spatial + 1] = weight.getDimSize(0);
      for (unsigned i = 0; i < Spatial; ++i)
        weightSpatial[i] = weight.getDimSize(1 + i);
    }
  }

  // Copies the attribute values into the caller's lists. This version has no failing path, as an
  // absent attribute just leaves its list empty; the bool is there because the conv2d_block_scaled
  // version can fail.
  bool getSpatialParameters(SmallVector<int64_t, 6> &pad, SmallVector<int64_t, 6> &stride,
                            SmallVector<int64_t, 6> &dilation) {
    pad.clear();
    stride.clear();
    dilation.clear();
    brenvo::ArrayRef<int64_t> padValues = valuesOf(adaptor.getPadAttr());
    brenvo::ArrayRef<int64_t> strideValues = valuesOf(adaptor.getStrideAttr());
    brenvo::ArrayRef<int64_t> dilationValues = valuesOf(adaptor.getDilationAttr());
    pad.append(padValues.begin(), padValues.end());
    stride.append(strideValues.begin(), strideValues.end());
    dilation.append(dilationValues.begin(), dilationValues.end());
    return true;
  }

  Value getBias() { return adaptor.getBias(); }

  static constexpr unsigned kSpatial = Spatial;
  // Input, weight, bias and the two zero points. The operand count is compared with this before an
  // operand getter is used.
  static constexpr unsigned kOperands = 5;

  unsigned getNumOperands() { return adaptor.getOperands().size(); }

private:
  AdaptorT adaptor;
};

// Two spatial axes: operands of rank 4 and pad values in two pairs.
template <>
class ConvInferShapeAdaptor<Conv2DOpAdaptor>
    : public DirectConvInferShapeAdaptor<Conv2DOpAdaptor, 2> {
  using DirectConvInferShapeAdaptor::DirectConvInferShapeAdaptor;
};

// Three spatial axes: operands of rank 5 and pad values in three pairs.
template <>
class ConvInferShapeAdaptor<Conv3DOpAdaptor>
    : public DirectConvInferShapeAdaptor<Conv3DOpAdaptor, 3> {
  using DirectConvInferShapeAdaptor::DirectConvInferShapeAdaptor;
};

/// conv2d_block_scaled: sizes also from the scale operands, parameters from
/// tosa.const_shape producers.
template <>
class ConvInferShapeAdaptor<Conv2DBlockScaledOpAdaptor> {
public:
  explicit ConvInferShapeAdaptor(Conv2DBlockScaledOpAdaptor adaptor) : adaptor(adaptor) {}

  void inferInputShape(SmallVectorImpl<int64_t> &outputShape,
                       SmallVectorImpl<int64_t> &inputSpatial) {
    // The batch is written straight into the output shape through the reference parameter.
    fromDataAndScale(adaptor.getInputData(), adaptor.getInputScale(), outputShape[0], inputSpatial);
  }

  void inferWeightShape(SmallVectorImpl<int64_t> &outputShape,
                        SmallVectorImpl<int64_t> &weightSpatial) {
    // The outer dimension of the weight is the output channel count, so it lands in the last place
    // of the rank-4 output.
    fromDataAndScale(adaptor.getWeightData(), adaptor.getWeightScale(), outputShape[3],
                     weightSpatial);
  }

  bool getSpatialParameters(SmallVector<int64_t, 6> &pad, SmallVector<int64_t, 6> &stride,
                            SmallVector<int64_t, 6> &dilation) {
    // Each shape operand is paired with the list that receives its values. A failure may leave
    // some lists filled, so the caller must not use them after a false result.
    for (auto [value, list] : {std::pair<Value, SmallVector<int64_t, 6> *>{adaptor.getPad(), &pad},
                               {adaptor.getStride(), &stride},
                               {adaptor.getDilation(), &dilation}}) {
      // One unknown operand gives up all spatial sizes, because each axis needs its padding,
      // stride and dilation together.
      if (getConstShapeValues(value.getDefiningOp(), *list).failed())
        return false;
    }
    return true;
  }

  Value getBias() { return adaptor.getBias(); }

  static constexpr unsigned kSpatial = 2;
  // Data and scale for both input and weight make four, then come bias, pad, stride and dilation.
  static constexpr unsigned kOperands = 8;

  unsigned getNumOperands() { return adaptor.getOperands().size(); }

private:
  /// Dimension 0 and the two spatial sizes of a data operand, each still
  /// unknown taken from its scale operand.
  static void fromDataAndScale(Value data, Value scale, int64_t &outer,
                               SmallVectorImpl<int64_t> &spatial) {
    // Data is read first and the scale only fills gaps: data [?, 32, ?, 64] with scale [1, 32, 48,
    // 2] gives outer = 1 and spatial = {32, 48}. Dimension 3 is left out because it counts
    // channels in one operand and blocks in the other.
    if (RankedTensorType dataType = rankedOf(data, 4)) {
      outer = dataType.getDimSize(0);
      spatial[0] = dataType.getDimSize(1);
      spatial[1] = dataType.getDimSize(2);
    }
    if (RankedTensorType scaleType = rankedOf(scale, 4)) {
      fillDynamic(outer, scaleType, 0);
      fillDynamic(spatial[0], scaleType, 1);
      fillDynamic(spatial[1], scaleType, 2);
    }
  }

  Conv2DBlockScaledOpAdaptor adaptor;
};

/// The shared inference of conv2d, conv3d and conv2d_block_scaled.
template <typename AdaptorT>
LogicalResult inferConvReturnTypeComponents(AdaptorT adaptor,
                                            SmallVectorImpl<ShapedTypeComponents> &inferred) {
  using Shape = ConvInferShapeAdaptor<AdaptorT>;
  constexpr unsigned spatial = Shape::kSpatial;
  // Each size starts dynamic, so a step that learns nothing can simply leave its entry alone.
  SmallVector<int64_t, 6> outputShape(spatial + 2, ShapedType::kDynamic);
  SmallVector<int64_t, 6> inputSpatial(spatial, ShapedType::kDynamic);
  SmallVector<int64_t, 6> weightSpatial(spatial, ShapedType::kDynamic);

  Shape shape(adaptor);
  // An operation short of operands (never verified) tells nothing.
  if (shape.getNumOperands() >= Shape::kOperands) {
    // The order matters: the bias may fill the channels only after the weight had its chance, and
    // the output sizes need both spatial lists filled.
    shape.inferInputShape(outputShape, inputSpatial);
    shape.inferWeightShape(outputShape, weightSpatial);
    takeBiasChannels(outputShape, shape.getBias());

    SmallVector<int64_t, 6> pad;
    SmallVector<int64_t, 6> stride;
    SmallVector<int64_t, 6> dilation;
    if (shape.getSpatialParameters(pad, stride, dilation))
      inferSpatialSizes(outputShape, inputSpatial, weightSpatial, pad, stride, dilation);
  }
  // One shape is pushed on either path; with too few operands it has the right rank and only
  // dynamic sizes.
  inferred.push_back(ShapedTypeComponents(outputShape));
  return brenvo::success();
}
} // namespace

// The adaptor type selects the ConvInferShapeAdaptor specialization, so this hook and the next two
// differ only in that type.
LogicalResult Conv2DOp::inferReturnTypeComponents(OZRELContext *, std::optional<Location>,
                                                  Adaptor adaptor,
                                                  SmallVectorImpl<ShapedTypeComponents> &inferred) {
  return inferConvReturnTypeComponents(adaptor, inferred);
}

LogicalResult Conv3DOp::inferReturnTypeComponents(OZRELContext *, std::optional<Location>,
                                                  Adaptor adaptor,
                                                  SmallVectorImpl<ShapedTypeComponents> &inferred) {
  return inferConvReturnTypeComponents(adaptor, inferred);
}

LogicalResult
Conv2DBlockScaledOp::inferReturnTypeComponents(OZRELContext *, std::optional<Location>,
                                               Adaptor adaptor,
                                               SmallVectorImpl<ShapedTypeComponents> &inferred) {
  return inferConvReturnTypeComponents(adaptor, inferred);
}

// Written out separately because the depthwise weight has another layout: kernel height, kernel
// width, input channels, multiplier. The output channels are a product of two sizes rather than
// one weight dimension.
LogicalResult
DepthwiseConv2DOp::inferReturnTypeComponents(OZRELContext *, std::optional<Location>,
                                             Adaptor adaptor,
                                             SmallVectorImpl<ShapedTypeComponents> &inferred) {
  SmallVector<int64_t, 6> outputShape(4, ShapedType::kDynamic);
  SmallVector<int64_t, 6> inputSpatial(2, ShapedType::kDynamic);
  SmallVector<int64_t, 6> weightSpatial(2, ShapedType::kDynamic);
  if (adaptor.getOperands().size() >= 5) {
    int64_t channels = ShapedType::kDynamic;
    if (RankedTensorType input = rankedOf(adaptor.getInput(), 4)) {
      outputShape[0] = input.getDimSize(0);
      inputSpatial[0] = input.getDimSize(1);
      inputSpatial[1] = input.getDimSize(2);
      channels = input.getDimSize(3);
    }
    if (RankedTensorType weight = rankedOf(adaptor.getWeight(), 4)) {
      weightSpatial[0] = weight.getDimSize(0);
      weightSpatial[1] = weight.getDimSize(1);
      int64_t multiplier = weight.getDimSize(3);
      // The input's channel count wins; dimension 2 of the weight is used only when the input left
      // it dynamic.
      fillDynamic(channels, weight, 2);
      if (!ShapedType::isDynamic(channels) && !ShapedType::isDynamic(multiplier)) {
        // 32 input channels with a multiplier of 2 give 64 output channels. If either factor is
        // dynamic the entry stays dynamic and the bias may still supply it.
        outputShape[3] = conv::wrapMul(channels, multiplier);
      }
    }
    takeBiasChannels(outputShape, adaptor.getBias());
    inferSpatialSizes(outputShape, inputSpatial, weightSpatial, valuesOf(adaptor.getPadAttr()),
                      valuesOf(adaptor.getStrideAttr()), valuesOf(adaptor.getDilationAttr()));
  }
  inferred.push_back(ShapedTypeComponents(outputShape));
  return brenvo::success();
}

// A transposed convolution grows its input, so this uses its own size formula instead of
// convOutputSize, and it reads no dilation.
LogicalResult
TransposeConv2DOp::inferReturnTypeComponents(OZRELContext *, std::optional<Location>,
                                             Adaptor adaptor,
                                             SmallVectorImpl<ShapedTypeComponents> &inferred) {
  SmallVector<int64_t, 6> outputShape(4, ShapedType::kDynamic);
  if (adaptor.getOperands().size() >= 5) {
    int64_t inputSpatial[2] = {ShapedType::kDynamic, ShapedType::kDynamic};
    int64_t kernelSpatial[2] = {ShapedType::kDynamic, ShapedType::kDynamic};
    if (RankedTensorType input = rankedOf(adaptor.getInput(), 4)) {
      outputShape[0] = input.getDimSize(0);
      inputSpatial[0] = input.getDimSize(1);
      inputSpatial[1] = input.getDimSize(2);
    }
    if (RankedTensorType weight = rankedOf(adaptor.getWeight(), 4)) {
      outputShape[3] = weight.getDimSize(0);
      kernelSpatial[0] = weight.getDimSize(1);
      kernelSpatial[1] = weight.getDimSize(2);
    }
    takeBiasChannels(outputShape, adaptor.getBias());

    brenvo::ArrayRef<int64_t> stride = valuesOf(adaptor.getStrideAttr());
    brenvo::ArrayRef<int64_t> outPad = valuesOf(adaptor.getOutPadAttr());
    for (unsigned i = 0; i < 2; ++i) {
      // The axes are independent: an unknown width does not stop the height from being inferred.
      if (ShapedType::isDynamic(inputSpatial[i]) || ShapedType::isDynamic(kernelSpatial[i]) ||
          i >= stride.size() || 2 * i + 1 >= outPad.size())
        continue;
      // (in - 1) * stride + outPadBefore + outPadAfter + kernel: for in = 14, stride 2, no output
      // padding and kernel 2 this is 26 + 2 = 28. TransposeConv2DOp::verify computes the same
      // expression, so a change here must be made there too.
      outputShape[1 + i] = conv::wrapAdd(
          conv::wrapAdd(conv::wrapAdd(conv::wrapMul(conv::wrapSub(inputSpatial[i], 1), stride[i]),
                                      outPad[2 * i]),
                        outPad[2 * i + 1]),
          kernelSpatial[i]);
    }
  }
  inferred.push_back(ShapedTypeComponents(outputShape));
  return brenvo::success();
}
