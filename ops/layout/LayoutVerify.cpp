// Verifiers of the layout family (concat, pad, reshape, block-scaled
// reshape, reverse, slice, tile, transpose), the compatibility rules of the
// operators that infer their result types, and the pad builder.
#include "LayoutCommon.h"

#include "brenvo/raw_ostream.h"
#include "tosa/LayoutUtils.h"
#include "tosa/QuantUtils.h"
#include "tosa/ShapeUtils.h"
#include "tosa/TosaOps.h"

using namespace ozrel;
using namespace ozrel::tosa;
using namespace ozrel::tosa::layout;
using brenvo::LogicalResult;
using brenvo::SmallVector;

namespace {
/// True when both lists hold one type and the element types agree.
bool sameSingleElementType(TypeRange inferred, TypeRange actual) {
  // The size tests come first so that indexing [0] is valid on both ranges.
  // ConcatOp::isCompatibleReturnTypes relies on this too, since it reads inferred[0] and actual[0]
  // only after this function returns true.
  return inferred.size() == 1 && actual.size() == 1 &&
         getElementTypeOrSelf(inferred[0]) == getElementTypeOrSelf(actual[0]);
}

/// Appends "v0, v1, ..." to a diagnostic.
void printValues(InFlightDiagnostic &diag, brenvo::ArrayRef<int64_t> values) {
  // The separator goes before each value but the first, so an empty list adds nothing. Callers
  // write the surrounding brackets themselves.
  for (size_t i = 0; i < values.size(); ++i) {
    if (i)
      diag << ", ";
    diag << values[i];
  }
}

/// The product of shape values where each value below 2 counts as 1, or
/// nothing on overflow.
std::optional<int64_t> productOfPositive(brenvo::ArrayRef<int64_t> values) {
  // Starting at 1 makes an empty list yield 1, the element count of a rank-0 tensor.
  int64_t product = 1;
  for (int64_t v : values) {
    // Replacing small values by 1 keeps the product positive, so -1 placeholders neither flip its
    // sign nor change its size: [2, -1, 3] gives 6. Callers must look at the raw values to learn
    // whether a placeholder was present.
    std::optional<int64_t> next = checkedMul(product, v < 2 ? 1 : v);
    if (!next)
      return std::nullopt;
    product = *next;
  }
  return product;
}

/// Checks an element count against new shape values: equal when every value
/// is positive, else not exceeded. A product beyond 64 bits is not compared.
template <typename OpT>
LogicalResult verifyElementCountAgainst(OpT op, int64_t elements,
                                        brenvo::ArrayRef<int64_t> values) {
  // An overflowing product counts as unknown and is accepted, the same leniency that the concat
  // and pad sums get.
  std::optional<int64_t> product = productOfPositive(values);
  if (!product)
    return brenvo::success();
  // This must be read from the raw values, because the product no longer shows which entries were
  // replaced by 1.
  bool allPositive = true;
  for (int64_t v : values)
    allPositive &= v > 0;
  // With 24 elements, [4, 5] fails because 20 differs from 24. [2, -1, 3] passes because 6 does
  // not exceed 24 and the -1 can stand for the rest, while [5, -1, 5] fails because 25 is already
  // too many.
  if (allPositive ? *product != elements : *product > elements)
    return op.emitOpError("cannot reshape ") << elements << " elements into " << *product;
  return brenvo::success();
}
} // namespace

//===- tosa.concat ---------------------------------------------------------===//

