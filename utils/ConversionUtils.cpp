// Helpers for building and reading tosa IR.

#include "tosa/ConversionUtils.h"

#include "brenvo/APInt.h"
#include "ozrel/Dialect/Arith/ArithOps.h"
#include "ozrel/Rewrite/Matchers.h"
#include "ozrel/Rewrite/PatternMatch.h"
#include "tosa/TosaOps.h"
#include "tosa/TosaTypes.h"

#include <algorithm>

namespace ozrel {
namespace tosa {

using brenvo::APInt;

namespace {
/// A rank-1 index tensor attribute of `values`.
DenseIntElementsAttr getIndexTensorAttr(OZRELContext *ctx, brenvo::ArrayRef<int64_t> values) {
  auto type = RankedTensorType::get({static_cast<int64_t>(values.size())}, IndexType::get(ctx));
  return DenseIntElementsAttr(DenseElementsAttr::get(type, values));
}
} // namespace

// The shape type's rank and the length of the values attribute both come from the converted
// vector, so the two cannot disagree. An empty shape gives rank 0 with an empty index tensor.
Value getTosaConstShape(ImplicitLocOpBuilder &builder, brenvo::ArrayRef<int64_t> shape) {
  brenvo::SmallVector<int64_t, 6> values = convertFromOzrelShape(shape);
  OZRELContext *ctx = builder.getContext();
  auto type = shapeType::get(ctx, static_cast<int>(values.size()));
  auto op = builder.create<ConstShapeOp>(Type(type), getIndexTensorAttr(ctx, values));
  return op.getResult();
}

Value getTosaConstShape(PatternRewriter &rewriter, Location loc, brenvo::ArrayRef<int64_t> shape) {
  ImplicitLocOpBuilder builder(loc, rewriter);
  return getTosaConstShape(builder, shape);
}

// Swaps the dynamic-size marker for -1 and copies static sizes as they are, so {2, dynamic, 3}
// becomes {2, -1, 3}. Order and length are kept.
brenvo::SmallVector<int64_t, 6> convertFromOzrelShape(brenvo::ArrayRef<int64_t> shape) {
  brenvo::SmallVector<int64_t, 6> result;
  result.reserve(shape.size());
  for (int64_t size : shape)
    result.push_back(ShapedType::isDynamic(size) ? -1 : size);
  return result;
}

// Values are appended without clearing result, so a caller that reuses a vector must empty it
// first. Each failure is returned before the first append and leaves result as it was.
brenvo::LogicalResult getConstShapeValues(Operation *op, brenvo::SmallVector<int64_t, 6> &result) {
  if (!op)
    return brenvo::failure();
  auto constShape = dyn_cast<ConstShapeOp>(op);
  if (!constShape)
    return brenvo::failure();
  Attribute values = constShape.getValuesAttr();
  if (!values)
    values = op->getAttr("values");
  // An unverified operation may hold no integers; there is nothing to read.
  auto elements = dyn_cast_or_null<DenseIntElementsAttr>(values);
  if (!elements)
    return brenvo::failure();
  for (int64_t value : elements.getValues<int64_t>())
    result.push_back(value);
  return brenvo::success();
}

// The rank matters only for a splat, which is expanded to that many copies: splat 2 with rank 3
// gives {2, 2, 2}. A non-splat attribute yields its own elements whatever the rank. An attribute
// that holds no integers gives an empty vector.
brenvo::SmallVector<int64_t, 6> convertFromIntAttr(const DenseElementsAttr &attr, int rank) {
  brenvo::SmallVector<int64_t, 6> result;
  auto ints = dyn_cast_or_null<DenseIntElementsAttr>(Attribute(attr));
  if (!ints)
    return result;
  // getSExtValue needs a value that fits 64 bits, so narrower values are sign-extended and wider
  // ones cut to their low 64 bits. An 8-bit 0xFF therefore reads as -1. Zero-width values are
  // answered with 0 before any extension.
  auto toInt64 = [](const APInt &v) { return v.getBitWidth() == 0 ? 0 : v.sextOrTrunc(64).getSExtValue(); };
  if (ints.isSplat()) {
    int64_t value = toInt64(ints.getSplatValue<APInt>());
    for (int i = 0; i < rank; ++i)
      result.push_back(value);
    return result;
  }
  for (const APInt &value : ints.getValues<APInt>())
    result.push_back(toInt64(value));
  return result;
}

// Gives the lower-ranked value leading ones through a reshape and writes the result back into the
// caller's variable; the higher-ranked value is untouched. Shapes 2x3x4 and 4 leave the second as
// 1x1x4. The checks come before any operation is built, so a failure changes neither the inputs
// nor the IR. Equal ranks succeed at once, without comparing sizes.
brenvo::LogicalResult EqualizeRanks(ImplicitLocOpBuilder &builder, Value &input1,
                                    Value &input2) {
  auto type1 = dyn_cast_or_null<RankedTensorType>(input1 ? input1.getType() : Type());
  auto type2 = dyn_cast_or_null<RankedTensorType>(input2 ? input2.getType() : Type());
  if (!type1 || !type2)
    return brenvo::failure();
  int64_t rank1 = type1.getRank();
  int64_t rank2 = type2.getRank();
  if (rank1 == rank2)
    return brenvo::success();

  bool firstIsHigher = rank1 > rank2;
  // This must be a reference: the assignment after the reshape goes through it to replace input1
  // or input2 for the caller.
  Value &lower = firstIsHigher ? input2 : input1;
  RankedTensorType higherType = firstIsHigher ? type1 : type2;
  RankedTensorType lowerType = firstIsHigher ? type2 : type1;
  brenvo::ArrayRef<int64_t> higherShape = higherType.getShape();
  brenvo::ArrayRef<int64_t> lowerShape = lowerType.getShape();

  // Starting from all ones means that positions the loop below does not reach are already the
  // padding.
  brenvo::SmallVector<int64_t, 6> reshaped(higherShape.size(), 1);
  for (size_t i = 0; i < lowerShape.size(); ++i) {
    // Both shapes are walked from the last dimension backwards, so they line up on the right.
    size_t lowerIndex = lowerShape.size() - 1 - i;
    size_t higherIndex = higherShape.size() - 1 - i;
    int64_t lowerSize = lowerShape[lowerIndex];
    int64_t higherSize = higherShape[higherIndex];
    // Only two static sizes other than 1 can prove a mismatch. 5 against 3 fails, while 1 against
    // 3 or dynamic against 3 passes.
    bool lowerFixed = !ShapedType::isDynamic(lowerSize) && lowerSize != 1;
    bool higherFixed = !ShapedType::isDynamic(higherSize) && higherSize != 1;
    if (lowerFixed && higherFixed && lowerSize != higherSize)
      return brenvo::failure();
    // The lower value keeps its own size here, even a 1 facing a 3, because a reshape cannot
    // change the number of elements.
    reshaped[higherIndex] = lowerSize;
  }

  // The result type keeps the dynamic marker, while the shape constant built next carries -1 in
  // the same position.
  auto newType = RankedTensorType::get(reshaped, lowerType.getElementType());
  Value shapeValue = getTosaConstShape(builder, reshaped);
  // Built by name so this needs nothing of the reshape class but its operand order.
  OperationState state(builder.getLoc(), "tosa.reshape");
  state.addOperands({lower, shapeValue});
  state.addTypes({Type(newType)});
  Operation *reshape = builder.create(state);
  lower = reshape->getResult(0);
  return brenvo::success();
}

brenvo::LogicalResult EqualizeRanks(PatternRewriter &rewriter, Location loc, Value &input1,
                                    Value &input2) {
  ImplicitLocOpBuilder builder(loc, rewriter);
  return EqualizeRanks(builder, input1, input2);
}

brenvo::SmallVector<utils::IteratorType, 12> getNParallelLoopsAttrs(unsigned nParallelLoops) {
  return brenvo::SmallVector<utils::IteratorType, 12>(nParallelLoops,
                                                      utils::IteratorType::parallel);
}

// Drops null values and keeps the rest in order, so positions in the result may differ from those
// in the input.
brenvo::SmallVector<Value, 6> condenseValues(const brenvo::SmallVector<Value, 6> &values) {
  brenvo::SmallVector<Value, 6> result;
  for (Value value : values)
    if (value)
      result.push_back(value);
  return result;
}

// The lower bound is applied last and wins if the bounds cross: arg 5, min 10, max 0 gives 10.
Value clampFloatHelper(Location loc, Value arg, Value min, Value max, OpBuilder &builder) {
  Value upper = builder.create<arith::MinimumFOp>(loc, arg, max).getResult();
  return builder.create<arith::MaximumFOp>(loc, upper, min).getResult();
}

// Here the upper bound is applied last, so arg 5, min 10, max 0 gives 0, unlike the float helper.
Value clampIntHelper(Location loc, Value arg, Value min, Value max, OpBuilder &builder,
                     bool isUnsigned) {
  // The same bits order differently by signedness: 8-bit 0xFF is 255 unsigned but -1 signed, so
  // each case needs its own operations.
  if (isUnsigned) {
    Value lower = builder.create<arith::MaxUIOp>(loc, min, arg).getResult();
    return builder.create<arith::MinUIOp>(loc, max, lower).getResult();
  }
  Value lower = builder.create<arith::MaxSIOp>(loc, min, arg).getResult();
  return builder.create<arith::MinSIOp>(loc, max, lower).getResult();
}

bool validIntegerRange(IntegerType type, int64_t value) {
  unsigned width = type.getWidth();
  // 64 bits and wider hold every 64-bit value of either kind.
  if (width >= 64)
    return true;
  if (width == 0)
    return value == 0;
  // The cast turns a negative value into one far above the limit, so one comparison rejects both
  // ends. For 8 bits the limit is 255, and -1 becomes 2^64 - 1. Width 0 has already returned,
  // which keeps the shift below 64.
  if (type.isUnsigned())
    return static_cast<uint64_t>(value) <= (~uint64_t(0) >> (64 - width));
  // Signless types take this signed path too. Width 8 gives -128 to 127, and width 1 gives -1 to
  // 0.
  int64_t maxValue = static_cast<int64_t>((uint64_t(1) << (width - 1)) - 1);
  int64_t minValue = -maxValue - 1;
  return value >= minValue && value <= maxValue;
}

// Treats each run of last-dimension length as one group and looks for repeats inside it only. [[0,
// 2], [0, 1]] is unique although 0 appears in both rows; [[0, 2], [1, 1]] is not.
bool hasUniqueConstantScatterIndices(ShapedType indicesType, DenseIntElementsAttr indices) {
  if (!indicesType || !indices || !indicesType.hasRank() || indicesType.getRank() < 1)
    return true;
  int64_t groupSize = indicesType.getShape().back();
  // Without a usable group size there are no groups to compare.
  if (ShapedType::isDynamic(groupSize) || groupSize <= 0)
    return true;
  int64_t count = indices.getNumElements();
  auto values = indices.getValues<APInt>();
  brenvo::SmallVector<APInt, 8> group;
  for (int64_t start = 0; start < count; start += groupSize) {
    int64_t end = std::min(count, start + groupSize);
    group.clear();
    for (int64_t i = start; i < end; ++i)
      group.push_back(values[static_cast<size_t>(i)]);
    // Sorting puts equal indices side by side, so comparing neighbours is enough.
    std::sort(group.begin(), group.end(),
              [](const APInt &a, const APInt &b) { return a.slt(b); });
    for (size_t i = 1; i < group.size(); ++i)
      if (group[i - 1] == group[i])
        return false;
  }
  return true;
}

// Accepts a constant of whatever shape as long as it holds exactly one integer element; otherwise
// it fails.
template <>
brenvo::FailureOr<int> getConstantScalarIntValue<int>(Value val) {
  ElementsAttr elements;
  if (!val || !matchPattern(val, m_Constant(&elements)))
    return brenvo::failure();
  Type elemType = elements.getElementType();
  if (!isa<IntegerType>(elemType) || elements.getNumElements() != 1)
    return brenvo::failure();
  return elements.getSplatValue<int32_t>();
}

} // namespace tosa
} // namespace ozrel
