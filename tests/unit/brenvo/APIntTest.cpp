// APInt and APSInt against independent references: the compiler's 128-bit
// integers for widths up to 128, and a small base-2^32 big integer written
// here for wider values.

#include "brenvo/APInt.h"
#include "brenvo/APSInt.h"
#include "brenvo/SmallVector.h"
#include "brenvo/raw_ostream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

using namespace brenvo;

namespace {

using u128 = unsigned __int128;
using i128 = __int128;

// The separate branch for 128 is needed because shifting a 128-bit value by 128 is undefined.
// maskOf(8) is 255 and maskOf(0) is 0.
u128 maskOf(unsigned w) {
  return w >= 128 ? ~u128(0) : (u128(1) << w) - 1;
}

// Moves bit w - 1 up to bit 127, then lets the signed right shift copy it back down. With v = 0xF0
// and w = 8 the shift is 120 and the result is -16. w must be 1 to 128, since w = 0 would shift by
// 128.
i128 signExtend(u128 v, unsigned w) {
  unsigned shift = 128 - w;
  return i128(v << shift) >> shift;
}

// Reads the raw words, low word first, without masking to the width. A stray bit above the width
// inside these words therefore makes a comparison with a masked reference fail. At most two words
// are read, so it suits widths up to 128 only.
u128 toU128(const APInt &a) {
  const uint64_t *words = a.getRawData();
  u128 v = words[0];
  if (a.getNumWords() > 1)
    v |= u128(words[1]) << 64;
  return v;
}

// Both words are passed whatever the width, so for w of 64 or less the constructor also receives a
// second word. That word is zero when v is already reduced to w.
APInt fromU128(unsigned w, u128 v) {
  uint64_t words[2] = {uint64_t(v), uint64_t(v >> 64)};
  return APInt(w, ArrayRef<uint64_t>(words, 2));
}

// Digits come out lowest first, hence the final reverse. Zero is handled apart because the loop
// would yield an empty string for it. The digit table limits radix to 16.
std::string u128ToString(u128 v, unsigned radix) {
  if (v == 0)
    return "0";
  std::string s;
  while (v) {
    s += "0123456789ABCDEF"[unsigned(v % radix)];
    v /= radix;
  }
  std::reverse(s.begin(), s.end());
  return s;
}

// The magnitude is formed in unsigned arithmetic because negating the lowest i128 would overflow.
// For -2^127 the subtraction gives exactly 2^127, which prints correctly after the sign.
std::string i128ToString(i128 v, unsigned radix) {
  if (v < 0)
    return std::string(1, '-').append(u128ToString(u128(0) - u128(v), radix));
  return u128ToString(u128(v), radix);
}

// Scans down from bit w - 1 and stops at the first set bit, so bits above the width play no part.
// v = 1 with w = 8 gives 7, and v = 0 gives w.
unsigned refCountlZero(u128 v, unsigned w) {
  unsigned n = 0;
  for (unsigned i = w; i-- > 0 && !((v >> i) & 1);)
    ++n;
  return n;
}

// The bound is tested before the shift, so a zero value ends with n = w and no shift by 128 takes
// place.
unsigned refCountrZero(u128 v, unsigned w) {
  unsigned n = 0;
  while (n < w && !((v >> n) & 1))
    ++n;
  return n;
}

unsigned refPopcount(u128 v) {
  unsigned n = 0;
  for (; v; v >>= 1)
    n += unsigned(v & 1);
  return n;
}

// Operands that hit the edges often: extremes, small magnitudes, values
// with a random number of active bits, and full random patterns.
u128 randomOperand(std::mt19937_64 &rng, unsigned w) {
  u128 full = (u128(rng()) << 64) | rng();
  u128 m = maskOf(w);
  u128 minS = u128(1) << (w - 1);
  // Of eight equally likely draws, one picks a named extreme, one a small magnitude, two a value
  // shifted right at random, and the remaining four a full random pattern.
  switch (rng() % 8) {
  case 0: {
    // The mask matters for tiny widths: at w = 1 both 2 and minS + 1 need two bits and must be cut
    // back to fit.
    const u128 picks[] = {0, 1, m, minS, minS - 1, minS + 1, m - 1, 2};
    return picks[rng() % 8] & m;
  }
  case 1: {
    u128 small = rng() % 17;
    // Half the time the small number is negated modulo 2^w, so 3 at width 8 becomes 253, the
    // pattern of -3.
    return (rng() & 1 ? u128(0) - small : small) & m;
  }
  case 2:
  case 3:
    // Shifting by 0 to 127 leaves that many zeros on top before masking, which spreads the
    // position of the highest set bit.
    return (full >> (rng() % 128)) & m;
  default:
    return full & m;
  }
}

constexpr unsigned casesPerWidth = 1500;

} // namespace

