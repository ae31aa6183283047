// The generated invariant checks of the shape family: required attributes,
// attribute constraints, operand and result constraints with their indices,
// and their place in the verification order.

#include "OpTestSupport.h"

#include <gtest/gtest.h>

using namespace ozrel;
using namespace tosatest;

namespace {

// Parses small tosa functions from a table and checks which single error, if any, verification
// reports for each. A case's body is spliced into a function whose header supplies the arguments
// and two constant shapes, the text is parsed, and the verifier's message is compared with the one
// in the table. Some bodies break two rules at once, so the message that arrives shows which check
// ran first. Parsing has to accept every body, the invalid ones included, since the errors under
// test come from the verification step.
struct InvariantCase {
  const char *what;
  // Operation text only: the test adds the indentation, the return and the closing brace. It may
  // also use %c2 and %c3, and its result needs a name the header has not taken, such as %r or %c.
  const char *body;    // the body of a function with the arguments below
  // A leading '*' is a marker, not message text: the rest then only has to occur somewhere in the
  // message, so "*operands" accepts any wording containing "operands". Without it the whole
  // message must match.
  const char *message; // the one error expected; empty when the IR verifies
};

// Arguments of every case: tensors, a shape and a 32-bit scalar tensor.
const char *kHeader =
    "func.func @f(%t: tensor<2x3xf32>, %s: !tosa.shape<3>, %i: tensor<1xi32>, %r0: tensor<f32>,\n"
    "             %z: tensor<2x0xf32>) {\n"
    "  %c2 = tosa.const_shape {values = dense<[1, 2]> : tensor<2xindex>} : () -> !tosa.shape<2>\n"
    "  %c3 = tosa.const_shape {values = dense<[1, 2, 3]> : tensor<3xindex>} : () -> "
    "!tosa.shape<3>\n";

// A case about order needs IR that breaks both rules. For example, add_shape on %s and %c2 has
// ranks 3 and 2 and also a block argument as shape operand; getting the rank message proves that
// this check runs first. If such a body is edited to break only one rule, the case can still pass
// but says nothing about order any more.
const InvariantCase kCases[] = {
    {"a valid dim", "%r = tosa.dim %t {axis = 1 : i32} : (tensor<2x3xf32>) -> !tosa.shape<1>", ""},
    {"missing required attribute", "%r = tosa.dim %t : (tensor<2x3xf32>) -> !tosa.shape<1>",
     "'tosa.dim' op requires attribute 'axis'"},
    {"missing attribute reported before a bad operand",
     "%r = tosa.dim %c2 : (!tosa.shape<2>) -> !tosa.shape<1>",
     "'tosa.dim' op requires attribute 'axis'"},
    {"attribute constraint before operands",
     "%r = \"tosa.dim\"(%c2) <{axis = 1 : i64}> : (!tosa.shape<2>) -> !tosa.shape<1>",
     "'tosa.dim' op attribute 'axis' failed to satisfy constraint: 32-bit signless integer "
     "attribute"},
    {"rank-0 tensor fails the at-least-rank-1 operand constraint",
     "%r = tosa.dim %r0 {axis = 0 : i32} : (tensor<f32>) -> !tosa.shape<1>",
     "'tosa.dim' op operand #0 must be tosa-conformant tensor of at least rank 1, but got "
     "tensor<f32>"},
    {"result constraint after the operands",
     "%r = tosa.add_shape %c2, %c2 : (!tosa.shape<2>, !tosa.shape<2>) -> tensor<2xi32>",
     "'tosa.add_shape' op result #0 must be Shape with static rank and Index element type, but got "
     "tensor<2xi32>"},
    {"second operand index",
     "%r = tosa.max_shape %c2, %t : (!tosa.shape<2>, tensor<2x3xf32>) -> !tosa.shape<2>",
     "'tosa.max_shape' op operand #1 must be Shape with static rank and Index element type, but "
     "got "
     "tensor<2x3xf32>"},
    {"index counts across a variadic group",
     "%r = tosa.concat_shape %c2, %c3, %t : (!tosa.shape<2>, !tosa.shape<3>, tensor<2x3xf32>) -> "
     "!tosa.shape<5>",
     "'tosa.concat_shape' op operand #2 must be variadic of Shape with static rank and Index "
     "element type, but got tensor<2x3xf32>"},
    {"scalar 32-bit operands of slice_shape",
     "%r = tosa.slice_shape %c3, %i, %t : (!tosa.shape<3>, tensor<1xi32>, tensor<2x3xf32>) -> "
     "!tosa.shape<2>",
     "'tosa.slice_shape' op operand #2 must be tosa-conformant unranked tensor of 32-bit signless "
     "integer values or tosa-conformant scalar tensor of 32-bit signless integer values, but got "
     "tensor<2x3xf32>"},
    {"a dimension of size 0 is not tosa-conformant",
     "%r = tosa.identity %z : (tensor<2x0xf32>) -> tensor<2x3xf32>",
     "'tosa.identity' op operand #0 must be tosa-conformant tensor of number values, but got "
     "tensor<2x0xf32>"},
    {"result constraint of identity",
     "%r = tosa.identity %t : (tensor<2x3xf32>) -> tensor<2x0xf32>",
     "'tosa.identity' op result #0 must be tosa-conformant tensor of number values, but got "
     "tensor<2x0xf32>"},
    {"values and result of tosa.const have the same shape",
     "%c = \"tosa.const\"() <{values = dense<1.0> : tensor<2x3xf32>}> : () -> tensor<3x2xf32>",
     "'tosa.const' op failed to verify that all of {values, output} have same shape"},
    {"a dynamic result size is not the stored size",
     "%c = \"tosa.const\"() <{values = dense<1.0> : tensor<2x3xf32>}> : () -> tensor<2x?xf32>",
     "'tosa.const' op failed to verify that all of {values, output} have same shape"},
    {"the result constraint comes before the shape check",
     "%c = \"tosa.const\"() <{values = dense<1.0> : tensor<2x3xf32>}> : () -> tensor<2x0xf32>",
     "'tosa.const' op result #0 must be tosa-conformant tensor of number values, but got "
     "tensor<2x0xf32>"},
    {"identity accepts any two conforming tensors",
     "%r = tosa.identity %t : (tensor<2x3xf32>) -> tensor<4xi8>", ""},
    {"index elements attribute",
     "%r = \"tosa.const_shape\"() <{values = dense<[1, 2]> : tensor<2xi32>}> : () -> "
     "!tosa.shape<2>",
     "'tosa.const_shape' op attribute 'values' failed to satisfy constraint: index elements "
     "attribute"},
    // The structural traits run before the invariant check: a wrong operand
    // count is the framework's message, not a constraint message.
    {"operand count before constraints",
     "%r = tosa.add_shape %c2, %c2, %t : (!tosa.shape<2>, !tosa.shape<2>, tensor<2x3xf32>) -> "
     "!tosa.shape<2>",
     "*operands"},
    // Traits declared after OpInvariants run after it, in declaration order,
    // and the resolvable-shape check comes last.
    {"same ranks of operands",
     "%r = tosa.add_shape %c2, %c3 : (!tosa.shape<2>, !tosa.shape<3>) -> !tosa.shape<3>",
     "'tosa.add_shape' op operands don't have matching ranks"},
    {"same rank of the result",
     "%r = tosa.sub_shape %c3, %c3 : (!tosa.shape<3>, !tosa.shape<3>) -> !tosa.shape<2>",
     "'tosa.sub_shape' op result shape has different rank than operands"},
    {"unary same-rank check", "%r = tosa.exp2_shape %c3 : (!tosa.shape<3>) -> !tosa.shape<2>",
     "'tosa.exp2_shape' op result shape has different rank than operands"},
    {"rank check before the resolvable-shape check",
     "%r = tosa.add_shape %s, %c2 : (!tosa.shape<3>, !tosa.shape<2>) -> !tosa.shape<3>",
     "'tosa.add_shape' op operands don't have matching ranks"},
    {"a block argument is not a resolvable shape",
     "%r = tosa.add_shape %s, %c3 : (!tosa.shape<3>, !tosa.shape<3>) -> !tosa.shape<3>",
     "'tosa.add_shape' op shape operand is not compile time resolvable"},
    {"no results for assert_equal_shape",
     "%r = \"tosa.assert_equal_shape\"(%c2, %c2) <{allow_broadcast = true}> : (!tosa.shape<2>, "
     "!tosa.shape<2>) -> !tosa.shape<2>",
     "*result"},
};

TEST(OpInvariants, MessagesAndOrder) {
  for (const InvariantCase &c : kCases) {
    // A new fixture for each case starts with no recorded messages, so the count checked at the
    // end of the loop belongs to this case alone.
    OpFixture f;
    std::string text = std::string(kHeader) + "  " + c.body + "\n  return\n}\n";
    OwningOpRef<ModuleOp> module = f.parse(text);
    // A body that does not parse ends the whole test, as there is no module to verify. The empty()
    // test guards front() when nothing was recorded.
    ASSERT_TRUE(module) << c.what << ": " << (f.messages.empty() ? "" : f.messages.front());
    std::string message = f.verifyMessage(module->getOperation());
    std::string expected = c.message;
    // An empty expectation takes the exact comparison, so a valid case fails on any message that
    // comes back.
    if (!expected.empty() && expected[0] == '*') {
      // Only where the message comes from: a framework check, not a checker.
      EXPECT_NE(message.find(expected.substr(1)), std::string::npos) << c.what << ": " << message;
      // Operand, result and attribute constraint messages in the table contain "must be" or
      // "failed to satisfy". In the operand-count case the extra operand %t is not a shape either,
      // so a constraint check that ran first would be noticed here.
      EXPECT_EQ(message.find("must be"), std::string::npos) << c.what << ": " << message;
      EXPECT_EQ(message.find("failed to satisfy"), std::string::npos) << c.what << ": " << message;
    } else {
      EXPECT_EQ(message, expected) << c.what;
    }
    // Zero for the valid cases, one for the rest; a second message would mean that verification
    // went on after its first failure.
    EXPECT_LE(f.messages.size(), 1u) << c.what;
  }
}

} // namespace
