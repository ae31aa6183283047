// The verifier: trait order and the one error per operation, region-level
// checks after nested operations, the fixed messages of the structural and
// symbol traits, dominance and isolation, func/return, and the parallel
// verification of functions reported in IR order.

#include "OpTestDialect.h"

#include "ozrel/IR/Builders.h"
#include "ozrel/IR/OpDefinition.h"
#include "ozrel/IR/OwningOpRef.h"
#include "ozrel/IR/Verifier.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <vector>

using namespace ozrel;
using namespace optest;

namespace {

class VerifierTest : public ::testing::Test, public OpTestFixture {
protected:
  // The builder is left at the end of the module body, so operations created without moving it
  // land at module level.
  VerifierTest() : module(ModuleOp::create(UnknownLoc::get(&ctx))), builder(&ctx) {
    builder.setInsertionPointToEnd(module->getBody());
  }

  // The line number serves as a label for an operation. Tests that record locations can tell from
  // it which operation reported an error.
  Location loc(unsigned line) { return FileLineColLoc::get(&ctx, "verify.ir", line, 1); }
  // Markers add up: nothing here removes earlier ones, so a test that marks an operation twice
  // runs with both markers set.
  void mark(Operation *op, std::initializer_list<const char *> flags) {
    for (const char *flag : flags)
      op->setDiscardableAttr(flag, builder.getUnitAttr());
  }
  // A function @name() with an empty entry block; the builder inserts into it.
  func::FuncOp function(StringRef name) {
    // The guard restores the previous insertion point on return. Callers therefore move the
    // builder to the end of fn.front() themselves before they add a body.
    OpBuilder::InsertionGuard guard(builder);
    builder.setInsertionPointToEnd(module->getBody());
    auto fn = builder.create<func::FuncOp>(loc(1), name, builder.getFunctionType({}, {}));
    fn.addEntryBlock();
    return fn;
  }
  // Clears the list first so that each call returns the messages of one run only. The result is a
  // copy, which a later run cannot change; tests that need the success value call verify
  // themselves.
  std::vector<std::string> verifyMessages() {
    messages.clear();
    (void)verify(module.get());
    return messages;
  }

