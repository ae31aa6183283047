// Constant folding of the shape operators. Shape values are read only from
// operands that tosa.const_shape produces; every fold yields index elements,
// which the dialect materialises as a new tosa.const_shape, so chains of
// shape operators fold one step at a time down to one constant.
#include "ShapeFolds.h"

#include "brenvo/SmallVector.h"
#include "ozrel/IR/BuiltinAttributes.h"
#include "ozrel/IR/BuiltinTypes.h"
#include "ozrel/Rewrite/Matchers.h"
#include "tosa/TosaOps.h"

using namespace ozrel;
using namespace ozrel::tosa;
using brenvo::APFloat;
using brenvo::APInt;

namespace ozrel {
namespace tosa {

// Truncating division plus a correction: the quotient gains one only when there is a remainder and
// truncation went down. Unsigned 7 / 2 gives 3 remainder 1, so the result is 4, while 6 / 2 stays
// 3.
std::optional<APInt> DivFoldAdaptor<true>::fold(const APInt &lhs, const APInt &rhs,
                                                bool isUnsigned) {
  if (lhs.getBitWidth() != rhs.getBitWidth() || rhs.isZero())
    return std::nullopt;
  // Built at the operands' width so that adding it keeps the result at that width.
  APInt one(lhs.getBitWidth(), 1);
  if (isUnsigned) {
    APInt quotient = lhs.udiv(rhs);
    return lhs.urem(rhs).isZero() ? quotient : quotient + one;
  }
  bool overflow = false;
  // The one signed quotient that does not fit is MIN / -1: in 8 bits, -128 / -1 would be 128.
  APInt quotient = lhs.sdiv_ov(rhs, overflow);
  if (overflow)
    return std::nullopt;
  if (lhs.srem(rhs).isZero())
    return quotient;
  // Truncation already rounded a negative quotient up.
  if (lhs.isNegative() != rhs.isNegative())
    return quotient;
  // Here the signs agree, so truncation went down: 7 / 2 and -7 / -2 both give 3 and become 4,
  // whereas -7 / 2 returned -3 above. The addition cannot overflow, since a remainder implies a
  // divisor of magnitude two or more and so a quotient of at most half the range.
  return quotient + one;
}

std::optional<APInt> MulFoldAdaptor::fold(const APInt &lhs, const APInt &rhs, bool isUnsigned) {
  if (lhs.getBitWidth() != rhs.getBitWidth())
    return std::nullopt;
  if (lhs.isZero() || rhs.isZero())
    return APInt::getZero(lhs.getBitWidth());
  bool overflow = false;
  // The flag decides which range counts: in 8 bits, 16 * 8 = 128 folds as unsigned but declines as
  // signed, and 16 * 16 declines either way.
  APInt product = isUnsigned ? lhs.umul_ov(rhs, overflow) : lhs.smul_ov(rhs, overflow);
  if (overflow)
    return std::nullopt;
  return product;
}

// The status of the multiplication is dropped, so this overload gives a value even when the
// product is inexact or overflows; an f32 overflow folds to infinity.
std::optional<APFloat> MulFoldAdaptor::fold(const APFloat &lhs, const APFloat &rhs) {
  APFloat result = lhs;
  (void)result.multiply(rhs, APFloat::rmNearestTiesToEven);
  return result;
}

template <bool RoundUp>
std::optional<APInt> ShapeDivFoldAdaptor<RoundUp>::fold(const APInt &lhs, const APInt &rhs,
                                                        bool isUnsigned) {
  // The sign tests read the values as signed whatever the flag says.
  if (lhs.isNegative() || rhs.isNegative() || rhs.isZero())
    return std::nullopt;
  // With both sign bits clear, signed and unsigned division agree and MIN / -1 cannot occur. An
  // unsigned 8-bit 200 has its top bit set and has already declined.
  return DivFoldAdaptor<RoundUp>::fold(lhs, rhs, isUnsigned);
}

// The member is defined in this source file and only declared in the header, so other translation
// units can link against it only through these two instantiations.
template struct ShapeDivFoldAdaptor<true>;
template struct ShapeDivFoldAdaptor<false>;

std::optional<APInt> ModFoldAdaptor::fold(const APInt &lhs, const APInt &rhs, bool isUnsigned) {
  if (lhs.getBitWidth() != rhs.getBitWidth())
    return std::nullopt;
  if (lhs.isNegative() || rhs.isNegative() || rhs.isZero())
    return std::nullopt;
  // Both values are non-negative here, so the two remainders are equal: 7 mod 3 is 1 whichever
  // branch runs.
  return isUnsigned ? lhs.urem(rhs) : lhs.srem(rhs);
}

std::optional<APFloat> ModFoldAdaptor::fold(const APFloat &lhs, const APFloat &rhs) {
  APFloat result = lhs;
  if (result.mod(rhs) != APFloat::opOK)
    return std::nullopt;
  return result;
}

std::optional<APInt> MaxFoldAdaptor::fold(const APInt &lhs, const APInt &rhs, bool) {
  if (lhs.getBitWidth() != rhs.getBitWidth())
    return std::nullopt;
  // The signedness flag is ignored: an 8-bit 0xFF counts as -1 and loses to 1. The strict
  // comparison keeps the first operand on a tie.
  return lhs.getSExtValue() < rhs.getSExtValue() ? rhs : lhs;
}

std::optional<APFloat> MaxFoldAdaptor::fold(const APFloat &lhs, const APFloat &rhs) {
  APFloat::cmpResult order = lhs.compare(rhs);
  // An unordered comparison falls through to the second operand, so the order matters with NaN:
  // (NaN, 1) gives 1, but (1, NaN) gives NaN. Zeros of opposite sign compare equal, so the first
  // one is kept.
  if (order == APFloat::cmpGreaterThan || order == APFloat::cmpEqual)
    return lhs;
  return rhs;
}

std::optional<APInt> MinFoldAdaptor::fold(const APInt &lhs, const APInt &rhs, bool) {
  if (lhs.getBitWidth() != rhs.getBitWidth())
    return std::nullopt;
  // Signed like the maximum, so an 8-bit 0xFF, read as -1, is below 1.
  return lhs.getSExtValue() > rhs.getSExtValue() ? rhs : lhs;
}

std::optional<APFloat> MinFoldAdaptor::fold(const APFloat &lhs, const APFloat &rhs) {
  APFloat::cmpResult order = lhs.compare(rhs);
  if (order == APFloat::cmpLessThan || order == APFloat::cmpEqual)
    return lhs;
  return rhs;
}

std::optional<APInt> Exp2FoldAdaptor::fold(const APInt &value, bool isUnsigned) {
  unsigned width = value.getBitWidth();
  // Must come before the signed test below, where width - 1 would wrap around for a width of zero.
  if (width == 0)
    return std::nullopt;
  if (isUnsigned) {
    // The active-bits test comes first so that the 64-bit read only sees values that fit. In 8
    // bits, exponent 7 gives 128 and 8 declines.
    if (value.getActiveBits() > 64 || value.getZExtValue() >= width)
      return std::nullopt;
    return APInt::getOneBitSet(width, static_cast<unsigned>(value.getZExtValue()));
  }
  // A signed value cannot hold 2^(w-1): that exponent declines like the
  // overflowing shape folds do.
  if (value.isNegative() || value.getActiveBits() > 64 || value.getZExtValue() >= width - 1)
    return std::nullopt;
  // In 8 bits the largest exponent to get here is 6, giving 64; 7 would set the sign bit.
  return APInt::getOneBitSet(width, static_cast<unsigned>(value.getZExtValue()));
}

std::optional<APInt> Log2CeilFoldAdaptor::fold(const APInt &value, bool) {
  if (value.isNegative() || value.isZero())
    return std::nullopt;
  APInt less = value - APInt(value.getBitWidth(), 1);
  // Subtracting one first keeps exact powers from rounding up: 8 becomes 7, which has three bits,
  // giving 3; 5 becomes 4, also three bits, giving 3; 1 becomes 0, giving 0.
  return APInt(value.getBitWidth(), less.getActiveBits());
}

std::optional<APInt> Log2FloorFoldAdaptor::fold(const APInt &value, bool) {
  if (value.isNegative() || value.isZero())
    return std::nullopt;
  // 5 and 4 both have three active bits and give 2; 8 has four and gives 3. Zero was declined
  // above because it has no set bit to locate.
  return APInt(value.getBitWidth(), value.getActiveBits() - 1);
}

} // namespace tosa
} // namespace ozrel

