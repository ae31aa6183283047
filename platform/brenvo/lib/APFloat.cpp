//===- APFloat.cpp - Binary floating point over a table of formats --------===//
//
// Every finite nonzero value is held as a 64-bit significand with bit 63 set
// and the exponent of that bit. No format has more than 53 bits of precision,
// so at least 11 low bits of a significand are zero; the arithmetic uses that
// room (and 128-bit products) for its guard bits and folds any further lost
// bits into a sticky bit 0 before the one rounding step, roundResult().
//
// Decimal text goes through exact big-integer arithmetic; the shortest
// round-trip output uses the free-format digit generation of Steele & White
// in the formulation of Burger & Dybvig.
//
//===----------------------------------------------------------------------===//

#include "brenvo/APFloat.h"

#include "brenvo/ErrorHandling.h"
#include "brenvo/raw_ostream.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace brenvo {

// Converts between encoded bits, decimal text, integers and one unpacked form, and does rounded
// arithmetic on that form for a small table of binary formats. A value carries a pointer to its
// format, and formats are told apart by address, so operands must share the same table entry.
// Public methods forward to Impl, which sorts out NaN, infinity and zero first, computes a 64-bit
// result with a sticky low bit, and hands it to roundResult. That step normalises, rounds, and
// picks the overflow or underflow value the format allows. Status flags come back as return
// values; mixed formats and requests a format cannot represent abort.
const fltSemantics detail::semIEEEsingle{127,  -126, 24,   32, fltNonfiniteBehavior::IEEE754,
                                         true, true, "f32"};
const fltSemantics detail::semIEEEdouble{1023, -1022, 53,   64, fltNonfiniteBehavior::IEEE754,
                                         true, true,  "f64"};

namespace {

using u128 = unsigned __int128;
using NFB = fltNonfiniteBehavior;

constexpr fltSemantics semIEEEhalf{15, -14, 11, 16, NFB::IEEE754, true, true, "f16"};
constexpr fltSemantics semBFloat{127, -126, 8, 16, NFB::IEEE754, true, true, "bf16"};
using detail::semIEEEdouble;
using detail::semIEEEsingle;
constexpr fltSemantics semFloat8E5M2{15, -14, 3, 8, NFB::IEEE754, true, true, "f8E5M2"};
// Largest value is 1.75 * 2^8 = 448: the all-ones exponent still holds ordinary numbers, and its
// all-ones mantissa is the NaN.
constexpr fltSemantics semFloat8E4M3FN{8, -6, 4, 8, NFB::NanOnly, true, true, "f8E4M3FN"};
// A bare power of two: precision 1 leaves no mantissa bits, and there is neither a zero nor a
// sign. Code that shifts by the mantissa width must therefore cope with a width of 0.
constexpr fltSemantics semFloat8E8M0FNU{127, -127, 1, 8, NFB::NanOnly, false, false, "f8E8M0FNU"};
// With neither infinity nor NaN, the top binade is fully used, so the largest value is 1.75 * 2^4
// = 28.
constexpr fltSemantics semFloat6E3M2FN{4, -2, 3, 6, NFB::FiniteOnly, true, true, "f6E3M2FN"};
constexpr fltSemantics semFloat6E2M3FN{2, 0, 4, 6, NFB::FiniteOnly, true, true, "f6E2M3FN"};
constexpr fltSemantics semFloat4E2M1FN{2, 0, 2, 4, NFB::FiniteOnly, true, true, "f4E2M1FN"};

// EnumToSemantics indexes this array with the enumerator, so the order here must match the
// Semantics enumeration and the last index must be S_MaxSemantics.
constexpr const fltSemantics *allSemantics[] = {
    &semIEEEhalf,     &semBFloat,        &semIEEEsingle,   &semIEEEdouble,   &semFloat8E5M2,
    &semFloat8E4M3FN, &semFloat8E8M0FNU, &semFloat6E3M2FN, &semFloat6E2M3FN, &semFloat4E2M1FN};

constexpr uint64_t kTopBit = uint64_t(1) << 63;

unsigned mantissaBits(const fltSemantics &s) {
  // Precision counts the leading bit, which the encoding does not store.
  return s.precision - 1;
}

unsigned exponentBits(const fltSemantics &s) {
  // What remains after mantissa and sign: f8E4M3FN has 8 - 3 - 1 = 4 exponent bits, f8E8M0FNU has
  // 8 - 0 - 0 = 8.
  return s.sizeInBits - mantissaBits(s) - (s.hasSignedRepr ? 1 : 0);
}

// The exponent field of 0 is reserved for zero and denormals only in formats
// that have a zero.
int exponentBias(const fltSemantics &s) {
  // For f16 this is 1 + 14 = 15. For f8E8M0FNU it is 0 + 127 = 127, so that field 0 is the
  // ordinary value 2^-127.
  return (s.hasZero ? 1 : 0) - s.minExponent;
}

bool isIEEE(const fltSemantics &s) {
  return s.nonFiniteBehavior == NFB::IEEE754;
}

bool hasNaN(const fltSemantics &s) {
  return s.nonFiniteBehavior != NFB::FiniteOnly;
}

// A significand with the top `bits` bits set.
uint64_t topMask(unsigned bits) {
  // Zero bits need their own case because a 64-bit shift by 64 is undefined; it arises for the
  // empty mantissa of f8E8M0FNU.
  return bits ? ~uint64_t(0) << (64 - bits) : 0;
}

// Significand of the largest finite value; NaN-only formats with a mantissa
// lose the all-ones mantissa of the top binade to NaN.
uint64_t largestSignificand(const fltSemantics &s) {
  uint64_t m = topMask(s.precision);
  // In f8E4M3FN the top four bits go from 1111 to 1110, which is 1.75. With precision 1 there is
  // no mantissa to give up: NaN takes the whole all-ones exponent, and maxExponent already stops
  // short of it.
  if (s.nonFiniteBehavior == NFB::NanOnly && s.precision > 1)
    m -= uint64_t(1) << (64 - s.precision);
  return m;
}

// Exponent of the smallest positive value.
int smallestExponent(const fltSemantics &s) {
  bool hasDenormals = s.hasZero && s.precision > 1;
  // Denormals extend the range down by one binade per mantissa bit: f64 reaches -1022 - 52 =
  // -1074. Without denormals the smallest normal is also the smallest value.
  return hasDenormals ? s.minExponent - int(s.precision - 1) : s.minExponent;
}

// Format parameters as the hot paths read them: from the table at run time,
// or as constants for the formats whose arithmetic is most frequent.
struct RuntimeParams {
  // The precision is not a compile-time constant here, so multiply takes the general 128-bit path.
  static constexpr bool kShortSignificand = false;
  const fltSemantics &s;
  unsigned precision() const { return s.precision; }
  int minExponent() const { return s.minExponent; }
  int maxExponent() const { return s.maxExponent; }
  bool hasSignedRepr() const { return s.hasSignedRepr; }
};

template <unsigned P, int MinE, int MaxE>
struct FixedParams {
  // Significands within their top 32 bits multiply in 64 bits.
  static constexpr bool kShortSignificand = P <= 32;
  // The member functions mirror RuntimeParams so that the same templates accept either. Being
  // constant, they let the shifts and the sign test in roundResult fold away.
  static constexpr unsigned precision() { return P; }
  static constexpr int minExponent() { return MinE; }
  static constexpr int maxExponent() { return MaxE; }
  // Fixed as true, so this template suits signed formats only.
  static constexpr bool hasSignedRepr() { return true; }
};
using SingleParams = FixedParams<24, -126, 127>;
using DoubleParams = FixedParams<53, -1022, 1023>;

// Whether rounding the kept bits up is due; `rem` holds the dropped bits
// left-aligned, so one half is bit 63.
inline bool roundsUp(RoundingMode rm, bool negative, uint64_t kept, uint64_t rem) {
  switch (rm) {
  // Bitwise rather than short-circuit operators keep these branch-free.
  case RoundingMode::NearestTiesToEven:
    // With half dropped exactly, an odd kept value goes up and an even one stays: 2.5 gives 2 and
    // 3.5 gives 4.
    return (rem > kTopBit) | ((rem == kTopBit) & bool(kept & 1));
  case RoundingMode::NearestTiesToAway:
    return rem >= kTopBit;
  case RoundingMode::TowardPositive:
    // Works on magnitudes: moving toward positive infinity enlarges a positive value and truncates
    // a negative one.
    return (rem != 0) & !negative;
  case RoundingMode::TowardNegative:
    return (rem != 0) & negative;
  case RoundingMode::TowardZero:
    return false;
  }
  // Reached only by a value outside the enumerators; it truncates.
  return false;
}

// Whether an overflowing result goes to infinity (else to the largest value).
inline bool overflowsToInfinity(RoundingMode rm, bool negative) {
  // A directed mode that points back toward zero must stop at the largest finite value, since
  // infinity would lie on the wrong side of the exact result.
  switch (rm) {
  case RoundingMode::NearestTiesToEven:
  case RoundingMode::NearestTiesToAway:
    return true;
  case RoundingMode::TowardPositive:
    return !negative;
  case RoundingMode::TowardNegative:
    return negative;
  case RoundingMode::TowardZero:
    return false;
  }
  return true;
}

// (hi:lo) / d for hi < d.
inline uint64_t divide128(uint64_t hi, uint64_t lo, uint64_t d, uint64_t &rem) {
#if defined(__x86_64__)
  uint64_t q, r;
  // The instruction faults when the quotient needs more than 64 bits, which is why hi < d is a
  // hard precondition and not just a matter of accuracy.
  __asm__("divq %4" : "=a"(q), "=d"(r) : "a"(lo), "d"(hi), "rm"(d));
  rem = r;
  return q;
#else
  u128 n = (u128(hi) << 64) | lo;
  rem = uint64_t(n % d);
  return uint64_t(n / d);
#endif
}

inline unsigned countLeadingZeros128(u128 v) {
  uint64_t hi = uint64_t(v >> 64);
  // A zero argument yields 128, which compress128 could not use as a shift count.
  return hi ? unsigned(std::countl_zero(hi)) : 64 + unsigned(std::countl_zero(uint64_t(v)));
}

// Squeezes a nonzero 128-bit magnitude into 64 bits with bit 63 set and a
// sticky bit 0; returns the shift so that v ~ result * 2^shift.
inline uint64_t compress128(u128 v, bool sticky, int &shift) {
  unsigned lz = countLeadingZeros128(v);
  v <<= lz;
  uint64_t lo = uint64_t(v);
  // For v = 5, lz is 125, the result is 5 * 2^61 and the shift is -61, which multiplies back to 5.
  shift = 64 - int(lz);
  // Anything lost, here or by the caller through `sticky`, sets bit 0. Rounding then still tells
  // an exact half from slightly more than half.
  return uint64_t(v >> 64) | uint64_t(lo != 0 || sticky);
}

//===----------------------------------------------------------------------===//
// Big unsigned integers for decimal conversion
//===----------------------------------------------------------------------===//

constexpr uint64_t kPow10[20] = {1ull,
                                 10ull,
                                 100ull,
                                 1000ull,
                                 10000ull,
                                 100000ull,
                                 1000000ull,
                                 10000000ull,
                                 100000000ull,
                                 1000000000ull,
                                 10000000000ull,
                                 100000000000ull,
                                 1000000000000ull,
                                 10000000000000ull,
                                 100000000000000ull,
                                 1000000000000000ull,
                                 10000000000000000ull,
                                 100000000000000000ull,
                                 1000000000000000000ull,
                                 10000000000000000000ull};

// Fixed-capacity magnitude, little-endian words. The decimal paths bound
// their operands (digits are capped, exponents range-checked first), so the
// capacity is never reached.
class BigNum {
public:
  // 72 words are 4608 bits. The largest f64 case is about 801 digits near 10^-326, whose
  // denominator 10^1126 takes 3741 bits, leaving room for the 63-bit shift of the division.
  static constexpr unsigned kCapacity = 72;

