// Text -> bytecode -> text must give back the same text, and the same
// uniqued attributes and types when read into the same context.

#include "BytecodeTestDialect.h"

#include "ozrel/Bytecode/BytecodeRoundTrip.h"

#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <string>
#include <vector>

using namespace ozrel;
using namespace bctest;

namespace {

/// Reads `bytes` back and returns the copy's text (empty on failure).
std::string readBackText(BytecodeFixture &f, const std::string &bytes, bool generic = false,
                         bool locations = false) {
  // Reading into `f.ctx`, the context that holds the original, lets uniqued attributes and types
  // come back as the same objects. A failed read leaves its diagnostic in `f.messages`.
  OwningOpRef<Operation *> copy = readBytecodeFile(bytes, &f.ctx, "test.bc");
  // The empty string makes a failed read show up as a plain text mismatch in the caller, because
  // the printed text of a parsed module is not empty.
  if (!copy)
    return std::string();
  return toText(copy.get(), generic, locations);
}

// The type under test is the result type of an unregistered operation, so it has to pass through
// the file with no help from an operation definition. Each type gets its own module and its own
// file.
TEST(BytecodeRoundTrip, EveryBuiltinTypeKind) {
  // Beyond the plain kinds, the list mixes routes: a tensor whose encoding attribute is a dialect
  // attribute, a tensor of a dialect type, and a dialect type alone with a negative parameter.
  // Dimensions cover dynamic, zero, rank 0 and unranked shapes.
  const char *types[] = {"i1",
                         "i3",
                         "i64",
                         "i1000",
                         "si8",
                         "ui16",
                         "index",
                         "bf16",
                         "f16",
                         "f32",
                         "f64",
                         "f8E4M3FN",
                         "f8E5M2",
                         "f8E8M0FNU",
                         "f6E2M3FN",
                         "f6E3M2FN",
                         "f4E2M1FN",
                         "none",
                         "complex<f32>",
                         "complex<i8>",
                         "tensor<2x?x3xf32>",
                         "tensor<f32>",
                         "tensor<*xi8>",
                         "tensor<0x4xi1>",
                         "tensor<4xf32, #bct.note<1>>",
                         "vector<4xi8>",
                         "vector<2x3xf16>",
                         "(i32, f32) -> i1",
                         "() -> ()",
                         "(i8) -> (i8, i16)",
                         "tensor<2x!bct.box<3>>",
                         "!bct.box<-5>",
                         "!bct.plain"};
  for (const char *typeText : types) {
    // A new fixture per type keeps `messages` free of earlier failures, so `messages.back()` below
    // belongs to the type being tested.
    BytecodeFixture f;
    // The parentheses around the result type matter for function types: `(i32, f32) -> i1` gives
    // `() -> ((i32, f32) -> i1)`, one result of function type. Without them the arrow would end up
    // in the operation's own signature.
    std::string text = std::string("\"u.op\"() : () -> (") + typeText + ")";
    OwningOpRef<ModuleOp> module = f.parse(text);
    ASSERT_TRUE(module) << typeText << ": " << (f.messages.empty() ? "" : f.messages.back());
    Operation *op = &module->getBody()->front();
    std::string bytes = toBytecode(module->getOperation());
    ASSERT_FALSE(bytes.empty()) << typeText;
    OwningOpRef<Operation *> copy = readBytecodeFile(bytes, &f.ctx, "test.bc");
    ASSERT_TRUE(copy) << typeText << ": " << (f.messages.empty() ? "" : f.messages.back());
    // The reader returns a plain `Operation *`, not a `ModuleOp`, so the inner operation is
    // reached through region 0 and its first block.
    Operation *copiedOp = &copy->getRegion(0).front().front();
    // Both types live in one context, where equality means the same uniqued object. This is
    // stricter than the text check after it, which in turn covers the rest of the module.
    EXPECT_EQ(copiedOp->getResult(0).getType(), op->getResult(0).getType()) << typeText;
    EXPECT_EQ(toText(copy.get()), toText(module->getOperation())) << typeText;
  }
}

// The same scheme as for types, with the value stored under the name `a` on an unregistered
// operation and fetched by that name from the original and from the copy.
TEST(BytecodeRoundTrip, EveryBuiltinAttributeKind) {
  // Integers include widths past one 64-bit word, such as `i65` and `i128`. Floats include a
  // negative zero and values given by their bits, strings include a quote, a newline and the empty
  // string, and the dense entries cover splats, an empty tensor and several element widths.
  const char *attrs[] = {"42 : i32",
                         "-7 : si8",
                         "255 : ui8",
                         "0 : index",
                         "-1 : i1",
                         "123456789012345678901234567890 : i128",
                         "-3 : i65",
                         "true",
                         "false",
                         "1.5 : f32",
                         "-0.0 : f64",
                         "0x7FC00000 : f32",
                         "3.0e+38 : f32",
                         "0.5 : bf16",
                         "0x7C00 : f16",
                         "1.0 : f8E4M3FN",
                         "-6.0 : f4E2M1FN",
                         "2.0 : f8E8M0FNU",
                         "\"text\"",
                         "\"quote\\\" and \\0A newline\"",
                         "\"\"",
                         "\"typed\" : i32",
                         "unit",
                         "f32",
                         "tensor<2xi8>",
                         "[1, \"a\", [2, [unit]]]",
                         "[]",
                         "{a = 1 : i32, b = \"x\"}",
                         "{}",
                         "@sym",
                         "@outer::@inner::@leaf",
                         "array<i64: 1, -2>",
                         "array<i32>",
                         "array<i1: true, false>",
                         "array<f32: 1.5, 0x7FC00000>",
                         "array<f64: 2.0>",
                         "array<i8: -1>",
                         "array<i16: 7>",
                         "dense<[[1, 2], [3, 4]]> : tensor<2x2xi32>",
                         "dense<1.0> : tensor<4xf32>",
                         "dense<> : tensor<0xindex>",
                         "dense<\"0x0000803F\"> : tensor<1xf32>",
                         "dense<true> : tensor<i1>",
                         "dense<[true, false, true]> : tensor<3xi1>",
                         "dense<[1.5, 2.5]> : vector<2xf16>",
                         "dense<[-1, 5]> : tensor<2xsi4>",
                         "dense<[1, 2]> : tensor<2xindex>",
                         "dense<0x7F800000> : tensor<2xf32>",
                         "#bct.wrap<5 : i32>",
                         "#bct.wrap<#bct.wrap<\"x\">>",
                         "#bct.wrap<[#bct.note<3>, !bct.box<2>]>",
                         "#bct.note<7>",
                         "!bct.box<9>"};
  for (const char *attrText : attrs) {
    BytecodeFixture f;
    std::string text = std::string("\"u.op\"() {a = ") + attrText + "} : () -> ()";
    OwningOpRef<ModuleOp> module = f.parse(text);
    ASSERT_TRUE(module) << attrText << ": " << (f.messages.empty() ? "" : f.messages.back());
    Operation *op = &module->getBody()->front();
    std::string bytes = toBytecode(module->getOperation());
    ASSERT_FALSE(bytes.empty()) << attrText;
    OwningOpRef<Operation *> copy = readBytecodeFile(bytes, &f.ctx, "test.bc");
    ASSERT_TRUE(copy) << attrText << ": " << (f.messages.empty() ? "" : f.messages.back());
    Operation *copiedOp = &copy->getRegion(0).front().front();
    // Comparing uniqued attributes also works for a NaN, which as a number would not be equal to
    // itself.
    EXPECT_EQ(copiedOp->getAttr("a"), op->getAttr("a")) << attrText;
    EXPECT_EQ(toText(copy.get()), toText(module->getOperation())) << attrText;
  }
}

// Structure, names and locations: every form of the text comes back.
constexpr const char *kStructureModule = R"(
module attributes {test.flag, test.n = 3 : i64} {
  func.func @f(%arg0: i32 loc("args.ir":1:2), %arg1: tensor<2xf32>) -> (i32, tensor<2xf32>) {
    %0:2 = "u.pair"(%arg0, %arg1) : (i32, tensor<2xf32>) -> (i32, tensor<2xf32>) loc("f.ir":3:5)
    %1 = "u.region"(%0#0) ({
    ^bb0(%x: i32, %y: f32):
      "u.yield"(%x) : (i32) -> ()
    ^bb1(%z: i32):
      "u.use"(%arg0, %z, %x) : (i32, i32, i32) -> ()
    }, {
    }) : (i32) -> i32 loc(fused["a.ir":1:1, "b.ir":2:2])
    "u.graph"() ({
      "u.use"(%late) : (f32) -> ()
      %late = "u.def"() : () -> f32 loc("late"("g.ir":9:9))
    }) : () -> () loc("just_a_name")
    return %1, %arg1 : i32, tensor<2xf32> loc(unknown)
  }
  module @inner {
    func.func private @decl(i8) -> ()
  }
  "u.empty"() : () -> ()
}
)";