LogicalResult ConcatOp::verify() {
  // The checks run from those that need no shape (operand count, element types) to those that need
  // ranks and then extents. Each stage returns success as soon as the types no longer carry enough
  // information, so an early success means "nothing provably wrong", not "fully checked".
  OperandRange inputs = getInput1();
  if (inputs.empty())
    return emitOpError("expect at least one input");
  Type outType = getOutput().getType();
  for (Value input : inputs)
    if (brenvo::failed(verifySameElementTypes(*this, input.getType(), outType, "input", "output")))
      return brenvo::failure();

  // The signed copy lets the range check below catch negative values and keeps the comparison with
  // the signed rank free of conversions.
  const int32_t axis = static_cast<int32_t>(getAxis());
  for (Value input : inputs) {
    auto ranked = dyn_cast<RankedTensorType>(input.getType());
    if (!ranked)
      continue;
    // For a rank-4 input the accepted axes are 0 to 3. The later getDimSize(axis) calls depend on
    // this check together with the equal-rank check.
    if (axis < 0 || axis >= ranked.getRank())
      return emitOpError(
                 "expect axis to be within range 0 < axis < rank(input1[firstRankedTensorIdx]), "
                 "got ")
             << axis;
    // One ranked input is enough here: when all inputs are ranked, the rank comparison below
    // extends the axis check to the others.
    break;
  }

  // A single unranked input ends verification with success, which also skips the output rank and
  // axis sum checks. Past this loop, ranked has one entry per operand in operand order, so the
  // index k in the messages is the operand number.
  SmallVector<RankedTensorType, 4> ranked;
  for (Value input : inputs) {
    auto type = dyn_cast<RankedTensorType>(input.getType());
    if (!type)
      return brenvo::success();
    ranked.push_back(type);
  }
  // Reading ranked[0] is valid because empty input lists were rejected at the top and unranked
  // inputs have returned.
  const int64_t rank = ranked[0].getRank();
  for (size_t k = 1; k < ranked.size(); ++k) {
    if (ranked[k].getRank() != rank)
      return emitOpError("expect all operands to have the same rank, but got ")
             << rank << " vs " << ranked[k].getRank() << " on operands 0 and " << k;
    // Every dimension but the concatenation axis must agree with operand 0. Joining 2x3 and 2x5 on
    // axis 1 is fine, but on axis 0 the 3 and 5 clash.
    for (int64_t i = 0; i < rank; ++i) {
      if (i == axis)
        continue;
      int64_t first = ranked[0].getDimSize(i);
      int64_t other = ranked[k].getDimSize(i);
      if (ShapedType::isDynamic(first) || ShapedType::isDynamic(other))
        continue;
      if (first != other)
        return emitOpError("expect all operand shapes to have the same sizes on non-axis "
                           "dimensions, but got ")
               << other << " vs " << first << " at index " << i << " on operands 0 and " << k;
    }
  }

  auto outRanked = dyn_cast<RankedTensorType>(outType);
  if (outRanked && outRanked.getRank() != rank)
    return emitOpError("expect output rank to match inputs rank, got ")
           << outRanked.getRank() << " vs " << rank;

  // A sum that leaves 64 bits is as unknown as a dynamic extent.
  int64_t sum = 0;
  for (RankedTensorType type : ranked) {
    int64_t extent = type.getDimSize(axis);
    if (ShapedType::isDynamic(extent))
      return brenvo::success();
    std::optional<int64_t> next = checkedAdd(sum, extent);
    if (!next)
      return brenvo::success();
    sum = *next;
  }
  // Extents 2, 3 and 4 on the axis require an output extent of 9. An unranked output, or one that
  // is dynamic on this axis, has nothing to compare.
  if (outRanked && !outRanked.isDynamicDim(axis) && sum >= 0 && outRanked.getDimSize(axis) != sum)
    return emitOpError("requires sum of axis dimensions of input1 equal to output axis "
                       "dimension, got ")
           << sum << " and " << outRanked.getDimSize(axis);
  return brenvo::success();
}

// Unlike the reshape operators, concat also requires compatible shapes. The element type helper
// must stay on the left of the && because it guarantees that both ranges hold exactly one type.
bool ConcatOp::isCompatibleReturnTypes(TypeRange inferred, TypeRange actual) {
  return sameSingleElementType(inferred, actual) &&
         brenvo::succeeded(verifyCompatibleShape(inferred[0], actual[0]));
}

//===- tosa.pad ------------------------------------------------------------===//

