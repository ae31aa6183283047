// Shape and element-type checks shared by the operator families.

#include "tosa/ShapeUtils.h"

using namespace ozrel;
using brenvo::LogicalResult;

// Merges one more reading of a dimension into `currentDim`, which the caller carries from operand
// to operand. With readings ?, 4, ?, 5 the first leaves it dynamic, the second fixes it at 4, the
// third passes, and the fourth fails with "to match size 4, got 5".
LogicalResult tryUpdateDimOrFailure(Operation *op, int64_t &currentDim, int64_t newDim,
                                    brenvo::StringRef operandName, brenvo::StringRef dimName) {
  if (ShapedType::isDynamic(currentDim)) {
    currentDim = newDim;
    return brenvo::success();
  }
  if (ShapedType::isDynamic(newDim) || newDim == currentDim)
    return brenvo::success();
  return op->emitOpError("expected ") << dimName << " of " << operandName << " to match size "
                                      << currentDim << ", got " << newDim;
}

namespace ozrel {
namespace tosa {

// Signedness of a quantized type is kept apart from its storage type, so the unsigned case builds
// an integer type that carries it: 8-bit unsigned storage comes back as ui8.
Type getStorageElementTypeFromQuantized(quant::QuantizedType quantType) {
  IntegerType storage = quantType.getStorageType();
  if (quantType.isSigned())
    return storage;
  return IntegerType::get(storage.getContext(), storage.getWidth(), IntegerType::Unsigned);
}

// Takes two passes, one for the largest rank and one to merge sizes aligned at the last dimension.
// [2, 1, 5] with [3, 1] gives [2, 3, 5]. Any unranked operand, or two different static sizes other
// than 1, is a failure, after which `outShape` may be partly filled.
LogicalResult resolveBroadcastShape(const ValueShapeRange &operands,
                                    brenvo::SmallVector<int64_t, 6> &outShape) {
  int64_t maxRank = 0;
  for (size_t i = 0, e = operands.size(); i < e; ++i) {
    ShapeAdaptor shape = operands.getShape(static_cast<int>(i));
    if (!shape.hasRank())
      return brenvo::failure();
    maxRank = std::max(maxRank, shape.getRank());
  }

  // `resize` gives the value 1 only to the entries it adds, so `outShape` has to arrive empty.
  // Size 1 is the neutral start that any operand size replaces.
  outShape.resize(static_cast<size_t>(maxRank), 1);

  for (size_t i = 0, e = operands.size(); i < e; ++i) {
    ShapeAdaptor shape = operands.getShape(static_cast<int>(i));
    int64_t rank = shape.getRank();
    // Missing leading dimensions are skipped rather than visited: rank 2 against a maximum of 3
    // starts at output index 1.
    int64_t offset = maxRank - rank;
    for (int64_t d = 0; d < rank; ++d) {
      int64_t &current = outShape[static_cast<size_t>(offset + d)];
      int64_t size = shape.getDimSize(static_cast<int>(d));
      // The order of these cases decides how dynamic sizes merge: ? with 1 stays ?, while ? with 4
      // becomes 4 whichever comes first.
      if (current == 1)
        current = size;
      else if (size == 1)
        continue;
      else if (ShapedType::isDynamic(current))
        current = size;
      else if (ShapedType::isDynamic(size) || size == current)
        continue;
      else
        return brenvo::failure();
    }
  }
  return brenvo::success();
}

// Succeeds even when the operands do not broadcast; the failure shows only as an entry without a
// shape. Exactly one entry is appended either way.
LogicalResult NAryInferReturnTypes(const ValueShapeRange &operands,
                                   brenvo::SmallVectorImpl<ShapedTypeComponents> &inferred) {
  brenvo::SmallVector<int64_t, 6> shape;
  if (brenvo::failed(resolveBroadcastShape(operands, shape)))
    inferred.push_back(ShapedTypeComponents());
  else
    inferred.push_back(ShapedTypeComponents(brenvo::ArrayRef<int64_t>(shape)));
  return brenvo::success();
}

// Writes sizes without brackets, as in "2, ?, 5", and nothing at all for a rank-0 shape.
void printShapeToDiagnostic(InFlightDiagnostic &diag, brenvo::ArrayRef<int64_t> shape) {
  for (size_t i = 0, e = shape.size(); i < e; ++i) {
    if (i != 0)
      diag << ", ";
    if (ShapedType::isDynamic(shape[i]))
      diag << "?";
    else
      diag << shape[i];
  }
}

LogicalResult verifyOutputShapeCompatibleWithExpected(Operation *op, ShapedType type,
                                                      brenvo::ArrayRef<int64_t> expected,
                                                      brenvo::StringRef name) {
  // An unranked result has no sizes to disagree with.
  if (!type || !type.hasRank())
    return brenvo::success();
  brenvo::ArrayRef<int64_t> actual = type.getShape();
  if (brenvo::succeeded(verifyCompatibleShape(actual, expected)))
    return brenvo::success();
  // The diagnostic is held in a variable so that the shape printer can append to it; returning it
  // converts to failure.
  InFlightDiagnostic diag = op->emitOpError("expected ");
  diag << name << " shape ";
  printShapeToDiagnostic(diag, actual);
  diag << " to be compatible with inferred shape ";
  printShapeToDiagnostic(diag, expected);
  return diag;
}

namespace detail {
// The null test guards the member call after it, so a missing element type is simply not
// comparable.
bool isComparableElementType(Type elementType) {
  return elementType &&
         (elementType.isIntOrIndexOrFloat() || isa<quant::UniformQuantizedType>(elementType));
}
} // namespace detail

} // namespace tosa
} // namespace ozrel
