#ifndef TOSA_CONVERSIONUTILS_H
#define TOSA_CONVERSIONUTILS_H

// Helpers for building and reading tosa IR: shape values (tosa.const_shape),
// rank equalisation by reshape, and small builders and checks that lowering
// code shares. Reading functions report nothing; building functions insert
// through the builder they are given and check nothing they build.

#include "brenvo/ArrayRef.h"
#include "brenvo/LogicalResult.h"
#include "brenvo/SmallVector.h"
#include "ozrel/IR/Builders.h"
#include "ozrel/IR/BuiltinAttributes.h"
#include "ozrel/IR/BuiltinTypeInterfaces.h"
#include "ozrel/IR/BuiltinTypes.h"
#include "ozrel/IR/ImplicitLocOpBuilder.h"
#include "ozrel/IR/Location.h"
#include "ozrel/IR/Operation.h"
#include "ozrel/IR/Value.h"

#include <cstdint>

namespace ozrel {

class PatternRewriter;

namespace utils {
/// The kind of a loop's iterator in a structured loop nest.
enum class IteratorType : uint32_t { parallel = 0, reduction = 1 };
} // namespace utils

namespace tosa {

/// Creates a tosa.const_shape of !tosa.shape<N> holding `shape`, dynamic
/// sizes written as -1, and returns its result.
Value getTosaConstShape(ImplicitLocOpBuilder &builder, brenvo::ArrayRef<int64_t> shape);
/// The same, created at `loc` through the rewriter.
Value getTosaConstShape(PatternRewriter &rewriter, Location loc, brenvo::ArrayRef<int64_t> shape);

/// `shape` with every dynamic size written as -1, the form of shape values.
brenvo::SmallVector<int64_t, 6> convertFromOzrelShape(brenvo::ArrayRef<int64_t> shape);

/// Appends the values of a tosa.const_shape to `result`; fails, leaving it
/// untouched, for a null operation or any other operation.
brenvo::LogicalResult getConstShapeValues(Operation *op, brenvo::SmallVector<int64_t, 6> &result);

/// The integers of a dense attribute, sign-extended: a splat repeated `rank`
/// times, else every element in order; empty for non-integer elements.
brenvo::SmallVector<int64_t, 6> convertFromIntAttr(const DenseElementsAttr &attr, int rank);

/// Brings two ranked tensors to one rank by reshaping the lower-ranked one
/// with leading sizes of 1. Fails, building nothing, for an unranked value or
/// trailing sizes that cannot broadcast.
brenvo::LogicalResult EqualizeRanks(ImplicitLocOpBuilder &builder, Value &input1, Value &input2);
/// The same, building at `loc` through the rewriter.
brenvo::LogicalResult EqualizeRanks(PatternRewriter &rewriter, Location loc, Value &input1,
                                    Value &input2);

/// `nParallelLoops` parallel iterator kinds.
brenvo::SmallVector<utils::IteratorType, 12> getNParallelLoopsAttrs(unsigned nParallelLoops);

/// The non-null values, in their order.
brenvo::SmallVector<Value, 6> condenseValues(const brenvo::SmallVector<Value, 6> &values);

/// Clamps a float value: maximumf(minimumf(arg, max), min).
Value clampFloatHelper(Location loc, Value arg, Value min, Value max, OpBuilder &builder);

/// Clamps an integer value: min(max, max(min, arg)), signed or unsigned.
Value clampIntHelper(Location loc, Value arg, Value min, Value max, OpBuilder &builder,
                     bool isUnsigned);

/// True when `value` fits `type`: unsigned types by the unsigned range,
/// signless and signed ones by the two's-complement range.
bool validIntegerRange(IntegerType type, int64_t value);

/// True when no group of indices along the last dimension of `indicesType`
/// repeats a value.
bool hasUniqueConstantScatterIndices(ShapedType indicesType, DenseIntElementsAttr indices);

/// The single element of a constant one-element integer tensor.
template <typename T>
brenvo::FailureOr<T> getConstantScalarIntValue(Value val);
/// The 32-bit form the library and its users call.
template <>
brenvo::FailureOr<int> getConstantScalarIntValue<int>(Value val);

} // namespace tosa
} // namespace ozrel

#endif // TOSA_CONVERSIONUTILS_H
