// Operations: creation, use lists, operand storage, erasure, cloning, walks,
// properties and their attribute views, interfaces, and the memory per op.

#include "OpTestDialect.h"

#include "ozrel/IR/Builders.h"
#include "ozrel/IR/IRMapping.h"
#include "ozrel/IR/OwningOpRef.h"

#include <gtest/gtest.h>
#include <malloc.h>

#include <algorithm>

#include <string>
#include <vector>

using namespace ozrel;
using namespace optest;

namespace {

// Builds small graphs of operations and checks that use lists, operand storage, block order,
// regions and properties stay consistent while they are edited. The fixture base supplies the
// context and the recorded diagnostic messages; the constructor aims the builder at the end of the
// module body, so constant() and builder.create append there in call order. Linked operations go
// away with the module, while a test that leaves one unlinked, such as a clone, destroys it
// itself. An operation whose results are used has to outlive its users, which sets the order of
// the erasures.
class OpTest : public ::testing::Test, public OpTestFixture {
protected:
  // Base classes are constructed first, so ctx is ready for the initializers, and module precedes
  // builder because the body sets the builder's insertion point inside it.
  OpTest() : module(ModuleOp::create(UnknownLoc::get(&ctx))), builder(&ctx) {
    builder.setInsertionPointToEnd(module->getBody());
  }

  Location loc(unsigned line) { return FileLineColLoc::get(&ctx, "ops.ir", line, 1); }
  ConstOp constant(int64_t value) { return builder.create<ConstOp>(loc(1), value); }
  // Returns operation names in visiting order, root included. The order is a template argument of
  // walk, so the runtime value has to select between two calls; walk without an argument is
  // post-order.
  std::vector<std::string> names(Operation *root, WalkOrder order) {
    std::vector<std::string> result;
    auto record = [&](Operation *op) { result.push_back(op->getName().getStringRef().str()); };
    if (order == WalkOrder::PreOrder)
      root->walk<WalkOrder::PreOrder>(record);
    else
      root->walk(record);
    return result;
  }

