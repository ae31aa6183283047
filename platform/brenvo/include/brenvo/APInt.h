//===- APInt.h - Fixed-width arbitrary-precision integers -------*- C++ -*-===//
//
// An APInt is a two's-complement bit vector of a fixed width (any width,
// including 0) with wrapping arithmetic. Values of up to 64 bits live inline;
// wider values own a heap array of 64-bit words, least significant first.
// Bits above the width are always kept clear, so equality and hashing can
// look at whole words.
//
//===----------------------------------------------------------------------===//

#ifndef BRENVO_APINT_H
#define BRENVO_APINT_H

#include "brenvo/ArrayRef.h"
#include "brenvo/Hashing.h"
#include "brenvo/SmallVector.h"
#include "brenvo/StringRef.h"

#include <bit>
#include <cassert>
#include <climits>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

namespace brenvo {

class raw_ostream;

/// A fixed-width integer whose signedness is chosen per operation.
class [[nodiscard]] APInt {
public:
  /// The storage unit of multi-word values.
  using WordType = uint64_t;
  /// Bits held by one storage word.
  static constexpr unsigned APINT_BITS_PER_WORD = 64;
  /// Bytes held by one storage word.
  static constexpr unsigned APINT_WORD_SIZE = 8;

  /// A 1-bit zero; mostly a placeholder to be assigned over.
  APInt() : bitWidth(1) { store.val = 0; }

  /// `val` truncated to `numBits`; when `isSigned`, words above the first
  /// are filled with the sign of `val` (as a 64-bit signed number).
  APInt(unsigned numBits, uint64_t val, bool isSigned = false) : bitWidth(numBits) {
    if (isSingleWord()) {
      store.val = val;
      clearUnusedBits();
    } else {
      initSlowCase(val, isSigned);
    }
  }

  /// The value whose little-endian words are `words`; missing words are zero
  /// and bits beyond `numBits` are dropped.
  APInt(unsigned numBits, ArrayRef<uint64_t> words);

  /// Parses `text` (an optional sign, then digits of `radix`, 2 to 36) and
  /// wraps the result to `numBits`. Malformed text is a fatal error; use
  /// `fromString` to parse untrusted input.
  APInt(unsigned numBits, StringRef text, uint8_t radix);

  /// Copies width and value.
  APInt(const APInt &other) : bitWidth(other.bitWidth) {
    if (isSingleWord())
      store.val = other.store.val;
    else
      initCopy(other);
  }

  /// Takes the words over; the source becomes a 0-bit zero.
  APInt(APInt &&other) noexcept : bitWidth(other.bitWidth) {
    store = other.store;
    other.bitWidth = 0;
    other.store.val = 0;
  }

  /// Frees the words of a wide value.
  ~APInt() {
    if (!isSingleWord())
      delete[] store.words;
  }

  /// Copies width and value, reusing storage of the same size.
  APInt &operator=(const APInt &other) {
    if (isSingleWord() && other.isSingleWord()) {
      store.val = other.store.val;
      bitWidth = other.bitWidth;
      return *this;
    }
    assignSlowCase(other);
    return *this;
  }

  /// Takes the words over; the source becomes a 0-bit zero.
  APInt &operator=(APInt &&other) noexcept {
    if (this == &other)
      return *this;
    if (!isSingleWord())
      delete[] store.words;
    store = other.store;
    bitWidth = other.bitWidth;
    other.bitWidth = 0;
    other.store.val = 0;
    return *this;
  }

  /// Assigns `val` truncated to the current width.
  APInt &operator=(uint64_t val) {
    if (isSingleWord()) {
      store.val = val;
      clearUnusedBits();
    } else {
      store.words[0] = val;
      clearWordsFrom(1);
    }
    return *this;
  }

  //===--------------------------------------------------------------------===//
  // Constructors of common values
  //===--------------------------------------------------------------------===//

