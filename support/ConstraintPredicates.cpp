/*
 * Decides whether a type meets an operand or result constraint. Element predicates such as
 * isNumber judge a single element type; the container tests take them as ElementPred, unwrap a
 * tensor or vector and apply them to what it holds. The functions keep no state and report a
 * mismatch as plain false.
 */
#include "support/ConstraintPredicates.h"

#include "ozrel/Dialect/Quant/QuantTypes.h"
#include "ozrel/IR/BuiltinTypes.h"
#include "tosa/TosaTypes.h"

namespace ozrel::tosa::constraints {

// Explicitly signed integers fail: i8 and ui8 pass, si8 does not.
bool isSignlessOrUnsignedInt(Type type) {
  return type.isSignlessInteger() || type.isUnsignedInteger();
}

bool isFloat(Type type) {
  return isa<FloatType>(type);
}

bool isNumber(Type type) {
  if (isSignlessOrUnsignedInt(type) || isFloat(type) || isa<mxint8Type>(type))
    return true;
  // A quantized type is judged by its storage width, so 8 bits pass and 7 do not.
  if (auto quant = dyn_cast<quant::QuantizedType>(type)) {
    unsigned width = quant.getStorageTypeIntegralWidth();
    return width == 4 || width == 8 || width == 16 || width == 32;
  }
  return false;
}

bool isIntOrFloat(Type type) {
  return isSignlessOrUnsignedInt(type) || isFloat(type);
}

bool isMxNumber(Type type) {
  return isa<mxint8Type, Float6E3M2FNType, Float6E2M3FNType, Float4E2M1FNType, Float8E4M3FNType,
             Float8E5M2Type>(type);
}

bool isMxScale(Type type) {
  return isa<Float8E8M0FNUType>(type);
}

namespace {
// A ranked shape without a dimension of size 0 (dynamic sizes are not 0).
bool hasNoZeroDim(ArrayRef<int64_t> shape) {
  // An empty shape passes, as there is no size to reject; [2, 0] fails.
  for (int64_t dim : shape)
    if (dim == 0)
      return false;
  return true;
}

// A rank of 0 or more must match exactly, while a negative one selects a RankTest. Rank 0
// therefore asks for the shape [], not the scalar tensor's [1].
bool passesRankTest(ArrayRef<int64_t> shape, int rank) {
  if (rank >= 0)
    return static_cast<int64_t>(shape.size()) == rank;
  if (rank == static_cast<int>(RankTest::AtLeastOne))
    return !shape.empty();
  // The scalar tensor is exactly the shape [1]; a dynamic size is not 1.
  return shape.size() == 1 && shape[0] == 1;
}
} // namespace

bool isTensorOf(Type type, ElementPred elem) {
  if (auto unranked = dyn_cast<UnrankedTensorType>(type))
    return elem(unranked.getElementType());
  if (auto ranked = dyn_cast<RankedTensorType>(type))
    return hasNoZeroDim(ranked.getShape()) && elem(ranked.getElementType());
  return false;
}

// An unranked tensor skips the shape and rank tests and has its own element predicate. With rank
// 4, tensor<2x3xf32> fails because 2 is not 4, while tensor<*xf32> depends on `unrankedElem`
// alone.
bool isRankedTensorOf(Type type, ElementPred unrankedElem, ElementPred rankedElem, int rank) {
  if (auto unranked = dyn_cast<UnrankedTensorType>(type))
    return unrankedElem(unranked.getElementType());
  if (auto ranked = dyn_cast<RankedTensorType>(type))
    return hasNoZeroDim(ranked.getShape()) && passesRankTest(ranked.getShape(), rank) &&
           rankedElem(ranked.getElementType());
  return false;
}

// RankTest values must stay negative, or the cast would turn them into exact ranks.
bool isRankedTensorOf(Type type, ElementPred unrankedElem, ElementPred rankedElem, RankTest rank) {
  return isRankedTensorOf(type, unrankedElem, rankedElem, static_cast<int>(rank));
}

bool isRank1TensorOf(Type type, ElementPred elem) {
  auto ranked = dyn_cast<RankedTensorType>(type);
  return ranked && ranked.getRank() == 1 && elem(ranked.getElementType());
}

// A bare integer is handed to `elem` itself; other scalars reach isTensorOf and fail.
bool isIntegerLike(Type type, ElementPred elem) {
  if (isa<IntegerType>(type))
    return elem(type);
  if (auto vector = dyn_cast<VectorType>(type))
    return elem(vector.getElementType());
  return isTensorOf(type, elem);
}

// A negative rank accepts a shape type of any rank.
bool isShape(Type type, int rank) {
  auto shape = dyn_cast<shapeType>(type);
  return shape && (rank < 0 || shape.getRank() == rank);
}

bool haveSameShape(Type lhs, Type rhs) {
  auto lhsShaped = dyn_cast<ShapedType>(lhs);
  auto rhsShaped = dyn_cast<ShapedType>(rhs);
  // A type that is not shaped counts as ranked with shape [], so f32 matches tensor<f32> but not
  // tensor<1xf32>.
  bool lhsRanked = !lhsShaped || lhsShaped.hasRank();
  bool rhsRanked = !rhsShaped || rhsShaped.hasRank();
  if (lhsRanked != rhsRanked)
    return false;
  // Two unranked types count as the same shape; one unranked and one ranked do not.
  if (!lhsRanked)
    return true;
  ArrayRef<int64_t> lhsShape = lhsShaped ? lhsShaped.getShape() : ArrayRef<int64_t>();
  ArrayRef<int64_t> rhsShape = rhsShaped ? rhsShaped.getShape() : ArrayRef<int64_t>();
  return lhsShape == rhsShape;
}

} // namespace ozrel::tosa::constraints
