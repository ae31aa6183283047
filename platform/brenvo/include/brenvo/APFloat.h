//===- APFloat.h - Binary floating point over a table of formats -*- C++ -*-===//
//
// An APFloat is one value of one of a fixed set of binary floating-point
// formats, with IEEE 754 arithmetic in all five rounding modes. Values are
// small (no heap memory for any format) and cheap to copy; constant folding
// relies on every result being exact to the last bit.
//
// Formats without an infinity or a NaN cannot hold one, so the operations map
// such results as follows (the same rule for arithmetic, conversions and text):
//  - NaN-only formats (f8E4M3FN, f8E8M0FNU): a result that would be an
//    infinity after IEEE rounding is NaN instead (status opOverflow|opInexact,
//    or opDivByZero for x/0). Rounding modes that IEEE sends to the largest
//    finite value instead of infinity still give the largest finite value.
//    Converting an infinity into them gives NaN with opInexact.
//  - Finite-only formats (f6E2M3FN, f6E3M2FN, f4E2M1FN): a result that would
//    be an infinity saturates to the largest finite value of its sign (status
//    opOverflow|opInexact, or opDivByZero). Saturation is not rounding: the
//    value is clamped because the format has nothing beyond it. Converting an
//    infinity gives the largest value of its sign with opInexact. A NaN
//    result (0/0, a NaN operand converted in) has no encoding and becomes +0
//    with opInvalidOp.
//  - f8E8M0FNU is unsigned and has no zero: negative results and exact zeros
//    become NaN with opInvalidOp; positive results too small for the format
//    become its smallest value 2^-127 (opUnderflow|opInexact). With a single
//    significand bit both neighbours of a tie are odd, so ties round up in
//    magnitude under NearestTiesToEven.
//
// Underflow is signalled, as on x86, when the result is tiny after rounding
// and inexact.
//
//===----------------------------------------------------------------------===//

#ifndef BRENVO_APFLOAT_H
#define BRENVO_APFLOAT_H

#include "brenvo/APInt.h"
#include "brenvo/APSInt.h"
#include "brenvo/ArrayRef.h"
#include "brenvo/Hashing.h"
#include "brenvo/LogicalResult.h"
#include "brenvo/SmallVector.h"
#include "brenvo/StringRef.h"

#include <cstdint>
#include <string>

namespace brenvo {

class raw_ostream;

/// IEEE 754 rounding-direction attributes.
enum class RoundingMode : int8_t {
  NearestTiesToEven,
  TowardPositive,
  TowardNegative,
  TowardZero,
  NearestTiesToAway,
};

/// What a format does with values beyond its finite range.
enum class fltNonfiniteBehavior : uint8_t {
  /// Infinities and NaNs as IEEE 754 encodes them.
  IEEE754,
  /// No infinity; the pattern with all exponent and mantissa bits set is NaN.
  NanOnly,
  /// Neither infinity nor NaN: every pattern is a finite number.
  FiniteOnly,
};

/// Description of one binary format; the instances are the singletons below
/// and are compared by address.
struct fltSemantics {
  /// Exponent of the largest finite binade.
  int maxExponent;
  /// Exponent of the smallest normal binade.
  int minExponent;
  /// Significand bits including the implicit leading one.
  unsigned precision;
  /// Bits of the encoding.
  unsigned sizeInBits;
  /// How the format treats infinities and NaNs.
  fltNonfiniteBehavior nonFiniteBehavior;
  /// False for exponent-only formats whose all-zero pattern is a number.
  bool hasZero;
  /// False for formats without a sign bit.
  bool hasSignedRepr;
  /// Short name of the format, e.g. "f32" or "f8E4M3FN".
  const char *name;
};

namespace detail {
// The f32 and f64 formats, named so that the inline arithmetic can
// specialise on them.
extern const fltSemantics semIEEEsingle;
extern const fltSemantics semIEEEdouble;
// Products of two 64-bit significands.
__extension__ typedef unsigned __int128 uint128;
} // namespace detail

/// Types and format table shared by every APFloat.
struct APFloatBase {
  /// Old-style name of the rounding modes.
  using roundingMode = RoundingMode;
  /// Round to nearest, ties to even.
  static constexpr RoundingMode rmNearestTiesToEven = RoundingMode::NearestTiesToEven;
  /// Round toward +infinity.
  static constexpr RoundingMode rmTowardPositive = RoundingMode::TowardPositive;
  /// Round toward -infinity.
  static constexpr RoundingMode rmTowardNegative = RoundingMode::TowardNegative;
  /// Round toward zero (truncate).
  static constexpr RoundingMode rmTowardZero = RoundingMode::TowardZero;
  /// Round to nearest, ties away from zero.
  static constexpr RoundingMode rmNearestTiesToAway = RoundingMode::NearestTiesToAway;