  // Destroyed before the context, which lives in a base class and is still needed while operations
  // are torn down.
  OwningOpRef<ModuleOp> module;
  OpBuilder builder;
};

TEST_F(OpTest, UseListsFollowOperandsAndReplacement) {
  Value a = constant(1), b = constant(2);
  AddOp sum = builder.create<AddOp>(loc(2), a, b);
  AddOp twice = builder.create<AddOp>(loc(3), a, sum);

  // Both additions use a as operand 0. The pairs are searched rather than compared in sequence, so
  // the test does not fix the order of the use list.
  std::vector<std::pair<Operation *, unsigned>> usesOfA;
  for (OpOperand &use : a.getUses())
    usesOfA.push_back({use.getOwner(), use.getOperandNumber()});
  ASSERT_EQ(usesOfA.size(), 2u);
  EXPECT_TRUE(std::count(usesOfA.begin(), usesOfA.end(), std::make_pair(sum.getOperation(), 0u)));
  EXPECT_TRUE(std::count(usesOfA.begin(), usesOfA.end(), std::make_pair(twice.getOperation(), 0u)));
  EXPECT_TRUE(Value(sum).hasOneUse());
  EXPECT_EQ(Value(sum).getDefiningOp<AddOp>(), sum);
  // A defining operation of another class gives a null result instead of an assertion.
  EXPECT_FALSE(Value(sum).getDefiningOp<ConstOp>());

  a.replaceAllUsesWith(b);
  EXPECT_TRUE(a.use_empty());
  EXPECT_EQ(sum->getOperand(0), b);
  EXPECT_EQ(twice->getOperand(0), b);
  // getUsers yields one entry per use, not per distinct operation: sum now uses b twice and twice
  // uses it once, which makes 3.
  unsigned usesOfB = 0;
  for (Operation *user : b.getUsers()) {
    (void)user;
    ++usesOfB;
  }
  EXPECT_EQ(usesOfB, 3u);

  // Only the use by `twice` moves back.
  b.replaceUsesWithIf(a, [&](OpOperand &use) { return use.getOwner() == twice.getOperation(); });
  // The predicate sees each use of b and accepts by owner, so both operands of sum keep b while
  // operand 0 of twice returns to a.
  EXPECT_EQ(sum->getOperand(0), b);
  EXPECT_EQ(twice->getOperand(0), a);
  EXPECT_TRUE(a.hasOneUse());
}

TEST_F(OpTest, OperandStorageGrowsAndShrinks) {
  Value a = constant(1), b = constant(2), c = constant(3);
  AddOp sum = builder.create<AddOp>(loc(2), a, b);
  Operation *op = sum.getOperation();

  // Past the inline capacity the operands move to their own storage; the use
  // lists must follow them.
  op->setOperands({a, b, c, a, b});
  ASSERT_EQ(op->getNumOperands(), 5u);
  EXPECT_EQ(op->getOperand(2), c);
  // Each operand records its owner, and this has to stay correct after the move to other storage.
  for (OpOperand &operand : op->getOpOperands())
    EXPECT_EQ(operand.getOwner(), op);
  unsigned usesOfA = 0;
  for (OpOperand &use : a.getUses()) {
    EXPECT_EQ(use.get(), a);
    // In a, b, c, a, b the value a sits at positions 0 and 3. Reaching exactly these through the
    // use list shows that its links point at the current operands.
    EXPECT_TRUE(use.getOperandNumber() == 0 || use.getOperandNumber() == 3);
    ++usesOfA;
  }
  EXPECT_EQ(usesOfA, 2u);

  // Start 1 and length 3 cover b, c, a. Indices given to the range count from its own start, so
  // erase(0, 2) removes operands 1 and 2 of the operation and leaves a, a, b.
  MutableOperandRange middle(op, 1, 3);
  middle.erase(0, 2); // drops b, c
  EXPECT_EQ(op->getNumOperands(), 3u);
  EXPECT_EQ(op->getOperand(1), a);
  EXPECT_TRUE(c.use_empty());
  // The range has shrunk to the single operand at position 1, so appending puts c at position 2,
  // before the trailing b: a, a, c, b.
  middle.append(ValueRange{c});
  EXPECT_EQ(op->getNumOperands(), 4u);
  EXPECT_EQ(op->getOperand(2), c);

  // Inserting gives c, a, a, c, b; erasing three operands from position 1 then leaves c, b.
  op->insertOperands(0, {c});
  op->eraseOperands(1, 3);
  ASSERT_EQ(op->getNumOperands(), 2u);
  EXPECT_EQ(op->getOperand(0), c);
  EXPECT_EQ(op->getOperand(1), b);
  EXPECT_TRUE(a.use_empty());

  // Assigning a range that views the operation's own operands.
  op->setOperands(op->getOperands().drop_front());
  // The operands were c, b, so the view held only b. Source and destination overlap, hence the
  // values must not be lost while the operands are being replaced.
  ASSERT_EQ(op->getNumOperands(), 1u);
  EXPECT_EQ(op->getOperand(0), b);
}

TEST_F(OpTest, OperandsRegrowAfterShrinkingAndFromNone) {
  Value a = constant(1), b = constant(2), c = constant(3);
  // Operands that shrank in place and grow again, and an operation created
  // with none that gains some: values, owners and use lists stay right.
  AddOp sum = builder.create<AddOp>(loc(2), a, b);
  Operation *shrunk = sum.getOperation();
  // constant(4) takes no operands, so this operation has to gain its storage later.
  Operation *empty = constant(4).getOperation();
  for (Operation *op : {shrunk, empty}) {
    // Brings both operations to one operand, sum by shrinking and the constant by growing.
    // Inserting three at position 1 then gives c, a, b, c in either case.
    op->setOperands({c});
    op->insertOperands(1, {a, b, c});
    ASSERT_EQ(op->getNumOperands(), 4u);
    Value expected[] = {c, a, b, c};
    for (unsigned i = 0; i < 4; ++i) {
      EXPECT_EQ(op->getOperand(i), expected[i]);
      EXPECT_EQ(op->getOpOperand(i).getOwner(), op);
      EXPECT_EQ(op->getOpOperand(i).getOperandNumber(), i);
    }
  }
  size_t usesOfC = 0;
  for (OpOperand &use : c.getUses()) {
    EXPECT_EQ(use.get(), c);
    ++usesOfC;
  }
  // Each of the two operations holds c at positions 0 and 3.
  EXPECT_EQ(usesOfC, 4u);
  // Clearing the operands releases this operation's two uses of c; the erasure of shrunk has to
  // release the other two.
  empty->setOperands({});
  EXPECT_EQ(empty->getNumOperands(), 0u);
  // Erasing an operation with out-of-line operands releases their uses.
  shrunk->erase();
  empty->erase();
  EXPECT_TRUE(c.use_empty());
  EXPECT_TRUE(a.use_empty());
}

TEST_F(OpTest, EraseUnlinksAndDropsUses) {
  Value a = constant(1);
  AddOp sum = builder.create<AddOp>(loc(2), a, a);
  AddOp user = builder.create<AddOp>(loc(3), sum, a);
  Block *body = module->getBody();
  EXPECT_EQ(body->getOperations().size(), 3u);

  // The user goes first because it refers to the result of sum, which is removed afterwards.
  user->erase();
  EXPECT_TRUE(Value(sum).use_empty());
  EXPECT_EQ(body->getOperations().size(), 2u);
  unsigned usesOfA = 0;
  for (OpOperand &use : a.getUses()) {
    (void)use;
    ++usesOfA;
  }
  // sum names a as both operands, and each operand counts as a separate use.
  EXPECT_EQ(usesOfA, 2u);

  // remove() only unlinks: the operation stays alive, has no block and still uses a. destroy()
  // then frees it and drops those uses.
  sum->remove();
  EXPECT_EQ(sum->getBlock(), nullptr);
  EXPECT_EQ(body->getOperations().size(), 1u);
  sum->destroy();
  EXPECT_TRUE(a.use_empty());
}

// A block's count of operations follows every way they enter and leave it.
TEST_F(OpTest, BlockSizeFollowsMoves) {
  Block *body = module->getBody();
  std::vector<Operation *> ops;
  for (int i = 0; i < 5; ++i)
    ops.push_back(constant(i).getOperation());
  // Counts by iterating, as an independent check on the size that the list reports.
  auto walked = [](Block *block) {
    return static_cast<size_t>(std::distance(block->begin(), block->end()));
  };
  // The operation at the split point starts the new block: 0 and 1 stay in body, while 2, 3 and 4
  // go to tail.
  Block *tail = body->splitBlock(Block::iterator(ops[2], &body->getOperations()));
  EXPECT_EQ(body->getOperations().size(), walked(body));
  EXPECT_EQ(tail->getOperations().size(), walked(tail));
  EXPECT_EQ(tail->getOperations().size(), 3u);
  // Moves an operation between blocks, so one count must rise and the other fall: 3 and 2.
  ops[4]->moveBefore(ops[0]);
  EXPECT_EQ(body->getOperations().size(), 3u);
  EXPECT_EQ(tail->getOperations().size(), 2u);
  // Takes everything from tail at once, which has to update both counts, not just the links.
  body->takeOperations(*tail);
  EXPECT_EQ(body->getOperations().size(), 5u);
  EXPECT_EQ(tail->getOperations().size(), 0u);
  EXPECT_TRUE(tail->empty());
  ops[1]->erase();
  // A clone starts out unlinked, so pushing it adds one to tail and leaves the original in body,
  // which holds 4 after the erasure.
  tail->push_back(ops[3]->clone());
  EXPECT_EQ(body->getOperations().size(), walked(body));
  EXPECT_EQ(body->getOperations().size(), 4u);
  EXPECT_EQ(tail->getOperations().size(), 1u);
  tail->erase();
}

TEST_F(OpTest, CloneMapsOperandsResultsAndRegions) {
  Value outer = constant(5);
  BodyOp body = builder.create<BodyOp>(loc(2));
  Block *inner = new Block();
  // The block passes to the region here, which is why nothing in the test deletes it.
  body->getRegion(0).push_back(inner);
  BlockArgument arg = inner->addArgument(builder.getI32Type(), loc(2));
  {
    // Restores the insertion point at the end of the scope. Without it, constant(7) below would be
    // appended inside the body, after its yield.
    OpBuilder::InsertionGuard guard(builder);
    builder.setInsertionPointToEnd(inner);
    AddOp first = builder.create<AddOp>(loc(3), outer, arg);
    AddOp second = builder.create<AddOp>(loc(4), first, first);
    builder.create<YieldOp>(loc(5), ValueRange{second});
  }
  body->setDiscardableAttr("note", builder.getStringAttr("kept"));

  // Clone fills the mapping from original blocks and values to their copies, so the test can look
  // up both kinds afterwards.
  IRMapping mapping;
  Operation *copy = body->clone(mapping);
  ASSERT_EQ(copy->getNumRegions(), 1u);
  Block &copied = copy->getRegion(0).front();
  EXPECT_NE(&copied, inner);
  EXPECT_EQ(mapping.lookup(inner), &copied);
  ASSERT_EQ(copied.getNumArguments(), 1u);
  EXPECT_EQ(mapping.lookup(Value(arg)), Value(copied.getArgument(0)));

  std::vector<Operation *> ops;
  for (Operation &op : copied)
    ops.push_back(&op);
  ASSERT_EQ(ops.size(), 3u);
  // The value from outside stays; values from inside map to their copies.
  EXPECT_EQ(ops[0]->getOperand(0), outer);
  EXPECT_EQ(ops[0]->getOperand(1), Value(copied.getArgument(0)));
  // The copied second addition must refer to the copied first one; a reference to the original
  // would tie the two bodies together.
  EXPECT_EQ(ops[1]->getOperand(0), Value(ops[0]->getResult(0)));
  EXPECT_EQ(ops[2]->getOperand(0), Value(ops[1]->getResult(0)));
  EXPECT_EQ(copy->getDiscardableAttr("note"), builder.getStringAttr("kept"));
  // The clone was never inserted in a block, so it is destroyed directly. This also drops its use
  // of outer.
  copy->destroy();

  // Properties come along.
  ConstOp seven = constant(7);
  Operation *constCopy = seven->clone();
  EXPECT_EQ(ConstOp(constCopy).getValueAttr(), seven.getValueAttr());
  constCopy->destroy();
}

TEST_F(OpTest, WalkOrdersInterruptsAndSkips) {
  BodyOp outerBody = builder.create<BodyOp>(loc(1));
  Block *outerBlock = new Block();
  outerBody->getRegion(0).push_back(outerBlock);
  // A separate builder fills the nested blocks, leaving the fixture's builder at the end of the
  // module.
  OpBuilder inner(&ctx);
  inner.setInsertionPointToEnd(outerBlock);
  inner.create<ConstOp>(loc(2), 1);
  BodyOp nested = inner.create<BodyOp>(loc(3));
  nested->getRegion(0).push_back(new Block());
  // Added while the builder still points at the outer block; the next line moves it into the
  // nested one.
  inner.create<YieldOp>(loc(4));
  inner.setInsertionPointToEnd(&nested->getRegion(0).front());
  inner.create<ConstOp>(loc(5), 2);
  inner.create<YieldOp>(loc(6));

  // Pre-order names a body before its contents: outer body, constant, nested body with its
  // constant and yield, then the outer yield.
  EXPECT_EQ(names(outerBody, WalkOrder::PreOrder),
            (std::vector<std::string>{"test.body", "test.const", "test.body", "test.const",
                                      "test.yield", "test.yield"}));
  // Post-order names a body after its contents, so the root comes last.
  EXPECT_EQ(names(outerBody, WalkOrder::PostOrder),
            (std::vector<std::string>{"test.const", "test.const", "test.yield", "test.body",
                                      "test.yield", "test.body"}));

  // Skipping the nested body in pre-order leaves out what it holds.
  std::vector<std::string> visited;
  // Skipping only has an effect in pre-order, because in post-order the contents have been visited
  // by the time their parent is.
  outerBody->walk<WalkOrder::PreOrder>([&](Operation *op) {
    visited.push_back(op->getName().getStringRef().str());
    return op == nested.getOperation() ? WalkResult::skip() : WalkResult::advance();
  });
  EXPECT_EQ(visited,
            (std::vector<std::string>{"test.body", "test.const", "test.body", "test.yield"}));

  int seen = 0;
  // The parameter type filters the walk: only ConstOp is passed in. There are two, and the
  // interrupt ends the walk at the first.
  WalkResult result = outerBody->walk([&](ConstOp) {
    ++seen;
    return WalkResult::interrupt();
  });
  EXPECT_TRUE(result.wasInterrupted());
  EXPECT_EQ(seen, 1);

  // A post-order walk may erase what it is given.
  outerBody->walk([](ConstOp op) { op->erase(); });
  // Both constants are gone. Their results had no uses, since the yields were created without
  // operands, so erasing them leaves no dangling reference.
  EXPECT_EQ(names(outerBody, WalkOrder::PreOrder),
            (std::vector<std::string>{"test.body", "test.body", "test.yield", "test.yield"}));
}

TEST_F(OpTest, PropertiesRoundTripThroughAttributes) {
  ConstOp seven = constant(7);
  Operation *op = seven.getOperation();
  StringAttr valueName = builder.getStringAttr("value");
  IntegerAttr nine = builder.getI32IntegerAttr(9);

  // The result may be null, as it is further down once the only property has been removed, hence
  // the null-tolerant cast.
  auto dict = dyn_cast_or_null<DictionaryAttr>(op->getPropertiesAsAttribute());
  ASSERT_TRUE(dict);
  EXPECT_EQ(dict.size(), 1u);
  EXPECT_EQ(dict.get("value"), builder.getI32IntegerAttr(7));

  std::vector<std::string> errors;
  // Passed as a callable so that a diagnostic comes into being only when a conversion fails. The
  // local name hides the library function, so the call inside has to be qualified.
  auto emitError = [&]() {
    InFlightDiagnostic diag = ozrel::emitError(loc(9));
    return diag;
  };
  ASSERT_TRUE(succeeded(op->setPropertiesFromAttribute(
      builder.getDictionaryAttr({NamedAttribute(valueName, nine)}), emitError)));
  EXPECT_EQ(seven.getValueAttr(), nine);

  // Conversion errors, with the record left as it was.
  EXPECT_TRUE(failed(op->setPropertiesFromAttribute(
      builder.getDictionaryAttr({NamedAttribute(valueName, builder.getStringAttr("x"))}),
      emitError)));
  EXPECT_TRUE(failed(op->setPropertiesFromAttribute(builder.getUnitAttr(), emitError)));
  // The successful conversion above added no message; the wrong value type and the attribute that
  // is not a dictionary added one each.
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0], "Invalid attribute `value` in property conversion: \"x\"");
  EXPECT_EQ(messages[1], "expected DictionaryAttr to set properties");
  EXPECT_EQ(seven.getValueAttr(), nine);

  // The inherent attribute is reached by name, never stored as discardable.
  EXPECT_EQ(op->getAttr("value"), nine);
  EXPECT_TRUE(op->getDiscardableAttrDictionary().empty());
  // setAttr chooses the storage by name: "value" is inherent to this operation and goes to its
  // properties, while "extra" joins the discardable dictionary.
  op->setAttr("value", builder.getI32IntegerAttr(3));
  op->setAttr("extra", builder.getUnitAttr());
  EXPECT_EQ(seven.getValueAttr(), builder.getI32IntegerAttr(3));
  EXPECT_EQ(op->getDiscardableAttrDictionary().size(), 1u);
  // The merged view holds the property and the discardable attribute together, hence 2 entries
  // against 1 in the discardable dictionary.
  DictionaryAttr merged = op->getAttrDictionary();
  EXPECT_EQ(merged.size(), 2u);
  EXPECT_TRUE(merged.contains("extra"));
  EXPECT_TRUE(merged.contains("value"));
  // Removal returns the old value and leaves the property null. With no other property set, the
  // attribute view of the whole record becomes null too.
  EXPECT_EQ(op->removeAttr("value"), builder.getI32IntegerAttr(3));
  EXPECT_FALSE(seven.getValueAttr());
  EXPECT_FALSE(op->getPropertiesAsAttribute());
  // Two kinds of absence are kept apart: a known inherent name that is unset gives an optional
  // holding a null attribute, while an unknown name gives an empty optional.
  EXPECT_EQ(op->getInherentAttr("value"), std::optional<Attribute>(Attribute()));
  EXPECT_EQ(op->getInherentAttr("other"), std::nullopt);
}