  /// Zero of the given width.
  static APInt getZero(unsigned numBits) { return APInt(numBits, 0); }
  /// All bits set, i.e. -1 signed or the unsigned maximum.
  static APInt getAllOnes(unsigned numBits) { return APInt(numBits, ~uint64_t(0), true); }
  /// The largest unsigned value of the width.
  static APInt getMaxValue(unsigned numBits) { return getAllOnes(numBits); }
  /// The smallest unsigned value of the width (zero).
  static APInt getMinValue(unsigned numBits) { return getZero(numBits); }
  /// The largest signed value: every bit set but the sign bit.
  static APInt getSignedMaxValue(unsigned numBits) {
    APInt r = getAllOnes(numBits);
    if (numBits)
      r.clearBit(numBits - 1);
    return r;
  }
  /// The smallest signed value: only the sign bit set.
  static APInt getSignedMinValue(unsigned numBits) {
    APInt r(numBits, 0);
    if (numBits)
      r.setBit(numBits - 1);
    return r;
  }
  /// The sign bit alone (same as the smallest signed value).
  static APInt getSignMask(unsigned numBits) { return getSignedMinValue(numBits); }
  /// A value with only bit `bit` set.
  static APInt getOneBitSet(unsigned numBits, unsigned bit) {
    APInt r(numBits, 0);
    r.setBit(bit);
    return r;
  }
  /// The low `lowBits` bits set.
  static APInt getLowBitsSet(unsigned numBits, unsigned lowBits) {
    APInt r(numBits, 0);
    r.setLowBits(lowBits);
    return r;
  }
  /// The high `highBits` bits set.
  static APInt getHighBitsSet(unsigned numBits, unsigned highBits) {
    APInt r(numBits, 0);
    r.setHighBits(highBits);
    return r;
  }
  /// Bits [lo, hi) set.
  static APInt getBitsSet(unsigned numBits, unsigned lo, unsigned hi) {
    APInt r(numBits, 0);
    r.setBits(lo, hi);
    return r;
  }
  /// Bits [lo, numBits) set.
  static APInt getBitsSetFrom(unsigned numBits, unsigned lo) {
    return getBitsSet(numBits, lo, numBits);
  }

  /// Parses untrusted text like the string constructor, reporting malformed
  /// text (empty, a lone sign, a bad digit or radix) as no value instead of
  /// failing. The result wraps to `numBits`.
  static std::optional<APInt> fromString(unsigned numBits, StringRef text, unsigned radix);

  /// A width sure to hold the text's value (as signed if it has a '-');
  /// enough for parsing before checking with isIntN/isSignedIntN.
  static unsigned getSufficientBitsNeeded(StringRef text, unsigned radix);

  //===--------------------------------------------------------------------===//
  // Observers
  //===--------------------------------------------------------------------===//

  /// The width in bits.
  unsigned getBitWidth() const { return bitWidth; }
  /// Storage words in use (at least one, even for width 0).
  unsigned getNumWords() const { return getNumWords(bitWidth); }
  /// Storage words needed for `numBits` (at least one).
  static unsigned getNumWords(unsigned numBits) {
    return numBits <= APINT_BITS_PER_WORD
               ? 1
               : (numBits + APINT_BITS_PER_WORD - 1) / APINT_BITS_PER_WORD;
  }
  /// The little-endian words of the value, getNumWords() of them.
  const uint64_t *getRawData() const { return isSingleWord() ? &store.val : store.words; }
  /// True when the value lives inline (width <= 64).
  bool isSingleWord() const { return bitWidth <= APINT_BITS_PER_WORD; }

  /// The value zero-extended to 64 bits; it must fit (getActiveBits() <= 64).
  uint64_t getZExtValue() const {
    if (isSingleWord())
      return store.val;
    assert(getActiveBits() <= 64 && "value does not fit in 64 bits");
    return store.words[0];
  }
  /// The value sign-extended to 64 bits; it must fit
  /// (getSignificantBits() <= 64).
  int64_t getSExtValue() const {
    if (isSingleWord()) {
      if (bitWidth == 0)
        return 0;
      unsigned shift = 64 - bitWidth;
      return int64_t(store.val << shift) >> shift;
    }
    assert(getSignificantBits() <= 64 && "value does not fit in 64 bits");
    return int64_t(store.words[0]);
  }
  /// The unsigned value, or `limit` if it is larger.
  uint64_t getLimitedValue(uint64_t limit = UINT64_MAX) const {
    return ugt(limit) ? limit : getZExtValue();
  }
  /// The value as a truth value: non-zero.
  bool getBoolValue() const { return !isZero(); }

