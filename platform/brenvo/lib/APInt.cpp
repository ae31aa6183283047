//===- APInt.cpp - Fixed-width arbitrary-precision integers ---------------===//

#include "brenvo/APInt.h"
#include "brenvo/APSInt.h"

#include "brenvo/ErrorHandling.h"
#include "brenvo/raw_ostream.h"

#include <algorithm>
#include <cstring>
#include <memory>

using namespace brenvo;

namespace {

using Word = uint64_t;
using DWord = unsigned __int128;

// The arithmetic, bit, shift, division and text operations below work on numbers held as arrays of
// 64-bit words, least significant word first. A value that fits one word lives in store.val, and a
// wider one in the heap array store.words, so most methods take a short path first and then loop
// over words. The anonymous-namespace helpers work on raw word arrays and know nothing of bit
// widths. The methods wrap them and finish with clearUnusedBits whenever a result may spill above
// bitWidth, since comparison, counting and hashing read whole words and rely on those spare bits
// being zero.
constexpr unsigned wordBits = 64;

// Scratch words on the stack for the common sizes, on the heap beyond.
class ScratchWords {
public:
  // The first n words start as zero, on the stack or the heap alike. The rest of inlineBuf stays
  // uninitialised, so callers must keep to the n they asked for.
  explicit ScratchWords(unsigned n) {
    if (n > inlineWords) {
      heap = std::make_unique<Word[]>(n);
      ptr = heap.get();
    } else {
      ptr = inlineBuf;
    }
    std::fill(ptr, ptr + n, Word(0));
  }
  Word *get() { return ptr; }

private:
  static constexpr unsigned inlineWords = 48;
  Word inlineBuf[inlineWords];
  std::unique_ptr<Word[]> heap;
  // Points into this very object when the inline buffer is used, so an instance has to stay where
  // it was built. The users here keep it as a local.
  Word *ptr;
};

// Divides the two-word number hi:lo by d, which must exceed hi so that the
// quotient fits one word.
inline Word divWide(Word hi, Word lo, Word d, Word &rem) {
#if defined(__x86_64__)
  Word q, r;
  // divq takes the dividend in rdx:rax and faults when the quotient does not fit 64 bits, which is
  // why hi < d is a hard precondition and not just an accuracy concern.
  __asm__("divq %4" : "=a"(q), "=d"(r) : "a"(lo), "d"(hi), "rm"(d) : "cc");
  rem = r;
  return q;
#else
  DWord n = (DWord(hi) << 64) | lo;
  rem = Word(n % d);
  return Word(n / d);
#endif
}

// r[0..n) = low n words of a[0..an) * b[0..bn); r must not alias a or b.
void mulWords(Word *r, const Word *a, unsigned an, const Word *b, unsigned bn, unsigned n) {
  std::fill(r, r + n, Word(0));
  for (unsigned i = 0; i < an && i < n; ++i) {
    // Skipping a zero word is correct because its row would add nothing, and the slot its carry
    // would have gone to is already zero.
    if (a[i] == 0)
      continue;
    Word carry = 0;
    // Products landing at word n or above are dropped, which gives the result modulo 2^(64 n).
    unsigned limit = std::min(bn, n - i);
    for (unsigned j = 0; j < limit; ++j) {
      // This cannot overflow 128 bits: (2^64-1)^2 plus two more words of at most 2^64-1 is exactly
      // 2^128-1.
      DWord p = DWord(a[i]) * b[j] + r[i + j] + carry;
      r[i + j] = Word(p);
      carry = Word(p >> 64);
    }
    // When the row was cut short by n, its last carry belongs to a word outside the result and is
    // discarded.
    if (i + limit < n)
      r[i + limit] += carry;
  }
}

// Short division of u[0..m) by d: quotient into q[0..m), remainder returned.
Word divWordsBySingle(const Word *u, unsigned m, Word d, Word *q) {
  // The running remainder starts at zero and stays below d, which is what divWide demands of its
  // high word. Going from the top word down, u[i] is read before q[i] is written, so q may be the
  // same array as u; toString depends on that.
  Word rem = 0;
  for (unsigned i = m; i-- > 0;)
    q[i] = divWide(rem, u[i], d, rem);
  return rem;
}

// Long division of u[0..m) by v[0..n), with m >= n >= 2 and v[n-1] != 0.
// The quotient goes to q[0..m-n], the remainder to r[0..n).
void divWords(const Word *u, unsigned m, const Word *v, unsigned n, Word *q, Word *r) {
  // Normalise so the divisor's top bit is set; this keeps each estimated
  // quotient digit at most two above the true one.
  unsigned s = std::countl_zero(v[n - 1]);
  // The dividend gets one extra word because shifting it left by up to 63 bits can push bits out
  // of its top word.
  ScratchWords vbuf(n), ubuf(m + 1);
  Word *vn = vbuf.get(), *un = ubuf.get();
  // A zero shift needs its own branch, since the other one would shift right by wordBits - 0 = 64,
  // which is undefined for a 64-bit word.
  if (s) {
    for (unsigned i = n - 1; i > 0; --i)
      vn[i] = (v[i] << s) | (v[i - 1] >> (wordBits - s));
    vn[0] = v[0] << s;
    un[m] = u[m - 1] >> (wordBits - s);
    for (unsigned i = m - 1; i > 0; --i)
      un[i] = (u[i] << s) | (u[i - 1] >> (wordBits - s));
    un[0] = u[0] << s;
  } else {
    std::copy(v, v + n, vn);
    std::copy(u, u + m, un);
    un[m] = 0;
  }

  Word vTop = vn[n - 1], vNext = vn[n - 2];
  // Each round settles one quotient word, from the highest down, by dividing the n+1 words
  // un[j..j+n] by the divisor and leaving the partial remainder in their place.
  for (unsigned j = m - n + 1; j-- > 0;) {
    Word qhat, rhat;
    bool rhatOverflow = false;
    // Here the top word equals vTop at most, because the previous partial remainder was below the
    // divisor. The quotient of the two top words would then not fit a word and divWide would
    // fault, so the estimate is capped at 2^64-1. The matching remainder is un[j+n-1] + vTop.
    if (un[j + n] >= vTop) {
      qhat = ~Word(0);
      DWord rr = DWord(un[j + n - 1]) + vTop;
      rhat = Word(rr);
      rhatOverflow = (rr >> 64) != 0;
    } else {
      qhat = divWide(un[j + n], un[j + n - 1], vTop, rhat);
    }
    // Refines the estimate with the divisor's second word, lowering qhat while qhat * vNext
    // exceeds what is left. Once rhat passes one word, the right side is larger than any product
    // of two words, so the test can no longer succeed and the loop stops.
    while (!rhatOverflow) {
      DWord lhs = DWord(qhat) * vNext;
      DWord rhs = (DWord(rhat) << 64) | un[j + n - 2];
      if (lhs <= rhs)
        break;
      --qhat;
      DWord rr = DWord(rhat) + vTop;
      rhat = Word(rr);
      rhatOverflow = (rr >> 64) != 0;
    }

    // un[j..j+n] -= qhat * vn.
    Word mulCarry = 0, borrow = 0;
    for (unsigned i = 0; i < n; ++i) {
      DWord p = DWord(qhat) * vn[i] + mulCarry;
      mulCarry = Word(p >> 64);
      Word lo = Word(p);
      Word cur = un[i + j];
      Word t = cur - lo;
      Word b1 = cur < lo;
      Word t2 = t - borrow;
      Word b2 = t < borrow;
      un[i + j] = t2;
      // At most one of b1 and b2 is set: if cur < lo, the wrapped difference t is at least 1 and
      // subtracting a borrow of 1 cannot wrap again. The borrow therefore stays 0 or 1.
      borrow = b1 + b2;
    }
    DWord sub = DWord(mulCarry) + borrow;
    bool negative = DWord(un[j + n]) < sub;
    un[j + n] -= Word(sub);

    if (negative) {
      // The estimate was one too large: add the divisor back.
      --qhat;
      Word carry = 0;
      for (unsigned i = 0; i < n; ++i) {
        DWord t = DWord(un[i + j]) + vn[i] + carry;
        un[i + j] = Word(t);
        carry = Word(t >> 64);
      }
      // The carry out of the add-back cancels the wrap left in the top word by the subtraction, so
      // the partial remainder is non-negative again.
      un[j + n] += carry;
    }
    q[j] = qhat;
  }

  // The remainder was scaled by 2^s along with the operands, so it is shifted back. un[n] supplies
  // the high bits of the top word, and it exists because m >= n and the buffer holds m + 1 words.
  if (s) {
    for (unsigned i = 0; i < n; ++i)
      r[i] = (un[i] >> s) | (un[i + 1] << (wordBits - s));
  } else {
    std::copy(un, un + n, r);
  }
}

// Number of words left after dropping zero words from the top; 0 for a zero value. Division needs
// this because the divisor's top word must be non-zero.
unsigned activeWords(const Word *w, unsigned n) {
  while (n > 0 && w[n - 1] == 0)
    --n;
  return n;
}

// Letters of either case count from 10. Other characters give 99, which is above the largest radix
// of 36, so the caller's single d >= radix test rejects them as well as digits too large for the
// radix.
int digitValue(char c) {
  if (c >= '0' && c <= '9')
    return c - '0';
  if (c >= 'a' && c <= 'z')
    return c - 'a' + 10;
  if (c >= 'A' && c <= 'Z')
    return c - 'A' + 10;
  return 99;
}

// acc[0..n) = acc * mul + add, modulo 2^(64 n).
void mulAddWords(Word *acc, unsigned n, Word mul, Word add) {
  // The product of two words plus a one-word carry fits 128 bits, and the final carry out of
  // acc[n-1] is dropped, giving the stated modulus.
  Word carry = add;
  for (unsigned i = 0; i < n; ++i) {
    DWord t = DWord(acc[i]) * mul + carry;
    acc[i] = Word(t);
    carry = Word(t >> 64);
  }
}

// Parses text into acc[0..n) modulo 2^(64 n); false on malformed text.
bool parseWords(StringRef text, unsigned radix, Word *acc, unsigned n, bool &negative) {
  negative = false;
  if (radix < 2 || radix > 36)
    return false;
  size_t i = 0;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
    negative = text[i] == '-';
    ++i;
  }
  // Rejects both empty text and a lone sign.
  if (i == text.size())
    return false;
  // Digits are gathered into one word and folded into acc in batches, so the full-width multiply
  // runs once per batch instead of once per digit. In radix 10 a batch holds 19 digits: chunkScale
  // may grow from 10^18 to 10^19, and at 10^19 it exceeds (2^64-1)/10 and is flushed.
  Word chunk = 0, chunkScale = 1;
  for (; i < text.size(); ++i) {
    int d = digitValue(text[i]);
    if (d >= int(radix))
      return false;
    // Flush before radix * chunkScale would overflow a word.
    if (chunkScale > ~Word(0) / radix) {
      mulAddWords(acc, n, chunkScale, chunk);
      chunk = 0;
      chunkScale = 1;
    }
    chunk = chunk * radix + Word(d);
    chunkScale *= radix;
  }
  // Folds in the last batch, which holds at least one digit here because text without digits was
  // turned away above.
  mulAddWords(acc, n, chunkScale, chunk);
  return true;
}

