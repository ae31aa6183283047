// The convolutions' builders from operand types: they make the zero-point
// operands and, for quantized data, the accumulator result type.
#include "ozrel/Dialect/Quant/QuantTypes.h"
#include "tosa/QuantUtils.h"
#include "tosa/TosaOps.h"
#include "tosa/ZeroPoint.h"

using namespace ozrel;
using namespace ozrel::tosa;

namespace {
/// A zero point of 0 for `value`'s element type, or of i8 where that type can
/// hold none; the verifier then reports the mismatch instead of the builder
/// leaving an operand out.
Value zeroZeroPoint(OpBuilder &builder, Location loc, Value value) {
  if (value) {
    if (std::optional<Value> zp = createZeroPointTensor(builder, loc, value.getType(), 0))
      return *zp;
  }
  return *createZeroPointTensor(builder, loc, builder.getI8Type(), 0);
}

/// The zero points of quantized or float data; any other data gets zero
/// points of 0 so the operation always has its five operands.
std::pair<Value, Value> convZeroPoints(OpBuilder &builder, Location loc, Value input,
                                       Value weight) {
  std::pair<Value, Value> zps = createZPsAsConst(builder, input, weight);
  if (zps.first && zps.second)
    return zps;
  return {zeroZeroPoint(builder, loc, input), zeroZeroPoint(builder, loc, weight)};
}

/// The accumulator result type of quantized data; `outputType` otherwise, and
/// also where the weight is not quantized and no rule gives a width.
Type convResultType(OpBuilder &builder, Type outputType, Value input, Value weight) {
  if (!buildConvOpQuantizationAttr(builder, input, weight))
    return outputType;
  Type accType = buildConvOpResultTypeInfo(builder, outputType, input, weight);
  return accType ? accType : outputType;
}

/// The five operands, the given attributes in order and the result type.
void buildConvFromTypes(OpBuilder &builder, OperationState &result, Type outputType, Value input,
                        Value weight, Value bias, brenvo::ArrayRef<NamedAttribute> attributes) {
  auto [inputZp, weightZp] = convZeroPoints(builder, result.location, input, weight);
  for (Value operand : {input, weight, bias, inputZp, weightZp})
    result.addOperand(operand);
  for (NamedAttribute attribute : attributes)
    result.addAttribute(attribute.getName(), attribute.getValue());
  result.addType(convResultType(builder, outputType, input, weight));
}

/// The builder from types shared by conv2d, conv3d and depthwise_conv2d.
void buildConvOpWithQuantInfo(OpBuilder &builder, OperationState &result, Type outputType,
                              Value input, Value weight, Value bias, DenseI64ArrayAttr pad,
                              DenseI64ArrayAttr stride, DenseI64ArrayAttr dilation,
                              TypeAttr accType) {
  buildConvFromTypes(builder, result, outputType, input, weight, bias,
                     {builder.getNamedAttr("pad", pad), builder.getNamedAttr("stride", stride),
                      builder.getNamedAttr("dilation", dilation),
                      builder.getNamedAttr("acc_type", accType)});
}
} // namespace

void Conv2DOp::build(OpBuilder &builder, OperationState &result, Type outputType, Value input,
                     Value weight, Value bias, DenseI64ArrayAttr pad, DenseI64ArrayAttr stride,
                     DenseI64ArrayAttr dilation, TypeAttr accType) {
  buildConvOpWithQuantInfo(builder, result, outputType, input, weight, bias, pad, stride, dilation,
                           accType);
}

void Conv3DOp::build(OpBuilder &builder, OperationState &result, Type outputType, Value input,
                     Value weight, Value bias, DenseI64ArrayAttr pad, DenseI64ArrayAttr stride,
                     DenseI64ArrayAttr dilation, TypeAttr accType) {
  buildConvOpWithQuantInfo(builder, result, outputType, input, weight, bias, pad, stride, dilation,
                           accType);
}

void DepthwiseConv2DOp::build(OpBuilder &builder, OperationState &result, Type outputType,
                              Value input, Value weight, Value bias, DenseI64ArrayAttr pad,
                              DenseI64ArrayAttr stride, DenseI64ArrayAttr dilation,
                              TypeAttr accType) {
  buildConvOpWithQuantInfo(builder, result, outputType, input, weight, bias, pad, stride, dilation,
                           accType);
}

void TransposeConv2DOp::build(OpBuilder &builder, OperationState &result, Type outputType,
                              Value input, Value weight, Value bias, DenseI64ArrayAttr outpad,
                              DenseI64ArrayAttr stride, TypeAttr accType) {
  buildConvFromTypes(builder, result, outputType, input, weight, bias,
                     {builder.getNamedAttr("out_pad", outpad),
                      builder.getNamedAttr("stride", stride),
                      builder.getNamedAttr("acc_type", accType)});
}
