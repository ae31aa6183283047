#ifndef OZREL_IR_STORAGEUNIQUER_H
#define OZREL_IR_STORAGEUNIQUER_H

#include "ozrel/IR/TypeID.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <tuple>
#include <type_traits>
#include <utility>

namespace ozrel {

namespace detail {
struct StorageUniquerImpl;
struct StorageClassAccess;

/// Cheap hashing for storage keys: the uniquer mixes the final value well,
/// so the parts only need combining, not mixing each.
inline size_t combineKeyHash(size_t seed, size_t value) {
  return seed ^ (value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2));
}
/// A pointer part.
inline size_t toKeyHashPart(const void *ptr) {
  return reinterpret_cast<uintptr_t>(ptr);
}
/// An integral part.
template <typename T>
requires std::is_integral_v<T> || std::is_enum_v<T> size_t toKeyHashPart(T value) {
  return static_cast<size_t>(value);
}
/// Combines any number of integral or pointer parts.
template <typename... Parts>
size_t hashKeyParts(const Parts &...parts) {
  size_t seed = 0x2545f4914f6cdd1dULL;
  ((seed = combineKeyHash(seed, toKeyHashPart(parts))), ...);
  return seed;
}
/// The bytes of a contiguous key part (shapes, type lists, raw data).
size_t hashKeyBytes(const void *data, size_t size);
} // namespace detail

/// Interns immutable storage objects (the bodies of types and attributes):
/// one instance per distinct key, for the life of the owner. Lookups of an
/// existing key take a shared lock and allocate nothing; creation takes the
/// lock of one shard of the table, so threads rarely contend.
class StorageUniquer {
public:
  /// The base of every uniqued storage class.
  class BaseStorage {
  protected:
    BaseStorage() : uniquedClass() {}

    /// Storage that a table of its own interns, never a uniquer, may keep a
    /// word of its key in the place of the class it is not interned for.
    uint64_t getOwnKeyWord() const { return ownKeyWord; }
    /// Sets the word getOwnKeyWord() reads.
    void setOwnKeyWord(uint64_t word) { ownKeyWord = word; }

  private:
    friend class StorageUniquer;
    friend struct detail::StorageClassAccess;
    union {
      // The class the storage was interned for; set once by the uniquer, so
      // that the table tells storage of different classes apart.
      TypeID uniquedClass;
      uint64_t ownKeyWord;
    };
  };

  /// A bump allocator that storage classes use in their `construct` to copy
  /// their key's variable-length parts; memory lives as long as the uniquer.
  class StorageAllocator {
  public:
    /// Raw memory of `size` bytes aligned to `align`.
    void *allocate(size_t size, size_t align);

    /// Uninitialised memory for one T.
    template <typename T>
    T *allocate() {
      return static_cast<T *>(allocate(sizeof(T), alignof(T)));
    }

    /// Copies an array into the allocator; the empty array needs no memory.
    template <typename T>
    ArrayRef<T> copyInto(ArrayRef<T> elements) {
      static_assert(std::is_trivially_destructible_v<T>, "uniqued storage is never destroyed");
      if (elements.empty())
        return ArrayRef<T>();
      T *mem = static_cast<T *>(allocate(sizeof(T) * elements.size(), alignof(T)));
      std::uninitialized_copy(elements.begin(), elements.end(), mem);
      return ArrayRef<T>(mem, elements.size());
    }

    /// Copies a string (with a trailing NUL, not counted) into the allocator.
    StringRef copyInto(StringRef str) {
      char *mem = static_cast<char *>(allocate(str.size() + 1, 1));
      if (!str.empty())
        std::memcpy(mem, str.data(), str.size());
      mem[str.size()] = 0;
      return StringRef(mem, str.size());
    }

    /// Creates a StorageAllocator; only the uniquer does this.
    explicit StorageAllocator(void *arena) : arena(arena) {}

  private:
    void *arena;
  };

