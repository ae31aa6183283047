/*
 * Supplies the bytecode tests with a dialect named `bct`, whose parts take different routes
 * through the writer and reader, and with a fixture and helpers to drive them. A test creates the
 * fixture, parses text, turns it into bytes with `toBytecode` and reads them back; on the way the
 * library calls the dialect's interface and the operations' property hooks. Write and read hooks
 * form pairs that must agree on the order and kind of values. The hook counters and the mismatch
 * list are statics shared between tests: the fixture resets the counters, while the list is left
 * to the test.
 */
#ifndef TESTS_UNIT_BYTECODE_BYTECODETESTDIALECT_H
#define TESTS_UNIT_BYTECODE_BYTECODETESTDIALECT_H

// A small dialect for the bytecode tests: attributes and types with and
// without an encoding of their own, a dialect version, and operations whose
// properties go through BytecodeOpInterface or through their dictionary.

#include "ozrel/Bytecode/BytecodeImplementation.h"
#include "ozrel/Bytecode/BytecodeReader.h"
#include "ozrel/Bytecode/BytecodeWriter.h"
#include "ozrel/Dialect/Func/FuncOps.h"
#include "ozrel/IR/BuiltinOps.h"
#include "ozrel/IR/Diagnostics.h"
#include "ozrel/IR/OZRELContext.h"
#include "ozrel/IR/OpDefinition.h"
#include "ozrel/IR/OpImplementation.h"
#include "ozrel/IR/PropertiesSupport.h"
#include "ozrel/Interfaces/BytecodeOpInterface.h"
#include "ozrel/Parser/Parser.h"

#include <string>
#include <vector>

