#ifndef TOSA_FOLDARITHMETIC_H
#define TOSA_FOLDARITHMETIC_H

// The arithmetic core of constant folding. A fold adaptor is a stateless type
// whose static `fold` functions compute one result element or decline (no
// value); declining abandons the whole fold and the operation stays unfolded.
// Nothing here reports a diagnostic.

#include "brenvo/APFloat.h"
#include "brenvo/APInt.h"
#include "brenvo/STLFunctionalExtras.h"
#include "ozrel/IR/BuiltinAttributes.h"
#include "ozrel/IR/BuiltinTypeInterfaces.h"

#include <optional>

namespace ozrel {
namespace tosa {

/// Addition: integers decline on overflow (unsigned or signed by the flag);
/// floats round to nearest, ties to even, and always give a value.
struct AddFoldAdaptor {
  /// a + b at the operands' width.
  static std::optional<brenvo::APInt> fold(const brenvo::APInt &lhs, const brenvo::APInt &rhs,
                                           bool isUnsigned);
  /// a + b in a's format.
  static std::optional<brenvo::APFloat> fold(const brenvo::APFloat &lhs,
                                             const brenvo::APFloat &rhs);
};

/// Subtraction of the right operand from the left one, declining like addition.
struct SubFoldAdaptor {
  /// a - b at the operands' width.
  static std::optional<brenvo::APInt> fold(const brenvo::APInt &lhs, const brenvo::APInt &rhs,
                                           bool isUnsigned);
  /// a - b in a's format.
  static std::optional<brenvo::APFloat> fold(const brenvo::APFloat &lhs,
                                             const brenvo::APFloat &rhs);
};

/// Integer division; the parameter says whether the quotient rounds up. Only
/// the truncating form is defined here; the shape folds add the other.
template <bool RoundUp>
struct DivFoldAdaptor;

/// Division truncating toward zero (rounding down when unsigned); declines on
/// a width mismatch, a zero divisor and the one signed overflow, MIN / -1.
template <>
struct DivFoldAdaptor<false> {
  /// a / b.
  static std::optional<brenvo::APInt> fold(const brenvo::APInt &lhs, const brenvo::APInt &rhs,
                                           bool isUnsigned);
};

namespace detail {
/// The folding algorithm behind binaryFolder, with the adaptor's two entries.
DenseElementsAttr
binaryFolderImpl(DenseElementsAttr lhs, DenseElementsAttr rhs, ShapedType resultType,
                 bool foldDenseValues,
                 brenvo::function_ref<std::optional<brenvo::APFloat>(const brenvo::APFloat &,
                                                                     const brenvo::APFloat &)>
                     floatFold,
                 brenvo::function_ref<std::optional<brenvo::APInt>(
                     const brenvo::APInt &, const brenvo::APInt &, bool)>
                     intFold);
} // namespace detail

/// Folds two constants of the same element type into a constant of
/// `resultType` (which must be static) through the adaptor. Two splats fold
/// to a splat for float and integer elements; other pairs fold element by
/// element, as signed integers, only with `foldDenseValues`. Null means no fold.
template <typename Adaptor>
DenseElementsAttr binaryFolder(DenseElementsAttr lhs, DenseElementsAttr rhs,
                               ShapedType resultType, bool foldDenseValues) {
  return detail::binaryFolderImpl(
      lhs, rhs, resultType, foldDenseValues,
      [](const brenvo::APFloat &a, const brenvo::APFloat &b) { return Adaptor::fold(a, b); },
      [](const brenvo::APInt &a, const brenvo::APInt &b, bool isUnsigned) {
        return Adaptor::fold(a, b, isUnsigned);
      });
}

} // namespace tosa
} // namespace ozrel

#endif // TOSA_FOLDARITHMETIC_H
