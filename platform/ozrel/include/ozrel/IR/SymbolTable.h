#ifndef OZREL_IR_SYMBOLTABLE_H
#define OZREL_IR_SYMBOLTABLE_H

// Symbols (operations named by a `sym_name` string attribute) and the tables
// that hold them (operations with the SymbolTable trait, such as modules).

#include "brenvo/StringRef.h"
#include "ozrel/IR/BuiltinAttributes.h"
#include "ozrel/IR/OpDefinition.h"
#include "ozrel/IR/Operation.h"

#include <optional>
#include <string>
#include <unordered_map>

namespace ozrel {

/// A name-to-symbol map over the single block of a symbol-table operation.
class SymbolTable {
public:
  /// Visibility of a symbol outside its table.
  enum class Visibility { Public, Private, Nested };

  /// Builds the table of `symbolTableOp`, which has the SymbolTable trait.
  explicit SymbolTable(Operation *symbolTableOp);

  /// The symbol named `name`, or null.
  Operation *lookup(brenvo::StringRef name) const;
  /// The symbol named `name`, or null.
  Operation *lookup(StringAttr name) const { return lookup(name.getValue()); }
  /// The symbol named `name` when it is a T, else a null T.
  template <typename T>
  T lookup(brenvo::StringRef name) const {
    Operation *op = lookup(name);
    return op && T::classof(op) ? T(op) : T();
  }

  /// Inserts `symbol` into the table's block (at the end, or before
  /// `insertPt`), renaming it with a numeric suffix if the name is taken;
  /// returns its final name.
  StringAttr insert(Operation *symbol, Block::iterator insertPt = Block::iterator());
  /// Removes `symbol` from the table and erases it.
  void erase(Operation *symbol);
  /// Removes `symbol` from the table and its block without erasing it.
  void remove(Operation *symbol);
  /// The symbol-table operation.
  Operation *getOp() const { return symbolTableOp; }

  /// "sym_name".
  static brenvo::StringRef getSymbolAttrName() { return "sym_name"; }
  /// "sym_visibility".
  static brenvo::StringRef getVisibilityAttrName() { return "sym_visibility"; }
  /// The name of `symbol`, or null when it has none.
  static StringAttr getSymbolName(Operation *symbol);
  /// Renames `symbol` (its uses are not updated).
  static void setSymbolName(Operation *symbol, StringAttr name);
  /// Renames `symbol` (its uses are not updated).
  static void setSymbolName(Operation *symbol, brenvo::StringRef name);
  /// The visibility of `symbol` (public when unset).
  static Visibility getSymbolVisibility(Operation *symbol);
  /// Sets the visibility of `symbol` (public removes the attribute).
  static void setSymbolVisibility(Operation *symbol, Visibility visibility);
  /// The closest operation at or above `from` with the SymbolTable trait, or null.
  static Operation *getNearestSymbolTable(Operation *from);
  /// The symbol `name` directly in the table of `symbolTableOp`, or null.
  static Operation *lookupSymbolIn(Operation *symbolTableOp, brenvo::StringRef name);
  /// The symbol `name` directly in the table of `symbolTableOp`, or null.
  static Operation *lookupSymbolIn(Operation *symbolTableOp, StringAttr name) {
    return lookupSymbolIn(symbolTableOp, name.getValue());
  }
  /// The symbol `name` in the nearest symbol table at or above `from` that
  /// defines it, or null.
  static Operation *lookupNearestSymbolFrom(Operation *from, brenvo::StringRef name);
  /// The symbol `name` in the nearest symbol table enclosing `from`, or null.
  static Operation *lookupNearestSymbolFrom(Operation *from, StringAttr name) {
    return lookupNearestSymbolFrom(from, name.getValue());
  }
  /// As above, when the symbol is a T.
  template <typename T>
  static T lookupNearestSymbolFrom(Operation *from, brenvo::StringRef name) {
    Operation *op = lookupNearestSymbolFrom(from, name);
    return op && T::classof(op) ? T(op) : T();
  }

private:
  Operation *symbolTableOp;
  std::unordered_map<std::string, Operation *> symbols;
  unsigned uniquingCounter = 0;
};

namespace detail {
/// The symbol interface's table: the name and whether the symbol is a
/// declaration (no body).
struct SymbolOpInterfaceTraits {
  struct Concept {
    bool (*isDeclaration)(Operation *);
    bool (*isOptionalSymbol)(Operation *);
  };
  template <typename ConcreteOp>
  struct Model : Concept {
    Model() : Concept{&isDeclarationImpl, &isOptionalSymbolImpl} {}
    static bool isDeclarationImpl(Operation *op) {
      if constexpr (requires(ConcreteOp concrete) { concrete.isDeclaration(); })
        return ConcreteOp(op).isDeclaration();
      else
        return false;
    }
    static bool isOptionalSymbolImpl(Operation *) {
      if constexpr (requires { ConcreteOp::isOptionalSymbol(); })
        return ConcreteOp::isOptionalSymbol();
      else
        return false;
    }
  };
};
} // namespace detail

/// Operations that define a symbol: named by `sym_name`, with a visibility.
class SymbolOpInterface : public OpInterface<SymbolOpInterface, detail::SymbolOpInterfaceTraits> {
public:
  using OpInterface::OpInterface;

  /// The symbol name, or null for an unnamed optional symbol.
  StringAttr getNameAttr() { return SymbolTable::getSymbolName(getOperation()); }
  /// The symbol name.
  brenvo::StringRef getName() {
    StringAttr name = getNameAttr();
    return name ? name.getValue() : brenvo::StringRef();
  }
  /// Renames the symbol.
  void setName(StringAttr name) { SymbolTable::setSymbolName(getOperation(), name); }
  /// The symbol's visibility.
  SymbolTable::Visibility getVisibility() {
    return SymbolTable::getSymbolVisibility(getOperation());
  }
  /// Sets the symbol's visibility.
  void setVisibility(SymbolTable::Visibility visibility) {
    SymbolTable::setSymbolVisibility(getOperation(), visibility);
  }
  /// True for public visibility.
  bool isPublic() { return getVisibility() == SymbolTable::Visibility::Public; }
  /// True for private visibility.
  bool isPrivate() { return getVisibility() == SymbolTable::Visibility::Private; }
  /// True for nested visibility.
  bool isNested() { return getVisibility() == SymbolTable::Visibility::Nested; }
  /// True when the symbol declares something defined elsewhere.
  bool isDeclaration() { return getImpl()->isDeclaration(getOperation()); }
  /// True when the class may leave the name unset (modules).
  bool isOptionalSymbol() { return getImpl()->isOptionalSymbol(getOperation()); }

  /// The symbol rules, run in the interface trait's place.
  static brenvo::LogicalResult verifyTrait(Operation *op) {
    return OpTrait::impl::verifySymbol(op);
  }
};

} // namespace ozrel

#endif // OZREL_IR_SYMBOLTABLE_H
