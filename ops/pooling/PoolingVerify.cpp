// Verification of the pooling, argmax, matmul and FFT operators, and the
// zero-point members of the operators that carry zero points.
#include "ops/pooling/PoolingWindow.h"
#include "ozrel/Dialect/Quant/QuantTypes.h"
#include "tosa/ShapeUtils.h"
#include "tosa/TosaOps.h"
#include "tosa/ZeroPoint.h"

#include <string>

using namespace ozrel;
using namespace ozrel::tosa;
using brenvo::LogicalResult;

namespace {

/// The accumulator, zero-point type and zero-point value rules of the two
/// average poolings.
template <typename OpT>
LogicalResult verifyAvgPoolTypes(OpT op) {
  // The rules below compare the types returned by getStorageElementTypeOrSelf, so input and output
  // are judged on the same footing as their zero points.
  Type inputElement = getStorageElementTypeOrSelf(op.getInput().getType());
  Type outputElement = getStorageElementTypeOrSelf(op.getOutput().getType());
  Type inputZpElement = getStorageElementTypeOrSelf(op.getInputZp().getType());
  Type outputZpElement = getStorageElementTypeOrSelf(op.getOutputZp().getType());
  Type accType = op.getAccType();

  // Any integer input, whatever its width, needs an i32 accumulator; f16 may accumulate in f16 or
  // f32, while bf16 and f32 need f32. An element type outside these four groups gets no
  // accumulator rule here. Each branch tests for a null type first, because the queries after it
  // cannot be made on a null type.
  if (isa<IntegerType>(inputElement)) {
    if (!accType || !accType.isInteger(32))
      return op.emitOpError("accumulator type for integer tensor is not i32");
  } else if (inputElement.isF16()) {
    if (!accType || (!accType.isF16() && !accType.isF32()))
      return op.emitOpError("accumulator type for f16 tensor is not f16/f32");
  } else if (inputElement.isBF16()) {
    if (!accType || !accType.isF32())
      return op.emitOpError("accumulator type for bf16 tensor is not f32");
  } else if (inputElement.isF32()) {
    if (!accType || !accType.isF32())
      return op.emitOpError("accumulator type for f32 tensor is not f32");
  }

  // The match is exact: an i8 input with an i16 zero point is refused even if the zero point's
  // value would fit in i8.
  if (inputElement != inputZpElement)
    return op.emitOpError("expect both input and its zero point are the same element type, got ")
           << inputElement << " and " << inputZpElement;
  if (outputElement != outputZpElement)
    return op.emitOpError("expect both output and its zero point are the same element type, got ")
           << outputElement << " and " << outputZpElement;

  // A failed getter means that no zero-point value could be obtained, which is not an error: the
  // value check is skipped and verification goes on. When a value is present and is refused, the
  // failure is passed on without adding a message here.
  brenvo::FailureOr<int64_t> inputZp = op.getInputZeroPoint();
  if (brenvo::succeeded(inputZp) && op.verifyInputZeroPoint(*inputZp).failed())
    return brenvo::failure();
  // Reached only once the input's zero point has passed or was skipped, so the two value checks do
  // not both fail in one run.
  brenvo::FailureOr<int64_t> outputZp = op.getOutputZeroPoint();
  if (brenvo::succeeded(outputZp) && op.verifyOutputZeroPoint(*outputZp).failed())
    return brenvo::failure();
  return brenvo::success();
}

// Writes the extents with a comma before every entry but the first: {2, 7} becomes "2, 7", and an
// empty list adds nothing to the message.
void appendDims(InFlightDiagnostic &diag, brenvo::ArrayRef<int64_t> dims) {
  for (size_t i = 0; i < dims.size(); ++i) {
    if (i)
      diag << ", ";
    diag << dims[i];
  }
}

/// Fails with "expected output shape ... to be compatible with expected
/// output shape ..." unless a ranked `output` fits `expected`.
LogicalResult verifyExpectedOutputShape(Operation *op, Type output,
                                        brenvo::ArrayRef<int64_t> expected) {
  // An output that is not a ranked tensor has no extents to compare and passes. Callers can
  // therefore build `expected` from partly known operands and pass the output type as it is.
  auto ranked = dyn_cast<RankedTensorType>(output);
  if (!ranked || verifyCompatibleShape(ranked.getShape(), expected).succeeded())
    return brenvo::success();
  // The diagnostic is built up in pieces and then returned, and the conversion to LogicalResult
  // turns it into the failure the caller sees.
  InFlightDiagnostic diag = op->emitOpError("expected output shape ");
  printShapeToDiagnostic(diag, ranked.getShape());
  diag << " to be compatible with expected output shape ";
  printShapeToDiagnostic(diag, expected);
  return diag;
}

LogicalResult verifyDimIsPowerOfTwo(Operation *op, int64_t value, brenvo::StringRef name) {
  // Subtracting 1 flips the lowest set bit and all bits below it, so the AND is zero only if one
  // bit was set: 8 & 7 is 0 and passes, 12 & 11 is 8 and fails. The test for value > 0 must come
  // first, since 0 would otherwise pass and the subtraction would overflow for the smallest 64-bit
  // value.
  if (value > 0 && (value & (value - 1)) == 0)
    return brenvo::success();
  return op->emitOpError("expected ") << name << " to be a power of two, got " << value;
}

/// True when both shapes have the same rank and agree where both are static.
bool compatibleDims(brenvo::ArrayRef<int64_t> a, brenvo::ArrayRef<int64_t> b) {
  // The rank test also keeps the loop in bounds, as it indexes both lists with one counter. Two
  // empty shapes agree.
  if (a.size() != b.size())
    return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (!ShapedType::isDynamic(a[i]) && !ShapedType::isDynamic(b[i]) && a[i] != b[i])
      return false;
  return true;
}

} // namespace

