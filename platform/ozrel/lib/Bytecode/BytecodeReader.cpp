/*
 * Decodes a bytecode buffer into an operation tree. Reader::read checks the magic number and
 * version, then reads the strings, dialects, operation names and the attribute and type table, in
 * that order because later sections refer to earlier ones by index, and last the IR, which it
 * builds recursively. Cursor bounds each read to a section or payload, and DialectReader wraps a
 * cursor for dialect and operation hooks. Failures are reported as diagnostics and passed up as
 * LogicalResult, while Reader owns the partial IR until it succeeds. The tables hold views into
 * the buffer, so it must outlive the read.
 */
#include "ozrel/Bytecode/BytecodeReader.h"

#include "BytecodeEncoding.h"
#include "ozrel/Bytecode/BytecodeImplementation.h"
#include "ozrel/Bytecode/BytecodeWriter.h"
#include "ozrel/IR/BuiltinAttributes.h"
#include "ozrel/IR/BuiltinTypes.h"
#include "ozrel/IR/Diagnostics.h"
#include "ozrel/IR/Location.h"
#include "ozrel/IR/OZRELContext.h"
#include "ozrel/IR/Operation.h"
#include "ozrel/Interfaces/BytecodeOpInterface.h"
#include "ozrel/Parser/Parser.h"

#include <cstring>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace ozrel {

using namespace bytecode;

// The size is tested first so that the comparison never reads past a buffer shorter than the magic
// number. Nothing else is looked at: a buffer accepted here can still be rejected by the reader
// for its version or contents.
bool isBytecode(StringRef buffer) {
  return buffer.size() >= sizeof(kMagic) && std::memcmp(buffer.data(), kMagic, sizeof(kMagic)) == 0;
}

namespace {

/// `text` as messages show it: bytes outside printable ASCII escaped as \XX,
/// and long texts cut short.
std::string printable(StringRef text) {
  constexpr size_t kMaxShown = 80;
  static const char digits[] = "0123456789ABCDEF";
  std::string result;
  for (size_t i = 0; i < text.size() && i < kMaxShown; ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    // The backslash itself is escaped too, so a backslash in the result is always the start of an
    // escape. A newline, byte 0x0A, comes out as \0A: its high half 0 and low half 10 pick the
    // digits 0 and A.
    if (c >= 0x20 && c < 0x7F && c != '\\') {
      result.push_back(static_cast<char>(c));
    } else {
      result.push_back('\\');
      result.push_back(digits[c >> 4]);
      result.push_back(digits[c & 15]);
    }
  }
  if (text.size() > kMaxShown)
    result += "...";
  return result;
}

// Placeholders of values used before their definition carry this name.
constexpr const char *kForwardRefName = "builtin.bytecode_forward_ref";

class Reader;

/// A bounded view of part of the input; every read checks what is left.
class Cursor {
public:
  Cursor(Reader &reader, const uint8_t *begin, const uint8_t *end)
      : reader(reader), pos(begin), end(end) {}

  uint64_t remaining() const { return static_cast<uint64_t>(end - pos); }
  bool atEnd() const { return pos == end; }
  const uint8_t *position() const { return pos; }

  LogicalResult readByte(uint8_t &result);
  // Integers are stored seven bits per byte, lowest bits first, with the top bit set on all but
  // the last byte. The fast path needs two bytes left, which makes the look at pos[1] valid; a
  // single last byte and longer forms go to the slow path. The bytes AC 02 give 0x2C | (2 << 7) =
  // 44 + 256 = 300.
  LogicalResult readVarInt(uint64_t &result) {
    if (end - pos >= 2) [[likely]] {
      if (pos[0] < 0x80) {
        result = *pos++;
        return success();
      }
      if (pos[1] < 0x80) {
        result = uint64_t(pos[0] & 0x7F) | (uint64_t(pos[1]) << 7);
        pos += 2;
        return success();
      }
    }
    return readVarIntSlow(result);
  }
  // Undoes zigzag coding, which keeps the sign in the lowest bit so that small negative numbers
  // stay short. The term ~(raw & 1) + 1 is 0 for an even raw and all ones for an odd one: raw 4
  // gives 2 ^ 0 = 2, and raw 3 gives 1 ^ all ones = -2.
  LogicalResult readSignedVarInt(int64_t &result) {
    uint64_t raw;
    if (failed(readVarInt(raw)))
      return failure();
    result = static_cast<int64_t>((raw >> 1) ^ (~(raw & 1) + 1));
    return success();
  }
  /// Reads `size` raw bytes.
  LogicalResult readBytes(uint64_t size, const uint8_t *&result, const char *what);
  /// Reads a length-prefixed run of bytes.
  LogicalResult readBlob(ArrayRef<char> &result, const char *what) {
    uint64_t size;
    const uint8_t *data;
    if (failed(readVarInt(size)) || failed(readBytes(size, data, what)))
      return failure();
    result = ArrayRef<char>(reinterpret_cast<const char *>(data), size);
    return success();
  }
  /// Reads a count of items that each take at least one byte, so a count
  /// larger than the input left is corrupt and never allocated for.
  LogicalResult readCount(uint64_t &result, const char *what) {
    if (failed(readVarInt(result)))
      return failure();
    if (result > remaining()) [[unlikely]]
      return countTooLarge(result, what);
    return success();
  }
  /// Reports a malformed input at the current position.
  InFlightDiagnostic fail();

private:
  LogicalResult readVarIntSlow(uint64_t &result);
  LogicalResult countTooLarge(uint64_t count, const char *what);

  Reader &reader;
  const uint8_t *pos;
  const uint8_t *end;
};

/// One decoded entry of the attribute and type table.
struct Entry {
  // The opaque pointer of a Type or an Attribute, told apart by isType. readEntry rejects null
  // pointers before they reach the table, so a resolved reference is never null.
  const void *ptr = nullptr;
  bool isType = false;
  // Locations are looked up once per operation; the kind check is made once here.
  bool isLocation = false;
  // One more than the depth of the deepest entry this one refers to, so an entry without
  // references has depth 1. readEntry keeps it at or below kMaxEntryDepth.
  uint16_t depth = 0;
  // The number of nodes the entry has when expanded as a tree: what printing it costs.
  uint64_t size = 0;
};

/// What the file records about one dialect.
struct DialectEntry {
  StringRef name;
  // Null when the context cannot supply the dialect, which becomes an error only once a version or
  // an encoded entry needs it.
  Dialect *dialect = nullptr;
  std::unique_ptr<DialectVersion> version;
};

/// The DialectBytecodeReader handed to dialect and operation hooks, over one
/// payload.
class DialectReader final : public DialectBytecodeReader {
public:
  DialectReader(Reader &reader, Cursor &cursor, bool allowReferences)
      : reader(reader), cursor(cursor), allowReferences(allowReferences) {}

  using DialectBytecodeReader::readAttribute;
  using DialectBytecodeReader::readOptionalAttribute;
  using DialectBytecodeReader::readType;

  InFlightDiagnostic emitError(StringRef message = {}) const override;
  OZRELContext *getContext() const override;
  uint64_t getBytecodeVersion() const override;
  FailureOr<const DialectVersion *> getDialectVersion(StringRef dialectName) const override;
  uint64_t getRemainingSize() const override { return cursor.remaining(); }

  LogicalResult readVarInt(uint64_t &result) override { return cursor.readVarInt(result); }
  LogicalResult readBool(bool &result) override;
  FailureOr<APInt> readAPIntWithKnownWidth(unsigned bitWidth) override;
  FailureOr<APFloat> readAPFloatWithKnownSemantics(const fltSemantics &semantics) override;
  LogicalResult readString(StringRef &result) override;
  LogicalResult readBlob(ArrayRef<char> &result) override {
    return cursor.readBlob(result, "blob");
  }
  LogicalResult readAttribute(Attribute &result) override;
  LogicalResult readOptionalAttribute(Attribute &result) override;
  LogicalResult readType(Type &result) override;

private:
  LogicalResult checkReferences();

