#ifndef TOSA_VARIABLETYPE_H
#define TOSA_VARIABLETYPE_H

// The tensor type of a tosa.variable, rebuilt from its stored shape and
// element type; the read and write operators compare against it.

#include "ozrel/IR/BuiltinTypes.h"

namespace ozrel {
namespace tosa {

class VariableOp;

/// The ranked tensor type of var_shape (-1 as dynamic) and type; null while
/// either attribute is missing.
RankedTensorType getVariableType(VariableOp variableOp);

} // namespace tosa
} // namespace ozrel

#endif // TOSA_VARIABLETYPE_H
