// The control flow, variable and custom operators from C++: every builder
// and create form, what the hand-written builders compute, shape inference
// over graphs that verification would refuse, and the printing of
// operations that the custom forms cannot write.

#include "OpTestSupport.h"

#include "ozrel/IR/ImplicitLocOpBuilder.h"
#include "ozrel/Interfaces/LoopLikeOpInterface.h"
#include "tosa/ValueKnowledge.h"
#include "tosa/VariableType.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

using namespace ozrel;
using namespace ozrel::tosa;
using namespace tosatest;

namespace {

// Dynamic extent as shaped types hold it. A stored variable shape writes -1 for the same thing, so
// the tests compare types against this constant but stored extents against -1.
constexpr int64_t kDyn = ShapedType::kDynamic;

/// A module holding one function whose arguments have the types written in
/// `argTypes`; the builder inserts into its body, before the return.
struct ControlFixture : OpFixture {
  // Builds the module, one function "f" and its return, then leaves the builder ready for test
  // code. The context comes from the base class, so it already exists when the member initialisers
  // use it.
  explicit ControlFixture(std::vector<const char *> argTypeTexts = {})
      : module(ModuleOp::create(UnknownLoc::get(&ctx))), b(&ctx), loc(UnknownLoc::get(&ctx)) {
    b.setInsertionPointToEnd(module->getBody());
    brenvo::SmallVector<Type, 4> argTypes;
    for (const char *text : argTypeTexts)
      argTypes.push_back(parseType(text, &ctx));
    func = func::FuncOp::create(loc, "f", FunctionType::get(&ctx, argTypes, {}));
    // The function was created with a location alone and so belongs to nothing yet. This insert
    // places it in the module body, where the insertion point was just set.
    b.insert(func);
    brenvo::SmallVector<Location, 4> locs(argTypes.size(), loc);
    // Creating the block also moves the insertion point into it, which is why the return on the
    // next statement lands in the function body and not in the module.
    Block *body = b.createBlock(&func.getBody(), {}, argTypes, locs);
    func::ReturnOp::create(b, loc, ValueRange{});
    // The body holds just the return at this point, so its start is the place before the return.
    // Operations created later through `b` follow each other in creation order and the return
    // stays last.
    b.setInsertionPointToStart(body);
  }

  // The index counts the type texts given to the constructor; with none given, there is no
  // argument to ask for.
  Value arg(unsigned i) { return func.getBody().front().getArgument(i); }

  RankedTensorType tensor(brenvo::ArrayRef<int64_t> shape, Type element) {
    return RankedTensorType::get(shape, element);
  }

  /// Gives `region` an entry block with `argTypes` ending in a yield of
  /// `yielded`.
  void fill(Region &region, brenvo::ArrayRef<Type> argTypes, brenvo::ArrayRef<Value> yielded) {
    // Creating a block moves the insertion point into the region. The guard puts it back on exit,
    // so the caller's next operation goes into the function body again.
    OpBuilder::InsertionGuard guard(b);
    brenvo::SmallVector<Location, 4> locs(argTypes.size(), loc);
    // The region should be empty beforehand: a second call would append a second block, and the
    // graphs are required to have exactly one.
    b.createBlock(&region, {}, argTypes, locs);
    YieldOp::create(b, loc, ValueRange(yielded));
  }

  /// Verifies the whole module, returning its first message.
  std::string verifyModule() { return verifyMessage(module->getOperation()); }

