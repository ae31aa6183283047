#ifndef OZREL_IR_DIALECTINTERFACE_H
#define OZREL_IR_DIALECTINTERFACE_H

#include "ozrel/IR/TypeID.h"

namespace ozrel {

class Dialect;
class OZRELContext;

namespace detail {
template <typename ConcreteType>
class DialectInterfaceBase;
} // namespace detail

/// The base of interfaces a dialect as a whole implements (inlining,
/// bytecode, ...). A dialect owns at most one instance of each interface.
class DialectInterface {
public:
  /// The base to derive a concrete dialect interface from:
  /// `class FooInterface : public DialectInterface::Base<FooInterface>`.
  template <typename ConcreteType>
  using Base = detail::DialectInterfaceBase<ConcreteType>;

  virtual ~DialectInterface();

  /// The dialect that owns the interface.
  Dialect *getDialect() const { return dialect; }
  /// The dialect's context.
  OZRELContext *getContext() const;
  /// The identity of the interface.
  TypeID getID() const { return interfaceID; }

protected:
  /// Records the owning dialect and the interface's identity.
  DialectInterface(Dialect *dialect, TypeID id) : dialect(dialect), interfaceID(id) {}

private:
  Dialect *dialect;
  TypeID interfaceID;
};

namespace detail {
/// Gives a concrete dialect interface its identity.
template <typename ConcreteType>
class DialectInterfaceBase : public DialectInterface {
public:
  /// This class, for derived constructors.
  using Base = DialectInterfaceBase;
  /// The identity of the interface.
  static TypeID getInterfaceID() { return TypeID::get<ConcreteType>(); }

  /// Attaches the interface to `dialect`.
  DialectInterfaceBase(Dialect *dialect) : DialectInterface(dialect, getInterfaceID()) {}
};
} // namespace detail

} // namespace ozrel

#endif // OZREL_IR_DIALECTINTERFACE_H
