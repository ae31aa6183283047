// Builders: insertion points and their guard, listeners, typed creation with
// and without an implicit location, blocks, clones and attribute helpers.

#include "OpTestDialect.h"

#include "ozrel/IR/Builders.h"
#include "ozrel/IR/ImplicitLocOpBuilder.h"
#include "ozrel/IR/OwningOpRef.h"

#include <gtest/gtest.h>

#include <vector>

using namespace ozrel;
using namespace optest;

namespace {

// Exercises builders by creating operations in a module body and then reading the body back in
// order. This listener keeps the operations and blocks it is told about in the order of the calls,
// which the tests compare with their final positions. The fixture supplies the module, and its loc
// helper gives each operation a line number that tells it apart. Insertion points decide where the
// next operation goes, so the order of builder calls within a test matters.
struct RecordingListener : public OpBuilder::Listener {
  void notifyOperationInserted(Operation *op, OpBuilder::InsertPoint) override {
    inserted.push_back(op);
  }
  void notifyBlockInserted(Block *block, Region *, Region::iterator) override {
    blocks.push_back(block);
  }
  std::vector<Operation *> inserted;
  std::vector<Block *> blocks;
};

class BuilderTest : public ::testing::Test, public OpTestFixture {
protected:
  // The context comes from a base class, so it exists before this member is built and outlives it
  // on destruction.
  BuilderTest() : module(ModuleOp::create(UnknownLoc::get(&ctx))) {}

  Location loc(unsigned line) { return FileLineColLoc::get(&ctx, "build.ir", line, 1); }
  // A snapshot in block order; it does not follow later insertions, so call it again after
  // creating more.
  std::vector<Operation *> bodyOps() {
    std::vector<Operation *> ops;
    for (Operation &op : *module->getBody())
      ops.push_back(&op);
    return ops;
  }

