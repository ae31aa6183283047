// The printer of operations, blocks and regions: value and block naming, the
// generic form, and the OpAsmPrinter handed to custom print hooks.

#include "AttrTypeWriter.h"

#include "ozrel/IR/Block.h"
#include "ozrel/IR/BuiltinAttributes.h"
#include "ozrel/IR/OpAsmInterface.h"
#include "ozrel/IR/OpDefinition.h"
#include "ozrel/IR/OpImplementation.h"
#include "ozrel/IR/Operation.h"
#include "ozrel/IR/Region.h"
#include "ozrel/Printer/AsmState.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace ozrel {
namespace {

//===----------------------------------------------------------------------===//
// Support
//===----------------------------------------------------------------------===//

// The names of one scope by value or block: open addressing with linear
// probing over pointer keys, null marking an empty slot. A module too large
// for the cache makes nearly every first lookup of a value miss, so the
// printer asks for the slot of a coming lookup ahead of time with prefetch().
template <typename V>
class PointerMap {
public:
  size_t size() const { return live; }
  V *find(const void *key) {
    if (slots.empty())
      return nullptr;
    for (size_t i = hash(key) & mask;; i = (i + 1) & mask) {
      Slot &slot = slots[i];
      const void *stored = slot.key();
      if (stored == key)
        return &slot.value;
      if (!stored)
        return nullptr;
    }
  }
  // The value of `key`, value-initialised when new. Any insertion may move
  // every value.
  V &operator[](const void *key) {
    if (overfull(live + 1, slots.size()))
      grow();
    for (size_t i = hash(key) & mask;; i = (i + 1) & mask) {
      Slot &slot = slots[i];
      const void *stored = slot.key();
      if (stored == key)
        return slot.value;
      if (!stored) {
        slot.setKey(key);
        ++live;
        return slot.value;
      }
    }
  }
  // Makes room for `count` keys in all, so that a table about to be filled
  // is allocated once rather than at every doubling.
  void reserve(size_t count) {
    size_t size = slots.empty() ? 16 : slots.size();
    while (overfull(count, size))
      size *= 2;
    if (size > slots.size())
      rehash(size);
  }
  // Starts loading the slot where a lookup of `key` begins.
  void prefetch(const void *key) const {
    if (!slots.empty())
      __builtin_prefetch(&slots[hash(key) & mask]);
  }

private:
  // The key in two words, so that a slot beside a 32-bit value takes twelve
  // bytes rather than sixteen: a huge function's table is a quarter smaller.
  struct Slot {
    uint32_t keyWords[sizeof(void *) / sizeof(uint32_t)] = {};
    V value = V();
    const void *key() const {
      const void *key;
      std::memcpy(&key, keyWords, sizeof(key));
      return key;
    }
    void setKey(const void *key) { std::memcpy(keyWords, &key, sizeof(key)); }
  };

  // Keys take at most three slots in four, so probes stay short.
  static bool overfull(size_t count, size_t size) { return count * 4 > size * 3; }

  // Neighbouring keys go to neighbouring slots: values defined one after the
  // other are usually used one after the other.
  static size_t hash(const void *key) {
    uint64_t x = reinterpret_cast<uintptr_t>(key) >> 3;
    return static_cast<size_t>(x ^ (x >> 25));
  }
  void grow() { rehash(slots.empty() ? 16 : slots.size() * 2); }
  void rehash(size_t size) {
    std::vector<Slot> old = std::move(slots);
    slots.assign(size, Slot());
    mask = slots.size() - 1;
    for (const Slot &slot : old) {
      if (!slot.key())
        continue;
      size_t i = hash(slot.key()) & mask;
      while (slots[i].key())
        i = (i + 1) & mask;
      slots[i] = slot;
    }
  }