  /// True for zero (every 0-bit value is zero).
  bool isZero() const {
    if (isSingleWord())
      return store.val == 0;
    return countl_zeroSlow() == bitWidth;
  }
  /// True for the value one.
  bool isOne() const {
    if (isSingleWord())
      return store.val == 1;
    return countl_zeroSlow() == bitWidth - 1;
  }
  /// True when the sign bit is set (never for width 0).
  bool isNegative() const { return bitWidth != 0 && (*this)[bitWidth - 1]; }
  /// True when the sign bit is clear.
  bool isNonNegative() const { return !isNegative(); }
  /// True when the sign bit is set.
  bool isSignBitSet() const { return isNegative(); }
  /// True when the sign bit is clear.
  bool isSignBitClear() const { return !isNegative(); }
  /// True for signed values greater than zero.
  bool isStrictlyPositive() const { return isNonNegative() && !isZero(); }
  /// True for signed values less than or equal to zero.
  bool isNonPositive() const { return !isStrictlyPositive(); }
  /// True when every bit is set (vacuously for width 0).
  bool isAllOnes() const {
    if (isSingleWord())
      return bitWidth == 0 || store.val == (~uint64_t(0) >> (64 - bitWidth));
    return countr_oneSlow() == bitWidth;
  }
  /// True for the unsigned maximum.
  bool isMaxValue() const { return isAllOnes(); }
  /// True for the unsigned minimum (zero).
  bool isMinValue() const { return isZero(); }
  /// True for the signed maximum.
  bool isMaxSignedValue() const {
    if (bitWidth == 0)
      return true;
    return !isNegative() && countr_one() == bitWidth - 1;
  }
  /// True for the signed minimum.
  bool isMinSignedValue() const {
    if (bitWidth == 0)
      return true;
    return isNegative() && countr_zero() == bitWidth - 1;
  }
  /// True when the unsigned value fits in `n` bits.
  bool isIntN(unsigned n) const { return getActiveBits() <= n; }
  /// True when the signed value fits in `n` bits.
  bool isSignedIntN(unsigned n) const { return getSignificantBits() <= n; }
  /// True when exactly one bit is set.
  bool isPowerOf2() const {
    if (isSingleWord())
      return std::has_single_bit(store.val);
    return popcountSlow() == 1;
  }
  /// True when the set bits are a contiguous run starting at bit 0.
  bool isMask() const {
    if (isSingleWord())
      return store.val != 0 && ((store.val + 1) & store.val) == 0;
    unsigned ones = countr_oneSlow();
    return ones > 0 && ones + countl_zeroSlow() == bitWidth;
  }
  /// True when every set bit of this is also set in `rhs`.
  bool isSubsetOf(const APInt &rhs) const;
  /// True when this and `rhs` share a set bit.
  bool intersects(const APInt &rhs) const;

  /// Bits needed for the unsigned value: width minus leading zeros.
  unsigned getActiveBits() const { return bitWidth - countl_zero(); }
  /// Words needed for the unsigned value (at least one).
  unsigned getActiveWords() const {
    unsigned bits = getActiveBits();
    return bits ? (bits + 63) / 64 : 1;
  }
  /// Bits needed for the signed value, sign bit included.
  unsigned getSignificantBits() const { return bitWidth - getNumSignBits() + 1; }
  /// Copies of the sign bit at the top (at least one for non-zero width).
  unsigned getNumSignBits() const { return isNegative() ? countl_one() : countl_zero(); }

  /// Leading zero bits (the width for zero).
  unsigned countl_zero() const {
    if (isSingleWord()) {
      unsigned unused = 64 - bitWidth;
      return std::countl_zero(store.val) - unused;
    }
    return countl_zeroSlow();
  }
  /// Leading one bits.
  unsigned countl_one() const {
    if (isSingleWord()) {
      if (bitWidth == 0)
        return 0;
      return std::countl_one(store.val << (64 - bitWidth));
    }
    return countl_oneSlow();
  }
  /// Trailing zero bits (the width for zero).
  unsigned countr_zero() const {
    if (isSingleWord()) {
      unsigned tz = std::countr_zero(store.val);
      return tz > bitWidth ? bitWidth : tz;
    }
    return countr_zeroSlow();
  }
  /// Trailing one bits.
  unsigned countr_one() const {
    if (isSingleWord())
      return std::countr_one(store.val);
    return countr_oneSlow();
  }
  /// Set bits.
  unsigned popcount() const {
    if (isSingleWord())
      return std::popcount(store.val);
    return popcountSlow();
  }

  /// Floor of log2 of the unsigned value; UINT_MAX (as -1) for zero.
  unsigned logBase2() const { return getActiveBits() - 1; }
  /// Ceiling of log2 of the unsigned value; the width for zero.
  unsigned ceilLogBase2() const {
    APInt less(*this);
    --less;
    return less.getActiveBits();
  }
  /// log2 for a power of two, else -1.
  int32_t exactLogBase2() const {
    if (!isPowerOf2())
      return -1;
    return int32_t(logBase2());
  }

  /// Bit `bit`, counted from the least significant.
  bool operator[](unsigned bit) const {
    assert(bit < bitWidth && "bit index out of range");
    return (getRawData()[bit / 64] >> (bit % 64)) & 1;
  }

  /// Bits [pos, pos+numBits) as a value of width numBits.
  APInt extractBits(unsigned numBits, unsigned pos) const;
  /// Like extractBits, as a 64-bit number (numBits <= 64).
  uint64_t extractBitsAsZExtValue(unsigned numBits, unsigned pos) const;
  /// Overwrites bits [pos, pos + sub.getBitWidth()) with `sub`.
  void insertBits(const APInt &sub, unsigned pos);
  /// The top `numBits` bits shifted down, in a value of the same width.
  APInt getHiBits(unsigned numBits) const;
  /// The low `numBits` bits, in a value of the same width.
  APInt getLoBits(unsigned numBits) const;

  //===--------------------------------------------------------------------===//
  // Bit manipulation
  //===--------------------------------------------------------------------===//

