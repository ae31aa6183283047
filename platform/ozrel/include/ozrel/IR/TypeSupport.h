#ifndef OZREL_IR_TYPESUPPORT_H
#define OZREL_IR_TYPESUPPORT_H

#include "ozrel/IR/StorageUserBase.h"

namespace ozrel {

class Dialect;
class OZRELContext;
class Type;

/// What the context knows about one registered type class. Every type
/// storage points to one.
class AbstractType : public detail::AbstractStorageClass {
public:
  /// The description of type class T registered by `dialect`.
  template <typename T>
  static AbstractType get(Dialect &dialect) {
    return AbstractType(dialect, static_cast<T *>(nullptr));
  }

  /// The description registered for `typeID`; a fatal error when the class
  /// was never registered by a loaded dialect.
  static const AbstractType &lookup(TypeID typeID, OZRELContext *context);
  /// The description registered for `typeID`, or null.
  static const AbstractType *lookupOrNull(TypeID typeID, OZRELContext *context);

private:
  using AbstractStorageClass::AbstractStorageClass;
};

/// The base of every type storage class; a storage without parameters is a
/// plain TypeStorage (one instance per class and context).
class TypeStorage : public detail::StorageWithClass<AbstractType> {
public:
  /// Made by the uniquer; derived classes add their parameters.
  TypeStorage() = default;

  /// The description of the type's class.
  const AbstractType &getAbstractType() const { return getAbstractClass(); }
};

namespace detail {

/// The type uniquer of `ctx` (avoids needing the context's definition here).
StorageUniquer &getTypeUniquer(OZRELContext *ctx);
/// Looks up the mutable description of T for attaching models.
AbstractType &getMutableAbstractType(TypeID typeID, OZRELContext *ctx);

/// Interns type storage and attaches its class description.
struct TypeUniquer
    : StorageClassUniquer<Type, AbstractType, &getTypeUniquer, &getMutableAbstractType> {};

} // namespace detail
} // namespace ozrel

#endif // OZREL_IR_TYPESUPPORT_H
