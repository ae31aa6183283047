#ifndef OZREL_INTERFACES_LOOPLIKEOPINTERFACE_H
#define OZREL_INTERFACES_LOOPLIKEOPINTERFACE_H

// Operations that run a region repeatedly. Only the loop regions are
// required of a class; every other query answers "unknown" by default, and
// hoisting moves an operation before the loop.

#include "brenvo/LogicalResult.h"
#include "brenvo/SmallVector.h"
#include "ozrel/IR/OpDefinition.h"
#include "ozrel/IR/Region.h"
#include "ozrel/IR/Value.h"
#include "ozrel/IR/OpFoldResult.h"

#include <optional>

namespace ozrel {

class RewriterBase;

namespace detail {
/// Concept and model of LoopLikeOpInterface.
struct LoopLikeOpInterfaceTraits {
  /// The class-independent table.
  struct Concept {
    /// The regions that form the loop body.
    brenvo::SmallVector<Region *> (*getLoopRegions)(Operation *op);
    /// True when `value` is defined outside the loop.
    bool (*isDefinedOutsideOfLoop)(Operation *op, Value value);
    /// Moves `toMove` out of the loop (before it).
    void (*moveOutOfLoop)(Operation *op, Operation *toMove);
    /// The induction variables, when the loop has known ones.
    std::optional<brenvo::SmallVector<Value>> (*getLoopInductionVars)(Operation *op);
    /// The lower bounds, when known.
    std::optional<brenvo::SmallVector<OpFoldResult>> (*getLoopLowerBounds)(Operation *op);
    /// The upper bounds, when known.
    std::optional<brenvo::SmallVector<OpFoldResult>> (*getLoopUpperBounds)(Operation *op);
    /// The steps, when known.
    std::optional<brenvo::SmallVector<OpFoldResult>> (*getLoopSteps)(Operation *op);
    /// The values carried into the first iteration.
    brenvo::SmallVector<Value> (*getInits)(Operation *op);
    /// The block arguments carrying values between iterations.
    brenvo::SmallVector<BlockArgument> (*getRegionIterArgs)(Operation *op);
    /// The values yielded to the next iteration, when known.
    std::optional<brenvo::SmallVector<Value>> (*getYieldedValues)(Operation *op);
    /// The results produced by the last iteration, when known.
    std::optional<brenvo::SmallVector<Value>> (*getLoopResults)(Operation *op);
    /// Replaces a loop known to run once by its body (failure when refused).
    brenvo::LogicalResult (*promoteIfSingleIteration)(Operation *op, RewriterBase &rewriter);
  };

  /// The table filled from ConcreteOp: `getLoopRegions` is required, the
  /// rest are taken when present.
  template <typename ConcreteOp>
  struct Model : Concept {
    Model()
        : Concept{&loopRegions, &definedOutside, &moveOut,     &inductionVars,
                  &lowerBounds, &upperBounds,    &steps,       &inits,
                  &iterArgs,    &yieldedValues,  &loopResults, &promote} {}

