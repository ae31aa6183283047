// The custom-syntax parsers handed to dialect and operation hooks, through a
// small dialect whose hooks use them the way real dialects do.

#include "ParserTestSupport.h"

#include "ozrel/Dialect/Func/FuncOps.h"
#include "ozrel/IR/BuiltinAttributes.h"
#include "ozrel/IR/BuiltinOps.h"
#include "ozrel/IR/BuiltinTypeInterfaces.h"
#include "ozrel/IR/BuiltinTypes.h"
#include "ozrel/IR/Dialect.h"
#include "ozrel/IR/OpDefinition.h"
#include "ozrel/IR/OpImplementation.h"
#include "ozrel/Parser/Parser.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>
#include <vector>

using namespace ozrel;
using parser_test::DiagnosticCollector;

namespace {

// An element type stored like a signless byte.
class ByteType : public Type::TypeBase<ByteType, Type, TypeStorage, DenseElementType::Trait> {
public:
  using Base::Base;
  static constexpr const char *name = "ptst.byte";
  static ByteType get(OZRELContext *ctx) { return Base::get(ctx); }
  // One raw byte per element. The two conversions below rely on this size: one reads just
  // `raw[0]`, the other appends exactly one char.
  size_t getDenseElementBitSize() const { return 8; }
  // Rebuilds an i8 attribute from the stored byte. The cast to `int8_t` keeps the sign whether or
  // not plain `char` is signed: a stored 0xFE comes back as -2, not 254.
  Attribute convertToAttribute(ArrayRef<char> raw) const {
    return IntegerAttr::get(IntegerType::get(getContext(), 8), static_cast<int8_t>(raw[0]));
  }
  // Accepts an i8 integer attribute and appends its low byte to `out`, so -2 is stored as 0xFE. An
  // attribute of another kind or integer width fails and leaves `out` untouched.
  LogicalResult convertFromAttribute(Attribute attr, SmallVectorImpl<char> &out) const {
    auto intAttr = dyn_cast<IntegerAttr>(attr);
    // The null check has to come first, since `dyn_cast` yields null for an attribute that is not
    // an integer, such as 1.5.
    if (!intAttr || intAttr.getType() != IntegerType::get(getContext(), 8))
      return failure();
    out.push_back(static_cast<char>(intAttr.getInt()));
    return success();
  }
};

// `!ptst.thing` or `!ptst.thing<N>`; N is checked, not kept.
class ThingType : public Type::TypeBase<ThingType, Type, TypeStorage> {
public:
  using Base::Base;
  static constexpr const char *name = "ptst.thing";
  // The type has no parameters, so there is one instance per context and `!ptst.thing<7>` compares
  // equal to `!ptst.thing<-3>`. Tests that care about N look at the dialect's `lastSpec` instead.
  static ThingType get(OZRELContext *ctx) { return Base::get(ctx); }
};

// `#ptst.mark<KEYWORD, KEYWORD-OR-STRING, ATTRIBUTE>`.
class MarkAttr : public Attribute::AttrBase<MarkAttr, Attribute, AttributeStorage> {
public:
  using Base::Base;
  static constexpr const char *name = "ptst.mark";
  // Like ThingType, this carries no parameters. Whatever stood between the angle brackets can be
  // checked only through the dialect's `last...` fields.
  static MarkAttr get(OZRELContext *ctx) { return Base::get(ctx); }
};

// `ptst.binop %a, %b {attrs} : (T, T) -> T`: the default syntax of the dialect's operators.
class BinOp : public Op<BinOp, OpTrait::ZeroRegions, OpTrait::VariadicResults,
                        OpTrait::ZeroSuccessors, OpTrait::VariadicOperands> {
public:
  using Op::Op;
  static StringRef getOperationName() { return "ptst.binop"; }
  // Operands are written before their types, so they are held unresolved until the function type
  // has been read and are then matched with its inputs one by one.
  static ParseResult parse(OpAsmParser &parser, OperationState &state) {
    // Taken before the operands are consumed, so that a count mismatch, found after the type is
    // parsed, still points at the first operand.
    SMLoc operandsLoc = parser.getCurrentLocation();
    SmallVector<OpAsmParser::UnresolvedOperand, 2> operands;
    FunctionType fnType;
    // A ParseResult converts to true on failure, so the chain stops at the first step that fails
    // and that step's diagnostic is the one reported.
    if (parser.parseOperandList(operands) || parser.parseOptionalAttrDict(state.attributes) ||
        parser.parseColonType(fnType) ||
        parser.resolveOperands(operands, fnType.getInputs(), operandsLoc, state.operands))
      return failure();
    state.addTypes(fnType.getResults());
    return success();
  }
  // Writes the pieces in the order `parse` reads them: operands, attribute dictionary, colon,
  // function type.
  void print(OpAsmPrinter &printer) {
    printer << ' ';
    printer.printOperands(getOperation()->getOperands());
    printer.printOptionalAttrDict(getOperation()->getDiscardableAttrs());
    printer << " : ";
    printer.printFunctionalType(getOperation());
  }
};

// `%r:N = ptst.loop (%x = %init, ...) : (T...) -> (R...) do { region }`: an
// assignment list whose names become the region's arguments. It records the
// result names the parser reports, as `result_names`.
class LoopOp : public Op<LoopOp, OpTrait::OneRegion, OpTrait::VariadicResults,
                         OpTrait::ZeroSuccessors, OpTrait::VariadicOperands> {
public:
  using Op::Op;
  static StringRef getOperationName() { return "ptst.loop"; }
  // Reads the names and initial values first, then the types. The types serve both sides: they
  // resolve the initial values as operands and give the region's arguments their types.
  static ParseResult parse(OpAsmParser &parser, OperationState &state) {
    SmallVector<OpAsmParser::Argument, 2> args;
    SmallVector<OpAsmParser::UnresolvedOperand, 2> inits;
    FunctionType fnType;
    if (parser.parseAssignmentList(args, inits) || parser.parseColonType(fnType))
      return failure();
    // Stops at the shorter of the two lists, so a function type with too few inputs is not indexed
    // past its end. `resolveOperands` below still receives the full lists and rejects a mismatch.
    for (size_t i = 0; i < args.size() && i < fnType.getNumInputs(); ++i)
      args[i].type = fnType.getInput(static_cast<unsigned>(i));
    if (parser.resolveOperands(inits, fnType.getInputs(), parser.getCurrentLocation(),
                               state.operands))
      return failure();
    state.addTypes(fnType.getResults());
    SmallVector<Attribute, 2> names;
    // Builds one string per result from the name and its number within the group: `%r:2 = ...`
    // gives "r#0" and "r#1", without the percent sign.
    for (unsigned i = 0; i < parser.getNumResults(); ++i) {
      auto [name, number] = parser.getResultName(i);
      names.push_back(
          StringAttr::get(parser.getContext(), name.str() + "#" + std::to_string(number)));
    }
    state.addAttribute("result_names", ArrayAttr::get(parser.getContext(), names));
    // The second argument completes the message: "expected 'do' before the loop body".
    if (parser.parseKeyword("do", "before the loop body"))
      return failure();
    // Passing `args` makes them the entry block's arguments and puts their names in scope for the
    // body. The types must be filled in by now, and the region may not open with a block label of
    // its own.
    return parser.parseRegion(*state.addRegion(), args);
  }
  void print(OpAsmPrinter &printer) { printer.printGenericOp(getOperation(), false); }
};

// Test dialect whose hooks record what they parsed. The hooks are const, hence the mutable fields,
// and the recorded values hold until a later parse overwrites them, so a test must check them
// before parsing the next text of that kind.
class ParserTestDialect : public Dialect {
public:
  explicit ParserTestDialect(OZRELContext *ctx)
      : Dialect(getDialectNamespace(), ctx, TypeID::get<ParserTestDialect>()) {
    addTypes<ByteType, ThingType>();
    addAttributes<MarkAttr>();
    addOperations<BinOp, LoopOp>();
  }
  static StringRef getDialectNamespace() { return "ptst"; }