// Every operation against __int128 arithmetic reduced to the width, for
// every width from 1 to 128.
TEST(APIntRandom, ArithmeticMatchesInt128UpTo128Bits) {
  // The fixed seed makes a run repeatable, so a reported failure can be reproduced with the same
  // build.
  std::mt19937_64 rng(0x5eed1);
  for (unsigned w = 1; w <= 128; ++w) {
    u128 m = maskOf(w);
    // Computed in unsigned arithmetic so that width 128 does not overflow: 0 - 2^127 wraps to
    // 2^127, whose bit pattern is the lowest i128. At width 8 the limits are -128 and 127, at
    // width 1 they are -1 and 0.
    i128 minS = i128(u128(0) - (u128(1) << (w - 1)));
    i128 maxS = i128((u128(1) << (w - 1)) - 1);
    for (unsigned c = 0; c < casesPerWidth; ++c) {
      u128 a = randomOperand(rng, w), b = randomOperand(rng, w);
      i128 sa = signExtend(a, w), sb = signExtend(b, w);
      APInt A = fromU128(w, a), B = fromU128(w, b);
      // The trace attaches the width and both operands in hex to any assertion that fails in this
      // iteration.
      SCOPED_TRACE("width " + std::to_string(w) + " a=" + u128ToString(a, 16) +
                   " b=" + u128ToString(b, 16));

      // Unsigned 128-bit arithmetic wraps modulo 2^128, which is a multiple of 2^w, so masking its
      // result gives the exact answer modulo 2^w.
      ASSERT_EQ(toU128(A + B), (a + b) & m);
      ASSERT_EQ(toU128(A - B), (a - b) & m);
      ASSERT_EQ(toU128(A * B), (a * b) & m);
      ASSERT_EQ(toU128(-A), (u128(0) - a) & m);
      ASSERT_EQ(toU128(~A), ~a & m);
      ASSERT_EQ(toU128(A & B), a & b);
      ASSERT_EQ(toU128(A | B), a | b);
      ASSERT_EQ(toU128(A ^ B), a ^ b);

      // Zero divisors are left out because native division by zero is undefined and APInt ends the
      // process on them.
      if (b != 0) {
        ASSERT_EQ(toU128(A.udiv(B)), a / b);
        ASSERT_EQ(toU128(A.urem(B)), a % b);
        i128 q, r;
        // The true quotient 2^(w-1) has no signed representation at width w. At width 128 the
        // native division itself would overflow, so the expected result is set by hand. At width
        // 8, -128 / -1 is expected to give -128 with remainder 0, and sdiv_ov must report
        // overflow.
        if (sa == minS && sb == -1) {
          q = minS; // wraps
          r = 0;
        } else {
          q = sa / sb;
          r = sa % sb;
        }
        ASSERT_EQ(toU128(A.sdiv(B)), u128(q) & m);
        ASSERT_EQ(toU128(A.srem(B)), u128(r) & m);
        APInt Q, R;
        APInt::sdivrem(A, B, Q, R);
        ASSERT_EQ(toU128(Q), u128(q) & m);
        ASSERT_EQ(toU128(R), u128(r) & m);
        // Q and R still hold the signed results here, so this call also has to overwrite outputs
        // that are already in use.
        APInt::udivrem(A, B, Q, R);
        ASSERT_EQ(toU128(Q), a / b);
        ASSERT_EQ(toU128(R), a % b);
        bool ov;
        ASSERT_EQ(toU128(A.sdiv_ov(B, ov)), u128(q) & m);
        ASSERT_EQ(ov, sa == minS && sb == -1);
      }

      // Keeping s below w keeps the native reference shifts defined. Amounts of w or more have
      // their own test with fixed expectations.
      unsigned s = unsigned(rng() % w);
      ASSERT_EQ(toU128(A.shl(s)), (a << s) & m);
      ASSERT_EQ(toU128(A << s), (a << s) & m);
      ASSERT_EQ(toU128(A.lshr(s)), a >> s);
      ASSERT_EQ(toU128(A.ashr(s)), u128(sa >> s) & m);
      // s is below w and therefore below 2^w, so it fits in a shift amount of w bits.
      ASSERT_EQ(toU128(A.shl(APInt(w, s))), (a << s) & m);
      // For s = 0 the complementary shift would be w, which is undefined at 128, so 0 is used and
      // both halves equal a. With w = 8, a = 0x81 and s = 1, the halves are 0x102 and 1, and the
      // mask leaves 0x03.
      unsigned rotR = s ? unsigned(w - s) : 0;
      ASSERT_EQ(toU128(A.rotl(s)), ((a << s) | (rotR < w ? a >> rotR : 0)) & m);

      ASSERT_EQ(A.ult(B), a < b);
      ASSERT_EQ(A.ule(B), a <= b);
      ASSERT_EQ(A.ugt(B), a > b);
      ASSERT_EQ(A.uge(B), a >= b);
      ASSERT_EQ(A.slt(B), sa < sb);
      ASSERT_EQ(A.sle(B), sa <= sb);
      ASSERT_EQ(A.sgt(B), sa > sb);
      ASSERT_EQ(A.sge(B), sa >= sb);
      ASSERT_EQ(A == B, a == b);
      ASSERT_EQ(A != B, a != b);
      // The plain integer is deliberately not reduced to w. At width 8 a u64 of 300 must still
      // compare above every possible A. Taking the low word of b half the time brings in the edge
      // values as well.
      uint64_t u64 = rng() & 1 ? uint64_t(b) : rng();
      int64_t s64 = int64_t(u64);
      ASSERT_EQ(A.ult(u64), a < u128(u64));
      ASSERT_EQ(A.ugt(u64), a > u128(u64));
      ASSERT_EQ(A.slt(s64), sa < i128(s64));
      ASSERT_EQ(A.sgt(s64), sa > i128(s64));
      ASSERT_EQ(A == u64, a == u128(u64));

      // Overflow flags from exact wider arithmetic.
      bool ov;
      i128 exactS;
      // The builtin reports overflow of i128 itself, which matters at width 128, where the wrapped
      // sum is always within minS and maxS. For narrower widths the range test decides: at width
      // 8, 100 + 100 gives 200, which is above 127.
      bool i128ov = __builtin_add_overflow(sa, sb, &exactS);
      ASSERT_EQ(toU128(A.sadd_ov(B, ov)), (a + b) & m);
      ASSERT_EQ(ov, i128ov || exactS < minS || exactS > maxS);
      i128ov = __builtin_sub_overflow(sa, sb, &exactS);
      ASSERT_EQ(toU128(A.ssub_ov(B, ov)), (a - b) & m);
      ASSERT_EQ(ov, i128ov || exactS < minS || exactS > maxS);
      i128ov = __builtin_mul_overflow(sa, sb, &exactS);
      ASSERT_EQ(toU128(A.smul_ov(B, ov)), (a * b) & m);
      ASSERT_EQ(ov, i128ov || exactS < minS || exactS > maxS);
      u128 exactU;
      bool u128ov = __builtin_add_overflow(a, b, &exactU);
      ASSERT_EQ(toU128(A.uadd_ov(B, ov)), (a + b) & m);
      ASSERT_EQ(ov, u128ov || exactU > m);
      ASSERT_EQ(toU128(A.usub_ov(B, ov)), (a - b) & m);
      // An unsigned difference wraps exactly when the subtrahend is larger, so no wider arithmetic
      // is needed.
      ASSERT_EQ(ov, a < b);
      u128ov = __builtin_mul_overflow(a, b, &exactU);
      ASSERT_EQ(toU128(A.umul_ov(B, ov)), (a * b) & m);
      ASSERT_EQ(ov, u128ov || exactU > m);
      // a * 2^s fits signed iff a lies in [min >> s, max >> s].
      ASSERT_EQ(toU128(A.sshl_ov(s, ov)), (a << s) & m);
      // At width 8 with s = 1 the allowed range is -64 to 63: 63 becomes 126, while 64 would
      // become 128 and overflow.
      ASSERT_EQ(ov, sa < (minS >> s) || sa > (maxS >> s));
      ASSERT_EQ(toU128(A.ushl_ov(s, ov)), (a << s) & m);
      // The unsigned limit works the same way: at width 8 with s = 1, 127 doubles to 254 and fits,
      // while 128 does not.
      ASSERT_EQ(ov, a > (m >> s));

      unsigned w2 = 1 + unsigned(rng() % 128);
      // Equal widths take this branch, so extension to the same width is covered too. Sign
      // extension is checked by cutting the 128-bit sa down to w2 bits.
      if (w2 >= w) {
        ASSERT_EQ(A.zext(w2).getBitWidth(), w2);
        ASSERT_EQ(toU128(A.zext(w2)), a);
        ASSERT_EQ(toU128(A.sext(w2)), u128(sa) & maskOf(w2));
        ASSERT_EQ(toU128(A.sextOrTrunc(w2)), u128(sa) & maskOf(w2));
      } else {
        ASSERT_EQ(toU128(A.trunc(w2)), a & maskOf(w2));
        ASSERT_EQ(toU128(A.zextOrTrunc(w2)), a & maskOf(w2));
      }

      ASSERT_EQ(A.countl_zero(), refCountlZero(a, w));
      ASSERT_EQ(A.countr_zero(), refCountrZero(a, w));
      // Leading ones of a are leading zeros of its complement: 0xF0 at width 8 becomes 0x0F, which
      // has four.
      ASSERT_EQ(A.countl_one(), refCountlZero(~a & m, w));
      ASSERT_EQ(A.countr_one(), refCountrZero(~a & m, w));
      ASSERT_EQ(A.popcount(), refPopcount(a));
      ASSERT_EQ(A.getActiveBits(), w - refCountlZero(a, w));
      ASSERT_EQ(A.isZero(), a == 0);
      ASSERT_EQ(A.isOne(), a == 1);
      ASSERT_EQ(A.isAllOnes(), a == m);
      ASSERT_EQ(A.isNegative(), sa < 0);
      ASSERT_EQ(A.isMinSignedValue(), sa == minS);
      ASSERT_EQ(A.isMaxSignedValue(), sa == maxS);
      ASSERT_EQ(A.isPowerOf2(), refPopcount(a) == 1);
      // n runs from 0 to 129, so it covers counts below and above the width and beyond 128. For n
      // = 0 the unsigned check accepts only zero, because maskOf(0) is 0.
      unsigned n = unsigned(rng() % 130);
      ASSERT_EQ(A.isIntN(n), n >= 128 || a <= maskOf(n));
      // The test n > 0 guards the shift by n - 1 and also means that no value, not even zero, is
      // expected to fit in 0 signed bits. For n = 8 the range is -128 to 127.
      bool fitsSigned =
          n >= 128 || (n > 0 && sa >= -(i128(1) << (n - 1)) && sa < (i128(1) << (n - 1)));
      ASSERT_EQ(A.isSignedIntN(n), fitsSigned);

      for (unsigned radix : {2u, 10u, 16u}) {
        std::string us = u128ToString(a, radix), ss = i128ToString(sa, radix);
        ASSERT_EQ(A.toString(radix, false), us);
        ASSERT_EQ(A.toString(radix, true), ss);
        std::optional<APInt> back = APInt::fromString(w, us, radix);
        ASSERT_TRUE(back.has_value());
        ASSERT_EQ(toU128(*back), a);
        // Signed text must parse back to the same bit pattern: 0xF0 at width 8 prints as -16, and
        // parsing that wraps to 240.
        back = APInt::fromString(w, ss, radix);
        ASSERT_TRUE(back.has_value());
        ASSERT_EQ(toU128(*back), a);
      }
    }
  }
}