  /// IEEE 754 exception flags raised by an operation; they combine with |.
  enum opStatus {
    opOK = 0x00,
    opInvalidOp = 0x01,
    opDivByZero = 0x02,
    opOverflow = 0x04,
    opUnderflow = 0x08,
    opInexact = 0x10,
  };

  /// Outcome of compare(); NaN makes any comparison unordered.
  enum cmpResult {
    cmpLessThan,
    cmpEqual,
    cmpGreaterThan,
    cmpUnordered,
  };

  /// Kind of value held.
  enum fltCategory {
    fcInfinity,
    fcNaN,
    fcNormal,
    fcZero,
  };

  /// Stable numbering of the formats, for serialisation.
  enum Semantics {
    S_IEEEhalf,
    S_BFloat,
    S_IEEEsingle,
    S_IEEEdouble,
    S_Float8E5M2,
    S_Float8E4M3FN,
    S_Float8E8M0FNU,
    S_Float6E3M2FN,
    S_Float6E2M3FN,
    S_Float4E2M1FN,
    S_MaxSemantics = S_Float4E2M1FN,
  };

  /// IEEE binary16.
  static const fltSemantics &IEEEhalf();
  /// bfloat16: binary32's exponent with 8 bits of precision.
  static const fltSemantics &BFloat();
  /// IEEE binary32.
  static const fltSemantics &IEEEsingle() { return detail::semIEEEsingle; }
  /// IEEE binary64.
  static const fltSemantics &IEEEdouble() { return detail::semIEEEdouble; }
  /// 8-bit, 5 exponent bits, 2 mantissa bits, IEEE infinities and NaNs.
  static const fltSemantics &Float8E5M2();
  /// 8-bit, 4 exponent bits, 3 mantissa bits, no infinity, NaN = S.1111.111.
  static const fltSemantics &Float8E4M3FN();
  /// 8-bit unsigned power of two 2^-127..2^127; 0xFF is NaN; no zero.
  static const fltSemantics &Float8E8M0FNU();
  /// 6-bit, 3 exponent bits, 2 mantissa bits, finite only.
  static const fltSemantics &Float6E3M2FN();
  /// 6-bit, 2 exponent bits, 3 mantissa bits, finite only.
  static const fltSemantics &Float6E2M3FN();
  /// 4-bit, 2 exponent bits, 1 mantissa bit, finite only.
  static const fltSemantics &Float4E2M1FN();

  /// The format numbered `s`.
  static const fltSemantics &EnumToSemantics(Semantics s);
  /// The number of format `sem`.
  static Semantics SemanticsToEnum(const fltSemantics &sem);

