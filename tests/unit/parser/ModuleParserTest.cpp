/*
 * Parses whole module texts and checks the operations, values, attributes and locations built from
 * good text, and the wording and position of the first error for bad text. Good texts mostly go
 * through the fixture's parse helper, and the returned module is then walked with opsOf and
 * lineCol. Bad texts go straight to parseSourceString or parseSourceFile with a
 * DiagnosticCollector set up beforehand on the same context, and the test reads what it gathered.
 * Texts with made-up operation names need unregistered dialects allowed on the context before the
 * parse.
 */
#include "ParserTestSupport.h"

#include "ozrel/Dialect/Func/FuncOps.h"
#include "ozrel/IR/Block.h"
#include "ozrel/IR/BuiltinAttributes.h"
#include "ozrel/IR/BuiltinOps.h"
#include "ozrel/IR/BuiltinTypes.h"
#include "ozrel/IR/Operation.h"
#include "ozrel/IR/Region.h"
#include "ozrel/Parser/Parser.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

using namespace ozrel;
using parser_test::DiagnosticCollector;

namespace {

// GoogleTest builds a new fixture for each test, so a context that allows unregistered dialects in
// one test does not affect the next.
class ModuleParserTest : public ::testing::Test {
protected:
  ModuleParserTest() { ctx.getOrLoadDialect<func::FuncDialect>(); }

  // A refused text is recorded as a failure that does not stop the test, with the first diagnostic
  // in its message. The returned reference may then be empty, so callers assert it before they use
  // it.
  OwningOpRef<ModuleOp> parse(const std::string &text) {
    DiagnosticCollector diags(&ctx);
    OwningOpRef<ModuleOp> module = parseSourceString(text, &ctx, "test.ir");
    EXPECT_TRUE(module) << text << "\n-> " << diags.first().message << " at " << diags.first().line
                        << ":" << diags.first().column;
    return module;
  }

  // The pointers are borrowed from the block, so the module must stay alive while they are used.
  // The vector gives the tests a count and an index, in block order.
  static std::vector<Operation *> opsOf(Block &block) {
    std::vector<Operation *> ops;
    for (Operation &op : block)
      ops.push_back(&op);
    return ops;
  }

  // Any other kind of location gives {0, 0}. Lines and columns start at 1, so that pair matches no
  // expectation here and the comparison fails cleanly.
  static std::pair<unsigned, unsigned> lineCol(Location loc) {
    auto flc = loc.dyn_cast<FileLineColLoc>();
    if (!flc)
      return {0, 0};
    return {flc.getLine(), flc.getColumn()};
  }

  OZRELContext ctx;
};

TEST_F(ModuleParserTest, TopLevelOperationsAreWrappedInAnImplicitModule) {
  ctx.allowUnregisteredDialects();
  OwningOpRef<ModuleOp> module = parse("\"test.a\"() : () -> ()\n// a comment\n"
                                       "\"test.b\"() : () -> ()\n");
  ASSERT_TRUE(module);
  std::vector<Operation *> ops = opsOf(*module->getBody());
  ASSERT_EQ(ops.size(), 2u);
  EXPECT_EQ(ops[0]->getName().getStringRef(), "test.a");
  EXPECT_EQ(ops[1]->getName().getStringRef(), "test.b");
  EXPECT_EQ(lineCol(ops[1]->getLoc()), (std::pair<unsigned, unsigned>(3, 1)));

  // An empty text is an empty module.
  OwningOpRef<ModuleOp> empty = parse("  // nothing\n");
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->getBody()->empty());
}

