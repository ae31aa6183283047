#ifndef BRENVO_STRINGREF_H
#define BRENVO_STRINGREF_H

#include "brenvo/Hashing.h"

#include <cassert>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

namespace brenvo {

template <typename T>
class SmallVectorImpl;

/// A borrowed view of characters; the owner must outlive it.
class StringRef {
public:
  using iterator = const char *;
  using const_iterator = const char *;
  using size_type = size_t;
  using value_type = char;

  /// Marks "no position" in searches and "to the end" in lengths.
  static constexpr size_t npos = ~size_t(0);

  /// The empty string.
  constexpr StringRef() = default;
  /// Views a NUL-terminated string; a null pointer is the empty string.
  constexpr StringRef(const char *str)
      : data_(str), size_(str ? std::char_traits<char>::length(str) : 0) {}
  /// Views `len` characters at `data`.
  constexpr StringRef(const char *data, size_t len) : data_(data), size_(len) {}
  /// Views the characters of a std::string.
  StringRef(const std::string &str) : data_(str.data()), size_(str.size()) {}
  /// Views the characters of a string_view.
  constexpr StringRef(std::string_view str) : data_(str.data()), size_(str.size()) {}
  StringRef(std::nullptr_t) = delete;

  /// The first character; may be null when empty.
  constexpr const char *data() const { return data_; }
  /// The number of characters.
  constexpr size_t size() const { return size_; }
  /// The number of characters.
  constexpr size_t length() const { return size_; }
  /// True when there are no characters.
  constexpr bool empty() const { return size_ == 0; }

  constexpr iterator begin() const { return data_; }
  constexpr iterator end() const { return data_ + size_; }

  /// The first character; the string must not be empty.
  char front() const {
    assert(!empty());
    return data_[0];
  }
  /// The last character; the string must not be empty.
  char back() const {
    assert(!empty());
    return data_[size_ - 1];
  }
  /// The character at `i`, which must be in range.
  constexpr char operator[](size_t i) const {
    assert(i < size_);
    return data_[i];
  }

  /// An owning copy.
  std::string str() const { return data_ ? std::string(data_, size_) : std::string(); }
  /// An owning copy, for explicit conversions.
  explicit operator std::string() const { return str(); }
  /// Standard code takes the same view.
  constexpr operator std::string_view() const { return std::string_view(data_, size_); }

  /// Exact equality.
  bool equals(StringRef rhs) const {
    return size_ == rhs.size_ && (size_ == 0 || std::memcmp(data_, rhs.data_, size_) == 0);
  }
  /// Equality ignoring ASCII case.
  bool equals_insensitive(StringRef rhs) const;
  /// Lexicographic comparison by unsigned byte: -1, 0 or 1.
  int compare(StringRef rhs) const {
    size_t n = size_ < rhs.size_ ? size_ : rhs.size_;
    if (n != 0) {
      int c = std::memcmp(data_, rhs.data_, n);
      if (c != 0)
        return c < 0 ? -1 : 1;
    }
    if (size_ == rhs.size_)
      return 0;
    return size_ < rhs.size_ ? -1 : 1;
  }
  /// Lexicographic comparison ignoring ASCII case: -1, 0 or 1.
  int compare_insensitive(StringRef rhs) const;

  /// True when the string begins with `prefix`.
  bool starts_with(StringRef prefix) const {
    return size_ >= prefix.size_ && StringRef(data_, prefix.size_).equals(prefix);
  }
  /// True when the string begins with `c`.
  bool starts_with(char c) const { return size_ != 0 && data_[0] == c; }
  /// True when the string ends with `suffix`.
  bool ends_with(StringRef suffix) const {
    return size_ >= suffix.size_ &&
           StringRef(data_ + size_ - suffix.size_, suffix.size_).equals(suffix);
  }
  /// True when the string ends with `c`.
  bool ends_with(char c) const { return size_ != 0 && data_[size_ - 1] == c; }
  /// Prefix test ignoring ASCII case.
  bool starts_with_insensitive(StringRef prefix) const;
  /// Suffix test ignoring ASCII case.
  bool ends_with_insensitive(StringRef suffix) const;