  /// Significand bits of `sem`, including the implicit one.
  static unsigned semanticsPrecision(const fltSemantics &sem) { return sem.precision; }
  /// Largest exponent of `sem`.
  static int semanticsMaxExponent(const fltSemantics &sem) { return sem.maxExponent; }
  /// Smallest normal exponent of `sem`.
  static int semanticsMinExponent(const fltSemantics &sem) { return sem.minExponent; }
  /// Encoding width of `sem` in bits.
  static unsigned semanticsSizeInBits(const fltSemantics &sem) { return sem.sizeInBits; }
  /// Encoding width of `sem` in bits.
  static unsigned getSizeInBits(const fltSemantics &sem) { return sem.sizeInBits; }
  /// True when `sem` encodes infinities.
  static bool semanticsHasInf(const fltSemantics &sem) {
    return sem.nonFiniteBehavior == fltNonfiniteBehavior::IEEE754;
  }
  /// True when `sem` encodes a NaN.
  static bool semanticsHasNaN(const fltSemantics &sem) {
    return sem.nonFiniteBehavior != fltNonfiniteBehavior::FiniteOnly;
  }
  /// True when `sem` encodes zero.
  static bool semanticsHasZero(const fltSemantics &sem) { return sem.hasZero; }
  /// True when `sem` has a sign bit.
  static bool semanticsHasSignedRepr(const fltSemantics &sem) { return sem.hasSignedRepr; }
};

/// Combines two status sets.
inline APFloatBase::opStatus operator|(APFloatBase::opStatus a, APFloatBase::opStatus b) {
  return APFloatBase::opStatus(unsigned(a) | unsigned(b));
}
/// Keeps the flags present in both sets.
inline APFloatBase::opStatus operator&(APFloatBase::opStatus a, APFloatBase::opStatus b) {
  return APFloatBase::opStatus(unsigned(a) & unsigned(b));
}
/// Adds the flags of `b` to `a`.
inline APFloatBase::opStatus &operator|=(APFloatBase::opStatus &a, APFloatBase::opStatus b) {
  a = a | b;
  return a;
}

/// A floating-point value of one format.
class [[nodiscard]] APFloat : public APFloatBase {
public:
  /// +0.0 in f64, so containers can default-construct values.
  APFloat() : APFloat(IEEEdouble()) {}
  /// The f64 value `d`, bit for bit.
  explicit APFloat(double d);
  /// The f32 value `f`, bit for bit.
  explicit APFloat(float f);
  /// +0 of `sem` (formats without zero give their all-zero pattern).
  explicit APFloat(const fltSemantics &sem);
  /// The integer `integerValue` rounded to nearest-even in `sem`.
  APFloat(const fltSemantics &sem, uint64_t integerValue);
  /// The value whose encoding in `sem` is the low bits of `bits`.
  APFloat(const fltSemantics &sem, const APInt &bits);
  /// Decimal text rounded to nearest-even; malformed text is a fatal error.
  APFloat(const fltSemantics &sem, StringRef text);

  /// +0 or -0 (formats without zero give their all-zero pattern).
  static APFloat getZero(const fltSemantics &sem, bool negative = false);
  /// An infinity; fatal for formats without one.
  static APFloat getInf(const fltSemantics &sem, bool negative = false);
  /// A quiet NaN whose low mantissa bits are `payload`; fatal without NaN.
  static APFloat getNaN(const fltSemantics &sem, bool negative = false, uint64_t payload = 0);
  /// A quiet NaN, optionally with the low bits of `payload`.
  static APFloat getQNaN(const fltSemantics &sem, bool negative = false,
                         const APInt *payload = nullptr);
  /// A signalling NaN (payload 1 unless given); fatal for formats whose only
  /// NaN is quiet.
  static APFloat getSNaN(const fltSemantics &sem, bool negative = false,
                         const APInt *payload = nullptr);
  /// The largest finite magnitude.
  static APFloat getLargest(const fltSemantics &sem, bool negative = false);
  /// The smallest positive magnitude (a denormal where the format has them).
  static APFloat getSmallest(const fltSemantics &sem, bool negative = false);
  /// The smallest normal magnitude.
  static APFloat getSmallestNormalized(const fltSemantics &sem, bool negative = false);
  /// 1.0 or -1.0.
  static APFloat getOne(const fltSemantics &sem, bool negative = false);

  /// this += rhs.
  opStatus add(const APFloat &rhs, RoundingMode rm) {
    opStatus status;
    if (addFast(rhs, false, rm, status))
      return status;
    return addSlow(rhs, false, rm);
  }
  /// this -= rhs.
  opStatus subtract(const APFloat &rhs, RoundingMode rm) {
    opStatus status;
    if (addFast(rhs, true, rm, status))
      return status;
    return addSlow(rhs, true, rm);
  }
  /// this *= rhs.
  opStatus multiply(const APFloat &rhs, RoundingMode rm) {
    opStatus status;
    if (multiplyFast(rhs, rm, status))
      return status;
    return multiplySlow(rhs, rm);
  }
  /// this /= rhs.
  opStatus divide(const APFloat &rhs, RoundingMode rm);
  /// IEEE remainder: this - n*rhs with n = this/rhs rounded to nearest-even.
  /// The result is exact, so `rm` does not change it.
  opStatus remainder(const APFloat &rhs, RoundingMode rm = RoundingMode::NearestTiesToEven);
  /// fmod: this - n*rhs with n = this/rhs truncated; exact like remainder.
  opStatus mod(const APFloat &rhs, RoundingMode rm = RoundingMode::NearestTiesToEven);
  /// this = this * multiplicand + addend with a single rounding.
  opStatus fusedMultiplyAdd(const APFloat &multiplicand, const APFloat &addend, RoundingMode rm);
  /// Rounds to an integral value in the same format; inexact if it changed.
  opStatus roundToIntegral(RoundingMode rm);
  /// Moves to the next representable value up (or down when `nextDown`).
  opStatus next(bool nextDown);

