#ifndef TOSA_SUPPORT_CONSTRAINTPREDICATES_H
#define TOSA_SUPPORT_CONSTRAINTPREDICATES_H

// The predicates behind the generated constraint checkers. The checkers
// themselves (one per named constraint, with its message) are generated from
// ops/Constraints.ops; these helpers are the vocabulary their predicates use.

#include "ozrel/IR/Attributes.h"
#include "ozrel/IR/Types.h"

namespace ozrel::tosa::constraints {

/// An element-type test used by the tensor forms.
using ElementPred = bool (*)(Type);

/// Signless or unsigned integer of any width, quantized storage of 4, 8, 16 or
/// 32 bits, any float, or !tosa.mxint8.
bool isNumber(Type type);
/// Signless or unsigned integer of any width, or any float.
bool isIntOrFloat(Type type);
/// !tosa.mxint8 or one of the five narrow micro-scaling float formats.
bool isMxNumber(Type type);
/// The micro-scaling scale format f8E8M0FNU.
bool isMxScale(Type type);
/// Any floating-point type.
bool isFloat(Type type);
/// Signless or unsigned integer of any width.
bool isSignlessOrUnsignedInt(Type type);

/// Rank tests of the ranked tensor forms.
enum class RankTest : int { AtLeastOne = -1, Scalar = -2 };

/// Unranked, or ranked with no dimension of size 0, with elements passing `elem`.
bool isTensorOf(Type type, ElementPred elem);
/// Unranked with elements passing `unrankedElem`, or ranked with no size-0
/// dimension, of exactly `rank` dimensions, with elements passing `rankedElem`.
bool isRankedTensorOf(Type type, ElementPred unrankedElem, ElementPred rankedElem, int rank);
/// As above with a rank test of at least one dimension or the scalar shape [1].
bool isRankedTensorOf(Type type, ElementPred unrankedElem, ElementPred rankedElem, RankTest rank);
/// A ranked tensor of rank 1 (size-0 dimensions allowed) with elements passing `elem`.
bool isRank1TensorOf(Type type, ElementPred elem);
/// An integer type, a vector or a tosa-conformant tensor whose (element) type passes `elem`.
bool isIntegerLike(Type type, ElementPred elem);
/// A !tosa.shape of any rank, or of `rank` when it is not negative.
bool isShape(Type type, int rank = -1);

/// Equal shapes as stored: both unranked, or the same sizes (a dynamic size
/// equals only a dynamic size); a type that is not shaped has no dimensions.
bool haveSameShape(Type lhs, Type rhs);

} // namespace ozrel::tosa::constraints

#endif // TOSA_SUPPORT_CONSTRAINTPREDICATES_H
