// Truncated, corrupt and crafted bytecode must give one clear error and a
// null result: never a crash, a hang or an allocation the input does not
// justify.

#include "BytecodeTestDialect.h"

#include "ozrel/IR/Verifier.h"

#include <gtest/gtest.h>

#include <functional>

using namespace ozrel;
using namespace bctest;

namespace {

/// Bytes in the format's primitive encodings.
struct Bytes {
  std::string data;
  // Writes seven bits per byte, lowest first, with the high bit set on all but the last byte. 300
  // becomes 0xAC 0x02, and zero still takes one byte.
  Bytes &v(uint64_t value) {
    while (value >= 0x80) {
      data.push_back(static_cast<char>(value | 0x80));
      value >>= 7;
    }
    data.push_back(static_cast<char>(value));
    return *this;
  }
  // Folds the sign into the low bit so that small negative numbers stay short: 4 becomes 8, -1
  // becomes 1 and -5 becomes 9.
  Bytes &sv(int64_t value) {
    return v((static_cast<uint64_t>(value) << 1) ^ static_cast<uint64_t>(value >> 63));
  }
  Bytes &b(uint8_t value) {
    data.push_back(static_cast<char>(value));
    return *this;
  }
  // Appends the bytes with no length in front; blob() is the form that writes the length first.
  Bytes &raw(const std::string &bytes) {
    data += bytes;
    return *this;
  }
  Bytes &blob(const std::string &bytes) { return v(bytes.size()).raw(bytes); }
};

// Entry codes and section ids of the format, written out independently of
// the implementation (see the layout comment of the encoding).
enum : uint64_t {
  kIntegerType = 1,
  kF32Type = 5,
  kRankedTensorType = 15,
  kTextType = 20,
  kUnitAttr = 32,
  kIntegerAttr = 33,
  kStringAttr = 35,
  kTypeAttr = 37,
  kArrayAttr = 38,
  kDictionaryAttr = 39,
  kDenseElementsAttr = 42,
  kUnknownLoc = 43,
  kDialectAttr = 47,
  kTextAttr = 48,
};

/// A file made of its five section payloads; the defaults hold one
/// unregistered operation "u.top" at an unknown location.
struct File {
  // Kept as a plain string so that a case can store bytes v() would not produce, such as an
  // overlong varint.
  std::string version = Bytes().v(1).data;
  // The count comes first, then the lengths of the strings, then their characters run together
  // without separators. Adding a string therefore means changing the count, the lengths and the
  // text together.
  Bytes strings = Bytes().v(1).v(5).raw("u.top");
  Bytes dialects = Bytes().v(0);
  // One name, given as an index into the string table: string #0, "u.top".
  Bytes opNames = Bytes().v(1).v(0);
  // One entry, the unknown location. It is entry #0, so entries that a case adds after it start at
  // #1.
  Bytes entries = Bytes().v(1).v(kUnknownLoc);
  // Operation name #0, location entry #0 and a flags byte. The cases below use flag 1 for
  // attributes, 2 for properties, 4 for results, 8 for operands and 16 for regions; the fields of
  // a set flag follow the byte.
  Bytes ir = Bytes().v(0).v(0).b(0);
  std::string tail;
  std::string magic = std::string("\xB7OZR", 4);
  // Held apart from the payloads so that a case can mislabel sections without moving their
  // contents.
  uint8_t ids[5] = {1, 2, 3, 4, 5};
  // Number of bytes to drop from the end of the finished file, tail included.
  size_t cut = 0;

