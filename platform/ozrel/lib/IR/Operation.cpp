/*
 * Creates, edits, moves, clones and destroys operations. Each lives in one allocated block, with
 * regions and results before the fixed part and the properties record and operand area after it;
 * an operand list that outgrows its area moves to a separate block whose pointer then occupies
 * that area. Attributes are split between a dictionary of discardable ones and the properties
 * record for inherent ones, and the general accessors choose by name. Order numbers within a block
 * are kept up on insertion where a gap allows, and otherwise rebuilt when two positions are next
 * compared.
 */
#include "ozrel/IR/Operation.h"

#include "OZRELContextImpl.h"

#include "brenvo/ErrorHandling.h"
#include "ozrel/IR/Block.h"
#include "ozrel/IR/Dialect.h"
#include "ozrel/IR/IRMapping.h"
#include "ozrel/IR/OZRELContext.h"
#include "ozrel/IR/Region.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

namespace ozrel {

namespace {
// Gap left between order numbers so most insertions need no renumbering.
constexpr unsigned kOrderStride = 16;

// Adding 7 and clearing the low three bits gives 0 for 0, 8 for 1 to 8, and 16 for 9.
size_t roundUpTo8(size_t bytes) {
  return (bytes + 7) & ~size_t(7);
}

// This form compares attribute handles, while the overload below compares text and so needs no
// StringAttr to be built for the lookup.
bool isInherentName(OperationName name, StringAttr attrName) {
  for (StringAttr inherent : name.getAttributeNames())
    if (inherent == attrName)
      return true;
  return false;
}

bool isInherentName(OperationName name, brenvo::StringRef attrName) {
  for (StringAttr inherent : name.getAttributeNames())
    if (inherent.getValue() == attrName)
      return true;
  return false;
}
} // namespace

//===--- Creation and destruction ---===//

static_assert(sizeof(Operation) == 64, "an operation's fixed part fills one cache line");

Operation::Operation(Location location, OperationName name, unsigned numResults,
                     unsigned numOperands, unsigned numRegions, unsigned propertiesWords,
                     DictionaryAttr attrs)
    : location(location), name(name), attrs(attrs), numResults(numResults),
      numOperands(numOperands), numRegions(numRegions), operandsOutOfLine(0),
      propertiesWords(propertiesWords) {}

Operation::~Operation() = default;

// Sizes everything first, makes one allocation and then constructs the parts in place. The caller
// receives an operation that is in no block.
Operation *Operation::create(Location location, OperationName name, TypeRange resultTypes,
                             ValueRange operands, DictionaryAttr attributes,
                             OpaqueProperties properties, unsigned numRegions) {
  unsigned numResults = static_cast<unsigned>(resultTypes.size());
  unsigned numOperands = static_cast<unsigned>(operands.size());
  int propertySize = name.getOpPropertyByteSize();
  size_t propertyBytes = roundUpTo8(static_cast<size_t>(propertySize));
  // The record's size is kept as a count of 8-byte words that may not exceed 255, or 2040 bytes. A
  // record of 2041 bytes rounds up to 2048, which is 256 words, and is refused.
  if (propertyBytes / 8 > 255)
    brenvo::report_fatal_error("properties record of '" + name.getStringRef().str() +
                               "' is too large");
  if (numRegions >= (1u << 23))
    brenvo::report_fatal_error("too many regions");

  size_t resultBytes = numResults * sizeof(detail::OpResultImpl);
  // The area is at least one pointer wide even with no operands, because resizeOperands later
  // stores the address of the separate operand block there.
  size_t operandBytes = std::max(numOperands * sizeof(OpOperand), sizeof(OutOfLineOperands *));
  size_t regionBytes = numRegions * sizeof(Region);
  size_t total = regionBytes + resultBytes + sizeof(Operation) + propertyBytes + operandBytes;
  char *memory = static_cast<char *>(std::malloc(total));
  if (!memory)
    brenvo::report_fatal_error("out of memory creating an operation");

  // `attrs` is kept non-null, so later lookups can use it without a test.
  if (!attributes)
    attributes = DictionaryAttr::get(location.getContext(), {});
  Operation *op = new (memory + regionBytes + resultBytes)
      Operation(location, name, numResults, numOperands, numRegions,
                static_cast<unsigned>(propertyBytes / 8), attributes);

  for (unsigned i = 0; i != numResults; ++i)
    new (op->getResultImpl(i)) detail::OpResultImpl(resultTypes[i], i);
  // `properties` may be null here; the hook is still called so that the raw bytes become a record
  // before anything reads them.
  if (propertySize)
    name.initOpProperties(OpaqueProperties(op->getPropertiesStorageUnsafe()), properties);
  OpOperand *operandStorage = reinterpret_cast<OpOperand *>(op->getOperandArea());
  for (unsigned i = 0; i != numOperands; ++i)
    new (&operandStorage[i]) OpOperand(op, operands[i]);
  Region *regions = op->getRegionStorage();
  for (unsigned i = 0; i != numRegions; ++i)
    new (&regions[i]) Region(op);
  return op;
}

Operation *Operation::create(Location location, OperationName name, TypeRange resultTypes,
                             ValueRange operands, NamedAttrList &&attributes,
                             OpaqueProperties properties, unsigned numRegions) {
  // Inherent attributes go into the properties record; the rest stay discardable.
  bool hasInherent = false;
  // This first pass only asks whether an inherent name occurs, so the usual case builds no extra
  // lists.
  if (name.isRegistered() && !name.getAttributeNames().empty()) {
    for (const NamedAttribute &attr : attributes) {
      if (isInherentName(name, attr.getName())) {
        hasInherent = true;
        break;
      }
    }
  }
  if (!hasInherent)
    return create(location, name, resultTypes, operands,
                  attributes.getDictionary(location.getContext()), properties, numRegions);

  NamedAttrList discardable;
  brenvo::SmallVector<NamedAttribute, 4> inherent;
  for (const NamedAttribute &attr : attributes) {
    if (isInherentName(name, attr.getName()))
      inherent.push_back(attr);
    else
      discardable.push_back(attr);
  }
  // The operation must exist before inherent attributes can be set, because they are written into
  // its own properties record. They are applied after `properties` has initialised that record, so
  // they win where both give a value.
  Operation *op = create(location, name, resultTypes, operands,
                         discardable.getDictionary(location.getContext()), properties, numRegions);
  for (const NamedAttribute &attr : inherent)
    op->setInherentAttr(attr.getName(), attr.getValue());
  return op;
}

// Uses up the state: its attributes are moved out and the bodies of its regions are taken over.
// Successors are refused with a fatal error.
Operation *Operation::create(OperationState &state) {
  if (!state.successors.empty())
    brenvo::report_fatal_error("operations do not support successors");
  OpaqueProperties properties = state.getRawProperties();
  // Most operations come without attributes or regions: nothing to sort into the properties,
  // no dictionary to build.
  if (state.attributes.empty() && state.regions.empty()) {
    Operation *op = create(state.location, state.name, state.types, state.operands,
                           state.location.getContext()->getImpl().emptyDictionary, properties, 0);
    // The attribute form of the properties is used only when no raw record was supplied and the
    // operation has room for one.
    if (!properties && state.propertiesAttr && op->propertiesWords)
      (void)op->setPropertiesFromAttribute(state.propertiesAttr, nullptr);
    return op;
  }
  Operation *op =
      create(state.location, state.name, state.types, state.operands, std::move(state.attributes),
             properties, static_cast<unsigned>(state.regions.size()));
  if (!properties && state.propertiesAttr && op->getPropertiesStorageSize())
    (void)op->setPropertiesFromAttribute(state.propertiesAttr, nullptr);
  // A null entry in the state's list leaves an empty region at that index, so region numbers still
  // match.
  for (unsigned i = 0, e = static_cast<unsigned>(state.regions.size()); i != e; ++i)
    if (state.regions[i])
      op->getRegion(i).takeBody(*state.regions[i]);
  return op;
}

// Tears down in a fixed order: leave the block, then regions, operands, uses of results and
// properties, and last the memory. `this` is invalid afterwards.
void Operation::destroy() {
  // Unlinking comes first, so the block's list never holds an operation that is half destroyed.
  if (getBlock())
    getBlock()->getOperations().remove(this);

  Region *regions = getRegionStorage();
  for (unsigned i = 0; i != numRegions; ++i)
    regions[i].~Region();

  OpOperand *operandStorage = getOperandStorage();
  for (unsigned i = 0; i != numOperands; ++i)
    operandStorage[i].~OpOperand();
  // Only a separate operand block needs its own release; inline operands go with the main
  // allocation.
  if (operandsOutOfLine)
    ::operator delete(getOutOfLineOperands());

  // Stale uses would dangle; leave the users with null operands instead.
  for (unsigned i = 0; i != numResults; ++i) {
    OpResult result = getResult(i);
    result.dropAllUses();
  }

  if (propertiesWords)
    name.destroyOpProperties(OpaqueProperties(getPropertiesStorageUnsafe()));

  // The allocation starts at the region storage, not at `this`, and that address is worked out
  // from the operation's own fields, so it must be taken before the destructor runs.
  char *memory = reinterpret_cast<char *>(getRegionStorage());
  this->~Operation();
  std::free(memory);
}

void Operation::erase() {
  destroy();
}

// Unlinks without destroying, so the caller must insert the operation elsewhere or destroy it. An
// operation in no block is left alone.
void Operation::remove() {
  if (Block *parent = getBlock())
    parent->getOperations().remove(this);
}

//===--- Position ---===//

Region *Operation::getParentRegion() const {
  Block *parent = getBlock();
  return parent ? parent->getParent() : nullptr;
}

Operation *Operation::getParentOp() const {
  Region *region = getParentRegion();
  return region ? region->getParentOp() : nullptr;
}

// The walk starts at the parent of `other`, so an operation is not its own proper ancestor. A null
// `other` gives false.
bool Operation::isProperAncestor(Operation *other) {
  for (Operation *op = other ? other->getParentOp() : nullptr; op; op = op->getParentOp())
    if (op == this)
      return true;
  return false;
}

// Both operations must be in the same block, since the numbers mean nothing across blocks. Stale
// numbering is rebuilt here, so a query after many insertions may cost a pass over the block.
bool Operation::isBeforeInBlock(Operation *other) {
  Block *parent = getBlock();
  if (!parent->isOpOrderValid())
    parent->recomputeOpOrder();
  return orderIndex < other->orderIndex;
}

void Operation::moveBefore(Operation *existingOp) {
  moveBefore(existingOp->getBlock(),
             Block::iterator(existingOp, &existingOp->getBlock()->getOperations()));
}

void Operation::moveBefore(Block *block, Block::iterator iterator) {
  // An operation can be in only one list, so it leaves its present block before it joins the new
  // one.
  remove();
  block->getOperations().insert(iterator, this);
}

void Operation::moveAfter(Operation *existingOp) {
  moveAfter(existingOp->getBlock(),
            Block::iterator(existingOp, &existingOp->getBlock()->getOperations()));
}

void Operation::moveAfter(Block *block, Block::iterator iterator) {
  // Inserting after a position is inserting before the next one; after the last operation, that
  // next position is the end of the block.
  ++iterator;
  moveBefore(block, iterator);
}

//===--- Cloning ---===//

Operation *Operation::clone(IRMapping &mapper, CloneOptions options) {
  brenvo::SmallVector<Value, 8> newOperands;
  // Without this option the clone starts with no operands at all, not with null ones.
  if (options.shouldCloneOperands()) {
    newOperands.reserve(numOperands);
    for (Value operand : getOperands())
      newOperands.push_back(mapper.lookupOrDefault(operand));
  }
  brenvo::SmallVector<Type, 4> resultTypes;
  for (Type type : getResultTypes())
    resultTypes.push_back(type);

  OpaqueProperties props = getPropertiesStorage();
  // The clone gets the same number of regions in every case; they stay empty unless the options
  // ask for their bodies.
  Operation *newOp = create(location, name, resultTypes, newOperands, attrs, props, numRegions);
  if (options.shouldCloneRegions())
    for (unsigned i = 0; i != numRegions; ++i)
      getRegion(i).cloneInto(&newOp->getRegion(i), mapper);
  // Recording the results lets operations cloned later with the same mapper refer to the new
  // values instead of the old.
  for (unsigned i = 0; i != numResults; ++i)
    mapper.map(getResult(i), newOp->getResult(i));
  mapper.map(this, newOp);
  return newOp;
}

Operation *Operation::clone(CloneOptions options) {
  // A fresh mapper has no entries, so the clone keeps the original operand values.
  IRMapping mapper;
  return clone(mapper, options);
}

Operation *Operation::cloneWithoutRegions(IRMapping &mapper) {
  return clone(mapper, CloneOptions(/*cloneRegions=*/false, /*cloneOperands=*/true));
}

Operation *Operation::cloneWithoutRegions() {
  IRMapping mapper;
  return cloneWithoutRegions(mapper);
}

//===--- Operands ---===//

void Operation::resizeOperands(unsigned newSize) {
  OpOperand *storage = getOperandStorage();
  // Inline operands can only shrink: their place is not recorded once they have.
  unsigned capacity =
      operandsOutOfLine ? static_cast<unsigned>(getOutOfLineOperands()->capacity) : numOperands;
  // Inline storage has a capacity equal to the current count, so the second loop has work only in
  // a separate block that still has room. Slots it adds hold null values until the caller fills
  // them.
  if (newSize <= capacity) {
    for (unsigned i = newSize; i < numOperands; ++i)
      storage[i].~OpOperand();
    for (unsigned i = numOperands; i < newSize; ++i)
      new (&storage[i]) OpOperand(this, Value());
    numOperands = newSize;
    return;
  }
  // Doubling keeps repeated growth cheap. Going from 2 inline operands to 3 allocates 4 slots, so
  // a fourth operand needs no new block.
  unsigned newCapacity = std::max(newSize, capacity * 2);
  auto *block = static_cast<OutOfLineOperands *>(
      ::operator new(sizeof(OutOfLineOperands) + newCapacity * sizeof(OpOperand)));
  block->capacity = newCapacity;
  OpOperand *newStorage = block->operands();
  for (unsigned i = 0; i != numOperands; ++i) {
    // Each operand is constructed anew at its new address and the old one destroyed, because a
    // value's use list refers to operand objects in place and a byte copy would leave it pointing
    // at the old storage.
    new (&newStorage[i]) OpOperand(this, storage[i].get());
    storage[i].~OpOperand();
  }
  for (unsigned i = numOperands; i != newSize; ++i)
    new (&newStorage[i]) OpOperand(this, Value());
  if (operandsOutOfLine)
    ::operator delete(getOutOfLineOperands());
  // This overwrites the operand area, so it must wait until the inline operands have moved out, or
  // until the old separate block, found through this same pointer, has been released.
  std::memcpy(getOperandArea(), &block, sizeof(block));
  operandsOutOfLine = 1;
  numOperands = newSize;
}

void Operation::setOperands(ValueRange operands) {
  setOperands(0, numOperands, operands);
}

// Replaces `length` operands from `start` with `operands`, which may be more or fewer. For a, b, c
// with start 1, length 1 and new values x, y, the outcome is a, x, y, c. `start + length` must not
// exceed the operand count.
void Operation::setOperands(unsigned start, unsigned length, ValueRange operands) {
  // Copy first: `operands` may view this operation's own operands.
  brenvo::SmallVector<Value, 8> newValues;
  newValues.reserve(numOperands - length + operands.size());
  OpOperand *oldStorage = getOperandStorage();
  for (unsigned i = 0; i != start; ++i)
    newValues.push_back(oldStorage[i].get());
  for (Value value : operands)
    newValues.push_back(value);
  for (unsigned i = start + length; i < numOperands; ++i)
    newValues.push_back(oldStorage[i].get());

  resizeOperands(static_cast<unsigned>(newValues.size()));
  // The storage is looked up again because the resize may have moved it.
  OpOperand *operandStorage = getOperandStorage();
  // Slots that already hold the right value are skipped, which leaves their use lists untouched.
  for (unsigned i = 0, e = numOperands; i != e; ++i)
    if (operandStorage[i].get() != newValues[i])
      operandStorage[i].set(newValues[i]);
}

void Operation::insertOperands(unsigned index, ValueRange operands) {
  // A length of 0 replaces nothing, so the new values are only added before `index`.
  setOperands(index, 0, operands);
}

void Operation::eraseOperands(unsigned idx, unsigned length) {
  setOperands(idx, length, ValueRange());
}

// Only this operation's own operands change; uses inside its regions are left as they are.
void Operation::replaceUsesOfWith(Value from, Value to) {
  if (from == to)
    return;
  for (OpOperand &operand : getOpOperands())
    if (operand.get() == from)
      operand.set(to);
}

//===--- Results and uses ---===//

bool Operation::hasOneUse() {
  // One flag covers all results, so two results with one use each give false, as does no use at
  // all. The walk stops at the second use.
  bool seen = false;
  for (OpResult result : getResults()) {
    for (OpOperand &use : result.getUses()) {
      (void)use;
      if (seen)
        return false;
      seen = true;
    }
  }
  return seen;
}

void Operation::dropAllUses() {
  for (OpResult result : getResults())
    result.dropAllUses();
}

// Lets go of what this operation and everything nested in it refers to, so that operations which
// refer to each other can then be destroyed in any order.
void Operation::dropAllReferences() {
  for (OpOperand &operand : getOpOperands())
    operand.drop();
  for (Region &region : getRegions())
    region.dropAllReferences();
}

// The counterpart of dropAllReferences: this clears the uses of values defined here or in nested
// blocks, wherever the users are.
void Operation::dropAllDefinedValueUses() {
  dropAllUses();
  for (Region &region : getRegions())
    for (Block &block : region)
      block.dropAllDefinedValueUses();
}

//===--- Attributes ---===//

void Operation::setDiscardableAttr(StringAttr attrName, Attribute value) {
  // A null value stands for removal, so the dictionary never gains an entry without a value.
  if (!value) {
    removeDiscardableAttr(attrName);
    return;
  }
  NamedAttrList list(attrs);
  // `set` returns the earlier value, so storing the same value again skips building a new
  // dictionary.
  if (list.set(attrName, value) != value)
    attrs = list.getDictionary(getContext());
}

void Operation::setDiscardableAttr(brenvo::StringRef attrName, Attribute value) {
  setDiscardableAttr(StringAttr::get(getContext(), attrName), value);
}

Attribute Operation::removeDiscardableAttr(StringAttr attrName) {
  NamedAttrList list(attrs);
  Attribute removed = list.erase(attrName);
  if (removed)
    attrs = list.getDictionary(getContext());
  return removed;
}

Attribute Operation::removeDiscardableAttr(brenvo::StringRef attrName) {
  NamedAttrList list(attrs);
  Attribute removed = list.erase(attrName);
  if (removed)
    attrs = list.getDictionary(getContext());
  return removed;
}

void Operation::setDiscardableAttrs(DictionaryAttr newAttrs) {
  // Null becomes an empty dictionary, which keeps `attrs` non-null.
  attrs = newAttrs ? newAttrs : DictionaryAttr::get(getContext(), {});
}

void Operation::setDiscardableAttrs(brenvo::ArrayRef<NamedAttribute> newAttrs) {
  attrs = DictionaryAttr::get(getContext(), newAttrs);
}

// Merges the inherent attributes from the properties with the discardable ones into one view. It
// may build a dictionary on each call, so a lookup of one name is better served by getAttr.
DictionaryAttr Operation::getAttrDictionary() {
  if (!isRegistered() || name.getAttributeNames().empty())
    return attrs;
  NamedAttrList list(attrs);
  size_t before = list.size();
  name.getImpl()->populateInherentAttrs(this, list);
  // An unchanged size means no inherent attribute was added, so the existing dictionary can be
  // returned.
  if (list.size() == before)
    return attrs;
  return list.getDictionary(getContext());
}

Attribute Operation::getAttr(brenvo::StringRef attrName) {
  // Once a name is inherent, the dictionary is not searched: an unset inherent attribute gives
  // null even if the dictionary has an entry of that name.
  if (isRegistered() && isInherentName(name, attrName)) {
    std::optional<Attribute> inherent = getInherentAttr(attrName);
    return inherent ? *inherent : Attribute();
  }
  return attrs.get(attrName);
}

Attribute Operation::getAttr(StringAttr attrName) {
  if (isRegistered() && isInherentName(name, attrName)) {
    std::optional<Attribute> inherent = getInherentAttr(attrName.getValue());
    return inherent ? *inherent : Attribute();
  }
  return attrs.get(attrName);
}

void Operation::setAttr(StringAttr attrName, Attribute value) {
  if (isRegistered() && isInherentName(name, attrName))
    return setInherentAttr(attrName, value);
  setDiscardableAttr(attrName, value);
}

void Operation::setAttr(brenvo::StringRef attrName, Attribute value) {
  setAttr(StringAttr::get(getContext(), attrName), value);
}

Attribute Operation::removeAttr(StringAttr attrName) {
  if (isRegistered() && isInherentName(name, attrName)) {
    // The old value must be read before the next line clears it.
    Attribute previous = getAttr(attrName);
    setInherentAttr(attrName, Attribute());
    return previous;
  }
  return removeDiscardableAttr(attrName);
}

Attribute Operation::removeAttr(brenvo::StringRef attrName) {
  // A StringAttr is built only for an inherent name; other names are removed by text.
  if (isRegistered() && isInherentName(name, attrName))
    return removeAttr(StringAttr::get(getContext(), attrName));
  return removeDiscardableAttr(attrName);
}

void Operation::setAttrs(DictionaryAttr newAttrs) {
  setAttrs(newAttrs ? newAttrs.getValue() : brenvo::ArrayRef<NamedAttribute>());
}

// Replaces the complete set of attributes, inherent and discardable, instead of merging into it.
void Operation::setAttrs(brenvo::ArrayRef<NamedAttribute> newAttrs) {
  if (!isRegistered() || name.getAttributeNames().empty())
    return setDiscardableAttrs(newAttrs);
  NamedAttrList discardable;
  // Every inherent attribute is cleared first; otherwise one missing from `newAttrs` would keep
  // its old value.
  for (StringAttr inherent : name.getAttributeNames())
    setInherentAttr(inherent, Attribute());
  for (const NamedAttribute &attr : newAttrs) {
    if (isInherentName(name, attr.getName()))
      setInherentAttr(attr.getName(), attr.getValue());
    else
      discardable.push_back(attr);
  }
  attrs = discardable.getDictionary(getContext());
}

std::optional<Attribute> Operation::getInherentAttr(brenvo::StringRef attrName) {
  return name.getImpl()->getInherentAttr(this, attrName);
}

void Operation::setInherentAttr(StringAttr attrName, Attribute value) {
  name.getImpl()->setInherentAttr(this, attrName, value);
}

//===--- Properties ---===//

Attribute Operation::getPropertiesAsAttribute() {
  // A null attribute tells the caller that this operation has no properties record.
  if (!propertiesWords)
    return Attribute();
  return name.getImpl()->getPropertiesAsAttr(this);
}

brenvo::LogicalResult
Operation::setPropertiesFromAttribute(Attribute attr,
                                      brenvo::function_ref<InFlightDiagnostic()> emitError) {
  return name.setOpPropertiesFromAttribute(getPropertiesStorage(), attr, emitError);
}

void Operation::copyProperties(OpaqueProperties rhs) {
  if (propertiesWords)
    name.copyOpProperties(getPropertiesStorage(), rhs);
}

brenvo::hash_code Operation::hashProperties() {
  // Operations without a record share one fixed hash, so this adds no difference between them.
  if (!propertiesWords)
    return brenvo::hash_code(0);
  return name.hashOpProperties(getPropertiesStorage());
}

//===--- Diagnostics and folding ---===//

InFlightDiagnostic Operation::emitError(brenvo::StringRef message) {
  return ozrel::emitError(getLoc(), message);
}

InFlightDiagnostic Operation::emitOpError(brenvo::StringRef message) {
  InFlightDiagnostic diag = ozrel::emitError(getLoc());
  // The operation's name leads the text, as in "'name' op requires one region".
  diag << "'" << getName().getStringRef() << "' op " << message;
  return diag;
}

InFlightDiagnostic Operation::emitWarning(brenvo::StringRef message) {
  return ozrel::emitWarning(getLoc(), message);
}

InFlightDiagnostic Operation::emitRemark(brenvo::StringRef message) {
  return ozrel::emitRemark(getLoc(), message);
}

brenvo::LogicalResult Operation::fold(brenvo::ArrayRef<Attribute> operands,
                                      brenvo::SmallVectorImpl<OpFoldResult> &results) {
  return name.foldHook(this, operands, results);
}

//===--- Block membership ---===//

void IRListTraits<Operation>::addedToList(Block *block, Operation *op) {
  // Stale numbers are left alone, since isBeforeInBlock renumbers the whole block before it uses
  // them.
  if (!block->isOpOrderValid())
    return;
  Operation *prev = op->getPrevInList();
  Operation *next = op->getNextInList();
  // With no predecessor, 0 acts as the lower bound, so an insertion before a first operation
  // numbered 16 gets 8.
  unsigned low = prev ? prev->orderIndex : 0;
  if (!next) {
    // Appending keeps the numbering when there is room above the last number.
    if (!prev) {
      op->orderIndex = kOrderStride;
      return;
    }
    // The test keeps the sum from wrapping around to a small number, which would place the last
    // operation first.
    if (low <= ~0u - kOrderStride) {
      op->orderIndex = low + kOrderStride;
      return;
    }
  } else {
    unsigned high = next->orderIndex;
    // Takes the midpoint if a number is free between the neighbours. Inserting again and again
    // right after 16 with 32 next gives 24, 20, 18 and 17; after that no gap is left and the order
    // is marked stale.
    if (high > low + 1) {
      op->orderIndex = low + (high - low) / 2;
      return;
    }
  }
  block->invalidateOpOrder();
}

// Removal needs no work, because the numbers that remain still rise from front to back.
void IRListTraits<Operation>::removedFromList(Block *, Operation *) {}

void IRListTraits<Operation>::destroy(Operation *op) {
  op->destroy();
}

// Reports an error only when both ranks are known and differ. A null or unranked type on either
// side passes, since it gives no rank to compare.
LogicalResult verifyRanksMatch(Operation *op, ShapedType lhs, ShapedType rhs, StringRef lhsName,
                               StringRef rhsName) {
  if (!lhs || !rhs || !lhs.hasRank() || !rhs.hasRank() || lhs.getRank() == rhs.getRank())
    return success();
  return op->emitOpError() << lhsName << " and " << rhsName << " must have the same rank, got "
                           << lhs.getRank() << " and " << rhs.getRank();
}

} // namespace ozrel
