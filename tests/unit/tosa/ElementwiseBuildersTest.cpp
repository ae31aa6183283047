// The hand-written and inferring builders of the elementwise family: the zero points negate
// makes and its error path, the result type equal infers, the NaN mode the clamp, maximum and
// minimum builders default to, and the clamp's conversion of a parsed properties dictionary.

#include "OpTestSupport.h"

#include "ozrel/IR/ImplicitLocOpBuilder.h"

#include <gtest/gtest.h>

using namespace ozrel;
using namespace ozrel::tosa;
using namespace tosatest;

namespace {

// Prints through the type's own stream operator, so tests can compare types by their written form.
// The flush comes before the return so that the string holds the whole text.
std::string typeText(Type type) {
  std::string text;
  brenvo::raw_string_ostream os(text);
  os << type;
  os.flush();
  return text;
}

// Values of the types a function's arguments declare, to build on.
struct ElementwiseFixture : OpFixture {
  // Wraps the argument list in a function that only returns. If parsing fails, module and block
  // stay null, so each test asserts the module before it calls arg or type.
  explicit ElementwiseFixture(brenvo::StringRef argumentTypes) {
    module = parse("func.func @f(" + argumentTypes.str() + ") {\n  return\n}\n");
    if (!module)
      return;
    auto fn = cast<func::FuncOp>(&module->getBody()->front());
    block = &fn.getBody().front();
    // The last operation is the return. Inserting before it keeps the terminator at the end of the
    // block, whatever a test builds.
    b.setInsertionPoint(&block->back());
  }
  // Valid only after a successful parse and for an index below the number of declared arguments.
  Value arg(unsigned i) { return block->getArgument(i); }
  Type type(unsigned i) { return arg(i).getType(); }

