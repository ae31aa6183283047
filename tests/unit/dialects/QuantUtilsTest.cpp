// The fake-quantization helpers (scale and zero point from a real range)
// and the expressed-to-quantized converter.

#include "DialectTestSupport.h"

#include "ozrel/Dialect/Quant/QuantUtils.h"
#include "ozrel/IR/BuiltinTypes.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

using namespace ozrel;
using namespace ozrel::quant;

namespace {

// Drives both the scalar and the per-axis form of fakeQuantAttrsToType, then feeds the resulting
// types to ExpressedToQuantizedConverter. Diagnostics arrive in `reported`, which the base fixture
// supplies: a conversion that fails must return a null type and leave exactly one entry there.
// Because the entries pile up across calls, the error tests clear the list before each row. The
// float types and the location are built once per test from the fixture's context, so types can be
// compared directly.
class QuantUtilsTest : public dialect_test::DialectTest {
protected:
  Type f32 = Float32Type::get(&ctx);
  Type f16 = Float16Type::get(&ctx);
  // Line and column differ, so the error tests would notice if the two were swapped or if the
  // diagnostic lost its location.
  Location loc = FileLineColLoc::get(&ctx, "q.ir", 3, 7);
};

TEST_F(QuantUtilsTest, ScaleAndNudgedZeroPoint) {
  struct Case {
    unsigned bits;
    bool isSigned, narrow;
    double rmin, rmax;
    // Expected, worked out by hand: the storage width and range, the scale
    // (range / steps) and the zero point (qmin - rmin / scale, rounded half
    // away from zero, clamped).
    unsigned width;
    // These need 64 bits because the unsigned 32-bit row reaches 4294967295, which does not fit in
    // int32_t.
    int64_t qmin, qmax;
    double scale;
    int64_t zeroPoint;
  };
  // The 2-bit narrow row shows all the steps: narrowing lifts qmin from 0 to 1, so 1 to 3 leaves
  // two steps, the scale is 2.0 / 2 = 1.0 and the zero point is 1 + 1.0 / 1.0 = 2. Storage widths
  // in the table are rounded up to 4, 8, 16 or 32, so 2 and 3 bits are held in i4 and 12 bits in
  // i16, while qmin and qmax still follow the requested bit count.
  const Case cases[] = {
      {8, false, false, -1.0, 1.0, 8, 0, 255, 2.0 / 255.0, 128},  // 127.5 rounds up
      {8, true, false, -1.0, 1.0, 8, -128, 127, 2.0 / 255.0, -1}, // -0.5 rounds away
      {8, true, true, -1.0, 1.0, 8, -127, 127, 1.0 / 127.0, 0},   // symmetric
      {8, false, false, 0.5, 2.0, 8, 0, 255, 2.0 / 255.0, 0},     // widened to [0, 2]
      {8, false, false, -3.0, -1.0, 8, 0, 255, 3.0 / 255.0, 255}, // widened to [-3, 0]
      {8, true, false, 0.0, 0.0, 8, -128, 127, 1.0, -128},        // nothing but zero
      {4, false, false, 0.0, 15.0, 4, 0, 15, 1.0, 0},
      {3, true, false, -4.0, 3.0, 4, -4, 3, 1.0, 0},                  // 3 bits in i4
      {12, false, false, -1.0, 3.0, 16, 0, 4095, 4.0 / 4095.0, 1024}, // 1023.75
      {16, true, false, -1.0, 1.0, 16, -32768, 32767, 2.0 / 65535.0, -1},
      {32, false, false, 0.0, 1.0, 32, 0, 4294967295LL, 1.0 / 4294967295.0, 0},
      {2, false, true, -1.0, 1.0, 4, 1, 3, 1.0, 2}, // two steps
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.bits) + " bits [" + std::to_string(c.rmin) + ", " +
                 std::to_string(c.rmax) + "]" + (c.isSigned ? " signed" : "") +
                 (c.narrow ? " narrow" : ""));
    UniformQuantizedType q =
        fakeQuantAttrsToType(loc, c.bits, c.rmin, c.rmax, c.narrow, f32, c.isSigned);
    // A null type must stop the test here, as the checks below call methods on it. The first
    // diagnostic is added to explain the failure, and the empty() test keeps front() from being
    // called on an empty list.
    ASSERT_TRUE(q) << (reported.empty() ? "" : reported.front().message);
    EXPECT_EQ(q.isSigned(), c.isSigned);
    EXPECT_EQ(q.getStorageType(), IntegerType::get(&ctx, c.width));
    EXPECT_EQ(q.getStorageTypeMin(), c.qmin);
    EXPECT_EQ(q.getStorageTypeMax(), c.qmax);
    EXPECT_EQ(q.getExpressedType(), f32);
    // EXPECT_DOUBLE_EQ tolerates a few units in the last place, so the helper may divide in a
    // different order from the table.
    EXPECT_DOUBLE_EQ(q.getScale(), c.scale);
    EXPECT_EQ(q.getZeroPoint(), c.zeroPoint);
  }
  // Checked after the loop, so one stray diagnostic from any successful row fails the test.
  EXPECT_TRUE(reported.empty());
}