  /// Flips the sign (no-op for unsigned formats).
  void changeSign();
  /// Makes the sign positive.
  void clearSign();
  /// Takes the sign of `rhs`.
  void copySign(const APFloat &rhs);

  /// Sum rounded to nearest-even.
  APFloat operator+(const APFloat &rhs) const {
    APFloat r = *this;
    (void)r.add(rhs, rmNearestTiesToEven);
    return r;
  }
  /// Difference rounded to nearest-even.
  APFloat operator-(const APFloat &rhs) const {
    APFloat r = *this;
    (void)r.subtract(rhs, rmNearestTiesToEven);
    return r;
  }
  /// Product rounded to nearest-even.
  APFloat operator*(const APFloat &rhs) const {
    APFloat r = *this;
    (void)r.multiply(rhs, rmNearestTiesToEven);
    return r;
  }
  /// Quotient rounded to nearest-even.
  APFloat operator/(const APFloat &rhs) const {
    APFloat r = *this;
    (void)r.divide(rhs, rmNearestTiesToEven);
    return r;
  }
  /// The value with its sign flipped.
  APFloat operator-() const {
    APFloat r = *this;
    r.changeSign();
    return r;
  }

  /// IEEE comparison: -0 equals +0, NaN is unordered with everything.
  cmpResult compare(const APFloat &rhs) const;
  /// Same format and same encoding (so -0 differs from +0, NaN equals
  /// itself); the equality to use for uniquing.
  bool bitwiseIsEqual(const APFloat &rhs) const;
  /// True when the value equals `d` exactly (and is not NaN).
  bool isExactlyValue(double d) const;

  /// Converts to format `sem`; `losesInfo` says whether the value changed.
  opStatus convert(const fltSemantics &sem, RoundingMode rm, bool *losesInfo);
  /// Rounds to an integer of `width` bits written to `parts` (little-endian
  /// words). Out of range and infinities saturate, NaN gives 0; both are
  /// opInvalidOp. `isExact` says whether the result equals the value.
  opStatus convertToInteger(MutableArrayRef<uint64_t> parts, unsigned width, bool isSigned,
                            RoundingMode rm, bool *isExact) const;
  /// Rounds to an integer of `result`'s width and signedness.
  opStatus convertToInteger(APSInt &result, RoundingMode rm, bool *isExact) const;
  /// Sets the value to the integer `value` (read as signed when `isSigned`).
  opStatus convertFromAPInt(const APInt &value, bool isSigned, RoundingMode rm);
  /// Parses decimal text (sign, digits with an optional point, exponent;
  /// "inf", "infinity", "nan" in any case); failure on malformed text.
  FailureOr<opStatus> convertFromString(StringRef text, RoundingMode rm);

  /// The value as an f64 (exact for every format narrower than f64).
  double convertToDouble() const;
  /// The value as an f32, rounded to nearest-even where f32 is narrower.
  float convertToFloat() const;
  /// The encoding as an integer of the format's width.
  APInt bitcastToAPInt() const;

  /// Appends the value's exact decimal when that has at most six significant
  /// digits ("448.0" in f8E4M3FN), else the shortest decimal that reads back
  /// to it in its format; always with a '.' or an exponent: "1.0", "0.5", "-0.0",
  /// "1.0e-05", "3.0e+38"; "inf", "-inf" and "nan" otherwise.
  void toString(SmallVectorImpl<char> &out) const;
  /// The text toString appends.
  std::string toString() const;
  /// Writes toString's text.
  void print(raw_ostream &os) const;