// One buffer is read four times, once for each mix of generic form and printed locations. The
// original is printed with the same flags, so both sides of a comparison have the same form.
TEST(BytecodeRoundTrip, StructureNamesAndLocations) {
  BytecodeFixture f;
  OwningOpRef<ModuleOp> module = f.parse(kStructureModule);
  ASSERT_TRUE(module) << (f.messages.empty() ? "" : f.messages.back());
  std::string bytes = toBytecode(module->getOperation());
  ASSERT_FALSE(bytes.empty());
  for (bool generic : {false, true})
    for (bool locations : {false, true})
      EXPECT_EQ(readBackText(f, bytes, generic, locations),
                toText(module->getOperation(), generic, locations))
          << "generic=" << generic << " locations=" << locations << " "
          << (f.messages.empty() ? "" : f.messages.front());
  // Four successful reads must also be silent: a warning that leaves the text intact would still
  // fail here.
  EXPECT_TRUE(f.messages.empty());
}

TEST(BytecodeRoundTrip, IntoAFreshContext) {
  // These strings are declared outside the inner block because they have to outlive the first
  // context, which is destroyed with the fixture at the closing brace.
  std::string bytes, expected;
  {
    BytecodeFixture f;
    OwningOpRef<ModuleOp> module = f.parse(kStructureModule);
    ASSERT_TRUE(module);
    bytes = toBytecode(module->getOperation());
    // The expected text is taken while the module still exists. Attributes of two contexts cannot
    // be compared by identity, so text with locations is what remains to compare.
    expected = toText(module->getOperation(), false, true);
  }
  // The strings of the first context are gone; the copy owns its own.
  BytecodeFixture g;
  OwningOpRef<Operation *> copy = readBytecodeFile(bytes, &g.ctx, "test.bc");
  ASSERT_TRUE(copy);
  // Printing walks the names, attributes and locations of the copy, so anything still pointing
  // into the destroyed context would be touched here.
  EXPECT_EQ(toText(copy.get(), false, true), expected);
}