TEST_F(OpTest, CreationMovesInherentAttributesIntoProperties) {
  OperationState state(loc(1), ConstOp::getOperationName());
  // Both attributes enter the state alike. On creation "value" becomes a property and must not
  // remain in the discardable dictionary, while "tag" stays there.
  state.addAttribute("value", builder.getI32IntegerAttr(4));
  state.addAttribute("tag", builder.getUnitAttr());
  state.addType(builder.getI32Type());
  Operation *op = builder.create(state);
  EXPECT_EQ(ConstOp(op).getValueAttr(), builder.getI32IntegerAttr(4));
  EXPECT_EQ(op->getDiscardableAttrDictionary().size(), 1u);
  EXPECT_TRUE(op->getDiscardableAttr("tag"));
  EXPECT_FALSE(op->getDiscardableAttr("value"));

  // A record attached to the state is copied; the state keeps its own.
  OperationState second(loc(2), ConstOp::getOperationName());
  second.getOrAddProperties<ConstOp::Properties>().value = builder.getI32IntegerAttr(8);
  second.addType(builder.getI32Type());
  Operation *copy = builder.create(second);
  EXPECT_EQ(ConstOp(copy).getValueAttr(), builder.getI32IntegerAttr(8));

  // Unregistered operations keep their properties dictionary whole.
  ctx.allowUnregisteredDialects();
  DictionaryAttr props =
      builder.getDictionaryAttr({builder.getNamedAttr("anything", builder.getUnitAttr())});
  OperationState third(loc(3), "other.op");
  // There is no property class to convert the dictionary into, so the same attribute is expected
  // back.
  third.propertiesAttr = props;
  Operation *unknown = builder.create(third);
  EXPECT_FALSE(unknown->isRegistered());
  EXPECT_EQ(unknown->getPropertiesAsAttribute(), props);
}

