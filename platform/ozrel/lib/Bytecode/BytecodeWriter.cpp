#include "ozrel/Bytecode/BytecodeWriter.h"

#include "BytecodeEncoding.h"
#include "ozrel/Bytecode/BytecodeImplementation.h"
#include "ozrel/IR/BuiltinAttributes.h"
#include "ozrel/IR/BuiltinTypes.h"
#include "ozrel/IR/Location.h"
#include "ozrel/IR/Operation.h"
#include "ozrel/Interfaces/BytecodeOpInterface.h"

#include "brenvo/OpenHashMap.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

namespace ozrel {

using namespace bytecode;

namespace {

/// A growing byte buffer with the format's primitive encodings.
class ByteBuffer {
public:
  void byte(uint8_t value) { data.push_back(value); }
  void varint(uint64_t value) {
    while (value >= 0x80) {
      data.push_back(static_cast<uint8_t>(value | 0x80));
      value >>= 7;
    }
    data.push_back(static_cast<uint8_t>(value));
  }
  void signedVarint(int64_t value) {
    varint((static_cast<uint64_t>(value) << 1) ^ static_cast<uint64_t>(value >> 63));
  }
  void bytes(const void *ptr, size_t size) {
    const uint8_t *p = static_cast<const uint8_t *>(ptr);
    data.insert(data.end(), p, p + size);
  }
  void blob(const void *ptr, size_t size) {
    varint(size);
    bytes(ptr, size);
  }
  void append(const ByteBuffer &other) { bytes(other.data.data(), other.data.size()); }
  size_t size() const { return data.size(); }
  bool empty() const { return data.empty(); }
  void clear() { data.clear(); }
  const uint8_t *begin() const { return data.data(); }

private:
  std::vector<uint8_t> data;
};

/// Writes an integer whose width the reader knows: nothing for width 0, a
/// zigzag varint of the sign-extended value up to 64 bits, else every word.
void encodeAPInt(ByteBuffer &out, const APInt &value) {
  unsigned width = value.getBitWidth();
  if (width == 0)
    return;
  if (width <= 64) {
    out.signedVarint(value.getSExtValue());
    return;
  }
  const uint64_t *words = value.getRawData();
  for (unsigned i = 0, e = value.getNumWords(); i != e; ++i)
    out.varint(words[i]);
}

/// Pointers to indices: the writer looks up every value, location and type
/// it writes.
using PointerIndexMap = brenvo::OpenHashMap<const void *, uint32_t>;
/// The index of a key not in a PointerIndexMap.
constexpr uint32_t kAbsent = UINT32_MAX;

uint32_t lookupIndex(const PointerIndexMap &map, const void *key) {
  const uint32_t *index = map.find(key);
  return index ? *index : kAbsent;
}

class Writer;

/// The DialectBytecodeWriter handed to dialect and operation hooks; it
/// appends to one payload buffer.
class DialectWriter final : public DialectBytecodeWriter {
public:
  DialectWriter(Writer &writer, ByteBuffer &out, bool allowReferences)
      : writer(writer), out(out), allowReferences(allowReferences) {}

  int64_t getBytecodeVersion() const override;
  FailureOr<const DialectVersion *> getDialectVersion(StringRef dialectName) const override;
  void writeVarInt(uint64_t value) override { out.varint(value); }
  void writeOwnedBool(bool value) override { out.byte(value ? 1 : 0); }
  void writeAPIntWithKnownWidth(const APInt &value) override { encodeAPInt(out, value); }
  void writeAPFloatWithKnownSemantics(const APFloat &value) override {
    encodeAPInt(out, value.bitcastToAPInt());
  }
  void writeOwnedString(StringRef value) override;
  void writeOwnedBlob(ArrayRef<char> blob) override { out.blob(blob.data(), blob.size()); }
  void writeAttribute(Attribute attr) override;
  void writeOptionalAttribute(Attribute attr) override { writeAttribute(attr); }
  void writeType(Type type) override;

private:
  Writer &writer;
  ByteBuffer &out;
  bool allowReferences;
};

/// One run of the writer over an operation.
class Writer {
public:
  Writer(Operation *root, const BytecodeWriterConfig &config)
      : root(root), config(config), context(root->getContext()) {}