namespace bctest {

using namespace ozrel;

namespace detail {
/// Storage of an attribute or type holding one integer.
template <typename Base>
struct IntStorage : public Base {
  using KeyTy = int64_t;
  explicit IntStorage(int64_t value) : value(value) {}
  // The uniquer uses this to find an existing storage for a key. It has to agree with `hashKey`:
  // keys that compare equal must hash alike, or one value could get two storages.
  bool operator==(const KeyTy &key) const { return key == value; }
  static hash_code hashKey(const KeyTy &key) { return hash_value(key); }
  static IntStorage *construct(StorageUniquer::StorageAllocator &alloc, const KeyTy &key) {
    // The memory comes from the uniquer's allocator and the object is built in place, so nothing
    // here deletes it.
    return new (alloc.allocate<IntStorage>()) IntStorage(key);
  }
  // The value is the whole key. It must not change after construction, or the storage would sit
  // under the wrong hash.
  int64_t value;
};

/// Storage of an attribute wrapping another attribute.
struct WrapStorage : public AttributeStorage {
  using KeyTy = Attribute;
  explicit WrapStorage(Attribute inner) : inner(inner) {}
  // Comparing the handles is enough, because the wrapped attribute is itself uniqued: equal
  // contents in one context mean the same object.
  bool operator==(const KeyTy &key) const { return key == inner; }
  static hash_code hashKey(const KeyTy &key) { return hash_value(key); }
  static WrapStorage *construct(StorageUniquer::StorageAllocator &alloc, const KeyTy &key) {
    return new (alloc.allocate<WrapStorage>()) WrapStorage(key);
  }
  Attribute inner;
};
} // namespace detail

/// `#bct.wrap<ATTR>`: encoded by the dialect as a reference to ATTR.
class WrapAttr : public Attribute::AttrBase<WrapAttr, Attribute, detail::WrapStorage> {
public:
  using Base::Base;
  // The context comes from the wrapped attribute, so `inner` must not be null.
  static WrapAttr get(Attribute inner) { return Base::get(inner.getContext(), inner); }
  Attribute getInner() const { return getImpl()->inner; }
};

/// `#bct.note<N>`: the dialect has no encoding for it, so it travels as text.
class NoteAttr
    : public Attribute::AttrBase<NoteAttr, Attribute, detail::IntStorage<AttributeStorage>> {
public:
  using Base::Base;
  // The context is passed in because an integer, unlike a wrapped attribute, has none to offer.
  static NoteAttr get(OZRELContext *ctx, int64_t value) { return Base::get(ctx, value); }
  int64_t getValue() const { return getImpl()->value; }
};

/// `!bct.box<N>`: encoded by the dialect as a signed integer.
class BoxType : public Type::TypeBase<BoxType, Type, detail::IntStorage<TypeStorage>> {
public:
  using Base::Base;
  static BoxType get(OZRELContext *ctx, int64_t value) { return Base::get(ctx, value); }
  int64_t getValue() const { return getImpl()->value; }
};

/// `!bct.plain`: travels as text.
class PlainType : public Type::TypeBase<PlainType, Type, TypeStorage> {
public:
  using Base::Base;
  // The type has no parameters and uses the plain `TypeStorage`, so a context holds one instance
  // and every call returns it.
  static PlainType get(OZRELContext *ctx) { return Base::get(ctx); }
};

/// The properties record of the test operations: a required integer and an
/// optional string.
struct TestProperties {
  // Null until it is set. The static type matters when reading: `readAttribute` on this field
  // accepts an `IntegerAttr` and reports another kind as an error.
  IntegerAttr count;
  StringAttr label;
  // Member-wise comparison of attribute handles, which is enough for uniqued attributes.
  bool operator==(const TestProperties &) const = default;
};

/// Property hooks shared by the test operations.
struct TestPropertyHooks {
  using Properties = TestProperties;
  // One table describes both fields, and the hooks below pass it to shared helpers. A new property
  // needs an entry here, a member in the record and its name in `getAttributeNames`.
  static ArrayRef<ozrel::detail::PropertyField<Properties>> fieldList() {
    // Static, because the returned `ArrayRef` does not own its elements. An entry holds the name,
    // a getter, a setter that reports whether the value fits, and the description of the expected
    // kind.
    static const ozrel::detail::PropertyField<Properties> table[] = {
        {"count", [](const Properties &p) -> Attribute { return p.count; },
         [](Properties &p, Attribute v) {
           // A null value clears the field and counts as success. An attribute of another kind,
           // such as a string, also leaves the field null, but then `v` is set and the setter
           // returns false.
           p.count = dyn_cast_or_null<IntegerAttr>(v);
           return !v || p.count;
         },
         "integer attribute"},
        {"label", [](const Properties &p) -> Attribute { return p.label; },
         [](Properties &p, Attribute v) {
           // The same rule as for the count, so a missing label is accepted and an integer given
           // as a label is refused.
           p.label = dyn_cast_or_null<StringAttr>(v);
           return !v || p.label;
         },
         "string attribute"}};
    return table;
  }
  static ArrayRef<StringRef> getAttributeNames() {
    // Names and order match the table in `fieldList`. The array is static for the same reason as
    // that table.
    static const StringRef names[] = {"count", "label"};
    return names;
  }
  static LogicalResult setPropertiesFromAttr(Properties &p, Attribute attr,
                                             function_ref<InFlightDiagnostic()> emitError) {
    return ozrel::detail::setPropertiesFromDictionary(fieldList(), p, attr, emitError);
  }
  static Attribute getPropertiesAsAttr(OZRELContext *ctx, const Properties &p) {
    return ozrel::detail::getPropertiesDictionary(fieldList(), ctx, p);
  }
  static std::optional<Attribute> getInherentAttr(OZRELContext *, const Properties &p,
                                                  StringRef name) {
    return ozrel::detail::getPropertyField(fieldList(), p, name);
  }
  static void setInherentAttr(Properties &p, StringRef name, Attribute value) {
    ozrel::detail::setPropertyField(fieldList(), p, name, value);
  }
  static void populateInherentAttrs(OZRELContext *ctx, const Properties &p, NamedAttrList &attrs) {
    ozrel::detail::populatePropertyFields(fieldList(), ctx, p, attrs);
  }
  static LogicalResult verifyInherentAttrs(OperationName, NamedAttrList &attrs,
                                           function_ref<InFlightDiagnostic()> emitError) {
    return ozrel::detail::verifyPropertyFields(fieldList(), attrs, emitError);
  }
  // Works from the same fields as `operator==`, so equal records give equal hashes.
  static hash_code computePropertiesHash(const Properties &p) {
    return ozrel::detail::hashPropertyFields(fieldList(), p);
  }
};

/// How many times the operations' bytecode hooks ran, to tell the paths apart.
struct HookCounts {
  // Counted by `bct.props`. The other operations with bytecode hooks leave both operation counters
  // alone.
  int writes = 0;
  int reads = 0;
  int upgrades = 0;
};
/// The counters of the current test (one test runs at a time).
inline HookCounts &hookCounts() {
  // A static inside an inline function is one object for the whole program, even when several
  // source files include the header.
  static HookCounts counts;
  return counts;
}

/// bct.props: properties through BytecodeOpInterface.
class PropsOp
    : public Op<PropsOp, OpTrait::ZeroRegions, OpTrait::VariadicResults, OpTrait::ZeroSuccessors,
                OpTrait::VariadicOperands, BytecodeOpInterface::Trait>,
      public TestPropertyHooks {
public:
  using Op::Op;
  using Properties = TestProperties;
  using TestPropertyHooks::getAttributeNames;
  static StringRef getOperationName() { return "bct.props"; }

  // Static because the operation does not exist yet while its properties are read; the values go
  // into the `OperationState` from which it will be built.
  static LogicalResult readProperties(DialectBytecodeReader &reader, OperationState &state) {
    // Counted before anything is read, so a read that fails part way is included.
    ++hookCounts().reads;
    Properties &props = state.getOrAddProperties<Properties>();
    // The order mirrors `writeProperties`: first the count, then the label. The label uses the
    // optional call, which accepts the null that an operation without a label writes.
    if (failed(reader.readAttribute(props.count)) ||
        failed(reader.readOptionalAttribute(props.label)))
      return failure();
    return success();
  }
  void writeProperties(DialectBytecodeWriter &writer) {
    ++hookCounts().writes;
    // The count goes through the call for required attributes, so operations that are to be
    // written need one. The label may be null and uses the optional call.
    writer.writeAttribute(getProperties().count);
    writer.writeOptionalAttribute(getProperties().label);
  }
};

/// bct.dict: the same properties, stored as their dictionary.
class DictOp : public Op<DictOp, OpTrait::ZeroRegions, OpTrait::VariadicResults,
                         OpTrait::ZeroSuccessors, OpTrait::VariadicOperands>,
               public TestPropertyHooks {
public:
  using Op::Op;
  using Properties = TestProperties;
  using TestPropertyHooks::getAttributeNames;
  // The trait list has no `BytecodeOpInterface`, which sends the record through its dictionary
  // attribute, so no hook counter moves for this operation.
  static StringRef getOperationName() { return "bct.dict"; }
};

/// bct.mislabel: writes its label where its reader expects the integer, so
/// reading it back hits the typed read's kind check.
class MislabelOp
    : public Op<MislabelOp, OpTrait::ZeroRegions, OpTrait::ZeroResults, OpTrait::ZeroSuccessors,
                OpTrait::ZeroOperands, BytecodeOpInterface::Trait>,
      public TestPropertyHooks {
public:
  using Op::Op;
  using Properties = TestProperties;
  using TestPropertyHooks::getAttributeNames;
  static StringRef getOperationName() { return "bct.mislabel"; }

  static LogicalResult readProperties(DialectBytecodeReader &reader, OperationState &state) {
    // The destination is an `IntegerAttr`, while the next attribute in the file is the string
    // written below. The read returns failure, and that ends the reading of the file.
    return reader.readAttribute(state.getOrAddProperties<Properties>().count);
  }
  void writeProperties(DialectBytecodeWriter &writer) {
    writer.writeAttribute(getProperties().label);
  }
};

/// The values bct.prims writes and expects back, one of each primitive the
/// dialect reader and writer offer.
struct PrimitiveValues {
  // The values sit at the edges of 7 and 14 bits, 127 and 128 or 16383 and 16384, where a
  // variable-length form is likely to grow, and go up to the largest 64-bit number.
  std::vector<uint64_t> varints = {
      0, 1, 127, 128, 16383, 16384, uint64_t(1) << 32, uint64_t(1) << 63, UINT64_MAX};
  // 63 and -64 are the ends of the 7-bit signed range, and 64 and -65 lie just outside it.
  // INT64_MIN has no positive counterpart, so code that negates it would overflow.
  std::vector<int64_t> signedVarints = {0, -1, 1, 63, -64, 64, -65, INT64_MAX, INT64_MIN};
  // Widths run from 0 through both sides of one 64-bit word to several words. The 1000-bit value
  // takes 16 words, of which the last uses 40 bits.
  std::vector<APInt> ints = {
      APInt(0, 0),
      APInt(1, 1),
      APInt(7, 0x55),
      APInt(63, uint64_t(1) << 62),
      APInt(64, UINT64_MAX),
      APInt(65, {1, 1}),
      APInt(128, {0x0123456789ABCDEFull, 0xFEDCBA9876543210ull}),
      APInt(1000, {~0ull, 0, 42, ~0ull, 7, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x5})};
  // Several of these are lost by a conversion through a number: a NaN with extra bits set, a
  // negative zero and a negative infinity. The others cover formats of 16, 8 and 4 bits.
  std::vector<APFloat> floats = {APFloat(APFloat::IEEEsingle(), APInt(32, 0x7FC12345)),
                                 APFloat(-0.0),
                                 APFloat::getInf(APFloat::IEEEhalf(), true),
                                 APFloat(APFloat::BFloat(), APInt(16, 0x3F80)),
                                 APFloat(APFloat::Float4E2M1FN(), APInt(4, 0xF)),
                                 APFloat(APFloat::Float8E8M0FNU(), APInt(8, 0xFE))};
  // The length 3 is passed explicitly because a string built from the bare literal would stop at
  // the zero byte and hold just `a`.
  std::vector<std::string> strings = {"", "abc", std::string("a\0b", 3), std::string(1000, 'z')};
  // The lambda is called on the spot and yields the 256 possible byte values in order, so a blob
  // that is treated as text or cut at a zero is noticed.
  std::string blob = [] {
    std::string bytes;
    for (int i = 0; i < 256; ++i)
      bytes.push_back(static_cast<char>(i));
    return bytes;
  }();
};

/// What bct.prims read back that differed from what it wrote.
inline std::vector<std::string> &primitiveMismatches() {
  static std::vector<std::string> mismatches;
  return mismatches;
}

/// bct.prims: writes one value of every primitive kind as its properties and
/// checks each on reading.
class PrimsOp
    : public Op<PrimsOp, OpTrait::ZeroRegions, OpTrait::ZeroResults, OpTrait::ZeroSuccessors,
                OpTrait::ZeroOperands, BytecodeOpInterface::Trait>,
      public TestPropertyHooks {
public:
  using Op::Op;
  using Properties = TestProperties;
  using TestPropertyHooks::getAttributeNames;
  static StringRef getOperationName() { return "bct.prims"; }

  // The sequence here and in `readProperties` must match step by step. A value added on one side
  // alone shifts what follows, and later reads then report mismatches too.
  void writeProperties(DialectBytecodeWriter &writer) {
    PrimitiveValues v;
    for (uint64_t x : v.varints)
      writer.writeVarInt(x);
    for (int64_t x : v.signedVarints)
      writer.writeSignedVarInt(x);
    // The width is not part of what is written, hence the name of the call. The reader has to
    // supply it, and takes it from its own copy of the expected values.
    for (const APInt &x : v.ints)
      writer.writeAPIntWithKnownWidth(x);
    for (const APFloat &x : v.floats)
      writer.writeAPFloatWithKnownSemantics(x);
    for (const std::string &x : v.strings)
      writer.writeOwnedString(x);
    writer.writeOwnedBlob(ArrayRef<char>(v.blob.data(), v.blob.size()));
    writer.writeOwnedBool(true);
    writer.writeOwnedBool(false);
    writer.writeVarIntWithFlag(12345, true);
    // The whole list goes out in one call, and the reader is not told a length, so the list's size
    // has to travel with it.
    writer.writeSignedVarInts(v.signedVarints);
    // A null attribute covers the absent case of the optional form.
    writer.writeOptionalAttribute(Attribute());
    writer.writeAttribute(getProperties().count);
    writer.writeType(getProperties().count.getType());
  }

  static LogicalResult readProperties(DialectBytecodeReader &reader, OperationState &state) {
    // Built afresh with the same contents as in the writer, so the expected values do not depend
    // on what was written.
    PrimitiveValues v;
    auto &bad = primitiveMismatches();
    for (uint64_t x : v.varints) {
      uint64_t got;
      // `got` has no initial value. The failure test comes first, so the comparison is skipped
      // when nothing was stored.
      if (failed(reader.readVarInt(got)) || got != x)
        bad.push_back("varint " + std::to_string(x));
    }
    for (int64_t x : v.signedVarints) {
      int64_t got;
      if (failed(reader.readSignedVarInt(got)) || got != x)
        bad.push_back("signed varint " + std::to_string(x));
    }
    for (const APInt &x : v.ints) {
      FailureOr<APInt> got = reader.readAPIntWithKnownWidth(x.getBitWidth());
      // The widths are compared before the values because `APInt` comparison requires both sides
      // to have the same width.
      if (failed(got) || got->getBitWidth() != x.getBitWidth() || *got != x)
        bad.push_back("apint of width " + std::to_string(x.getBitWidth()));
    }
    for (const APFloat &x : v.floats) {
      FailureOr<APFloat> got = reader.readAPFloatWithKnownSemantics(x.getSemantics());
      // Bits are compared, not numbers: a NaN is not equal to itself, and -0.0 equals 0.0, so a
      // numeric comparison would be wrong in both directions.
      if (failed(got) || !got->bitwiseIsEqual(x))
        bad.push_back("apfloat");
    }
    for (const std::string &x : v.strings) {
      StringRef got;
      if (failed(reader.readString(got)) || got.str() != x)
        bad.push_back("string of size " + std::to_string(x.size()));
    }
    ArrayRef<char> blob;
    if (failed(reader.readBlob(blob)) || std::string(blob.data(), blob.size()) != v.blob)
      bad.push_back("blob");
    // The starting values are the opposite of what is expected, so a read that reports success
    // without storing anything is still caught.
    bool first = false, second = true;
    if (failed(reader.readBool(first)) || failed(reader.readBool(second)) || !first || second)
      bad.push_back("bools");
    uint64_t flagged;
    bool flag = false;
    if (failed(reader.readVarIntWithFlag(flagged, flag)) || flagged != 12345 || !flag)
      bad.push_back("varint with flag");
    SmallVector<int64_t> list;
    if (failed(reader.readSignedVarInts(list)) ||
        std::vector<int64_t>(list.begin(), list.end()) != v.signedVarints)
      bad.push_back("signed varint list");
    Attribute none;
    if (failed(reader.readOptionalAttribute(none)) || none)
      bad.push_back("null optional attribute");
    Properties &props = state.getOrAddProperties<Properties>();
    Type type;
    // The order of the tests matters: if the attribute cannot be read, evaluation stops before
    // `props.count.getType()` is called on a null attribute.
    if (failed(reader.readAttribute(props.count)) || failed(reader.readType(type)) ||
        type != props.count.getType())
      bad.push_back("attribute and type");
    // Success is returned whatever was recorded, so the reading of the file goes on and the test
    // can show the complete list of mismatches.
    return success();
  }
};

/// The dialect version the test dialect records.
struct BctVersion : public DialectVersion {
  explicit BctVersion(uint64_t value) : value(value) {}
  uint64_t value;
};

/// The test dialect's bytecode hooks.
class BctBytecodeInterface : public BytecodeDialectInterface {
public:
  using BytecodeDialectInterface::BytecodeDialectInterface;