  /// Sets bit `bit`.
  void setBit(unsigned bit) {
    assert(bit < bitWidth && "bit index out of range");
    uint64_t mask = uint64_t(1) << (bit % 64);
    if (isSingleWord())
      store.val |= mask;
    else
      store.words[bit / 64] |= mask;
  }
  /// Clears bit `bit`.
  void clearBit(unsigned bit) {
    assert(bit < bitWidth && "bit index out of range");
    uint64_t mask = ~(uint64_t(1) << (bit % 64));
    if (isSingleWord())
      store.val &= mask;
    else
      store.words[bit / 64] &= mask;
  }
  /// Inverts bit `bit`.
  void flipBit(unsigned bit) {
    if ((*this)[bit])
      clearBit(bit);
    else
      setBit(bit);
  }
  /// Sets or clears bit `bit`.
  void setBitVal(unsigned bit, bool value) {
    if (value)
      setBit(bit);
    else
      clearBit(bit);
  }
  /// Sets bits [lo, hi).
  void setBits(unsigned lo, unsigned hi);
  /// Sets the low `n` bits.
  void setLowBits(unsigned n) { setBits(0, n); }
  /// Sets the high `n` bits.
  void setHighBits(unsigned n) { setBits(bitWidth - n, bitWidth); }
  /// Sets bits [lo, width).
  void setBitsFrom(unsigned lo) { setBits(lo, bitWidth); }
  /// Clears bits [lo, hi).
  void clearBits(unsigned lo, unsigned hi);
  /// Clears the low `n` bits.
  void clearLowBits(unsigned n) { clearBits(0, n); }
  /// Clears the high `n` bits.
  void clearHighBits(unsigned n) { clearBits(bitWidth - n, bitWidth); }
  /// Sets the sign bit.
  void setSignBit() { setBit(bitWidth - 1); }
  /// Clears the sign bit.
  void clearSignBit() { clearBit(bitWidth - 1); }
  /// Sets every bit.
  void setAllBits() {
    if (isSingleWord()) {
      store.val = ~uint64_t(0);
      clearUnusedBits();
    } else {
      for (unsigned i = 0, e = getNumWords(); i != e; ++i)
        store.words[i] = ~uint64_t(0);
      clearUnusedBits();
    }
  }
  /// Clears every bit.
  void clearAllBits() {
    if (isSingleWord())
      store.val = 0;
    else
      clearWordsFrom(0);
  }
  /// Inverts every bit.
  void flipAllBits() {
    if (isSingleWord()) {
      store.val = ~store.val;
      clearUnusedBits();
    } else {
      flipAllBitsSlow();
    }
  }

  //===--------------------------------------------------------------------===//
  // Arithmetic and bitwise operators (operands of equal width)
  //===--------------------------------------------------------------------===//

  /// Wrapping add.
  APInt &operator+=(const APInt &rhs) {
    assert(bitWidth == rhs.bitWidth && "width mismatch");
    if (isSingleWord()) {
      store.val += rhs.store.val;
      return clearUnusedBits();
    }
    addAssignSlow(rhs.store.words);
    return *this;
  }
  /// Wrapping add of a 64-bit value.
  APInt &operator+=(uint64_t rhs);
  /// Wrapping subtract.
  APInt &operator-=(const APInt &rhs) {
    assert(bitWidth == rhs.bitWidth && "width mismatch");
    if (isSingleWord()) {
      store.val -= rhs.store.val;
      return clearUnusedBits();
    }
    subAssignSlow(rhs.store.words);
    return *this;
  }
  /// Wrapping subtract of a 64-bit value.
  APInt &operator-=(uint64_t rhs);
  /// Wrapping multiply.
  APInt &operator*=(const APInt &rhs);
  /// Wrapping multiply by a 64-bit value.
  APInt &operator*=(uint64_t rhs);
  /// Bitwise and.
  APInt &operator&=(const APInt &rhs) {
    assert(bitWidth == rhs.bitWidth && "width mismatch");
    if (isSingleWord())
      store.val &= rhs.store.val;
    else
      for (unsigned i = 0, e = getNumWords(); i != e; ++i)
        store.words[i] &= rhs.store.words[i];
    return *this;
  }
  /// Bitwise and with a 64-bit value (zero-extended).
  APInt &operator&=(uint64_t rhs) {
    if (isSingleWord()) {
      store.val &= rhs;
    } else {
      store.words[0] &= rhs;
      clearWordsFrom(1);
    }
    return *this;
  }
  /// Bitwise or.
  APInt &operator|=(const APInt &rhs) {
    assert(bitWidth == rhs.bitWidth && "width mismatch");
    if (isSingleWord())
      store.val |= rhs.store.val;
    else
      for (unsigned i = 0, e = getNumWords(); i != e; ++i)
        store.words[i] |= rhs.store.words[i];
    return *this;
  }
  /// Bitwise or with a 64-bit value (truncated to the width).
  APInt &operator|=(uint64_t rhs) {
    if (isSingleWord()) {
      store.val |= rhs;
      return clearUnusedBits();
    }
    store.words[0] |= rhs;
    return *this;
  }
  /// Bitwise exclusive or.
  APInt &operator^=(const APInt &rhs) {
    assert(bitWidth == rhs.bitWidth && "width mismatch");
    if (isSingleWord())
      store.val ^= rhs.store.val;
    else
      for (unsigned i = 0, e = getNumWords(); i != e; ++i)
        store.words[i] ^= rhs.store.words[i];
    return *this;
  }
  /// Bitwise exclusive or with a 64-bit value (truncated to the width).
  APInt &operator^=(uint64_t rhs) {
    if (isSingleWord()) {
      store.val ^= rhs;
      return clearUnusedBits();
    }
    store.words[0] ^= rhs;
    return *this;
  }
  /// Shifts left by `amount`; amounts of at least the width give zero.
  APInt &operator<<=(unsigned amount) {
    if (isSingleWord()) {
      store.val = amount >= bitWidth ? 0 : store.val << amount;
      return clearUnusedBits();
    }
    shlSlow(amount);
    return *this;
  }
  /// Shifts left by the unsigned value of `amount`.
  APInt &operator<<=(const APInt &amount) {
    return *this <<= unsigned(amount.getLimitedValue(bitWidth));
  }

