// Shape and element-type verification helpers.

#include "SupportTestEnv.h"

#include "ozrel/Dialect/Quant/QuantTypes.h"
#include "tosa/ShapeUtils.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace ozrel;
using tosatest::SupportEnv;

namespace {

// Each test builds a SupportEnv, makes opaque values or parses types from text, runs one helper
// over a table of cases and checks both the result and the diagnostics. Diagnostics pile up in the
// environment until env.take() drains them, so loops that expect messages take them once per case;
// a case that left its text behind would spoil the next one. Helpers that write through a
// reference are also checked for what they leave there on failure. The constant below stands for a
// dynamic size in the tables and expected shapes.
constexpr int64_t kDyn = ShapedType::kDynamic;

// Merges the size of one more operand into a running size. A dynamic running size takes over the
// next one, a static one survives a dynamic next, and two different static sizes fail. In the last
// case 4 meets 5: the running size stays 4, and the message names 4 as the size to match and 5 as
// the one found.
TEST(SupportShapeTest, TryUpdateDimOrFailure) {
  SupportEnv env;
  Value v = env.opaque("tensor<1xf32>");
  Operation *op = v.getDefiningOp();
  struct Case {
    int64_t running, next, expected;
    bool ok;
  } cases[] = {
      {kDyn, 7, 7, true}, {7, kDyn, 7, true}, {kDyn, kDyn, kDyn, true},
      {7, 7, 7, true},    {4, 5, 4, false},
  };
  for (const Case &c : cases) {
    // The helper updates this variable in place, so each case works on its own copy and the table
    // keeps its starting value for the failure text.
    int64_t running = c.running;
    bool ok = succeeded(tryUpdateDimOrFailure(op, running, c.next, "b", "batch"));
    EXPECT_EQ(ok, c.ok) << c.running << " " << c.next;
    EXPECT_EQ(running, c.expected);
    std::vector<std::string> msgs = env.take();
    if (c.ok)
      EXPECT_TRUE(msgs.empty());
    else
      EXPECT_EQ(msgs, std::vector<std::string>{
                          "'test.opaque' op expected batch of b to match size 4, got 5"});
  }
}

// Broadcasting lines shapes up from the right. For 2x1x3 and 4x3 the last sizes agree on 3, 1
// against 4 gives 4, and the unpaired 2 is kept, hence {2, 4, 3}. A 1 gives way to any other size,
// including 0 and dynamic, while a dynamic size gives way to 5. No operands at all succeeds with
// rank 0, but one unranked operand fails the whole list.
TEST(SupportShapeTest, ResolveBroadcastShapeAndNAryInference) {
  SupportEnv env;
  struct Case {
    std::vector<const char *> types;
    bool ok;
    std::vector<int64_t> shape;
  } cases[] = {
      {{"tensor<2x1x3xf32>", "tensor<4x3xf32>"}, true, {2, 4, 3}},
      {{"tensor<3xf32>", "tensor<1xf32>"}, true, {3}},
      {{"tensor<1xf32>", "tensor<?xf32>"}, true, {kDyn}},
      {{"tensor<?xf32>", "tensor<1xf32>"}, true, {kDyn}},
      {{"tensor<?xf32>", "tensor<5xf32>"}, true, {5}},
      {{"tensor<5xf32>", "tensor<?xf32>"}, true, {5}},
      {{"tensor<0xf32>", "tensor<1xf32>"}, true, {0}},
      {{"tensor<2xf32>", "tensor<3xf32>"}, false, {}},
      {{"tensor<f32>", "tensor<4x5xf32>"}, true, {4, 5}},
      {{"tensor<2x?xf32>"}, true, {2, kDyn}},
      {{}, true, {}},
      {{"tensor<*xf32>", "tensor<4xf32>"}, false, {}},
      {{"tensor<2xf32>", "tensor<3xf32>", "tensor<*xf32>"}, false, {}},
  };
  for (const Case &c : cases) {
    std::vector<Value> values;
    for (const char *t : c.types)
      values.push_back(env.opaque(t));
    ValueShapeRange range{ValueRange(values)};
    brenvo::SmallVector<int64_t, 6> shape;
    bool ok = succeeded(tosa::resolveBroadcastShape(range, shape));
    EXPECT_EQ(ok, c.ok) << c.types.size();
    if (c.ok) {
      EXPECT_EQ(std::vector<int64_t>(shape.begin(), shape.end()), c.shape);
    }

    // Type inference succeeds even where broadcasting failed: it then returns one component
    // without a rank. Callers can therefore tell the two outcomes apart only by hasRank(), and the
    // element type is left null for them to fill in.
    brenvo::SmallVector<ShapedTypeComponents, 1> inferred;
    EXPECT_TRUE(succeeded(tosa::NAryInferReturnTypes(range, inferred)));
    ASSERT_EQ(inferred.size(), 1u);
    EXPECT_EQ(inferred[0].hasRank(), c.ok);
    EXPECT_FALSE(inferred[0].getElementType());
    if (c.ok) {
      EXPECT_EQ(std::vector<int64_t>(inferred[0].getDims().begin(), inferred[0].getDims().end()),
                c.shape);
    }
  }
  // Taken once after the loop, so it covers all cases: neither helper emits a diagnostic, not even
  // for 2 against 3.
  EXPECT_TRUE(env.take().empty());
}

// The output starts with a recognisable {9, 9}. The first operand is ranked and could have been
// merged before the unranked one is met, yet the failure must leave the caller's vector untouched.
TEST(SupportShapeTest, ResolveBroadcastShapeLeavesOutputOnUnranked) {
  SupportEnv env;
  std::vector<Value> values = {env.opaque("tensor<2xf32>"), env.opaque("tensor<*xf32>")};
  brenvo::SmallVector<int64_t, 6> shape = {9, 9};
  EXPECT_TRUE(failed(tosa::resolveBroadcastShape(ValueShapeRange{ValueRange(values)}, shape)));
  EXPECT_EQ(std::vector<int64_t>(shape.begin(), shape.end()), (std::vector<int64_t>{9, 9}));
}

// A dynamic size on either side matches anything, but the ranks must agree: 2 against 2, 1 fails
// although the extra size is 1. Messages print a dynamic size as a question mark and a rank-0
// shape as nothing, which is why the last expected text has two spaces in a row.
TEST(SupportShapeTest, OutputShapeMessageAndPrintedSizes) {
  SupportEnv env;
  Operation *op = env.opaque("tensor<1xf32>").getDefiningOp();
  struct Case {
    const char *type;
    std::vector<int64_t> expected;
    const char *message; // null when compatible
  } cases[] = {
      {"tensor<2x?xf32>", {3, 4},
       "'test.opaque' op expected output shape 2, ? to be compatible with inferred shape 3, 4"},
      {"tensor<2x?xf32>", {2, 9}, nullptr},
      {"tensor<?x?xf32>", {kDyn, 1}, nullptr},
      {"tensor<2xf32>", {2, 1},
       "'test.opaque' op expected output shape 2 to be compatible with inferred shape 2, 1"},
      {"tensor<f32>", {1, kDyn, 3},
       "'test.opaque' op expected output shape  to be compatible with inferred shape 1, ?, 3"},
  };
  for (const Case &c : cases) {
    auto shaped = brenvo::cast<ShapedType>(env.type(c.type));
    bool ok = succeeded(
        tosa::verifyOutputShapeCompatibleWithExpected(op, shaped, c.expected, "output"));
    EXPECT_EQ(ok, c.message == nullptr) << c.type;
    std::vector<std::string> msgs = env.take();
    if (c.message)
      EXPECT_EQ(msgs, std::vector<std::string>{c.message});
    else
      EXPECT_TRUE(msgs.empty());
  }
}

// Only element types are compared, so an unranked tensor passes against a ranked one. Storage
// width is not enough for a match: i8 against a per-tensor quantized i8 fails, while the per-axis
// quantized type passes against f32 in either position. Both arguments must be tensors; two equal
// vector types are still rejected, and the first one is reported.
TEST(SupportShapeTest, VerifySameElementTypes) {
  SupportEnv env;
  Value v = env.constant("dense<1.0> : tensor<1xf32>");
  auto op = v.getDefiningOp<tosa::ConstOp>();
  const char *perAxis = "tensor<2x!quant.uniform<i8:f32:0, {0.5:1, 0.25:2}>>";
  struct Case {
    const char *a, *b;
    const char *message;
  } cases[] = {
      {"tensor<*xf32>", "tensor<2xf32>", nullptr},
      {"tensor<2xi8>", "tensor<2x!quant.uniform<i8:f32, 0.5:3>>",
       "'tosa.const' op expect input and output to have same element type, got i8 and "
       "!quant.uniform<i8:f32, 5.000000e-01:3>"},
      {perAxis, "tensor<2xf32>", nullptr},
      {"tensor<2xf32>", perAxis, nullptr},
      {"tensor<2x!tosa.mxint8>", "tensor<2xi8>", nullptr},
      {"tensor<2xi8>", "tensor<2xi16>",
       "'tosa.const' op expect input and output to have same element type, got i8 and i16"},
      {"tensor<2xindex>", "tensor<2xi64>",
       "'tosa.const' op expect input and output to have same element type, got index and i64"},
      {"vector<2xf32>", "vector<2xf32>",
       "'tosa.const' op expect shaped tensor for input, got vector<2xf32>"},
      {"tensor<2xf32>", "f32", "'tosa.const' op expect shaped tensor for output, got f32"},
  };
  for (const Case &c : cases) {
    bool ok =
        succeeded(tosa::verifySameElementTypes(op, env.type(c.a), env.type(c.b), "input", "output"));
    EXPECT_EQ(ok, c.message == nullptr) << c.a << " / " << c.b;
    std::vector<std::string> msgs = env.take();
    if (c.message) {
      // Stops here if there is no message, since the next check reads msgs[0].
      ASSERT_EQ(msgs.size(), 1u);
      // The quantized type prints in the framework's own form; compare up to it.
      std::string expected = c.message;
      // Without a quantized type in the text, find() returns npos and substr() keeps the whole
      // string, so those messages are compared in full. Only the i8 against quantized case is cut
      // short.
      EXPECT_EQ(msgs[0].substr(0, expected.find("!quant")), expected.substr(0, expected.find("!quant")));
    } else {
      EXPECT_TRUE(msgs.empty());
    }
  }
}

// Signed storage comes back as a signless integer, i8 rather than si8, while unsigned storage
// keeps its sign as ui8. Scale, zero point and a per-axis layout have no influence on the result.
TEST(SupportShapeTest, StorageElementTypeFromQuantized) {
  SupportEnv env;
  struct Case {
    const char *quantized;
    const char *storage;
  } cases[] = {
      {"!quant.uniform<i8:f32, 0.5:-1>", "i8"},
      {"!quant.uniform<u8:f32, 0.5:3>", "ui8"},
      {"!quant.uniform<i16:f32, 0.5>", "i16"},
      {"!quant.uniform<u8:f32:1, {0.5:3, 0.25:4}>", "ui8"},
  };
  for (const Case &c : cases) {
    auto q = brenvo::cast<quant::QuantizedType>(env.type(c.quantized));
    EXPECT_EQ(tosa::getStorageElementTypeFromQuantized(q), env.type(c.storage)) << c.quantized;
  }
}

} // namespace
