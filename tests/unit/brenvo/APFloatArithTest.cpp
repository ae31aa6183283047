// f32 and f64 arithmetic checked bit for bit against the machine's IEEE
// arithmetic under every rounding mode it offers, on random and edge operands.

#include "APFloatTestSupport.h"

#include "brenvo/APFloat.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <utility>
#include <vector>

using namespace brenvo;
using namespace apfloat_test;

namespace {

// Left undefined, so using the helpers with a type other than float or double fails to compile.
template <class T>
struct Fmt;
template <>
struct Fmt<float> {
  using Bits = uint32_t;
  // kMant counts stored fraction bits without the implicit leading one: 1 sign + 8 exponent + 23
  // fraction = 32.
  static constexpr int kMant = 23, kExpBits = 8;
  static const fltSemantics &sem() { return APFloat::IEEEsingle(); }
};
template <>
struct Fmt<double> {
  using Bits = uint64_t;
  static constexpr int kMant = 52, kExpBits = 11;
  static const fltSemantics &sem() { return APFloat::IEEEdouble(); }
};

template <class T>
using BitsOf = typename Fmt<T>::Bits;

// Copying the bytes keeps the exact pattern, NaN payloads included, where a numeric cast would
// convert the value.
template <class T>
T fromBits(BitsOf<T> b) {
  T t;
  std::memcpy(&t, &b, sizeof t);
  return t;
}
template <class T>
BitsOf<T> toBits(T t) {
  BitsOf<T> b;
  std::memcpy(&b, &t, sizeof b);
  return b;
}
// Operands mixing uniform bit patterns with values chosen to stress
// alignment, cancellation, subnormals, overflow and the special values.
template <class T>
class OperandGen {
public:
  using Bits = BitsOf<T>;
  static constexpr int kMant = Fmt<T>::kMant;
  // The all-ones exponent field, 255 for float and 2047 for double, which encodes infinities and
  // NaNs. Finite values have smaller fields.
  static constexpr Bits kExpMax = (Bits(1) << Fmt<T>::kExpBits) - 1;
  static constexpr Bits kMantMask = (Bits(1) << kMant) - 1;

  explicit OperandGen(uint64_t seed) : rng(seed) {
    // Half of kExpMax, rounded down, is the exponent bias, so this is the encoding of 1.0: for
    // float 127 << 23 = 0x3F800000.
    const Bits one = Bits(kExpMax >> 1) << kMant;
    // In order: zero, the smallest and largest subnormal, the smallest normal and its successor, 1
    // and its two neighbours, 2, 0.5, 1.5, the largest finite value, the highest power of two,
    // infinity, a quiet NaN and a signalling NaN. With both signs that makes 32 edge values.
    const Bits mags[] = {0,
                         1,
                         kMantMask,
                         Bits(1) << kMant,
                         (Bits(1) << kMant) + 1,
                         one,
                         one - 1,
                         one + 1,
                         one + (Bits(1) << kMant),
                         Bits(one - (Bits(1) << kMant)),
                         one | (Bits(1) << (kMant - 1)),
                         ((kExpMax - 1) << kMant) | kMantMask,
                         ((kExpMax - 1) << kMant),
                         kExpMax << kMant,
                         (kExpMax << kMant) | (Bits(1) << (kMant - 1)),
                         (kExpMax << kMant) | 1};
    for (Bits m : mags) {
      edges.push_back(fromBits<T>(m));
      edges.push_back(fromBits<T>(m | signBit()));
    }
  }

  static Bits signBit() { return Bits(1) << (sizeof(Bits) * 8 - 1); }

  // The fraction is masked, so callers may pass a raw random word. The exponent field is not: it
  // must be at most kExpMax or it would spill into the sign.
  Bits make(bool negative, Bits expField, Bits mant) {
    return (negative ? signBit() : 0) | (expField << kMant) | (mant & kMantMask);
  }

  T random() { return fromBits<T>(Bits(rng())); }