const char digitChars[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";

} // namespace

//===----------------------------------------------------------------------===//
// Construction and assignment
//===----------------------------------------------------------------------===//

void APInt::initSlowCase(uint64_t val, bool isSigned) {
  // Runs for values wider than one word. A negative signed val fills the upper words with ones so
  // that it keeps its value at the larger width, and the final clear removes the ones above
  // bitWidth.
  unsigned n = getNumWords();
  store.words = new uint64_t[n];
  store.words[0] = val;
  uint64_t fill = (isSigned && int64_t(val) < 0) ? ~uint64_t(0) : 0;
  for (unsigned i = 1; i < n; ++i)
    store.words[i] = fill;
  clearUnusedBits();
}

// Allocates by this object's own width, so bitWidth must already equal other's. Any array held
// before is not freed here; assignSlowCase deletes it first.
void APInt::initCopy(const APInt &other) {
  unsigned n = getNumWords();
  store.words = new uint64_t[n];
  std::memcpy(store.words, other.store.words, n * sizeof(uint64_t));
}

// Equal word counts reuse the existing array even when the bit widths differ, as with 70 and 100
// bits. Otherwise the old array is freed while bitWidth still describes it, and only then is the
// new width stored, because isSingleWord and initCopy depend on that field.
void APInt::assignSlowCase(const APInt &other) {
  if (this == &other)
    return;
  if (!isSingleWord() && !other.isSingleWord() && getNumWords() == other.getNumWords()) {
    std::memcpy(store.words, other.store.words, getNumWords() * sizeof(uint64_t));
    bitWidth = other.bitWidth;
    return;
  }
  if (!isSingleWord())
    delete[] store.words;
  bitWidth = other.bitWidth;
  if (other.isSingleWord())
    store.val = other.store.val;
  else
    initCopy(other);
}

// Missing high words read as zero and surplus input words are ignored. trunc uses this to cut a
// wide value down, with the final clear trimming the top word.
APInt::APInt(unsigned numBits, ArrayRef<uint64_t> words) : bitWidth(numBits) {
  unsigned n = getNumWords();
  uint64_t *dst;
  if (isSingleWord()) {
    store.val = 0;
    dst = &store.val;
  } else {
    store.words = new uint64_t[n];
    dst = store.words;
  }
  for (unsigned i = 0; i < n; ++i)
    dst[i] = i < words.size() ? words[i] : 0;
  clearUnusedBits();
}

