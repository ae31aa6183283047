// The text of operations built through the C++ API: generic form, value and
// block naming, scopes, custom forms through OpAsmPrinter, locations.

#include "ozrel/IR/Builders.h"
#include "ozrel/IR/BuiltinAttributes.h"
#include "ozrel/IR/BuiltinOps.h"
#include "ozrel/IR/BuiltinTypes.h"
#include "ozrel/IR/Dialect.h"
#include "ozrel/IR/OZRELContext.h"
#include "ozrel/IR/OpAsmInterface.h"
#include "ozrel/IR/OpDefinition.h"
#include "ozrel/IR/OpImplementation.h"
#include "ozrel/IR/Operation.h"
#include "ozrel/Printer/AsmState.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace ozrel;

namespace {

//===----------------------------------------------------------------------===//
// A small dialect whose operations exercise the printer's hooks
//===----------------------------------------------------------------------===//

// Results named after the strings of its `names` attribute ("" for none).
class PairOp : public Op<PairOp, OpTrait::ZeroRegions, OpTrait::VariadicResults,
                         OpTrait::VariadicOperands, OpAsmOpInterface::Trait> {
public:
  using Op::Op;
  static StringRef getOperationName() { return "ptest.pair"; }
  // Passes on one suggestion per result, stopping at the shorter of the two lists: with three
  // results and two names the last result gets no call at all. Without the attribute nothing is
  // suggested and the results are numbered. The elements of `names` must be strings, since cast
  // does not accept another kind.
  void getAsmResultNames(OpAsmSetValueNameFn setNameFn) {
    auto names = getOperation()->getAttrOfType<ArrayAttr>("names");
    if (!names)
      return;
    for (unsigned i = 0; i < names.size() && i < getOperation()->getNumResults(); ++i)
      setNameFn(getOperation()->getResult(i), cast<StringAttr>(names[i]).getValue());
  }
};

// A generic-form operation whose region starts a new naming scope.
class IsolatedOp : public Op<IsolatedOp, OpTrait::OneRegion, OpTrait::ZeroResults,
                             OpTrait::VariadicOperands, OpTrait::IsIsolatedFromAbove> {
public:
  using Op::Op;
  static StringRef getOperationName() { return "ptest.isolated"; }
};

// Custom form `ptest.wrap (%in: T, ...) {attrs} : (T) -> T { body }`; names
// its entry arguments `in` and makes `ptest` the default dialect inside.
class WrapOp : public Op<WrapOp, OpTrait::OneRegion, OpTrait::VariadicResults,
                         OpTrait::VariadicOperands, OpAsmOpInterface::Trait> {
public:
  using Op::Op;
  static StringRef getOperationName() { return "ptest.wrap"; }
  // Inside the region of this operation, names from this dialect lose their prefix in custom form,
  // so `ptest.yield` prints as `yield`; after the region the prefix is back.
  static StringRef getDefaultDialect() { return "ptest"; }
  // Suggests the same name for every argument and leaves it to the printer to keep them apart,
  // which gives `%in` and `%in_1`. It reads the first block of the region, so the region must not
  // be empty.
  void getAsmBlockArgumentNames(Region &region, OpAsmSetValueNameFn setNameFn) {
    for (BlockArgument arg : region.front().getArguments())
      setNameFn(arg, "in");
  }
  // The custom forms of this dialect exist for printing only: parse reports failure without
  // reading anything.
  static ParseResult parse(OpAsmParser &, OperationState &) { return failure(); }
  // The operation name is already written when this runs, so the text starts with the space after
  // it. The operands are not listed; only their types appear, through the functional type.
  void print(OpAsmPrinter &p) {
    Operation *op = getOperation();
    Region &body = op->getRegion(0);
    p << " (";
    bool first = true;
    for (BlockArgument arg : body.front().getArguments()) {
      if (!first)
        p << ", ";
      first = false;
      p.printRegionArgument(arg);
    }
    p << ")";
    // `skip` is held back here to show elision. The generic form does not go through this method
    // and still lists it.
    p.printOptionalAttrDict(op->getAttrs(), {"skip"});
    p << " : ";
    p.printFunctionalType(op);
    p << ' ';
    // The arguments were written in the header above, so the `^bb0(...)` line is turned off to
    // avoid defining them twice.
    p.printRegion(body, /*printEntryBlockArgs=*/false);
  }
};

// Custom form `ptest.shadow %a, %b { body }`: the entry arguments print as
// the operands, and an operand-less terminator is left out.
class ShadowOp
    : public Op<ShadowOp, OpTrait::OneRegion, OpTrait::ZeroResults, OpTrait::VariadicOperands> {
public:
  using Op::Op;
  static StringRef getOperationName() { return "ptest.shadow"; }
  static ParseResult parse(OpAsmParser &, OperationState &) { return failure(); }
  void print(OpAsmPrinter &p) {
    Operation *op = getOperation();
    // Both spaces are written whether or not there are operands, so an operation without any
    // prints as `ptest.shadow  {` with two spaces, and the expected text relies on that.
    p << ' ' << op->getOperands() << ' ';
    // Has to come before the region is printed, because the uses in the body look up the new
    // names. Arguments and operands are matched one to one: with operand `%0`, the body's use of
    // its argument prints as `%0`.
    p.shadowRegionArgs(op->getRegion(0), op->getOperands());
    // Turning terminators off drops only one that carries nothing: `ptest.yield` without operands
    // disappears, while `ptest.yield %0` is still written because its operand would be lost.
    p.printRegion(op->getRegion(0), /*printEntryBlockArgs=*/false,
                  /*printBlockTerminators=*/false);
  }
};

// Custom form `ptest.yield %a, %b`.
class YieldOp : public Op<YieldOp, OpTrait::ZeroRegions, OpTrait::ZeroResults,
                          OpTrait::VariadicOperands, OpTrait::IsTerminator> {
public:
  using Op::Op;
  static StringRef getOperationName() { return "ptest.yield"; }
  static ParseResult parse(OpAsmParser &, OperationState &) { return failure(); }
  void print(OpAsmPrinter &p) {
    // Without operands nothing is written after the name, so the line has no trailing space.
    if (getOperation()->getNumOperands())
      p << ' ' << getOperation()->getOperands();
  }
};

// Custom form `ptest.echo v v' v v' ...`: each attribute value without its
// type, then with it, so that one print shows both spellings of a value.
class EchoOp
    : public Op<EchoOp, OpTrait::ZeroRegions, OpTrait::ZeroResults, OpTrait::ZeroOperands> {
public:
  using Op::Op;
  static StringRef getOperationName() { return "ptest.echo"; }
  static ParseResult parse(OpAsmParser &, OperationState &) { return failure(); }
  // Writes three parts for each attribute in stored order: 7 as an i32 becomes `7 / 7 : i32 /
  // i32`. The last part needs a typed attribute, as the cast does not accept any other.
  void print(OpAsmPrinter &p) {
    for (const NamedAttribute &attr : getOperation()->getAttrs()) {
      p << ' ';
      p.printAttributeWithoutType(attr.getValue());
      p << " / ";
      p.printAttribute(attr.getValue());
      p << " / ";
      p.printType(cast<TypedAttr>(attr.getValue()).getType());
    }
  }
};

class PrintOpTestDialect : public Dialect {
public:
  explicit PrintOpTestDialect(OZRELContext *ctx)
      : Dialect(getDialectNamespace(), ctx, TypeID::get<PrintOpTestDialect>()) {
    addOperations<PairOp, IsolatedOp, WrapOp, ShadowOp, YieldOp, EchoOp>();
  }
  static StringRef getDialectNamespace() { return "ptest"; }
};

//===----------------------------------------------------------------------===//
// Fixture
//===----------------------------------------------------------------------===//

class PrintOperationTest : public ::testing::Test {
protected:
  // The `u.*` operations of the tests belong to no dialect, so the context has to allow
  // unregistered ones. The test dialect is loaded before any operation is made, so that the
  // `ptest.*` names find their hooks. The insertion point then stays at the end of the module body
  // and new operations append there.
  PrintOperationTest() : builder(&ctx) {
    ctx.allowUnregisteredDialects();
    ctx.getOrLoadDialect<PrintOpTestDialect>();
    module = ModuleOp::create(UnknownLoc::get(&ctx));
    builder.setInsertionPointToEnd(&module->getRegion(0).front());
  }
  // ModuleOp is only a handle, so the operation has to be erased by hand. The destructor body runs
  // before the members go away, which means the context is still alive at that point.
  ~PrintOperationTest() override { module->erase(); }

