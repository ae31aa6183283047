#ifndef OZREL_IR_OPERATION_H
#define OZREL_IR_OPERATION_H

// The generic operation. One allocation holds, in order: the regions, the
// results (laid out backwards), the Operation object, the inline properties
// record and the operands. Operands that outgrow their place move to a block
// of their own, whose address then takes the place of the first operand.

#include "brenvo/ArrayRef.h"
#include "brenvo/LogicalResult.h"
#include "brenvo/SmallVector.h"
#include "brenvo/StringRef.h"
#include "brenvo/raw_ostream.h"
#include "ozrel/IR/Attributes.h"
#include "ozrel/IR/Block.h"
#include "ozrel/IR/BlockSupport.h"
#include "ozrel/IR/BuiltinAttributes.h"
#include "ozrel/IR/Diagnostics.h"
#include "ozrel/IR/Location.h"
#include "ozrel/IR/OperationSupport.h"
#include "ozrel/IR/Region.h"
#include "ozrel/IR/TypeRange.h"
#include "ozrel/IR/Value.h"
#include "ozrel/IR/ValueRange.h"
#include "ozrel/IR/Visitors.h"
#include "ozrel/IR/OpPrintingFlags.h"

#include <cstring>
#include <optional>
#include <vector>

namespace ozrel {

class Dialect;
class IRMapping;
class OpFoldResult;
class OZRELContext;

/// An operation: a name, operands, results, attributes, properties and regions.
class alignas(8) Operation final : public detail::IRListNode<Operation, Block> {
public:
  /// What clone() copies besides the operation itself.
  class CloneOptions {
  public:
    /// Clones regions and operands.
    CloneOptions() = default;
    /// Chooses whether regions and operands are cloned.
    CloneOptions(bool cloneRegions, bool cloneOperands)
        : regions(cloneRegions), operands(cloneOperands) {}
    /// Clones regions and operands.
    static CloneOptions all() { return {}; }
    /// Sets whether regions are cloned.
    CloneOptions &cloneRegions(bool enable = true) {
      regions = enable;
      return *this;
    }
    /// Sets whether operands are cloned.
    CloneOptions &cloneOperands(bool enable = true) {
      operands = enable;
      return *this;
    }
    /// True when regions are cloned.
    bool shouldCloneRegions() const { return regions; }
    /// True when operands are cloned.
    bool shouldCloneOperands() const { return operands; }

  private:
    bool regions = true;
    bool operands = true;
  };

  /// Creates an operation not yet inserted in any block. Inherent attributes
  /// found in `attributes` go into the properties record.
  static Operation *create(Location location, OperationName name, TypeRange resultTypes,
                           ValueRange operands, NamedAttrList &&attributes,
                           OpaqueProperties properties, unsigned numRegions);
  /// As above with a dictionary of attributes.
  static Operation *create(Location location, OperationName name, TypeRange resultTypes,
                           ValueRange operands, DictionaryAttr attributes,
                           OpaqueProperties properties, unsigned numRegions);
  /// Creates an operation from a state, taking its regions.
  static Operation *create(OperationState &state);

  /// Unlinks (if linked) and frees the operation and everything it holds.
  void destroy();
  /// Unlinks the operation from its block and destroys it; its results must be unused.
  void erase();
  /// Unlinks the operation from its block without destroying it.
  void remove();

