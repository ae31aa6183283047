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
#include <deque>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace ozrel {

using namespace bytecode;

namespace {

/// The most bytes a varint takes.
constexpr size_t kMaxVarintSize = 10;

/// Writes `value` as a varint at `out` and returns the bytes written.
inline size_t encodeVarint(uint8_t *out, uint64_t value) {
  uint8_t *start = out;
  while (value >= 0x80) {
    *out++ = static_cast<uint8_t>(value | 0x80);
    value >>= 7;
  }
  *out++ = static_cast<uint8_t>(value);
  return static_cast<size_t>(out - start);
}

/// A growing byte buffer with the format's primitive encodings, for the
/// small parts of a file (headers, payloads, the name sections).
class ByteBuffer {
public:
  void byte(uint8_t value) { data.push_back(value); }
  void varint(uint64_t value) {
    uint8_t encoded[kMaxVarintSize];
    bytes(encoded, encodeVarint(encoded, value));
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
  size_t size() const { return data.size(); }
  void clear() { data.clear(); }
  const uint8_t *begin() const { return data.data(); }

private:
  std::vector<uint8_t> data;
};

/// The buffer of the large sections (entries, operations): bytes go into
/// chunks that never move, so growing copies nothing and touches no more
/// memory than what is written, and the file is written out piece by piece.
/// A count known only after what follows it takes a reserved slot, filled in
/// later, so nothing is written twice to put it in front.
class ChunkedBuffer {
public:
  /// A varint reserved for later.
  struct Slot {
    uint8_t *data;
    size_t piece;
  };

  ChunkedBuffer() = default;
  ChunkedBuffer(const ChunkedBuffer &) = delete;
  ChunkedBuffer &operator=(const ChunkedBuffer &) = delete;

  void byte(uint8_t value) {
    if (cur == end) [[unlikely]]
      newChunk(1);
    *cur++ = value;
  }
  void varint(uint64_t value) {
    if (static_cast<size_t>(end - cur) < kMaxVarintSize) [[unlikely]]
      newChunk(kMaxVarintSize);
    cur += encodeVarint(cur, value);
  }
  void signedVarint(int64_t value) {
    varint((static_cast<uint64_t>(value) << 1) ^ static_cast<uint64_t>(value >> 63));
  }
  void bytes(const void *ptr, size_t size) {
    const uint8_t *p = static_cast<const uint8_t *>(ptr);
    while (size) {
      if (cur == end)
        newChunk(size);
      size_t n = std::min(size, static_cast<size_t>(end - cur));
      std::memcpy(cur, p, n);
      cur += n;
      p += n;
      size -= n;
    }
  }
  void blob(const void *ptr, size_t size) {
    varint(size);
    bytes(ptr, size);
  }
  /// A blob whose bytes stay in place until the buffer is written out (the
  /// data of a dense attribute): large ones are not copied.
  void blobInPlace(const void *ptr, size_t size) {
    if (size < kInPlaceBlobSize) {
      blob(ptr, size);
      return;
    }
    varint(size);
    closePiece();
    pieces.push_back({static_cast<const uint8_t *>(ptr), size, /*inChunk=*/false});
    finished += size;
  }
  /// Reserves a varint to fill in with fill().
  Slot reserve() {
    if (static_cast<size_t>(end - cur) < kMaxVarintSize) [[unlikely]]
      newChunk(kMaxVarintSize);
    closePiece();
    Slot slot{cur, pieces.size()};
    pieces.push_back({cur, 0, /*inChunk=*/true});
    cur += kMaxVarintSize;
    pieceStart = cur;
    return slot;
  }
  void fill(Slot slot, uint64_t value) {
    uint8_t encoded[kMaxVarintSize];
    size_t size = encodeVarint(encoded, value);
    // A short run written since the slot, all in this chunk, moves down to
    // close the gap, so that small blocks cost no pieces.
    size_t tail = static_cast<size_t>(cur - pieceStart);
    if (slot.piece + 1 == pieces.size() && pieceStart == slot.data + kMaxVarintSize &&
        tail <= kMovedTailSize) {
      std::memmove(slot.data + size, pieceStart, tail);
      std::memcpy(slot.data, encoded, size);
      pieces.pop_back();
      pieceStart = slot.data;
      cur = slot.data + size + tail;
      if (!pieces.empty() && pieces.back().inChunk &&
          pieces.back().data + pieces.back().size == slot.data) {
        pieceStart = const_cast<uint8_t *>(pieces.back().data);
        finished -= pieces.back().size;
        pieces.pop_back();
      }
      return;
    }
    std::memcpy(slot.data, encoded, size);
    pieces[slot.piece].size = size;
    finished += size;
  }
  size_t size() const { return finished + static_cast<size_t>(cur - pieceStart); }
  void writeTo(raw_ostream &os) {
    closePiece();
    for (const Piece &piece : pieces)
      if (piece.size)
        os.write(reinterpret_cast<const char *>(piece.data), piece.size);
  }

private:
  struct Piece {
    const uint8_t *data;
    size_t size;
    // False for bytes written out from where they lie.
    bool inChunk;
  };
  // Chunks start small, so that a small module costs little, and stay below
  // the size the allocator maps afresh for each request.
  static constexpr size_t kFirstChunkSize = 1024;
  static constexpr size_t kLastChunkSize = 64 * 1024;
  static constexpr size_t kInPlaceBlobSize = 4096;
  static constexpr size_t kMovedTailSize = 4096;

