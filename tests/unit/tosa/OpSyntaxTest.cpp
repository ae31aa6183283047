// The default syntax of the generated operation classes: what parses, what
// prints back, and the parser's own inherent-attribute check.

#include "OpTestSupport.h"

#include "ozrel/IR/Location.h"

#include <gtest/gtest.h>

using namespace ozrel;
using namespace tosatest;

namespace {

/// `body` inside a function of the usual arguments, as the printer writes it.
std::string inFunction(const std::string &body) {
  // RoundTrip compares this string with the printed module character by character, so the
  // two-space indents, the closing return and the absence of a newline after the last brace all
  // matter. Each line of `body` must bring its own four spaces and its newline.
  return "module {\n  func.func @f(%arg0: tensor<2x3xf32>, %arg1: tensor<1xi32>) {\n" + body +
         "    return\n  }\n}";
}

TEST(OpSyntax, RoundTrip) {
  const char *bodies[] = {
      "    %0 = tosa.const_shape {values = dense<[2, 3]> : tensor<2xindex>} : () -> "
      "!tosa.shape<2>\n"
      "    %1 = tosa.add_shape %0, %0 : (!tosa.shape<2>, !tosa.shape<2>) -> !tosa.shape<2>\n"
      "    %2 = tosa.log2_ceil_shape %1 {tag = 1 : i32} : (!tosa.shape<2>) -> !tosa.shape<2>\n"
      "    tosa.assert_equal_shape %0, %2 {allow_broadcast = false} : (!tosa.shape<2>, "
      "!tosa.shape<2>) -> ()\n",
      "    %0 = tosa.dim %arg0 {axis = 1 : i32, tag} : (tensor<2x3xf32>) -> !tosa.shape<1>\n"
      "    %1 = tosa.concat_shape %0, %0 : (!tosa.shape<1>, !tosa.shape<1>) -> !tosa.shape<2>\n"
      "    %2 = tosa.slice_shape %1, %arg1, %arg1 : (!tosa.shape<2>, tensor<1xi32>, tensor<1xi32>) "
      "-> !tosa.shape<1>\n",
      "    %0 = tosa.identity %arg0 : (tensor<2x3xf32>) -> tensor<2x3xf32>\n"
      "    %1 = tosa.concat_shape : () -> !tosa.shape<0>\n",
  };
  for (const char *body : bodies) {
    // A context per body keeps messages.front() in the failure text from showing an error of an
    // earlier body.
    OpFixture f;
    std::string text = inFunction(body);
    OwningOpRef<ModuleOp> module = f.parse(text);
    ASSERT_TRUE(module) << body << (f.messages.empty() ? "" : f.messages.front());
    // The input is already in printed form, so parsing and printing must give back the same text.
    EXPECT_EQ(toText(module->getOperation()), text);
  }
}

TEST(OpSyntax, InherentAttributesLandInProperties) {
  OpFixture f;
  OwningOpRef<ModuleOp> module = f.parse(inFunction(
      "    %0 = tosa.dim %arg0 {axis = 1 : i32, tag} : (tensor<2x3xf32>) -> !tosa.shape<1>\n"));
  ASSERT_TRUE(module);
  auto dim = *module->getBody()->front().getRegion(0).front().getOps<tosa::DimOp>().begin();
  EXPECT_EQ(dim.getAxis(), 1u);
  // Both names stand in the same braces, but axis belongs to the operation and moves to its
  // properties, so only tag can be found as a discardable attribute.
  EXPECT_FALSE(dim->getDiscardableAttr("axis"));
  EXPECT_TRUE(dim->getDiscardableAttr("tag"));
}

// An operand written in the text is kept, so the operand-count check reports it.
TEST(OpSyntax, ConstShapeKeepsWrittenOperands) {
  OpFixture f;
  OwningOpRef<ModuleOp> module = f.parse(
      inFunction("    %0 = tosa.const_shape %arg0 {values = dense<[2, 3]> : tensor<2xindex>} : "
                 "(tensor<2x3xf32>) -> !tosa.shape<2>\n"));
  ASSERT_TRUE(module) << (f.messages.empty() ? "" : f.messages.front());
  Operation *op = &module->getBody()->front().getRegion(0).front().front();
  // Parsing alone accepts the extra operand. The refusal comes from the separate verify call in
  // verifyMessage.
  EXPECT_EQ(op->getNumOperands(), 1u);
  EXPECT_NE(f.verifyMessage(op).find("requires zero operands"), std::string::npos);
}

TEST(OpSyntax, ParseErrors) {
  // Columns count from the start of `line`, which is put into the function without indentation. In
  // "%0 = tosa.dim %arg0 {" the brace is character 21, so attribute errors point at the
  // dictionary. The count mismatch points at the first operand, also character 21.
  struct Case {
    const char *line;
    const char *message;
    unsigned column; // of the reported position, 1-based
  } cases[] = {
      {"%0 = tosa.dim %arg0 {axis = 1 : i64} : (tensor<2x3xf32>) -> !tosa.shape<1>",
       "'tosa.dim' op attribute 'axis' failed to satisfy constraint: 32-bit signless integer "
       "attribute",
       21},
      {"tosa.assert_equal_shape %s, %s {allow_broadcast = 1 : i32} : (!tosa.shape<2>, "
       "!tosa.shape<2>) -> ()",
       "'tosa.assert_equal_shape' op attribute 'allow_broadcast' failed to satisfy constraint: "
       "bool attribute",
       32},
      {"%0 = tosa.const_shape {values = dense<[1, 2]> : tensor<2xi32>} : () -> !tosa.shape<2>",
       "'tosa.const_shape' op attribute 'values' failed to satisfy constraint: index elements "
       "attribute",
       23},
      {"%0 = tosa.add_shape %s, %s : (!tosa.shape<2>) -> !tosa.shape<2>",
       "number of operands and types do not match: got 2 operands and 1 types", 21},
  };
  for (const Case &c : cases) {
    OpFixture f;
    std::vector<std::pair<std::string, unsigned>> seen;
    // The fixture's own handler keeps only the text, so this one records the column too. A
    // location without line and column gives 0, which matches no case.
    ScopedDiagnosticHandler columns(&f.ctx, [&](Diagnostic &d) {
      auto loc = d.getLocation().dyn_cast<FileLineColLoc>();
      seen.push_back({d.str(), loc ? loc.getColumn() : 0u});
    });
    std::string text = std::string("func.func @f(%s: !tosa.shape<2>, %arg0: tensor<2x3xf32>) {\n") +
                       c.line + "\nreturn\n}\n";
    EXPECT_FALSE(f.parse(text)) << c.line;
    // One mistake must give one diagnostic with no follow-up errors. The assertion also guards the
    // reads of seen[0].
    ASSERT_EQ(seen.size(), 1u) << c.line;
    EXPECT_EQ(seen[0].first, c.message);
    EXPECT_EQ(seen[0].second, c.column) << c.line;
  }
}

} // namespace