  BigNum() = default;
  explicit BigNum(uint64_t v) { set(v); }
  BigNum(const BigNum &other) : size(other.size) {
    // Copies just the live words; those above `size` are uninitialised and may not be read.
    std::memcpy(words, other.words, size * sizeof(uint64_t));
  }
  BigNum &operator=(const BigNum &other) {
    size = other.size;
    std::memcpy(words, other.words, size * sizeof(uint64_t));
    return *this;
  }

  void set(uint64_t v) {
    words[0] = v;
    // Zero is represented by size 0, and a nonzero value has a nonzero top word. compare,
    // bitLength and top64 depend on this, so operations that can clear high words finish with
    // trim().
    size = v ? 1 : 0;
  }
  bool isZero() const { return size == 0; }

  unsigned bitLength() const {
    return size ? 64 * (size - 1) + 64 - unsigned(std::countl_zero(words[size - 1])) : 0;
  }

  void mulSmall(uint64_t m) {
    uint64_t carry = 0;
    for (unsigned i = 0; i < size; ++i) {
      // The sum cannot overflow: (2^64 - 1)^2 + (2^64 - 1) is below 2^128.
      u128 t = u128(words[i]) * m + carry;
      words[i] = uint64_t(t);
      carry = uint64_t(t >> 64);
    }
    if (carry)
      push(carry);
  }

  void addSmall(uint64_t a) {
    // Stops as soon as the carry dies out. An empty number skips the loop and receives `a` as its
    // first word.
    for (unsigned i = 0; i < size && a; ++i) {
      uint64_t t = words[i] + a;
      // An unsigned sum smaller than one of its addends has wrapped, so this is the carry, 0 or 1.
      a = t < a;
      words[i] = t;
    }
    if (a)
      push(a);
  }

  void mulPow10(unsigned k) {
    while (k >= 19) {
      // 10^19 is the largest power of ten that fits in a word, so larger powers are applied in
      // steps of 19.
      mulSmall(kPow10[19]);
      k -= 19;
    }
    if (k)
      mulSmall(kPow10[k]);
  }

  void shiftLeft(unsigned bits) {
    if (!size || !bits)
      return;
    unsigned ws = bits / 64, bs = bits % 64;
    // Checked before any word is written. The extra 1 is the word that bits crossing the top
    // boundary may spill into.
    if (size + ws + 1 > kCapacity)
      report_fatal_error("APFloat: decimal conversion exceeds its bound");
    if (bs) {
      // The loop below starts one word above the top and reads it, so it must be cleared first.
      words[size] = 0;
      // Runs from the top down because source and destination are the same array; going upward
      // would overwrite words not yet read.
      for (unsigned i = size + 1; i-- > 0;) {
        uint64_t hi = words[i] << bs;
        uint64_t lo = i ? words[i - 1] >> (64 - bs) : 0;
        words[i + ws] = hi | lo;
      }
      size += 1;
    } else {
      for (unsigned i = size; i-- > 0;)
        words[i + ws] = words[i];
    }
    for (unsigned i = 0; i < ws; ++i)
      words[i] = 0;
    size += ws;
    trim();
  }

  void shiftRightOne() {
    for (unsigned i = 0; i < size; ++i) {
      // Going upward, words[i + 1] still has its old value when its low bit moves into word i.
      uint64_t hi = i + 1 < size ? words[i + 1] << 63 : 0;
      words[i] = (words[i] >> 1) | hi;
    }
    trim();
  }

  static int compare(const BigNum &a, const BigNum &b) {
    // Comparing sizes first is valid because neither number has leading zero words.
    if (a.size != b.size)
      return a.size < b.size ? -1 : 1;
    for (unsigned i = a.size; i-- > 0;)
      if (a.words[i] != b.words[i])
        return a.words[i] < b.words[i] ? -1 : 1;
    return 0;
  }

  // this -= b; requires this >= b.
  void subtract(const BigNum &b) {
    uint64_t borrow = 0;
    for (unsigned i = 0; i < size; ++i) {
      uint64_t bw = i < b.size ? b.words[i] : 0;
      uint64_t t = words[i] - bw;
      // A borrow can come from either of the two subtractions but not from both: if the first
      // wraps, t is at least 1 and taking away the old borrow does not wrap again.
      uint64_t nb = words[i] < bw;
      uint64_t t2 = t - borrow;
      nb |= t < borrow;
      words[i] = t2;
      borrow = nb;
    }
    trim();
  }

  // this = a + b.
  void assignSum(const BigNum &a, const BigNum &b) {
    unsigned n = std::max(a.size, b.size);
    uint64_t carry = 0;
    for (unsigned i = 0; i < n; ++i) {
      uint64_t x = i < a.size ? a.words[i] : 0;
      uint64_t y = i < b.size ? b.words[i] : 0;
      uint64_t t = x + y;
      uint64_t c = t < x;
      t += carry;
      c |= t < carry;
      words[i] = t;
      carry = c;
    }
    size = n;
    if (carry)
      push(carry);
  }

  // The top 64 bits with bit 63 set and the rest folded into bit 0;
  // this ~ result * 2^shift. Requires a nonzero value.
  uint64_t top64(int &shift) const {
    // Reads words[size - 1], so an empty number would index before the array.
    unsigned lz = unsigned(std::countl_zero(words[size - 1]));
    uint64_t hi = words[size - 1] << lz;
    bool sticky = false;
    if (size >= 2) {
      if (lz) {
        // Fills the vacated low bits from the next word. Skipped when lz is 0, where the right
        // shift would be by 64.
        hi |= words[size - 2] >> (64 - lz);
        sticky = (words[size - 2] << lz) != 0;
      } else {
        sticky = words[size - 2] != 0;
      }
      for (unsigned i = 0; i + 2 < size && !sticky; ++i)
        sticky = words[i] != 0;
    }
    // May be negative: the value 5 has bit length 3 and gives shift -61, with 5 * 2^61 returned.
    shift = int(bitLength()) - 64;
    return hi | uint64_t(sticky);
  }

  // Divides this by `d` leaving the remainder in this; the quotient must be
  // below 2^64.
  uint64_t divideSmallQuotient(const BigNum &d) {
    BigNum t = d;
    // Binary long division starting from d * 2^63. Each step tries one quotient bit and halves the
    // trial divisor; the caller's divisor is untouched because `t` is a copy.
    t.shiftLeft(63);
    uint64_t q = 0;
    for (int i = 63; i >= 0; --i) {
      // Given a quotient below 2^64, what is left in this is smaller than twice `t` at each step,
      // so one subtraction per bit is enough.
      if (compare(*this, t) >= 0) {
        subtract(t);
        q |= uint64_t(1) << i;
      }
      t.shiftRightOne();
    }
    return q;
  }

private:
  void push(uint64_t w) {
    // Aborts rather than dropping a carry, which would silently corrupt the number.
    if (size >= kCapacity)
      report_fatal_error("APFloat: decimal conversion exceeds its bound");
    words[size++] = w;
  }
  void trim() {
    while (size && !words[size - 1])
      --size;
  }

  uint64_t words[kCapacity];
  unsigned size = 0;
};

// The BigNum interface over one 128-bit word, for values known to stay
// below 2^127.
class Wide128 {
public:
  void set(uint64_t v) { value = v; }
  bool isZero() const { return value == 0; }
  // Unlike BigNum, nothing here detects overflow: the high bits would just vanish. shortestDigits
  // estimates the operand sizes before choosing this class.
  void mulSmall(uint64_t m) { value *= m; }
  void mulPow10(unsigned k) {
    while (k >= 19) {
      value *= kPow10[19];
      k -= 19;
    }
    value *= kPow10[k];
  }
  void shiftLeft(unsigned bits) { value <<= bits; }
  static int compare(const Wide128 &a, const Wide128 &b) {
    return a.value < b.value ? -1 : a.value > b.value ? 1 : 0;
  }
  void subtract(const Wide128 &b) { value -= b.value; }
  void assignSum(const Wide128 &a, const Wide128 &b) { value = a.value + b.value; }

private:
  u128 value = 0;
};

// floor(a * log10(2)) for |a| < 2^20, exactly enough for estimates.
int floorLog10Pow2(int a) {
  // 78913 / 2^18 is about 0.301029. For a = 10 the product is 789130 and the shift gives 3, as in
  // 2^10 = 1024.
  int64_t t = int64_t(a) * 78913;
  // Negative products are negated, rounded up and negated back, which gives a floor: a = -1
  // becomes -((78913 + 262143) >> 18) = -1.
  return int(t >= 0 ? t >> 18 : -((-t + (1 << 18) - 1) >> 18));
}

// Digits kept from long decimal input; any further nonzero digit only acts as
// a sticky digit. It exceeds the digits of every halfway point of f64.
constexpr unsigned kMaxDecimalDigits = 800;

bool equalsLower(StringRef s, const char *word) {
  size_t n = std::strlen(word);
  if (s.size() != n)
    return false;
  for (size_t i = 0; i < n; ++i) {
    char c = s[i];
    // Folds ASCII capitals in the input only, so `word` must be given in lower case.
    if (c >= 'A' && c <= 'Z')
      c = char(c - 'A' + 'a');
    if (c != word[i])
      return false;
  }
  return true;
}

} // namespace

//===----------------------------------------------------------------------===//
// The format table
//===----------------------------------------------------------------------===//

const fltSemantics &APFloatBase::IEEEhalf() {
  return semIEEEhalf;
}
const fltSemantics &APFloatBase::BFloat() {
  return semBFloat;
}
const fltSemantics &APFloatBase::Float8E5M2() {
  return semFloat8E5M2;
}
const fltSemantics &APFloatBase::Float8E4M3FN() {
  return semFloat8E4M3FN;
}
const fltSemantics &APFloatBase::Float8E8M0FNU() {
  return semFloat8E8M0FNU;
}
const fltSemantics &APFloatBase::Float6E3M2FN() {
  return semFloat6E3M2FN;
}
const fltSemantics &APFloatBase::Float6E2M3FN() {
  return semFloat6E2M3FN;
}
const fltSemantics &APFloatBase::Float4E2M1FN() {
  return semFloat4E2M1FN;
}

const fltSemantics &APFloatBase::EnumToSemantics(Semantics s) {
  // The cast to unsigned turns a negative number into a huge one, so this single test rejects both
  // ends.
  if (unsigned(s) > unsigned(S_MaxSemantics))
    report_fatal_error("APFloat: unknown format number");
  return *allSemantics[s];
}

APFloatBase::Semantics APFloatBase::SemanticsToEnum(const fltSemantics &sem) {
  for (unsigned i = 0; i <= unsigned(S_MaxSemantics); ++i)
    if (allSemantics[i] == &sem)
      return Semantics(i);
  report_fatal_error("APFloat: format is not in the table");
}

//===----------------------------------------------------------------------===//
// Core
//===----------------------------------------------------------------------===//

struct APFloat::Impl {
  static void setZero(APFloat &r, bool negative) {
    r.category = fcZero;
    // A format without a sign drops the request silently, so its zero is positive.
    r.sign = negative && r.semantics->hasSignedRepr;
    // Exponent and significand are cleared for non-numbers too, because bitwiseIsEqual and
    // hash_value look at these fields whatever the category.
    r.exponent = 0;
    r.significand = 0;
  }

  static void setInfinity(APFloat &r, bool negative) {
    r.category = fcInfinity;
    r.sign = negative;
    r.exponent = 0;
    r.significand = 0;
  }

  // `mantissa` is the NaN's mantissa field left-aligned in 64 bits.
  static void setNaN(APFloat &r, bool negative, uint64_t mantissa) {
    const fltSemantics &s = *r.semantics;
    r.category = fcNaN;
    r.sign = negative && s.hasSignedRepr;
    r.exponent = 0;
    // For a NaN, bit 63 is the first mantissa bit, the quiet bit, and not the leading one it is in
    // a normal value. Formats with a single NaN pattern ignore the payload and store all ones, so
    // equal NaNs have equal fields.
    r.significand = isIEEE(s) ? mantissa & topMask(mantissaBits(s)) : topMask(mantissaBits(s));
  }

