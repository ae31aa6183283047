#ifndef TOSA_SHAPEUTILS_H
#define TOSA_SHAPEUTILS_H

// Shape and element-type checks shared by the verifiers and the result-shape
// inference of the operator families, so one rule always reports the same
// words. Checks report through the operation's emitOpError; inference helpers
// never report and answer with an unranked result instead.

#include "brenvo/ArrayRef.h"
#include "brenvo/LogicalResult.h"
#include "brenvo/SmallVector.h"
#include "brenvo/StringRef.h"
#include "ozrel/Dialect/Quant/QuantTypes.h"
#include "ozrel/IR/BuiltinTypeInterfaces.h"
#include "ozrel/IR/BuiltinTypes.h"
#include "ozrel/IR/Diagnostics.h"
#include "ozrel/IR/Operation.h"
#include "ozrel/IR/Types.h"
#include "ozrel/Interfaces/InferTypeOpInterface.h"

#include <cstdint>

/// Unifies the running size `currentDim` with `newDim` read from operand
/// `operandName`; a dynamic running size takes the new one. Two different
/// static sizes report "expected DIM of OPERAND to match size R, got N".
brenvo::LogicalResult tryUpdateDimOrFailure(ozrel::Operation *op, int64_t &currentDim,
                                            int64_t newDim, brenvo::StringRef operandName,
                                            brenvo::StringRef dimName);

namespace ozrel {
namespace tosa {

/// The integer type a quantized type is stored in: its storage type when it
/// is signed, else the unsigned integer type of the same width.
Type getStorageElementTypeFromQuantized(quant::QuantizedType quantType);

/// The element type of `type` (the type itself when not shaped), a quantized
/// one replaced by the integer type it is stored in.
inline Type getStorageElementTypeOrSelf(Type type) {
  Type element = getElementTypeOrSelf(type);
  if (auto quantType = brenvo::dyn_cast_or_null<quant::QuantizedType>(element))
    return getStorageElementTypeFromQuantized(quantType);
  return element;
}

// The helpers below serve the library's own operator families.

/// Broadcasts the shapes of all operands into `outShape` (callers pass it
/// empty). Fails, raising nothing, on an unranked operand or two static
/// sizes other than 1 that differ.
brenvo::LogicalResult resolveBroadcastShape(const ValueShapeRange &operands,
                                            brenvo::SmallVector<int64_t, 6> &outShape);

/// The result-shape inference of elementwise-style operators: one ranked
/// component of the broadcast shape, or one unranked component when the
/// shapes do not broadcast. Never fails.
brenvo::LogicalResult NAryInferReturnTypes(const ValueShapeRange &operands,
                                           brenvo::SmallVectorImpl<ShapedTypeComponents> &inferred);

/// Appends the sizes to a message as "1, ?, 3" (nothing for no sizes).
void printShapeToDiagnostic(InFlightDiagnostic &diag, brenvo::ArrayRef<int64_t> shape);

/// Fails with "expected NAME shape ... to be compatible with inferred shape
/// ..." unless the shape of `type` is compatible with `expected`.
brenvo::LogicalResult verifyOutputShapeCompatibleWithExpected(Operation *op, ShapedType type,
                                                              brenvo::ArrayRef<int64_t> expected,
                                                              brenvo::StringRef name);

namespace detail {
/// True when an element type takes part in the same-element-type rule.
bool isComparableElementType(Type elementType);
} // namespace detail

/// Requires `typeA` and `typeB` to be tensors and, when both element types
/// are integer, index, float or uniform quantized types, equal ones.
template <typename T>
brenvo::LogicalResult verifySameElementTypes(T op, Type typeA, Type typeB, brenvo::StringRef nameA,
                                             brenvo::StringRef nameB) {
  if (!typeA || !isa<TensorType>(typeA))
    return op.emitOpError("expect shaped tensor for ") << nameA << ", got " << typeA;
  if (!typeB || !isa<TensorType>(typeB))
    return op.emitOpError("expect shaped tensor for ") << nameB << ", got " << typeB;
  Type elemA = cast<ShapedType>(typeA).getElementType();
  Type elemB = cast<ShapedType>(typeB).getElementType();
  if (!detail::isComparableElementType(elemA) || !detail::isComparableElementType(elemB))
    return brenvo::success();
  if (elemA == elemB)
    return brenvo::success();
  return op.emitOpError("expect ")
         << nameA << " and " << nameB << " to have same element type, got " << elemA << " and "
         << elemB;
}

} // namespace tosa
} // namespace ozrel

#endif // TOSA_SHAPEUTILS_H