  // Owns the function and everything built in it, while `func` is a plain handle. Members are
  // destroyed before the base class, so the module goes before its context.
  OwningOpRef<ModuleOp> module;
  OpBuilder b;
  Location loc;
  func::FuncOp func;
};

/// The component list inference gives, written as text ("[2, ?]", "*", "failed").
template <typename OpT>
std::string inferred(OpT op) {
  // Calls the inference hook directly with an adaptor over the existing operation. No verification
  // runs first, so malformed graphs reach the hook too.
  brenvo::SmallVector<ShapedTypeComponents, 2> components;
  if (failed(OpT::inferReturnTypeComponents(op->getContext(), op->getLoc(),
                                            typename OpT::Adaptor(op), components)))
    return "failed";
  // Components are joined by a space: a 2x3 shape followed by an unranked one reads "[2, 3] *".
  // Success without results gives an empty string, which stays distinct from "failed".
  std::string text;
  for (const ShapedTypeComponents &c : components) {
    if (!text.empty())
      text += " ";
    // Checked for each component in passing, so every test that goes through this helper also
    // asserts that inference leaves the element type out.
    EXPECT_FALSE(c.getElementType()) << "components carry no element type";
    // Without a rank there are no extents to list, so this case must leave before the dims are
    // read. Rank 0 goes on and prints "[]".
    if (!c.hasRank()) {
      text += "*";
      continue;
    }
    text += "[";
    for (size_t i = 0; i < c.getDims().size(); ++i) {
      if (i)
        text += ", ";
      int64_t d = c.getDims()[i];
      text += ShapedType::isDynamic(d) ? std::string("?") : std::to_string(d);
    }
    text += "]";
  }
  return text;
}

TEST(ControlBuilders, IfOpForms) {
  ControlFixture f({"tensor<i1>", "tensor<2xf32>"});
  Value cond = f.arg(0), a = f.arg(1);
  Type t2 = a.getType();

  // Separate form: condition first, then the inputs; two empty regions.
  IfOp op = IfOp::create(f.b, f.loc, TypeRange{t2}, cond, ValueRange{a});
  // Fatal on a mismatch, because the graph accessors that follow need both regions to exist.
  ASSERT_EQ(op->getNumRegions(), 2u);
  EXPECT_TRUE(op.getThenGraph().empty());
  EXPECT_TRUE(op.getElseGraph().empty());
  // Operands are (cond, a): the first is the condition and the input list is what remains, so it
  // has one entry and not two.
  EXPECT_EQ(op.getCondition(), cond);
  ASSERT_EQ(op.getInputList().size(), 1u);
  EXPECT_EQ(op.getInputList()[0], a);
  // The regions are the caller's to fill; the own checks refuse empty ones
  // even when called before the invariants.
  EXPECT_TRUE(failed(op.verify()));
  // The else graph is empty as well, but just the first message is returned, and region #0 is the
  // one it names.
  EXPECT_EQ(f.verifyModule(),
            "'tosa.cond_if' op region #0 ('then_graph') failed to verify constraint: region with "
            "1 blocks");
  // The block argument type t2 pairs with the one input and the yielded value with the one result.
  // The yield uses `a` from the function body directly, since the graphs may refer to values
  // outside them.
  f.fill(op.getThenGraph(), {t2}, {a});
  f.fill(op.getElseGraph(), {t2}, {a});
  EXPECT_EQ(f.verifyModule(), "");

  // Collective and properties forms, at an implicit location too.
  NamedAttribute note(f.b.getStringAttr("note"), f.b.getUnitAttr());
  // This form takes one flat operand list, so the condition has to stand first in it; there is no
  // separate parameter to keep the order right.
  IfOp generic = IfOp::create(f.b, f.loc, TypeRange{}, ValueRange{cond},
                              brenvo::ArrayRef<NamedAttribute>(note));
  EXPECT_EQ(generic->getNumRegions(), 2u);
  EXPECT_TRUE(generic->hasAttr("note"));
  ImplicitLocOpBuilder ib(f.loc, f.b);
  IfOp withProps = IfOp::create(ib, TypeRange{}, ValueRange{cond}, EmptyProperties(),
                                brenvo::ArrayRef<NamedAttribute>());
  EXPECT_EQ(withProps->getNumRegions(), 2u);
  // Neither operation has inputs or results, so their graphs take no arguments and yield nothing.
  // They still need a block each before the module can verify.
  for (IfOp made : {generic, withProps}) {
    f.fill(made.getThenGraph(), {}, {});
    f.fill(made.getElseGraph(), {}, {});
  }
  EXPECT_EQ(f.verifyModule(), "");
}

TEST(ControlBuilders, WhileAndYieldForms) {
  ControlFixture f({"tensor<1xi1>", "tensor<4xi32>"});
  Value cond = f.arg(0), a = f.arg(1);
  Type t4 = a.getType();

  // Result types and operands alone: the collective form without attributes.
  WhileOp loop = WhileOp::create(f.b, f.loc, TypeRange{t4}, ValueRange{a});
  ASSERT_EQ(loop->getNumRegions(), 2u);
  EXPECT_EQ(loop.getInputList()[0], a);
  // The condition graph receives the loop values but yields the i1 condition, while the body
  // yields values of the loop's own types. Swapping the two yields would break verification.
  f.fill(loop.getCondGraph(), {t4}, {cond});
  f.fill(loop.getBodyGraph(), {t4}, {a});
  ImplicitLocOpBuilder ib(f.loc, f.b);
  WhileOp empty = WhileOp::create(ib, TypeRange{}, ValueRange{}, EmptyProperties(),
                                  brenvo::ArrayRef<NamedAttribute>());
  // Even a loop that carries no values must yield a condition, so this graph is not filled with an
  // empty list like the body below it.
  f.fill(empty.getCondGraph(), {}, {cond});
  f.fill(empty.getBodyGraph(), {}, {});
  // The last verification in this test. It has to come before the extra yields further down, which
  // are placed ahead of a terminator and leave the body malformed.
  EXPECT_EQ(f.verifyModule(), "");

  // The loop interface: the body is the one loop region.
  auto loopLike = dyn_cast<LoopLikeOpInterface>(loop.getOperation());
  ASSERT_TRUE(loopLike);
  brenvo::SmallVector<Region *> regions = loopLike.getLoopRegions();
  ASSERT_EQ(regions.size(), 1u);
  // Compares addresses, so returning the condition graph, or a region of another loop, would not
  // pass.
  EXPECT_EQ(regions[0], &loop.getBodyGraph());

  // Yields from values alone and through the collective forms.
  YieldOp yield = cast<YieldOp>(loop.getBodyGraph().front().getTerminator());
  EXPECT_EQ(yield.getInputs()[0], a);
  OpBuilder::InsertionGuard guard(f.b);
  // The new yields go in front of the existing one. Only their operand counts are examined
  // afterwards, not the validity of the block.
  f.b.setInsertionPoint(yield);
  YieldOp generic = YieldOp::create(f.b, f.loc, TypeRange{}, ValueRange{a});
  YieldOp props = YieldOp::create(f.b, f.loc, TypeRange{}, ValueRange{a, a}, EmptyProperties(),
                                  brenvo::ArrayRef<NamedAttribute>());
  EXPECT_EQ(generic->getNumOperands(), 1u);
  EXPECT_EQ(props->getNumOperands(), 2u);
}

TEST(ControlBuilders, ParsedPropertiesAcceptOnlyAnEmptyDictionary) {
  OpFixture f;
  EmptyProperties props;
  // The call is qualified because the lambda has the same name: an unqualified `emitError` here
  // would name the variable still being initialised.
  auto emitError = [&]() { return ozrel::emitError(UnknownLoc::get(&f.ctx)); };
  OpBuilder b(&f.ctx);
  EXPECT_TRUE(
      succeeded(IfOp::setPropertiesFromParsedAttr(props, b.getDictionaryAttr({}), emitError)));
  NamedAttribute x(b.getStringAttr("x"), b.getUnitAttr());
  EXPECT_TRUE(
      failed(WhileOp::setPropertiesFromParsedAttr(props, b.getDictionaryAttr({x}), emitError)));
  EXPECT_TRUE(failed(IfOp::setPropertiesFromParsedAttr(props, b.getUnitAttr(), emitError)));
  // Messages appear in call order. The accepted empty dictionary adds none, so two entries stand
  // for three calls.
  EXPECT_EQ(f.take(),
            (std::vector<std::string>{"unknown key 'x' when parsing properties dictionary",
                                      "expected DictionaryAttr to set properties"}));
}

TEST(ControlBuilders, ArgumentThatIsNotATensorFailsWithoutMessage) {
  OpFixture f;
  auto module = f.parse(R"(
func.func @f(%c: tensor<i1>, %a: tensor<2xf32>) {
  tosa.cond_if %c (%x = %a) : tensor<i1> (tensor<2xf32>) -> () {
  ^bb0(%x1: i32):
    tosa.yield :
  } else {
  ^bb0(%x2: tensor<2xf32>):
    tosa.yield :
  }
  return
})");
  ASSERT_TRUE(module);
  // The module holds one such operation, so the walk below leaves exactly that one here. The
  // assertion after it catches a walk that found nothing.
  IfOp op;
  module->walk([&](IfOp found) { op = found; });
  ASSERT_TRUE(op);
  // Discards whatever has been collected up to here, so that the empty list checked below speaks
  // for the `verify` call alone.
  f.take();
  EXPECT_TRUE(failed(op.verify()));
  EXPECT_TRUE(f.take().empty());
}

TEST(ControlShapeInference, GraphsVerificationRefuses) {
  OpFixture f;
  // Most cases are in generic form so that badly formed graphs can be written at all. The `case`
  // attribute labels an operation for the table below. Declared result types differ from some
  // expectations on purpose: the first is tensor<*xf32> yet must infer [2, 3], and the loop is
  // tensor<?xf32> yet must infer [4], so the answer has to come from the yields.
  auto module = f.parse(R"(
func.func @f(%c: tensor<i1>, %a: tensor<2x3xf32>, %b: tensor<5xi32>, %q: tensor<?xf32>, %four: tensor<4xf32>) {
  %0 = "tosa.cond_if"(%c) ({
    tosa.yield %a : tensor<2x3xf32>
  }, {
    tosa.yield %b : tensor<5xi32>
  }) {case = "element conflict keeps the then shape"} : (tensor<i1>) -> tensor<*xf32>
  %1 = "tosa.cond_if"(%c) ({
    tosa.yield %a, %a : tensor<2x3xf32>, tensor<2x3xf32>
  }, {
    tosa.yield %a : tensor<2x3xf32>
  }) {case = "yield lengths differ"} : (tensor<i1>) -> tensor<2x3xf32>
  %2 = "tosa.cond_if"(%c) ({
    %x = tosa.abs %a : (tensor<2x3xf32>) -> tensor<2x3xf32>
  }, {
    %y = tosa.abs %a : (tensor<2x3xf32>) -> tensor<2x3xf32>
  }) {case = "no yield"} : (tensor<i1>) -> tensor<2x3xf32>
  %3 = "tosa.cond_if"(%c) ({
    %z = tosa.abs %a : (tensor<2x3xf32>) -> tensor<2x3xf32>
  }, {
    tosa.yield %q : tensor<?xf32>
  }) {case = "only the else yield"} : (tensor<i1>) -> tensor<?xf32>
  %4 = "tosa.cond_if"(%c) ({
  ^bb0:
  }, {
  }) {case = "an empty block and an empty region"} : (tensor<i1>) -> tensor<2x3xf32>
  %5 = "tosa.while_loop"(%q) ({
  ^bb0(%x: tensor<?xf32>):
    tosa.yield %four : tensor<4xf32>
  }, {
  ^bb0(%y: tensor<?xf32>):
    tosa.yield %four : tensor<4xf32>
  }) {case = "body yield"} : (tensor<?xf32>) -> tensor<?xf32>
  "tosa.while_loop"() ({
    tosa.yield %c : tensor<i1>
  }, {
    %w = tosa.abs %a : (tensor<2x3xf32>) -> tensor<2x3xf32>
  }) {case = "body without yield"} : () -> ()
  return
})");
  ASSERT_TRUE(module);
  // Comparing the whole map makes a case that was never reached fail just like a wrong shape. Keys
  // must be unique, or a later operation would overwrite an earlier result.
  std::map<std::string, std::string> got;
  module->walk([&](Operation *op) {
    // The walk also visits the module, the function and the inner operations, which have no
    // `case`; the null-tolerant cast lets them be skipped.
    auto name = dyn_cast_or_null<StringAttr>(op->getAttr("case"));
    if (!name)
      return;
    if (auto ifOp = dyn_cast<IfOp>(op))
      got[name.str()] = inferred(ifOp);
    else if (auto loop = dyn_cast<WhileOp>(op))
      got[name.str()] = inferred(loop);
  });
  EXPECT_EQ(got, (std::map<std::string, std::string>{
                     {"element conflict keeps the then shape", "[2, 3]"},
                     {"yield lengths differ", "failed"},
                     {"no yield", "failed"},
                     {"only the else yield", "[?]"},
                     {"an empty block and an empty region", "failed"},
                     {"body yield", "[4]"},
                     {"body without yield", "failed"},
                 }));

  // An adaptor without regions has no yields to read.
  brenvo::SmallVector<ShapedTypeComponents, 1> components;
  EXPECT_TRUE(failed(IfOp::inferReturnTypeComponents(
      &f.ctx, std::nullopt, IfOp::Adaptor(ValueRange{}, DictionaryAttr()), components)));
  EXPECT_TRUE(failed(WhileOp::inferReturnTypeComponents(
      &f.ctx, std::nullopt, WhileOp::Adaptor(ValueRange{}, DictionaryAttr()), components)));
  // Both failing calls share this vector, so it also shows that neither left a partial result
  // behind.
  EXPECT_TRUE(components.empty());
}

TEST(ControlShapeInference, KnowledgeMeets) {
  OpFixture f;
  Type f32 = Float32Type::get(&f.ctx);
  Type i32 = IntegerType::get(&f.ctx, 32);
  // Turns a type into the record that `meet` combines, so the table below can be written in terms
  // of types.
  auto know = [](Type t) { return ValueKnowledge::getKnowledgeFromType(t); };
  auto ranked = [&](brenvo::ArrayRef<int64_t> shape, Type e) {
    return know(RankedTensorType::get(shape, e));
  };
  auto unranked = know(UnrankedTensorType::get(f32));

  // A type that is not shaped gives the empty record.
  ValueKnowledge scalar = know(f32);
  EXPECT_FALSE(scalar.hasError);
  EXPECT_FALSE(scalar.hasRank);
  EXPECT_FALSE(scalar.elementType);
  EXPECT_FALSE(unranked.hasRank);
  // An unranked tensor still knows its element type; that is what separates it from the empty
  // record of a non-shaped type.
  EXPECT_EQ(unranked.elementType, f32);

  // One row holds the two records to combine, then the expected error flag, rank flag and extents.
  // The expected element type is derived in the loop instead of stored.
  struct Case {
    const char *what;
    ValueKnowledge lhs, rhs;
    bool error, rank;
    std::vector<int64_t> dims;
  };
  ValueKnowledge failedRecord;
  failedRecord.hasError = true;
  // Set on purpose although the record is in error: the result must have no element type, so a
  // `meet` that merely copied its left side would be caught.
  failedRecord.elementType = f32;
  // Extents meet one by one: {2, 3} with {2, 4} keeps the 2 and turns 3 against 4 into a dynamic
  // extent. Different ranks, such as 2 and 3, lose the rank without an error. Different element
  // types, f32 and i32, are an error.
  std::vector<Case> cases = {
      {"sizes differ", ranked({2, 3}, f32), ranked({2, 4}, f32), false, true, {2, kDyn}},
      {"dynamic on both sides", ranked({kDyn}, f32), ranked({kDyn}, f32), false, true, {kDyn}},
      {"rank 0", ranked({}, f32), ranked({}, f32), false, true, {}},
      {"ranks differ", ranked({2, 3}, f32), ranked({2, 3, 1}, f32), false, false, {}},
      {"unranked side", ranked({2}, f32), unranked, false, false, {}},
      {"element types differ", ranked({2}, f32), ranked({2}, i32), true, false, {}},
      {"an error in", failedRecord, ranked({2}, f32), true, false, {}},
      {"two non-shaped types", scalar, scalar, false, false, {}},
  };
  for (const Case &c : cases) {
    ValueKnowledge met = ValueKnowledge::meet(c.lhs, c.rhs);
    EXPECT_EQ(met.hasError, c.error) << c.what;
    // Needed beside the extents, because rank 0 and no rank both have an empty list and differ
    // only in this flag.
    EXPECT_EQ(met.hasRank, c.rank) << c.what;
    EXPECT_EQ(std::vector<int64_t>(met.dims.begin(), met.dims.end()), c.dims) << c.what;
    // In the rows without an error both sides have the same element type, so the left one serves
    // as the expected value. For the two scalars that is the null type.
    EXPECT_EQ(met.elementType, c.error ? Type() : c.lhs.elementType) << c.what;
  }
}

TEST(ControlPrinting, UnprintableCustomFormsFallBackToGeneric) {
  OpFixture f;
  // A then graph without its block, one whose arguments do not pair with
  // the inputs, and graphs whose one block is empty: the custom form would
  // drop inputs or blocks, or read a missing block.
  const char *text = R"(
func.func @f(%c: tensor<i1>, %a: tensor<2xf32>, %b: tensor<2xf32>) {
  "tosa.cond_if"(%c, %a) ({
  }, {
  ^bb0(%x: tensor<2xf32>):
    tosa.yield :
  }) : (tensor<i1>, tensor<2xf32>) -> ()
  "tosa.cond_if"(%c, %a, %b) ({
  ^bb0(%x: tensor<2xf32>):
    tosa.yield :
  }, {
  ^bb0(%x: tensor<2xf32>, %y: tensor<2xf32>):
    tosa.yield :
  }) : (tensor<i1>, tensor<2xf32>, tensor<2xf32>) -> ()
  "tosa.while_loop"(%a) ({
  }, {
  ^bb0(%y: tensor<2xf32>):
    tosa.yield %y : tensor<2xf32>
  }) : (tensor<2xf32>) -> tensor<2xf32>
  "tosa.while_loop"() ({
  ^bb0:
  }, {
    tosa.yield :
  }) : () -> ()
  "tosa.cond_if"(%c) ({
    tosa.yield :
  }, {
  ^bb0:
  }) : (tensor<i1>) -> ()
  return
})";
  auto module = f.parse(text);
  ASSERT_TRUE(module);
  std::string printed = toText(module->getOperation());
  // The quoted name marks the generic form. The closing parenthesis after the operands tells the
  // three conditionals apart, as they have two, three and one operand.
  EXPECT_NE(printed.find("\"tosa.cond_if\"(%arg0, %arg1) ({\n"), std::string::npos) << printed;
  EXPECT_NE(printed.find("\"tosa.cond_if\"(%arg0, %arg1, %arg2) ({"), std::string::npos) << printed;
  EXPECT_NE(printed.find("\"tosa.while_loop\"(%arg1) ({"), std::string::npos) << printed;
  // Empty blocks without arguments would be written as nothing.
  EXPECT_NE(printed.find("\"tosa.while_loop\"() ({"), std::string::npos) << printed;
  EXPECT_NE(printed.find("\"tosa.cond_if\"(%arg0) ({"), std::string::npos) << printed;
  // Every operand survives the text.
  auto reparsed = f.parse(printed);
  ASSERT_TRUE(reparsed) << printed;
  // Printing the reparsed module must give the same text again, which covers the regions and types
  // that the searches above do not look at.
  EXPECT_EQ(toText(reparsed->getOperation()), printed);
}