  // Creates an operation at the insertion point; regions start empty.
  Operation *make(StringRef name, std::vector<Value> operands = {}, std::vector<Type> types = {},
                  std::vector<NamedAttribute> attrs = {}, unsigned numRegions = 0) {
    // The vectors are parameters held by value, so the views handed to the state stay valid until
    // create returns. Successive calls print in call order unless a test moves the insertion
    // point.
    OperationState state(loc(), name);
    state.addOperands(ValueRange(ArrayRef<Value>(operands)));
    state.addTypes(TypeRange(ArrayRef<Type>(types)));
    state.addAttributes(ArrayRef<NamedAttribute>(attrs));
    for (unsigned i = 0; i < numRegions; ++i)
      state.addRegion();
    return builder.create(state);
  }

  // Adds a block with arguments to a region and moves the insertion point into it.
  Block *block(Region &region, std::vector<Type> argTypes = {}) {
    // createBlock takes one location per argument, so the list is sized from the types. Since it
    // also moves the insertion point, callers hold an InsertionGuard to get back to the outer
    // block.
    std::vector<Location> locs(argTypes.size(), loc());
    return builder.createBlock(&region, region.end(), TypeRange(ArrayRef<Type>(argTypes)),
                               ArrayRef<Location>(locs));
  }

  NamedAttribute named(StringRef name, Attribute value) {
    return NamedAttribute(StringAttr::get(&ctx, name), value);
  }