// Two operations use their own hooks, two use the dictionary, and one is unregistered. Optional
// parts are left out in places: the second `bct.props` has no label and the second `bct.dict` has
// no properties at all.
TEST(BytecodeRoundTrip, PropertiesThroughTheInterfaceOrAsADictionary) {
  BytecodeFixture f;
  OwningOpRef<ModuleOp> module = f.parse(R"(
    %0 = "bct.props"() <{count = 3 : i32, label = "x"}> : () -> i8
    "bct.props"(%0) <{count = 4 : i64}> : (i8) -> ()
    "bct.dict"() <{count = 5 : i16, label = "y"}> : () -> ()
    "bct.dict"() : () -> ()
    "u.unregistered"() <{anything = [1]}> : () -> ()
  )");
  ASSERT_TRUE(module) << (f.messages.empty() ? "" : f.messages.back());
  std::string bytes = toBytecode(module->getOperation());
  // The fixture set the counters to zero, and `bct.props` is the operation that counts its writes.
  // Two of them are in the module, so 2 shows that the hooks ran once for each and that `bct.dict`
  // took the other path.
  EXPECT_EQ(hookCounts().writes, 2);
  EXPECT_EQ(readBackText(f, bytes, /*generic=*/true), toText(module->getOperation(), true));
  // The count holds for exactly one read of the file. Another call of `readBackText` before this
  // line would raise it to 4.
  EXPECT_EQ(hookCounts().reads, 2);
  EXPECT_TRUE(f.messages.empty());
}