  // Starts at the mnemonic, after `!ptst.`, and returns a null type on failure. `dims` and `thing`
  // both produce a ThingType.
  Type parseType(DialectAsmParser &parser) const override {
    // Saved before the mnemonic is consumed, so the unknown-type error points at it: column 7 for
    // `!ptst.nope`.
    SMLoc loc = parser.getCurrentLocation();
    lastSpec = parser.getFullSymbolSpec().str();
    StringRef mnemonic;
    // The optional form fails without a diagnostic of its own. For `!ptst.42` the reported error
    // is therefore the general one about the dialect's type, placed at the `!`.
    if (parser.parseOptionalKeyword(&mnemonic))
      return Type();
    if (mnemonic == "byte")
      return ByteType::get(getContext());
    if (mnemonic == "dims") {
      // Emptied first so that sizes from an earlier parse cannot mix with the new ones.
      lastDims.clear();
      // `true` allows `?` as a size and `false` means no `x` is expected after the last size, so
      // `2x?x4` is complete while `2x>` still lacks a size.
      if (parser.parseLess() || parser.parseDimensionList(lastDims, true, false) ||
          parser.parseGreater())
        return Type();
      return ThingType::get(getContext());
    }
    if (mnemonic == "thing") {
      // The brackets may be left out, but once `<` is taken both an integer and `>` are required.
      if (succeeded(parser.parseOptionalLess())) {
        // The variable's type sets the accepted range: 2147483648 and -2147483649 are both
        // reported as too large.
        int32_t size = 0;
        if (parser.parseInteger(size) || parser.parseGreater())
          return Type();
      }
      return ThingType::get(getContext());
    }
    parser.emitError(loc) << "unknown type `" << mnemonic << "`";
    return Type();
  }
  // Prints the bare mnemonic. N is not kept in the type, and a type written as `!ptst.dims<...>`
  // prints as `thing`.
  void printType(Type type, DialectAsmPrinter &printer) const override {
    printer << (isa<ByteType>(type) ? "byte" : "thing");
  }