// Malformed text is fatal here; fromString reports the same failure as an empty optional.
APInt::APInt(unsigned numBits, StringRef text, uint8_t radix) : APInt(numBits, 0) {
  std::optional<APInt> parsed = fromString(numBits, text, radix);
  if (!parsed)
    report_fatal_error("invalid integer text for APInt");
  *this = std::move(*parsed);
}

// Digits are parsed as a magnitude and negated afterwards. Text too large for numBits is not an
// error: it wraps modulo 2^numBits, so 300 parsed into 8 bits gives 44. Use
// getSufficientBitsNeeded to choose a width that avoids this.
std::optional<APInt> APInt::fromString(unsigned numBits, StringRef text, unsigned radix) {
  APInt result(numBits, 0);
  bool negative;
  if (!parseWords(text, radix, result.wordsPtr(), result.getNumWords(), negative))
    return std::nullopt;
  result.clearUnusedBits();
  if (negative)
    result.negate();
  return result;
}

// Gives an upper bound from the digit count alone, without parsing. For -128 in radix 10 there are
// 3 digits, (3 * 3322 + 999) / 1000 = 10, and the sign bit makes 11. Other radixes charge each
// digit the bits of the largest digit, radix - 1.
unsigned APInt::getSufficientBitsNeeded(StringRef text, unsigned radix) {
  size_t digits = text.size();
  if (digits && (text[0] == '-' || text[0] == '+'))
    --digits;
  uint64_t bits;
  if (radix == 10)
    bits = (uint64_t(digits) * 3322 + 999) / 1000; // log2(10) < 3.322
  else
    bits = uint64_t(digits) * std::bit_width(radix > 1 ? radix - 1 : 1u);
  // One more for the sign, so signed and unsigned readings both fit.
  return unsigned(bits + 1);
}

//===----------------------------------------------------------------------===//
// Queries
//===----------------------------------------------------------------------===//

bool APInt::equalSlow(const APInt &rhs) const {
  // Byte equality matches value equality only while both operands keep their unused top bits zero.
  return std::memcmp(store.words, rhs.store.words, getNumWords() * sizeof(uint64_t)) == 0;
}

int APInt::compare(const APInt &rhs) const {
  assert(bitWidth == rhs.bitWidth && "width mismatch");
  if (isSingleWord())
    return store.val < rhs.store.val ? -1 : store.val > rhs.store.val;
  // The highest differing word decides the order, so the scan runs from the top.
  for (unsigned i = getNumWords(); i-- > 0;) {
    if (store.words[i] != rhs.store.words[i])
      return store.words[i] < rhs.store.words[i] ? -1 : 1;
  }
  return 0;
}

int APInt::compareSigned(const APInt &rhs) const {
  assert(bitWidth == rhs.bitWidth && "width mismatch");
  if (isSingleWord()) {
    // Sign extension to 64 bits lets an ordinary signed comparison serve for narrower widths.
    int64_t a = getSExtValue(), b = rhs.getSExtValue();
    return a < b ? -1 : a > b;
  }
  bool negA = isNegative(), negB = rhs.isNegative();
  if (negA != negB)
    return negA ? -1 : 1;
  // With equal signs, two's-complement order is the unsigned order.
  return compare(rhs);
}

// Counts over whole words, then takes off the unused bits of the top word. For a width of 100
// holding 5, the empty top word gives 64 and the low word 61; 125 - 28 = 97.
unsigned APInt::countl_zeroSlow() const {
  unsigned n = getNumWords();
  unsigned count = 0;
  for (unsigned i = n; i-- > 0;) {
    if (store.words[i] == 0) {
      count += wordBits;
    } else {
      count += std::countl_zero(store.words[i]);
      break;
    }
  }
  return count - (n * wordBits - bitWidth);
}

// The top word is first shifted left so that its highest used bit sits at bit 63, as unused zeros
// would otherwise end the run at once. Lower words are examined only if every used bit of the top
// word is one; for a width of 70 that means a count of 6.
unsigned APInt::countl_oneSlow() const {
  unsigned n = getNumWords();
  unsigned topBits = bitWidth % wordBits;
  unsigned unused = topBits ? wordBits - topBits : 0;
  unsigned count = std::countl_one(store.words[n - 1] << unused);
  if (count < wordBits - unused)
    return count;
  for (unsigned i = n - 1; i-- > 0;) {
    unsigned c = std::countl_one(store.words[i]);
    count += c;
    if (c != wordBits)
      break;
  }
  return count;
}

unsigned APInt::countr_zeroSlow() const {
  unsigned count = 0;
  for (unsigned i = 0, n = getNumWords(); i < n; ++i) {
    if (store.words[i] != 0)
      return count + std::countr_zero(store.words[i]);
    count += wordBits;
  }
  // A zero value reports bitWidth and not the sum of whole words, which could be larger.
  return bitWidth;
}

// No correction for the width is needed: the zeros in the unused top bits stop the run at
// bitWidth.
unsigned APInt::countr_oneSlow() const {
  unsigned count = 0;
  for (unsigned i = 0, n = getNumWords(); i < n; ++i) {
    unsigned c = std::countr_one(store.words[i]);
    count += c;
    if (c != wordBits)
      break;
  }
  return count;
}

unsigned APInt::popcountSlow() const {
  unsigned count = 0;
  for (unsigned i = 0, n = getNumWords(); i < n; ++i)
    count += std::popcount(store.words[i]);
  return count;
}

// True when no bit is set here that is clear in rhs, so zero is a subset of everything of its
// width.
bool APInt::isSubsetOf(const APInt &rhs) const {
  assert(bitWidth == rhs.bitWidth && "width mismatch");
  const uint64_t *a = getRawData(), *b = rhs.getRawData();
  for (unsigned i = 0, n = getNumWords(); i < n; ++i)
    if (a[i] & ~b[i])
      return false;
  return true;
}

bool APInt::intersects(const APInt &rhs) const {
  assert(bitWidth == rhs.bitWidth && "width mismatch");
  const uint64_t *a = getRawData(), *b = rhs.getRawData();
  for (unsigned i = 0, n = getNumWords(); i < n; ++i)
    if (a[i] & b[i])
      return true;
  return false;
}

//===----------------------------------------------------------------------===//
// Bit manipulation
//===----------------------------------------------------------------------===//