namespace {

/// The values of the tosa.const_shape that defines `value`, or null.
DenseIntElementsAttr getConstShapeValues(Value value) {
  // Any other producer leads to a null attribute, which the callers take as "cannot fold".
  auto producer = value.getDefiningOp<ConstShapeOp>();
  if (!producer)
    return {};
  return producer.getValuesAttr();
}

/// Element-by-element fold of two constant shape values.
template <typename Adaptor, typename Op>
OpFoldResult binaryFold(Op op) {
  DenseIntElementsAttr lhs = getConstShapeValues(op.getInput1());
  DenseIntElementsAttr rhs = getConstShapeValues(op.getInput2());
  // Both sides must be constant; identities such as x + 0 with an unknown x are not simplified
  // here.
  if (!lhs || !rhs)
    return {};
  // An unverified operation may pair values of unequal lengths; the folder
  // declines them rather than reading past the shorter one.
  return binaryFolder<Adaptor>(lhs, rhs, lhs.getType(), /*foldDenseValues=*/true);
}

/// Element-by-element fold of one constant shape value.
template <typename Adaptor, typename Op>
OpFoldResult unaryShapeFold(Op op) {
  DenseIntElementsAttr values = getConstShapeValues(op.getInput());
  if (!values)
    return {};
  ShapedType type = values.getType();
  if (!type.hasStaticShape())
    return {};
  if (values.isSplat())
    if (auto intType = dyn_cast<IntegerType>(type.getElementType())) {
      // An integer splat is folded once and the single result fills the whole type. Index
      // elements, splat or not, go through the loop below.
      std::optional<APInt> value =
          Adaptor::fold(values.getSplatValue<APInt>(), intType.isUnsigned());
      if (!value)
        return {};
      return DenseElementsAttr::get(type, *value);
    }
  if (!type.getElementType().isIntOrIndex())
    return {};
  brenvo::SmallVector<APInt, 8> results;
  results.reserve(static_cast<size_t>(values.getNumElements()));
  for (const APInt &element : values.getValues<APInt>()) {
    std::optional<APInt> value = Adaptor::fold(element, /*isUnsigned=*/false);
    // One declining element abandons the whole fold; no partly folded shape is produced.
    if (!value)
      return {};
    results.push_back(std::move(*value));
  }
  return DenseElementsAttr::get(type, brenvo::ArrayRef<APInt>(results));
}

/// A tensor<N x index> holding `values`.
DenseElementsAttr getIndexValues(OZRELContext *context, brenvo::ArrayRef<int64_t> values) {
  auto type = RankedTensorType::get({static_cast<int64_t>(values.size())}, IndexType::get(context));
  return DenseElementsAttr::get(type, values);
}

/// The single value of a constant one-element i32 tensor, or nothing.
std::optional<int32_t> getConstantScalar(Value value) {
  // Unlike the shape operands, this accepts a constant from any operation the matcher recognises,
  // not just tosa.const_shape.
  DenseIntElementsAttr attr;
  if (!matchPattern(value, m_Constant(&attr)) || attr.getNumElements() < 1)
    return std::nullopt;
  return static_cast<int32_t>(attr.getSplatValue<APInt>().getSExtValue());
}

} // namespace