  // Writes the magic and version, then each section as its id, payload length and payload. Lengths
  // are computed here, so an edited payload stays correctly framed and the error comes from its
  // contents.
  std::string build() const {
    Bytes out;
    out.raw(magic).raw(version);
    const Bytes *sections[] = {&strings, &dialects, &opNames, &entries, &ir};
    for (int i = 0; i < 5; ++i)
      out.b(ids[i]).blob(sections[i]->data);
    std::string result = out.data + tail;
    // A cut larger than the file gives an empty string; without the test the unsigned subtraction
    // would wrap and keep the whole file.
    return result.substr(0, cut > result.size() ? 0 : result.size() - cut);
  }
};

/// Reads `bytes` and gives the diagnostics; `succeeded` tells whether a
/// result came back (it is printed and verified, which must not crash).
std::vector<std::string> readAll(const std::string &bytes, bool &succeeded,
                                 bool allowUnregistered = true) {
  // A fresh context for each call keeps types, attributes and dialects of one input from affecting
  // the next.
  OZRELContext ctx;
  ctx.allowUnregisteredDialects(allowUnregistered);
  ctx.getOrLoadDialect<BctDialect>();
  ctx.getOrLoadDialect<func::FuncDialect>();
  std::vector<std::string> messages;
  // The handler refers to `messages`, which is declared before it and so outlives it.
  ScopedDiagnosticHandler handler(&ctx, [&](Diagnostic &d) { messages.push_back(d.str()); });
  // Declared after the context, so the operation is destroyed while the context still exists.
  OwningOpRef<Operation *> op = readBytecodeFile(bytes, &ctx, "crafted.bc");
  succeeded = static_cast<bool>(op);
  if (op) {
    (void)toText(op.get(), /*generic=*/true);
    // Drops what was reported so far, so after a successful read the returned messages come from
    // the verifier alone. They are no sign of a failed read: a corrupt file may load as IR that
    // does not verify.
    messages.clear();
    (void)verify(op.get());
  }
  return messages;
}

// The crafted cases below differ from this file only by their edits. If it did not read, they
// could fail for an unrelated reason.
TEST(BytecodeCorrupt, TheDefaultCraftedFileIsValid) {
  bool ok = false;
  std::vector<std::string> messages = readAll(File().build(), ok);
  EXPECT_TRUE(ok) << (messages.empty() ? "" : messages[0]);
}

// `edit` changes a default File in place, and `error` is a part of the expected message, not the
// whole of it.
struct CraftedCase {
  const char *name;
  std::function<void(File &)> edit;
  const char *error;
};

TEST(BytecodeCorrupt, CraftedFilesGiveOneClearError) {
  // Numbers in the expected texts follow from the edits. A count of 2^40 is reported as
  // 1099511627776, "XY" after the only string gives 2 stray bytes, and a cut of 1 leaves two of
  // the three bytes of the last section.
  const CraftedCase cases[] = {
      {"bad magic", [](File &f) { f.magic = "OZRB"; }, "does not start with the magic number"},
      {"empty input", [](File &f) { f.cut = 1000; }, "magic number of 4 bytes runs past"},
      {"version 0", [](File &f) { f.version = Bytes().v(0).data; }, "version 0 is not supported"},
      {"version 99", [](File &f) { f.version = Bytes().v(99).data; },
       "version 99 is not supported"},
      {"varint of 11 bytes", [](File &f) { f.version = std::string(10, '\xFF') + "\x01"; },
       "does not fit in 64 bits"},
      {"string count in the trillions",
       [](File &f) { f.strings = Bytes().v(uint64_t(1) << 40).v(5).raw("u.top"); },
       "count of 1099511627776 strings exceeds the input left"},
      {"string longer than its section",
       [](File &f) { f.strings = Bytes().v(1).v(1000).raw("u.top"); }, "longer than its section"},
      {"string section with stray bytes",
       [](File &f) { f.strings = Bytes().v(1).v(5).raw("u.topXY"); },
       "2 bytes no string accounts for"},
      {"string index out of range", [](File &f) { f.opNames = Bytes().v(1).v(9); },
       "string #9 does not exist"},
      {"sections out of order", [](File &f) { std::swap(f.ids[1], f.ids[2]); },
       "expected section 2, found section 3"},
      {"section past the end of the file", [](File &f) { f.cut = 1; },
       "section of 3 bytes runs past the end"},
      {"bytes after the last section", [](File &f) { f.tail = "zz"; },
       "bytes left over after the last section"},
      {"entry referring to itself",
       [](File &f) { f.entries = Bytes().v(2).v(kUnknownLoc).v(kArrayAttr).v(1).v(1); },
       "reference to attribute #1 is not to an earlier entry"},
      {"entry referring forward",
       [](File &f) {
         // Entry #1 is an array whose one element is entry #2, the unit attribute after it.
         // References may only point backwards, which also rules out cycles.
         f.entries = Bytes().v(3).v(kUnknownLoc).v(kArrayAttr).v(1).v(2).v(kUnitAttr);
       },
       "reference to attribute #2 is not to an earlier entry"},
      {"attribute where a type is expected",
       [](File &f) { f.entries = Bytes().v(2).v(kUnknownLoc).v(kTypeAttr).v(0); },
       "entry #0 is an attribute where a type is expected"},
      {"type where a location is expected",
       [](File &f) {
         // Entry #1 is a type, and the operation below names it as its location in place of entry
         // #0.
         f.entries = Bytes().v(2).v(kUnknownLoc).v(kF32Type);
         f.ir = Bytes().v(0).v(1).b(0);
       },
       "entry #1 is a type where an attribute is expected"},
      {"attribute where a location is expected",
       [](File &f) {
         // Unlike the case above, entry #1 is an attribute, so it passes the first check and fails
         // only because it is not a location.
         f.entries = Bytes().v(2).v(kUnknownLoc).v(kUnitAttr);
         f.ir = Bytes().v(0).v(1).b(0);
       },
       "expected a location, but got: unit"},
      {"unknown entry kind", [](File &f) { f.entries = Bytes().v(1).v(200); },
       "unknown entry kind 200"},
      {"integer type too wide",
       [](File &f) { f.entries = Bytes().v(2).v(kUnknownLoc).v(kIntegerType).v(1u << 30).v(0); },
       "integer bitwidth is limited to 16777215 bits"},
      {"integer signedness unknown",
       [](File &f) { f.entries = Bytes().v(2).v(kUnknownLoc).v(kIntegerType).v(8).v(3); },
       "integer signedness 3 is unknown"},
      {"wide integer value longer than the input",
       [](File &f) {
         // The width is under the limit of 16777215 bits, so the type itself is accepted. Its
         // value would take 2000000 bytes, yet a single byte follows in this section.
         f.entries =
             Bytes().v(3).v(kUnknownLoc).v(kIntegerType).v(16000000).v(0).v(kIntegerAttr).v(1).v(1);
       },
       "integer of 16000000 bits runs past the end of the input"},
      {"array count in the billions",
       [](File &f) { f.entries = Bytes().v(2).v(kUnknownLoc).v(kArrayAttr).v(4000000000u); },
       "count of 4000000000 array elements exceeds the input left"},
      {"dictionary out of order",
       [](File &f) {
         // The lengths 5, 1 and 1 split the text into "u.top", "b" and "a".
         f.strings = Bytes().v(3).v(5).v(1).v(1).raw("u.topba");
         // Entries #1 and #2 are the strings "b" and "a". The dictionary lists two name and value
         // pairs in that order, both with entry #0 as value, so the names are not ascending.
         f.entries = Bytes()
                         .v(4)
                         .v(kUnknownLoc)
                         .v(kStringAttr)
                         .v(1)
                         .v(kStringAttr)
                         .v(2)
                         .v(kDictionaryAttr)
                         .v(2)
                         .v(1)
                         .v(0)
                         .v(2)
                         .v(0);
       },
       "dictionary entries are not sorted by unique names"},
      {"dictionary name that is not a string",
       [](File &f) { f.entries = Bytes().v(2).v(kUnknownLoc).v(kDictionaryAttr).v(1).v(0).v(0); },
       "expected a string attribute, but got: "},
      {"dense data of the wrong size",
       [](File &f) {
         // Entry #2 is a tensor of rank 1 and size 4 over entry #1, f32. Four elements of 4 bytes
         // need 16 bytes, but the blob holds 8.
         f.entries = Bytes()
                         .v(4)
                         .v(kUnknownLoc)
                         .v(kF32Type)
                         .v(kRankedTensorType)
                         .v(1)
                         .sv(4)
                         .v(1)
                         .v(0)
                         .v(kDenseElementsAttr)
                         .v(2)
                         .blob(std::string(8, '\0'));
       },
       "dense elements data of 8 bytes does not match type tensor<4xf32>"},
      {"dense data of an overflowing shape",
       [](File &f) {
         // The two dimensions multiply to 2^124 elements, which is 0 in wrapping 64-bit
         // arithmetic. The mismatch must be reported rather than hidden by the overflow.
         f.entries = Bytes()
                         .v(4)
                         .v(kUnknownLoc)
                         .v(kF32Type)
                         .v(kRankedTensorType)
                         .v(2)
                         .sv(int64_t(1) << 62)
                         .sv(int64_t(1) << 62)
                         .v(1)
                         .v(0)
                         .v(kDenseElementsAttr)
                         .v(2)
                         .blob(std::string(8, '\0'));
       },
       "does not match type"},
      {"dense data of a dynamic shape",
       [](File &f) {
         // A size of -1 stands for a dynamic dimension. The type is valid, but it has no fixed
         // element count to compare the data with.
         f.entries = Bytes()
                         .v(4)
                         .v(kUnknownLoc)
                         .v(kF32Type)
                         .v(kRankedTensorType)
                         .v(1)
                         .sv(-1)
                         .v(1)
                         .v(0)
                         .v(kDenseElementsAttr)
                         .v(2)
                         .blob(std::string(4, '\0'));
       },
       "which is not a statically shaped type"},
      {"negative dimension",
       [](File &f) {
         // -5 is neither a size nor the dynamic marker -1, so the tensor type itself is refused
         // and no data is needed.
         f.entries =
             Bytes().v(3).v(kUnknownLoc).v(kF32Type).v(kRankedTensorType).v(1).sv(-5).v(1).v(0);
       },
       "invalid tensor dimension size"},
      {"text that does not parse",
       [](File &f) {
         // The lengths 5 and 3 make "[[[" string #1. The text entry names that string, and the
         // error quotes it.
         f.strings = Bytes().v(2).v(5).v(3).raw("u.top[[[");
         f.entries = Bytes().v(2).v(kUnknownLoc).v(kTextAttr).v(1);
       },
       "cannot parse attribute '[[[' stored in bytecode"},
      {"text type that does not parse",
       [](File &f) {
         f.strings = Bytes().v(2).v(5).v(3).raw("u.topi0x");
         f.entries = Bytes().v(2).v(kUnknownLoc).v(kTextType).v(1);
       },
       "cannot parse type 'i0x' stored in bytecode"},
      {"dialect index out of range",
       [](File &f) { f.entries = Bytes().v(2).v(kUnknownLoc).v(kDialectAttr).v(3).blob(""); },
       "dialect #3 does not exist"},
      {"dialect payload the dialect rejects",
       [](File &f) {
         // String #1 names the dialect, and its version is a blob holding the number 2. The entry
         // then gives dialect #0 and a blob holding the code 77, so the payload is well framed and
         // the dialect's own reader has to refuse it.
         f.strings = Bytes().v(2).v(5).v(3).raw("u.topbct");
         f.dialects = Bytes().v(1).v(1).blob(Bytes().v(2).data);
         f.entries = Bytes().v(2).v(kUnknownLoc).v(kDialectAttr).v(0).blob(Bytes().v(77).data);
       },
       "unknown bct attribute code 77"},
      {"dialect payload with bytes left over",
       [](File &f) {
         f.strings = Bytes().v(2).v(5).v(3).raw("u.topbct");
         f.dialects = Bytes().v(1).v(1).blob(Bytes().v(2).data);
         // The payload has three bytes, and the dialect's reader stops before the last. The length
         // of the blob is what reveals the rest.
         f.entries =
             Bytes().v(2).v(kUnknownLoc).v(kDialectAttr).v(0).blob(Bytes().v(1).v(1).v(5).data);
       },
       "leaves bytes of its encoding unread"},
      {"version the dialect refuses to upgrade from",
       [](File &f) {
         // Same layout as the cases above, but with version 9 in place of 2. No entry uses the
         // dialect, so the recorded version alone causes the error.
         f.strings = Bytes().v(2).v(5).v(3).raw("u.topbct");
         f.dialects = Bytes().v(1).v(1).blob(Bytes().v(9).data);
       },
       "cannot upgrade the IR read from bytecode"},
      {"version of an unknown dialect",
       [](File &f) {
         // "nope" is not among the dialects readAll() loads. A recorded version is refused then,
         // even with unregistered dialects allowed and nothing using the name.
         f.strings = Bytes().v(2).v(5).v(4).raw("u.topnope");
         f.dialects = Bytes().v(1).v(1).blob(Bytes().v(2).data);
       },
       "bytecode records a version of dialect 'nope', which is not available to read it"},
      {"operation name out of range", [](File &f) { f.ir = Bytes().v(5).v(0).b(0); },
       "operation name #5 does not exist"},
      {"unknown operation flags", [](File &f) { f.ir = Bytes().v(0).v(0).b(0x80); },
       "unknown operation flags 128"},
      {"attributes that are not a dictionary", [](File &f) { f.ir = Bytes().v(0).v(0).b(1).v(0); },
       "attributes of 'u.top' are not a dictionary"},
      {"unknown properties kind", [](File &f) { f.ir = Bytes().v(0).v(0).b(2).v(7); },
       "unknown properties kind 7"},
      {"properties blob for an operation without a reader",
       [](File &f) { f.ir = Bytes().v(0).v(0).b(2).v(1).blob("xx"); },
       "operation 'u.top' cannot read its properties from bytecode"},
      {"operand before the first value", [](File &f) { f.ir = Bytes().v(0).v(0).b(8).v(1).v(0); },
       "operand refers to a value before the first one"},
      {"value used but never defined",
       [](File &f) {
         f.entries = Bytes().v(2).v(kUnknownLoc).v(kF32Type);
         // Flag 8 adds an operand count and the operands. An odd code is a forward use followed by
         // its type entry: with no value defined yet, (5 << 1) | 1 = 11 means value #5, here of
         // type f32. An even code refers back, which is why the case with code 0 fails at once.
         f.ir = Bytes().v(0).v(0).b(8).v(1).v((5 << 1) | 1).v(1);
       },
       "value #5 is used but never defined"},
      {"forward use with two types",
       [](File &f) {
         f.entries = Bytes().v(3).v(kUnknownLoc).v(kF32Type).v(kIntegerType).v(32).v(0);
         // Two operands with code 1 both mean value #0, first with type entry #1 (f32), then with
         // entry #2 (i32). The clash shows up between the uses, before any definition.
         f.ir = Bytes().v(0).v(0).b(8).v(2).v(1).v(1).v(1).v(2);
       },
       "value #0 is used with two types, f32 and i32"},
      {"forward use of another type than the definition",
       [](File &f) {
         f.entries = Bytes().v(3).v(kUnknownLoc).v(kF32Type).v(kIntegerType).v(32).v(0);
         // Flags 12 combine results (4) and operands (8), with the results first. The single
         // result has type entry #2, i32; the single operand is a forward use of value #0, that
         // very result, with type entry #1, f32.
         f.ir = Bytes().v(0).v(0).b(12).v(1).v(2).v(1).v(1).v(1);
       },
       "value #0 is used as f32 but defined as i32"},
      {"result count in the billions",
       [](File &f) { f.ir = Bytes().v(0).v(0).b(4).v(3000000000u); },
       "count of 3000000000 results exceeds the input left"},
      {"region count in the billions",
       [](File &f) { f.ir = Bytes().v(0).v(0).b(16).v(3000000000u); },
       "count of 3000000000 regions exceeds the input left"},
      {"block count in the billions",
       [](File &f) { f.ir = Bytes().v(0).v(0).b(16).v(1).v(3000000000u); },
       "count of 3000000000 blocks exceeds the input left"},
      {"bytes after the top-level operation", [](File &f) { f.ir.b(0); },
       "bytes left over after the top-level operation"},
      {"truncated operation", [](File &f) { f.ir = Bytes().v(0).v(0); }, "unexpected end of input"},
  };
  for (const CraftedCase &c : cases) {
    File file;
    c.edit(file);
    std::string bytes = file.build();
    // Starts as true so that the check below fails if readAll() does not set it.
    bool ok = true;
    std::vector<std::string> messages = readAll(bytes, ok);
    EXPECT_FALSE(ok) << c.name;
    // An assertion, because messages[0] is read next. It also ends the test, so later cases do not
    // run after such a failure.
    ASSERT_EQ(messages.size(), 1u) << c.name;
    EXPECT_NE(messages[0].find(c.error), std::string::npos)
        << c.name << ": got \"" << messages[0] << "\"";
  }
}

// Reads the same default file that is valid above; only the context setting differs, so the
// refusal comes from the unregistered name.
TEST(BytecodeCorrupt, UnknownOperationWithoutUnregisteredDialects) {
  bool ok = true;
  std::vector<std::string> messages = readAll(File().build(), ok, /*allowUnregistered=*/false);
  EXPECT_FALSE(ok);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], "operation 'u.top' is unknown");
}

