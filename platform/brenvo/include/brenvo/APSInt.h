//===- APSInt.h - Fixed-width integers with a signedness --------*- C++ -*-===//
//
// An APSInt is an APInt that remembers whether it is signed, so comparison,
// division, shifts right and extension pick the right flavour by themselves.
//
//===----------------------------------------------------------------------===//

#ifndef BRENVO_APSINT_H
#define BRENVO_APSINT_H

#include "brenvo/APInt.h"

#include <optional>

namespace brenvo {

/// An APInt carrying its signedness.
class [[nodiscard]] APSInt : public APInt {
public:
  /// A 1-bit unsigned zero.
  APSInt() = default;

  /// Zero of `numBits`, unsigned unless `isUnsigned` is false.
  explicit APSInt(unsigned numBits, bool isUnsigned = true)
      : APInt(numBits, 0), unsignedFlag(isUnsigned) {}

  /// Wraps `value`, unsigned unless `isUnsigned` is false.
  explicit APSInt(APInt value, bool isUnsigned = true)
      : APInt(std::move(value)), unsignedFlag(isUnsigned) {}

  /// Parses decimal text; a leading '-' makes it signed. The width is the
  /// least that holds the value (at least 1); bad text is a fatal error.
  explicit APSInt(StringRef text);

  /// A signed 64-bit value.
  static APSInt get(int64_t value) { return APSInt(APInt(64, uint64_t(value), true), false); }
  /// An unsigned 64-bit value.
  static APSInt getUnsigned(uint64_t value) { return APSInt(APInt(64, value), true); }
  /// The largest value of the width and signedness.
  static APSInt getMaxValue(unsigned numBits, bool isUnsigned) {
    return APSInt(isUnsigned ? APInt::getMaxValue(numBits) : APInt::getSignedMaxValue(numBits),
                  isUnsigned);
  }
  /// The smallest value of the width and signedness.
  static APSInt getMinValue(unsigned numBits, bool isUnsigned) {
    return APSInt(isUnsigned ? APInt::getMinValue(numBits) : APInt::getSignedMinValue(numBits),
                  isUnsigned);
  }

  /// Assigns an APInt, keeping the signedness.
  APSInt &operator=(APInt value) {
    APInt::operator=(std::move(value));
    return *this;
  }
  /// Assigns a 64-bit value truncated to the width, keeping the signedness.
  APSInt &operator=(uint64_t value) {
    APInt::operator=(value);
    return *this;
  }

  /// True when the value is to be read as signed.
  bool isSigned() const { return !unsignedFlag; }
  /// True when the value is to be read as unsigned.
  bool isUnsigned() const { return unsignedFlag; }
  /// Sets the signedness.
  void setIsSigned(bool value) { unsignedFlag = !value; }
  /// Sets the signedness.
  void setIsUnsigned(bool value) { unsignedFlag = value; }
  /// True for a negative signed value (never for an unsigned one).
  bool isNegative() const { return isSigned() && APInt::isNegative(); }
  /// True unless the value is negative.
  bool isNonNegative() const { return !isNegative(); }
  /// True for a value greater than zero.
  bool isStrictlyPositive() const { return isNonNegative() && !isZero(); }

  /// The value extended by its signedness to 64 bits; it must fit.
  int64_t getExtValue() const { return isSigned() ? getSExtValue() : int64_t(getZExtValue()); }
  /// The value as int64_t if it fits exactly, else no value.
  std::optional<int64_t> tryExtValue() const {
    if (isSigned())
      return isSignedIntN(64) ? std::optional<int64_t>(getSExtValue()) : std::nullopt;
    return isIntN(63) ? std::optional<int64_t>(int64_t(getZExtValue())) : std::nullopt;
  }
  /// Bits needed to hold the value in its signedness.
  unsigned getMinSignedBits() const { return getSignificantBits(); }
  /// Bits needed for the value: active bits if unsigned, significant bits if
  /// signed.
  unsigned getActiveBitsForSign() const {
    return isSigned() ? getSignificantBits() : getActiveBits();
  }

  /// Truncates, keeping the signedness.
  APSInt trunc(unsigned numBits) const { return APSInt(APInt::trunc(numBits), unsignedFlag); }
  /// Extends by the signedness to `numBits` (>= width).
  APSInt extend(unsigned numBits) const {
    return APSInt(isSigned() ? sext(numBits) : zext(numBits), unsignedFlag);
  }
  /// Extends by the signedness or truncates.
  APSInt extOrTrunc(unsigned numBits) const {
    return APSInt(isSigned() ? sextOrTrunc(numBits) : zextOrTrunc(numBits), unsignedFlag);
  }

  /// Converts the text of the value in `radix`, with a '-' when signed and
  /// negative.
  void toString(SmallVectorImpl<char> &out, unsigned radix = 10) const {
    APInt::toString(out, radix, isSigned());
  }
  /// The value in `radix` as a new string.
  std::string toString(unsigned radix = 10) const { return APInt::toString(radix, isSigned()); }
  /// Writes the value in decimal according to its signedness.
  void print(raw_ostream &os) const { APInt::print(os, isSigned()); }