TEST_F(ModuleParserTest, AnExplicitModuleIsTheResultAndModulesNest) {
  OwningOpRef<ModuleOp> module =
      parse("module @outer attributes {x = 1 : i32} {\n  module @inner {\n  }\n}\n");
  ASSERT_TRUE(module);
  EXPECT_EQ(module->getName(), std::optional<StringRef>("outer"));
  EXPECT_EQ(module->getOperation()->getDiscardableAttr("x"),
            IntegerAttr::get(IntegerType::get(&ctx, 32), APInt(32, 1)));
  // One operation in the body shows that `@outer` itself is the result. Had it been wrapped in an
  // implicit module, the name check above would have failed as well.
  std::vector<Operation *> ops = opsOf(*module->getBody());
  ASSERT_EQ(ops.size(), 1u);
  auto inner = dyn_cast<ModuleOp>(ops[0]);
  ASSERT_TRUE(inner);
  EXPECT_EQ(inner.getName(), std::optional<StringRef>("inner"));
  EXPECT_EQ(lineCol(inner->getLoc()), (std::pair<unsigned, unsigned>(2, 3)));
}

TEST_F(ModuleParserTest, GenericFormWithRegionsBlocksAndForwardReferences) {
  ctx.allowUnregisteredDialects();
  OwningOpRef<ModuleOp> module = parse(R"(%0:2 = "test.pair"() : () -> (i32, f32)
"test.region"() ({
^bb0(%a: i32, %b: f32 loc("arg.ir":7:8)):
  "test.use"(%0#1, %a, %late) : (f32, i32, i64) -> ()
  %late = "test.def"() : () -> i64
^bb1:
  "test.term"() : () -> () loc("elsewhere.ir":10:20)
}, {}) {attr = 1 : i32} : () -> ()
)");
  ASSERT_TRUE(module);
  std::vector<Operation *> top = opsOf(*module->getBody());
  ASSERT_EQ(top.size(), 2u);
  Operation *pair = top[0];
  Operation *region = top[1];
  EXPECT_EQ(pair->getNumResults(), 2u);
  // An operation is located at its first token: here its result name.
  EXPECT_EQ(lineCol(pair->getLoc()), (std::pair<unsigned, unsigned>(1, 1)));
  ASSERT_EQ(region->getNumRegions(), 2u);
  // A bare `{}` gives a region without blocks, not one with an empty entry block.
  EXPECT_TRUE(region->getRegion(1).empty());
  EXPECT_EQ(region->getDiscardableAttr("attr"),
            IntegerAttr::get(IntegerType::get(&ctx, 32), APInt(32, 1)));

  Region &body = region->getRegion(0);
  ASSERT_EQ(body.getNumBlocks(), 2u);
  Block &entry = body.front();
  ASSERT_EQ(entry.getNumArguments(), 2u);
  EXPECT_EQ(entry.getArgument(0).getType(), IntegerType::get(&ctx, 32));
  // In `^bb0(%a` the `%` is the sixth character. The second argument carries its own `loc`, which
  // takes the place of its position in the text, hence 7:8 below.
  EXPECT_EQ(lineCol(entry.getArgument(0).getLoc()), (std::pair<unsigned, unsigned>(3, 6)));
  EXPECT_EQ(lineCol(entry.getArgument(1).getLoc()), (std::pair<unsigned, unsigned>(7, 8)));

  std::vector<Operation *> inner = opsOf(entry);
  ASSERT_EQ(inner.size(), 2u);
  Operation *use = inner[0];
  Operation *def = inner[1];
  ASSERT_EQ(use->getNumOperands(), 3u);
  EXPECT_EQ(use->getOperand(0), Value(pair->getResult(1)));
  EXPECT_EQ(use->getOperand(1), Value(entry.getArgument(0)));
  // The forward reference now names the later definition.
  EXPECT_EQ(use->getOperand(2), Value(def->getResult(0)));
  EXPECT_EQ(lineCol(use->getLoc()), (std::pair<unsigned, unsigned>(4, 3)));

  Operation *term = &body.back().front();
  EXPECT_EQ(lineCol(term->getLoc()), (std::pair<unsigned, unsigned>(10, 20)));
  EXPECT_EQ(term->getLoc().dyn_cast<FileLineColLoc>().getFilename().getValue(), "elsewhere.ir");
}

TEST_F(ModuleParserTest, LocationForms) {
  ctx.allowUnregisteredDialects();
  OwningOpRef<ModuleOp> module = parse(R"("t.a"() : () -> () loc(unknown)
"t.b"() : () -> () loc("callee"("f.ir":1:2))
"t.c"() : () -> () loc("bare name")
"t.d"() : () -> () loc(fused["x.ir":1:1, "y.ir":2:2])
"t.e"() : () -> () loc(fused<"meta">["x.ir":1:1])
)");
  ASSERT_TRUE(module);
  std::vector<Operation *> ops = opsOf(*module->getBody());
  ASSERT_EQ(ops.size(), 5u);
  // What follows the leading string decides the form: `"f.ir":1:2` is a file position,
  // `"callee"(...)` a name around a child location, and `"bare name"` alone a name without one.
  // The expected locations are built in the same context as the parsed ones.
  EXPECT_EQ(ops[0]->getLoc(), Location(UnknownLoc::get(&ctx)));
  EXPECT_EQ(ops[1]->getLoc(), Location(NameLoc::get(StringAttr::get(&ctx, "callee"),
                                                    FileLineColLoc::get(&ctx, "f.ir", 1, 2))));
  EXPECT_EQ(ops[2]->getLoc(), Location(NameLoc::get(StringAttr::get(&ctx, "bare name"))));
  EXPECT_EQ(ops[3]->getLoc(), FusedLoc::get(&ctx, {FileLineColLoc::get(&ctx, "x.ir", 1, 1),
                                                   FileLineColLoc::get(&ctx, "y.ir", 2, 2)}));
  EXPECT_EQ(ops[4]->getLoc(), FusedLoc::get(&ctx, {FileLineColLoc::get(&ctx, "x.ir", 1, 1)},
                                            StringAttr::get(&ctx, "meta")));
}

// A location standing as a value (properties, tensor encoding) is not the
// operation's own trailing location.
TEST_F(ModuleParserTest, LocationsAsAttributeValues) {
  ctx.allowUnregisteredDialects();
  // Each of the three locations has its own file name and numbers, so a value that ends up in the
  // wrong place shows at once. Only the last one, after the function type, belongs to the
  // operation.
  OwningOpRef<ModuleOp> module =
      parse(R"("t.a"() <loc("p.ir":1:2)> : () -> tensor<2xf32, loc("e.ir":3:4)> loc("q.ir":5:6))");
  ASSERT_TRUE(module);
  std::vector<Operation *> ops = opsOf(*module->getBody());
  ASSERT_EQ(ops.size(), 1u);
  EXPECT_EQ(ops[0]->getLoc(), Location(FileLineColLoc::get(&ctx, "q.ir", 5, 6)));
  EXPECT_EQ(ops[0]->getPropertiesAsAttribute(),
            Attribute(LocationAttr(FileLineColLoc::get(&ctx, "p.ir", 1, 2))));
  auto type = dyn_cast<RankedTensorType>(ops[0]->getResult(0).getType());
  ASSERT_TRUE(type);
  EXPECT_EQ(type.getEncoding(), Attribute(LocationAttr(FileLineColLoc::get(&ctx, "e.ir", 3, 4))));
}

TEST_F(ModuleParserTest, CustomFormsOfTheBuiltinDialects) {
  // Unregistered dialects are not allowed here, so the names have to resolve through the func
  // dialect loaded by the fixture.
  OwningOpRef<ModuleOp> module = parse(R"(func.func @id(%arg0: i32) -> i32 {
  return %arg0 : i32
}
func.func private @decl(f32)
)");
  ASSERT_TRUE(module);
  std::vector<Operation *> ops = opsOf(*module->getBody());
  ASSERT_EQ(ops.size(), 2u);
  auto fn = dyn_cast<func::FuncOp>(ops[0]);
  ASSERT_TRUE(fn);
  EXPECT_EQ(fn.getFunctionType(),
            FunctionType::get(&ctx, {IntegerType::get(&ctx, 32)}, {IntegerType::get(&ctx, 32)}));
  Block &entry = fn.getBody().front();
  ASSERT_EQ(entry.getNumArguments(), 1u);
  // `return` is found through the function's default dialect.
  Operation &ret = entry.front();
  EXPECT_EQ(ret.getName().getStringRef(), "func.return");
  EXPECT_EQ(ret.getOperand(0), Value(entry.getArgument(0)));
  // `@decl` was written without a body, and that alone makes it a declaration.
  EXPECT_TRUE(dyn_cast<func::FuncOp>(ops[1]).isDeclaration());
}