TEST(BytecodeRoundTrip, EveryPrimitiveReadsBackExactly) {
  BytecodeFixture f;
  // A count has to be given, because the write hook also writes the type of that attribute and
  // would have nothing to ask for it otherwise.
  OwningOpRef<ModuleOp> module = f.parse(R"("bct.prims"() <{count = 9 : i5}> : () -> ())");
  ASSERT_TRUE(module);
  // The list is a static shared by the tests in the process, and the fixture does not reset it as
  // it does the hook counters, so it is emptied before the read.
  primitiveMismatches().clear();
  std::string bytes = toBytecode(module->getOperation());
  ASSERT_TRUE(readBytecodeFile(bytes, &f.ctx, "test.bc"));
  // The read hook returns success even after a mismatch, so a successful read alone proves little.
  // Comparing with an empty vector makes the failure output name the primitives that differed.
  EXPECT_EQ(primitiveMismatches(), std::vector<std::string>());
  EXPECT_TRUE(f.messages.empty());
}

TEST(BytecodeRoundTrip, TypedPropertyReadReportsTheExpectedClass) {
  BytecodeFixture f;
  // The label is a string attribute, and the operation's writer puts it where its reader asks for
  // an `IntegerAttr`. The file itself is well formed; the disagreement appears when the
  // attribute's kind is checked.
  OwningOpRef<ModuleOp> module = f.parse(R"("bct.mislabel"() <{label = "oops"}> : () -> ())");
  ASSERT_TRUE(module);
  std::string bytes = toBytecode(module->getOperation());
  EXPECT_FALSE(readBytecodeFile(bytes, &f.ctx, "test.bc"));
  ASSERT_EQ(f.messages.size(), 1u);
  // The message carries the class name that the typed read expected and the printed form of the
  // attribute found, quotes included. Changing how class names are made changes this text.
  EXPECT_EQ(f.messages[0], "expected ozrel::IntegerAttr, but got: \"oops\"");
}

TEST(BytecodeRoundTrip, ClassNamesOfTypedReads) {
  using ozrel::detail::bytecodeClassName;
  // These names end up in diagnostics, so they must be qualified and readable. `bctest::WrapAttr`
  // shows that the namespace comes from the class itself and is not a fixed prefix.
  EXPECT_EQ(bytecodeClassName<IntegerAttr>(), "ozrel::IntegerAttr");
  EXPECT_EQ(bytecodeClassName<BoolAttr>(), "ozrel::BoolAttr");
  EXPECT_EQ(bytecodeClassName<ElementsAttr>(), "ozrel::ElementsAttr");
  EXPECT_EQ(bytecodeClassName<DenseIntElementsAttr>(), "ozrel::DenseIntElementsAttr");
  EXPECT_EQ(bytecodeClassName<DenseI64ArrayAttr>(), "ozrel::DenseI64ArrayAttr");
  EXPECT_EQ(bytecodeClassName<DenseBoolArrayAttr>(), "ozrel::DenseBoolArrayAttr");
  EXPECT_EQ(bytecodeClassName<WrapAttr>(), "bctest::WrapAttr");
  EXPECT_EQ(bytecodeClassName<RankedTensorType>(), "ozrel::RankedTensorType");
}

