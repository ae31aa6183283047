/*
 * Supplies the default shape for unrolling an operation: the full shape of its only result if that
 * is a vector, and otherwise no shape.
 */
#include "ozrel/Interfaces/VectorUnrollOpInterface.h"

#include "ozrel/IR/Operation.h"

namespace ozrel {

std::optional<brenvo::SmallVector<int64_t, 4>>
detail::VectorUnrollOpInterfaceTraits::defaultShapeForUnroll(Operation *op) {
  if (op->getNumResults() != 1)
    return std::nullopt;
  auto vector = brenvo::dyn_cast<VectorType>(op->getResult(0).getType());
  if (!vector)
    return std::nullopt;
  brenvo::ArrayRef<int64_t> shape = vector.getShape();
  return brenvo::SmallVector<int64_t, 4>(shape.begin(), shape.end());
}

} // namespace ozrel