  LogicalResult write(raw_ostream &os);

  /// The index of string `value` in the string table.
  uint32_t getStringIndex(StringRef value) {
    auto [it, inserted] = stringIndex.try_emplace(std::string(value), 0);
    if (inserted) {
      it->second = static_cast<uint32_t>(stringLengths.size());
      stringLengths.push_back(value.size());
      stringData.append(value.data(), value.size());
    }
    return it->second;
  }
  /// The entry index of `attr` (non-null), encoding it on first use.
  uint32_t getRef(Attribute attr) {
    uint32_t index = isa<FileLineColLoc>(attr) ? lookupLocation(attr.getAsOpaquePointer())
                                               : lookupIndex(entryIndex, attr.getAsOpaquePointer());
    if (index == kAbsent)
      index = encodeAttribute(attr);
    else if (index == kInProgress)
      index = reportSelfReference(attr);
    return index;
  }
  /// The entry index of `type` (non-null), encoding it on first use.
  uint32_t getRef(Type type) {
    uint32_t index = lookupIndex(entryIndex, type.getAsOpaquePointer());
    if (index == kAbsent)
      index = encodeType(type);
    else if (index == kInProgress)
      index = reportSelfReference(type);
    return index;
  }
  uint32_t getRef(Location loc) { return getRef(Attribute(LocationAttr(loc))); }

  /// Notes a failure of a dialect or operation hook to report at the end.
  void noteProblem(std::string message) {
    if (problem.empty())
      problem = std::move(message);
  }
  const BytecodeWriterConfig &getConfig() const { return config; }

private:
  static constexpr uint32_t kInProgress = UINT32_MAX - 1;
  // How far below the end of sortedLocations a location still goes into it.
  static constexpr size_t kLocationSlack = 64;

  uint32_t finishEntry(const void *key) {
    uint32_t index = numEntries++;
    entryIndex[key] = index;
    return index;
  }
  static bool isBelow(const void *a, const void *b) { return std::less<const void *>()(a, b); }
  // Where `key` is or would go in sortedLocations.
  size_t findLocationSlot(const void *key, bool &found) const;
  uint32_t lookupLocation(const void *key);
  uint32_t finishLocation(const void *key);
  uint32_t encodeType(Type type);
  uint32_t encodeAttribute(Attribute attr);
  bool tryDialectType(Type type);
  bool tryDialectAttribute(Attribute attr);
  // Writes a dialect type or attribute through its dialect's own encoding, when it has one.
  template <typename HandleT, typename EncodeFn>
  bool tryDialectEntry(HandleT handle, EntryCode code, EncodeFn encode);
  uint32_t getDialectIndex(Dialect *dialect);
  template <typename T>
  uint32_t reportSelfReference(T value) {
    std::string text;
    raw_string_ostream os(text);
    os << value;
    os.flush();
    noteProblem("the bytecode encoding of '" + text + "' refers to itself");
    // Any valid index keeps the rest of the run going; the result is discarded.
    return 0;
  }

  void numberValues(Operation *op);
  void defineValue(Value value, uint32_t number);
  void forgetValuesSince(size_t mark);
  LogicalResult writeOp(Operation *op);
  LogicalResult writeBlockOps(Block &block);
  LogicalResult writeOperand(Operation *op, unsigned index, Value value);
  uint32_t getOpNameIndex(OperationName name);

  Operation *root;
  const BytecodeWriterConfig &config;
  OZRELContext *context;

  std::unordered_map<std::string, uint32_t> stringIndex;
  std::vector<uint64_t> stringLengths;
  std::string stringData;

  PointerIndexMap entryIndex;
  // File locations are interned in the order of the text and mostly written
  // in that order, each once. They are kept sorted by address in
  // `sortedLocations`: one above the last is new without a search and joins
  // the end, one a little below it goes into place near the end, and only
  // those far below go to `entryIndex`. A module's worth of locations then
  // costs no table insertions, which miss the cache once the table is large.
  std::vector<std::pair<const void *, uint32_t>> sortedLocations;
  const void *highestMappedLocation = nullptr;
  Attribute lastFilename;
  uint32_t lastFilenameRef = 0;
  uint32_t numEntries = 0;
  ByteBuffer entryData;