// A module that reaches most of the reader: sections of every kind,
// dialect encodings and versions, properties, regions and a forward use.
std::string sampleBytecode() {
  // The fixture and its context live only inside this function. The result is a plain string, so
  // callers can read it into contexts of their own.
  BytecodeFixture f;
  OwningOpRef<ModuleOp> module = f.parse(R"(
    module attributes {t.a = #bct.wrap<[1.5 : f32, "s", @sym]>, t.b = #bct.note<4>} {
      func.func @f(%arg0: tensor<2x?xi8>) -> tensor<2x?xi8> {
        %0 = "bct.props"(%arg0) <{count = 2 : i32, label = "z"}> : (tensor<2x?xi8>) -> !bct.box<3>
        "u.graph"() ({
          "u.use"(%v) : (i16) -> ()
          %v = "u.def"() {d = dense<[1, 2, 3]> : tensor<3xi16>} : () -> i16 loc("n"("x.ir":1:2))
        }) : () -> ()
        return %arg0 : tensor<2x?xi8>
      }
    }
  )");
  // A parse failure gives an empty string. Callers assert that it is not empty, since their loops
  // over its bytes would otherwise check nothing.
  if (!module)
    return std::string();
  return toBytecode(module->getOperation());
}

TEST(BytecodeCorrupt, EveryTruncationFailsCleanly) {
  std::string bytes = sampleBytecode();
  ASSERT_FALSE(bytes.empty());
  bool ok = false;
  // The whole file must read first; otherwise the failures below would say nothing about
  // truncation.
  readAll(bytes, ok);
  ASSERT_TRUE(ok);
  // Covers the lengths from 0 to one byte short of the file, so cuts fall inside numbers and
  // between sections alike.
  for (size_t size = 0; size < bytes.size(); ++size) {
    std::vector<std::string> messages = readAll(bytes.substr(0, size), ok);
    EXPECT_FALSE(ok) << "truncated to " << size;
    EXPECT_EQ(messages.size(), 1u) << "truncated to " << size;
  }
}

