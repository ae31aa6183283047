#ifndef OZREL_INTERFACES_REIFYRANKEDSHAPEDTYPEOPINTERFACE_H
#define OZREL_INTERFACES_REIFYRANKEDSHAPEDTYPEOPINTERFACE_H

// Operations that can spell out the sizes of their ranked shaped results in
// IR: a constant (an index attribute) for a static size, a value computed by
// new operations for a dynamic one.

#include "brenvo/LogicalResult.h"
#include "brenvo/SmallVector.h"
#include "ozrel/IR/OpDefinition.h"
#include "ozrel/IR/OpFoldResult.h"

namespace ozrel {

class OpBuilder;

/// One list of sizes per result, one size per dimension.
using ReifiedRankedShapedTypeDims = brenvo::SmallVector<brenvo::SmallVector<OpFoldResult>>;

namespace detail {
/// Concept and model of ReifyRankedShapedTypeOpInterface.
struct ReifyRankedShapedTypeOpInterfaceTraits {
  /// The class-independent table.
  struct Concept {
    /// Appends the sizes of every result of `op`, creating operations with `builder`.
    brenvo::LogicalResult (*reifyResultShapes)(Operation *op, OpBuilder &builder,
                                               ReifiedRankedShapedTypeDims &shapes);
  };
  /// The table filled from ConcreteOp's `reifyResultShapes`.
  template <typename ConcreteOp>
  struct Model : Concept {
    Model() : Concept{&reify} {}
    static brenvo::LogicalResult reify(Operation *op, OpBuilder &builder,
                                       ReifiedRankedShapedTypeDims &shapes) {
      return ConcreteOp(op).reifyResultShapes(builder, shapes);
    }
  };
};
} // namespace detail

/// Operations that can build the sizes of their ranked shaped results.
class ReifyRankedShapedTypeOpInterface
    : public OpInterface<ReifyRankedShapedTypeOpInterface,
                         detail::ReifyRankedShapedTypeOpInterfaceTraits> {
public:
  using OpInterface<ReifyRankedShapedTypeOpInterface,
                    detail::ReifyRankedShapedTypeOpInterfaceTraits>::OpInterface;

  /// Appends one list of sizes per result.
  brenvo::LogicalResult reifyResultShapes(OpBuilder &builder,
                                          ReifiedRankedShapedTypeDims &shapes) const {
    return getImpl()->reifyResultShapes(getOperation(), builder, shapes);
  }
};

/// The result sizes of `op`, when it implements the interface; checks that
/// the class gave one list per shaped result with one size per dimension.
brenvo::LogicalResult reifyResultShapes(OpBuilder &builder, Operation *op,
                                        ReifiedRankedShapedTypeDims &shapes);

} // namespace ozrel

#endif // OZREL_INTERFACES_REIFYRANKEDSHAPEDTYPEOPINTERFACE_H