LogicalResult PadOp::verify() {
  // The element types of input, pad constant and output are checked even for unranked tensors. The
  // padding amounts are looked at only when input and output are both ranked and the padding
  // operand is a constant.
  Type inputType = getInput1().getType();
  Type outputType = getOutput().getType();
  if (brenvo::failed(verifySameElementTypes(*this, inputType, outputType, "input", "output")) ||
      brenvo::failed(
          verifySameElementTypes(*this, getPadConst().getType(), outputType, "input", "output")))
    return brenvo::failure();
  auto inputRanked = dyn_cast<RankedTensorType>(inputType);
  auto outputRanked = dyn_cast<RankedTensorType>(outputType);
  if (!inputRanked || !outputRanked)
    return brenvo::success();
  if (brenvo::failed(
          verifyRanksMatch(getOperation(), inputRanked, outputRanked, "input", "output")))
    return brenvo::failure();

  auto padding = matchConstant<DenseIntElementsAttr>(getPadding());
  if (!padding)
    return brenvo::success();
  const int64_t rank = inputRanked.getRank();
  // The amounts are stored as pairs per dimension, [before0, after0, before1, after1, ...], which
  // is why a rank-3 input needs 6 values. The count check must precede the loop, which indexes up
  // to 2 * rank - 1.
  SmallVector<int64_t, 6> values = readInt64s(padding);
  if (static_cast<int64_t>(values.size()) != 2 * rank)
    return emitOpError("padding tensor must have ")
           << rank << " * 2 = " << 2 * rank << " elements, but got " << values.size();
  for (int64_t i = 0; i < rank; ++i) {
    int64_t before = values[2 * i];
    int64_t after = values[2 * i + 1];
    // This test comes before the dynamic skip, so a value such as -2 is rejected even when the
    // extents are unknown.
    if (before < -1 || after < -1)
      return emitOpError("invalid padding values at dimension ")
             << i << ": values must be non-negative or -1 for dynamic padding, got [" << before
             << ", " << after << "]";
    int64_t inDim = inputRanked.getDimSize(i);
    int64_t outDim = outputRanked.getDimSize(i);
    // A -1 on either side leaves the padded size unknown, just as a dynamic extent does, so only
    // this dimension is skipped.
    if (ShapedType::isDynamic(inDim) || ShapedType::isDynamic(outDim) || before == -1 ||
        after == -1)
      continue;
    // A padded size beyond 64 bits cannot be compared.
    std::optional<int64_t> expected = checkedAdd(before, after);
    // The sum is built in two checked steps. An input extent of 5 with padding 1 and 2 expects an
    // output extent of 8; if either step overflows, expected stays empty and the dimension is
    // accepted.
    if (expected)
      expected = checkedAdd(*expected, inDim);
    if (expected && *expected != outDim)
      return emitOpError("mismatch in output shape at dimension ")
             << i << ": expected " << inDim << " + " << before << " + " << after << " = "
             << *expected << ", but got " << outDim;
  }
  return brenvo::success();
}

// Builds a pad from input and padding alone by supplying the third operand itself. The pad value
// is the input zero point when a quantization attribute can be built for the input, and 0
// otherwise.
void PadOp::build(OpBuilder &builder, OperationState &result, Type outputType, Value input,
                  Value padding) {
  int32_t padValue = 0;
  if (PadOpQuantizationAttr quant = buildPadOpQuantizationAttr(builder, input))
    padValue = static_cast<int32_t>(quant.getInputZp());
  // The constant takes its element type from the input, and verify() then requires that type to
  // equal the output's. The constant is created through the builder before the pad is, so its
  // result is available as an operand.
  Value padConst = createPadConstTensor(builder, result.location, input, padValue);
  result.addOperands({input, padding, padConst});
  result.addTypes(outputType);
}

// Creates a one-element constant of shape {1} whose element type follows src, which may be a
// tensor or a plain element type. The caller chooses the value; it is not rescaled here for
// quantized types.
Value ozrel::tosa::createPadConstTensor(OpBuilder &builder, Location loc, Value src,
                                        int32_t value) {
  Type elementType = getElementTypeOrSelf(src.getType());
  // A quantized element type cannot hold attribute data directly, so the value is written in its
  // storage type. For other types, storage and element type are the same.
  Type storageType = elementType;
  if (auto quantType = dyn_cast<quant::QuantizedType>(elementType))
    storageType = getStorageElementTypeFromQuantized(quantType);
  Attribute element;
  if (isa<FloatType>(storageType))
    element = FloatAttr::get(storageType, static_cast<double>(value));
  else
    element = IntegerAttr::get(storageType, value);
  // Two tensor types are needed: the data uses the storage type, while the constant's result keeps
  // the possibly quantized element type that its users must match.
  auto dataType = RankedTensorType::get({1}, storageType);
  auto data = DenseElementsAttr::get(dataType, brenvo::ArrayRef<Attribute>(element));
  auto constType = RankedTensorType::get({1}, elementType);
  return ConstOp::create(builder, loc, constType, data).getResult();
}

