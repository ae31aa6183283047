// The text of builtin types, attributes and locations built through the C++ API.

#include "ozrel/IR/BuiltinAttributes.h"
#include "ozrel/IR/BuiltinTypes.h"
#include "ozrel/IR/Dialect.h"
#include "ozrel/IR/Location.h"
#include "ozrel/IR/OZRELContext.h"
#include "ozrel/IR/OpImplementation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

using namespace ozrel;

namespace {

// Builds types, attributes and locations through the API, prints them into strings and compares
// the result with the expected text. The fixture owns one context and the common types, and most
// tests are tables of a value and its spelling run through one loop. The float tests go further:
// they print many bit patterns, read the text back, and look for a shorter decimal that would have
// done. The last part loads a small dialect and prints its type and attribute through the same
// helpers, so the dialect hooks run nested inside builtin text.
template <typename T>
std::string text(T value) {
  std::string out;
  brenvo::raw_string_ostream os(out);
  value.print(os);
  return out;
}

// Like text, but with the trailing type left out, so `42 : i32` comes back as `42`. The float
// checks need this: in `0.5 : f32` the 3 and the 2 of the type name would be counted as digits of
// the number.
std::string textNoType(Attribute attr) {
  std::string out;
  brenvo::raw_string_ostream os(out);
  attr.print(os, /*elideType=*/true);
  return out;
}

// Each test gets a fresh fixture and so a fresh context. Member order matters: ctx comes first
// because the initializers below it take its address, and since members are destroyed in reverse,
// it also outlives the handles built from it.
class PrintAttrTypeTest : public ::testing::Test {
protected:
  OZRELContext ctx;
  Type i1 = IntegerType::get(&ctx, 1);
  Type i8 = IntegerType::get(&ctx, 8);
  Type i32 = IntegerType::get(&ctx, 32);
  Type i64 = IntegerType::get(&ctx, 64);
  Type f16 = Float16Type::get(&ctx);
  Type f32 = Float32Type::get(&ctx);
  Type f64 = Float64Type::get(&ctx);
  Type index = IndexType::get(&ctx);
  int64_t dyn = ShapedType::kDynamic;