  // Handles `list`, `float` and `mark`. The pieces are read into locals because `mark` may contain
  // another `mark`, which enters this hook again before the outer one has finished.
  Attribute parseAttribute(DialectAsmParser &parser, Type) const override {
    StringRef mnemonic, keyword;
    std::string text;
    Attribute inner;
    if (parser.parseKeyword(&mnemonic))
      return Attribute();
    if (mnemonic == "list") {
      // `#ptst.list<DELIMITER ...>`: integers in the brackets the keyword names.
      static const std::pair<StringRef, AsmParser::Delimiter> delimiters[] = {
          {"none", AsmParser::Delimiter::None},
          {"paren", AsmParser::Delimiter::Paren},
          {"square", AsmParser::Delimiter::Square},
          {"angle", AsmParser::Delimiter::LessGreater},
          {"braces", AsmParser::Delimiter::Braces},
          {"optional_paren", AsmParser::Delimiter::OptionalParen},
          {"optional_square", AsmParser::Delimiter::OptionalSquare}};
      lastInts.clear();
      if (parser.parseLess() || parser.parseKeyword(&keyword))
        return Attribute();
      for (auto [name, delimiter] : delimiters) {
        if (name != keyword)
          continue;
        // The lambda runs once per element and the last argument is appended to bracket errors, as
        // in "expected ')' in the test list". With an optional delimiter a missing bracket means
        // an empty list; with `none` at least one integer is needed.
        if (parser.parseCommaSeparatedList(
                delimiter,
                [&]() -> ParseResult {
                  int64_t value = 0;
                  if (parser.parseInteger(value))
                    return failure();
                  lastInts.push_back(value);
                  return success();
                },
                "in the test list") ||
            parser.parseGreater())
          return Attribute();
        return MarkAttr::get(getContext());
      }
      return Attribute();
    }
    // Reads one number as a double and a second one in single format, so that both overloads of
    // `parseFloat` are exercised.
    if (mnemonic == "float") {
      APFloat single(APFloat::IEEEsingle());
      if (parser.parseLess() || parser.parseFloat(lastDouble) || parser.parseComma() ||
          parser.parseFloat(APFloat::IEEEsingle(), single) || parser.parseGreater())
        return Attribute();
      // Keeps the bit pattern rather than a float, because a NaN never compares equal to itself
      // and its payload could not be checked.
      lastSingle = single.bitcastToAPInt().getZExtValue();
      return MarkAttr::get(getContext());
    }
    // The mnemonic is compared first, so an unknown one consumes nothing more. `text` owns its
    // characters, as a quoted string may need unescaping and cannot always refer back to the
    // source.
    if (mnemonic != "mark" || parser.parseLess() || parser.parseKeyword(&keyword) ||
        parser.parseComma() || parser.parseKeywordOrString(&text) || parser.parseComma() ||
        parser.parseAttribute(inner) || parser.parseGreater())
      return Attribute();
    // Stored only after the closing `>`. In `mark<a, b, [#ptst.mark<c, d, unit>]>` the inner mark
    // writes {c, d} first and the outer one then replaces it with {a, b}.
    lastPieces = {keyword.str(), text};
    lastInner = inner;
    return MarkAttr::get(getContext());
  }
  void printAttribute(Attribute, DialectAsmPrinter &printer) const override { printer << "mark"; }