//===- tosa.reshape --------------------------------------------------------===//

bool ReshapeOp::isCompatibleReturnTypes(TypeRange inferred, TypeRange actual) {
  // Shapes are deliberately left out of this comparison; verify() compares the result shape with
  // the shape operand instead.
  return sameSingleElementType(inferred, actual);
}

// Works from the element type to the shape operand, then the result's extents, then the element
// counts. A shape operand whose values cannot be read, or an unranked result, ends the check with
// success.
LogicalResult ReshapeOp::verify() {
  Type inputType = getInput1().getType();
  Type outputType = getOutput().getType();
  if (brenvo::failed(verifySameElementTypes(*this, inputType, outputType, "input", "output")))
    return brenvo::failure();
  std::optional<SmallVector<int64_t, 6>> values = readShapeValues(getShape());
  if (!values)
    return brenvo::success();
  // One -1 can be worked out from the element count, but two would be ambiguous: 24 elements into
  // [-1, -1, 2] could be 3x4x2 or 4x3x2.
  if (brenvo::count(*values, -1) > 1)
    return emitOpError("expected at most one target dimension to be ") << -1;

  auto outRanked = dyn_cast<RankedTensorType>(outputType);
  if (!outRanked)
    return brenvo::success();
  // Equal lengths are needed before the loop, which uses the same index for the shape values and
  // the result's extents.
  if (outRanked.getRank() != static_cast<int64_t>(values->size()))
    return emitOpError("new shape does not match result rank");
  for (size_t i = 0; i < values->size(); ++i) {
    int64_t v = (*values)[i];
    int64_t d = outRanked.getDimSize(i);
    // A -1 matches any result extent here; the element count comparison at the end is what limits
    // it.
    if (v != -1 && !ShapedType::isDynamic(v) && !ShapedType::isDynamic(d) && v != d)
      return emitOpError("new shape is inconsistent with result shape");
    // The dynamic marker is exempt, so only real values below -1 are reported.
    if (v < -1 && !ShapedType::isDynamic(v))
      return emitOpError("new shape has invalid tensor dimension size ") << v;
  }

  if (!isStaticTensor(inputType))
    return brenvo::success();
  std::optional<int64_t> elements = staticElementCount(inputType);
  if (!elements)
    return brenvo::success();
  // An unknown result count becomes -1, which turns off the direct comparison and leaves the
  // decision to the shape values.
  const int64_t resultElements = staticElementCount(outputType).value_or(-1);
  if (resultElements >= 0 && resultElements != *elements)
    return emitOpError("cannot reshape ") << *elements << " elements into " << resultElements;
  // This still catches errors when the result has dynamic extents: 24 input elements, shape [4, 5]
  // and a ?x5 result pass the loop above but fail here, as 20 is not 24.
  return verifyElementCountAgainst(*this, *elements, *values);
}

//===- tosa.reshape_block_scaled -------------------------------------------===//

bool ReshapeBlockScaledOp::isCompatibleReturnTypes(TypeRange inferred, TypeRange actual) {
  // Accepts one or two results, matched pairwise by element type alone. Shapes are left to
  // verify(), as for the plain reshape.
  if (inferred.size() != actual.size() || inferred.empty() || inferred.size() > 2)
    return false;
  for (size_t i = 0; i < inferred.size(); ++i)
    if (getElementTypeOrSelf(inferred[i]) != getElementTypeOrSelf(actual[i]))
      return false;
  return true;
}

