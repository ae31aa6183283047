// Folds of the elementwise family. Constant folds work on splats only and make
// a splat of the result type when that type is static; a value replaces the
// result only when its type is the result's very type.
#include "ozrel/IR/Traits.h"
#include "ozrel/Rewrite/Matchers.h"
#include "tosa/FoldArithmetic.h"
#include "tosa/TosaOps.h"
#include "tosa/ZeroPoint.h"

using namespace ozrel;
using namespace ozrel::tosa;
using brenvo::APFloat;
using brenvo::APInt;

namespace {
/// True for a splat zero (+0.0 or -0.0 for floats) of `elementType`.
bool isSplatZero(Type elementType, DenseElementsAttr value) {
  // Null stands for an operand that is not a suitable constant; callers pass their cast result
  // unchecked and rely on this test.
  if (!value || !value.isSplat())
    return false;
  // The attribute's own element type is tested too, because it decides whether the splat can be
  // read as APFloat or as APInt. Index elements fall through to false.
  if (isa<FloatType>(elementType))
    return isa<FloatType>(value.getElementType()) && value.getSplatValue<APFloat>().isZero();
  if (isa<IntegerType>(elementType))
    return isa<IntegerType>(value.getElementType()) && value.getSplatValue<APInt>().isZero();
  return false;
}

/// True for a splat that multiplies as one: exactly 1.0 for floats, and
/// 2^shift for integers, whose product is shifted back down.
bool isSplatOne(Type elementType, DenseElementsAttr value, int64_t shift) {
  if (!value || !value.isSplat())
    return false;
  if (auto floatType = dyn_cast<FloatType>(elementType)) {
    if (!isa<FloatType>(value.getElementType()))
      return false;
    APFloat one = APFloat::getOne(floatType.getFloatSemantics());
    // The bitwise comparison also requires the same float format, so no conversion or rounding can
    // make another value pass as one.
    return value.getSplatValue<APFloat>().bitwiseIsEqual(one);
  }
  if (isa<IntegerType>(elementType)) {
    // The limit of 62 keeps 1 << shift positive in int64_t. With shift 3 the splat must be 8: the
    // rounded product (8x + 4) >> 3 is x again, so rounding does not disturb the identity.
    if (!isa<IntegerType>(value.getElementType()) || shift < 0 || shift > 62)
      return false;
    // The splat is read sign-extended, so a set i1 reads as -1 and does not match 1.
    return value.getSplatValue<APInt>().getSExtValue() == (int64_t(1) << shift);
  }
  return false;
}

/// The integer product shifted right by `shift` with halves rounded up, at
/// `bitwidth` bits; nothing on 64-bit overflow or a shifted product outside
/// the signed 32-bit range.
std::optional<APInt> mulInt(APInt lhs, APInt rhs, int shift, unsigned bitwidth) {
  bool overflow = false;
  // The factors are widened as signed numbers before multiplying, so the product of two 32-bit
  // values always fits; the overflow flag matters for wider inputs.
  APInt product = lhs.sextOrTrunc(64).smul_ov(rhs.sextOrTrunc(64), overflow);
  if (overflow)
    return std::nullopt;
  if (shift > 0) {
    int64_t value = product.getSExtValue();
    // Adding the half first cannot overflow unless the product is near the
    // 64-bit limit, where the shifted value is out of range anyway.
    int64_t half = int64_t(1) << (shift - 1);
    if (value > INT64_MAX - half)
      return std::nullopt;
    // For 5 * 3 with shift 2, half is 2 and (15 + 2) >> 2 is 4, the rounding of 3.75. Halves go
    // towards positive infinity: -6 is -1.5 after the shift, and (-6 + 2) >> 2 gives -1.
    value = (value + half) >> shift;
    if (value < INT32_MIN || value > INT32_MAX)
      return std::nullopt;
    product = APInt(64, static_cast<uint64_t>(value), /*isSigned=*/true);
  }
  // After a shift the value is known to fit 32 bits, so cutting it to a 32-bit result loses
  // nothing. A zero shift skips that range check, but MulOp::fold calls this only with a nonzero
  // shift.
  return product.trunc(bitwidth);
}

/// True for a ranked tensor type with no dynamic dimension.
bool isStaticTensor(Type type) {
  // Folds that build a new splat need this, since a dense attribute must have a fully known shape.
  // Folds that hand back an existing operand can do without it.
  auto ranked = dyn_cast<RankedTensorType>(type);
  return ranked && ranked.hasStaticShape();
}

/// True when the element type takes part in the add and sub folds.
bool isArithmeticElement(Type type) {
  return isa<IntegerType>(type) || isa<IndexType>(type) || isa<FloatType>(type);
}

/// The ranked tensor types of two operands and a result, or nothing.
struct BinaryTypes {
  RankedTensorType lhs, rhs, result;
};
std::optional<BinaryTypes> getRankedTypes(Value lhs, Value rhs, Value result) {
  // One unranked type is enough to give up, so callers can read shapes and compare whole types
  // without further casts.
  auto lhsType = dyn_cast<RankedTensorType>(lhs.getType());
  auto rhsType = dyn_cast<RankedTensorType>(rhs.getType());
  auto resultType = dyn_cast<RankedTensorType>(result.getType());
  if (!lhsType || !rhsType || !resultType)
    return std::nullopt;
  return BinaryTypes{lhsType, rhsType, resultType};
}

/// A null attribute folds nothing.
OpFoldResult foldedOrNothing(DenseElementsAttr attr) {
  if (!attr)
    return {};
  return attr;
}

/// The element comparisons of the comparison folds; each always answers.
struct GreaterFoldAdaptor {
  static std::optional<APInt> fold(const APFloat &lhs, const APFloat &rhs) {
    // A NaN on either side compares as unordered, so the answer is false and not a missing one.
    return APInt(1, lhs.compare(rhs) == APFloat::cmpGreaterThan);
  }
  static std::optional<APInt> fold(const APInt &lhs, const APInt &rhs, bool isUnsigned) {
    return APInt(1, isUnsigned ? lhs.ugt(rhs) : lhs.sgt(rhs));
  }
};
struct GreaterEqualFoldAdaptor {
  static std::optional<APInt> fold(const APFloat &lhs, const APFloat &rhs) {
    APFloat::cmpResult cmp = lhs.compare(rhs);
    // Two positive tests are used instead of "not less than", which would turn an unordered NaN
    // comparison into true.
    return APInt(1, cmp == APFloat::cmpGreaterThan || cmp == APFloat::cmpEqual);
  }
  static std::optional<APInt> fold(const APInt &lhs, const APInt &rhs, bool isUnsigned) {
    return APInt(1, isUnsigned ? lhs.uge(rhs) : lhs.sge(rhs));
  }
};
struct EqualFoldAdaptor {
  static std::optional<APInt> fold(const APFloat &lhs, const APFloat &rhs) {
    return APInt(1, lhs.compare(rhs) == APFloat::cmpEqual);
  }
  static std::optional<APInt> fold(const APInt &lhs, const APInt &rhs, bool) {
    return APInt(1, lhs == rhs);
  }
};

/// The splat-by-splat comparison shared by the three comparison folds.
template <typename Adaptor>
OpFoldResult foldComparison(Attribute lhsAttr, Attribute rhsAttr, Type resultType) {
  auto lhs = dyn_cast_or_null<DenseElementsAttr>(lhsAttr);
  auto rhs = dyn_cast_or_null<DenseElementsAttr>(rhsAttr);
  if (!lhs || !rhs || !isStaticTensor(resultType))
    return {};
  Type elementType = lhs.getElementType();
  // Equal element types give both splats one integer width or one float format, which the APInt
  // and APFloat comparisons require.
  if (elementType != rhs.getElementType() || !lhs.isSplat() || !rhs.isSplat())
    return {};
  // This stays empty for elements that are neither float nor integer, such as index, and the
  // comparison is then left unfolded.
  std::optional<APInt> outcome;
  if (isa<FloatType>(elementType))
    outcome = Adaptor::fold(lhs.getSplatValue<APFloat>(), rhs.getSplatValue<APFloat>());
  else if (auto intType = dyn_cast<IntegerType>(elementType))
    outcome = Adaptor::fold(lhs.getSplatValue<APInt>(), rhs.getSplatValue<APInt>(),
                            intType.isUnsigned());
  if (!outcome)
    return {};
  return DenseElementsAttr::get(cast<ShapedType>(resultType), *outcome);
}

/// A splat of `value` with the (static) result type.
DenseElementsAttr splatOf(Type resultType, const APInt &value) {
  return DenseElementsAttr::get(cast<ShapedType>(resultType), value);
}
} // namespace

