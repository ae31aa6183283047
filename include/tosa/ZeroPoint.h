#ifndef TOSA_ZEROPOINT_H
#define TOSA_ZEROPOINT_H

// Zero-point operands: reading the zero point a constant one-element tensor
// holds, the rule that a zero point other than 0 needs 8-bit integer data
// (with the unsigned 16-bit exception of rescale), and building such a
// constant. A zero point that is not a constant is not checked.

#include "brenvo/LogicalResult.h"
#include "brenvo/StringRef.h"
#include "ozrel/IR/Builders.h"
#include "ozrel/IR/Location.h"
#include "ozrel/IR/Operation.h"
#include "ozrel/IR/Types.h"
#include "ozrel/IR/Value.h"

#include <concepts>
#include <cstdint>
#include <optional>

namespace ozrel {
namespace tosa {

/// The zero point held by a constant zero-point operand: integers sign- or
/// zero-extended to 64 bits, floats 0 when zero and -1 otherwise, other
/// element kinds -1. Fails, silently, when the operand is not a constant.
brenvo::FailureOr<int64_t> getZeroPoint(Value zpValue, bool signExtend);

namespace detail {
/// The general rule, reported on `op` under the display name `name`.
brenvo::LogicalResult verifyZeroPointImpl(Operation *op, Value zpValue, int64_t zp,
                                          brenvo::StringRef name);
/// The rescale rule; `isUnsigned` is the unsigned flag of the named side.
brenvo::LogicalResult verifyRescaleZeroPointImpl(Operation *op, Value zpValue, int64_t zp,
                                                 brenvo::StringRef name, bool isUnsigned);

/// Operation classes with rescale's pair of unsigned flags.
template <typename T>
concept HasUnsignedZeroPointFlags = requires(T op) {
  { op.getInputUnsigned() } -> std::convertible_to<bool>;
  { op.getOutputUnsigned() } -> std::convertible_to<bool>;
};
} // namespace detail

/// A zero point other than 0 needs an 8-bit integer zero-point element type;
/// otherwise reports "NAME zero point must be zero for non-int8 integer
/// types" with the name in lower case.
template <typename T>
brenvo::LogicalResult verifyZeroPoint(T op, Value zpValue, int64_t &zp, brenvo::StringRef name) {
  return detail::verifyZeroPointImpl(op.getOperation(), zpValue, zp, name);
}

/// The rescale form: unsigned 16-bit data also allow 32768. The name "Input"
/// selects input_unsigned, any other name output_unsigned.
template <typename T>
requires detail::HasUnsignedZeroPointFlags<T>
brenvo::LogicalResult verifyZeroPoint(T op, Value zpValue, int64_t &zp, brenvo::StringRef name) {
  bool isUnsigned = name == "Input" ? static_cast<bool>(op.getInputUnsigned())
                                    : static_cast<bool>(op.getOutputUnsigned());
  return detail::verifyRescaleZeroPointImpl(op.getOperation(), zpValue, zp, name, isUnsigned);
}

/// Builds a tosa.const of tensor<1xT> holding `zp`, T the element type of
/// `type` (quantized types by their storage). For an element type that can
/// hold no zero point it writes a line to the error stream and gives nothing.
std::optional<Value> createZeroPointTensor(OpBuilder &builder, Location loc, Type type,
                                           int64_t zp);

} // namespace tosa
} // namespace ozrel

#endif // TOSA_ZEROPOINT_H