//===- pooling ------------------------------------------------------------===//

LogicalResult AvgPool2dOp::verify() {
  // The window lists are attributes here, so they are always at hand and go straight to the shared
  // check. Its failure returns at once, which keeps a bad window from being reported together with
  // a type error.
  if (pooling::verifyPoolingOpImpl(getOperation(), getKernel(), getStride(), getPad(), getInput(),
                                   getOutput())
          .failed())
    return brenvo::failure();
  return verifyAvgPoolTypes(*this);
}

LogicalResult AvgPool2dAdaptiveOp::verify() {
  // The window lists are operands here and may not be constant. The results of the reads are
  // dropped on purpose: a failed read leaves its list empty, and verifyPoolingOpImpl skips the
  // checks that need an empty list. A constant kernel is thus still range-checked when the stride
  // is unknown.
  brenvo::SmallVector<int64_t, 6> kernel, stride, pad;
  (void)pooling::readConstWindow(getKernel(), kernel);
  (void)pooling::readConstWindow(getStride(), stride);
  (void)pooling::readConstWindow(getPad(), pad);
  if (pooling::verifyPoolingOpImpl(getOperation(), kernel, stride, pad, getInput(), getOutput())
          .failed())
    return brenvo::failure();
  // These rules do not depend on the window, so they apply even if none of the three lists could
  // be read.
  return verifyAvgPoolTypes(*this);
}

LogicalResult MaxPool2dOp::verify() {
  // Max pooling picks one of its input values and has neither accumulator nor zero points, so its
  // only type rule is that input and output elements match. verifyAvgPoolTypes is not used.
  if (verifySameElementTypes(*this, getInput().getType(), getOutput().getType(), "input", "output")
          .failed())
    return brenvo::failure();
  return pooling::verifyPoolingOpImpl(getOperation(), getKernel(), getStride(), getPad(),
                                      getInput(), getOutput());
}

LogicalResult MaxPool2dAdaptiveOp::verify() {
  if (verifySameElementTypes(*this, getInput().getType(), getOutput().getType(), "input", "output")
          .failed())
    return brenvo::failure();
  // As in the adaptive average pooling, a list that cannot be read stays empty and only drops the
  // checks that depend on it.
  brenvo::SmallVector<int64_t, 6> kernel, stride, pad;
  (void)pooling::readConstWindow(getKernel(), kernel);
  (void)pooling::readConstWindow(getStride(), stride);
  (void)pooling::readConstWindow(getPad(), pad);
  return pooling::verifyPoolingOpImpl(getOperation(), kernel, stride, pad, getInput(), getOutput());
}

//===- tosa.argmax --------------------------------------------------------===//