//===- tosa.abs ------------------------------------------------------------===//

// abs is idempotent: abs(abs(x)) is abs(x).
OpFoldResult AbsOp::fold(FoldAdaptor) {
  auto inner = dyn_cast_or_null<AbsOp>(getInput1().getDefiningOp());
  // A fold may only return a value of the result's own type, so an outer abs that changes the
  // type, for example to a less precise shape, is kept.
  if (inner && getType() == getInput1().getType())
    return getInput1();
  return {};
}

//===- add, sub, intdiv ----------------------------------------------------===//

OpFoldResult AddOp::fold(FoldAdaptor adaptor) {
  std::optional<BinaryTypes> types = getRankedTypes(getInput1(), getInput2(), getOutput());
  if (!types || !isArithmeticElement(types->lhs.getElementType()) ||
      !isArithmeticElement(types->rhs.getElementType()))
    return {};
  Type elementType = types->result.getElementType();
  auto lhs = dyn_cast_or_null<DenseElementsAttr>(adaptor.getInput1());
  auto rhs = dyn_cast_or_null<DenseElementsAttr>(adaptor.getInput2());

  // Handing back an operand is right only if the other one broadcasts into it. Adding a zero of
  // shape 1x4 to a 4x1 tensor gives 4x4, so the type test below refuses to return the 4x1 input.
  if (OpTrait::util::staticallyKnownBroadcastable(types->lhs.getShape(),
                                                  types->rhs.getShape())) {
    if (types->result == types->lhs && isSplatZero(elementType, rhs))
      return getInput1();
    if (types->result == types->rhs && isSplatZero(elementType, lhs))
      return getInput2();
  }
  // The identity tests come first because they need just one constant; this path needs both. A
  // null answer from the folder leaves the add in place.
  if (lhs && rhs)
    return foldedOrNothing(binaryFolder<AddFoldAdaptor>(lhs, rhs, types->result, false));
  return {};
}

