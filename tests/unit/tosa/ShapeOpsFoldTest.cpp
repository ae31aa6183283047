// The shape family's fold arithmetic against exact 128-bit integer math and the
// machine's float comparisons, the dialect's constant materialisation, and the
// folds and trait check on operations that do not verify.

#include "OpTestSupport.h"

#include "ops/shape/ShapeFolds.h"
#include "tosa/TosaTraits.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <optional>

using namespace ozrel;
using namespace ozrel::tosa;
using brenvo::APFloat;
using brenvo::APInt;

namespace {

using I128 = __int128;
// Both limits are plain 64-bit values, and they widen without loss when compared with or
// multiplied into an I128.
constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
constexpr int64_t kMin = std::numeric_limits<int64_t>::min();

// The cast keeps the two's complement bits, and the last argument marks them as signed, so -1
// becomes 64 set bits.
APInt i64(int64_t v) {
  return APInt(64, static_cast<uint64_t>(v), true);
}

/// The signed 64-bit value of a folded element, or nothing.
std::optional<int64_t> asInt(const std::optional<APInt> &v) {
  // An empty result is passed through, so a fold that declines compares equal to an empty
  // reference and unequal to any number.
  if (!v)
    return std::nullopt;
  // The width check is non-fatal: a fold that returned another width is reported here, and its
  // value is still compared by the caller.
  EXPECT_EQ(v->getBitWidth(), 64u);
  return v->getSExtValue();
}

/// The exact value if it fits in 64 signed bits.
std::optional<int64_t> fit(I128 v) {
  // The limits are widened to 128 bits for this test, so nothing wraps before the comparison and
  // the narrowing below it cannot lose bits.
  if (v < kMin || v > kMax)
    return std::nullopt;
  return static_cast<int64_t>(v);
}

// The last two values straddle the square root of 2^63: 3037000499 squared still fits in 64 signed
// bits, 3037000500 squared does not. 2^32 squared is 2^64, whose low 64 bits are all zero, so a
// wrapped product would show up as 0.
const int64_t kSamples[] = {kMin,       kMin + 1,  -9, -7, -2, -1,       0,    1,
                            2,          3,         7,  8,  9,  kMax - 1, kMax, int64_t(1) << 32,
                            3037000499, 3037000500};

// Every pair of samples through each binary adaptor, against the reference
// computed exactly in 128 bits with the shape folds' domain rules.
TEST(ShapeFoldArithmetic, BinaryAdaptorsMatchExactMath) {
  for (int64_t a : kSamples)
    for (int64_t b : kSamples) {
      SCOPED_TRACE(testing::Message() << a << " op " << b);
      // Two 64-bit factors give at most 2^126 in magnitude, so the reference product is exact. For
      // kMin * -1 it is 2^63, which fit turns into an empty result.
      EXPECT_EQ(asInt(MulFoldAdaptor::fold(i64(a), i64(b), false)), fit(I128(a) * I128(b)));
      // Outside this domain the three references stay empty, so the folds must decline, as for -7
      // / 2 or 7 / 0. The guard also keeps the native / and % below away from a zero divisor and
      // from kMin / -1, both undefined.
      bool inDomain = a >= 0 && b > 0;
      std::optional<int64_t> floorRef, ceilRef, modRef;
      if (inDomain) {
        floorRef = a / b;
        // The sum is formed in 128 bits because a + b - 1 overflows 64 bits when both are kMax.
        // For 7 and 2 it gives 8 / 2 = 4.
        ceilRef = static_cast<int64_t>((I128(a) + b - 1) / b);
        modRef = a % b;
      }
      EXPECT_EQ(asInt(ShapeDivFoldAdaptor<false>::fold(i64(a), i64(b), false)), floorRef);
      EXPECT_EQ(asInt(ShapeDivFoldAdaptor<true>::fold(i64(a), i64(b), false)), ceilRef);
      EXPECT_EQ(asInt(ModFoldAdaptor::fold(i64(a), i64(b), false)), modRef);
      // Max and min have no domain limit: the reference is a plain number, so declining on any
      // pair fails the test.
      EXPECT_EQ(asInt(MaxFoldAdaptor::fold(i64(a), i64(b), false)), std::max(a, b));
      EXPECT_EQ(asInt(MinFoldAdaptor::fold(i64(a), i64(b), false)), std::min(a, b));
    }
}

// The rounding-up division on every pair of 8-bit values, both signednesses.
TEST(ShapeFoldArithmetic, CeilDivisionExhaustiveAt8Bits) {
  for (int a = 0; a < 256; ++a)
    for (int b = 0; b < 256; ++b) {
      // The same two bit patterns serve both halves of the loop body; only the flag passed to the
      // fold says how they are read.
      APInt x(8, uint64_t(a)), y(8, uint64_t(b));
      std::optional<APInt> u = DivFoldAdaptor<true>::fold(x, y, true);
      if (b == 0) {
        EXPECT_FALSE(u);
      } else {
        ASSERT_TRUE(u);
        // The reference is computed in int, where the sum is at most 509. For 255 and 2 it is 256
        // / 2 = 128.
        EXPECT_EQ(u->getZExtValue(), uint64_t((a + b - 1) / b)) << a << "/" << b;
      }
      // The patterns are reread as signed values, so 249 becomes -7.
      int sa = int8_t(a), sb = int8_t(b);
      std::optional<APInt> s = DivFoldAdaptor<true>::fold(x, y, false);
      // The second case has the exact quotient 128, one above the signed 8-bit maximum.
      if (sb == 0 || (sa == -128 && sb == -1)) {
        EXPECT_FALSE(s) << sa << "/" << sb;
        continue;
      }
      ASSERT_TRUE(s) << sa << "/" << sb;
      // Rounding goes toward positive infinity, not away from zero: -7 / 2 is -3.5 and gives -3,
      // while 7 / 2 gives 4.
      int expected = int(std::ceil(double(sa) / double(sb)));
      // The zero-extended result passes through int8_t to recover its sign, so 253 is read as -3.
      EXPECT_EQ(int(int8_t(s->getZExtValue())), expected) << sa << "/" << sb;
    }
  // A width mismatch declines.
  EXPECT_FALSE(DivFoldAdaptor<true>::fold(APInt(8, 7), APInt(16, 2), false));
}

TEST(ShapeFoldArithmetic, Exp2AndLogarithms) {
  // Signed 64-bit shape values: 2^e for e in [0, 62]; 63 would set the sign bit.
  for (int64_t e = 0; e <= 62; ++e)
    EXPECT_EQ(asInt(Exp2FoldAdaptor::fold(i64(e), false)), int64_t(1) << e) << e;
  for (int64_t e : {int64_t(63), int64_t(64), int64_t(-1), kMin, kMax})
    EXPECT_FALSE(Exp2FoldAdaptor::fold(i64(e), false)) << e;
  // The unsigned path may use the top bit.
  std::optional<APInt> top = Exp2FoldAdaptor::fold(APInt(8, 7), true);
  ASSERT_TRUE(top);
  EXPECT_EQ(top->getZExtValue(), 128u);
  // 2^8 needs a ninth bit, so the exponent equal to the width is the first one refused.
  EXPECT_FALSE(Exp2FoldAdaptor::fold(APInt(8, 8), true));

  for (uint32_t v = 1; v < (1u << 16); ++v) {
    // The floor is the index of the highest set bit; the ceiling uses v - 1 so that exact powers
    // are not rounded up. For 5 they are 2 and 3, for 8 both are 3, and for 1 both are 0.
    int floorRef = std::bit_width(v) - 1;
    int ceilRef = std::bit_width(v - 1);
    EXPECT_EQ(asInt(Log2FloorFoldAdaptor::fold(i64(v), false)), floorRef) << v;
    EXPECT_EQ(asInt(Log2CeilFoldAdaptor::fold(i64(v), false)), ceilRef) << v;
  }
  // kMax is 2^63 - 1, so its logarithm lies just under 63 and the two roundings part.
  EXPECT_EQ(asInt(Log2FloorFoldAdaptor::fold(i64(kMax), false)), 62);
  EXPECT_EQ(asInt(Log2CeilFoldAdaptor::fold(i64(kMax), false)), 63);
  // Zero and negative values have no logarithm. Read as unsigned, kMin would be 2^63 and yield 63,
  // so this also checks that the sign is honoured.
  for (int64_t v : {int64_t(0), int64_t(-4), kMin}) {
    EXPECT_FALSE(Log2FloorFoldAdaptor::fold(i64(v), false)) << v;
    EXPECT_FALSE(Log2CeilFoldAdaptor::fold(i64(v), false)) << v;
  }
}

// Float entries: max/min keep the first operand on ties (so -0 vs +0) and
// take the second on NaN; mod agrees with fmod; shape division never folds.
TEST(ShapeFoldArithmetic, FloatEntries) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    double a, b;
  } cases[] = {{1.5, 2.5}, {2.5, 1.5}, {-0.0, 0.0}, {0.0, -0.0}, {nan, 1.0}, {1.0, nan}};
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.a << ", " << c.b);
    // A comparison with NaN is false, so the second operand is chosen: (nan, 1.0) gives 1.0 and
    // (1.0, nan) gives nan.
    double maxRef = (c.a >= c.b) ? c.a : c.b;
    double minRef = (c.a <= c.b) ? c.a : c.b;
    std::optional<APFloat> mx = MaxFoldAdaptor::fold(APFloat(c.a), APFloat(c.b));
    std::optional<APFloat> mn = MinFoldAdaptor::fold(APFloat(c.a), APFloat(c.b));
    ASSERT_TRUE(mx && mn);
    // Comparing bits tells -0 from +0 and lets a NaN match itself, which == would not do.
    EXPECT_TRUE(mx->bitwiseIsEqual(APFloat(maxRef)));
    EXPECT_TRUE(mn->bitwiseIsEqual(APFloat(minRef)));
  }
  std::optional<APFloat> m = ModFoldAdaptor::fold(APFloat(7.5), APFloat(2.0));
  ASSERT_TRUE(m);
  EXPECT_EQ(m->convertToDouble(), std::fmod(7.5, 2.0));
  EXPECT_FALSE(ModFoldAdaptor::fold(APFloat(1.0), APFloat(0.0)));
  EXPECT_FALSE(ShapeDivFoldAdaptor<true>::fold(APFloat(4.0), APFloat(2.0)));
  std::optional<APFloat> p = MulFoldAdaptor::fold(APFloat(0.1f), APFloat(3.0f));
  ASSERT_TRUE(p);
  EXPECT_EQ(p->convertToFloat(), 0.1f * 3.0f);
}