TEST_F(ModuleParserTest, GenericFormOfRegisteredOperationsUsesProperties) {
  // The first function gives its inherent attributes in `<{...}>`, the second in the plain
  // dictionary after the regions. Both routes must end in the same accessors.
  OwningOpRef<ModuleOp> module = parse(
      R"("func.func"() <{function_type = () -> (), sym_name = "f"}> ({
  "func.return"() : () -> ()
}) : () -> ()
"func.func"() ({}) {function_type = (i8) -> (), sym_name = "g"} : () -> ()
)");
  ASSERT_TRUE(module);
  std::vector<Operation *> ops = opsOf(*module->getBody());
  ASSERT_EQ(ops.size(), 2u);
  auto f = dyn_cast<func::FuncOp>(ops[0]);
  ASSERT_TRUE(f);
  EXPECT_EQ(f.getSymNameAttr(), StringAttr::get(&ctx, "f"));
  // Inherent attributes written in the attribute dictionary land in the properties.
  auto g = dyn_cast<func::FuncOp>(ops[1]);
  ASSERT_TRUE(g);
  EXPECT_EQ(g.getSymNameAttr(), StringAttr::get(&ctx, "g"));
  // The name must not remain among the discardable attributes too, or the operation would hold it
  // twice.
  EXPECT_FALSE(g->getDiscardableAttr("sym_name"));
}

