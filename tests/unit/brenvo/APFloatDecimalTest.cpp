// Decimal text: parsing agrees with the C library's correctly rounded
// strtod/strtof in every rounding mode, and toString is the exact decimal when that has at most
// six significant digits, else the shortest text that reads back to the same value.

#include "APFloatTestSupport.h"

#include "brenvo/APFloat.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

using namespace brenvo;
using namespace apfloat_test;

namespace {

// Checks decimal printing and parsing from three sides: round trips through toString and
// convertFromString, comparison with the C library, and fixed tables of expected text. Fmt gives
// the templated helpers the semantics, library parser and digit limits of float or double.
// Fixed-seed generators build values or texts, and the check functions run over them, stopping
// after eight reported failures per pass. The floating-point environment is the one piece of
// shared state: the library comparison changes the rounding mode and puts it back before APFloat
// runs.
template <class T>
struct Fmt;
template <>
struct Fmt<float> {
  static const fltSemantics &sem() { return APFloat::IEEEsingle(); }
  static float parse(const char *s) { return std::strtof(s, nullptr); }
  // Nine significant digits identify any float, as seventeen do any double, so the search in
  // printfShortestDigits ends by this count.
  static constexpr int kDigits = 9;
  // Bounds for the exponent of the leading digit in randomTexts. They reach past the largest float
  // (about 3.4e38) and below the smallest subnormal (about 1.4e-45), so overflow and underflow
  // both occur.
  static constexpr int kMaxExp10 = 40, kMinExp10 = -48;
};
template <>
struct Fmt<double> {
  static const fltSemantics &sem() { return APFloat::IEEEdouble(); }
  static double parse(const char *s) { return std::strtod(s, nullptr); }
  static constexpr int kDigits = 17;
  static constexpr int kMaxExp10 = 310, kMinExp10 = -326;
};

// Draws raw bit patterns rather than numbers, which spreads the values over all exponents,
// subnormals included. Infinities and NaNs are dropped and drawn again, so the result has exactly
// n finite values.
template <class T>
std::vector<T> randomValues(std::mt19937_64 &rng, size_t n) {
  std::vector<T> out;
  while (out.size() < n) {
    T v;
    if constexpr (sizeof(T) == 4) {
      uint32_t b = uint32_t(rng());
      if (out.size() % 3 == 0) // short significands print with few digits
        b &= ~((uint32_t(1) << (rng() % 24)) - 1);
      v = bitCast<float>(b);
    } else {
      uint64_t b = rng();
      // The same with k from 0 to 52, matching the 52-bit fraction of a double.
      if (out.size() % 3 == 0)
        b &= ~((uint64_t(1) << (rng() % 53)) - 1);
      v = bitCast<double>(b);
    }
    if (std::isfinite(v))
      out.push_back(v);
  }
  return out;
}

// Significant digits of a decimal text (leading zeros and the exponent aside).
int significantDigits(const std::string &s) {
  size_t end = s.find_first_of("eE");
  std::string m = s.substr(0, end);
  std::string digits;
  for (char c : m)
    if (c >= '0' && c <= '9')
      digits.push_back(c);
  // Zeros on both ends are not significant: "0.00120" gives the digits 000120, first is 3 and last
  // is 4, so the count is 2. A zero value counts as one digit.
  size_t first = digits.find_first_not_of('0');
  if (first == std::string::npos)
    return 1;
  size_t last = digits.find_last_not_of('0');
  return int(last - first + 1);
}

// The fewest digits %.*e needs to read back; an independent upper bound on
// the shortest form.
template <class T>
int printfShortestDigits(T v) {
  char buf[64];
  for (int n = 1; n <= Fmt<T>::kDigits; ++n) {
    // The precision of %e counts digits after the point, hence n - 1 for n significant digits.
    // Widening a float to double is exact, so both types print their true value.
    std::snprintf(buf, sizeof buf, "%.*e", n - 1, double(v));
    if (Fmt<T>::parse(buf) == v)
      return n;
  }
  return Fmt<T>::kDigits;
}

bool isPowerOfTwo(double v) {
  int e;
  // frexp scales the magnitude into [0.5, 1), and a power of two lands exactly on 0.5: 8 is 0.5 *
  // 2^4. Zero gives 0 and is not counted.
  return std::frexp(std::fabs(v), &e) == 0.5;
}

// Prints each value, then reads the text back with both APFloat and the C library, so a printer
// and parser that share a mistake can't hide it.
template <class T>
void checkShortestRoundTrip(uint64_t seed) {
  std::mt19937_64 rng(seed);
  std::vector<T> values = randomValues<T>(rng, 1000000);
  int failures = 0;
  for (size_t i = 0; i < values.size() && failures < 8; ++i) {
    T v = values[i];
    std::string text = APFloat(v).toString();
    APFloat back(Fmt<T>::sem());
    auto st = back.convertFromString(text, RoundingMode::NearestTiesToEven);
    // Comparing the library's result as bits tells -0.0 from 0.0, which == would not.
    bool ok =
        succeeded(st) && sameValue(v, back) && text.find_first_of(".e") != std::string::npos &&
        bitCast<uint64_t>(double(Fmt<T>::parse(text.c_str()))) == bitCast<uint64_t>(double(v));
    // Every tenth value gets the digit count as well. Ten and three have no common factor, so the
    // sample still includes values whose low bits randomValues cleared.
    if (ok && i % 10 == 0) {
      // Shortest: never more digits than printf needs, and as many unless
      // a power of two offers a shorter form on its closer side.
      int mine = significantDigits(text), ref = printfShortestDigits(v);
      // Below a power of two the neighbour is half as far away as above it. printf picks the
      // nearest n-digit decimal, which may fall outside the narrow lower side while another
      // n-digit decimal on the wide side still reads back.
      ok = mine <= ref && (mine == ref || isPowerOfTwo(double(v)));
    }
    if (!ok) {
      ++failures;
      char buf[64];
      std::snprintf(buf, sizeof buf, "%.17g", double(v));
      ADD_FAILURE() << "value " << buf << " printed as " << text;
    }
  }
}

TEST(APFloatDecimal, F32ShortestRoundTrip) {
  checkShortestRoundTrip<float>(31);
}
TEST(APFloatDecimal, F64ShortestRoundTrip) {
  checkShortestRoundTrip<double>(32);
}

// Every value of the 16-bit and narrower formats prints and reads back, as its exact decimal
// when that is short.
TEST(APFloatDecimal, ShortestRoundTripForEveryNarrowValue) {
  const fltSemantics *sems[] = {&APFloat::IEEEhalf(),      &APFloat::BFloat(),
                                &APFloat::Float8E5M2(),    &APFloat::Float8E4M3FN(),
                                &APFloat::Float8E8M0FNU(), &APFloat::Float6E3M2FN(),
                                &APFloat::Float6E2M3FN(),  &APFloat::Float4E2M1FN()};
  for (const fltSemantics *sem : sems) {
    // The widest formats here have 16 bits, so at most 65536 encodings are tried for each.
    for (uint64_t b = 0; b < (uint64_t(1) << APFloat::getSizeInBits(*sem)); ++b) {
      APFloat v(*sem, APInt(APFloat::getSizeInBits(*sem), b));
      std::string text = v.toString();
      APFloat back(*sem);
      ASSERT_TRUE(succeeded(back.convertFromString(text, RoundingMode::NearestTiesToEven)))
          << sem->name << " " << text;
      // The text of a NaN does not carry its payload, so being NaN again is enough. Other values
      // must return bit for bit, including the sign of zero.
      if (v.isNaN())
        ASSERT_TRUE(back.isNaN()) << sem->name << " " << b;
      else
        ASSERT_TRUE(back.bitwiseIsEqual(v)) << sem->name << " " << b << " " << text;
      // Independent of the parser: the text denotes a value that rounds to v.
      if (v.isFinite() && !v.isZero()) {
        double d = std::strtod(text.c_str(), nullptr);
        APFloat fromDouble(d);
        bool lost;
        (void)fromDouble.convert(*sem, RoundingMode::NearestTiesToEven, &lost);
        ASSERT_TRUE(fromDouble.bitwiseIsEqual(v)) << sem->name << " " << text;
        // A value whose exact decimal (printf writes every digit of an f64) has at most six
        // significant digits prints as exactly that decimal.
        char exact[128];
        // Trailing zeros are trimmed by significantDigits, so 0.375, printed as 3.75 and 78 zeros,
        // counts as three digits.
        std::snprintf(exact, sizeof exact, "%.80e", v.convertToDouble());
        int exactDigits = significantDigits(exact);
        if (exactDigits <= 6) {
          // Stricter than reading back: 65500 would also round to the half value 65504, but it is
          // a different number and fails here.
          ASSERT_EQ(d, v.convertToDouble()) << sem->name << " " << text;
          ASSERT_EQ(significantDigits(text), exactDigits) << sem->name << " " << text;
        }
      }
    }
  }
}

// Random decimal text: %.17g / %.9g of random values, and digit strings of
// random length and exponent.
template <class T>
std::vector<std::string> randomTexts(uint64_t seed, size_t n) {
  std::mt19937_64 rng(seed);
  std::vector<std::string> out;
  char buf[64];
  // Half of the texts are printed values with enough digits to identify them, so they lie very
  // close to a representable value.
  for (T v : randomValues<T>(rng, n / 2)) {
    std::snprintf(buf, sizeof buf, "%.*g", Fmt<T>::kDigits, double(v));
    out.push_back(buf);
  }
  while (out.size() < n) {
    std::string s;
    if (rng() & 1)
      s.push_back('-');
    // One text in eight has 20 to 79 digits, more than a 64-bit integer can hold; the others have
    // 1 to 20.
    int digits = rng() % 8 == 0 ? 20 + int(rng() % 60) : 1 + int(rng() % 20);
    // When point equals digits the loop below never reaches it, and the text has no '.'.
    int point = int(rng() % (digits + 1));
    for (int i = 0; i < digits; ++i) {
      if (i == point)
        s.push_back('.');
      s.push_back(char('0' + rng() % 10));
    }
    int range = Fmt<T>::kMaxExp10 - Fmt<T>::kMinExp10;
    // Subtracting point - 1 makes the chosen exponent that of the first digit, wherever the '.'
    // went. For "123.45" point is 3, so a choice of 10 writes e8 and the value is 1.2345e10.
    int exp10 = Fmt<T>::kMinExp10 + int(rng() % range) - (point - 1);
    s += "e" + std::to_string(exp10);
    out.push_back(s);
  }
  return out;
}

// Compares every text in the nearest mode, but at most perDirectedMode of them in each other mode.
template <class T>
void checkParseAgainstLibrary(const std::vector<std::string> &texts, size_t perDirectedMode) {
  for (const auto &mode : kModes) {
    size_t n = mode.fe == FE_TONEAREST ? texts.size() : std::min(texts.size(), perDirectedMode);
    std::vector<T> expected(n);
    // strtod and strtof follow the machine's rounding mode, so all expected values are computed in
    // one batch. The mode is restored before APFloat parses or a failure is printed, which keeps
    // it from affecting either.
    std::fesetround(mode.fe);
    for (size_t i = 0; i < n; ++i)
      expected[i] = Fmt<T>::parse(texts[i].c_str());
    std::fesetround(FE_TONEAREST);
    int failures = 0;
    for (size_t i = 0; i < n && failures < 8; ++i) {
      APFloat v(Fmt<T>::sem());
      auto st = v.convertFromString(texts[i], mode.rm);
      if ((failed(st) || !sameValue(expected[i], v)) && failures++ < 8)
        ADD_FAILURE() << mode.name << " '" << texts[i] << "' -> " << v.toString();
    }
  }
}

TEST(APFloatDecimal, F32ParseMatchesStrtof) {
  checkParseAgainstLibrary<float>(randomTexts<float>(33, 1000000), 250000);
}
TEST(APFloatDecimal, F64ParseMatchesStrtod) {
  checkParseAgainstLibrary<double>(randomTexts<double>(34, 1000000), 250000);
}

// Exact halfway points between neighbours, and texts just above and below
// them, need every digit: hundreds for subnormals.
std::vector<std::string> halfwayTexts(uint64_t seed, bool forFloat) {
  std::mt19937_64 rng(seed);
  std::vector<std::string> out;
  std::vector<char> buf(2000);
  for (int i = 0; i < 600; ++i) {
    // A midpoint needs one bit more than the format, and below the smallest subnormal also a lower
    // exponent. For double this relies on a long double with greater precision and range.
    long double mid;
    if (forFloat) {
      float a = std::fabs(bitCast<float>(uint32_t(rng())));
      // The largest finite value is skipped because its upper neighbour is infinity, which has no
      // midpoint.
      if (!std::isfinite(a) || a == std::numeric_limits<float>::max())
        continue;
      // Patterns below 0x01000000 have an exponent field of 0 or 1: half are subnormal, half are
      // in the lowest normal binade.
      if (i % 3 == 0)
        a = bitCast<float>(uint32_t(rng() % 0x01000000)); // subnormals
      // The cast comes first so that the sum is formed in long double; adding in float could round
      // the midpoint away.
      mid = ((long double)a + std::nextafter(a, INFINITY)) / 2;
    } else {
      double a = std::fabs(bitCast<double>(rng()));
      if (!std::isfinite(a) || a == std::numeric_limits<double>::max())
        continue;
      if (i % 3 == 0)
        a = bitCast<double>(rng() % (uint64_t(1) << 54)); // subnormals
      mid = ((long double)a + std::nextafter(a, INFINITY)) / 2;
    }
    // The longest midpoints of doubles have fewer than 800 significant digits, so 1100 places
    // print each one exactly and the rest are zeros.
    std::snprintf(buf.data(), buf.size(), "%.1100Le", mid);
    std::string exact = buf.data();
    size_t e = exact.find('e');
    std::string mant = exact.substr(0, e), exp = exact.substr(e);
    while (mant.back() == '0')
      mant.pop_back();
    out.push_back(mant + exp);
    // The extra digits go before the exponent and lift the text just above the midpoint.
    out.push_back(mant + "000000000001" + exp);
    // Dropping the last nonzero digit moves the text just below the midpoint. On a short mantissa
    // that step would be large, such as 1.5 to 1, so those are left out.
    if (mant.size() > 12)
      out.push_back(mant.substr(0, mant.size() - 1) + exp);
    // The negative twin matters in the directed modes, where rounding up means toward zero.
    out.push_back("-" + mant + exp);
  }
  return out;
}

TEST(APFloatDecimal, HalfwayTextsMatchLibrary) {
  // The limit of ~size_t(0) exceeds any list, so every text runs in every mode.
  checkParseAgainstLibrary<float>(halfwayTexts(35, true), ~size_t(0));
  checkParseAgainstLibrary<double>(halfwayTexts(36, false), ~size_t(0));
}

TEST(APFloatDecimal, ExtremeTextsMatchLibrary) {
  // Many entries straddle a rounding boundary. For f64, 2.4703282292062327e-324 lies just under
  // half the smallest subnormal and rounds to zero in nearest mode, while the next entry lies
  // above and rounds up. 9007199254740993 is 2^53 + 1, a tie that goes to the even
  // 9007199254740992.
  std::vector<std::string> texts = {
      "0",
      "-0",
      "0.0000",
      "0e999999999999",
      "1e999999999999",
      "1e-999999999999",
      "-1e400",
      "1e-400",
      "2.4703282292062327e-324",
      "2.4703282292062328e-324",
      "4.9406564584124654e-324",
      "2.2250738585072011e-308",
      "2.2250738585072014e-308",
      "1.7976931348623157e308",
      "1.7976931348623158e308",
      "1.797693134862315807e308",
      "1.7976931348623159e308",
      "3.4028235677973366e38",
      "3.4028234663852886e38",
      "1.4012984643248171e-45",
      "7.006492321624085e-46",
      "7.006492321624086e-46",
      "1.1754943508222875e-38",
      "123456789012345678901234567890",
      ".5",
      "5.",
      "+1",
      "0001.2500",
      "1E5",
      "9007199254740993",
      "9007199254740992.5",
  };
  // A long run of digits whose tail decides the rounding.
  texts.push_back("9007199254740993" + std::string(700, '0') + "e-700");
  // There are 901 digits after the first sixteen, so with e-900 this is 90071992547409920 plus
  // 1e-900. The nearest mode ignores the tail, but rounding upward must step to the next double.
  texts.push_back("9007199254740992" + std::string(900, '0') + "1e-900");
  // Matches 2^-1075, half the smallest f64 subnormal, in all but the last digit, which is rounded
  // up. The text is therefore above the tie and must not become zero.
  texts.push_back("0." + std::string(323, '0') +
                  "24703282292062327208828439643411068618252990130716238221279284125033775364");
  // Overflow, and underflow in the next text, come from the digit positions alone, with no
  // exponent to hint at them.
  texts.push_back("1" + std::string(2000, '0'));
  texts.push_back("0." + std::string(3000, '0') + "1");
  checkParseAgainstLibrary<float>(texts, ~size_t(0));
  checkParseAgainstLibrary<double>(texts, ~size_t(0));
}

TEST(APFloatDecimal, MalformedTextFails) {
  // These have fixed expectations instead of a library comparison because strtod is more lenient:
  // it skips leading spaces, reads 0x10 as hexadecimal and stops quietly at trailing characters.
  const char *bad[] = {"",   "-",  "+",   ".",   "e5",   "1e",   "1e+",  "1.2.3", "0x10",
                       " 1", "1 ", "abc", "--1", "1ee2", "inf1", "nana", "1e5.0", "1,5"};
  for (const char *text : bad) {
    APFloat v(APFloat::IEEEdouble());
    EXPECT_TRUE(failed(v.convertFromString(text, RoundingMode::NearestTiesToEven)))
        << "'" << text << "'";
  }
  struct Special {
    const char *text;
    bool nan, negative;
  };
  const Special specials[] = {{"inf", false, false},  {"-Infinity", false, true},
                              {"+INF", false, false}, {"nan", true, false},
                              {"NaN", true, false},   {"-nan", true, true}};
  for (const Special &s : specials) {
    APFloat v(APFloat::IEEEsingle());
    ASSERT_TRUE(succeeded(v.convertFromString(s.text, RoundingMode::NearestTiesToEven)));
    EXPECT_EQ(v.isNaN(), s.nan) << s.text;
    // Each special that is not NaN must be an infinity, so one flag covers both checks.
    EXPECT_EQ(v.isInfinity(), !s.nan) << s.text;
    EXPECT_EQ(v.isNegative(), s.negative) << s.text;
  }
}

// The printed form: shortest digits, always a '.' or an exponent, fixed
// notation for moderate exponents.
TEST(APFloatDecimal, PrintedForm) {
  struct Case {
    double value;
    const char *text;
  };
  // The pairs 1e-4 and 1e-5, and 1e15 and 1e16, pin the points where fixed notation gives way to
  // an exponent.
  const Case cases[] = {
      {1.0, "1.0"},
      {0.5, "0.5"},
      {-0.0, "-0.0"},
      {0.0, "0.0"},
      {100.0, "100.0"},
      {0.1, "0.1"},
      {-2.75, "-2.75"},
      {1e-4, "0.0001"},
      {1e-5, "1.0e-05"},
      {1.5e-7, "1.5e-07"},
      {1e15, "1000000000000000.0"},
      {1e16, "1.0e+16"},
      {123456.789, "123456.789"},
      {1.7976931348623157e308, "1.7976931348623157e+308"},
      {4.9406564584124654e-324, "5.0e-324"},
      {INFINITY, "inf"},
      {-INFINITY, "-inf"},
      {NAN, "nan"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(APFloat(c.value).toString(), c.text) << c.value;
  EXPECT_EQ(APFloat(3.0e38f).toString(), "3.0e+38");
  // Digits are judged by the value's own format: as a double, 0.1f is about 0.100000001490116, but
  // "0.1" already identifies the float.
  EXPECT_EQ(APFloat(0.1f).toString(), "0.1");
  EXPECT_EQ(APFloat(16777216.0f).toString(), "16777216.0");
  SmallVector<char, 16> out;
  APFloat(APFloat::Float8E4M3FN(), "448").toString(out);
  EXPECT_EQ(std::string(out.data(), out.size()), "448.0");
  // Exact short decimals win over shorter ones that would read back too; longer exact values
  // keep the shortest form.
  struct NarrowCase {
    const fltSemantics *sem;
    const char *value;
    const char *text;
  };
  // 3.140625 and 0.001953125 have seven significant digits, one over the limit, so they take the
  // shortest form. BFloat values near 3.14 are 0.015625 apart, so 3.14 reads back while 3.1 would
  // not.
  const NarrowCase narrow[] = {
      {&APFloat::IEEEhalf(), "65504", "65504.0"},
      {&APFloat::IEEEhalf(), "0.375", "0.375"},
      {&APFloat::IEEEhalf(), "0.1", "0.1"},
      {&APFloat::BFloat(), "3.140625", "3.14"},
      {&APFloat::Float8E5M2(), "57344", "57344.0"},
      {&APFloat::Float8E4M3FN(), "-448", "-448.0"},
      {&APFloat::Float8E4M3FN(), "0.001953125", "0.002"},
      {&APFloat::Float6E3M2FN(), "28", "28.0"},
  };
  for (const NarrowCase &c : narrow)
    EXPECT_EQ(APFloat(*c.sem, c.value).toString(), c.text) << c.sem->name << " " << c.value;
}

} // namespace