// Operations built through b are appended to the module body, so the module owns them and they
// live as long as the fixture.
struct ShapeOpsFixture : tosatest::OpFixture {
  ShapeOpsFixture()
      : module(ModuleOp::create(UnknownLoc::get(&ctx))), b(&ctx), loc(UnknownLoc::get(&ctx)) {
    b.setInsertionPointToEnd(module->getBody());
  }

  DenseIntElementsAttr indexValues(brenvo::ArrayRef<int64_t> values) {
    auto type = RankedTensorType::get({int64_t(values.size())}, b.getIndexType());
    return cast<DenseIntElementsAttr>(DenseElementsAttr::get(type, values));
  }
  // The rank of the shape type comes from the number of values, so type and constant agree; {1, 2}
  // gives rank 2.
  Value shape(brenvo::ArrayRef<int64_t> values) {
    return ConstShapeOp::create(b, loc, shapeType::get(&ctx, int(values.size())),
                                indexValues(values))
        .getOutput();
  }
  // The operand attributes are all null, so a fold gets no constants from here and must find them
  // through the operation. An empty result stands both for a failed fold and for one that succeeds
  // without producing a value.
  OpFoldResult foldOf(Operation *op) {
    brenvo::SmallVector<OpFoldResult, 1> results;
    std::vector<Attribute> operands(op->getNumOperands());
    if (failed(op->fold(operands, results)) || results.empty())
      return {};
    return results.front();
  }

