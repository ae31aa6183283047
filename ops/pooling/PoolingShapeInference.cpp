// Result-shape inference of the pooling, argmax, matmul and FFT operators.
// Inference may run on operations that were never verified, so every hook
// checks what it reads: attributes may be absent and operand lists short.
#include "ops/pooling/PoolingWindow.h"
#include "tosa/TosaOps.h"

using namespace ozrel;
using namespace ozrel::tosa;
using brenvo::LogicalResult;
using brenvo::SmallVectorImpl;

namespace {

/// The shape of operand `index`, null when there is no such operand.
template <typename AdaptorT>
ShapeAdaptor operandShape(AdaptorT &adaptor, unsigned index) {
  auto operands = adaptor.getOperands();
  if (index >= operands.size())
    return ShapeAdaptor();
  Value value = *(operands.begin() + index);
  // An operand that is present but null also yields the null shape, so callers need a single test
  // for both cases.
  return value ? ShapeAdaptor(value.getType()) : ShapeAdaptor();
}

/// Operand `index`, null when there is no such operand.
template <typename AdaptorT>
Value operandAt(AdaptorT &adaptor, unsigned index) {
  auto operands = adaptor.getOperands();
  if (index >= operands.size())
    return Value();
  return *(operands.begin() + index);
}

/// The values of a dense array attribute, empty for a null one.
brenvo::ArrayRef<int64_t> valuesOf(DenseI64ArrayAttr attr) {
  return attr ? attr.asArrayRef() : brenvo::ArrayRef<int64_t>();
}

/// Dimension `index` of a ranked shape of rank 3, dynamic otherwise.
int64_t dim3(ShapeAdaptor shape, int index) {
  // A null, unranked or wrongly ranked shape gives the dynamic marker, so the caller can use the
  // result as a dimension without checking the rank itself.
  if (!shape || !shape.hasRank() || shape.getRank() != 3)
    return ShapedType::kDynamic;
  return shape.getDimSize(index);
}

// The null test must lead, since callers pass whatever operandShape returned. A true result is
// what permits getDimSize(0) to getDimSize(2).
bool isRanked3(ShapeAdaptor shape) {
  return shape && shape.hasRank() && shape.getRank() == 3;
}

/// Adaptive pooling: the static window when its three operands are constant
/// shapes, else [N, ?, ?, C].
template <typename AdaptorT>
LogicalResult inferAdaptive(AdaptorT &adaptor, unsigned firstWindowOperand,
                            SmallVectorImpl<ShapedTypeComponents> &inferred) {
  ShapeAdaptor input = operandShape(adaptor, 0);
  brenvo::SmallVector<int64_t, 6> kernel, stride, pad;
  // The window is used whole or not at all: if just the pad is not constant, the known kernel and
  // stride are dropped too. A missing operand arrives as a null value through operandAt.
  if (pooling::readConstWindow(operandAt(adaptor, firstWindowOperand), kernel).succeeded() &&
      pooling::readConstWindow(operandAt(adaptor, firstWindowOperand + 1), stride).succeeded() &&
      pooling::readConstWindow(operandAt(adaptor, firstWindowOperand + 2), pad).succeeded())
    return pooling::poolingInferReturnTypes(input, kernel, stride, pad, inferred);
  pooling::appendUnknownWindowResult(input, inferred);
  return brenvo::success();
}

/// A pooling with its window as attributes, any of which may be absent.
template <typename AdaptorT>
LogicalResult inferFromWindowAttrs(AdaptorT &adaptor,
                                   SmallVectorImpl<ShapedTypeComponents> &inferred) {
  // Absent attributes arrive as empty lists, so poolingInferReturnTypes can be handed lists of
  // length 0 and must check sizes before indexing.
  return pooling::poolingInferReturnTypes(
      operandShape(adaptor, 0), valuesOf(adaptor.getKernelAttr()),
      valuesOf(adaptor.getStrideAttr()), valuesOf(adaptor.getPadAttr()), inferred);
}

} // namespace

