#ifndef OZREL_IR_TYPEID_H
#define OZREL_IR_TYPEID_H

#include "ozrel/IR/BrenvoNames.h"

#include <cstddef>
#include <functional>

namespace ozrel {

class TypeID;

namespace detail {
/// Finds the identity of class T; specialised by OZREL_DECLARE_EXPLICIT_TYPE_ID
/// for classes whose identity one library defines and exports.
template <typename T>
struct TypeIDResolver;
} // namespace detail

/// A process-wide identity for a C++ class (or a class template of one
/// parameter, used for traits); the address of a per-class constant, so it
/// needs no registration and is ready before any thread starts.
class TypeID {
public:
  /// The null identity, equal to no class's.
  constexpr TypeID() = default;

  /// The identity of class T.
  template <typename T>
  static TypeID get() {
    return detail::TypeIDResolver<T>::resolveTypeID();
  }
  /// The identity of the class template `Trait` (one identity for all its instances).
  template <template <typename> class Trait>
  static TypeID get() {
    static const char marker = 0;
    return TypeID(&marker);
  }

  /// The opaque pointer behind the identity, for hashing and maps.
  const void *getAsOpaquePointer() const { return storage; }
  /// Rebuilds an identity from getAsOpaquePointer().
  static TypeID getFromOpaquePointer(const void *ptr) { return TypeID(ptr); }

  /// True unless this is the null identity.
  explicit operator bool() const { return storage != nullptr; }
  /// Identities are equal exactly when they name the same class.
  friend bool operator==(TypeID a, TypeID b) { return a.storage == b.storage; }
  /// Inequality of identities.
  friend bool operator!=(TypeID a, TypeID b) { return a.storage != b.storage; }
  /// An arbitrary but stable (within a process) order, for sorted tables.
  friend bool operator<(TypeID a, TypeID b) {
    return std::less<const void *>()(a.storage, b.storage);
  }

private:
  constexpr explicit TypeID(const void *ptr) : storage(ptr) {}
  const void *storage = nullptr;
};

namespace detail {
/// The default: the address of a per-class constant, merged across the
/// program by the linker.
template <typename T>
struct TypeIDResolver {
  static TypeID resolveTypeID() {
    static const char marker = 0;
    return TypeID::getFromOpaquePointer(&marker);
  }
};
} // namespace detail

/// Hash of an identity, for the support library's hashing.
inline hash_code hash_value(TypeID id) {
  return brenvo::hash_value(id.getAsOpaquePointer());
}

} // namespace ozrel

namespace std {
/// Lets TypeID key standard unordered containers.
template <>
struct hash<ozrel::TypeID> {
  size_t operator()(ozrel::TypeID id) const {
    return std::hash<const void *>()(id.getAsOpaquePointer());
  }
};
} // namespace std

/// Declares (at global scope) that the identity of CLASS is defined once, by
/// OZREL_DEFINE_EXPLICIT_TYPE_ID in one source file of its library, so that
/// every user of the library sees the same one.
#define OZREL_DECLARE_EXPLICIT_TYPE_ID(CLASS)                                                      \
  namespace ozrel {                                                                                \
  namespace detail {                                                                               \
  template <>                                                                                      \
  struct TypeIDResolver<CLASS> {                                                                   \
    static TypeID resolveTypeID() { return TypeID::getFromOpaquePointer(&marker); }                \
    static const char marker;                                                                      \
  };                                                                                               \
  }                                                                                                \
  }

/// Defines the identity declared by OZREL_DECLARE_EXPLICIT_TYPE_ID (at global scope).
#define OZREL_DEFINE_EXPLICIT_TYPE_ID(CLASS)                                                       \
  namespace ozrel {                                                                                \
  namespace detail {                                                                               \
  const char TypeIDResolver<CLASS>::marker = 0;                                                    \
  }                                                                                                \
  }

#endif // OZREL_IR_TYPEID_H
