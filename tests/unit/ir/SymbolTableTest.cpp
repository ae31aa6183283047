// Symbol tables: lookup, insertion with renaming, removal, nearest-table
// lookup from nested operations, and visibility.

#include "OpTestDialect.h"

#include "ozrel/IR/Builders.h"
#include "ozrel/IR/OwningOpRef.h"
#include "ozrel/IR/SymbolTable.h"

#include <gtest/gtest.h>

using namespace ozrel;
using namespace optest;

namespace {

class SymbolTableTest : public ::testing::Test, public OpTestFixture {
protected:
  // Base classes are constructed before members, so the context exists and its dialects are loaded
  // when the module is created. Destruction runs the other way, which frees the module before its
  // context.
  SymbolTableTest() : module(ModuleOp::create(UnknownLoc::get(&ctx))), builder(&ctx) {
    builder.setInsertionPointToEnd(module->getBody());
  }
  OwningOpRef<ModuleOp> module;
  OpBuilder builder;
};

TEST_F(SymbolTableTest, LookupInsertRenameErase) {
  Operation *foo = builder.create<SymbolOp>(builder.getUnknownLoc(), "foo").getOperation();
  // Built after foo is in the module, so foo must be picked up from the existing body and not
  // through insert.
  SymbolTable table(module.get());
  EXPECT_EQ(table.lookup("foo"), foo);
  EXPECT_EQ(table.lookup<SymbolOp>("foo").getOperation(), foo);
  EXPECT_FALSE(table.lookup<func::FuncOp>("foo"));
  EXPECT_EQ(table.lookup("bar"), nullptr);

  // A second "foo" gets a fresh name and lands in the module.
  OpBuilder detached(&ctx);
  // Going through a state and Operation::create leaves the operation outside any block. The
  // fixture's builder would have placed it in the module before the table could rename it.
  OperationState state(builder.getUnknownLoc(), SymbolOp::getOperationName());
  SymbolOp::build(detached, state, "foo");
  Operation *clash = Operation::create(state);
  StringAttr newName = table.insert(clash);
  // Only a difference from "foo" is required, so the renaming scheme may change without breaking
  // the test.
  EXPECT_NE(newName.getValue(), "foo");
  EXPECT_EQ(SymbolTable::getSymbolName(clash), newName);
  EXPECT_EQ(clash->getBlock(), module->getBody());
  EXPECT_EQ(table.lookup(newName), clash);
  // The table's own lookup and a direct search of the module must agree, or the table would have
  // drifted from the IR.
  EXPECT_EQ(SymbolTable::lookupSymbolIn(module.get(), newName), clash);

  // Erasing has to drop the table entry and the operation in the module; the two checks below
  // cover one each. The pointer foo must not be dereferenced afterwards.
  table.erase(foo);
  EXPECT_EQ(table.lookup("foo"), nullptr);
  EXPECT_EQ(SymbolTable::lookupSymbolIn(module.get(), "foo"), nullptr);
}

TEST_F(SymbolTableTest, NearestTableFromNestedOperations) {
  auto fn = builder.create<func::FuncOp>(builder.getUnknownLoc(), "main",
                                         builder.getFunctionType({}, {}));
  Block *entry = fn.addEntryBlock();
  builder.setInsertionPointToEnd(entry);
  auto ret = builder.create<func::ReturnOp>(builder.getUnknownLoc());

  // The search starts at the return and passes through the function, which is a symbol but not a
  // symbol table, before it stops at the module.
  EXPECT_EQ(SymbolTable::getNearestSymbolTable(ret), module->getOperation());
  EXPECT_EQ(SymbolTable::lookupNearestSymbolFrom(ret, "main"), fn.getOperation());
  EXPECT_EQ(SymbolTable::lookupNearestSymbolFrom<func::FuncOp>(ret, "main"), fn);
  EXPECT_EQ(SymbolTable::lookupNearestSymbolFrom(ret, "missing"), nullptr);

  // A nested module is its own table; its symbols are not the outer one's.
  builder.setInsertionPointToEnd(module->getBody());
  // The inner module is given a name, so it is both a table for "hidden" and a symbol of the outer
  // module.
  auto inner = builder.create<ModuleOp>(builder.getUnknownLoc(), std::optional<StringRef>("inner"));
  builder.setInsertionPointToEnd(inner.getBody());
  Operation *hidden = builder.create<SymbolOp>(builder.getUnknownLoc(), "hidden").getOperation();
  EXPECT_EQ(SymbolTable::lookupSymbolIn(module.get(), "hidden"), nullptr);
  EXPECT_EQ(SymbolTable::lookupSymbolIn(inner, "hidden"), hidden);
  EXPECT_EQ(SymbolTable::lookupSymbolIn(module.get(), "inner"), inner.getOperation());
}

TEST_F(SymbolTableTest, VisibilityAndInterface) {
  auto fn = builder.create<func::FuncOp>(builder.getUnknownLoc(), "decl",
                                         builder.getFunctionType({}, {}));
  EXPECT_EQ(SymbolTable::getSymbolVisibility(fn), SymbolTable::Visibility::Public);
  SymbolTable::setSymbolVisibility(fn, SymbolTable::Visibility::Private);
  EXPECT_EQ(fn.getSymVisibility(), std::optional<StringRef>("private"));
  EXPECT_EQ(SymbolTable::getSymbolVisibility(fn), SymbolTable::Visibility::Private);
  SymbolTable::setSymbolVisibility(fn, SymbolTable::Visibility::Public);
  // Public is the default and is stored as no attribute at all, so setting it must remove the
  // earlier "private".
  EXPECT_FALSE(fn.getSymVisibilityAttr());

  auto symbol = dyn_cast<SymbolOpInterface>(fn.getOperation());
  ASSERT_TRUE(symbol);
  EXPECT_EQ(symbol.getName(), "decl");
  EXPECT_TRUE(symbol.isDeclaration());
  // A function without a body is a declaration. The interface handle obtained earlier sees the
  // change because it refers to the same operation.
  fn.addEntryBlock();
  EXPECT_FALSE(symbol.isDeclaration());
  EXPECT_FALSE(
      isa<SymbolOpInterface>(builder.create<YieldOp>(builder.getUnknownLoc()).getOperation()));
}

} // namespace