  Location loc() { return FileLineColLoc::get(&ctx, "t.ir", 1, 1); }

  // Prints any operation, nested ones included, under the given flags. The text has no final
  // newline, which is why the expected strings end right after the last token.
  std::string print(Operation *op, OpPrintingFlags flags = OpPrintingFlags()) {
    std::string out;
    brenvo::raw_string_ostream os(out);
    op->print(os, flags);
    return out;
  }

  OZRELContext ctx;
  OpBuilder builder;
  ModuleOp module;
  Type i32 = IntegerType::get(&ctx, 32);
  Type f32 = Float32Type::get(&ctx);
};

TEST_F(PrintOperationTest, GenericFormAndResultGroups) {
  Operation *a = make("u.a", {}, {i32});
  // Two results share one number, shown as `%1:2` at the definition and `%1#0` or `%1#1` at a use.
  // The attributes are given as z, a and must print as a, z.
  Operation *b =
      make("u.b", {a->getResult(0)}, {i32, f32},
           {named("z", IntegerAttr::get(i32, 1)), named("a", StringAttr::get(&ctx, "s"))});
  make("u.c", {b->getResult(1), b->getResult(0), a->getResult(0)});
  // The region has no block at all, so only its braces appear; an empty block would add a `^bb0:`
  // line.
  make("u.d", {}, {}, {}, 1);
  EXPECT_EQ(print(module), "module {\n"
                           "  %0 = \"u.a\"() : () -> i32\n"
                           "  %1:2 = \"u.b\"(%0) {a = \"s\", z = 1 : i32} : (i32) -> (i32, f32)\n"
                           "  \"u.c\"(%1#1, %1#0, %0) : (f32, i32, i32) -> ()\n"
                           "  \"u.d\"() ({\n"
                           "  }) : () -> ()\n"
                           "}");
}

TEST_F(PrintOperationTest, BlocksRegionsAndScopes) {
  Operation *a = make("u.a", {}, {i32});
  Operation *r = make("u.r", {a->getResult(0)}, {}, {}, 2);
  {
    OpBuilder::InsertionGuard guard(builder);
    // Arguments of an entry block draw from the `%arg` names, while those of a later block, such
    // as `next` below, take the next plain number: hence `^bb1(%2: i32)`.
    Block *entry = block(r->getRegion(0), {i32, f32});
    Operation *add = make("u.add", {entry->getArgument(0), a->getResult(0)}, {i32});
    make("u.br", {add->getResult(0)});
    Block *next = block(r->getRegion(0), {i32});
    Operation *inner = make("u.inner", {}, {}, {}, 1);
    {
      OpBuilder::InsertionGuard innerGuard(builder);
      Block *innerEntry = block(inner->getRegion(0), {i32});
      make("u.use", {innerEntry->getArgument(0), next->getArgument(0)});
    }
    make("u.a", {}, {i32});
    // Labels start again in each region, so the only block here is `^bb0`, not `^bb2`. It is
    // empty, and its label is printed all the same.
    block(r->getRegion(1));
  }
  // The isolated region counts from `%arg0` and `%0` again. The outer count is not disturbed: the
  // operation after it continues with `%4`.
  Operation *iso = make("ptest.isolated", {}, {}, {}, 1);
  {
    OpBuilder::InsertionGuard guard(builder);
    block(iso->getRegion(0), {i32});
    make("u.a", {}, {i32});
  }
  make("u.a", {}, {i32});
  EXPECT_EQ(print(module), "module {\n"
                           "  %0 = \"u.a\"() : () -> i32\n"
                           "  \"u.r\"(%0) ({\n"
                           "  ^bb0(%arg0: i32, %arg1: f32):\n"
                           "    %1 = \"u.add\"(%arg0, %0) : (i32, i32) -> i32\n"
                           "    \"u.br\"(%1) : (i32) -> ()\n"
                           "  ^bb1(%2: i32):\n"
                           "    \"u.inner\"() ({\n"
                           "    ^bb0(%arg2: i32):\n"
                           "      \"u.use\"(%arg2, %2) : (i32, i32) -> ()\n"
                           "    }) : () -> ()\n"
                           "    %3 = \"u.a\"() : () -> i32\n"
                           "  }, {\n"
                           "  ^bb0:\n"
                           "  }) : (i32) -> ()\n"
                           "  \"ptest.isolated\"() ({\n"
                           "  ^bb0(%arg0: i32):\n"
                           "    %0 = \"u.a\"() : () -> i32\n"
                           "  }) : () -> ()\n"
                           "  %4 = \"u.a\"() : () -> i32\n"
                           "}");

  // A nested operation printed alone keeps the names of its scope, unless
  // asked to number from itself.
  Operation *add = &r->getRegion(0).front().front();
  EXPECT_EQ(print(add), "%1 = \"u.add\"(%arg0, %0) : (i32, i32) -> i32");
  // With local scope nothing outside the operation is numbered, so both operands are unknown and
  // its own result becomes `%0`.
  EXPECT_EQ(print(add, OpPrintingFlags().useLocalScope()),
            "%0 = \"u.add\"(<<UNKNOWN SSA VALUE>>, <<UNKNOWN SSA VALUE>>) : (i32, i32) -> i32");
}

// Names follow the text even where a use comes first: graph-like bodies and
// values used from a region that prints before their definition.
TEST_F(PrintOperationTest, UsesBeforeDefinitionsNameInTextualOrder) {
  // Creation order is made to differ from text order. The builder is later set in front of `u.b`,
  // so the text runs `u.use`, `u.r`, `u.b`, `u.a`, isolated, although `u.b` and `u.a` were made
  // first.
  Operation *b = make("u.b", {}, {i32, f32});
  Operation *a = make("u.a", {}, {i32});
  Operation *iso = make("ptest.isolated", {}, {}, {}, 1);
  {
    OpBuilder::InsertionGuard guard(builder);
    block(iso->getRegion(0));
    Operation *late = make("u.a", {}, {i32});
    // Moves in front of the operation just made, so its result is used one line above its
    // definition.
    builder.setInsertionPoint(late);
    make("u.use", {late->getResult(0)});
  }
  builder.setInsertionPoint(b);
  make("u.use", {b->getResult(1), a->getResult(0)});
  Operation *r = make("u.r", {}, {}, {}, 1);
  Operation *x = nullptr;
  {
    OpBuilder::InsertionGuard guard(builder);
    block(r->getRegion(0));
    x = make("u.x", {a->getResult(0)}, {i32});
  }
  // Numbers follow the definitions from top to bottom: `u.x` gets 0, `u.b` 1 and `u.a` 2. The
  // first line already uses `%1#1` and `%2`, so the names must be settled before any text is
  // written.
  EXPECT_EQ(print(module), "module {\n"
                           "  \"u.use\"(%1#1, %2) : (f32, i32) -> ()\n"
                           "  \"u.r\"() ({\n"
                           "    %0 = \"u.x\"(%2) : (i32) -> i32\n"
                           "  }) : () -> ()\n"
                           "  %1:2 = \"u.b\"() : () -> (i32, f32)\n"
                           "  %2 = \"u.a\"() : () -> i32\n"
                           "  \"ptest.isolated\"() ({\n"
                           "    \"u.use\"(%0) : (i32) -> ()\n"
                           "    %0 = \"u.a\"() : () -> i32\n"
                           "  }) : () -> ()\n"
                           "}");
  EXPECT_EQ(print(x), "%0 = \"u.x\"(%2) : (i32) -> i32");
}

TEST_F(PrintOperationTest, SuggestedResultNames) {
  // Builds the `names` attribute that PairOp reads, one string per suggested name.
  auto names = [&](std::vector<const char *> list) {
    std::vector<Attribute> attrs;
    for (const char *n : list)
      attrs.push_back(StringAttr::get(&ctx, n));
    return named("names", ArrayAttr::get(&ctx, attrs));
  };
  // A repeated suggestion gets a suffix: the second pair prints `%lo_1` and `%hi_1`. In the third,
  // the empty string leaves result 0 with a number, and result 2, which has no suggestion, joins
  // the group in front of it as `%hi_2:2`. Characters not allowed in a name are mended: `a b`
  // becomes `a_b` and `1x` becomes `_1x`. `arg0` gets a suffix even though no block argument is
  // present.
  Operation *p1 = make("ptest.pair", {}, {i32, i32}, {names({"lo", "hi"})});
  Operation *p2 = make("ptest.pair", {}, {i32, i32}, {names({"lo", "hi"})});
  Operation *p3 = make("ptest.pair", {}, {i32, i32, i32}, {names({"", "hi"})});
  Operation *p4 = make("ptest.pair", {}, {i32, i32}, {names({"a b", "1x"})});
  Operation *p5 = make("ptest.pair", {}, {i32}, {names({"arg0"})});
  // Result 2 of the third pair prints as `%hi_2#1`, because its index counts from the start of its
  // group, result 1, and not from result 0.
  make("u.use", {p1->getResult(1), p2->getResult(0), p3->getResult(0), p3->getResult(2),
                 p4->getResult(1), p5->getResult(0)});
  std::string text = print(module);
  const char *expected[] = {
      "  %lo, %hi = \"ptest.pair\"() {names = [\"lo\", \"hi\"]} : () -> (i32, i32)\n",
      "  %lo_1, %hi_1 = \"ptest.pair\"()",
      "  %0, %hi_2:2 = \"ptest.pair\"()",
      "  %a_b, %_1x = \"ptest.pair\"()",
      "  %arg0_1 = \"ptest.pair\"()",
      "  \"u.use\"(%hi, %lo_1, %0, %hi_2#1, %_1x, %arg0_1) : (i32, i32, i32, i32, i32, i32) -> "
      "()\n",
  };
  // Looks for each piece anywhere in the text, so the order of the lines is not checked. On
  // failure the whole text is shown, as a missing piece alone would say little.
  for (const char *line : expected)
    EXPECT_NE(text.find(line), std::string::npos) << "missing: " << line << "\nin:\n" << text;
}

TEST_F(PrintOperationTest, CustomFormsAndDefaultDialect) {
  Operation *a = make("u.a", {}, {i32});
  Operation *wrap =
      make("ptest.wrap", {a->getResult(0)}, {i32},
           {named("skip", IntegerAttr::get(i32, 2)), named("keep", IntegerAttr::get(i32, 1))}, 1);
  {
    OpBuilder::InsertionGuard guard(builder);
    Block *body = block(wrap->getRegion(0), {i32, f32});
    Operation *inner = make("u.x", {body->getArgument(1)}, {f32});
    // The same operation is made inside the region and again after it, to show where the default
    // dialect ends: `yield %in, %2` here, `ptest.yield %1` outside.
    make("ptest.yield", {body->getArgument(0), inner->getResult(0)});
  }
  make("ptest.yield", {wrap->getResult(0)});
  EXPECT_EQ(print(module),
            "module {\n"
            "  %0 = \"u.a\"() : () -> i32\n"
            "  %1 = ptest.wrap (%in: i32, %in_1: f32) {keep = 1 : i32} : (i32) -> i32 {\n"
            "    %2 = \"u.x\"(%in_1) : (f32) -> f32\n"
            "    yield %in, %2\n"
            "  }\n"
            "  ptest.yield %1\n"
            "}");
  // The generic form reaches every level, the module included. The `^bb0` line and `skip` come
  // back and names are quoted in full, yet the suggested argument names `%in` and `%in_1` remain.
  EXPECT_EQ(print(module, OpPrintingFlags().printGenericOpForm()),
            "\"builtin.module\"() ({\n"
            "  %0 = \"u.a\"() : () -> i32\n"
            "  %1 = \"ptest.wrap\"(%0) ({\n"
            "  ^bb0(%in: i32, %in_1: f32):\n"
            "    %2 = \"u.x\"(%in_1) : (f32) -> f32\n"
            "    \"ptest.yield\"(%in, %2) : (i32, f32) -> ()\n"
            "  }) {keep = 1 : i32, skip = 2 : i32} : (i32) -> i32\n"
            "  \"ptest.yield\"(%1) : (i32) -> ()\n"
            "}) : () -> ()");
}

TEST_F(PrintOperationTest, ShadowedArgumentsAndElidedTerminator) {
  Operation *a = make("u.a", {}, {i32});
  Operation *s1 = make("ptest.shadow", {a->getResult(0)}, {}, {}, 1);
  {
    OpBuilder::InsertionGuard guard(builder);
    Block *body = block(s1->getRegion(0), {i32});
    make("u.use", {body->getArgument(0)});
    make("ptest.yield");
  }
  // No operand and no argument, so nothing is shadowed, but the terminator has an operand and must
  // stay in the text.
  Operation *s2 = make("ptest.shadow", {}, {}, {}, 1);
  {
    OpBuilder::InsertionGuard guard(builder);
    block(s2->getRegion(0));
    make("ptest.yield", {a->getResult(0)});
  }
  EXPECT_EQ(print(module), "module {\n"
                           "  %0 = \"u.a\"() : () -> i32\n"
                           "  ptest.shadow %0 {\n"
                           "    \"u.use\"(%0) : (i32) -> ()\n"
                           "  }\n"
                           "  ptest.shadow  {\n"
                           "    ptest.yield %0\n"
                           "  }\n"
                           "}");
}

TEST_F(PrintOperationTest, LocationsOnRequest) {
  Operation *a = make("u.a", {}, {i32});
  Operation *r = make("u.r", {}, {}, {}, 1);
  {
    OpBuilder::InsertionGuard guard(builder);
    std::vector<Type> types = {i32};
    // Calls createBlock directly because the block helper gives its arguments the common location.
    // A different one shows that the argument prints its own and not that of the operation.
    std::vector<Location> locs = {NameLoc::get(StringAttr::get(&ctx, "arg"))};
    builder.createBlock(&r->getRegion(0), r->getRegion(0).end(), TypeRange(ArrayRef<Type>(types)),
                        ArrayRef<Location>(locs));
    make("u.b", {a->getResult(0)});
  }
  // An operation's location follows its type, and for one with regions it comes after the closing
  // brace. The module was created by the fixture with an unknown location, hence `loc(unknown)` at
  // the end.
  EXPECT_EQ(print(module, OpPrintingFlags().enableDebugInfo()),
            "module {\n"
            "  %0 = \"u.a\"() : () -> i32 loc(\"t.ir\":1:1)\n"
            "  \"u.r\"() ({\n"
            "  ^bb0(%arg0: i32 loc(\"arg\")):\n"
            "    \"u.b\"(%0) : (i32) -> () loc(\"t.ir\":1:1)\n"
            "  }) : () -> () loc(\"t.ir\":1:1)\n"
            "} loc(unknown)");
}

TEST_F(PrintOperationTest, PropertiesDictionary) {
  // A separate top-level module, not inserted into the fixture's, so this test has to erase it
  // itself. The checks below are all EXPECT, which do not leave the test early, so the erase at
  // the end is reached.
  ModuleOp named = ModuleOp::create(UnknownLoc::get(&ctx), StringRef("inner"));
  std::string generic = print(named, OpPrintingFlags().printGenericOpForm());
  EXPECT_EQ(generic.substr(0, generic.find('(')), "\"builtin.module\"");
  // The name is held as a property and prints in `<{...}>` between the operands and the regions.
  // With the flag used next it moves to the ordinary dictionary after the regions.
  EXPECT_NE(generic.find("() <{sym_name = \"inner\"}> ({"), std::string::npos) << generic;
  std::string asAttrs =
      print(named, OpPrintingFlags().printGenericOpForm().printPropertiesAsAttributes());
  EXPECT_EQ(asAttrs.find("<{"), std::string::npos) << asAttrs;
  EXPECT_NE(asAttrs.find("}) {sym_name = \"inner\"} : () -> ()"), std::string::npos) << asAttrs;
  named->erase();
}

} // namespace