  // Identity and position.
  /// The operation kind.
  OperationName getName() const { return name; }
  /// The registered view of the kind, if registered.
  std::optional<RegisteredOperationName> getRegisteredInfo() const {
    return name.getRegisteredInfo();
  }
  /// True when an operation class registered the kind.
  bool isRegistered() const { return name.isRegistered(); }
  /// The dialect of the kind, or null.
  Dialect *getDialect() const { return name.getDialect(); }
  /// The location.
  Location getLoc() const { return location; }
  /// Changes the location.
  void setLoc(Location loc) { location = loc; }
  /// The context.
  OZRELContext *getContext() const { return name.getContext(); }
  /// The block holding the operation, or null.
  Block *getBlock() const { return getListParent(); }
  /// The region holding the operation, or null.
  Region *getParentRegion() const;
  /// The operation owning the region holding this one, or null.
  Operation *getParentOp() const;
  /// The closest enclosing operation of class OpTy, or a null OpTy.
  template <typename OpTy>
  OpTy getParentOfType() {
    for (Operation *op = getParentOp(); op; op = op->getParentOp())
      if (OpTy::classof(op))
        return OpTy(op);
    return OpTy();
  }
  /// The closest enclosing operation with trait Trait, or null.
  template <template <typename> class Trait>
  Operation *getParentWithTrait() {
    for (Operation *op = getParentOp(); op; op = op->getParentOp())
      if (op->hasTrait<Trait>())
        return op;
    return nullptr;
  }
  /// True when `other` is nested (at any depth) inside this operation.
  bool isProperAncestor(Operation *other);
  /// True when `other` is this operation or nested inside it.
  bool isAncestor(Operation *other) { return this == other || isProperAncestor(other); }
  /// True when this operation comes before `other` in the same block.
  bool isBeforeInBlock(Operation *other);

  /// Moves the operation before `existingOp`, possibly into another block.
  void moveBefore(Operation *existingOp);
  /// Moves the operation before `iterator` in `block`.
  void moveBefore(Block *block, Block::iterator iterator);
  /// Moves the operation after `existingOp`.
  void moveAfter(Operation *existingOp);
  /// Moves the operation after `iterator` in `block`.
  void moveAfter(Block *block, Block::iterator iterator);

  /// A deep copy, mapping operands through `mapper` and recording the new
  /// results and blocks in it. The copy is not inserted anywhere.
  Operation *clone(IRMapping &mapper, CloneOptions options = CloneOptions::all());
  /// A deep copy with a fresh mapping.
  Operation *clone(CloneOptions options = CloneOptions::all());
  /// A copy without regions (they are created empty).
  Operation *cloneWithoutRegions(IRMapping &mapper);
  /// A copy without regions, with a fresh mapping.
  Operation *cloneWithoutRegions();

  // Operands.
  /// Number of operands.
  unsigned getNumOperands() const { return numOperands; }
  /// Operand `idx`.
  Value getOperand(unsigned idx) { return getOpOperand(idx).get(); }
  /// Makes operand `idx` use `value`.
  void setOperand(unsigned idx, Value value) { getOpOperand(idx).set(value); }
  /// Replaces every operand.
  void setOperands(ValueRange operands);
  /// Replaces the `length` operands from `start` by `operands` (counts may differ).
  void setOperands(unsigned start, unsigned length, ValueRange operands);
  /// Inserts operands before position `index`.
  void insertOperands(unsigned index, ValueRange operands);
  /// Erases operand `idx`.
  void eraseOperand(unsigned idx) { eraseOperands(idx, 1); }
  /// Erases `length` operands from `idx`.
  void eraseOperands(unsigned idx, unsigned length = 1);
  /// The operands as values.
  OperandRange getOperands() { return OperandRange(getOperandStorage(), numOperands); }
  /// The operands as uses.
  brenvo::MutableArrayRef<OpOperand> getOpOperands() {
    return brenvo::MutableArrayRef<OpOperand>(getOperandStorage(), numOperands);
  }
  /// Operand `idx` as a use.
  OpOperand &getOpOperand(unsigned idx) { return getOperandStorage()[idx]; }
  /// The operand types.
  TypeRange getOperandTypes() { return getOperands().getTypes(); }
  /// Replaces the uses of `from` among the operands by `to`.
  void replaceUsesOfWith(Value from, Value to);