// Division is the subtlest multi-word path: quotient digits are estimated
// and corrected. Operands built from words like 0, 1, 2^63 and all ones make
// the rare correction steps (a digit estimate of all ones, adding the divisor
// back) happen often. Widths above 128 are checked by the defining identity
// a = q * b + r with r < b, evaluated exactly in twice the width.
TEST(APIntRandom, DivisionOfStructuredWords) {
  std::mt19937_64 rng(0x5eed2);
  const uint64_t words[] = {0,
                            1,
                            2,
                            0x8000000000000000ull,
                            0x7FFFFFFFFFFFFFFFull,
                            0xFFFFFFFFFFFFFFFFull,
                            0xFFFFFFFFFFFFFFFEull,
                            0x8000000000000001ull};
  // One word in three is fully random. The others come from the table, so that both operands often
  // hold extreme words.
  auto pick = [&] { return rng() % 3 == 0 ? rng() : words[rng() % std::size(words)]; };
  for (unsigned c = 0; c < 100000; ++c) {
    u128 a = (u128(pick()) << 64) | pick(), b = (u128(pick()) << 64) | pick();
    if (b == 0)
      continue;
    APInt A = fromU128(128, a), B = fromU128(128, b);
    APInt Q, R;
    APInt::udivrem(A, B, Q, R);
    ASSERT_EQ(toU128(Q), a / b) << u128ToString(a, 16) << " / " << u128ToString(b, 16);
    ASSERT_EQ(toU128(R), a % b) << u128ToString(a, 16) << " % " << u128ToString(b, 16);
  }
  for (unsigned numWords : {3u, 4u, 7u}) {
    unsigned w = 64 * numWords;
    for (unsigned c = 0; c < 60000; ++c) {
      std::vector<uint64_t> u(numWords), v(numWords);
      for (unsigned i = 0; i < numWords; ++i) {
        u[i] = pick();
        v[i] = pick();
      }
      // Shorter divisors exercise every quotient length.
      for (unsigned i = numWords - unsigned(rng() % numWords); i < numWords; ++i)
        v[i] = 0;
      APInt A(w, u), B(w, v);
      // The loop above leaves the lowest word alone, but that word may itself have been picked as
      // 0, so a zero divisor is still possible.
      if (B.isZero())
        continue;
      APInt Q, R;
      APInt::udivrem(A, B, Q, R);
      // The bound on R is needed beside the identity below, which a quotient of 0 with remainder a
      // would satisfy as well.
      ASSERT_TRUE(R.ult(B)) << A.toString(16, false) << " % " << B.toString(16, false);
      // In 2w bits the product plus remainder cannot wrap, so a wrong quotient cannot pass by
      // being right only modulo 2^w. This check relies on APInt's own multiplication and addition.
      ASSERT_EQ(Q.zext(2 * w) * B.zext(2 * w) + R.zext(2 * w), A.zext(2 * w))
          << A.toString(16, false) << " / " << B.toString(16, false);
    }
  }
}

namespace {

// A deliberately plain reference: little-endian base-2^32 digits, schoolbook
// multiplication and bit-by-bit long division.
struct RefInt {
  // Arithmetic wraps modulo 2^width. The binary operations take their size from the left operand,
  // so both operands must have the same width.
  unsigned width;
  // Digits are stored lowest first, and the count is rounded up: width 129 needs 5. Bits of the
  // last digit above the width are kept zero, because isZero and cmpU look at whole digits.
  std::vector<uint32_t> d;