  OwningOpRef<ModuleOp> module;
};

TEST_F(BuilderTest, InsertionPointsAndGuard) {
  RecordingListener listener;
  OpBuilder builder = OpBuilder::atBlockEnd(module->getBody(), &listener);
  Operation *first = builder.create<ConstOp>(loc(1), 1).getOperation();
  Operation *last = builder.create<ConstOp>(loc(2), 2).getOperation();

  // New operations go directly before last, and the point stays there, so later ones land after
  // earlier ones but still before last.
  builder.setInsertionPoint(last);
  Operation *middle = builder.create<ConstOp>(loc(3), 3).getOperation();
  {
    // Saves the insertion point and puts it back when this scope ends, whatever the builder did in
    // between.
    OpBuilder::InsertionGuard guard(builder);
    builder.setInsertionPointToStart(module->getBody());
    Operation *front = builder.create<ConstOp>(loc(4), 4).getOperation();
    EXPECT_EQ(bodyOps().front(), front);
  }
  // Restored: still before `last`.
  Operation *beforeLast = builder.create<ConstOp>(loc(5), 5).getOperation();
  builder.setInsertionPointAfter(first);
  Operation *afterFirst = builder.create<ConstOp>(loc(6), 6).getOperation();

  // Expected order by created value: 4, 1, 6, 3, 5, 2.
  std::vector<Operation *> ops = bodyOps();
  ASSERT_EQ(ops.size(), 6u);
  EXPECT_EQ(ops[1], first);
  EXPECT_EQ(ops[2], afterFirst);
  EXPECT_EQ(ops[3], middle);
  EXPECT_EQ(ops[4], beforeLast);
  EXPECT_EQ(ops[5], last);
  EXPECT_EQ(listener.inserted.size(), 6u);
  // The listener sees creation order. middle was the third created, so index 2 here, but stands at
  // index 3 in the block.
  EXPECT_EQ(listener.inserted[2], middle);
}

TEST_F(BuilderTest, TypedCreateCarriesLocationAndProperties) {
  OpBuilder builder = OpBuilder::atBlockEnd(module->getBody());
  ConstOp byBuilder = ConstOp::create(builder, loc(7), 42);
  ASSERT_TRUE(byBuilder);
  EXPECT_EQ(byBuilder.getLoc(), loc(7));
  EXPECT_EQ(byBuilder.getValueAttr(), builder.getI32IntegerAttr(42));

  // Carries loc(8) and continues at the other builder's insertion point, so the creates below pass
  // no location.
  ImplicitLocOpBuilder implicit(loc(8), builder);
  ConstOp a = implicit.create<ConstOp>(1);
  AddOp sum = AddOp::create(implicit, a, a);
  ASSERT_TRUE(sum);
  EXPECT_EQ(a.getLoc(), loc(8));
  EXPECT_EQ(sum.getLoc(), loc(8));
  EXPECT_EQ(sum->getBlock(), module->getBody());
  EXPECT_EQ(bodyOps().back(), sum.getOperation());
}

TEST_F(BuilderTest, CreateOfUnregisteredClassGivesNullHandle) {
  OZRELContext bare;
  // The test dialect is not loaded in this context, so an operation of its class can exist only as
  // an unregistered one.
  bare.allowUnregisteredDialects();
  OwningOpRef<ModuleOp> other = ModuleOp::create(UnknownLoc::get(&bare));
  OpBuilder builder = OpBuilder::atBlockEnd(other->getBody());
  // The typed handle is null because the result is not a registered ConstOp. Callers must check
  // it, even though the operation was inserted.
  ConstOp op = builder.create<ConstOp>(UnknownLoc::get(&bare), 1);
  EXPECT_FALSE(op);
  // The operation exists, just not as the class.
  ASSERT_FALSE(other->getBody()->empty());
  EXPECT_FALSE(other->getBody()->front().isRegistered());
}

TEST_F(BuilderTest, BlocksAndClones) {
  RecordingListener listener;
  OpBuilder builder = OpBuilder::atBlockEnd(module->getBody(), &listener);
  BodyOp body = builder.create<BodyOp>(loc(1));
  Type i32 = builder.getI32Type();
  // Types and locations are parallel lists, one pair for each block argument. The builder also
  // moves its insertion point into the new block, which the creates below rely on.
  Block *block =
      builder.createBlock(&body->getRegion(0), Region::iterator(), {i32, i32}, {loc(2), loc(3)});
  ASSERT_EQ(listener.blocks.size(), 1u);
  EXPECT_EQ(block->getNumArguments(), 2u);
  EXPECT_EQ(block->getArgument(1).getLoc(), loc(3));
  EXPECT_EQ(builder.getInsertionBlock(), block);

  AddOp sum = builder.create<AddOp>(loc(4), block->getArgument(0), block->getArgument(1));
  // The operands are defined outside the cloned operation, so the copy keeps using the same block
  // arguments. Cloning inserts and notifies just as create does.
  Operation *copy = builder.clone(*sum.getOperation());
  EXPECT_EQ(copy->getBlock(), block);
  EXPECT_EQ(copy->getOperand(1), Value(block->getArgument(1)));
  EXPECT_EQ(listener.inserted.back(), copy);
}

TEST_F(BuilderTest, AttributeAndTypeHelpers) {
  Builder b(&ctx);
  IntegerAttr i32 = b.getI32IntegerAttr(-5);
  EXPECT_EQ(i32.getType(), b.getI32Type());
  EXPECT_EQ(i32.getInt(), -5);
  EXPECT_EQ(b.getIndexAttr(3).getType(), b.getIndexType());
  // The second argument asks for a signed type; without it the type would be signless.
  EXPECT_EQ(b.getIntegerType(8, true), IntegerType::get(&ctx, 8, IntegerType::Signed));

  DenseI64ArrayAttr dims = b.getDenseI64ArrayAttr({1, -2, 3});
  EXPECT_EQ(dims.asArrayRef().vec(), (std::vector<int64_t>{1, -2, 3}));

  FunctionType fn = b.getFunctionType({b.getI32Type(), b.getF32Type()}, {b.getI1Type()});
  EXPECT_EQ(fn.getInputs().size(), 2u);
  EXPECT_EQ(fn.getResults()[0], b.getI1Type());

  auto zeros = dyn_cast_or_null<DenseElementsAttr>(
      b.getZeroAttr(RankedTensorType::get({2, 2}, b.getF32Type())));
  ASSERT_TRUE(zeros);
  // A zero tensor is held as one repeated value, whatever its shape.
  EXPECT_TRUE(zeros.isSplat());
  EXPECT_EQ(b.getZeroAttr(b.getI32Type()), b.getI32IntegerAttr(0));
  // A type with no zero value gives a null attribute, so callers must test the result.
  EXPECT_FALSE(b.getZeroAttr(b.getNoneType()));
}

} // namespace
