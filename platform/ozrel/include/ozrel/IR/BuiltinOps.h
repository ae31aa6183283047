#ifndef OZREL_IR_BUILTINOPS_H
#define OZREL_IR_BUILTINOPS_H

// The builtin operations: the module, the top-level container of IR.

#include "brenvo/ArrayRef.h"
#include "brenvo/Hashing.h"
#include "brenvo/StringRef.h"
#include "ozrel/IR/BuiltinDialect.h"
#include "ozrel/IR/OpDefinition.h"
#include "ozrel/IR/PropertiesSupport.h"
#include "ozrel/IR/SymbolTable.h"

#include <optional>

namespace ozrel {

/// "builtin.module": one region of one block without terminator, a symbol
/// table, itself an optional symbol. Custom syntax:
/// `module @name attributes {...} { ... }`.
class ModuleOp
    : public Op<ModuleOp, OpTrait::OneRegion, OpTrait::ZeroResults, OpTrait::ZeroSuccessors,
                OpTrait::ZeroOperands, OpTrait::NoTerminator, OpTrait::SingleBlock,
                OpTrait::IsIsolatedFromAbove, OpTrait::SymbolTable, SymbolOpInterface::Trait>,
      public detail::FieldTableProperties<ModuleOp> {
public:
  using Op::create;
  using Op::Op;

  /// The inherent attributes, in name order.
  struct Properties {
    StringAttr sym_name;
    StringAttr sym_visibility;
    bool operator==(const Properties &other) const = default;
  };

  /// "builtin.module".
  static brenvo::StringRef getOperationName() { return "builtin.module"; }
  /// "sym_name", "sym_visibility".
  static brenvo::ArrayRef<brenvo::StringRef> getAttributeNames();
  /// A module may be unnamed.
  static bool isOptionalSymbol() { return true; }

  /// Adds the region (with its block) and the optional name.
  static void build(OpBuilder &builder, OperationState &state,
                    std::optional<brenvo::StringRef> name = std::nullopt);
  /// A new module, not inserted anywhere.
  static ModuleOp create(Location loc, std::optional<brenvo::StringRef> name = std::nullopt);

  /// The module's name, if any.
  std::optional<brenvo::StringRef> getName();
  /// The body takes no block arguments.
  brenvo::LogicalResult verify();
  /// The module's name, or null.
  StringAttr getSymNameAttr() { return getProperties().sym_name; }
  /// Names the module (null removes the name).
  void setSymNameAttr(StringAttr name) { getProperties().sym_name = name; }
  /// The visibility attribute, or null.
  StringAttr getSymVisibilityAttr() { return getProperties().sym_visibility; }
  /// Sets the visibility attribute.
  void setSymVisibilityAttr(StringAttr visibility) { getProperties().sym_visibility = visibility; }
  /// The region.
  Region &getBodyRegion() { return getOperation()->getRegion(0); }
  /// The operations of class OpT directly in the module, in order.
  template <typename OpT>
  std::vector<OpT> getOps() {
    return getBody()->getOps<OpT>();
  }

  /// Custom syntax.
  static brenvo::ParseResult parse(OpAsmParser &parser, OperationState &state);
  /// Custom syntax.
  void print(OpAsmPrinter &printer);

  /// The inherent attributes' table, behind the property hooks.
  static brenvo::ArrayRef<detail::PropertyField<Properties>> getPropertyFields();
};

} // namespace ozrel

#endif // OZREL_IR_BUILTINOPS_H