  static void setLargest(APFloat &r, bool negative) {
    const fltSemantics &s = *r.semantics;
    r.category = fcNormal;
    r.sign = negative && s.hasSignedRepr;
    r.exponent = s.maxExponent;
    r.significand = largestSignificand(s);
  }

  static void setSmallest(APFloat &r, bool negative) {
    r.category = fcNormal;
    r.sign = negative && r.semantics->hasSignedRepr;
    // Denormals have no category of their own: they are fcNormal with a normalised significand and
    // an exponent below minExponent.
    r.exponent = smallestExponent(*r.semantics);
    r.significand = kTopBit;
  }

  // What stands in for an infinity in formats that lack one.
  static void setInfinityLike(APFloat &r, bool negative) {
    // Shared by overflow, division by zero, conversion and next(), so the format's choice of
    // infinity, NaN or largest value is made in one place.
    switch (r.semantics->nonFiniteBehavior) {
    case NFB::IEEE754:
      setInfinity(r, negative);
      return;
    case NFB::NanOnly:
      setNaN(r, negative, kTopBit);
      return;
    case NFB::FiniteOnly:
      setLargest(r, negative);
      return;
    }
  }

  // The default NaN of an invalid operation.
  static opStatus invalid(APFloat &r) {
    // A format with no NaN has to return some number, and zero is used; opInvalidOp is then the
    // one sign that the operation failed.
    if (hasNaN(*r.semantics))
      setNaN(r, false, kTopBit);
    else
      setZero(r, false);
    return opInvalidOp;
  }

  // An exact zero result; formats without zero cannot hold it.
  static opStatus zeroResult(APFloat &r, bool negative) {
    // In f8E8M0FNU an exact zero becomes NaN with opInvalidOp, so callers must pass the status on
    // and not assume opOK.
    if (!r.semantics->hasZero)
      return invalid(r);
    setZero(r, negative);
    return opOK;
  }

  // Rounds negative ? -m*2^e : m*2^e (m != 0) into r's format. Bits of m
  // below the rounding position may carry a sticky bit 0.
  static opStatus roundResult(APFloat &r, bool negative, uint64_t m, int e, RoundingMode rm) {
    return roundResult(r, RuntimeParams{*r.semantics}, negative, m, e, rm);
  }

  template <class Params>
  [[gnu::always_inline]] static inline opStatus
  roundResult(APFloat &r, const Params &f, bool negative, uint64_t m, int e, RoundingMode rm) {
    unsigned lz = unsigned(std::countl_zero(m));
    m <<= lz;
    // After the shift the value is m * 2^(E - 63), so E is the exponent of the leading bit. For m
    // = 5 and e = 0, lz is 61 and E is 2, as 5 = 1.25 * 2^2.
    int E = e + 63 - int(lz);
    // Inside the normal range a carry out of the significand cannot
    // overflow, so the common case needs no further checks.
    bool inRange = unsigned(E - f.minExponent()) < unsigned(f.maxExponent() - f.minExponent());
    // The unsigned comparison tests both ends at once, as an E below the minimum wraps to a large
    // number. E equal to maxExponent is left to roundSlow, since a carry there could overflow.
    if (inRange & (f.hasSignedRepr() | !negative)) [[likely]] {
      unsigned p = f.precision();
      if (rm == RoundingMode::NearestTiesToEven) {
        // Adding just under half an ulp, plus the ulp bit, rounds to nearest
        // with ties to even; a carry out of bit 63 means the next binade.
        uint64_t half = (uint64_t(1) << (63 - p)) - 1 + ((m >> (64 - p)) & 1);
        // For f32, an ulp is 2^40 and half is 2^39 - 1 plus the ulp bit. A dropped part of exactly
        // 2^39 sums to 2^40 - 1 when the kept value is even, so it stays, and to 2^40 when it is
        // odd, so it carries up.
        uint64_t rounded;
        bool carry = __builtin_add_overflow(m, half, &rounded);
        rounded &= ~uint64_t(0) << (64 - p);
        r.category = fcNormal;
        r.sign = negative;
        r.exponent = E + int(carry);
        // A carry happens when the kept bits were all ones and went up, so the result is exactly
        // the next power of two.
        r.significand = carry ? kTopBit : rounded;
        return (m << p) ? opInexact : opOK;
      }
      uint64_t kept = m >> (64 - p), rem = m << p;
      kept += roundsUp(rm, negative, kept, rem);
      // Rounding up can bring `kept` to 2^p, one bit too many. That number is even, so halving it
      // and raising the exponent loses nothing.
      unsigned carry = unsigned(kept >> p);
      kept >>= carry;
      r.category = fcNormal;
      r.sign = negative;
      r.exponent = E + int(carry);
      r.significand = kept << (64 - p);
      return rem ? opInexact : opOK;
    }
    return roundSlow(r, negative, m, E, rm);
  }

  // roundResult for m normalised (bit 63 set) with leading exponent E, at the
  // edges of the range.
  [[gnu::noinline]] static opStatus roundSlow(APFloat &r, bool negative, uint64_t m, int E,
                                              RoundingMode rm) {
    const fltSemantics &s = *r.semantics;
    // An unsigned format cannot hold a negative result however small, so this comes before any
    // rounding.
    if (negative && !s.hasSignedRepr)
      return invalid(r);
    unsigned p = s.precision;
    bool tiny = E < s.minExponent;
    uint64_t kept, rem;
    if (!tiny) {
      kept = m >> (64 - p);
      rem = m << p;
    } else {
      // Below the normal range the spacing stops shrinking, so more low bits are dropped. In
      // f8E4M3FN with E = -8 the shift is 60 + 2 = 62, leaving two bits that count units of 2^-9.
      int64_t shift = int64_t(64 - p) + (int64_t(s.minExponent) - E);
      if (shift < 64) {
        kept = m >> shift;
        rem = m << (64 - shift);
      } else if (shift == 64) {
        // A shift by 64 is undefined in C++, so the case where the whole significand becomes the
        // remainder is spelled out.
        kept = 0;
        rem = m;
      } else {
        kept = 0;
        // The value is below half of the smallest step. Any nonzero remainder under one half gives
        // the right answer in each mode: up for the matching directed mode, down otherwise.
        rem = 1;
      }
    }

    opStatus status = opOK;
    // Flags are raised only for a lost remainder, so a denormal that is represented exactly
    // reports opOK.
    if (rem) {
      status = opInexact;
      if (tiny) {
        // Tininess is judged after rounding: only a value just below the
        // smallest normal can round up into the normal range.
        bool stillTiny = true;
        if (E == s.minExponent - 1) {
          // Rounds as though the exponent range had no lower end. In f8E4M3FN, 1.1111 (binary) *
          // 2^-7 becomes 2^-6 at four bits of precision, which is normal, so underflow is not
          // reported.
          uint64_t k0 = m >> (64 - p);
          if (k0 == (topMask(p) >> (64 - p)) && roundsUp(rm, negative, k0, m << p))
            stillTiny = false;
        }
        if (stillTiny)
          status |= opUnderflow;
      }
      kept += roundsUp(rm, negative, kept, rem);
    }

    if (kept == 0) {
      // Without a zero the nearest thing left is the smallest value. It is not what was asked for,
      // so both flags are returned whatever the remainder said.
      if (!s.hasZero) {
        setSmallest(r, negative);
        return opInexact | opUnderflow;
      }
      setZero(r, negative);
      return status;
    }

    // `kept` may now be short (a denormal) or one bit long (a carry), so the exponent is worked
    // out again. For kept = 3 in f8E4M3FN's denormal range, the low bit is worth 2^-9, top is 1
    // and the new exponent is -8.
    int lsbExponent = (tiny ? s.minExponent : E) - int(p - 1);
    int top = 63 - std::countl_zero(kept);
    int newExponent = lsbExponent + top;
    uint64_t sig = kept << (63 - top);
    // The second test matters for NaN-only formats: in f8E4M3FN, 465 rounds to 480 = 1.875 * 2^8,
    // whose pattern belongs to NaN, while 464 ties to the even 448 and stays finite.
    if (newExponent > s.maxExponent ||
        (newExponent == s.maxExponent && sig > largestSignificand(s))) {
      if (overflowsToInfinity(rm, negative))
        setInfinityLike(r, negative);
      else
        setLargest(r, negative);
      return opOverflow | opInexact;
    }
    r.category = fcNormal;
    r.sign = negative;
    r.exponent = newExponent;
    r.significand = sig;
    return status;
  }

  static bool isSignaling(const APFloat &x) {
    // Only IEEE-style formats distinguish the two kinds of NaN; there a clear top mantissa bit
    // means signalling.
    return x.category == fcNaN && isIEEE(*x.semantics) && !(x.significand & kTopBit);
  }

  // NaN result of an operation with a NaN operand: the first NaN, quieted.
  static opStatus propagateNaN(APFloat &r, const APFloat &a, const APFloat &b) {
    bool signaling = isSignaling(a) || isSignaling(b);
    // Copied because `r` is usually the same object as `a`, and setNaN writes to it.
    APFloat src = a.category == fcNaN ? a : b;
    setNaN(r, src.sign, src.significand | kTopBit);
    return signaling ? opInvalidOp : opOK;
  }

  static void checkSameFormat(const APFloat &a, const APFloat &b) {
    if (a.semantics != b.semantics)
      report_fatal_error("APFloat: operands of different formats");
  }

  template <class Params>
  [[gnu::always_inline]] static inline opStatus
  addOrSubtract(APFloat &a, const APFloat &b, bool subtract, RoundingMode rm, const Params &f) {
    checkSameFormat(a, b);
    // Subtraction is addition with b's sign reversed; from here on `subtract` is not looked at
    // again.
    bool bSign = b.sign != subtract;
    if (a.category == fcNormal && b.category == fcNormal) [[likely]] {
      // Order by magnitude with selects rather than branches: signs and
      // magnitudes of real data are unpredictable.
      // Masks, not branches: real signs and magnitudes are unpredictable.
      uint64_t swap = 0 - uint64_t(b.exponent > a.exponent);
      // The classic masked exchange: with swap all ones x takes b's significand and y a's,
      // otherwise they stay. Equal exponents are not ordered by significand; the sign fix after
      // the subtraction handles that.
      uint64_t x = a.significand ^ ((a.significand ^ b.significand) & swap);
      uint64_t y = a.significand ^ b.significand ^ x;
      int expMix = (a.exponent ^ b.exponent) & int(swap);
      int xe = a.exponent ^ expMix;
      int ye = b.exponent ^ expMix;
      bool differ = a.sign != bSign;
      // If the operands were exchanged and their signs differ, the result starts from b's sign. In
      // 3 - 5 the 5 has the larger exponent, so x is 5 and the sign is negative.
      bool xs = a.sign != (differ & bool(swap & 1));
      // One bit of headroom for the carry; both low bit runs are zero.
      x >>= 1;
      // Nothing is lost by halving, since the low 11 bits of a significand are zero.
      y >>= 1;
      // Align y, folding what falls off into a sticky bit (y is below 2^63,
      // so a shift of 63 loses all of it to the sticky bit).
      unsigned d = std::min(unsigned(xe - ye), 63u);
      // The sticky bit keeps a distant operand visible: without it, adding a tiny value would look
      // exact and directed modes would not move.
      y = (y >> d) | uint64_t((y & ((uint64_t(1) << d) - 1)) != 0);
      uint64_t negate = 0 - uint64_t(differ);
      // Only equal exponents can make the difference negative, and then
      // nothing was shifted out: negate it exactly and flip the sign.
      uint64_t sum = x + ((y ^ negate) - negate);
      // Masked with `negate` because a same-sign sum may legitimately set bit 63 as its carry,
      // which must not be mistaken for a minus sign.
      uint64_t flip = uint64_t(int64_t(sum) >> 63) & negate;
      sum = (sum ^ flip) - flip;
      xs ^= bool(flip & 1);
      // Equal magnitudes cancel to +0, or to -0 when rounding toward negative. roundResult needs a
      // nonzero input, so the case has to leave here.
      if (sum == 0) [[unlikely]]
        return zeroResult(a, rm == RoundingMode::TowardNegative);
      // Halving put the leading bit at 62, so the scale is xe - 62. For 3 - 5, x is 5 * 2^60, y is
      // 3 * 2^60, the sum is 2^61, and 2^61 * 2^(2 - 62) = 2.
      return roundResult(a, f, xs, sum, xe - 62, rm);
    }

    // NaN is handled before infinity, so that inf - inf with a NaN operand cannot hide the NaN.
    if (a.category == fcNaN || b.category == fcNaN)
      return propagateNaN(a, a, b);
    if (a.category == fcInfinity) {
      // Infinities of opposite effective sign have no meaningful sum; with equal signs `a` already
      // is the answer.
      if (b.category == fcInfinity && a.sign != bSign)
        return invalid(a);
      return opOK;
    }
    if (b.category == fcInfinity) {
      setInfinity(a, bSign);
      return opOK;
    }
    if (a.category == fcZero) {
      if (b.category == fcZero) {
        // Two zeros keep a shared sign; opposite ones give +0 except when rounding toward
        // negative.
        if (a.sign != bSign)
          a.sign = rm == RoundingMode::TowardNegative;
        return opOK;
      }
      // Zero plus b is b exactly and in the same format, so no rounding is needed, only the
      // possibly reversed sign.
      a = b;
      if (bSign != b.sign) {
        if (!a.semantics->hasSignedRepr)
          return invalid(a);
        a.sign = bSign;
      }
      return opOK;
    }
    return opOK; // b is zero
  }