// The first input is the data and the optional second one its scale, with results in the same
// order. The checks cover the operand counts, the block size and input shapes, then the new shape
// against both results, and finally the element count of the data.
LogicalResult ReshapeBlockScaledOp::verify() {
  OperandRange inputs = getInput();
  const size_t n = inputs.size();
  if (n == 0)
    return emitOpError("requires at least one input");
  if (n > 2)
    return emitOpError("requires at most two inputs");
  ResultRange outputs = getOperation()->getResults();
  // Later code tests either n or outputs.size() for 2 and indexes outputs[1], which is valid only
  // because the counts are equal from here on.
  if (outputs.size() != n)
    return emitOpError("requires number of results to match inputs");
  if (brenvo::failed(verifySameElementTypes(*this, inputs[0].getType(), outputs[0].getType(),
                                            "input", "output")))
    return brenvo::failure();
  // Unranked data stops here with success, before the block size is checked.
  auto data = dyn_cast<RankedTensorType>(inputs[0].getType());
  if (!data)
    return brenvo::success();

  // A signed 64-bit block size keeps the % and / below in the same type as the extents. Past the
  // next branch it is 1 for a single input and 32 for data with scale.
  const int64_t bs = static_cast<int64_t>(getBlockSize());
  if (n == 1) {
    if (bs != 1)
      return emitOpError("expect block size to be 1, got ") << static_cast<uint32_t>(bs);
  } else {
    if (bs != 32)
      return emitOpError("expect block size to be 32, got ") << static_cast<uint32_t>(bs);
    // Unranked types yield false, so only a known rank of 0 is rejected. For the data this
    // guarantees r >= 1, which the r - 1 index below needs.
    auto isRank0 = [](Type type) {
      auto ranked = dyn_cast<RankedTensorType>(type);
      return ranked && ranked.getRank() == 0;
    };
    if (isRank0(inputs[0].getType()) || isRank0(inputs[1].getType()))
      return emitOpError("requires all input shapes have a rank greater than 0");
    if (isRank0(outputs[0].getType()) || isRank0(outputs[1].getType()))
      return emitOpError("requires all result shapes have a rank greater than 0");
    if (brenvo::failed(verifySameElementTypes(*this, inputs[1].getType(), outputs[1].getType(),
                                              "input", "output")))
      return brenvo::failure();
    if (auto scale = dyn_cast<RankedTensorType>(inputs[1].getType())) {
      if (scale.getRank() != data.getRank())
        return emitOpError("input shapes do not have same rank");
      const int64_t r = data.getRank();
      // Data and scale must agree on all leading dimensions; the last one is left out because one
      // scale entry covers a whole block there.
      for (int64_t i = 0; i + 1 < r; ++i) {
        int64_t a = data.getDimSize(i), b = scale.getDimSize(i);
        if (!ShapedType::isDynamic(a) && !ShapedType::isDynamic(b) && a != b)
          return emitOpError("input shapes for data and scale do not match on dimension ") << i;
      }
      int64_t last = data.getDimSize(r - 1);
      if (!ShapedType::isDynamic(last)) {
        // A last extent of 64 holds two blocks, so the scale's last extent must be 2. An extent of
        // 70 leaves a remainder of 6 and is rejected.
        if (last % bs != 0)
          return emitOpError("expect last dimension of input_data (")
                 << last << ") to be divisible by block_size (" << bs << ")";
        int64_t scaleLast = scale.getDimSize(r - 1);
        if (!ShapedType::isDynamic(scaleLast) && scaleLast != last / bs)
          return emitOpError("expect last dimension of scale_data (")
                 << scaleLast << ") to be " << last << "/" << bs;
      }
    }
  }

  std::optional<SmallVector<int64_t, 6>> values = readShapeValues(getShape());
  if (!values)
    return brenvo::success();
  const int64_t m = static_cast<int64_t>(values->size());
  if (n == 2) {
    // This must come before values->back(), which is invalid on an empty list.
    if (m < 1)
      return emitOpError("requires new shape to have a rank greater than 0");
    int64_t v = values->back();
    if (!ShapedType::isDynamic(v) && v % bs != 0)
      return emitOpError("expect last dimension of new shape (")
             << v << ") to be divisible by block_size (" << bs << ")";
  }

  auto out = dyn_cast<RankedTensorType>(outputs[0].getType());
  if (!out)
    return brenvo::success();
  // The rank check makes one index valid for both the new shape and the result in the loop below.
  if (out.getRank() != m)
    return emitOpError("result does not match new shape rank");
  for (int64_t i = 0; i < m; ++i) {
    int64_t v = (*values)[i], d = out.getDimSize(i);
    if (!ShapedType::isDynamic(v) && !ShapedType::isDynamic(d) && v != d)
      return emitOpError("result shape is inconsistent with new shape");
  }

  if (outputs.size() == 2) {
    if (auto outScale = dyn_cast<RankedTensorType>(outputs[1].getType())) {
      if (outScale.getRank() != m)
        return emitOpError("result scale does not match new shape rank");
      // An unknown last value leaves the scale's extents unknown too.
      int64_t last = values->back();
      if (last != -1 && !ShapedType::isDynamic(last)) {
        // The expected scale shape is the new shape with its last value divided by the block size:
        // [4, 96] gives [4, 3]. The division is exact because the remainder was checked above.
        SmallVector<int64_t, 6> scaleShape(*values);
        scaleShape.back() = last / bs;
        for (int64_t i = 0; i < m; ++i) {
          int64_t v = scaleShape[i], d = outScale.getDimSize(i);
          if (!ShapedType::isDynamic(v) && !ShapedType::isDynamic(d) && v != d)
            return emitOpError("result scale shape is inconsistent with new shape");
        }
      }
    }
  }

  // Only the data tensor's elements are counted. Input and result counts are compared directly
  // when both are known, and the new shape is then checked as in ReshapeOp::verify().
  std::optional<int64_t> elements = staticElementCount(inputs[0].getType());
  if (!elements)
    return brenvo::success();
  const int64_t resultElements = staticElementCount(outputs[0].getType()).value_or(-1);
  if (resultElements >= 0 && resultElements != *elements)
    return emitOpError("cannot reshape ") << *elements << " elements into " << resultElements;
  return verifyElementCountAgainst(*this, *elements, *values);
}

