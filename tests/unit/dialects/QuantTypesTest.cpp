// Quantized types: construction and queries, the checks on their
// parameters, their text in both directions, and the element-type helpers.

#include "DialectTestSupport.h"

#include "ozrel/Dialect/Quant/QuantTypes.h"
#include "ozrel/IR/BuiltinTypes.h"
#include "ozrel/Parser/Parser.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

using namespace ozrel;
using namespace ozrel::quant;

namespace {

// Holds the storage and expressed types the tests share. They are made from the context of the
// base fixture, which is constructed first.
class QuantTypesTest : public dialect_test::DialectTest {
protected:
  IntegerType i8 = IntegerType::get(&ctx, 8);
  IntegerType i16 = IntegerType::get(&ctx, 16);
  Type f32 = Float32Type::get(&ctx);
  Type f16 = Float16Type::get(&ctx);

  // Runs `make`, which must fail, and returns the first message it reported. The old records are
  // cleared first so that an earlier row cannot supply the message. With no diagnostic the result
  // is empty, which matches none of the expected prefixes. The emitter is passed by reference and
  // is valid just during the call.
  std::string checkedMessage(function_ref<Type(function_ref<InFlightDiagnostic()>)> make) {
    reported.clear();
    Type type = make([&] { return emitError(UnknownLoc::get(&ctx)); });
    EXPECT_FALSE(type);
    return reported.empty() ? std::string() : reported.front().message;
  }
};

TEST_F(QuantTypesTest, UniformQueriesAndUniquing) {
  auto q = UniformQuantizedType::get(QuantizationFlags::Signed, i8, f32, 0.5, -3, -128, 127);
  EXPECT_TRUE(isa<QuantizedType>(q));
  EXPECT_FALSE(isa<UniformQuantizedPerAxisType>(q));
  EXPECT_FALSE(isa<QuantizedType>(f32));
  EXPECT_TRUE(q.isSigned());
  // The signed flag has the value 1, which is why later calls pass a plain 1 or 0 for the flags.
  EXPECT_EQ(q.getFlags(), 1u);
  EXPECT_EQ(q.getStorageType(), i8);
  EXPECT_EQ(q.getStorageTypeIntegralWidth(), 8u);
  EXPECT_EQ(q.getStorageTypeMin(), -128);
  EXPECT_EQ(q.getStorageTypeMax(), 127);
  // Bounds count as present just when they differ from the default range of the storage type. -128
  // to 127 is the full signed 8-bit range, so there are none here, while the narrow type below
  // starts at -127 and has them.
  EXPECT_FALSE(q.hasStorageTypeBounds());
  EXPECT_EQ(q.getExpressedType(), f32);
  EXPECT_EQ(q.getScale(), 0.5);
  EXPECT_EQ(q.getZeroPoint(), -3);

  // Equal parameters give the same type; any difference gives another.
  EXPECT_EQ(q, UniformQuantizedType::get(1, i8, f32, 0.5, -3, -128, 127));
  // Each of the next types changes one parameter of q: the scale, the zero point, the expressed
  // type and then the storage minimum. Any parameter left out of the uniquing key would make a
  // pair equal.
  EXPECT_NE(q, UniformQuantizedType::get(1, i8, f32, 0.25, -3, -128, 127));
  EXPECT_NE(q, UniformQuantizedType::get(1, i8, f32, 0.5, -2, -128, 127));
  EXPECT_NE(q, UniformQuantizedType::get(1, i8, f16, 0.5, -3, -128, 127));
  auto narrow = UniformQuantizedType::get(1, i8, f32, 0.5, -3, -127, 127);
  EXPECT_NE(q, narrow);
  EXPECT_TRUE(narrow.hasStorageTypeBounds());

  // Unsigned storage: the same i8, other flags and a range of its own.
  auto u = UniformQuantizedType::get(0, i8, f32, 0.5, 3, 0, 255);
  EXPECT_FALSE(u.isSigned());
  // The storage type stays signless, and the flags alone say how its bits are read. That makes 0
  // to 255 the default range here, so again no bounds are present.
  EXPECT_EQ(u.getStorageType(), i8);
  EXPECT_FALSE(u.hasStorageTypeBounds());

  // Viewed through the base class, the queries agree.
  QuantizedType base = q;
  // The base class holds a view of the same type, so shared queries need no cast back to the
  // uniform type.
  EXPECT_EQ(base.getStorageTypeIntegralWidth(), 8u);
  EXPECT_EQ(base.getExpressedType(), f32);
}

TEST_F(QuantTypesTest, PerAxisQueriesAndUniquing) {
  double scales[] = {0.5, 0.25};
  int64_t zeroPoints[] = {3, 4};
  // The quantized dimension, 1, stands before the storage range 0 to 255. Each scale belongs to
  // the zero point at the same index: 0.5 with 3 and 0.25 with 4.
  auto q = UniformQuantizedPerAxisType::get(0, i8, f32, scales, zeroPoints, 1, 0, 255);
  EXPECT_TRUE(isa<QuantizedType>(q));
  EXPECT_FALSE(isa<UniformQuantizedType>(q));
  EXPECT_EQ(q.getScales().vec(), (std::vector<double>{0.5, 0.25}));
  EXPECT_EQ(q.getZeroPoints().vec(), (std::vector<int64_t>{3, 4}));
  EXPECT_EQ(q.getQuantizedDimension(), 1);
  EXPECT_FALSE(q.isSigned());

  // The parameters are copied: changing the caller's arrays changes nothing.
  scales[0] = 8.0;
  EXPECT_EQ(q.getScales()[0], 0.5);
  double sameScales[] = {0.5, 0.25};
  // A separate array with the original numbers gives the same type, so uniquing compares the
  // contents and not the addresses.
  EXPECT_EQ(q, UniformQuantizedPerAxisType::get(0, i8, f32, sameScales, zeroPoints, 1, 0, 255));
  // The dimension alone differs here, 0 instead of 1, and in the last check just the second scale
  // does. Both must give another type.
  EXPECT_NE(q, UniformQuantizedPerAxisType::get(0, i8, f32, sameScales, zeroPoints, 0, 0, 255));
  double otherScales[] = {0.5, 0.125};
  EXPECT_NE(q, UniformQuantizedPerAxisType::get(0, i8, f32, otherScales, zeroPoints, 1, 0, 255));
}

TEST_F(QuantTypesTest, DefaultStorageRanges) {
  struct Case {
    bool isSigned;
    unsigned width;
    int64_t min, max;
  };
  // For width w the signed range is -2^(w-1) to 2^(w-1)-1 and the unsigned one 0 to 2^w-1: 12 bits
  // give -2048 to 2047. One signed bit holds -1 and 0. The unsigned 32-bit maximum does not fit in
  // int32_t, so the bounds are 64-bit.
  const Case cases[] = {
      {true, 1, -1, 0},
      {false, 1, 0, 1},
      {true, 4, -8, 7},
      {false, 4, 0, 15},
      {true, 8, -128, 127},
      {false, 8, 0, 255},
      {true, 12, -2048, 2047},
      {false, 16, 0, 65535},
      {true, 32, INT32_MIN, INT32_MAX},
      {false, 32, 0, 4294967295LL},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + (c.isSigned ? " signed" : " unsigned"));
    EXPECT_EQ(QuantizedType::getDefaultMinimumForInteger(c.isSigned, c.width), c.min);
    EXPECT_EQ(QuantizedType::getDefaultMaximumForInteger(c.isSigned, c.width), c.max);
  }
}