TEST(ControlPrinting, FunctionTypedResultIsParenthesised) {
  OpFixture f;
  // Verification refuses a result that is not a tensor; the text still
  // reads back, the one function type in parentheses.
  auto module = f.parse(R"(
func.func @f(%c: tensor<i1>, %g: (tensor<i1>) -> tensor<i1>) {
  %r = tosa.cond_if %c : tensor<i1> -> ((tensor<i1>) -> tensor<i1>) {
    tosa.yield :
  } else {
    tosa.yield :
  }
  return
})");
  ASSERT_TRUE(module);
  std::string printed = toText(module->getOperation());
  // Without the outer parentheses the text would be `-> (tensor<i1>) -> tensor<i1>`, where
  // (tensor<i1>) reads as the complete result list and the second arrow is left over.
  EXPECT_NE(printed.find("tosa.cond_if %arg0 : tensor<i1> -> ((tensor<i1>) -> tensor<i1>) {"),
            std::string::npos)
      << printed;
  auto reparsed = f.parse(printed);
  ASSERT_TRUE(reparsed) << printed;
  EXPECT_EQ(toText(reparsed->getOperation()), printed);
}

TEST(VariableBuilders, TypeOrInitialValue) {
  ControlFixture f;
  OpBuilder mb(&f.ctx);
  // Variables are declared at module level, next to the function. The fixture's own builder points
  // inside the function body, hence this second builder.
  mb.setInsertionPoint(f.func);
  Type f32 = mb.getF32Type();

  // From a tensor type: extents with -1 for a dynamic one, the element type.
  VariableOp v =
      VariableOp::create(mb, f.loc, "v", RankedTensorType::get({2, kDyn}, f32), Attribute());
  ASSERT_TRUE(v.getVarShape());
  EXPECT_EQ(v.getSymName(), "v");
  EXPECT_EQ(v.getType(), f32);
  std::vector<int64_t> extents;
  // The extents are read as signed integers, so the stored -1 comes back as -1 and not as a huge
  // positive number.
  for (const APInt &e : v.getVarShape().getValues<APInt>())
    extents.push_back(e.getSExtValue());
  EXPECT_EQ(extents, (std::vector<int64_t>{2, -1}));
  EXPECT_TRUE(v.getVarShape().getElementType().isIndex());
  EXPECT_FALSE(v.getInitialValue().has_value());
  // The way back: the -1 in the stored shape becomes a dynamic extent again, and the shape and
  // element type together give the declared type.
  EXPECT_EQ(getVariableType(v), RankedTensorType::get({2, kDyn}, f32));
  EXPECT_EQ(toText(v.getOperation()), "tosa.variable @v : tensor<2x?xf32>");

  // Rank 0: no extents at all. A vector type keeps its extents and element.
  VariableOp s = VariableOp::create(mb, f.loc, "s", RankedTensorType::get({}, f32), Attribute());
  // An empty shape attribute is still present and means rank 0. It must not be confused with an
  // absent one, for which no type can be derived.
  EXPECT_EQ(s.getVarShape().getNumElements(), 0);
  EXPECT_EQ(getVariableType(s), RankedTensorType::get({}, f32));
  ImplicitLocOpBuilder ib(f.loc, mb);
  VariableOp vec = VariableOp::create(ib, "vec", VectorType::get({3}, f32), Attribute());
  // The operation keeps a shape and an element type but not the kind of container, so a
  // vector<3xf32> comes back as a tensor<3xf32>.
  EXPECT_EQ(getVariableType(vec), RankedTensorType::get({3}, f32));

  // The initial value is stored unchanged, not compared with the type.
  auto value = DenseElementsAttr::get(RankedTensorType::get({3}, mb.getI8Type()),
                                      brenvo::ArrayRef<int8_t>({1, 2, 3}));
  // The value is 3 x i8 while the type is 2 x f32. The declared type must win in
  // `getVariableType`, as is checked a few lines on.
  VariableOp init = VariableOp::create(mb, f.loc, "init", RankedTensorType::get({2}, f32), value);
  EXPECT_EQ(init.getInitialValue(), std::optional<Attribute>(value));
  VariableOp::Adaptor adaptor(init);
  EXPECT_EQ(adaptor.getInitialValue(), std::optional<Attribute>(value));
  EXPECT_EQ(adaptor.getVarShape(), init.getVarShape());
  EXPECT_FALSE(VariableOp::Adaptor(v).getInitialValue().has_value());
  EXPECT_EQ(getVariableType(init), RankedTensorType::get({2}, f32));
  // An initial value that is not a tensor constant at all and has no type of its own, so the
  // printer cannot rely on finding one.
  VariableOp untyped = VariableOp::create(mb, f.loc, "untyped", RankedTensorType::get({2}, f32),
                                          mb.getArrayAttr({mb.getUnitAttr()}));
  EXPECT_EQ(f.verifyModule(), "");

  // Each prints in a form that reads back to the same declaration.
  for (VariableOp op : {v, s, vec, init, untyped}) {
    std::string printed = toText(op.getOperation());
    auto reparsed = f.parse(printed);
    ASSERT_TRUE(reparsed) << printed;
    // The text is a lone declaration, so the parsed module has it as its first operation.
    auto copy = cast<VariableOp>(&reparsed->getBody()->front());
    EXPECT_EQ(copy.getSymNameAttr(), op.getSymNameAttr()) << printed;
    EXPECT_EQ(copy.getVarShapeAttr(), op.getVarShapeAttr()) << printed;
    EXPECT_EQ(copy.getTypeAttr(), op.getTypeAttr()) << printed;
    EXPECT_EQ(copy.getInitialValueAttr(), op.getInitialValueAttr()) << printed;
  }
  EXPECT_EQ(toText(untyped.getOperation()), "tosa.variable @untyped : tensor<2xf32> = [unit]");

  // The generated forms store what they are given.
  DenseIntElementsAttr shape = v.getVarShape();
  // Reuses the shape of `v` with new names: the module is verified again below, and a symbol may
  // be defined just once in it.
  VariableOp handles =
      VariableOp::create(mb, f.loc, mb.getStringAttr("h"), shape, TypeAttr::get(f32), Attribute());
  VariableOp plain =
      VariableOp::create(mb, f.loc, TypeRange{}, brenvo::StringRef("p"), shape, f32, value);
  EXPECT_EQ(getVariableType(handles), getVariableType(v));
  EXPECT_EQ(plain.getInitialValueAttr(), value);
  EXPECT_EQ(f.verifyModule(), "");
}