  /// Wrapping increment.
  APInt &operator++() { return *this += 1; }
  /// Wrapping increment, returning the old value.
  APInt operator++(int) {
    APInt old(*this);
    ++*this;
    return old;
  }
  /// Wrapping decrement.
  APInt &operator--() { return *this -= 1; }
  /// Wrapping decrement, returning the old value.
  APInt operator--(int) {
    APInt old(*this);
    --*this;
    return old;
  }

  /// Bitwise complement.
  APInt operator~() const {
    APInt r(*this);
    r.flipAllBits();
    return r;
  }
  /// Two's-complement negation.
  APInt operator-() const {
    APInt r(*this);
    r.negate();
    return r;
  }
  /// Negates in place.
  void negate() {
    flipAllBits();
    ++*this;
  }

  /// Shift left; amounts of at least the width give zero.
  APInt operator<<(unsigned amount) const { return shl(amount); }
  /// Shift left by the unsigned value of `amount`.
  APInt operator<<(const APInt &amount) const { return shl(amount); }

  /// Shift left; amounts of at least the width give zero.
  APInt shl(unsigned amount) const {
    APInt r(*this);
    r <<= amount;
    return r;
  }
  /// Shift left by the unsigned value of `amount`.
  APInt shl(const APInt &amount) const { return shl(unsigned(amount.getLimitedValue(bitWidth))); }
  /// Logical shift right; amounts of at least the width give zero.
  APInt lshr(unsigned amount) const {
    APInt r(*this);
    r.lshrInPlace(amount);
    return r;
  }
  /// Logical shift right by the unsigned value of `amount`.
  APInt lshr(const APInt &amount) const { return lshr(unsigned(amount.getLimitedValue(bitWidth))); }
  /// Arithmetic shift right; amounts of at least the width fill with the
  /// sign.
  APInt ashr(unsigned amount) const {
    APInt r(*this);
    r.ashrInPlace(amount);
    return r;
  }
  /// Arithmetic shift right by the unsigned value of `amount`.
  APInt ashr(const APInt &amount) const { return ashr(unsigned(amount.getLimitedValue(bitWidth))); }
  /// In-place logical shift right.
  void lshrInPlace(unsigned amount) {
    if (isSingleWord()) {
      store.val = amount >= bitWidth ? 0 : store.val >> amount;
      return;
    }
    lshrSlow(amount);
  }
  /// In-place arithmetic shift right.
  void ashrInPlace(unsigned amount) {
    if (isSingleWord()) {
      if (bitWidth == 0)
        return;
      int64_t s = getSExtValue();
      store.val = uint64_t(s >> (amount >= bitWidth ? bitWidth - 1 : amount));
      clearUnusedBits();
      return;
    }
    ashrSlow(amount);
  }
  /// Rotate left by `amount` modulo the width.
  APInt rotl(unsigned amount) const;
  /// Rotate right by `amount` modulo the width.
  APInt rotr(unsigned amount) const;
  /// Rotate left by the value of `amount` modulo the width.
  APInt rotl(const APInt &amount) const;
  /// Rotate right by the value of `amount` modulo the width.
  APInt rotr(const APInt &amount) const;