  /// True for +0 and -0.
  bool isZero() const { return category == fcZero; }
  /// True for -0.
  bool isNegZero() const { return category == fcZero && sign; }
  /// True for +0.
  bool isPosZero() const { return category == fcZero && !sign; }
  /// True for either infinity.
  bool isInfinity() const { return category == fcInfinity; }
  /// True for +infinity.
  bool isPosInfinity() const { return category == fcInfinity && !sign; }
  /// True for -infinity.
  bool isNegInfinity() const { return category == fcInfinity && sign; }
  /// True for any NaN.
  bool isNaN() const { return category == fcNaN; }
  /// True for a signalling NaN.
  bool isSignaling() const;
  /// True when the sign bit is set (also for -0 and negative NaNs).
  bool isNegative() const { return sign; }
  /// True for zeros and finite nonzero values.
  bool isFinite() const { return category == fcNormal || category == fcZero; }
  /// True for finite nonzero values that are not zero (normal or denormal).
  bool isFiniteNonZero() const { return category == fcNormal; }
  /// True for nonzero values below the smallest normal magnitude.
  bool isDenormal() const;
  /// True for finite nonzero values that are not denormal.
  bool isNormal() const { return category == fcNormal && !isDenormal(); }
  /// True for the smallest positive or negative magnitude.
  bool isSmallest() const;
  /// True for the smallest normal magnitude.
  bool isSmallestNormalized() const;
  /// True for the largest finite magnitude.
  bool isLargest() const;
  /// True for finite values without a fractional part.
  bool isInteger() const;

  /// The format.
  const fltSemantics &getSemantics() const { return *semantics; }
  /// The kind of value.
  fltCategory getCategory() const { return fltCategory(category); }

  /// Hash consistent with bitwiseIsEqual.
  friend hash_code hash_value(const APFloat &value);

private:
  struct Impl;
  friend struct Impl;

  APFloat(const fltSemantics &sem, fltCategory cat, bool negative)
      : semantics(&sem), significand(0), exponent(0), category(uint8_t(cat)), sign(negative) {}

  // The common case of the arithmetic, inline: finite nonzero f32 or f64
  // operands, nearest-even rounding and a result in the normal range. They
  // return false, changing nothing, for everything else.
  bool addFast(const APFloat &rhs, bool subtract, RoundingMode rm, opStatus &status);
  bool multiplyFast(const APFloat &rhs, RoundingMode rm, opStatus &status);
  template <unsigned P, int MinE, int MaxE>
  bool addFast(const APFloat &rhs, bool subtract, opStatus &status);
  template <unsigned P, int MinE, int MaxE>
  bool multiplyFast(const APFloat &rhs, opStatus &status);
  // Rounds sig * 2^(e - 63) (sig with bit 63 set) to nearest-even when the
  // result stays in the normal range.
  template <unsigned P, int MinE, int MaxE>
  bool roundNearestFast(bool negative, uint64_t sig, int e, opStatus &status);
  opStatus addSlow(const APFloat &rhs, bool subtract, RoundingMode rm);
  opStatus multiplySlow(const APFloat &rhs, RoundingMode rm);