TEST_F(ModuleParserTest, ErrorsNameTheirPositionAndStopTheParse) {
  struct Case {
    const char *text;
    const char *message; // must occur in the first error
    unsigned line, column;
    // Turned off for one case only: a quoted name from an unknown dialect is an error just when
    // such dialects are not allowed. The custom form `foo.bar` fails even when they are.
    bool allowUnregistered = true;
  };
  // Columns count from 1 and point at the token at fault: in `"t.u"(%x)` the quoted name fills
  // columns 1 to 5 and the parenthesis 6, so `%x` is at 7. When the text runs out, the position is
  // just past its end, so the six characters of `"t.a"(` give column 7. A type conflict is
  // reported at whichever comes second: at the use if the definition came first, but at the
  // definition if an earlier use had already fixed the type, as with f32 against i32.
  const Case cases[] = {
      {"\"t.u\"(%x) : (i32) -> ()", "use of undeclared SSA value name", 1, 7},
      {"%x = \"t.a\"() : () -> i32\n%x = \"t.b\"() : () -> i32", "redefinition of SSA value '%x'",
       2, 1},
      {"%x = \"t.a\"() : () -> i32\n\"t.u\"(%x) : (f32) -> ()",
       "use of value '%x' expects different type than prior uses: 'f32' vs 'i32'", 2, 7},
      {"\"t.u\"(%x) : (f32) -> ()\n%x = \"t.a\"() : () -> i32",
       "definition of SSA value '%x#0' has type i32", 2, 1},
      {"%x:2 = \"t.a\"() : () -> i32", "operation defines 1 results but was provided 2 to bind", 1,
       1},
      {"%x:0 = \"t.a\"() : () -> ()", "expected named operation to have at least 1 result", 1, 4},
      {"%x:2 = \"t.a\"() : () -> (i32, i32)\n\"t.u\"(%x#2) : (i32) -> ()",
       "reference to invalid result number", 2, 7},
      {"%x = \"t.a\"() : () -> i32\n\"t.u\"(%x) : () -> ()", "expected 1 operand types but had 0",
       2, 13},
      {"\"t.a\"() : i32", "expected function type", 1, 11},
      {"\"t.a\"()", "expected ':' followed by operation type", 1, 8},
      {"\"t.a\"(", "expected SSA operand", 1, 7},
      {"\"\"() : () -> ()", "empty operation name is invalid", 1, 1},
      {"foo.bar", "custom op 'foo.bar' is unknown", 1, 1},
      {"  \"foo.bar\"() : () -> ()", "operation 'foo.bar' is unknown", 1, 3, false},
      {"\"t.a\"() ({\n^bb0:\n^bb0:\n}) : () -> ()", "redefinition of block '^bb0'", 3, 1},
      {"\"t.a\"() ({\n  \"t.b\"() : () -> ()\n", "expected '}' to end a region", 3, 1},
      {"\"t.a\"() ({\n^bb0(%a i32):\n}) : () -> ()", "expected ':' and type for SSA operand", 2, 9},
      {"\"t.a\"() ({\n^bb0(%a: i32, %a: i32):\n}) : () -> ()", "redefinition of SSA value '%a'", 2,
       15},
      {"%x = ", "expected operation name in quotes", 1, 6},
      {"42", "expected operation name in quotes", 1, 1},
      {"\"t.a\"() [^bb1] : () -> ()", "operations take no successors", 1, 9},
      {"\"t.a\"() () : () -> ()", "expected '{' to begin a region", 1, 10},
      {"\"t.a\"() ({}, ) : () -> ()", "expected '{' to begin a region", 1, 14},
      {"\"t.a\"() : () -> () loc(", "expected location instance", 1, 24},
      {"\"t.a\"() : () -> () loc(\"f\":x)", "expected integer line number in FileLineColLoc", 1,
       28},
      {"\"t.u\"(%x#a) : (i32) -> ()", "expected result number after '#'", 1, 9},
      {"func.func @f(%a: i32) -> i32 {\n  return %a, %a : i32\n}",
       "number of operands and types do not match: got 2 operands and 1 types", 2, 0},
      {"func.func @f() {\n  return %nope : i32\n}", "use of undeclared SSA value name", 2, 10},
      {"func.func @f(%a: i32) {\n  \"func.return\"(%a) : (f32) -> ()\n}",
       "use of value '%a' expects different type than prior uses: 'f32' vs 'i32'", 2, 17},
      // Isolated regions do not see the values around them.
      {"%x = \"t.a\"() : () -> i32\nfunc.func @f() {\n  \"t.u\"(%x) : (i32) -> ()\n}",
       "use of undeclared SSA value name", 3, 9},
      {"\"func.func\"() ({}) {sym_name = 1 : i32, function_type = () -> ()} : () -> ()",
       "'func.func' op ", 1, 20},
      {"\"func.func\"() <{sym_name = 1 : i32, function_type = () -> ()}> ({}) : () -> ()",
       "invalid properties", 1, 16},
  };
  for (const Case &c : cases) {
    // The context is shared by all cases, so the setting is written each time; otherwise the one
    // case that turns it off would change those after it.
    ctx.allowUnregisteredDialects(c.allowUnregistered);
    DiagnosticCollector diags(&ctx);
    OwningOpRef<ModuleOp> module = parseSourceString(c.text, &ctx, "test.ir");
    EXPECT_FALSE(module) << c.text;
    // An empty list has to end the test here, because the checks below read the first entry.
    ASSERT_FALSE(diags.reported.empty()) << c.text;
    EXPECT_NE(diags.first().message.find(c.message), std::string::npos)
        << c.text << "\ngot '" << diags.first().message << "'";
    EXPECT_EQ(diags.first().line, c.line) << c.text << ": " << diags.first().message;
    // Column 0: the position is the custom parser's choice.
    if (c.column) {
      EXPECT_EQ(diags.first().column, c.column) << c.text << ": " << diags.first().message;
    }
  }
}