  explicit RefInt(unsigned w) : width(w), d((w + 31) / 32, 0) {}

  // Width 129 uses one bit of its last digit, so the mask there is 1. When the width is a multiple
  // of 32 the digit is fully used and must be left alone, since the mask formula would give 0 and
  // wipe it.
  void normalize() {
    unsigned top = width % 32;
    if (top)
      d.back() &= (uint32_t(1) << top) - 1;
  }
  bool bit(unsigned i) const { return (d[i / 32] >> (i % 32)) & 1; }
  void setBit(unsigned i, bool v) {
    if (v)
      d[i / 32] |= uint32_t(1) << (i % 32);
    else
      d[i / 32] &= ~(uint32_t(1) << (i % 32));
  }
  bool isZero() const {
    return std::all_of(d.begin(), d.end(), [](uint32_t x) { return x == 0; });
  }
  bool negative() const { return bit(width - 1); }

  // Digit i is the low or high half of word i / 2, so digit 3 is the upper half of word 1. No
  // normalize follows, so stray bits above the width in the last copied digit show up as a
  // mismatch in comparisons.
  static RefInt fromAPInt(const APInt &a) {
    RefInt r(a.getBitWidth());
    for (unsigned i = 0; i < r.d.size(); ++i)
      r.d[i] = uint32_t(a.getRawData()[i / 2] >> (32 * (i % 2)));
    return r;
  }
  // The word count rounds up, so 5 digits fill 3 words and the upper half of the last one stays
  // zero.
  APInt toAPInt() const {
    std::vector<uint64_t> words((d.size() + 1) / 2, 0);
    for (unsigned i = 0; i < d.size(); ++i)
      words[i / 2] |= uint64_t(d[i]) << (32 * (i % 2));
    return APInt(width, words);
  }

  // Two digits and a carry fit easily in 64 bits. The carry out of the last digit is dropped and
  // normalize trims the rest, which gives the wrap to the width.
  friend RefInt operator+(const RefInt &a, const RefInt &b) {
    RefInt r(a.width);
    uint64_t carry = 0;
    for (unsigned i = 0; i < a.d.size(); ++i) {
      uint64_t t = uint64_t(a.d[i]) + b.d[i] + carry;
      r.d[i] = uint32_t(t);
      carry = t >> 32;
    }
    r.normalize();
    return r;
  }
  RefInt operator~() const {
    RefInt r(*this);
    for (uint32_t &x : r.d)
      x = ~x;
    r.normalize();
    return r;
  }
  // Two's complement negation, the complement plus one. The most negative value maps to itself,
  // which the signed division and text checks depend on.
  RefInt neg() const {
    RefInt one(width);
    one.d[0] = 1;
    return ~*this + one;
  }
  friend RefInt operator-(const RefInt &a, const RefInt &b) { return a + b.neg(); }
  // Stopping at i + j < n discards digits that lie beyond the width. The intermediate cannot
  // overflow: (2^32 - 1)^2 + 2 * (2^32 - 1) is exactly 2^64 - 1.
  friend RefInt operator*(const RefInt &a, const RefInt &b) {
    RefInt r(a.width);
    size_t n = a.d.size();
    for (size_t i = 0; i < n; ++i) {
      uint64_t carry = 0;
      for (size_t j = 0; i + j < n; ++j) {
        uint64_t t = uint64_t(a.d[i]) * b.d[j] + r.d[i + j] + carry;
        r.d[i + j] = uint32_t(t);
        carry = t >> 32;
      }
    }
    r.normalize();
    return r;
  }
  static int cmpU(const RefInt &a, const RefInt &b) {
    for (size_t i = a.d.size(); i-- > 0;)
      if (a.d[i] != b.d[i])
        return a.d[i] < b.d[i] ? -1 : 1;
    return 0;
  }
  // With equal signs the unsigned order of two's complement patterns is already the signed order:
  // at width 8, -1 is 0xFF and -2 is 0xFE.
  static int cmpS(const RefInt &a, const RefInt &b) {
    if (a.negative() != b.negative())
      return a.negative() ? -1 : 1;
    return cmpU(a, b);
  }
  RefInt shl(unsigned s) const {
    RefInt r(width);
    for (unsigned i = s; i < width; ++i)
      r.setBit(i, bit(i - s));
    return r;
  }
  // fill supplies the bits shifted in at the top. Passing the sign bit turns this into an
  // arithmetic shift.
  RefInt lshr(unsigned s, bool fill = false) const {
    RefInt r(width);
    for (unsigned i = 0; i < width; ++i)
      r.setBit(i, i + s < width ? bit(i + s) : fill);
    return r;
  }
  // Brings down one bit of a at a time, from the top, and subtracts b whenever it fits. q and r
  // are reset first, so they must not be the same objects as a or b. Callers make sure that b is
  // not zero.
  static void udivmod(const RefInt &a, const RefInt &b, RefInt &q, RefInt &r) {
    q = RefInt(a.width);
    r = RefInt(a.width);
    for (unsigned i = a.width; i-- > 0;) {
      // r = 2r + bit, kept one bit wider by comparing before the shift.
      bool top = r.negative();
      r = r.shl(1);
      r.setBit(0, a.bit(i));
      // In 4 bits, take r = 9, b = 10 and a next bit of 1. The true value 19 is stored as 3, which
      // looks smaller than b, but top was set, so b is subtracted and 3 - 10 wraps to 9, the right
      // remainder.
      if (top || cmpU(r, b) >= 0) {
        r = r - b;
        q.setBit(i, true);
      }
    }
  }
  // Divides in place from the top digit down and returns the remainder. Since rem stays below div,
  // each cur / div is below 2^32 and fits in a digit.
  uint32_t divSmall(uint32_t div) {
    uint64_t rem = 0;
    for (size_t i = d.size(); i-- > 0;) {
      uint64_t cur = (rem << 32) | d[i];
      d[i] = uint32_t(cur / div);
      rem = cur % div;
    }
    return uint32_t(rem);
  }
  // Works on a copy because divSmall destroys its value. The loop body runs once before the test,
  // so zero prints as "0".
  std::string str(unsigned radix) const {
    RefInt t(*this);
    std::string s;
    do
      s += "0123456789ABCDEF"[t.divSmall(radix)];
    while (!t.isZero());
    std::reverse(s.begin(), s.end());
    return s;
  }
  // For the most negative value neg returns the same pattern, and str reads it as the unsigned
  // magnitude 2^(width-1), so the text is still right.
  std::string strSigned(unsigned radix) const {
    return negative() ? std::string(1, '-').append(neg().str(radix)) : str(radix);
  }
};

RefInt randomRef(std::mt19937_64 &rng, unsigned w) {
  RefInt r(w);
  const uint32_t special[] = {0, 1, 0x80000000u, 0xFFFFFFFFu, 0x7FFFFFFFu};
  // Kind 0 gives a value with a limited number of active bits, kind 1 builds it from extreme
  // digits, and the rest are random patterns, with kind 2 negated half the time.
  unsigned kind = rng() % 6;
  unsigned active = kind == 0 ? 1 + unsigned(rng() % w) : w;
  for (unsigned i = 0; i < r.d.size(); ++i)
    r.d[i] = kind == 1 ? special[rng() % 5] : uint32_t(rng());
  if (kind == 2 && rng() & 1)
    r = r.neg();
  if (active < w)
    r = r.lshr(w - active);
  // Raw digits fill the whole last digit, 160 bits for width 129, so the excess must be cleared
  // before the value is compared or printed.
  r.normalize();
  return r;
}

} // namespace