LogicalResult ArgMaxOp::verify() {
  // The result holds positions, not input values, so its element type is tied to integer or index
  // and not to the input. This comes before the early returns below so that it also covers
  // unranked tensors.
  Type resultElement = getElementTypeOrSelf(getOutput().getType());
  if (!isa<IntegerType, IndexType>(resultElement))
    return emitOpError("result tensor is not of integer type");

  auto inputType = dyn_cast<RankedTensorType>(getInput().getType());
  if (!inputType)
    return brenvo::success();
  // The value is read sign-extended, so a negative axis stays negative. An attribute wider than 64
  // bits is mapped to -1 instead of being narrowed, and the range test below then rejects it.
  const brenvo::APInt &axisValue = getAxisAttr().getValue();
  int64_t axis = axisValue.getBitWidth() <= 64 ? axisValue.getSExtValue() : -1;
  // With a rank of 0 no axis is in range, so a scalar tensor is rejected here whatever its axis.
  if (axis < 0 || axis >= inputType.getRank())
    return emitOpError("specified axis is outside the rank of the tensor");

  auto outputType = dyn_cast<RankedTensorType>(getOutput().getType());
  if (!outputType)
    return brenvo::success();
  // The reduced axis is removed, not kept with extent 1: an input of [2, 5, 7] with axis 1 expects
  // [2, 7]. An input of rank 1 leaves the list empty, so a ranked output must then have rank 0.
  brenvo::SmallVector<int64_t, 6> expected;
  for (int64_t i = 0; i < inputType.getRank(); ++i)
    if (i != axis)
      expected.push_back(inputType.getDimSize(i));
  // A dynamic extent on either side matches anything, but a different rank fails even if every
  // extent is dynamic.
  if (compatibleDims(expected, outputType.getShape()))
    return brenvo::success();
  InFlightDiagnostic diag = emitOpError("expected output shape '");
  appendDims(diag, expected);
  diag << "', got '";
  appendDims(diag, outputType.getShape());
  diag << "'";
  return diag;
}

//===- tosa.matmul --------------------------------------------------------===//

LogicalResult MatMulOp::verify() {
  Type aElement = getElementTypeOrSelf(getA().getType());
  Type bElement = getElementTypeOrSelf(getB().getType());
  // The casts give null for an element type that is not uniform quantized, and the two checks
  // below use that as the test for being quantized.
  auto aQuant = dyn_cast<quant::UniformQuantizedType>(aElement);
  auto bQuant = dyn_cast<quant::UniformQuantizedType>(bElement);
  if (bool(aQuant) != bool(bQuant))
    return emitOpError("expect operands to be both quantized or both not quantized, got ")
           << aElement << " and " << bElement;
  // Only the storage widths have to agree. Two 8-bit quantized operands pass this check even if
  // their scales differ.
  if (aQuant && bQuant &&
      aQuant.getStorageTypeIntegralWidth() != bQuant.getStorageTypeIntegralWidth())
    return emitOpError("expect quantized operands to have same widths, got ")
           << aQuant.getStorageTypeIntegralWidth() << " and "
           << bQuant.getStorageTypeIntegralWidth();

  // Each zero point is compared with the storage type of its own operand, because a quantized
  // element type as such would not equal the plain type of the zero point. The two operands are
  // checked independently.
  Type aStorage = getStorageElementTypeOrSelf(aElement);
  Type aZpElement = getStorageElementTypeOrSelf(getAZp().getType());
  if (aStorage != aZpElement)
    return emitOpError("expect input a and a_zp have the same element type, got ")
           << aStorage << " and " << aZpElement;
  Type bStorage = getStorageElementTypeOrSelf(bElement);
  Type bZpElement = getStorageElementTypeOrSelf(getBZp().getType());
  if (bStorage != bZpElement)
    return emitOpError("expect input b and b_zp have the same element type, got ")
           << bStorage << " and " << bZpElement;

  // As for the average poolings, a zero point whose value cannot be obtained skips its value check
  // instead of failing the operation.
  brenvo::FailureOr<int64_t> aZp = getAZeroPoint();
  if (brenvo::succeeded(aZp) && verifyAZeroPoint(*aZp).failed())
    return brenvo::failure();
  brenvo::FailureOr<int64_t> bZp = getBZeroPoint();
  if (brenvo::succeeded(bZp) && verifyBZeroPoint(*bZp).failed())
    return brenvo::failure();

  // All extents start out unknown and are filled in from whichever operands have rank 3. What
  // stays dynamic places no demand on the output.
  int64_t n = ShapedType::kDynamic, h = ShapedType::kDynamic, c = ShapedType::kDynamic,
          w = ShapedType::kDynamic;
  if (auto a = dyn_cast<RankedTensorType>(getA().getType()); a && a.getRank() == 3) {
    n = a.getDimSize(0);
    h = a.getDimSize(1);
    c = a.getDimSize(2);
  }
  if (auto b = dyn_cast<RankedTensorType>(getB().getType()); b && b.getRank() == 3) {
    // Batch and channels occur in both operands, so the values taken from a are reconciled with
    // those of b. Height comes from a alone and width from b alone, so they have no counterpart to
    // be checked against.
    if (tryUpdateDimOrFailure(getOperation(), n, b.getDimSize(0), "b", "batch").failed() ||
        tryUpdateDimOrFailure(getOperation(), c, b.getDimSize(1), "b", "channels").failed())
      return brenvo::failure();
    w = b.getDimSize(2);
  }
  // The channels are summed away: a of [2, 3, 4] and b of [2, 4, 5] give [2, 3, 5].
  int64_t expected[] = {n, h, w};
  return verifyExpectedOutputShape(getOperation(), getOutput().getType(), expected);
}