TEST_F(ModuleParserTest, RegionNestingDepthIsLimited) {
  ctx.allowUnregisteredDialects();
  std::string text;
  for (int i = 0; i < 2000; ++i)
    text += "\"t.r\"() ({\n";
  // None of the 2000 regions is closed, so without a limit the parse would reach the end of the
  // text and ask for a '}' instead. Expecting a single diagnostic also means that the enclosing
  // regions add no errors of their own while the parse backs out.
  DiagnosticCollector diags(&ctx);
  EXPECT_FALSE(parseSourceString(text, &ctx, "deep.ir"));
  ASSERT_EQ(diags.reported.size(), 1u);
  EXPECT_NE(diags.first().message.find("nesting is too deep"), std::string::npos);
}

TEST_F(ModuleParserTest, AHundredMegabyteLineKeepsExactColumns) {
  // With 100000000 blanks in front, `42` starts at column 100000001. That is far beyond 65535 and
  // 16777215, so a column squeezed into 16 or 24 bits would come out wrong.
  std::string text(100000000, ' ');
  text += "42";
  DiagnosticCollector diags(&ctx);
  EXPECT_FALSE(parseSourceString(text, &ctx, "long.ir"));
  ASSERT_EQ(diags.reported.size(), 1u);
  EXPECT_EQ(diags.first().message, "expected operation name in quotes");
  EXPECT_EQ(diags.first().line, 1u);
  EXPECT_EQ(diags.first().column, 100000001u);
}