// Multi-word widths beyond __int128, including widths that end mid-word and
// widths of many words.
TEST(APIntRandom, WideWidthsMatchSchoolbookReference) {
  std::mt19937_64 rng(0x5eed3);
  const struct {
    unsigned width, cases;
  } table[] = {{129, 600}, {192, 600}, {255, 400}, {256, 400}, {1000, 60}};
  for (auto [w, cases] : table) {
    for (unsigned c = 0; c < cases; ++c) {
      RefInt a = randomRef(rng, w), b = randomRef(rng, w);
      APInt A = a.toAPInt(), B = b.toAPInt();
      SCOPED_TRACE("width " + std::to_string(w) + " a=" + a.str(16) + " b=" + b.str(16));
      // cmpU walks the digits of its first argument, so y must have the same width as x.
      auto same = [](const APInt &x, const RefInt &y) {
        return RefInt::cmpU(RefInt::fromAPInt(x), y) == 0;
      };
      ASSERT_TRUE(same(A + B, a + b));
      ASSERT_TRUE(same(A - B, a - b));
      ASSERT_TRUE(same(A * B, a * b));
      ASSERT_TRUE(same(-A, a.neg()));
      if (!b.isZero()) {
        RefInt q(w), r(w);
        RefInt::udivmod(a, b, q, r);
        ASSERT_TRUE(same(A.udiv(B), q));
        ASSERT_TRUE(same(A.urem(B), r));
        // The reference divides magnitudes and then restores the signs, which truncates toward
        // zero: -7 / 2 becomes 7 / 2 = 3 remainder 1, then -3 and -1. The remainder takes the sign
        // of the dividend.
        RefInt ma = a.negative() ? a.neg() : a, mb = b.negative() ? b.neg() : b;
        RefInt::udivmod(ma, mb, q, r);
        if (a.negative() != b.negative())
          q = q.neg();
        if (a.negative())
          r = r.neg();
        ASSERT_TRUE(same(A.sdiv(B), q));
        ASSERT_TRUE(same(A.srem(B), r));
      }
      unsigned s = unsigned(rng() % w);
      ASSERT_TRUE(same(A.shl(s), a.shl(s)));
      ASSERT_TRUE(same(A.lshr(s), a.lshr(s)));
      ASSERT_TRUE(same(A.ashr(s), a.lshr(s, a.negative())));
      ASSERT_EQ(A.ult(B), RefInt::cmpU(a, b) < 0);
      ASSERT_EQ(A.slt(B), RefInt::cmpS(a, b) < 0);
      ASSERT_EQ(A == B, RefInt::cmpU(a, b) == 0);

      bool ov;
      (void)A.uadd_ov(B, ov);
      // A wrapped unsigned sum is smaller than either operand: at width 8, 200 + 100 gives 44,
      // which is below 200.
      ASSERT_EQ(ov, RefInt::cmpU(a + b, a) < 0);
      (void)A.sadd_ov(B, ov);
      RefInt sum = a + b;
      // Signed addition overflows only when operands of one sign give a sum of the other: at width
      // 8, 100 + 100 reads as -56.
      ASSERT_EQ(ov, a.negative() == b.negative() && sum.negative() != a.negative());
      // Exact products in twice the width of the reference.
      RefInt wa(2 * w), wb(2 * w);
      for (unsigned i = 0; i < w; ++i) {
        wa.setBit(i, a.bit(i));
        wb.setBit(i, b.bit(i));
      }
      RefInt up = wa * wb;
      bool upOverflow = false;
      // The operands were zero-extended, so a set bit in the upper half of the product means that
      // it does not fit in w bits.
      for (unsigned i = w; i < 2 * w; ++i)
        upOverflow |= up.bit(i);
      (void)A.umul_ov(B, ov);
      ASSERT_EQ(ov, upOverflow);
      // Only the upper halves are rewritten, turning the zero-extended operands into sign-extended
      // ones for the signed product.
      for (unsigned i = w; i < 2 * w; ++i) {
        wa.setBit(i, a.negative());
        wb.setBit(i, b.negative());
      }
      RefInt sp = wa * wb;
      bool spOverflow = false;
      // The product fits in w signed bits exactly when bits w - 1 and up all equal its sign, so
      // the scan starts at w - 1. For w = 4, 4 * 2 = 8 has bit 3 set but a clear sign, so it
      // overflows.
      for (unsigned i = w - 1; i < 2 * w; ++i)
        spOverflow |= sp.bit(i) != sp.bit(2 * w - 1);
      (void)A.smul_ov(B, ov);
      ASSERT_EQ(ov, spOverflow);

      unsigned clz = 0;
      while (clz < w && !a.bit(w - 1 - clz))
        ++clz;
      ASSERT_EQ(A.countl_zero(), clz);
      unsigned pop = 0;
      for (unsigned i = 0; i < w; ++i)
        pop += a.bit(i);
      ASSERT_EQ(A.popcount(), pop);

      // The target may be up to 200 bits wider than w, so extensions can add several words. Equal
      // width goes through trunc here.
      unsigned w2 = 1 + unsigned(rng() % (w + 200));
      if (w2 <= w) {
        RefInt t(w2);
        for (unsigned i = 0; i < w2; ++i)
          t.setBit(i, a.bit(i));
        ASSERT_TRUE(same(A.trunc(w2), t));
      } else {
        RefInt z(w2), x(w2);
        for (unsigned i = 0; i < w2; ++i) {
          z.setBit(i, i < w && a.bit(i));
          x.setBit(i, i < w ? a.bit(i) : a.negative());
        }
        ASSERT_TRUE(same(A.zext(w2), z));
        ASSERT_TRUE(same(A.sext(w2), x));
      }

      for (unsigned radix : {2u, 10u, 16u}) {
        std::string us = a.str(radix), ss = a.strSigned(radix);
        ASSERT_EQ(A.toString(radix, false), us);
        ASSERT_EQ(A.toString(radix, true), ss);
        // This goes through the text constructor, while the narrower test parses with fromString.
        ASSERT_TRUE(same(APInt(w, us, uint8_t(radix)), a));
        ASSERT_TRUE(same(APInt(w, ss, uint8_t(radix)), a));
      }
    }
  }
}

