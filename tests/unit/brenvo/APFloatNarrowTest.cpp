// The 8-, 6- and 4-bit formats checked exhaustively against value tables
// built here from each format's sign, exponent and mantissa fields.

#include "APFloatTestSupport.h"

#include "brenvo/APFloat.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfenv>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

using namespace brenvo;
using namespace apfloat_test;

namespace {

enum class Kind {
  IEEE,       // infinities and NaNs as IEEE encodes them
  NanOnly,    // no infinity; S.1111.111 is NaN
  FiniteOnly, // every pattern is a number
  PowerOfTwo, // unsigned exponent only; 0xFF is NaN
};

struct Format {
  const fltSemantics &(*sem)();
  const char *name;
  unsigned bits, expBits, mantBits;
  int bias;
  Kind kind;
};

const Format kFormats[] = {
    {APFloat::Float8E5M2, "f8E5M2", 8, 5, 2, 15, Kind::IEEE},
    {APFloat::Float8E4M3FN, "f8E4M3FN", 8, 4, 3, 7, Kind::NanOnly},
    {APFloat::Float8E8M0FNU, "f8E8M0FNU", 8, 8, 0, 127, Kind::PowerOfTwo},
    {APFloat::Float6E3M2FN, "f6E3M2FN", 6, 3, 2, 3, Kind::FiniteOnly},
    {APFloat::Float6E2M3FN, "f6E2M3FN", 6, 2, 3, 1, Kind::FiniteOnly},
    {APFloat::Float4E2M1FN, "f4E2M1FN", 4, 2, 1, 1, Kind::FiniteOnly},
};

// The value an encoding denotes, from its fields.
double decode(const Format &f, uint64_t b) {
  if (f.kind == Kind::PowerOfTwo)
    return b == 0xFF ? NAN : std::ldexp(1.0, int(b) - f.bias);
  bool negative = (b >> (f.bits - 1)) & 1;
  uint64_t e = (b >> f.mantBits) & ((1u << f.expBits) - 1);
  uint64_t m = b & ((1u << f.mantBits) - 1);
  uint64_t eMax = (1u << f.expBits) - 1, mMax = (1u << f.mantBits) - 1;
  double v;
  if (f.kind == Kind::IEEE && e == eMax)
    v = m ? NAN : INFINITY;
  else if (f.kind == Kind::NanOnly && e == eMax && m == mMax)
    v = NAN;
  else if (e == 0)
    v = std::ldexp(double(m), 1 - f.bias - int(f.mantBits));
  else
    v = std::ldexp(double((1u << f.mantBits) | m), int(e) - f.bias - int(f.mantBits));
  return negative ? -v : v;
}

APFloat fromBits(const Format &f, uint64_t b) {
  return APFloat(f.sem(), APInt(f.bits, b));
}

// The nonnegative finite values of a format in increasing order, with their
// encodings.
struct Table {
  std::vector<double> values;
  std::vector<uint64_t> codes;
  double largest() const { return values.back(); }
  // The spacing of the top binade: what the next value would be beyond it.
  double beyondLargest;
};

Table buildTable(const Format &f) {
  Table t;
  for (uint64_t b = 0; b < (uint64_t(1) << f.bits); ++b) {
    double v = decode(f, b);
    if (std::isfinite(v) && !std::signbit(v)) {
      t.values.push_back(v);
      t.codes.push_back(b);
    }
  }
  std::vector<size_t> order(t.values.size());
  for (size_t i = 0; i < order.size(); ++i)
    order[i] = i;
  std::sort(order.begin(), order.end(),
            [&](size_t a, size_t b) { return t.values[a] < t.values[b]; });
  Table sorted;
  for (size_t i : order) {
    sorted.values.push_back(t.values[i]);
    sorted.codes.push_back(t.codes[i]);
  }
  // The top binade is [2^E, 2^(E+1)), its spacing 2^(E - mantBits).
  int e;
  std::frexp(sorted.largest(), &e);
  sorted.beyondLargest = sorted.largest() + std::ldexp(1.0, e - 1 - int(f.mantBits));
  return sorted;
}

bool hasNaN(const Format &f) {
  return f.kind != Kind::FiniteOnly;
}
bool hasSign(const Format &f) {
  return f.kind != Kind::PowerOfTwo;
}

// Encoding of a value of the table, with a sign for signed formats.
uint64_t encode(const Format &f, const Table &t, size_t index, bool negative) {
  return t.codes[index] | (negative && hasSign(f) ? uint64_t(1) << (f.bits - 1) : 0);
}

// What the rounding of `v` into format f gives, by the rules every format
// follows: IEEE rounding over the table, ties to the even encoding (ties up
// for the single-bit significand of the power-of-two format); a result that
// IEEE would make infinite is infinite, NaN or the largest value according
// to the format; the power-of-two format turns zero and negative values into
// NaN and tiny positive values into its smallest value.
struct Expected {
  bool nan;
  uint64_t code;
  bool overflow = false; // IEEE rounding would have gone past the largest
};

Expected expectedRounding(const Format &f, const Table &t, double v, RoundingMode rm) {
  const Expected nan{true, 0};
  auto finite = [&](size_t i, bool negative) { return Expected{false, encode(f, t, i, negative)}; };
  size_t top = t.values.size() - 1;
  auto infinityLike = [&](bool negative) {
    switch (f.kind) {
    case Kind::IEEE: {
      uint64_t inf = ((uint64_t(1) << f.expBits) - 1) << f.mantBits;
      return Expected{false, inf | (negative ? uint64_t(1) << (f.bits - 1) : 0)};
    }
    case Kind::NanOnly:
    case Kind::PowerOfTwo:
      return nan;
    case Kind::FiniteOnly:
      return finite(top, negative);
    }
    return nan;
  };
  if (std::isnan(v))
    return hasNaN(f) ? nan : Expected{false, 0};
  bool negative = std::signbit(v);
  if (f.kind == Kind::PowerOfTwo && (negative || v == 0))
    return nan;
  if (std::isinf(v))
    return infinityLike(negative);
  double a = std::fabs(v);
  bool awayFromZero = (rm == RoundingMode::TowardPositive && !negative) ||
                      (rm == RoundingMode::TowardNegative && negative);
  bool nearest = rm == RoundingMode::NearestTiesToEven || rm == RoundingMode::NearestTiesToAway;
  if (a > t.largest()) {
    // Overflow: rounding as if the exponent were unbounded exceeds the
    // largest value. Only then do the nearest modes leave it.
    bool overflow;
    if (nearest) {
      double mid = (t.largest() + t.beyondLargest) / 2;
      bool largestIsEven = (t.codes[top] & 1) == 0 && f.kind != Kind::PowerOfTwo;
      overflow = a > mid || (a == mid && (rm == RoundingMode::NearestTiesToAway || !largestIsEven));
    } else {
      overflow = awayFromZero || a >= t.beyondLargest;
    }
    bool leave = nearest ? overflow : awayFromZero;
    Expected e = leave ? infinityLike(negative) : finite(top, negative);
    e.overflow = overflow;
    return e;
  }
  size_t hi = size_t(std::lower_bound(t.values.begin(), t.values.end(), a) - t.values.begin());
  if (t.values[hi] == a)
    return finite(hi, negative);
  if (hi == 0) // below the smallest value of a format without zero
    return finite(0, negative);
  size_t lo = hi - 1;
  size_t pick;
  if (nearest) {
    double dl = a - t.values[lo], dh = t.values[hi] - a;
    if (dl != dh)
      pick = dl < dh ? lo : hi;
    else if (rm == RoundingMode::NearestTiesToAway || f.kind == Kind::PowerOfTwo)
      pick = hi;
    else
      pick = (t.codes[lo] & 1) == 0 ? lo : hi;
  } else {
    pick = awayFromZero ? hi : lo;
  }
  return finite(pick, negative);
}

bool matches(const Expected &e, const APFloat &v) {
  return e.nan ? v.isNaN() : !v.isNaN() && apBits(v) == e.code;
}

const RoundingMode kAllModes[] = {RoundingMode::NearestTiesToEven, RoundingMode::TowardPositive,
                                  RoundingMode::TowardNegative, RoundingMode::TowardZero,
                                  RoundingMode::NearestTiesToAway};

TEST(APFloatNarrow, EveryValueConvertsToF32AndBackExactly) {
  for (const Format &f : kFormats) {
    const fltSemantics &sem = f.sem();
    EXPECT_EQ(APFloat::getSizeInBits(sem), f.bits) << f.name;
    EXPECT_EQ(APFloat::semanticsPrecision(sem), f.mantBits + 1) << f.name;
    for (uint64_t b = 0; b < (uint64_t(1) << f.bits); ++b) {
      double expected = decode(f, b);
      APFloat v = fromBits(f, b);
      ASSERT_EQ(v.isNaN(), std::isnan(expected)) << f.name << " " << b;
      ASSERT_EQ(v.isInfinity(), std::isinf(expected)) << f.name << " " << b;
      double d = v.convertToDouble();
      if (!std::isnan(expected)) {
        ASSERT_EQ(d, expected) << f.name << " " << b;
        ASSERT_EQ(std::signbit(d), std::signbit(expected)) << f.name << " " << b;
      }
      bool lost;
      bool signaling =
          f.kind == Kind::IEEE && std::isnan(expected) && !((b >> (f.mantBits - 1)) & 1);
      ASSERT_EQ(v.convert(APFloat::IEEEsingle(), RoundingMode::NearestTiesToEven, &lost),
                signaling ? APFloat::opInvalidOp : APFloat::opOK)
          << f.name << " " << b;
      ASSERT_FALSE(lost);
      ASSERT_EQ(v.convert(sem, RoundingMode::NearestTiesToEven, &lost), APFloat::opOK)
          << f.name << " " << b;
      ASSERT_FALSE(lost);
      ASSERT_TRUE(std::isnan(expected) ? v.isNaN() : apBits(v) == b) << f.name << " " << b;
    }
  }
}

TEST(APFloatNarrow, SpecialValuesMatchTable) {
  for (const Format &f : kFormats) {
    const fltSemantics &sem = f.sem();
    Table t = buildTable(f);
    double smallest = t.values[0] == 0 ? t.values[1] : t.values[0];
    double smallestNormal = std::ldexp(1.0, f.kind == Kind::PowerOfTwo ? -f.bias : 1 - f.bias);
    EXPECT_EQ(APFloat::getLargest(sem).convertToDouble(), t.largest()) << f.name;
    EXPECT_EQ(APFloat::getSmallest(sem).convertToDouble(), smallest) << f.name;
    EXPECT_EQ(APFloat::getSmallestNormalized(sem).convertToDouble(), smallestNormal) << f.name;
    EXPECT_EQ(APFloat::getOne(sem).convertToDouble(), 1.0) << f.name;
    EXPECT_TRUE(APFloat::getLargest(sem).isLargest()) << f.name;
    EXPECT_TRUE(APFloat::getSmallest(sem).isSmallest()) << f.name;
    EXPECT_EQ(APFloat::semanticsHasInf(sem), f.kind == Kind::IEEE) << f.name;
    EXPECT_EQ(APFloat::semanticsHasNaN(sem), hasNaN(f)) << f.name;
    EXPECT_EQ(APFloat::semanticsHasZero(sem), f.kind != Kind::PowerOfTwo) << f.name;
    if (hasSign(f)) {
      EXPECT_EQ(APFloat::getLargest(sem, true).convertToDouble(), -t.largest()) << f.name;
      EXPECT_TRUE(APFloat::getZero(sem, true).isNegZero()) << f.name;
    }
    if (hasNaN(f)) {
      EXPECT_TRUE(APFloat::getNaN(sem).isNaN()) << f.name;
    }
    // Denormals are the nonzero values below the smallest normal.
    for (uint64_t b = 0; b < (uint64_t(1) << f.bits); ++b) {
      double d = decode(f, b);
      APFloat v = fromBits(f, b);
      bool denormal = std::isfinite(d) && d != 0 && std::fabs(d) < smallestNormal;
      EXPECT_EQ(v.isDenormal(), denormal) << f.name << " " << b;
      EXPECT_EQ(v.isInteger(), std::isfinite(d) && d == std::floor(d)) << f.name << " " << b;
    }
  }
}

// f32 values between and around table values: each halfway point, its
// neighbours, and random values, in every rounding mode.
TEST(APFloatNarrow, F32RoundsIntoTable) {
  std::mt19937_64 rng(41);
  for (const Format &f : kFormats) {
    Table t = buildTable(f);
    std::vector<float> in;
    for (size_t i = 0; i + 1 < t.values.size(); ++i) {
      float mid = float((t.values[i] + t.values[i + 1]) / 2);
      in.push_back(mid);
      in.push_back(std::nextafter(mid, 0.0f));
      in.push_back(std::nextafter(mid, INFINITY));
      in.push_back(float(t.values[i]));
    }
    float top = float(t.beyondLargest);
    for (int i = 0; i < 100000; ++i)
      in.push_back(float(std::ldexp(double(rng() >> 40), -24)) * top * (i % 2 ? 1.0f : 1.25f));
    size_t n = in.size();
    for (size_t i = 0; i < n; ++i)
      in.push_back(-in[i]);
    for (RoundingMode rm : kAllModes) {
      int failures = 0;
      for (float x : in) {
        APFloat v(x);
        bool lost;
        (void)v.convert(f.sem(), rm, &lost);
        Expected e = expectedRounding(f, t, x, rm);
        if (!matches(e, v) && failures++ < 8)
          ADD_FAILURE() << f.name << " mode " << int(rm) << " " << x << " -> " << apBits(v)
                        << " expected " << (e.nan ? "NaN" : std::to_string(e.code));
      }
    }
  }
}

// Overflow, infinities and NaN on the way in, with their statuses.
TEST(APFloatNarrow, OverflowFollowsNonFiniteBehaviour) {
  for (const Format &f : kFormats) {
    Table t = buildTable(f);
    double largest = t.largest();
    double mid = (largest + t.beyondLargest) / 2;
    const double values[] = {mid,
                             std::nextafter(mid, 0.0),
                             std::nextafter(mid, INFINITY),
                             2 * largest,
                             3.0e38,
                             INFINITY,
                             -INFINITY,
                             NAN,
                             -mid};
    for (RoundingMode rm : kAllModes) {
      for (double x : values) {
        APFloat v(x);
        bool lost;
        APFloat::opStatus st = v.convert(f.sem(), rm, &lost);
        Expected e = expectedRounding(f, t, x, rm);
        EXPECT_TRUE(matches(e, v)) << f.name << " mode " << int(rm) << " " << x;
        if (std::isnan(x)) {
          EXPECT_EQ(st, hasNaN(f) ? APFloat::opOK : APFloat::opInvalidOp) << f.name;
          continue;
        }
        if (f.kind == Kind::PowerOfTwo && x < 0) {
          EXPECT_EQ(st, APFloat::opInvalidOp) << f.name << " " << x;
          continue;
        }
        if (std::isinf(x)) {
          EXPECT_EQ(st, f.kind == Kind::IEEE ? APFloat::opOK : APFloat::opInexact)
              << f.name << " " << x;
          continue;
        }
        // Finite values beyond the largest either round back to it or
        // overflow, also where the format then saturates.
        EXPECT_EQ(st, e.overflow ? APFloat::opOverflow | APFloat::opInexact : APFloat::opInexact)
            << f.name << " mode " << int(rm) << " " << x;
      }
    }
  }
}

TEST(APFloatNarrow, PowerOfTwoFormatHasNoZeroOrSign) {
  const fltSemantics &sem = APFloat::Float8E8M0FNU();
  for (RoundingMode rm : kAllModes) {
    bool lost;
    APFloat zero(0.0);
    EXPECT_EQ(zero.convert(sem, rm, &lost), APFloat::opInvalidOp);
    EXPECT_TRUE(zero.isNaN());
    APFloat negative(-1.0);
    EXPECT_EQ(negative.convert(sem, rm, &lost), APFloat::opInvalidOp);
    EXPECT_TRUE(negative.isNaN());
    APFloat tiny(1e-45);
    EXPECT_EQ(tiny.convert(sem, rm, &lost), APFloat::opUnderflow | APFloat::opInexact);
    EXPECT_TRUE(tiny.isSmallest());
    EXPECT_EQ(tiny.convertToDouble(), std::ldexp(1.0, -127));
  }
  // x - x has no representable result.
  APFloat one = APFloat::getOne(sem);
  EXPECT_EQ(one.subtract(APFloat::getOne(sem), RoundingMode::NearestTiesToEven),
            APFloat::opInvalidOp);
  EXPECT_TRUE(one.isNaN());
  // The all-zero encoding is the default value.
  EXPECT_EQ(APFloat(sem).convertToDouble(), std::ldexp(1.0, -127));
}

// Exhaustive arithmetic: the machine's double result of the exact operands
// (exact for +, -, *; rounded once more harmlessly for /), rounded into the
// table.
TEST(APFloatNarrow, ArithmeticMatchesTableRounding) {
  struct Op {
    const char *name;
    double (*machine)(double, double);
    APFloat::opStatus (APFloat::*mine)(const APFloat &, RoundingMode);
  };
  const Op ops[] = {
      {"add",
       [](double a, double b) {
         volatile double x = a, y = b;
         return x + y;
       },
       &APFloat::add},
      {"subtract",
       [](double a, double b) {
         volatile double x = a, y = b;
         return x - y;
       },
       &APFloat::subtract},
      {"multiply",
       [](double a, double b) {
         volatile double x = a, y = b;
         return x * y;
       },
       &APFloat::multiply},
      {"divide",
       [](double a, double b) {
         volatile double x = a, y = b;
         return x / y;
       },
       &APFloat::divide},
  };
  for (const Format &f : kFormats) {
    Table t = buildTable(f);
    uint64_t count = uint64_t(1) << f.bits;
    std::vector<APFloat> values;
    std::vector<double> decoded;
    for (uint64_t b = 0; b < count; ++b) {
      values.push_back(fromBits(f, b));
      decoded.push_back(decode(f, b));
    }
    for (const Op &op : ops) {
      for (RoundingMode rm : kAllModes) {
        std::vector<double> exact(count * count);
        std::fesetround(machineMode(rm));
        for (uint64_t a = 0; a < count; ++a)
          for (uint64_t b = 0; b < count; ++b)
            exact[a * count + b] = op.machine(decoded[a], decoded[b]);
        std::fesetround(FE_TONEAREST);
        int failures = 0;
        for (uint64_t a = 0; a < count; ++a) {
          for (uint64_t b = 0; b < count; ++b) {
            APFloat v = values[a];
            (void)(v.*op.mine)(values[b], rm);
            Expected e = expectedRounding(f, t, exact[a * count + b], rm);
            if (!matches(e, v) && failures++ < 8)
              ADD_FAILURE() << f.name << " " << op.name << " mode " << int(rm) << " " << decoded[a]
                            << " , " << decoded[b] << " -> " << apBits(v);
          }
        }
      }
    }
    // Comparison agrees with the decoded values.
    for (uint64_t a = 0; a < count; ++a) {
      for (uint64_t b = 0; b < count; ++b) {
        double x = decoded[a], y = decoded[b];
        APFloat::cmpResult expected = (x != x || y != y) ? APFloat::cmpUnordered
                                      : x < y            ? APFloat::cmpLessThan
                                      : x == y           ? APFloat::cmpEqual
                                                         : APFloat::cmpGreaterThan;
        ASSERT_EQ(values[a].compare(values[b]), expected) << f.name << " " << a << " " << b;
      }
    }
  }
}

} // namespace