TEST_F(OpTest, TraitsInterfacesAndClassIdentity) {
  Value a = constant(1);
  AddOp sum = builder.create<AddOp>(loc(2), a, a);
  Operation *yield = builder.create<YieldOp>(loc(3)).getOperation();

  EXPECT_TRUE(yield->hasTrait<OpTrait::IsTerminator>());
  EXPECT_FALSE(sum->hasTrait<OpTrait::IsTerminator>());
  EXPECT_TRUE(sum->hasTrait<OpTrait::SameOperandsAndResultType>());
  EXPECT_TRUE(AddOp::hasTrait<FailsOnA>());
  EXPECT_FALSE(ConstOp::hasTrait<FailsOnA>());

  EXPECT_TRUE(AddOp::classof(sum.getOperation()));
  // The defining operation of a is a constant, so this covers the rejection of another registered
  // class.
  EXPECT_FALSE(AddOp::classof(a.getDefiningOp()));
  EXPECT_TRUE(isa<ConstOp>(a.getDefiningOp()));

  auto width = dyn_cast<WidthInterface>(sum.getOperation());
  ASSERT_TRUE(width);
  EXPECT_EQ(width.getWidth(), 32u);
  // An interface that is neither implemented nor promised gives a null result, unlike the promised
  // case tested below.
  EXPECT_FALSE(dyn_cast<WidthInterface>(a.getDefiningOp()));
  EXPECT_TRUE(sum->getName().hasInterface<WidthInterface>());

  // The registered names of a class are interned and sorted.
  auto info = RegisteredOperationName::lookup("func.func", &ctx);
  ASSERT_TRUE(info);
  std::vector<std::string> attrNames;
  for (StringAttr name : info->getAttributeNames())
    attrNames.push_back(name.getValue().str());
  // The expected list is alphabetical, so lookups can rely on that order whatever order the class
  // declares its names in.
  EXPECT_EQ(attrNames, (std::vector<std::string>{"arg_attrs", "function_type", "res_attrs",
                                                 "sym_name", "sym_visibility"}));
  EXPECT_EQ(RegisteredOperationName::lookup(TypeID::get<AddOp>(), &ctx)->getStringRef(),
            "test.add");
  EXPECT_FALSE(RegisteredOperationName::lookup("test.missing", &ctx));
}