LogicalResult
AvgPool2dOp::inferReturnTypeComponents(OZRELContext *, std::optional<Location>, Adaptor adaptor,
                                       SmallVectorImpl<ShapedTypeComponents> &inferred) {
  return inferFromWindowAttrs(adaptor, inferred);
}

LogicalResult
MaxPool2dOp::inferReturnTypeComponents(OZRELContext *, std::optional<Location>, Adaptor adaptor,
                                       SmallVectorImpl<ShapedTypeComponents> &inferred) {
  return inferFromWindowAttrs(adaptor, inferred);
}

LogicalResult
AvgPool2dAdaptiveOp::inferReturnTypeComponents(OZRELContext *, std::optional<Location>,
                                               Adaptor adaptor,
                                               SmallVectorImpl<ShapedTypeComponents> &inferred) {
  // The window follows the input and two zero points, hence 3. The max pooling below has no zero
  // points, so its window starts at 1.
  return inferAdaptive(adaptor, 3, inferred);
}

LogicalResult
MaxPool2dAdaptiveOp::inferReturnTypeComponents(OZRELContext *, std::optional<Location>,
                                               Adaptor adaptor,
                                               SmallVectorImpl<ShapedTypeComponents> &inferred) {
  return inferAdaptive(adaptor, 1, inferred);
}

LogicalResult ArgMaxOp::inferReturnTypeComponents(OZRELContext *, std::optional<Location>,
                                                  Adaptor adaptor,
                                                  SmallVectorImpl<ShapedTypeComponents> &inferred) {
  ShapeAdaptor input = operandShape(adaptor, 0);
  // An unranked input is not an error: the result is reported with no shape and inference
  // succeeds.
  if (!input || !input.hasRank()) {
    inferred.push_back(ShapedTypeComponents());
    return brenvo::success();
  }
  // The axis as a signed 32-bit value; one outside the rank removes nothing.
  int64_t axis = -1;
  // A missing attribute leaves -1, which no loop index equals, so every dimension is kept.
  if (IntegerAttr axisAttr = adaptor.getAxisAttr())
    axis = static_cast<int32_t>(axisAttr.getValue().sextOrTrunc(64).getSExtValue());
  // The argmax axis disappears from the result rather than becoming 1: a 2x5x7 input with axis 1
  // gives 2x7.
  brenvo::SmallVector<int64_t, 6> dims;
  for (int64_t i = 0, e = input.getRank(); i < e; ++i)
    if (i != axis)
      dims.push_back(input.getDimSize(static_cast<int>(i)));
  inferred.push_back(ShapedTypeComponents(dims));
  return brenvo::success();
}

LogicalResult MatMulOp::inferReturnTypeComponents(OZRELContext *, std::optional<Location>,
                                                  Adaptor adaptor,
                                                  SmallVectorImpl<ShapedTypeComponents> &inferred) {
  ShapeAdaptor a = operandShape(adaptor, 0);
  ShapeAdaptor b = operandShape(adaptor, 1);
  // All three sizes start as dynamic, so an operand of unknown rank leaves its share unknown
  // instead of failing. For example, ?x4x8 times 2x8x16 gives 2x4x16.
  brenvo::SmallVector<int64_t, 3> out(3, ShapedType::kDynamic);
  if (isRanked3(a)) {
    out[0] = a.getDimSize(0);
    out[1] = a.getDimSize(1);
  }
  if (isRanked3(b)) {
    // The left batch has priority and the right one only fills a gap. Two static batches that
    // disagree are not reported here; the left one is kept.
    if (ShapedType::isDynamic(out[0]))
      out[0] = b.getDimSize(0);
    out[2] = b.getDimSize(2);
  }
  inferred.push_back(ShapedTypeComponents(out));
  return brenvo::success();
}

