#ifndef TOSA_TOSATRAITS_H
#define TOSA_TOSATRAITS_H

// The dialect's operation traits: markers of elementwise and shape operators,
// the same-rank check of shape operators, and the check that shape operands
// are known at compile time.

#include "brenvo/LogicalResult.h"
#include "ozrel/IR/OpDefinition.h"
#include "tosa/TosaTypes.h"

namespace ozrel::OpTrait::tosa {

/// Checks that all operands and results of a shape operator have operand #0's rank.
brenvo::LogicalResult verifyTosaShapeOperatorWithSameRanks(Operation *op);

/// Checks that every operand of shape type is produced by a shape operator,
/// so its value is known at compile time.
brenvo::LogicalResult verifyTosaResolvableShapeOperands(Operation *op);
/// True when an operand of `op` has shape type.
bool hasShapeOperand(Operation *op);

/// Marks the elementwise operators.
template <typename ConcreteType>
class TosaElementwiseOperator : public TraitBase<ConcreteType, TosaElementwiseOperator> {};

/// Marks the shape operators: their results are compile-time shape values.
template <typename ConcreteType>
class TosaShapeOperator : public TraitBase<ConcreteType, TosaShapeOperator> {};

/// Shape operators whose operands and results share one rank.
template <typename ConcreteType>
class TosaShapeOperatorWithSameRanks
    : public TraitBase<ConcreteType, TosaShapeOperatorWithSameRanks> {
public:
  /// Runs the same-rank check.
  static brenvo::LogicalResult verifyTrait(Operation *op) {
    return verifyTosaShapeOperatorWithSameRanks(op);
  }
};

/// Every operand of shape type must come from a shape operator.
template <typename ConcreteType>
class TosaResolvableShapeOperands : public TraitBase<ConcreteType, TosaResolvableShapeOperands> {
public:
  /// The check reads the operations that produce the operands.
  static constexpr bool kReadsOperandProducers = true;
  /// Only those of shape operands: operations whose operand types hold no shape need nothing
  /// checked beyond their signature.
  static bool readsProducersOf(Operation *op) { return hasShapeOperand(op); }
  /// Runs the resolvable-shape-operand check.
  static brenvo::LogicalResult verifyTrait(Operation *op) {
    return verifyTosaResolvableShapeOperands(op);
  }
};

} // namespace ozrel::OpTrait::tosa

#endif // TOSA_TOSATRAITS_H