  template <class Params>
  [[gnu::always_inline]] static inline opStatus multiply(APFloat &a, const APFloat &b,
                                                         RoundingMode rm, const Params &f) {
    checkSameFormat(a, b);
    bool sign = a.sign != b.sign;
    if (a.category == fcNormal && b.category == fcNormal) [[likely]] {
      uint64_t hi;
      if constexpr (Params::kShortSignificand) {
        // Both significands fit in their top 32 bits.
        hi = (a.significand >> 32) * (b.significand >> 32);
      } else {
        u128 prod = u128(a.significand) * b.significand;
        // Keeps the high word and folds the low one into bit 0, which is free because roundResult
        // has at least 11 bits below the precision.
        hi = uint64_t(prod >> 64) | uint64_t(uint64_t(prod) != 0);
      }
      // The two scales 2^-63 and the dropped 64 bits combine to -62. For 3 * 5, hi is 15 * 2^59
      // and the exponent is 1 + 2 - 62 = -59, giving 15.
      return roundResult(a, f, sign, hi, a.exponent + b.exponent - 62, rm);
    }
    if (a.category == fcNaN || b.category == fcNaN)
      return propagateNaN(a, a, b);
    if ((a.category == fcInfinity && b.category == fcZero) ||
        (a.category == fcZero && b.category == fcInfinity))
      return invalid(a);
    if (a.category == fcInfinity || b.category == fcInfinity) {
      setInfinity(a, sign);
      return opOK;
    }
    // What is left is zero times a finite value; the product's sign is kept on the zero.
    return zeroResult(a, sign);
  }

  static opStatus divide(APFloat &a, const APFloat &b, RoundingMode rm) {
    checkSameFormat(a, b);
    bool sign = a.sign != b.sign;
    if (a.category == fcNormal && b.category == fcNormal) [[likely]] {
      uint64_t rem;
      // Halving the dividend guarantees it is below the divisor, which has bit 63 set, as
      // divide128 demands. The halved-out bit is zero.
      uint64_t q = divide128(a.significand >> 1, 0, b.significand, rem);
      // The quotient has at least 63 bits, well above any precision here. For 1/3 it is 2^64 / 3
      // with a remainder, so bit 0 is set and the scale is 0 - 1 - 63 = -64.
      return roundResult(a, sign, q | uint64_t(rem != 0), a.exponent - b.exponent - 63, rm);
    }
    if (a.category == fcNaN || b.category == fcNaN)
      return propagateNaN(a, a, b);
    if ((a.category == fcInfinity && b.category == fcInfinity) ||
        (a.category == fcZero && b.category == fcZero))
      return invalid(a);
    if (a.category == fcInfinity) {
      setInfinity(a, sign);
      return opOK;
    }
    // Both are exact zeros, not underflow, so a format with a zero reports opOK.
    if (b.category == fcInfinity || a.category == fcZero)
      return zeroResult(a, sign);
    // Finite nonzero divided by zero.
    setInfinityLike(a, sign);
    return opDivByZero;
  }

  // fmod (truncated quotient) or IEEE remainder (quotient rounded to even).
  static opStatus modOrRemainder(APFloat &a, const APFloat &b, bool ieee) {
    checkSameFormat(a, b);
    if (a.category == fcNaN || b.category == fcNaN)
      return propagateNaN(a, a, b);
    // No quotient exists for an infinite dividend or a zero divisor. The reverse cases leave `a`
    // as its own remainder.
    if (a.category == fcInfinity || b.category == fcZero)
      return invalid(a);
    if (b.category == fcInfinity || a.category == fcZero)
      return opOK;

    bool sign = a.sign;
    uint64_t A = a.significand, B = b.significand;
    int ae = a.exponent, be = b.exponent;
    if (ae < be) {
      // |a| < |b|: fmod is a itself; the remainder flips to a - sign*|b|
      // when |a| > |b|/2 (a tie keeps a, as quotient 0 is even).
      if (!ieee || ae + 1 < be || A <= B)
        return opOK;
      // Computes |b| - |a| on b's scale, where A counts half. For 3 and 4 this is (1 - 0.75) * 4 =
      // 1, and the reversed sign gives -1.
      return roundResult(a, !sign, B - (A >> 1), be - 63, RoundingMode::NearestTiesToEven);
    }
    uint64_t R = A;
    bool quotientOdd = false;
    // Brings R below B before the loop, since divide128 takes R's high part as its upper word. The
    // subtraction accounts for the quotient's leading bit.
    if (R >= B) {
      R -= B;
      quotientOdd = true;
    }
    // Long division on the exponent difference, up to 63 quotient bits a round. Only the remainder
    // is carried along, so a huge quotient costs time but no accuracy.
    for (int d = ae - be; d > 0;) {
      int k = d < 63 ? d : 63;
      uint64_t q = divide128(R >> (64 - k), R << k, B, R);
      // The full quotient is the earlier part times 2^k plus q, and k is at least 1, so q alone
      // decides whether it is odd.
      quotientOdd = q & 1;
      d -= k;
    }
    // Compares R with B - R because 2 * R could overflow. For 7 and 2 the remainder is 1, a tie
    // with odd quotient 3, so the quotient becomes 4 and the result -1.
    if (ieee && (R > B - R || (R == B - R && quotientOdd))) {
      R = B - R;
      sign = !sign;
    }
    // A zero remainder takes the dividend's sign, not a flipped one.
    if (R == 0)
      return zeroResult(a, a.sign);
    // The result is a multiple of b's quantum below |b|, so exact.
    return roundResult(a, sign, R, be - 63, RoundingMode::NearestTiesToEven);
  }

  static opStatus fusedMultiplyAdd(APFloat &a, const APFloat &m, const APFloat &c,
                                   RoundingMode rm) {
    checkSameFormat(a, m);
    checkSameFormat(a, c);
    // The product is kept exact in 128 bits until the addend is in, so a * m + c is rounded once,
    // unlike a multiply followed by an add.
    bool productSign = a.sign != m.sign;
    bool zeroTimesInf = (a.category == fcInfinity && m.category == fcZero) ||
                        (a.category == fcZero && m.category == fcInfinity);
    if (a.category == fcNaN || m.category == fcNaN || c.category == fcNaN) {
      bool signaling = isSignaling(a) || isSignaling(m) || isSignaling(c);
      const APFloat &src = a.category == fcNaN ? a : m.category == fcNaN ? m : c;
      // `src` may refer to `a`, which setNaN is about to overwrite.
      APFloat copy = src;
      setNaN(a, copy.sign, copy.significand | kTopBit);
      // Infinity times zero is invalid even when a NaN addend decides the result.
      return signaling || zeroTimesInf ? opInvalidOp : opOK;
    }
    if (zeroTimesInf)
      return invalid(a);
    if (a.category == fcInfinity || m.category == fcInfinity) {
      if (c.category == fcInfinity && c.sign != productSign)
        return invalid(a);
      setInfinity(a, productSign);
      return opOK;
    }
    if (c.category == fcInfinity) {
      a = c;
      return opOK;
    }
    if (a.category == fcZero || m.category == fcZero) {
      if (c.category == fcZero) {
        // Zeros of opposite sign follow the same rule as in addition: +0 unless rounding toward
        // negative.
        bool zeroSign = productSign == c.sign ? productSign : rm == RoundingMode::TowardNegative;
        return zeroResult(a, zeroSign);
      }
      a = c;
      return opOK;
    }

    // Exact product, normalised to bit 126 (its low 21 bits stay zero).
    u128 prod = u128(a.significand) * m.significand;
    int prodExp = a.exponent + m.exponent + 1; // exponent of bit 127
    // Two significands with bit 63 set multiply to a number whose top bit is 126 or 127, so one
    // conditional shift normalises it.
    if (!(prod >> 127)) {
      prod <<= 1;
      prodExp -= 1;
    }
    if (c.category == fcZero) {
      int shift;
      uint64_t top = compress128(prod, false, shift);
      return roundResult(a, productSign, top, prodExp - 127 + shift, rm);
    }
    // Moves the top bit to 126, leaving bit 127 free for the carry of the addition. The addend is
    // placed with its top bit at 126 as well.
    prod >>= 1;
    u128 addend = u128(c.significand) << 63;
    int addendExp = c.exponent;

    u128 x = prod, y = addend;
    int xe = prodExp, ye = addendExp;
    bool xs = productSign, ys = c.sign;
    // Puts the larger magnitude in x, so the subtraction below cannot go negative and the result
    // takes x's sign.
    if (ye > xe || (ye == xe && y > x)) {
      std::swap(x, y);
      std::swap(xe, ye);
      std::swap(xs, ys);
    }
    unsigned d = unsigned(xe - ye);
    if (d) {
      // A shift by 128 or more is undefined, and by then nothing of y but its sticky bit would
      // remain.
      if (d < 128)
        y = (y >> d) | u128((y << (128 - d)) != 0);
      else
        y = 1;
    }
    u128 sum = xs == ys ? x + y : x - y;
    if (sum == 0)
      return zeroResult(a, rm == RoundingMode::TowardNegative);
    int shift;
    uint64_t top = compress128(sum, false, shift);
    // Bit 126 of the sum is worth 2^xe, hence the -126; `shift` accounts for the bits squeezed out
    // by compress128.
    return roundResult(a, xs, top, xe - 126 + shift, rm);
  }

  // Integer part of |x| (x finite nonzero) rounded by rm; `inexact` says
  // whether a fraction was dropped. The magnitude is kept << shiftLeft.
  static uint64_t roundedIntegerPart(const APFloat &x, RoundingMode rm, unsigned &shiftLeft,
                                     bool &inexact) {
    uint64_t kept, rem;
    shiftLeft = 0;
    // From 2^63 upward there is no fraction, and the integer may exceed 64 bits. Callers rebuild
    // it as significand << shiftLeft.
    if (x.exponent >= 63) {
      shiftLeft = unsigned(x.exponent - 63);
      inexact = false;
      return x.significand;
    }
    if (x.exponent >= 0) {
      // Between 1 and 63 here, so neither shift below is by 64. For 2.5, sh is 62, kept is 2 and
      // rem is exactly one half.
      unsigned sh = unsigned(63 - x.exponent);
      kept = x.significand >> sh;
      rem = x.significand << (64 - sh);
    } else {
      kept = 0;
      // For values below 1 the fraction is lined up so that one half lands on bit 63: an exponent
      // of -1 needs no shift, -2 needs one.
      unsigned sh = unsigned(-x.exponent - 1);
      if (sh == 0)
        rem = x.significand;
      else if (sh < 64)
        rem = (x.significand >> sh) | uint64_t((x.significand << (64 - sh)) != 0);
      else
        rem = 1;
    }
    inexact = rem != 0;
    // `kept` is a magnitude, so the sign has to be passed for the directed modes to go the right
    // way.
    if (inexact)
      kept += roundsUp(rm, x.sign, kept, rem);
    return kept;
  }