  void closePiece() {
    if (cur != pieceStart) {
      pieces.push_back({pieceStart, static_cast<size_t>(cur - pieceStart), /*inChunk=*/true});
      finished += static_cast<size_t>(cur - pieceStart);
    }
    pieceStart = cur;
  }
  void newChunk(size_t atLeast) {
    closePiece();
    size_t size = std::max(atLeast, nextChunkSize);
    nextChunkSize = std::min(nextChunkSize * 2, kLastChunkSize);
    chunks.emplace_back(new uint8_t[size]);
    cur = pieceStart = chunks.back().get();
    end = cur + size;
  }

  std::vector<std::unique_ptr<uint8_t[]>> chunks;
  std::vector<Piece> pieces;
  uint8_t *cur = nullptr;
  uint8_t *end = nullptr;
  uint8_t *pieceStart = nullptr;
  size_t finished = 0;
  size_t nextChunkSize = kFirstChunkSize;
};

/// Writes an integer whose width the reader knows: nothing for width 0, a
/// zigzag varint of the sign-extended value up to 64 bits, else every word.
template <typename BufferT>
void encodeAPInt(BufferT &out, const APInt &value) {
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

inline size_t hashPointer(const void *key) {
  return brenvo::OpenHashMapInfo<const void *>::hash(key);
}

/// The numbers of the values in scope, in a table with linear probing that
/// holds one region's values at a time. Values leave it last in, first out,
/// and the table is always laid out as if only the values in scope had ever
/// been added (rebuilding adds them again in order), so leaving just empties
/// slots: no probe chain of an older value runs through a younger one.
class ScopedValueNumbers {
public:
  uint32_t lookup(const void *key) const {
    if (slots.empty())
      return kAbsent;
    size_t mask = slots.size() - 1;
    for (size_t i = hashPointer(key) & mask;; i = (i + 1) & mask) {
      const Entry &slot = slots[i];
      if (slot.key == key)
        return slot.number;
      if (!slot.key)
        return kAbsent;
    }
  }
  void add(const void *key, uint32_t number) {
    order.push_back({key, number});
    if (order.size() * 2 > slots.size()) {
      slots.assign(std::max<size_t>(64, slots.size() * 2), Entry{nullptr, 0});
      for (const Entry &entry : order)
        place(entry);
    } else {
      place(order.back());
    }
  }
  size_t mark() const { return order.size(); }
  void forgetSince(size_t mark) {
    if (mark >= order.size())
      return;
    size_t mask = slots.size() - 1;
    for (size_t k = mark; k < order.size(); ++k) {
      size_t i = hashPointer(order[k].key) & mask;
      while (slots[i].key != order[k].key)
        i = (i + 1) & mask;
      slots[i].key = nullptr;
    }
    order.resize(mark);
  }

private:
  struct Entry {
    const void *key;
    uint32_t number;
  };
  void place(const Entry &entry) {
    size_t mask = slots.size() - 1;
    size_t i = hashPointer(entry.key) & mask;
    while (slots[i].key)
      i = (i + 1) & mask;
    slots[i] = entry;
  }

  std::vector<Entry> slots;
  std::vector<Entry> order;
};

/// The entries of file locations, found by file and line. Locations come
/// about one per line of the text and in the order of its lines, so a page
/// of slots per run of lines takes them in turn with no hashing, where a
/// table of every location misses the cache on each once the module is
/// large. A slot holds the first location seen on its line, as its column
/// and its entry's distance from the page's first entry, in four bytes; the
/// others of that line, those that do not fit, and lines too sparse to be
/// worth a page are left to the caller's table by address.
class LocationIndex {
public:
  /// The entry of the location, kAbsent when new, or kUseTable when the
  /// caller's table decides.
  static constexpr uint32_t kUseTable = UINT32_MAX - 2;

  uint32_t find(const void *filename, unsigned line, unsigned column) {
    LinePage *page = pageFor(filename, line, /*create=*/false);
    // What add() needs for this location, unless another comes between.
    pending = {filename, line, column, page};
    if (!page)
      return kUseTable;
    unsigned slot = line & (kPageLines - 1);
    uint32_t packed = page->slots[slot];
    if (packed && (packed >> 16) == column)
      return page->base + (packed & 0xFFFF) - 1;
    return page->hasOthers(slot) ? kUseTable : kAbsent;
  }
  /// Records a new location; false when the caller's table is to hold it.
  bool add(const void *filename, unsigned line, unsigned column, uint32_t index) {
    LinePage *page = pending.filename == filename && pending.line == line &&
                             pending.column == column && pending.page
                         ? pending.page
                         : pageFor(filename, line, /*create=*/true);
    pending = {};
    if (!page)
      return false;
    if (page->numPaged == 0)
      page->base = index;
    unsigned slot = line & (kPageLines - 1);
    uint64_t delta = uint64_t(index) - page->base;
    if (page->slots[slot] || column > 0xFFFF || delta >= 0xFFFF) {
      page->others[slot / 64] |= uint64_t(1) << (slot % 64);
      return false;
    }
    page->slots[slot] = (uint32_t(column) << 16) | uint32_t(delta + 1);
    ++page->numPaged;
    ++numPaged;
    return true;
  }

private:
  static constexpr unsigned kPageBits = 8;
  static constexpr unsigned kPageLines = 1u << kPageBits;
  // Lines beyond this many pages always go to the caller's table, which
  // bounds the directory.
  static constexpr size_t kMaxPages = size_t(1) << 16;
  // A directory entry: no page yet, or never one (the lines are in the
  // caller's table); others are a page's index plus one.
  static constexpr uint32_t kNoPageYet = 0;
  static constexpr uint32_t kNoPage = UINT32_MAX;

  struct LinePage {
    // column << 16 | (entry - base + 1); 0 for none.
    uint32_t slots[kPageLines];
    uint64_t others[kPageLines / 64];
    uint32_t base;
    uint32_t numPaged;
    bool hasOthers(unsigned slot) const { return (others[slot / 64] >> (slot % 64)) & 1; }
  };
  struct File {
    const void *name;
    std::vector<uint32_t> directory;
  };
  struct Pending {
    const void *filename = nullptr;
    unsigned line = 0;
    unsigned column = 0;
    LinePage *page = nullptr;
  };

  LinePage *pageFor(const void *filename, unsigned line, bool create) {
    if (!lastFile || lastFile->name != filename) {
      File *file = fileFor(filename);
      if (!file)
        return nullptr;
      lastFile = file;
    }
    size_t pageIndex = line >> kPageBits;
    std::vector<uint32_t> &directory = lastFile->directory;
    if (pageIndex < directory.size() && directory[pageIndex] != kNoPageYet)
      return directory[pageIndex] == kNoPage ? nullptr : pages[directory[pageIndex] - 1].get();
    if (!create || pageIndex >= kMaxPages)
      return nullptr;
    if (pageIndex >= directory.size())
      directory.resize(pageIndex + 1, kNoPageYet);
    // A page is worth its room while pages are on average a sixteenth full.
    if (pages.size() >= 64 && numPaged < pages.size() * (kPageLines / 16)) {
      directory[pageIndex] = kNoPage;
      return nullptr;
    }
    pages.emplace_back(new LinePage());
    directory[pageIndex] = static_cast<uint32_t>(pages.size());
    return pages.back().get();
  }
  File *fileFor(const void *filename) {
    for (File &file : files)
      if (file.name == filename)
        return &file;
    if (files.size() == kMaxFiles)
      return nullptr;
    files.push_back({filename, {}});
    return &files.back();
  }

  // A module read from text has one file; the locations of any beyond the
  // first few go to the caller's table.
  static constexpr size_t kMaxFiles = 8;
  std::deque<File> files;
  File *lastFile = nullptr;
  std::vector<std::unique_ptr<LinePage>> pages;
  size_t numPaged = 0;
  Pending pending;
};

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
    uint32_t index = isa<FileLineColLoc>(attr) ? lookupLocation(cast<FileLineColLoc>(attr))
                                               : lookupIndex(entryIndex, attr.getAsOpaquePointer());
    if (index == kAbsent)
      index = encodeAttribute(attr);
    else if (index == kInProgress)
      index = reportSelfReference(attr);
    return index;
  }
  /// The entry index of `type` (non-null), encoding it on first use.
  uint32_t getRef(Type type) {
    // Operations mostly repeat the type of the one before.
    if (type.getAsOpaquePointer() == lastType)
      return lastTypeRef;
    uint32_t index = lookupIndex(entryIndex, type.getAsOpaquePointer());
    if (index == kAbsent)
      index = encodeType(type);
    else if (index == kInProgress)
      return reportSelfReference(type);
    lastType = type.getAsOpaquePointer();
    lastTypeRef = index;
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

  uint32_t finishEntry(const void *key) {
    uint32_t index = numEntries++;
    entryIndex[key] = index;
    return index;
  }
  uint32_t lookupLocation(FileLineColLoc loc);
  uint32_t finishLocation(const void *key, const void *filename, unsigned line, unsigned column);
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
  LocationIndex locationIndex;
  Attribute lastFilename;
  uint32_t lastFilenameRef = 0;
  const void *lastType = nullptr;
  uint32_t lastTypeRef = 0;
  uint32_t numEntries = 0;
  ChunkedBuffer entryData;

  std::vector<Dialect *> dialects;
  std::unordered_map<Dialect *, uint32_t> dialectIndex;

  PointerIndexMap opNameIndex;
  std::vector<OperationName> opNames;
  const void *lastOpName = nullptr;
  uint32_t lastOpNameIndex = 0;

  // The numbers of the values in scope; a region's values leave when the
  // region ends, so the table holds one function's values rather than the
  // module's.
  ScopedValueNumbers scopedValues;
  // Every value's number, once a use ahead of its definition needs them.
  PointerIndexMap valueIndex;
  uint32_t numValues = 0;
  uint32_t numDefined = 0;
  bool numberedAll = false;
  ChunkedBuffer irData;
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

uint32_t Writer::lookupLocation(FileLineColLoc loc) {
  uint32_t index =
      locationIndex.find(loc.getFilename().getAsOpaquePointer(), loc.getLine(), loc.getColumn());
  return index == LocationIndex::kUseTable ? lookupIndex(entryIndex, loc.getAsOpaquePointer())
                                           : index;
}

uint32_t Writer::finishLocation(const void *key, const void *filename, unsigned line,
                                unsigned column) {
  uint32_t index = numEntries;
  if (!locationIndex.add(filename, line, column, index))
    return finishEntry(key);
  ++numEntries;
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
    entryData.blobInPlace(raw.data(), raw.size());
    return finishEntry(key);
  }
  if (auto denseAttr = dyn_cast<DenseElementsAttr>(attr)) {
    uint32_t type = getRef(Type(denseAttr.getType()));
    ArrayRef<char> raw = denseAttr.getRawData();
    entryData.varint(kDenseElementsAttr);
    entryData.varint(type);
    entryData.blobInPlace(raw.data(), raw.size());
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
    return finishLocation(key, filename.getAsOpaquePointer(), fileLoc.getLine(),
                          fileLoc.getColumn());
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
  if (name.getAsOpaquePointer() == lastOpName)
    return lastOpNameIndex;
  uint32_t index = lookupIndex(opNameIndex, name.getAsOpaquePointer());
  if (index == kAbsent) {
    index = static_cast<uint32_t>(opNames.size());
    opNames.push_back(name);
    opNameIndex[name.getAsOpaquePointer()] = index;
  }
  lastOpName = name.getAsOpaquePointer();
  lastOpNameIndex = index;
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
  if (!numberedAll)
    scopedValues.add(value.getAsOpaquePointer(), number);
}

void Writer::forgetValuesSince(size_t mark) {
  // Once the whole tree is numbered every value stays in valueIndex, for
  // uses ahead of their definitions.
  scopedValues.forgetSince(mark);
}

LogicalResult Writer::writeOperand(Operation *op, unsigned index, Value value) {
  uint32_t valueNumber = kAbsent;
  if (value)
    valueNumber = numberedAll ? lookupIndex(valueIndex, value.getAsOpaquePointer())
                              : scopedValues.lookup(value.getAsOpaquePointer());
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
  // The count comes first but is known only at the end, and counting first
  // would walk the list twice, missing the cache on every operation of a
  // large block: it goes to a slot kept for it ahead of the operations.
  ChunkedBuffer::Slot countSlot = irData.reserve();
  // Operations of a large module are far from the cache, and a list is
  // walked one load after another: the operation after next and the next
  // one's location load while this one is written, and since operations and
  // locations made one after another mostly lie one after another, so do
  // those a few strides further on.
  // The guesses may point anywhere, so they are kept as numbers; a prefetch
  // of an address that is not mapped does nothing.
  auto prefetch = [](uintptr_t address) {
    __builtin_prefetch(reinterpret_cast<const void *>(address));
  };
  auto prefetchOp = [&](uintptr_t base) {
    prefetch(base - 64);
    prefetch(base);
    prefetch(base + 64);
  };
  auto locationOf = [](Operation *op) {
    return reinterpret_cast<uintptr_t>(Attribute(LocationAttr(op->getLoc())).getAsOpaquePointer());
  };
  constexpr uintptr_t kStridesAhead = 4;
  uint64_t count = 0;
  Operation *op = block.empty() ? nullptr : &block.front();
  uintptr_t location = op ? locationOf(op) : 0;
  while (op) {
    Operation *next = op->getNextInList();
    if (next) {
      uintptr_t nextBase = reinterpret_cast<uintptr_t>(next);
      if (Operation *afterNext = next->getNextInList()) {
        uintptr_t afterBase = reinterpret_cast<uintptr_t>(afterNext);
        prefetchOp(afterBase);
        if (afterBase > nextBase && afterBase - nextBase < 1024)
          prefetchOp(afterBase + kStridesAhead * (afterBase - nextBase));
      }
      uintptr_t nextLocation = locationOf(next);
      prefetch(nextLocation);
      if (nextLocation > location && nextLocation - location < 256)
        prefetch(nextLocation + kStridesAhead * (nextLocation - location));
      location = nextLocation;
    }
    ++count;
    if (failed(writeOp(op)))
      return failure();
    op = next;
  }
  irData.fill(countSlot, count);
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
      size_t scopeMark = scopedValues.mark();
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

void writeBytes(raw_ostream &os, const void *data, size_t size) {
  os.write(static_cast<const char *>(data), size);
}

/// Writes the id and length of a section whose payload is `size` bytes.
void writeSectionHeader(raw_ostream &os, SectionId id, size_t size) {
  ByteBuffer header;
  header.byte(id);
  header.varint(size);
  writeBytes(os, header.begin(), header.size());
}

void writeSection(raw_ostream &os, SectionId id, const ByteBuffer &payload) {
  writeSectionHeader(os, id, payload.size());
  writeBytes(os, payload.begin(), payload.size());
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

  // Every string is known now. The large parts of sections go out from
  // where they were written.
  ByteBuffer stringLengthsPart;
  stringLengthsPart.varint(stringLengths.size());
  for (uint64_t length : stringLengths)
    stringLengthsPart.varint(length);
  ByteBuffer entryCount;
  entryCount.varint(numEntries);

  ByteBuffer header;
  header.bytes(kMagic, sizeof(kMagic));
  header.varint(static_cast<uint64_t>(version));
  writeBytes(os, header.begin(), header.size());
  writeSectionHeader(os, kStringSection, stringLengthsPart.size() + stringData.size());
  writeBytes(os, stringLengthsPart.begin(), stringLengthsPart.size());
  writeBytes(os, stringData.data(), stringData.size());
  writeSection(os, kDialectSection, dialectSection);
  writeSection(os, kOpNameSection, opNameSection);
  writeSectionHeader(os, kEntrySection, entryCount.size() + entryData.size());
  writeBytes(os, entryCount.begin(), entryCount.size());
  entryData.writeTo(os);
  writeSectionHeader(os, kIRSection, irData.size());
  irData.writeTo(os);
  return success();
}

} // namespace

LogicalResult writeBytecodeToFile(Operation *op, raw_ostream &os,
                                  const BytecodeWriterConfig &config) {
  Writer writer(op, config);
  return writer.write(os);
}

} // namespace ozrel