// A dialect that promises WidthInterface for test.const without a model.
class PromisingDialect : public Dialect {
public:
  // Loading the dialect runs this constructor, and that is what records the promise in the
  // context.
  explicit PromisingDialect(OZRELContext *ctx)
      : Dialect("promising", ctx, TypeID::get<PromisingDialect>()) {
    declarePromisedInterface<WidthInterface, ConstOp>();
  }
  static StringRef getDialectNamespace() { return "promising"; }
};

// Fills the interface's function table with a captureless lambda. It ignores its operation and
// answers 32 for any test.const.
struct ConstWidthModel : public WidthInterface::Concept {
  ConstWidthModel() : Concept{[](Operation *) { return 32u; }} {}
};

TEST_F(OpTest, PromisedInterfaceIsFatalUntilAttached) {
  // Created before the promise and the model exist, so the test also shows that both take effect
  // for existing operations.
  Operation *op = constant(1).getOperation();
  ctx.getOrLoadDialect<PromisingDialect>();
  // The death test runs the cast in a separate process, so this one continues with its context
  // intact. The message names 'test', the prefix of the operation, rather than the dialect that
  // declared the promise.
  EXPECT_DEATH((void)dyn_cast<WidthInterface>(op),
               "interface 'optest::WidthInterface' was promised by dialect 'test' for "
               "'test.const'");
  // Attaching to the registered information rather than to one operation fulfils the promise for
  // the whole class, and the same cast then succeeds.
  op->getRegisteredInfo()->attachInterface<WidthInterface, ConstWidthModel>();
  EXPECT_FALSE(ctx.hasPromisedInterface(TypeID::get<ConstOp>(), WidthInterface::getInterfaceID()));
  auto width = dyn_cast<WidthInterface>(op);
  ASSERT_TRUE(width);
  EXPECT_EQ(width.getWidth(), 32u);
}