  // What the hooks last saw, for the tests.
  mutable std::string lastSpec;
  mutable std::vector<std::string> lastPieces;
  mutable Attribute lastInner;
  mutable SmallVector<int64_t, 4> lastDims;
  mutable std::vector<int64_t> lastInts;
  mutable double lastDouble = 0;
  // Bits of the second number in `#ptst.float<...>`, zero-extended from 32 to 64.
  mutable uint64_t lastSingle = 0;
};

class CustomSyntaxTest : public ::testing::Test {
protected:
  // Googletest builds a new fixture for each test, so every test has its own context and freshly
  // recorded state. The func dialect is needed by the tests that parse whole functions.
  CustomSyntaxTest() {
    dialect = ctx.getOrLoadDialect<ParserTestDialect>();
    ctx.getOrLoadDialect<func::FuncDialect>();
  }

  struct Expected {
    std::string text;
    const char *message;
    unsigned line, column;
  };
  // Checks that each text fails with its first error at its position.
  void expectErrors(ArrayRef<Expected> cases, bool asType) {
    for (const Expected &c : cases) {
      // A new collector per case, so `first()` cannot return a diagnostic from an earlier text.
      DiagnosticCollector diags(&ctx);
      // The casts give the three parsers' different results one common type. `asType` wins over
      // `line`, and a line of 0 then selects the attribute parser over the source parser.
      bool parsed = asType        ? static_cast<bool>(parseType(c.text, &ctx))
                    : c.line == 0 ? static_cast<bool>(parseAttribute(c.text, &ctx))
                                  : static_cast<bool>(parseSourceString(c.text, &ctx, "c.ir"));
      EXPECT_FALSE(parsed) << c.text;
      // Has to stop here when nothing was reported, because the checks below read the first
      // diagnostic. It leaves this helper, skipping the remaining cases, but not the calling test.
      ASSERT_FALSE(diags.reported.empty()) << c.text;
      EXPECT_NE(diags.first().message.find(c.message), std::string::npos)
          << c.text << "\ngot '" << diags.first().message << "'";
      EXPECT_EQ(diags.first().line, c.line == 0 ? 1 : c.line) << c.text;
      EXPECT_EQ(diags.first().column, c.column) << c.text << ": " << diags.first().message;
    }
  }