TEST(VariableBuilders, TypeThatIsNotARankedShape) {
  ControlFixture f;
  OpBuilder mb(&f.ctx);
  mb.setInsertionPoint(f.func);
  Type f32 = mb.getF32Type();
  VariableOp unranked =
      VariableOp::create(mb, f.loc, "u", UnrankedTensorType::get(f32), Attribute());
  VariableOp scalar = VariableOp::create(mb, f.loc, "s", f32, Attribute());
  // One message per builder call, in order. The calls still return an operation, but one without
  // its attributes, as the loop below checks.
  EXPECT_EQ(f.take(), (std::vector<std::string>{"variable type must be a ranked type",
                                                "variable type must be a shaped type"}));
  for (VariableOp op : {unranked, scalar}) {
    EXPECT_FALSE(op.getSymNameAttr());
    EXPECT_FALSE(op.getVarShapeAttr());
    EXPECT_FALSE(op.getTypeAttr());
    EXPECT_FALSE(getVariableType(op));
    // Each operation is verified by itself. Verifying the module would stop at the first broken
    // declaration and say nothing about the second.
    EXPECT_EQ(f.verifyMessage(op.getOperation()),
              "'tosa.variable' op requires attribute 'sym_name'");
  }
}

TEST(VariableBuilders, ReadAndWriteForms) {
  ControlFixture f({"tensor<2x3xf32>"});
  Type t23 = f.arg(0).getType();
  OpBuilder mb(&f.ctx);
  mb.setInsertionPoint(f.func);
  // The handle is dropped because reads and writes refer to the variable by name. Its type is 2x?,
  // so the 2x3 type used below has to be accepted as compatible.
  VariableOp::create(mb, f.loc, "v", RankedTensorType::get({2, kDyn}, mb.getF32Type()),
                     Attribute());
  StringAttr name = f.b.getStringAttr("v");
  ImplicitLocOpBuilder ib(f.loc, f.b);

  // The overloads vary in two ways, a single result type or a range and a name as attribute or as
  // string. Each must give the same operation.
  brenvo::SmallVector<VariableReadOp, 4> reads = {
      VariableReadOp::create(f.b, f.loc, t23, name),
      VariableReadOp::create(f.b, f.loc, TypeRange{t23}, name),
      VariableReadOp::create(f.b, f.loc, t23, brenvo::StringRef("v")),
      VariableReadOp::create(ib, TypeRange{t23}, brenvo::StringRef("v")),
  };
  for (VariableReadOp read : reads) {
    EXPECT_EQ(read.getName(), "v");
    EXPECT_EQ(read.getOutput1().getType(), t23);
  }
  Value x = f.arg(0);
  // A write has no results, so the forms that take a result range are given an empty one.
  brenvo::SmallVector<VariableWriteOp, 4> writes = {
      VariableWriteOp::create(f.b, f.loc, name, x),
      VariableWriteOp::create(f.b, f.loc, TypeRange{}, name, x),
      VariableWriteOp::create(f.b, f.loc, brenvo::StringRef("v"), x),
      VariableWriteOp::create(ib, TypeRange{}, brenvo::StringRef("v"), x),
  };
  for (VariableWriteOp write : writes) {
    EXPECT_EQ(write.getName(), "v");
    EXPECT_EQ(write.getInput1(), x);
  }
  // Two further routes to the same name: through the properties struct here, and through an entry
  // called "name" in the attribute list for the write below.
  VariableReadOp::Properties props;
  props.name = name;
  VariableReadOp::create(f.b, f.loc, TypeRange{t23}, ValueRange{}, props,
                         brenvo::ArrayRef<NamedAttribute>());
  NamedAttribute nameEntry(f.b.getStringAttr("name"), name);
  VariableWriteOp::create(f.b, f.loc, TypeRange{}, ValueRange{x},
                          brenvo::ArrayRef<NamedAttribute>(nameEntry));
  EXPECT_EQ(f.verifyModule(), "");

  // A new name through the setter is looked up again.
  writes[0].setName("w");
  EXPECT_EQ(f.verifyModule(),
            "'tosa.variable_write' op 'w' has not been declared by 'tosa.variable'");
}