// One operation carries three dialect objects with different routes. It is written once with
// default settings and once with text forced, and both files must give the same module.
TEST(BytecodeRoundTrip, DialectEncodingOrText) {
  BytecodeFixture f;
  OwningOpRef<ModuleOp> module =
      f.parse(R"("u.op"() {a = #bct.wrap<1 : i32>, b = #bct.note<2>} : () -> !bct.box<7>)");
  ASSERT_TRUE(module);
  std::string encoded = toBytecode(module->getOperation());
  BytecodeWriterConfig textConfig;
  // This affects the writer alone. The reads below get no matching setting, so the file itself has
  // to tell the reader which form each entry has.
  textConfig.setTextForDialectEncodings();
  std::string asText = toBytecode(module->getOperation(), textConfig);
  // The note has no encoding, so it is text either way; the others only
  // when asked.
  EXPECT_NE(encoded.find("#bct.note<2>"), std::string::npos);
  // The mnemonics are absent from the raw bytes when the dialect's own encoding was used, since
  // that encoding holds a numeric code and the payload. Searching the buffer therefore tells the
  // two routes apart.
  EXPECT_EQ(encoded.find("#bct.wrap"), std::string::npos);
  EXPECT_EQ(encoded.find("!bct.box"), std::string::npos);
  EXPECT_NE(asText.find("#bct.wrap<1 : i32>"), std::string::npos);
  EXPECT_NE(asText.find("!bct.box<7>"), std::string::npos);
  std::string expected = toText(module->getOperation());
  // Finding the right bytes is half of the check; both variants must also decode to the original
  // text.
  EXPECT_EQ(readBackText(f, encoded), expected);
  EXPECT_EQ(readBackText(f, asText), expected);
  EXPECT_TRUE(f.messages.empty());
}

TEST(BytecodeRoundTrip, DialectVersionIsReadAndUpgradesTheIR) {
  BytecodeFixture f;
  OwningOpRef<ModuleOp> module = f.parse(R"("bct.dict"() : () -> ())");
  ASSERT_TRUE(module);
  std::string bytes = toBytecode(module->getOperation());
  ASSERT_TRUE(readBytecodeFile(bytes, &f.ctx, "test.bc"));
  // The fixture starts the counter at zero and the file is read once, so the dialect's upgrade
  // hook must have run exactly one time for the whole file.
  EXPECT_EQ(hookCounts().upgrades, 1);

  // A context whose "bct" cannot read versions refuses the file.
  OZRELContext bare;
  std::vector<std::string> messages;
  // The handler refers to `messages` and `bare`, so it is declared after both and is destroyed
  // before them.
  ScopedDiagnosticHandler handler(&bare, [&](Diagnostic &d) { messages.push_back(d.str()); });
  // This dialect has the same namespace but no bytecode interface, so nothing in the context can
  // interpret the version stored under `bct`.
  bare.getOrLoadDialect<BareBctDialect>();
  EXPECT_FALSE(readBytecodeFile(bytes, &bare, "test.bc"));
  ASSERT_EQ(messages.size(), 1u);
  // The check looks for a fragment, so the rest of the message may be reworded without breaking
  // the test.
  EXPECT_NE(messages[0].find("version of dialect 'bct'"), std::string::npos) << messages[0];
}

TEST(BytecodeRoundTrip, DenseDataIsRawBytes) {
  BytecodeFixture f;
  OwningOpRef<ModuleOp> module = f.parse("");
  ASSERT_TRUE(module);
  // 1 << 18 is 262144 elements, or 1048576 bytes of floats. At this size even one extra byte per
  // element would go far past the allowance below.
  constexpr int64_t kCount = 1 << 18;
  std::vector<float> values(kCount);
  // The values rise in steps of 0.25 from -7.0, with element 28 equal to 0.0. They are all
  // different, so the data cannot shrink to a splat, and each fits a float exactly.
  for (int64_t i = 0; i < kCount; ++i)
    values[i] = static_cast<float>(i) * 0.25f - 7.0f;
  auto type = RankedTensorType::get({kCount}, Float32Type::get(&f.ctx));
  auto dense = DenseElementsAttr::get(type, ArrayRef<float>(values));
  // The attribute is set through the API, which avoids printing and parsing a quarter of a million
  // numbers.
  module->getOperation()->setDiscardableAttr("data", dense);

  std::string bytes = toBytecode(module->getOperation());
  // Four bytes per element and a small constant overhead.
  EXPECT_LT(bytes.size(), size_t(kCount) * 4 + 256);
  OwningOpRef<Operation *> copy = readBytecodeFile(bytes, &f.ctx, "test.bc");
  ASSERT_TRUE(copy);
  auto copied = cast<DenseElementsAttr>(copy->getDiscardableAttr("data"));
  EXPECT_EQ(copied, dense);
  // The size is asserted first so that `memcmp` below cannot read past the end of a shorter
  // buffer.
  ASSERT_EQ(copied.getRawData().size(), values.size() * 4);
  EXPECT_EQ(std::memcmp(copied.getRawData().data(), values.data(), values.size() * 4), 0);
}