  OwningOpRef<ModuleOp> module;
  OpBuilder b;
  Location loc;
};

TEST(ShapeOpsMaterialize, ChoosesTheOperationByTypeAndValue) {
  ShapeOpsFixture f;
  Dialect *tosa = f.ctx.getLoadedDialect("tosa");
  ASSERT_TRUE(tosa);
  auto i32x2 = RankedTensorType::get({2}, f.b.getI32Type());
  auto ints = DenseElementsAttr::get(i32x2, brenvo::ArrayRef<int32_t>({4, 5}));
  Operation *c = tosa->materializeConstant(f.b, ints, i32x2, f.loc);
  ASSERT_TRUE(c && isa<ConstOp>(c));
  EXPECT_EQ(Attribute(cast<ConstOp>(c).getValuesAttr()), Attribute(ints));
  EXPECT_EQ(c->getResult(0).getType(), Type(i32x2));

  // The same elements are materialised twice below: with a shape type they become a ConstShapeOp,
  // with their own tensor type a ConstOp.
  DenseIntElementsAttr idx = f.indexValues({2, 3});
  Type s2 = shapeType::get(&f.ctx, 2);
  Operation *s = tosa->materializeConstant(f.b, idx, s2, f.loc);
  ASSERT_TRUE(s && isa<ConstShapeOp>(s));
  EXPECT_EQ(s->getResult(0).getType(), s2);
  EXPECT_EQ(f.verifyMessage(s), "");
  Operation *t = tosa->materializeConstant(f.b, idx, idx.getType(), f.loc);
  EXPECT_TRUE(t && isa<ConstOp>(t));

  EXPECT_EQ(tosa->materializeConstant(f.b, f.b.getI32IntegerAttr(1), f.b.getI32Type(), f.loc),
            nullptr);

  // Float elements with a shape type: a tosa.const of that type, which fails to verify.
  auto floats = DenseElementsAttr::get(RankedTensorType::get({2}, f.b.getF32Type()), 1.0f);
  Operation *bad = tosa->materializeConstant(f.b, floats, s2, f.loc);
  ASSERT_TRUE(bad && isa<ConstOp>(bad));
  EXPECT_NE(f.verifyMessage(bad), "");
}