TEST_F(ModuleParserTest, MessagesQuoteLongNamesShortened) {
  ctx.allowUnregisteredDialects();
  const std::string longName(5000, 'x');
  const std::string texts[] = {longName, "%" + longName + " = \"t.a\"() : () -> i32\n%" + longName +
                                             " = \"t.a\"() : () -> i32"};
  for (const std::string &text : texts) {
    DiagnosticCollector diags(&ctx);
    EXPECT_FALSE(parseSourceString(text, &ctx, "long.ir"));
    ASSERT_FALSE(diags.reported.empty());
    EXPECT_LT(diags.first().message.size(), 140u) << diags.first().message.substr(0, 200);
    // A substring search, so 79 or more x's before the dots will do. If names are cut at 80
    // characters, the first text leaves 80 x's and the second a `%` and 79 x's, and both match.
    EXPECT_NE(diags.first().message.find(std::string(79, 'x') + "..."), std::string::npos);
  }
}

// Every truncation and a few thousand mutations of a module parse or fail with
// one diagnostic, without crashing.
TEST_F(ModuleParserTest, DamagedInputNeverCrashes) {
  ctx.allowUnregisteredDialects();
  const std::string sample = R"(module @m attributes {a = dense<[1, 2]> : tensor<2xi8>} {
  func.func @f(%arg0: tensor<2x?xf32>, %arg1: i32) -> (tensor<2x?xf32>, i32) {
    %0:2 = "t.pair"(%arg0, %arg1) <{p = array<i64: 1, 2>}> ({
    ^bb0(%x: i32):
      "t.yield"(%x, %late) : (i32, f64) -> () loc("f.ir":1:2)
      %late = "t.c"() {v = 0x7FC00000 : f32, s = "a\0Ab", u} : () -> f64
    }) : (tensor<2x?xf32>, i32) -> (tensor<2x?xf32>, i32)
    return %0#0, %0#1 : tensor<2x?xf32>, i32
  }
}
)";
  // The undamaged sample has to parse; otherwise most damaged copies would stop at the same early
  // error and exercise little of the parser.
  ASSERT_TRUE(parse(sample));

  // Damaged text may still be valid, and then nothing more is checked than that the parse
  // returned. A failing ASSERT leaves only this lambda, so the loops go on with the next text.
  auto check = [&](const std::string &text) {
    DiagnosticCollector diags(&ctx);
    OwningOpRef<ModuleOp> module = parseSourceString(text, &ctx, "damaged.ir");
    // The first error ends the parse: exactly one is reported.
    if (!module) {
      ASSERT_EQ(diags.reported.size(), 1u) << text;
      EXPECT_GE(diags.first().line, 1u) << text;
    }
  };
  // Covers the proper prefixes, from the empty text up to all but the last character.
  for (size_t len = 0; len < sample.size(); ++len)
    check(sample.substr(0, len));

  const char interesting[] = "{}()[]<>%^#!@\":,=-x0123456789?* \n\xFF\x80";
  // The generator is a xorshift: its state must not be zero, or it would yield zero for good. The
  // fixed start value makes each run try the same 3000 texts, so a failure can be repeated.
  uint64_t seed = 0x9E3779B97F4A7C15ull;
  auto next = [&]() {
    seed ^= seed << 13;
    seed ^= seed >> 7;
    seed ^= seed << 17;
    return seed;
  };
  for (int i = 0; i < 3000; ++i) {
    std::string text = sample;
    int edits = 1 + static_cast<int>(next() % 3);
    for (int e = 0; e < edits; ++e) {
      size_t pos = next() % text.size();
      switch (next() % 3) {
      case 0:
        // The `- 1` leaves out the zero byte that ends the array. The list holds the punctuation
        // of the syntax, digits, a line break and two bytes that are not valid UTF-8 on their own.
        text[pos] = interesting[next() % (sizeof(interesting) - 1)];
        break;
      case 1:
        text.erase(pos, 1);
        break;
      default:
        text.insert(pos, 1, interesting[next() % (sizeof(interesting) - 1)]);
        break;
      }
      // The next edit takes a remainder by text.size(), which must not be zero.
      if (text.empty())
        text = " ";
    }
    check(text);
  }
}