TEST(BytecodeRoundTrip, HelperGivesAnEqualCopy) {
  BytecodeFixture f;
  OwningOpRef<ModuleOp> module = f.parse(kStructureModule);
  ASSERT_TRUE(module);
  // The helper takes just the operation and does both the write and the read. The copy is a
  // separate operation owned by the caller, so the original can be printed beside it.
  OwningOpRef<Operation *> copy = roundTripThroughBytecode(module->getOperation());
  ASSERT_TRUE(copy);
  EXPECT_EQ(toText(copy.get(), true, true), toText(module->getOperation(), true, true));
}

TEST(BytecodeRoundTrip, WriterRefusesValuesFromOutside) {
  BytecodeFixture f;
  OwningOpRef<ModuleOp> module = f.parse(R"(
    %0 = "u.def"() : () -> i32
    "u.holder"() ({
      "u.use"(%0) : (i32) -> ()
    }) : () -> ()
  )");
  ASSERT_TRUE(module);
  // The holder is the last operation of the module. Written alone it becomes the root of the file,
  // and the `%0` used in its region is then defined outside what is being written.
  Operation *holder = &module->getBody()->back();
  std::string buffer;
  raw_string_ostream os(buffer);
  EXPECT_TRUE(failed(writeBytecodeToFile(holder, os)));
  ASSERT_EQ(f.messages.size(), 1u);
  // The diagnostic must name the operand by its index, here 0, the first operand of `u.use`.
  EXPECT_NE(f.messages[0].find("operand #0 is not defined inside"), std::string::npos);

  BytecodeWriterConfig config;
  // One past the current version is the nearest version the writer cannot produce. The whole
  // module is written this time, so `%0` is inside and the version is the reason left for failing.
  config.setDesiredBytecodeVersion(kCurrentBytecodeVersion + 1);
  EXPECT_TRUE(failed(writeBytecodeToFile(module->getOperation(), os, config)));
}

// Values leave the writer's table when their region ends; a later use of one
// (IR that does not verify, but that the writer takes) still finds it, and
// uses inside later functions and nested regions resolve to the right values.
TEST(BytecodeRoundTrip, UsesAfterTheRegionOfTheirDefinition) {
  BytecodeFixture f;
  OwningOpRef<ModuleOp> module = f.parse(R"(
    func.func @a(%arg0: i32) -> i32 {
      %0 = "u.holder"() ({
        %inner = "u.def"(%arg0) : (i32) -> i32
        "u.yield"(%inner) : (i32) -> ()
      }) : () -> i32
      %1 = "u.use"(%0) : (i32) -> i32
      return %1 : i32
    }
    func.func @b(%arg0: i32) -> i32 {
      %0 = "u.def"(%arg0) : (i32) -> i32
      "u.holder"() ({
        "u.holder"() ({
          "u.use"(%0, %arg0) : (i32, i32) -> ()
        }) : () -> ()
      }) : () -> ()
      return %0 : i32
    }
  )");
  ASSERT_TRUE(module) << (f.messages.empty() ? "" : f.messages.back());
  std::string bytes = toBytecode(module->getOperation());
  ASSERT_FALSE(bytes.empty());
  // The valid module is checked before it is altered, so a failure here points at ordinary value
  // numbering and one further down at the late use.
  EXPECT_EQ(readBackText(f, bytes, /*generic=*/true), toText(module->getOperation(), true));

  // Point the use after the first holder at the value defined inside it.
  Block &bodyA = module->getBody()->front().getRegion(0).front();
  Operation &holder = bodyA.front();
  Operation &use = *std::next(bodyA.begin());
  Value inner = holder.getRegion(0).front().front().getResult(0);
  // The operand changes from the holder's result to `%inner`, which belongs to a region that has
  // already ended at this point. The change is made in memory, so the module has to be written
  // again.
  use.setOperand(0, inner);
  bytes = toBytecode(module->getOperation());
  ASSERT_FALSE(bytes.empty()) << (f.messages.empty() ? "" : f.messages.back());
  OwningOpRef<Operation *> copy = readBytecodeFile(bytes, &f.ctx, "test.bc");
  ASSERT_TRUE(copy) << (f.messages.empty() ? "" : f.messages.back());
  // The path is one step longer than for the original because `copy` is the module operation: its
  // region, its first function, then the body of that function.
  Block &copyBodyA = copy->getRegion(0).front().front().getRegion(0).front();
  Operation &copyHolder = copyBodyA.front();
  Operation &copyUse = *std::next(copyBodyA.begin());
  // The operand is compared with the definition inside the copy. A link to the original's value,
  // or to another value of the same type, would fail.
  EXPECT_EQ(copyUse.getOperand(0), copyHolder.getRegion(0).front().front().getResult(0));
}