  const fltSemantics *semantics;
  // Finite nonzero values keep the significand normalised with bit 63 set
  // and `exponent` the unbiased exponent of that bit, so denormals simply have
  // exponent < minExponent; NaNs keep their mantissa field left-aligned.
  uint64_t significand;
  int32_t exponent;
  uint8_t category;
  bool sign;
};

template <unsigned P, int MinE, int MaxE>
inline bool APFloat::roundNearestFast(bool negative, uint64_t sig, int e, opStatus &status) {
  if (unsigned(e - MinE) >= unsigned(MaxE - MinE))
    return false;
  // Adding just under half an ulp, plus the ulp bit, rounds to nearest with
  // ties to even; a carry out of bit 63 means the next binade.
  constexpr uint64_t halfUlp = (uint64_t(1) << (63 - P)) - 1;
  constexpr uint64_t keep = ~uint64_t(0) << (64 - P);
  uint64_t rounded;
  bool carry = __builtin_add_overflow(sig, halfUlp + ((sig >> (64 - P)) & 1), &rounded);
  significand = carry ? uint64_t(1) << 63 : rounded & keep;
  exponent = e + int(carry);
  sign = negative;
  status = (sig & ~keep) ? opInexact : opOK;
  return true;
}

template <unsigned P, int MinE, int MaxE>
inline bool APFloat::addFast(const APFloat &rhs, bool subtract, opStatus &status) {
  // Both operands as signed integers aligned to the larger exponent, so no
  // comparison of magnitudes (an unpredictable branch) is needed. The shift
  // by two leaves room for the sum; the 64 - P low bits of a significand are
  // zero, so alignment shifts of up to 62 - P bits are exact.
  int emax = exponent > rhs.exponent ? exponent : rhs.exponent;
  unsigned da = unsigned(emax - exponent), db = unsigned(emax - rhs.exponent);
  int64_t ma = -int64_t(sign), mb = -int64_t(rhs.sign != subtract);
  int64_t a = (int64_t(significand >> 2) ^ ma) - ma;
  int64_t b = (int64_t(rhs.significand >> 2) ^ mb) - mb;
  if constexpr (P <= 30) {
    if ((da | db) > 62 - P)
      return false;
    a >>= da;
    b >>= db;
  } else {
    // Bits shifted out become a sticky bit 0, far below the rounding
    // position; with a floor shift this holds for negative values too.
    da = da < 63 ? da : 63;
    db = db < 63 ? db : 63;
    int64_t sa = a >> da, sb = b >> db;
    a = sa | int64_t((sa << da) != a);
    b = sb | int64_t((sb << db) != b);
  }
  int64_t sum = a + b;
  if (sum == 0)
    return false;
  uint64_t negative = uint64_t(sum >> 63);
  uint64_t magnitude = (uint64_t(sum) ^ negative) - negative;
  unsigned lz = unsigned(__builtin_clzll(magnitude));
  return roundNearestFast<P, MinE, MaxE>(bool(negative & 1), magnitude << lz, emax + 2 - int(lz),
                                         status);
}

template <unsigned P, int MinE, int MaxE>
inline bool APFloat::multiplyFast(const APFloat &rhs, opStatus &status) {
  uint64_t hi;
  if constexpr (P <= 32) {
    // Both significands fit in their top 32 bits: an exact 64-bit product.
    hi = (significand >> 32) * (rhs.significand >> 32);
  } else {
    detail::uint128 prod = detail::uint128(significand) * rhs.significand;
    hi = uint64_t(prod >> 64) | uint64_t(uint64_t(prod) != 0);
  }
  unsigned top = unsigned(hi >> 63);
  return roundNearestFast<P, MinE, MaxE>(sign != rhs.sign, hi << (1 - top),
                                         exponent + rhs.exponent + int(top), status);
}

inline bool APFloat::addFast(const APFloat &rhs, bool subtract, RoundingMode rm, opStatus &status) {
  if (category != fcNormal || rhs.category != fcNormal || semantics != rhs.semantics ||
      rm != RoundingMode::NearestTiesToEven)
    return false;
  if (semantics == &detail::semIEEEsingle)
    return addFast<24, -126, 127>(rhs, subtract, status);
  if (semantics == &detail::semIEEEdouble)
    return addFast<53, -1022, 1023>(rhs, subtract, status);
  return false;
}

inline bool APFloat::multiplyFast(const APFloat &rhs, RoundingMode rm, opStatus &status) {
  if (category != fcNormal || rhs.category != fcNormal || semantics != rhs.semantics ||
      rm != RoundingMode::NearestTiesToEven)
    return false;
  if (semantics == &detail::semIEEEsingle)
    return multiplyFast<24, -126, 127>(rhs, status);
  if (semantics == &detail::semIEEEdouble)
    return multiplyFast<53, -1022, 1023>(rhs, status);
  return false;
}

/// The value with its sign cleared.
inline APFloat abs(APFloat x) {
  x.clearSign();
  return x;
}
/// The value with its sign flipped.
inline APFloat neg(APFloat x) {
  x.changeSign();
  return x;
}
/// IEEE minimum: NaN if either is NaN, and -0 below +0.
APFloat minimum(const APFloat &a, const APFloat &b);
/// IEEE maximum: NaN if either is NaN, and +0 above -0.
APFloat maximum(const APFloat &a, const APFloat &b);
/// IEEE minNum: a NaN operand is ignored; -0 below +0.
APFloat minnum(const APFloat &a, const APFloat &b);
/// IEEE maxNum: a NaN operand is ignored; +0 above -0.
APFloat maxnum(const APFloat &a, const APFloat &b);

/// Writes the value's toString text.
raw_ostream &operator<<(raw_ostream &os, const APFloat &value);

} // namespace brenvo

#endif // BRENVO_APFLOAT_H
