/*
 * Checks that attributes whose text occurs more than once in a source are read the same at each
 * occurrence. Both tests build a small IR text, parse it with parseSourceString in a context that
 * allows unregistered dialects, and compare the attributes of the resulting operations. A
 * DiagnosticCollector must be alive before the parse, since it records only what is reported
 * during its lifetime.
 */
#include "ParserTestSupport.h"

#include "ozrel/IR/Block.h"
#include "ozrel/IR/BuiltinAttributes.h"
#include "ozrel/IR/BuiltinOps.h"
#include "ozrel/IR/BuiltinTypes.h"
#include "ozrel/IR/Operation.h"
#include "ozrel/Parser/Parser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace ozrel;
using parser_test::DiagnosticCollector;

namespace {

// Gathers the addresses of the operations in block order, so that tests can index them. The block
// keeps ownership, so the pointers last only as long as the module.
std::vector<Operation *> opsOf(Block &block) {
  std::vector<Operation *> ops;
  for (Operation &op : block)
    ops.push_back(&op);
  return ops;
}

// Texts written again, alone or as the start of a longer text, read as
// written each time.
TEST(RepeatedAttributeTextTest, RepeatedAndLongerTextsReadAsWritten) {
  OZRELContext ctx;
  ctx.allowUnregisteredDialects();
  const char *text = "\"t.a\"() {a = 1 : i32, b = [2, 3], c = \"s\"} : () -> ()\n"
                     "\"t.a\"() {a = 1 : i32, b = [2, 3], c = \"s\"} : () -> ()\n"
                     "\"t.a\"() {a = 1 : i32, b = [2, 3, 4], c = \"s\", d} : () -> ()\n"
                     "\"t.a\"() {b = [2, 3], a = 1 : i64} : () -> ()\n";
  DiagnosticCollector diags(&ctx);
  OwningOpRef<ModuleOp> module = parseSourceString(text, &ctx, "repeat.ir");
  ASSERT_TRUE(module) << diags.first().message;
  std::vector<Operation *> ops = opsOf(*module->getBody());
  ASSERT_EQ(ops.size(), 4u);

  Builder b(&ctx);
  Attribute one32 = b.getIntegerAttr(b.getIntegerType(32), 1);
  Attribute one64 = b.getIntegerAttr(b.getIntegerType(64), 1);
  auto i64s = [&](std::vector<int64_t> values) {
    std::vector<Attribute> elements;
    for (int64_t v : values)
      elements.push_back(b.getIntegerAttr(b.getIntegerType(64), v));
    return ArrayAttr::get(&ctx, elements);
  };
  struct Expected {
    const char *name;
    Attribute value;
  };
  const std::vector<std::vector<Expected>> expected = {
      {{"a", one32}, {"b", i64s({2, 3})}, {"c", b.getStringAttr("s")}},
      {{"a", one32}, {"b", i64s({2, 3})}, {"c", b.getStringAttr("s")}},
      {{"a", one32}, {"b", i64s({2, 3, 4})}, {"c", b.getStringAttr("s")}, {"d", b.getUnitAttr()}},
      {{"a", one64}, {"b", i64s({2, 3})}},
  };
  for (size_t i = 0; i < ops.size(); ++i) {
    // The lookups by name below cannot notice a surplus attribute, so the count is compared as
    // well.
    EXPECT_EQ(ops[i]->getAttrs().size(), expected[i].size()) << "operation " << i;
    for (const Expected &e : expected[i])
      EXPECT_EQ(ops[i]->getAttr(e.name), e.value) << "operation " << i << ", " << e.name;
  }
}

// A remembered text may stand in for a parse only where the parse would not
// go too deep: the same nested array read again far down in regions fails.
TEST(RepeatedAttributeTextTest, RepeatedTextStillMeetsTheNestingLimit) {
  OZRELContext ctx;
  ctx.allowUnregisteredDialects();
  constexpr unsigned kArrayDepth = 100;
  constexpr unsigned kRegionDepth = 230;
  // Gives 100 opening brackets, a 1 and 100 closing brackets, an array nested 100 deep.
  std::string array = std::string(kArrayDepth, '[') + "1" + std::string(kArrayDepth, ']');
  std::string op = "\"t.a\"() {a = " + array + "} : () -> ()\n";
  std::string text = op;
  for (unsigned i = 0; i < kRegionDepth; ++i)
    text += "\"t.r\"() ({\n";
  // The second copy of the operation sits inside 230 open regions. The array alone stays below the
  // limit of 512, so only the surrounding regions can push it over.
  text += op;
  for (unsigned i = 0; i < kRegionDepth; ++i)
    text += "}) : () -> ()\n";

  DiagnosticCollector diags(&ctx);
  OwningOpRef<ModuleOp> module = parseSourceString(text, &ctx, "deep.ir");
  EXPECT_FALSE(module);
  ASSERT_FALSE(diags.reported.empty());
  EXPECT_EQ(diags.first().message, "nesting is too deep (the limit is 512 levels)");
  EXPECT_EQ(diags.first().line, kRegionDepth + 2);

  // The same text at the top level alone reads.
  DiagnosticCollector again(&ctx);
  OwningOpRef<ModuleOp> shallow = parseSourceString(op + op, &ctx, "shallow.ir");
  ASSERT_TRUE(shallow) << again.first().message;
  std::vector<Operation *> ops = opsOf(*shallow->getBody());
  ASSERT_EQ(ops.size(), 2u);
  EXPECT_EQ(ops[0]->getAttr("a"), ops[1]->getAttr("a"));
}

} // namespace
