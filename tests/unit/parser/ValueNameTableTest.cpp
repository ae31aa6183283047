#include "ParserTestSupport.h"

#include "ozrel/IR/Block.h"
#include "ozrel/IR/BuiltinOps.h"
#include "ozrel/IR/Operation.h"
#include "ozrel/IR/Region.h"
#include "ozrel/Parser/Parser.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

using namespace ozrel;
using parser_test::DiagnosticCollector;

namespace {

std::pair<unsigned, unsigned> lineCol(Location loc) {
  auto flc = loc.dyn_cast<FileLineColLoc>();
  if (!flc)
    return {0, 0};
  return {flc.getLine(), flc.getColumn()};
}

// Thousands of names, plain numbers and words, each used at a scattered
// distance back and some ahead of their definition: every use must reach the
// operation that defines it. A large number defined first, while the table is
// small, is still found at the end.
TEST(ValueNameTableTest, ManyNamesResolveToTheirDefinitions) {
  OZRELContext ctx;
  ctx.allowUnregisteredDialects();
  constexpr unsigned kOps = 3000;
  std::vector<std::pair<unsigned, unsigned>> uses(kOps);
  uint32_t seed = 12345;
  auto next = [&] {
    seed = seed * 1103515245u + 12345u;
    return seed >> 8;
  };
  auto name = [](unsigned i) { return (i % 2 ? "%v" : "%") + std::to_string(i); };
  std::string text = "%5000 = \"t.src\"() : () -> i32\n";
  for (unsigned i = 0; i < kOps; ++i) {
    unsigned back = i == 0 ? 0 : next() % i;
    // Every tenth operation also uses a value defined a little later.
    unsigned other = (i % 10 == 3 && i + 7 < kOps) ? i + 7 : (i == 0 ? 0 : next() % i);
    uses[i] = {back, other};
    if (i == 0) {
      text += "%0 = \"t.src\"() : () -> i32\n";
      continue;
    }
    text += name(i) + " = \"t.op\"(" + name(back) + ", " + name(other) + ") : (i32, i32) -> i32\n";
  }
  text += "\"t.use\"(%5000) : (i32) -> ()\n";
  DiagnosticCollector diags(&ctx);
  OwningOpRef<ModuleOp> module = parseSourceString(text, &ctx, "names.ir");
  ASSERT_TRUE(module) << diags.first().message;
  std::vector<Operation *> ops;
  for (Operation &op : *module->getBody())
    ops.push_back(&op);
  ASSERT_EQ(ops.size(), kOps + 2);
  for (unsigned i = 1; i < kOps; ++i) {
    Operation *op = ops[i + 1];
    ASSERT_EQ(op->getOperand(0).getDefiningOp(), ops[uses[i].first + 1]) << "operation " << i;
    ASSERT_EQ(op->getOperand(1).getDefiningOp(), ops[uses[i].second + 1]) << "operation " << i;
  }
  EXPECT_EQ(ops.back()->getOperand(0).getDefiningOp(), ops.front());
  EXPECT_EQ(lineCol(ops.back()->getLoc()), (std::pair<unsigned, unsigned>(kOps + 2, 1)));
}

// A name defined in one region is gone after it: a sibling region defines it
// afresh, and a use after the regions is undeclared, reported at that use
// although later lines were read since.
TEST(ValueNameTableTest, NamesOfAClosedRegionAreGone) {
  // Both kinds of name: a word and a plain number.
  for (std::string x : {"%x", "%7"}) {
    OZRELContext ctx;
    ctx.allowUnregisteredDialects();
    const std::string regions = "\"t.regions\"() ({\n"
                                "  " +
                                x +
                                " = \"t.a\"() : () -> i32\n"
                                "  \"t.use\"(" +
                                x +
                                ") : (i32) -> ()\n"
                                "}, {\n"
                                "  " +
                                x +
                                " = \"t.b\"() : () -> i32\n"
                                "  \"t.use\"(" +
                                x +
                                ") : (i32) -> ()\n"
                                "}) : () -> ()\n";
    {
      DiagnosticCollector diags(&ctx);
      OwningOpRef<ModuleOp> module = parseSourceString(regions, &ctx, "regions.ir");
      ASSERT_TRUE(module) << x << ": " << diags.first().message;
      Operation &outer = module->getBody()->front();
      for (unsigned r = 0; r < 2; ++r) {
        Block &block = outer.getRegion(r).front();
        Operation &use = block.back();
        EXPECT_EQ(use.getOperand(0).getDefiningOp(), &block.front()) << x << ", region " << r;
      }
    }
    DiagnosticCollector diags(&ctx);
    OwningOpRef<ModuleOp> module = parseSourceString(regions + "  \"t.use\"(" + x +
                                                         ") : (i32) -> ()\n"
                                                         "%y = \"t.c\"() : () -> i32\n"
                                                         "\"t.use\"(%y) : (i32) -> ()\n",
                                                     &ctx, "regions.ir");
    EXPECT_FALSE(module) << x;
    ASSERT_EQ(diags.reported.size(), 1u) << x;
    EXPECT_EQ(diags.first().message, "use of undeclared SSA value name");
    EXPECT_EQ(diags.first().line, 8u) << x;
    EXPECT_EQ(diags.first().column, 11u) << x;
  }
}

} // namespace
