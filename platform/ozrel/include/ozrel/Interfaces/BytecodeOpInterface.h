#ifndef OZREL_INTERFACES_BYTECODEOPINTERFACE_H
#define OZREL_INTERFACES_BYTECODEOPINTERFACE_H

// How an operation class stores its properties record in bytecode. The
// reader has no operation yet when it reads properties, so reading goes
// through the operation name's model and fills an OperationState.

#include "brenvo/LogicalResult.h"
#include "ozrel/IR/OpDefinition.h"
#include "ozrel/IR/OperationSupport.h"

namespace ozrel {

class DialectBytecodeReader;
class DialectBytecodeWriter;

namespace detail {
/// Concept and model of BytecodeOpInterface.
struct BytecodeOpInterfaceTraits {
  /// The class-independent table.
  struct Concept {
    /// Reads a properties record into `state` (static on the class).
    brenvo::LogicalResult (*readProperties)(DialectBytecodeReader &reader, OperationState &state);
    /// Writes the properties record of `op`.
    void (*writeProperties)(Operation *op, DialectBytecodeWriter &writer);
  };

  /// The table filled from ConcreteOp's `readProperties` and `writeProperties`.
  template <typename ConcreteOp>
  struct Model : Concept {
    Model() : Concept{&read, &write} {}

    static brenvo::LogicalResult read(DialectBytecodeReader &reader, OperationState &state) {
      return ConcreteOp::readProperties(reader, state);
    }
    static void write(Operation *op, DialectBytecodeWriter &writer) {
      ConcreteOp(op).writeProperties(writer);
    }
  };
};
} // namespace detail

/// Operations whose properties have a binary encoding of their own.
class BytecodeOpInterface
    : public OpInterface<BytecodeOpInterface, detail::BytecodeOpInterfaceTraits> {
public:
  using OpInterface<BytecodeOpInterface, detail::BytecodeOpInterfaceTraits>::OpInterface;

  /// Writes the viewed operation's properties.
  void writeProperties(DialectBytecodeWriter &writer) const {
    getImpl()->writeProperties(getOperation(), writer);
  }
  /// Reads the properties of an operation of kind `name` into `state`; failure
  /// when the kind has no model of this interface.
  static brenvo::LogicalResult readProperties(OperationName name, DialectBytecodeReader &reader,
                                              OperationState &state) {
    Concept *impl = name.getInterface<BytecodeOpInterface>();
    if (!impl)
      return brenvo::failure();
    return impl->readProperties(reader, state);
  }
};

} // namespace ozrel

#endif // OZREL_INTERFACES_BYTECODEOPINTERFACE_H