// Folds may run before verification: operands of unequal lengths, an axis
// past the rank and a tensor operand under the same-rank trait are refused
// without reading out of bounds.
TEST(ShapeOpsUnverified, FoldsAndTraitDeclineCleanly) {
  ShapeOpsFixture f;
  Value two = f.shape({1, 2});
  Value three = f.shape({1, 2, 3});
  Type s2 = shapeType::get(&f.ctx, 2);
  auto add = AddShapeOp::create(f.b, f.loc, s2, two, three);
  EXPECT_FALSE(f.foldOf(add.getOperation()));
  // The longer operand now comes first, so a loop bounded by either operand's length is exercised.
  auto mx = MaxShapeOp::create(f.b, f.loc, s2, three, two);
  EXPECT_FALSE(f.foldOf(mx.getOperation()));
  // With equal lengths the same kind of operation does fold, {1, 2} + {1, 2} = {2, 4}, which ties
  // the refusals above to the lengths.
  auto same = AddShapeOp::create(f.b, f.loc, s2, two, two);
  OpFoldResult folded = f.foldOf(same.getOperation());
  ASSERT_TRUE(folded);
  EXPECT_EQ(folded.dyn_cast<Attribute>(), Attribute(f.indexValues({2, 4})));

  Type tensor = RankedTensorType::get({2, 3}, f.b.getF32Type());
  Value t = IdentityOp::create(f.b, f.loc, tensor, IdentityOp::create(f.b, f.loc, tensor, two))
                .getOutput();
  Type s1 = shapeType::get(&f.ctx, 1);
  // Axis 2 is the first one past a rank-2 tensor. 4294967295 is -1 when read as a signed 32-bit
  // number, so a signed bounds check would let it through.
  for (uint32_t axis : {2u, 4294967295u})
    EXPECT_FALSE(f.foldOf(DimOp::create(f.b, f.loc, s1, t, axis).getOperation())) << axis;
  OpFoldResult dim = f.foldOf(DimOp::create(f.b, f.loc, s1, t, 1u).getOperation());
  EXPECT_EQ(dim.dyn_cast<Attribute>(), Attribute(f.indexValues({3})));

  auto mixed = SubShapeOp::create(f.b, f.loc, s2, two, t);
  // Earlier diagnostics are dropped so that the count below covers the trait check alone.
  f.messages.clear();
  EXPECT_TRUE(failed(OpTrait::tosa::verifyTosaShapeOperatorWithSameRanks(mixed.getOperation())));
  ASSERT_EQ(f.messages.size(), 1u);
  EXPECT_NE(f.messages[0].find("operands don't have matching ranks"), std::string::npos);
  // The tensor moves to the first operand here and to the result type in the next operation, so
  // each position is checked.
  auto tensorFirst = SubShapeOp::create(f.b, f.loc, s2, t, two);
  EXPECT_TRUE(
      failed(OpTrait::tosa::verifyTosaShapeOperatorWithSameRanks(tensorFirst.getOperation())));
  auto tensorResult = Exp2ShapeOp::create(f.b, f.loc, tensor, two);
  EXPECT_TRUE(
      failed(OpTrait::tosa::verifyTosaShapeOperatorWithSameRanks(tensorResult.getOperation())));
}

} // namespace
