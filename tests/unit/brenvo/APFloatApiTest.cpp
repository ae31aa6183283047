// The value-level API: special values, predicates, min/max, equality and
// hashing, NaN payloads, and the statuses of text parsing.

#include "brenvo/APFloat.h"
#include "brenvo/raw_ostream.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

using namespace brenvo;

namespace {

// Returns the raw encoding, zero-extended. Comparing encodings tells -0.0 from 0.0 and one NaN
// from another, which == on floating values can't do. The formats used here are at most 64 bits
// wide, so the value fits.
uint64_t bits(const APFloat &v) {
  return v.bitcastToAPInt().getZExtValue();
}

const fltSemantics *const kAllFormats[] = {&APFloat::IEEEhalf(),      &APFloat::BFloat(),
                                           &APFloat::IEEEsingle(),    &APFloat::IEEEdouble(),
                                           &APFloat::Float8E5M2(),    &APFloat::Float8E4M3FN(),
                                           &APFloat::Float8E8M0FNU(), &APFloat::Float6E3M2FN(),
                                           &APFloat::Float6E2M3FN(),  &APFloat::Float4E2M1FN()};

TEST(APFloatApi, FormatTable) {
  // Precision counts the implicit leading bit: IEEEhalf stores 10 fraction bits and has precision
  // 11, and with 5 exponent bits and a sign that makes 16. Float8E8M0FNU has precision 1 because
  // all 8 of its bits are exponent.
  struct Row {
    const fltSemantics *sem;
    unsigned precision, bits;
    int maxExp, minExp;
  };
  // IEEE 754 parameters, and those the narrow formats' definitions give.
  const Row rows[] = {
      {&APFloat::IEEEhalf(), 11, 16, 15, -14},      {&APFloat::BFloat(), 8, 16, 127, -126},
      {&APFloat::IEEEsingle(), 24, 32, 127, -126},  {&APFloat::IEEEdouble(), 53, 64, 1023, -1022},
      {&APFloat::Float8E5M2(), 3, 8, 15, -14},      {&APFloat::Float8E4M3FN(), 4, 8, 8, -6},
      {&APFloat::Float8E8M0FNU(), 1, 8, 127, -127}, {&APFloat::Float6E3M2FN(), 3, 6, 4, -2},
      {&APFloat::Float6E2M3FN(), 4, 6, 2, 0},       {&APFloat::Float4E2M1FN(), 2, 4, 2, 0}};
  for (const Row &r : rows) {
    EXPECT_EQ(APFloat::semanticsPrecision(*r.sem), r.precision) << r.sem->name;
    EXPECT_EQ(APFloat::semanticsSizeInBits(*r.sem), r.bits) << r.sem->name;
    EXPECT_EQ(APFloat::semanticsMaxExponent(*r.sem), r.maxExp) << r.sem->name;
    EXPECT_EQ(APFloat::semanticsMinExponent(*r.sem), r.minExp) << r.sem->name;
    // Compares addresses, not contents: a format is identified by its one semantics object, so the
    // trip through the enum must return that same object.
    EXPECT_EQ(&APFloat::EnumToSemantics(APFloat::SemanticsToEnum(*r.sem)), r.sem);
  }
}

TEST(APFloatApi, SpecialValuesOfF32) {
  const fltSemantics &f32 = APFloat::IEEEsingle();
  using L = std::numeric_limits<float>;
  struct Case {
    APFloat value;
    float expected;
  };
  // 16777217 is 2^24 + 1, which needs 25 bits where f32 has 24. It lies halfway between 16777216
  // and 16777218, and the even neighbour, 16777216, is expected.
  const Case cases[] = {
      {APFloat::getZero(f32), 0.0f},
      {APFloat::getZero(f32, true), -0.0f},
      {APFloat::getInf(f32, true), -L::infinity()},
      {APFloat::getLargest(f32), L::max()},
      {APFloat::getSmallest(f32, true), -L::denorm_min()},
      {APFloat::getSmallestNormalized(f32), L::min()},
      {APFloat::getOne(f32, true), -1.0f},
      {APFloat(f32, uint64_t(16777217)), 16777216.0f},
      {APFloat(f32, "0.1"), 0.1f},
      {APFloat(f32), 0.0f},
  };
  for (const Case &c : cases) {
    uint32_t expected;
    // The comparison is made on bits because -0.0f == 0.0f would let a lost sign pass.
    std::memcpy(&expected, &c.expected, 4);
    EXPECT_EQ(bits(c.value), expected) << c.expected;
  }
  EXPECT_TRUE(APFloat::getLargest(f32).isLargest());
  EXPECT_TRUE(APFloat::getSmallest(f32).isSmallest());
  EXPECT_TRUE(APFloat::getSmallest(f32).isDenormal());
  EXPECT_TRUE(APFloat::getSmallestNormalized(f32).isNormal());
  EXPECT_TRUE(APFloat::getSmallestNormalized(f32).isSmallestNormalized());
  EXPECT_TRUE(APFloat::getInf(f32).isPosInfinity());
  EXPECT_FALSE(APFloat::getInf(f32).isFinite());
  EXPECT_TRUE(APFloat(2.5f).isFiniteNonZero());
  EXPECT_FALSE(APFloat(2.5f).isInteger());
  EXPECT_TRUE(APFloat(-3.0f).isInteger());
  EXPECT_TRUE(APFloat(1.5).isExactlyValue(1.5));
  // 0.1f was rounded to 24 bits, so widened to double it differs from 0.1 rounded to 53 bits.
  EXPECT_FALSE(APFloat(0.1f).isExactlyValue(0.1));
}

TEST(APFloatApi, NaNPayloadsAndQuieting) {
  const fltSemantics &f32 = APFloat::IEEEsingle();
  APInt payload(32, 0x1234);
  // The payload goes into the fraction beneath the quiet bit: 0x7F800000 | 0x00400000 | 0x1234 =
  // 0x7FC01234. The signalling form in the next check leaves the quiet bit clear and adds the
  // sign.
  EXPECT_EQ(bits(APFloat::getQNaN(f32, false, &payload)), 0x7FC01234u);
  EXPECT_EQ(bits(APFloat::getSNaN(f32, true, &payload)), 0xFF801234u);
  // With no payload a signalling NaN still needs a nonzero fraction, since 0x7F800000 is infinity;
  // hence the 1.
  EXPECT_EQ(bits(APFloat::getSNaN(f32)), 0x7F800001u);
  EXPECT_EQ(bits(APFloat::getNaN(f32)), 0x7FC00000u);
  EXPECT_TRUE(APFloat::getSNaN(f32).isSignaling());
  EXPECT_FALSE(APFloat::getQNaN(f32).isSignaling());
  // Widening keeps the payload's top bits and quiets, narrowing keeps what
  // fits: both as the machine does.
  APFloat snan = APFloat::getSNaN(f32, false, &payload);
  bool lost;
  EXPECT_EQ(snan.convert(APFloat::IEEEdouble(), RoundingMode::NearestTiesToEven, &lost),
            APFloat::opInvalidOp);
  // The fraction grows from 23 to 52 bits, so the payload moves up by 29: 0x1234 << 29 =
  // 0x24680000000. The quiet bit is then set, which gives the 8 after 7FF.
  EXPECT_EQ(bits(snan), 0x7FF8024680000000ull);
  // The NaN-only formats have one NaN per sign, which is quiet.
  APFloat e4 = APFloat::getNaN(APFloat::Float8E4M3FN(), true);
  EXPECT_EQ(bits(e4), 0xFFu);
  EXPECT_FALSE(e4.isSignaling());
  // There is no sign bit in this format, so 0xFF is all exponent, whereas the 0xFF above is a sign
  // and seven ones.
  EXPECT_EQ(bits(APFloat::getNaN(APFloat::Float8E8M0FNU())), 0xFFu);
}

TEST(APFloatApi, MinimumMaximumAndNumberVariants) {
  APFloat nan = APFloat::getNaN(APFloat::IEEEdouble());
  APFloat pz(0.0), nz(-0.0), one(1.0), mone(-1.0);
  // minimum and maximum return NaN if either operand is NaN; minnum and maxnum return the other
  // operand. All four order -0.0 below 0.0, and the zero and NaN rows come in both operand orders
  // so that returning a fixed operand can't pass.
  struct Case {
    APFloat a, b;
    double min, max, minNum, maxNum; // NaN where the result is NaN
  };
  const Case cases[] = {
      {one, mone, -1.0, 1.0, -1.0, 1.0}, {pz, nz, -0.0, 0.0, -0.0, 0.0},
      {nz, pz, -0.0, 0.0, -0.0, 0.0},    {nan, one, NAN, NAN, 1.0, 1.0},
      {mone, nan, NAN, NAN, -1.0, -1.0},
  };
  // Accepts a NaN of any payload, but otherwise compares bits so that the sign of zero counts.
  auto same = [](const APFloat &v, double d) {
    if (std::isnan(d))
      return v.isNaN();
    uint64_t b;
    std::memcpy(&b, &d, 8);
    return !v.isNaN() && bits(v) == b;
  };
  for (const Case &c : cases) {
    EXPECT_TRUE(same(minimum(c.a, c.b), c.min)) << c.a.toString() << " " << c.b.toString();
    EXPECT_TRUE(same(maximum(c.a, c.b), c.max)) << c.a.toString() << " " << c.b.toString();
    EXPECT_TRUE(same(minnum(c.a, c.b), c.minNum)) << c.a.toString() << " " << c.b.toString();
    EXPECT_TRUE(same(maxnum(c.a, c.b), c.maxNum)) << c.a.toString() << " " << c.b.toString();
  }
  EXPECT_TRUE(same(abs(mone), 1.0));
  // Negation must flip the sign of zero too; computing 0 - x would give 0.0 here.
  EXPECT_TRUE(same(neg(pz), -0.0));
  EXPECT_TRUE(same(-one, -1.0));
  APFloat c = one;
  c.copySign(mone);
  EXPECT_TRUE(same(c, -1.0));
}

TEST(APFloatApi, BitwiseEqualityAndHashing) {
  APFloat a(0.0), b(-0.0);
  EXPECT_EQ(a.compare(b), APFloat::cmpEqual);
  EXPECT_FALSE(a.bitwiseIsEqual(b));
  APFloat nan = APFloat::getNaN(APFloat::IEEEsingle());
  // Numeric comparison and bitwise equality disagree in both directions: the zeros are equal but
  // not bitwise equal, and a NaN is bitwise equal to itself but unordered.
  EXPECT_EQ(nan.compare(nan), APFloat::cmpUnordered);
  EXPECT_TRUE(nan.bitwiseIsEqual(nan));
  // The same value in two formats is two values.
  EXPECT_FALSE(APFloat(1.0).bitwiseIsEqual(APFloat(1.0f)));
  // Equal values built different ways hash alike.
  for (const fltSemantics *sem : kAllFormats) {
    // 1.5 and 0.5 were picked to be exact in the formats that reach the checks. In Float4E2M1FN,
    // 1.5 fills the two-bit significand and 0.5 is a subnormal.
    APFloat parsed(*sem, "1.5");
    APFloat computed = APFloat::getOne(*sem);
    (void)computed.add(APFloat(*sem, "0.5"), RoundingMode::NearestTiesToEven);
    if (sem == &APFloat::Float8E8M0FNU())
      continue; // 0.5 + 1 is not a power of two
    EXPECT_TRUE(parsed.bitwiseIsEqual(computed)) << sem->name;
    // Values that are bitwise equal must hash alike, or a hash table would hold the same key
    // twice. Parsing, adding and decoding raw bits are three routes to one value.
    EXPECT_EQ(size_t(hash_value(parsed)), size_t(hash_value(computed))) << sem->name;
    APFloat roundTrip(*sem, parsed.bitcastToAPInt());
    EXPECT_EQ(size_t(hash_value(roundTrip)), size_t(hash_value(parsed))) << sem->name;
  }
}

TEST(APFloatApi, ParseStatuses) {
  struct Case {
    const fltSemantics *sem;
    const char *text;
    RoundingMode rm;
    unsigned status;
    double value;
  };
  // Near the top of Float8E4M3FN the step is 32 and the largest value is 448. 464 is halfway to
  // 480 and ties to the even 448, while 465 goes over and becomes NaN, as the format has no
  // infinity. Float4E2M1FN has neither, so it saturates at 6. Toward zero, -1e400 stops at the
  // largest finite double.
  const Case cases[] = {
      {&APFloat::IEEEdouble(), "0.5", RoundingMode::NearestTiesToEven, APFloat::opOK, 0.5},
      {&APFloat::IEEEdouble(), "0.1", RoundingMode::NearestTiesToEven, APFloat::opInexact, 0.1},
      {&APFloat::IEEEdouble(), "1e400", RoundingMode::NearestTiesToEven,
       APFloat::opOverflow | APFloat::opInexact, INFINITY},
      {&APFloat::IEEEdouble(), "-1e400", RoundingMode::TowardZero,
       APFloat::opOverflow | APFloat::opInexact, -1.7976931348623157e308},
      {&APFloat::IEEEdouble(), "1e-400", RoundingMode::NearestTiesToEven,
       APFloat::opUnderflow | APFloat::opInexact, 0.0},
      {&APFloat::IEEEdouble(), "1e-400", RoundingMode::TowardPositive,
       APFloat::opUnderflow | APFloat::opInexact, 4.9406564584124654e-324},
      {&APFloat::IEEEsingle(), "1e-40", RoundingMode::NearestTiesToEven,
       APFloat::opUnderflow | APFloat::opInexact, 9.99994610111476e-41},
      {&APFloat::Float8E4M3FN(), "464", RoundingMode::NearestTiesToEven, APFloat::opInexact, 448},
      {&APFloat::Float8E4M3FN(), "465", RoundingMode::NearestTiesToEven,
       APFloat::opOverflow | APFloat::opInexact, NAN},
      {&APFloat::Float4E2M1FN(), "100", RoundingMode::NearestTiesToEven,
       APFloat::opOverflow | APFloat::opInexact, 6.0},
      {&APFloat::Float4E2M1FN(), "-inf", RoundingMode::NearestTiesToEven, APFloat::opInexact, -6.0},
      {&APFloat::Float4E2M1FN(), "nan", RoundingMode::NearestTiesToEven, APFloat::opInvalidOp, 0.0},
      {&APFloat::Float8E8M0FNU(), "0", RoundingMode::NearestTiesToEven, APFloat::opInvalidOp, NAN},
      {&APFloat::Float8E8M0FNU(), "3", RoundingMode::NearestTiesToEven, APFloat::opInexact, 4.0},
  };
  for (const Case &c : cases) {
    APFloat v(*c.sem);
    // Malformed text is a failure of the FailureOr, apart from rounding outcomes, which arrive as
    // status flags. The result must be known to have succeeded before it is dereferenced.
    FailureOr<APFloat::opStatus> st = v.convertFromString(c.text, c.rm);
    ASSERT_TRUE(succeeded(st)) << c.text;
    EXPECT_EQ(unsigned(*st), c.status) << c.sem->name << " " << c.text;
    // Each format in the table fits inside double, so this conversion adds no rounding of its own.
    double d = v.convertToDouble();
    if (std::isnan(c.value))
      EXPECT_TRUE(v.isNaN()) << c.sem->name << " " << c.text;
    else
      EXPECT_EQ(d, c.value) << c.sem->name << " " << c.text;
  }
}

TEST(APFloatApi, PrintsToStreams) {
  std::string s;
  raw_string_ostream os(s);
  os << APFloat(0.25) << " " << APFloat(-1.0e-7f);
  APFloat(APFloat::Float6E2M3FN(), "7.5").print(os);
  os.flush();
  // No separator is written before the last value, so "-1.0e-07" runs straight into "7.5".
  EXPECT_EQ(s, "0.25 -1.0e-077.5");
}

TEST(APFloatApi, FormatsWithoutInfinityRejectIt) {
  // The death test runs the call in a child process and matches the message it prints, so the
  // check has to end the process instead of returning some encoding.
  EXPECT_DEATH((void)APFloat::getInf(APFloat::Float8E4M3FN()), "has no infinity");
  EXPECT_DEATH((void)APFloat::getNaN(APFloat::Float4E2M1FN()), "has no NaN");
}

} // namespace