LogicalResult
MatmulTBlockScaledOp::inferReturnTypeComponents(OZRELContext *, std::optional<Location>,
                                                Adaptor adaptor,
                                                SmallVectorImpl<ShapedTypeComponents> &inferred) {
  ShapeAdaptor aData = operandShape(adaptor, 0);
  ShapeAdaptor aScale = operandShape(adaptor, 1);
  ShapeAdaptor bData = operandShape(adaptor, 2);
  ShapeAdaptor bScale = operandShape(adaptor, 3);
  brenvo::SmallVector<int64_t, 3> out(3, ShapedType::kDynamic);
  // The first static value to reach a slot wins, so the order of the blocks below sets the
  // priority: left data, left scale, right data, right scale.
  auto fill = [](int64_t &slot, int64_t value) {
    if (ShapedType::isDynamic(slot))
      slot = value;
  };
  if (isRanked3(aData)) {
    out[0] = aData.getDimSize(0);
    out[1] = aData.getDimSize(1);
  }
  if (isRanked3(aScale)) {
    fill(out[0], aScale.getDimSize(0));
    fill(out[1], aScale.getDimSize(1));
  }
  // A right-hand batch of 1 broadcasts and says nothing of the result's batch.
  if (isRanked3(bData)) {
    if (bData.getDimSize(0) != 1)
      fill(out[0], bData.getDimSize(0));
    // The right operand is already transposed, so its rows, dimension 1, give the result's last
    // dimension. With left data 4x16x64 and right data 1x32x64, the batch of 1 is skipped and the
    // result is 4x16x32.
    out[2] = bData.getDimSize(1);
  }
  if (isRanked3(bScale)) {
    if (bScale.getDimSize(0) != 1)
      fill(out[0], bScale.getDimSize(0));
    // The scale tensor supplies the last dimension only when the right data left it dynamic. The
    // scales' own dimension 2 is never read.
    fill(out[2], bScale.getDimSize(1));
  }
  inferred.push_back(ShapedTypeComponents(out));
  return brenvo::success();
}

LogicalResult FFT2dOp::inferReturnTypeComponents(OZRELContext *, std::optional<Location>,
                                                 Adaptor adaptor,
                                                 SmallVectorImpl<ShapedTypeComponents> &inferred) {
  // The two results take the shapes of operands 0 and 1 respectively, and neither is used to
  // refine the other. A missing operand still adds an entry, so there are two entries in every
  // case.
  for (unsigned i = 0; i < 2; ++i) {
    ShapeAdaptor shape = operandShape(adaptor, i);
    inferred.push_back(shape ? ShapedTypeComponents(shape) : ShapedTypeComponents());
  }
  return brenvo::success();
}

LogicalResult RFFT2dOp::inferReturnTypeComponents(OZRELContext *, std::optional<Location>,
                                                  Adaptor adaptor,
                                                  SmallVectorImpl<ShapedTypeComponents> &inferred) {
  ShapeAdaptor input = operandShape(adaptor, 0);
  // An unranked input fails here, unlike in the argmax inference above. A ranked input of another
  // rank passes, and dim3 then makes all three sizes dynamic.
  if (!input || !input.hasRank())
    return brenvo::failure();
  int64_t width = dim3(input, 2);
  // The spectrum of real data is symmetric, so only width / 2 + 1 columns are kept: 1x8x16 gives
  // 1x8x9. The dynamic case is split off because arithmetic on the marker would produce a
  // meaningless size.
  brenvo::SmallVector<int64_t, 3> out = {dim3(input, 0), dim3(input, 1),
                                         ShapedType::isDynamic(width) ? ShapedType::kDynamic
                                                                      : width / 2 + 1};
  // The real and imaginary results have the same shape, so the same sizes are added once for each.
  inferred.push_back(ShapedTypeComponents(out));
  inferred.push_back(ShapedTypeComponents(out));
  return brenvo::success();
}