  /// The first position of `c` at or after `from`, or npos.
  size_t find(char c, size_t from = 0) const {
    if (from >= size_)
      return npos;
    const void *p = std::memchr(data_ + from, static_cast<unsigned char>(c), size_ - from);
    return p ? static_cast<size_t>(static_cast<const char *>(p) - data_) : npos;
  }
  /// The first position of `s` at or after `from`, or npos.
  size_t find(StringRef s, size_t from = 0) const;
  /// The last position of `c` before `from` (the whole string by default), or npos.
  size_t rfind(char c, size_t from = npos) const {
    size_t i = from < size_ ? from : size_;
    while (i != 0) {
      --i;
      if (data_[i] == c)
        return i;
    }
    return npos;
  }
  /// The last position of `s`, or npos.
  size_t rfind(StringRef s) const;
  /// The first position of a character in `chars`, at or after `from`.
  size_t find_first_of(StringRef chars, size_t from = 0) const;
  /// The first position of `c`, at or after `from`.
  size_t find_first_of(char c, size_t from = 0) const { return find(c, from); }
  /// The first position of a character not in `chars`, at or after `from`.
  size_t find_first_not_of(StringRef chars, size_t from = 0) const;
  /// The first position of a character other than `c`, at or after `from`.
  size_t find_first_not_of(char c, size_t from = 0) const;
  /// The last position of a character in `chars`, before `from`.
  size_t find_last_of(StringRef chars, size_t from = npos) const;
  /// The last position of `c`, before `from`.
  size_t find_last_of(char c, size_t from = npos) const { return rfind(c, from); }
  /// The last position of a character not in `chars`, before `from`.
  size_t find_last_not_of(StringRef chars, size_t from = npos) const;
  /// The last position of a character other than `c`, before `from`.
  size_t find_last_not_of(char c, size_t from = npos) const;
  /// The position of the first character satisfying `pred`, at or after `from`.
  template <typename Pred>
  size_t find_if(Pred pred, size_t from = 0) const {
    for (size_t i = from; i < size_; ++i)
      if (pred(data_[i]))
        return i;
    return npos;
  }

  /// True when `s` occurs anywhere.
  bool contains(StringRef s) const { return find(s) != npos; }
  /// True when `c` occurs anywhere.
  bool contains(char c) const { return find(c) != npos; }
  /// The number of occurrences of `c`.
  size_t count(char c) const {
    size_t n = 0;
    for (char x : *this)
      n += x == c;
    return n;
  }
  /// The number of non-overlapping occurrences of `s` (a non-empty needle).
  size_t count(StringRef s) const;

  /// The `n` characters from `start`; both clamp to the string.
  constexpr StringRef substr(size_t start, size_t n = npos) const {
    start = start < size_ ? start : size_;
    size_t rest = size_ - start;
    return StringRef(data_ + start, n < rest ? n : rest);
  }
  /// The characters in [start, end); both clamp to the string.
  constexpr StringRef slice(size_t start, size_t end) const {
    start = start < size_ ? start : size_;
    end = end < size_ ? end : size_;
    end = end < start ? start : end;
    return StringRef(data_ + start, end - start);
  }
  /// The string without its first `n` characters; `n` must not exceed the size.
  StringRef drop_front(size_t n = 1) const {
    assert(n <= size_ && "dropping more characters than exist");
    return substr(n);
  }
  /// The string without its last `n` characters; `n` must not exceed the size.
  StringRef drop_back(size_t n = 1) const {
    assert(n <= size_ && "dropping more characters than exist");
    return substr(0, size_ - n);
  }
  /// The first `n` characters, or the whole string when shorter.
  StringRef take_front(size_t n = 1) const { return substr(0, n); }
  /// The last `n` characters, or the whole string when shorter.
  StringRef take_back(size_t n = 1) const { return n >= size_ ? *this : substr(size_ - n); }
  /// The longest prefix whose characters satisfy `pred`.
  template <typename Pred>
  StringRef take_while(Pred pred) const {
    return substr(0, find_if([&](char c) { return !pred(c); }));
  }
  /// The rest after the longest prefix whose characters satisfy `pred`.
  template <typename Pred>
  StringRef drop_while(Pred pred) const {
    return substr(find_if([&](char c) { return !pred(c); }));
  }

  /// Removes `prefix` when present; says whether it was.
  bool consume_front(StringRef prefix) {
    if (!starts_with(prefix))
      return false;
    *this = drop_front(prefix.size());
    return true;
  }
  /// Removes `suffix` when present; says whether it was.
  bool consume_back(StringRef suffix) {
    if (!ends_with(suffix))
      return false;
    *this = drop_back(suffix.size());
    return true;
  }

  /// Drops leading characters found in `chars`.
  StringRef ltrim(StringRef chars = " \t\n\v\f\r") const {
    size_t i = find_first_not_of(chars);
    return i == npos ? substr(size_) : substr(i);
  }
  /// Drops trailing characters found in `chars`.
  StringRef rtrim(StringRef chars = " \t\n\v\f\r") const {
    size_t i = find_last_not_of(chars);
    return i == npos ? substr(0, 0) : substr(0, i + 1);
  }
  /// Drops leading and trailing characters found in `chars`.
  StringRef trim(StringRef chars = " \t\n\v\f\r") const { return ltrim(chars).rtrim(chars); }
  /// Drops leading and trailing copies of `c`.
  StringRef trim(char c) const { return trim(StringRef(&c, 1)); }