TEST_F(OpTest, OrderInBlockSurvivesMiddleInsertions) {
  Value first = constant(0);
  Operation *last = constant(1).getOperation();
  // Repeated insertion at the same spot exhausts the gaps between numbers.
  std::vector<Operation *> inserted;
  // Each new operation goes directly before last and so after the previous one, which makes block
  // order equal to creation order.
  for (int i = 0; i < 64; ++i) {
    builder.setInsertionPoint(last);
    inserted.push_back(builder.create<ConstOp>(loc(2), i).getOperation());
  }
  EXPECT_TRUE(first.getDefiningOp()->isBeforeInBlock(inserted.front()));
  // Comparing neighbours is enough, since order in a block is transitive; the checks around the
  // loop tie both ends to first and last.
  for (size_t i = 1; i < inserted.size(); ++i)
    EXPECT_TRUE(inserted[i - 1]->isBeforeInBlock(inserted[i]));
  EXPECT_TRUE(inserted.back()->isBeforeInBlock(last));
  EXPECT_FALSE(last->isBeforeInBlock(inserted.back()));
}

TEST_F(OpTest, BlockArgumentsRenumber) {
  // Belongs to no region, as arguments need only their block.
  Block block;
  Type i32 = builder.getI32Type();
  BlockArgument a = block.addArgument(i32, loc(1));
  BlockArgument c = block.addArgument(builder.getF32Type(), loc(1));
  // Inserting at position 1 pushes c from 1 to 2, and the handle obtained earlier must report the
  // new number.
  BlockArgument b = block.insertArgument(1, i32, loc(1));
  EXPECT_EQ(a.getArgNumber(), 0u);
  EXPECT_EQ(b.getArgNumber(), 1u);
  EXPECT_EQ(c.getArgNumber(), 2u);
  // The handle a is dead from here on, so only b and c are read; each moves down by one.
  block.eraseArgument(0);
  EXPECT_EQ(b.getArgNumber(), 0u);
  EXPECT_EQ(c.getArgNumber(), 1u);
  EXPECT_EQ(block.getArgumentTypes()[1], builder.getF32Type());
  EXPECT_EQ(b.getOwner(), &block);
}