  // Owns the function that block points into and the arguments that arg hands out, so none of them
  // may outlive the fixture.
  OwningOpRef<ModuleOp> module;
  Block *block = nullptr;
  OpBuilder b{&ctx};
  Location loc = UnknownLoc::get(&ctx);
};

TEST(ElementwiseBuilders, NegateMakesItsZeroPoints) {
  ElementwiseFixture f("%a: tensor<4xf32>, %q: tensor<4x!quant.uniform<i8:f32, 0.5:-3>>, "
                       "%r: tensor<4x!quant.uniform<i8:f32, 0.25:5>>, %i: tensor<2xi16>");
  ASSERT_TRUE(f.module);
  // Input and output are argument positions in the fixture's function. The two numbers are the
  // zero points expected, and zpType is the printed type of the constants that hold them.
  struct Case {
    const char *name;
    unsigned input, output;
    int64_t inputZp, outputZp;
    const char *zpType;
  };
  // The quantized case takes -3 from the type of %q and 5 from the type of %r, each stored in a
  // one-element tensor of the i8 storage type. Float and plain integer types get zeros in their
  // own element type.
  const Case cases[] = {
      {"float", 0, 0, 0, 0, "tensor<1xf32>"},
      {"quantized, zero points of input and output", 1, 2, -3, 5, "tensor<1xi8>"},
      {"integer", 3, 3, 0, 0, "tensor<1xi16>"},
  };
  for (const Case &c : cases) {
    NegateOp negate = NegateOp::create(f.b, f.loc, f.type(c.output), f.arg(c.input));
    // The caller passes one operand; the builder appends the input and output zero points. This is
    // an assertion because the loop below indexes operands 1 and 2.
    ASSERT_EQ(negate->getNumOperands(), 3u) << c.name;
    EXPECT_EQ(negate->getOperand(0), f.arg(c.input)) << c.name;
    EXPECT_EQ(negate.getType(), f.type(c.output)) << c.name;
    for (unsigned i : {1u, 2u}) {
      Operation *def = negate->getOperand(i).getDefiningOp();
      ASSERT_TRUE(def && isa<ConstOp>(def)) << c.name;
      EXPECT_EQ(typeText(negate->getOperand(i).getType()), c.zpType) << c.name;
    }
    // Reads the values back through the operation's accessors, which can fail, so success is
    // asserted before either result is dereferenced.
    brenvo::FailureOr<int64_t> inputZp = negate.getInput1ZeroPoint();
    brenvo::FailureOr<int64_t> outputZp = negate.getOutputZeroPoint();
    ASSERT_TRUE(brenvo::succeeded(inputZp) && brenvo::succeeded(outputZp)) << c.name;
    EXPECT_EQ(*inputZp, c.inputZp) << c.name;
    EXPECT_EQ(*outputZp, c.outputZp) << c.name;
    // Input and output of different quantized types do not verify; the rest do.
    if (c.input == c.output) {
      EXPECT_EQ(f.verifyMessage(negate), "") << c.name;
    }
  }
  // The form taking an implicit location makes the same.
  ImplicitLocOpBuilder ib(f.loc, f.b);
  EXPECT_EQ(NegateOp::create(ib, f.type(0), f.arg(0))->getNumOperands(), 3u);
  EXPECT_TRUE(f.take().empty());
}

// No zero point can be made for an index element type. The builder reports both failures, input
// first, and still returns an operation, but one with a single operand that the verifier rejects.
TEST(ElementwiseBuilders, NegateWithoutPossibleZeroPointsReportsAndKeepsTheInputAlone) {
  ElementwiseFixture f("%x: tensor<4xindex>");
  ASSERT_TRUE(f.module);
  // A file position is given here, yet the messages compared below are the bare texts without it.
  Location at = FileLineColLoc::get(&f.ctx, "build.ir", 7, 3);
  NegateOp negate = NegateOp::create(f.b, at, f.type(0), f.arg(0));
  EXPECT_EQ(f.take(), (std::vector<std::string>{
                          "Failed to create input1 zero point for quantized NEGATE op",
                          "Failed to create output zero point for quantized NEGATE op"}));
  ASSERT_EQ(negate->getNumOperands(), 1u);
  EXPECT_EQ(negate->getOperand(0), f.arg(0));
  // With no zero point operands to read, both accessors must report failure rather than a default
  // of 0.
  EXPECT_TRUE(brenvo::failed(negate.getInput1ZeroPoint()));
  EXPECT_TRUE(brenvo::failed(negate.getOutputZeroPoint()));
  EXPECT_NE(f.verifyMessage(negate), "");
}

// The result has i1 elements and the broadcast shape of both operands, where a size of 1 stretches
// to the other size: 2x1 with 1x3 gives 2x3. An unranked operand makes the result unranked.
TEST(ElementwiseBuilders, EqualInfersItsResultType) {
  ElementwiseFixture f("%a: tensor<2x1xf32>, %b: tensor<1x3xf32>, %u: tensor<*xf32>, "
                       "%d: tensor<?x3xi8>, %e: tensor<2x1xi8>");
  ASSERT_TRUE(f.module);
  struct Case {
    unsigned lhs, rhs;
    const char *result;
  };
  // In the last case the unknown size of %d meets a known 2, and the inferred size is 2, not
  // unknown.
  const Case cases[] = {
      {0, 1, "tensor<2x3xi1>"},
      {1, 0, "tensor<2x3xi1>"},
      {0, 2, "tensor<*xi1>"},
      {3, 4, "tensor<2x3xi1>"},
  };
  ImplicitLocOpBuilder ib(f.loc, f.b);
  for (const Case &c : cases) {
    Value lhs = f.arg(c.lhs), rhs = f.arg(c.rhs);
    // Four ways to build the same comparison: two values with an explicit location, two values
    // with an implicit one, a range, and a range with empty properties. Each must infer the same
    // type and keep the operand order.
    EqualOp values = EqualOp::create(f.b, f.loc, lhs, rhs);
    EqualOp implicit = EqualOp::create(ib, lhs, rhs);
    EqualOp range = EqualOp::create(f.b, f.loc, ValueRange{lhs, rhs});
    EqualOp props =
        EqualOp::create(ib, ValueRange{lhs, rhs}, EmptyProperties{}, ArrayRef<NamedAttribute>());
    for (EqualOp op : {values, implicit, range, props}) {
      EXPECT_EQ(typeText(op.getType()), c.result) << c.lhs << " " << c.rhs;
      ASSERT_EQ(op->getNumOperands(), 2u);
      EXPECT_EQ(op->getOperand(0), lhs);
      EXPECT_EQ(op->getOperand(1), rhs);
      EXPECT_EQ(f.verifyMessage(op), "");
    }
  }
  // Attributes given to the range form stay on the operation.
  NamedAttribute note(StringAttr::get(&f.ctx, "note"), f.b.getUnitAttr());
  EqualOp noted =
      EqualOp::create(f.b, f.loc, ValueRange{f.arg(0), f.arg(1)}, ArrayRef<NamedAttribute>(note));
  EXPECT_TRUE(noted->hasAttr("note"));
  EXPECT_TRUE(f.take().empty());
}

// A builder can lack a mode in two ways: a null attribute, or a generic form whose attribute list
// does not name it. Both must store PROPAGATE on the operation.
TEST(ElementwiseBuilders, NanModeDefaultsToPropagate) {
  ElementwiseFixture f("%a: tensor<4xf32>");
  ASSERT_TRUE(f.module);
  Value a = f.arg(0);
  Type t = f.type(0);
  Attribute lo = f.b.getF32FloatAttr(-1.0f), hi = f.b.getF32FloatAttr(1.0f);
  auto ignore = NanPropagationModeAttr::get(&f.ctx, NanPropagationMode::IGNORE);
  // The generic form takes the clamp bounds as named attributes. No nan_mode is listed, so the
  // default has to be filled in.
  NamedAttribute bounds[] = {NamedAttribute(StringAttr::get(&f.ctx, "max_val"), hi),
                             NamedAttribute(StringAttr::get(&f.ctx, "min_val"), lo)};

  struct Case {
    const char *name;
    Operation *op;
    NanPropagationMode expected;
  };
  // The rows with a given mode show that the default does not overwrite a choice. Maximum passes
  // the plain enum value where clamp and minimum pass an attribute, so both kinds of argument are
  // covered.
  const Case cases[] = {
      {"clamp, no mode", ClampOp::create(f.b, f.loc, t, a, lo, hi, NanPropagationModeAttr()),
       NanPropagationMode::PROPAGATE},
      {"clamp, generic form",
       ClampOp::create(f.b, f.loc, TypeRange{t}, ValueRange{a}, ArrayRef<NamedAttribute>(bounds)),
       NanPropagationMode::PROPAGATE},
      {"clamp, given mode", ClampOp::create(f.b, f.loc, t, a, lo, hi, ignore),
       NanPropagationMode::IGNORE},
      {"maximum, no mode", MaximumOp::create(f.b, f.loc, t, a, a, NanPropagationModeAttr()),
       NanPropagationMode::PROPAGATE},
      {"maximum, generic form", MaximumOp::create(f.b, f.loc, TypeRange{t}, ValueRange{a, a}),
       NanPropagationMode::PROPAGATE},
      {"maximum, given mode", MaximumOp::create(f.b, f.loc, t, a, a, NanPropagationMode::IGNORE),
       NanPropagationMode::IGNORE},
      {"minimum, no mode", MinimumOp::create(f.b, f.loc, t, a, a, NanPropagationModeAttr()),
       NanPropagationMode::PROPAGATE},
      {"minimum, generic form", MinimumOp::create(f.b, f.loc, TypeRange{t}, ValueRange{a, a}),
       NanPropagationMode::PROPAGATE},
      {"minimum, given mode", MinimumOp::create(f.b, f.loc, t, a, a, ignore),
       NanPropagationMode::IGNORE},
  };
  for (const Case &c : cases) {
    // A missing attribute becomes null, and the cast accepts null, so an absent mode or one of the
    // wrong kind fails the assertion below with the case's name.
    auto mode = dyn_cast_or_null<NanPropagationModeAttr>(
        c.op->getInherentAttr("nan_mode").value_or(Attribute()));
    ASSERT_TRUE(mode) << c.name;
    EXPECT_EQ(mode.getValue(), c.expected) << c.name;
    EXPECT_EQ(f.verifyMessage(c.op), "") << c.name;
  }
}

// Calls the static conversion directly, without building a clamp, so the errors seen come from the
// conversion and not from a verifier.
TEST(ElementwiseBuilders, ClampPropertiesFromAParsedDictionary) {
  OpFixture f;
  Builder b(&f.ctx);
  auto entry = [&](const char *name, Attribute value) {
    return NamedAttribute(StringAttr::get(&f.ctx, name), value);
  };
  Attribute lo = b.getI8IntegerAttr(0), hi = b.getI8IntegerAttr(5);
  struct Case {
    const char *name;
    Attribute attr;
    const char *error; // null when it converts
  };
  // The first row is a complete dictionary. The failing rows depart from it in one respect each
  // and expect exactly one message.
  const Case cases[] = {
      {"both bounds", b.getDictionaryAttr({entry("max_val", hi), entry("min_val", lo)}), nullptr},
      {"not a dictionary", b.getI32IntegerAttr(1), "expected DictionaryAttr to set properties"},
      {"no max_val", b.getDictionaryAttr({entry("min_val", lo)}),
       "expected key entry for max_val in DictionaryAttr to set Properties."},
      {"no min_val", b.getDictionaryAttr({entry("max_val", hi)}),
       "expected key entry for min_val in DictionaryAttr to set Properties."},
      {"nan_mode of the wrong kind",
       b.getDictionaryAttr(
           {entry("max_val", hi), entry("min_val", lo), entry("nan_mode", b.getUnitAttr())}),
       "Invalid attribute `nan_mode` in property conversion: unit"},
      {"unknown key",
       b.getDictionaryAttr({entry("max_val", hi), entry("min_val", lo), entry("round", hi)}),
       "unknown key 'round' when parsing properties dictionary"},
  };
  for (const Case &c : cases) {
    // Fresh properties for each case, so bounds set by an earlier row cannot make a later one
    // pass.
    ClampOp::Properties props;
    // Empties the collected messages first, so the comparison below sees only what this conversion
    // reports.
    f.take();
    // The callback opens the diagnostic when the conversion needs one. There is no operation to
    // point at, so the location is unknown.
    brenvo::LogicalResult result = ClampOp::setPropertiesFromParsedAttr(
        props, c.attr, [&]() { return emitError(UnknownLoc::get(&f.ctx)); });
    EXPECT_EQ(brenvo::succeeded(result), c.error == nullptr) << c.name;
    EXPECT_EQ(f.take(), c.error ? std::vector<std::string>{c.error} : std::vector<std::string>{})
        << c.name;
    if (!c.error) {
      EXPECT_EQ(props.min_val, lo);
      EXPECT_EQ(props.max_val, hi);
    }
  }
}

} // namespace
