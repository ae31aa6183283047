#ifndef TOSA_OPS_CONTROL_CONTROLSUPPORT_H
#define TOSA_OPS_CONTROL_CONTROLSUPPORT_H

// What the control-flow and variable operators share: the type and shape
// comparison their verifiers report through, and the two halves of the
// variable's type-or-initial-value syntax. Private to the library.

#include "brenvo/LogicalResult.h"
#include "brenvo/StringRef.h"
#include "ozrel/IR/BuiltinAttributes.h"
#include "ozrel/IR/OpImplementation.h"
#include "ozrel/IR/ValueRange.h"

namespace ozrel {
class Operation;

namespace tosa {

/// Compares two types by element type, then by shape compatibility, and
/// reports the first difference on `op`; a type that is not shaped fails
/// without a message.
brenvo::LogicalResult errorIfTypeOrShapeMismatch(Operation *op, Type type1, brenvo::StringRef name1,
                                                 Type type2, brenvo::StringRef name2);

/// Compares two value lists by length, then value by value as above.
brenvo::LogicalResult errorIfTypeOrShapeMismatch(Operation *op, ValueRange list1,
                                                 brenvo::StringRef name1, ValueRange list2,
                                                 brenvo::StringRef name2);

/// Reads `= TYPED_ATTR` or `: TYPE [= ATTR]` into the variable's shape,
/// element type and initial value (null when none is written).
brenvo::ParseResult parseVariableOpTypeOrInitialValue(OpAsmParser &parser,
                                                      DenseElementsAttr &varShape, TypeAttr &type,
                                                      Attribute &initialValue);

/// Writes the form parseVariableOpTypeOrInitialValue reads: the initial value
/// alone when its type gives the declared shape and element type, else the
/// declared type followed by the initial value, if any.
void printVariableOpTypeOrInitialValue(OpAsmPrinter &printer, Operation *op,
                                       DenseElementsAttr varShape, TypeAttr type,
                                       Attribute initialValue);

} // namespace tosa
} // namespace ozrel

#endif // TOSA_OPS_CONTROL_CONTROLSUPPORT_H