OpFoldResult SubOp::fold(FoldAdaptor adaptor) {
  std::optional<BinaryTypes> types = getRankedTypes(getInput1(), getInput2(), getOutput());
  if (!types || !isArithmeticElement(types->lhs.getElementType()) ||
      !isArithmeticElement(types->rhs.getElementType()))
    return {};
  Type elementType = types->result.getElementType();
  auto lhs = dyn_cast_or_null<DenseElementsAttr>(adaptor.getInput1());
  auto rhs = dyn_cast_or_null<DenseElementsAttr>(adaptor.getInput2());

  // Only a zero on the right is an identity: 0 - x is not x, so there is no mirrored case as in
  // AddOp::fold.
  if (OpTrait::util::staticallyKnownBroadcastable(types->lhs.getShape(),
                                                  types->rhs.getShape()) &&
      types->result == types->lhs && isSplatZero(elementType, rhs))
    return getInput1();
  if (lhs && rhs)
    return foldedOrNothing(binaryFolder<SubFoldAdaptor>(lhs, rhs, types->result, false));
  return {};
}

OpFoldResult IntDivOp::fold(FoldAdaptor adaptor) {
  std::optional<BinaryTypes> types = getRankedTypes(getInput1(), getInput2(), getOutput());
  if (!types || types->lhs.getElementType() != types->rhs.getElementType())
    return {};
  // The operands share an element type by the test above, but the result's type is what selects
  // the integer paths below.
  Type elementType = types->result.getElementType();
  auto intType = dyn_cast<IntegerType>(elementType);
  auto lhs = dyn_cast_or_null<DenseElementsAttr>(adaptor.getInput1());
  auto rhs = dyn_cast_or_null<DenseElementsAttr>(adaptor.getInput2());
  bool lhsSplat = lhs && lhs.isSplat();
  bool rhsSplat = rhs && rhs.isSplat();
  bool staticResult = types->result.hasStaticShape();

  // 0 / x is 0 only once x is known not to be 0.
  if (lhsSplat && !rhs)
    return {};
  // The zero dividend is reused as the answer, stretched to the result shape, which may be larger
  // after broadcasting. A zero divisor matches none of the folds here, so such a division stays in
  // the program.
  if (lhsSplat && rhsSplat && intType && staticResult && lhs.getSplatValue<APInt>().isZero() &&
      !rhs.getSplatValue<APInt>().isZero())
    return lhs.resizeSplat(types->result);

  // x / 1 needs only the divisor to be constant. It returns an operand and builds no attribute, so
  // a static result shape is not asked for.
  if (rhsSplat && intType &&
      OpTrait::util::staticallyKnownBroadcastable(types->lhs.getShape(),
                                                  types->rhs.getShape()) &&
      types->lhs == types->result && rhs.getSplatValue<APInt>().isOne())
    return getInput1();

  // Both splats are known and the divisor is not zero. The adaptor may still give no quotient, and
  // then the op is left as it is.
  if (lhsSplat && rhsSplat && intType && staticResult && !rhs.getSplatValue<APInt>().isZero()) {
    std::optional<APInt> quotient = DivFoldAdaptor<false>::fold(
        lhs.getSplatValue<APInt>(), rhs.getSplatValue<APInt>(), intType.isUnsigned());
    if (!quotient)
      return {};
    return splatOf(types->result, *quotient);
  }
  return {};
}

