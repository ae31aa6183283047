// Conversion utilities: shape values, rank equalisation and small checks.

#include "SupportTestEnv.h"

#include "ozrel/Dialect/Arith/ArithOps.h"
#include "ozrel/Rewrite/Matchers.h"
#include "tosa/ConversionUtils.h"
#include "tosa/TosaTypes.h"

#include <gtest/gtest.h>

#include <vector>

using namespace ozrel;
using tosatest::SupportEnv;

namespace {

// The tests cover helpers that lowering code uses to move shapes between attributes, shape
// constants and plain vectors, to bring two operands to one rank, and to build clamps. Most build
// into the module of a SupportEnv and then walk back from the returned value through its defining
// operation to check operand order and types. Shapes cross between two conventions here: the
// constant below marks a dynamic size on the framework side, and -1 marks it in the shape values.
constexpr int64_t kDyn = ShapedType::kDynamic;

// Copies into a std::vector, so that results with different inline sizes can be compared with
// literal lists and printed by the test framework.
std::vector<int64_t> vec(brenvo::ArrayRef<int64_t> values) {
  return std::vector<int64_t>(values.begin(), values.end());
}

/// The values of the tosa.const_shape producing `v`.
std::vector<int64_t> shapeValues(Value v) {
  // A failed read is recorded as a test failure but does not stop the caller, which still gets the
  // contents of this vector.
  brenvo::SmallVector<int64_t, 6> out;
  EXPECT_TRUE(succeeded(tosa::getConstShapeValues(v.getDefiningOp(), out)));
  return vec(out);
}

// A shape constant carries its number of entries in its type, 3 for the first and 0 for the empty
// one. The dynamic size is stored as -1.
TEST(UtilsConversionTest, ShapeValues) {
  SupportEnv env;
  ImplicitLocOpBuilder b(env.loc(), env.builder);
  Value shape = tosa::getTosaConstShape(b, {2, kDyn, 4});
  EXPECT_EQ(shape.getType(), Type(tosa::shapeType::get(&env.ctx, 3)));
  EXPECT_EQ(shapeValues(shape), (std::vector<int64_t>{2, -1, 4}));
  Value empty = tosa::getTosaConstShape(b, {});
  EXPECT_EQ(empty.getType(), Type(tosa::shapeType::get(&env.ctx, 0)));
  EXPECT_TRUE(shapeValues(empty).empty());

  // Values are appended, not assigned: {9} becomes {9, 2, -1, 4}. The two failing calls after it,
  // with a null operation and with a tosa.const, must leave those four entries alone.
  brenvo::SmallVector<int64_t, 6> out = {9};
  EXPECT_TRUE(succeeded(tosa::getConstShapeValues(shape.getDefiningOp(), out)));
  EXPECT_EQ(vec(out), (std::vector<int64_t>{9, 2, -1, 4}));
  EXPECT_TRUE(failed(tosa::getConstShapeValues(nullptr, out)));
  EXPECT_TRUE(failed(
      tosa::getConstShapeValues(env.constant("dense<1> : tensor<2xi32>").getDefiningOp(), out)));
  EXPECT_EQ(out.size(), 4u);

  // The same translation without building an operation. A size of 0 is kept as it is, and only the
  // dynamic marker changes.
  EXPECT_TRUE(tosa::convertFromOzrelShape({}).empty());
  EXPECT_EQ(vec(tosa::convertFromOzrelShape({3, kDyn, 0})), (std::vector<int64_t>{3, -1, 0}));
}

// A splat is repeated rank times, so 7 with rank 3 gives {7, 7, 7}, while a list of distinct
// values comes back as it stands. Narrow integers are sign-extended, and float attributes give an
// empty result, splat or not.
TEST(UtilsConversionTest, ConvertFromIntAttr) {
  SupportEnv env;
  struct Case {
    const char *attr;
    int rank;
    std::vector<int64_t> want;
  } cases[] = {
      {"dense<7> : tensor<3xi32>", 3, {7, 7, 7}},
      {"dense<-1> : tensor<2xi8>", 2, {-1, -1}},
      {"dense<[1, -2, 3]> : tensor<3xindex>", 3, {1, -2, 3}},
      {"dense<[1.0, 2.0]> : tensor<2xf32>", 2, {}},
      {"dense<1.0> : tensor<2xf32>", 2, {}},
  };
  for (const Case &c : cases)
    EXPECT_EQ(vec(tosa::convertFromIntAttr(env.dense(c.attr), c.rank)), c.want) << c.attr;
}

// The operand of lower rank is reshaped with leading ones: 3 beside 2x3 becomes 1x3. The sizes
// must also broadcast, so 4 beside 2x3 fails because 4 meets 3, while 7 beside 4x1 works because
// the 1 can stretch.
TEST(UtilsConversionTest, EqualizeRanks) {
  SupportEnv env;
  ImplicitLocOpBuilder b(env.loc(), env.builder);
  struct Case {
    const char *a, *b;
    bool ok;
    const char *newType; // of the reshaped value, when one is reshaped
    std::vector<int64_t> shape;
    bool reshapesFirst;
  } cases[] = {
      {"tensor<2x3xf32>", "tensor<3xf32>", true, "tensor<1x3xf32>", {1, 3}, false},
      {"tensor<f32>", "tensor<2x5xf32>", true, "tensor<1x1xf32>", {1, 1}, true},
      {"tensor<2x?xf32>", "tensor<?xf32>", true, "tensor<1x?xf32>", {1, -1}, false},
      {"tensor<4x1xi8>", "tensor<7xi8>", true, "tensor<1x7xi8>", {1, 7}, false},
      {"tensor<4xf32>", "tensor<2x3xf32>", false, nullptr, {}, false},
      {"tensor<2xf32>", "tensor<3xf32>", true, nullptr, {}, false},
      {"tensor<*xf32>", "tensor<3xf32>", false, nullptr, {}, false},
  };
  for (const Case &c : cases) {
    // Both values are passed by reference and one may be replaced, so the originals are saved for
    // comparison.
    Value a = env.opaque(c.a), bv = env.opaque(c.b);
    Value origA = a, origB = bv;
    // Counted after the two opaque operations exist, so the difference taken later holds only what
    // the helper built.
    size_t before = env.module->getBody()->getOperations().size();
    bool ok = succeeded(tosa::EqualizeRanks(b, a, bv));
    EXPECT_EQ(ok, c.ok) << c.a << " " << c.b;
    size_t built = env.module->getBody()->getOperations().size() - before;
    // Without a new type the case either fails or has equal ranks already. In both situations
    // nothing may be built and neither value may change.
    if (!c.newType) {
      EXPECT_EQ(built, 0u);
      EXPECT_EQ(a, origA);
      EXPECT_EQ(bv, origB);
      continue;
    }
    Value reshaped = c.reshapesFirst ? a : bv;
    // The operand of higher rank must come through unchanged.
    EXPECT_EQ(c.reshapesFirst ? bv : a, c.reshapesFirst ? origB : origA);
    Operation *reshape = reshaped.getDefiningOp();
    ASSERT_TRUE(reshape);
    EXPECT_EQ(reshape->getName().getStringRef(), "tosa.reshape");
    EXPECT_EQ(reshaped.getType(), env.type(c.newType));
    // The reshape has to read the original value. Its second operand is the shape constant, whose
    // values are checked next.
    EXPECT_EQ(reshape->getOperand(0), c.reshapesFirst ? origA : origB);
    EXPECT_EQ(shapeValues(reshape->getOperand(1)), c.shape);
  }
}

// Gathers several independent helpers: integer range checks, scatter index uniqueness, loop kinds
// and the removal of null values.
TEST(UtilsConversionTest, SmallHelpers) {
  SupportEnv env;
  // A signless type is checked as signed, so i8 ends at 127 and i1 holds -1 but not 1. A value of
  // -1 fails for ui8 but passes for ui64, whose width equals that of the int64_t argument.
  struct Range {
    const char *type;
    int64_t value;
    bool ok;
  } ranges[] = {
      {"i8", -128, true},  {"i8", 127, true},   {"i8", 128, false},  {"i8", -129, false},
      {"ui8", 255, true},  {"ui8", 256, false}, {"ui8", -1, false},  {"si16", -32768, true},
      {"i64", INT64_MIN, true}, {"ui64", -1, true}, {"i1", -1, true}, {"i1", 1, false},
  };
  for (const Range &r : ranges)
    EXPECT_EQ(tosa::validIntegerRange(brenvo::cast<IntegerType>(env.type(r.type)), r.value), r.ok)
        << r.type << " " << r.value;

  auto indicesType = brenvo::cast<ShapedType>(env.type("tensor<2x3xi32>"));
  // Indices must be unique within a row, not across the tensor: 0, 1, 2 followed by 2, 1, 0
  // passes. In the last case the first row is fine and the repeated -1 in the second one fails.
  auto unique = [&](const char *text) {
    return tosa::hasUniqueConstantScatterIndices(indicesType,
                                                 brenvo::cast<DenseIntElementsAttr>(env.attr(text)));
  };
  EXPECT_TRUE(unique("dense<[[0, 1, 2], [2, 1, 0]]> : tensor<2x3xi32>"));
  EXPECT_FALSE(unique("dense<[[0, 1, 1], [2, 3, 4]]> : tensor<2x3xi32>"));
  EXPECT_FALSE(unique("dense<[[0, 1, 2], [-1, 3, -1]]> : tensor<2x3xi32>"));

  auto loops = tosa::getNParallelLoopsAttrs(3);
  ASSERT_EQ(loops.size(), 3u);
  for (auto kind : loops)
    EXPECT_EQ(static_cast<uint32_t>(kind), 0u);

  // The null value in the middle is dropped, and the remaining two keep their order.
  Value x = env.opaque("f32"), y = env.opaque("f32");
  brenvo::SmallVector<Value, 6> condensed = tosa::condenseValues({x, Value(), y});
  ASSERT_EQ(condensed.size(), 2u);
  EXPECT_EQ(condensed[0], x);
  EXPECT_EQ(condensed[1], y);
}

// The nesting order decides the result when the bounds cross. The float form is max(min(x, hi),
// lo) and the integer form is min(hi, max(lo, x)). With x 4, lo 5 and hi 3, the first gives 5 and
// the second gives 3.
TEST(UtilsConversionTest, ClampHelpersBuildInOrder) {
  SupportEnv env;
  Value x = env.opaque("f32"), lo = env.opaque("f32"), hi = env.opaque("f32");
  Value clamped = tosa::clampFloatHelper(env.loc(), x, lo, hi, env.builder);
  Operation *max = clamped.getDefiningOp();
  ASSERT_TRUE(max && brenvo::isa<arith::MaximumFOp>(max));
  Operation *min = max->getOperand(0).getDefiningOp();
  ASSERT_TRUE(min && brenvo::isa<arith::MinimumFOp>(min));
  EXPECT_EQ(max->getOperand(1), lo);
  EXPECT_EQ(min->getOperand(0), x);
  EXPECT_EQ(min->getOperand(1), hi);

  Value i = env.opaque("i32"), ilo = env.opaque("i32"), ihi = env.opaque("i32");
  // The flag must switch both operations together, since mixing a signed and an unsigned
  // comparison would clamp large values wrongly.
  for (bool isUnsigned : {false, true}) {
    Value r = tosa::clampIntHelper(env.loc(), i, ilo, ihi, env.builder, isUnsigned);
    Operation *outer = r.getDefiningOp();
    Operation *inner = outer->getOperand(1).getDefiningOp();
    ASSERT_TRUE(inner);
    EXPECT_EQ(isUnsigned, brenvo::isa<arith::MinUIOp>(outer));
    EXPECT_EQ(isUnsigned, brenvo::isa<arith::MaxUIOp>(inner));
    EXPECT_EQ(!isUnsigned, brenvo::isa<arith::MinSIOp>(outer));
    // In the integer form the bounds are the first operands, unlike in the float form above.
    EXPECT_EQ(outer->getOperand(0), ihi);
    EXPECT_EQ(inner->getOperand(0), ilo);
    EXPECT_EQ(inner->getOperand(1), i);
  }
}

// The opaque value fails because it is no constant, and this is checked before the test may skip
// for lack of folding.
TEST(UtilsConversionTest, ConstantScalarIntValue) {
  SupportEnv env;
  EXPECT_TRUE(failed(tosa::getConstantScalarIntValue<int>(env.opaque("tensor<1xi32>"))));
  Value five = env.constant("dense<5> : tensor<1xi32>");
  if (!ozrel::detail::foldConstantOp(five.getDefiningOp()))
    GTEST_SKIP() << "tosa.const does not fold yet";
  auto got = tosa::getConstantScalarIntValue<int>(five);
  ASSERT_TRUE(succeeded(got));
  EXPECT_EQ(*got, 5);
  // Exactly one element is required here, so two elements fail instead of yielding the first. A
  // float constant fails on its element type even though it has a single element.
  EXPECT_TRUE(failed(tosa::getConstantScalarIntValue<int>(env.constant("dense<[1, 2]> : tensor<2xi32>"))));
  EXPECT_TRUE(failed(tosa::getConstantScalarIntValue<int>(env.constant("dense<1.0> : tensor<1xf32>"))));
}

} // namespace