  // The code is the first value of an encoding and tells the reader what follows. Writer and
  // reader share these constants, so a changed number makes files written before it unreadable.
  enum : uint64_t { kWrapCode = 1, kBoxCode = 2 };

  Attribute readAttribute(DialectBytecodeReader &reader) const override {
    uint64_t code;
    if (failed(reader.readVarInt(code)))
      return Attribute();
    // An unknown code ends in a diagnostic and a null attribute. Nothing after the code is read,
    // since its layout is not known.
    if (code != kWrapCode) {
      reader.emitError() << "unknown bct attribute code " << code;
      return Attribute();
    }
    Attribute inner;
    // The wrapped attribute can be of any kind, including another `#bct.wrap`, so nesting needs no
    // extra code here.
    if (failed(reader.readAttribute(inner)))
      return Attribute();
    return WrapAttr::get(inner);
  }
  Type readType(DialectBytecodeReader &reader) const override {
    uint64_t code;
    int64_t value;
    // Code and value are read together, before the code is checked. That works while the box is
    // the one type with an encoding; a type with another payload needs the check first.
    if (failed(reader.readVarInt(code)) || failed(reader.readSignedVarInt(value)))
      return Type();
    if (code != kBoxCode) {
      reader.emitError() << "unknown bct type code " << code;
      return Type();
    }
    return BoxType::get(reader.getContext(), value);
  }
  LogicalResult writeAttribute(Attribute attr, DialectBytecodeWriter &writer) const override {
    auto wrap = dyn_cast<WrapAttr>(attr);
    // Failure here means that the dialect has no encoding for the attribute, as for `#bct.note`,
    // and the writer then falls back to text. It must be returned before anything is written.
    if (!wrap)
      return failure();
    writer.writeVarInt(kWrapCode);
    writer.writeAttribute(wrap.getInner());
    return success();
  }
  LogicalResult writeType(Type type, DialectBytecodeWriter &writer) const override {
    auto box = dyn_cast<BoxType>(type);
    // The same agreement as for attributes: `!bct.plain` ends up here and travels as text.
    if (!box)
      return failure();
    writer.writeVarInt(kBoxCode);
    // Signed, because a box may hold a negative number such as -5.
    writer.writeSignedVarInt(box.getValue());
    return success();
  }
  // The number must equal the one that `upgradeFromVersion` accepts, or files written by this
  // dialect would be refused on reading.
  void writeVersion(DialectBytecodeWriter &writer) const override { writer.writeVarInt(2); }
  std::unique_ptr<DialectVersion> readVersion(DialectBytecodeReader &reader) const override {
    uint64_t value;
    if (failed(reader.readVarInt(value)))
      return nullptr;
    // The caller receives the version as an owned `DialectVersion` and hands it back later to
    // `upgradeFromVersion`.
    return std::make_unique<BctVersion>(value);
  }
  LogicalResult upgradeFromVersion(Operation *, const DialectVersion &version) const override {
    ++hookCounts().upgrades;
    // The cast relies on `readVersion` above being the source of the object. Version 2 succeeds
    // with the operation left as it is; another number makes the hook fail.
    return success(static_cast<const BctVersion &>(version).value == 2);
  }
};

/// The test dialect, "bct".
class BctDialect : public Dialect {
public:
  explicit BctDialect(OZRELContext *ctx) : Dialect("bct", ctx, TypeID::get<BctDialect>()) {
    addAttributes<WrapAttr, NoteAttr>();
    addTypes<BoxType, PlainType>();
    addOperations<PropsOp, DictOp, MislabelOp, PrimsOp>();
    // Attaches the bytecode hooks to the dialect. `BareBctDialect` has no such call, and the
    // version test depends on that difference.
    addInterfaces<BctBytecodeInterface>();
  }
  static StringRef getDialectNamespace() { return "bct"; }