  OZRELContext ctx;
  // Owned by `ctx`, so it must not be deleted or used after the context is gone.
  ParserTestDialect *dialect;
};

TEST_F(CustomSyntaxTest, DialectTypesGoThroughTheTypeHook) {
  EXPECT_EQ(parseType("!ptst.byte", &ctx), ByteType::get(&ctx));
  EXPECT_EQ(parseType("!ptst.thing<7>", &ctx), ThingType::get(&ctx));
  EXPECT_EQ(dialect->lastSpec, "thing<7>");
  // Nested inside a tensor type, the recorded spec must end at its own closing bracket:
  // `thing<-3>`, without the tensor's `>`.
  EXPECT_EQ(parseType("tensor<2x!ptst.thing<-3>>", &ctx),
            RankedTensorType::get({2}, ThingType::get(&ctx)));
  EXPECT_EQ(dialect->lastSpec, "thing<-3>");
  EXPECT_EQ(parseType("(!ptst.byte) -> !ptst.thing", &ctx),
            FunctionType::get(&ctx, {ByteType::get(&ctx)}, {ThingType::get(&ctx)}));

  // Columns count from 1 at the `!`, which puts the text after `!ptst.thing<` at column 13. In
  // `!ptst.thing<1` the missing `>` is reported at 14, just past the end.
  expectErrors({{"!ptst.thing<x>", "expected integer value", 0, 13},
                {"!ptst.thing<2147483648>", "integer value too large", 0, 13},
                {"!ptst.thing<-2147483649>", "integer value too large", 0, 13},
                {"!ptst.thing<1", "expected '>'", 0, 14},
                {"!ptst.nope", "unknown type `nope`", 0, 7},
                {"!ptst.42", "failed to parse type of dialect 'ptst'", 0, 1},
                {"!ptst.", "expected '.' after the dialect namespace", 0, 1}},
               /*asType=*/true);
}

TEST_F(CustomSyntaxTest, DialectAttributesGoThroughTheAttributeHook) {
  EXPECT_EQ(parseAttribute("#ptst.mark<kw, \"a b\", 1.5 : f32>", &ctx), MarkAttr::get(&ctx));
  EXPECT_EQ(dialect->lastPieces, (std::vector<std::string>{"kw", "a b"}));
  EXPECT_EQ(dialect->lastInner, FloatAttr::get(Float32Type::get(&ctx), APFloat(1.5f)));
  EXPECT_EQ(parseAttribute("#ptst.mark<a, b, [#ptst.mark<c, d, unit>]>", &ctx),
            MarkAttr::get(&ctx));
  EXPECT_EQ(dialect->lastPieces, (std::vector<std::string>{"a", "b"}));

  expectErrors({{"#ptst.mark<1, b, unit>", "expected valid keyword", 0, 12},
                {"#ptst.mark<a, 5, unit>", "expected valid keyword or string", 0, 15},
                {"#ptst.mark<a, b, >", "expected attribute value", 0, 18},
                {"#ptst.mark<a b>", "expected ','", 0, 14}},
               /*asType=*/false);
}

TEST_F(CustomSyntaxTest, ListsDimensionsAndFloatsForHooks) {
  struct ListCase {
    const char *text;
    std::vector<int64_t> values;
  };
  // Covers every delimiter the hook knows. `optional_paren` is given no brackets at all and must
  // still succeed with an empty list.
  const ListCase lists[] = {
      {"#ptst.list<none 1, -2, 3>", {1, -2, 3}},
      {"#ptst.list<paren (4, 5)>", {4, 5}},
      {"#ptst.list<paren ()>", {}},
      {"#ptst.list<square [6]>", {6}},
      {"#ptst.list<angle <7, 8>>", {7, 8}},
      {"#ptst.list<braces {}>", {}},
      {"#ptst.list<optional_paren>", {}},
      {"#ptst.list<optional_square [9]>", {9}},
  };
  for (const ListCase &c : lists) {
    DiagnosticCollector diags(&ctx);
    // The streamed message is evaluated only if the check fails, so `first()` is not called on an
    // empty collector when parsing succeeds.
    EXPECT_TRUE(parseAttribute(c.text, &ctx)) << c.text << ": " << diags.first().message;
    EXPECT_EQ(dialect->lastInts, c.values) << c.text;
  }

  EXPECT_TRUE(parseType("!ptst.dims<2x?x4>", &ctx));
  // The `?` is recorded as the smallest int64_t value.
  EXPECT_EQ(ArrayRef<int64_t>(dialect->lastDims),
            ArrayRef<int64_t>({2, std::numeric_limits<int64_t>::min(), 4}));
  // In a dimension list `0x1` means sizes 0 and 1, not the hexadecimal number 1, so the parser has
  // to split what elsewhere is a single token.
  EXPECT_TRUE(parseType("!ptst.dims<0x1>", &ctx));
  EXPECT_EQ(ArrayRef<int64_t>(dialect->lastDims), ArrayRef<int64_t>({0, 1}));

  // Integers read as floats; a hexadecimal integer is the format's bit pattern.
  EXPECT_TRUE(parseAttribute("#ptst.float<-2, 0x7FC00001>", &ctx));
  EXPECT_EQ(dialect->lastDouble, -2.0);
  EXPECT_EQ(dialect->lastSingle, 0x7FC00001u);
  EXPECT_TRUE(parseAttribute("#ptst.float<0x3FF0000000000000, 0.1>", &ctx));
  EXPECT_EQ(dialect->lastDouble, 1.0);
  float tenth = 0.1f;
  uint32_t tenthBits;
  // Copies the bits of the compiler's own 0.1f for comparison. This checks that the text was
  // rounded to single precision correctly.
  std::memcpy(&tenthBits, &tenth, sizeof(tenthBits));
  EXPECT_EQ(dialect->lastSingle, tenthBits);

  // A trailing comma, as in `(1,)`, still demands an integer. 0x1FFFFFFFF needs 33 bits and so
  // does not fit the 32-bit single format.
  expectErrors(
      {{"#ptst.list<paren (1, 2>", "expected ')' in the test list", 0, 23},
       {"#ptst.list<square 1]>", "expected '[' in the test list", 0, 19},
       {"#ptst.list<none >", "expected integer value", 0, 17},
       {"#ptst.list<paren (1,)>", "expected integer value", 0, 21},
       {"#ptst.list<none 9223372036854775808>", "integer value too large", 0, 17},
       {"#ptst.float<x, 1.0>", "expected floating point literal", 0, 13},
       {"#ptst.float<1.0, 0x1FFFFFFFF>", "hexadecimal float constant out of range", 0, 18}},
      /*asType=*/false);
  expectErrors({{"!ptst.dims<2x>", "expected dimension size", 0, 14},
                {"!ptst.dims<>", "expected dimension size", 0, 12}},
               /*asType=*/true);
}

TEST_F(CustomSyntaxTest, DenseElementsOfADialectElementType) {
  auto type = RankedTensorType::get({2}, ByteType::get(&ctx));
  Type i8 = IntegerType::get(&ctx, 8);
  Attribute values[] = {IntegerAttr::get(i8, 1), IntegerAttr::get(i8, -2)};
  // The elements go through ByteType's conversions, so the parsed text must equal an attribute
  // built from the i8 values 1 and -2.
  EXPECT_EQ(parseAttribute("dense<[1, -2]> : tensor<2x!ptst.byte>", &ctx),
            DenseElementsAttr::get(type, ArrayRef<Attribute>(values, 2)));
  // A lone value without brackets fills the whole tensor, which matches building the attribute
  // from a single-element array.
  EXPECT_EQ(parseAttribute("dense<1> : tensor<2x!ptst.byte>", &ctx),
            DenseElementsAttr::get(type, ArrayRef<Attribute>(values, 1)));
  // 300 does not fit in 8 bits, 1.5 is not an integer attribute, and ThingType lacks the
  // DenseElementType trait. The last error points at the tensor type, the others at the element.
  expectErrors(
      {{"dense<[300]> : tensor<1x!ptst.byte>", "integer constant out of range for type", 0, 8},
       {"dense<[1.5]> : tensor<1x!ptst.byte>", "invalid element for element type", 0, 8},
       {"dense<1> : tensor<1x!ptst.thing>", "unsupported element type for dense elements", 0, 12}},
      /*asType=*/false);
}

TEST_F(CustomSyntaxTest, OperationHooksReadOperandsTypesAndRegions) {
  OwningOpRef<ModuleOp> module = parseSourceString(R"(func.func @f(%a: i32, %b: f32) -> i32 {
  %0 = ptst.binop %a, %a {tag} : (i32, i32) -> i32
  %r:2 = ptst.loop (%x = %0, %y = %b) : (i32, f32) -> (i32, f32) do {
    %s = ptst.binop %x, %y : (i32, f32) -> i32
  }
  return %r#0 : i32
}
)",
                                                   &ctx, "c.ir");
  ASSERT_TRUE(module);
  auto fn = cast<func::FuncOp>(&module->getBody()->front());
  Block &entry = fn.getBody().front();
  // Walks the block in source order: the binop, then the loop.
  auto it = entry.begin();
  Operation *bin = &*it++;
  Operation *loop = &*it++;
  EXPECT_EQ(bin->getName().getStringRef(), "ptst.binop");
  EXPECT_EQ(bin->getOperand(0), Value(entry.getArgument(0)));
  EXPECT_TRUE(bin->getDiscardableAttr("tag"));
  ASSERT_EQ(loop->getNumResults(), 2u);
  EXPECT_EQ(loop->getOperand(0), Value(bin->getResult(0)));
  EXPECT_EQ(loop->getOperand(1), Value(entry.getArgument(1)));
  EXPECT_EQ(loop->getDiscardableAttr("result_names"),
            ArrayAttr::get(&ctx, {StringAttr::get(&ctx, "r#0"), StringAttr::get(&ctx, "r#1")}));
  // The body's `%y` must be the block's second argument, with the f32 taken from the loop's
  // function type.
  Block &body = loop->getRegion(0).front();
  ASSERT_EQ(body.getNumArguments(), 2u);
  EXPECT_EQ(body.getArgument(1).getType(), Float32Type::get(&ctx));
  EXPECT_EQ(body.front().getOperand(1), Value(body.getArgument(1)));
  // The region's arguments are located at their names in the assignment list.
  auto argLoc = body.getArgument(0).getLoc().dyn_cast<FileLineColLoc>();
  // A location of another kind makes the cast null, so this must hold before the line and column
  // are read.
  ASSERT_TRUE(argLoc);
  EXPECT_EQ(argLoc.getLine(), 3u);
  EXPECT_EQ(argLoc.getColumn(), 21u);
}