TEST_F(QuantTypesTest, InvalidUniformParameters) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char *what;
    unsigned flags;
    Type storage, expressed;
    double scale;
    int64_t zeroPoint, min, max;
    const char *message;
  };
  // Rows break one parameter and keep the rest plausible, so the message shows which check fired.
  // In the min above max row the zero point 0 also lies outside 5 to 4, so the range must be
  // checked before the zero point. In the last row -128 fits i8 but not the narrowed range from
  // -127.
  const Case cases[] = {
      {"signed storage type", 1, IntegerType::get(&ctx, 8, IntegerType::Signed), f32, 1.0, 0, -128,
       127, "storage type must be a signless integer type, but got si8"},
      {"float storage", 1, f16, f32, 1.0, 0, -128, 127,
       "storage type must be a signless integer type, but got f16"},
      {"too wide", 1, IntegerType::get(&ctx, 33), f32, 1.0, 0, -128, 127,
       "illegal storage type size: 33"},
      {"below the range", 1, i8, f32, 1.0, 0, -129, 127,
       "illegal storage min and storage max: (-129:127)"},
      {"unsigned max", 0, i8, f32, 1.0, 0, 0, 256, "illegal storage min and storage max: (0:256)"},
      {"min above max", 1, i8, f32, 1.0, 0, 5, 4, "illegal storage min and storage max: (5:4)"},
      {"integer expressed", 1, i8, i16, 1.0, 0, -128, 127,
       "expressed type must be a floating-point type, but got i16"},
      {"null expressed", 1, i8, Type(), 1.0, 0, -128, 127,
       "expressed type must be a floating-point type"},
      {"zero scale", 1, i8, f32, 0.0, 0, -128, 127, "illegal scale: "},
      {"negative scale", 1, i8, f32, -0.5, 0, -128, 127, "illegal scale: "},
      {"infinite scale", 1, i8, f32, inf, 0, -128, 127, "illegal scale: "},
      {"NaN scale", 1, i8, f32, nan, 0, -128, 127, "illegal scale: "},
      {"zero point above", 1, i8, f32, 1.0, 128, -128, 127,
       "illegal zero point: 128 is outside the storage range (-128:127)"},
      {"zero point below narrow range", 1, i8, f32, 1.0, -128, -127, 127,
       "illegal zero point: -128 is outside the storage range (-127:127)"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    std::string message = checkedMessage([&](function_ref<InFlightDiagnostic()> emit) -> Type {
      return UniformQuantizedType::getChecked(emit, c.flags, c.storage, c.expressed, c.scale,
                                              c.zeroPoint, c.min, c.max);
    });
    // rfind from position 0 can match just at the start, so this tests for a prefix. The scale
    // rows use that to leave open how the number is printed.
    EXPECT_EQ(message.rfind(c.message, 0), 0u) << message;
  }
  // The smallest and largest valid parameters pass.
  reported.clear();
  // The zero point sits on the upper storage bound, which is inclusive. The scale is checked as a
  // double: this one is positive there, although it would round to zero in the f16 expressed type.
  EXPECT_TRUE(UniformQuantizedType::getChecked(
      [&] { return emitError(UnknownLoc::get(&ctx)); }, 0, IntegerType::get(&ctx, 32), f16,
      std::numeric_limits<double>::denorm_min(), 4294967295LL, 0, 4294967295LL));
  EXPECT_TRUE(reported.empty());
}