  Reader &reader;
  Cursor &cursor;
  // False while dialect versions are read: the dialect section comes before the attribute and type
  // table, so there is nothing yet to refer to.
  bool allowReferences;
};

/// One run of the reader over a buffer.
class Reader {
public:
  // Keeps views of the buffer and its name and borrows the context, so all three must outlive the
  // reader.
  Reader(StringRef buffer, OZRELContext *context, StringRef bufferName)
      : context(context), bufferName(bufferName),
        begin(reinterpret_cast<const uint8_t *>(buffer.data())), end(begin + buffer.size()) {}
  // Early returns in read() leave the cleanup to this: a partly built tree and its placeholders
  // are still owned here. After a success nothing is left to free.
  ~Reader() { discardIR(); }

  OwningOpRef<Operation *> read();

  /// An error about the input, at the input's location.
  InFlightDiagnostic emitError() {
    // Remembering that something was reported lets failWith stay silent later. The location is
    // built on the first error, so a successful read does not create one.
    errorReported = true;
    if (!errorLoc)
      errorLoc = FileLineColLoc::get(context, bufferName, 0, 0);
    return ozrel::emitError(errorLoc);
  }
  /// An error about malformed input at `pos`.
  InFlightDiagnostic emitMalformed(const uint8_t *pos) {
    return emitError() << "malformed bytecode at byte " << uint64_t(pos - begin) << ": ";
  }
  /// Reports a generic failure unless a more precise error was reported.
  LogicalResult failWith(const char *message) {
    if (!errorReported)
      emitError() << message;
    return failure();
  }

  OZRELContext *getContext() const { return context; }
  uint64_t getVersion() const { return version; }
  // Failure covers both a dialect the file does not list and one it lists without a version. The
  // version stays owned by its entry and lives no longer than this reader.
  FailureOr<const DialectVersion *> getDialectVersion(StringRef name) const {
    for (const DialectEntry &entry : dialects)
      if (entry.name == name && entry.version)
        return static_cast<const DialectVersion *>(entry.version.get());
    return failure();
  }
  bool getReadingEntries() const { return readingEntries; }

  LogicalResult readString(Cursor &cursor, StringRef &result) {
    uint64_t index;
    if (failed(cursor.readVarInt(index)))
      return failure();
    if (index >= strings.size())
      return cursor.fail() << "string #" << index << " does not exist";
    result = strings[index];
    return success();
  }
  FailureOr<APInt> readAPInt(Cursor &cursor, unsigned width);
  /// Resolves table entry `index` as an attribute.
  LogicalResult resolveAttribute(Cursor &cursor, uint64_t index, Attribute &result);
  /// Resolves table entry `index` as a type.
  LogicalResult resolveType(Cursor &cursor, uint64_t index, Type &result);

private:
  // Depth takes the maximum and size takes the sum, so an entry referred to twice counts twice.
  // With a leaf of size 1, an array holding it twice has size 3, and an array holding that one
  // twice has size 7: sharing makes the expanded size grow exponentially with depth.
  void noteReference(const Entry &entry) {
    if (entry.depth > referencedDepth)
      referencedDepth = entry.depth;
    referencedSize = saturatingAdd(referencedSize, entry.size);
  }
  // Sticking at the maximum on overflow keeps the total above the budget; a wrapped sum could look
  // small and pass the check.
  static uint64_t saturatingAdd(uint64_t a, uint64_t b) {
    uint64_t sum;
    return __builtin_add_overflow(a, b, &sum) ? UINT64_MAX : sum;
  }
  // Compares the running total, so referencedSize must have been reset at the start of the entry
  // or the IR being measured. `pos` is used only to place the message.
  LogicalResult checkExpansion(const uint8_t *pos) {
    if (referencedSize <= expansionBudget) [[likely]]
      return success();
    return Cursor(*this, pos, pos).fail()
           << "attributes and types are shared so often that the IR would expand to more "
              "than "
           << expansionBudget << " nodes";
  }
  LogicalResult readSection(Cursor &file, SectionId id, const uint8_t *&payloadBegin,
                            const uint8_t *&payloadEnd);
  LogicalResult readStrings(Cursor &cursor);
  LogicalResult readDialects(Cursor &cursor);
  LogicalResult readOpNames(Cursor &cursor);
  LogicalResult readEntries(Cursor &cursor);
  LogicalResult readEntry(Cursor &cursor);
  LogicalResult readTypeEntry(Cursor &cursor, uint64_t code, Type &result);
  LogicalResult readAttributeEntry(Cursor &cursor, uint64_t code, Attribute &result);
  LogicalResult readDialectEntry(Cursor &cursor, bool isType, Entry &entry);
  LogicalResult readTextEntry(Cursor &cursor, bool isType, Entry &entry);
  template <typename T>
  LogicalResult readRef(Cursor &cursor, T &result);
  template <typename T>
  LogicalResult readOptionalRef(Cursor &cursor, T &result);
  LogicalResult readStringAttrRef(Cursor &cursor, StringAttr &result);
  LogicalResult readLocRef(Cursor &cursor, Location &result);

  LogicalResult readOp(Cursor &cursor, Block *parent, unsigned depth);
  // Kept out of line: the operation state it needs is large, and most
  // operations have no properties blob.
  [[gnu::noinline]] Operation *createWithPropertiesBlob(Location loc, OperationName name,
                                                        TypeRange types, ValueRange operands,
                                                        DictionaryAttr attrs, ArrayRef<char> blob,
                                                        unsigned numRegions);
  LogicalResult readOperand(Cursor &cursor, Value &result);
  LogicalResult defineValue(Cursor &cursor, Value value);
  void discardIR();

  /// A callback for type, attribute and property checkers: their message
  /// follows the position of the data they check.
  function_ref<InFlightDiagnostic()> errorFn(const Cursor &cursor) {
    // The thunk is a member because function_ref does not own what it refers to, and a local
    // lambda would be gone when the checker runs. checkedPos is shared, so a callback reports the
    // position of the latest errorFn call and should be used before the next one is made.
    checkedPos = cursor.position();
    return function_ref<InFlightDiagnostic()>(emitErrorThunk);
  }

  OZRELContext *context;
  StringRef bufferName;
  const uint8_t *begin;
  const uint8_t *end;
  Location errorLoc;
  bool errorReported = false;
  uint64_t version = 0;

  std::vector<StringRef> strings;
  std::vector<DialectEntry> dialects;
  std::vector<OperationName> opNames;
  std::vector<Entry> entries;
  bool readingEntries = false;
  // The deepest entry the entry being read refers to, and the expanded
  // size of everything it refers to (or, for the IR, everything the
  // operations refer to).
  uint16_t referencedDepth = 0;
  uint64_t referencedSize = 0;
  // The most expanded nodes the file may refer to: shared entries cannot
  // make printing what was read cost more than a multiple of the input.
  uint64_t expansionBudget = 0;

  Operation *root = nullptr;
  // Block arguments and operation results of all regions in the order they are defined; the
  // position is the value's number.
  std::vector<Value> values;
  // Maps the number of a value not yet defined to the operation standing in for it. An entry is
  // removed when its value is defined, so one left at the end is a use without a definition.
  std::unordered_map<uint64_t, Operation *> forwardRefs;
  std::optional<OperationName> forwardRefName;
  DictionaryAttr emptyDict;