  // The shape is taken as a vector so that callers can write a braced list that mixes constants
  // with dyn: {2, dyn, 3} prints as `2x?x3`. An empty list gives a tensor of rank zero, which
  // prints as just the element type, `tensor<f32>`.
  RankedTensorType tensor(std::vector<int64_t> shape, Type element) {
    return RankedTensorType::get(shape, element);
  }
};

TEST_F(PrintAttrTypeTest, BuiltinTypes) {
  struct Case {
    Type type;
    const char *expected;
  };
  // The function rows pin when a result list is wrapped: no result gives `()`, one gives a bare
  // `i1`, two give `(i32, i32)`. A single result that is itself a function is wrapped too, because
  // without parentheses its arrow would run into the outer one. The integer rows pin the sign
  // prefixes: none for signless, `si` for signed, `ui` for unsigned.
  Case cases[] = {
      {i1, "i1"},
      {IntegerType::get(&ctx, 3), "i3"},
      {IntegerType::get(&ctx, 48), "i48"},
      {IntegerType::get(&ctx, 8, IntegerType::Signed), "si8"},
      {IntegerType::get(&ctx, 16, IntegerType::Unsigned), "ui16"},
      {index, "index"},
      {f16, "f16"},
      {BFloat16Type::get(&ctx), "bf16"},
      {f32, "f32"},
      {f64, "f64"},
      {Float8E4M3FNType::get(&ctx), "f8E4M3FN"},
      {Float8E5M2Type::get(&ctx), "f8E5M2"},
      {Float8E8M0FNUType::get(&ctx), "f8E8M0FNU"},
      {Float6E2M3FNType::get(&ctx), "f6E2M3FN"},
      {Float6E3M2FNType::get(&ctx), "f6E3M2FN"},
      {Float4E2M1FNType::get(&ctx), "f4E2M1FN"},
      {NoneType::get(&ctx), "none"},
      {ComplexType::get(f32), "complex<f32>"},
      {tensor({2, dyn, 3}, f32), "tensor<2x?x3xf32>"},
      {tensor({}, f32), "tensor<f32>"},
      {tensor({0}, i8), "tensor<0xi8>"},
      {UnrankedTensorType::get(f32), "tensor<*xf32>"},
      {tensor({2}, ComplexType::get(f64)), "tensor<2xcomplex<f64>>"},
      {RankedTensorType::get({4}, f32, StringAttr::get(&ctx, "enc")), "tensor<4xf32, \"enc\">"},
      {VectorType::get({4}, i8), "vector<4xi8>"},
      {VectorType::get({2, 3}, f16), "vector<2x3xf16>"},
      {FunctionType::get(&ctx, {}, {}), "() -> ()"},
      {FunctionType::get(&ctx, {i32, f32}, {i1}), "(i32, f32) -> i1"},
      {FunctionType::get(&ctx, {i32}, {i32, i32}), "(i32) -> (i32, i32)"},
      {FunctionType::get(&ctx, {i32}, {FunctionType::get(&ctx, {i32}, {i32})}),
       "(i32) -> ((i32) -> i32)"},
      {FunctionType::get(&ctx, {FunctionType::get(&ctx, {}, {})}, {tensor({1}, f32)}),
       "(() -> ()) -> tensor<1xf32>"},
  };
  // EXPECT_EQ lets the loop go on after a wrong row, so one run reports every bad spelling in the
  // table. The left side is a std::string, so the comparison is by content and not by pointer.
  for (const Case &c : cases)
    EXPECT_EQ(text(c.type), c.expected);
}

TEST_F(PrintAttrTypeTest, IntegerAndBoolAttributes) {
  // The value does not fit in 64 bits, so it has to be built as an APInt of the full width. Its
  // negation is taken in the same 128 bits, which gives the matching negative row.
  APInt big = APInt(128, 1).shl(100); // 2^100
  struct Case {
    Attribute attr;
    const char *expected;
  };
  // An i64 value prints without its type and an i1 value prints as a bare `true` or `false`; the
  // other widths and index keep the type. Signless integers are shown as signed: the 8-bit pattern
  // 255 is `-1 : i8`, while the same bits under the unsigned type are `255 : ui8`. The 64-bit rows
  // sit at the limits of each signedness, where a detour through the wrong signedness would show.
  Case cases[] = {
      {IntegerAttr::get(i64, 42), "42"},
      {IntegerAttr::get(i64, -42), "-42"},
      {IntegerAttr::get(i32, 42), "42 : i32"},
      {IntegerAttr::get(i32, -7), "-7 : i32"},
      {IntegerAttr::get(i8, APInt(8, 255)), "-1 : i8"},
      {IntegerAttr::get(IntegerType::get(&ctx, 8, IntegerType::Unsigned), APInt(8, 255)),
       "255 : ui8"},
      {IntegerAttr::get(IntegerType::get(&ctx, 8, IntegerType::Signed), -128), "-128 : si8"},
      {IntegerAttr::get(IntegerType::get(&ctx, 64, IntegerType::Unsigned),
                        APInt(64, std::numeric_limits<uint64_t>::max())),
       "18446744073709551615 : ui64"},
      {IntegerAttr::get(IntegerType::get(&ctx, 64, IntegerType::Signed),
                        std::numeric_limits<int64_t>::min()),
       "-9223372036854775808 : si64"},
      {IntegerAttr::get(IntegerType::get(&ctx, 128), big),
       "1267650600228229401496703205376 : i128"},
      {IntegerAttr::get(IntegerType::get(&ctx, 128), -big),
       "-1267650600228229401496703205376 : i128"},
      {IntegerAttr::get(index, 5), "5 : index"},
      {IntegerAttr::get(i1, 1), "true"},
      {BoolAttr::get(&ctx, true), "true"},
      {BoolAttr::get(&ctx, false), "false"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(text(c.attr), c.expected);
  EXPECT_EQ(textNoType(IntegerAttr::get(i32, 42)), "42");
}

TEST_F(PrintAttrTypeTest, FloatAttributesFixedCases) {
  Type bf16 = BFloat16Type::get(&ctx);
  double inf = std::numeric_limits<double>::infinity();
  struct Case {
    Attribute attr;
    const char *expected;
  };
  // The type is left out for f64 only. The rows at 0.0001 and 1e-5, and at 1e15 and 1e16, sit on
  // both sides of the switch between positional and exponent form. Exponent form keeps a point in
  // the mantissa and at least two exponent digits, as in `1.0e-05`. The f32 row for 0.1 goes
  // through a double first, yet must not show the digits of the rounded value.
  Case cases[] = {
      {FloatAttr::get(f64, 1.0), "1.0"},
      {FloatAttr::get(f64, -0.0), "-0.0"},
      {FloatAttr::get(f64, 0.0), "0.0"},
      {FloatAttr::get(f32, 0.5), "0.5 : f32"},
      {FloatAttr::get(f32, 3.0e38), "3.0e+38 : f32"},
      {FloatAttr::get(f64, 0.1), "0.1"},
      {FloatAttr::get(f32, 0.1), "0.1 : f32"},
      {FloatAttr::get(f64, 123.456), "123.456"},
      {FloatAttr::get(f64, 1e-5), "1.0e-05"},
      {FloatAttr::get(f64, 0.0001), "0.0001"},
      {FloatAttr::get(f64, 1e15), "1000000000000000.0"},
      {FloatAttr::get(f64, 1e16), "1.0e+16"},
      {FloatAttr::get(f64, 1.5e300), "1.5e+300"},
      {FloatAttr::get(f64, 5e-324), "5.0e-324"},
      {FloatAttr::get(f16, 65504.0), "65504.0 : f16"},
      {FloatAttr::get(bf16, 1.5), "1.5 : bf16"},
      // f16 holds 0.1 as 0.0999755859375; "0.1" reads back to it.
      {FloatAttr::get(f16, 0.0999755859375), "0.1 : f16"},
      {FloatAttr::get(Float4E2M1FNType::get(&ctx), 6.0), "6.0 : f4E2M1FN"},
      // Neighbours of 1024 in f8E8M0FNU are 512 and 2048: "1000.0" reads back.
      {FloatAttr::get(Float8E8M0FNUType::get(&ctx), 1024.0), "1024.0 : f8E8M0FNU"},
      // NaN and infinities: the bit pattern, with the type even for f64.
      {FloatAttr::get(f32, std::nan("")), "0x7FC00000 : f32"},
      {FloatAttr::get(f64, inf), "0x7FF0000000000000 : f64"},
      {FloatAttr::get(f64, -inf), "0xFFF0000000000000 : f64"},
      {FloatAttr::get(f16, -inf), "0xFC00 : f16"},
      {FloatAttr::get(Float8E4M3FNType::get(&ctx),
                      APFloat(APFloat::Float8E4M3FN(), APInt(8, 0x7F))),
       "0x7F : f8E4M3FN"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(text(c.attr), c.expected);
  EXPECT_EQ(textNoType(FloatAttr::get(f32, 2.0)), "2.0");
}

// The printed float: '.' or exponent present, reads back to the same bits
// through the C library, and no decimal with fewer digits reads back.
template <typename FloatT>
void checkShortestRoundTrip(const std::string &printed, FloatT value,
                            FloatT (*parse)(const char *, char **)) {
  // Adds the printed text to each failure message below, since the callers run this check on
  // thousands of values.
  SCOPED_TRACE(printed);
  // Checked before parsing, because the C parsers also accept a plain integer and would hide a
  // missing point. A failed ASSERT leaves this helper only; the caller's loop goes on with its
  // next value.
  ASSERT_NE(printed.find_first_of(".e"), std::string::npos);
  FloatT back = parse(printed.c_str(), nullptr);
  // Comparing bytes instead of using == tells -0.0 from 0.0, which compare equal as numbers.
  ASSERT_EQ(std::memcmp(&back, &value, sizeof(FloatT)), 0);
  size_t digits = 0;
  bool leading = true;
  // The exponent is cut off so that its digits are not counted: `1.5e+300` leaves `1.5`. Without
  // an `e`, find returns npos and substr keeps the whole string.
  std::string mantissa = printed.substr(0, printed.find('e'));
  // count numbers the digits from the first nonzero one, and lastNonZero remembers the position of
  // the latest nonzero digit, so trailing zeros drop out while inner ones stay. For `1000.0` count
  // ends at 5 and lastNonZero at 1; for `120.5` both end at 4; for `0.0` both stay 0.
  size_t lastNonZero = 0, count = 0;
  for (char c : mantissa) {
    if (c < '0' || c > '9')
      continue;
    if (leading && c == '0')
      continue;
    leading = false;
    ++count;
    if (c != '0')
      lastNonZero = count;
  }
  digits = lastNonZero;
  // Tries each shorter length. The precision of %e counts the digits after the point, so p - 1
  // asks for p significant digits. For 123.456 the last try is p = 5, which gives 1.2346e+02 and
  // reads back as another number. A value printed with one digit, or zero with none, skips the
  // loop.
  for (size_t p = 1; p < digits; ++p) {
    char buf[64];
    std::snprintf(buf, sizeof(buf), "%.*e", static_cast<int>(p - 1), static_cast<double>(value));
    FloatT shorter = parse(buf, nullptr);
    EXPECT_NE(std::memcmp(&shorter, &value, sizeof(FloatT)), 0) << "shorter: " << buf;
  }
}

TEST_F(PrintAttrTypeTest, FloatShortestRoundTripF32AndF64) {
  // The fixed seed gives the same values on every run, and the standard defines the sequence of
  // this generator, so a failure can be repeated on another platform.
  std::mt19937_64 rng(12345);
  for (int i = 0; i < 20000; ++i) {
    // Random bit patterns, not random numbers, spread the samples over the whole exponent range,
    // including subnormal values and both signs. The cast keeps the low 32 bits of the draw.
    uint32_t bits32 = static_cast<uint32_t>(rng());
    float f;
    std::memcpy(&f, &bits32, 4);
    // NaN and infinity print as a hexadecimal bit pattern, which has neither a point nor a
    // lower-case `e` and would fail the first check of checkShortestRoundTrip.
    if (std::isfinite(f)) {
      std::string printed = textNoType(FloatAttr::get(f32, APFloat(f)));
      checkShortestRoundTrip<float>(printed, f, std::strtof);
    }
    uint64_t bits64 = rng();
    double d;
    std::memcpy(&d, &bits64, 8);
    if (std::isfinite(d)) {
      std::string printed = textNoType(FloatAttr::get(f64, APFloat(d)));
      checkShortestRoundTrip<double>(printed, d, std::strtod);
    }
  }
  // Values with short decimal forms and the extremes.
  for (double d : {1.0, 0.3, 2.5e-8, 1e23, 9007199254740993.0, 2.2250738585072014e-308,
                   std::numeric_limits<double>::max(), std::numeric_limits<double>::denorm_min()})
    checkShortestRoundTrip<double>(textNoType(FloatAttr::get(f64, d)), d, std::strtod);
  // 16777217 is 2^24 + 1, which a float cannot hold, so the literal becomes 16777216. That value
  // needs all eight digits: rounded to seven it is 16777220, another float. The smallest subnormal
  // is the opposite case, about 1.4e-45, where the single digit of 1e-45 already reads back.
  for (float f : {0.3f, 16777217.0f, std::numeric_limits<float>::max(),
                  std::numeric_limits<float>::denorm_min(), 1.17549435e-38f})
    checkShortestRoundTrip<float>(textNoType(FloatAttr::get(f32, APFloat(f))), f, std::strtof);
}

// Narrow formats, every value: the text reads back in the format (through
// APFloat's decimal reader); a value that is exactly a decimal of at most six
// significant digits prints as that decimal, and any other value prints with
// fewer digits than every shorter decimal that would read back.
TEST_F(PrintAttrTypeTest, FloatShortestRoundTripNarrowFormats) {
  // bits must equal the storage width of sem, because it both sizes the APInt that holds a pattern
  // and bounds the loop over the patterns.
  struct Format {
    Type type;
    const brenvo::fltSemantics &sem;
    unsigned bits;
  };
  Format formats[] = {
      {f16, APFloat::IEEEhalf(), 16},
      {BFloat16Type::get(&ctx), APFloat::BFloat(), 16},
      {Float8E4M3FNType::get(&ctx), APFloat::Float8E4M3FN(), 8},
      {Float8E5M2Type::get(&ctx), APFloat::Float8E5M2(), 8},
      {Float8E8M0FNUType::get(&ctx), APFloat::Float8E8M0FNU(), 8},
      {Float6E2M3FNType::get(&ctx), APFloat::Float6E2M3FN(), 6},
      {Float6E3M2FNType::get(&ctx), APFloat::Float6E3M2FN(), 6},
      {Float4E2M1FNType::get(&ctx), APFloat::Float4E2M1FN(), 4},
  };
  // Text counts as reading back only if it parses and then rounds, nearest with ties to even, to
  // the very same bits. A parse error therefore gives false, and the two zeros are kept apart.
  auto readsBack = [](const brenvo::fltSemantics &sem, const std::string &s, const APInt &bits) {
    APFloat parsed(sem);
    auto status = parsed.convertFromString(s, APFloat::rmNearestTiesToEven);
    return succeeded(status) && parsed.bitcastToAPInt() == bits;
  };
  for (const Format &format : formats) {
    // The limit above which a decimal can only reach a finite pattern by being pulled down to it;
    // the shorter-decimal search below uses it to skip such candidates.
    double largest = APFloat::getLargest(format.sem).convertToDouble();
    // Visits every pattern of the format, at most 65536 for the 16-bit ones. The counter is wider
    // than the formats, so it can reach the end value without wrapping.
    for (uint64_t pattern = 0; pattern < (uint64_t(1) << format.bits); ++pattern) {
      APInt bits(format.bits, pattern);
      APFloat value(format.sem, bits);
      std::string printed = textNoType(FloatAttr::get(format.type, value));
      SCOPED_TRACE(text(format.type) + " " + printed);
      // A search with rfind from position 0 can only match at the start of the string, so this
      // tests for a `0x` prefix. The decimal checks below have no meaning for these patterns,
      // hence the continue.
      if (value.isNaN() || value.isInfinity()) {
        EXPECT_EQ(printed.rfind("0x", 0), 0u);
        continue;
      }
      ASSERT_NE(printed.find_first_of(".e"), std::string::npos);
      // Here a failed ASSERT ends the whole test, unlike in the float and double helper. The
      // checks that follow compare digits and magnitude, so this one is what ties the text to the
      // sign of a zero.
      ASSERT_TRUE(readsBack(format.sem, printed, bits));
      // Significant digits of the printed mantissa.
      std::string mantissa = printed.substr(0, printed.find('e'));
      // Collects the digits with leading and trailing zeros removed: `1024.0` becomes 1024 and
      // `0.0001` becomes 1. Zero leaves the string empty.
      std::string digits;
      for (char c : mantissa)
        if (c >= '0' && c <= '9' && !(digits.empty() && c == '0'))
          digits.push_back(c);
      while (!digits.empty() && digits.back() == '0')
        digits.pop_back();
      // printf writes every digit of an f64, which holds the value exactly.
      char exact[128];
      // Writes 81 significant digits, far more than the six that the choice below asks about.
      // After trimming, 1024 leaves 4 digits and 0.0999755859375 leaves 12, so the first must
      // print exactly and the second may print shorter.
      std::snprintf(exact, sizeof(exact), "%.80e", value.convertToDouble());
      std::string exactDigits;
      for (char c : std::string(exact).substr(0, std::string(exact).find('e')))
        if (c >= '0' && c <= '9' && !(exactDigits.empty() && c == '0'))
          exactDigits.push_back(c);
      while (!exactDigits.empty() && exactDigits.back() == '0')
        exactDigits.pop_back();
      // For these values the exact decimal is wanted even where fewer digits would read back, as
      // with 1024 in f8E8M0FNU. Equal digit strings do not fix the position of the point, so the
      // strtod comparison checks the magnitude.
      if (exactDigits.size() <= 6) {
        EXPECT_EQ(digits, exactDigits);
        EXPECT_EQ(std::strtod(printed.c_str(), nullptr), value.convertToDouble());
        continue;
      }
      // Applies to values with a longer exact form. The f16 value 0.0999755859375 prints as `0.1`,
      // one digit, so there is nothing shorter to try; longer texts are compared with the value
      // rounded to each smaller digit count.
      for (size_t p = 1; p < digits.size(); ++p) {
        char buf[64];
        std::snprintf(buf, sizeof(buf), "%.*e", static_cast<int>(p - 1), value.convertToDouble());
        // Beyond the largest value a finite-only format saturates; such a
        // decimal reads back but does not spell the value.
        if (std::fabs(std::strtod(buf, nullptr)) > largest)
          continue;
        EXPECT_FALSE(readsBack(format.sem, buf, bits)) << "shorter: " << buf;
      }
    }
  }
}

TEST_F(PrintAttrTypeTest, StringsAndSymbols) {
  struct Case {
    Attribute attr;
    const char *expected;
  };
  FlatSymbolRefAttr b = FlatSymbolRefAttr::get(&ctx, "b");
  FlatSymbolRefAttr spaced = FlatSymbolRefAttr::get(&ctx, "c d");
  // The escaped string is given with its length of 9 bytes and mixes both kinds of escape: a quote
  // and a backslash get a backslash in front, while the newline, 0xFF and 0x01 become two
  // upper-case hex digits. A symbol name stays bare when it is an identifier and is quoted when it
  // has a space or starts with a digit. In a nested reference this is decided for each part on its
  // own.
  Case cases[] = {
      {StringAttr::get(&ctx, "text"), "\"text\""},
      {StringAttr::get(&ctx, ""), "\"\""},
      {StringAttr::get(&ctx, std::string("a\"b\\c\nd\xff\x01", 9)), "\"a\\\"b\\\\c\\0Ad\\FF\\01\""},
      {StringAttr::get("x", i32), "\"x\" : i32"},
      {FlatSymbolRefAttr::get(&ctx, "main"), "@main"},
      {FlatSymbolRefAttr::get(&ctx, "with space"), "@\"with space\""},
      {FlatSymbolRefAttr::get(&ctx, "1abc"), "@\"1abc\""},
      {SymbolRefAttr::get(&ctx, "a", {b, spaced}), "@a::@b::@\"c d\""},
  };
  for (const Case &c : cases)
    EXPECT_EQ(text(c.attr), c.expected);
}

TEST_F(PrintAttrTypeTest, AggregatesAndUnit) {
  auto name = [&](const char *n) { return StringAttr::get(&ctx, n); };
  Attribute one = IntegerAttr::get(i32, 1);
  EXPECT_EQ(text(UnitAttr::get(&ctx)), "unit");
  EXPECT_EQ(text(TypeAttr::get(tensor({2}, f32))), "tensor<2xf32>");
  EXPECT_EQ(text(ArrayAttr::get(&ctx, {})), "[]");
  // Elements keep their own spelling inside the brackets, so the i32 value still shows its type
  // and the nested empty array prints as `[]`.
  EXPECT_EQ(text(ArrayAttr::get(&ctx, {one, StringAttr::get(&ctx, "x"), ArrayAttr::get(&ctx, {})})),
            "[1 : i32, \"x\", []]");
  EXPECT_EQ(text(DictionaryAttr::get(&ctx, {})), "{}");
  // Entries come out sorted by name whatever the order given; a unit value
  // prints as the bare name, a name that is not an identifier as a string.
  DictionaryAttr dict = DictionaryAttr::get(
      &ctx, {NamedAttribute(name("with space"), IntegerAttr::get(i64, 2)),
             NamedAttribute(name("b"), StringAttr::get(&ctx, "x")),
             NamedAttribute(name("u"), UnitAttr::get(&ctx)), NamedAttribute(name("a"), one),
             NamedAttribute(name("tosa.x"), BoolAttr::get(&ctx, false))});
  EXPECT_EQ(text(dict), "{a = 1 : i32, b = \"x\", tosa.x = false, u, \"with space\" = 2}");
}

TEST_F(PrintAttrTypeTest, DenseArrays) {
  double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    Attribute attr;
    const char *expected;
  };
  // The element type is written once in front, so the values carry none, and i1 elements print as
  // words. NaN falls back to its bit pattern as in a float attribute. With no elements the colon
  // goes as well, giving `array<i64>`.
  Case cases[] = {
      {DenseI64ArrayAttr::get(&ctx, {1, 2}), "array<i64: 1, 2>"},
      {DenseI32ArrayAttr::get(&ctx, {1, 0}), "array<i32: 1, 0>"},
      {DenseI16ArrayAttr::get(&ctx, {-32768, 32767}), "array<i16: -32768, 32767>"},
      {DenseI8ArrayAttr::get(&ctx, {-1}), "array<i8: -1>"},
      {DenseBoolArrayAttr::get(&ctx, {true, false}), "array<i1: true, false>"},
      {DenseF32ArrayAttr::get(&ctx, {1.0f, 0.5f}), "array<f32: 1.0, 0.5>"},
      {DenseF64ArrayAttr::get(&ctx, {0.1, nan}), "array<f64: 0.1, 0x7FF8000000000000>"},
      {DenseI64ArrayAttr::get(&ctx, {}), "array<i64>"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(text(c.attr), c.expected);
}

TEST_F(PrintAttrTypeTest, DenseElements) {
  Type ui8 = IntegerType::get(&ctx, 8, IntegerType::Unsigned);
  // ArrayRef is only a view, so the element lists are named locals that stay alive while the table
  // is built.
  std::vector<int32_t> four = {1, 2, 3, 4};
  std::vector<int32_t> six = {1, 2, 3, 4, 5, 6};
  std::vector<float> splatF = {1.0f, 1.0f, 1.0f, 1.0f};
  std::vector<int64_t> idx = {1, 2};
  // A plain array, because std::vector<bool> packs its elements and has no run of bool objects for
  // an ArrayRef to point at.
  bool bools[] = {true, false};
  struct Case {
    Attribute attr;
    const char *expected;
  };
  // Brackets follow the shape: the same six values give one list of three pairs for {1, 3, 2} and
  // three lists of one pair for {3, 1, 2}. Equal elements shrink to a single value without
  // brackets, and a shape with a zero extent gives `dense<>`, leaving the extents to the type. The
  // ui8 and i8 rows hold the same bits and differ only in how the type reads them.
  Case cases[] = {
      {DenseElementsAttr::get(tensor({2, 2}, i32), ArrayRef<int32_t>(four)),
       "dense<[[1, 2], [3, 4]]> : tensor<2x2xi32>"},
      {DenseElementsAttr::get(tensor({1, 3, 2}, i32), ArrayRef<int32_t>(six)),
       "dense<[[[1, 2], [3, 4], [5, 6]]]> : tensor<1x3x2xi32>"},
      {DenseElementsAttr::get(tensor({3, 1, 2}, i32), ArrayRef<int32_t>(six)),
       "dense<[[[1, 2]], [[3, 4]], [[5, 6]]]> : tensor<3x1x2xi32>"},
      {DenseElementsAttr::get(tensor({4}, f32), ArrayRef<float>(splatF)),
       "dense<1.0> : tensor<4xf32>"},
      {DenseElementsAttr::get(tensor({0}, index), ArrayRef<int64_t>()),
       "dense<> : tensor<0xindex>"},
      {DenseElementsAttr::get(tensor({2, 0}, i32), ArrayRef<int32_t>()),
       "dense<> : tensor<2x0xi32>"},
      {DenseElementsAttr::get(tensor({2}, index), ArrayRef<int64_t>(idx)),
       "dense<[1, 2]> : tensor<2xindex>"},
      {DenseElementsAttr::get(tensor({}, i1), true), "dense<true> : tensor<i1>"},
      {DenseElementsAttr::get(tensor({2}, i1), ArrayRef<bool>(bools, 2)),
       "dense<[true, false]> : tensor<2xi1>"},
      {DenseElementsAttr::get(tensor({2}, ui8), ArrayRef<APInt>({APInt(8, 255), APInt(8, 1)})),
       "dense<[255, 1]> : tensor<2xui8>"},
      {DenseElementsAttr::get(tensor({2}, i8), ArrayRef<APInt>({APInt(8, 255), APInt(8, 1)})),
       "dense<[-1, 1]> : tensor<2xi8>"},
      {DenseElementsAttr::get(tensor({2}, f16),
                              ArrayRef<APFloat>({APFloat::getNaN(APFloat::IEEEhalf()),
                                                 APFloat(APFloat::IEEEhalf(), APInt(16, 0x3C00))})),
       "dense<[0x7E00, 1.0]> : tensor<2xf16>"},
      {DenseElementsAttr::get(VectorType::get({4}, i32), int32_t(7)), "dense<7> : vector<4xi32>"},
      {DenseElementsAttr::get(tensor({2}, IntegerType::get(&ctx, 128)),
                              ArrayRef<APInt>({APInt(128, 1).shl(100), APInt(128, 3)})),
       "dense<[1267650600228229401496703205376, 3]> : tensor<2xi128>"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(text(c.attr), c.expected);
  EXPECT_EQ(textNoType(DenseElementsAttr::get(tensor({2, 2}, i32), ArrayRef<int32_t>(four))),
            "dense<[[1, 2], [3, 4]]>");
}

TEST_F(PrintAttrTypeTest, Locations) {
  Location file = FileLineColLoc::get(&ctx, "f.ir", 3, 7);
  Location other = FileLineColLoc::get(&ctx, "g \"q\".ir", 1, 2);
  Location unknown = UnknownLoc::get(&ctx);
  StringAttr name = StringAttr::get(&ctx, "x");
  EXPECT_EQ(text(unknown), "loc(unknown)");
  EXPECT_EQ(text(file), "loc(\"f.ir\":3:7)");
  EXPECT_EQ(text(other), "loc(\"g \\\"q\\\".ir\":1:2)");
  // Converting to Location makes the helper print through the general location type instead of the
  // derived one. In the nested cases below, `loc(...)` appears once around the whole text and the
  // inner locations are written without it.
  EXPECT_EQ(text(Location(NameLoc::get(name))), "loc(\"x\")");
  EXPECT_EQ(text(Location(NameLoc::get(name, file))), "loc(\"x\"(\"f.ir\":3:7))");
  EXPECT_EQ(text(Location(FusedLoc::getUnchecked(&ctx, {file, other}))),
            "loc(fused[\"f.ir\":3:7, \"g \\\"q\\\".ir\":1:2])");
  EXPECT_EQ(
      text(Location(FusedLoc::getUnchecked(&ctx, {file, unknown}, StringAttr::get(&ctx, "m")))),
      "loc(fused<\"m\">[\"f.ir\":3:7, unknown])");
  // As an attribute a location prints the same way.
  EXPECT_EQ(text(Attribute(LocationAttr(file))), "loc(\"f.ir\":3:7)");
}

//===----------------------------------------------------------------------===//
// Dialect types and attributes
//===----------------------------------------------------------------------===//

class ThingType : public Type::TypeBase<ThingType, Type, TypeStorage> {
public:
  using Base::Base;
  static constexpr const char *name = "ptest.thing";
  static ThingType get(OZRELContext *ctx) { return Base::get(ctx); }
};

// An element type stored like a signless byte; its elements are i8 integers.
class ByteType : public Type::TypeBase<ByteType, Type, TypeStorage, DenseElementType::Trait> {
public:
  using Base::Base;
  static constexpr const char *name = "ptest.byte";
  static ByteType get(OZRELContext *ctx) { return Base::get(ctx); }
  // Must agree with the two conversions below, which read and write exactly one byte per element.
  size_t getDenseElementBitSize() const { return 8; }
  Attribute convertToAttribute(ArrayRef<char> raw) const {
    // The cast to int8_t fixes the sign, since plain char may be unsigned: the byte 0xFE becomes
    // -2 on every platform.
    return IntegerAttr::get(IntegerType::get(getContext(), 8), static_cast<int8_t>(raw[0]));
  }
  // The reverse of convertToAttribute. An attribute that is not an integer is refused before out
  // is touched; otherwise one byte is appended, holding the low eight bits, so -2 is stored as
  // 0xFE.
  LogicalResult convertFromAttribute(Attribute attr, SmallVectorImpl<char> &out) const {
    auto intAttr = dyn_cast<IntegerAttr>(attr);
    if (!intAttr)
      return failure();
    out.push_back(static_cast<char>(intAttr.getInt()));
    return success();
  }
};

class MarkAttr : public Attribute::AttrBase<MarkAttr, Attribute, AttributeStorage> {
public:
  using Base::Base;
  static constexpr const char *name = "ptest.mark";
  static MarkAttr get(OZRELContext *ctx) { return Base::get(ctx); }
};

// Writes its type as `thing<f32, "s">` and its attribute as `mark<...>`
// with nested builtin pieces, to show the hooks share the printer.
class PrintTestDialect : public Dialect {
public:
  explicit PrintTestDialect(OZRELContext *ctx)
      : Dialect(getDialectNamespace(), ctx, TypeID::get<PrintTestDialect>()) {
    addTypes<ThingType, ByteType>();
    addAttributes<MarkAttr>();
  }
  // Static, because the constructor calls it to fill in the base class before the object itself
  // exists.
  static StringRef getDialectNamespace() { return "ptest"; }

  // Writes only the part after the `!ptest.` prefix, which the expected texts show in front of it.
  // A type of neither class leaves the output untouched.
  void printType(Type type, DialectAsmPrinter &printer) const override {
    if (isa<ByteType>(type)) {
      printer << "byte";
      return;
    }
    if (!isa<ThingType>(type))
      return;
    printer << "thing<" << Float32Type::get(getContext()) << ", ";
    printer.printString("s");
    printer << '>';
  }
  void printAttribute(Attribute attr, DialectAsmPrinter &printer) const override {
    if (!isa<MarkAttr>(attr))
      return;
    // This line writes to the raw stream and the later ones go through the printer. The expected
    // text has the pieces in call order, so both must end in the same output.
    printer.getStream() << "mark<";
    printer.printAttribute(IntegerAttr::get(IntegerType::get(getContext(), 8), 3));
    printer << ", ";
    printer.printAttributeWithoutType(IntegerAttr::get(IntegerType::get(getContext(), 8), 4));
    printer << ", ";
    printer.printKeywordOrString("kw");
    printer << ", ";
    printer.printKeywordOrString("not kw");
    printer << ", ";
    printer.printSymbolName("sym");
    printer << ", ";
    printer.printFloat(APFloat(2.5));
    // Streaming a dialect type from inside a dialect hook leads back to printType. The nested type
    // must come out with its full prefix, `!ptest.thing<f32, "s">`, although the text around it is
    // from the same dialect.
    printer << ", " << ThingType::get(getContext()) << '>';
  }
};

TEST(PrintDialectHooksTest, PrefixAndNestedPieces) {
  OZRELContext ctx;
  ctx.getOrLoadDialect<PrintTestDialect>();
  Type thing = ThingType::get(&ctx);
  EXPECT_EQ(text(thing), "!ptest.thing<f32, \"s\">");
  EXPECT_EQ(text(TypeAttr::get(RankedTensorType::get({2}, thing))),
            "tensor<2x!ptest.thing<f32, \"s\">>");
  EXPECT_EQ(text(Attribute(MarkAttr::get(&ctx))),
            "#ptest.mark<3 : i8, 4, kw, \"not kw\", @sym, 2.5, !ptest.thing<f32, \"s\">>");
  EXPECT_EQ(text(ArrayAttr::get(&ctx, {MarkAttr::get(&ctx)})).substr(0, 12), "[#ptest.mark");
}

TEST(PrintDialectHooksTest, DenseElementsOfDialectElementType) {
  OZRELContext ctx;
  ctx.getOrLoadDialect<PrintTestDialect>();
  Type i8 = IntegerType::get(&ctx, 8);
  auto type = RankedTensorType::get({2}, ByteType::get(&ctx));
  // The elements go in as i8 attributes although the element type is ptest.byte, so they depend on
  // the conversions of ByteType. They print as bare numbers, without `: i8`.
  Attribute values[] = {IntegerAttr::get(i8, 1), IntegerAttr::get(i8, -2)};
  EXPECT_EQ(text(DenseElementsAttr::get(type, ArrayRef<Attribute>(values, 2))),
            "dense<[1, -2]> : tensor<2x!ptest.byte>");
  // One value for a tensor of two elements stands for both, so it prints without brackets.
  EXPECT_EQ(text(DenseElementsAttr::get(type, ArrayRef<Attribute>(values, 1))),
            "dense<1> : tensor<2x!ptest.byte>");
}

} // namespace