TEST(BytecodeCorrupt, FlippedBytesNeverCrash) {
  std::string bytes = sampleBytecode();
  ASSERT_FALSE(bytes.empty());
  for (size_t pos = 0; pos < bytes.size(); ++pos) {
    // The masks invert the whole byte, its lowest bit, its highest bit and the six bits between.
    // In a varint the highest bit marks continuation: 0x05 turned into 0x85 takes in the following
    // byte and shifts all that is read after it.
    for (uint8_t mask : {uint8_t(0xFF), uint8_t(0x01), uint8_t(0x80), uint8_t(0x7E)}) {
      std::string corrupt = bytes;
      corrupt[pos] = static_cast<char>(corrupt[pos] ^ mask);
      bool ok = false;
      std::vector<std::string> messages = readAll(corrupt, ok);
      // Some flips land in data (a string's letters, an integer's value)
      // and still read; those that do not must say why, once.
      if (!ok) {
        EXPECT_EQ(messages.size(), 1u) << "flipped byte " << pos << " with " << int(mask);
      }
    }
  }
}

/// A module whose top-level operation holds `depth` nested ArrayAttrs.
std::string nestedArrays(unsigned depth) {
  // Builds the attribute through the API, starting from a unit attribute and wrapping it `depth`
  // times. An empty source text gives the module that carries it.
  BytecodeFixture f;
  OwningOpRef<ModuleOp> module = f.parse("");
  Attribute attr = UnitAttr::get(&f.ctx);
  for (unsigned i = 0; i < depth; ++i)
    attr = ArrayAttr::get(&f.ctx, {attr});
  module->getOperation()->setDiscardableAttr("deep", attr);
  return toBytecode(module->getOperation());
}