//===- tosa.reverse --------------------------------------------------------===//

LogicalResult ReverseOp::verify() {
  // A negative axis is rejected even for an unranked input, since no rank could make it valid; the
  // upper bound has to wait for a known rank.
  const int32_t axis = static_cast<int32_t>(getAxis());
  if (axis < 0)
    return emitOpError("expected non-negative reverse axis");
  auto ranked = dyn_cast<RankedTensorType>(getInput1().getType());
  if (!ranked)
    return brenvo::success();
  // A rank-3 input accepts axes 0 to 2, so axis 3 is rejected.
  if (axis >= ranked.getRank())
    return emitOpError("expect input tensor rank (")
           << ranked.getRank() << ") to be larger than reverse axis (" << axis << ")";
  return brenvo::success();
}

//===- tosa.slice ----------------------------------------------------------===//

LogicalResult SliceOp::verify() {
  // Start and size are checked separately first, then size against the output, and last start plus
  // size against the input. The values of either operand may be unknown without stopping the rank
  // checks.
  Type inputType = getInput1().getType();
  Type outputType = getOutput().getType();
  if (brenvo::failed(verifySameElementTypes(*this, inputType, outputType, "input", "output")))
    return brenvo::failure();
  auto inRanked = dyn_cast<RankedTensorType>(inputType);
  auto outRanked = dyn_cast<RankedTensorType>(outputType);
  if (inRanked) {
    const int64_t rank = inRanked.getRank();
    if (outRanked && outRanked.getRank() != rank)
      return emitOpError("expect input1 and output to have the same ranks, got ")
             << rank << " and " << outRanked.getRank();
    // shapeRank gives an optional, and an empty optional never equals a rank, so for a ranked
    // input an operand of unknown length is reported as an error as well.
    if (shapeRank(getStart().getType()) != rank)
      return emitOpError("length of start is not equal to rank of input shape");
    if (shapeRank(getSize().getType()) != rank)
      return emitOpError("length of size is not equal to rank of input shape");
  }

  // Unreadable starts become an empty list, which passes the test below and later switches off the
  // bounds check. The sizes are still checked in that case.
  SmallVector<int64_t, 6> starts = readShapeValues(getStart()).value_or(SmallVector<int64_t, 6>());
  if (brenvo::any_of(starts, [](int64_t v) { return v < -1; })) {
    // The diagnostic is held in a variable because printValues appends to it by reference;
    // returning it then converts it to a failure.
    InFlightDiagnostic diag = emitOpError("start values must be non-negative, got [");
    printValues(diag, starts);
    diag << "]";
    return diag;
  }
  std::optional<SmallVector<int64_t, 6>> sizes = readShapeValues(getSize());
  if (!sizes)
    return brenvo::success();
  // Zero is refused for sizes, while a start of 0 is valid. A -1 passes in both lists and marks a
  // value that is not known.
  if (brenvo::any_of(*sizes, [](int64_t v) { return v == 0 || v < -1; })) {
    InFlightDiagnostic diag = emitOpError("size values must be > 0, got [");
    printValues(diag, *sizes);
    diag << "]";
    return diag;
  }
  // A single -1 among the sizes turns off the comparison with the whole output shape, not just
  // with that dimension.
  if (outRanked && !brenvo::is_contained(*sizes, -1) &&
      brenvo::failed(verifyCompatibleShape(outRanked.getShape(), *sizes))) {
    InFlightDiagnostic diag = emitOpError("expected output shape to match size values, got ");
    diag << outputType << " vs [";
    printValues(diag, *sizes);
    diag << "]";
    return diag;
  }
  if (inRanked && !starts.empty()) {
    // The smallest of the three lengths bounds the loop, so that no list is read past its end even
    // if the constants differ in length.
    size_t count = std::min({starts.size(), sizes->size(), size_t(inRanked.getRank())});
    for (size_t i = 0; i < count; ++i) {
      int64_t start = starts[i], size = (*sizes)[i], dim = inRanked.getDimSize(i);
      if (start == -1 || size == -1 || ShapedType::isDynamic(dim))
        continue;
      // On an extent of 4, start 1 with size 3 ends at 4 and fits, while start 2 with size 3 ends
      // at 5 and fails. Unlike in concat and pad, overflow is an error here, because an end beyond
      // 64 bits exceeds every possible extent.
      std::optional<int64_t> end = checkedAdd(start, size);
      if (!end || *end > dim)
        return emitOpError("start + size must be less than or equal to input dimension size, "
                           "got start=")
               << start << ", size=" << size << " vs input dim size=" << dim << " at dimension "
               << i;
    }
  }
  return brenvo::success();
}