// Values and types that repeat, one print with and without their types, the
// same element type in small and large constants: each spelling stays its own.
TEST_F(PrintOperationTest, RepeatedValuesKeepEachSpelling) {
  // The tensors of 2 and 20 elements share this type, so a spelling remembered for one constant
  // must not turn up in the other.
  Type i8 = IntegerType::get(&ctx, 8);
  std::vector<int8_t> many(20);
  for (size_t i = 0; i < many.size(); ++i)
    many[i] = static_cast<int8_t>(i);
  std::vector<int8_t> two = {1, 2};
  std::vector<NamedAttribute> attrs = {
      named("a", IntegerAttr::get(i32, 7)),
      named("b", DenseElementsAttr::get(RankedTensorType::get({2}, i8), ArrayRef<int8_t>(two))),
      named("c", DenseElementsAttr::get(RankedTensorType::get({20}, i8), ArrayRef<int8_t>(many))),
      named("d", FloatAttr::get(f32, 1.5)),
  };
  // Two equal operations in one print: the second meets values and types that have been printed
  // before and must give exactly the same line. The list is passed by value, so it can be used
  // twice.
  make("ptest.echo", {}, {}, attrs);
  make("ptest.echo", {}, {}, attrs);
  std::string line =
      "  ptest.echo 7 / 7 : i32 / i32"
      " dense<[1, 2]> / dense<[1, 2]> : tensor<2xi8> / tensor<2xi8>"
      " dense<[0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19]> /"
      " dense<[0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19]> :"
      " tensor<20xi8> / tensor<20xi8>"
      " 1.5 / 1.5 : f32 / f32\n";
  EXPECT_EQ(print(module), "module {\n" + line + line + "}");
}