    static brenvo::SmallVector<Region *> loopRegions(Operation *op) {
      auto regions = ConcreteOp(op).getLoopRegions();
      return brenvo::SmallVector<Region *>(regions.begin(), regions.end());
    }
    static bool definedOutside(Operation *op, Value value) {
      if constexpr (requires(ConcreteOp c) { c.isDefinedOutsideOfLoop(value); })
        return ConcreteOp(op).isDefinedOutsideOfLoop(value);
      else
        return !op->isAncestor(value.getParentRegion()->getParentOp());
    }
    static void moveOut(Operation *op, Operation *toMove) {
      if constexpr (requires(ConcreteOp c) { c.moveOutOfLoop(toMove); })
        ConcreteOp(op).moveOutOfLoop(toMove);
      else
        toMove->moveBefore(op);
    }
    static std::optional<brenvo::SmallVector<Value>> inductionVars(Operation *op) {
      if constexpr (requires(ConcreteOp c) { c.getLoopInductionVars(); })
        return ConcreteOp(op).getLoopInductionVars();
      else
        return (void)op, std::nullopt;
    }
    static std::optional<brenvo::SmallVector<OpFoldResult>> lowerBounds(Operation *op) {
      if constexpr (requires(ConcreteOp c) { c.getLoopLowerBounds(); })
        return ConcreteOp(op).getLoopLowerBounds();
      else
        return (void)op, std::nullopt;
    }
    static std::optional<brenvo::SmallVector<OpFoldResult>> upperBounds(Operation *op) {
      if constexpr (requires(ConcreteOp c) { c.getLoopUpperBounds(); })
        return ConcreteOp(op).getLoopUpperBounds();
      else
        return (void)op, std::nullopt;
    }
    static std::optional<brenvo::SmallVector<OpFoldResult>> steps(Operation *op) {
      if constexpr (requires(ConcreteOp c) { c.getLoopSteps(); })
        return ConcreteOp(op).getLoopSteps();
      else
        return (void)op, std::nullopt;
    }
    static brenvo::SmallVector<Value> inits(Operation *op) {
      if constexpr (requires(ConcreteOp c) { c.getInits(); }) {
        auto values = ConcreteOp(op).getInits();
        return brenvo::SmallVector<Value>(values.begin(), values.end());
      } else {
        return (void)op, brenvo::SmallVector<Value>();
      }
    }
    static brenvo::SmallVector<BlockArgument> iterArgs(Operation *op) {
      if constexpr (requires(ConcreteOp c) { c.getRegionIterArgs(); }) {
        auto args = ConcreteOp(op).getRegionIterArgs();
        return brenvo::SmallVector<BlockArgument>(args.begin(), args.end());
      } else {
        return (void)op, brenvo::SmallVector<BlockArgument>();
      }
    }
    static std::optional<brenvo::SmallVector<Value>> yieldedValues(Operation *op) {
      if constexpr (requires(ConcreteOp c) { c.getYieldedValues(); })
        return ConcreteOp(op).getYieldedValues();
      else
        return (void)op, std::nullopt;
    }
    static std::optional<brenvo::SmallVector<Value>> loopResults(Operation *op) {
      if constexpr (requires(ConcreteOp c) { c.getLoopResults(); })
        return ConcreteOp(op).getLoopResults();
      else
        return (void)op, std::nullopt;
    }
    static brenvo::LogicalResult promote(Operation *op, RewriterBase &rewriter) {
      if constexpr (requires(ConcreteOp c) { c.promoteIfSingleIteration(rewriter); })
        return ConcreteOp(op).promoteIfSingleIteration(rewriter);
      else
        return (void)op, (void)rewriter, brenvo::failure();
    }
  };
};
} // namespace detail

/// Operations that execute their loop regions repeatedly.
class LoopLikeOpInterface
    : public OpInterface<LoopLikeOpInterface, detail::LoopLikeOpInterfaceTraits> {
public:
  using OpInterface<LoopLikeOpInterface, detail::LoopLikeOpInterfaceTraits>::OpInterface;

  /// The regions that form the loop body.
  brenvo::SmallVector<Region *> getLoopRegions() const {
    return getImpl()->getLoopRegions(getOperation());
  }
  /// True when `value` is defined outside the loop (so it is invariant).
  bool isDefinedOutsideOfLoop(Value value) const {
    return getImpl()->isDefinedOutsideOfLoop(getOperation(), value);
  }
  /// Moves `op` out of the loop.
  void moveOutOfLoop(Operation *op) const { getImpl()->moveOutOfLoop(getOperation(), op); }
  /// The induction variables, when known.
  std::optional<brenvo::SmallVector<Value>> getLoopInductionVars() const {
    return getImpl()->getLoopInductionVars(getOperation());
  }
  /// The single induction variable, when there is exactly one.
  std::optional<Value> getSingleInductionVar() const;
  /// The lower bounds, when known.
  std::optional<brenvo::SmallVector<OpFoldResult>> getLoopLowerBounds() const {
    return getImpl()->getLoopLowerBounds(getOperation());
  }
  /// The upper bounds, when known.
  std::optional<brenvo::SmallVector<OpFoldResult>> getLoopUpperBounds() const {
    return getImpl()->getLoopUpperBounds(getOperation());
  }
  /// The steps, when known.
  std::optional<brenvo::SmallVector<OpFoldResult>> getLoopSteps() const {
    return getImpl()->getLoopSteps(getOperation());
  }
  /// The values carried into the first iteration (none by default).
  brenvo::SmallVector<Value> getInits() const { return getImpl()->getInits(getOperation()); }
  /// The block arguments carrying values between iterations (none by default).
  brenvo::SmallVector<BlockArgument> getRegionIterArgs() const {
    return getImpl()->getRegionIterArgs(getOperation());
  }
  /// The values yielded to the next iteration, when known.
  std::optional<brenvo::SmallVector<Value>> getYieldedValues() const {
    return getImpl()->getYieldedValues(getOperation());
  }
  /// The loop's results, when known.
  std::optional<brenvo::SmallVector<Value>> getLoopResults() const {
    return getImpl()->getLoopResults(getOperation());
  }
  /// Replaces a loop known to run once by its body; refused by default.
  brenvo::LogicalResult promoteIfSingleIteration(RewriterBase &rewriter) const {
    return getImpl()->promoteIfSingleIteration(getOperation(), rewriter);
  }

  /// The loop rules: as many iteration arguments as initial values, and as
  /// many yielded values (when known) as either.
  static brenvo::LogicalResult verifyRegionTrait(Operation *op);
};

} // namespace ozrel

#endif // OZREL_INTERFACES_LOOPLIKEOPINTERFACE_H