  Attribute parseAttribute(DialectAsmParser &parser, Type) const override {
    StringRef keyword;
    // Parser calls convert to true on failure, so a chain joined by `||` stops at the first
    // problem. Both attributes have a `<` after the keyword, so it is consumed here for either.
    if (parser.parseKeyword(&keyword) || parser.parseLess())
      return Attribute();
    if (keyword == "wrap") {
      Attribute inner;
      if (parser.parseAttribute(inner) || parser.parseGreater())
        return Attribute();
      return WrapAttr::get(inner);
    }
    int64_t value;
    // The keyword is tested before the integer is parsed. For `#bct.note<3>` the calls take
    // `note`, `<`, `3` and `>` in turn.
    if (keyword != "note" || parser.parseInteger(value) || parser.parseGreater())
      return Attribute();
    return NoteAttr::get(getContext(), value);
  }
  // The output must be what `parseAttribute` accepts, because an attribute without an encoding is
  // stored in bytecode as this text. The `#bct.` prefix is not printed here.
  void printAttribute(Attribute attr, DialectAsmPrinter &printer) const override {
    if (auto wrap = dyn_cast<WrapAttr>(attr))
      printer << "wrap<" << wrap.getInner() << ">";
    else if (auto note = dyn_cast<NoteAttr>(attr))
      printer << "note<" << note.getValue() << ">";
  }
  Type parseType(DialectAsmParser &parser) const override {
    StringRef keyword;
    if (parser.parseKeyword(&keyword))
      return Type();
    // Returned before a `<` is looked for, because the plain type has no parameter list. This is
    // why `parseLess` comes later here than in `parseAttribute`.
    if (keyword == "plain")
      return PlainType::get(getContext());
    int64_t value;
    if (keyword != "box" || parser.parseLess() || parser.parseInteger(value) ||
        parser.parseGreater())
      return Type();
    return BoxType::get(getContext(), value);
  }
  // The counterpart of `parseType`. The plain type depends on it for its bytecode form, and the
  // box does when text is forced.
  void printType(Type type, DialectAsmPrinter &printer) const override {
    if (auto box = dyn_cast<BoxType>(type))
      printer << "box<" << box.getValue() << ">";
    else if (isa<PlainType>(type))
      printer << "plain";
  }
};

/// The same namespace without bytecode support, for reading files that need
/// it into a context that lacks it.
class BareBctDialect : public Dialect {
public:
  // The namespace equals that of `BctDialect` but the `TypeID` differs, so to a context they are
  // two dialects competing for one name. Load one of them per context.
  explicit BareBctDialect(OZRELContext *ctx) : Dialect("bct", ctx, TypeID::get<BareBctDialect>()) {}
  static StringRef getDialectNamespace() { return "bct"; }
};

/// A context with the test dialect and func, recording every diagnostic.
struct BytecodeFixture {
  // The lambda keeps `this`, so a fixture has to stay where it was created; in a copied or moved
  // one the handler would still add to the old object's messages.
  BytecodeFixture() : handler(&ctx, [this](Diagnostic &diag) { messages.push_back(diag.str()); }) {
    // The tests use many operations named `u.*` that no dialect defines, and the parser and the
    // reader have to accept them.
    ctx.allowUnregisteredDialects(true);
    ctx.getOrLoadDialect<BctDialect>();
    ctx.getOrLoadDialect<func::FuncDialect>();
    // Gives each test its own count. Creating a second fixture within a test also sets the
    // counters back to zero.
    hookCounts() = HookCounts();
  }

