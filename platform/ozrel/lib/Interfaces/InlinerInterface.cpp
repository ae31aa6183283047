/*
 * Supplies the default answers a dialect gives about inlining and the lookup that finds a
 * dialect's own answers. The defaults refuse to inline and leave values and terminators alone, so
 * a dialect has to override a legality hook to allow anything.
 */
#include "ozrel/Interfaces/InlinerInterface.h"

#include "ozrel/IR/Dialect.h"
#include "ozrel/IR/Operation.h"

namespace ozrel {

DialectInlinerInterface::~DialectInlinerInterface() = default;

// Each of the three legality overloads refuses on its own, so overriding one does not open the
// others.
bool DialectInlinerInterface::isLegalToInline(Operation *, Operation *, bool) const {
  return false;
}
bool DialectInlinerInterface::isLegalToInline(Region *, Region *, bool, IRMapping &) const {
  return false;
}
bool DialectInlinerInterface::isLegalToInline(Operation *, Region *, bool, IRMapping &) const {
  return false;
}
bool DialectInlinerInterface::shouldAnalyzeRecursively(Operation *) const {
  return true;
}
void DialectInlinerInterface::handleTerminator(Operation *, Block *) const {}
void DialectInlinerInterface::handleTerminator(Operation *, ValueRange) const {}
// Null tells the caller that no conversion was built, so the result must be checked before use.
Operation *DialectInlinerInterface::materializeCallConversion(OpBuilder &, Value, Type,
                                                              Location) const {
  return nullptr;
}
// Handing back the same value means no extra operation is created for the argument, and
// handleResult does likewise for results.
Value DialectInlinerInterface::handleArgument(OpBuilder &, Operation *, Operation *, Value argument,
                                              DictionaryAttr) const {
  return argument;
}
Value DialectInlinerInterface::handleResult(OpBuilder &, Operation *, Operation *, Value result,
                                            DictionaryAttr) const {
  return result;
}
void DialectInlinerInterface::processInlinedCallBlocks(Operation *, InlinedBlockRange) const {}
bool DialectInlinerInterface::allowSingleBlockOptimization(InlinedBlockRange) const {
  return true;
}

// Null covers both an operation without a dialect and a dialect that did not register the
// interface.
const DialectInlinerInterface *getInlinerInterfaceFor(Operation *op) {
  Dialect *dialect = op->getDialect();
  return dialect ? dialect->getRegisteredInterface<DialectInlinerInterface>() : nullptr;
}

// The dialect of `op` decides, not that of the operation around `dest`. Without an interface the
// answer is false, and the short circuit keeps the null pointer from being used.
bool isLegalToInline(Operation *op, Region *dest, bool wouldBeCloned, IRMapping &valueMapping) {
  const DialectInlinerInterface *iface = getInlinerInterfaceFor(op);
  return iface && iface->isLegalToInline(op, dest, wouldBeCloned, valueMapping);
}

} // namespace ozrel
