#ifndef OZREL_DIALECT_FUNC_FUNCOPS_H
#define OZREL_DIALECT_FUNC_FUNCOPS_H

// The func dialect: functions and their return.

#include "brenvo/ArrayRef.h"
#include "brenvo/Hashing.h"
#include "brenvo/StringRef.h"
#include "ozrel/IR/BuiltinTypes.h"
#include "ozrel/IR/Dialect.h"
#include "ozrel/IR/OpAsmInterface.h"
#include "ozrel/IR/OpDefinition.h"
#include "ozrel/IR/PropertiesSupport.h"
#include "ozrel/IR/SymbolTable.h"

#include <optional>

namespace ozrel {
namespace func {

/// The dialect of namespace "func".
class FuncDialect : public Dialect {
public:
  /// Registers func.func and func.return.
  explicit FuncDialect(OZRELContext *context);
  ~FuncDialect() override;
  /// "func".
  static brenvo::StringRef getDialectNamespace() { return "func"; }
};

/// "func.func": a symbol with a function type and one body region (empty for
/// a declaration). Custom syntax:
/// `func.func [visibility] @name(%arg0: T {attrs}, ...) -> (T, T) attributes {...} {...}`.
class FuncOp : public Op<FuncOp, OpTrait::OneRegion, OpTrait::ZeroResults, OpTrait::ZeroSuccessors,
                         OpTrait::ZeroOperands, OpTrait::OpInvariants, OpTrait::IsIsolatedFromAbove,
                         SymbolOpInterface::Trait, OpAsmOpInterface::Trait>,
               public detail::FieldTableProperties<FuncOp> {
public:
  using Op::create;
  using Op::Op;

  /// The inherent attributes, in name order.
  struct Properties {
    ArrayAttr arg_attrs;
    TypeAttr function_type;
    ArrayAttr res_attrs;
    StringAttr sym_name;
    StringAttr sym_visibility;
    bool operator==(const Properties &other) const = default;
  };

  /// "func.func".
  static brenvo::StringRef getOperationName() { return "func.func"; }
  /// Operations of the func dialect print without their prefix inside.
  static brenvo::StringRef getDefaultDialect() { return "func"; }
  /// The inherent attribute names, sorted.
  static brenvo::ArrayRef<brenvo::StringRef> getAttributeNames();

  /// A function `name` of `type` with an empty body region; `attrs` are
  /// discardable (or inherent, which land in properties); `argAttrs` (empty or
  /// one per argument) become arg_attrs.
  static void build(OpBuilder &builder, OperationState &state, brenvo::StringRef name,
                    FunctionType type, brenvo::ArrayRef<NamedAttribute> attrs = {},
                    brenvo::ArrayRef<DictionaryAttr> argAttrs = {});
  /// A new function, not inserted anywhere.
  static FuncOp create(Location loc, brenvo::StringRef name, FunctionType type,
                       brenvo::ArrayRef<NamedAttribute> attrs = {});

  /// The function type.
  FunctionType getFunctionType();
  /// The function type attribute, or null.
  TypeAttr getFunctionTypeAttr() { return getProperties().function_type; }
  /// Changes the function type (the entry block is not updated).
  void setFunctionType(FunctionType type);
  /// Changes the function type attribute.
  void setFunctionTypeAttr(TypeAttr type) { getProperties().function_type = type; }
  /// The symbol name.
  brenvo::StringRef getSymName();
  /// The symbol name attribute, or null.
  StringAttr getSymNameAttr() { return getProperties().sym_name; }
  /// Renames the function.
  void setSymNameAttr(StringAttr name) { getProperties().sym_name = name; }
  /// Renames the function.
  void setSymName(brenvo::StringRef name);
  /// The visibility, if set.
  std::optional<brenvo::StringRef> getSymVisibility();
  /// The visibility attribute, or null.
  StringAttr getSymVisibilityAttr() { return getProperties().sym_visibility; }
  /// Sets the visibility attribute.
  void setSymVisibilityAttr(StringAttr visibility) { getProperties().sym_visibility = visibility; }
  /// Per-argument attribute dictionaries, or null.
  ArrayAttr getArgAttrsAttr() { return getProperties().arg_attrs; }
  /// Sets the per-argument attribute dictionaries.
  void setArgAttrsAttr(ArrayAttr attrs) { getProperties().arg_attrs = attrs; }
  /// Per-result attribute dictionaries, or null.
  ArrayAttr getResAttrsAttr() { return getProperties().res_attrs; }
  /// Sets the per-result attribute dictionaries.
  void setResAttrsAttr(ArrayAttr attrs) { getProperties().res_attrs = attrs; }
  /// The attribute dictionary of argument `index` (null when none).
  DictionaryAttr getArgAttrDict(unsigned index);
  /// The attribute dictionary of result `index` (null when none).
  DictionaryAttr getResultAttrDict(unsigned index);

  /// The body region.
  Region &getBody() { return getOperation()->getRegion(0); }
  /// True for a declaration (no body).
  bool isDeclaration() { return getBody().empty(); }
  /// True for a declaration (no body).
  bool isExternal() { return isDeclaration(); }
  /// The entry block.
  Block &front() { return getBody().front(); }
  /// Adds an entry block whose arguments match the function type.
  Block *addEntryBlock();
  /// The argument types of the function type.
  TypeRange getArgumentTypes();
  /// The result types of the function type.
  TypeRange getResultTypes();
  /// Number of arguments of the function type.
  unsigned getNumArguments() { return static_cast<unsigned>(getArgumentTypes().size()); }
  /// Entry block argument `index`.
  BlockArgument getArgument(unsigned index) { return front().getArgument(index); }
  /// The entry block arguments.
  Block::BlockArgListType getArguments() { return front().getArguments(); }

  /// Custom syntax.
  static brenvo::ParseResult parse(OpAsmParser &parser, OperationState &state);
  /// Custom syntax.
  void print(OpAsmPrinter &printer);
  /// Presence and kinds of the inherent attributes.
  brenvo::LogicalResult verifyInvariantsImpl();
  /// The entry block agrees with the function type.
  brenvo::LogicalResult verify();

  /// The inherent attributes' table, behind the property hooks.
  static brenvo::ArrayRef<detail::PropertyField<Properties>> getPropertyFields();
};

/// "func.return": ends a function body with its results; printed as
/// `return %a, %b : T, T`.
class ReturnOp
    : public Op<ReturnOp, OpTrait::ZeroRegions, OpTrait::ZeroResults, OpTrait::ZeroSuccessors,
                OpTrait::VariadicOperands, OpTrait::HasParent<FuncOp>::Impl, OpTrait::IsTerminator,
                OpTrait::AlwaysSpeculatableImplTrait> {
public:
  using Op::Op;

  /// "func.return".
  static brenvo::StringRef getOperationName() { return "func.return"; }
  /// Adds the returned values.
  static void build(OpBuilder &builder, OperationState &state, ValueRange operands = {});

  /// Custom syntax.
  static brenvo::ParseResult parse(OpAsmParser &parser, OperationState &state);
  /// Custom syntax.
  void print(OpAsmPrinter &printer);
  /// The operands match the enclosing function's results.
  brenvo::LogicalResult verify();
};

} // namespace func
} // namespace ozrel

#endif // OZREL_DIALECT_FUNC_FUNCOPS_H