// Memory per two-operand, one-result operation without attributes, measured
// from the allocator, overhead included.
TEST_F(OpTest, TwoOperandOpFitsIn200Bytes) {
  Value a = constant(1), b = constant(2);
  constexpr int kCount = 20000;
  std::vector<Operation *> ops;
  // Reserved before the first reading, so growth of this vector is not counted as operation
  // memory.
  ops.reserve(kCount);
  OperationName name(AddOp::getOperationName(), &ctx);
  Type i32 = builder.getI32Type();
  // ArrayRef only views its elements, so the array needs a name that keeps it alive through the
  // loop.
  Value operandArray[] = {a, b};
  ValueRange operands{ArrayRef<Value>(operandArray)};
  // The number of bytes in allocated chunks. The difference of the two readings is divided by
  // 20000, so the limit of 200 allows 4,000,000 bytes in total and small one-off allocations
  // hardly matter.
  size_t before = mallinfo2().uordblks;
  for (int i = 0; i < kCount; ++i)
    ops.push_back(
        Operation::create(loc(1), name, TypeRange(i32), operands, NamedAttrList(), nullptr, 0));
  size_t after = mallinfo2().uordblks;
  double perOp = double(after - before) / kCount;
  EXPECT_LE(perOp, 200.0);
  // These operations were never linked into a block, so the module does not free them, and they
  // have to drop their uses of a and b before the constants go.
  for (Operation *op : ops)
    op->destroy();
}

} // namespace
