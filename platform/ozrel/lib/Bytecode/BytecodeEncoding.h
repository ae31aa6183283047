#ifndef OZREL_LIB_BYTECODE_BYTECODEENCODING_H
#define OZREL_LIB_BYTECODE_BYTECODEENCODING_H

// The layout of the binary IR, shared by the writer and the reader.
//
//   file     := magic(4 bytes) version(varint) section{5}
//   section  := id(byte) length(varint) payload(length bytes)
//
// Sections come once each, in id order:
//   strings  := count lengths{count} bytes        (concatenated string data)
//   dialects := count { name(string) version(blob, empty when none) }
//   opnames  := count { name(string) }
//   entries  := count entry{count}                (attributes and types)
//   ir       := op                                (the top-level operation)
//
// Attributes and types share one table. An entry refers only to entries
// before it, so the reader decodes the table front to back and no reference
// can form a cycle. A reference is the entry's index; an optional one is
// the index plus one, with 0 for null.
//
//   op       := name(varint) loc(ref) flags(byte)
//               [attrs(ref)] [props] [results] [operands] [regions]
//   props    := kind(varint: 0 = attribute ref follows, 1 = blob follows)
//   results  := count type(ref){count}
//   operands := count operand{count}
//   operand  := varint(delta << 1 | forward) [type(ref) when forward]
//               (backward: index = defined - 1 - delta; forward:
//               index = defined + delta, defined being the number of values
//               seen so far)
//   regions  := count region{count}
//   region   := numBlocks block{numBlocks}
//   block    := numArgs { type(ref) loc(ref) }{numArgs} numOps op{numOps}
//
// Values are numbered over the whole file in definition order: an
// operation's results when the operation is read, then, region by region and
// block by block, each block's arguments before its operations.

#include <cstdint>

namespace ozrel::bytecode {

/// The magic number that starts every file; its first byte is never valid
/// text, so text and bytecode are told apart by it.
constexpr uint8_t kMagic[4] = {0xB7, 'O', 'Z', 'R'};

/// Section identities, in the order the sections appear.
enum SectionId : uint8_t {
  kStringSection = 1,
  kDialectSection = 2,
  kOpNameSection = 3,
  kEntrySection = 4,
  kIRSection = 5,
};

/// The bits of an operation's flags byte.
enum OpFlags : uint8_t {
  kOpHasAttrs = 1 << 0,
  kOpHasProperties = 1 << 1,
  kOpHasResults = 1 << 2,
  kOpHasOperands = 1 << 3,
  kOpHasRegions = 1 << 4,
  kOpFlagMask = 0x1F,
};

/// How an operation's properties are stored.
enum PropertiesKind : uint64_t {
  kPropertiesAsAttribute = 0,
  kPropertiesAsBlob = 1,
};

/// The kind code that starts each table entry.
enum EntryCode : uint64_t {
  // Types.
  kIntegerType = 1, // width signedness
  kIndexType = 2,
  kBF16Type = 3,
  kF16Type = 4,
  kF32Type = 5,
  kF64Type = 6,
  kF8E4M3FNType = 7,
  kF8E5M2Type = 8,
  kF8E8M0FNUType = 9,
  kF6E2M3FNType = 10,
  kF6E3M2FNType = 11,
  kF4E2M1FNType = 12,
  kNoneType = 13,
  kComplexType = 14, // element(ref)
  kRankedTensorType =
      15, // rank dims(signed, -1 = dynamic){rank} element(ref) encoding(optional ref)
  kUnrankedTensorType = 16, // element(ref)
  kVectorType = 17,         // rank dims{rank} element(ref)
  kFunctionType = 18,       // count inputs(ref){count} count results(ref){count}
  kDialectType = 19,        // dialect(varint) payload(blob)
  kTextType = 20,           // text(string)

  // Attributes.
  kUnitAttr = 32,
  kIntegerAttr = 33,       // type(ref) value(apint of the type's width)
  kFloatAttr = 34,         // type(ref) value(apfloat of the type's format)
  kStringAttr = 35,        // value(string)
  kTypedStringAttr = 36,   // value(string) type(ref)
  kTypeAttr = 37,          // type(ref)
  kArrayAttr = 38,         // count element(ref){count}
  kDictionaryAttr = 39,    // count { name(ref to a string) value(ref) }{count}, sorted
  kSymbolRefAttr = 40,     // root(ref to a string) count nested(ref){count}
  kDenseArrayAttr = 41,    // element type(ref) size data(blob)
  kDenseElementsAttr = 42, // shaped type(ref) data(blob)
  kUnknownLoc = 43,
  kFileLineColLoc = 44, // file(ref to a string) line column
  kNameLoc = 45,        // name(ref to a string) child(ref)
  kFusedLoc = 46,       // count loc(ref){count} metadata(optional ref)
  kDialectAttr = 47,    // dialect(varint) payload(blob)
  kTextAttr = 48,       // text(string)
};

/// The deepest nesting of attributes and types the reader accepts.
constexpr unsigned kMaxEntryDepth = 256;
/// The deepest nesting of operations in regions the reader accepts.
constexpr unsigned kMaxRegionDepth = 512;

} // namespace ozrel::bytecode

#endif // OZREL_LIB_BYTECODE_BYTECODEENCODING_H
