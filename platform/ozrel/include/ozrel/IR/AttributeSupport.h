#ifndef OZREL_IR_ATTRIBUTESUPPORT_H
#define OZREL_IR_ATTRIBUTESUPPORT_H

#include "ozrel/IR/StorageUserBase.h"

namespace ozrel {

class Attribute;
class Dialect;
class OZRELContext;

/// What the context knows about one registered attribute class. Every
/// attribute storage points to one.
class AbstractAttribute : public detail::AbstractStorageClass {
public:
  /// The description of attribute class T registered by `dialect`.
  template <typename T>
  static AbstractAttribute get(Dialect &dialect) {
    return AbstractAttribute(dialect, static_cast<T *>(nullptr));
  }

  /// The description registered for `typeID`; a fatal error when the class
  /// was never registered by a loaded dialect.
  static const AbstractAttribute &lookup(TypeID typeID, OZRELContext *context);
  /// The description registered for `typeID`, or null.
  static const AbstractAttribute *lookupOrNull(TypeID typeID, OZRELContext *context);

private:
  using AbstractStorageClass::AbstractStorageClass;
};

/// The base of every attribute storage class; a storage without parameters
/// is a plain AttributeStorage (one instance per class and context).
class AttributeStorage : public detail::StorageWithClass<AbstractAttribute> {
public:
  /// Made by the uniquer; derived classes add their parameters.
  AttributeStorage() = default;

  /// The description of the attribute's class.
  const AbstractAttribute &getAbstractAttribute() const { return getAbstractClass(); }
};

namespace detail {

/// The attribute uniquer of `ctx` (avoids needing the context's definition here).
StorageUniquer &getAttributeUniquer(OZRELContext *ctx);
/// Looks up the mutable description of an attribute class for attaching models.
AbstractAttribute &getMutableAbstractAttribute(TypeID typeID, OZRELContext *ctx);

/// Interns attribute storage and attaches its class description.
struct AttributeUniquer : StorageClassUniquer<Attribute, AbstractAttribute, &getAttributeUniquer,
                                              &getMutableAbstractAttribute> {};

} // namespace detail
} // namespace ozrel

#endif // OZREL_IR_ATTRIBUTESUPPORT_H
