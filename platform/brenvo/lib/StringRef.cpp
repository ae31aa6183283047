/*
 * Searches, splits, case-folds and parses numbers from a StringRef's characters, copying text only
 * to return a std::string or to give strtod a terminated string. Searches report a miss as npos,
 * whereas the number parsers return true on failure and then leave their outputs untouched. The
 * integer parsers are layered: the getAs forms call the consume forms and also demand that nothing
 * is left over, and the signed form strips the sign before handing the digits to the unsigned one.
 */
#include "brenvo/StringRef.h"

#include "brenvo/SmallVector.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace brenvo {

namespace {

char asciiLower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}
char asciiUpper(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// Both strings must have at least n characters. Bytes compare as unsigned, so those above 0x7f
// sort after ASCII.
int compareLowered(StringRef a, StringRef b, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    unsigned char x = static_cast<unsigned char>(asciiLower(a[i]));
    unsigned char y = static_cast<unsigned char>(asciiLower(b[i]));
    if (x != y)
      return x < y ? -1 : 1;
  }
  return 0;
}

/// The value of `c` as a digit in bases up to 36, or 99 when it is none.
unsigned digitValue(char c) {
  if (c >= '0' && c <= '9')
    return static_cast<unsigned>(c - '0');
  if (c >= 'a' && c <= 'z')
    return static_cast<unsigned>(c - 'a' + 10);
  if (c >= 'A' && c <= 'Z')
    return static_cast<unsigned>(c - 'A' + 10);
  return 99;
}

/// Picks the radix from a prefix when none is given, and consumes the prefix.
unsigned detectRadix(StringRef &s) {
  if (s.size() >= 2 && s[0] == '0') {
    char p = s[1];
    if (p == 'x' || p == 'X') {
      s = s.drop_front(2);
      return 16;
    }
    if (p == 'b' || p == 'B') {
      s = s.drop_front(2);
      return 2;
    }
    if (p == 'o' || p == 'O') {
      s = s.drop_front(2);
      return 8;
    }
    // A leading zero counts as an octal prefix only before an octal digit: "017" leaves "17" in
    // radix 8, which is 15, while "09" and a lone "0" stay decimal.
    if (digitValue(p) < 8) {
      s = s.drop_front(1);
      return 8;
    }
  }
  return 10;
}

bool inSet(StringRef chars, char c) {
  return chars.find(c) != StringRef::npos;
}

} // namespace

bool StringRef::equals_insensitive(StringRef rhs) const {
  return size_ == rhs.size_ && compareLowered(*this, rhs, size_) == 0;
}

int StringRef::compare_insensitive(StringRef rhs) const {
  size_t n = size_ < rhs.size_ ? size_ : rhs.size_;
  if (int c = compareLowered(*this, rhs, n))
    return c;
  if (size_ == rhs.size_)
    return 0;
  return size_ < rhs.size_ ? -1 : 1;
}

bool StringRef::starts_with_insensitive(StringRef prefix) const {
  return size_ >= prefix.size_ && compareLowered(*this, prefix, prefix.size_) == 0;
}

bool StringRef::ends_with_insensitive(StringRef suffix) const {
  return size_ >= suffix.size_ && take_back(suffix.size_).equals_insensitive(suffix);
}

size_t StringRef::find(StringRef s, size_t from) const {
  if (from > size_)
    return npos;
  // An empty needle matches right at `from`, even when that is the end of the string.
  if (s.empty())
    return from;
  return std::string_view(*this).find(std::string_view(s), from);
}

size_t StringRef::rfind(StringRef s) const {
  // Keeps the unsigned subtraction below from wrapping.
  if (s.size_ > size_)
    return npos;
  // Starts one past the last possible position and decrements before use, so the unsigned index
  // never goes below zero.
  for (size_t i = size_ - s.size_ + 1; i != 0;) {
    --i;
    if (substr(i, s.size_).equals(s))
      return i;
  }
  return npos;
}

size_t StringRef::find_first_of(StringRef chars, size_t from) const {
  for (size_t i = from; i < size_; ++i)
    if (inSet(chars, data_[i]))
      return i;
  return npos;
}

size_t StringRef::find_first_not_of(StringRef chars, size_t from) const {
  for (size_t i = from; i < size_; ++i)
    if (!inSet(chars, data_[i]))
      return i;
  return npos;
}

size_t StringRef::find_first_not_of(char c, size_t from) const {
  for (size_t i = from; i < size_; ++i)
    if (data_[i] != c)
      return i;
  return npos;
}

size_t StringRef::find_last_of(StringRef chars, size_t from) const {
  // `from` is exclusive: the first character tested is the one before it, and any value past the
  // end means the whole string.
  for (size_t i = from < size_ ? from : size_; i != 0;) {
    --i;
    if (inSet(chars, data_[i]))
      return i;
  }
  return npos;
}

size_t StringRef::find_last_not_of(StringRef chars, size_t from) const {
  for (size_t i = from < size_ ? from : size_; i != 0;) {
    --i;
    if (!inSet(chars, data_[i]))
      return i;
  }
  return npos;
}

size_t StringRef::find_last_not_of(char c, size_t from) const {
  for (size_t i = from < size_ ? from : size_; i != 0;) {
    --i;
    if (data_[i] != c)
      return i;
  }
  return npos;
}

