// The bytecode form of properties: which attributes each class writes, in
// which order and with which presence marks, what reading accepts, and a
// round trip through the real writer and reader.

#include "OpTestSupport.h"

#include "ozrel/Bytecode/BytecodeImplementation.h"
#include "ozrel/Bytecode/BytecodeRoundTrip.h"

#include <gtest/gtest.h>

#include <deque>

using namespace ozrel;
using namespace ozrel::tosa;
using namespace tosatest;

namespace {

/// One attribute entry of a properties record: optional or plain, and its value.
struct Entry {
  // True when the entry passes through the optional-attribute call, false for the plain one. The
  // scripts and expectations below use false throughout, since the fields tested are required.
  bool optional;
  Attribute value;
  // The presence kind counts as well as the value, so the same attribute written through
  // writeOptionalAttribute instead of writeAttribute does not match the expected entry.
  bool operator==(const Entry &other) const {
    return optional == other.optional && value == other.value;
  }
};

/// Records the attribute writes; properties use nothing else.
class RecordingWriter : public DialectBytecodeWriter {
public:
  // Kept in call order, so comparing this vector with an expected one checks the order of the
  // writes too.
  std::vector<Entry> entries;
  int64_t getBytecodeVersion() const override { return 0; }
  FailureOr<const DialectVersion *> getDialectVersion(StringRef) const override {
    return failure();
  }
  // The overrides for other kinds add a non-fatal failure instead of ignoring the call. A property
  // encoded as a raw integer or string would otherwise go unnoticed, because `entries` would not
  // show it.
  void writeVarInt(uint64_t) override { ADD_FAILURE() << "unexpected varint"; }
  void writeOwnedBool(bool) override { ADD_FAILURE() << "unexpected bool"; }
  void writeAPIntWithKnownWidth(const APInt &) override { ADD_FAILURE() << "unexpected APInt"; }
  void writeAPFloatWithKnownSemantics(const APFloat &) override {
    ADD_FAILURE() << "unexpected APFloat";
  }
  void writeOwnedString(StringRef) override { ADD_FAILURE() << "unexpected string"; }
  void writeOwnedBlob(ArrayRef<char>) override { ADD_FAILURE() << "unexpected blob"; }
  void writeAttribute(Attribute attr) override { entries.push_back({false, attr}); }
  void writeOptionalAttribute(Attribute attr) override { entries.push_back({true, attr}); }
  void writeType(Type) override { ADD_FAILURE() << "unexpected type"; }
};

/// Hands out scripted entries; a read of the wrong presence kind, or past the
/// script, fails.
class ScriptedReader : public DialectBytecodeReader {
public:
  ScriptedReader(OZRELContext *ctx, std::vector<Entry> script)
      : ctx(ctx), script(script.begin(), script.end()) {}
  // Reports through the context at an unknown location, which lets the tests find these messages
  // in the fixture beside those of the properties code.
  InFlightDiagnostic emitError(StringRef message) const override {
    return ozrel::emitError(UnknownLoc::get(ctx), message);
  }
  OZRELContext *getContext() const override { return ctx; }
  uint64_t getBytecodeVersion() const override { return 0; }
  FailureOr<const DialectVersion *> getDialectVersion(StringRef) const override {
    return failure();
  }
  // Counts the entries left in the script, not bytes.
  uint64_t getRemainingSize() const override { return script.size(); }
  // Reads of other kinds fail without a message, so property reading that relied on one would fail
  // with no text to match.
  LogicalResult readVarInt(uint64_t &) override { return failure(); }
  LogicalResult readBool(bool &) override { return failure(); }
  FailureOr<APInt> readAPIntWithKnownWidth(unsigned) override { return failure(); }
  FailureOr<APFloat> readAPFloatWithKnownSemantics(const fltSemantics &) override {
    return failure();
  }
  LogicalResult readString(StringRef &) override { return failure(); }
  LogicalResult readBlob(ArrayRef<char> &) override { return failure(); }
  LogicalResult readType(Type &) override { return failure(); }
  LogicalResult readAttribute(Attribute &result) override { return next(false, result); }
  LogicalResult readOptionalAttribute(Attribute &result) override { return next(true, result); }

private:
  // Checks the kind before taking the entry: on failure neither `result` nor the script changes.
  // With the script {{false, x}}, an optional read fails and x is still there for a plain read.
  // The returned diagnostic converts to failure.
  LogicalResult next(bool optional, Attribute &result) {
    if (script.empty() || script.front().optional != optional)
      return emitError("no entry to read");
    result = script.front().value;
    script.pop_front();
    return success();
  }
  OZRELContext *ctx;
  std::deque<Entry> script;
};

// Holds one operation for each name in the table of the first test, plus some without properties.
// The `tag` on tosa.const is a discardable attribute outside the `<{...}>` record, so it must not
// show up among the property writes.
const char *kModule = R"(func.func @f(%t: tensor<2x3xf32>) {
  %c = "tosa.const"() <{values = dense<[1, 2]> : tensor<2xi8>}> {tag} : () -> tensor<2xi8>
  %0 = tosa.const_shape {values = dense<[2, 3]> : tensor<2xindex>} : () -> !tosa.shape<2>
  %1 = tosa.dim %t {axis = 1 : i32} : (tensor<2x3xf32>) -> !tosa.shape<1>
  tosa.assert_equal_shape %0, %0 {allow_broadcast = true} : (!tosa.shape<2>, !tosa.shape<2>) -> ()
  %2 = tosa.add_shape %0, %0 : (!tosa.shape<2>, !tosa.shape<2>) -> !tosa.shape<2>
  return
}
)";

