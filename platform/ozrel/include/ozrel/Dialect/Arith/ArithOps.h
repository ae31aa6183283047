#ifndef OZREL_DIALECT_ARITH_ARITHOPS_H
#define OZREL_DIALECT_ARITH_ARITHOPS_H

// The arith dialect: constants and the minimum / maximum operations, on
// scalars and element-wise on tensors and vectors.

#include "brenvo/ArrayRef.h"
#include "brenvo/Hashing.h"
#include "brenvo/StringRef.h"
#include "ozrel/IR/BuiltinTypes.h"
#include "ozrel/IR/Dialect.h"
#include "ozrel/IR/OpDefinition.h"
#include "ozrel/IR/PropertiesSupport.h"
#include "ozrel/Interfaces/SideEffectInterfaces.h"
#include "ozrel/Rewrite/OpFoldResult.h"

#include <cstdint>
#include <optional>

namespace ozrel {
namespace arith {

/// The dialect of namespace "arith".
class ArithDialect : public Dialect {
public:
  /// Registers the operations.
  explicit ArithDialect(OZRELContext *context);
  ~ArithDialect() override;
  /// "arith".
  static brenvo::StringRef getDialectNamespace() { return "arith"; }

  /// An arith.constant of `value` when it can hold it with result `type`.
  Operation *materializeConstant(OpBuilder &builder, Attribute value, Type type,
                                 Location loc) override;
};

/// "arith.constant": a constant scalar, tensor or vector. Custom syntax:
/// `arith.constant 3 : index`, `arith.constant dense<1.0> : tensor<4xf32>`.
class ConstantOp : public Op<ConstantOp, OpTrait::ZeroRegions, OpTrait::OneResult,
                             OpTrait::ZeroSuccessors, OpTrait::ZeroOperands, OpTrait::OpInvariants,
                             OpTrait::ConstantLike, OpTrait::AlwaysSpeculatableImplTrait,
                             ConditionallySpeculatable::Trait, MemoryEffectOpInterface::Trait>,
                   public detail::FieldTableProperties<ConstantOp> {
public:
  using Op::Op;

  /// The inherent attribute.
  struct Properties {
    Attribute value;
    bool operator==(const Properties &other) const = default;
  };

  /// "arith.constant".
  static brenvo::StringRef getOperationName() { return "arith.constant"; }
  /// "value".
  static brenvo::ArrayRef<brenvo::StringRef> getAttributeNames();

  /// A constant of `value`'s own type.
  static void build(OpBuilder &builder, OperationState &state, Attribute value);
  /// A constant of `value` with result `type` (which must be value's type).
  static void build(OpBuilder &builder, OperationState &state, Type type, Attribute value);
  /// An index constant.
  static ConstantOp createIndex(OpBuilder &builder, Location loc, int64_t value);

  /// True when an arith.constant can hold `value` as a result of `type`: an
  /// integer (signless or index), float or dense elements attribute of that type.
  static bool isBuildableWith(Attribute value, Type type);

  /// The constant.
  Attribute getValue() { return getProperties().value; }
  /// Replaces the constant (its type must stay the result type).
  void setValue(Attribute value) { getProperties().value = value; }
  /// The result's type.
  Type getType() { return getOperation()->getResult(0).getType(); }

  /// Folds to its value.
  OpFoldResult fold(brenvo::ArrayRef<Attribute> operands);

  /// Custom syntax.
  static brenvo::ParseResult parse(OpAsmParser &parser, OperationState &state);
  /// Custom syntax.
  void print(OpAsmPrinter &printer);
  /// The value is present and of a supported kind.
  brenvo::LogicalResult verifyInvariantsImpl();
  /// The value's type is the result type.
  brenvo::LogicalResult verify();

  /// The inherent attributes' table, behind the property hooks.
  static brenvo::ArrayRef<detail::PropertyField<Properties>> getPropertyFields();
};

/// Which minimum or maximum an operation computes.
enum class MinMaxKind {
  /// Float maximum; NaN when either operand is NaN, +0 above -0.
  MaximumF,
  /// Float minimum; NaN when either operand is NaN, -0 below +0.
  MinimumF,
  /// Float maximum ignoring a NaN operand.
  MaxNumF,
  /// Float minimum ignoring a NaN operand.
  MinNumF,
  /// Signed integer maximum.
  MaxSI,
  /// Signed integer minimum.
  MinSI,
  /// Unsigned integer maximum.
  MaxUI,
  /// Unsigned integer minimum.
  MinUI,
};

namespace detail {
/// Custom syntax of the binary operations: `%a, %b {attrs} : T`.
brenvo::ParseResult parseBinaryOp(OpAsmParser &parser, OperationState &state);
/// Custom syntax of the binary operations.
void printBinaryOp(Operation *op, OpAsmPrinter &printer);
/// Operands and result are floats (or integers, for the integer kinds), or
/// tensors or vectors of them.
brenvo::LogicalResult verifyMinMaxTypes(Operation *op, MinMaxKind kind);
/// Folds equal operands, two constants, and a constant that is the
/// operation's identity or absorbing value.
OpFoldResult foldMinMax(Operation *op, MinMaxKind kind, brenvo::ArrayRef<Attribute> operands);

/// What the minimum and maximum operations share; Kind selects the one.
template <typename ConcreteOp, MinMaxKind Kind>
class MinMaxOpBase
    : public Op<ConcreteOp, OpTrait::ZeroRegions, OpTrait::OneResult, OpTrait::ZeroSuccessors,
                OpTrait::NOperands<2>::Impl, OpTrait::OpInvariants,
                OpTrait::SameOperandsAndResultType, OpTrait::IsCommutative, OpTrait::Elementwise,
                OpTrait::Scalarizable, OpTrait::Vectorizable, OpTrait::Tensorizable,
                OpTrait::AlwaysSpeculatableImplTrait, ConditionallySpeculatable::Trait,
                MemoryEffectOpInterface::Trait> {
  using OpBase =
      Op<ConcreteOp, OpTrait::ZeroRegions, OpTrait::OneResult, OpTrait::ZeroSuccessors,
         OpTrait::NOperands<2>::Impl, OpTrait::OpInvariants, OpTrait::SameOperandsAndResultType,
         OpTrait::IsCommutative, OpTrait::Elementwise, OpTrait::Scalarizable, OpTrait::Vectorizable,
         OpTrait::Tensorizable, OpTrait::AlwaysSpeculatableImplTrait,
         ConditionallySpeculatable::Trait, MemoryEffectOpInterface::Trait>;

public:
  using OpBase::OpBase;

  /// The operation's kind.
  static constexpr MinMaxKind kKind = Kind;

  /// The operation of `lhs` and `rhs`, typed like `lhs`.
  static void build(OpBuilder &, OperationState &state, Value lhs, Value rhs) {
    state.addOperand(lhs);
    state.addOperand(rhs);
    state.addType(lhs.getType());
  }
  /// The operation with an explicit result type.
  static void build(OpBuilder &, OperationState &state, Type resultType, Value lhs, Value rhs) {
    state.addOperand(lhs);
    state.addOperand(rhs);
    state.addType(resultType);
  }

  /// The first operand.
  Value getLhs() { return this->getOperation()->getOperand(0); }
  /// The second operand.
  Value getRhs() { return this->getOperation()->getOperand(1); }
  /// The result's type.
  Type getType() { return this->getOperation()->getResult(0).getType(); }

  /// Folds equal operands, constants, and identity or absorbing constants.
  OpFoldResult fold(brenvo::ArrayRef<Attribute> operands) {
    return foldMinMax(this->getOperation(), Kind, operands);
  }
  /// Custom syntax.
  static brenvo::ParseResult parse(OpAsmParser &parser, OperationState &state) {
    return parseBinaryOp(parser, state);
  }
  /// Custom syntax.
  void print(OpAsmPrinter &printer) { printBinaryOp(this->getOperation(), printer); }
  /// The operand kinds.
  brenvo::LogicalResult verifyInvariantsImpl() {
    return verifyMinMaxTypes(this->getOperation(), Kind);
  }
};
} // namespace detail

/// "arith.maximumf": `%r = arith.maximumf %a, %b : f32`.
class MaximumFOp : public detail::MinMaxOpBase<MaximumFOp, MinMaxKind::MaximumF> {
public:
  using MinMaxOpBase::MinMaxOpBase;
  /// "arith.maximumf".
  static brenvo::StringRef getOperationName() { return "arith.maximumf"; }
};

/// "arith.minimumf": `%r = arith.minimumf %a, %b : f32`.
class MinimumFOp : public detail::MinMaxOpBase<MinimumFOp, MinMaxKind::MinimumF> {
public:
  using MinMaxOpBase::MinMaxOpBase;
  /// "arith.minimumf".
  static brenvo::StringRef getOperationName() { return "arith.minimumf"; }
};

/// "arith.maxnumf": `%r = arith.maxnumf %a, %b : f32`.
class MaxNumFOp : public detail::MinMaxOpBase<MaxNumFOp, MinMaxKind::MaxNumF> {
public:
  using MinMaxOpBase::MinMaxOpBase;
  /// "arith.maxnumf".
  static brenvo::StringRef getOperationName() { return "arith.maxnumf"; }
};

/// "arith.minnumf": `%r = arith.minnumf %a, %b : f32`.
class MinNumFOp : public detail::MinMaxOpBase<MinNumFOp, MinMaxKind::MinNumF> {
public:
  using MinMaxOpBase::MinMaxOpBase;
  /// "arith.minnumf".
  static brenvo::StringRef getOperationName() { return "arith.minnumf"; }
};

/// "arith.maxsi": `%r = arith.maxsi %a, %b : i32`.
class MaxSIOp : public detail::MinMaxOpBase<MaxSIOp, MinMaxKind::MaxSI> {
public:
  using MinMaxOpBase::MinMaxOpBase;
  /// "arith.maxsi".
  static brenvo::StringRef getOperationName() { return "arith.maxsi"; }
};

/// "arith.minsi": `%r = arith.minsi %a, %b : i32`.
class MinSIOp : public detail::MinMaxOpBase<MinSIOp, MinMaxKind::MinSI> {
public:
  using MinMaxOpBase::MinMaxOpBase;
  /// "arith.minsi".
  static brenvo::StringRef getOperationName() { return "arith.minsi"; }
};

/// "arith.maxui": `%r = arith.maxui %a, %b : i32`.
class MaxUIOp : public detail::MinMaxOpBase<MaxUIOp, MinMaxKind::MaxUI> {
public:
  using MinMaxOpBase::MinMaxOpBase;
  /// "arith.maxui".
  static brenvo::StringRef getOperationName() { return "arith.maxui"; }
};

/// "arith.minui": `%r = arith.minui %a, %b : i32`.
class MinUIOp : public detail::MinMaxOpBase<MinUIOp, MinMaxKind::MinUI> {
public:
  using MinMaxOpBase::MinMaxOpBase;
  /// "arith.minui".
  static brenvo::StringRef getOperationName() { return "arith.minui"; }
};

} // namespace arith
} // namespace ozrel

#endif // OZREL_DIALECT_ARITH_ARITHOPS_H