  // Results.
  /// Number of results.
  unsigned getNumResults() const { return numResults; }
  /// Result `idx`.
  OpResult getResult(unsigned idx) { return OpResult(getResultImpl(idx)); }
  /// Result `idx`.
  OpResult getOpResult(unsigned idx) { return getResult(idx); }
  /// The results.
  ResultRange getResults() {
    return ResultRange(numResults ? getResultImpl(0) : nullptr, numResults);
  }
  /// The result types.
  TypeRange getResultTypes() { return getResults().getTypes(); }
  /// True when no result is used.
  bool use_empty() { return getResults().use_empty(); }
  /// True when exactly one use of any result exists.
  bool hasOneUse();
  /// The users of the results, once per use.
  std::vector<Operation *> getUsers() { return getResults().getUsers(); }
  /// Replaces the uses of result i by values[i].
  void replaceAllUsesWith(ValueRange values) { getResults().replaceAllUsesWith(values); }
  /// Replaces the uses of result i by result i of `op`.
  void replaceAllUsesWith(Operation *op) { getResults().replaceAllUsesWith(op); }
  /// Drops every use of the results.
  void dropAllUses();
  /// Drops the uses this operation and its nested operations hold.
  void dropAllReferences();
  /// Drops every use of the results and of nested block arguments and results.
  void dropAllDefinedValueUses();

  // Regions and successors.
  /// Number of regions.
  unsigned getNumRegions() const { return numRegions; }
  /// The regions.
  brenvo::MutableArrayRef<Region> getRegions() {
    return brenvo::MutableArrayRef<Region>(getRegionStorage(), numRegions);
  }
  /// Region `index`.
  Region &getRegion(unsigned index) { return getRegionStorage()[index]; }
  /// Operations have no successors here.
  unsigned getNumSuccessors() const { return 0; }

  // Attributes.
  /// The discardable attributes (never null).
  DictionaryAttr getDiscardableAttrDictionary() const { return attrs; }
  /// The discardable attributes.
  brenvo::ArrayRef<NamedAttribute> getDiscardableAttrs() const { return attrs.getValue(); }
  /// The discardable attribute `name`, or null.
  Attribute getDiscardableAttr(brenvo::StringRef name) const { return attrs.get(name); }
  /// The discardable attribute `name`, or null.
  Attribute getDiscardableAttr(StringAttr name) const { return attrs.get(name); }
  /// Sets a discardable attribute.
  void setDiscardableAttr(StringAttr name, Attribute value);
  /// Sets a discardable attribute.
  void setDiscardableAttr(brenvo::StringRef name, Attribute value);
  /// Removes a discardable attribute; returns its value or null.
  Attribute removeDiscardableAttr(StringAttr name);
  /// Removes a discardable attribute; returns its value or null.
  Attribute removeDiscardableAttr(brenvo::StringRef name);
  /// Replaces every discardable attribute.
  void setDiscardableAttrs(DictionaryAttr newAttrs);
  /// Replaces every discardable attribute.
  void setDiscardableAttrs(brenvo::ArrayRef<NamedAttribute> newAttrs);

  /// Inherent and discardable attributes merged, sorted by name.
  DictionaryAttr getAttrDictionary();
  /// Inherent and discardable attributes merged, sorted by name.
  brenvo::ArrayRef<NamedAttribute> getAttrs() { return getAttrDictionary().getValue(); }
  /// The attribute `name`, inherent first, or null.
  Attribute getAttr(brenvo::StringRef name);
  /// The attribute `name`, inherent first, or null.
  Attribute getAttr(StringAttr name);
  /// The attribute `name` when it is an AttrClass, else null.
  template <typename AttrClass>
  AttrClass getAttrOfType(brenvo::StringRef name) {
    Attribute attr = getAttr(name);
    if (attr && AttrClass::classof(attr))
      return AttrClass(attr);
    return AttrClass();
  }
  /// The attribute `name` when it is an AttrClass, else null.
  template <typename AttrClass>
  AttrClass getAttrOfType(StringAttr name) {
    return getAttrOfType<AttrClass>(name.getValue());
  }
  /// True when the attribute `name` is set.
  bool hasAttr(brenvo::StringRef name) { return static_cast<bool>(getAttr(name)); }
  /// True when the attribute `name` is set.
  bool hasAttr(StringAttr name) { return static_cast<bool>(getAttr(name)); }
  /// Sets an attribute: inherent names go into properties, others are discardable.
  void setAttr(StringAttr name, Attribute value);
  /// Sets an attribute (see above).
  void setAttr(brenvo::StringRef name, Attribute value);
  /// Removes an attribute; returns its value or null.
  Attribute removeAttr(StringAttr name);
  /// Removes an attribute; returns its value or null.
  Attribute removeAttr(brenvo::StringRef name);
  /// Replaces every attribute (inherent names go into properties).
  void setAttrs(DictionaryAttr newAttrs);
  /// Replaces every attribute (inherent names go into properties).
  void setAttrs(brenvo::ArrayRef<NamedAttribute> newAttrs);