//===- tosa.matmul_t_block_scaled -----------------------------------------===//

LogicalResult MatmulTBlockScaledOp::verify() {
  if (verifySameElementTypes(*this, getAData().getType(), getBData().getType(), "A_data", "B_data")
          .failed())
    return brenvo::failure();

  Operation *op = getOperation();
  // The batch extents of A and B are kept apart as n and d, because B may be broadcast. s is the
  // last extent of both scale operands, the number of blocks along the channels.
  int64_t n = ShapedType::kDynamic, h = ShapedType::kDynamic, c = ShapedType::kDynamic,
          d = ShapedType::kDynamic, w = ShapedType::kDynamic, s = ShapedType::kDynamic;
  // Gives a null type for anything but a ranked tensor of rank 3, so each `if` below skips such an
  // operand and leaves its extents dynamic.
  auto ranked3 = [](Value v) {
    auto t = dyn_cast<RankedTensorType>(v.getType());
    return t && t.getRank() == 3 ? t : RankedTensorType();
  };
  if (auto a = ranked3(getAData())) {
    n = a.getDimSize(0);
    h = a.getDimSize(1);
    c = a.getDimSize(2);
  }
  if (auto as = ranked3(getAScale())) {
    // Batch and height must agree with A_data. The last extent is only recorded here, and is
    // compared with C once the block size is known to be 32.
    if (tryUpdateDimOrFailure(op, n, as.getDimSize(0), "a_scale", "batch").failed() ||
        tryUpdateDimOrFailure(op, h, as.getDimSize(1), "a_scale", "height").failed())
      return brenvo::failure();
    s = as.getDimSize(2);
  }
  if (auto b = ranked3(getBData())) {
    // B arrives already transposed, with channels last: its layout is [D, W, C], where b of
    // tosa.matmul is [N, C, W]. Hence index 2 is reconciled with A's channels and index 1 supplies
    // the width.
    if (tryUpdateDimOrFailure(op, d, b.getDimSize(0), "b_data", "batch").failed() ||
        tryUpdateDimOrFailure(op, c, b.getDimSize(2), "b_data", "channels").failed())
      return brenvo::failure();
    w = b.getDimSize(1);
  }
  if (auto bs = ranked3(getBScale())) {
    // By now d, w and s may hold values from b_data and a_scale, so this ties the scales of B to
    // its data and to the block count of A.
    if (tryUpdateDimOrFailure(op, d, bs.getDimSize(0), "b_scale", "batch").failed() ||
        tryUpdateDimOrFailure(op, w, bs.getDimSize(1), "b_scale", "width").failed() ||
        tryUpdateDimOrFailure(op, s, bs.getDimSize(2), "b_scale", "C/block_size").failed())
      return brenvo::failure();
  }

  // Broadcasting goes one way: D=1 fits every N, but N=1 with D=4 is an error. The test waits
  // until both extents are known.
  if (!ShapedType::isDynamic(n) && !ShapedType::isDynamic(d) && n != d && d != 1)
    return emitOpError("expect B matrix batch size to be broadcast compatible with A, got D=")
           << d << " vs N=" << n;

  // Only 32 is accepted, which is why the checks below can use the literal 32 in place of the
  // attribute.
  uint32_t blockSize = static_cast<uint32_t>(getBlockSize());
  if (blockSize != 32)
    return emitOpError("expect block size to be 32, got ") << blockSize;

  // The remainder is tested first so that c / 32 is exact: C=64 needs 2 scales per row, while C=48
  // is refused before any scale count is compared.
  if (!ShapedType::isDynamic(c)) {
    if (c % 32 != 0)
      return emitOpError("expect C to be a multiple of block size, got C=")
             << c << ", block_size=" << 32;
    if (!ShapedType::isDynamic(s) && s != c / 32)
      return emitOpError("expect scale operands dimension 2 to equal C/block_size (")
             << c << "/" << 32 << ")"
             << ", got " << s;
  }

  // With A_data of [2, 3, 64] and B_data of [1, 5, 64] the output must fit [2, 3, 5].
  int64_t expected[] = {ShapedType::isDynamic(n) ? d : n, h, w};
  return verifyExpectedOutputShape(op, getOutput().getType(), expected);
}