//===- tosa.reciprocal -----------------------------------------------------===//

OpFoldResult ReciprocalOp::fold(FoldAdaptor adaptor) {
  auto input = dyn_cast_or_null<DenseElementsAttr>(adaptor.getInput1());
  if (!input || !input.isSplat() || !isStaticTensor(getType()))
    return {};
  auto floatType = dyn_cast<FloatType>(input.getElementType());
  if (!floatType)
    return {};
  // Dividing starts from 1.0 in the input's own format, so a splat of 4.0 gives 0.25. The status
  // is dropped: an inexact quotient is rounded to nearest even, and a zero input gives an
  // infinity.
  APFloat quotient = APFloat::getOne(floatType.getFloatSemantics());
  (void)quotient.divide(input.getSplatValue<APFloat>(), APFloat::rmNearestTiesToEven);
  return DenseElementsAttr::get(cast<ShapedType>(getType()), quotient);
}

//===- tosa.mul ------------------------------------------------------------===//

OpFoldResult MulOp::fold(FoldAdaptor adaptor) {
  std::optional<BinaryTypes> types = getRankedTypes(getInput1(), getInput2(), getOutput());
  if (!types)
    return {};
  Type elementType = types->result.getElementType();
  auto lhs = dyn_cast_or_null<DenseElementsAttr>(adaptor.getInput1());
  auto rhs = dyn_cast_or_null<DenseElementsAttr>(adaptor.getInput2());

  // Only a 32-bit integer product is shifted; it needs a known shift.
  int64_t shift = 0;
  // The shift is read before any fold is tried, because it decides which splat acts as one. With a
  // shift that is not constant, a 32-bit product is not folded at all, even by a zero factor.
  if (elementType.isInteger(32)) {
    DenseElementsAttr shiftDense;
    if (!matchPattern(getShift(), m_Constant(&shiftDense)))
      return {};
    if (shiftDense.empty() || !isa<IntegerType>(shiftDense.getElementType()))
      return {};
    APInt raw = shiftDense.getSplatValue<APInt>();
    // The bits are zero-extended to 32 before the signed cast, so an i8 shift of -1 arrives as 255
    // and fails the upper limits below; only a 32-bit or wider attribute can yield a negative
    // shift here.
    shift = static_cast<int32_t>(static_cast<uint32_t>(raw.zextOrTrunc(32).getZExtValue()));
  }

  bool staticResult = types->result.hasStaticShape();
  // The shift does not matter to an integer zero, as (0 + half) >> shift is still 0. The shape
  // must be static because the zero splat is resized to the result.
  if (types->rhs == types->result && staticResult && isSplatZero(elementType, lhs))
    return lhs.resizeSplat(types->result);
  if (types->lhs == types->result && staticResult && isSplatZero(elementType, rhs))
    return rhs.resizeSplat(types->result);

  if (OpTrait::util::staticallyKnownBroadcastable(types->lhs.getShape(),
                                                  types->rhs.getShape())) {
    // The constant one may sit on either side. The other operand is returned as it is, so it must
    // already have the result type, but it need not be constant or static.
    if (types->result == types->rhs && isSplatOne(elementType, lhs, shift))
      return getInput2();
    if (types->result == types->lhs && isSplatOne(elementType, rhs, shift))
      return getInput1();
  }

  if (!lhs || !rhs || !lhs.isSplat() || !rhs.isSplat() || !staticResult)
    return {};
  if (auto intType = dyn_cast<IntegerType>(elementType)) {
    if (!isa<IntegerType>(lhs.getElementType()) || !isa<IntegerType>(rhs.getElementType()))
      return {};
    APInt lhsValue = lhs.getSplatValue<APInt>();
    APInt rhsValue = rhs.getSplatValue<APInt>();
    unsigned width = intType.getWidth();
    // A nonzero shift implies a 32-bit result, since the shift is read for no other width. The
    // limit is 63 and not 62 as in isSplatOne, because mulInt shifts 1 by shift - 1 at most.
    if (shift != 0) {
      if (shift < 0 || shift > 63)
        return {};
      std::optional<APInt> product = mulInt(lhsValue, rhsValue, static_cast<int>(shift), width);
      if (!product)
        return {};
      return splatOf(types->result, *product);
    }
    // Narrow operands into a wider result: the exact product at the result's
    // width, which the widening verifier admits.
    bool isUnsigned = cast<IntegerType>(lhs.getElementType()).isUnsigned();
    // Extension must come before the multiplication: 100 * 100 in i8 operands is 10000, which fits
    // a 16-bit result but not 8 bits. Signedness follows the operand type, so the byte 200 stays
    // 200 when unsigned and becomes -56 otherwise.
    auto extend = [&](const APInt &v) {
      return isUnsigned ? v.zextOrTrunc(width) : v.sextOrTrunc(width);
    };
    // An operand wider than the result would be cut by the extension, so it is refused, and so are
    // operands of unequal widths.
    if (lhsValue.getBitWidth() > width || rhsValue.getBitWidth() != lhsValue.getBitWidth())
      return {};
    return splatOf(types->result, extend(lhsValue) * extend(rhsValue));
  }
  if (isa<FloatType>(elementType)) {
    if (!isa<FloatType>(lhs.getElementType()) || lhs.getElementType() != rhs.getElementType())
      return {};
    // Both factors share one format, as APFloat multiplication requires. The product is rounded to
    // nearest even and its status is dropped, so an inexact or overflowing product still folds.
    APFloat product = lhs.getSplatValue<APFloat>();
    (void)product.multiply(rhs.getSplatValue<APFloat>(), APFloat::rmNearestTiesToEven);
    return DenseElementsAttr::get(cast<ShapedType>(types->result), product);
  }
  return {};
}

