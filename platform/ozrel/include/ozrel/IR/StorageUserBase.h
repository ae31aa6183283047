#ifndef OZREL_IR_STORAGEUSERBASE_H
#define OZREL_IR_STORAGEUSERBASE_H

#include "ozrel/IR/InterfaceSupport.h"
#include "ozrel/IR/StorageUniquer.h"

namespace ozrel {

class Dialect;
class InFlightDiagnostic;
class OZRELContext;

namespace detail {

/// What the context knows about one registered type or attribute class: its
/// dialect, identity, interfaces and traits. AbstractType and
/// AbstractAttribute are this description for their kind of storage.
class AbstractStorageClass {
public:
  /// The test of a trait's presence, by trait identity.
  using HasTraitFn = bool (*)(TypeID);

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
  InterfaceMap &getMutableInterfaceMap() { return interfaceMap; }

  AbstractStorageClass(AbstractStorageClass &&) = default;

protected:
  /// The description of class T registered by `dialect`.
  template <typename T>
  AbstractStorageClass(Dialect &dialect, T *)
      : dialect(&dialect), interfaceMap(T::getInterfaceMap()), hasTraitFn(&T::hasTrait),
        typeID(T::getTypeID()), name(nameOf<T>()) {}

private:
  template <typename T>
  static StringRef nameOf() {
    if constexpr (requires { T::name; })
      return StringRef(T::name);
    else
      return StringRef();
  }

  Dialect *dialect;
  InterfaceMap interfaceMap;
  HasTraitFn hasTraitFn;
  TypeID typeID;
  StringRef name;
};

/// The base of storage classes whose instances point to the description of
/// their class (AbstractT).
template <typename AbstractT>
class StorageWithClass : public StorageUniquer::BaseStorage {
public:
  /// Set once by the uniquer right after construction.
  void initialize(const AbstractT &info) { abstractClass = &info; }

protected:
  StorageWithClass() = default;
  /// The description of the storage's class.
  const AbstractT &getAbstractClass() const { return *abstractClass; }

private:
  const AbstractT *abstractClass = nullptr;
};

/// Interns storage of handle kind HandleT (Type or Attribute) in the uniquer
/// `getUniquer` gives, attaching the class description AbstractT; a kind's
/// uniquer derives from this.
template <typename HandleTy, typename AbstractT, StorageUniquer &(*getUniquer)(OZRELContext *),
          AbstractT &(*getMutableAbstract)(TypeID, OZRELContext *)>
struct StorageClassUniquer {
  /// The root handle of the kind.
  using HandleT = HandleTy;

  /// The unique T made from `args` in `ctx`.
  template <typename T, typename... Args>
  static T get(OZRELContext *ctx, Args &&...args) {
    using Storage = typename T::ImplType;
    const TypeID id = T::getTypeID();
    auto init = [ctx, id](Storage *storage) { storage->initialize(AbstractT::lookup(id, ctx)); };
    Storage *storage = getUniquer(ctx).template get<Storage>(function_ref<void(Storage *)>(init),
                                                             id, std::forward<Args>(args)...);
    return T(HandleT(storage));
  }

  /// Adds interface model Model to class ConcreteT's description in `ctx`.
  template <typename ConcreteT, typename Model>
  static void attachModel(OZRELContext &ctx) {
    getMutableAbstract(ConcreteT::getTypeID(), &ctx)
        .getMutableInterfaceMap()
        .template insertModel<typename Model::InterfaceT, Model>();
  }
};

/// The common base of concrete type and attribute classes: ConcreteT's
/// handle over storage StorageT, derived from BaseT (Type, Attribute or an
/// intermediate handle), with trait and interface list Traits. UniquerT
/// (TypeUniquer or AttributeUniquer) knows how to intern the storage and
/// names the root handle as `HandleT`.
template <typename ConcreteT, typename BaseT, typename StorageT, typename UniquerT,
          template <typename> class... Traits>
class StorageUserBase : public BaseT, public Traits<ConcreteT>... {
public:
  using BaseT::BaseT;
  /// This class, for `using Base::Base;` in the concrete class.
  using Base = StorageUserBase;
  /// The storage class of the concrete class.
  using ImplType = StorageT;
  /// The root handle (Type or Attribute).
  using HandleT = typename UniquerT::HandleT;

  /// A null handle.
  StorageUserBase() = default;
  /// Wraps any root handle without checking its kind (casts check first).
  StorageUserBase(HandleT handle) : BaseT(handle) {}

  /// The identity of the concrete class.
  static TypeID getTypeID() { return TypeID::get<ConcreteT>(); }

  /// True when `value` is of the concrete class.
  static bool classof(HandleT value) {
    return value && value.getTypeID() == TypeID::get<ConcreteT>();
  }

  /// True when trait template `id` is in the class's trait list.
  static bool hasTrait(TypeID id) {
    (void)id;
    return ((id == TypeID::get<Traits>()) || ... || false);
  }

  /// The interfaces of the class, built once when its dialect registers it.
  static InterfaceMap getInterfaceMap() {
    return InterfaceMap::template get<Traits<ConcreteT>...>();
  }

  /// Attaches interface models after registration (external models); each
  /// model is `Iface::ExternalModel<Model, ConcreteT>`-like: it names
  /// `InterfaceT` and derives from the interface's Concept.
  template <typename... Models>
  static void attachInterface(OZRELContext &ctx) {
    (UniquerT::template attachModel<ConcreteT, Models>(ctx), ...);
  }

  /// Interns the instance made from `args` in `ctx`.
  template <typename... Args>
  static ConcreteT get(OZRELContext *ctx, Args &&...args) {
    return UniquerT::template get<ConcreteT>(ctx, std::forward<Args>(args)...);
  }

  /// Like get, but first calls `ConcreteT::verify(emitError, args...)`; a
  /// failure gives a null handle.
  template <typename... Args>
  static ConcreteT getChecked(function_ref<InFlightDiagnostic()> emitError, OZRELContext *ctx,
                              Args... args) {
    if (failed(ConcreteT::verify(emitError, args...)))
      return ConcreteT();
    return UniquerT::template get<ConcreteT>(ctx, args...);
  }

  /// The default parameter check: everything is valid.
  template <typename... Args>
  static LogicalResult verify(function_ref<InFlightDiagnostic()>, const Args &...) {
    return success();
  }
  /// The check of the generated definitions; forwards to verify.
  template <typename... Args>
  static LogicalResult verifyInvariants(function_ref<InFlightDiagnostic()> emitError,
                                        const Args &...args) {
    return ConcreteT::verify(emitError, args...);
  }

  /// The storage, typed.
  ImplType *getImpl() const {
    return static_cast<ImplType *>(const_cast<typename HandleT::ImplType *>(HandleT::getImpl()));
  }
};

} // namespace detail
} // namespace ozrel

#endif // OZREL_IR_STORAGEUSERBASE_H
