// The builders that make their own zero-point (and window) operands. A zero
// point that cannot be made adds no operand: the operation is then built with
// too few operands and fails verification, rather than holding a null one.
#include "ozrel/IR/ImplicitLocOpBuilder.h"
#include "tosa/ConversionUtils.h"
#include "tosa/QuantUtils.h"
#include "tosa/ShapeUtils.h"
#include "tosa/TosaOps.h"
#include "tosa/ZeroPoint.h"

using namespace ozrel;
using namespace ozrel::tosa;

namespace {

/// The input and output zero points of a quantized average pooling, 0 and 0
/// for other data.
std::pair<int64_t, int64_t> avgPoolZeroPoints(OpBuilder &builder, Value input, Type outputType) {
  // A null attribute falls through to the pair 0 and 0, so both callers can go on to create
  // zero-point tensors without asking whether the data is quantized.
  if (UnaryOpQuantizationAttr quant = buildUnaryOpQuantizationAttr(builder, input, outputType))
    return {quant.getInputZp(), quant.getOutputZp()};
  return {0, 0};
}

// A null attribute is left out of the state entirely. Getters such as getKernelAttr() then return
// null on the finished operation, which is why the canonicalization patterns and shape inference
// test for it.
void addAttributeIfSet(OperationState &state, brenvo::StringRef name, Attribute value) {
  if (value)
    state.addAttribute(name, value);
}

} // namespace

void AvgPool2dOp::build(OpBuilder &builder, OperationState &result, Type outputType, Value input,
                        DenseI64ArrayAttr kernel, DenseI64ArrayAttr stride, DenseI64ArrayAttr pad,
                        TypeAttr accType) {
  auto [inputZp, outputZp] = avgPoolZeroPoints(builder, input, outputType);
  // Each zero-point tensor is made from the type of the value it belongs to: the input's type
  // here, the requested result type for the output.
  std::optional<Value> inputZpValue =
      createZeroPointTensor(builder, result.location, input.getType(), inputZp);
  if (!inputZpValue)
    (void)ozrel::emitError(result.location,
                           "Failed to create input zero point tensor for quantized AVG_POOL2D op");
  std::optional<Value> outputZpValue =
      createZeroPointTensor(builder, result.location, outputType, outputZp);
  if (!outputZpValue)
    (void)ozrel::emitError(result.location,
                           "Failed to create output zero point tensor for quantized AVG_POOL2D op");

  result.addOperands(input);
  // The two zero points go in together or not at all, so the operand count is 3 or 1 and never 2.
  // AvgPool2dIsNoOp relies on that count before it reads them by name.
  if (inputZpValue && outputZpValue)
    result.addOperands({*inputZpValue, *outputZpValue});
  addAttributeIfSet(result, "kernel", kernel);
  addAttributeIfSet(result, "stride", stride);
  addAttributeIfSet(result, "pad", pad);
  addAttributeIfSet(result, "acc_type", accType);
  result.addTypes(outputType);
}

void AvgPool2dAdaptiveOp::build(OpBuilder &builder, OperationState &result, Type outputType,
                                Value input, DenseI64ArrayAttr kernel, DenseI64ArrayAttr stride,
                                DenseI64ArrayAttr pad, TypeAttr accType) {
  Location loc = result.location;
  auto [inputZp, outputZp] = avgPoolZeroPoints(builder, input, outputType);
  std::optional<Value> inputZpValue = createZeroPointTensor(builder, loc, input.getType(), inputZp);
  if (!inputZpValue)
    (void)ozrel::emitError(
        loc, "Failed to create input zero point tensor for quantized AVG_POOL2D_ADAPTIVE op");
  std::optional<Value> outputZpValue = createZeroPointTensor(builder, loc, outputType, outputZp);
  if (!outputZpValue)
    (void)ozrel::emitError(
        loc, "Failed to create output zero point tensor for quantized AVG_POOL2D_ADAPTIVE op");

  result.addOperands(input);
  // The shape constants are created only in this branch, so a failed zero point leaves no unused
  // constants behind. On success the order is input, two zero points, kernel, stride, pad; the
  // window starts at operand 3, the index that inferAdaptive and ConstantWindowRewrite are given
  // for this operation.
  if (inputZpValue && outputZpValue) {
    ImplicitLocOpBuilder shapes(loc, builder);
    // An absent window attribute becomes a shape constant made from an empty list rather than a
    // skipped operand, which keeps the later operands at their fixed positions.
    auto valuesOf = [](DenseI64ArrayAttr attr) {
      return attr ? attr.asArrayRef() : brenvo::ArrayRef<int64_t>();
    };
    Value kernelShape = getTosaConstShape(shapes, valuesOf(kernel));
    Value strideShape = getTosaConstShape(shapes, valuesOf(stride));
    Value padShape = getTosaConstShape(shapes, valuesOf(pad));
    result.addOperands({*inputZpValue, *outputZpValue, kernelShape, strideShape, padShape});
  }
  addAttributeIfSet(result, "acc_type", accType);
  result.addTypes(outputType);
}

void MatMulOp::build(OpBuilder &builder, OperationState &result, Type outputType, Value a,
                     Value b) {
  auto [aZp, bZp] = createZPsAsConst(builder, a, b);
  // Plain integer data has no zero point in its type: it is 0.
  if (!aZp || !bZp) {
    // Each zero is created at the location of its own operand and from that operand's type, so the
    // two sides may have different element types.
    std::optional<Value> aZero = createZeroPointTensor(builder, a.getLoc(), a.getType(), 0);
    std::optional<Value> bZero = createZeroPointTensor(builder, b.getLoc(), b.getType(), 0);
    // A failed creation is turned back into a null Value, so the one test before addOperands
    // covers both ways of obtaining the zero points.
    aZp = aZero ? *aZero : Value();
    bZp = bZero ? *bZero : Value();
  }
  result.addOperands({a, b});
  if (aZp && bZp)
    result.addOperands({aZp, bZp});

  Type resultType = outputType;
  // For quantized operands the element type the caller asked for is replaced by the accumulator
  // type; otherwise outputType is used as given.
  if (buildMatMulOpQuantizationAttr(builder, a, b)) {
    Type aElement = getElementTypeOrSelf(a.getType());
    if (auto quantType = dyn_cast<quant::QuantizedType>(aElement))
      aElement = getStorageElementTypeFromQuantized(quantType);
    unsigned width = aElement.getIntOrFloatBitWidth();
    // The width is that of the storage type of `a`: 8-bit storage gives an i32 result and 16-bit
    // storage gives i48.
    Type accumulator = builder.getIntegerType(width == 16 ? 48 : 32);
    // Cloning keeps the shape of outputType and changes only its element type. A type that is not
    // a tensor is passed on unchanged.
    if (auto tensor = dyn_cast<TensorType>(outputType))
      resultType = tensor.clone(accumulator);
  }
  result.addTypes(resultType);
}