//===- tosa.negate ---------------------------------------------------------===//

// -(-x) is x when no zero point shifts either negation.
OpFoldResult NegateOp::fold(FoldAdaptor) {
  // The operands are the input and its two zero points, so with any other count the zero points
  // are not looked up.
  if (getOperation()->getNumOperands() != 3)
    return {};
  auto inner = dyn_cast_or_null<NegateOp>(getInput1().getDefiningOp());
  if (!inner || inner->getNumOperands() != 3)
    return {};
  // All four zero points must be readable and zero. A nonzero one makes a negation compute an
  // offset value, and the pair would no longer be known to cancel.
  for (brenvo::FailureOr<int64_t> zp :
       {getInput1ZeroPoint(), getOutputZeroPoint(), inner.getInput1ZeroPoint(),
        inner.getOutputZeroPoint()})
    if (brenvo::failed(zp) || *zp != 0)
      return {};
  // The pair as a whole may change the type even if it cancels in value, and then the original
  // input cannot stand in for the result.
  if (getType() != inner.getInput1().getType())
    return {};
  return inner.getInput1();
}

//===- comparisons ---------------------------------------------------------===//

OpFoldResult EqualOp::fold(FoldAdaptor adaptor) {
  // x == x for integers, constant or not; a float x may be a NaN.
  if (isa<IntegerType>(getElementTypeOrSelf(getInput1().getType())) &&
      isStaticTensor(getType()) && getInput1() == getInput2())
    return splatOf(getType(), APInt(1, 1));
  // This also serves floats: equal splats give true, while a NaN splat compared with itself is
  // unordered and gives false.
  return foldComparison<EqualFoldAdaptor>(adaptor.getInput1(), adaptor.getInput2(), getType());
}