  static uint64_t encode(const APFloat &x) {
    const fltSemantics &s = *x.semantics;
    unsigned mb = mantissaBits(s), eb = exponentBits(s);
    uint64_t expAllOnes = (uint64_t(1) << eb) - 1;
    uint64_t signBit = s.hasSignedRepr && x.sign ? uint64_t(1) << (s.sizeInBits - 1) : 0;
    uint64_t field = 0, mant = 0;
    switch (x.category) {
    case fcZero:
      break;
    case fcInfinity:
      field = expAllOnes;
      break;
    case fcNaN:
      field = expAllOnes;
      mant = mb ? x.significand >> (64 - mb) : 0;
      // A format with one NaN pattern always gets the all-ones mantissa, whatever the stored bits
      // are.
      if (!isIEEE(s))
        mant = (uint64_t(1) << mb) - 1;
      break;
    case fcNormal:
      if (x.exponent >= s.minExponent) {
        field = uint64_t(x.exponent + exponentBias(s));
        // Shifting left by one discards the leading bit, which the format does not store. In
        // f8E4M3FN 1.0 becomes field 7 with mantissa 0, that is 0x38.
        mant = mb ? (x.significand << 1) >> (64 - mb) : 0;
      } else {
        // A denormal keeps field 0 and stores its leading bit explicitly, shifted down by its
        // distance below minExponent. For 2^-9 in f8E4M3FN the shift is 60 + 3 = 63, leaving
        // mantissa 1.
        mant = x.significand >> (63 - mb + unsigned(s.minExponent - x.exponent));
      }
      break;
    }
    return signBit | (field << mb) | mant;
  }

  static void decode(APFloat &x, uint64_t bits) {
    const fltSemantics &s = *x.semantics;
    unsigned mb = mantissaBits(s), eb = exponentBits(s);
    uint64_t expAllOnes = (uint64_t(1) << eb) - 1;
    uint64_t mantMask = (uint64_t(1) << mb) - 1;
    bool negative = s.hasSignedRepr && ((bits >> (s.sizeInBits - 1)) & 1);
    uint64_t field = (bits >> mb) & expAllOnes;
    uint64_t mant = bits & mantMask;
    x.sign = negative;
    x.exponent = 0;
    x.significand = 0;
    // An all-ones exponent is special for each pattern only in IEEE formats. In f8E4M3FN 0x7F is
    // NaN, but 0x7E falls through and decodes as 448.
    if (field == expAllOnes) {
      if (isIEEE(s)) {
        if (mant == 0) {
          x.category = fcInfinity;
        } else {
          x.category = fcNaN;
          x.significand = mant << (64 - mb);
        }
        return;
      }
      // With no mantissa both sides are 0, so f8E8M0FNU's 0xFF comes out as NaN here.
      if (s.nonFiniteBehavior == NFB::NanOnly && mant == mantMask) {
        setNaN(x, negative, 0);
        return;
      }
    }
    // f8E8M0FNU skips this branch: its field 0 is the ordinary value 2^-127.
    if (field == 0 && s.hasZero) {
      if (mant == 0) {
        x.category = fcZero;
        return;
      }
      unsigned lz = unsigned(std::countl_zero(mant));
      x.category = fcNormal;
      x.significand = mant << lz;
      // Normalises the denormal to match the invariant. Mantissa 3 in f8E4M3FN has lz = 62, so the
      // exponent is -6 - 3 + 1 = -8, and 1.5 * 2^-8 = 3 * 2^-9.
      x.exponent = s.minExponent - int(mb) + (63 - int(lz));
      return;
    }
    x.category = fcNormal;
    x.exponent = int(field) - exponentBias(s);
    x.significand = kTopBit | (mb ? mant << (63 - mb) : 0);
  }

  // Sets x to the unsigned integer held in words[0..n) (negated if
  // `negative`).
  static opStatus fromWords(APFloat &x, const uint64_t *words, unsigned n, bool negative,
                            RoundingMode rm) {
    unsigned i = n;
    while (i > 0 && words[i - 1] == 0)
      --i;
    // An all-zero number has no leading bit to normalise, and a format without zero reports it as
    // invalid.
    if (i == 0)
      return zeroResult(x, false);
    --i;
    unsigned lz = unsigned(std::countl_zero(words[i]));
    uint64_t m = words[i] << lz;
    bool sticky = false;
    if (i > 0) {
      if (lz) {
        m |= words[i - 1] >> (64 - lz);
        sticky = (words[i - 1] << lz) != 0;
      } else {
        sticky = words[i - 1] != 0;
      }
      for (unsigned j = 0; j + 1 < i && !sticky; ++j)
        sticky = words[j] != 0;
    }
    // For the words {0, 1}, i is 1 and lz is 63, so m = 2^63 and e = 1, giving 2^64.
    int e = int(64 * i) - int(lz);
    return roundResult(x, negative, m | uint64_t(sticky), e, rm);
  }

  // Rounds the decimal D * 10^exp10 (digits '0'..'9', no leading zero,
  // n >= 1) into x.
  static opStatus fromDecimal(APFloat &x, bool negative, const char *digits, unsigned n,
                              int64_t exp10, RoundingMode rm) {
    const fltSemantics &s = *x.semantics;
    // With digits "448" and exp10 = 0 this is 2, so the value lies between 10^2 and 10^3.
    int64_t leading = int64_t(n) - 1 + exp10; // decimal exponent of digit 1
    // Beyond these bounds the value certainly overflows, or lies below a
    // quarter of the smallest value so that only its sign and the mode
    // matter.
    int64_t overflowBound = floorLog10Pow2(s.maxExponent + 1) + 1;
    // Besides settling hopeless inputs early, the two bounds limit the powers of ten computed
    // below, which is what keeps BigNum within its capacity.
    int64_t tinyBound = floorLog10Pow2(smallestExponent(s) - 2) - 2;
    if (leading > overflowBound)
      return roundResult(x, negative, kTopBit, s.maxExponent + 8, rm);
    if (leading < tinyBound)
      return roundResult(x, negative, kTopBit, smallestExponent(s) - 70, rm);

    // Nineteen digits stay below 10^19 and so fit in 64 bits, which lets common inputs avoid big
    // integers.
    if (n <= 19) {
      uint64_t D = 0;
      for (unsigned i = 0; i < n; ++i)
        D = D * 10 + uint64_t(digits[i] - '0');
      if (exp10 >= 0 && exp10 <= 38) {
        // 10^38 < 2^127; the product is exact when it fits in 128 bits.
        u128 scale = exp10 <= 19 ? u128(kPow10[exp10]) : u128(kPow10[exp10 - 19]) * kPow10[19];
        // Tests for overflow by dividing before multiplying; a product that does not fit falls
        // through to the big-integer path.
        if (u128(D) <= ~u128(0) / scale) {
          int shift;
          uint64_t m = compress128(u128(D) * scale, false, shift);
          return roundResult(x, negative, m, shift, rm);
        }
      }
      if (exp10 < 0 && exp10 >= -19) {
        unsigned lz = unsigned(std::countl_zero(D));
        // Puts the top digit bit at 127. Since 10^19 is below 2^64, the quotient keeps more than
        // 63 significant bits.
        u128 num = u128(D << lz) << 64;
        uint64_t div = kPow10[-exp10];
        u128 q = num / div;
        bool sticky = (num % div) != 0;
        int shift;
        uint64_t m = compress128(q, sticky, shift);
        // Undoes the shift of 64 + lz. For "2.5", D = 25, lz = 59, q = 2.5 * 2^123 and shift = 61,
        // so m = 2.5 * 2^62 is scaled by 2^-62.
        return roundResult(x, negative, m, shift - 64 - int(lz), rm);
      }
    }

    BigNum num;
    unsigned i = 0;
    while (i < n) {
      unsigned chunk = std::min(19u, n - i);
      uint64_t v = 0;
      for (unsigned j = 0; j < chunk; ++j)
        v = v * 10 + uint64_t(digits[i + j] - '0');
      // Makes room for the next chunk before adding it; a last, shorter chunk scales by its own
      // power of ten.
      num.mulSmall(kPow10[chunk]);
      num.addSmall(v);
      i += chunk;
    }
    if (exp10 >= 0) {
      num.mulPow10(unsigned(exp10));
      int shift;
      uint64_t m = num.top64(shift);
      return roundResult(x, negative, m, shift, rm);
    }
    BigNum den(1);
    den.mulPow10(unsigned(-exp10));
    // Makes the numerator 63 bits longer than the denominator, so the quotient is between 2^62 and
    // 2^64: enough bits to round, and within divideSmallQuotient's limit.
    int t = int(num.bitLength()) - int(den.bitLength()) - 63;
    if (t >= 0)
      den.shiftLeft(unsigned(t));
    else
      num.shiftLeft(unsigned(-t));
    uint64_t q = num.divideSmallQuotient(den);
    // The division left its remainder in `num`; if that is not zero the quotient was cut short,
    // and the sticky bit records it.
    return roundResult(x, negative, q | uint64_t(!num.isZero()), t, rm);
  }

  // The digits of x's exact decimal value when it has at most six significant
  // ones (x finite and nonzero), with `k` as for shortestDigits; 0 otherwise.
  // Such a decimal is x rounded to six digits, found through f64 (which holds
  // every value of every format exactly) and checked by reading it back.
  static unsigned exactShortDigits(const APFloat &x, char *out, int &k) {
    char text[32];
    // The fixed layout matters: the digits sit at positions 0 and 2 to 6, and the exponent starts
    // at 8. The sign is removed first so that it cannot shift them.
    std::snprintf(text, sizeof(text), "%.5e", std::fabs(x.convertToDouble()));
    // "d.ddddde[+-]X"
    unsigned n = 0;
    out[n++] = text[0];
    for (unsigned i = 2; i < 7; ++i)
      out[n++] = text[i];
    int exp10 = std::atoi(text + 8);
    // Dropping trailing zeros means the exponent passed below has to refer to the last digit kept,
    // hence exp10 - (n - 1).
    while (n > 1 && out[n - 1] == '0')
      --n;
    APFloat back(*x.semantics);
    opStatus status =
        fromDecimal(back, x.sign, out, n, int64_t(exp10) - int64_t(n - 1), rmNearestTiesToEven);
    // opOK means the decimal is exactly the value and not merely closest to it. For 0.1 in f32 the
    // status is opInexact, and the caller turns to shortestDigits.
    if (status != opOK || !back.bitwiseIsEqual(x))
      return 0;
    // k is one more than the scientific exponent: 448 prints as 4.48e2 and is 0.448 * 10^3.
    k = exp10 + 1;
    return n;
  }

  // Shortest digits that read back to x (finite, nonzero); returns the digit
  // count and sets `k` so that x = 0.d1d2... * 10^k.
  static unsigned shortestDigits(const APFloat &x, char *out, int &k) {
    const fltSemantics &s = *x.semantics;
    unsigned p = s.precision;
    uint64_t f;
    int e;
    if (x.exponent >= s.minExponent) {
      // Recovers the integer f and exponent e with |x| = f * 2^e, where one step of f is the
      // distance to the neighbouring value.
      f = x.significand >> (64 - p);
      e = x.exponent - int(p - 1);
    } else {
      f = x.significand >> (64 - p + unsigned(s.minExponent - x.exponent));
      e = s.minExponent - int(p - 1);
    }
    // At a power of two the neighbour below is half as far away as the one above. At minExponent
    // this is not so, as denormals have the same spacing.
    bool unequalGaps = f == (uint64_t(1) << (p - 1)) && x.exponent > s.minExponent;
    // x = r/s with boundaries (r - mMinus)/s and (r + mPlus)/s, the halfway
    // points to the neighbours; mPlus is mMinus or twice it.
    int bitLen = 64 - std::countl_zero(f);
    // An estimate from the leading bit alone, possibly off by one; generateDigits corrects it
    // before producing digits.
    k = floorLog10Pow2(e + bitLen - 1) + 1;
    // The scaled values stay below 2^123 when x is of moderate size, so
    // that 128-bit arithmetic suffices.
    int rBits = bitLen + 2 + std::max(e, 0), sBits = 3 + std::max(-e, 0);
    // 1701 / 512 is about 3.3223, slightly above log2(10), so the size of 10^|k| is overestimated
    // and Wide128 is not chosen for something it cannot hold.
    int scaleBits = (std::abs(k) * 1701 + 511) / 512 + 1; // > |k| log2(10)
    if (k >= 0 ? std::max(rBits, sBits + scaleBits) < 120
               : std::max(rBits + scaleBits, sBits) < 120)
      return generateDigits<Wide128>(f, e, unequalGaps, out, k);
    return generateDigits<BigNum>(f, e, unequalGaps, out, k);
  }