  // Comparisons between values of the same width and signedness use that
  // signedness; otherwise the mathematical values are compared.
  /// Less than, by signedness or by value.
  bool operator<(const APSInt &rhs) const { return compareWith(rhs) < 0; }
  /// Greater than, by signedness or by value.
  bool operator>(const APSInt &rhs) const { return compareWith(rhs) > 0; }
  /// Less or equal, by signedness or by value.
  bool operator<=(const APSInt &rhs) const { return compareWith(rhs) <= 0; }
  /// Greater or equal, by signedness or by value.
  bool operator>=(const APSInt &rhs) const { return compareWith(rhs) >= 0; }
  /// Equality, by signedness or by value.
  bool operator==(const APSInt &rhs) const { return compareWith(rhs) == 0; }
  /// Inequality, by signedness or by value.
  bool operator!=(const APSInt &rhs) const { return compareWith(rhs) != 0; }
  /// Comparisons with a signed 64-bit value, exact.
  bool operator==(int64_t rhs) const { return compareValues(*this, get(rhs)) == 0; }
  /// Inequality with a signed 64-bit value.
  bool operator!=(int64_t rhs) const { return !(*this == rhs); }
  /// Less than a signed 64-bit value.
  bool operator<(int64_t rhs) const { return compareValues(*this, get(rhs)) < 0; }
  /// Greater than a signed 64-bit value.
  bool operator>(int64_t rhs) const { return compareValues(*this, get(rhs)) > 0; }
  /// Less or equal to a signed 64-bit value.
  bool operator<=(int64_t rhs) const { return compareValues(*this, get(rhs)) <= 0; }
  /// Greater or equal to a signed 64-bit value.
  bool operator>=(int64_t rhs) const { return compareValues(*this, get(rhs)) >= 0; }

  /// Three-way comparison of the mathematical values, whatever the widths
  /// and signednesses.
  static int compareValues(const APSInt &a, const APSInt &b);
  /// True when the mathematical values are equal.
  static bool isSameValue(const APSInt &a, const APSInt &b) { return compareValues(a, b) == 0; }

  // Arithmetic keeps the left operand's signedness; operands share a width.
  /// Wrapping negation.
  APSInt operator-() const { return APSInt(APInt::operator-(), unsignedFlag); }
  /// Bitwise complement.
  APSInt operator~() const { return APSInt(APInt::operator~(), unsignedFlag); }
  /// Wrapping sum.
  APSInt operator+(const APSInt &rhs) const {
    return APSInt(static_cast<const APInt &>(*this) + rhs, unsignedFlag);
  }
  /// Wrapping difference.
  APSInt operator-(const APSInt &rhs) const {
    return APSInt(static_cast<const APInt &>(*this) - rhs, unsignedFlag);
  }
  /// Wrapping product.
  APSInt operator*(const APSInt &rhs) const {
    return APSInt(static_cast<const APInt &>(*this) * rhs, unsignedFlag);
  }
  /// Bitwise and.
  APSInt operator&(const APSInt &rhs) const {
    return APSInt(static_cast<const APInt &>(*this) & rhs, unsignedFlag);
  }
  /// Bitwise or.
  APSInt operator|(const APSInt &rhs) const {
    return APSInt(static_cast<const APInt &>(*this) | rhs, unsignedFlag);
  }
  /// Bitwise exclusive or.
  APSInt operator^(const APSInt &rhs) const {
    return APSInt(static_cast<const APInt &>(*this) ^ rhs, unsignedFlag);
  }
  /// Quotient by the signedness; a zero divisor is a fatal error.
  APSInt operator/(const APSInt &rhs) const {
    return APSInt(isUnsigned() ? udiv(rhs) : sdiv(rhs), unsignedFlag);
  }
  /// Remainder by the signedness.
  APSInt operator%(const APSInt &rhs) const {
    return APSInt(isUnsigned() ? urem(rhs) : srem(rhs), unsignedFlag);
  }
  /// Shift left.
  APSInt operator<<(unsigned amount) const { return APSInt(shl(amount), unsignedFlag); }
  /// Shift right, arithmetic when signed.
  APSInt operator>>(unsigned amount) const {
    return APSInt(isUnsigned() ? lshr(amount) : ashr(amount), unsignedFlag);
  }
  /// Wrapping add.
  APSInt &operator+=(const APSInt &rhs) {
    APInt::operator+=(rhs);
    return *this;
  }
  /// Wrapping subtract.
  APSInt &operator-=(const APSInt &rhs) {
    APInt::operator-=(rhs);
    return *this;
  }
  /// Wrapping multiply.
  APSInt &operator*=(const APSInt &rhs) {
    APInt::operator*=(rhs);
    return *this;
  }
  /// Divides by the signedness.
  APSInt &operator/=(const APSInt &rhs) { return *this = *this / rhs; }
  /// Takes the remainder by the signedness.
  APSInt &operator%=(const APSInt &rhs) { return *this = *this % rhs; }
  /// Shifts left.
  APSInt &operator<<=(unsigned amount) {
    APInt::operator<<=(amount);
    return *this;
  }
  /// Shifts right, arithmetic when signed.
  APSInt &operator>>=(unsigned amount) {
    if (isUnsigned())
      lshrInPlace(amount);
    else
      ashrInPlace(amount);
    return *this;
  }
  /// Wrapping increment.
  APSInt &operator++() {
    APInt::operator++();
    return *this;
  }
  /// Wrapping decrement.
  APSInt &operator--() {
    APInt::operator--();
    return *this;
  }

  /// Hash of width, value and signedness.
  friend hash_code hash_value(const APSInt &value) {
    return hash_combine(size_t(hash_value(static_cast<const APInt &>(value))),
                        unsigned(value.unsignedFlag));
  }

private:
  int compareWith(const APSInt &rhs) const {
    if (getBitWidth() == rhs.getBitWidth() && unsignedFlag == rhs.unsignedFlag)
      return unsignedFlag ? compare(rhs) : compareSigned(rhs);
    return compareValues(*this, rhs);
  }

  bool unsignedFlag = true;
};

/// Writes the value in decimal according to its signedness.
raw_ostream &operator<<(raw_ostream &os, const APSInt &value);

} // namespace brenvo

#endif // BRENVO_APSINT_H