// Parses `text`, writes it and checks that what reads back prints the same, locations included;
// the bytes written, empty when the text does not parse.
std::string writeCheckingLocations(BytecodeFixture &f, const std::string &text) {
  OwningOpRef<ModuleOp> module = f.parse(text);
  // A function that returns a value cannot use the `ASSERT_` macros, which return with no value.
  // The failure is recorded here and the function leaves by itself just below.
  EXPECT_TRUE(module) << (f.messages.empty() ? "" : f.messages.back());
  if (!module)
    return std::string();
  std::string bytes = toBytecode(module->getOperation());
  EXPECT_FALSE(bytes.empty());
  // The generic form with locations is compared, so a swapped or lost location changes the text
  // and fails even when the operations are right.
  EXPECT_EQ(readBackText(f, bytes, /*generic=*/true, /*locations=*/true),
            toText(module->getOperation(), true, true));
  return bytes;
}

// Locations met in any order, and again, keep their own entries: made in the
// order they are written, in the reverse order, interleaved, and repeated.
// Where they lie in memory changes nothing in the file.
TEST(BytecodeRoundTrip, LocationsInAnyOrder) {
  enum class Order { Forward, Reverse, Interleaved };
  // Holds the bytes of the forward run as the reference, so `Forward` has to stay first in the
  // list the loop goes through.
  std::string first;
  for (Order order : {Order::Forward, Order::Reverse, Order::Interleaved}) {
    // Each order needs a context of its own. In a shared one the locations would already exist
    // after the first run, and creating them again would change nothing.
    BytecodeFixture f;
    constexpr unsigned kLines = 300;
    // Interning the locations before parsing fixes their order in memory.
    for (unsigned i = 0; i < kLines; ++i) {
      unsigned line = i + 1;
      if (order == Order::Reverse)
        line = kLines - i;
      else if (order == Order::Interleaved)
        line = i % 2 ? kLines - i / 2 : i / 2 + 1;
      (void)FileLineColLoc::get(&f.ctx, "l.ir", line, 7);
    }
    std::string text;
    for (unsigned line = 1; line <= kLines; ++line) {
      // Every fifth operation repeats the location of the first.
      unsigned written = line % 5 ? line : 1;
      text += "\"u.op\"() : () -> () loc(\"l.ir\":" + std::to_string(written) + ":7)\n";
    }
    // Failures reported inside the helper would not say which order was running; the trace adds
    // it.
    SCOPED_TRACE("order " + std::to_string(static_cast<int>(order)));
    std::string bytes = writeCheckingLocations(f, text);
    if (order == Order::Forward)
      first = bytes;
    else
      EXPECT_EQ(bytes, first) << "order " << static_cast<int>(order);
  }
}

