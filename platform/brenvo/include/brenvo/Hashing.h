#ifndef BRENVO_HASHING_H
#define BRENVO_HASHING_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <iterator>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>

namespace brenvo {

class StringRef;
template <typename T>
class ArrayRef;

/// A hash value; a distinct type so that hashes are combined on purpose, not by accident.
class hash_code {
public:
  /// An uninitialised hash code is zero.
  hash_code() = default;
  /// Wraps an already mixed value.
  hash_code(size_t value) : value_(value) {}

  /// Hash codes go straight into hashed containers.
  operator size_t() const { return value_; }

  friend bool operator==(hash_code a, hash_code b) { return a.value_ == b.value_; }
  friend bool operator!=(hash_code a, hash_code b) { return a.value_ != b.value_; }

private:
  size_t value_ = 0;
};

namespace hashing_detail {

/// Spreads every input bit over the whole word so that close keys land far apart.
inline uint64_t mix(uint64_t x) {
  x ^= x >> 33;
  x *= 0xff51afd7ed558ccdULL;
  x ^= x >> 33;
  x *= 0xc4ceb9fe1a85ec53ULL;
  x ^= x >> 33;
  return x;
}

/// Folds one more hash into a running seed; the order of the inputs matters.
inline uint64_t combine(uint64_t seed, uint64_t h) {
  return mix(seed ^ (h + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2)));
}

/// The starting point of every combination.
inline constexpr uint64_t kSeed = 0x2545f4914f6cdd1dULL;

} // namespace hashing_detail

/// A hash code is its own hash, so combined hashes can be combined again.
inline hash_code hash_value(hash_code code) {
  return code;
}

/// Integers and enumerations hash by value.
template <typename T>
std::enable_if_t<std::is_integral_v<T> || std::is_enum_v<T>, hash_code> hash_value(T value) {
  return hash_code(static_cast<size_t>(
      hashing_detail::mix(static_cast<uint64_t>(value) + hashing_detail::kSeed)));
}

/// Pointers hash by address.
template <typename T>
hash_code hash_value(const T *ptr) {
  return hash_code(static_cast<size_t>(
      hashing_detail::mix(static_cast<uint64_t>(reinterpret_cast<uintptr_t>(ptr)) ^ 0x51ed27ULL)));
}

/// Strings hash by content.
hash_code hash_value(StringRef s);
/// Strings hash by content, the same as their StringRef view.
hash_code hash_value(const std::string &s);
/// A C string hashes by content, never by address.
hash_code hash_value(const char *s);

template <typename A, typename B>
hash_code hash_value(const std::pair<A, B> &p);
template <typename... Ts>
hash_code hash_value(const std::tuple<Ts...> &t);

namespace hashing_detail {
inline uint64_t combineAll(uint64_t seed) {
  return seed;
}
template <typename T, typename... Rest>
uint64_t combineAll(uint64_t seed, const T &first, const Rest &...rest) {
  return combineAll(combine(seed, static_cast<size_t>(hash_value(first))), rest...);
}
} // namespace hashing_detail

/// Hashes several values into one code, in order; each must have a hash_value.
template <typename... Ts>
hash_code hash_combine(const Ts &...values) {
  return hash_code(
      static_cast<size_t>(hashing_detail::combineAll(hashing_detail::kSeed, values...)));
}

/// Hashes the elements of [first, last) in order.
template <typename It>
hash_code hash_combine_range(It first, It last) {
  uint64_t seed = hashing_detail::kSeed;
  uint64_t count = 0;
  for (; first != last; ++first, ++count)
    seed = hashing_detail::combine(seed, static_cast<size_t>(hash_value(*first)));
  // The length goes in last so that a range and its prefix differ.
  return hash_code(static_cast<size_t>(hashing_detail::combine(seed, count)));
}

template <typename A, typename B>
hash_code hash_value(const std::pair<A, B> &p) {
  return hash_combine(p.first, p.second);
}

template <typename... Ts>
hash_code hash_value(const std::tuple<Ts...> &t) {
  return std::apply([](const auto &...xs) { return hash_combine(xs...); }, t);
}

/// The 64-bit XXH3 hash of raw bytes.
uint64_t xxh3_64bits(ArrayRef<uint8_t> data);
/// The 64-bit XXH3 hash of the bytes of a string.
uint64_t xxh3_64bits(StringRef data);

} // namespace brenvo

namespace std {
/// Lets hash codes key standard hashed containers directly.
template <>
struct hash<brenvo::hash_code> {
  size_t operator()(brenvo::hash_code code) const { return static_cast<size_t>(code); }
};
} // namespace std

#endif // BRENVO_HASHING_H