size_t StringRef::count(StringRef s) const {
  // An empty needle would match at the same place forever, since the loop advances by its length.
  if (s.empty())
    return 0;
  size_t n = 0;
  // Matches do not overlap: "aa" is counted twice in "aaaa".
  for (size_t i = find(s); i != npos; i = find(s, i + s.size_))
    ++n;
  return n;
}

void StringRef::split(SmallVectorImpl<StringRef> &out, char sep, int maxSplit,
                      bool keepEmpty) const {
  split(out, StringRef(&sep, 1), maxSplit, keepEmpty);
}

void StringRef::split(SmallVectorImpl<StringRef> &out, StringRef sep, int maxSplit,
                      bool keepEmpty) const {
  StringRef rest = *this;
  // A negative maxSplit means no limit. With a limit of 1, "a,b,c" gives "a" and "b,c".
  for (int splits = 0; maxSplit < 0 || splits < maxSplit; ++splits) {
    size_t i = rest.find(sep);
    // An empty separator would never shorten `rest`, so the string stays in one piece.
    if (i == npos || sep.empty())
      break;
    // A dropped empty piece still uses up one of the allowed splits.
    if (keepEmpty || i != 0)
      out.push_back(rest.substr(0, i));
    rest = rest.substr(i + sep.size());
  }
  if (keepEmpty || !rest.empty())
    out.push_back(rest);
}

std::string StringRef::lower() const {
  std::string r(size_, '\0');
  for (size_t i = 0; i < size_; ++i)
    r[i] = asciiLower(data_[i]);
  return r;
}

std::string StringRef::upper() const {
  std::string r(size_, '\0');
  for (size_t i = 0; i < size_; ++i)
    r[i] = asciiUpper(data_[i]);
  return r;
}

bool StringRef::consumeUnsignedInteger(StringRef &s, unsigned radix, unsigned long long &result) {
  StringRef rest = s;
  if (radix == 0)
    radix = detectRadix(rest);
  if (radix < 2 || radix > 36)
    return true;
  unsigned long long value = 0;
  const unsigned long long max = std::numeric_limits<unsigned long long>::max();
  size_t i = 0;
  // Stops at the first character that is no digit in this radix; it stays in `s` for the caller.
  for (; i < rest.size(); ++i) {
    unsigned d = digitValue(rest[i]);
    if (d >= radix)
      break;
    // Tests for overflow before multiplying. In radix 10 with value 1844674407370955161, a next
    // digit of 5 gives exactly the maximum and passes, while a 6 lowers the quotient to
    // 1844674407370955160 and is refused.
    if (value > (max - d) / radix)
      return true;
    value = value * radix + d;
  }
  // At least one digit is required, so a bare "0x" fails, and `s` keeps its prefix because only
  // the copy was advanced.
  if (i == 0)
    return true;
  result = value;
  s = rest.substr(i);
  return false;
}

bool StringRef::consumeSignedInteger(StringRef &s, unsigned radix, long long &result) {
  StringRef rest = s;
  // The sign comes before any radix prefix, so "-0x10" with radix 0 is -16. A leading '+' is not
  // accepted.
  bool negative = rest.consume_front("-");
  unsigned long long magnitude;
  if (consumeUnsignedInteger(rest, radix, magnitude))
    return true;
  // The negative range reaches one further: a magnitude of 2^63 is allowed only with a minus sign.
  const unsigned long long limit =
      static_cast<unsigned long long>(std::numeric_limits<long long>::max()) + (negative ? 1 : 0);
  if (magnitude > limit)
    return true;
  // Negate in unsigned arithmetic so that the most negative value does not overflow.
  result = negative ? static_cast<long long>(0ULL - magnitude) : static_cast<long long>(magnitude);
  s = rest;
  return false;
}

bool StringRef::getAsUnsignedInteger(StringRef s, unsigned radix, unsigned long long &result) {
  unsigned long long value;
  // `s` is this function's own copy, so consuming it does not move the caller's string. Leftover
  // text, as in "12a", is a failure.
  if (consumeUnsignedInteger(s, radix, value) || !s.empty())
    return true;
  result = value;
  return false;
}

bool StringRef::getAsSignedInteger(StringRef s, unsigned radix, long long &result) {
  long long value;
  if (consumeSignedInteger(s, radix, value) || !s.empty())
    return true;
  result = value;
  return false;
}

bool StringRef::getAsDouble(double &result, bool allowInexact) const {
  // strtod would skip leading white space by itself, so it is refused here first.
  if (empty() || data_[0] == ' ' || data_[0] == '\t' || data_[0] == '\n' || data_[0] == '\r' ||
      data_[0] == '\v' || data_[0] == '\f')
    return true;
  std::string copy = str();
  char *end = nullptr;
  // strtod sets errno on a range error but does not clear it on success.
  errno = 0;
  double v = std::strtod(copy.c_str(), &end);
  // The whole string must be used up; an embedded NUL also ends the parse early and fails here.
  if (end != copy.c_str() + copy.size())
    return true;
  // ERANGE covers overflow and underflow; with allowInexact the infinity or tiny value strtod
  // returned is accepted.
  if (errno == ERANGE && !allowInexact)
    return true;
  result = v;
  return false;
}

} // namespace brenvo
