// The arithmetic core of constant folding: binaryFolder and its adaptors.

#include "tosa/FoldArithmetic.h"

#include "brenvo/SmallVector.h"
#include "ozrel/IR/BuiltinTypes.h"

namespace ozrel {
namespace tosa {

using brenvo::APFloat;
using brenvo::APInt;

namespace {
/// `value` in the format of `like`, so mixed formats never reach the arithmetic.
APFloat inFormatOf(const APFloat &like, const APFloat &value) {
  // APFloat semantics are shared singleton objects, so comparing addresses is enough to tell
  // whether two values have the same format.
  if (&like.getSemantics() == &value.getSemantics())
    return value;
  // `convert` works in place and `value` is const, hence the copy. Its status and `losesInfo` are
  // both dropped: a value the target format cannot hold exactly is rounded to nearest even, and
  // folding goes on.
  APFloat converted = value;
  bool losesInfo = false;
  (void)converted.convert(like.getSemantics(), APFloat::rmNearestTiesToEven, &losesInfo);
  return converted;
}
} // namespace

// An overflowing sum is declined instead of wrapped, and signedness decides what overflows: in 8
// bits 100 + 100 = 200 passes as unsigned but exceeds the signed maximum of 127 and gives nullopt.
std::optional<APInt> AddFoldAdaptor::fold(const APInt &lhs, const APInt &rhs, bool isUnsigned) {
  // APInt arithmetic requires operands of equal width, so this test must come before the addition.
  if (lhs.getBitWidth() != rhs.getBitWidth())
    return std::nullopt;
  bool overflow = false;
  APInt result = isUnsigned ? lhs.uadd_ov(rhs, overflow) : lhs.sadd_ov(rhs, overflow);
  if (overflow)
    return std::nullopt;
  return result;
}

// Has a result for every input, unlike the integer form: overflow gives infinity and invalid sums
// give NaN. The result takes the format of `lhs`, into which `rhs` is converted first.
std::optional<APFloat> AddFoldAdaptor::fold(const APFloat &lhs, const APFloat &rhs) {
  APFloat result = lhs;
  (void)result.add(inFormatOf(lhs, rhs), APFloat::rmNearestTiesToEven);
  return result;
}

// Declines on overflow as the integer addition does. 3 - 5 is nullopt when unsigned, since -2 has
// no unsigned form, but folds to -2 when signed.
std::optional<APInt> SubFoldAdaptor::fold(const APInt &lhs, const APInt &rhs, bool isUnsigned) {
  if (lhs.getBitWidth() != rhs.getBitWidth())
    return std::nullopt;
  bool overflow = false;
  APInt result = isUnsigned ? lhs.usub_ov(rhs, overflow) : lhs.ssub_ov(rhs, overflow);
  if (overflow)
    return std::nullopt;
  return result;
}

// The order of operands matters here: `result` starts as `lhs` and `rhs` is taken from it in
// place.
std::optional<APFloat> SubFoldAdaptor::fold(const APFloat &lhs, const APFloat &rhs) {
  APFloat result = lhs;
  (void)result.subtract(inFormatOf(lhs, rhs), APFloat::rmNearestTiesToEven);
  return result;
}

std::optional<APInt> DivFoldAdaptor<false>::fold(const APInt &lhs, const APInt &rhs,
                                                 bool isUnsigned) {
  if (lhs.getBitWidth() != rhs.getBitWidth())
    return std::nullopt;
  // Tested ahead of both branches, because neither the unsigned nor the signed division is defined
  // for a zero divisor.
  if (rhs.isZero())
    return std::nullopt;
  // An unsigned quotient is never larger than its dividend, so this branch needs no overflow test.
  if (isUnsigned)
    return lhs.udiv(rhs);
  // Signed division overflows for one pair per width, the minimum divided by -1: in 8 bits -128 /
  // -1 would be 128. Other quotients are truncated toward zero, so -7 / 2 folds to -3.
  bool overflow = false;
  APInt quotient = lhs.sdiv_ov(rhs, overflow);
  if (overflow)
    return std::nullopt;
  return quotient;
}

namespace detail {

// A null result means "not folded" and leaves the operation as it is. Two splats are folded with a
// single call of the callback whatever `foldDenseValues` says; the remaining integer cases go
// element by element, and only when that flag is set.
DenseElementsAttr binaryFolderImpl(
    DenseElementsAttr lhs, DenseElementsAttr rhs, ShapedType resultType, bool foldDenseValues,
    brenvo::function_ref<std::optional<APFloat>(const APFloat &, const APFloat &)> floatFold,
    brenvo::function_ref<std::optional<APInt>(const APInt &, const APInt &, bool)> intFold) {
  if (!lhs || !rhs)
    return {};
  if (!resultType || !resultType.hasStaticShape())
    return {};
  Type elemType = lhs.getElementType();
  if (elemType != rhs.getElementType())
    return {};

  // The result's own element type decides what values it can hold; an
  // unverified operation may disagree with its operands.
  Type resultElemType = resultType.getElementType();
  // The null test comes first because `isa` must not be given a null type.
  bool resultHoldsFloat = resultElemType && isa<FloatType>(resultElemType);
  bool resultHoldsInt = resultElemType && resultElemType.isIntOrIndex();

  if (lhs.isSplat() && rhs.isSplat()) {
    if (isa<FloatType>(elemType)) {
      std::optional<APFloat> value =
          floatFold(lhs.getSplatValue<APFloat>(), rhs.getSplatValue<APFloat>());
      if (!value || !resultHoldsFloat)
        return {};
      return DenseElementsAttr::get(resultType, *value);
    }
    // Index is not an IntegerType, so a pair of index splats leaves this block without returning
    // and can still be folded element by element below.
    if (auto intType = dyn_cast<IntegerType>(elemType)) {
      std::optional<APInt> value =
          intFold(lhs.getSplatValue<APInt>(), rhs.getSplatValue<APInt>(), intType.isUnsigned());
      if (!value || !resultHoldsInt)
        return {};
      return DenseElementsAttr::get(resultType, *value);
    }
  }

  if (!foldDenseValues)
    return {};
  // Element by element reads integers; other kinds and mismatched counts
  // are declined rather than guessed at.
  if (!elemType.isIntOrIndex() || !resultHoldsInt)
    return {};
  // Element counts are compared, not shapes, since the loop walks the values in flat order.
  int64_t count = lhs.getNumElements();
  if (rhs.getNumElements() != count || resultType.getNumElements() != count)
    return {};

  auto lhsValues = lhs.getValues<APInt>();
  auto rhsValues = rhs.getValues<APInt>();
  brenvo::SmallVector<APInt, 4> results;
  results.reserve(static_cast<size_t>(count));
  auto lhsIt = lhsValues.begin();
  auto rhsIt = rhsValues.begin();
  // Both iterators advance in step with `i`, so `results` ends up in the same flat order as the
  // operands.
  for (int64_t i = 0; i < count; ++i, ++lhsIt, ++rhsIt) {
    std::optional<APInt> value = intFold(*lhsIt, *rhsIt, /*isUnsigned=*/false);
    // One declined pair, such as a single overflow, abandons the whole fold; no partly folded
    // constant is produced.
    if (!value)
      return {};
    results.push_back(std::move(*value));
  }
  return DenseElementsAttr::get(resultType, brenvo::ArrayRef<APInt>(results));
}

} // namespace detail

} // namespace tosa
} // namespace ozrel