namespace ozrel {
namespace tosa {

OpFoldResult concatShapeFold(ConcatShapeOp *op) {
  if (op->getOperation()->getNumOperands() == 0)
    return {};
  brenvo::SmallVector<int64_t, 64> values;
  for (Value input : op->getInput()) {
    DenseIntElementsAttr attr = getConstShapeValues(input);
    // A single non-constant input stops the fold, even if its neighbours could be joined.
    if (!attr)
      return {};
    for (const APInt &element : attr.getValues<APInt>())
      values.push_back(element.getSExtValue());
  }
  return getIndexValues(op->getContext(), values);
}

OpFoldResult sliceShapeFold(SliceShapeOp *op) {
  DenseIntElementsAttr input = getConstShapeValues(op->getInput());
  if (!input)
    return {};
  std::optional<int32_t> start = getConstantScalar(op->getStart());
  std::optional<int32_t> size = getConstantScalar(op->getSize());
  // The fold may meet an unverified operation, so it applies the verifier's limits on start and
  // size itself and declines quietly.
  if (!start || !size || *size <= 0 || *start < 0)
    return {};
  // Both values are non-negative 32-bit integers, so their unsigned sum is at most 4294967294 and
  // cannot wrap.
  uint64_t end =
      static_cast<uint64_t>(static_cast<uint32_t>(*start) + static_cast<uint32_t>(*size));
  if (static_cast<uint64_t>(input.getNumElements()) < end)
    return {};
  brenvo::SmallVector<int64_t, 8> values;
  values.reserve(static_cast<size_t>(input.getNumElements()));
  int64_t index = 0;
  for (const APInt &element : input.getValues<APInt>()) {
    // Keeps the half-open range from start to start + size: for [10, 20, 30, 40] with start 1 and
    // size 2, indices 1 and 2 pass and the result is [20, 30].
    if (index >= *start && index < *start + *size)
      values.push_back(element.getSExtValue());
    ++index;
  }
  return getIndexValues(op->getContext(), values);
}

} // namespace tosa
} // namespace ozrel

