#ifndef BRENVO_OPENHASHMAP_H
#define BRENVO_OPENHASHMAP_H

#include "brenvo/Hashing.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <utility>
#include <vector>

namespace brenvo {

/// How OpenHashMap treats a key type: two reserved keys that mark empty and
/// erased slots, a hash and an equality. Specialise it for new key types.
template <typename K, typename Enable = void>
struct OpenHashMapInfo;

/// Pointers: the reserved keys are two addresses no object has, so that null
/// stays an ordinary key.
template <typename T>
struct OpenHashMapInfo<T *> {
  static T *emptyKey() { return reinterpret_cast<T *>(~uintptr_t(0) << 12); }
  static T *erasedKey() { return reinterpret_cast<T *>(~uintptr_t(1) << 12); }
  static size_t hash(const T *key) {
    // Objects sit at strides of their size: fold the high bits down so that
    // masking to a table size uses every slot.
    uint64_t x = reinterpret_cast<uintptr_t>(key);
    x ^= x >> 33;
    x *= 0xff51afd7ed558ccdULL;
    x ^= x >> 33;
    return static_cast<size_t>(x);
  }
  static bool isEqual(const T *a, const T *b) { return a == b; }
};

/// Strings viewed in place (the map does not own the text): the reserved
/// keys are empty views into two private marks.
template <>
struct OpenHashMapInfo<std::string_view> {
  static std::string_view emptyKey() { return {marks(), 0}; }
  static std::string_view erasedKey() { return {marks() + 1, 0}; }
  static size_t hash(std::string_view key) {
    uint64_t h = 14695981039346656037ull;
    for (char c : key)
      h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    // Spread the bits so that masking to a table size keeps keys apart.
    return static_cast<size_t>(hashing_detail::mix(h));
  }
  static bool isEqual(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
      return false;
    if (!a.empty())
      return std::memcmp(a.data(), b.data(), a.size()) == 0;
    // Among empty views only the marks are told apart.
    bool aMark = a.data() == marks() || a.data() == marks() + 1;
    bool bMark = b.data() == marks() || b.data() == marks() + 1;
    return aMark || bMark ? a.data() == b.data() : true;
  }

private:
  static const char *marks() {
    static const char storage[2] = {};
    return storage;
  }
};

/// A hash map with open addressing and linear probing in one flat array:
/// built for many small keys (pointers, views) mapped to small values
/// (indices, numbers) on hot paths. Erasing leaves a marker that later
/// insertions reuse. Any insertion may move every value, so no pointer or
/// reference into the map is kept across one. The two reserved keys of
/// `Info` are not valid keys.
template <typename K, typename V, typename Info = OpenHashMapInfo<K>>
class OpenHashMap {
  struct Slot {
    K key;
    V value;
  };

public:
  OpenHashMap() = default;

  size_t size() const { return live; }
  bool empty() const { return live == 0; }

  /// The value of `key`, or null.
  V *find(const K &key) {
    if (slots.empty())
      return nullptr;
    size_t mask = slots.size() - 1;
    for (size_t i = Info::hash(key) & mask;; i = (i + 1) & mask) {
      Slot &slot = slots[i];
      if (Info::isEqual(slot.key, key))
        return &slot.value;
      if (Info::isEqual(slot.key, Info::emptyKey()))
        return nullptr;
    }
  }
  const V *find(const K &key) const { return const_cast<OpenHashMap *>(this)->find(key); }
  bool contains(const K &key) const { return find(key) != nullptr; }

  /// Adds `key` with `value` unless present. Returns its value and whether
  /// it was added.
  std::pair<V *, bool> insert(const K &key, V value) {
    auto [slot, added] = findOrAdd(key);
    if (added)
      slot->value = std::move(value);
    return {&slot->value, added};
  }
  /// The value of `key`, value-initialised when new.
  V &operator[](const K &key) { return findOrAdd(key).first->value; }

  /// Forgets `key`; true when it was present.
  bool erase(const K &key) {
    V *value = find(key);
    if (!value)
      return false;
    Slot *slot = reinterpret_cast<Slot *>(reinterpret_cast<char *>(value) - offsetof(Slot, value));
    slot->key = Info::erasedKey();
    slot->value = V();
    --live;
    ++erased;
    return true;
  }

  /// Forgets everything, keeping the room.
  void clear() {
    for (Slot &slot : slots)
      slot = {Info::emptyKey(), V()};
    live = erased = 0;
  }

  /// Room for `n` keys without growing.
  void reserve(size_t n) {
    size_t capacity = capacityFor(n);
    if (capacity > slots.size())
      rehash(capacity);
  }

private:
  // Keys and markers take at most three quarters of the slots, so probes stay
  // short and every search meets an empty slot.
  static size_t capacityFor(size_t n) {
    size_t capacity = 16;
    while (capacity * 3 < n * 4 + 4)
      capacity *= 2;
    return capacity;
  }

  std::pair<Slot *, bool> findOrAdd(const K &key) {
    if ((live + erased + 1) * 4 > slots.size() * 3)
      // Double when keys fill half the slots; otherwise markers make up the
      // load, and cleaning them up in place is enough.
      rehash(slots.empty() ? 16 : (live + 1) * 2 > slots.size() ? slots.size() * 2 : slots.size());
    size_t mask = slots.size() - 1;
    Slot *reuse = nullptr;
    for (size_t i = Info::hash(key) & mask;; i = (i + 1) & mask) {
      Slot &slot = slots[i];
      if (Info::isEqual(slot.key, key))
        return {&slot, false};
      if (Info::isEqual(slot.key, Info::emptyKey())) {
        if (reuse)
          --erased;
        else
          reuse = &slot;
        reuse->key = key;
        reuse->value = V();
        ++live;
        return {reuse, true};
      }
      if (!reuse && Info::isEqual(slot.key, Info::erasedKey()))
        reuse = &slot;
    }
  }

  void rehash(size_t capacity) {
    std::vector<Slot> old = std::move(slots);
    slots.assign(capacity, Slot{Info::emptyKey(), V()});
    size_t mask = capacity - 1;
    for (Slot &slot : old) {
      if (Info::isEqual(slot.key, Info::emptyKey()) || Info::isEqual(slot.key, Info::erasedKey()))
        continue;
      size_t i = Info::hash(slot.key) & mask;
      while (!Info::isEqual(slots[i].key, Info::emptyKey()))
        i = (i + 1) & mask;
      slots[i] = std::move(slot);
    }
    erased = 0;
  }

  std::vector<Slot> slots;
  size_t live = 0;
  size_t erased = 0;
};

} // namespace brenvo

#endif // BRENVO_OPENHASHMAP_H
