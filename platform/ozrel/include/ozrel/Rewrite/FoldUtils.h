#ifndef OZREL_REWRITE_FOLDUTILS_H
#define OZREL_REWRITE_FOLDUTILS_H

// The fold protocol seen from outside an operation: gather one constant (or
// null) per operand, call the operation's fold hook, and turn attribute
// results into constant operations through the dialect.

#include "brenvo/LogicalResult.h"
#include "brenvo/SmallVector.h"
#include "ozrel/IR/Attributes.h"
#include "ozrel/IR/Location.h"
#include "ozrel/IR/Types.h"
#include "ozrel/IR/ValueRange.h"
#include "ozrel/Rewrite/OpFoldResult.h"

#include <cstdint>
#include <optional>

namespace ozrel {

class Dialect;
class Operation;
class RewriterBase;

/// The constant of each operand of `op` (found by constant matching), null
/// where an operand is not a constant.
brenvo::SmallVector<Attribute, 4> getConstantOperands(Operation *op);

/// The constant of `value` (found by constant matching) when it is one, else `value`.
OpFoldResult getAsOpFoldResult(Value value);
/// getAsOpFoldResult of each value.
brenvo::SmallVector<OpFoldResult> getAsOpFoldResult(ValueRange values);
/// The integer held by `ofr` (an integer attribute, or a value produced by an
/// integer constant), as a signed 64-bit value; no value otherwise.
std::optional<int64_t> getConstantIntValue(OpFoldResult ofr);

/// Folds `op` with the constants of its operands. On success `results` holds
/// one entry per result, or is empty when `op` was updated in place.
brenvo::LogicalResult foldOperation(Operation *op, brenvo::SmallVectorImpl<OpFoldResult> &results);

/// Makes an operation of `dialect` holding `value` of `type` at the
/// rewriter's insertion point; null when there is no dialect or it cannot
/// express the value. An operation that does not have exactly one result of
/// `type` is erased again (through the rewriter) and null returned, so
/// callers can rely on the replacement.
Operation *materializeConstant(Dialect *dialect, RewriterBase &rewriter, Attribute value, Type type,
                               Location loc);

} // namespace ozrel

#endif // OZREL_REWRITE_FOLDUTILS_H