  // Lets type and attribute checkers report through this reader.
  const uint8_t *checkedPos = nullptr;
  std::function<InFlightDiagnostic()> emitErrorThunk = [this] { return emitMalformed(checkedPos); };
};

//===- Cursor ---------------------------------------------------------------===//

InFlightDiagnostic Cursor::fail() {
  return reader.emitMalformed(pos);
}

LogicalResult Cursor::readByte(uint8_t &result) {
  if (pos == end)
    return fail() << "unexpected end of input";
  result = *pos++;
  return success();
}

LogicalResult Cursor::readVarIntSlow(uint64_t &result) {
  // Each failure moves back to the first byte of the integer, so the error points at its start
  // rather than into its middle.
  const uint8_t *start = pos;
  uint64_t value = 0;
  for (unsigned shift = 0; shift < 64; shift += 7) {
    if (pos == end) {
      pos = start;
      return fail() << "unexpected end of input inside an integer";
    }
    uint8_t byte = *pos++;
    // The shifts run 0, 7 and so on up to 63, so ten bytes is the limit. Nine bytes supply 63
    // bits, which leaves room for a single bit in the tenth; a value above 1 there is either too
    // large or carries a continuation bit.
    if (shift == 63 && byte > 1) {
      pos = start;
      return fail() << "integer does not fit in 64 bits";
    }
    value |= uint64_t(byte & 0x7F) << shift;
    if (!(byte & 0x80)) {
      result = value;
      return success();
    }
  }
  pos = start;
  return fail() << "integer does not fit in 64 bits";
}

LogicalResult Cursor::readBytes(uint64_t size, const uint8_t *&result, const char *what) {
  // Comparing sizes instead of first computing pos + size avoids pointer overflow with a huge
  // size. On failure the position does not move.
  if (size > remaining())
    return fail() << what << " of " << size << " bytes runs past the end of its section";
  result = pos;
  pos += size;
  return success();
}

LogicalResult Cursor::countTooLarge(uint64_t count, const char *what) {
  return fail() << "count of " << count << " " << what << " exceeds the input left";
}

//===- DialectReader --------------------------------------------------------===//

InFlightDiagnostic DialectReader::emitError(StringRef message) const {
  InFlightDiagnostic diag = reader.emitError();
  if (!message.empty())
    diag << message;
  return diag;
}

OZRELContext *DialectReader::getContext() const {
  return reader.getContext();
}

uint64_t DialectReader::getBytecodeVersion() const {
  return reader.getVersion();
}

FailureOr<const DialectVersion *> DialectReader::getDialectVersion(StringRef dialectName) const {
  return reader.getDialectVersion(dialectName);
}

LogicalResult DialectReader::readBool(bool &result) {
  uint8_t byte;
  if (failed(cursor.readByte(byte)))
    return failure();
  if (byte > 1)
    return cursor.fail() << "boolean byte " << unsigned(byte) << " is neither 0 nor 1";
  result = byte != 0;
  return success();
}

FailureOr<APInt> DialectReader::readAPIntWithKnownWidth(unsigned bitWidth) {
  return reader.readAPInt(cursor, bitWidth);
}

FailureOr<APFloat> DialectReader::readAPFloatWithKnownSemantics(const fltSemantics &semantics) {
  FailureOr<APInt> bits = reader.readAPInt(cursor, APFloat::semanticsSizeInBits(semantics));
  if (failed(bits))
    return failure();
  return APFloat(semantics, *bits);
}

LogicalResult DialectReader::readString(StringRef &result) {
  return reader.readString(cursor, result);
}

LogicalResult DialectReader::checkReferences() {
  if (!allowReferences)
    return emitError("a dialect version cannot refer to attributes or types");
  return success();
}

// In payloads read by hooks, a reference is the table index plus one and 0 stands for none, so ref
// 6 names entry 5. The reader's own records, read with readRef, use the index as it is.
LogicalResult DialectReader::readAttribute(Attribute &result) {
  uint64_t ref;
  if (failed(cursor.readVarInt(ref)))
    return failure();
  if (ref == 0)
    return emitError("expected an attribute, but the input holds none");
  if (failed(checkReferences()))
    return failure();
  return reader.resolveAttribute(cursor, ref - 1, result);
}

// Uses the same encoding as readAttribute but accepts 0, giving a null attribute. The 0 is
// accepted even where references are not allowed, because that check comes after it.
LogicalResult DialectReader::readOptionalAttribute(Attribute &result) {
  uint64_t ref;
  if (failed(cursor.readVarInt(ref)))
    return failure();
  if (ref == 0) {
    result = Attribute();
    return success();
  }
  if (failed(checkReferences()))
    return failure();
  return reader.resolveAttribute(cursor, ref - 1, result);
}

LogicalResult DialectReader::readType(Type &result) {
  uint64_t ref;
  if (failed(cursor.readVarInt(ref)))
    return failure();
  if (ref == 0)
    return emitError("expected a type, but the input holds none");
  if (failed(checkReferences()))
    return failure();
  return reader.resolveType(cursor, ref - 1, result);
}

//===- Primitives and references --------------------------------------------===//

FailureOr<APInt> Reader::readAPInt(Cursor &cursor, unsigned width) {
  if (width == 0)
    return APInt(0, 0);
  if (width <= 64) {
    int64_t value;
    if (failed(cursor.readSignedVarInt(value)))
      return failure();
    return APInt(width, static_cast<uint64_t>(value), /*isSigned=*/true);
  }
  // Wider integers are stored as 64-bit words, one varint each, lowest word first: a width of 100
  // needs (100 + 63) / 64 = 2 words. A word takes at least one byte, so the check below bounds the
  // allocation by the input left. The sum is done in 64 bits so that a large width cannot wrap.
  uint64_t numWords = (uint64_t(width) + 63) / 64;
  if (numWords > cursor.remaining())
    return cursor.fail() << "integer of " << width << " bits runs past the end of the input";
  SmallVector<uint64_t, 4> words(numWords, 0);
  for (uint64_t i = 0; i < numWords; ++i)
    if (failed(cursor.readVarInt(words[i])))
      return failure();
  return APInt(width, ArrayRef<uint64_t>(words));
}

// While the table is being read, entries.size() is the number decoded so far, so the bound admits
// only earlier entries and keeps the table free of cycles. The kind must be checked before the
// opaque pointer is converted, since the pointer itself does not tell a type from an attribute.
LogicalResult Reader::resolveAttribute(Cursor &cursor, uint64_t index, Attribute &result) {
  if (index >= entries.size())
    return cursor.fail() << "reference to attribute #" << index
                         << (readingEntries ? " is not to an earlier entry" : " does not exist");
  const Entry &entry = entries[index];
  if (entry.isType)
    return cursor.fail() << "entry #" << index << " is a type where an attribute is expected";
  noteReference(entry);
  result = Attribute::getFromOpaquePointer(entry.ptr);
  return success();
}

LogicalResult Reader::resolveType(Cursor &cursor, uint64_t index, Type &result) {
  if (index >= entries.size())
    return cursor.fail() << "reference to type #" << index
                         << (readingEntries ? " is not to an earlier entry" : " does not exist");
  const Entry &entry = entries[index];
  if (!entry.isType)
    return cursor.fail() << "entry #" << index << " is an attribute where a type is expected";
  noteReference(entry);
  result = Type::getFromOpaquePointer(entry.ptr);
  return success();
}

// Reads an index without the offset that optional references use, so entry 0 is stored as 0. T
// must be Type or Attribute and selects the matching kind check at compile time.
template <typename T>
LogicalResult Reader::readRef(Cursor &cursor, T &result) {
  uint64_t index;
  if (failed(cursor.readVarInt(index)))
    return failure();
  if constexpr (std::is_same_v<T, Type>)
    return resolveType(cursor, index, result);
  else
    return resolveAttribute(cursor, index, result);
}

// Shifts the index by one so that 0 can mean absent: 0 gives a null result and 1 gives entry 0.
template <typename T>
LogicalResult Reader::readOptionalRef(Cursor &cursor, T &result) {
  uint64_t index;
  if (failed(cursor.readVarInt(index)))
    return failure();
  if (index == 0) {
    result = T();
    return success();
  }
  if constexpr (std::is_same_v<T, Type>)
    return resolveType(cursor, index - 1, result);
  else
    return resolveAttribute(cursor, index - 1, result);
}

LogicalResult Reader::readStringAttrRef(Cursor &cursor, StringAttr &result) {
  Attribute attr;
  if (failed(readRef(cursor, attr)))
    return failure();
  result = dyn_cast<StringAttr>(attr);
  if (!result)
    return cursor.fail() << "expected a string attribute, but got: " << attr;
  return success();
}

LogicalResult Reader::readLocRef(Cursor &cursor, Location &result) {
  uint64_t index;
  if (failed(cursor.readVarInt(index)))
    return failure();
  // The flag stands in for a kind test and makes the direct pointer conversion below valid.
  // Anything else ends in an error: resolveAttribute reports a bad index or a type, and the last
  // line reports an attribute that is not a location.
  if (index < entries.size() && entries[index].isLocation) [[likely]] {
    const Entry &entry = entries[index];
    noteReference(entry);
    result = Location(static_cast<const LocationAttr::ImplType *>(entry.ptr));
    return success();
  }
  Attribute attr;
  if (failed(resolveAttribute(cursor, index, attr)))
    return failure();
  return cursor.fail() << "expected a location, but got: " << attr;
}

//===- Sections -------------------------------------------------------------===//

LogicalResult Reader::readSection(Cursor &file, SectionId id, const uint8_t *&payloadBegin,
                                  const uint8_t *&payloadEnd) {
  // A section is one identifier byte, a length and the payload. An unexpected identifier is an
  // error, not something to skip, so sections cannot be missing or reordered. `file` is left just
  // past the payload, which is decoded later.
  uint8_t actual;
  if (failed(file.readByte(actual)))
    return failure();
  if (actual != id)
    return file.fail() << "expected section " << unsigned(id) << ", found section "
                       << unsigned(actual);
  uint64_t length;
  const uint8_t *data;
  if (failed(file.readVarInt(length)) || failed(file.readBytes(length, data, "section")))
    return failure();
  payloadBegin = data;
  payloadEnd = data + length;
  return success();
}

// All lengths come first, then the bytes of the strings back to back. For lengths 3 and 2, exactly
// five bytes must follow: the first string takes bytes 0 to 2 and the second bytes 3 and 4.
LogicalResult Reader::readStrings(Cursor &cursor) {
  uint64_t count;
  if (failed(cursor.readCount(count, "strings")))
    return failure();
  std::vector<uint64_t> lengths(count);
  uint64_t total = 0;
  for (uint64_t &length : lengths) {
    if (failed(cursor.readVarInt(length)))
      return failure();
    // remaining() still includes the lengths not read yet, so this is an early upper bound, and
    // the exact comparison follows the loop. Testing `length` alone first keeps total + length
    // from overflowing, as both are then bounded by the section size.
    if (length > cursor.remaining() || total + length > cursor.remaining())
      return cursor.fail() << "string data is longer than its section";
    total += length;
  }
  if (total != cursor.remaining())
    return cursor.fail() << "string section has " << (cursor.remaining() - total)
                         << " bytes no string accounts for";
  const uint8_t *data;
  if (failed(cursor.readBytes(total, data, "string data")))
    return failure();
  strings.reserve(count);
  for (uint64_t length : lengths) {
    strings.emplace_back(reinterpret_cast<const char *>(data), length);
    data += length;
  }
  return success();
}

LogicalResult Reader::readDialects(Cursor &cursor) {
  uint64_t count;
  if (failed(cursor.readCount(count, "dialects")))
    return failure();
  dialects.resize(count);
  for (DialectEntry &entry : dialects) {
    ArrayRef<char> versionData;
    if (failed(readString(cursor, entry.name)) ||
        failed(cursor.readBlob(versionData, "dialect version")))
      return failure();
    entry.dialect = context->getOrLoadDialect(entry.name);
    if (versionData.empty())
      continue;
    const uint8_t *versionBegin = reinterpret_cast<const uint8_t *>(versionData.data());
    auto *iface =
        entry.dialect ? entry.dialect->getRegisteredInterface<BytecodeDialectInterface>() : nullptr;
    if (!iface)
      return emitError() << "bytecode records a version of dialect '" << printable(entry.name)
                         << "', which is not available to read it";
    // The hook gets a cursor over its own version bytes, so it cannot read on into the next
    // dialect's record, and leftover bytes reveal that the hook and the data disagree.
    Cursor versionCursor(*this, versionBegin, versionBegin + versionData.size());
    DialectReader versionReader(*this, versionCursor, /*allowReferences=*/false);
    entry.version = iface->readVersion(versionReader);
    if (!entry.version)
      return failWith("cannot read a dialect version");
    if (!versionCursor.atEnd())
      return versionCursor.fail() << "the version of dialect '" << printable(entry.name)
                                  << "' has bytes left over";
  }
  return success();
}

LogicalResult Reader::readOpNames(Cursor &cursor) {
  uint64_t count;
  if (failed(cursor.readCount(count, "operation names")))
    return failure();
  opNames.reserve(count);
  for (uint64_t i = 0; i < count; ++i) {
    StringRef name;
    if (failed(readString(cursor, name)))
      return failure();
    // The dialect named before the first dot is loaded first, since loading a dialect is what
    // registers its operations and the lookup below could otherwise miss them. For "x.y.z" the
    // prefix is "x"; a name with no dot or a leading one loads nothing.
    size_t dot = name.find('.');
    Dialect *dialect = nullptr;
    if (dot != StringRef::npos && dot != 0)
      dialect = context->getOrLoadDialect(name.take_front(dot));
    if (std::optional<RegisteredOperationName> info =
            RegisteredOperationName::lookup(name, context)) {
      opNames.push_back(*info);
      continue;
    }
    // An unregistered name is kept only if the context allows unregistered dialects or its own
    // dialect allows unknown operations, and an empty one is refused even then.
    if (name.empty() ||
        !(context->allowsUnregisteredDialects() || (dialect && dialect->allowsUnknownOperations())))
      return emitError() << "operation '" << printable(name) << "' is unknown";
    opNames.push_back(OperationName(name, context));
  }
  return success();
}

//===- The attribute and type table -----------------------------------------===//

LogicalResult Reader::readEntries(Cursor &cursor) {
  uint64_t count;
  if (failed(cursor.readCount(count, "attributes and types")))
    return failure();
  entries.reserve(count);
  readingEntries = true;
  for (uint64_t i = 0; i < count; ++i)
    if (failed(readEntry(cursor)))
      return failure();
  readingEntries = false;
  return success();
}

LogicalResult Reader::readEntry(Cursor &cursor) {
  const uint8_t *start = cursor.position();
  uint64_t code;
  if (failed(cursor.readVarInt(code)))
    return failure();
  // These totals collect what the entry refers to while it is decoded, including references made
  // inside dialect hooks, so they must start at zero for each entry.
  referencedDepth = 0;
  referencedSize = 0;
  Entry entry;
  if (code == kDialectType || code == kDialectAttr) {
    if (failed(readDialectEntry(cursor, code == kDialectType, entry)))
      return failure();
  } else if (code == kTextType || code == kTextAttr) {
    if (failed(readTextEntry(cursor, code == kTextType, entry)))
      return failure();
  } else if (code >= kIntegerType && code < kDialectType) {
    Type type;
    if (failed(readTypeEntry(cursor, code, type)))
      return failure();
    entry.ptr = type.getAsOpaquePointer();
    entry.isType = true;
  } else if (code >= kUnitAttr && code < kDialectAttr) {
    Attribute attr;
    if (failed(readAttributeEntry(cursor, code, attr)))
      return failure();
    entry.ptr = attr.getAsOpaquePointer();
  } else {
    return Cursor(*this, start, start).fail() << "unknown entry kind " << code;
  }
  // The getChecked calls can give null for invalid parts and report why through errorFn, so the
  // generic message appears only when nothing was reported.
  if (!entry.ptr)
    return failWith("cannot read an attribute or type of the bytecode");
  if (referencedDepth >= kMaxEntryDepth)
    return Cursor(*this, start, start).fail()
           << "attributes and types nest deeper than " << kMaxEntryDepth << " levels";
  entry.depth = static_cast<uint16_t>(referencedDepth + 1);
  // entry.size is not zero here only for text entries, which store their text length in it. To
  // that come everything referred to and one for the entry itself: an array holding a leaf twice
  // gets 0 + 2 + 1 = 3.
  entry.size = saturatingAdd(entry.size, saturatingAdd(referencedSize, 1));
  if (failed(checkExpansion(start)))
    return failure();
  // Kinds in this range count as locations by their code alone. A dialect or text attribute may
  // turn out to be a location too, so it is asked once here, and readLocRef then needs only the
  // flag.
  if (code >= kUnknownLoc && code <= kFusedLoc)
    entry.isLocation = true;
  else if (!entry.isType && (code == kDialectAttr || code == kTextAttr))
    entry.isLocation = isa<LocationAttr>(Attribute::getFromOpaquePointer(entry.ptr));
  entries.push_back(entry);
  return success();
}

LogicalResult Reader::readTypeEntry(Cursor &cursor, uint64_t code, Type &result) {
  switch (code) {
  case kIntegerType: {
    uint64_t width, signedness;
    if (failed(cursor.readVarInt(width)) || failed(cursor.readVarInt(signedness)))
      return failure();
    // Both values are range-checked as 64-bit numbers before the casts below, which would
    // otherwise drop high bits and could turn a bad value into one that looks valid.
    if (signedness > IntegerType::Unsigned)
      return cursor.fail() << "integer signedness " << signedness << " is unknown";
    if (width > IntegerType::kMaxWidth)
      return cursor.fail() << "integer bitwidth is limited to " << IntegerType::kMaxWidth
                           << " bits";
    result = IntegerType::getChecked(errorFn(cursor), context, static_cast<unsigned>(width),
                                     static_cast<IntegerType::SignednessSemantics>(signedness));
    return success();
  }
  case kIndexType:
    result = IndexType::get(context);
    return success();
  case kBF16Type:
    result = BFloat16Type::get(context);
    return success();
  case kF16Type:
    result = Float16Type::get(context);
    return success();
  case kF32Type:
    result = Float32Type::get(context);
    return success();
  case kF64Type:
    result = Float64Type::get(context);
    return success();
  case kF8E4M3FNType:
    result = Float8E4M3FNType::get(context);
    return success();
  case kF8E5M2Type:
    result = Float8E5M2Type::get(context);
    return success();
  case kF8E8M0FNUType:
    result = Float8E8M0FNUType::get(context);
    return success();
  case kF6E2M3FNType:
    result = Float6E2M3FNType::get(context);
    return success();
  case kF6E3M2FNType:
    result = Float6E3M2FNType::get(context);
    return success();
  case kF4E2M1FNType:
    result = Float4E2M1FNType::get(context);
    return success();
  case kNoneType:
    result = NoneType::get(context);
    return success();
  case kComplexType: {
    Type element;
    if (failed(readRef(cursor, element)))
      return failure();
    result = ComplexType::getChecked(errorFn(cursor), element);
    return success();
  }
  case kRankedTensorType:
  case kVectorType: {
    uint64_t rank;
    if (failed(cursor.readCount(rank, "dimensions")))
      return failure();
    SmallVector<int64_t, 6> shape(rank, 0);
    for (int64_t &dim : shape) {
      if (failed(cursor.readSignedVarInt(dim)))
        return failure();
      // The file stores a dynamic dimension as -1, whatever value kDynamic has in memory. In
      // zigzag form -1 is raw 1, so it takes a single byte.
      if (dim == -1)
        dim = ShapedType::kDynamic;
    }
    Type element;
    if (failed(readRef(cursor, element)))
      return failure();
    // Vectors and ranked tensors share the shape and element type, but only a tensor goes on to an
    // optional encoding, so a vector must return before that field is read.
    if (code == kVectorType) {
      result = VectorType::getChecked(errorFn(cursor), shape, element);
      return success();
    }
    Attribute encoding;
    if (failed(readOptionalRef(cursor, encoding)))
      return failure();
    result = RankedTensorType::getChecked(errorFn(cursor), shape, element, encoding);
    return success();
  }
  case kUnrankedTensorType: {
    Type element;
    if (failed(readRef(cursor, element)))
      return failure();
    result = UnrankedTensorType::getChecked(errorFn(cursor), element);
    return success();
  }
  case kFunctionType: {
    SmallVector<Type, 8> inputs, results;
    for (SmallVector<Type, 8> *list : {&inputs, &results}) {
      uint64_t count;
      if (failed(cursor.readCount(count, "function types")))
        return failure();
      list->resize(count);
      for (Type &type : *list)
        if (failed(readRef(cursor, type)))
          return failure();
    }
    result = FunctionType::get(context, inputs, results);
    return success();
  }
  default:
    return cursor.fail() << "unknown type kind " << code;
  }
}

/// The byte width of a dense array's element type, or 0 for a type the
/// textual form cannot hold.
size_t denseArrayElementBytes(Type type) {
  // The result decides how many data bytes belong to one element; i1 takes a whole byte, like i8.
  // Signed and unsigned integer types, index and the other float types end at 0, which the caller
  // reports as unsupported.
  if (type.isSignlessInteger(1) || type.isSignlessInteger(8))
    return 1;
  if (type.isSignlessInteger(16))
    return 2;
  if (type.isSignlessInteger(32) || type.isF32())
    return 4;
  if (type.isSignlessInteger(64) || type.isF64())
    return 8;
  return 0;
}

LogicalResult Reader::readAttributeEntry(Cursor &cursor, uint64_t code, Attribute &result) {
  switch (code) {
  case kUnitAttr:
    result = UnitAttr::get(context);
    return success();
  case kIntegerAttr: {
    Type type;
    if (failed(readRef(cursor, type)))
      return failure();
    // The type is stored before the value because its width decides how the value is encoded.
    // Index uses its internal storage width, and a type other than integer or index is refused.
    unsigned width;
    if (auto intTy = dyn_cast<IntegerType>(type))
      width = intTy.getWidth();
    else if (isa<IndexType>(type))
      width = IndexType::kInternalStorageBitWidth;
    else
      return cursor.fail() << "integer attribute of non-integer type " << type;
    FailureOr<APInt> value = readAPInt(cursor, width);
    if (failed(value))
      return failure();
    result = IntegerAttr::get(type, *value);
    return success();
  }
  case kFloatAttr: {
    Type type;
    if (failed(readRef(cursor, type)))
      return failure();
    auto floatTy = dyn_cast<FloatType>(type);
    if (!floatTy)
      return cursor.fail() << "float attribute of non-float type " << type;
    const fltSemantics &semantics = floatTy.getFloatSemantics();
    FailureOr<APInt> bits = readAPInt(cursor, APFloat::semanticsSizeInBits(semantics));
    if (failed(bits))
      return failure();
    result = FloatAttr::get(type, APFloat(semantics, *bits));
    return success();
  }
  case kStringAttr:
  case kTypedStringAttr: {
    StringRef value;
    if (failed(readString(cursor, value)))
      return failure();
    if (code == kStringAttr) {
      result = StringAttr::get(context, value);
      return success();
    }
    Type type;
    if (failed(readRef(cursor, type)))
      return failure();
    result = StringAttr::get(value, type);
    return success();
  }
  case kTypeAttr: {
    Type type;
    if (failed(readRef(cursor, type)))
      return failure();
    result = TypeAttr::get(type);
    return success();
  }
  case kArrayAttr: {
    uint64_t count;
    if (failed(cursor.readCount(count, "array elements")))
      return failure();
    SmallVector<Attribute, 8> elements(count);
    for (Attribute &element : elements)
      if (failed(readRef(cursor, element)))
        return failure();
    result = ArrayAttr::get(context, elements);
    return success();
  }
  case kDictionaryAttr: {
    uint64_t count;
    if (failed(cursor.readCount(count, "dictionary entries")))
      return failure();
    SmallVector<NamedAttribute, 8> named;
    named.reserve(count);
    for (uint64_t i = 0; i < count; ++i) {
      StringAttr name;
      Attribute value;
      if (failed(readStringAttrRef(cursor, name)) || failed(readRef(cursor, value)))
        return failure();
      // The writer keeps the dictionary's order: sorted, each name once.
      if (!named.empty() && !(named.back().getName().getValue() < name.getValue()))
        return cursor.fail() << "dictionary entries are not sorted by unique names";
      named.push_back(NamedAttribute(name, value));
    }
    // getWithSorted relies on the order enforced above instead of sorting. The names "a", "b" pass
    // the check, while "b", "a" and "a", "a" fail it.
    result = DictionaryAttr::getWithSorted(context, named);
    return success();
  }
  case kSymbolRefAttr: {
    StringAttr rootRef;
    uint64_t count;
    if (failed(readStringAttrRef(cursor, rootRef)) ||
        failed(cursor.readCount(count, "nested references")))
      return failure();
    // Each nested reference is a table entry of its own and must be flat. For @a::@b::@c the root
    // is the string "a", and the nested list holds @b and @c.
    SmallVector<FlatSymbolRefAttr, 4> nested;
    for (uint64_t i = 0; i < count; ++i) {
      Attribute attr;
      if (failed(readRef(cursor, attr)))
        return failure();
      auto flat = dyn_cast<FlatSymbolRefAttr>(attr);
      if (!flat)
        return cursor.fail() << "expected a flat symbol reference, but got: " << attr;
      nested.push_back(flat);
    }
    result = SymbolRefAttr::get(rootRef, nested);
    return success();
  }
  case kDenseArrayAttr: {
    Type elementType;
    uint64_t size;
    ArrayRef<char> data;
    if (failed(readRef(cursor, elementType)) || failed(cursor.readVarInt(size)) ||
        failed(cursor.readBlob(data, "dense array data")))
      return failure();
    size_t width = denseArrayElementBytes(elementType);
    if (width == 0)
      return cursor.fail() << "dense array of unsupported element type " << elementType;
    // Testing size against the byte count first bounds it, so size * width, with a width of at
    // most 8, cannot wrap. Three i32 elements need exactly 3 * 4 = 12 bytes.
    if (size > data.size() || size * width != data.size())
      return cursor.fail() << "dense array of " << size << " elements holds " << data.size()
                           << " bytes";
    result = DenseArrayAttr::get(elementType, static_cast<int64_t>(size), data);
    return success();
  }
  case kDenseElementsAttr: {
    Type type;
    ArrayRef<char> data;
    if (failed(readRef(cursor, type)) || failed(cursor.readBlob(data, "dense elements data")))
      return failure();
    auto shapedTy = dyn_cast<ShapedType>(type);
    if (!shapedTy || !shapedTy.hasStaticShape())
      return cursor.fail() << "dense elements of type " << type
                           << ", which is not a statically shaped type";
    size_t width = DenseElementsAttr::getDenseElementStorageWidth(shapedTy.getElementType());
    if (width == 0)
      return cursor.fail() << "dense elements of unsupported element type "
                           << shapedTy.getElementType();
    // The element count is checked against the data before anything
    // multiplies it, so a crafted shape cannot overflow.
    uint64_t numElements = 1;
    bool overflow = false;
    for (int64_t dim : shapedTy.getShape())
      overflow |= __builtin_mul_overflow(numElements, static_cast<uint64_t>(dim), &numElements);
    // A zero dimension makes the shape empty whatever the others are. For 2^40 x 2^40 x 0 the
    // running product overflows before the zero is reached, so both the count and the overflow
    // flag have to be reset.
    for (int64_t dim : shapedTy.getShape())
      if (dim == 0)
        numElements = 0, overflow = false;
    uint64_t fullSize = 0;
    overflow |= __builtin_mul_overflow(numElements, uint64_t(width), &fullSize);
    // Two sizes are accepted: a single element, standing for a splat, and the full data. With a
    // width of 4 and shape 2x3, that is 4 or 24 bytes. isValidRawBuffer must accept the data as
    // well.
    bool sizeOk = data.size() == width || (!overflow && fullSize == data.size());
    bool detectedSplat = false;
    if (!sizeOk || !DenseElementsAttr::isValidRawBuffer(shapedTy, data, detectedSplat))
      return cursor.fail() << "dense elements data of " << data.size()
                           << " bytes does not match type " << type;
    result = DenseElementsAttr::getFromRawBuffer(shapedTy, data);
    return success();
  }
  case kUnknownLoc:
    result = UnknownLoc::get(context);
    return success();
  case kFileLineColLoc: {
    StringAttr file;
    uint64_t line, column;
    if (failed(readStringAttrRef(cursor, file)) || failed(cursor.readVarInt(line)) ||
        failed(cursor.readVarInt(column)))
      return failure();
    // Both are read as 64-bit numbers but narrowed to unsigned below, so larger ones are refused
    // rather than cut.
    if (line > UINT32_MAX || column > UINT32_MAX)
      return cursor.fail() << "line or column out of range";
    result = FileLineColLoc::get(file, static_cast<unsigned>(line), static_cast<unsigned>(column));
    return success();
  }
  case kNameLoc: {
    StringAttr name;
    Location child;
    if (failed(readStringAttrRef(cursor, name)) || failed(readLocRef(cursor, child)))
      return failure();
    result = NameLoc::get(name, child);
    return success();
  }
  case kFusedLoc: {
    uint64_t count;
    if (failed(cursor.readCount(count, "fused locations")))
      return failure();
    SmallVector<Location, 4> locs(count);
    for (Location &loc : locs)
      if (failed(readLocRef(cursor, loc)))
        return failure();
    Attribute metadata;
    if (failed(readOptionalRef(cursor, metadata)))
      return failure();
    result = FusedLoc::getUnchecked(context, locs, metadata);
    return success();
  }
  default:
    return cursor.fail() << "unknown attribute kind " << code;
  }
}

LogicalResult Reader::readDialectEntry(Cursor &cursor, bool isType, Entry &entry) {
  uint64_t dialectIndex;
  ArrayRef<char> payload;
  if (failed(cursor.readVarInt(dialectIndex)))
    return failure();
  if (dialectIndex >= dialects.size())
    return cursor.fail() << "dialect #" << dialectIndex << " does not exist";
  if (failed(cursor.readBlob(payload, "dialect payload")))
    return failure();
  const DialectEntry &dialect = dialects[dialectIndex];
  auto *iface = dialect.dialect
                    ? dialect.dialect->getRegisteredInterface<BytecodeDialectInterface>()
                    : nullptr;
  if (!iface)
    return emitError() << "dialect '" << printable(dialect.name)
                       << "' is not available to read its " << (isType ? "type" : "attribute")
                       << " from bytecode";
  const uint8_t *payloadBegin = reinterpret_cast<const uint8_t *>(payload.data());
  Cursor payloadCursor(*this, payloadBegin, payloadBegin + payload.size());
  // The hook may refer to earlier entries. Its references pass through this reader, so the depth
  // and size totals of the entry include what the hook used.
  DialectReader dialectReader(*this, payloadCursor, /*allowReferences=*/true);
  if (isType) {
    Type type = iface->readType(dialectReader);
    entry.ptr = type.getAsOpaquePointer();
    entry.isType = true;
  } else {
    Attribute attr = iface->readAttribute(dialectReader);
    entry.ptr = attr.getAsOpaquePointer();
  }
  if (!entry.ptr)
    return failWith("cannot read a dialect attribute or type of the bytecode");
  // Leftover bytes mean that the hook and the payload disagree about the encoding, so the result
  // is not kept even though it was built.
  if (!payloadCursor.atEnd())
    return payloadCursor.fail() << "a '" << printable(dialect.name) << "' "
                                << (isType ? "type" : "attribute")
                                << " leaves bytes of its encoding unread";
  return success();
}

LogicalResult Reader::readTextEntry(Cursor &cursor, bool isType, Entry &entry) {
  StringRef text;
  if (failed(readString(cursor, text)))
    return failure();
  // The parser reports through the context; keep its first message for ours.
  std::string message;
  {
    // Returning success marks a parser diagnostic as handled, which keeps it from being shown
    // separately from the combined message. The handler ends with this scope, so the error
    // reported below goes through the usual handlers again.
    ScopedDiagnosticHandler capture(context, [&](Diagnostic &diag) {
      if (message.empty())
        message = diag.str();
      return success();
    });
    if (isType)
      entry.ptr = parseType(text, context).getAsOpaquePointer();
    else
      entry.ptr = parseAttribute(text, context).getAsOpaquePointer();
  }
  entry.isType = isType;
  // The text length stands in for the node count, since what the parser builds does not pass
  // through noteReference. A text of 50 bytes gives 50 here, and readEntry adds 1.
  entry.size = text.size();
  if (!entry.ptr)
    return emitError() << "cannot parse " << (isType ? "type" : "attribute") << " '"
                       << printable(text) << "' stored in bytecode" << (message.empty() ? "" : ": ")
                       << message;
  return success();
}

//===- Operations -----------------------------------------------------------===//

LogicalResult Reader::defineValue(Cursor &cursor, Value value) {
  // Values are numbered in the order of the calls: the results of an operation first, then, block
  // by block, the arguments and whatever the operations inside define. Operands are encoded
  // against that numbering, so the calls must keep the file's order.
  uint64_t index = values.size();
  values.push_back(value);
  if (forwardRefs.empty()) [[likely]]
    return success();
  auto it = forwardRefs.find(index);
  if (it == forwardRefs.end())
    return success();
  // The type is taken and the uses are moved over before the placeholder is destroyed, as an
  // operation must not be destroyed while its results are used. Erasing the map entry keeps
  // discardIR from destroying it again, even when the type check below fails.
  Operation *placeholder = it->second;
  forwardRefs.erase(it);
  Value used = placeholder->getResult(0);
  Type usedType = used.getType();
  used.replaceAllUsesWith(value);
  placeholder->destroy();
  if (usedType != value.getType())
    return cursor.fail() << "value #" << index << " is used as " << usedType << " but defined as "
                         << value.getType();
  return success();
}

// The lowest bit marks a forward use, and the rest is a distance. With 5 values defined, raw 4 has
// distance 2 and gives values[5 - 1 - 2] = values[2]; raw 3 has distance 1 and means value 6, not
// defined yet, and is followed by its type.
LogicalResult Reader::readOperand(Cursor &cursor, Value &result) {
  uint64_t raw;
  if (failed(cursor.readVarInt(raw)))
    return failure();
  uint64_t delta = raw >> 1;
  if (!(raw & 1)) {
    if (delta >= values.size())
      return cursor.fail() << "operand refers to a value before the first one";
    result = values[values.size() - 1 - delta];
    return success();
  }
  // A use before the definition: a placeholder stands in until then.
  uint64_t index = values.size() + delta;
  // The type is stored with the use because the placeholder needs a result type, and the
  // definition that would supply it has not been read.
  Type type;
  if (failed(readRef(cursor, type)))
    return failure();
  auto it = forwardRefs.find(index);
  // Another use of the same undefined value shares the placeholder, so its type must match the one
  // given by the first use.
  if (it != forwardRefs.end()) {
    result = it->second->getResult(0);
    if (result.getType() != type)
      return cursor.fail() << "value #" << index << " is used with two types, " << result.getType()
                           << " and " << type;
    return success();
  }
  if (!forwardRefName)
    forwardRefName = OperationName(kForwardRefName, context);
  // The placeholder is put in no block, so destroying the tree does not free it. Its forwardRefs
  // entry is what owns it until defineValue or discardIR destroys it.
  Operation *placeholder =
      Operation::create(UnknownLoc::get(context), *forwardRefName, TypeRange(type), ValueRange(),
                        emptyDict, OpaqueProperties(), 0);
  forwardRefs.emplace(index, placeholder);
  result = placeholder->getResult(0);
  return success();
}

// Reads the name, location and flags, then the optional parts the flags announce, creates the
// operation, and reads its regions by calling itself. `parent` is null for the top-level
// operation, which becomes root.
LogicalResult Reader::readOp(Cursor &cursor, Block *parent, unsigned depth) {
  // Nested operations are read by recursion on the native stack, so the limit keeps deeply nested
  // input from exhausting it.
  if (depth > kMaxRegionDepth)
    return cursor.fail() << "operations nest deeper than " << kMaxRegionDepth << " levels";

  uint64_t nameIndex;
  Location loc;
  uint8_t flags;
  if (failed(cursor.readVarInt(nameIndex)))
    return failure();
  if (nameIndex >= opNames.size())
    return cursor.fail() << "operation name #" << nameIndex << " does not exist";
  OperationName name = opNames[nameIndex];
  if (failed(readLocRef(cursor, loc)) || failed(cursor.readByte(flags)))
    return failure();
  // A flag announces data that has to be read; ignoring an unknown one would misread the bytes
  // that follow.
  if (flags & ~kOpFlagMask)
    return cursor.fail() << "unknown operation flags " << unsigned(flags);

  DictionaryAttr attrs = emptyDict;
  if (flags & kOpHasAttrs) {
    Attribute attr;
    if (failed(readRef(cursor, attr)))
      return failure();
    attrs = dyn_cast<DictionaryAttr>(attr);
    if (!attrs)
      return cursor.fail() << "attributes of '" << printable(name.getStringRef())
                           << "' are not a dictionary";
    // An inherent attribute lives in the properties; one of its name among the discardable
    // ones could neither print in a form that parses nor survive the custom form.
    if (name.getOpPropertyByteSize() != 0)
      for (StringAttr inherent : name.getAttributeNames())
        if (attrs.get(inherent))
          return cursor.fail() << "discardable attribute '" << printable(inherent.getValue())
                               << "' of '" << printable(name.getStringRef())
                               << "' has the name of an inherent attribute";
  }

  Attribute propsAttr;
  ArrayRef<char> propsBlob;
  // A separate flag is needed because an empty blob is a possible encoding and still has to go
  // through the properties hook.
  bool hasPropsBlob = false;
  if (flags & kOpHasProperties) {
    uint64_t kind;
    if (failed(cursor.readVarInt(kind)))
      return failure();
    if (kind == kPropertiesAsAttribute) {
      if (failed(readRef(cursor, propsAttr)))
        return failure();
    } else if (kind == kPropertiesAsBlob) {
      if (failed(cursor.readBlob(propsBlob, "properties")))
        return failure();
      hasPropsBlob = true;
    } else {
      return cursor.fail() << "unknown properties kind " << kind;
    }
  }

  SmallVector<Type, 4> resultTypes;
  if (flags & kOpHasResults) {
    uint64_t count;
    if (failed(cursor.readCount(count, "results")))
      return failure();
    resultTypes.resize(count);
    for (Type &type : resultTypes)
      if (failed(readRef(cursor, type)))
        return failure();
  }
  SmallVector<Value, 4> operands;
  if (flags & kOpHasOperands) {
    uint64_t count;
    if (failed(cursor.readCount(count, "operands")))
      return failure();
    operands.resize(count);
    // Operands are read before this operation's results are defined, so a use of its own first
    // result is a forward use with distance 0.
    for (Value &operand : operands)
      if (failed(readOperand(cursor, operand)))
        return failure();
  }
  uint64_t numRegions = 0;
  if (flags & kOpHasRegions) {
    if (failed(cursor.readCount(numRegions, "regions")))
      return failure();
    // The limit keeps the count well inside the 32-bit value it is cast to below.
    if (numRegions >= (1u << 24))
      return cursor.fail() << "operation has " << numRegions << " regions";
  }

  Operation *op = hasPropsBlob
                      ? createWithPropertiesBlob(loc, name, resultTypes, operands, attrs, propsBlob,
                                                 static_cast<unsigned>(numRegions))
                      : Operation::create(loc, name, resultTypes, operands, attrs,
                                          OpaqueProperties(), static_cast<unsigned>(numRegions));
  if (!op)
    return failure();
  // The operation is attached at once, so that discardIR frees it with the tree when a later step
  // fails.
  if (parent)
    parent->push_back(op);
  else
    root = op;
  if (failed(checkExpansion(cursor.position())))
    return failure();
  // Properties in attribute form are set on the finished operation, unlike a blob, which is
  // decoded before the operation is created.
  if (propsAttr) {
    if (op->getPropertiesStorageSize() == 0)
      return emitError() << "operation '" << printable(name.getStringRef())
                         << "' has no properties to read";
    if (failed(op->setPropertiesFromAttribute(propsAttr, errorFn(cursor))))
      return failWith("cannot set the properties of an operation");
  }
  // Results are defined before the regions are read, so operations inside can refer to them as
  // earlier values, and what the regions define gets later numbers.
  for (unsigned i = 0, e = op->getNumResults(); i != e; ++i)
    if (failed(defineValue(cursor, op->getResult(i))))
      return failure();

  for (Region &region : op->getRegions()) {
    uint64_t numBlocks;
    if (failed(cursor.readCount(numBlocks, "blocks")))
      return failure();
    for (uint64_t b = 0; b < numBlocks; ++b) {
      // The block joins its region before its contents are read, so a failure further on frees it
      // with the rest of the tree.
      Block *block = new Block();
      region.push_back(block);
      uint64_t numArgs;
      if (failed(cursor.readCount(numArgs, "block arguments")))
        return failure();
      for (uint64_t a = 0; a < numArgs; ++a) {
        Type type;
        Location argLoc;
        if (failed(readRef(cursor, type)) || failed(readLocRef(cursor, argLoc)))
          return failure();
        if (failed(defineValue(cursor, block->addArgument(type, argLoc))))
          return failure();
      }
      uint64_t numOps;
      if (failed(cursor.readCount(numOps, "operations")))
        return failure();
      for (uint64_t i = 0; i < numOps; ++i)
        if (failed(readOp(cursor, block, depth + 1)))
          return failure();
    }
  }
  return success();
}

Operation *Reader::createWithPropertiesBlob(Location loc, OperationName name, TypeRange types,
                                            ValueRange operands, DictionaryAttr attrs,
                                            ArrayRef<char> blob, unsigned numRegions) {
  // Returns null after reporting an error, so the caller can fail without a message of its own.
  // Only a registered operation is asked for the interface; the others cannot decode a blob.
  auto *iface = name.isRegistered() ? name.getInterface<BytecodeOpInterface>() : nullptr;
  if (!iface) {
    emitError() << "operation '" << printable(name.getStringRef())
                << "' cannot read its properties from bytecode";
    return nullptr;
  }
  const uint8_t *blobBegin = reinterpret_cast<const uint8_t *>(blob.data());
  Cursor propsCursor(*this, blobBegin, blobBegin + blob.size());
  DialectReader propsReader(*this, propsCursor, /*allowReferences=*/true);
  // The state serves to receive the properties from the hook; types, operands and attributes go to
  // Operation::create directly.
  OperationState state(loc, name);
  if (failed(iface->readProperties(propsReader, state))) {
    (void)failWith("cannot read the properties of an operation");
    return nullptr;
  }
  if (!propsCursor.atEnd()) {
    propsCursor.fail() << "properties of '" << printable(name.getStringRef())
                       << "' leave bytes unread";
    return nullptr;
  }
  return Operation::create(loc, name, types, operands, attrs, state.getRawProperties(), numRegions);
}

// Works at any stage of the read. Dropping the references in the whole tree first lets its
// operations be destroyed in any order and leaves the placeholders without users, so those must
// come second. After a success root is null and the map is empty, and this does nothing.
void Reader::discardIR() {
  // Uses go first: operations may use placeholders and each other.
  if (root) {
    root->dropAllReferences();
    root->destroy();
    root = nullptr;
  }
  for (auto &[index, placeholder] : forwardRefs)
    placeholder->destroy();
  forwardRefs.clear();
}

//===- The file -------------------------------------------------------------===//

OwningOpRef<Operation *> Reader::read() {
  // Success requires each byte to be accounted for: every section, and the file as a whole, must
  // end exactly where decoding stops. Truncated, padded or misread input therefore fails instead
  // of giving an incomplete tree.
  Cursor file(*this, begin, end);
  const uint8_t *magic;
  if (failed(file.readBytes(sizeof(kMagic), magic, "magic number")))
    return nullptr;
  if (std::memcmp(magic, kMagic, sizeof(kMagic)) != 0) {
    emitError() << "input is not bytecode (it does not start with the magic number)";
    return nullptr;
  }
  if (failed(file.readVarInt(version)))
    return nullptr;
  if (version < uint64_t(kMinimumBytecodeVersion) || version > uint64_t(kCurrentBytecodeVersion)) {
    emitError() << "bytecode version " << version << " is not supported (this reader reads "
                << kMinimumBytecodeVersion << " to " << kCurrentBytecodeVersion << ")";
    return nullptr;
  }
  emptyDict = DictionaryAttr::get(context, {});
  // The fixed part lets small files share entries freely, and the rest grows with the input. A
  // file of 1000 bytes gets 4194304 + 256000 = 4450304 nodes.
  expansionBudget = (uint64_t(1) << 22) + 256 * uint64_t(end - begin);

  using SectionFn = LogicalResult (Reader::*)(Cursor &);
  struct Step {
    SectionId id;
    SectionFn fn;
  };
  // The file's order is also the order of dependence: dialects and operation names index the
  // strings, and the entries index both the strings and the dialects.
  const Step steps[] = {{kStringSection, &Reader::readStrings},
                        {kDialectSection, &Reader::readDialects},
                        {kOpNameSection, &Reader::readOpNames},
                        {kEntrySection, &Reader::readEntries}};
  for (const Step &step : steps) {
    const uint8_t *payloadBegin, *payloadEnd;
    if (failed(readSection(file, step.id, payloadBegin, payloadEnd)))
      return nullptr;
    Cursor section(*this, payloadBegin, payloadEnd);
    if (failed((this->*step.fn)(section)))
      return nullptr;
    if (!section.atEnd()) {
      section.fail() << "section " << unsigned(step.id) << " has bytes left over";
      return nullptr;
    }
  }

  const uint8_t *irBegin, *irEnd;
  if (failed(readSection(file, kIRSection, irBegin, irEnd)))
    return nullptr;
  Cursor ir(*this, irBegin, irEnd);
  // Clears what the last table entry left behind; from here on the total grows over all
  // operations.
  referencedSize = 0;
  // readOp checks the total right after creating an operation, but the block arguments read after
  // that add to it too, so one more check covers the rest.
  if (failed(readOp(ir, nullptr, 0)) || failed(checkExpansion(ir.position())))
    return nullptr;
  if (!ir.atEnd()) {
    ir.fail() << "bytes left over after the top-level operation";
    return nullptr;
  }
  if (!file.atEnd()) {
    file.fail() << "bytes left over after the last section";
    return nullptr;
  }
  if (!forwardRefs.empty()) {
    // An unordered map has no fixed iteration order, so the smallest number is searched for, to
    // keep the message the same from run to run.
    uint64_t first = UINT64_MAX;
    for (auto &[index, placeholder] : forwardRefs)
      first = std::min(first, index);
    emitError() << "malformed bytecode: value #" << first << " is used but never defined";
    return nullptr;
  }

  // The IR is complete; dialects with a recorded version bring it up to date.
  for (const DialectEntry &entry : dialects) {
    if (!entry.version)
      continue;
    // Neither the dialect nor its interface is null here, because readDialects stores a version
    // only after finding both.
    auto *iface = entry.dialect->getRegisteredInterface<BytecodeDialectInterface>();
    // Runs after all forward references are resolved, so the hook sees no placeholders. The tree
    // still belongs to this reader, which frees it if the upgrade fails.
    if (failed(iface->upgradeFromVersion(root, *entry.version))) {
      (void)failWith("cannot upgrade the IR read from bytecode");
      return nullptr;
    }
  }
  // Clearing root passes ownership to the caller; otherwise the destructor would destroy the tree
  // being returned.
  Operation *result = root;
  root = nullptr;
  return OwningOpRef<Operation *>(result);
}

} // namespace

// Returns null on failure. The reader, its tables and the recorded dialect versions are gone on
// return; only the operation tree survives.
OwningOpRef<Operation *> readBytecodeFile(StringRef buffer, OZRELContext *context,
                                          StringRef bufferName) {
  Reader reader(buffer, context, bufferName);
  return reader.read();
}

// Reads the same input but requires the top-level operation to be a module. If it is another
// operation, `op` still owns the tree and frees it on return; otherwise release() hands it over,
// so that it has a single owner.
OwningOpRef<ModuleOp> readBytecodeModule(StringRef buffer, OZRELContext *context,
                                         StringRef bufferName) {
  OwningOpRef<Operation *> op = readBytecodeFile(buffer, context, bufferName);
  if (!op)
    return nullptr;
  if (!isa<ModuleOp>(op.get())) {
    emitError(FileLineColLoc::get(context, bufferName, 0, 0))
        << "bytecode holds '" << op->getName() << "', not a module";
    return nullptr;
  }
  return OwningOpRef<ModuleOp>(ModuleOp(op.release()));
}

} // namespace ozrel
