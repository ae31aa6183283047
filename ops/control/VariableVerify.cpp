// Checks of tosa.variable_read and tosa.variable_write: the named variable is
// declared in the nearest symbol table, and the tensor read or written has
// its element type and a compatible shape.
#include "ops/control/ControlSupport.h"
#include "ozrel/IR/SymbolTable.h"
#include "tosa/TosaOps.h"
#include "tosa/VariableType.h"

using namespace ozrel;
using namespace ozrel::tosa;
using brenvo::LogicalResult;

namespace {
/// The first enclosing operation with the symbol-table trait, or null.
Operation *enclosingSymbolTable(Operation *op) {
  for (Operation *parent = op->getParentOp(); parent; parent = parent->getParentOp())
    if (parent->hasTrait<OpTrait::SymbolTable>())
      return parent;
  return nullptr;
}

/// The tosa.variable named `name` directly in `scope`, or null. The table is
/// built afresh for every lookup; a scope without its one block (already an
/// error of its own) holds no symbols.
VariableOp lookupVariable(Operation *scope, brenvo::StringRef name) {
  if (scope->getNumRegions() != 1 || !scope->getRegion(0).hasOneBlock())
    return VariableOp();
  SymbolTable table(scope);
  return table.lookup<VariableOp>(name);
}

/// Checks `type`, the tensor read or written under `typeName`, against the
/// variable named by `op`.
LogicalResult verifyVariableAccess(Operation *op, StringAttr name, Type type,
                                   brenvo::StringRef typeName) {
  Operation *scope = enclosingSymbolTable(op);
  if (!scope)
    return brenvo::success();
  brenvo::StringRef symbol = name ? name.getValue() : brenvo::StringRef();
  VariableOp variable = lookupVariable(scope, symbol);
  if (!variable)
    return op->emitOpError() << "'" << symbol << "' has not been declared by 'tosa.variable'";
  RankedTensorType variableType = getVariableType(variable);
  // An incomplete declaration reports its own missing attributes.
  if (!variableType)
    return brenvo::success();
  return errorIfTypeOrShapeMismatch(op, type, typeName, variableType, "the input tensor");
}
} // namespace

LogicalResult VariableReadOp::verify() {
  return verifyVariableAccess(getOperation(), getNameAttr(), getOutput1().getType(), "'output1'");
}

LogicalResult VariableWriteOp::verify() {
  return verifyVariableAccess(getOperation(), getNameAttr(), getInput1().getType(), "'input1'");
}