  /// Unsigned quotient; a zero divisor is a fatal error.
  APInt udiv(const APInt &rhs) const;
  /// Unsigned quotient by a 64-bit divisor.
  APInt udiv(uint64_t rhs) const;
  /// Signed quotient truncated toward zero; MIN / -1 wraps to MIN.
  APInt sdiv(const APInt &rhs) const;
  /// Signed quotient by a 64-bit divisor.
  APInt sdiv(int64_t rhs) const;
  /// Unsigned remainder; a zero divisor is a fatal error.
  APInt urem(const APInt &rhs) const;
  /// Unsigned remainder by a 64-bit divisor.
  uint64_t urem(uint64_t rhs) const;
  /// Signed remainder, with the sign of the dividend.
  APInt srem(const APInt &rhs) const;
  /// Signed remainder by a 64-bit divisor.
  int64_t srem(int64_t rhs) const;
  /// Unsigned quotient and remainder at once.
  static void udivrem(const APInt &lhs, const APInt &rhs, APInt &quotient, APInt &remainder);
  /// Unsigned quotient and remainder by a 64-bit divisor.
  static void udivrem(const APInt &lhs, uint64_t rhs, APInt &quotient, uint64_t &remainder);
  /// Signed quotient and remainder at once.
  static void sdivrem(const APInt &lhs, const APInt &rhs, APInt &quotient, APInt &remainder);
  /// Signed quotient and remainder by a 64-bit divisor.
  static void sdivrem(const APInt &lhs, int64_t rhs, APInt &quotient, int64_t &remainder);

  /// Signed add reporting whether the true sum is out of range.
  APInt sadd_ov(const APInt &rhs, bool &overflow) const;
  /// Unsigned add reporting a carry out.
  APInt uadd_ov(const APInt &rhs, bool &overflow) const;
  /// Signed subtract reporting whether the true difference is out of range.
  APInt ssub_ov(const APInt &rhs, bool &overflow) const;
  /// Unsigned subtract reporting a borrow.
  APInt usub_ov(const APInt &rhs, bool &overflow) const;
  /// Signed multiply reporting whether the true product is out of range.
  APInt smul_ov(const APInt &rhs, bool &overflow) const;
  /// Unsigned multiply reporting whether the true product is out of range.
  APInt umul_ov(const APInt &rhs, bool &overflow) const;
  /// Signed divide reporting MIN / -1, the one quotient out of range.
  APInt sdiv_ov(const APInt &rhs, bool &overflow) const;
  /// Signed shift left reporting whether the exact product value * 2^amount
  /// is out of the signed range (so zero never overflows, and any other value
  /// overflows for amounts of at least the width).
  APInt sshl_ov(unsigned amount, bool &overflow) const;
  /// Signed shift left by the value of `amount`, reporting overflow.
  APInt sshl_ov(const APInt &amount, bool &overflow) const;
  /// Unsigned shift left reporting whether value * 2^amount is out of range.
  APInt ushl_ov(unsigned amount, bool &overflow) const;
  /// Unsigned shift left by the value of `amount`, reporting lost bits.
  APInt ushl_ov(const APInt &amount, bool &overflow) const;

  /// Signed add clamped to the signed range.
  APInt sadd_sat(const APInt &rhs) const;
  /// Unsigned add clamped to the unsigned range.
  APInt uadd_sat(const APInt &rhs) const;
  /// Signed subtract clamped to the signed range.
  APInt ssub_sat(const APInt &rhs) const;
  /// Unsigned subtract clamped at zero.
  APInt usub_sat(const APInt &rhs) const;
  /// Signed multiply clamped to the signed range.
  APInt smul_sat(const APInt &rhs) const;
  /// Unsigned multiply clamped to the unsigned range.
  APInt umul_sat(const APInt &rhs) const;

  //===--------------------------------------------------------------------===//
  // Comparison (operands of equal width)
  //===--------------------------------------------------------------------===//

  /// Equality of values of the same width.
  bool operator==(const APInt &rhs) const {
    assert(bitWidth == rhs.bitWidth && "width mismatch");
    if (isSingleWord())
      return store.val == rhs.store.val;
    return equalSlow(rhs);
  }
  /// Compares with an unsigned 64-bit value, exactly.
  bool operator==(uint64_t rhs) const {
    return (isSingleWord() || getActiveBits() <= 64) && getZExtValue() == rhs;
  }
  /// Inequality of values of the same width.
  bool operator!=(const APInt &rhs) const { return !(*this == rhs); }
  /// Inequality with an unsigned 64-bit value, exactly.
  bool operator!=(uint64_t rhs) const { return !(*this == rhs); }
  /// True when both have the same width and bits.
  bool isSameValue(const APInt &rhs) const { return bitWidth == rhs.bitWidth && *this == rhs; }

  /// Three-way unsigned comparison: -1, 0 or 1.
  int compare(const APInt &rhs) const;
  /// Three-way signed comparison: -1, 0 or 1.
  int compareSigned(const APInt &rhs) const;