  std::vector<Slot> slots;
  size_t mask = 0;
  size_t live = 0;
};

// A buffer in front of the caller's stream, so that printing into an
// unbuffered string stream still hands it large pieces.
class BufferedStream final : public raw_ostream {
public:
  explicit BufferedStream(raw_ostream &target) : target(target) {}
  ~BufferedStream() override { flush(); }

private:
  void write_impl(const char *ptr, size_t size) override {
    target.write(ptr, size);
    pos += size;
  }
  uint64_t current_pos() const override { return pos; }
  size_t preferred_buffer_size() const override { return 64 * 1024; }

  raw_ostream &target;
  uint64_t pos = 0;
};

bool isLetterOrDigit(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// Turns a suggested name into one the lexer reads back as a single value
// name that cannot clash with the numbered ones.
std::string sanitizeName(StringRef name) {
  std::string result;
  result.reserve(name.size() + 1);
  for (char c : name)
    result.push_back(isLetterOrDigit(c) || c == '_' || c == '$' || c == '.' || c == '-' ? c : '_');
  if (result.empty() || (result[0] >= '0' && result[0] <= '9'))
    result.insert(result.begin(), '_');
  return result;
}

// True for `argN`, the spelling of numbered entry-block arguments.
bool looksLikeArgName(StringRef name) {
  if (!name.starts_with("arg") || name.size() == 3)
    return false;
  for (char c : name.drop_front(3))
    if (c < '0' || c > '9')
      return false;
  return true;
}

//===----------------------------------------------------------------------===//
// Value naming
//===----------------------------------------------------------------------===//

// The name of a value, or of the first value of a result group, packed into
// 32 bits (kind in the top two, number or custom-name index below) so that
// the name table of a huge module stays small.
class ValueName {
public:
  enum Kind : uint32_t { None = 0, Number = 1, Argument = 2, Custom = 3 };
  ValueName() = default;
  ValueName(Kind kind, uint32_t payload) : code((static_cast<uint32_t>(kind) << 30) | payload) {}
  Kind kind() const { return static_cast<Kind>(code >> 30); }
  uint32_t payload() const { return code & 0x3FFFFFFFu; }

private:
  uint32_t code = 0;
};

// The names of one isolated scope: the tables of its values and blocks, its
// counters and the custom names taken. Each isolated operation gets its own
// scope while it prints, so a table holds one function's values at most and
// stays in cache however large the module.
struct NameScope {
  // An operation whose regions are being named, and how far the naming has
  // gone in them.
  struct Pending {
    Operation *owner;
    // The region being named.
    unsigned region = 0;
    // The block being named; null while the region is still to start.
    Block *block = nullptr;
    // The next operation of `block` to name.
    Operation *next = nullptr;
  };

  PointerMap<ValueName> values;
  PointerMap<unsigned> blocks;
  unsigned nextValue = 0;
  unsigned nextArgument = 0;
  std::unordered_map<std::string, unsigned> usedNames;
  // What is still to be named, innermost last. Naming goes in textual order
  // and only as far as printing has asked, so that it walks the operations
  // while printing has them in cache rather than in a pass of its own; a name
  // asked for ahead of its definition names everything up to it first.
  std::vector<Pending> pending;
};

// Names values and blocks in textual order (a use may come before its
// definition in the text). Nested isolated operations are named when they
// start printing, in a scope of their own.
class SSANameState {
public:
  SSANameState() { scopes.push_back(std::make_unique<NameScope>()); }

  // Names the results of `op` and what its regions hold, in the current scope.
  void numberOperation(Operation &op) {
    NameScope &scope = current();
    size_t depth = scope.pending.size();
    nameOperation(scope, op);
    finish(scope, depth);
  }
  // Names what the regions of `op` hold, in the current scope.
  void numberRegionsOf(Operation &op) {
    NameScope &scope = current();
    size_t depth = scope.pending.size();
    scope.pending.push_back({&op});
    finish(scope, depth);
  }
  // Opens the scope of isolated operation `op`, whose regions are named as
  // they print.
  void pushScope(Operation &op) {
    scopes.push_back(std::make_unique<NameScope>());
    current().pending.push_back({&op});
  }
  // Closes the innermost scope.
  void popScope() { scopes.pop_back(); }

  // Writes the name of `value`, with `#N` inside a group when asked.
  void printValueID(Value value, bool printResultNo, raw_ostream &os);
  // Writes the `%a, %b:2` list that defines the results of `op`.
  void printResultGroups(Operation &op, raw_ostream &os);
  // The number of a block within its region.
  unsigned getBlockID(Block *block) {
    unsigned *id = findInScopes(&NameScope::blocks, block);
    return id ? *id : 0;
  }
  // Starts loading the name of the first result of `op`, which is about to
  // be looked up; harmless when `op` has no results.
  void prefetchResultName(Operation &op) {
    current().values.prefetch(op.getResult(0).getAsOpaquePointer());
  }
  // Makes `arg` print as `other` does.
  void shadow(BlockArgument arg, Value other) { shadowed[arg.getAsOpaquePointer()] = other; }

private:
  NameScope &current() { return *scopes.back(); }
  // Names one more operation, block or region start of `scope`; false when
  // nothing is left to name.
  bool advance(NameScope &scope);
  // Names what `scope` holds beyond its first `depth` pending entries.
  void finish(NameScope &scope, size_t depth) {
    while (scope.pending.size() > depth && advance(scope)) {
    }
  }
  void nameOperation(NameScope &scope, Operation &op);
  void startRegion(NameScope &scope, NameScope::Pending &at);
  void startBlock(NameScope &scope, NameScope::Pending &at, Block &block, bool isEntry);
  void numberResults(NameScope &scope, Operation &op);
  void setCustomName(NameScope &scope, ValueName &entry, StringRef suggestion);
  void writeName(const ValueName &name, raw_ostream &os);
  const ValueName *lookup(const void *key) { return findInScopes(&NameScope::values, key); }
  // The entry of `key` in `table` of the innermost scope that has it; each scope names on until
  // the key appears or nothing is left to name in it.
  template <typename V>
  V *findInScopes(PointerMap<V> NameScope::*table, const void *key) {
    for (size_t i = scopes.size(); i-- > 0;) {
      NameScope &scope = *scopes[i];
      do {
        if (V *found = (scope.*table).find(key))
          return found;
      } while (advance(scope));
    }
    return nullptr;
  }
  // The first result and the size of the group holding result `resultNo` of
  // `op`, which must be named.
  std::pair<unsigned, unsigned> getGroup(Operation *op, unsigned resultNo);

  std::vector<std::unique_ptr<NameScope>> scopes;
  std::unordered_map<const void *, std::vector<unsigned>> resultGroups;
  std::unordered_map<const void *, Value> shadowed;
  std::vector<std::string> customNames;
};

void SSANameState::setCustomName(NameScope &scope, ValueName &entry, StringRef suggestion) {
  std::string base = sanitizeName(suggestion);
  std::string name = base;
  if (scope.usedNames.count(name) || looksLikeArgName(name)) {
    unsigned &counter = scope.usedNames[base];
    do {
      name = base + "_" + std::to_string(++counter);
    } while (scope.usedNames.count(name));
  }
  scope.usedNames.emplace(name, 0);
  entry = ValueName(ValueName::Custom, static_cast<uint32_t>(customNames.size()));
  customNames.push_back(std::move(name));
}

void SSANameState::numberResults(NameScope &scope, Operation &op) {
  SmallVector<std::pair<unsigned, std::string>, 2> suggestions;
  if (auto *iface = op.getName().getInterface<OpAsmOpInterface>()) {
    iface->getAsmResultNames(&op, [&](Value value, StringRef name) {
      auto result = dyn_cast<OpResult>(value);
      if (!result || result.getOwner() != &op || name.empty())
        return;
      suggestions.emplace_back(result.getResultNumber(), name.str());
    });
  }
  if (suggestions.empty()) {
    scope.values[op.getResult(0).getAsOpaquePointer()] =
        ValueName(ValueName::Number, scope.nextValue++);
    return;
  }
  std::stable_sort(suggestions.begin(), suggestions.end(),
                   [](const auto &a, const auto &b) { return a.first < b.first; });
  std::vector<unsigned> starts;
  if (suggestions.front().first != 0) {
    starts.push_back(0);
    scope.values[op.getResult(0).getAsOpaquePointer()] =
        ValueName(ValueName::Number, scope.nextValue++);
  }
  for (size_t i = 0; i < suggestions.size(); ++i) {
    if (i && suggestions[i].first == suggestions[i - 1].first)
      continue;
    starts.push_back(suggestions[i].first);
    setCustomName(scope, scope.values[op.getResult(suggestions[i].first).getAsOpaquePointer()],
                  suggestions[i].second);
  }
  if (starts.size() > 1)
    resultGroups[&op] = std::move(starts);
}

void SSANameState::nameOperation(NameScope &scope, Operation &op) {
  if (op.getNumResults())
    numberResults(scope, op);
  if (op.getNumRegions() && !op.hasTrait<OpTrait::IsIsolatedFromAbove>())
    scope.pending.push_back({&op});
}

void SSANameState::startBlock(NameScope &scope, NameScope::Pending &at, Block &block,
                              bool isEntry) {
  at.block = &block;
  at.next = block.empty() ? nullptr : &block.front();
  for (BlockArgument arg : block.getArguments()) {
    ValueName &entry = scope.values[arg.getAsOpaquePointer()];
    if (entry.kind() != ValueName::None)
      continue;
    entry = isEntry ? ValueName(ValueName::Argument, scope.nextArgument++)
                    : ValueName(ValueName::Number, scope.nextValue++);
  }
}

void SSANameState::startRegion(NameScope &scope, NameScope::Pending &at) {
  Operation &op = *at.owner;
  Region &region = op.getRegion(at.region);
  if (auto *iface = op.getName().getInterface<OpAsmOpInterface>()) {
    iface->getAsmBlockArgumentNames(&op, region, [&](Value value, StringRef name) {
      auto arg = dyn_cast<BlockArgument>(value);
      if (!arg || arg.getOwner() != &region.front() || name.empty())
        return;
      ValueName &entry = scope.values[arg.getAsOpaquePointer()];
      if (entry.kind() == ValueName::None)
        setCustomName(scope, entry, name);
    });
  }
  // At most the values about to be named, nested regions aside.
  size_t count = 0;
  unsigned blockNo = 0;
  for (Block &block : region) {
    count += block.getNumArguments() + block.getOperations().size();
    scope.blocks[&block] = blockNo++;
  }
  scope.values.reserve(scope.values.size() + count);
  startBlock(scope, at, region.front(), /*isEntry=*/true);
}

bool SSANameState::advance(NameScope &scope) {
  while (!scope.pending.empty()) {
    NameScope::Pending &at = scope.pending.back();
    if (Operation *op = at.next) {
      at.next = op->getNextInList();
      if (at.next)
        scope.values.prefetch(at.next->getResult(0).getAsOpaquePointer());
      // May add to `pending`, which `at` is then no longer part of.
      nameOperation(scope, *op);
      return true;
    }
    if (at.block) {
      if (Block *next = at.block->getNextInList()) {
        startBlock(scope, at, *next, /*isEntry=*/false);
        return true;
      }
      at.block = nullptr;
      ++at.region;
    }
    unsigned numRegions = at.owner->getNumRegions();
    while (at.region < numRegions && at.owner->getRegion(at.region).empty())
      ++at.region;
    if (at.region == numRegions) {
      scope.pending.pop_back();
      continue;
    }
    startRegion(scope, at);
    return true;
  }
  return false;
}

std::pair<unsigned, unsigned> SSANameState::getGroup(Operation *op, unsigned resultNo) {
  unsigned numResults = op->getNumResults();
  if (numResults > 1 && !resultGroups.empty()) {
    auto it = resultGroups.find(op);
    if (it != resultGroups.end()) {
      const std::vector<unsigned> &starts = it->second;
      auto next = std::upper_bound(starts.begin(), starts.end(), resultNo);
      unsigned start = *(next - 1);
      unsigned end = next == starts.end() ? numResults : *next;
      return {start, end - start};
    }
  }
  return {0, numResults};
}

void SSANameState::writeName(const ValueName &name, raw_ostream &os) {
  os << '%';
  switch (name.kind()) {
  case ValueName::Number:
    os << name.payload();
    break;
  case ValueName::Argument:
    os << "arg" << name.payload();
    break;
  case ValueName::Custom:
    os << customNames[name.payload()];
    break;
  case ValueName::None:
    break;
  }
}

void SSANameState::printValueID(Value value, bool printResultNo, raw_ostream &os) {
  if (!value) {
    os << "<<NULL VALUE>>";
    return;
  }
  if (!shadowed.empty()) {
    auto it = shadowed.find(value.getAsOpaquePointer());
    if (it != shadowed.end())
      value = it->second;
  }
  if (auto result = dyn_cast<OpResult>(value)) {
    Operation *owner = result.getOwner();
    unsigned resultNo = result.getResultNumber();
    // Result 0 is named whenever its operation is: the lookup names the
    // operation when it has not been yet, so that its groups are known.
    const ValueName *name = lookup(owner->getResult(0).getAsOpaquePointer());
    auto [start, size] = getGroup(owner, resultNo);
    if (name && start != 0)
      name = lookup(owner->getResult(start).getAsOpaquePointer());
    if (!name || name->kind() == ValueName::None) {
      os << "<<UNKNOWN SSA VALUE>>";
      return;
    }
    writeName(*name, os);
    if (printResultNo && size > 1)
      os << '#' << (resultNo - start);
    return;
  }
  const ValueName *name = lookup(value.getAsOpaquePointer());
  if (!name || name->kind() == ValueName::None) {
    os << "<<UNKNOWN SSA VALUE>>";
    return;
  }
  writeName(*name, os);
}

void SSANameState::printResultGroups(Operation &op, raw_ostream &os) {
  unsigned numResults = op.getNumResults();
  if (numResults) {
    // Names `op`, and so its groups; printing usually asks for the very
    // operation that naming has reached.
    NameScope &scope = current();
    if (!scope.pending.empty() && scope.pending.back().next == &op)
      advance(scope);
    else
      lookup(op.getResult(0).getAsOpaquePointer());
  }
  unsigned resultNo = 0;
  bool first = true;
  while (resultNo < numResults) {
    auto [start, size] = getGroup(&op, resultNo);
    if (!first)
      os << ", ";
    first = false;
    printValueID(op.getResult(start), /*printResultNo=*/false, os);
    if (size > 1)
      os << ':' << size;
    resultNo = start + size;
  }
}

//===----------------------------------------------------------------------===//
// The operation printer
//===----------------------------------------------------------------------===//

class OperationPrinter final : public OpAsmPrinter {
public:
  OperationPrinter(raw_ostream &os, const OpPrintingFlags &flags)
      : os(os), writer(os, /*cacheText=*/true), flags(flags) {
    defaultDialects.push_back(StringRef());
  }

  // Names the values visible from `op` as a whole print of its scope would.
  void numberFor(Operation *op);
  // Names the values visible from `block`.
  void numberFor(Block *block);

  // Writes results, the operation and its location, without a newline.
  void printFullOperation(Operation *op);
  // Writes a block: its header when asked, then its operations.
  void printBlock(Block &block, bool printHeader, bool printTerminator);

  // AsmPrinter
  raw_ostream &getStream() const override { return os; }
  void printType(Type type) override { writer.printType(type); }
  void printAttribute(Attribute attr) override { writer.printAttribute(attr); }
  void printAttributeWithoutType(Attribute attr) override {
    writer.printAttribute(attr, /*elideType=*/true);
  }
  void printFloat(const APFloat &value) override { detail::printFloatValue(os, value); }
  void printKeywordOrString(StringRef keyword) override {
    detail::printKeywordOrString(os, keyword);
  }
  void printString(StringRef string) override { detail::printEscapedString(os, string); }
  void printSymbolName(StringRef symbolRef) override { detail::printSymbolName(os, symbolRef); }

  // OpAsmPrinter
  void printOperand(Value value) override { names.printValueID(value, true, os); }
  void printOperand(Value value, raw_ostream &other) override {
    names.printValueID(value, true, other);
  }
  void printNewline() override {
    os << '\n';
    os.indent(indent);
  }
  void increaseIndent() override { indent += 2; }
  void decreaseIndent() override { indent = indent >= 2 ? indent - 2 : 0; }
  void printRegion(Region &region, bool printEntryBlockArgs, bool printBlockTerminators,
                   bool printEmptyBlock) override;
  void shadowRegionArgs(Region &region, ValueRange namesToUse) override;
  void printRegionArgument(BlockArgument arg, ArrayRef<NamedAttribute> argAttrs,
                           bool omitType) override;
  void printOptionalAttrDict(ArrayRef<NamedAttribute> attrs,
                             ArrayRef<StringRef> elidedAttrs) override {
    writer.printOptionalAttrDict(attrs, elidedAttrs, /*withKeyword=*/false);
  }
  void printOptionalAttrDictWithKeyword(ArrayRef<NamedAttribute> attrs,
                                        ArrayRef<StringRef> elidedAttrs) override {
    writer.printOptionalAttrDict(attrs, elidedAttrs, /*withKeyword=*/true);
  }
  void printFunctionalType(Operation *op) override;
  void printGenericOp(Operation *op, bool printOpName) override;
  void printCustomOrGenericOp(Operation *op) override;
  void printOptionalLocationSpecifier(Location loc) override {
    if (!flags.shouldPrintDebugInfo())
      return;
    os << ' ';
    writer.printLocation(loc);
  }

private:
  // The default dialect the regions of `op` see.
  StringRef getNestedDefaultDialect(Operation *op);
  // The properties of `op` as an attribute. A model repeats the same few (its constants' shift
  // and zero point), and comparing them with ones already built costs less than building them.
  Attribute getPropertiesAsAttribute(Operation *op);
  // True when the last operation of a block may be left out of the text.
  bool canElideTerminator(Operation &op);

  raw_ostream &os;
  detail::AttrTypeWriter writer;
  OpPrintingFlags flags;
  SSANameState names;
  unsigned indent = 0;
  SmallVector<StringRef, 8> defaultDialects;
  struct BuiltProperties {
    Operation *op = nullptr;
    Attribute attr;
  };
  BuiltProperties builtProperties[4];
  unsigned nextBuiltProperties = 0;
};

Attribute OperationPrinter::getPropertiesAsAttribute(Operation *op) {
  if (!op->getPropertiesStorageSize())
    return op->getPropertiesAsAttribute();
  for (const BuiltProperties &built : builtProperties)
    if (built.op && built.op->getName() == op->getName() &&
        op->getName().compareOpProperties(op->getPropertiesStorage(),
                                          built.op->getPropertiesStorage()))
      return built.attr;
  Attribute attr = op->getPropertiesAsAttribute();
  builtProperties[nextBuiltProperties++ % std::size(builtProperties)] = {op, attr};
  return attr;
}

void OperationPrinter::numberFor(Operation *op) {
  if (flags.shouldUseLocalScope()) {
    names.numberOperation(*op);
    return;
  }
  for (Operation *parent = op->getParentOp(); parent; parent = parent->getParentOp()) {
    if (parent->hasTrait<OpTrait::IsIsolatedFromAbove>()) {
      names.numberRegionsOf(*parent);
      return;
    }
  }
  Operation *root = op;
  while (Operation *parent = root->getParentOp())
    root = parent;
  names.numberOperation(*root);
}

void OperationPrinter::numberFor(Block *block) {
  Operation *parent = block->getParentOp();
  if (!parent) {
    // A detached block: its own values are all there is.
    for (Operation &op : *block)
      names.numberOperation(op);
    return;
  }
  numberFor(parent);
  if (parent->hasTrait<OpTrait::IsIsolatedFromAbove>())
    names.pushScope(*parent);
}

StringRef OperationPrinter::getNestedDefaultDialect(Operation *op) {
  if (auto *iface = op->getName().getInterface<OpAsmOpInterface>()) {
    StringRef dialect = iface->getDefaultDialect(op);
    if (!dialect.empty())
      return dialect;
  }
  return defaultDialects.back();
}

void OperationPrinter::printFullOperation(Operation *op) {
  if (op->getNumResults()) {
    names.printResultGroups(*op, os);
    os << " = ";
  }
  printCustomOrGenericOp(op);
  printOptionalLocationSpecifier(op->getLoc());
}

void OperationPrinter::printCustomOrGenericOp(Operation *op) {
  std::optional<RegisteredOperationName> info = op->getRegisteredInfo();
  if (!info || flags.shouldPrintGenericOpForm() || !info->hasCustomAssembly() ||
      !info->canPrintCustomForm(op)) {
    printGenericOp(op, /*printOpName=*/true);
    return;
  }
  StringRef name = op->getName().getStringRef();
  StringRef defaultDialect = defaultDialects.back();
  if (!defaultDialect.empty() && name.size() > defaultDialect.size() &&
      name.starts_with(defaultDialect) && name[defaultDialect.size()] == '.')
    name = name.drop_front(defaultDialect.size() + 1);
  else if (name.starts_with("builtin."))
    name = name.drop_front(8);
  os << name;
  if (!op->getNumRegions()) {
    // Nothing nests inside, so the default dialect stays as it is.
    info->printAssembly(op, *this, defaultDialect);
    return;
  }
  bool isolated = op->hasTrait<OpTrait::IsIsolatedFromAbove>();
  if (isolated)
    names.pushScope(*op);
  defaultDialects.push_back(getNestedDefaultDialect(op));
  info->printAssembly(op, *this, defaultDialect);
  defaultDialects.pop_back();
  if (isolated)
    names.popScope();
}

void OperationPrinter::printGenericOp(Operation *op, bool printOpName) {
  if (printOpName)
    detail::printEscapedString(os, op->getName().getStringRef());
  os << '(';
  printOperands(op->getOperands());
  os << ')';

  SmallVector<NamedAttribute, 8> mergedAttrs;
  ArrayRef<NamedAttribute> attrs = op->getDiscardableAttrs();
  if (Attribute props = getPropertiesAsAttribute(op)) {
    auto dict = dyn_cast<DictionaryAttr>(props);
    if (flags.shouldPrintPropertiesAsAttributes() && dict) {
      mergedAttrs.append(dict.begin(), dict.end());
      mergedAttrs.append(attrs.begin(), attrs.end());
      std::stable_sort(mergedAttrs.begin(), mergedAttrs.end());
      attrs = ArrayRef<NamedAttribute>(mergedAttrs.data(), mergedAttrs.size());
    } else if (!dict || !dict.empty()) {
      os << " <";
      writer.printAttribute(props);
      os << '>';
    }
  }

  if (op->getNumRegions()) {
    bool isolated = op->hasTrait<OpTrait::IsIsolatedFromAbove>();
    if (isolated)
      names.pushScope(*op);
    defaultDialects.push_back(getNestedDefaultDialect(op));
    os << " (";
    bool first = true;
    for (Region &region : op->getRegions()) {
      if (!first)
        os << ", ";
      first = false;
      printRegion(region, /*printEntryBlockArgs=*/true, /*printBlockTerminators=*/true,
                  /*printEmptyBlock=*/true);
    }
    os << ')';
    defaultDialects.pop_back();
    if (isolated)
      names.popScope();
  }

  writer.printOptionalAttrDict(attrs, {}, /*withKeyword=*/false);
  os << " : ";
  printFunctionalType(op);
}

void OperationPrinter::printFunctionalType(Operation *op) {
  os << '(';
  bool first = true;
  for (Value operand : op->getOperands()) {
    if (!first)
      os << ", ";
    first = false;
    writer.printType(operand.getType());
  }
  os << ") -> ";
  unsigned numResults = op->getNumResults();
  bool wrapped = numResults != 1 || isa<FunctionType>(op->getResult(0).getType());
  if (wrapped)
    os << '(';
  first = true;
  for (Value result : op->getResults()) {
    if (!first)
      os << ", ";
    first = false;
    writer.printType(result.getType());
  }
  if (wrapped)
    os << ')';
}

bool OperationPrinter::canElideTerminator(Operation &op) {
  return op.hasTrait<OpTrait::IsTerminator>() && op.getNumOperands() == 0 &&
         op.getNumResults() == 0 && op.getNumRegions() == 0 && op.getDiscardableAttrs().empty() &&
         !op.getPropertiesAsAttribute();
}

void OperationPrinter::printBlock(Block &block, bool printHeader, bool printTerminator) {
  if (printHeader) {
    os.indent(indent);
    os << "^bb" << names.getBlockID(&block);
    if (!block.args_empty()) {
      os << '(';
      bool first = true;
      for (BlockArgument arg : block.getArguments()) {
        if (!first)
          os << ", ";
        first = false;
        names.printValueID(arg, true, os);
        os << ": ";
        writer.printType(arg.getType());
        printOptionalLocationSpecifier(arg.getLoc());
      }
      os << ')';
    }
    os << ":\n";
  }
  indent += 2;
  Block::iterator end = block.end();
  if (!printTerminator && !block.empty() && canElideTerminator(block.back()))
    --end;
  for (Block::iterator it = block.begin(); it != end; ++it) {
    if (std::next(it) != end)
      names.prefetchResultName(*std::next(it));
    os.indent(indent);
    printFullOperation(&*it);
    os << '\n';
  }
  indent -= 2;
}

void OperationPrinter::printRegion(Region &region, bool printEntryBlockArgs,
                                   bool printBlockTerminators, bool printEmptyBlock) {
  os << "{\n";
  bool isEntry = true;
  for (Block &block : region) {
    bool header = !isEntry || (printEntryBlockArgs && !block.args_empty()) ||
                  (printEmptyBlock && block.empty());
    printBlock(block, header, printBlockTerminators);
    isEntry = false;
  }
  os.indent(indent);
  os << '}';
}

void OperationPrinter::shadowRegionArgs(Region &region, ValueRange namesToUse) {
  if (region.empty())
    return;
  Block &entry = region.front();
  unsigned count =
      std::min<unsigned>(entry.getNumArguments(), static_cast<unsigned>(namesToUse.size()));
  for (unsigned i = 0; i < count; ++i)
    names.shadow(entry.getArgument(i), namesToUse[i]);
}

void OperationPrinter::printRegionArgument(BlockArgument arg, ArrayRef<NamedAttribute> argAttrs,
                                           bool omitType) {
  names.printValueID(arg, true, os);
  if (!omitType) {
    os << ": ";
    writer.printType(arg.getType());
  }
  writer.printOptionalAttrDict(argAttrs, {}, /*withKeyword=*/false);
  printOptionalLocationSpecifier(arg.getLoc());
}

} // namespace

//===----------------------------------------------------------------------===//
// Entry points of the IR classes
//===----------------------------------------------------------------------===//

void Operation::print(raw_ostream &os, const OpPrintingFlags &flags) {
  BufferedStream buffered(os);
  OperationPrinter printer(buffered, flags);
  printer.numberFor(this);
  printer.printFullOperation(this);
}

void Operation::dump() {
  print(brenvo::errs());
  brenvo::errs() << '\n';
}

void Block::print(raw_ostream &os) {
  BufferedStream buffered(os);
  OperationPrinter printer(buffered, OpPrintingFlags());
  printer.numberFor(this);
  printer.printBlock(*this, /*printHeader=*/true, /*printTerminator=*/true);
}

void Block::dump() {
  print(brenvo::errs());
}

} // namespace ozrel
