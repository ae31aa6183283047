#ifndef TOSA_OPS_SHAPE_SHAPEFOLDS_H
#define TOSA_OPS_SHAPE_SHAPEFOLDS_H

// The fold arithmetic of the shape operators: fold adaptors in the form of
// tosa/FoldArithmetic.h (static entries that give a value or decline) and the
// folds that read tosa.const_shape operands. Private to the library; the
// tests reach it through the source root.

#include "brenvo/APFloat.h"
#include "brenvo/APInt.h"
#include "ozrel/Rewrite/OpFoldResult.h"
#include "tosa/FoldArithmetic.h"

#include <optional>

namespace ozrel {
namespace tosa {

class ConcatShapeOp;
class SliceShapeOp;

/// Integer division rounding the quotient up (toward +infinity); declines on
/// a width mismatch, a zero divisor and signed MIN / -1.
template <>
struct DivFoldAdaptor<true> {
  /// ceil(a / b).
  static std::optional<brenvo::APInt> fold(const brenvo::APInt &lhs, const brenvo::APInt &rhs,
                                           bool isUnsigned);
};

/// Multiplication: integers decline on overflow, zero short-cuts; floats
/// round to nearest, ties to even.
struct MulFoldAdaptor {
  /// a * b at the operands' width.
  static std::optional<brenvo::APInt> fold(const brenvo::APInt &lhs, const brenvo::APInt &rhs,
                                           bool isUnsigned);
  /// a * b in a's format.
  static std::optional<brenvo::APFloat> fold(const brenvo::APFloat &lhs,
                                             const brenvo::APFloat &rhs);
};

/// Shape division: only a non-negative dividend and a positive divisor fold.
template <bool RoundUp>
struct ShapeDivFoldAdaptor {
  /// a / b, rounded up or down.
  static std::optional<brenvo::APInt> fold(const brenvo::APInt &lhs, const brenvo::APInt &rhs,
                                           bool isUnsigned);
  /// Floats never fold.
  static std::optional<brenvo::APFloat> fold(const brenvo::APFloat &, const brenvo::APFloat &) {
    return std::nullopt;
  }
};

/// Remainder: integers need a non-negative dividend and a positive divisor;
/// floats fold through an exact `mod`.
struct ModFoldAdaptor {
  /// a mod b, in [0, b).
  static std::optional<brenvo::APInt> fold(const brenvo::APInt &lhs, const brenvo::APInt &rhs,
                                           bool isUnsigned);
  /// a mod b, declining on any status but OK.
  static std::optional<brenvo::APFloat> fold(const brenvo::APFloat &lhs,
                                             const brenvo::APFloat &rhs);
};

/// The larger operand, signed for integers; the first one on a tie.
struct MaxFoldAdaptor {
  /// max(a, b), signed.
  static std::optional<brenvo::APInt> fold(const brenvo::APInt &lhs, const brenvo::APInt &rhs,
                                           bool isUnsigned);
  /// a when a >= b, else b (also for NaN).
  static std::optional<brenvo::APFloat> fold(const brenvo::APFloat &lhs,
                                             const brenvo::APFloat &rhs);
};

/// The smaller operand, signed for integers; the first one on a tie.
struct MinFoldAdaptor {
  /// min(a, b), signed.
  static std::optional<brenvo::APInt> fold(const brenvo::APInt &lhs, const brenvo::APInt &rhs,
                                           bool isUnsigned);
  /// a when a <= b, else b (also for NaN).
  static std::optional<brenvo::APFloat> fold(const brenvo::APFloat &lhs,
                                             const brenvo::APFloat &rhs);
};

/// 2 to the power v; declines on exponents whose power the width cannot hold
/// (signed: 0 <= v < w - 1; unsigned: v < w).
struct Exp2FoldAdaptor {
  /// 1 << v at v's width.
  static std::optional<brenvo::APInt> fold(const brenvo::APInt &value, bool isUnsigned);
};

/// ceil(log2(v)) for a positive v.
struct Log2CeilFoldAdaptor {
  /// The bits of v - 1.
  static std::optional<brenvo::APInt> fold(const brenvo::APInt &value, bool isUnsigned);
};

/// floor(log2(v)) for a positive v.
struct Log2FloorFoldAdaptor {
  /// The position of v's highest set bit.
  static std::optional<brenvo::APInt> fold(const brenvo::APInt &value, bool isUnsigned);
};

/// The operands' values joined end to end, when each comes from tosa.const_shape.
OpFoldResult concatShapeFold(ConcatShapeOp *op);
/// The selected run of the input's values, when input, start and size are constant.
OpFoldResult sliceShapeFold(SliceShapeOp *op);

} // namespace tosa
} // namespace ozrel

#endif // TOSA_OPS_SHAPE_SHAPEFOLDS_H
