#ifndef OZREL_DIALECT_TENSOR_TENSOROPS_H
#define OZREL_DIALECT_TENSOR_TENSOROPS_H

// The tensor dialect: casts between compatible tensor types and the size of
// one dimension of a tensor.

#include "brenvo/ArrayRef.h"
#include "brenvo/StringRef.h"
#include "ozrel/IR/BuiltinTypes.h"
#include "ozrel/IR/Dialect.h"
#include "ozrel/IR/OpDefinition.h"
#include "ozrel/Interfaces/SideEffectInterfaces.h"
#include "ozrel/Rewrite/OpFoldResult.h"

#include <cstdint>
#include <optional>

namespace ozrel {
namespace tensor {

/// The dialect of namespace "tensor". Loading it loads "arith", whose
/// constants its operations build and fold to.
class TensorDialect : public Dialect {
public:
  /// Registers the operations.
  explicit TensorDialect(OZRELContext *context);
  ~TensorDialect() override;
  /// "tensor".
  static brenvo::StringRef getDialectNamespace() { return "tensor"; }

  /// An arith.constant (folded dimension sizes are index constants).
  Operation *materializeConstant(OpBuilder &builder, Attribute value, Type type,
                                 Location loc) override;
};

/// "tensor.cast": the same tensor seen with a more or less static type.
/// Custom syntax: `%1 = tensor.cast %0 : tensor<?xf32> to tensor<4xf32>`.
class CastOp
    : public Op<CastOp, OpTrait::ZeroRegions, OpTrait::OneResult, OpTrait::ZeroSuccessors,
                OpTrait::OneOperand, OpTrait::OpInvariants, OpTrait::AlwaysSpeculatableImplTrait,
                ConditionallySpeculatable::Trait, MemoryEffectOpInterface::Trait> {
public:
  using Op::Op;

  /// "tensor.cast".
  static brenvo::StringRef getOperationName() { return "tensor.cast"; }

  /// A cast of `source` to `resultType`.
  static void build(OpBuilder &builder, OperationState &state, Type resultType, Value source);

  /// True when a value of tensor type `a` may be seen as tensor type `b`:
  /// the same element type, and shapes that agree wherever both are known.
  static bool areCastCompatible(Type a, Type b);
  /// The one-input, one-output form of areCastCompatible.
  static bool areCastCompatible(TypeRange inputs, TypeRange outputs);

  /// The tensor being cast.
  Value getSource() { return getOperation()->getOperand(0); }
  /// The result's type.
  TensorType getType() { return TensorType(getOperation()->getResult(0).getType()); }

  /// An identity cast folds to its source; a cast of a cast reads the first
  /// cast's source directly when the middle type asserts nothing the two
  /// outer types do not.
  OpFoldResult fold(brenvo::ArrayRef<Attribute> operands);

  /// Custom syntax.
  static brenvo::ParseResult parse(OpAsmParser &parser, OperationState &state);
  /// Custom syntax.
  void print(OpAsmPrinter &printer);
  /// Operand and result are tensors.
  brenvo::LogicalResult verifyInvariantsImpl();
  /// The two types are cast compatible.
  brenvo::LogicalResult verify();
};

/// "tensor.dim": the size of dimension `index` of a tensor, as an index.
/// Custom syntax: `%d = tensor.dim %t, %c : tensor<?x3xf32>`.
class DimOp : public Op<DimOp, OpTrait::ZeroRegions, OpTrait::OneResult, OpTrait::ZeroSuccessors,
                        OpTrait::NOperands<2>::Impl, OpTrait::OpInvariants,
                        OpTrait::AlwaysSpeculatableImplTrait, ConditionallySpeculatable::Trait,
                        MemoryEffectOpInterface::Trait> {
public:
  using Op::Op;

  /// "tensor.dim".
  static brenvo::StringRef getOperationName() { return "tensor.dim"; }

  /// The size of dimension `index` (an index value) of `source`.
  static void build(OpBuilder &builder, OperationState &state, Value source, Value index);
  /// The size of dimension `index` of `source`; the index becomes an
  /// arith.constant created just before, through the same builder.
  static void build(OpBuilder &builder, OperationState &state, Value source, int64_t index);

  /// The tensor.
  Value getSource() { return getOperation()->getOperand(0); }
  /// The dimension's position.
  Value getIndex() { return getOperation()->getOperand(1); }
  /// The dimension's position when it is a constant.
  std::optional<int64_t> getConstantIndex();

  /// The size when it is static and the index constant.
  OpFoldResult fold(brenvo::ArrayRef<Attribute> operands);

  /// Custom syntax.
  static brenvo::ParseResult parse(OpAsmParser &parser, OperationState &state);
  /// Custom syntax.
  void print(OpAsmPrinter &printer);
  /// A tensor, an index, an index result.
  brenvo::LogicalResult verifyInvariantsImpl();
  /// A constant index lies inside the rank of a ranked tensor.
  brenvo::LogicalResult verify();
};

} // namespace tensor
} // namespace ozrel

#endif // OZREL_DIALECT_TENSOR_TENSOROPS_H