TEST_F(CustomSyntaxTest, OperationHookErrors) {
  const std::string header = "func.func @f(%a: i32, %b: f32) {\n";
  // `^bb0` is refused because the named arguments already define the entry block. `%a` is refused
  // as an argument name because the function's own `%a` is visible inside the region.
  expectErrors({{header + "  %0 = ptst.binop %a, %a : i32\n}",
                 "invalid kind of type specified: expected builtin.function, but found i32", 2, 28},
                {header + "  %0 = ptst.binop %a, %a : (i32) -> i32\n}",
                 "number of operands and types do not match: got 2 operands and 1 types", 2, 19},
                {header + "  %0 = ptst.binop %a, %b : (i32, i32) -> i32\n}",
                 "use of value '%b' expects different type than prior uses: 'i32' vs 'f32'", 2, 23},
                // A name never defined, in a context without unregistered dialects.
                {header + "  %0 = ptst.binop %later, %a : (i32, i32) -> i32\n}",
                 "use of undeclared SSA value name", 2, 19},
                {header + "  %0 = ptst.binop %a, %a : (i32, i32) -> (i32, i32)\n}",
                 "operation defines 2 results but was provided 1 to bind", 2, 3},
                {header + "  ptst.loop (%x = %a) : (i32) -> () {\n  }\n}",
                 "expected 'do' before the loop body", 2, 37},
                {header + "  ptst.loop (%x = %a) : (i32) -> () do {\n  ^bb0:\n  }\n}",
                 "invalid block name in region with named arguments", 3, 3},
                {header + "  ptst.loop (%a = %a) : (i32) -> () do {\n  }\n}",
                 "redefinition of SSA value '%a'", 2, 14},
                {header + "  ptst.loop (%x#1 = %a) : (i32) -> () do {\n  }\n}",
                 "result number not allowed in argument list", 2, 16}},
               /*asType=*/false);
}

} // namespace
