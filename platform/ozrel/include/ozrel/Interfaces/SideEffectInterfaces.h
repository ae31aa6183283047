#ifndef OZREL_INTERFACES_SIDEEFFECTINTERFACES_H
#define OZREL_INTERFACES_SIDEEFFECTINTERFACES_H

// What an operation does besides computing its results (memory effects) and
// whether it may run where it was not written (speculation). Passes use the
// answers to erase dead operations and to move operations around.

#include "brenvo/SmallVector.h"
#include "brenvo/StringRef.h"
#include "ozrel/IR/Attributes.h"
#include "ozrel/IR/BuiltinAttributes.h"
#include "ozrel/IR/OpDefinition.h"
#include "ozrel/IR/TypeID.h"
#include "ozrel/IR/Value.h"

#include <optional>

namespace ozrel {

namespace SideEffects {

/// The kind of an effect (read, write...); one object per kind, compared by
/// address.
class Effect {
public:
  /// The identity of the effect kind.
  TypeID getEffectID() const { return id; }

  /// Base of concrete effect kinds: `struct Read : Effect::Base<Read, MemEffect>`.
  template <typename DerivedEffect, typename BaseEffect = Effect>
  class Base : public BaseEffect {
  public:
    /// This class, for derived classes.
    using BaseT = Base;
    /// The one object of the kind.
    static DerivedEffect *get() {
      static DerivedEffect instance;
      return &instance;
    }
    /// The identity of the kind.
    static TypeID getEffectID() { return TypeID::get<DerivedEffect>(); }
    /// True when `effect` is of this kind.
    static bool classof(const Effect *effect) { return effect->getEffectID() == getEffectID(); }

  protected:
    Base() : BaseEffect(getEffectID()) {}
  };

protected:
  explicit Effect(TypeID id) : id(id) {}

private:
  TypeID id;
};

/// What an effect acts on (memory in general, a stack, a file...); one object
/// per resource kind.
class Resource {
public:
  virtual ~Resource() = default;
  /// The identity of the resource kind.
  TypeID getResourceID() const { return id; }
  /// A name for printing.
  virtual brenvo::StringRef getName() const = 0;

  /// Base of concrete resources.
  template <typename DerivedResource, typename BaseResource = Resource>
  class Base : public BaseResource {
  public:
    /// This class, for derived classes.
    using BaseT = Base;
    /// The one object of the resource.
    static DerivedResource *get() {
      static DerivedResource instance;
      return &instance;
    }
    /// The identity of the resource.
    static TypeID getResourceID() { return TypeID::get<DerivedResource>(); }
    /// True when `resource` is this one.
    static bool classof(const Resource *resource) {
      return resource->getResourceID() == getResourceID();
    }

  protected:
    Base() : BaseResource(getResourceID()) {}
  };

protected:
  explicit Resource(TypeID id) : id(id) {}

private:
  TypeID id;
};

/// The resource of effects that name no other.
struct DefaultResource : public Resource::Base<DefaultResource> {
  /// "<Default>".
  brenvo::StringRef getName() const override { return "<Default>"; }
};

/// The stack memory of the nearest automatic allocation scope.
struct AutomaticAllocationScopeResource : public Resource::Base<AutomaticAllocationScopeResource> {
  /// "AutomaticAllocationScope".
  brenvo::StringRef getName() const override { return "AutomaticAllocationScope"; }
};

/// One effect of one operation: its kind, the resource, and optionally the
/// value or symbol it acts on and when it happens.
template <typename EffectT>
class EffectInstance {
public:
  /// An effect on `resource` as a whole.
  EffectInstance(EffectT *effect, Resource *resource = DefaultResource::get())
      : effect(effect), resource(resource) {}
  /// An effect at stage `stage`, over the whole region when `effectOnFullRegion`.
  EffectInstance(EffectT *effect, int stage, bool effectOnFullRegion,
                 Resource *resource = DefaultResource::get())
      : effect(effect), resource(resource), stage(stage), effectOnFullRegion(effectOnFullRegion) {}
  /// An effect on `value`.
  EffectInstance(EffectT *effect, Value value, Resource *resource = DefaultResource::get())
      : effect(effect), resource(resource), value(value) {}
  /// An effect on `value` at a stage.
  EffectInstance(EffectT *effect, Value value, int stage, bool effectOnFullRegion,
                 Resource *resource = DefaultResource::get())
      : effect(effect), resource(resource), value(value), stage(stage),
        effectOnFullRegion(effectOnFullRegion) {}
  /// An effect on the symbol `symbol`.
  EffectInstance(EffectT *effect, SymbolRefAttr symbol, Resource *resource = DefaultResource::get())
      : effect(effect), resource(resource), symbol(symbol) {}
  /// An effect with extra parameters.
  EffectInstance(EffectT *effect, Attribute parameters, Resource *resource = DefaultResource::get())
      : effect(effect), resource(resource), parameters(parameters) {}