TEST(OpBytecode, WritesRequiredAttributesPlainly) {
  OpFixture f;
  OwningOpRef<ModuleOp> module = f.parse(kModule);
  ASSERT_TRUE(module);
  Builder b(&f.ctx);
  // Expected writes by operation name. The values are parsed or built in the module's own context;
  // attributes are uniqued per context, so handles from another one would not compare equal.
  std::map<std::string, std::vector<Entry>> expected = {
      {"tosa.const", {{false, ozrel::parseAttribute("dense<[1, 2]> : tensor<2xi8>", &f.ctx)}}},
      {"tosa.const_shape",
       {{false, ozrel::parseAttribute("dense<[2, 3]> : tensor<2xindex>", &f.ctx)}}},
      {"tosa.dim", {{false, b.getI32IntegerAttr(1)}}},
      {"tosa.assert_equal_shape", {{false, b.getBoolAttr(true)}}},
  };
  unsigned seen = 0;
  module->walk([&](Operation *op) {
    auto it = expected.find(op->getName().getStringRef().str());
    // The walk also visits the module, the function, tosa.add_shape and the return. These are
    // absent from the table and must not implement the interface.
    if (it == expected.end()) {
      EXPECT_FALSE(isa<BytecodeOpInterface>(op)) << op->getName().getStringRef().str();
      return;
    }
    // Counts operations, not distinct names: a second tosa.dim in kModule would give 5 against a
    // table of 4.
    ++seen;
    // A fresh recorder for each operation keeps the writes of one from being compared with those
    // of the next.
    RecordingWriter writer;
    BytecodeOpInterface(op).writeProperties(writer);
    EXPECT_EQ(writer.entries, it->second) << it->first;
  });
  // Without this check, a table entry whose operation is missing from the module would pass
  // untested.
  EXPECT_EQ(seen, expected.size());
}

TEST(OpBytecode, ReadChecksTheKindOfEachField) {
  OpFixture f;
  Builder b(&f.ctx);
  // Reading starts from a name, not an operation: the properties land in an OperationState before
  // anything is created. Each block has its own reader and state, as a read uses up the script and
  // may fill the record.
  OperationName dimName(DimOp::getOperationName(), &f.ctx);
  {
    ScriptedReader reader(&f.ctx, {{false, b.getI32IntegerAttr(3)}});
    OperationState state(UnknownLoc::get(&f.ctx), dimName);
    ASSERT_TRUE(succeeded(BytecodeOpInterface::readProperties(dimName, reader, state)));
    // If the read had stored nothing, the record would be a new one with a null axis and the
    // comparison would fail.
    EXPECT_EQ(state.getOrAddProperties<DimOp::Properties>().axis, b.getI32IntegerAttr(3));
  }
  // A boolean is an integer attribute of the framework, but not of the field's kind.
  {
    // The presence kind matches, so the reader hands the value out; the failure comes from the
    // type check after it.
    ScriptedReader reader(&f.ctx, {{false, b.getBoolAttr(true)}});
    OperationState state(UnknownLoc::get(&f.ctx), dimName);
    EXPECT_TRUE(failed(BytecodeOpInterface::readProperties(dimName, reader, state)));
    EXPECT_EQ(f.take(), std::vector<std::string>{"expected ozrel::IntegerAttr, but got: true"});
  }
  // A plain read with nothing to read fails.
  {
    ScriptedReader reader(&f.ctx, {});
    OperationState state(UnknownLoc::get(&f.ctx), dimName);
    EXPECT_TRUE(failed(BytecodeOpInterface::readProperties(dimName, reader, state)));
    // The reader's own message is the whole list, so readProperties must fail without adding a
    // second one.
    EXPECT_EQ(f.take(), std::vector<std::string>{"no entry to read"});
  }
  OperationName constName(ConstOp::getOperationName(), &f.ctx);
  {
    // The same value that was accepted for axis above is refused here, because `values` needs an
    // elements attribute.
    ScriptedReader reader(&f.ctx, {{false, b.getI32IntegerAttr(3)}});
    OperationState state(UnknownLoc::get(&f.ctx), constName);
    EXPECT_TRUE(failed(BytecodeOpInterface::readProperties(constName, reader, state)));
    EXPECT_EQ(f.take(), std::vector<std::string>{"expected ozrel::ElementsAttr, but got: 3 : i32"});
  }
  // Classes without properties have no bytecode form of their own.
  OperationName addName(AddShapeOp::getOperationName(), &f.ctx);
  EXPECT_FALSE(addName.hasInterface<BytecodeOpInterface>());
}

TEST(OpBytecode, RoundTrip) {
  OpFixture f;
  OwningOpRef<ModuleOp> module = f.parse(kModule);
  ASSERT_TRUE(module);
  OwningOpRef<Operation *> copy = roundTripThroughBytecode(module->getOperation());
  // Guards against calling front() on an empty message list when the round trip fails silently.
  ASSERT_TRUE(copy) << (f.messages.empty() ? "" : f.messages.front());
  EXPECT_EQ(toText(copy.get()), toText(module->getOperation()));
  // Properties come back as the same uniqued handles.
  std::vector<Attribute> before, after;
  // Both walks use the same order, so the lists match by position. A lost or extra operation makes
  // the sizes differ and fails too.
  module->walk([&](Operation *op) { before.push_back(op->getPropertiesAsAttribute()); });
  copy->walk([&](Operation *op) { after.push_back(op->getPropertiesAsAttribute()); });
  EXPECT_EQ(before, after);
  EXPECT_TRUE(succeeded(verify(copy.get())));
}

} // namespace