void APInt::setBits(unsigned lo, unsigned hi) {
  assert(lo <= hi && hi <= bitWidth && "bit range out of bounds");
  uint64_t *w = wordsPtr();
  // Handles one word per pass over the half-open range [lo, hi). For 60 to 70 the first pass sets
  // 4 bits from bit 60 of word 0, and the second sets 6 bits from bit 0 of word 1. An empty range
  // does nothing.
  while (lo < hi) {
    unsigned wi = lo / wordBits, bit = lo % wordBits;
    unsigned count = std::min(hi - lo, wordBits - bit);
    // A full word is singled out because shifting a 64-bit one by 64 is undefined. In that case
    // bit is 0, so no further shift is needed.
    uint64_t mask = count == wordBits ? ~uint64_t(0) : ((uint64_t(1) << count) - 1) << bit;
    w[wi] |= mask;
    lo += count;
  }
}

void APInt::clearBits(unsigned lo, unsigned hi) {
  assert(lo <= hi && hi <= bitWidth && "bit range out of bounds");
  uint64_t *w = wordsPtr();
  while (lo < hi) {
    unsigned wi = lo / wordBits, bit = lo % wordBits;
    unsigned count = std::min(hi - lo, wordBits - bit);
    uint64_t mask = count == wordBits ? ~uint64_t(0) : ((uint64_t(1) << count) - 1) << bit;
    w[wi] &= ~mask;
    lo += count;
  }
}

void APInt::flipAllBitsSlow() {
  for (unsigned i = 0, n = getNumWords(); i < n; ++i)
    store.words[i] = ~store.words[i];
  // Inverting whole words also turns the unused top bits into ones, so they must be cleared again.
  clearUnusedBits();
}

uint64_t APInt::extractBitsAsZExtValue(unsigned numBits, unsigned pos) const {
  assert(numBits <= 64 && pos + numBits <= bitWidth && "bad bit range");
  if (numBits == 0)
    return 0;
  const uint64_t *w = getRawData();
  unsigned wi = pos / wordBits, bit = pos % wordBits;
  uint64_t v = w[wi] >> bit;
  // The field crosses into the next word. Testing bit first keeps the shift below 64. For 10 bits
  // at position 60, word 0 gives the low 4 bits and word 1, shifted left by 4, the rest.
  if (bit && bit + numBits > wordBits)
    v |= w[wi + 1] << (wordBits - bit);
  return numBits == wordBits ? v : v & ((uint64_t(1) << numBits) - 1);
}

APInt APInt::extractBits(unsigned numBits, unsigned pos) const {
  assert(pos + numBits <= bitWidth && "bad bit range");
  if (numBits <= wordBits)
    return APInt(numBits, extractBitsAsZExtValue(numBits, pos));
  return lshr(pos).trunc(numBits);
}

void APInt::insertBits(const APInt &sub, unsigned pos) {
  unsigned n = sub.getBitWidth();
  assert(pos + n <= bitWidth && "bad bit range");
  if (n == 0)
    return;
  // The target range is emptied first because the new bits are merged with an OR, which could not
  // turn an old one into a zero.
  clearBits(pos, pos + n);
  *this |= sub.zext(bitWidth) << pos;
}

// Returns the top bits moved down to bit 0 at the full width. numBits must not exceed bitWidth, or
// the unsigned subtraction wraps.
APInt APInt::getHiBits(unsigned numBits) const {
  return lshr(bitWidth - numBits);
}

// Keeps the low bits in place and the width unchanged, unlike extractBits, which returns a value
// of the narrower width.
APInt APInt::getLoBits(unsigned numBits) const {
  return *this & getLowBitsSet(bitWidth, numBits);
}

//===----------------------------------------------------------------------===//
// Arithmetic
//===----------------------------------------------------------------------===//

void APInt::addAssignSlow(const uint64_t *rhs) {
  // Both words are read before the result is stored, so rhs may be this value's own array. The
  // carry out of the top word is dropped, which wraps the sum modulo 2^bitWidth.
  uint64_t carry = 0;
  for (unsigned i = 0, n = getNumWords(); i < n; ++i) {
    DWord t = DWord(store.words[i]) + rhs[i] + carry;
    store.words[i] = Word(t);
    carry = Word(t >> 64);
  }
  clearUnusedBits();
}

void APInt::subAssignSlow(const uint64_t *rhs) {
  uint64_t borrow = 0;
  for (unsigned i = 0, n = getNumWords(); i < n; ++i) {
    uint64_t a = store.words[i], b = rhs[i];
    uint64_t t = a - b;
    uint64_t b1 = a < b;
    store.words[i] = t - borrow;
    // Either step can borrow but not both: when a < b the wrapped t is at least 1, so taking off a
    // borrow of 1 does not wrap.
    borrow = b1 | (t < borrow);
  }
  clearUnusedBits();
}

APInt &APInt::operator+=(uint64_t rhs) {
  if (isSingleWord()) {
    store.val += rhs;
    return clearUnusedBits();
  }
  // The addend enters as the carry into word 0, and later words see at most 1. A sum smaller than
  // what was added means it wrapped; the loop ends as soon as nothing is carried.
  uint64_t carry = rhs;
  for (unsigned i = 0, n = getNumWords(); i < n && carry; ++i) {
    store.words[i] += carry;
    carry = store.words[i] < carry;
  }
  return clearUnusedBits();
}

APInt &APInt::operator-=(uint64_t rhs) {
  if (isSingleWord()) {
    store.val -= rhs;
    return clearUnusedBits();
  }
  // Works like the addition above: rhs is the borrow into word 0, and the loop stops once a word
  // absorbs it.
  uint64_t borrow = rhs;
  for (unsigned i = 0, n = getNumWords(); i < n && borrow; ++i) {
    uint64_t old = store.words[i];
    store.words[i] = old - borrow;
    borrow = old < borrow;
  }
  return clearUnusedBits();
}

APInt &APInt::operator*=(const APInt &rhs) {
  assert(bitWidth == rhs.bitWidth && "width mismatch");
  if (isSingleWord()) {
    store.val *= rhs.store.val;
    return clearUnusedBits();
  }
  unsigned n = getNumWords();
  // The product is built apart from both operands because mulWords clears its output first, and
  // rhs may be this same object. Passing active word counts spares the work on leading zero words.
  ScratchWords product(n);
  mulWords(product.get(), store.words, activeWords(store.words, n), rhs.store.words,
           activeWords(rhs.store.words, n), n);
  std::copy(product.get(), product.get() + n, store.words);
  return clearUnusedBits();
}

APInt &APInt::operator*=(uint64_t rhs) {
  if (isSingleWord()) {
    store.val *= rhs;
    return clearUnusedBits();
  }
  mulAddWords(store.words, getNumWords(), rhs, 0);
  return clearUnusedBits();
}

//===----------------------------------------------------------------------===//
// Shifts and rotations
//===----------------------------------------------------------------------===//