  /// Splits at the first `sep`: (before, after), or (whole, "") when absent.
  std::pair<StringRef, StringRef> split(char sep) const { return split(StringRef(&sep, 1)); }
  /// Splits at the first `sep`: (before, after), or (whole, "") when absent.
  std::pair<StringRef, StringRef> split(StringRef sep) const {
    size_t i = find(sep);
    if (i == npos)
      return {*this, StringRef()};
    return {substr(0, i), substr(i + sep.size())};
  }
  /// Splits at the last `sep`: (before, after), or (whole, "") when absent.
  std::pair<StringRef, StringRef> rsplit(char sep) const {
    size_t i = rfind(sep);
    if (i == npos)
      return {*this, StringRef()};
    return {substr(0, i), substr(i + 1)};
  }
  /// Appends the pieces between separators to `out`; at most `maxSplit` splits when >= 0.
  void split(SmallVectorImpl<StringRef> &out, char sep, int maxSplit = -1,
             bool keepEmpty = true) const;
  /// Appends the pieces between separators to `out`; at most `maxSplit` splits when >= 0.
  void split(SmallVectorImpl<StringRef> &out, StringRef sep, int maxSplit = -1,
             bool keepEmpty = true) const;

  /// An ASCII lower-case copy.
  std::string lower() const;
  /// An ASCII upper-case copy.
  std::string upper() const;

  /// Parses the whole string as an integer in `radix` (0 detects 0x, 0b, 0o and leading-0
  /// octal); returns true on error: empty, bad digit, trailing text or out of range for T.
  template <typename T>
  bool getAsInteger(unsigned radix, T &result) const {
    static_assert(std::is_integral_v<T>, "getAsInteger needs an integer type");
    if constexpr (std::is_signed_v<T>) {
      long long v;
      if (getAsSignedInteger(*this, radix, v) ||
          v < static_cast<long long>(std::numeric_limits<T>::min()) ||
          v > static_cast<long long>(std::numeric_limits<T>::max()))
        return true;
      result = static_cast<T>(v);
    } else {
      unsigned long long v;
      if (getAsUnsignedInteger(*this, radix, v) ||
          v > static_cast<unsigned long long>(std::numeric_limits<T>::max()))
        return true;
      result = static_cast<T>(v);
    }
    return false;
  }
  /// Parses an integer prefix in `radix` and drops it; returns true on error (nothing
  /// parsed or out of range), leaving the string unchanged.
  template <typename T>
  bool consumeInteger(unsigned radix, T &result) {
    static_assert(std::is_integral_v<T>, "consumeInteger needs an integer type");
    StringRef rest = *this;
    if constexpr (std::is_signed_v<T>) {
      long long v;
      if (consumeSignedInteger(rest, radix, v) ||
          v < static_cast<long long>(std::numeric_limits<T>::min()) ||
          v > static_cast<long long>(std::numeric_limits<T>::max()))
        return true;
      result = static_cast<T>(v);
    } else {
      unsigned long long v;
      if (consumeUnsignedInteger(rest, radix, v) ||
          v > static_cast<unsigned long long>(std::numeric_limits<T>::max()))
        return true;
      result = static_cast<T>(v);
    }
    *this = rest;
    return false;
  }
  /// Parses the whole string as a decimal floating-point number; returns true on error.
  /// With `allowInexact` false, a value that over- or underflows is an error.
  bool getAsDouble(double &result, bool allowInexact = true) const;

  /// Parsers behind getAsInteger; each returns true on error.
  static bool getAsUnsignedInteger(StringRef s, unsigned radix, unsigned long long &result);
  static bool getAsSignedInteger(StringRef s, unsigned radix, long long &result);
  static bool consumeUnsignedInteger(StringRef &s, unsigned radix, unsigned long long &result);
  static bool consumeSignedInteger(StringRef &s, unsigned radix, long long &result);

private:
  const char *data_ = nullptr;
  size_t size_ = 0;
};

/// A StringRef over a string literal, usable in constant expressions.
class StringLiteral : public StringRef {
public:
  /// Views a character array of a literal, without its terminating NUL.
  template <size_t N>
  constexpr StringLiteral(const char (&str)[N]) : StringRef(str, N - 1) {}
};

inline bool operator==(StringRef a, StringRef b) {
  return a.equals(b);
}
inline std::strong_ordering operator<=>(StringRef a, StringRef b) {
  int c = a.compare(b);
  return c < 0 ? std::strong_ordering::less
               : (c > 0 ? std::strong_ordering::greater : std::strong_ordering::equal);
}

/// Appends the characters of `s`.
inline std::string &operator+=(std::string &buffer, StringRef s) {
  return buffer.append(s.data(), s.size());
}
/// Concatenates into a new string.
inline std::string operator+(StringRef a, StringRef b) {
  std::string r;
  r.reserve(a.size() + b.size());
  r.append(a.data(), a.size());
  r.append(b.data(), b.size());
  return r;
}

} // namespace brenvo

namespace std {
/// Hashes by content, so StringRef can key std::unordered_map.
template <>
struct hash<brenvo::StringRef> {
  size_t operator()(brenvo::StringRef s) const {
    return static_cast<size_t>(brenvo::hash_value(s));
  }
};
/// Same hash as for StringRef.
template <>
struct hash<brenvo::StringLiteral> {
  size_t operator()(brenvo::StringRef s) const {
    return static_cast<size_t>(brenvo::hash_value(s));
  }
};
} // namespace std

#endif // BRENVO_STRINGREF_H
