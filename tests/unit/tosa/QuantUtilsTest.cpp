// Quantization utilities. computeMultiplierAndShift is checked against an
// exact computation on the double's bits with 128-bit integers.

#include "SupportTestEnv.h"

#include "ozrel/Dialect/Quant/QuantTypes.h"
#include "tosa/QuantUtils.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <random>

using namespace ozrel;
using tosatest::SupportEnv;

namespace {

// The expected result of one conversion. The multiplier and shift still hold meaningful values
// when ok is false, so the tests compare all three fields.
struct Fixed {
  int multiplier, shift;
  bool ok;
};

/// The reference: for a positive finite scale = M * 2^E (M an integer), the
/// multiplier is the width-bit integer nearest scale * 2^shift (ties away
/// from zero) with the shift that puts it in [2^(w-2), 2^(w-1)), all in exact
/// integer arithmetic.
Fixed referenceFixed(double scale, int width) {
  // Zero has no leading bit to normalise on. Passed through the steps below it would end with the
  // clamped shift 62, while the expected shift is width - 1.
  if (scale == 0.0)
    return {0, width - 1, true};
  uint64_t bits = std::bit_cast<uint64_t>(scale);
  int biased = static_cast<int>((bits >> 52) & 0x7FF);
  uint64_t m = bits & ((uint64_t(1) << 52) - 1);
  int E;
  // A subnormal has no implicit leading one and a fixed exponent. A normal number gets bit 52 put
  // back, and the bias 1023 plus the 52 fraction bits give 1075, so 1.0 becomes 2^52 * 2^-52.
  if (biased == 0) {
    E = -1074;
  } else {
    m |= uint64_t(1) << 52;
    E = biased - 1075;
  }
  int bitLength = 64 - std::countl_zero(m);
  // scale lies in [2^(e-1), 2^e).
  int e = bitLength + E;
  // For 1.0 at width 32, e is 1 and the shift is 30; k is then -22, and 2^52 shifted right by 22
  // gives 2^30.
  int shift = (width - 1) - e;
  // value = m * 2^(E + shift), in [2^(w-2), 2^(w-1)); round it half up.
  int k = E + shift;
  __int128 q;
  // k equals width - 1 - bitLength, so only subnormals with few significant bits shift left. In
  // the other branch k is at most -1, which keeps the shift count for half from going negative.
  if (k >= 0) {
    q = static_cast<__int128>(m) << k;
  } else {
    __int128 half = static_cast<__int128>(1) << (-k - 1);
    q = (static_cast<__int128>(m) + half) >> (-k);
  }
  // Rounding can carry into bit width - 1, which a signed width-bit integer cannot hold. At width
  // 32, 1 - 2^-33 scales to 2^31 - 0.25 and rounds to 2^31; halving it is exact and lowers the
  // shift from 31 to 30.
  if (q == (static_cast<__int128>(1) << (width - 1))) {
    q >>= 1;
    shift -= 1;
  }
  int64_t multiplier = static_cast<int64_t>(q);
  // Shifts stop at 62, and the multiplier gives up the excess bits by truncation. 2^-40 starts
  // with shift 70, so 2^30 loses 8 bits and becomes 4194304.
  if (shift >= 63) {
    int excess = shift - 62;
    // The multiplier is below 2^31, so 31 places already clear it. The cap also keeps the count
    // below 64, beyond which shifting an int64_t is undefined; the smallest subnormal has an
    // excess of 1042 at width 32.
    multiplier >>= (excess < 31 ? excess : 31);
    shift = 62;
  }
  return {static_cast<int>(multiplier), shift, shift >= 2};
}

TEST(QuantUtilsTest, MultiplierAndShiftBoundaryCases) {
  // These expectations are literals, so they also hold the function to account where
  // referenceFixed might share a mistake with it.
  struct Case {
    double scale;
    int width, multiplier, shift;
    bool ok;
  } cases[] = {
      {1.0, 32, 1073741824, 30, true},
      {1.0, 16, 16384, 14, true},
      {0.5, 32, 1073741824, 31, true},
      {0.75, 16, 24576, 15, true},
      {0.0, 32, 0, 31, true},
      {std::ldexp(1.0, -40), 32, 4194304, 62, true},
      {std::ldexp(1.0, -100), 32, 0, 62, true},
      {1.0 - std::ldexp(1.0, -33), 32, 1073741824, 30, true},
      {536870912.0, 32, 1073741824, 1, false},
      {0.1, 32, 1717986918, 34, true},
  };
  for (const Case &c : cases) {
    int multiplier = -7, shift = -7;
    bool ok = tosa::computeMultiplierAndShift(c.scale, multiplier, shift, c.width);
    // A shift below 2 makes the call return false, yet the outputs are still written: 2^29 yields
    // 2^30 with shift 1.
    EXPECT_EQ(ok, c.ok) << c.scale;
    EXPECT_EQ(multiplier, c.multiplier) << c.scale << " width " << c.width;
    EXPECT_EQ(shift, c.shift) << c.scale << " width " << c.width;
  }
  // The scale is acceptable, so the width alone causes the failure. Here the outputs must keep
  // their initial -7, unlike the failure for a shift that is too small.
  for (int width : {0, 8, 31, 64}) {
    int multiplier = -7, shift = -7;
    EXPECT_FALSE(tosa::computeMultiplierAndShift(0.5, multiplier, shift, width));
    EXPECT_EQ(multiplier, -7);
    EXPECT_EQ(shift, -7);
  }
}

TEST(QuantUtilsTest, MultiplierAndShiftMatchExactComputation) {
  std::mt19937_64 rng(2024);
  // The range runs past both limits for both widths: at width 32 the clamp starts just below 2^-32
  // and failure at about 2^29, at width 16 just below 2^-48 and at about 2^13.
  std::uniform_real_distribution<double> exponent(-70.0, 34.0);
  std::vector<double> scales;
  for (int i = 0; i < 20000; ++i)
    scales.push_back(std::exp2(exponent(rng)));
  // Mantissas next to the rounding boundaries and ties.
  for (int p = -64; p <= 31; ++p) {
    double base = std::ldexp(1.0, p);
    scales.push_back(base);
    // The neighbour below a power of two rounds up and carries, while the one above rounds back
    // down to the power itself.
    scales.push_back(std::nextafter(base, 0.0));
    scales.push_back(std::nextafter(base, INFINITY));
    // An exact tie at width 32: the scaled value is 2^31 - 0.5, which must round away from zero
    // and then carry. The next line does the same for width 16.
    scales.push_back(base * (1.0 - std::ldexp(1.0, -32)));
    scales.push_back(base * (1.0 - std::ldexp(1.0, -16)));
    scales.push_back(base * (1.0 + std::ldexp(1.0, -31)));
    scales.push_back(base * (1.0 + std::ldexp(1.0, -15)));
  }
  // The smallest subnormal takes the left-shift branch of the reference, and the largest double
  // drives the shift far below zero.
  scales.push_back(std::numeric_limits<double>::denorm_min());
  scales.push_back(std::numeric_limits<double>::min());
  scales.push_back(std::numeric_limits<double>::max());
  for (double scale : scales) {
    for (int width : {32, 16}) {
      Fixed want = referenceFixed(scale, width);
      int multiplier = 0, shift = 0;
      bool ok = tosa::computeMultiplierAndShift(scale, multiplier, shift, width);
      ASSERT_EQ(multiplier, want.multiplier) << scale << " width " << width;
      ASSERT_EQ(shift, want.shift) << scale << " width " << width;
      ASSERT_EQ(ok, want.ok) << scale << " width " << width;
      // A clamped multiplier may lie below the normal range or be zero, so the bounds are checked
      // only for shifts under 62.
      if (shift < 62 && scale > 0) {
        int lo = width == 32 ? (1 << 30) : (1 << 14);
        int64_t hi = width == 32 ? INT32_MAX : (1 << 15) - 1;
        EXPECT_GE(multiplier, lo);
        EXPECT_LE(multiplier, hi);
      }
    }
  }
}

TEST(QuantUtilsTest, ZeroPointAttributes) {
  SupportEnv env;
  OpBuilder &b = env.builder;
  Value qIn = env.opaque("tensor<2x!quant.uniform<i8:f32, 0.5:-3>>");
  Value qOut = env.opaque("tensor<2x!quant.uniform<i8:f32, 0.25:7>>");
  Value qPerAxis = env.opaque("tensor<2x!quant.uniform<i8:f32:0, {0.5:4, 0.25:5}>>");
  Value fIn = env.opaque("tensor<2xf32>");

  auto conv = tosa::buildConvOpQuantizationAttr(b, qIn, fIn);
  ASSERT_TRUE(conv);
  EXPECT_EQ(conv.getInputZp(), -3);
  EXPECT_EQ(conv.getWeightZp(), 0);
  // A per-axis weight contributes the zero point of its first channel, 4 here and not 5.
  conv = tosa::buildConvOpQuantizationAttr(b, qIn, qPerAxis);
  ASSERT_TRUE(conv);
  EXPECT_EQ(conv.getWeightZp(), 4);
  conv = tosa::buildConvOpQuantizationAttr(b, qIn, qOut);
  ASSERT_TRUE(conv);
  EXPECT_EQ(conv.getWeightZp(), 7);
  // A float weight counts as zero point 0, but a float input yields no attribute at all.
  EXPECT_FALSE(tosa::buildConvOpQuantizationAttr(b, fIn, qIn));

  auto matmul = tosa::buildMatMulOpQuantizationAttr(b, qIn, qOut);
  ASSERT_TRUE(matmul);
  EXPECT_EQ(matmul.getAZp(), -3);
  EXPECT_EQ(matmul.getBZp(), 7);
  EXPECT_FALSE(tosa::buildMatMulOpQuantizationAttr(b, fIn, fIn));
  // Unlike the convolution, matmul needs both operands quantized.
  EXPECT_FALSE(tosa::buildMatMulOpQuantizationAttr(b, qIn, fIn));

  auto unary = tosa::buildUnaryOpQuantizationAttr(b, qIn, qOut.getType());
  ASSERT_TRUE(unary);
  EXPECT_EQ(unary.getInputZp(), -3);
  EXPECT_EQ(unary.getOutputZp(), 7);
  EXPECT_FALSE(tosa::buildUnaryOpQuantizationAttr(b, fIn, qOut.getType()));

  auto pad = tosa::buildPadOpQuantizationAttr(b, qIn);
  ASSERT_TRUE(pad);
  EXPECT_EQ(pad.getInputZp(), -3);
  EXPECT_FALSE(tosa::buildPadOpQuantizationAttr(b, fIn));
  EXPECT_FALSE(tosa::buildPadOpQuantizationAttr(b, env.opaque("f32")));
}

TEST(QuantUtilsTest, ZeroPointConstants) {
  SupportEnv env;
  // Returns the constant's payload as a plain Attribute. Comparing it with a parsed attribute
  // checks the element type and shape along with the value.
  auto values = [](Value v) {
    auto op = v.getDefiningOp<tosa::ConstOp>();
    EXPECT_TRUE(op);
    return Attribute(op.getValuesAttr());
  };
  auto [fInZp, fWZp] = tosa::createZPsAsConst(env.builder, env.opaque("tensor<2xf32>"),
                                              env.opaque("tensor<2xf32>"));
  ASSERT_TRUE(fInZp && fWZp);
  EXPECT_EQ(values(fInZp), env.attr("dense<0.0> : tensor<1xf32>"));
  EXPECT_EQ(values(fWZp), env.attr("dense<0.0> : tensor<1xf32>"));

  auto [qInZp, qWZp] =
      tosa::createZPsAsConst(env.builder, env.opaque("tensor<2x!quant.uniform<i8:f32, 0.5:-3>>"),
                             env.opaque("tensor<2x!quant.uniform<u8:f32, 0.5:200>>"));
  ASSERT_TRUE(qInZp && qWZp);
  EXPECT_EQ(values(qInZp), env.attr("dense<-3> : tensor<1xi8>"));
  // 200 does not fit in a signed i8, so the constant has to keep the unsigned storage type.
  EXPECT_EQ(values(qWZp), env.attr("dense<200> : tensor<1xui8>"));

  // A plain integer tensor is neither float nor quantized, and one such operand leaves both
  // results null even though the other is float.
  auto [none1, none2] = tosa::createZPsAsConst(env.builder, env.opaque("tensor<2xi8>"),
                                               env.opaque("tensor<2xf32>"));
  EXPECT_FALSE(none1);
  EXPECT_FALSE(none2);
}

TEST(QuantUtilsTest, ConvResultType) {
  SupportEnv env;
  // Only an i16 input with an i8 weight widens the accumulator to i48; i16 with i16 stays at i32.
  // The shape comes from the float result type passed in.
  struct Case {
    const char *input, *weight, *want;
  } cases[] = {
      {"tensor<1x!quant.uniform<i16:f32, 0.5>>", "tensor<1x!quant.uniform<i8:f32, 0.5>>",
       "tensor<1x2xi48>"},
      {"tensor<1x!quant.uniform<i8:f32, 0.5>>", "tensor<1x!quant.uniform<i8:f32, 0.5>>",
       "tensor<1x2xi32>"},
      {"tensor<1x!quant.uniform<i16:f32, 0.5>>", "tensor<1x!quant.uniform<i16:f32, 0.5>>",
       "tensor<1x2xi32>"},
  };
  for (const Case &c : cases) {
    Type got = tosa::buildConvOpResultTypeInfo(env.builder, env.type("tensor<1x2xf32>"),
                                               env.opaque(c.input), env.opaque(c.weight));
    EXPECT_EQ(got, env.type(c.want)) << c.input;
  }
}

TEST(QuantUtilsTest, QuantizedTypeFromMinMax) {
  SupportEnv env;
  OpBuilder &b = env.builder;
  IntegerAttr bits = b.getIntegerAttr(b.getIntegerType(32), 8);
  BoolAttr narrow = b.getBoolAttr(false);
  Type input = env.type("tensor<2x3x3xf32>");
  Attribute fmin = b.getFloatAttr(b.getF32Type(), -1.0);
  Attribute fmax = b.getFloatAttr(b.getF32Type(), 1.0);
  Attribute dmin = env.attr("dense<[-1.0, -2.0, -3.0]> : tensor<3xf32>");
  Attribute dmax = env.attr("dense<[1.0, 2.0, 3.0]> : tensor<3xf32>");

  Type scalar = tosa::buildQTypeFromMinMax(b, input, fmin, fmax, bits, 0, true, narrow);
  ASSERT_TRUE(scalar);
  auto scalarElem = brenvo::dyn_cast<quant::UniformQuantizedType>(
      brenvo::cast<ShapedType>(scalar).getElementType());
  ASSERT_TRUE(scalarElem);
  EXPECT_EQ(brenvo::cast<ShapedType>(scalar).getShape(), brenvo::cast<ShapedType>(input).getShape());

  // Both bounds must have the same form, so a single float minimum with a dense maximum gives
  // null.
  EXPECT_FALSE(tosa::buildQTypeFromMinMax(b, input, fmin, dmax, bits, 0, true, narrow));
  // The input has rank 3, so dimension 3 is one past the last valid index.
  EXPECT_FALSE(tosa::buildQTypeFromMinMax(b, input, dmin, dmax, bits, 3, true, narrow));
  EXPECT_FALSE(tosa::buildQTypeFromMinMax(b, input, dmin,
                                          env.attr("dense<[1.0, 2.0]> : tensor<2xf32>"), bits, 0,
                                          true, narrow));

  Type perAxis = tosa::buildQTypeFromMinMax(b, input, dmin, dmax, bits, 0, true, narrow);
  ASSERT_TRUE(perAxis);
  auto perAxisElem = brenvo::dyn_cast<quant::UniformQuantizedPerAxisType>(
      brenvo::cast<ShapedType>(perAxis).getElementType());
  ASSERT_TRUE(perAxisElem);
  // Each min and max pair produces one scale.
  EXPECT_EQ(perAxisElem.getScales().size(), 3u);
  EXPECT_EQ(perAxisElem.getQuantizedDimension(), 0);

  TypeAttr wrapped = tosa::buildQTypeAttrFromMinMax(b, input, dmin, dmax, bits, 0, true, narrow);
  ASSERT_TRUE(wrapped);
  // The attribute form wraps the type that the plain form builds, and returns null where that form
  // would fail.
  EXPECT_EQ(wrapped.getValue(), perAxis);
  EXPECT_FALSE(tosa::buildQTypeAttrFromMinMax(b, input, fmin, dmax, bits, 0, true, narrow));
}

} // namespace