void APInt::shlSlow(unsigned amount) {
  if (amount == 0)
    return;
  if (amount >= bitWidth) {
    clearAllBits();
    return;
  }
  unsigned n = getNumWords();
  unsigned wordShift = amount / wordBits, bitShift = amount % wordBits;
  // Runs from the top word down so that the source words, at or below i, are read before they are
  // overwritten. A shift by 70 splits into 1 word and 6 bits: word 2 becomes word 1 << 6 joined
  // with word 0 >> 58.
  for (unsigned i = n; i-- > 0;) {
    uint64_t v = 0;
    if (i >= wordShift) {
      unsigned src = i - wordShift;
      v = store.words[src] << bitShift;
      if (bitShift && src > 0)
        v |= store.words[src - 1] >> (wordBits - bitShift);
    }
    store.words[i] = v;
  }
  clearUnusedBits();
}

void APInt::lshrSlow(unsigned amount) {
  if (amount == 0)
    return;
  if (amount >= bitWidth) {
    clearAllBits();
    return;
  }
  unsigned n = getNumWords();
  unsigned wordShift = amount / wordBits, bitShift = amount % wordBits;
  // Runs upward, the reverse of shlSlow, because sources lie at or above i. The result needs no
  // final clear, as a right shift brings only zeros into the top.
  for (unsigned i = 0; i < n; ++i) {
    unsigned src = i + wordShift;
    uint64_t v = 0;
    if (src < n) {
      v = store.words[src] >> bitShift;
      if (bitShift && src + 1 < n)
        v |= store.words[src + 1] << (wordBits - bitShift);
    }
    store.words[i] = v;
  }
}

void APInt::ashrSlow(unsigned amount) {
  if (amount == 0)
    return;
  // The sign is read before any word changes. Shifting by the whole width or more leaves copies of
  // it: all ones for a negative value, zero otherwise.
  bool negative = isNegative();
  if (amount >= bitWidth) {
    if (negative)
      setAllBits();
    else
      clearAllBits();
    return;
  }
  unsigned n = getNumWords();
  uint64_t fill = negative ? ~uint64_t(0) : 0;
  // Extend the sign through the unused top bits so they shift in correctly.
  unsigned topBits = bitWidth % wordBits;
  if (topBits && negative)
    store.words[n - 1] |= ~uint64_t(0) << topBits;
  unsigned wordShift = amount / wordBits, bitShift = amount % wordBits;
  for (unsigned i = 0; i < n; ++i) {
    unsigned src = i + wordShift;
    // Words past the top read as the fill pattern, which continues the sign without a separate
    // pass. With bitShift 0 the left shift would be by 64, so lo is used alone.
    uint64_t lo = src < n ? store.words[src] : fill;
    uint64_t hi = src + 1 < n ? store.words[src + 1] : fill;
    store.words[i] = bitShift ? (lo >> bitShift) | (hi << (wordBits - bitShift)) : lo;
  }
  clearUnusedBits();
}

APInt APInt::rotl(unsigned amount) const {
  if (bitWidth == 0)
    return *this;
  // A zero width has returned already, so the remainder is defined. Returning early for 0 also
  // keeps the opposite shift below bitWidth. Rotating 8 bits by 11 is rotating by 3: shl(3) |
  // lshr(5).
  amount %= bitWidth;
  if (amount == 0)
    return *this;
  return shl(amount) | lshr(bitWidth - amount);
}

APInt APInt::rotr(unsigned amount) const {
  if (bitWidth == 0)
    return *this;
  amount %= bitWidth;
  if (amount == 0)
    return *this;
  return lshr(amount) | shl(bitWidth - amount);
}

APInt APInt::rotl(const APInt &amount) const {
  if (bitWidth == 0)
    return *this;
  // Reducing in the amount's own width comes before narrowing to unsigned; cutting the high bits
  // first would change the remainder for widths that are not powers of two.
  return rotl(unsigned(amount.urem(uint64_t(bitWidth))));
}

APInt APInt::rotr(const APInt &amount) const {
  if (bitWidth == 0)
    return *this;
  return rotr(unsigned(amount.urem(uint64_t(bitWidth))));
}

//===----------------------------------------------------------------------===//
// Division
//===----------------------------------------------------------------------===//

void APInt::udivrem(const APInt &lhs, const APInt &rhs, APInt &quotient, APInt &remainder) {
  // The results may be the same objects as the operands: inputs are read, or results built in
  // locals, before quotient and remainder are assigned. quotient and remainder themselves must be
  // two distinct objects.
  assert(lhs.bitWidth == rhs.bitWidth && "width mismatch");
  unsigned width = lhs.bitWidth;
  if (rhs.isZero())
    report_fatal_error("APInt division by zero");
  if (lhs.isSingleWord()) {
    uint64_t a = lhs.store.val, b = rhs.store.val;
    quotient = APInt(width, a / b);
    remainder = APInt(width, a % b);
    return;
  }
  unsigned n = lhs.getNumWords();
  unsigned m = activeWords(lhs.store.words, n);
  unsigned d = activeWords(rhs.store.words, n);
  // A dividend below the divisor gives quotient 0 and itself as remainder. This also guarantees m
  // >= d for divWords. The dividend is copied first, in case quotient is lhs.
  if (m < d || lhs.ult(rhs)) {
    APInt r(lhs);
    quotient = APInt(width, 0);
    remainder = std::move(r);
    return;
  }
  APInt q(width, 0), r(width, 0);
  // A one-word divisor must take the short division, since divWords reads a second divisor word. d
  // cannot be 0 here, as zero was rejected above.
  if (d == 1) {
    r.store.words[0] = divWordsBySingle(lhs.store.words, m, rhs.store.words[0], q.store.words);
  } else {
    divWords(lhs.store.words, m, rhs.store.words, d, q.store.words, r.store.words);
  }
  quotient = std::move(q);
  remainder = std::move(r);
}

// The divisor is a full 64-bit value and is not cut to lhs's width, so 200 in 8 bits divided by
// 300 gives 0 with remainder 200.
void APInt::udivrem(const APInt &lhs, uint64_t rhs, APInt &quotient, uint64_t &remainder) {
  if (rhs == 0)
    report_fatal_error("APInt division by zero");
  unsigned width = lhs.bitWidth;
  if (lhs.isSingleWord()) {
    uint64_t a = lhs.store.val;
    quotient = APInt(width, a / rhs);
    remainder = a % rhs;
    return;
  }
  APInt q(width, 0);
  unsigned m = activeWords(lhs.store.words, lhs.getNumWords());
  remainder = divWordsBySingle(lhs.store.words, m, rhs, q.store.words);
  quotient = std::move(q);
}