  /// Parses `text`; the test fails on a parse error.
  OwningOpRef<ModuleOp> parse(StringRef text) { return parseSourceString(text, &ctx, "input.ir"); }

  // Declared before the handler, which takes its address on construction and is destroyed first.
  OZRELContext ctx;
  ScopedDiagnosticHandler handler;
  // Holds the diagnostics in the order they were emitted, so `front()` is the earliest and
  // `back()` the latest.
  std::vector<std::string> messages;
};

/// The bytecode of `op`.
inline std::string toBytecode(Operation *op, const BytecodeWriterConfig &config = {}) {
  std::string buffer;
  raw_string_ostream os(buffer);
  // A failed write gives the empty string, even if some bytes had already reached the buffer. The
  // reason is then found in the fixture's messages.
  if (failed(writeBytecodeToFile(op, os, config)))
    return std::string();
  // The stream may still hold data of its own, so it is flushed before the buffer is returned.
  os.flush();
  return buffer;
}

/// The text of `op` in the given form.
inline std::string toText(Operation *op, bool generic = false, bool locations = false) {
  std::string text;
  raw_string_ostream os(text);
  OpPrintingFlags flags;
  // Both switches are set explicitly, so two texts made with the same arguments can be compared
  // directly.
  flags.printGenericOpForm(generic).enableDebugInfo(locations);
  op->print(os, flags);
  os.flush();
  return text;
}

} // namespace bctest

#endif // TESTS_UNIT_BYTECODE_BYTECODETESTDIALECT_H