  OwningOpRef<ModuleOp> module;
  OpBuilder builder;
};

// The expected order follows AddOp's trait list: operand count, trait a, trait b, then the class's
// own verify. The rows drop one marker at a time, so the next check in line becomes the one that
// reports.
TEST_F(VerifierTest, FirstFailingCheckInTraitOrderIsTheOnlyError) {
  struct Case {
    std::vector<const char *> flags;
    bool extraOperand;
    const char *message;
  };
  const Case cases[] = {
      {{"fail_a", "fail_b", "fail_verify"}, false, "'test.add' op trait a"},
      {{"fail_b", "fail_verify"}, false, "'test.add' op trait b"},
      {{"fail_verify"}, false, "'test.add' op own verify"},
      // The count trait comes before the failing traits.
      {{"fail_a"}, true, "'test.add' op expected 2 operands, but found 3"},
  };
  for (const Case &c : cases) {
    // Each row gets a fresh module, otherwise the marked operation of the previous row would
    // report again. The builder still points into the old body after the assignment, so it must be
    // moved before anything is created.
    module = ModuleOp::create(UnknownLoc::get(&ctx));
    builder.setInsertionPointToEnd(module->getBody());
    Value a = builder.create<ConstOp>(loc(1), 1);
    AddOp sum = builder.create<AddOp>(loc(2), a, a);
    for (const char *flag : c.flags)
      mark(sum, {flag});
    // Inserting at index 2 appends a third operand, which build would not allow. With "fail_a" set
    // too, the count message shows that later traits are not reached.
    if (c.extraOperand)
      sum->insertOperands(2, {a});
    // Comparing the whole list also proves that nothing follows the first error. The first row has
    // three failing checks and still yields one message.
    EXPECT_EQ(verifyMessages(), std::vector<std::string>{c.message});
  }
}

// The rule of one error holds per operation, not per run: a failing operation must not stop the
// verifier from reaching its later siblings.
TEST_F(VerifierTest, EveryFailingOperationReportsOnceInOrder) {
  func::FuncOp fn = function("f");
  builder.setInsertionPointToEnd(&fn.front());
  Value a = builder.create<ConstOp>(loc(2), 1);
  AddOp first = builder.create<AddOp>(loc(3), a, a);
  AddOp second = builder.create<AddOp>(loc(4), a, a);
  // Different result type: SameOperandsAndResultType fails after trait b.
  mark(first, {"fail_b"});
  // The operands stay i32 while the result becomes f32, which breaks the rule without any marker.
  second->getResult(0).setType(builder.getF32Type());
  builder.create<func::ReturnOp>(loc(5));
  EXPECT_EQ(verifyMessages(),
            (std::vector<std::string>{"'test.add' op trait b",
                                      "'test.add' op requires the same type for all operands "
                                      "and results"}));
  EXPECT_TRUE(failed(verify(module.get())));
  // Undoing both changes must make the same module pass, which shows that a failed run leaves
  // nothing behind in the IR.
  second->getResult(0).setType(builder.getI32Type());
  first->removeDiscardableAttr("fail_b");
  EXPECT_TRUE(succeeded(verify(module.get())));
}

// The markers on the body accumulate through the three stages, and each new one takes effect
// earlier in the order. Stage two has both region markers set, yet only the region trait reports.
TEST_F(VerifierTest, RegionChecksRunAfterNestedOperations) {
  BodyOp body = builder.create<BodyOp>(loc(1));
  Block *block = new Block();
  // The region takes over the block, so the test does not delete it.
  body->getRegion(0).push_back(block);
  {
    // The scope ends before the checks begin, which returns the builder to the module level.
    OpBuilder::InsertionGuard guard(builder);
    builder.setInsertionPointToEnd(block);
    Value a = builder.create<ConstOp>(loc(2), 1);
    // This nested error stays in place in all three runs and serves as a fixed point: the body's
    // message comes after it for region checks and before it for the body's own checks.
    mark(builder.create<AddOp>(loc(3), a, a), {"fail_a"});
    builder.create<YieldOp>(loc(4));
  }
  mark(body, {"fail_regions"});
  EXPECT_EQ(verifyMessages(), (std::vector<std::string>{"'test.add' op trait a",
                                                        "'test.body' op own region verify"}));

  // Region traits run before the class's own region check.
  mark(body, {"fail_region_trait"});
  EXPECT_EQ(verifyMessages(),
            (std::vector<std::string>{"'test.add' op trait a", "'test.body' op region trait b"}));

  // An operation failing its own checks skips its region checks, but its
  // nested operations are still verified.
  mark(body, {"fail_b"});
  EXPECT_EQ(verifyMessages(),
            (std::vector<std::string>{"'test.body' op trait b", "'test.add' op trait a"}));
}

// Grows one region step by step: no block, an empty block, a block with the wrong last operation,
// then two blocks. Each step mends the previous error and uncovers the next.
TEST_F(VerifierTest, SingleBlockImplicitTerminatorMessages) {
  BodyOp body = builder.create<BodyOp>(loc(1));
  Region &region = body->getRegion(0);
  EXPECT_TRUE(verifyMessages().empty()); // an empty region is allowed

  Block *block = new Block();
  region.push_back(block);
  EXPECT_EQ(verifyMessages(), std::vector<std::string>{"'test.body' op expects a non-empty block"});

  builder.setInsertionPointToEnd(block);
  Value a = builder.create<ConstOp>(loc(2), 1);
  // The add is last in the block but is not a yield, so it is the operation named in the message.
  // The note arrives inside the same string because the fixture folds notes into their parent.
  builder.create<AddOp>(loc(3), a, a);
  EXPECT_EQ(verifyMessages(),
            std::vector<std::string>{
                "'test.body' op expects regions to end with 'test.yield', found 'test.add' "
                "[note: in custom textual format, the absence of terminator implies "
                "'test.yield']"});

  builder.create<YieldOp>(loc(4));
  // The new second block is empty as well, but SingleBlock comes before the terminator trait in
  // BodyOp's list, so only the block count is reported.
  region.push_back(new Block());
  EXPECT_EQ(verifyMessages(),
            std::vector<std::string>{"'test.body' op expects region #0 to have 0 or 1 blocks"});
}

// The duplicate pair comes first in the module but is reported last. The table is checked as a
// region check of the module, after the nested operations have reported their own errors.
TEST_F(VerifierTest, SymbolRules) {
  builder.create<SymbolOp>(loc(1), "dup");
  builder.create<SymbolOp>(loc(2), "dup");
  // Breaks only the rule about results; its name is unique and its parent is a symbol table.
  builder.create<SymbolOp>(loc(3), "with_result", TypeRange(builder.getI32Type()));
  BodyOp body = builder.create<BodyOp>(loc(4));
  Block *block = new Block();
  body->getRegion(0).push_back(block);
  builder.setInsertionPointToEnd(block);
  // The direct parent is a BodyOp, which has no symbol table trait. The module further up does not
  // count.
  builder.create<SymbolOp>(loc(5), "nested");
  builder.create<YieldOp>(loc(6));
  EXPECT_EQ(verifyMessages(),
            (std::vector<std::string>{
                "'test.symbol' op symbols must not have results",
                "'test.symbol' op symbol's parent must have the SymbolTable trait",
                "redefinition of symbol named 'dup' [note: see existing symbol definition here]"}));
}

TEST_F(VerifierTest, ResultsAreFloatLikeLooksThroughShapedTypes) {
  // "t.op" belongs to no loaded dialect, so the context has to permit it before the name is used.
  ctx.allowUnregisteredDialects();
  Type f16 = builder.getF16Type(), f32 = builder.getF32Type(), i32 = builder.getI32Type();
  struct Case {
    std::vector<Type> results;
    bool ok;
  };
  // The trait looks through one shaped type to its element type. Complex is not a shaped type, so
  // complex<f32> fails alone and as a tensor element, and one bad result among good ones is enough
  // to fail.
  const Case cases[] = {
      {{}, true},
      {{f32, builder.getBF16Type()}, true},
      {{RankedTensorType::get({2, 3}, f16), UnrankedTensorType::get(f32)}, true},
      {{VectorType::get({4}, Float8E4M3FNType::get(&ctx))}, true},
      {{i32}, false},
      {{builder.getIndexType()}, false},
      {{f32, RankedTensorType::get({2}, i32)}, false},
      {{ComplexType::get(f32)}, false},
      {{RankedTensorType::get({2}, ComplexType::get(f32))}, false},
  };
  for (const Case &c : cases) {
    // The operation stays outside any block and the trait function is called directly, so no other
    // check can add messages.
    Operation *op = Operation::create(loc(1), OperationName("t.op", &ctx), c.results, {},
                                      NamedAttrList(), OpaqueProperties(nullptr), 0);
    messages.clear();
    EXPECT_EQ(succeeded(OpTrait::impl::verifyResultsAreFloatLike(op)), c.ok) << c.results.size();
    EXPECT_EQ(messages, c.ok ? std::vector<std::string>{}
                             : std::vector<std::string>{
                                   "'t.op' op requires a floating point type for all results"});
    // No block owns the operation, so it must be freed here, once per row.
    op->destroy();
  }
}

// Shapes are aligned at their last dimension, and a size of 1 stretches to the other size. For 2x1
// and 1x3 the combined shape is 2x3; a 2x4 result then fails because 4 differs from 3.
TEST_F(VerifierTest, CompatibleOperandBroadcast) {
  ctx.allowUnregisteredDialects();
  Type f32 = builder.getF32Type();
  // Takes a vector by value so that the table rows can be written as plain brace lists.
  auto t = [&](std::vector<int64_t> shape) -> Type { return RankedTensorType::get(shape, f32); };
  const int64_t dyn = ShapedType::kDynamic;
  const char *operandsBad = "'t.op' op operands don't have broadcast-compatible shapes";
  struct Case {
    std::vector<Type> operands;
    Type result;
    // One field carries both facts: null means that the trait should succeed, and otherwise it
    // holds the full message.
    const char *error; // null when it verifies
  };
  // In the second row a lone 3 lines up with the last dimension of 2x3. The unranked row accepts a
  // 5x5 result beside an operand of size 2, because no combined shape can be computed.
  const Case cases[] = {
      {{t({2, 1}), t({1, 3})}, t({2, 3}), nullptr},
      {{t({3}), t({2, 3})}, t({2, 3}), nullptr},
      {{t({dyn, 3}), t({2, 1})}, t({2, 3}), nullptr},
      {{UnrankedTensorType::get(f32), t({2})}, t({5, 5}), nullptr},
      {{t({2}), t({3})}, t({2}), operandsBad},
      {{t({2, 1}), t({1, 3})},
       t({2, 4}),
       "'t.op' op result type tensor<2x4xf32> not broadcast compatible with broadcasted "
       "operands's shapes"},
      {{t({2, 1}), t({1, 3})},
       t({3}),
       "'t.op' op result type tensor<3xf32> not broadcast compatible with broadcasted "
       "operands's shapes"},
  };
  for (const Case &c : cases) {
    // A helper operation whose results have the wanted types supplies the operand values, since an
    // operand cannot be made from a type alone.
    Operation *def = Operation::create(loc(1), OperationName("t.def", &ctx), c.operands, {},
                                       NamedAttrList(), OpaqueProperties(nullptr), 0);
    std::vector<Value> operands(def->getResults().begin(), def->getResults().end());
    Operation *op = Operation::create(loc(2), OperationName("t.op", &ctx), {c.result}, operands,
                                      NamedAttrList(), OpaqueProperties(nullptr), 0);
    messages.clear();
    EXPECT_EQ(succeeded(OpTrait::impl::verifyCompatibleOperandBroadcast(op)), !c.error)
        << (c.error ? c.error : "ok");
    EXPECT_EQ(messages, c.error ? std::vector<std::string>{c.error} : std::vector<std::string>{});
    // The user goes first: destroying the helper while its results still had uses would leave
    // dangling operands.
    op->destroy();
    def->destroy();
  }
}

// The element-type, rank and broadcast traits over operands then results: a type repeated
// among them is looked at once, yet a differing one anywhere still fails, and an unranked
// operand ends the broadcast check.
TEST_F(VerifierTest, OperandAndResultTypeTraits) {
  ctx.allowUnregisteredDialects();
  Type f32 = builder.getF32Type(), i32 = builder.getI32Type();
  auto tensor = [&](std::vector<int64_t> shape, Type element) -> Type {
    return RankedTensorType::get(shape, element);
  };
  // The digits in the names are the sizes, so t23 is 2x3. Only t23i has i32 elements, which
  // isolates the element check from the shape checks.
  Type t23 = tensor({2, 3}, f32), t13 = tensor({1, 3}, f32), t43 = tensor({4, 3}, f32);
  Type t3 = tensor({3}, f32), t23i = tensor({2, 3}, i32), u = UnrankedTensorType::get(f32);
  const std::string element = "'t.op' op requires the same element type for all operands and "
                              "results";
  const std::string rank = "'t.op' op requires the same rank for all operands and results";
  const std::string operands = "'t.op' op operands don't have broadcast-compatible shapes";
  const std::string result = "'t.op' op result type tensor<2x3xf32> not broadcast compatible "
                             "with broadcasted operands's shapes";
  struct Case {
    std::vector<Type> operands, results;
    std::string element, rank, broadcast; // the expected message of each, empty when it holds
  };
  // The columns are independent. With operands 2x3, 2x3 and 3, the rank check fails while the
  // broadcast holds, because the lone 3 lines up with the last dimension. Two 1x3 operands combine
  // to 1x3, so a 2x3 result is refused.
  const Case cases[] = {
      {{t23, t23}, {t23}, "", "", ""},
      {{t23, t23, t13}, {t23}, "", "", ""},
      {{t13, t23, t13}, {t23}, "", "", ""},
      {{t23, t23}, {t23i}, element, "", ""},
      {{f32, f32}, {i32}, element, "", ""},
      {{t23, t23, t3}, {t23}, "", rank, ""},
      {{t23, t23},
       {t3},
       "",
       rank,
       "'t.op' op result type tensor<3xf32> not broadcast compatible with broadcasted "
       "operands's shapes"},
      {{t23, t23, t43}, {t23}, "", "", operands},
      {{t13, t13}, {t23}, "", "", result},
      {{t23, u, t43}, {t23}, "", "", ""},
  };
  for (const Case &c : cases) {
    // Block arguments supply the operands here. The block is a local, so the operation using its
    // arguments has to be destroyed before the iteration ends.
    Block block;
    std::vector<Value> args;
    for (Type type : c.operands)
      args.push_back(block.addArgument(type, loc(1)));
    Operation *op = Operation::create(loc(1), OperationName("t.op", &ctx), c.results, args,
                                      NamedAttrList(), OpaqueProperties(nullptr), 0);
    // Takes the trait as a function pointer and clears the list first, so three traits can be
    // tried on one operation without mixing their messages.
    auto check = [&](brenvo::LogicalResult (*trait)(Operation *), const std::string &expected) {
      messages.clear();
      EXPECT_EQ(succeeded(trait(op)), expected.empty());
      EXPECT_EQ(messages,
                expected.empty() ? std::vector<std::string>{} : std::vector<std::string>{expected});
    };
    // The row's index is its distance from the start of the table, which works because c is a
    // reference into the array and not a copy.
    SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
    check(OpTrait::impl::verifySameOperandsAndResultElementType, c.element);
    check(OpTrait::impl::verifySameOperandsAndResultRank, c.rank);
    check(OpTrait::impl::verifyCompatibleOperandBroadcast, c.broadcast);
    op->destroy();
  }
}

TEST_F(VerifierTest, RanksMatchReportsBothNamesAndRanks) {
  ctx.allowUnregisteredDialects();
  Type f32 = builder.getF32Type();
  ShapedType rank1 = RankedTensorType::get({4}, f32), rank2 = RankedTensorType::get({2, 2}, f32);
  ShapedType unranked = UnrankedTensorType::get(f32);
  // The operation has no operands or results; it only supplies the name and location for the
  // error.
  Operation *op = Operation::create(loc(1), OperationName("t.op", &ctx), {}, {}, NamedAttrList(),
                                    OpaqueProperties(nullptr), 0);
  messages.clear();
  // Sizes 4 and 7 differ but both ranks are 1, so only the number of dimensions may be compared.
  EXPECT_TRUE(succeeded(verifyRanksMatch(op, rank1, RankedTensorType::get({7}, f32), "a", "b")));
  EXPECT_TRUE(succeeded(verifyRanksMatch(op, unranked, rank2, "a", "b")));
  EXPECT_TRUE(messages.empty());
  // Different names for the two sides reveal a swap: the ranks 1 and 2 must appear in the order of
  // the names.
  EXPECT_TRUE(failed(verifyRanksMatch(op, rank1, rank2, "input", "output")));
  EXPECT_EQ(messages, std::vector<std::string>{
                          "'t.op' op input and output must have the same rank, got 1 and 2"});
  op->destroy();
}

// Both faulty adds use the bad value for both operands, yet each reports once, in line with the
// rule of one error per operation.
TEST_F(VerifierTest, DominanceAndIsolation) {
  Value a = builder.create<ConstOp>(loc(1), 1);
  ConstOp later = builder.create<ConstOp>(loc(2), 2);
  AddOp early = builder.create<AddOp>(loc(3), a, a);
  // The add is created after the constant and then moved ahead of it, because the builder needs
  // the value to exist first. The use now precedes its definition in the block.
  early->moveBefore(a.getDefiningOp());
  IsolatedOp isolated = builder.create<IsolatedOp>(loc(4));
  builder.setInsertionPointToEnd(&isolated->getRegion(0).front());
  // The constant does dominate this position, so only the isolation of the enclosing operation
  // makes the use an error.
  builder.create<AddOp>(loc(5), later, later);
  EXPECT_EQ(verifyMessages(),
            (std::vector<std::string>{
                "'test.add' op operand #0 does not dominate this use [note: operand defined here]",
                "'test.add' op using value defined outside the region [note: required by region "
                "isolation constraints]"}));
}

// One function is changed in place through four faults. Each change removes or replaces the
// previous fault, so a single message is expected each time.
TEST_F(VerifierTest, FunctionAndReturnChecks) {
  auto fn = builder.create<func::FuncOp>(
      loc(1), "g", builder.getFunctionType({builder.getI32Type()}, {builder.getI32Type()}));
  Block *entry = fn.addEntryBlock();
  builder.setInsertionPointToEnd(entry);
  Value arg = entry->getArgument(0);
  Value f = builder.create<ConstOp>(loc(2), 1);
  // ConstOp has no check that compares its attribute with its result type, so the change goes
  // unnoticed there and only the return complains.
  f.setType(builder.getF32Type());
  auto ret = builder.create<func::ReturnOp>(loc(3), ValueRange{f});
  EXPECT_EQ(verifyMessages(),
            std::vector<std::string>{"'func.return' op type of return operand 0 (f32) doesn't "
                                     "match function result type (i32) in function @g"});
  // Both operands now have the right type, which leaves the count of 2 against 1 as the only
  // fault.
  ret->setOperands({arg, arg});
  EXPECT_EQ(verifyMessages(),
            std::vector<std::string>{
                "'func.return' op has 2 operands, but enclosing function (@g) returns 1"});
  // The constant becomes the last operation of the block. The message has no operation prefix
  // because it concerns the block.
  ret->erase();
  EXPECT_EQ(verifyMessages(),
            std::vector<std::string>{"block with no terminator, has 'test.const'"});

  builder.setInsertionPointToEnd(entry);
  builder.create<func::ReturnOp>(loc(4), ValueRange{arg});
  // The return is valid again, but the block now has two arguments while the signature still lists
  // one input.
  entry->addArgument(builder.getI1Type(), loc(1));
  EXPECT_EQ(verifyMessages(),
            std::vector<std::string>{
                "'func.func' op entry block must have 1 arguments to match function signature"});
}

// Functions verified on several threads report exactly what a sequential run
// reports, in IR order.
TEST_F(VerifierTest, ParallelFunctionsReportInIrOrder) {
  constexpr int kFunctions = 24;
  for (int i = 0; i < kFunctions; ++i) {
    func::FuncOp fn = function("f" + std::to_string(i));
    // Needed in every round, because function() leaves the builder where it was before the call.
    builder.setInsertionPointToEnd(&fn.front());
    Value a = builder.create<ConstOp>(loc(10 * i + 1), i);
    // Enough work per function for the threads to interleave.
    for (int j = 0; j < 200; ++j)
      a = builder.create<AddOp>(loc(10 * i + 2), a, a);
    // After the loop, a is the result of the last add. Even functions fail in their own verify and
    // odd ones in trait a, so messages from swapped functions would be noticed.
    mark(a.getDefiningOp(), {i % 2 ? "fail_a" : "fail_verify"});
    // A second failure per function checks the order inside a function as well as the order
    // between functions.
    mark(builder.create<AddOp>(loc(10 * i + 3), a, a), {"fail_b"});
    builder.create<func::ReturnOp>(loc(10 * i + 4));
  }

  // Lines of the reported locations, seen before the fixture's handler.
  std::vector<unsigned> lines;
  // Returning failure means that the diagnostic was not consumed, so it goes on to the fixture's
  // handler and the text is recorded as well.
  ScopedDiagnosticHandler lineRecorder(&ctx, [&](Diagnostic &diag) -> LogicalResult {
    if (auto fileLoc = diag.getLocation().dyn_cast<FileLineColLoc>())
      lines.push_back(fileLoc.getLine());
    return failure();
  });

  // The run on one thread sets the reference for both texts and locations.
  ctx.disableMultithreading();
  std::vector<std::string> sequential = verifyMessages();
  // Two errors from each of 24 functions make 48. Asserted because the next lines index the list:
  // entry 0 belongs to function 0 and entry 2 to function 1.
  ASSERT_EQ(sequential.size(), size_t(2 * kFunctions));
  EXPECT_EQ(sequential[0], "'test.add' op own verify");
  EXPECT_EQ(sequential[2], "'test.add' op trait a");
  std::vector<unsigned> expectedLines;
  for (int i = 0; i < kFunctions; ++i) {
    expectedLines.push_back(10 * i + 2);
    expectedLines.push_back(10 * i + 3);
  }
  EXPECT_EQ(lines, expectedLines);

  ctx.enableMultithreading();
  ctx.setNumThreads(4);
  // Thread timing differs between runs, so several rounds give a wrong order more chances to show.
  for (int round = 0; round < 5; ++round) {
    // verifyMessages clears only the texts; without this the lines of earlier rounds would pile
    // up.
    lines.clear();
    EXPECT_EQ(verifyMessages(), sequential);
    EXPECT_EQ(lines, expectedLines);
  }
}

// The isolation and symbol-table checks of operations whose nested walk leaves them nothing to
// find still report what they find otherwise, on one thread and on several: a value from above
// used in a function, a nested region using its function's values (allowed), a repeated name.
TEST_F(VerifierTest, RegionChecksAfterParallelFunctions) {
  // Defined at module level, above all functions, so that one of them can refer to it from inside.
  Value outer = builder.create<ConstOp>(loc(1), 7);
  for (int i = 0; i < 12; ++i) {
    // The function at i = 10 reuses the name of the one at i = 3, which makes the only duplicate
    // among the twelve.
    func::FuncOp fn = function(i == 10 ? "f3" : "f" + std::to_string(i));
    builder.setInsertionPointToEnd(&fn.front());
    Value a = builder.create<ConstOp>(loc(10 * i + 2), i);
    // The nested add uses the function's own value a. BodyOp is not isolated from above and the
    // value stays within the function, so no error may come from here.
    if (i == 5) {
      BodyOp body = builder.create<BodyOp>(loc(10 * i + 3));
      Block *block = new Block();
      body->getRegion(0).push_back(block);
      // Leaving the branch returns the builder to the function's block, so the add and the return
      // below follow the body operation.
      OpBuilder::InsertionGuard guard(builder);
      builder.setInsertionPointToEnd(block);
      builder.create<AddOp>(loc(10 * i + 4), a, a);
      builder.create<YieldOp>(loc(10 * i + 5));
    }
    // Only function 8 reaches outside itself, through its second operand. The first operand stays
    // valid and is used for the repair further down.
    builder.create<AddOp>(loc(10 * i + 6), a, i == 8 ? outer : a);
    builder.create<func::ReturnOp>(loc(10 * i + 7));
  }
  // The isolation error comes from inside a function and the duplicate name from the module's
  // check after all functions, hence this order.
  const std::vector<std::string> expected = {
      "'test.add' op using value defined outside the region [note: required by region "
      "isolation constraints]",
      "redefinition of symbol named 'f3' [note: see existing symbol definition here]"};

  ctx.disableMultithreading();
  EXPECT_EQ(verifyMessages(), expected);
  ctx.enableMultithreading();
  ctx.setNumThreads(4);
  for (int round = 0; round < 3; ++round)
    EXPECT_EQ(verifyMessages(), expected);

  // Without the two faults, nothing is reported.
  module->getBody()->back().getPrevInList()->erase();
  // The second "f3" was the entry before the last and has just been erased. This loop finds the
  // add that uses outer and points it at its own first operand. Looking at each region's first
  // block suffices, since that add is directly in the function's entry block.
  for (Operation &op : module->getBody()->getOperations())
    for (Region &region : op.getRegions())
      for (Operation &inner : region.front())
        if (inner.getNumOperands() == 2 && inner.getOperand(1) == outer)
          inner.setOperand(1, inner.getOperand(0));
  // Both modes must also agree on a valid module; a stale result from the failing runs would show
  // up here.
  for (bool threads : {false, true}) {
    ctx.enableMultithreading(threads);
    EXPECT_EQ(verifyMessages(), std::vector<std::string>{});
  }
}

// The table of checks that passed: an answer is found only for the exact tag and subjects it was
// recorded for, however many others have taken slots since; outside verification there is none.
TEST(VerifiedConstraintMemoTest, AnswersOnlyWhatWasRecorded) {
  // No verification is running in this test, so there is no current table. The test creates its
  // own below.
  EXPECT_EQ(ozrel::detail::getVerifiedConstraintMemo(), nullptr);

  auto memo = std::make_unique<ozrel::detail::VerifiedConstraintMemo>();
  // The addresses serve as the tags. The three bytes are equal, so a comparison by content would
  // mix them up.
  static const char tags[3] = {0, 0, 0};
  std::vector<int> subjects(64);
  // Maps any non-negative number to one of 64 fixed addresses by wrapping around. The vector is
  // not resized later, so the addresses stay valid.
  auto key = [&](int i) { return static_cast<const void *>(&subjects[i % subjects.size()]); };
  // An exact record of what was put in, against which the table's answers are judged.
  std::set<std::tuple<const void *, const void *, const void *>> inserted;
  for (int round = 0; round < 2000; ++round) {
    const void *tag = &tags[round % 3];
    // The strides 7 and 13 vary the pairs from round to round: round 10 gives 70 and 131, which
    // wrap to subjects 6 and 3.
    const void *a = key(round * 7), *b = key(round * 13 + 1);
    memo->insert(tag, a, b);
    inserted.insert({tag, a, b});
    // Checked straight after the insertion. Older entries are not required to be found, since
    // later ones may have taken their slots.
    EXPECT_TRUE(memo->contains(tag, a, b));
    // Nothing answers for a pair it was not given: other tags, swapped or missing subjects.
    for (int probe = 0; probe < 3; ++probe) {
      const void *otherTag = &tags[probe];
      for (const auto &[x, y] :
           {std::pair{a, b}, std::pair{b, a}, std::pair{a, static_cast<const void *>(nullptr)}})
        if (memo->contains(otherTag, x, y)) {
          // A positive answer is allowed only for a key inserted at some point, while a miss is
          // always acceptable. A swapped pair may have been inserted in an earlier round, so the
          // record decides and not the shape of the probe.
          EXPECT_TRUE(inserted.count({otherTag, x, y})) << "round " << round << " probe " << probe;
        }
    }
  }

  // Recorded values come back for their own key only.
  int values[2];
  // The two keys differ only in their last subject, so that subject must take part in the
  // comparison for each value to come back correctly.
  memo->record(&tags[0], key(1), key(2), key(3), &values[0]);
  memo->record(&tags[0], key(1), key(2), key(4), &values[1]);
  EXPECT_EQ(memo->lookup(&tags[0], key(1), key(2), key(3)), &values[0]);
  EXPECT_EQ(memo->lookup(&tags[0], key(1), key(2), key(4)), &values[1]);
  // Another tag, or the first two subjects in swapped order, makes a different key and must give
  // null instead of a near match.
  EXPECT_EQ(memo->lookup(&tags[1], key(1), key(2), key(3)), nullptr);
  EXPECT_EQ(memo->lookup(&tags[0], key(2), key(1), key(3)), nullptr);
}

} // namespace
