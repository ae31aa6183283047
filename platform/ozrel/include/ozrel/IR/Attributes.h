#ifndef OZREL_IR_ATTRIBUTES_H
#define OZREL_IR_ATTRIBUTES_H

#include "ozrel/IR/AttributeSupport.h"
#include "ozrel/IR/Types.h"

#include <functional>

namespace ozrel {

class Dialect;
class OZRELContext;
class StringAttr;

/// An attribute: a pointer-sized handle to an immutable, uniqued constant
/// value owned by a context. Two attributes are equal exactly when they are
/// the same storage.
class Attribute {
public:
  /// The storage base of all attributes.
  using ImplType = AttributeStorage;

  /// The base of concrete attribute classes: `class FooAttr : public
  /// Attribute::AttrBase<FooAttr, Attribute, FooAttrStorage, SomeInterface::Trait>`.
  template <typename ConcreteType, typename BaseType, typename StorageType,
            template <typename T> class... Traits>
  using AttrBase = detail::StorageUserBase<ConcreteType, BaseType, StorageType,
                                           detail::AttributeUniquer, Traits...>;

  /// The null attribute.
  constexpr Attribute() = default;
  /// Wraps storage (the uniquer and the casts use this).
  Attribute(const ImplType *impl) : impl(const_cast<ImplType *>(impl)) {}

  /// True unless null.
  explicit operator bool() const { return impl != nullptr; }
  /// True when null.
  bool operator!() const { return impl == nullptr; }
  /// Identity comparison.
  friend bool operator==(Attribute a, Attribute b) { return a.impl == b.impl; }
  /// Identity comparison.
  friend bool operator!=(Attribute a, Attribute b) { return a.impl != b.impl; }

  /// The context that owns the attribute.
  OZRELContext *getContext() const;
  /// The identity of the attribute's class.
  TypeID getTypeID() const { return impl->getAbstractAttribute().getTypeID(); }
  /// The dialect that registered the attribute's class.
  Dialect &getDialect() const { return impl->getAbstractAttribute().getDialect(); }
  /// The description of the attribute's class.
  const AbstractAttribute &getAbstractAttribute() const { return impl->getAbstractAttribute(); }
  /// The storage.
  ImplType *getImpl() const { return impl; }

  /// True when the attribute's class carries trait template Trait.
  template <template <typename> class Trait>
  bool hasTrait() const {
    return getAbstractAttribute().hasTrait<Trait>();
  }

  /// Writes the attribute's text; with `elideType`, a typed attribute omits
  /// its `: type` suffix (defined by the printer).
  void print(raw_ostream &os, bool elideType = false) const;
  /// Writes the attribute's text and a newline to the error stream.
  void dump() const;

  /// The storage pointer, for maps and bytecode.
  const void *getAsOpaquePointer() const { return impl; }
  /// Rebuilds an attribute from getAsOpaquePointer().
  static Attribute getFromOpaquePointer(const void *ptr) {
    return Attribute(static_cast<const ImplType *>(ptr));
  }

protected:
  ImplType *impl = nullptr;
};

/// Writes the attribute's text.
inline raw_ostream &operator<<(raw_ostream &os, Attribute attr) {
  attr.print(os);
  return os;
}

/// Hash of an attribute (its identity).
inline hash_code hash_value(Attribute attr) {
  return brenvo::hash_value(attr.getAsOpaquePointer());
}

/// A (name, value) pair of an attribute dictionary; the name is a StringAttr.
/// Ordered by the name's text.
class NamedAttribute {
public:
  /// Pairs `name` (a non-null StringAttr) with `value`.
  NamedAttribute(StringAttr name, Attribute value);

  /// The name as an attribute.
  StringAttr getName() const;
  /// The name's text.
  StringRef getNameStr() const;
  /// The dialect prefix of the name ("tosa" of "tosa.x"), or empty.
  StringRef getNameDialect() const;
  /// The value.
  Attribute getValue() const { return value; }
  /// Renames the pair.
  void setName(StringAttr newName);
  /// Replaces the value.
  void setValue(Attribute newValue) { value = newValue; }

  /// Orders by name text.
  bool operator<(const NamedAttribute &rhs) const;
  /// Orders by name text against a bare name.
  bool operator<(StringRef rhs) const;
  /// Same name and value.
  bool operator==(const NamedAttribute &rhs) const {
    return name == rhs.name && value == rhs.value;
  }
  /// Different name or value.
  bool operator!=(const NamedAttribute &rhs) const { return !(*this == rhs); }

private:
  Attribute name;
  Attribute value;
};

/// Hash of a named attribute (name and value identities).
inline hash_code hash_value(const NamedAttribute &attr) {
  return hash_combine(attr.getNameStr(), attr.getValue().getAsOpaquePointer());
}

namespace AttributeTrait {
/// The base of attribute traits: CRTP access to the concrete attribute.
template <typename ConcreteType, template <typename> class TraitType>
class TraitBase {
protected:
  /// The attribute the trait is part of.
  ConcreteType getInstance() const { return *static_cast<const ConcreteType *>(this); }
};
} // namespace AttributeTrait

/// The base of attribute interfaces; used like TypeInterface.
template <typename ConcreteType, typename Traits>
class AttributeInterface : public detail::Interface<ConcreteType, Attribute, Traits, Attribute> {
public:
  /// This class, for derived interfaces.
  using Base = AttributeInterface;
  /// The generic interface base.
  using InterfaceBase = detail::Interface<ConcreteType, Attribute, Traits, Attribute>;
  using InterfaceBase::InterfaceBase;

  /// Attaches the interface to a class through its trait list.
  template <typename ConcreteT>
  struct Trait : public AttributeTrait::TraitBase<ConcreteT, Trait> {
    /// The model the class gets.
    using ModelT = typename Traits::template Model<ConcreteT>;
    /// The interface the model is for.
    using InterfaceT = ConcreteType;
  };

  /// The concept of the interface for `attr`'s class, or null.
  static typename Traits::Concept *getInterfaceFor(Attribute attr) {
    return attr.getAbstractAttribute().template getInterface<ConcreteType>();
  }
};

} // namespace ozrel

namespace std {
/// Lets attributes key standard unordered containers.
template <>
struct hash<ozrel::Attribute> {
  size_t operator()(ozrel::Attribute attr) const {
    return std::hash<const void *>()(attr.getAsOpaquePointer());
  }
};
} // namespace std

#endif // OZREL_IR_ATTRIBUTES_H