// A 0-bit value is zero, and every operation on it stays well defined.
TEST(APIntEdges, ZeroWidth) {
  APInt z(0, 12345);
  APInt o = APInt::getAllOnes(0);
  EXPECT_TRUE(z.isZero());
  EXPECT_EQ(z, o);
  EXPECT_EQ(z.getZExtValue(), 0u);
  EXPECT_EQ(z.getSExtValue(), 0);
  EXPECT_FALSE(z.isNegative());
  EXPECT_EQ(z.countl_zero(), 0u);
  EXPECT_EQ(z.countr_zero(), 0u);
  EXPECT_EQ(z.popcount(), 0u);
  EXPECT_EQ(z.getActiveBits(), 0u);
  EXPECT_TRUE((z + o).isZero());
  EXPECT_TRUE((z * o).isZero());
  EXPECT_TRUE(z.shl(3).isZero());
  EXPECT_TRUE(z.ashr(3).isZero());
  EXPECT_EQ(z.toString(10, true), "0");
  EXPECT_EQ(z.zext(8), APInt(8, 0));
  EXPECT_EQ(z.sext(70), APInt(70, 0));
  EXPECT_EQ(APInt(64, 99).trunc(0).getBitWidth(), 0u);
  // Starting from true shows that the call really writes false and does not leave the flag
  // untouched.
  bool ov = true;
  (void)z.smul_ov(o, ov);
  EXPECT_FALSE(ov);
  (void)z.sadd_ov(o, ov);
  EXPECT_FALSE(ov);
  (void)z.sshl_ov(0, ov);
  EXPECT_FALSE(ov);
}

// Shifts by the width or more, which native shifts leave undefined.
TEST(APIntEdges, ShiftsByWidthOrMore) {
  // A single set bit at width 1 is the sign bit, so the value is -1 and stays -1 under an
  // arithmetic shift.
  EXPECT_TRUE(APInt(1, 1).ashr(5).isAllOnes());
  for (unsigned w : {2u, 7u, 64u, 65u, 128u, 200u}) {
    // neg has both its top and bottom bits set, so a bit that survives a logical shift by mistake
    // would show at either end.
    APInt neg = APInt::getSignedMinValue(w) | 1;
    APInt pos(w, 1);
    for (unsigned amount : {w, w + 1, w + 64, 1000u}) {
      SCOPED_TRACE(std::to_string(w) + " by " + std::to_string(amount));
      EXPECT_TRUE(neg.shl(amount).isZero());
      EXPECT_TRUE(neg.lshr(amount).isZero());
      EXPECT_TRUE(neg.ashr(amount).isAllOnes());
      EXPECT_TRUE(pos.ashr(amount).isZero());
      // The 1 in pos is lost by such a shift, so both forms must report overflow. Zero loses
      // nothing and must not.
      bool ov = false;
      (void)pos.sshl_ov(amount, ov);
      EXPECT_TRUE(ov);
      (void)pos.ushl_ov(amount, ov);
      EXPECT_TRUE(ov);
      (void)APInt(w, 0).sshl_ov(amount, ov);
      EXPECT_FALSE(ov);
      (void)APInt(w, 0).ushl_ov(amount, ov);
      EXPECT_FALSE(ov);
    }
  }
}

TEST(APIntEdges, NamedValuesAndBitQueries) {
  // The widths sit on both sides of the 64-bit and 128-bit word boundaries.
  for (unsigned w : {1u, 2u, 63u, 64u, 65u, 127u, 128u, 129u, 300u}) {
    SCOPED_TRACE(w);
    APInt smin = APInt::getSignedMinValue(w), smax = APInt::getSignedMaxValue(w);
    EXPECT_TRUE(smin.isMinSignedValue());
    EXPECT_TRUE(smax.isMaxSignedValue());
    EXPECT_EQ(smax + 1, smin);
    EXPECT_TRUE(smin.isNegative());
    EXPECT_TRUE(APInt::getMaxValue(w).isAllOnes());
    EXPECT_EQ(APInt::getMaxValue(w) + 1, APInt::getZero(w));
    // The magnitude 2^(w-1) is not representable as a signed value, so abs wraps back to the
    // minimum.
    EXPECT_EQ(smin.abs(), smin);
    EXPECT_EQ(APInt::getAllOnes(w).getSExtValue(), -1);
    EXPECT_EQ(APInt::getAllOnes(w).getSignificantBits(), 1u);
    EXPECT_EQ(smin.getSignificantBits(), w);
    EXPECT_EQ(APInt::getLowBitsSet(w, w).popcount(), w);
    EXPECT_EQ(APInt::getHighBitsSet(w, 1), smin);
    APInt one = APInt::getOneBitSet(w, w - 1);
    EXPECT_EQ(one.exactLogBase2(), int(w - 1));
    EXPECT_EQ(one.logBase2(), w - 1);
    EXPECT_EQ(one.ceilLogBase2(), w - 1);
    // The bit at w - 1 plus 1 is no power of two, so the exact logarithm is -1 and the rounded-up
    // one is w. At width 1 the addition would wrap to 0 instead.
    if (w > 2) {
      EXPECT_EQ((one + 1).exactLogBase2(), -1);
      EXPECT_EQ((one + 1).ceilLogBase2(), w);
    }
  }
  APInt v(100, 0);
  // The end position is exclusive: bits 3 to 96 are set, 94 in all, leaving three zeros at each
  // end of the 100 bits.
  v.setBits(3, 97);
  EXPECT_EQ(v.popcount(), 94u);
  EXPECT_EQ(v.countr_zero(), 3u);
  EXPECT_EQ(v.countl_zero(), 3u);
  // Bits 90 to 99 are read, of which 90 to 96 are set, giving seven ones or 0x7F. The next
  // extraction covers bits 30 to 93 and so crosses a word boundary.
  EXPECT_EQ(v.extractBits(10, 90), APInt(10, 0x7F));
  EXPECT_EQ(v.extractBitsAsZExtValue(64, 30), ~uint64_t(0));
  v.clearBit(50);
  EXPECT_FALSE(v[50]);
  EXPECT_TRUE(v[49]);
  // Positions 60 to 67 straddle two words, so the insertion must split the byte between them.
  v.insertBits(APInt(8, 0xA5), 60);
  EXPECT_EQ(v.extractBitsAsZExtValue(8, 60), 0xA5u);
  EXPECT_EQ(APInt(24, 0x123456).byteSwap(), APInt(24, 0x563412));
  EXPECT_EQ(APInt(128, 0x0102).byteSwap(), APInt(128, 0x0201).shl(112));
  EXPECT_EQ(APInt(70, 1).reverseBits(), APInt::getOneBitSet(70, 69));
  EXPECT_EQ(APInt(200, 5).getLimitedValue(3), 3u);
  EXPECT_EQ(APInt::getAllOnes(200).getLimitedValue(), UINT64_MAX);
  EXPECT_EQ(APIntOps::GreatestCommonDivisor(APInt(130, 84), APInt(130, 36)), APInt(130, 12));
}

