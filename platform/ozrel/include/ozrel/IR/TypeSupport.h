#ifndef OZREL_IR_TYPESUPPORT_H
#define OZREL_IR_TYPESUPPORT_H

#include "ozrel/IR/StorageUserBase.h"

namespace ozrel {

class Dialect;
class OZRELContext;
class Type;

/// What the context knows about one registered type class: its dialect,
/// identity, interfaces and traits. Every type storage points to one.
class AbstractType {
public:
  /// The test of a trait's presence, by trait identity.
  using HasTraitFn = bool (*)(TypeID);

  /// The description of type class T registered by `dialect`.
  template <typename T>
  static AbstractType get(Dialect &dialect) {
    return AbstractType(dialect, T::getInterfaceMap(), &T::hasTrait, T::getTypeID(), nameOf<T>());
  }

  /// The description registered for `typeID`; a fatal error when the class
  /// was never registered by a loaded dialect.
  static const AbstractType &lookup(TypeID typeID, OZRELContext *context);
  /// The description registered for `typeID`, or null.
  static const AbstractType *lookupOrNull(TypeID typeID, OZRELContext *context);

  /// The dialect that registered the class.
  Dialect &getDialect() const { return *dialect; }
  /// The class's identity.
  TypeID getTypeID() const { return typeID; }
  /// The class's registered name ("dialect.mnemonic") when it declares one, else empty.
  StringRef getName() const { return name; }

  /// True when the class implements interface `interfaceID`.
  bool hasInterface(TypeID interfaceID) const { return interfaceMap.contains(interfaceID); }
  /// The concept of interface I for this class, or null.
  template <typename I>
  typename I::Concept *getInterface() const {
    return interfaceMap.lookup<I>();
  }
  /// True when the class carries the trait of identity `traitID`.
  bool hasTrait(TypeID traitID) const { return hasTraitFn(traitID); }
  /// True when the class carries trait template Trait.
  template <template <typename> class Trait>
  bool hasTrait() const {
    return hasTraitFn(TypeID::get<Trait>());
  }

  /// The interface table, for attaching external models at load time.
  detail::InterfaceMap &getMutableInterfaceMap() { return interfaceMap; }

  AbstractType(AbstractType &&) = default;

private:
  AbstractType(Dialect &dialect, detail::InterfaceMap &&interfaceMap, HasTraitFn hasTraitFn,
               TypeID typeID, StringRef name)
      : dialect(&dialect), interfaceMap(std::move(interfaceMap)), hasTraitFn(hasTraitFn),
        typeID(typeID), name(name) {}

  template <typename T>
  static StringRef nameOf() {
    if constexpr (requires { T::name; })
      return StringRef(T::name);
    else
      return StringRef();
  }

  Dialect *dialect;
  detail::InterfaceMap interfaceMap;
  HasTraitFn hasTraitFn;
  TypeID typeID;
  StringRef name;
};

/// The base of every type storage class; a storage without parameters is a
/// plain TypeStorage (one instance per class and context).
class TypeStorage : public StorageUniquer::BaseStorage {
public:
  /// Made by the uniquer; derived classes add their parameters.
  TypeStorage() = default;

  /// The description of the type's class.
  const AbstractType &getAbstractType() const { return *abstractType; }

  /// Set once by the uniquer right after construction.
  void initialize(const AbstractType &type) { abstractType = &type; }

private:
  const AbstractType *abstractType = nullptr;
};

namespace detail {

/// The type uniquer of `ctx` (avoids needing the context's definition here).
StorageUniquer &getTypeUniquer(OZRELContext *ctx);
/// Looks up the mutable description of T for attaching models.
AbstractType &getMutableAbstractType(TypeID typeID, OZRELContext *ctx);

/// Interns type storage and attaches its class description.
struct TypeUniquer {
  /// The root handle of types.
  using HandleT = Type;

  /// The unique T made from `args` in `ctx`.
  template <typename T, typename... Args>
  static T get(OZRELContext *ctx, Args &&...args) {
    using Storage = typename T::ImplType;
    const TypeID id = T::getTypeID();
    auto init = [ctx, id](Storage *storage) { storage->initialize(AbstractType::lookup(id, ctx)); };
    Storage *storage = getTypeUniquer(ctx).template get<Storage>(
        function_ref<void(Storage *)>(init), id, std::forward<Args>(args)...);
    return T(HandleT(storage));
  }

  /// Adds interface model Model to class ConcreteT's description in `ctx`.
  template <typename ConcreteT, typename Model>
  static void attachModel(OZRELContext &ctx) {
    getMutableAbstractType(ConcreteT::getTypeID(), &ctx)
        .getMutableInterfaceMap()
        .template insertModel<typename Model::InterfaceT, Model>();
  }
};

} // namespace detail
} // namespace ozrel

#endif // OZREL_IR_TYPESUPPORT_H