  /// Unsigned less than.
  bool ult(const APInt &rhs) const { return compare(rhs) < 0; }
  /// Unsigned less or equal.
  bool ule(const APInt &rhs) const { return compare(rhs) <= 0; }
  /// Unsigned greater than.
  bool ugt(const APInt &rhs) const { return compare(rhs) > 0; }
  /// Unsigned greater or equal.
  bool uge(const APInt &rhs) const { return compare(rhs) >= 0; }
  /// Signed less than.
  bool slt(const APInt &rhs) const { return compareSigned(rhs) < 0; }
  /// Signed less or equal.
  bool sle(const APInt &rhs) const { return compareSigned(rhs) <= 0; }
  /// Signed greater than.
  bool sgt(const APInt &rhs) const { return compareSigned(rhs) > 0; }
  /// Signed greater or equal.
  bool sge(const APInt &rhs) const { return compareSigned(rhs) >= 0; }

  /// Unsigned comparisons with a 64-bit value, exact at any width.
  bool ult(uint64_t rhs) const {
    return (isSingleWord() || getActiveBits() <= 64) && getZExtValue() < rhs;
  }
  /// Unsigned less or equal to a 64-bit value.
  bool ule(uint64_t rhs) const { return !ugt(rhs); }
  /// Unsigned greater than a 64-bit value.
  bool ugt(uint64_t rhs) const {
    return (!isSingleWord() && getActiveBits() > 64) || getZExtValue() > rhs;
  }
  /// Unsigned greater or equal to a 64-bit value.
  bool uge(uint64_t rhs) const { return !ult(rhs); }
  /// Signed comparisons with a 64-bit value, exact at any width.
  bool slt(int64_t rhs) const {
    return (!isSingleWord() && getSignificantBits() > 64) ? isNegative() : getSExtValue() < rhs;
  }
  /// Signed less or equal to a 64-bit value.
  bool sle(int64_t rhs) const { return !sgt(rhs); }
  /// Signed greater than a 64-bit value.
  bool sgt(int64_t rhs) const {
    return (!isSingleWord() && getSignificantBits() > 64) ? !isNegative() : getSExtValue() > rhs;
  }
  /// Signed greater or equal to a 64-bit value.
  bool sge(int64_t rhs) const { return !slt(rhs); }

  //===--------------------------------------------------------------------===//
  // Width changes
  //===--------------------------------------------------------------------===//

  /// Zero-extends to `numBits` (>= width).
  APInt zext(unsigned numBits) const;
  /// Sign-extends to `numBits` (>= width); a 0-bit value extends to zero.
  APInt sext(unsigned numBits) const;
  /// Keeps the low `numBits` bits (<= width).
  APInt trunc(unsigned numBits) const;
  /// Zero-extends or truncates to `numBits`.
  APInt zextOrTrunc(unsigned numBits) const {
    return numBits >= bitWidth ? zext(numBits) : trunc(numBits);
  }
  /// Sign-extends or truncates to `numBits`.
  APInt sextOrTrunc(unsigned numBits) const {
    return numBits >= bitWidth ? sext(numBits) : trunc(numBits);
  }
  /// Truncates to `numBits`, clamping to the unsigned range of that width.
  APInt truncUSat(unsigned numBits) const;
  /// Truncates to `numBits`, clamping to the signed range of that width.
  APInt truncSSat(unsigned numBits) const;

  //===--------------------------------------------------------------------===//
  // Other operations
  //===--------------------------------------------------------------------===//

  /// The absolute value; MIN stays MIN.
  APInt abs() const { return isNegative() ? -*this : *this; }
  /// Bytes in reverse order (width a multiple of 8).
  APInt byteSwap() const;
  /// Bits in reverse order.
  APInt reverseBits() const;

  //===--------------------------------------------------------------------===//
  // Text
  //===--------------------------------------------------------------------===//

  /// Appends the value in `radix` (2 to 36; letters upper case), with a
  /// leading '-' when `isSigned` and negative; `formatAsCLiteral` adds a
  /// 0b / 0 / 0x prefix for radix 2 / 8 / 16.
  void toString(SmallVectorImpl<char> &out, unsigned radix, bool isSigned,
                bool formatAsCLiteral = false) const;
  /// The value in `radix` as a new string.
  std::string toString(unsigned radix, bool isSigned) const;
  /// Appends the unsigned value in `radix`.
  void toStringUnsigned(SmallVectorImpl<char> &out, unsigned radix = 10) const {
    toString(out, radix, false);
  }
  /// Appends the signed value in `radix`.
  void toStringSigned(SmallVectorImpl<char> &out, unsigned radix = 10) const {
    toString(out, radix, true);
  }
  /// Writes the value in decimal.
  void print(raw_ostream &os, bool isSigned) const;

private:
  union Storage {
    uint64_t val;
    uint64_t *words;
  } store;
  unsigned bitWidth;

  friend class APSInt;

  uint64_t *wordsPtr() { return isSingleWord() ? &store.val : store.words; }