TEST_F(QuantTypesTest, InvalidPerAxisParameters) {
  struct Case {
    const char *what;
    std::vector<double> scales;
    std::vector<int64_t> zeroPoints;
    int32_t dim;
    const char *message;
  };
  // The faulty scale and zero point stand second in their lists, so a check of the first channel
  // alone would let them through. The storage is signed i8 throughout, which puts 300 outside -128
  // to 127.
  const Case cases[] = {
      {"counts differ", {0.5, 0.25}, {1}, 0, "illegal number of zero points: 1 for 2 scales"},
      {"no channels", {}, {}, 0, "expected at least one scale"},
      {"bad second scale", {0.5, -1.0}, {0, 0}, 0, "illegal scale: "},
      {"bad second zero point",
       {0.5, 1.0},
       {0, 300},
       0,
       "illegal zero point: 300 is outside the storage range (-128:127)"},
      {"negative dimension", {0.5}, {0}, -1, "illegal quantized dimension: -1"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    std::string message = checkedMessage([&](function_ref<InFlightDiagnostic()> emit) -> Type {
      return UniformQuantizedPerAxisType::getChecked(emit, 1, i8, f32, c.scales, c.zeroPoints,
                                                     c.dim, -128, 127);
    });
    EXPECT_EQ(message.rfind(c.message, 0), 0u) << message;
  }
  // The common checks apply too.
  std::string message = checkedMessage([&](function_ref<InFlightDiagnostic()> emit) -> Type {
    // The lists are named locals so that they outlive the call that reads them.
    std::vector<double> scales = {1.0};
    std::vector<int64_t> zeroPoints = {0};
    return UniformQuantizedPerAxisType::getChecked(emit, 1, i8, i8, scales, zeroPoints, 0, -128,
                                                   127);
  });
  // The whole message is compared here, as the text of the rejected type is known in full.
  EXPECT_EQ(message, "expressed type must be a floating-point type, but got i8");
}

TEST_F(QuantTypesTest, TextRoundTrip) {
  struct Case {
    const char *text;
    const char *printed; // null: prints as written
  };
  // In the text iN means signed and uN unsigned storage. A number after the expressed type is the
  // quantized dimension and calls for a list in braces; without it one scale follows. In the list
  // a zero point may be left out for a single channel, as for 0.5 in the bf16 row.
  const Case cases[] = {
      {"!quant.uniform<i8:f32, 0.5:-128>", nullptr},
      {"!quant.uniform<i8<-127:127>:f32, 0.5>", nullptr},
      {"!quant.uniform<u8:f32:1, {0.5:3, 0.25:4}>", nullptr},
      {"!quant.uniform<u4<1:15>:f16, 0.25:8>", nullptr},
      {"!quant.uniform<i32:f64, 3.0e+38:-7>", nullptr},
      {"!quant.uniform<i8:bf16:0, {0.5, 0.25:-3, 1.0e-05}>", nullptr},
      // Canonical spellings: default bounds and zero points 0 are left out,
      // scales print as the shortest decimal that reads back.
      {"!quant.uniform<i8<-128:127>:f32, 2:0>", "!quant.uniform<i8:f32, 2.0>"},
      {"!quant.uniform<u16<0:65535>:f32, 1.0e-3:5>", "!quant.uniform<u16:f32, 0.001:5>"},
      {"!quant.uniform<i8:f32:2,{0.1:0,0.2:1}>", "!quant.uniform<i8:f32:2, {0.1, 0.2:1}>"},
      {"!quant.uniform< u8 : f32 , 0.0039215686274509803 : 128 >",
       "!quant.uniform<u8:f32, 0.00392156862745098:128>"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    // A null type ends the test with the first parser message, since printing it below would not
    // be possible.
    Type type = parseType(c.text, &ctx);
    ASSERT_TRUE(type) << (reported.empty() ? "" : reported.front().message);
    std::string printed = str(type);
    // The output must match to the character. 0.0039215686274509803 and 0.00392156862745098 read
    // as the same double, so the shorter one is printed.
    EXPECT_EQ(printed, c.printed ? c.printed : c.text);
    // The printed form reads back to the same type.
    EXPECT_EQ(parseType(printed, &ctx), type);
  }
  EXPECT_TRUE(reported.empty());

  // The parsed parameters, for one of each kind.
  auto uniform =
      cast<UniformQuantizedType>(parseType("!quant.uniform<u8<1:255>:f16, 0.75:9>", &ctx));
  EXPECT_FALSE(uniform.isSigned());
  // u8 in the text becomes the signless i8 with the signed flag off, so the storage type is equal
  // to that of a signed i8.
  EXPECT_EQ(uniform.getStorageType(), i8);
  EXPECT_EQ(uniform.getExpressedType(), f16);
  EXPECT_EQ(uniform.getScale(), 0.75);
  EXPECT_EQ(uniform.getZeroPoint(), 9);
  EXPECT_EQ(uniform.getStorageTypeMin(), 1);
  EXPECT_EQ(uniform.getStorageTypeMax(), 255);
  auto perAxis = cast<UniformQuantizedPerAxisType>(
      parseType("!quant.uniform<i16:f32:3, {2.0:-5, 0.125}>", &ctx));
  EXPECT_TRUE(perAxis.isSigned());
  EXPECT_EQ(perAxis.getStorageType(), i16);
  EXPECT_EQ(perAxis.getQuantizedDimension(), 3);
  EXPECT_EQ(perAxis.getScales().vec(), (std::vector<double>{2.0, 0.125}));
  // The second channel, 0.125, has no zero point in the text and reads as 0. The bounds are left
  // out too, so the signed 16-bit defaults apply below.
  EXPECT_EQ(perAxis.getZeroPoints().vec(), (std::vector<int64_t>{-5, 0}));
  EXPECT_EQ(perAxis.getStorageTypeMin(), -32768);
  EXPECT_EQ(perAxis.getStorageTypeMax(), 32767);
}

TEST_F(QuantTypesTest, ParseErrorsPointAtTheirCause) {
  struct Case {
    const char *text;
    const char *message;
    const char *at; // the error's column is where this first occurs in the text
  };
  // Errors found while reading a piece of the text point at that piece, such as the bound -129.
  // Errors in the finished parameters, such as a zero scale or a zero point out of range, point at
  // the word uniform. A brace without a dimension before it is read as a scale, hence the
  // complaint about a missing literal.
  const Case cases[] = {
      {"!quant.uniform<x8:f32, 0.5>", "expected storage type of the form iN or uN", "x8"},
      {"!quant.uniform<si8:f32, 0.5>", "expected storage type of the form iN or uN", "si8"},
      {"!quant.uniform<i33:f32, 0.5>", "illegal storage type size: 33", "i33"},
      {"!quant.uniform<u0:f32, 0.5>", "illegal storage type size: 0", "u0"},
      {"!quant.uniform<i8<-129:127>:f32, 0.5>", "illegal storage min and storage max: (-129:127)",
       "-129"},
      {"!quant.uniform<u8<5:4>:f32, 0.5>", "illegal storage min and storage max: (5:4)", "5:4"},
      {"!quant.uniform<i8:i32, 0.5>", "expressed type must be a floating-point type, but got i32",
       "i32"},
      {"!quant.uniform<i8:f32, 0.0>", "illegal scale: ", "uniform"},
      {"!quant.uniform<i8:f32, 0.5:200>",
       "illegal zero point: 200 is outside the storage range (-128:127)", "uniform"},
      {"!quant.uniform<i8:f32:0, {}>", "expected at least one scale", "uniform"},
      {"!quant.uniform<i8:f32:-1, {0.5}>", "illegal quantized dimension: -1", "uniform"},
      {"!quant.uniform<i8:f32, {0.5}>", "expected floating point literal", "{"},
      {"!quant.calibrated<f32<-1.0:1.0>>", "unknown quantized type calibrated", "calibrated"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    reported.clear();
    EXPECT_FALSE(parseType(c.text, &ctx));
    // Asserted because front() on an empty vector is undefined.
    ASSERT_FALSE(reported.empty());
    EXPECT_EQ(reported.front().message.rfind(c.message, 0), 0u) << reported.front().message;
    // find counts from 0 and columns from 1. For x8, which follows the 15 characters of
    // "!quant.uniform<", the expected column is 16.
    EXPECT_EQ(reported.front().column, std::string(c.text).find(c.at) + 1);
  }
}

TEST_F(QuantTypesTest, ElementTypeHelpers) {
  auto q = UniformQuantizedType::get(1, i8, f32, 0.5, 0, -128, 127);
  Type tensorQ = RankedTensorType::get({2, ShapedType::kDynamic}, q);
  Type unrankedQ = UnrankedTensorType::get(q);

  // A quantized type counts as its own element type, so callers can pass scalars and tensors
  // alike. With no quantized type inside, the result is null.
  EXPECT_EQ(QuantizedType::getQuantizedElementType(q), q);
  EXPECT_EQ(QuantizedType::getQuantizedElementType(tensorQ), q);
  EXPECT_FALSE(QuantizedType::getQuantizedElementType(f32));
  EXPECT_FALSE(QuantizedType::getQuantizedElementType(RankedTensorType::get({2}, f32)));

  // The casts swap the element type and keep the shape, including the dynamic dimension and the
  // unranked form. A type that is not quantized gives null.
  EXPECT_EQ(QuantizedType::castToStorageType(q), i8);
  EXPECT_EQ(QuantizedType::castToStorageType(tensorQ),
            RankedTensorType::get({2, ShapedType::kDynamic}, i8));
  EXPECT_EQ(QuantizedType::castToExpressedType(unrankedQ), UnrankedTensorType::get(f32));
  EXPECT_FALSE(QuantizedType::castToStorageType(f32));

  // The way back needs q for its parameters, since i8 alone does not carry a scale. The element
  // type must be exactly the storage type: i8 and a tensor of i8 are accepted, i16 gives null.
  EXPECT_EQ(q.castFromStorageType(i8), q);
  EXPECT_EQ(q.castFromStorageType(RankedTensorType::get({3}, i8)), RankedTensorType::get({3}, q));
  EXPECT_FALSE(q.castFromStorageType(RankedTensorType::get({3}, i16)));
  EXPECT_EQ(q.castFromExpressedType(UnrankedTensorType::get(f32)), unrankedQ);
  // The expressed type must match as well: q expresses f32, so f16 is refused although it is a
  // float. The compatibility query below looks at the element type in the same way, but answers
  // with a bool.
  EXPECT_FALSE(q.castFromExpressedType(f16));
  EXPECT_TRUE(q.isCompatibleExpressedType(RankedTensorType::get({4}, f32)));
  EXPECT_FALSE(q.isCompatibleExpressedType(i8));
}

} // namespace
