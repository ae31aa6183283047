// The own verifiers of tosa.dim, tosa.concat_shape and tosa.slice_shape. They
// run after the generated invariants, so every shape operand and result is
// already known to be a shapeType.
#include "ozrel/IR/BuiltinAttributes.h"
#include "ozrel/Rewrite/Matchers.h"
#include "tosa/TosaOps.h"
#include "tosa/TosaTypes.h"

using namespace ozrel;
using namespace ozrel::tosa;
using brenvo::LogicalResult;

namespace {
/// The rank of a value of shape type.
int64_t shapeRank(Value value) {
  return cast<shapeType>(value.getType()).getRank();
}

/// The first element of a constant integer tensor, as a signed 32-bit value.
std::optional<int64_t> getConstantValue(Value value) {
  DenseIntElementsAttr attr;
  if (!matchPattern(value, m_Constant(&attr)) || attr.getNumElements() < 1)
    return std::nullopt;
  return static_cast<int32_t>(attr.getSplatValue<brenvo::APInt>().getSExtValue());
}
} // namespace

LogicalResult DimOp::verify() {
  int64_t resultRank = shapeRank(getOutput());
  if (resultRank != 1)
    return emitOpError("expect output shape type to contain one element, got ")
           << getOutput().getType();
  auto inputType = dyn_cast<ShapedType>(getInput().getType());
  if (!inputType || !inputType.hasRank())
    return brenvo::success();
  int64_t rank = static_cast<int64_t>(inputType.getShape().size());
  int64_t axis = getAxisAttr().getInt();
  if (axis >= 0 && axis < rank)
    return brenvo::success();
  return emitOpError("expect axis to be in the range [0, ") << rank << "), got " << axis;
}

LogicalResult ConcatShapeOp::verify() {
  OperandRange inputs = getInput();
  if (inputs.empty())
    return emitOpError("requires at least one input shape");
  int64_t sum = 0;
  for (Value input : inputs) {
    int64_t rank = shapeRank(input);
    if (rank == 0)
      return emitOpError("requires all inputs shapes have a rank greater than 0");
    sum += rank;
  }
  int64_t resultRank = shapeRank(getOutput());
  if (sum != resultRank)
    return emitOpError(
               "requires output shape rank to be equal to the sum of the input shape ranks (")
           << sum << "), got " << resultRank;
  return brenvo::success();
}

LogicalResult SliceShapeOp::verify() {
  std::optional<int64_t> start = getConstantValue(getStart());
  if (start && *start < 0)
    return emitOpError("expected non-negative start index, got ") << *start;
  std::optional<int64_t> size = getConstantValue(getSize());
  if (!size)
    return brenvo::success();
  if (*size <= 0)
    return emitOpError("expected positive size, got ") << *size;
  int64_t resultRank = shapeRank(getOutput());
  if (resultRank != *size)
    return emitOpError("expected output type size to be equal to size attribute, got ")
           << resultRank << " vs " << *size;
  if (!start)
    return brenvo::success();
  int64_t inputRank = shapeRank(getInput());
  // 64-bit arithmetic: two 32-bit values never wrap here.
  int64_t end = *start + *size;
  if (end > inputRank)
    return emitOpError("expected start + size to be less than or equal to input shape rank (")
           << inputRank << "), got " << end;
  return brenvo::success();
}