APInt APInt::udiv(const APInt &rhs) const {
  assert(bitWidth == rhs.bitWidth && "width mismatch");
  if (isSingleWord()) {
    if (rhs.store.val == 0)
      report_fatal_error("APInt division by zero");
    return APInt(bitWidth, store.val / rhs.store.val);
  }
  APInt q, r;
  udivrem(*this, rhs, q, r);
  return q;
}

APInt APInt::udiv(uint64_t rhs) const {
  APInt q;
  uint64_t r;
  udivrem(*this, rhs, q, r);
  return q;
}

APInt APInt::urem(const APInt &rhs) const {
  assert(bitWidth == rhs.bitWidth && "width mismatch");
  if (isSingleWord()) {
    if (rhs.store.val == 0)
      report_fatal_error("APInt division by zero");
    return APInt(bitWidth, store.val % rhs.store.val);
  }
  APInt q, r;
  udivrem(*this, rhs, q, r);
  return r;
}

uint64_t APInt::urem(uint64_t rhs) const {
  APInt q;
  uint64_t r;
  udivrem(*this, rhs, q, r);
  return r;
}

// Rounds toward zero, and the remainder takes the sign of lhs: -7 / 2 gives -3 and -1. The minimum
// value divided by -1 wraps back to itself; sdiv_ov reports that case.
void APInt::sdivrem(const APInt &lhs, const APInt &rhs, APInt &quotient, APInt &remainder) {
  assert(lhs.bitWidth == rhs.bitWidth && "width mismatch");
  unsigned width = lhs.bitWidth;
  if (lhs.isSingleWord()) {
    if (rhs.store.val == 0)
      report_fatal_error("APInt division by zero");
    int64_t a = lhs.getSExtValue(), b = rhs.getSExtValue();
    // Division by -1 is negation; it also avoids the trap on INT64_MIN / -1.
    if (b == -1) {
      quotient = APInt(width, uint64_t(0) - uint64_t(a));
      remainder = APInt(width, 0);
    } else {
      quotient = APInt(width, uint64_t(a / b));
      remainder = APInt(width, uint64_t(a % b));
    }
    return;
  }
  bool negL = lhs.isNegative(), negR = rhs.isNegative();
  // Magnitudes as unsigned values; MIN's magnitude 2^(w-1) is still exact.
  APInt magL = negL ? -lhs : lhs;
  APInt magR = negR ? -rhs : rhs;
  // The signs were saved and the magnitudes copied beforehand, so writing the results here may
  // overwrite lhs or rhs without harm. A zero divisor is caught inside udivrem.
  udivrem(magL, magR, quotient, remainder);
  if (negL != negR)
    quotient.negate();
  if (negL)
    remainder.negate();
}

void APInt::sdivrem(const APInt &lhs, int64_t rhs, APInt &quotient, int64_t &remainder) {
  APInt r;
  // The divisor is first brought to lhs's width, so bits beyond a narrow width are lost. The
  // remainder is smaller in magnitude than the divisor and therefore fits int64_t.
  sdivrem(lhs, APInt(lhs.bitWidth, uint64_t(rhs), true), quotient, r);
  remainder = r.getSExtValue();
}

APInt APInt::sdiv(const APInt &rhs) const {
  APInt q, r;
  sdivrem(*this, rhs, q, r);
  return q;
}

APInt APInt::sdiv(int64_t rhs) const {
  return sdiv(APInt(bitWidth, uint64_t(rhs), true));
}

APInt APInt::srem(const APInt &rhs) const {
  APInt q, r;
  sdivrem(*this, rhs, q, r);
  return r;
}

int64_t APInt::srem(int64_t rhs) const {
  return srem(APInt(bitWidth, uint64_t(rhs), true)).getSExtValue();
}

//===----------------------------------------------------------------------===//
// Overflow-reporting and saturating arithmetic
//===----------------------------------------------------------------------===//

APInt APInt::sadd_ov(const APInt &rhs, bool &overflow) const {
  // A sum can overflow only when both operands share a sign, and then the result's sign flips. In
  // 8 bits 100 + 50 wraps to -106.
  APInt res = *this + rhs;
  bool negA = isNegative();
  overflow = negA == rhs.isNegative() && res.isNegative() != negA;
  return res;
}

APInt APInt::uadd_ov(const APInt &rhs, bool &overflow) const {
  APInt res = *this + rhs;
  // A wrapped sum is smaller than either operand: in 8 bits 200 + 100 leaves 44, which is below
  // 100.
  overflow = res.ult(rhs);
  return res;
}

APInt APInt::ssub_ov(const APInt &rhs, bool &overflow) const {
  APInt res = *this - rhs;
  bool negA = isNegative();
  // Subtraction can overflow only when the signs differ, and the result then has the wrong sign
  // relative to the left operand: in 8 bits -100 - 50 wraps to 106.
  overflow = negA != rhs.isNegative() && res.isNegative() != negA;
  return res;
}

APInt APInt::usub_ov(const APInt &rhs, bool &overflow) const {
  APInt res = *this - rhs;
  overflow = ult(rhs);
  return res;
}

APInt APInt::smul_ov(const APInt &rhs, bool &overflow) const {
  assert(bitWidth == rhs.bitWidth && "width mismatch");
  if (isSingleWord()) {
    // Width 0 leaves early because the limit below shifts by bitWidth - 1.
    if (bitWidth == 0) {
      overflow = false;
      return *this;
    }
    // Two 64-bit factors fit a 128-bit product exactly, so the range test sees the true value. For
    // 8 bits the limit is 128 and results from -128 to 127 pass.
    __int128 p = __int128(getSExtValue()) * rhs.getSExtValue();
    __int128 limit = __int128(1) << (bitWidth - 1);
    overflow = p < -limit || p >= limit;
    return APInt(bitWidth, uint64_t(p));
  }
  // Twice the width holds any product of two signed values, so checking whether it fits back in
  // bitWidth is exact. Both results are cut to the original width even on overflow.
  APInt full = sext(2 * bitWidth) * rhs.sext(2 * bitWidth);
  overflow = !full.isSignedIntN(bitWidth);
  return full.trunc(bitWidth);
}

APInt APInt::umul_ov(const APInt &rhs, bool &overflow) const {
  assert(bitWidth == rhs.bitWidth && "width mismatch");
  if (isSingleWord()) {
    DWord p = DWord(store.val) * rhs.store.val;
    // DWord is 128 bits, so the shift is valid even for a width of 64.
    overflow = (p >> bitWidth) != 0;
    return APInt(bitWidth, uint64_t(p));
  }
  APInt full = zext(2 * bitWidth) * rhs.zext(2 * bitWidth);
  overflow = full.getActiveBits() > bitWidth;
  return full.trunc(bitWidth);
}