// The adaptor parameter stays unnamed because the constants are read through the operands'
// defining operations instead.
#define TOSA_BINARY_SHAPE_FOLD(OP, ADAPTOR)                                                        \
  OpFoldResult OP::fold(FoldAdaptor) {                                                             \
    return binaryFold<ADAPTOR>(*this);                                                             \
  }
TOSA_BINARY_SHAPE_FOLD(AddShapeOp, AddFoldAdaptor)
TOSA_BINARY_SHAPE_FOLD(SubShapeOp, SubFoldAdaptor)
TOSA_BINARY_SHAPE_FOLD(MulShapeOp, MulFoldAdaptor)
TOSA_BINARY_SHAPE_FOLD(DivCeilShapeOp, ShapeDivFoldAdaptor<true>)
TOSA_BINARY_SHAPE_FOLD(DivFloorShapeOp, ShapeDivFoldAdaptor<false>)
TOSA_BINARY_SHAPE_FOLD(ModShapeOp, ModFoldAdaptor)
TOSA_BINARY_SHAPE_FOLD(MaxShapeOp, MaxFoldAdaptor)
TOSA_BINARY_SHAPE_FOLD(MinShapeOp, MinFoldAdaptor)
#undef TOSA_BINARY_SHAPE_FOLD

#define TOSA_UNARY_SHAPE_FOLD(OP, ADAPTOR)                                                         \
  OpFoldResult OP::fold(FoldAdaptor) {                                                             \
    return unaryShapeFold<ADAPTOR>(*this);                                                         \
  }
TOSA_UNARY_SHAPE_FOLD(Exp2ShapeOp, Exp2FoldAdaptor)
TOSA_UNARY_SHAPE_FOLD(Log2CeilShapeOp, Log2CeilFoldAdaptor)
TOSA_UNARY_SHAPE_FOLD(Log2FloorShapeOp, Log2FloorFoldAdaptor)
#undef TOSA_UNARY_SHAPE_FOLD

OpFoldResult ConcatShapeOp::fold(FoldAdaptor) {
  return concatShapeFold(this);
}

OpFoldResult SliceShapeOp::fold(FoldAdaptor) {
  return sliceShapeFold(this);
}

// Only the input's type is read, so the input need not be constant: axis 1 of a tensor<2x3xf32>
// folds to the one-element shape [3].
OpFoldResult DimOp::fold(FoldAdaptor) {
  auto type = dyn_cast<ShapedType>(getInput().getType());
  if (!type || !type.hasRank())
    return {};
  // An axis of -1 becomes 4294967295 here, so the single upper-bound test below rejects it as
  // well.
  uint32_t axis = getAxis();
  // An unverified axis outside the rank declines instead of reading past it.
  if (axis >= type.getShape().size())
    return {};
  int64_t extent = type.getShape()[axis];
  // A dynamic extent is a marker, not a size, and must not end up in a constant.
  if (ShapedType::isDynamic(extent))
    return {};
  return getIndexValues(getContext(), {extent});
}