TEST_F(QuantUtilsTest, ScalarErrorsAreReportedAtTheLocation) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    unsigned bits;
    double rmin, rmax;
    Type expressed;
    // Only the start of the message. The range rows stop before the numbers, so they do not depend
    // on how a double, a NaN or an infinity is printed.
    const char *message;
  };
  // 1 and 33 sit just outside the two ends of the accepted 2 to 32. The NaN row expects the
  // "finite" message, not the "empty" one.
  const Case cases[] = {
      {1, -1.0, 1.0, f32, "unsupported fake-quant bit width: 1 (expected 2 to 32)"},
      {33, -1.0, 1.0, f32, "unsupported fake-quant bit width: 33 (expected 2 to 32)"},
      {8, 2.0, 1.0, f32, "fake-quant range is empty: min "},
      {8, nan, 1.0, f32, "fake-quant range must be finite: "},
      {8, -1.0, std::numeric_limits<double>::infinity(), f32, "fake-quant range must be finite: "},
      {8, -1.0, 1.0, IntegerType::get(&ctx, 32),
       "expressed type must be a floating-point type, but got i32"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.message);
    // Without this the second row would find two entries and fail the size check below.
    reported.clear();
    EXPECT_FALSE(fakeQuantAttrsToType(loc, c.bits, c.rmin, c.rmax, false, c.expressed, true));
    ASSERT_EQ(reported.size(), 1u);
    // rfind with position 0 can match only at the very start, which makes this a "starts with"
    // test.
    EXPECT_EQ(reported[0].message.rfind(c.message, 0), 0u) << reported[0].message;
    EXPECT_EQ(reported[0].line, 3u);
    EXPECT_EQ(reported[0].column, 7u);
  }
}

TEST_F(QuantUtilsTest, PerAxisComputesEachChannel) {
  // With narrow signed 8-bit storage there are 254 steps, so channel 0 gets 2 / 254 = 1 / 127 and
  // channel 1 gets 4 / 254 = 2 / 127. Channel 2 holds nothing but zero and takes the fallback
  // scale 1.0.
  std::vector<double> mins = {-1.0, -2.0, 0.0};
  std::vector<double> maxs = {1.0, 2.0, 0.0};
  UniformQuantizedPerAxisType q =
      fakeQuantAttrsToType(loc, 8, /*quantizedDimension=*/1, mins, maxs, /*narrowRange=*/true, f16,
                           /*isSigned=*/true);
  ASSERT_TRUE(q);
  EXPECT_EQ(q.getQuantizedDimension(), 1);
  EXPECT_EQ(q.getStorageTypeMin(), -127);
  EXPECT_EQ(q.getStorageTypeMax(), 127);
  EXPECT_EQ(q.getExpressedType(), f16);
  ASSERT_EQ(q.getScales().size(), 3u);
  EXPECT_DOUBLE_EQ(q.getScales()[0], 1.0 / 127.0);
  EXPECT_DOUBLE_EQ(q.getScales()[1], 2.0 / 127.0);
  EXPECT_DOUBLE_EQ(q.getScales()[2], 1.0);
  // The symmetric channels centre on 0, while the all-zero channel puts its zero point at qmin,
  // which narrowing has moved from -128 to -127.
  EXPECT_EQ(q.getZeroPoints().vec(), (std::vector<int64_t>{0, 0, -127}));
  // The printed form leaves out a zero point of 0 and writes others after a colon, as in 1.0:-127.
  // The 1 after f16 is the quantized dimension.
  EXPECT_EQ(str(q), "!quant.uniform<i8<-127:127>:f16:1, {0.007874015748031496, "
                    "0.015748031496062992, 1.0:-127}>");
}