  std::vector<Dialect *> dialects;
  std::unordered_map<Dialect *, uint32_t> dialectIndex;

  PointerIndexMap opNameIndex;
  std::vector<OperationName> opNames;

  PointerIndexMap valueIndex;
  // The values written so far that are still in scope, in order; a region's
  // values leave the table when the region ends, so the table holds one
  // function's values rather than the module's.
  std::vector<const void *> scopedValues;
  uint32_t numValues = 0;
  uint32_t numDefined = 0;
  bool numberedAll = false;
  ByteBuffer irData;
  // The operations of the blocks being written, one buffer per depth of
  // nesting, kept for the next block at that depth.
  std::vector<ByteBuffer> blockBuffers;
  size_t blockDepth = 0;
  ByteBuffer propsScratch;

  std::string problem;
};

int64_t DialectWriter::getBytecodeVersion() const {
  return writer.getConfig().getDesiredBytecodeVersion();
}

FailureOr<const DialectVersion *> DialectWriter::getDialectVersion(StringRef dialectName) const {
  if (const DialectVersion *version = writer.getConfig().getDialectVersion(dialectName))
    return version;
  return failure();
}

void DialectWriter::writeOwnedString(StringRef value) {
  out.varint(writer.getStringIndex(value));
}

void DialectWriter::writeAttribute(Attribute attr) {
  if (!attr) {
    out.varint(0);
    return;
  }
  if (!allowReferences) {
    writer.noteProblem("a dialect version cannot refer to attributes or types");
    out.varint(0);
    return;
  }
  out.varint(uint64_t(writer.getRef(attr)) + 1);
}

void DialectWriter::writeType(Type type) {
  if (!type) {
    out.varint(0);
    return;
  }
  if (!allowReferences) {
    writer.noteProblem("a dialect version cannot refer to attributes or types");
    out.varint(0);
    return;
  }
  out.varint(uint64_t(writer.getRef(type)) + 1);
}

//===- Attributes and types -------------------------------------------------===//

size_t Writer::findLocationSlot(const void *key, bool &found) const {
  // Locations out of order are mostly a few below the last (those of a line
  // of several were interned later than the next lines'): look near the end
  // first, then search the rest.
  size_t size = sortedLocations.size();
  size_t stop = size > kLocationSlack ? size - kLocationSlack : 0;
  size_t slot = size;
  while (slot > stop && !isBelow(sortedLocations[slot - 1].first, key))
    --slot;
  if (slot == stop && stop != 0)
    slot = std::lower_bound(sortedLocations.begin(), sortedLocations.begin() + stop, key,
                            [](const std::pair<const void *, uint32_t> &entry, const void *k) {
                              return isBelow(entry.first, k);
                            }) -
           sortedLocations.begin();
  found = slot < size && sortedLocations[slot].first == key;
  return slot;
}

uint32_t Writer::lookupLocation(const void *key) {
  if (sortedLocations.empty() || isBelow(sortedLocations.back().first, key))
    return kAbsent;
  bool found;
  size_t slot = findLocationSlot(key, found);
  if (found)
    return sortedLocations[slot].second;
  // Only locations at or below the highest one in the table can be there.
  return highestMappedLocation && !isBelow(highestMappedLocation, key)
             ? lookupIndex(entryIndex, key)
             : kAbsent;
}

uint32_t Writer::finishLocation(const void *key) {
  bool found;
  size_t slot = findLocationSlot(key, found);
  // Far from the end, moving the rest up would cost more than the table.
  if (sortedLocations.size() - slot > size_t(kLocationSlack)) {
    if (!highestMappedLocation || isBelow(highestMappedLocation, key))
      highestMappedLocation = key;
    return finishEntry(key);
  }
  uint32_t index = numEntries++;
  sortedLocations.insert(sortedLocations.begin() + slot, {key, index});
  return index;
}

uint32_t Writer::getDialectIndex(Dialect *dialect) {
  auto [it, inserted] = dialectIndex.try_emplace(dialect, 0);
  if (inserted) {
    it->second = static_cast<uint32_t>(dialects.size());
    dialects.push_back(dialect);
  }
  return it->second;
}

template <typename HandleT, typename EncodeFn>
bool Writer::tryDialectEntry(HandleT handle, EntryCode code, EncodeFn encode) {
  if (config.getTextForDialectEncodings())
    return false;
  Dialect &dialect = handle.getDialect();
  auto *iface = dialect.getRegisteredInterface<BytecodeDialectInterface>();
  if (!iface)
    return false;
  entryIndex[handle.getAsOpaquePointer()] = kInProgress;
  ByteBuffer payload;
  DialectWriter dialectWriter(*this, payload, /*allowReferences=*/true);
  bool encoded = succeeded(encode(*iface, dialectWriter));
  if (encoded) {
    entryData.varint(code);
    entryData.varint(getDialectIndex(&dialect));
    entryData.blob(payload.begin(), payload.size());
  }
  return encoded;
}

bool Writer::tryDialectType(Type type) {
  return tryDialectEntry(type, kDialectType,
                         [&](const BytecodeDialectInterface &iface, DialectWriter &writer) {
                           return iface.writeType(type, writer);
                         });
}

bool Writer::tryDialectAttribute(Attribute attr) {
  return tryDialectEntry(attr, kDialectAttr,
                         [&](const BytecodeDialectInterface &iface, DialectWriter &writer) {
                           return iface.writeAttribute(attr, writer);
                         });
}

uint32_t Writer::encodeType(Type type) {
  const void *key = type.getAsOpaquePointer();
  auto simple = [&](EntryCode code) {
    entryData.varint(code);
    return finishEntry(key);
  };
  if (auto intTy = dyn_cast<IntegerType>(type)) {
    entryData.varint(kIntegerType);
    entryData.varint(intTy.getWidth());
    entryData.varint(static_cast<uint64_t>(intTy.getSignedness()));
    return finishEntry(key);
  }
  if (isa<IndexType>(type))
    return simple(kIndexType);
  if (isa<BFloat16Type>(type))
    return simple(kBF16Type);
  if (isa<Float16Type>(type))
    return simple(kF16Type);
  if (isa<Float32Type>(type))
    return simple(kF32Type);
  if (isa<Float64Type>(type))
    return simple(kF64Type);
  if (isa<Float8E4M3FNType>(type))
    return simple(kF8E4M3FNType);
  if (isa<Float8E5M2Type>(type))
    return simple(kF8E5M2Type);
  if (isa<Float8E8M0FNUType>(type))
    return simple(kF8E8M0FNUType);
  if (isa<Float6E2M3FNType>(type))
    return simple(kF6E2M3FNType);
  if (isa<Float6E3M2FNType>(type))
    return simple(kF6E3M2FNType);
  if (isa<Float4E2M1FNType>(type))
    return simple(kF4E2M1FNType);
  if (isa<NoneType>(type))
    return simple(kNoneType);
  if (auto complexTy = dyn_cast<ComplexType>(type)) {
    uint32_t element = getRef(complexTy.getElementType());
    entryData.varint(kComplexType);
    entryData.varint(element);
    return finishEntry(key);
  }
  auto writeDims = [&](ArrayRef<int64_t> shape) {
    entryData.varint(shape.size());
    for (int64_t dim : shape)
      entryData.signedVarint(ShapedType::isDynamic(dim) ? -1 : dim);
  };
  if (auto tensorTy = dyn_cast<RankedTensorType>(type)) {
    uint32_t element = getRef(tensorTy.getElementType());
    Attribute encoding = tensorTy.getEncoding();
    uint64_t encodingRef = encoding ? uint64_t(getRef(encoding)) + 1 : 0;
    entryData.varint(kRankedTensorType);
    writeDims(tensorTy.getShape());
    entryData.varint(element);
    entryData.varint(encodingRef);
    return finishEntry(key);
  }
  if (auto tensorTy = dyn_cast<UnrankedTensorType>(type)) {
    uint32_t element = getRef(tensorTy.getElementType());
    entryData.varint(kUnrankedTensorType);
    entryData.varint(element);
    return finishEntry(key);
  }
  if (auto vectorTy = dyn_cast<VectorType>(type)) {
    uint32_t element = getRef(vectorTy.getElementType());
    entryData.varint(kVectorType);
    writeDims(vectorTy.getShape());
    entryData.varint(element);
    return finishEntry(key);
  }
  if (auto funcTy = dyn_cast<FunctionType>(type)) {
    SmallVector<uint32_t, 8> inputs, results;
    for (Type input : funcTy.getInputs())
      inputs.push_back(getRef(input));
    for (Type result : funcTy.getResults())
      results.push_back(getRef(result));
    entryData.varint(kFunctionType);
    entryData.varint(inputs.size());
    for (uint32_t ref : inputs)
      entryData.varint(ref);
    entryData.varint(results.size());
    for (uint32_t ref : results)
      entryData.varint(ref);
    return finishEntry(key);
  }
  if (tryDialectType(type))
    return finishEntry(key);

  std::string text;
  raw_string_ostream os(text);
  type.print(os);
  os.flush();
  entryData.varint(kTextType);
  entryData.varint(getStringIndex(text));
  return finishEntry(key);
}

uint32_t Writer::encodeAttribute(Attribute attr) {
  const void *key = attr.getAsOpaquePointer();
  if (isa<UnitAttr>(attr)) {
    entryData.varint(kUnitAttr);
    return finishEntry(key);
  }
  if (auto intAttr = dyn_cast<IntegerAttr>(attr)) {
    uint32_t type = getRef(intAttr.getType());
    entryData.varint(kIntegerAttr);
    entryData.varint(type);
    encodeAPInt(entryData, intAttr.getValue());
    return finishEntry(key);
  }
  if (auto floatAttr = dyn_cast<FloatAttr>(attr)) {
    uint32_t type = getRef(floatAttr.getType());
    entryData.varint(kFloatAttr);
    entryData.varint(type);
    encodeAPInt(entryData, floatAttr.getValue().bitcastToAPInt());
    return finishEntry(key);
  }
  if (auto strAttr = dyn_cast<StringAttr>(attr)) {
    uint32_t string = getStringIndex(strAttr.getValue());
    Type type = strAttr.getType();
    if (!type || isa<NoneType>(type)) {
      entryData.varint(kStringAttr);
      entryData.varint(string);
    } else {
      uint32_t typeRef = getRef(type);
      entryData.varint(kTypedStringAttr);
      entryData.varint(string);
      entryData.varint(typeRef);
    }
    return finishEntry(key);
  }
  if (auto typeAttr = dyn_cast<TypeAttr>(attr)) {
    uint32_t type = getRef(typeAttr.getValue());
    entryData.varint(kTypeAttr);
    entryData.varint(type);
    return finishEntry(key);
  }
  if (auto arrayAttr = dyn_cast<ArrayAttr>(attr)) {
    SmallVector<uint32_t, 8> elements;
    for (Attribute element : arrayAttr.getValue())
      elements.push_back(getRef(element));
    entryData.varint(kArrayAttr);
    entryData.varint(elements.size());
    for (uint32_t ref : elements)
      entryData.varint(ref);
    return finishEntry(key);
  }
  if (auto dictAttr = dyn_cast<DictionaryAttr>(attr)) {
    SmallVector<std::pair<uint32_t, uint32_t>, 8> entries;
    for (const NamedAttribute &named : dictAttr.getValue())
      entries.push_back({getRef(Attribute(named.getName())), getRef(named.getValue())});
    entryData.varint(kDictionaryAttr);
    entryData.varint(entries.size());
    for (auto [name, value] : entries) {
      entryData.varint(name);
      entryData.varint(value);
    }
    return finishEntry(key);
  }
  if (auto symAttr = dyn_cast<SymbolRefAttr>(attr)) {
    uint32_t rootRef = getRef(Attribute(symAttr.getRootReference()));
    SmallVector<uint32_t, 4> nested;
    for (FlatSymbolRefAttr ref : symAttr.getNestedReferences())
      nested.push_back(getRef(Attribute(ref)));
    entryData.varint(kSymbolRefAttr);
    entryData.varint(rootRef);
    entryData.varint(nested.size());
    for (uint32_t ref : nested)
      entryData.varint(ref);
    return finishEntry(key);
  }
  if (auto arrayAttr = dyn_cast<DenseArrayAttr>(attr)) {
    uint32_t type = getRef(arrayAttr.getElementType());
    ArrayRef<char> raw = arrayAttr.getRawData();
    entryData.varint(kDenseArrayAttr);
    entryData.varint(type);
    entryData.varint(static_cast<uint64_t>(arrayAttr.getSize()));
    entryData.blob(raw.data(), raw.size());
    return finishEntry(key);
  }
  if (auto denseAttr = dyn_cast<DenseElementsAttr>(attr)) {
    uint32_t type = getRef(Type(denseAttr.getType()));
    ArrayRef<char> raw = denseAttr.getRawData();
    entryData.varint(kDenseElementsAttr);
    entryData.varint(type);
    entryData.blob(raw.data(), raw.size());
    return finishEntry(key);
  }
  if (isa<UnknownLoc>(attr)) {
    entryData.varint(kUnknownLoc);
    return finishEntry(key);
  }
  if (auto fileLoc = dyn_cast<FileLineColLoc>(attr)) {
    // Locations mostly name the file of the one before.
    Attribute filename = fileLoc.getFilename();
    if (filename != lastFilename) {
      lastFilenameRef = getRef(filename);
      lastFilename = filename;
    }
    uint32_t file = lastFilenameRef;
    entryData.varint(kFileLineColLoc);
    entryData.varint(file);
    entryData.varint(fileLoc.getLine());
    entryData.varint(fileLoc.getColumn());
    return finishLocation(key);
  }
  if (auto nameLoc = dyn_cast<NameLoc>(attr)) {
    uint32_t name = getRef(Attribute(nameLoc.getName()));
    uint32_t child = getRef(nameLoc.getChildLoc());
    entryData.varint(kNameLoc);
    entryData.varint(name);
    entryData.varint(child);
    return finishEntry(key);
  }
  if (auto fusedLoc = dyn_cast<FusedLoc>(attr)) {
    SmallVector<uint32_t, 4> locs;
    for (Location loc : fusedLoc.getLocations())
      locs.push_back(getRef(loc));
    Attribute metadata = fusedLoc.getMetadata();
    uint64_t metadataRef = metadata ? uint64_t(getRef(metadata)) + 1 : 0;
    entryData.varint(kFusedLoc);
    entryData.varint(locs.size());
    for (uint32_t ref : locs)
      entryData.varint(ref);
    entryData.varint(metadataRef);
    return finishEntry(key);
  }
  if (tryDialectAttribute(attr))
    return finishEntry(key);

  std::string text;
  raw_string_ostream os(text);
  attr.print(os);
  os.flush();
  entryData.varint(kTextAttr);
  entryData.varint(getStringIndex(text));
  return finishEntry(key);
}

//===- Operations -----------------------------------------------------------===//

uint32_t Writer::getOpNameIndex(OperationName name) {
  uint32_t index = lookupIndex(opNameIndex, name.getAsOpaquePointer());
  if (index == kAbsent) {
    index = static_cast<uint32_t>(opNames.size());
    opNames.push_back(name);
    opNameIndex[name.getAsOpaquePointer()] = index;
  }
  return index;
}

void Writer::numberValues(Operation *op) {
  for (unsigned i = 0, e = op->getNumResults(); i != e; ++i)
    valueIndex[op->getResult(i).getAsOpaquePointer()] = numValues++;
  for (Region &region : op->getRegions()) {
    for (Block &block : region) {
      for (BlockArgument arg : block.getArguments())
        valueIndex[arg.getAsOpaquePointer()] = numValues++;
      for (Operation &nested : block)
        numberValues(&nested);
    }
  }
}

void Writer::defineValue(Value value, uint32_t number) {
  if (numberedAll)
    return;
  valueIndex[value.getAsOpaquePointer()] = number;
  scopedValues.push_back(value.getAsOpaquePointer());
}

void Writer::forgetValuesSince(size_t mark) {
  // Once the whole tree is numbered every value stays, for uses ahead of
  // their definitions.
  if (!numberedAll)
    for (size_t i = mark; i < scopedValues.size(); ++i)
      valueIndex.erase(scopedValues[i]);
  scopedValues.resize(mark);
}

LogicalResult Writer::writeOperand(Operation *op, unsigned index, Value value) {
  uint32_t valueNumber = value ? lookupIndex(valueIndex, value.getAsOpaquePointer()) : kAbsent;
  if (valueNumber == kAbsent && value && !numberedAll) {
    // Values are numbered as they are written, which covers every use after
    // its definition; a use before it needs the numbers of the whole tree.
    numberValues(root);
    numberedAll = true;
    valueNumber = lookupIndex(valueIndex, value.getAsOpaquePointer());
  }
  if (valueNumber == kAbsent)
    return op->emitError() << "operand #" << index
                           << " is not defined inside the operation written as bytecode";
  if (valueNumber < numDefined) {
    irData.varint(uint64_t(numDefined - 1 - valueNumber) << 1);
    return success();
  }
  // A use before the definition (a graph region): the reader makes a
  // placeholder of this type until the definition arrives.
  uint32_t type = getRef(value.getType());
  irData.varint((uint64_t(valueNumber - numDefined) << 1) | 1);
  irData.varint(type);
  return success();
}

LogicalResult Writer::writeBlockOps(Block &block) {
  // The count comes first but is known only at the end: counting first would
  // walk the list twice, and a second walk over a large block misses the
  // cache on every operation. The operations go to a buffer of this depth
  // instead, which follows the count.
  size_t depth = blockDepth++;
  if (blockBuffers.size() <= depth)
    blockBuffers.emplace_back();
  std::swap(irData, blockBuffers[depth]);
  irData.clear();
  uint64_t count = 0;
  for (auto it = block.begin(), end = block.end(); it != end;) {
    Operation &nested = *it;
    // The next operation loads while this one is written.
    if (++it != end)
      __builtin_prefetch(&*it);
    ++count;
    if (failed(writeOp(&nested)))
      return failure();
  }
  std::swap(irData, blockBuffers[depth]);
  irData.varint(count);
  irData.append(blockBuffers[depth]);
  --blockDepth;
  return success();
}

LogicalResult Writer::writeOp(Operation *op) {
  uint32_t nameIndex = getOpNameIndex(op->getName());
  uint32_t locRef = getRef(op->getLoc());

  uint8_t flags = 0;
  DictionaryAttr attrs = op->getDiscardableAttrDictionary();
  uint32_t attrsRef = 0;
  if (attrs && !attrs.empty()) {
    flags |= kOpHasAttrs;
    attrsRef = getRef(Attribute(attrs));
  }

  // Properties: through the class's own encoding when it has one, else as
  // the attribute the properties hooks give.
  PropertiesKind propsKind = kPropertiesAsAttribute;
  uint32_t propsRef = 0;
  propsScratch.clear();
  if (op->getPropertiesStorageSize() > 0) {
    auto *bytecodeIface =
        op->isRegistered() ? op->getName().getInterface<BytecodeOpInterface>() : nullptr;
    if (bytecodeIface) {
      DialectWriter propsWriter(*this, propsScratch, /*allowReferences=*/true);
      bytecodeIface->writeProperties(op, propsWriter);
      propsKind = kPropertiesAsBlob;
      flags |= kOpHasProperties;
    } else if (Attribute props = op->getPropertiesAsAttribute()) {
      propsRef = getRef(props);
      flags |= kOpHasProperties;
    }
  }

  unsigned numResults = op->getNumResults();
  unsigned numOperands = op->getNumOperands();
  unsigned numRegions = op->getNumRegions();
  if (numResults)
    flags |= kOpHasResults;
  if (numOperands)
    flags |= kOpHasOperands;
  if (numRegions)
    flags |= kOpHasRegions;

  SmallVector<uint32_t, 4> resultTypes;
  for (unsigned i = 0; i != numResults; ++i)
    resultTypes.push_back(getRef(op->getResult(i).getType()));

  irData.varint(nameIndex);
  irData.varint(locRef);
  irData.byte(flags);
  if (flags & kOpHasAttrs)
    irData.varint(attrsRef);
  if (flags & kOpHasProperties) {
    irData.varint(propsKind);
    if (propsKind == kPropertiesAsBlob)
      irData.blob(propsScratch.begin(), propsScratch.size());
    else
      irData.varint(propsRef);
  }
  if (numResults) {
    irData.varint(numResults);
    for (uint32_t ref : resultTypes)
      irData.varint(ref);
  }
  if (numOperands) {
    irData.varint(numOperands);
    for (unsigned i = 0; i != numOperands; ++i)
      if (failed(writeOperand(op, i, op->getOperand(i))))
        return failure();
  }
  // The reader defines the results once the operation exists, after its operands.
  for (unsigned i = 0; i != numResults; ++i)
    defineValue(op->getResult(i), numDefined + i);
  numDefined += numResults;
  if (numRegions) {
    irData.varint(numRegions);
    for (Region &region : op->getRegions()) {
      // Nothing after the region sees the values defined inside it.
      size_t scopeMark = scopedValues.size();
      irData.varint(region.getNumBlocks());
      for (Block &block : region) {
        irData.varint(block.getNumArguments());
        for (BlockArgument arg : block.getArguments()) {
          irData.varint(getRef(arg.getType()));
          irData.varint(getRef(arg.getLoc()));
          defineValue(arg, numDefined + arg.getArgNumber());
        }
        numDefined += block.getNumArguments();
        if (failed(writeBlockOps(block)))
          return failure();
      }
      forgetValuesSince(scopeMark);
    }
  }
  return success();
}

//===- The file -------------------------------------------------------------===//

void writeSection(raw_ostream &os, SectionId id, const ByteBuffer &payload) {
  ByteBuffer header;
  header.byte(id);
  header.varint(payload.size());
  os.write(reinterpret_cast<const char *>(header.begin()), header.size());
  os.write(reinterpret_cast<const char *>(payload.begin()), payload.size());
}

LogicalResult Writer::write(raw_ostream &os) {
  int64_t version = config.getDesiredBytecodeVersion();
  if (version < kMinimumBytecodeVersion || version > kCurrentBytecodeVersion)
    return root->emitError() << "cannot write bytecode version " << version << " (versions "
                             << kMinimumBytecodeVersion << " to " << kCurrentBytecodeVersion
                             << " are supported)";

  if (failed(writeOp(root)))
    return failure();

  // Versions of the dialects the file uses: those of its operations and of
  // its dialect-encoded entries.
  for (OperationName name : opNames)
    if (Dialect *dialect = name.getDialect())
      (void)getDialectIndex(dialect);
  std::vector<ByteBuffer> versions(dialects.size());
  for (size_t i = 0; i < dialects.size(); ++i) {
    if (auto *iface = dialects[i]->getRegisteredInterface<BytecodeDialectInterface>()) {
      DialectWriter versionWriter(*this, versions[i], /*allowReferences=*/false);
      iface->writeVersion(versionWriter);
    }
  }
  if (!problem.empty())
    return root->emitError() << "cannot write bytecode: " << problem;

  ByteBuffer dialectSection;
  dialectSection.varint(dialects.size());
  for (size_t i = 0; i < dialects.size(); ++i) {
    dialectSection.varint(getStringIndex(dialects[i]->getNamespace()));
    dialectSection.blob(versions[i].begin(), versions[i].size());
  }
  ByteBuffer opNameSection;
  opNameSection.varint(opNames.size());
  for (OperationName name : opNames)
    opNameSection.varint(getStringIndex(name.getStringRef()));

  // Every string is known now.
  ByteBuffer stringSection;
  stringSection.varint(stringLengths.size());
  for (uint64_t length : stringLengths)
    stringSection.varint(length);
  stringSection.bytes(stringData.data(), stringData.size());

  ByteBuffer entrySection;
  entrySection.varint(numEntries);
  entrySection.append(entryData);

  ByteBuffer header;
  header.bytes(kMagic, sizeof(kMagic));
  header.varint(static_cast<uint64_t>(version));
  os.write(reinterpret_cast<const char *>(header.begin()), header.size());
  writeSection(os, kStringSection, stringSection);
  writeSection(os, kDialectSection, dialectSection);
  writeSection(os, kOpNameSection, opNameSection);
  writeSection(os, kEntrySection, entrySection);
  writeSection(os, kIRSection, irData);
  return success();
}

} // namespace

LogicalResult writeBytecodeToFile(Operation *op, raw_ostream &os,
                                  const BytecodeWriterConfig &config) {
  Writer writer(op, config);
  return writer.write(os);
}

} // namespace ozrel
