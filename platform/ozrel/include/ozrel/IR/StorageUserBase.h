#ifndef OZREL_IR_STORAGEUSERBASE_H
#define OZREL_IR_STORAGEUSERBASE_H

#include "ozrel/IR/InterfaceSupport.h"
#include "ozrel/IR/StorageUniquer.h"

namespace ozrel {

class InFlightDiagnostic;
class OZRELContext;

namespace detail {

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