TEST(VariableBuilders, NoSymbolTableNoLookup) {
  OpFixture f;
  OpBuilder b(&f.ctx);
  Location loc = UnknownLoc::get(&f.ctx);
  Type t = RankedTensorType::get({2}, b.getF32Type());
  // Not inserted anywhere, and inside a function that is in no module: no
  // symbol table encloses the read, so nothing is looked up.
  VariableReadOp loose = VariableReadOp::create(b, loc, t, brenvo::StringRef("nowhere"));
  EXPECT_EQ(f.verifyMessage(loose.getOperation()), "");
  auto fn = func::FuncOp::create(loc, "g", FunctionType::get(&f.ctx, {}, {}));
  // Gives the function a body and points the builder into it, so the second read has a parent
  // function but still no module above it.
  b.createBlock(&fn.getBody());
  VariableReadOp::create(b, loc, t, brenvo::StringRef("nowhere"));
  func::ReturnOp::create(b, loc, ValueRange{});
  EXPECT_EQ(f.verifyMessage(fn.getOperation()), "");
  // No module owns these two, so they have to be destroyed by hand, while the context still
  // exists. Destroying the function takes its body with it.
  loose->destroy();
  fn->destroy();
}

TEST(CustomBuilders, Forms) {
  ControlFixture f({"tensor<2xf32>"});
  Value a = f.arg(0);
  Type t = a.getType();
  // The three strings come in the order operator name, domain name, implementation attributes.
  // They share one type, so only the checks below would notice a swap.
  CustomOp handles =
      CustomOp::create(f.b, f.loc, TypeRange{t}, f.b.getStringAttr("op"),
                       f.b.getStringAttr("vendor"), f.b.getStringAttr("k=v"), ValueRange{a});
  EXPECT_EQ(handles.getOperatorName(), "op");
  EXPECT_EQ(handles.getDomainName(), "vendor");
  EXPECT_EQ(handles.getImplementationAttrs(), "k=v");
  // Empty strings are valid values: the attributes are present, and the module check further down
  // accepts them.
  CustomOp plain = CustomOp::create(f.b, f.loc, TypeRange{}, brenvo::StringRef(""),
                                    brenvo::StringRef(""), brenvo::StringRef(""), ValueRange{});
  EXPECT_EQ(plain.getOperatorName(), "");
  CustomOp::Properties props;
  props.domain_name = f.b.getStringAttr("d");
  props.implementation_attrs = f.b.getStringAttr("i");
  props.operator_name = f.b.getStringAttr("o");
  CustomOp withProps = CustomOp::create(f.b, f.loc, TypeRange{t, t}, ValueRange{a, a}, props,
                                        brenvo::ArrayRef<NamedAttribute>());
  EXPECT_EQ(withProps->getNumResults(), 2u);
  // Must run before the incomplete operation at the end of the test is added, since the module
  // cannot verify after that.
  EXPECT_EQ(f.verifyModule(), "");
  plain.setDomainName("renamed");
  EXPECT_EQ(plain.getDomainName(), "renamed");

  // The collective form: a missing attribute is verification's to report.
  NamedAttribute op(f.b.getStringAttr("operator_name"), f.b.getStringAttr("o"));
  CustomOp partial =
      CustomOp::create(f.b, f.loc, TypeRange{}, ValueRange{}, brenvo::ArrayRef<NamedAttribute>(op));
  EXPECT_EQ(partial.getOperatorName(), "o");
  // The implementation attributes are missing too, but only the first complaint is returned. The
  // operation is checked directly, not through the module.
  EXPECT_EQ(f.verifyMessage(partial.getOperation()),
            "'tosa.custom' op requires attribute 'domain_name'");
}

} // namespace