//===- tosa.tile -----------------------------------------------------------===//

LogicalResult TileOp::getConstantMultiples(SmallVector<int64_t, 6> &multiples) {
  // Failure here only means that the multiples are not a constant; no diagnostic is emitted, and
  // verify() treats it as nothing more to check. The output argument is left untouched in that
  // case.
  auto attr = matchConstant<DenseIntElementsAttr>(getMultiples());
  if (!attr)
    return brenvo::failure();
  multiples = readInt64s(attr);
  return brenvo::success();
}

// The rank checks need only the type of the multiples operand and so run even when its values are
// unknown. The values are examined last.
LogicalResult TileOp::verify() {
  Type inputType = getInput1().getType();
  Type outputType = getOutput().getType();
  if (brenvo::failed(verifySameElementTypes(*this, inputType, outputType, "input", "output")))
    return brenvo::failure();
  // An unknown length is read as 0, so it matches only tensors of rank 0.
  const int64_t m = shapeRank(getMultiples().getType()).value_or(0);
  auto inRanked = dyn_cast<RankedTensorType>(inputType);
  auto outRanked = dyn_cast<RankedTensorType>(outputType);
  if (inRanked) {
    if (inRanked.getRank() != m)
      return emitOpError("expect 'multiples' to have rank ")
             << inRanked.getRank() << " but got " << m << ".";
    // The input rank already equals m here, so matching it also ties the output rank to the
    // multiples. The else branch covers an output that is ranked while the input is not.
    if (outRanked &&
        brenvo::failed(verifyRanksMatch(getOperation(), inRanked, outRanked, "input", "output")))
      return brenvo::failure();
  } else if (outRanked && outRanked.getRank() != m) {
    return emitOpError("expect 'multiples' array to have length ")
           << outRanked.getRank() << " but got " << m << ".";
  }
  SmallVector<int64_t, 6> multiples;
  if (brenvo::failed(getConstantMultiples(multiples)))
    return brenvo::success();
  if (brenvo::any_of(multiples, [](int64_t v) { return v == 0 || v < -1; }))
    return emitOpError("expect element of 'multiples' to be positive integer or -1.");
  return brenvo::success();
}