// Values of 64 bits or less live inside the object.
TEST(APIntEdges, SmallValuesAreInline) {
  for (unsigned w : {0u, 1u, 32u, 64u}) {
    APInt a(w, 7);
    // Checks that the address of the raw words lies within the bytes of the object itself,
    // including at width 0.
    const char *p = reinterpret_cast<const char *>(a.getRawData());
    const char *obj = reinterpret_cast<const char *>(&a);
    EXPECT_TRUE(p >= obj && p < obj + sizeof(APInt)) << w;
  }
}

TEST(APIntEdges, CopyMoveAndAssignAcrossStorageKinds) {
  APInt wide(300, "-123456789123456789123456789", 10);
  APInt narrow(16, 0xBEEF);
  APInt x = wide;
  EXPECT_EQ(x, wide);
  // Assignments switch between a value of several words and one of a single word, in both
  // directions, so the storage has to change kind each time.
  x = narrow;
  EXPECT_EQ(x, narrow);
  x = wide;
  EXPECT_EQ(x, wide);
  x = x; // self-assignment keeps the value
  EXPECT_EQ(x, wide);
  APInt y = std::move(x);
  EXPECT_EQ(y, wide);
  // The source is left a valid 0-bit zero, not a dangling wide value.
  EXPECT_EQ(x.getBitWidth(), 0u);
  EXPECT_TRUE(x.isZero());
  x = std::move(narrow);
  EXPECT_EQ(x, APInt(16, 0xBEEF));
  y = APInt(300, 7);
  EXPECT_EQ(y.getZExtValue(), 7u);
  // Assigning a plain integer replaces the value but keeps the width of 300.
  y = uint64_t(9);
  EXPECT_EQ(y, APInt(300, 9));
  // The signed flag extends -5 through all 130 bits. Without it, the upper words would be zero and
  // the value positive.
  APInt z(130, uint64_t(-5), true);
  EXPECT_EQ(z.getSExtValue(), -5);
  EXPECT_TRUE(z.isNegative());
}

TEST(APIntText, ParsingAndFormatting) {
  // Parsing wraps to the width, like the arithmetic.
  EXPECT_EQ(APInt(8, "300", 10), APInt(8, 44));
  EXPECT_EQ(APInt(8, "-1", 10), APInt(8, 255));
  EXPECT_EQ(APInt(8, "+7f", 16), APInt(8, 127));
  EXPECT_EQ(APInt(8, "777", 8), APInt(8, 511 & 255));
  EXPECT_EQ(APInt(65, "1" + std::string(64, '0'), 2), APInt::getOneBitSet(65, 64));
  EXPECT_EQ(APInt(40, "zz", 36), APInt(40, 35 * 36 + 35));
  // Rejected are empty text, a sign without digits, a second sign, spaces, a radix prefix and a
  // digit outside the radix.
  for (const char *bad : {"", "-", "+", "12a", " 1", "1 ", "0x10", "--1"})
    EXPECT_FALSE(APInt::fromString(32, bad, 10).has_value()) << bad;
  EXPECT_FALSE(APInt::fromString(32, "102", 2).has_value());
  EXPECT_FALSE(APInt::fromString(32, "1", 37).has_value());

  // Enough bits for any text of that length, signed or not.
  for (const char *text : {"99999999999999999999", "-170141183460469231731687303715884105728",
                           "340282366920938463463374607431768211455"}) {
    // Printing the parsed value back unchanged shows that nothing wrapped at the computed width.
    // Text with a minus sign is printed as signed.
    unsigned bits = APInt::getSufficientBitsNeeded(text, 10);
    APInt v(bits, text, 10);
    EXPECT_EQ(v.toString(10, text[0] == '-'), text);
  }

  SmallVector<char, 16> buf;
  APInt(8, 0xAB).toString(buf, 16, false, true);
  EXPECT_EQ(std::string(buf.data(), buf.size()), "0xAB");
  buf.clear();
  // 0xAB is 171, which reads as -85 in 8 signed bits, or -0x55. The sign comes before the prefix.
  APInt(8, 0xAB).toString(buf, 16, true, true);
  EXPECT_EQ(std::string(buf.data(), buf.size()), "-0x55");
  buf.clear();
  APInt(4, 5).toString(buf, 2, false, true);
  EXPECT_EQ(std::string(buf.data(), buf.size()), "0b101");
  buf.clear();
  APInt(4, 0).toString(buf, 8, false, true);
  EXPECT_EQ(std::string(buf.data(), buf.size()), "0");
  EXPECT_EQ(APInt(200, 35).toString(36, false), "Z");

  std::string s;
  raw_string_ostream os(s);
  // The stream operator prints a plain APInt as signed, so 200 shows as -56, while print with
  // false shows 200. An APSInt prints by its own signedness.
  os << APInt(8, 200) << " ";
  APInt(8, 200).print(os, false);
  os << " " << APSInt(APInt(8, 200), true) << " " << APSInt(APInt(8, 200), false);
  os.flush();
  EXPECT_EQ(s, "-56 200 200 -56");
}

TEST(APIntEdges, DivisionByZeroIsFatal) {
  EXPECT_DEATH((void)APInt(32, 5).udiv(APInt(32, 0)), "division by zero");
  EXPECT_DEATH((void)APInt(200, 5).srem(APInt(200, 0)), "division by zero");
  EXPECT_DEATH((void)APInt(200, 5).urem(uint64_t(0)), "division by zero");
}

