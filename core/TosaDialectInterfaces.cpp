#include "TosaDialectInterfaces.h"

#include "ozrel/Bytecode/BytecodeImplementation.h"
#include "ozrel/IR/Diagnostics.h"
#include "ozrel/IR/Operation.h"
#include "ozrel/IR/OperationSupport.h"
#include "ozrel/IR/Region.h"
#include "ozrel/Interfaces/InlinerInterface.h"
#include "tosa/TosaDialect.h"

#include "tosa/TosaOps.h"

#include <memory>

namespace ozrel {
namespace tosa {

// The control-flow operations whose regions accept inlined regions.
class IfOp;
class WhileOp;

namespace {

/// The dialect has no bytecode encoding of its own and no version: the
/// writer stores its attributes and types in its generic way.
class TosaDialectBytecodeInterface : public BytecodeDialectInterface {
public:
  explicit TosaDialectBytecodeInterface(Dialect *dialect) : BytecodeDialectInterface(dialect) {}

  Attribute readAttribute(DialectBytecodeReader &reader) const override {
    reader.emitError("unknown attribute");
    return Attribute();
  }

  Type readType(DialectBytecodeReader &reader) const override {
    reader.emitError("unknown attribute");
    return Type();
  }

  LogicalResult writeAttribute(Attribute, DialectBytecodeWriter &) const override {
    return failure();
  }

  LogicalResult writeType(Type, DialectBytecodeWriter &) const override { return failure(); }

  void writeVersion(DialectBytecodeWriter &) const override {}

  std::unique_ptr<DialectVersion> readVersion(DialectBytecodeReader &reader) const override {
    reader.emitError("Dialect does not support versioning");
    return nullptr;
  }

  LogicalResult upgradeFromVersion(Operation *, const DialectVersion &) const override {
    return success();
  }
};

/// Regions may be inlined only into the regions of tosa.cond_if and
/// tosa.while_loop; any single operation may be moved.
class TosaInlinerInterface : public DialectInlinerInterface {
public:
  explicit TosaInlinerInterface(Dialect *dialect) : DialectInlinerInterface(dialect) {}

  using DialectInlinerInterface::isLegalToInline;

  bool isLegalToInline(Region *dest, Region *, bool, IRMapping &) const override {
    Operation *parent = dest->getParentOp();
    if (!parent)
      return false;
    TypeID id = parent->getName().getTypeID();
    return id == TypeID::get<IfOp>() || id == TypeID::get<WhileOp>();
  }

  bool isLegalToInline(Operation *, Region *, bool, IRMapping &) const override { return true; }
};

} // namespace

void addTosaDialectInterfaces(TosaDialect &dialect) {
  dialect.addInterface(std::make_unique<TosaDialectBytecodeInterface>(&dialect));
  dialect.addInterface(std::make_unique<TosaInlinerInterface>(&dialect));
}

} // namespace tosa
} // namespace ozrel