//===- tosa.transpose ------------------------------------------------------===//

LogicalResult TransposeOp::verify() {
  // The answer depends on the two types and the permutation alone.
  static constexpr char tag = 0;
  // The checks sit in a lambda so that they can be handed to the helper at the end. It must keep
  // to what the types and the permutation determine; reading other state of the op would break the
  // condition stated above.
  auto check = [&]() -> LogicalResult {
    Type inputType = getInput1().getType();
    Type outputType = getOutput().getType();
    if (brenvo::failed(verifySameElementTypes(*this, inputType, outputType, "input", "output")))
      return brenvo::failure();
    brenvo::ArrayRef<int32_t> perms = getPerms();
    const int64_t p = static_cast<int64_t>(perms.size());
    auto inRanked = dyn_cast<RankedTensorType>(inputType);
    auto outRanked = dyn_cast<RankedTensorType>(outputType);
    // Either ranked side is enough to check the permutation's length, so each is compared with p
    // on its own.
    if (inRanked && inRanked.getRank() != p)
      return emitOpError("expected perms attribute to have size ")
             << inRanked.getRank() << " (input rank) but got size " << p;
    if (inRanked && outRanked && inRanked.getRank() != outRanked.getRank())
      return emitOpError("expected input tensor rank to equal result tensor rank");
    if (outRanked && outRanked.getRank() != p)
      return emitOpError("expected perms attribute to have size ")
             << outRanked.getRank() << " (output rank) but got size " << p;

    // The range tests must precede seen[entry] to keep the index valid. With p entries, all in
    // range and none repeated, each index from 0 to p - 1 occurs exactly once; [0, 2, 2] fails at
    // its third entry.
    SmallVector<bool, 6> seen(perms.size(), false);
    for (int32_t entry : perms) {
      if (entry < 0 || entry >= p || seen[entry])
        return emitOpError("expected valid permutation indices");
      seen[entry] = true;
    }

    // A transpose only moves elements, so two known counts must be equal. This runs before the
    // extents are compared and takes precedence in the reported error.
    std::optional<int64_t> inElements = staticElementCount(inputType);
    std::optional<int64_t> outElements = staticElementCount(outputType);
    if (inElements && outElements && *inElements != *outElements)
      return emitOpError("expected input1 and output to have same numbers of elements, got ")
             << *inElements << " and " << *outElements;
    if (inRanked && outRanked) {
      for (int64_t i = 0; i < outRanked.getRank(); ++i) {
        // Output dimension i takes its extent from input dimension perms[i]: a 2x3x4 input with
        // perms [2, 0, 1] gives 4x2x3. The index is valid because the entries were checked above
        // and the input rank equals p.
        int64_t a = inRanked.getDimSize(perms[i]);
        int64_t b = outRanked.getDimSize(i);
        if (!ShapedType::isDynamic(a) && !ShapedType::isDynamic(b) && a != b)
          return emitOpError("expected output tensor dim ")
                 << i << " to match "
                 << "input dim " << perms[i] << " with value of " << a;
      }
    }
    return brenvo::success();
  };
  // The address of tag belongs to this function alone and so identifies this check. The
  // permutation is passed along as an opaque pointer because the result depends on it as well as
  // on the types.
  return ozrel::detail::checkUnaryOncePerVerification(
      &tag, getOperation(), getPermsAttr().getAsOpaquePointer(), nullptr, check);
}
