#ifndef OZREL_INTERFACES_VECTORUNROLLOPINTERFACE_H
#define OZREL_INTERFACES_VECTORUNROLLOPINTERFACE_H

// Operations over vectors that can be split into smaller copies: they tell
// the shape the copies together cover.

#include "brenvo/SmallVector.h"
#include "ozrel/IR/BuiltinTypes.h"
#include "ozrel/IR/OpDefinition.h"

#include <cstdint>
#include <optional>

namespace ozrel {

namespace detail {
/// Concept and model of VectorUnrollOpInterface.
struct VectorUnrollOpInterfaceTraits {
  /// The class-independent table.
  struct Concept {
    /// The shape to unroll, when the operation can be unrolled.
    std::optional<brenvo::SmallVector<int64_t, 4>> (*getShapeForUnroll)(Operation *op);
  };
  /// The table filled from ConcreteOp; by default the shape of a single
  /// vector result, and nothing for any other result.
  template <typename ConcreteOp>
  struct Model : Concept {
    Model() : Concept{&shapeForUnroll} {}
    static std::optional<brenvo::SmallVector<int64_t, 4>> shapeForUnroll(Operation *op) {
      if constexpr (requires(ConcreteOp c) { c.getShapeForUnroll(); })
        return ConcreteOp(op).getShapeForUnroll();
      else
        return defaultShapeForUnroll(op);
    }
  };

  /// The shape of `op`'s single vector result, else nothing.
  static std::optional<brenvo::SmallVector<int64_t, 4>> defaultShapeForUnroll(Operation *op);
};
} // namespace detail

/// Operations that can be unrolled over a vector shape.
class VectorUnrollOpInterface
    : public OpInterface<VectorUnrollOpInterface, detail::VectorUnrollOpInterfaceTraits> {
public:
  using OpInterface<VectorUnrollOpInterface, detail::VectorUnrollOpInterfaceTraits>::OpInterface;

  /// The shape to unroll, when the operation can be unrolled.
  std::optional<brenvo::SmallVector<int64_t, 4>> getShapeForUnroll() const {
    return getImpl()->getShapeForUnroll(getOperation());
  }
};

} // namespace ozrel

#endif // OZREL_INTERFACES_VECTORUNROLLOPINTERFACE_H