  /// Clears the bits above the width in the top word.
  APInt &clearUnusedBits() {
    unsigned used = bitWidth % 64;
    if (used == 0 && bitWidth != 0)
      return *this;
    uint64_t mask = bitWidth == 0 ? 0 : ~uint64_t(0) >> (64 - used);
    if (isSingleWord())
      store.val &= mask;
    else
      store.words[getNumWords() - 1] &= mask;
    return *this;
  }
  void clearWordsFrom(unsigned first) {
    for (unsigned i = first, e = getNumWords(); i < e; ++i)
      store.words[i] = 0;
  }

  void initSlowCase(uint64_t val, bool isSigned);
  void initCopy(const APInt &other);
  void assignSlowCase(const APInt &other);
  bool equalSlow(const APInt &rhs) const;
  void addAssignSlow(const uint64_t *rhs);
  void subAssignSlow(const uint64_t *rhs);
  void flipAllBitsSlow();
  void shlSlow(unsigned amount);
  void lshrSlow(unsigned amount);
  void ashrSlow(unsigned amount);
  unsigned countl_zeroSlow() const;
  unsigned countl_oneSlow() const;
  unsigned countr_zeroSlow() const;
  unsigned countr_oneSlow() const;
  unsigned popcountSlow() const;
};

/// Wrapping sum.
inline APInt operator+(APInt a, const APInt &b) {
  return a += b;
}
/// Wrapping sum.
inline APInt operator+(APInt a, uint64_t b) {
  return a += b;
}
/// Wrapping sum.
inline APInt operator+(uint64_t a, APInt b) {
  return b += a;
}
/// Wrapping difference.
inline APInt operator-(APInt a, const APInt &b) {
  return a -= b;
}
/// Wrapping difference.
inline APInt operator-(APInt a, uint64_t b) {
  return a -= b;
}
/// Wrapping difference.
inline APInt operator-(uint64_t a, APInt b) {
  b.negate();
  return b += a;
}
/// Wrapping product.
inline APInt operator*(APInt a, const APInt &b) {
  return a *= b;
}
/// Wrapping product.
inline APInt operator*(APInt a, uint64_t b) {
  return a *= b;
}
/// Wrapping product.
inline APInt operator*(uint64_t a, APInt b) {
  return b *= a;
}
/// Bitwise and.
inline APInt operator&(APInt a, const APInt &b) {
  return a &= b;
}
/// Bitwise and.
inline APInt operator&(APInt a, uint64_t b) {
  return a &= b;
}
/// Bitwise and.
inline APInt operator&(uint64_t a, APInt b) {
  return b &= a;
}
/// Bitwise or.
inline APInt operator|(APInt a, const APInt &b) {
  return a |= b;
}
/// Bitwise or.
inline APInt operator|(APInt a, uint64_t b) {
  return a |= b;
}
/// Bitwise or.
inline APInt operator|(uint64_t a, APInt b) {
  return b |= a;
}
/// Bitwise exclusive or.
inline APInt operator^(APInt a, const APInt &b) {
  return a ^= b;
}
/// Bitwise exclusive or.
inline APInt operator^(APInt a, uint64_t b) {
  return a ^= b;
}
/// Bitwise exclusive or.
inline APInt operator^(uint64_t a, APInt b) {
  return b ^= a;
}
/// Equality with an unsigned 64-bit value on the left.
inline bool operator==(uint64_t a, const APInt &b) {
  return b == a;
}
/// Inequality with an unsigned 64-bit value on the left.
inline bool operator!=(uint64_t a, const APInt &b) {
  return b != a;
}

/// Writes the value as signed decimal.
raw_ostream &operator<<(raw_ostream &os, const APInt &value);

/// Hash of width and value.
hash_code hash_value(const APInt &value);

namespace APIntOps {

/// The signed maximum of two values.
inline const APInt &smax(const APInt &a, const APInt &b) {
  return a.sgt(b) ? a : b;
}
/// The signed minimum of two values.
inline const APInt &smin(const APInt &a, const APInt &b) {
  return a.slt(b) ? a : b;
}
/// The unsigned maximum of two values.
inline const APInt &umax(const APInt &a, const APInt &b) {
  return a.ugt(b) ? a : b;
}
/// The unsigned minimum of two values.
inline const APInt &umin(const APInt &a, const APInt &b) {
  return a.ult(b) ? a : b;
}
/// The absolute difference of two unsigned values.
inline APInt abdu(const APInt &a, const APInt &b) {
  return a.uge(b) ? a - b : b - a;
}
/// The absolute difference of two signed values, as an unsigned value.
inline APInt abds(const APInt &a, const APInt &b) {
  return a.sge(b) ? a - b : b - a;
}
/// The greatest common divisor of two unsigned values.
APInt GreatestCommonDivisor(APInt a, APInt b);

} // namespace APIntOps

} // namespace brenvo

namespace std {
/// Lets APInt key standard hashed containers.
template <>
struct hash<brenvo::APInt> {
  size_t operator()(const brenvo::APInt &value) const {
    return static_cast<size_t>(brenvo::hash_value(value));
  }
};
} // namespace std

#endif // BRENVO_APINT_H
