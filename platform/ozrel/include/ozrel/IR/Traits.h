#ifndef OZREL_IR_TRAITS_H
#define OZREL_IR_TRAITS_H

// Shape utilities behind the broadcasting traits, for operation verifiers and
// folders too.

#include "brenvo/ArrayRef.h"
#include "brenvo/SmallVector.h"
#include "ozrel/IR/Types.h"

#include <cstdint>

namespace ozrel {
namespace OpTrait {
namespace util {

/// The shape `shape1` and `shape2` broadcast to (numpy rules, right-aligned;
/// a dynamic dimension broadcasts with 1 to dynamic and with a static size to
/// that size). Returns false, leaving `resultShape` empty, when they do not.
bool getBroadcastedShape(brenvo::ArrayRef<int64_t> shape1, brenvo::ArrayRef<int64_t> shape2,
                         brenvo::SmallVectorImpl<int64_t> &resultShape);

/// True when the two shapes broadcast without run-time information: every
/// pair of aligned dimensions is equal and static, or one of them is 1.
bool staticallyKnownBroadcastable(brenvo::ArrayRef<int64_t> shape1,
                                  brenvo::ArrayRef<int64_t> shape2);

/// As above, for any number of shapes.
bool staticallyKnownBroadcastable(brenvo::ArrayRef<brenvo::SmallVector<int64_t, 6>> shapes);

/// The shaped type two shaped types broadcast to, with `elementType` (or
/// their common element type when null); null when they do not broadcast.
/// An unranked operand gives an unranked result.
Type getBroadcastedType(Type type1, Type type2, Type elementType = Type());

} // namespace util
} // namespace OpTrait
} // namespace ozrel

#endif // OZREL_IR_TRAITS_H