// Locations of many files, several columns on one line, lines far apart or beyond 32 bits'
// worth of columns read back as written, and the file does not depend on the order in which the
// locations were made.
TEST(BytecodeRoundTrip, LocationsOfManyFilesLinesAndColumns) {
  struct Loc {
    std::string file;
    unsigned line, column;
  };
  std::vector<Loc> locs;
  for (unsigned file = 0; file < 12; ++file)
    for (unsigned line = 1; line <= 40; line += 1 + file)
      locs.push_back({"f" + std::to_string(file) + ".ir", line, 1 + line % 3});
  // Six columns on one line of one file, with 65535 and 65536 on either side of the 16-bit limit.
  // Column 2 is already present from the loop above, since 1 + 7 % 3 is 2.
  for (unsigned column : {1u, 2u, 9u, 65535u, 65536u, 70000u})
    locs.push_back({"f0.ir", 7, column});
  // The lines jump by large steps and end at 4294967295, the largest value of a 32-bit unsigned
  // integer.
  for (unsigned line : {1000u, 100000u, 4000000000u, 4294967295u})
    locs.push_back({"f1.ir", line, 5});
  // Every location once more, so that each is met again after others.
  size_t distinct = locs.size();
  // The count is taken before the loop because the vector grows inside it. There are 137 entries,
  // which 7 does not divide, so `i * 7 % 137` reaches each index once in a shuffled order: i = 20
  // gives 3.
  for (size_t i = 0; i < distinct; ++i)
    locs.push_back(locs[(i * 7) % distinct]);
  std::string text;
  for (const Loc &loc : locs)
    text += "\"u.op\"() : () -> () loc(\"" + loc.file + "\":" + std::to_string(loc.line) + ":" +
            std::to_string(loc.column) + ")\n";

  std::string first;
  for (bool reversed : {false, true}) {
    BytecodeFixture f;
    for (size_t i = 0; i < distinct; ++i) {
      // The repeats at the end are not created here, as they name locations that are already
      // interned. When reversed, i = 0 takes index 136 and the last step takes index 0.
      const Loc &loc = locs[reversed ? distinct - 1 - i : i];
      (void)FileLineColLoc::get(&f.ctx, loc.file, loc.line, loc.column);
    }
    SCOPED_TRACE(reversed ? "reversed" : "in order");
    std::string bytes = writeCheckingLocations(f, text);
    if (!reversed)
      first = bytes;
    else
      EXPECT_EQ(bytes, first);
  }
}

TEST(BytecodeRoundTrip, ModuleReaderRefusesOtherOperations) {
  BytecodeFixture f;
  OwningOpRef<ModuleOp> module = f.parse(R"("u.op"() : () -> ())");
  ASSERT_TRUE(module);
  // The operation inside the module is written by itself, so the file has `u.op` as its root.
  std::string bytes = toBytecode(&module->getBody()->front());
  // The general reader takes an operation of any kind as the root. This success shows that the
  // refusal on the next line is about the kind of root and not about damaged bytes.
  EXPECT_TRUE(readBytecodeFile(bytes, &f.ctx, "op.bc"));
  EXPECT_FALSE(readBytecodeModule(bytes, &f.ctx, "op.bc"));
  ASSERT_EQ(f.messages.size(), 1u);
  EXPECT_EQ(f.messages[0], "bytecode holds 'u.op', not a module");
  // The string returned by `toBytecode` is a temporary that lives until the end of the whole
  // expression, long enough for the reader to use it.
  EXPECT_TRUE(readBytecodeModule(toBytecode(module->getOperation()), &f.ctx, "m.bc"));
}

TEST(BytecodeRoundTrip, MagicNumberTellsBytecodeFromText) {
  BytecodeFixture f;
  OwningOpRef<ModuleOp> module = f.parse("");
  ASSERT_TRUE(module);
  EXPECT_TRUE(isBytecode(toBytecode(module->getOperation())));
  EXPECT_FALSE(isBytecode(toText(module->getOperation())));
  // Empty input is shorter than any magic number, so the check has to answer no without looking at
  // bytes that are not there.
  EXPECT_FALSE(isBytecode(""));
}

} // namespace
