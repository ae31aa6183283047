/*
 * Indexes the symbols of one operation's single block by name and keeps that index in step as
 * symbols are inserted, removed or erased through it. Names and visibility live as attributes on
 * the symbol itself, so the static helpers need no index: they read or write attributes, or scan
 * blocks. Renaming through the static setters leaves the index untouched.
 */
#include "ozrel/IR/SymbolTable.h"

#include "brenvo/ErrorHandling.h"

#include <string>

namespace ozrel {

SymbolTable::SymbolTable(Operation *symbolTableOp) : symbolTableOp(symbolTableOp) {
  if (!symbolTableOp->hasTrait<OpTrait::SymbolTable>() || symbolTableOp->getNumRegions() != 1 ||
      !symbolTableOp->getRegion(0).hasOneBlock())
    brenvo::report_fatal_error("a symbol table needs an operation with the SymbolTable trait "
                               "and one block");
  // emplace keeps the first entry, so of two symbols sharing a name the earlier one is found, as
  // in lookupSymbolIn.
  for (Operation &op : symbolTableOp->getRegion(0).front())
    if (StringAttr name = getSymbolName(&op))
      symbols.emplace(name.getValue().str(), &op);
}

Operation *SymbolTable::lookup(brenvo::StringRef name) const {
  auto it = symbols.find(name.str());
  return it == symbols.end() ? nullptr : it->second;
}

StringAttr SymbolTable::insert(Operation *symbol, Block::iterator insertPt) {
  Block &body = symbolTableOp->getRegion(0).front();
  // A symbol already in a block stays where it is and insertPt is ignored; a default-constructed
  // iterator means the end.
  if (!symbol->getBlock()) {
    if (insertPt == Block::iterator())
      insertPt = body.end();
    body.getOperations().insert(insertPt, symbol);
  }
  StringAttr name = getSymbolName(symbol);
  if (!name)
    return name;
  auto existing = symbols.find(name.getValue().str());
  if (existing == symbols.end() || existing->second == symbol) {
    symbols[name.getValue().str()] = symbol;
    return name;
  }
  // Taken: append a counter until the name is free.
  std::string base = name.getValue().str();
  std::string candidate;
  // The counter is a member, so later clashes do not retry old suffixes. With `f` taken and the
  // counter at 3, `f_3` is tried, then `f_4` if that is taken too.
  do {
    candidate = base + "_" + std::to_string(uniquingCounter++);
  } while (symbols.count(candidate));
  StringAttr newName = StringAttr::get(symbolTableOp->getContext(), candidate);
  setSymbolName(symbol, newName);
  symbols.emplace(candidate, symbol);
  return newName;
}

void SymbolTable::remove(Operation *symbol) {
  if (StringAttr name = getSymbolName(symbol)) {
    auto it = symbols.find(name.getValue().str());
    // The name may belong to another operation, as when the constructor skipped a duplicate; that
    // entry must survive.
    if (it != symbols.end() && it->second == symbol)
      symbols.erase(it);
  }
  symbol->remove();
}

void SymbolTable::erase(Operation *symbol) {
  // Reads the name from the operation, so it has to run before the operation is destroyed.
  remove(symbol);
  symbol->erase();
}

StringAttr SymbolTable::getSymbolName(Operation *symbol) {
  return symbol->getAttrOfType<StringAttr>(getSymbolAttrName());
}

void SymbolTable::setSymbolName(Operation *symbol, StringAttr name) {
  symbol->setAttr(getSymbolAttrName(), name);
}

void SymbolTable::setSymbolName(Operation *symbol, brenvo::StringRef name) {
  setSymbolName(symbol, StringAttr::get(symbol->getContext(), name));
}

SymbolTable::Visibility SymbolTable::getSymbolVisibility(Operation *symbol) {
  StringAttr visibility = symbol->getAttrOfType<StringAttr>(getVisibilityAttrName());
  if (!visibility)
    return Visibility::Public;
  if (visibility.getValue() == "private")
    return Visibility::Private;
  if (visibility.getValue() == "nested")
    return Visibility::Nested;
  return Visibility::Public;
}

void SymbolTable::setSymbolVisibility(Operation *symbol, Visibility visibility) {
  OZRELContext *ctx = symbol->getContext();
  switch (visibility) {
  case Visibility::Public:
    // Public is stored as no attribute, which getSymbolVisibility reads back as public.
    symbol->removeAttr(getVisibilityAttrName());
    return;
  case Visibility::Private:
    symbol->setAttr(getVisibilityAttrName(), StringAttr::get(ctx, "private"));
    return;
  case Visibility::Nested:
    symbol->setAttr(getVisibilityAttrName(), StringAttr::get(ctx, "nested"));
    return;
  }
}

Operation *SymbolTable::getNearestSymbolTable(Operation *from) {
  for (Operation *op = from; op; op = op->getParentOp())
    if (op->hasTrait<OpTrait::SymbolTable>())
      return op;
  return nullptr;
}

Operation *SymbolTable::lookupSymbolIn(Operation *symbolTableOp, brenvo::StringRef name) {
  if (!symbolTableOp || symbolTableOp->getNumRegions() != 1 || symbolTableOp->getRegion(0).empty())
    return nullptr;
  for (Operation &op : symbolTableOp->getRegion(0).front()) {
    StringAttr symbolName = getSymbolName(&op);
    if (symbolName && symbolName.getValue() == name)
      return &op;
  }
  return nullptr;
}

// Each step resumes from the table's parent because a table is its own nearest table: resuming
// from the table itself would loop forever. An inner symbol hides an outer one of the same name.
Operation *SymbolTable::lookupNearestSymbolFrom(Operation *from, brenvo::StringRef name) {
  // Start at the table enclosing `from` (or `from` itself when it is one),
  // then look outward.
  for (Operation *table = getNearestSymbolTable(from); table;
       table = getNearestSymbolTable(table->getParentOp()))
    if (Operation *symbol = lookupSymbolIn(table, name))
      return symbol;
  return nullptr;
}

} // namespace ozrel