/// A module holding `depth` operations nested one region inside the other.
std::string nestedRegions(unsigned depth) {
  // Goes down one level per step: the new operation is put into the current block, and its own
  // block becomes the current one.
  BytecodeFixture f;
  OwningOpRef<ModuleOp> module = f.parse("");
  Block *block = module->getBody();
  for (unsigned i = 0; i < depth; ++i) {
    OperationState state(UnknownLoc::get(&f.ctx), "u.nest");
    // The region needs a block before the operation is created, because the next step takes the
    // front block of region 0.
    state.addRegion()->push_back(new Block());
    Operation *op = Operation::create(state);
    block->push_back(op);
    block = &op->getRegion(0).front();
  }
  return toBytecode(module->getOperation());
}

// Tests both limits from either side: 200 and 300 arrays around 256, 400 and 600 operations around
// 512. Since 400 nested operations are accepted, regions are not held to the limit for attributes.
TEST(BytecodeCorrupt, NestingLimits) {
  bool ok = false;
  readAll(nestedArrays(200), ok);
  EXPECT_TRUE(ok);
  std::vector<std::string> messages = readAll(nestedArrays(300), ok);
  EXPECT_FALSE(ok);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].find("nest deeper than 256 levels"), std::string::npos) << messages[0];

  readAll(nestedRegions(400), ok);
  EXPECT_TRUE(ok);
  messages = readAll(nestedRegions(600), ok);
  EXPECT_FALSE(ok);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].find("nest deeper than 512 levels"), std::string::npos) << messages[0];
}