  // Draws one pair from a weighted mix: out of eight, two uniform, one of close neighbours, two
  // with nearby exponents, one tiny, one huge and one with edge values. Uniform patterns alone
  // would rarely give operands close enough to cancel.
  std::pair<T, T> next() {
    switch (rng() % 8) {
    case 0:
    case 1:
      return {random(), random()};
    case 2: {
      // Neighbours: the difference cancels most bits.
      Bits a = Bits(rng()) & ~signBit();
      // An infinity or NaN is made finite by clearing the top exponent bit; for float the field
      // 255 becomes 127.
      if ((a >> kMant) == kExpMax)
        a &= ~(Bits(1) << (sizeof(Bits) * 8 - 2));
      // The mask has a random width from 0 to kMant + 1 bits, so distances range from zero (equal
      // operands) to about a whole binade.
      Bits delta = Bits(rng()) & ((Bits(1) << (rng() % (kMant + 2))) - 1);
      // The min stops the subtraction from wrapping below zero. Adding can instead carry into the
      // infinity and NaN encodings, in which case the next step falls back to b = a.
      Bits b = rng() & 1 ? a + delta : a - std::min(a, delta);
      if ((b >> kMant) >= kExpMax)
        b = a;
      // The signs are drawn separately, so cancellation is met in both addition and subtraction.
      bool sa = rng() & 1, sb = rng() & 1;
      return {fromBits<T>(a | (sa ? signBit() : 0)), fromBits<T>(b | (sb ? signBit() : 0))};
    }
    case 3:
    case 4: {
      // Exponents within a few precisions of each other.
      int64_t ea = 1 + int64_t(rng() % (kExpMax - 1));
      // The offset runs from -(kMant + 4) to kMant + 4, or -27 to 27 for float. That spans full
      // overlap of the significands up to one operand being a mere sticky bit. The clamp then
      // keeps the field finite, with 0 meaning subnormal.
      int64_t eb = ea + int64_t(rng() % (2 * kMant + 9)) - (kMant + 4);
      eb = std::max<int64_t>(0, std::min<int64_t>(eb, kExpMax - 1));
      return {fromBits<T>(make(rng() & 1, Bits(ea), Bits(rng()))),
              fromBits<T>(make(rng() & 1, Bits(eb), Bits(rng())))};
    }
    case 5: {
      // Subnormals and the smallest normals.
      auto tiny = [&] { return Bits(rng() % (kMant + 3)); };
      // Half the time the second operand is tiny as well. Otherwise its field is just at or below
      // the bias, 120 to 127 for float, so that products and quotients stay around the subnormal
      // boundary.
      return {fromBits<T>(make(rng() & 1, tiny(), Bits(rng()))),
              fromBits<T>(make(rng() & 1, rng() & 1 ? tiny() : Bits(kExpMax / 2 - rng() % 8),
                               Bits(rng())))};
    }
    case 6: {
      // Near the top of the range.
      auto big = [&] { return Bits(kExpMax - 1 - rng() % (kMant + 3)); };
      // The partner is either huge too or has a field of 127 to 134 for float, a factor from 1 to
      // below 256, which puts products on either side of overflow.
      return {fromBits<T>(make(rng() & 1, big(), Bits(rng()))),
              fromBits<T>(
                  make(rng() & 1, rng() & 1 ? big() : Bits(kExpMax / 2 + rng() % 8), Bits(rng())))};
    }
    default:
      return {edges[rng() % edges.size()], rng() & 1 ? edges[rng() % edges.size()] : random()};
    }
  }

  // Every pair of edge values plus `n` generated pairs.
  std::vector<std::pair<T, T>> pairs(size_t n) {
    // The 32 * 32 = 1024 edge pairs come first, so a caller that takes only a prefix of the result
    // still covers them all.
    std::vector<std::pair<T, T>> out;
    for (T a : edges)
      for (T b : edges)
        out.push_back({a, b});
    while (out.size() < n + edges.size() * edges.size())
      out.push_back(next());
    return out;
  }

