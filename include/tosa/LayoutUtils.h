#ifndef TOSA_LAYOUTUTILS_H
#define TOSA_LAYOUTUTILS_H

// Builders the layout operators share with the code that creates them.

#include "ozrel/IR/Builders.h"
#include "ozrel/IR/Location.h"
#include "ozrel/IR/Value.h"

#include <cstdint>

namespace ozrel {
namespace tosa {

/// A one-element tosa.const of `value` in the element type of `src`: a
/// tensor<1 x T> whose data is stored in T's storage type when T is
/// quantized.
Value createPadConstTensor(OpBuilder &builder, Location loc, Value src, int32_t value);

} // namespace tosa
} // namespace ozrel

#endif // TOSA_LAYOUTUTILS_H