// Each array holds the previous one twice: a few bytes that would print as
// 2^depth nodes.
std::string doublingArrays(unsigned depth) {
  // Both elements of an array are the same attribute, so each level adds one distinct attribute
  // while the expanded size doubles. Depth 3 has 3 distinct arrays but 8 leaves.
  BytecodeFixture f;
  OwningOpRef<ModuleOp> module = f.parse("");
  Attribute attr = UnitAttr::get(&f.ctx);
  for (unsigned i = 0; i < depth; ++i)
    attr = ArrayAttr::get(&f.ctx, {attr, attr});
  module->getOperation()->setDiscardableAttr("bomb", attr);
  return toBytecode(module->getOperation());
}

// Depth 12 expands to 4096 leaves and is accepted; depth 60 would give 2^60. As 60 is well below
// the nesting limit of 256, the refusal is due to sharing and not to depth.
TEST(BytecodeCorrupt, SharingCannotExpandWithoutBound) {
  bool ok = false;
  readAll(doublingArrays(12), ok);
  EXPECT_TRUE(ok);
  std::vector<std::string> messages = readAll(doublingArrays(60), ok);
  EXPECT_FALSE(ok);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].find("shared so often"), std::string::npos) << messages[0];
}

TEST(BytecodeCorrupt, ErrorsAreAtTheBufferWithTheByteOffset) {
  OZRELContext ctx;
  Location where;
  std::string text;
  ScopedDiagnosticHandler handler(&ctx, [&](Diagnostic &d) {
    where = d.getLocation();
    text = d.str();
  });
  // Six bytes hold the magic, version 1 and section id 1. The input ends where the length of that
  // section should start, so the reported offset is 6.
  EXPECT_FALSE(readBytecodeFile(std::string("\xB7OZR\x01\x01", 6), &ctx, "in.bc"));
  auto loc = where.dyn_cast<FileLineColLoc>();
  ASSERT_TRUE(loc);
  EXPECT_EQ(loc.getFilename().getValue(), "in.bc");
  EXPECT_EQ(loc.getLine(), 0u);
  EXPECT_EQ(text, "malformed bytecode at byte 6: unexpected end of input inside an integer");
}

} // namespace

// A discardable attribute under the name of an inherent one would print generically in a form
// that does not parse and vanish from the custom form; the reader refuses it.
TEST(BytecodeCorrupt, DiscardableAttributeWithAnInherentName) {
  BytecodeFixture f;
  // "sym_namf" has the length of "sym_name", so renaming it in the string table keeps the file
  // well formed.
  OwningOpRef<ModuleOp> module = f.parse("module @m attributes {sym_namf = 1 : i32} {}");
  ASSERT_TRUE(module);
  std::string bytes = toBytecode(module->getOperation());
  size_t at = bytes.find("sym_namf");
  ASSERT_NE(at, std::string::npos);
  bool ok = false;
  // Under its original name the attribute must read without error, so the later failure can only
  // come from the renaming.
  readAll(bytes, ok);
  ASSERT_TRUE(ok);
  // Index 7 is the last letter, which turns "sym_namf" into "sym_name". No length or offset in the
  // file changes.
  bytes[at + 7] = 'e';
  std::vector<std::string> messages = readAll(bytes, ok);
  EXPECT_FALSE(ok);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].find("discardable attribute 'sym_name' of 'builtin.module' has the name "
                             "of an inherent attribute"),
            std::string::npos)
      << messages[0];
}