  template <class Num>
  static unsigned generateDigits(uint64_t f, int e, bool unequalGaps, char *out, int &k) {
    // A boundary belongs to x when reading it back would pick x on the tie.
    bool highOk = (f & 1) == 0;
    // At a power of two the lower neighbour has an all-ones significand, so a tie between them
    // rounds to x.
    bool lowOk = unequalGaps ? true : (f & 1) == 0;
    unsigned gapShift = unequalGaps ? 1 : 0;

    Num r, sc, mMinus;
    r.set(f);
    mMinus.set(1);
    if (e >= 0) {
      // Scaling by 2, or by 4 for unequal gaps, turns the half gaps into whole numbers, so all
      // later comparisons are exact integer ones.
      r.shiftLeft(unsigned(e) + 1 + gapShift);
      sc.set(2);
      sc.shiftLeft(gapShift);
      mMinus.shiftLeft(unsigned(e));
    } else {
      r.shiftLeft(1 + gapShift);
      sc.set(1);
      sc.shiftLeft(unsigned(-e) + 1 + gapShift);
    }
    if (k >= 0) {
      // Divides the value by 10^k by enlarging the denominator; for negative k the numerator and
      // both margins grow instead, so nothing is ever rounded.
      sc.mulPow10(unsigned(k));
    } else {
      r.mulPow10(unsigned(-k));
      mMinus.mulPow10(unsigned(-k));
    }
    Num mPlus = mMinus;
    mPlus.shiftLeft(gapShift);

    Num tmp;
    auto highReached = [&](const Num &rr, const Num &mp) {
      tmp.assignSum(rr, mp);
      int c = Num::compare(tmp, sc);
      return highOk ? c >= 0 : c > 0;
    };
    // Make k the least power with x's upper boundary below 10^k.
    while (highReached(r, mPlus)) {
      sc.mulSmall(10);
      ++k;
    }
    for (;;) {
      // Works on copies, because a step that goes too far must leave r and mPlus as they were.
      Num r10 = r, mp10 = mPlus;
      r10.mulSmall(10);
      mp10.mulSmall(10);
      if (highReached(r10, mp10))
        break;
      r = r10;
      mPlus = mp10;
      mMinus.mulSmall(10);
      --k;
    }

    // Multiples of the scale pick each digit with four comparisons.
    Num s2 = sc, s4 = sc, s8 = sc;
    s2.shiftLeft(1);
    s4.shiftLeft(2);
    s8.shiftLeft(3);
    unsigned n = 0;
    for (;;) {
      r.mulSmall(10);
      mPlus.mulSmall(10);
      mMinus.mulSmall(10);
      unsigned d = 0;
      // r was below the scale before the multiplication by ten, so the digit is 0 to 9 and the
      // tests for 8, 4, 2 and 1 build it without division.
      if (Num::compare(r, s8) >= 0) {
        r.subtract(s8);
        d += 8;
      }
      if (Num::compare(r, s4) >= 0) {
        r.subtract(s4);
        d += 4;
      }
      if (Num::compare(r, s2) >= 0) {
        r.subtract(s2);
        d += 2;
      }
      if (Num::compare(r, sc) >= 0) {
        r.subtract(sc);
        d += 1;
      }
      // `low` says that stopping here and truncating still reads back to x; `high` says the same
      // of the next digit up. For f32 0.1 the digit 1 leaves about 1.5e-8 of the scale against a
      // margin of 3.7e-8, so one digit is enough.
      int cLow = Num::compare(r, mMinus);
      bool low = lowOk ? cLow <= 0 : cLow < 0;
      bool high = highReached(r, mPlus);
      if (!low && !high) {
        out[n++] = char('0' + d);
        continue;
      }
      // Either choice reads back correctly, so the nearer one is taken, with an exact half going
      // to the even digit.
      if (low && high) {
        Num twice = r;
        twice.shiftLeft(1);
        int c = Num::compare(twice, sc);
        if (c > 0 || (c == 0 && (d & 1)))
          ++d;
      } else if (high) {
        ++d;
      }
      out[n++] = char('0' + d);
      break;
    }
    // A final digit of ten carries into the digits before it.
    unsigned i = n;
    while (i > 0 && out[i - 1] > '9') {
      // Traced for a buffer ending in 9 then ten: the last becomes 0, the 9 becomes ten in turn,
      // the first digit ends up as 1 and k rises by one.
      out[i - 1] = '0';
      if (i == 1) {
        out[0] = '1';
        ++k;
        break;
      }
      ++out[i - 2];
      --i;
    }
    while (n > 1 && out[n - 1] == '0')
      --n;
    return n;
  }
};

//===----------------------------------------------------------------------===//
// Construction
//===----------------------------------------------------------------------===//

APFloat::APFloat(double d) : APFloat(IEEEdouble(), fcZero, false) {
  uint64_t bits;
  // Copies the bits rather than casting pointers, which keeps NaN payloads and the sign of zero
  // without breaking aliasing rules.
  std::memcpy(&bits, &d, sizeof bits);
  Impl::decode(*this, bits);
}

APFloat::APFloat(float f) : APFloat(IEEEsingle(), fcZero, false) {
  uint32_t bits;
  std::memcpy(&bits, &f, sizeof bits);
  Impl::decode(*this, bits);
}

APFloat::APFloat(const fltSemantics &sem) : APFloat(sem, fcZero, false) {
  // A format without a zero cannot keep the fcZero category, so its default value is that of the
  // all-zero pattern, 2^-127 for f8E8M0FNU.
  if (!sem.hasZero)
    Impl::decode(*this, 0);
}

APFloat::APFloat(const fltSemantics &sem, uint64_t integerValue) : APFloat(sem, fcZero, false) {
  // Integers wider than the precision are rounded to nearest even and the status is dropped; use
  // convertFromAPInt when it matters.
  if (integerValue)
    (void)Impl::roundResult(*this, false, integerValue, 0, rmNearestTiesToEven);
  else
    (void)Impl::zeroResult(*this, false);
}

APFloat::APFloat(const fltSemantics &sem, const APInt &bits) : APFloat(sem, fcZero, false) {
  uint64_t raw = bits.getBitWidth() ? bits.getRawData()[0] : 0;
  // Bits above the format's width are ignored. A 64-bit format needs no mask, and the shift by 64
  // would be undefined.
  if (sem.sizeInBits < 64)
    raw &= (uint64_t(1) << sem.sizeInBits) - 1;
  Impl::decode(*this, raw);
}

APFloat::APFloat(const fltSemantics &sem, StringRef text) : APFloat(sem, fcZero, false) {
  // Only malformed text is fatal; inexact or overflowing numbers are accepted silently. Text from
  // outside should go through convertFromString.
  if (failed(convertFromString(text, rmNearestTiesToEven)))
    report_fatal_error("APFloat: malformed decimal text '" + text.str() + "'");
}

APFloat APFloat::getZero(const fltSemantics &sem, bool negative) {
  APFloat r(sem);
  // For a format without zero the default value 2^-127 is returned, not the NaN that zeroResult
  // would produce.
  if (sem.hasZero)
    Impl::setZero(r, negative);
  return r;
}

APFloat APFloat::getInf(const fltSemantics &sem, bool negative) {
  if (!semanticsHasInf(sem))
    report_fatal_error(std::string("APFloat: format ") + sem.name + " has no infinity");
  APFloat r(sem, fcInfinity, negative);
  return r;
}

APFloat APFloat::getNaN(const fltSemantics &sem, bool negative, uint64_t payload) {
  if (!semanticsHasNaN(sem))
    report_fatal_error(std::string("APFloat: format ") + sem.name + " has no NaN");
  APFloat r(sem, fcNaN, negative);
  unsigned mb = mantissaBits(sem);
  // The payload keeps the bits below the quiet bit, which is always set here, so the result cannot
  // turn into a signalling NaN.
  uint64_t low = mb > 1 ? payload & ((uint64_t(1) << (mb - 1)) - 1) : 0;
  Impl::setNaN(r, negative, kTopBit | (mb ? low << (64 - mb) : 0));
  return r;
}

APFloat APFloat::getQNaN(const fltSemantics &sem, bool negative, const APInt *payload) {
  uint64_t p = payload && payload->getBitWidth() ? payload->getRawData()[0] : 0;
  return getNaN(sem, negative, p);
}

APFloat APFloat::getSNaN(const fltSemantics &sem, bool negative, const APInt *payload) {
  if (!isIEEE(sem))
    report_fatal_error(std::string("APFloat: format ") + sem.name + " has no signalling NaN");
  unsigned mb = mantissaBits(sem);
  uint64_t p = payload && payload->getBitWidth() ? payload->getRawData()[0] : 1;
  uint64_t low = p & ((uint64_t(1) << (mb - 1)) - 1);
  // A clear quiet bit with an empty payload would encode as infinity, so at least one low bit must
  // be set.
  if (!low)
    low = 1;
  APFloat r(sem, fcNaN, negative);
  r.significand = low << (64 - mb);
  return r;
}

APFloat APFloat::getLargest(const fltSemantics &sem, bool negative) {
  APFloat r(sem, fcNormal, false);
  Impl::setLargest(r, negative);
  return r;
}

APFloat APFloat::getSmallest(const fltSemantics &sem, bool negative) {
  APFloat r(sem, fcNormal, false);
  Impl::setSmallest(r, negative);
  return r;
}

APFloat APFloat::getSmallestNormalized(const fltSemantics &sem, bool negative) {
  APFloat r(sem, fcNormal, negative && sem.hasSignedRepr);
  r.exponent = sem.minExponent;
  // A lone leading bit at minExponent is 1.0 * 2^minExponent; in formats without denormals this
  // equals getSmallest.
  r.significand = kTopBit;
  return r;
}

APFloat APFloat::getOne(const fltSemantics &sem, bool negative) {
  APFloat r(sem, fcNormal, negative && sem.hasSignedRepr);
  r.exponent = 0;
  r.significand = kTopBit;
  return r;
}

//===----------------------------------------------------------------------===//
// Arithmetic
//===----------------------------------------------------------------------===//

APFloat::opStatus APFloat::addSlow(const APFloat &rhs, bool subtract, RoundingMode rm) {
  // The two most frequent formats get their own instantiation with constant parameters. The
  // comparison is by address, like the format check inside.
  if (semantics == &semIEEEsingle)
    return Impl::addOrSubtract(*this, rhs, subtract, rm, SingleParams{});
  if (semantics == &semIEEEdouble)
    return Impl::addOrSubtract(*this, rhs, subtract, rm, DoubleParams{});
  return Impl::addOrSubtract(*this, rhs, subtract, rm, RuntimeParams{*semantics});
}

APFloat::opStatus APFloat::multiplySlow(const APFloat &rhs, RoundingMode rm) {
  if (semantics == &semIEEEsingle)
    return Impl::multiply(*this, rhs, rm, SingleParams{});
  if (semantics == &semIEEEdouble)
    return Impl::multiply(*this, rhs, rm, DoubleParams{});
  return Impl::multiply(*this, rhs, rm, RuntimeParams{*semantics});
}

APFloat::opStatus APFloat::divide(const APFloat &rhs, RoundingMode rm) {
  return Impl::divide(*this, rhs, rm);
}