TEST(APIntEdges, SixtyFourBitDivisorOverloads) {
  // Divisors wider than the value's width are used exactly.
  APInt q;
  uint64_t r;
  // At width 8 the divisor 1000 exceeds any dividend, so the quotient is 0 and the whole 200 is
  // left as remainder.
  APInt::udivrem(APInt(8, 200), uint64_t(1000), q, r);
  EXPECT_EQ(q, APInt(8, 0));
  EXPECT_EQ(r, 200u);
  APInt big = APInt::getAllOnes(192);
  APInt::udivrem(big, ~uint64_t(0), q, r);
  // (2^192 - 1) / (2^64 - 1) = 2^128 + 2^64 + 1 exactly.
  EXPECT_EQ(q, APInt::getOneBitSet(192, 128) + APInt::getOneBitSet(192, 64) + 1);
  EXPECT_EQ(r, 0u);
  EXPECT_EQ(APInt(130, uint64_t(-7), true).sdiv(int64_t(2)), APInt(130, uint64_t(-3), true));
  EXPECT_EQ(APInt(130, uint64_t(-7), true).srem(int64_t(2)), -1);
}

TEST(APIntEdges, SaturatingAndHash) {
  APInt smax = APInt::getSignedMaxValue(8), smin = APInt::getSignedMinValue(8);
  EXPECT_EQ(smax.sadd_sat(APInt(8, 1)), smax);
  EXPECT_EQ(smin.ssub_sat(APInt(8, 1)), smin);
  // -128 * -1 is 128, one above the 8-bit signed maximum, so it clamps to 127. The next product,
  // -256, clamps to -128.
  EXPECT_EQ(smin.smul_sat(APInt(8, uint64_t(-1), true)), smax);
  EXPECT_EQ(smin.smul_sat(APInt(8, 2)), smin);
  EXPECT_EQ(APInt(8, 200).uadd_sat(APInt(8, 100)), APInt(8, 255));
  EXPECT_EQ(APInt(8, 1).usub_sat(APInt(8, 2)), APInt(8, 0));
  EXPECT_EQ(APInt(8, 16).umul_sat(APInt(8, 16)), APInt(8, 255));
  EXPECT_EQ(APInt(16, 300).truncUSat(8), APInt(8, 255));
  EXPECT_EQ(APInt(16, uint64_t(-300), true).truncSSat(8), smin);

  // Equal values must hash alike however they were made, here from an integer, from text and by
  // addition.
  EXPECT_EQ(size_t(hash_value(APInt(300, 77))), size_t(hash_value(APInt(300, "77", 10))));
  EXPECT_EQ(size_t(hash_value(APInt(8, 5) + 1)), size_t(hash_value(APInt(8, 6))));

  // The pattern 255 is -1 when signed, so it loses the signed maximum to 1 but wins the unsigned
  // one.
  EXPECT_EQ(APIntOps::smax(APInt(8, 255), APInt(8, 1)), APInt(8, 1));
  EXPECT_EQ(APIntOps::umax(APInt(8, 255), APInt(8, 1)), APInt(8, 255));
  EXPECT_EQ(APIntOps::smin(APInt(8, 255), APInt(8, 1)), APInt(8, 255));
  EXPECT_EQ(APIntOps::umin(APInt(8, 255), APInt(8, 1)), APInt(8, 1));
}

TEST(APSIntTest, SignednessDrivesOperations) {
  // The second argument means unsigned, so the same bits 0xF0 are -16 in s and 240 in u.
  APSInt s(APInt(8, 0xF0), false), u(APInt(8, 0xF0), true);
  EXPECT_TRUE(s.isSigned());
  EXPECT_TRUE(u.isUnsigned());
  EXPECT_EQ(s.getExtValue(), -16);
  EXPECT_EQ(u.getExtValue(), 240);
  // The shift follows the signedness: -16 >> 4 copies the sign and gives -1, while 240 >> 4 fills
  // with zeros and gives 15.
  EXPECT_EQ((s >> 4).getExtValue(), -1);
  EXPECT_EQ((u >> 4).getExtValue(), 15);
  EXPECT_EQ((s / APSInt(APInt(8, 3), false)).getExtValue(), -5);
  EXPECT_EQ((u / APSInt(APInt(8, 3), true)).getExtValue(), 80);
  EXPECT_EQ(s.extend(16).getExtValue(), -16);
  EXPECT_EQ(u.extend(16).getExtValue(), 240);
  EXPECT_TRUE(s < APSInt(APInt(8, 0), false));
  EXPECT_FALSE(u < APSInt(APInt(8, 0), true));
  EXPECT_TRUE(s.isNegative());
  EXPECT_FALSE(u.isNegative());

  // Mixed widths and signednesses compare mathematical values.
  EXPECT_TRUE(s < u);
  // The 64-bit operand is -1, so 255 is greater, although its raw pattern would be the larger one
  // if read as unsigned.
  EXPECT_TRUE(APSInt(APInt(8, 255), true) > APSInt(APInt(64, uint64_t(-1), true), false));
  EXPECT_TRUE(APSInt::isSameValue(APSInt(APInt(8, 5), true), APSInt(APInt(100, 5), false)));
  EXPECT_EQ(APSInt::compareValues(APSInt::getMaxValue(64, true), APSInt::getMaxValue(64, false)),
            1);
  EXPECT_TRUE(s == -16);
  EXPECT_TRUE(u == 240);
  EXPECT_TRUE(u > -1);

  // The text alone sets width and signedness: a minus sign makes the value signed, and the width
  // is the least that holds it, 8 bits for both -128 and 255.
  APSInt p("-128");
  EXPECT_TRUE(p.isSigned());
  EXPECT_EQ(p.getBitWidth(), 8u);
  EXPECT_EQ(p.getExtValue(), -128);
  APSInt q("255");
  EXPECT_TRUE(q.isUnsigned());
  EXPECT_EQ(q.getBitWidth(), 8u);
  EXPECT_EQ(APSInt("0").getBitWidth(), 1u);
  EXPECT_EQ(APSInt("18446744073709551616").toString(), "18446744073709551616");
  // 2^64 - 1 is too large for int64_t, so there is no value to return, while the lowest int64_t
  // just fits.
  EXPECT_FALSE(APSInt("18446744073709551615").tryExtValue().has_value());
  EXPECT_EQ(APSInt("-9223372036854775808").tryExtValue(), std::optional<int64_t>(INT64_MIN));
  // Only the reading of the bits changes: 0xF0 was -16 and is now 240.
  s.setIsSigned(false);
  EXPECT_EQ(s.getExtValue(), 240);
}