  /// Creates an empty uniquer.
  StorageUniquer();
  /// Releases every storage object at once.
  ~StorageUniquer();
  StorageUniquer(const StorageUniquer &) = delete;
  StorageUniquer &operator=(const StorageUniquer &) = delete;

  /// Returns the unique storage of class Storage for the key made from
  /// `args`, creating it (then calling `initFn` on it) when absent. Storage
  /// provides `KeyTy`, `bool operator==(const KeyTy&) const`, `static Storage
  /// *construct(StorageAllocator&, const KeyTy&)`, and optionally `static
  /// KeyTy getKey(Args...)` and `static hash_code hashKey(const KeyTy&)`. A
  /// storage class without `KeyTy` has one instance per `id`.
  template <typename Storage, typename... Args>
  Storage *get(function_ref<void(Storage *)> initFn, TypeID id, Args &&...args) {
    if constexpr (!HasKey<Storage>) {
      static_assert(sizeof...(Args) == 0, "a storage without key takes no arguments");
      auto ctorFn = [&](StorageAllocator &alloc) -> BaseStorage * {
        Storage *storage = new (alloc.allocate<Storage>()) Storage();
        if (initFn)
          initFn(storage);
        return storage;
      };
      return static_cast<Storage *>(getSingletonImpl(id, ctorFn));
    } else {
      using KeyTy = typename Storage::KeyTy;
      const KeyTy key = makeKey<Storage>(std::forward<Args>(args)...);
      size_t hash = finalizeHash(id, static_cast<size_t>(hashKeyOf<Storage>(key)));
      auto isEqual = [&key](const BaseStorage *existing) {
        return static_cast<const Storage &>(*existing) == key;
      };
      auto ctorFn = [&](StorageAllocator &alloc) -> BaseStorage * {
        Storage *storage = Storage::construct(alloc, key);
        if (initFn)
          initFn(storage);
        return storage;
      };
      return static_cast<Storage *>(getParametricImpl(id, hash, isEqual, ctorFn));
    }
  }

  /// The number of storage objects interned so far (for tests and statistics).
  size_t size() const;

private:
  template <typename Storage>
  static constexpr bool HasKey = requires {
    typename Storage::KeyTy;
  };

  template <typename Storage, typename... Args>
  static typename Storage::KeyTy makeKey(Args &&...args) {
    if constexpr (requires { Storage::getKey(std::forward<Args>(args)...); })
      return Storage::getKey(std::forward<Args>(args)...);
    else
      return typename Storage::KeyTy(std::forward<Args>(args)...);
  }

  template <typename Storage>
  static hash_code hashKeyOf(const typename Storage::KeyTy &key) {
    if constexpr (requires { Storage::hashKey(key); })
      return Storage::hashKey(key);
    else if constexpr (requires { hashTuple(key); })
      return hashTuple(key);
    else
      return hash_value(key);
  }

  template <typename... Ts>
  static hash_code hashTuple(const std::tuple<Ts...> &key) {
    return std::apply([](const auto &...parts) { return hash_combine(parts...); }, key);
  }

  /// Mixes the class identity into a key hash and spreads the bits.
  static size_t finalizeHash(TypeID id, size_t keyHash) {
    uint64_t x =
        keyHash ^ (reinterpret_cast<uintptr_t>(id.getAsOpaquePointer()) * 0x9e3779b97f4a7c15ULL);
    x ^= x >> 32;
    x *= 0xd6e8feb86659fd93ULL;
    x ^= x >> 32;
    return static_cast<size_t>(x);
  }

  BaseStorage *getParametricImpl(TypeID id, size_t hash,
                                 function_ref<bool(const BaseStorage *)> isEqual,
                                 function_ref<BaseStorage *(StorageAllocator &)> ctorFn);
  BaseStorage *getSingletonImpl(TypeID id, function_ref<BaseStorage *(StorageAllocator &)> ctorFn);

  std::unique_ptr<detail::StorageUniquerImpl> impl;
};

} // namespace ozrel

#endif // OZREL_IR_STORAGEUNIQUER_H