APInt APInt::sdiv_ov(const APInt &rhs, bool &overflow) const {
  // The one signed quotient that does not fit is the minimum divided by -1, since its magnitude is
  // one above the maximum. A zero divisor still ends in sdiv's fatal error.
  overflow = bitWidth != 0 && isMinSignedValue() && rhs.isAllOnes();
  return sdiv(rhs);
}

APInt APInt::sshl_ov(unsigned amount, bool &overflow) const {
  // The sign bit itself must survive, hence >=. In 8 bits the value 1 has 7 sign bits: a shift by
  // 6 gives 64, while a shift by 7 would reach the sign bit. Zero does not overflow at any amount.
  overflow = !isZero() && (amount >= bitWidth || amount >= getNumSignBits());
  return shl(amount);
}

APInt APInt::sshl_ov(const APInt &amount, bool &overflow) const {
  // The amount is capped at bitWidth before narrowing, so a huge amount still counts as out of
  // range instead of wrapping to a small one.
  return sshl_ov(unsigned(amount.getLimitedValue(bitWidth)), overflow);
}

APInt APInt::ushl_ov(unsigned amount, bool &overflow) const {
  // Unsigned values may use the top bit, hence > here and >= in sshl_ov: in 8 bits, 1 shifted by 7
  // gives 128 without loss.
  overflow = !isZero() && (amount >= bitWidth || amount > countl_zero());
  return shl(amount);
}

APInt APInt::ushl_ov(const APInt &amount, bool &overflow) const {
  return ushl_ov(unsigned(amount.getLimitedValue(bitWidth)), overflow);
}

APInt APInt::sadd_sat(const APInt &rhs) const {
  bool ov;
  APInt res = sadd_ov(rhs, ov);
  if (!ov)
    return res;
  // Overflow implies that both operands have the same sign, so this value's sign tells which end
  // was passed.
  return isNegative() ? getSignedMinValue(bitWidth) : getSignedMaxValue(bitWidth);
}

APInt APInt::uadd_sat(const APInt &rhs) const {
  bool ov;
  APInt res = uadd_ov(rhs, ov);
  return ov ? getMaxValue(bitWidth) : res;
}

APInt APInt::ssub_sat(const APInt &rhs) const {
  bool ov;
  APInt res = ssub_ov(rhs, ov);
  if (!ov)
    return res;
  // On overflow the operands have opposite signs, so a negative left side went below the minimum
  // and a non-negative one above the maximum.
  return isNegative() ? getSignedMinValue(bitWidth) : getSignedMaxValue(bitWidth);
}

APInt APInt::usub_sat(const APInt &rhs) const {
  bool ov;
  APInt res = usub_ov(rhs, ov);
  // Unsigned subtraction can only run past the low end, so it clamps to zero.
  return ov ? getZero(bitWidth) : res;
}

APInt APInt::smul_sat(const APInt &rhs) const {
  bool ov;
  APInt res = smul_ov(rhs, ov);
  if (!ov)
    return res;
  // The true product is negative exactly when the signs differ, since an overflowing product has
  // no zero factor.
  return isNegative() != rhs.isNegative() ? getSignedMinValue(bitWidth)
                                          : getSignedMaxValue(bitWidth);
}

APInt APInt::umul_sat(const APInt &rhs) const {
  bool ov;
  APInt res = umul_ov(rhs, ov);
  return ov ? getMaxValue(bitWidth) : res;
}

//===----------------------------------------------------------------------===//
// Width changes
//===----------------------------------------------------------------------===//

APInt APInt::zext(unsigned numBits) const {
  assert(numBits >= bitWidth && "zext to a narrower width");
  // A target of at most 64 bits means the source is also one word, so store.val is the active
  // member.
  if (numBits <= wordBits)
    return APInt(numBits, store.val);
  APInt r(numBits, 0);
  std::copy(getRawData(), getRawData() + getNumWords(), r.store.words);
  return r;
}

APInt APInt::sext(unsigned numBits) const {
  assert(numBits >= bitWidth && "sext to a narrower width");
  if (numBits <= wordBits)
    return APInt(numBits, uint64_t(getSExtValue()), true);
  APInt r(numBits, 0);
  unsigned n = getNumWords();
  std::copy(getRawData(), getRawData() + n, r.store.words);
  // The copied top word has zeros above the old width. They are filled with ones first, then the
  // added words, and the last clear trims the new top word.
  if (isNegative()) {
    unsigned topBits = bitWidth % wordBits;
    if (topBits)
      r.store.words[n - 1] |= ~uint64_t(0) << topBits;
    for (unsigned i = n, e = r.getNumWords(); i < e; ++i)
      r.store.words[i] = ~uint64_t(0);
    r.clearUnusedBits();
  }
  return r;
}

APInt APInt::trunc(unsigned numBits) const {
  assert(numBits <= bitWidth && "trunc to a wider width");
  if (numBits <= wordBits)
    return APInt(numBits, getRawData()[0]);
  // Only the words the new width needs are passed on, and the constructor clears the spare bits of
  // the last one.
  return APInt(numBits, ArrayRef<uint64_t>(store.words, getNumWords(numBits)));
}

APInt APInt::truncUSat(unsigned numBits) const {
  if (isIntN(numBits))
    return trunc(numBits);
  return getMaxValue(numBits);
}

APInt APInt::truncSSat(unsigned numBits) const {
  if (isSignedIntN(numBits))
    return trunc(numBits);
  // Clamps to the end of the narrow range on the value's own side: 300 cut to 8 bits gives 127,
  // and -300 gives -128.
  return isNegative() ? getSignedMinValue(numBits) : getSignedMaxValue(numBits);
}

//===----------------------------------------------------------------------===//
// Other operations
//===----------------------------------------------------------------------===//

APInt APInt::byteSwap() const {
  assert(bitWidth % 8 == 0 && "byteSwap needs whole bytes");
  if (bitWidth == 0)
    return *this;
  // Swapping the full 64 bits leaves the wanted bytes at the top, so they are shifted down. For 16
  // bits, 0x1234 becomes 0x3412 in the top two bytes and then in the bottom two.
  if (isSingleWord())
    return APInt(bitWidth, __builtin_bswap64(store.val) >> (64 - bitWidth));
  APInt r(bitWidth, 0);
  // Only the bytes within the width are mirrored. Those above it in the top word stay zero from
  // r's construction.
  unsigned bytes = bitWidth / 8;
  const auto *src = reinterpret_cast<const unsigned char *>(store.words);
  auto *dst = reinterpret_cast<unsigned char *>(r.store.words);
  // Words are little-endian on every host we build for.
  for (unsigned i = 0; i < bytes; ++i)
    dst[i] = src[bytes - 1 - i];
  return r;
}