  std::vector<T> edges;
  // Public because the fma, integral and ties-away checks draw further values from the same seeded
  // stream.
  std::mt19937_64 rng;
};

// The machine operations, kept out of the optimiser's reach so that they run
// under the rounding mode set at run time.
template <class T>
[[gnu::noinline]] T machineAdd(T a, T b) {
  // Volatile operands must be loaded at run time, so the sum can't be folded at compile time, when
  // the rounding mode would be ignored.
  volatile T x = a, y = b;
  return x + y;
}
template <class T>
[[gnu::noinline]] T machineSub(T a, T b) {
  volatile T x = a, y = b;
  return x - y;
}
template <class T>
[[gnu::noinline]] T machineMul(T a, T b) {
  volatile T x = a, y = b;
  return x * y;
}
template <class T>
[[gnu::noinline]] T machineDiv(T a, T b) {
  volatile T x = a, y = b;
  return x / y;
}
// IEEE 754 gives a zero remainder the sign of x in every mode; glibc's
// remainderf returns -0 under downward rounding, so the reference applies
// the rule itself.
template <class T>
[[gnu::noinline]] T machineRem(T a, T b) {
  volatile T x = a, y = b;
  // remainder rounds the quotient to nearest, so it can be negative for positive operands:
  // remainder(5, 3) is -1 where fmod(5, 3) is 2. A NaN fails the r == 0 test and passes through.
  T r = std::remainder(T(x), T(y));
  return r == 0 ? std::copysign(T(0), a) : r;
}
template <class T>
[[gnu::noinline]] T machineFmod(T a, T b) {
  volatile T x = a, y = b;
  return std::fmod(T(x), T(y));
}

template <class T>
struct BinaryOp {
  const char *name;
  T (*machine)(T, T);
  // The APFloat operation updates its left operand in place and takes the rounding mode as an
  // argument, while the machine function reads it from the floating-point environment.
  APFloat::opStatus (APFloat::*mine)(const APFloat &, RoundingMode);
};

template <class T>
std::vector<BinaryOp<T>> roundedOps() {
  return {{"add", machineAdd<T>, &APFloat::add},
          {"subtract", machineSub<T>, &APFloat::subtract},
          {"multiply", machineMul<T>, &APFloat::multiply},
          {"divide", machineDiv<T>, &APFloat::divide}};
}

template <class T>
std::vector<BinaryOp<T>> exactOps() {
  return {{"remainder", machineRem<T>, &APFloat::remainder},
          {"mod", machineFmod<T>, &APFloat::mod}};
}

// Runs `op` on every pair under `mode`, machine first (in a batch, with the
// machine mode set), then APFloat; reports the first mismatches.
template <class T>
void checkBinary(const BinaryOp<T> &op, const MachineMode &mode,
                 const std::vector<std::pair<T, T>> &in) {
  std::vector<T> expected(in.size());
  std::fesetround(mode.fe);
  for (size_t i = 0; i < in.size(); ++i)
    expected[i] = op.machine(in[i].first, in[i].second);
  // Nearest is restored before any APFloat or reporting code runs, so that only the reference
  // results see the directed mode.
  std::fesetround(FE_TONEAREST);
  int failures = 0;
  for (size_t i = 0; i < in.size() && failures < 8; ++i) {
    // A fresh value for every pair, since the operation overwrites it with the result.
    APFloat r(in[i].first);
    (void)(r.*op.mine)(APFloat(in[i].second), mode.rm);
    if (!sameValue(expected[i], r)) {
      ++failures;
      ADD_FAILURE() << op.name << " " << mode.name << ": " << show(in[i].first) << " , "
                    << show(in[i].second) << " -> expected " << show(expected[i]) << " got "
                    << show(fromBits<T>(BitsOf<T>(apBits(r))));
    }
  }
}

template <class T>
void checkRoundedOps(uint64_t seed) {
  OperandGen<T> gen(seed);
  // One set of 1,001,024 pairs serves all operations and modes, so a failure in just one mode
  // points at rounding and not at the operands.
  auto in = gen.pairs(1000000);
  for (const auto &op : roundedOps<T>())
    for (const auto &mode : kModes)
      checkBinary(op, mode, in);
}

TEST(APFloatArith, F32RoundedOpsMatchMachine) {
  checkRoundedOps<float>(1);
}
TEST(APFloatArith, F64RoundedOpsMatchMachine) {
  checkRoundedOps<double>(2);
}

// remainder and fmod are exact, so the mode must not matter; a smaller set
// covers the directed modes.
template <class T>
void checkExactOps(uint64_t seed) {
  OperandGen<T> gen(seed);
  auto in = gen.pairs(1000000);
  // The prefix begins with the 1024 edge pairs, so the directed modes lose only randomly generated
  // ones.
  auto few = std::vector<std::pair<T, T>>(in.begin(), in.begin() + 100000);
  for (const auto &op : exactOps<T>())
    for (const auto &mode : kModes)
      checkBinary(op, mode, mode.fe == FE_TONEAREST ? in : few);
}

TEST(APFloatArith, F32RemainderAndModMatchMachine) {
  checkExactOps<float>(3);
}
TEST(APFloatArith, F64RemainderAndModMatchMachine) {
  checkExactOps<double>(4);
}

// The exception flags an operation raises agree with the machine's.
template <class T>
void checkStatuses(uint64_t seed) {
  OperandGen<T> gen(seed);
  auto in = gen.pairs(100000);
  for (const auto &op : roundedOps<T>()) {
    for (const auto &mode : kModes) {
      std::vector<int> flags(in.size());
      std::fesetround(mode.fe);
      for (size_t i = 0; i < in.size(); ++i) {
        // The hardware flags are sticky. Without clearing them for each pair, one inexact result
        // would mark all later ones as inexact.
        std::feclearexcept(FE_ALL_EXCEPT);
        (void)op.machine(in[i].first, in[i].second);
        flags[i] = std::fetestexcept(FE_ALL_EXCEPT);
      }
      std::fesetround(FE_TONEAREST);
      int failures = 0;
      for (size_t i = 0; i < in.size() && failures < 8; ++i) {
        APFloat r(in[i].first);
        APFloat::opStatus st = (r.*op.mine)(APFloat(in[i].second), mode.rm);
        // The statuses must be equal, so a flag raised needlessly fails just like a missing one.
        if (st != machineStatus(flags[i])) {
          ++failures;
          ADD_FAILURE() << op.name << " " << mode.name << ": " << show(in[i].first) << " , "
                        << show(in[i].second) << " status " << st << " machine "
                        << machineStatus(flags[i]);
        }
      }
    }
  }
}

TEST(APFloatArith, F32StatusFlagsMatchMachine) {
  checkStatuses<float>(5);
}
TEST(APFloatArith, F64StatusFlagsMatchMachine) {
  checkStatuses<double>(6);
}

template <class T>
void checkCompare(uint64_t seed) {
  OperandGen<T> gen(seed);
  auto in = gen.pairs(1000000);
  int failures = 0;
  for (auto [a, b] : in) {
    volatile T x = a, y = b;
    // Unordered has to be tested first: with a NaN both < and == are false, and the chain would
    // end in cmpGreaterThan.
    APFloat::cmpResult expected = std::isunordered(x, y) ? APFloat::cmpUnordered
                                  : x < y                ? APFloat::cmpLessThan
                                  : x == y               ? APFloat::cmpEqual
                                                         : APFloat::cmpGreaterThan;
    APFloat::cmpResult got = APFloat(a).compare(APFloat(b));
    // The counter moves only on a mismatch, because && skips the increment otherwise; the first
    // eight are reported while the loop runs on.
    if (got != expected && failures++ < 8)
      ADD_FAILURE() << "compare " << show(a) << " , " << show(b) << " -> " << got;
  }
}

TEST(APFloatArith, F32CompareMatchesMachine) {
  checkCompare<float>(7);
}
TEST(APFloatArith, F64CompareMatchesMachine) {
  checkCompare<double>(8);
}

template <class T>
[[gnu::noinline]] T machineFma(T a, T b, T c) {
  volatile T x = a, y = b, z = c;
  // std::fma rounds once, after the addition. Writing x * y + z could round the product first and
  // would be a wrong reference.
  return std::fma(T(x), T(y), T(z));
}

// Fused multiply-add, with addends near -a*b so the sum cancels.
template <class T>
void checkFma(uint64_t seed) {
  OperandGen<T> gen(seed);
  std::vector<std::pair<T, T>> ab = gen.pairs(300000);
  std::vector<T> c(ab.size());
  for (size_t i = 0; i < ab.size(); ++i) {
    // Addends are chosen once, before the loop over modes, so that all modes see the same triples.
    switch (gen.rng() % 3) {
    case 0:
      c[i] = gen.random();
      break;
    case 1: {
      // This product is rounded to T, so it usually differs from the exact -a*b. Adding it cancels
      // the leading bits and leaves the low part that only a fused operation keeps.
      T p = -(ab[i].first * ab[i].second);
      BitsOf<T> b = toBits(p);
      // Moves the addend by -2 to +2 units in the last place through its bit pattern. An infinite
      // or NaN product is used unchanged, since stepping its bits would alter its kind.
      c[i] = std::isfinite(p) ? fromBits<T>(b + BitsOf<T>(gen.rng() % 5) - 2) : p;
      break;
    }
    default:
      c[i] = gen.next().first;
    }
  }
  for (const auto &mode : kModes) {
    std::vector<T> expected(ab.size());
    std::fesetround(mode.fe);
    for (size_t i = 0; i < ab.size(); ++i)
      expected[i] = machineFma(ab[i].first, ab[i].second, c[i]);
    std::fesetround(FE_TONEAREST);
    int failures = 0;
    for (size_t i = 0; i < ab.size() && failures < 8; ++i) {
      // The left factor receives the result, so r becomes r * b + c.
      APFloat r(ab[i].first);
      (void)r.fusedMultiplyAdd(APFloat(ab[i].second), APFloat(c[i]), mode.rm);
      if (!sameValue(expected[i], r)) {
        ++failures;
        ADD_FAILURE() << "fma " << mode.name << ": " << show(ab[i].first) << " , "
                      << show(ab[i].second) << " , " << show(c[i]) << " -> expected "
                      << show(expected[i]) << " got " << show(fromBits<T>(BitsOf<T>(apBits(r))));
      }
    }
  }
}

TEST(APFloatArith, F32FusedMultiplyAddMatchesMachine) {
  checkFma<float>(9);
}
TEST(APFloatArith, F64FusedMultiplyAddMatchesMachine) {
  checkFma<double>(10);
}

template <class T>
[[gnu::noinline]] T machineNearbyint(T a) {
  volatile T x = a;
  // nearbyint follows the current rounding mode, unlike std::round, which sends ties away from
  // zero in any mode.
  return std::nearbyint(T(x));
}

// roundToIntegral against nearbyint in each mode and round() for ties away;
// next() against nextafter.
template <class T>
void checkIntegralAndNext(uint64_t seed) {
  OperandGen<T> gen(seed);
  std::vector<T> in;
  // Besides the first operand of each pair, the loop adds an integer from -2048 to 2047 divided by
  // 1, 2, 4 or 8. 5 / 2 = 2.5, for example, is a tie that goes to 2 or 3 depending on the mode,
  // while random patterns are mostly already integral or far below one.
  for (auto [a, b] : gen.pairs(300000)) {
    in.push_back(a);
    // Values with a few fraction bits, where rounding decisions happen.
    in.push_back(std::ldexp(T(int64_t(gen.rng() % 4096) - 2048), -int(gen.rng() % 4)));
    (void)b;
  }
  for (const auto &mode : kModes) {
    std::vector<T> expected(in.size());
    std::fesetround(mode.fe);
    for (size_t i = 0; i < in.size(); ++i)
      expected[i] = machineNearbyint(in[i]);
    std::fesetround(FE_TONEAREST);
    int failures = 0;
    for (size_t i = 0; i < in.size() && failures < 8; ++i) {
      APFloat r(in[i]);
      (void)r.roundToIntegral(mode.rm);
      if (!sameValue(expected[i], r) && failures++ < 8)
        ADD_FAILURE() << "roundToIntegral " << mode.name << " " << show(in[i]);
    }
  }
  int failures = 0;
  for (T v : in) {
    // Three copies are needed because each operation works in place. next(false) moves towards
    // positive infinity and next(true) towards negative infinity, which is how they pair with the
    // two nextafter calls.
    APFloat away(v), up(v), down(v);
    (void)away.roundToIntegral(RoundingMode::NearestTiesToAway);
    (void)up.next(false);
    (void)down.next(true);
    T inf = std::numeric_limits<T>::infinity();
    if ((!sameValue(std::round(v), away) || !sameValue(std::nextafter(v, inf), up) ||
         !sameValue(std::nextafter(v, -inf), down)) &&
        failures++ < 8)
      ADD_FAILURE() << "round/next " << show(v);
  }
}

TEST(APFloatArith, F32RoundToIntegralAndNextMatchMachine) {
  checkIntegralAndNext<float>(11);
}
TEST(APFloatArith, F64RoundToIntegralAndNextMatchMachine) {
  checkIntegralAndNext<double>(12);
}

// Ties-away has no machine mode. The exact result of a product, or of a sum
// whose operands are close in exponent, fits the wider type W; the expected
// value is W's nearest-even rounding to T unless the exact value is a tie,
// which then goes to the neighbour of larger magnitude.
template <class V>
V magnitude(V v) {
  // Uses just a comparison and a negation, so it works for __float128 as well as double.
  return v < 0 ? -v : v;
}

template <class T, class W>
T roundTiesAway(W exact) {
  // The conversion rounds to nearest even only if the machine is in its default mode, so this must
  // run outside any fesetround section. An exact result, an infinity or a NaN is returned at once.
  T n = T(exact);
  if (W(n) == exact || !std::isfinite(n))
    return n;
  // Finds the T value on the other side of the exact one. For float and 16777217, n is 16777216,
  // too small, so other is 16777218. copysign takes the direction from n, which also works when n
  // is a signed zero.
  T other = magnitude(W(n)) > magnitude(exact)
                ? std::nextafter(n, T(0))
                : std::nextafter(n, std::copysign(std::numeric_limits<T>::infinity(), n));
  // A tie means the exact value is the midpoint of the two neighbours: 16777216 + 16777218 = 2 *
  // 16777217. Anything else was already rounded correctly by nearest-even.
  if (!std::isfinite(other) || W(n) + W(other) != exact * 2)
    return n;
  // Nearest-even picked 16777216 in that example; ties-away wants the larger magnitude, 16777218.
  return std::fabs(other) > std::fabs(n) ? other : n;
}

template <class T, class W>
void checkTiesAway(uint64_t seed, int maxExpGap) {
  OperandGen<T> gen(seed);
  std::mt19937_64 &rng = gen.rng;
  int failures = 0;
  int ties = 0;
  for (int i = 0; i < 1000000; ++i) {
    // Operands with short significands make ties common.
    int bitsA = 1 + int(rng() % (Fmt<T>::kMant + 1));
    int bitsB = 1 + int(rng() % (Fmt<T>::kMant + 1));
    // Keeps bitsA random bits, at most kMant + 1, so the conversion to T is exact. The width is at
    // least 1, which keeps the shift below 64, and | 1 makes the integer odd and nonzero.
    T a = std::ldexp(T(int64_t(rng() >> (64 - bitsA)) | 1), int(rng() % 64) - 32 - bitsA);
    T b = std::ldexp(T(int64_t(rng() >> (64 - bitsB)) | 1),
                     int(rng() % maxExpGap) - maxExpGap / 2 - bitsB);
    // Negating b alone is enough to reach both effective subtraction and negative products.
    if (rng() & 1)
      b = -b;
    // One iteration in four shrinks a; for float the factor is 2^(-125 - 8) = 2^-133. Products
    // then lose low bits to the fixed subnormal spacing and can tie there.
    if (i % 4 == 0) {
      // Scale towards the subnormal range.
      a = std::ldexp(a, std::numeric_limits<T>::min_exponent - 8);
    }
    W exactSum = W(a) + W(b);
    // A product needs at most twice the significand bits: 48 for float, within double's 53, and
    // 106 for double, within the 113 of __float128.
    W exactProduct = W(a) * W(b);
    T sum = roundTiesAway<T, W>(exactSum);
    T product = roundTiesAway<T, W>(exactProduct);
    // Counts the sums for which ties-away and nearest-even differ. A tie whose even neighbour is
    // also the larger one goes uncounted, so the real number of ties is higher.
    ties += T(exactSum) != sum;
    APFloat s(a), p(a);
    (void)s.add(APFloat(b), RoundingMode::NearestTiesToAway);
    (void)p.multiply(APFloat(b), RoundingMode::NearestTiesToAway);
    if ((!sameValue(sum, s) || !sameValue(product, p)) && failures++ < 8)
      ADD_FAILURE() << "ties-away " << show(a) << " , " << show(b) << " sum " << show(sum)
                    << " product " << show(product);
  }
  // Without this the comparison could pass while hardly testing ties at all, for instance after a
  // change to the operand widths.
  EXPECT_GT(ties, 1000) << "the operands should produce many ties";
}

TEST(APFloatArith, F32TiesAwayMatchesExactRounding) {
  checkTiesAway<float, double>(13, 40);
}
TEST(APFloatArith, F64TiesAwayMatchesExactRounding) {
  checkTiesAway<double, __float128>(14, 100);
}

// Division can only tie in the subnormal range, so with normal results
// ties-away agrees with nearest-even; overflow goes to infinity in both.
TEST(APFloatArith, DivideTiesAwayAgreesWithNearestEvenOnNormals) {
  OperandGen<double> gen(15);
  int failures = 0;
  for (auto [a, b] : gen.pairs(200000)) {
    APFloat even(a), away(a);
    (void)even.divide(APFloat(b), RoundingMode::NearestTiesToEven);
    (void)away.divide(APFloat(b), RoundingMode::NearestTiesToAway);
    // A tie in the normal range would need a quotient of exactly 54 significant bits. Multiplied
    // back by b it would still need at least 54, but the dividend has only 53. Subnormal results
    // keep fewer bits, so they can tie and are skipped, as are zeros.
    if (even.isDenormal() || even.isZero())
      continue;
    // Two NaNs count as agreement whatever their bits; all other results must match in encoding.
    if (!(even.isNaN() && away.isNaN()) && !even.bitwiseIsEqual(away) && failures++ < 8)
      ADD_FAILURE() << "divide ties-away " << show(a) << " , " << show(b);
  }
}

TEST(APFloatArith, SpecialCasesAndStatuses) {
  const fltSemantics &f32 = APFloat::IEEEsingle();
  struct Case {
    float a, b;
    char op;
    RoundingMode rm;
    float expected;
    unsigned status;
  };
  const float inf = std::numeric_limits<float>::infinity();
  const float big = std::numeric_limits<float>::max();
  const float tiny = std::numeric_limits<float>::denorm_min();
  // An exact zero sum is 0.0 except toward negative, where it is -0.0. Half of the smallest
  // subnormal is a tie between it and zero: ties-away keeps it, ties-to-even gives 0, and both
  // report underflow. Overflow yields infinity only if the mode rounds away from zero in that
  // direction, so -big - big toward positive stops at -big.
  const Case cases[] = {
      {1.0f, -1.0f, '+', RoundingMode::NearestTiesToEven, 0.0f, APFloat::opOK},
      {1.0f, -1.0f, '+', RoundingMode::TowardNegative, -0.0f, APFloat::opOK},
      {-0.0f, -0.0f, '+', RoundingMode::NearestTiesToEven, -0.0f, APFloat::opOK},
      {-0.0f, 0.0f, '+', RoundingMode::NearestTiesToAway, 0.0f, APFloat::opOK},
      {big, big, '+', RoundingMode::NearestTiesToAway, inf,
       APFloat::opOverflow | APFloat::opInexact},
      {big, big, '+', RoundingMode::TowardZero, big, APFloat::opOverflow | APFloat::opInexact},
      {-big, big, '-', RoundingMode::TowardPositive, -big,
       APFloat::opOverflow | APFloat::opInexact},
      {tiny, 0.5f, '*', RoundingMode::NearestTiesToAway, tiny,
       APFloat::opUnderflow | APFloat::opInexact},
      {tiny, 0.5f, '*', RoundingMode::NearestTiesToEven, 0.0f,
       APFloat::opUnderflow | APFloat::opInexact},
      {1.0f, 0.0f, '/', RoundingMode::NearestTiesToEven, inf, APFloat::opDivByZero},
      {-1.0f, 0.0f, '/', RoundingMode::TowardZero, -inf, APFloat::opDivByZero},
      {inf, -inf, '+', RoundingMode::NearestTiesToEven, NAN, APFloat::opInvalidOp},
      {0.0f, inf, '*', RoundingMode::NearestTiesToEven, NAN, APFloat::opInvalidOp},
      {inf, 2.0f, '%', RoundingMode::NearestTiesToEven, NAN, APFloat::opInvalidOp},
      {-3.0f, inf, '%', RoundingMode::NearestTiesToEven, -3.0f, APFloat::opOK},
      {-4.0f, 2.0f, '%', RoundingMode::NearestTiesToEven, -0.0f, APFloat::opOK},
  };
  for (const Case &c : cases) {
    APFloat r(c.a);
    APFloat b(c.b);
    APFloat::opStatus st;
    switch (c.op) {
    case '+':
      st = r.add(b, c.rm);
      break;
    case '-':
      st = r.subtract(b, c.rm);
      break;
    case '*':
      st = r.multiply(b, c.rm);
      break;
    case '/':
      st = r.divide(b, c.rm);
      break;
    // Handles '%', the only other operator in the table.
    default:
      st = r.mod(b, c.rm);
      break;
    }
    EXPECT_TRUE(sameValue(c.expected, r)) << c.a << " " << c.op << " " << c.b;
    // The result and the status are checked apart, because a correct value can come with wrong
    // flags, as with division by zero against an ordinary overflow to infinity.
    EXPECT_EQ(unsigned(st), c.status) << c.a << " " << c.op << " " << c.b;
    EXPECT_EQ(&r.getSemantics(), &f32);
  }
  // A signalling NaN operand is invalid and comes out quiet.
  APFloat snan = APFloat::getSNaN(f32);
  APFloat one(1.0f);
  // The NaN arrives as the right operand, so it must reach the result, replacing the 1.0, with its
  // signalling nature removed.
  EXPECT_EQ(one.add(snan, RoundingMode::NearestTiesToEven), APFloat::opInvalidOp);
  EXPECT_TRUE(one.isNaN());
  EXPECT_FALSE(one.isSignaling());
}

} // namespace
