/*
 * Supplies the default behaviour of the bytecode hooks for a dialect that overrides none of them.
 * The reading hooks report an error naming the dialect and return null, which the bytecode reader
 * turns into a failed read. The writing hooks fail without a message, and upgrading succeeds
 * without touching the IR.
 */
#include "ozrel/Bytecode/BytecodeImplementation.h"

namespace ozrel {

Attribute BytecodeDialectInterface::readAttribute(DialectBytecodeReader &reader) const {
  reader.emitError() << "dialect '" << getDialect()->getNamespace()
                     << "' does not read attributes from bytecode";
  return Attribute();
}

Type BytecodeDialectInterface::readType(DialectBytecodeReader &reader) const {
  reader.emitError() << "dialect '" << getDialect()->getNamespace()
                     << "' does not read types from bytecode";
  return Type();
}

LogicalResult BytecodeDialectInterface::writeAttribute(Attribute, DialectBytecodeWriter &) const {
  return failure();
}

LogicalResult BytecodeDialectInterface::writeType(Type, DialectBytecodeWriter &) const {
  return failure();
}

// Writes nothing; the reader takes an empty version blob to mean that no version was recorded.
void BytecodeDialectInterface::writeVersion(DialectBytecodeWriter &) const {}

std::unique_ptr<DialectVersion>
BytecodeDialectInterface::readVersion(DialectBytecodeReader &reader) const {
  reader.emitError() << "dialect '" << getDialect()->getNamespace()
                     << "' does not support versioning";
  return nullptr;
}

LogicalResult BytecodeDialectInterface::upgradeFromVersion(Operation *,
                                                           const DialectVersion &) const {
  return success();
}

} // namespace ozrel