OpFoldResult GreaterOp::fold(FoldAdaptor adaptor) {
  return foldComparison<GreaterFoldAdaptor>(adaptor.getInput1(), adaptor.getInput2(), getType());
}

OpFoldResult GreaterEqualOp::fold(FoldAdaptor adaptor) {
  return foldComparison<GreaterEqualFoldAdaptor>(adaptor.getInput1(), adaptor.getInput2(),
                                                 getType());
}

//===- tosa.select ---------------------------------------------------------===//

OpFoldResult SelectOp::fold(FoldAdaptor adaptor) {
  auto condType = dyn_cast<RankedTensorType>(getInput1().getType());
  auto onTrueType = dyn_cast<RankedTensorType>(getInput2().getType());
  auto onFalseType = dyn_cast<RankedTensorType>(getInput3().getType());
  if (!condType || !onTrueType || !onFalseType)
    return {};
  Type resultType = getType();

  // With one value on both branches the condition is irrelevant and need not be constant. Its
  // shape still counts, since a larger condition would broadcast the result beyond the branch.
  if (getInput2() == getInput3() && onTrueType == resultType &&
      OpTrait::util::staticallyKnownBroadcastable(condType.getShape(), onTrueType.getShape()))
    return getInput2();

  auto cond = dyn_cast_or_null<DenseIntElementsAttr>(adaptor.getInput1());
  if (!cond || !cond.isSplat())
    return {};
  // A splat condition picks one branch for every element, so a single read decides the whole
  // select.
  bool condition = !cond.getSplatValue<APInt>().isZero();
  brenvo::SmallVector<brenvo::SmallVector<int64_t, 6>, 3> shapes;
  for (RankedTensorType type : {condType, onTrueType, onFalseType})
    shapes.push_back(brenvo::SmallVector<int64_t, 6>(type.getShape().begin(),
                                                     type.getShape().end()));
  // The shapes of all three operands are checked together, the unchosen branch included, because
  // it too takes part in the result's shape.
  if (!OpTrait::util::staticallyKnownBroadcastable(shapes))
    return {};
  // The chosen branch is returned only if it has the result type already. A branch that would need
  // broadcasting gives an empty result, and the select stays.
  if (condition)
    return onTrueType == resultType ? OpFoldResult(getInput2()) : OpFoldResult();
  return onFalseType == resultType ? OpFoldResult(getInput3()) : OpFoldResult();
}