  /// The kind of effect.
  EffectT *getEffect() const { return effect; }
  /// The value acted on, or null.
  Value getValue() const { return value; }
  /// The symbol acted on, or null.
  SymbolRefAttr getSymbolRef() const { return symbol; }
  /// The extra parameters, or null.
  Attribute getParameters() const { return parameters; }
  /// The resource acted on.
  Resource *getResource() const { return resource; }
  /// When the effect happens relative to the operation's other effects.
  int getStage() const { return stage; }
  /// True when the effect covers the whole of the value's region.
  bool getEffectOnFullRegion() const { return effectOnFullRegion; }

private:
  EffectT *effect;
  Resource *resource;
  Value value;
  SymbolRefAttr symbol;
  Attribute parameters;
  int stage = 0;
  bool effectOnFullRegion = false;
};

} // namespace SideEffects

namespace MemoryEffects {

/// The base of the memory effect kinds.
class Effect : public SideEffects::Effect {
public:
  /// Base of the concrete memory effects.
  template <typename DerivedEffect>
  using Base = SideEffects::Effect::Base<DerivedEffect, Effect>;

  /// True for any memory effect.
  static bool classof(const SideEffects::Effect *effect);

protected:
  using SideEffects::Effect::Effect;
};

/// Memory is allocated.
struct Allocate : public Effect::Base<Allocate> {};
/// Memory is released.
struct Free : public Effect::Base<Free> {};
/// Memory is read.
struct Read : public Effect::Base<Read> {};
/// Memory is written.
struct Write : public Effect::Base<Write> {};

/// One memory effect of one operation.
using EffectInstance = SideEffects::EffectInstance<Effect>;

} // namespace MemoryEffects

namespace detail {
/// Concept and model of MemoryEffectOpInterface.
struct MemoryEffectOpInterfaceTraits {
  /// The class-independent table.
  struct Concept {
    /// Appends the memory effects of `op`.
    void (*getEffects)(Operation *op,
                       brenvo::SmallVectorImpl<MemoryEffects::EffectInstance> &effects);
  };
  /// The table filled from ConcreteOp's `getEffects` (none when it has none).
  template <typename ConcreteOp>
  struct Model : Concept {
    Model() : Concept{&effectsOf} {}
    static void effectsOf(Operation *op,
                          brenvo::SmallVectorImpl<MemoryEffects::EffectInstance> &effects) {
      if constexpr (requires(ConcreteOp concrete) { concrete.getEffects(effects); })
        ConcreteOp(op).getEffects(effects);
      else {
        (void)op;
        (void)effects;
      }
    }
  };
};
} // namespace detail

/// Operations that state their memory effects.
class MemoryEffectOpInterface
    : public OpInterface<MemoryEffectOpInterface, detail::MemoryEffectOpInterfaceTraits> {
public:
  using OpInterface<MemoryEffectOpInterface, detail::MemoryEffectOpInterfaceTraits>::OpInterface;

  /// Appends the operation's memory effects.
  void getEffects(brenvo::SmallVectorImpl<MemoryEffects::EffectInstance> &effects) const {
    getImpl()->getEffects(getOperation(), effects);
  }
  /// Appends the effects of kind EffectTy on `value`.
  template <typename EffectTy>
  void getEffectsOnValue(Value value,
                         brenvo::SmallVectorImpl<MemoryEffects::EffectInstance> &effects) const {
    brenvo::SmallVector<MemoryEffects::EffectInstance, 4> all;
    getEffects(all);
    for (const MemoryEffects::EffectInstance &effect : all)
      if (effect.getValue() == value && brenvo::isa<EffectTy>(effect.getEffect()))
        effects.push_back(effect);
  }
  /// True when the operation has no memory effect at all.
  bool hasNoEffect() const {
    brenvo::SmallVector<MemoryEffects::EffectInstance, 4> effects;
    getEffects(effects);
    return effects.empty();
  }
  /// True when some effect is of one of the kinds Effects.
  template <typename... Effects>
  bool hasEffect() const {
    brenvo::SmallVector<MemoryEffects::EffectInstance, 4> effects;
    getEffects(effects);
    for (const MemoryEffects::EffectInstance &effect : effects)
      if (brenvo::isa<Effects...>(effect.getEffect()))
        return true;
    return false;
  }
  /// True when there are effects and all are of the kinds Effects.
  template <typename... Effects>
  bool onlyHasEffect() const {
    brenvo::SmallVector<MemoryEffects::EffectInstance, 4> effects;
    getEffects(effects);
    for (const MemoryEffects::EffectInstance &effect : effects)
      if (!brenvo::isa<Effects...>(effect.getEffect()))
        return false;
    return !effects.empty();
  }
  /// True when `op` implements the interface and has no memory effect.
  static bool hasNoEffect(Operation *op) {
    MemoryEffectOpInterface iface(op);
    return iface && iface.hasNoEffect();
  }
};

/// Whether an operation may run speculatively (where its result may not be used).
namespace Speculation {
/// The answers of a speculation query.
enum Speculatability {
  /// Running it speculatively could fault or have effects.
  NotSpeculatable,
  /// Running it speculatively is always safe.
  Speculatable,
  /// Safe when every operation in its regions is.
  RecursivelySpeculatable,
};
} // namespace Speculation

namespace OpTrait {
/// The operation is speculatable when the operations in its regions are.
template <typename ConcreteType>
class RecursivelySpeculatableImplTrait
    : public TraitBase<ConcreteType, RecursivelySpeculatableImplTrait> {};
} // namespace OpTrait

namespace detail {
/// Concept and model of ConditionallySpeculatable.
struct ConditionallySpeculatableTraits {
  /// The class-independent table.
  struct Concept {
    /// The speculatability of `op`.
    Speculation::Speculatability (*getSpeculatability)(Operation *op);
  };
  /// The table filled from ConcreteOp: its own getSpeculatability, else the
  /// answer of its always-speculatable or recursively-speculatable trait,
  /// else not speculatable.
  template <typename ConcreteOp>
  struct Model : Concept {
    Model() : Concept{&speculatabilityOf} {}
    static Speculation::Speculatability speculatabilityOf(Operation *op) {
      if constexpr (requires(ConcreteOp concrete) {
                      {
                        concrete.getSpeculatability()
                        } -> std::convertible_to<Speculation::Speculatability>;
                    }) {
        return ConcreteOp(op).getSpeculatability();
      } else {
        (void)op;
        if constexpr (ConcreteOp::template hasTrait<OpTrait::AlwaysSpeculatableImplTrait>())
          return Speculation::Speculatable;
        else if constexpr (ConcreteOp::template hasTrait<
                               OpTrait::RecursivelySpeculatableImplTrait>())
          return Speculation::RecursivelySpeculatable;
        else
          return Speculation::NotSpeculatable;
      }
    }
  };
};
} // namespace detail

/// Operations that answer whether they may be executed speculatively.
class ConditionallySpeculatable
    : public OpInterface<ConditionallySpeculatable, detail::ConditionallySpeculatableTraits> {
public:
  using OpInterface<ConditionallySpeculatable,
                    detail::ConditionallySpeculatableTraits>::OpInterface;

  /// The operation's speculatability.
  Speculation::Speculatability getSpeculatability() const {
    return getImpl()->getSpeculatability(getOperation());
  }
};

/// True when `op` and everything it holds have no memory effect: it states
/// none through MemoryEffectOpInterface, and (with HasRecursiveMemoryEffects)
/// neither do the operations in its regions. Unknown effects count as effects.
bool isMemoryEffectFree(Operation *op);

/// The memory effects of `op` and, for HasRecursiveMemoryEffects, of the
/// operations in its regions; no value when some effect is unknown.
std::optional<brenvo::SmallVector<MemoryEffects::EffectInstance>>
getEffectsRecursively(Operation *op);

/// True when `op` could be erased if its results were unused: it is not a
/// terminator or a symbol, and its only effects are reads or allocations of
/// its own results (recursively through regions with HasRecursiveMemoryEffects).
bool wouldOpBeTriviallyDead(Operation *op);

/// True when `op` has no used results and wouldOpBeTriviallyDead(op).
bool isOpTriviallyDead(Operation *op);

/// True when `op` may be executed speculatively (recursively for
/// RecursivelySpeculatable answers).
bool isSpeculatable(Operation *op);

/// True when `op` is speculatable and free of memory effects.
bool isPure(Operation *op);

} // namespace ozrel

#endif // OZREL_INTERFACES_SIDEEFFECTINTERFACES_H