APFloat::opStatus APFloat::remainder(const APFloat &rhs, RoundingMode) {
  // The rounding mode is unused because a remainder is always representable in the operands'
  // format.
  return Impl::modOrRemainder(*this, rhs, true);
}

APFloat::opStatus APFloat::mod(const APFloat &rhs, RoundingMode) {
  return Impl::modOrRemainder(*this, rhs, false);
}

APFloat::opStatus APFloat::fusedMultiplyAdd(const APFloat &multiplicand, const APFloat &addend,
                                            RoundingMode rm) {
  return Impl::fusedMultiplyAdd(*this, multiplicand, addend, rm);
}

APFloat::opStatus APFloat::roundToIntegral(RoundingMode rm) {
  switch (category) {
  case fcNaN: {
    // Read before setNaN sets the quiet bit, after which the distinction would be gone.
    bool signaling = isSignaling();
    Impl::setNaN(*this, sign, significand | kTopBit);
    return signaling ? opInvalidOp : opOK;
  }
  case fcInfinity:
  case fcZero:
    return opOK;
  case fcNormal:
    break;
  }
  // Integers leave early so that they report opOK; the paths below always add opInexact.
  if (isInteger())
    return opOK;
  unsigned shiftLeft;
  bool inexact;
  uint64_t kept = Impl::roundedIntegerPart(*this, rm, shiftLeft, inexact);
  if (kept == 0) {
    // The sign survives, so -0.3 becomes -0. A format without zero gives its invalid result, and
    // that status takes precedence.
    opStatus st = Impl::zeroResult(*this, sign);
    return st == opOK ? opInexact : st;
  }
  // roundResult sees a whole number and does not know about the dropped fraction, so opInexact is
  // added by hand.
  return Impl::roundResult(*this, sign, kept, 0, rm) | opInexact;
}

APFloat::opStatus APFloat::next(bool nextDown) {
  const fltSemantics &s = *semantics;
  // nextDown(x) is -nextUp(-x); unsigned formats step their magnitude.
  bool flip = nextDown && s.hasSignedRepr;
  // With the sign flipped, the switch below has to deal only with stepping upward; the second flip
  // at the end turns the answer back. NaNs get their original sign again in the same way.
  if (flip)
    changeSign();
  opStatus status = opOK;
  switch (category) {
  case fcNaN: {
    status = isSignaling() ? opInvalidOp : opOK;
    Impl::setNaN(*this, sign, significand | kTopBit);
    break;
  }
  case fcInfinity:
    // Stepping up from negative infinity gives the most negative finite value; positive infinity
    // has nothing above it.
    if (sign)
      Impl::setLargest(*this, true);
    break;
  case fcZero:
    Impl::setSmallest(*this, false);
    break;
  case fcNormal: {
    // Moving a negative number upward shrinks its magnitude.
    bool up = s.hasSignedRepr ? !sign : !nextDown;
    // Taken apart from the bit arithmetic because a format without zero must stay at its smallest
    // value instead of wrapping its pattern.
    if (!up && isSmallest()) {
      if (s.hasZero)
        Impl::setZero(*this, sign);
      break;
    }
    if (up && isLargest()) {
      Impl::setInfinityLike(*this, sign);
      break;
    }
    uint64_t bits = Impl::encode(*this);
    uint64_t signBit = s.hasSignedRepr ? uint64_t(1) << (s.sizeInBits - 1) : 0;
    uint64_t magnitude = bits & ~signBit;
    // Consecutive magnitudes have consecutive encodings, even across binades and out of the
    // denormals: in f8E4M3FN 0x07 is 7 * 2^-9 and 0x08 is 8 * 2^-9 = 2^-6.
    magnitude = up ? magnitude + 1 : magnitude - 1;
    Impl::decode(*this, (bits & signBit) | magnitude);
    break;
  }
  }
  if (flip)
    changeSign();
  return status;
}

void APFloat::changeSign() {
  if (semantics->hasSignedRepr)
    sign = !sign;
}

void APFloat::clearSign() {
  sign = false;
}

void APFloat::copySign(const APFloat &rhs) {
  if (semantics->hasSignedRepr)
    sign = rhs.sign;
}

//===----------------------------------------------------------------------===//
// Comparison and queries
//===----------------------------------------------------------------------===//

APFloat::cmpResult APFloat::compare(const APFloat &rhs) const {
  Impl::checkSameFormat(*this, rhs);
  if (category == fcNaN || rhs.category == fcNaN)
    return cmpUnordered;
  // Must precede the sign test, or -0 would compare below +0.
  if (category == fcZero && rhs.category == fcZero)
    return cmpEqual;
  if (sign != rhs.sign)
    return sign ? cmpLessThan : cmpGreaterThan;
  // Orders categories by magnitude. Within fcNormal the exponent decides first, which works for
  // denormals too because their significands are normalised.
  auto rank = [](uint8_t c) { return c == fcZero ? 0 : c == fcNormal ? 1 : 2; };
  cmpResult magnitude;
  int ra = rank(category), rb = rank(rhs.category);
  if (ra != rb)
    magnitude = ra < rb ? cmpLessThan : cmpGreaterThan;
  else if (category != fcNormal)
    magnitude = cmpEqual;
  else if (exponent != rhs.exponent)
    magnitude = exponent < rhs.exponent ? cmpLessThan : cmpGreaterThan;
  else if (significand != rhs.significand)
    magnitude = significand < rhs.significand ? cmpLessThan : cmpGreaterThan;
  else
    magnitude = cmpEqual;
  // Among negative numbers the larger magnitude is the smaller value.
  if (sign && magnitude != cmpEqual)
    return magnitude == cmpLessThan ? cmpGreaterThan : cmpLessThan;
  return magnitude;
}

bool APFloat::bitwiseIsEqual(const APFloat &rhs) const {
  // Compares representation, not value: +0 and -0 differ, and a NaN equals a NaN with the same
  // fields. compare() says the opposite on both counts.
  return semantics == rhs.semantics && category == rhs.category && sign == rhs.sign &&
         exponent == rhs.exponent && significand == rhs.significand;
}

bool APFloat::isExactlyValue(double d) const {
  APFloat v(d);
  bool losesInfo;
  // If the double does not survive conversion, this format has no such value and cannot be equal
  // to it.
  if (v.convert(*semantics, rmNearestTiesToEven, &losesInfo) != opOK || losesInfo)
    return false;
  return !isNaN() && bitwiseIsEqual(v);
}

bool APFloat::isSignaling() const {
  return Impl::isSignaling(*this);
}

bool APFloat::isDenormal() const {
  return category == fcNormal && exponent < semantics->minExponent;
}

bool APFloat::isSmallest() const {
  return category == fcNormal && exponent == smallestExponent(*semantics) && significand == kTopBit;
}

bool APFloat::isSmallestNormalized() const {
  return category == fcNormal && exponent == semantics->minExponent && significand == kTopBit;
}

bool APFloat::isLargest() const {
  return category == fcNormal && exponent == semantics->maxExponent &&
         significand == largestSignificand(*semantics);
}

bool APFloat::isInteger() const {
  if (category == fcZero)
    return true;
  if (category != fcNormal)
    return false;
  if (exponent >= 63)
    return true;
  if (exponent < 0)
    return false;
  // The top exponent + 1 bits are the integer part. For 2.5 the exponent is 1, and shifting out
  // two bits leaves the fraction bit, so it is not an integer.
  return (significand << (exponent + 1)) == 0;
}

hash_code hash_value(const APFloat &value) {
  // Uses the same fields as bitwiseIsEqual, so keys equal in that sense hash alike; values merely
  // equal under compare(), such as +0 and -0, need not.
  return hash_combine(static_cast<const void *>(value.semantics), value.category, value.sign,
                      value.exponent, value.significand);
}

APFloat minimum(const APFloat &a, const APFloat &b) {
  if (a.isNaN())
    return a;
  if (b.isNaN())
    return b;
  // compare() calls the two zeros equal, so -0 is chosen as the lesser explicitly.
  if (a.isZero() && b.isZero() && a.isNegative() != b.isNegative())
    return a.isNegative() ? a : b;
  return b.compare(a) == APFloat::cmpLessThan ? b : a;
}

APFloat maximum(const APFloat &a, const APFloat &b) {
  if (a.isNaN())
    return a;
  if (b.isNaN())
    return b;
  if (a.isZero() && b.isZero() && a.isNegative() != b.isNegative())
    return a.isNegative() ? b : a;
  return a.compare(b) == APFloat::cmpLessThan ? b : a;
}

APFloat minnum(const APFloat &a, const APFloat &b) {
  // Unlike minimum(), a single NaN is treated as absent and the other operand is returned; the
  // result is NaN only when both are.
  if (a.isNaN())
    return b;
  if (b.isNaN())
    return a;
  return minimum(a, b);
}

APFloat maxnum(const APFloat &a, const APFloat &b) {
  if (a.isNaN())
    return b;
  if (b.isNaN())
    return a;
  return maximum(a, b);
}

//===----------------------------------------------------------------------===//
// Conversions
//===----------------------------------------------------------------------===//

APFloat::opStatus APFloat::convert(const fltSemantics &to, RoundingMode rm, bool *losesInfo) {
  bool lost = false;
  opStatus status = opOK;
  if (&to != semantics) {
    const fltSemantics &from = *semantics;
    // Switched before anything else because the helpers below read the destination format from the
    // object. Properties of the source must come from `from`.
    semantics = &to;
    switch (category) {
    case fcNaN: {
      bool signaling = isIEEE(from) && !(significand & kTopBit);
      // A NaN-only source stores all ones, which carries no information, so a plain quiet NaN is
      // passed on rather than a full payload.
      uint64_t payload = isIEEE(from) ? significand | kTopBit : kTopBit;
      // With no NaN to map to, zero is stored and opInvalidOp is the sole trace of it.
      if (!hasNaN(to)) {
        Impl::setZero(*this, false);
        lost = true;
        status = opInvalidOp;
        break;
      }
      bool wasNegative = sign;
      Impl::setNaN(*this, wasNegative, payload);
      // Payload bits below the destination's mantissa are cut off, and a sign may have nowhere to
      // go; either counts as lost information though the status can still be opOK.
      lost = (isIEEE(to) && (payload & ~topMask(mantissaBits(to))) != 0) ||
             (wasNegative && !to.hasSignedRepr);
      if (signaling)
        status = opInvalidOp;
      break;
    }
    case fcInfinity:
      if (isIEEE(to))
        break;
      lost = true;
      if (sign && !to.hasSignedRepr) {
        status = Impl::invalid(*this);
        break;
      }
      Impl::setInfinityLike(*this, sign);
      status = opInexact;
      break;
    case fcZero:
      status = Impl::zeroResult(*this, sign);
      lost = status != opOK;
      break;
    case fcNormal: {
      uint64_t sig = significand;
      int exp = exponent;
      // The significand is an integer scaled by 2^-63, hence exp - 63. Widening conversions drop
      // no bits and report opOK.
      status = Impl::roundResult(*this, sign, sig, exp - 63, rm);
      lost = status != opOK;
      break;
    }
    }
  }
  if (losesInfo)
    *losesInfo = lost;
  return status;
}

