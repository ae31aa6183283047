#ifndef OZREL_IR_INTERFACESUPPORT_H
#define OZREL_IR_INTERFACESUPPORT_H

#include "ozrel/IR/TypeID.h"

#include <cstdlib>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

namespace ozrel {
namespace detail {

/// The interfaces one class implements: a vector of (interface id, concept)
/// sorted by id. A concept is a table of function pointers (a `Model<T>` of
/// the interface) owned by the map.
class InterfaceMap {
public:
  /// An empty map.
  InterfaceMap() = default;
  InterfaceMap(InterfaceMap &&other) noexcept : entries(std::move(other.entries)) {
    other.entries.clear();
  }
  InterfaceMap &operator=(InterfaceMap &&other) noexcept {
    if (this != &other) {
      release();
      entries = std::move(other.entries);
      other.entries.clear();
    }
    return *this;
  }
  InterfaceMap(const InterfaceMap &) = delete;
  InterfaceMap &operator=(const InterfaceMap &) = delete;
  /// Frees the owned concepts.
  ~InterfaceMap() { release(); }

  /// Builds the map of class ConcreteT from its trait list: every trait that
  /// is an interface's `Trait` (it names `ModelT` and `InterfaceT`) adds its
  /// model; other traits add nothing.
  template <typename... TraitsOfConcrete>
  static InterfaceMap get() {
    InterfaceMap map;
    (map.addIfInterface<TraitsOfConcrete>(), ...);
    return map;
  }

  /// The concept registered for interface `id`, or null. Inline, since every interface cast
  /// asks it: maps are short, and a linear scan beats binary search below a dozen entries.
  void *lookup(TypeID id) const {
    if (entries.size() > kLinearScanLimit)
      return lookupSorted(id);
    for (const auto &entry : entries)
      if (entry.first == id)
        return entry.second;
    return nullptr;
  }
  /// The concept of interface T (whose `Concept` is the table type), or null.
  template <typename T>
  typename T::Concept *lookup() const {
    return static_cast<typename T::Concept *>(lookup(T::getInterfaceID()));
  }
  /// True when interface `id` is present.
  bool contains(TypeID id) const { return lookup(id) != nullptr; }

  /// Adds model ModelT for interface InterfaceT (replacing nothing if present).
  template <typename InterfaceT, typename ModelT>
  void insertModel() {
    static_assert(std::is_trivially_destructible_v<ModelT>,
                  "interface models hold only function pointers");
    void *mem = std::malloc(sizeof(ModelT));
    insert(InterfaceT::getInterfaceID(), new (mem) ModelT());
  }
  /// Adds an already allocated concept (malloc'ed) for `id`; the map owns it.
  /// A concept already present for `id` is kept and the new one freed.
  void insert(TypeID id, void *conceptImpl);

  /// The number of interfaces.
  size_t size() const { return entries.size(); }

private:
  template <typename TraitT>
  void addIfInterface() {
    if constexpr (requires {
                    typename TraitT::ModelT;
                    typename TraitT::InterfaceT;
                  })
      insertModel<typename TraitT::InterfaceT, typename TraitT::ModelT>();
  }
  void release();
  /// Binary search, for maps longer than kLinearScanLimit.
  void *lookupSorted(TypeID id) const;

  static constexpr size_t kLinearScanLimit = 8;
  std::vector<std::pair<TypeID, void *>> entries;
};

/// The common base of interface handles: a value of kind ValueT (Type,
/// Attribute, an op handle...) plus the concept of ConcreteType found for
/// it. `Traits` provides `Concept` and `template <typename T> Model`;
/// BaseType is the handle the interface derives from; ConcreteType provides
/// `static Concept *getInterfaceFor(ValueT)`.
template <typename ConcreteType, typename ValueT, typename Traits, typename BaseType>
class Interface : public BaseType {
public:
  /// The table of function pointers of this interface.
  using Concept = typename Traits::Concept;
  /// The implementation of the table for class T.
  template <typename T>
  using Model = typename Traits::template Model<T>;
  /// This class, for derived interfaces' constructors.
  using InterfaceBase = Interface;

  /// Wraps `value`, which must implement the interface (or be null).
  Interface(ValueT value = ValueT())
      : BaseType(value), conceptImpl(value ? ConcreteType::getInterfaceFor(value) : nullptr) {}
  /// The null interface handle.
  Interface(std::nullptr_t) : BaseType(ValueT()), conceptImpl(nullptr) {}

  /// The identity of the interface.
  static TypeID getInterfaceID() { return TypeID::get<ConcreteType>(); }

  /// True when `value` implements the interface.
  static bool classof(ValueT value) {
    return value && ConcreteType::getInterfaceFor(value) != nullptr;
  }

protected:
  /// The concept found for the wrapped value.
  Concept *getConcept() const { return conceptImpl; }

private:
  Concept *conceptImpl;
};

} // namespace detail
} // namespace ozrel

#endif // OZREL_IR_INTERFACESUPPORT_H
