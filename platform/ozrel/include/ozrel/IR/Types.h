#ifndef OZREL_IR_TYPES_H
#define OZREL_IR_TYPES_H

#include "ozrel/IR/TypeSupport.h"

#include <functional>

namespace ozrel {

class Dialect;
class OZRELContext;

/// A type: a pointer-sized handle to immutable, uniqued storage owned by a
/// context. Two types are equal exactly when they are the same storage.
class Type {
public:
  /// The storage base of all types.
  using ImplType = TypeStorage;

  /// The base of concrete type classes: `class FooType : public
  /// Type::TypeBase<FooType, Type, FooTypeStorage, SomeInterface::Trait>`.
  template <typename ConcreteType, typename BaseType, typename StorageType,
            template <typename T> class... Traits>
  using TypeBase =
      detail::StorageUserBase<ConcreteType, BaseType, StorageType, detail::TypeUniquer, Traits...>;

  /// The null type.
  constexpr Type() = default;
  /// Wraps storage (the uniquer and the casts use this).
  Type(const ImplType *impl) : impl(const_cast<ImplType *>(impl)) {}

  /// True unless null.
  explicit operator bool() const { return impl != nullptr; }
  /// True when null.
  bool operator!() const { return impl == nullptr; }
  /// Identity comparison.
  friend bool operator==(Type a, Type b) { return a.impl == b.impl; }
  /// Identity comparison.
  friend bool operator!=(Type a, Type b) { return a.impl != b.impl; }

  /// The context that owns the type.
  OZRELContext *getContext() const;
  /// The identity of the type's class.
  TypeID getTypeID() const { return impl->getAbstractType().getTypeID(); }
  /// The dialect that registered the type's class.
  Dialect &getDialect() const { return impl->getAbstractType().getDialect(); }
  /// The description of the type's class.
  const AbstractType &getAbstractType() const { return impl->getAbstractType(); }
  /// The storage.
  ImplType *getImpl() const { return impl; }

  /// True when the type's class carries trait template Trait.
  template <template <typename> class Trait>
  bool hasTrait() const {
    return getAbstractType().hasTrait<Trait>();
  }

  /// Kind queries of the builtin types.
  bool isIndex() const;
  /// True for bf16.
  bool isBF16() const;
  /// True for f16.
  bool isF16() const;
  /// True for f32.
  bool isF32() const;
  /// True for f64.
  bool isF64() const;
  /// True for f8E4M3FN.
  bool isFloat8E4M3FN() const;
  /// True for f8E5M2.
  bool isFloat8E5M2() const;
  /// True for f8E8M0FNU.
  bool isFloat8E8M0FNU() const;
  /// True for f6E2M3FN.
  bool isFloat6E2M3FN() const;
  /// True for f6E3M2FN.
  bool isFloat6E3M2FN() const;
  /// True for f4E2M1FN.
  bool isFloat4E2M1FN() const;

  /// True for an integer type of any width and signedness.
  bool isInteger() const;
  /// True for an integer type of `width` bits, any signedness.
  bool isInteger(unsigned width) const;
  /// True for a signless integer type.
  bool isSignlessInteger() const;
  /// True for a signless integer type of `width` bits.
  bool isSignlessInteger(unsigned width) const;
  /// True for a signed (si) integer type.
  bool isSignedInteger() const;
  /// True for a signed integer type of `width` bits.
  bool isSignedInteger(unsigned width) const;
  /// True for an unsigned (ui) integer type.
  bool isUnsignedInteger() const;
  /// True for an unsigned integer type of `width` bits.
  bool isUnsignedInteger(unsigned width) const;
  /// True for a signless integer or index.
  bool isSignlessIntOrIndex() const;
  /// True for a signless integer, index or float.
  bool isSignlessIntOrIndexOrFloat() const;
  /// True for a signless integer or float.
  bool isSignlessIntOrFloat() const;
  /// True for an integer or index.
  bool isIntOrIndex() const;
  /// True for an integer or float.
  bool isIntOrFloat() const;
  /// True for an integer, index or float.
  bool isIntOrIndexOrFloat() const;
  /// The width of an integer or float type; a fatal error for other types.
  unsigned getIntOrFloatBitWidth() const;

  /// Writes the type's text (defined by the printer).
  void print(raw_ostream &os) const;
  /// Writes the type's text and a newline to the error stream.
  void dump() const;

  /// The storage pointer, for maps and bytecode.
  const void *getAsOpaquePointer() const { return impl; }
  /// Rebuilds a type from getAsOpaquePointer().
  static Type getFromOpaquePointer(const void *ptr) {
    return Type(static_cast<const ImplType *>(ptr));
  }

protected:
  ImplType *impl = nullptr;
};

/// Writes the type's text.
inline raw_ostream &operator<<(raw_ostream &os, Type type) {
  type.print(os);
  return os;
}

/// Hash of a type (its identity).
inline hash_code hash_value(Type type) {
  return brenvo::hash_value(type.getAsOpaquePointer());
}

namespace TypeTrait {
/// The base of type traits: CRTP access to the concrete type.
template <typename ConcreteType, template <typename> class TraitType>
class TraitBase {
protected:
  /// The type the trait is part of.
  ConcreteType getInstance() const { return *static_cast<const ConcreteType *>(this); }
};
} // namespace TypeTrait

/// The base of type interfaces. `Traits` gives `Concept` (a struct of
/// function pointers taking the Type first) and `Model<T>` (derived from
/// Concept, filling the pointers for class T). A class implements the
/// interface by listing `Iface::Trait` among its TypeBase traits.
template <typename ConcreteType, typename Traits>
class TypeInterface : public detail::Interface<ConcreteType, Type, Traits, Type> {
public:
  /// This class, for derived interfaces.
  using Base = TypeInterface;
  /// The generic interface base.
  using InterfaceBase = detail::Interface<ConcreteType, Type, Traits, Type>;
  using InterfaceBase::InterfaceBase;

  /// Attaches the interface to a class through its trait list.
  template <typename ConcreteT>
  struct Trait : public TypeTrait::TraitBase<ConcreteT, Trait> {
    /// The model the class gets.
    using ModelT = typename Traits::template Model<ConcreteT>;
    /// The interface the model is for.
    using InterfaceT = ConcreteType;
  };

  /// The concept of the interface for `type`'s class, or null.
  static typename Traits::Concept *getInterfaceFor(Type type) {
    return type.getAbstractType().template getInterface<ConcreteType>();
  }
};

} // namespace ozrel

namespace std {
/// Lets types key standard unordered containers.
template <>
struct hash<ozrel::Type> {
  size_t operator()(ozrel::Type type) const {
    return std::hash<const void *>()(type.getAsOpaquePointer());
  }
};
} // namespace std

#endif // OZREL_IR_TYPES_H