APInt APInt::reverseBits() const {
  APInt r(bitWidth, 0);
  for (unsigned i = 0; i < bitWidth; ++i)
    if ((*this)[i])
      r.setBit(bitWidth - 1 - i);
  return r;
}

APInt APIntOps::GreatestCommonDivisor(APInt a, APInt b) {
  // Euclid's method on unsigned values. For 12 and 18 the pairs run (12, 18), (18, 12), (12, 6),
  // (6, 0). A zero argument yields the other one, and two zeros yield zero. Both need the same
  // width, as urem asserts.
  while (!b.isZero()) {
    APInt t = a.urem(b);
    a = std::move(b);
    b = std::move(t);
  }
  return a;
}

//===----------------------------------------------------------------------===//
// Text and hashing
//===----------------------------------------------------------------------===//

void APInt::toString(SmallVectorImpl<char> &out, unsigned radix, bool isSigned,
                     bool formatAsCLiteral) const {
  if (radix < 2 || radix > 36)
    report_fatal_error("APInt radix must be between 2 and 36");
  // A copy is needed because the value may be negated. Negating the minimum gives the same bits,
  // which read correctly as a magnitude since the digits below are produced unsigned.
  APInt mag(*this);
  if (isSigned && isNegative()) {
    out.push_back('-');
    mag.negate();
  }
  if (formatAsCLiteral) {
    const char *prefix = radix == 2 ? "0b" : radix == 8 ? "0" : radix == 16 ? "0x" : "";
    // Octal zero is already "0"; do not write it twice.
    if (!(radix == 8 && mag.isZero()))
      for (const char *p = prefix; *p; ++p)
        out.push_back(*p);
  }
  // Zero is written here because the digit loops below stop as soon as nothing is left and would
  // write no digit.
  if (mag.isZero()) {
    out.push_back('0');
    return;
  }

  // Digits come out lowest first and are reversed at the end. Starting from here leaves the sign,
  // the prefix and the caller's earlier text untouched.
  size_t start = out.size();
  if (mag.isSingleWord()) {
    uint64_t v = mag.store.val;
    while (v) {
      out.push_back(digitChars[v % radix]);
      v /= radix;
    }
  } else if (std::has_single_bit(radix)) {
    // In a power-of-two radix each digit is a fixed group of bits, so no division is needed.
    // Stopping at the active bits avoids leading zeros, and take shortens the last group where it
    // would pass bitWidth.
    unsigned shift = std::countr_zero(radix);
    unsigned active = mag.getActiveBits();
    for (unsigned pos = 0; pos < active; pos += shift) {
      unsigned take = std::min(shift, bitWidth - pos);
      out.push_back(digitChars[mag.extractBitsAsZExtValue(take, pos)]);
    }
  } else {
    // Peel off as many digits per word division as fit in one word.
    unsigned chunkDigits = 0;
    uint64_t chunkScale = 1;
    // Finds the largest power of radix that fits a word; in radix 10 that is 10^19, or 19 digits
    // per division.
    while (chunkScale <= ~uint64_t(0) / radix) {
      chunkScale *= radix;
      ++chunkDigits;
    }
    unsigned n = mag.getNumWords();
    ScratchWords buf(n);
    Word *w = buf.get();
    std::copy(mag.store.words, mag.store.words + n, w);
    unsigned active = activeWords(w, n);
    while (active) {
      Word rem = divWordsBySingle(w, active, chunkScale, w);
      active = activeWords(w, active);
      // While higher words remain, a chunk must give its full number of digits, zeros included, or
      // inner zeros would be lost. The last chunk stops once rem is 0. For 2^64 the first round
      // writes 19 digits and the second just the 1.
      for (unsigned i = 0; i < chunkDigits && (active || rem); ++i) {
        out.push_back(digitChars[rem % radix]);
        rem /= radix;
      }
    }
  }
  std::reverse(out.begin() + start, out.end());
}

std::string APInt::toString(unsigned radix, bool isSigned) const {
  SmallVector<char, 48> buf;
  toString(buf, radix, isSigned);
  return std::string(buf.data(), buf.size());
}

void APInt::print(raw_ostream &os, bool isSigned) const {
  SmallVector<char, 48> buf;
  toString(buf, 10, isSigned);
  os << StringRef(buf.data(), buf.size());
}

raw_ostream &brenvo::operator<<(raw_ostream &os, const APInt &value) {
  // Prints in signed decimal, so an 8-bit value holding 255 appears as -1.
  value.print(os, true);
  return os;
}

hash_code brenvo::hash_value(const APInt &value) {
  const uint64_t *w = value.getRawData();
  // Values of equal width and content hash alike because the unused bits are zero. The width is
  // mixed in below so that, for example, 1 in 8 bits and 1 in 16 bits are told apart.
  size_t words = size_t(hash_combine_range(w, w + value.getNumWords()));
  return hash_combine(words, value.getBitWidth());
}

//===----------------------------------------------------------------------===//
// APSInt
//===----------------------------------------------------------------------===//

APSInt::APSInt(StringRef text) {
  // Parses at a width that is sure to be enough, then shrinks to the least width that holds the
  // value. 255 becomes 8 bits unsigned and -128 becomes 8 bits signed.
  unsigned bits = APInt::getSufficientBitsNeeded(text, 10);
  std::optional<APInt> parsed = APInt::fromString(bits, text, 10);
  if (!parsed)
    report_fatal_error("invalid integer text for APSInt");
  bool negative = !text.empty() && text[0] == '-';
  unsigned needed = negative ? parsed->getSignificantBits() : parsed->getActiveBits();
  // The width is kept at 1 or more, since zero has no active bits. The base assignment is named
  // explicitly because it sets just the number; the signedness flag is set next.
  APInt::operator=(parsed->trunc(std::max(needed, 1u)));
  unsignedFlag = !negative;
}

// Compares by mathematical value across widths and signedness. With 8 bits each, unsigned 255 and
// signed -1 share the pattern 0xFF; at 9 bits they become 0x0FF and 0x1FF, so 255 is rightly the
// greater.
int APSInt::compareValues(const APSInt &a, const APSInt &b) {
  if (a.getBitWidth() == b.getBitWidth() && a.isSigned() == b.isSigned())
    return a.isUnsigned() ? a.compare(b) : a.compareSigned(b);
  // One spare bit makes every unsigned value non-negative as signed.
  unsigned width = std::max(a.getBitWidth(), b.getBitWidth()) + 1;
  // Each side is widened according to its own signedness, which keeps its value; after that one
  // signed comparison settles the order.
  APInt wa = a.isSigned() ? a.sext(width) : a.zext(width);
  APInt wb = b.isSigned() ? b.sext(width) : b.zext(width);
  return wa.compareSigned(wb);
}

raw_ostream &brenvo::operator<<(raw_ostream &os, const APSInt &value) {
  value.print(os);
  return os;
}