APFloat::opStatus APFloat::convertToInteger(MutableArrayRef<uint64_t> parts, unsigned width,
                                            bool isSigned, RoundingMode rm, bool *isExact) const {
  unsigned numWords = (width + 63) / 64;
  if (parts.size() < numWords)
    report_fatal_error("APFloat: integer buffer too small");
  // Words start at zero since the value is later merged in with OR, and since NaN and values that
  // round to zero return without writing more.
  for (uint64_t &w : parts)
    w = 0;
  if (isExact)
    *isExact = false;

  // Clamps to the nearest end of the range. At width 8 signed gives 0x7F or 0x80, and unsigned
  // gives 0xFF or 0.
  auto saturate = [&](bool negative) {
    // A zero width has no top bit, and width - 1 would wrap around.
    if (width == 0)
      return;
    if (!isSigned) {
      if (negative)
        return;
      for (unsigned i = 0; i < numWords; ++i)
        parts[i] = ~uint64_t(0);
    } else if (negative) {
      parts[(width - 1) / 64] = uint64_t(1) << ((width - 1) % 64);
      return;
    } else {
      for (unsigned i = 0; i < numWords; ++i)
        parts[i] = ~uint64_t(0);
      parts[(width - 1) / 64] &= ~(uint64_t(1) << ((width - 1) % 64));
    }
    if (width % 64)
      parts[numWords - 1] &= (uint64_t(1) << (width % 64)) - 1;
  };

  switch (category) {
  case fcNaN:
    return opInvalidOp;
  case fcInfinity:
    saturate(sign);
    return opInvalidOp;
  case fcZero:
    if (isExact)
      *isExact = true;
    return opOK;
  case fcNormal:
    break;
  }

  unsigned shiftLeft;
  bool inexact;
  uint64_t kept = Impl::roundedIntegerPart(*this, rm, shiftLeft, inexact);
  opStatus status = inexact ? opInexact : opOK;
  // Handled before the sign check, so -0.3 converts to unsigned 0 as merely inexact, not invalid.
  if (kept == 0) {
    if (isExact)
      *isExact = !inexact;
    return status;
  }
  uint64_t bits = uint64_t(64 - std::countl_zero(kept)) + shiftLeft;
  bool fits;
  if (!isSigned)
    fits = !sign && bits <= width;
  else if (!sign)
    fits = bits + 1 <= width;
  else
    fits = bits < width || (bits == width && std::has_single_bit(kept));
  // Signed ranges are lopsided: at width 8, +128 needs 9 bits and fails, while -128 has an 8-bit
  // magnitude that is a single bit and fits.
  if (!fits) {
    saturate(sign);
    return opInvalidOp;
  }
  unsigned w0 = shiftLeft / 64, bitOffset = shiftLeft % 64;
  parts[w0] |= kept << bitOffset;
  // For an aligned value the right shift would be by 64, which is undefined, and there is nothing
  // to carry over anyway.
  if (bitOffset && w0 + 1 < numWords)
    parts[w0 + 1] |= kept >> (64 - bitOffset);
  if (sign) {
    // Two's complement negation across words: invert and add one, where the carry moves on only
    // while a word wraps to zero.
    uint64_t carry = 1;
    for (unsigned i = 0; i < numWords; ++i) {
      uint64_t v = ~parts[i] + carry;
      carry = carry && v == 0;
      parts[i] = v;
    }
    // Inverting set the bits above the width, and these are cleared so the top word holds just the
    // value.
    if (width % 64)
      parts[numWords - 1] &= (uint64_t(1) << (width % 64)) - 1;
  }
  if (isExact)
    *isExact = !inexact;
  return status;
}

APFloat::opStatus APFloat::convertToInteger(APSInt &result, RoundingMode rm, bool *isExact) const {
  unsigned width = result.getBitWidth();
  unsigned numWords = APInt::getNumWords(width);
  // Widths up to 256 bits use the stack; wider ones fall back to the vector.
  uint64_t local[4] = {};
  std::vector<uint64_t> heap;
  uint64_t *buf = local;
  if (numWords > 4) {
    heap.resize(numWords);
    buf = heap.data();
  }
  opStatus status = convertToInteger(MutableArrayRef<uint64_t>(buf, numWords), width,
                                     result.isSigned(), rm, isExact);
  result = APInt(width, ArrayRef<uint64_t>(buf, numWords));
  return status;
}

APFloat::opStatus APFloat::convertFromAPInt(const APInt &value, bool isSigned, RoundingMode rm) {
  unsigned width = value.getBitWidth();
  // A zero-width integer counts as 0, without touching its words.
  if (width == 0)
    return Impl::zeroResult(*this, false);
  const uint64_t *raw = value.getRawData();
  unsigned numWords = value.getNumWords();
  // Non-negative and unsigned values are passed on in place; only a negative one needs a buffer
  // for its magnitude.
  if (!(isSigned && value.isNegative()))
    return Impl::fromWords(*this, raw, numWords, false, rm);
  uint64_t local[4] = {};
  std::vector<uint64_t> heap;
  uint64_t *buf = local;
  if (numWords > 4) {
    heap.resize(numWords);
    buf = heap.data();
  }
  // Two's complement magnitude; the sign extension above the width is
  // masked so that the minimum value gives 2^(width-1).
  uint64_t carry = 1;
  for (unsigned i = 0; i < numWords; ++i) {
    uint64_t v = ~raw[i] + carry;
    carry = carry && v == 0;
    buf[i] = v;
  }
  if (width % 64)
    buf[numWords - 1] &= (uint64_t(1) << (width % 64)) - 1;
  return Impl::fromWords(*this, buf, numWords, true, rm);
}

// Each failure return comes before the object is written, so malformed text leaves the old value
// intact. Empty text fails for lack of a digit.
FailureOr<APFloat::opStatus> APFloat::convertFromString(StringRef text, RoundingMode rm) {
  size_t i = 0, n = text.size();
  bool negative = false;
  if (i < n && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  StringRef body = text.substr(i);
  if (equalsLower(body, "inf") || equalsLower(body, "infinity")) {
    APFloat inf(IEEEdouble(), fcInfinity, negative);
    bool lost;
    // Goes through a double so that formats without infinity get the same replacement and status
    // as any other conversion.
    opStatus st = inf.convert(*semantics, rm, &lost);
    *this = inf;
    return st;
  }
  if (equalsLower(body, "nan")) {
    APFloat nan(IEEEdouble(), fcNaN, negative);
    nan.significand = kTopBit;
    bool lost;
    opStatus st = nan.convert(*semantics, rm, &lost);
    *this = nan;
    return st;
  }

  char digits[kMaxDecimalDigits + 1];
  unsigned numDigits = 0;
  // Maintained so that the value is the stored digits times 10^exp10, with the decimal point
  // already taken into account.
  int64_t exp10 = 0;
  bool sawDigit = false, sawPoint = false, tailNonZero = false;
  for (; i < n; ++i) {
    char c = text[i];
    if (c >= '0' && c <= '9') {
      sawDigit = true;
      // Leading zeros are not stored, but behind the point they still move the scale: "0.005" ends
      // with the digit 5 and exp10 = -3.
      if (numDigits == 0 && c == '0') {
        if (sawPoint)
          --exp10;
        continue;
      }
      if (numDigits < kMaxDecimalDigits) {
        digits[numDigits++] = c;
        if (sawPoint)
          --exp10;
      } else {
        tailNonZero |= c != '0';
        if (!sawPoint)
          ++exp10;
      }
    } else if (c == '.' && !sawPoint) {
      sawPoint = true;
    } else {
      break;
    }
  }
  // Accepts "5." and ".5" but rejects a lone "." or an exponent with nothing before it.
  if (!sawDigit)
    return failure();
  if (i < n && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    bool expNegative = false;
    if (i < n && (text[i] == '+' || text[i] == '-')) {
      expNegative = text[i] == '-';
      ++i;
    }
    if (i >= n || text[i] < '0' || text[i] > '9')
      return failure();
    int64_t e = 0;
    // Capped at 2^40 so that a long exponent cannot overflow; fromDecimal's range check then
    // treats it as overflow or underflow.
    for (; i < n && text[i] >= '0' && text[i] <= '9'; ++i)
      e = std::min<int64_t>(e * 10 + (text[i] - '0'), int64_t(1) << 40);
    exp10 += expNegative ? -e : e;
  }
  // Leftover characters such as a second point or a trailing space make the whole text invalid.
  if (i != n)
    return failure();

  // Zero stays zero whatever the exponent, so "0e999" is fine, and "-0" keeps its sign.
  if (numDigits == 0)
    return Impl::zeroResult(*this, negative);
  while (numDigits > 1 && digits[numDigits - 1] == '0') {
    --numDigits;
    ++exp10;
  }
  if (tailNonZero) {
    digits[numDigits++] = '1';
    --exp10;
  }
  return Impl::fromDecimal(*this, negative, digits, numDigits, exp10, rm);
}

double APFloat::convertToDouble() const {
  // Works on a copy, as convert() changes its object. Every format in the table fits inside f64,
  // so this conversion loses no numeric value.
  APFloat tmp = *this;
  bool lost;
  (void)tmp.convert(IEEEdouble(), rmNearestTiesToEven, &lost);
  uint64_t bits = Impl::encode(tmp);
  double d;
  std::memcpy(&d, &bits, sizeof d);
  return d;
}

float APFloat::convertToFloat() const {
  APFloat tmp = *this;
  bool lost;
  (void)tmp.convert(IEEEsingle(), rmNearestTiesToEven, &lost);
  // An f32 encoding occupies the low 32 bits. Values from f64 may have been rounded on the way,
  // and that status is dropped.
  uint32_t bits = uint32_t(Impl::encode(tmp));
  float f;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}

APInt APFloat::bitcastToAPInt() const {
  return APInt(semantics->sizeInBits, Impl::encode(*this));
}

//===----------------------------------------------------------------------===//
// Decimal output
//===----------------------------------------------------------------------===//

void APFloat::toString(SmallVectorImpl<char> &out) const {
  auto append = [&](const char *s) {
    while (*s)
      out.push_back(*s++);
  };
  // Comes before the sign, so a negative NaN prints as "nan" and its payload is not shown.
  if (category == fcNaN) {
    append("nan");
    return;
  }
  if (sign)
    out.push_back('-');
  if (category == fcInfinity) {
    append("inf");
    return;
  }
  if (category == fcZero) {
    append("0.0");
    return;
  }
  char digits[40];
  int k;
  // A value that is exactly a short decimal prints as that decimal (448 in
  // f8E4M3FN, not the shorter 450 that would read back to it too).
  unsigned n = Impl::exactShortDigits(*this, digits, k);
  if (n == 0)
    n = Impl::shortestDigits(*this, digits, k);
  int x = k - 1; // scientific exponent
  // Exponents from -4 to 15 are written out in full, others in scientific form; both keep at least
  // one digit after the point so the text reads as floating point.
  if (x >= -4 && x < 16) {
    if (x >= 0) {
      // Pads with zeros where the integer part is longer than the digits: digits "1" with k = 4
      // print as 1000.0.
      for (int i = 0; i <= x; ++i)
        out.push_back(unsigned(i) < n ? digits[i] : '0');
      out.push_back('.');
      if (unsigned(x + 1) < n)
        for (unsigned i = unsigned(x + 1); i < n; ++i)
          out.push_back(digits[i]);
      else
        out.push_back('0');
    } else {
      append("0.");
      // For 0.005, k is -2 and x is -3, so two zeros go in before the 5.
      for (int i = 0; i < -x - 1; ++i)
        out.push_back('0');
      for (unsigned i = 0; i < n; ++i)
        out.push_back(digits[i]);
    }
    return;
  }
  out.push_back(digits[0]);
  out.push_back('.');
  if (n > 1)
    for (unsigned i = 1; i < n; ++i)
      out.push_back(digits[i]);
  else
    out.push_back('0');
  out.push_back('e');
  out.push_back(x < 0 ? '-' : '+');
  unsigned ax = unsigned(x < 0 ? -x : x);
  char buf[8];
  unsigned len = 0;
  // Digits come out lowest first and are written back in reverse below.
  do {
    buf[len++] = char('0' + ax % 10);
    ax /= 10;
  } while (ax);
  // The exponent has at least two digits, so 10^16 prints as 1.0e+16 and 10^-5 as 1.0e-05.
  if (len < 2)
    buf[len++] = '0';
  while (len)
    out.push_back(buf[--len]);
}

std::string APFloat::toString() const {
  SmallVector<char, 32> buf;
  toString(buf);
  return std::string(buf.data(), buf.size());
}

void APFloat::print(raw_ostream &os) const {
  SmallVector<char, 32> buf;
  toString(buf);
  os.write(buf.data(), buf.size());
}

raw_ostream &operator<<(raw_ostream &os, const APFloat &value) {
  value.print(os);
  return os;
}

} // namespace brenvo
