// Conversions between formats and to and from integers, checked against the
// machine (f32, f64, and the compiler's _Float16) and, for bf16, against the
// definition: an f32 rounded to nearest-even on its top 16 bits.

#include "APFloatTestSupport.h"

#include "brenvo/APFloat.h"
#include "brenvo/APSInt.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

using namespace brenvo;
using namespace apfloat_test;

namespace {

// Random encodings biased towards every exponent and the special values.
std::vector<uint64_t> randomPatterns(std::mt19937_64 &rng, unsigned bits, unsigned mantBits,
                                     size_t n) {
  std::vector<uint64_t> out;
  // A shift by 64 is undefined, so the full-width mask is written separately. For 32 bits it is
  // 0xFFFFFFFF.
  uint64_t mask = bits == 64 ? ~uint64_t(0) : (uint64_t(1) << bits) - 1;
  // One bit goes to the sign and the rest to the exponent: 32 - 1 - 23 = 8 for f32, 64 - 1 - 52 =
  // 11 for f64.
  unsigned expBits = bits - 1 - mantBits;
  // The index picks the shape of the pattern. Remainders 0 and 3 keep the raw random bits, 1
  // replaces only the exponent field, and 2 clears between 0 and mantBits low bits. Clearing the
  // whole mantissa leaves a power of two, a zero or an infinity, depending on the exponent.
  for (size_t i = 0; i < n; ++i) {
    uint64_t v = rng() & mask;
    if (i % 4 == 1) {
      // A uniformly chosen exponent, so the subnormal and top binades show up.
      uint64_t e = rng() % (uint64_t(1) << expBits);
      v = (v & ~(((uint64_t(1) << expBits) - 1) << mantBits)) | (e << mantBits);
    } else if (i % 4 == 2) {
      // Short mantissas: exact values and halfway cases.
      v &= ~((uint64_t(1) << (rng() % (mantBits + 1))) - 1);
    }
    out.push_back(v);
  }
  return out;
}

// The volatile copy forces the conversion to happen at run time, under the rounding mode then in
// force, instead of being folded at compile time. Staying out of line keeps it between the
// caller's floating-point environment calls.
template <class To, class From>
[[gnu::noinline]] To machineConvert(From v) {
  volatile From x = v;
  return To(x);
}

// Works in two passes per rounding mode. The first collects machine results and exception flags
// with the mode set, and the second runs APFloat after the mode is back to nearest, so that
// neither the code under test nor the failure printing runs in an unusual mode.
template <class To, class From>
void checkFloatConversion(const fltSemantics &to, const std::vector<From> &in) {
  for (const auto &mode : kModes) {
    std::vector<To> expected(in.size());
    std::vector<int> flags(in.size());
    std::fesetround(mode.fe);
    for (size_t i = 0; i < in.size(); ++i) {
      // Exception flags are sticky, so without this a single inexact conversion would mark all the
      // later ones.
      std::feclearexcept(FE_ALL_EXCEPT);
      expected[i] = machineConvert<To>(in[i]);
      flags[i] = std::fetestexcept(FE_ALL_EXCEPT);
    }
    std::fesetround(FE_TONEAREST);
    int failures = 0;
    for (size_t i = 0; i < in.size() && failures < 8; ++i) {
      APFloat v(in[i]);
      bool lost;
      APFloat::opStatus st = v.convert(to, mode.rm, &lost);
      bool valueOk = sameValue(expected[i], v);
      // Expected value of the lost flag. NaN inputs are excluded by the self-comparison, as they
      // would always look changed. Comparing as double is exact for both f32 and f64, so narrowing
      // 0.1 counts as changed and narrowing 0.5 does not.
      bool changed = !(in[i] != in[i]) && double(expected[i]) != double(in[i]);
      // Value, status and lost flag must all agree, but the lost flag is ignored when the result
      // is NaN. The loop gives up on a mode after eight mismatches to keep the output short.
      if (!valueOk || st != machineStatus(flags[i]) || (lost != changed && !v.isNaN())) {
        ++failures;
        ADD_FAILURE() << mode.name << " " << show(in[i]) << " -> expected " << show(expected[i])
                      << " status " << st << " machine " << machineStatus(flags[i]) << " lost "
                      << lost;
      }
    }
  }
}

TEST(APFloatConvert, F32AndF64MatchMachine) {
  std::mt19937_64 rng(21);
  std::vector<float> floats;
  for (uint64_t b : randomPatterns(rng, 32, 23, 1000000))
    floats.push_back(bitCast<float>(uint32_t(b)));
  std::vector<double> doubles;
  for (uint64_t b : randomPatterns(rng, 64, 52, 1000000))
    doubles.push_back(bitCast<double>(b));
  // Doubles near f32 range limits and halfway points.
  for (int i = 0; i < 200000; ++i) {
    // A widened f32 leaves the low 52 - 23 = 29 mantissa bits zero. Adding 2^28 therefore lands
    // halfway between two neighbouring f32 values in the normal range, while adding 0 to 63 gives
    // the exact value or one just beyond it.
    double d = double(bitCast<float>(uint32_t(rng())));
    uint64_t b = bitCast<uint64_t>(d) + (rng() % 3 == 0 ? (uint64_t(1) << 28) : rng() % 64);
    doubles.push_back(bitCast<double>(b));
  }
  checkFloatConversion<double>(APFloat::IEEEdouble(), floats);
  checkFloatConversion<float>(APFloat::IEEEsingle(), doubles);
  // convertToDouble and convertToFloat agree with the conversions.
  for (size_t i = 0; i < 1000; ++i) {
    double d = APFloat(floats[i]).convertToDouble();
    // NaN is skipped because a bit comparison would also compare payloads. For everything else
    // comparing bits is stricter than ==, since it tells -0 from +0.
    if (floats[i] == floats[i]) {
      EXPECT_EQ(bitCast<uint64_t>(d), bitCast<uint64_t>(double(floats[i])));
    }
    float f = APFloat(doubles[i]).convertToFloat();
    // The cast rounds to nearest, as checkFloatConversion has restored that mode, so
    // convertToFloat is held to nearest-even as well.
    if (doubles[i] == doubles[i]) {
      EXPECT_EQ(bitCast<uint32_t>(f), bitCast<uint32_t>(float(doubles[i])));
    }
  }
}

// Signed and unsigned sources need separate helpers because the same 64 bits mean different
// values: all ones is -1 in one and 2^64 - 1 in the other. The volatile copy serves the same
// purpose as in machineConvert.
template <class T>
[[gnu::noinline]] T machineFromInt(int64_t v) {
  volatile int64_t x = v;
  return T(x);
}
template <class T>
[[gnu::noinline]] T machineFromUInt(uint64_t v) {
  volatile uint64_t x = v;
  return T(x);
}

// Integers of every magnitude, many with more bits than the precision.
std::vector<uint64_t> randomIntegers(std::mt19937_64 &rng, size_t n) {
  // The fixed entries are the edges of both interpretations, plus 2^53 + 1 and 2^24 + 1, the first
  // positive integers that f64 and f32 cannot hold. Both are ties, so their result depends on the
  // rounding mode.
  std::vector<uint64_t> out = {0,
                               1,
                               2,
                               ~uint64_t(0),
                               uint64_t(1) << 63,
                               (uint64_t(1) << 63) - 1,
                               (uint64_t(1) << 53) + 1,
                               (uint64_t(1) << 24) + 1};
  while (out.size() < n) {
    // Unshifted random words would nearly all lie close to 2^64. A shift of 0 to 63 spreads the
    // values over all bit lengths.
    uint64_t v = rng() >> (rng() % 64);
    if (rng() % 4 == 0)
      v |= 1; // odd values sit between representable neighbours
    out.push_back(v);
  }
  return out;
}

// Each 64-bit pattern is converted twice, once as signed and once as unsigned. Only the values are
// compared; the returned status is discarded. The fixed seed gives both formats the same integers.
template <class T>
void checkFromIntegers(const fltSemantics &sem) {
  std::mt19937_64 rng(22);
  std::vector<uint64_t> values = randomIntegers(rng, 1000000);
  for (const auto &mode : kModes) {
    std::vector<T> signedExpected(values.size()), unsignedExpected(values.size());
    std::fesetround(mode.fe);
    for (size_t i = 0; i < values.size(); ++i) {
      signedExpected[i] = machineFromInt<T>(int64_t(values[i]));
      unsignedExpected[i] = machineFromUInt<T>(values[i]);
    }
    std::fesetround(FE_TONEAREST);
    int failures = 0;
    for (size_t i = 0; i < values.size() && failures < 8; ++i) {
      APFloat s(sem), u(sem);
      (void)s.convertFromAPInt(APInt(64, values[i]), true, mode.rm);
      (void)u.convertFromAPInt(APInt(64, values[i]), false, mode.rm);
      if (!sameValue(signedExpected[i], s) || !sameValue(unsignedExpected[i], u)) {
        ++failures;
        ADD_FAILURE() << mode.name << " from integer " << values[i];
      }
    }
  }
}

TEST(APFloatConvert, FromInt64AndUInt64MatchMachine) {
  checkFromIntegers<float>(APFloat::IEEEsingle());
  checkFromIntegers<double>(APFloat::IEEEdouble());
}

// Wide integers x * 2^k convert like x, scaled by 2^k afterwards (exact).
TEST(APFloatConvert, FromWideIntegersMatchScaledMachine) {
  std::mt19937_64 rng(23);
  for (const auto &mode : kModes) {
    int failures = 0;
    for (int i = 0; i < 20000 && failures < 8; ++i) {
      int64_t x = int64_t(rng() >> (rng() % 63)) * (rng() & 1 ? 1 : -1);
      unsigned k = unsigned(rng() % 200);
      // x takes up to 64 bits and the shift adds k more, so a width of at least 64 + k loses
      // nothing. With k = 199 the integer is at least 263 bits wide.
      unsigned width = 64 + k + unsigned(rng() % 70);
      std::fesetround(mode.fe);
      // The only rounding is in the integer conversion. The scaling is exact because the result is
      // zero or at least 1 in magnitude and at most 2^63 * 2^199 = 2^262, far from both ends of
      // the f64 range.
      double expected = std::ldexp(machineFromInt<double>(x), int(k));
      std::fesetround(FE_TONEAREST);
      // The sign extension has to come before the shift; shifting the 64-bit value first would
      // push its high bits out.
      APInt wide = APInt(64, uint64_t(x), true).sext(width).shl(k);
      APFloat v(APFloat::IEEEdouble());
      (void)v.convertFromAPInt(wide, true, mode.rm);
      if (!sameValue(expected, v) && failures++ < 8)
        ADD_FAILURE() << mode.name << " " << x << " << " << k << " width " << width;
    }
  }
  // The most negative value of a width has no positive counterpart.
  APFloat v(APFloat::IEEEsingle());
  // The 70-bit minimum is -2^69, a power of two, so even f32 holds it exactly and the status must
  // be opOK.
  EXPECT_EQ(v.convertFromAPInt(APInt::getSignedMinValue(70), true, RoundingMode::NearestTiesToEven),
            APFloat::opOK);
  EXPECT_EQ(v.convertToDouble(), -std::ldexp(1.0, 69));
  // 2^70 - 1 needs 70 significant bits and f32 has 24. Rounding toward zero therefore gives the
  // largest float below 2^70, which is 2^70 - 2^46.
  EXPECT_EQ(v.convertFromAPInt(APInt::getAllOnes(70), false, RoundingMode::TowardZero),
            APFloat::opInexact);
  EXPECT_EQ(v.convertToDouble(), double(std::nextafter(std::ldexp(1.0f, 70), 0.0f)));
  // A zero-width integer counts as zero and must give +0, replacing the large value v still holds
  // from the previous step.
  EXPECT_EQ(v.convertFromAPInt(APInt(0, 0), false, RoundingMode::TowardZero), APFloat::opOK);
  EXPECT_TRUE(v.isPosZero());
}

// nearbyint rounds in the current mode, which the caller sets beforehand.
template <class T>
[[gnu::noinline]] T machineNearbyint(T v) {
  volatile T x = v;
  return std::nearbyint(T(x));
}

// Expected result of rounding `r` (already integral) into a 64-bit integer:
// whether it fits, and its value.
template <class T>
bool fitsInt64(T r, bool isSigned) {
  // Both limits are powers of two and exact in T, whereas 2^63 - 1 and 2^64 - 1 are not, so the
  // upper bounds are strict comparisons. A -0, such as -0.4 rounded to nearest, passes the
  // unsigned test because it compares equal to 0.
  const T two63 = std::ldexp(T(1), 63);
  if (isSigned)
    return r >= -two63 && r < two63;
  return r >= 0 && r < 2 * two63;
}

// The machine only rounds each value to an integral T. The expected integer, status and exact flag
// are then worked out from that, separately for signed and unsigned, so out-of-range values never
// reach a machine cast.
template <class T>
void checkToIntegers(uint64_t seed) {
  std::mt19937_64 rng(seed);
  std::vector<T> values = {T(0),
                           -T(0),
                           T(0.5),
                           T(-0.5),
                           T(1.5),
                           T(2.5),
                           T(-2.5),
                           std::ldexp(T(1), 63),
                           -std::ldexp(T(1), 63),
                           std::ldexp(T(1), 64),
                           std::nextafter(std::ldexp(T(1), 63), T(0)),
                           std::numeric_limits<T>::infinity(),
                           -std::numeric_limits<T>::infinity(),
                           std::numeric_limits<T>::quiet_NaN(),
                           T(-0.4)};
  // An integer of up to 53 bits is scaled by a power between 2^12 and 2^-107, so magnitudes reach
  // about 2^65, past both integer ranges. Adding a half to a floored value makes a tie where T has
  // room for the fraction; larger values simply stay integral.
  while (values.size() < 1000000) {
    // Magnitudes from tiny fractions to beyond 2^64, plus halfway points.
    T v = std::ldexp(T(int64_t(rng() >> 11)), -int(rng() % 120) + 12);
    if (rng() % 4 == 0)
      v = std::floor(v) + T(0.5);
    values.push_back(rng() & 1 ? -v : v);
  }
  struct Mode {
    RoundingMode rm;
    int fe; // -1: ties away, computed with round()
    const char *name;
  };
  const Mode modes[] = {{RoundingMode::NearestTiesToEven, FE_TONEAREST, "nearest-even"},
                        {RoundingMode::TowardPositive, FE_UPWARD, "upward"},
                        {RoundingMode::TowardNegative, FE_DOWNWARD, "downward"},
                        {RoundingMode::TowardZero, FE_TOWARDZERO, "toward-zero"},
                        {RoundingMode::NearestTiesToAway, -1, "ties-away"}};
  for (const Mode &mode : modes) {
    // Ties-away has no floating-point environment mode. It uses std::round, which does not depend
    // on the current mode, so the environment is left at nearest.
    std::vector<T> rounded(values.size());
    if (mode.fe >= 0)
      std::fesetround(mode.fe);
    for (size_t i = 0; i < values.size(); ++i)
      rounded[i] = mode.fe >= 0 ? machineNearbyint(values[i]) : std::round(values[i]);
    std::fesetround(FE_TONEAREST);
    int failures = 0;
    for (size_t i = 0; i < values.size() && failures < 8; ++i) {
      for (bool isSigned : {true, false}) {
        // The flag passed here means unsigned, hence the negation. No width or signedness is given
        // to convertToInteger below, so it has to take both from result.
        APSInt result(64, !isSigned);
        bool exact;
        APFloat::opStatus st = APFloat(values[i]).convertToInteger(result, mode.rm, &exact);
        T r = rounded[i];
        bool fits = r == r && fitsInt64(r, isSigned);
        // Not fitting takes precedence over being inexact, and the test is made after rounding.
        // For example, -0.4 to unsigned is inexact 0 when rounded to nearest, but rounds downward
        // to -1 and becomes invalid.
        APFloat::opStatus expectedStatus =
            !fits ? APFloat::opInvalidOp : (r != values[i] ? APFloat::opInexact : APFloat::opOK);
        // Values that do not fit saturate: NaN gives 0, signed overflow gives the nearest end of
        // the range, and unsigned gives 0 or all ones. The casts are confined to the fitting case
        // because casting an out-of-range float to an integer is undefined.
        uint64_t expectedValue;
        if (fits)
          expectedValue = isSigned ? uint64_t(int64_t(r)) : uint64_t(r);
        else if (r != r)
          expectedValue = 0;
        else if (isSigned)
          expectedValue = r < 0 ? uint64_t(1) << 63 : (uint64_t(1) << 63) - 1;
        else
          expectedValue = r < 0 ? 0 : ~uint64_t(0);
        // The exact flag must be true precisely when the status is opOK. That includes -0, which
        // compares equal to its rounded value.
        if (st != expectedStatus || result.getZExtValue() != expectedValue ||
            exact != (st == APFloat::opOK)) {
          ++failures;
          ADD_FAILURE() << mode.name << (isSigned ? " signed " : " unsigned ") << show(values[i])
                        << " status " << st << " value " << result.getZExtValue() << " expected "
                        << expectedValue;
        }
      }
    }
  }
}

TEST(APFloatConvert, F32ToInt64AndUInt64MatchMachine) {
  checkToIntegers<float>(24);
}
TEST(APFloatConvert, F64ToInt64AndUInt64MatchMachine) {
  checkToIntegers<double>(25);
}

TEST(APFloatConvert, ToIntegersOfOtherWidths) {
  struct Case {
    double value;
    unsigned width;
    bool isSigned;
    uint64_t low, high; // expected words
    unsigned status;
  };
  // Words are listed least significant first, so 2^100 is bit 100 - 64 = 36 of the high word.
  // Out-of-range inputs saturate: a signed 7-bit integer spans -64 to 63, so 100 becomes 63 and
  // -65 becomes -64. The latter is stored as its 7-bit pattern 64 without sign extension, leaving
  // the high word 0.
  const Case cases[] = {
      {0x1p100, 128, false, 0, uint64_t(1) << 36, APFloat::opOK},
      {-0x1p100, 128, true, 0, ~uint64_t(0) << 36, APFloat::opOK},
      {-0x1p127, 128, true, 0, uint64_t(1) << 63, APFloat::opOK},
      {0x1p127, 128, true, ~uint64_t(0), ~uint64_t(0) >> 1, APFloat::opInvalidOp},
      {100.0, 7, true, 63, 0, APFloat::opInvalidOp},
      {-65.0, 7, true, 64, 0, APFloat::opInvalidOp},
      {-64.0, 7, true, 64, 0, APFloat::opOK},
      {127.4, 7, false, 127, 0, APFloat::opInexact},
      {-1.0, 7, false, 0, 0, APFloat::opInvalidOp},
  };
  for (const Case &c : cases) {
    // The nonzero filler exposes a word that is left unwritten. The 7-bit cases need only one word
    // but still expect the second to be cleared.
    uint64_t parts[2] = {7, 7};
    bool exact;
    APFloat::opStatus st =
        APFloat(c.value).convertToInteger(MutableArrayRef<uint64_t>(parts, 2), c.width, c.isSigned,
                                          RoundingMode::NearestTiesToEven, &exact);
    EXPECT_EQ(unsigned(st), c.status) << c.value << " width " << c.width;
    EXPECT_EQ(parts[0], c.low) << c.value << " width " << c.width;
    EXPECT_EQ(parts[1], c.high) << c.value << " width " << c.width;
  }
}

//===----------------------------------------------------------------------===//
// f16 against the compiler's _Float16
//===----------------------------------------------------------------------===//

template <class From>
[[gnu::noinline]] _Float16 machineToHalf(From v) {
  volatile From x = v;
  return _Float16(x);
}

using HalfOp = _Float16 (*)(_Float16, _Float16);
// These four share the HalfOp signature so that the arithmetic test can keep them in a table. The
// volatile operands make the operation run in the rounding mode set by the caller.
[[gnu::noinline]] _Float16 halfAdd(_Float16 a, _Float16 b) {
  volatile _Float16 x = a, y = b;
  return x + y;
}
[[gnu::noinline]] _Float16 halfSub(_Float16 a, _Float16 b) {
  volatile _Float16 x = a, y = b;
  return x - y;
}
[[gnu::noinline]] _Float16 halfMul(_Float16 a, _Float16 b) {
  volatile _Float16 x = a, y = b;
  return x * y;
}
[[gnu::noinline]] _Float16 halfDiv(_Float16 a, _Float16 b) {
  volatile _Float16 x = a, y = b;
  return x / y;
}

APFloat half(uint16_t bits) {
  return APFloat(APFloat::IEEEhalf(), APInt(16, bits));
}

// Any NaN matches any NaN, since payloads may differ. Other values must match bit for bit, which
// also checks the sign of zero.
bool sameHalf(_Float16 machine, const APFloat &mine) {
  if (machine != machine)
    return mine.isNaN();
  return !mine.isNaN() && bitCast<uint16_t>(machine) == apBits(mine);
}

TEST(APFloatConvert, F16WidensExactlyForEveryValue) {
  for (uint32_t b = 0; b < 0x10000; ++b) {
    _Float16 h = bitCast<_Float16>(uint16_t(b));
    for (const fltSemantics *to : {&APFloat::IEEEsingle(), &APFloat::IEEEdouble()}) {
      APFloat v = half(uint16_t(b));
      bool lost;
      APFloat::opStatus st = v.convert(*to, RoundingMode::NearestTiesToEven, &lost);
      bool ok = to == &APFloat::IEEEsingle() ? sameValue(float(h), v) : sameValue(double(h), v);
      ASSERT_TRUE(ok) << std::hex << b;
      // 0x200 is the top bit of the 10-bit f16 mantissa, and a NaN with it clear is signaling:
      // 0x7D00 signals, 0x7E00 is quiet. Only signaling NaNs may report opInvalidOp, and only for
      // them may the lost flag be set.
      bool signaling = h != h && !(b & 0x200);
      ASSERT_EQ(st, signaling ? APFloat::opInvalidOp : APFloat::opOK) << std::hex << b;
      ASSERT_FALSE(lost && !signaling) << std::hex << b;
      // And narrows back to the same value.
      (void)v.convert(APFloat::IEEEhalf(), RoundingMode::NearestTiesToEven, &lost);
      ASSERT_TRUE(h != h ? v.isNaN() : apBits(v) == b) << std::hex << b;
    }
  }
}

// Same two passes as checkFloatConversion, but only values are compared; status and the lost flag
// are not checked here.
template <class From>
void checkNarrowToHalf(const std::vector<From> &in) {
  for (const auto &mode : kModes) {
    std::vector<_Float16> expected(in.size());
    std::fesetround(mode.fe);
    for (size_t i = 0; i < in.size(); ++i)
      expected[i] = machineToHalf(in[i]);
    std::fesetround(FE_TONEAREST);
    int failures = 0;
    for (size_t i = 0; i < in.size() && failures < 8; ++i) {
      APFloat v(in[i]);
      bool lost;
      (void)v.convert(APFloat::IEEEhalf(), mode.rm, &lost);
      if (!sameHalf(expected[i], v) && failures++ < 8)
        ADD_FAILURE() << mode.name << " " << show(in[i]) << " -> expected " << std::hex
                      << bitCast<uint16_t>(expected[i]) << " got " << apBits(v);
    }
  }
}

TEST(APFloatConvert, F32AndF64ToF16MatchCompiler) {
  std::mt19937_64 rng(26);
  std::vector<float> floats;
  std::vector<double> doubles;
  for (int i = 0; i < 1000000; ++i) {
    // Values around the f16 range, with every rounding situation.
    uint32_t b = uint32_t(rng());
    // Biased exponents 96 to 155 are 2^-31 to 2^28. This runs from below the smallest f16
    // subnormal, 2^-24, to beyond the overflow point near 2^16.
    uint32_t e = 96 + uint32_t(rng() % 60);
    if (i % 2)
      b = (b & 0x807FFFFF) | (e << 23);
    // Narrowing a value in the normal f16 range drops 23 - 10 = 13 mantissa bits. Clearing 13
    // makes it exact, and clearing 12 leaves either an exact value or a tie, cases that random
    // bits rarely hit.
    if (i % 3 == 0)
      b &= ~((uint32_t(1) << (rng() % 14)) - 1);
    floats.push_back(bitCast<float>(b));
  }
  for (int i = 0; i < 300000; ++i) {
    uint64_t b = rng();
    // With a bias of 1023 these exponents are 2^-15 to 2^24, from just under the smallest normal
    // f16 value to well past overflow. Even indices keep fully random bits, most of them far
    // outside the f16 range.
    uint64_t e = 1008 + rng() % 40;
    if (i % 2)
      b = (b & 0x800FFFFFFFFFFFFFull) | (e << 52);
    doubles.push_back(bitCast<double>(b));
  }
  checkNarrowToHalf(floats);
  checkNarrowToHalf(doubles);
}

TEST(APFloatConvert, F16ArithmeticMatchesCompiler) {
  std::mt19937_64 rng(27);
  std::vector<std::pair<uint16_t, uint16_t>> in;
  for (int i = 0; i < 1000000; ++i) {
    uint16_t a = uint16_t(rng());
    uint16_t b = uint16_t(rng());
    // Every third pair puts b within 32 encodings of a, with a random sign, to provoke
    // cancellation in sums and quotients near 1. For a = 0x3C00 the magnitude of b runs from
    // 0x3BE0 to 0x3C1F.
    if (i % 3 == 0)
      b = uint16_t((a & 0x7FFF) + rng() % 64 - 32) | uint16_t(rng() & 0x8000);
    in.push_back({a, b});
  }
  struct Op {
    const char *name;
    HalfOp machine;
    APFloat::opStatus (APFloat::*mine)(const APFloat &, RoundingMode);
  };
  const Op ops[] = {{"add", halfAdd, &APFloat::add},
                    {"subtract", halfSub, &APFloat::subtract},
                    {"multiply", halfMul, &APFloat::multiply},
                    {"divide", halfDiv, &APFloat::divide}};
  for (const Op &op : ops) {
    for (const auto &mode : kModes) {
      std::vector<_Float16> expected(in.size());
      std::fesetround(mode.fe);
      for (size_t i = 0; i < in.size(); ++i)
        expected[i] = op.machine(bitCast<_Float16>(in[i].first), bitCast<_Float16>(in[i].second));
      std::fesetround(FE_TONEAREST);
      int failures = 0;
      for (size_t i = 0; i < in.size() && failures < 8; ++i) {
        // The operation stores its result in v, so the left operand is rebuilt from its bits for
        // every pair.
        APFloat v = half(in[i].first);
        (void)(v.*op.mine)(half(in[i].second), mode.rm);
        if (!sameHalf(expected[i], v) && failures++ < 8)
          ADD_FAILURE() << op.name << " " << mode.name << std::hex << " " << in[i].first << " , "
                        << in[i].second << " -> expected " << bitCast<uint16_t>(expected[i])
                        << " got " << apBits(v);
      }
    }
  }
}

//===----------------------------------------------------------------------===//
// bf16 against its definition
//===----------------------------------------------------------------------===//

// The bf16 encoding of an f32: round to nearest-even on the top 16 bits.
uint16_t bf16FromF32Bits(uint32_t u) {
  // With the sign masked off, anything above the infinity pattern is a NaN. Returning early also
  // keeps the addition below from overflowing 32 bits, as it would for 0xFFFFFFFF.
  if ((u & 0x7FFFFFFF) > 0x7F800000)
    return 0x7FC0; // any NaN
  // The addend is 0x7FFF for an even upper half and 0x8000 for an odd one, so a tie carries only
  // when odd: 0x3F808000 stays 0x3F80, 0x3F818000 becomes 0x3F82. A carry may run into the
  // exponent, which is how 0x7F7FFFFF correctly becomes infinity, 0x7F80.
  return uint16_t((u + 0x7FFF + ((u >> 16) & 1)) >> 16);
}

APFloat bf16(uint16_t bits) {
  return APFloat(APFloat::BFloat(), APInt(16, bits));
}

TEST(APFloatConvert, BF16WidensExactlyAndBack) {
  for (uint32_t b = 0; b < 0x10000; ++b) {
    APFloat v = bf16(uint16_t(b));
    bool lost;
    (void)v.convert(APFloat::IEEEsingle(), RoundingMode::NearestTiesToEven, &lost);
    // bf16 has the sign and exponent layout of f32, so appending 16 zero bits gives the same
    // value. This serves as the expected result without any conversion.
    float f = bitCast<float>(b << 16);
    ASSERT_TRUE(sameValue(f, v)) << std::hex << b;
    ASSERT_FALSE(lost && f == f) << std::hex << b;
    (void)v.convert(APFloat::BFloat(), RoundingMode::NearestTiesToEven, &lost);
    ASSERT_TRUE(f != f ? v.isNaN() : apBits(v) == b) << std::hex << b;
  }
}

TEST(APFloatConvert, F32ToBF16RoundsToNearestEvenOnTopBits) {
  std::vector<uint32_t> in;
  // Every bf16 value with the f32 patterns around its rounding boundaries.
  for (uint32_t b = 0; b < 0x10000; ++b)
    for (uint32_t low : {0x0000u, 0x0001u, 0x7FFFu, 0x8000u, 0x8001u, 0xFFFFu})
      in.push_back((b << 16) | low);
  std::mt19937_64 rng(28);
  for (int i = 0; i < 1000000; ++i)
    in.push_back(uint32_t(rng()));
  // Here the counter limits only the number of messages; the loop still visits every input.
  int failures = 0;
  for (uint32_t u : in) {
    APFloat v(bitCast<float>(u));
    bool lost;
    (void)v.convert(APFloat::BFloat(), RoundingMode::NearestTiesToEven, &lost);
    uint16_t expected = bf16FromF32Bits(u);
    // For a NaN only the class is checked, so the 0x7FC0 from bf16FromF32Bits is not required of
    // APFloat.
    bool ok = (u & 0x7FFFFFFF) > 0x7F800000 ? v.isNaN() : apBits(v) == expected;
    if (!ok && failures++ < 8)
      ADD_FAILURE() << std::hex << "f32 " << u << " -> expected " << expected << " got "
                    << apBits(v);
  }
}

// bf16 arithmetic: the f32 result of the exact bf16 operands, then the
// definition's rounding (f32 is wide enough that rounding twice is harmless).
TEST(APFloatConvert, BF16ArithmeticMatchesDefinition) {
  std::mt19937_64 rng(29);
  // Each entry pairs an f32 operation with the APFloat member it checks. Only nearest-even is
  // tested, because that is the one rounding bf16FromF32Bits implements.
  const struct {
    const char *name;
    float (*machine)(float, float);
    APFloat::opStatus (APFloat::*mine)(const APFloat &, RoundingMode);
  } ops[] = {{"add",
              [](float a, float b) {
                volatile float x = a, y = b;
                return x + y;
              },
              &APFloat::add},
             {"subtract",
              [](float a, float b) {
                volatile float x = a, y = b;
                return x - y;
              },
              &APFloat::subtract},
             {"multiply",
              [](float a, float b) {
                volatile float x = a, y = b;
                return x * y;
              },
              &APFloat::multiply},
             {"divide",
              [](float a, float b) {
                volatile float x = a, y = b;
                return x / y;
              },
              &APFloat::divide}};
  for (const auto &op : ops) {
    int failures = 0;
    for (int i = 0; i < 300000 && failures < 8; ++i) {
      uint16_t a = uint16_t(rng()), b = uint16_t(rng());
      if (i % 3 == 0)
        b = uint16_t((a & 0x7FFF) + rng() % 64 - 32) | uint16_t(rng() & 0x8000);
      // Shifting the encodings up by 16 widens them to f32 exactly. Rounding twice works because
      // f32 has 24 significant bits, more than the 2 * 8 + 2 = 18 that these four operations need
      // for an 8-bit significand.
      float r = op.machine(bitCast<float>(uint32_t(a) << 16), bitCast<float>(uint32_t(b) << 16));
      APFloat v = bf16(a);
      (void)(v.*op.mine)(bf16(b), RoundingMode::NearestTiesToEven);
      uint32_t ru = bitCast<uint32_t>(r);
      bool ok = r != r ? v.isNaN() : apBits(v) == bf16FromF32Bits(ru);
      if (!ok && failures++ < 8)
        ADD_FAILURE() << op.name << std::hex << " " << a << " , " << b << " got " << apBits(v)
                      << " expected " << bf16FromF32Bits(ru);
    }
  }
}

} // namespace