  /// The inherent attribute `name`: absent, or present and maybe null.
  std::optional<Attribute> getInherentAttr(brenvo::StringRef name);
  /// Stores an inherent attribute (ignored for names that are not inherent).
  void setInherentAttr(StringAttr name, Attribute value);

  // Properties.
  /// The inline properties record (meaningful when its size is not 0).
  OpaqueProperties getPropertiesStorage() {
    return OpaqueProperties(propertiesWords ? getPropertiesStorageUnsafe() : nullptr);
  }
  /// Size of the properties record in bytes.
  int getPropertiesStorageSize() const { return static_cast<int>(propertiesWords * 8); }
  /// The properties record as a dictionary, or null when nothing is set.
  Attribute getPropertiesAsAttribute();
  /// Fills the properties record from a dictionary; reports through `emitError`.
  brenvo::LogicalResult
  setPropertiesFromAttribute(Attribute attr, brenvo::function_ref<InFlightDiagnostic()> emitError);
  /// Copies a record of this operation's properties type into this operation.
  void copyProperties(OpaqueProperties rhs);
  /// Hash of the properties record.
  brenvo::hash_code hashProperties();

  // Diagnostics.
  /// An error at the operation's location.
  InFlightDiagnostic emitError(brenvo::StringRef message = {});
  /// An error opened with "'NAME' op ".
  InFlightDiagnostic emitOpError(brenvo::StringRef message = {});
  /// A warning at the operation's location.
  InFlightDiagnostic emitWarning(brenvo::StringRef message = {});
  /// A remark at the operation's location.
  InFlightDiagnostic emitRemark(brenvo::StringRef message = {});

  // Traits and folding.
  /// True when the operation's class has trait Trait.
  template <template <typename> class Trait>
  bool hasTrait() const {
    return name.hasTrait<Trait>();
  }
  /// True unless the operation is registered and lacks Trait.
  template <template <typename> class Trait>
  bool mightHaveTrait() const {
    return name.mightHaveTrait<Trait>();
  }
  /// Runs the class's fold hook with one constant (or null) per operand.
  brenvo::LogicalResult fold(brenvo::ArrayRef<Attribute> operands,
                             brenvo::SmallVectorImpl<OpFoldResult> &results);

  /// Walks this operation and everything nested in it; the callback takes an
  /// Operation*, a Block*, a Region* or an operation class (to filter), and may
  /// return WalkResult.
  template <WalkOrder Order = WalkOrder::PostOrder, typename FnT>
  auto walk(FnT &&callback) {
    return detail::walkDispatch<Order>(this, std::forward<FnT>(callback));
  }

  /// Prints the operation (defined by the printer).
  void print(brenvo::raw_ostream &os, const OpPrintingFlags &flags = OpPrintingFlags());
  /// Prints the operation to the error stream (defined by the printer).
  void dump();

  /// The operation as an opaque pointer.
  void *getAsOpaquePointer() const { return const_cast<Operation *>(this); }
  /// Rebuilds a pointer from getAsOpaquePointer().
  static Operation *getFromOpaquePointer(const void *ptr) {
    return static_cast<Operation *>(const_cast<void *>(ptr));
  }

private:
  friend struct IRListTraits<Operation>;
  friend class Block;
  friend class OpOperand;
  friend class MutableOperandRange;

  Operation(Location location, OperationName name, unsigned numResults, unsigned numOperands,
            unsigned numRegions, unsigned propertiesWords, DictionaryAttr attrs);
  ~Operation();