//===- FFT ----------------------------------------------------------------===//

LogicalResult FFT2dOp::verify() {
  auto real = dyn_cast<RankedTensorType>(getInputReal().getType());
  auto imag = dyn_cast<RankedTensorType>(getInputImag().getType());
  // If either input is unranked or not of rank 3, there is no height or width at a known index,
  // and nothing is checked.
  if (!real || !imag || real.getRank() != 3 || imag.getRank() != 3)
    return brenvo::success();
  // Height is index 1 and width index 2. Each is tested only where both inputs are static, and the
  // value tested and reported is that of the imaginary input. A static extent of 0 is refused, as
  // it is no power of two.
  if (!real.isDynamicDim(1) && !imag.isDynamicDim(1) &&
      verifyDimIsPowerOfTwo(getOperation(), imag.getDimSize(1), "height").failed())
    return brenvo::failure();
  if (!real.isDynamicDim(2) && !imag.isDynamicDim(2) &&
      verifyDimIsPowerOfTwo(getOperation(), imag.getDimSize(2), "width").failed())
    return brenvo::failure();
  return brenvo::success();
}

LogicalResult RFFT2dOp::verify() {
  Type realType = getOutputReal().getType();
  Type imagType = getOutputImag().getType();
  // Once the two output types are known to be compatible, the checks below look at the real output
  // only.
  if (verifyCompatibleShapes(TypeRange{realType, imagType}).failed())
    return emitOpError("expected output shapes to match, got ") << realType << ", " << imagType;

  auto input = dyn_cast<RankedTensorType>(getInputReal().getType());
  if (!input || input.getRank() != 3)
    return brenvo::success();
  // Unlike FFT2dOp there is a single input, so its own extent decides whether the test runs. These
  // tests do not need the output's rank and therefore come before that is looked at.
  if (!input.isDynamicDim(1) &&
      verifyDimIsPowerOfTwo(getOperation(), input.getDimSize(1), "height").failed())
    return brenvo::failure();
  if (!input.isDynamicDim(2) &&
      verifyDimIsPowerOfTwo(getOperation(), input.getDimSize(2), "width").failed())
    return brenvo::failure();

  auto output = dyn_cast<RankedTensorType>(realType);
  if (!output || output.getRank() != 3)
    return brenvo::success();
  // drop_back removes the last extent, the width, which follows its own rule below. Batch and
  // height pass through the transform unchanged.
  if (!compatibleDims(input.getShape().drop_back(), output.getShape().drop_back()))
    return emitOpError("expected batch and height dimensions of input/output to match, got input=")
           << input << " output=" << output;
  int64_t width = input.getDimSize(2);
  int64_t outWidth = output.getDimSize(2);
  // The spectrum of a real signal is symmetric, so only its first half and the middle term are
  // stored: a width of 8 gives 8 / 2 + 1 = 5, and a width of 1 gives 1. Both extents must be
  // static before the formula is applied.
  if (!ShapedType::isDynamic(width) && !ShapedType::isDynamic(outWidth) &&
      outWidth != width / 2 + 1)
    return emitOpError("expected output width to be equal to input_width / 2 + 1, got ")
           << outWidth;
  return brenvo::success();
}
