#ifndef OZREL_INTERFACES_INLINERINTERFACE_H
#define OZREL_INTERFACES_INLINERINTERFACE_H

// What a dialect tells an inliner: whether its operations and regions may be
// moved into other regions, and how calls and terminators are fixed up. The
// defaults refuse every move and change nothing.

#include "ozrel/IR/Attributes.h"
#include "ozrel/IR/BuiltinAttributes.h"
#include "ozrel/IR/DialectInterface.h"
#include "ozrel/IR/Location.h"
#include "ozrel/IR/Region.h"
#include "ozrel/IR/Types.h"
#include "ozrel/IR/Value.h"
#include "ozrel/IR/ValueRange.h"

namespace ozrel {

class Block;
class IRMapping;
class OpBuilder;
class Operation;

/// The blocks an inlined call produced.
using InlinedBlockRange = IteratorRange<Region::iterator>;

/// The inlining hooks of one dialect.
class DialectInlinerInterface : public DialectInterface::Base<DialectInlinerInterface> {
public:
  /// The interface of `dialect`.
  explicit DialectInlinerInterface(Dialect *dialect) : Base(dialect) {}
  ~DialectInlinerInterface() override;

  /// True when `call` may be replaced by the body of `callable`.
  virtual bool isLegalToInline(Operation *call, Operation *callable, bool wouldBeCloned) const;
  /// True when region `src` may be inlined into region `dest`.
  virtual bool isLegalToInline(Region *dest, Region *src, bool wouldBeCloned,
                               IRMapping &valueMapping) const;
  /// True when `op` (of this dialect) may be moved into region `dest`.
  virtual bool isLegalToInline(Operation *op, Region *dest, bool wouldBeCloned,
                               IRMapping &valueMapping) const;
  /// True when the regions of `op` should be looked into for calls.
  virtual bool shouldAnalyzeRecursively(Operation *op) const;
  /// Rewrites terminator `op` of an inlined block to branch to `newDest`.
  virtual void handleTerminator(Operation *op, Block *newDest) const;
  /// Replaces `valuesToReplace` by the operands of inlined terminator `op`.
  virtual void handleTerminator(Operation *op, ValueRange valuesToReplace) const;
  /// An operation converting `input` to `resultType` for a call boundary, or null.
  virtual Operation *materializeCallConversion(OpBuilder &builder, Value input, Type resultType,
                                               Location conversionLoc) const;
  /// The value to use for `argument` of `callable` inlined at `call`.
  virtual Value handleArgument(OpBuilder &builder, Operation *call, Operation *callable,
                               Value argument, DictionaryAttr argumentAttrs) const;
  /// The value to use for `result` of `call` after inlining `callable`.
  virtual Value handleResult(OpBuilder &builder, Operation *call, Operation *callable, Value result,
                             DictionaryAttr resultAttrs) const;
  /// Post-processes the blocks inlined for `call`.
  virtual void processInlinedCallBlocks(Operation *call, InlinedBlockRange inlinedBlocks) const;
  /// True when a single inlined block may be merged into the caller's block.
  virtual bool allowSingleBlockOptimization(InlinedBlockRange inlinedBlocks) const;
};

/// The inliner hooks of the dialect of `op`, or null when it has none.
const DialectInlinerInterface *getInlinerInterfaceFor(Operation *op);

/// True when the dialect of `op` has the inliner hooks and allows moving `op`
/// into `dest`.
bool isLegalToInline(Operation *op, Region *dest, bool wouldBeCloned, IRMapping &valueMapping);

} // namespace ozrel

#endif // OZREL_INTERFACES_INLINERINTERFACE_H