  // Operands moved out of the operation's own allocation.
  struct OutOfLineOperands {
    size_t capacity;
    OpOperand *operands() { return reinterpret_cast<OpOperand *>(this + 1); }
  };

  detail::OpResultImpl *getResultImpl(unsigned idx) {
    return reinterpret_cast<detail::OpResultImpl *>(this) - 1 - idx;
  }
  char *getPropertiesStorageUnsafe() { return reinterpret_cast<char *>(this + 1); }
  Region *getRegionStorage() {
    return reinterpret_cast<Region *>(reinterpret_cast<char *>(this) -
                                      size_t(numResults) * sizeof(detail::OpResultImpl)) -
           numRegions;
  }
  // The operands' place in the allocation: at least one pointer wide, so that it can hold the
  // address of out-of-line operands.
  char *getOperandArea() { return getPropertiesStorageUnsafe() + propertiesWords * 8; }
  OutOfLineOperands *getOutOfLineOperands() {
    OutOfLineOperands *block;
    std::memcpy(&block, getOperandArea(), sizeof(block));
    return block;
  }
  OpOperand *getOperandStorage() {
    if (operandsOutOfLine) [[unlikely]]
      return getOutOfLineOperands()->operands();
    return reinterpret_cast<OpOperand *>(getOperandArea());
  }
  void resizeOperands(unsigned newSize);
  void updateOrderIfNecessary();

  Location location;
  OperationName name;
  DictionaryAttr attrs;
  mutable unsigned orderIndex = 0;
  unsigned numResults;
  unsigned numOperands;
  unsigned numRegions : 23;
  // Set once the operands live in an OutOfLineOperands block.
  unsigned operandsOutOfLine : 1;
  unsigned propertiesWords : 8;
};

/// Writes an operation (through the printer).
inline brenvo::raw_ostream &operator<<(brenvo::raw_ostream &os, Operation &op) {
  op.print(os);
  return os;
}

// Members of Block and Region that need a complete Operation.

template <typename OpT>
std::vector<OpT> Block::getOps() {
  std::vector<OpT> result;
  for (Operation &op : *this)
    if (OpT::classof(&op))
      result.push_back(OpT(&op));
  return result;
}

template <WalkOrder Order, typename FnT>
auto Block::walk(FnT &&callback) {
  using RetT = decltype(detail::walkDispatch<Order>(static_cast<Operation *>(nullptr), callback));
  if constexpr (std::is_same_v<RetT, WalkResult>) {
    for (Operation *op = empty() ? nullptr : &front(); op;) {
      Operation *next = op->getNextInList();
      if (detail::walkDispatch<Order>(op, callback).wasInterrupted())
        return WalkResult::interrupt();
      op = next;
    }
    return WalkResult::advance();
  } else {
    for (Operation *op = empty() ? nullptr : &front(); op;) {
      Operation *next = op->getNextInList();
      detail::walkDispatch<Order>(op, callback);
      op = next;
    }
  }
}

template <typename OpT>
std::vector<OpT> Region::getOps() {
  std::vector<OpT> result;
  for (Block &block : *this)
    for (Operation &op : block)
      if (OpT::classof(&op))
        result.push_back(OpT(&op));
  return result;
}

template <WalkOrder Order, typename FnT>
auto Region::walk(FnT &&callback) {
  using RetT = decltype(detail::walkDispatch<Order>(static_cast<Operation *>(nullptr), callback));
  if constexpr (std::is_same_v<RetT, WalkResult>) {
    for (Block *block = empty() ? nullptr : &front(); block;) {
      Block *next = block->getNextInList();
      if (block->walk<Order>(callback).wasInterrupted())
        return WalkResult::interrupt();
      block = next;
    }
    return WalkResult::advance();
  } else {
    for (Block *block = empty() ? nullptr : &front(); block;) {
      Block *next = block->getNextInList();
      block->walk<Order>(callback);
      block = next;
    }
  }
}

} // namespace ozrel

#endif // OZREL_IR_OPERATION_H