// A file reads as its text does; a file that cannot be read is an error naming it and the
// reason, even one that opens (a directory), rather than an empty module.
TEST_F(ModuleParserTest, SourceFilesAndTheirErrors) {
  std::string dir = ::testing::TempDir();
  // Joined without a separator, so TempDir() is relied on to end with one.
  std::string path = dir + "module-parser-test.ir";
  {
    std::FILE *file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::fputs("func.func @f() {\n  return\n}\n", file);
    // Closing flushes the text to disk, which has to happen before parseSourceFile opens the same
    // path.
    std::fclose(file);
  }
  {
    DiagnosticCollector diags(&ctx);
    OwningOpRef<ModuleOp> module = parseSourceFile(path, &ctx);
    ASSERT_TRUE(module);
    EXPECT_EQ(opsOf(*module->getBody()).size(), 1u);
    EXPECT_EQ(lineCol(opsOf(*module->getBody())[0]->getLoc()), std::make_pair(1u, 1u));
  }
  // Removing the file turns path into the missing-file case of the table below.
  std::remove(path.c_str());
  struct Case {
    std::string path;
    std::string message;
  };
  // The directory can be opened, and only reading from it fails, with EISDIR. That is why its
  // message says "cannot read" and carries the system's reason, while the missing file says "could
  // not open".
  const Case cases[] = {
      {path, "could not open input file '" + path + "'"},
      {dir, "cannot read input file '" + dir + "': " + std::strerror(EISDIR)},
  };
  for (const Case &c : cases) {
    DiagnosticCollector diags(&ctx);
    EXPECT_FALSE(parseSourceFile(c.path, &ctx));
    // The whole message is compared here, not just a part of it, so the quoted path must appear
    // exactly as it was passed in.
    EXPECT_EQ(diags.first().message, c.message);
  }
}

} // namespace