TEST_F(QuantUtilsTest, PerAxisErrors) {
  struct Case {
    std::vector<double> mins, maxs;
    int32_t dim;
    const char *message;
  };
  // Two empty lists agree in size, so that row gets past the size comparison and is refused for
  // having no scale. In the third row only the second channel is bad, and that alone must reject
  // the whole type.
  const Case cases[] = {
      {{-1.0, -1.0},
       {1.0},
       0,
       "fake-quant per-axis ranges differ in size: 2 minimums and 1 maximums"},
      {{}, {}, 0, "expected at least one scale"},
      {{-1.0, 2.0}, {1.0, 1.0}, 0, "fake-quant range is empty: min "},
      {{-1.0}, {1.0}, -2, "illegal quantized dimension: -2"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.message);
    reported.clear();
    EXPECT_FALSE(fakeQuantAttrsToType(loc, 8, c.dim, c.mins, c.maxs, false, f32, false));
    ASSERT_EQ(reported.size(), 1u);
    EXPECT_EQ(reported[0].message.rfind(c.message, 0), 0u) << reported[0].message;
    EXPECT_EQ(reported[0].line, 3u);
  }
}

TEST_F(QuantUtilsTest, ExpressedToQuantizedConverter) {
  // The two types differ only in the float type they express, which is what lets the mismatch
  // check below isolate that one condition.
  UniformQuantizedType q32 = fakeQuantAttrsToType(loc, 8, -1.0, 1.0, false, f32, true);
  UniformQuantizedType q16 = fakeQuantAttrsToType(loc, 8, -1.0, 1.0, false, f16, true);
  ASSERT_TRUE(q32 && q16);

  auto scalar = ExpressedToQuantizedConverter::forInputType(f32);
  ASSERT_TRUE(scalar);
  EXPECT_EQ(scalar.expressedType, f32);
  EXPECT_EQ(scalar.convert(q32), q32);
  EXPECT_FALSE(scalar.convert(q16)); // expresses another float type

  Type ranked = RankedTensorType::get({2, ShapedType::kDynamic}, f32);
  auto tensor = ExpressedToQuantizedConverter::forInputType(ranked);
  ASSERT_TRUE(tensor);
  EXPECT_EQ(tensor.inputType, ranked);
  EXPECT_EQ(tensor.expressedType, f32);
  // The shape is carried over, dynamic dimension included, and only the element type is replaced.
  EXPECT_EQ(tensor.convert(q32), RankedTensorType::get({2, ShapedType::kDynamic}, q32));

  auto unranked = ExpressedToQuantizedConverter::forInputType(UnrankedTensorType::get(f16));
  EXPECT_EQ(unranked.convert(q16), UnrankedTensorType::get(q16));

  // Nothing with non-float elements, and no vectors (they cannot hold quantized elements).
  for (Type input : {Type(IntegerType::get(&ctx, 8)),
                     Type(RankedTensorType::get({2}, IntegerType::get(&ctx, 8))),
                     Type(VectorType::get({4}, f32)), Type()}) {
    // A refused input, even a null type, still gives a converter object. It tests false, and
    // calling convert on it must give a null type.
    auto converter = ExpressedToQuantizedConverter::forInputType(input);
    EXPECT_FALSE(converter);
    EXPECT_FALSE(converter.convert(q32));
  }
}

} // namespace
