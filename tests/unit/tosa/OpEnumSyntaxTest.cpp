// The shared operator syntax with bare enumeration keywords, driven through
// small test operations whose parse and print forward to it.

#include "OpTestSupport.h"

#include "ozrel/IR/PropertiesSupport.h"
#include "support/EnumSyntax.h"
#include "tosa/TosaAttributes.h"

#include <gtest/gtest.h>

using namespace ozrel;
using namespace ozrel::tosa;
using namespace tosatest;

namespace {

/// The name and enumeration key of the test operation of enumeration E.
template <typename E>
struct EnumOpInfo;
// The primary template is declared but not defined, so using EnumOp with an enumeration that has
// no specialization here fails to compile.
template <>
struct EnumOpInfo<NanPropagationMode> {
  static constexpr const char *name = "enumtest.nan";
  static constexpr const char *key = "nan_mode";
};
template <>
struct EnumOpInfo<RoundingMode> {
  static constexpr const char *name = "enumtest.round";
  static constexpr const char *key = "rounding_mode";
};
template <>
struct EnumOpInfo<BlockSize> {
  static constexpr const char *name = "enumtest.block";
  static constexpr const char *key = "block_size";
};
// The key is `mode`, unlike the `resize_mode` of the full attribute form
// `#tosa.resize_mode<BILINEAR>`. Key and attribute name are thus told apart by this case.
template <>
struct EnumOpInfo<ResizeMode> {
  static constexpr const char *name = "enumtest.resize";
  static constexpr const char *key = "mode";
};

/// An operation whose only behaviour is the shared syntax; its enumeration
/// key is its one inherent attribute, of any attribute kind.
template <typename E>
class EnumOp : public Op<EnumOp<E>, OpTrait::ZeroRegions, OpTrait::VariadicResults,
                         OpTrait::VariadicOperands> {
public:
  using Op<EnumOp<E>, OpTrait::ZeroRegions, OpTrait::VariadicResults,
           OpTrait::VariadicOperands>::Op;
  struct Properties {
    // Null while the key was not given. The type is plain Attribute, so code reading it must allow
    // for null and for a value that is not the enumeration attribute.
    Attribute value;
    bool operator==(const Properties &rhs) const { return value == rhs.value; }
  };
  // The one table behind the property hooks below: conversion to and from a dictionary, lookup,
  // setting and populating. It is a function-local static because the returned ArrayRef does not
  // own its elements and must stay valid after the call.
  static ArrayRef<ozrel::detail::PropertyField<Properties>> fields() {
    static const ozrel::detail::PropertyField<Properties> table[] = {
        {EnumOpInfo<E>::key, [](const Properties &p) { return p.value; },
         [](Properties &p, Attribute a) {
           // Stores whatever it is given and reports success, so this field rejects no attribute
           // kind. A wrong keyword therefore has to be caught by the shared parser, not here.
           p.value = a;
           return true;
         },
         "any attribute"}};
    return table;
  }
  static StringRef getOperationName() { return EnumOpInfo<E>::name; }
  static ArrayRef<StringRef> getAttributeNames() {
    // Static for the same reason as the table in fields(): the ArrayRef only points at it.
    static const StringRef names[] = {EnumOpInfo<E>::key};
    return names;
  }
  static LogicalResult setPropertiesFromAttr(Properties &p, Attribute attr,
                                             function_ref<InFlightDiagnostic()> emitError) {
    return ozrel::detail::setPropertiesFromDictionary(fields(), p, attr, emitError);
  }
  static Attribute getPropertiesAsAttr(OZRELContext *ctx, const Properties &p) {
    return ozrel::detail::getPropertiesDictionary(fields(), ctx, p);
  }
  static std::optional<Attribute> getInherentAttr(OZRELContext *, const Properties &p,
                                                  StringRef name) {
    return ozrel::detail::getPropertyField(fields(), p, name);
  }
  static void setInherentAttr(Properties &p, StringRef name, Attribute value) {
    ozrel::detail::setPropertyField(fields(), p, name, value);
  }
  static void populateInherentAttrs(OZRELContext *ctx, const Properties &p, NamedAttrList &attrs) {
    ozrel::detail::populatePropertyFields(fields(), ctx, p, attrs);
  }
  // The key passed on is the one under which the parser takes a bare keyword of E. Under other
  // keys the value needs its ordinary attribute form.
  static ParseResult parse(OpAsmParser &parser, OperationState &result) {
    return parseWithEnumHandling<E>(parser, result, EnumOpInfo<E>::key);
  }
  // As the generated operations do: nan_mode is left out while it holds its
  // default, PROPAGATE.
  void print(OpAsmPrinter &p) {
    // Stays empty, meaning nothing is left out, for the other enumerations and for a nan_mode that
    // is missing or not PROPAGATE.
    StringRef elided;
    if constexpr (std::is_same_v<E, NanPropagationMode>) {
      // The cast tolerates null and other attribute kinds. For `{nan_mode = PROPAGATE}` the elided
      // key becomes `nan_mode` and no dictionary is printed; for IGNORE it stays empty and
      // `{nan_mode = IGNORE}` appears.
      auto mode = dyn_cast_or_null<NanPropagationModeAttr>(this->getProperties().value);
      if (mode && mode.getValue() == NanPropagationMode::PROPAGATE)
        elided = EnumOpInfo<E>::key;
    }
    printWithEnumHandling(p, this->getOperation(), EnumOpInfo<E>::key, elided);
  }
};

class EnumTestDialect : public Dialect {
public:
  explicit EnumTestDialect(OZRELContext *ctx)
      : Dialect("enumtest", ctx, TypeID::get<EnumTestDialect>()) {
    // Registers one instance of EnumOp per enumeration. A new one needs an EnumOpInfo
    // specialization and an entry here, or its name will not parse as a registered operation.
    addOperations<EnumOp<NanPropagationMode>, EnumOp<RoundingMode>, EnumOp<BlockSize>,
                  EnumOp<ResizeMode>>();
  }
  static StringRef getDialectNamespace() { return "enumtest"; }
};

struct EnumFixture : OpFixture {
  // The dialect must be loaded before the first parse, or the parser would not know the enumtest
  // operations.
  EnumFixture() { ctx.getOrLoadDialect<EnumTestDialect>(); }

  /// The printed form of the single operation of `line`, or the first error.
  std::string roundTrip(const std::string &line) {
    // The line becomes the first operation of a function with two tensor arguments, so test lines
    // may use %arg0 and %arg1 without defining them.
    OwningOpRef<ModuleOp> module = parse(
        "func.func @f(%arg0: tensor<2xf32>, %arg1: tensor<2xf32>) {\n  " + line + "\n  return\n}");
    if (!module)
      return "error: " + (messages.empty() ? std::string("<none>") : messages.front());
    // Steps from the module to its function, then to the entry block's first operation. The
    // pointer belongs to `module`, so the text must be made before this method returns and the
    // module is destroyed.
    Operation *op = &module->getBody()->front().getRegion(0).front().front();
    return toText(op);
  }
};

TEST(OpEnumSyntax, PrintsWhatParsesBack) {
  // `in` is what is parsed and `out` what must be printed. Besides shortening the enumeration,
  // printing puts attributes in name order: `rounding_mode` given before `mode` comes out after
  // it. An empty `{}` disappears.
  struct Case {
    const char *in;
    const char *out;
  } cases[] = {
      {"%0 = enumtest.nan %arg0, %arg1 {nan_mode = IGNORE} : (tensor<2xf32>, tensor<2xf32>) -> "
       "tensor<2xf32>",
       "%0 = enumtest.nan %arg0, %arg1 {nan_mode = IGNORE} : (tensor<2xf32>, tensor<2xf32>) -> "
       "tensor<2xf32>"},
      // The full attribute form under the key reads the same and prints bare.
      {"%0 = enumtest.nan %arg0 {nan_mode = #tosa.nan_mode<IGNORE>} : (tensor<2xf32>) -> "
       "tensor<2xf32>",
       "%0 = enumtest.nan %arg0 {nan_mode = IGNORE} : (tensor<2xf32>) -> tensor<2xf32>"},
      // PROPAGATE under nan_mode is the default and is left out ...
      {"%0 = enumtest.nan %arg0 {nan_mode = PROPAGATE} : (tensor<2xf32>) -> tensor<2xf32>",
       "%0 = enumtest.nan %arg0 : (tensor<2xf32>) -> tensor<2xf32>"},
      {"%0 = enumtest.nan %arg0 {max = 1 : i32, nan_mode = PROPAGATE} : (tensor<2xf32>) -> "
       "tensor<2xf32>",
       "%0 = enumtest.nan %arg0 {max = 1 : i32} : (tensor<2xf32>) -> tensor<2xf32>"},
      // ... but under another key it is an ordinary entry, in its full form.
      {"%0 = enumtest.nan %arg0 {other = #tosa.nan_mode<PROPAGATE>} : (tensor<2xf32>) -> "
       "tensor<2xf32>",
       "%0 = enumtest.nan %arg0 {other = #tosa.nan_mode<PROPAGATE>} : (tensor<2xf32>) -> "
       "tensor<2xf32>"},
      {"%0 = enumtest.round %arg0 {rounding_mode = DOUBLE_ROUND, mode = "
       "#tosa.resize_mode<BILINEAR>} : "
       "(tensor<2xf32>) -> tensor<2xf32>",
       "%0 = enumtest.round %arg0 {mode = #tosa.resize_mode<BILINEAR>, rounding_mode = "
       "DOUBLE_ROUND} : "
       "(tensor<2xf32>) -> tensor<2xf32>"},
      {"%0 = enumtest.resize %arg0 {mode = BILINEAR} : (tensor<2xf32>) -> tensor<2xf32>",
       "%0 = enumtest.resize %arg0 {mode = BILINEAR} : (tensor<2xf32>) -> tensor<2xf32>"},
      {"%0 = enumtest.block %arg0 {block_size = BLOCK_SIZE_32} : (tensor<2xf32>) -> tensor<2xf32>",
       "%0 = enumtest.block %arg0 {block_size = BLOCK_SIZE_32} : (tensor<2xf32>) -> tensor<2xf32>"},
      {"%0 = enumtest.block %arg0 {} : (tensor<2xf32>) -> tensor<2xf32>",
       "%0 = enumtest.block %arg0 : (tensor<2xf32>) -> tensor<2xf32>"},
      {"%0:2 = enumtest.block %arg0 : (tensor<2xf32>) -> (tensor<2xf32>, tensor<2xf32>)",
       "%0:2 = enumtest.block %arg0 : (tensor<2xf32>) -> (tensor<2xf32>, tensor<2xf32>)"},
  };
  // Each direction gets its own fixture, so messages and attributes of the first parse cannot
  // influence the second. Parsing `out` must give `out` again, which shows that the printed form
  // is stable even where it differs from the input.
  for (const Case &c : cases) {
    EnumFixture f;
    EXPECT_EQ(f.roundTrip(c.in), c.out) << c.in;
    // What was printed reads back to the same text.
    EnumFixture g;
    EXPECT_EQ(g.roundTrip(c.out), c.out) << c.out;
  }
}

TEST(OpEnumSyntax, ParseErrors) {
  // Keywords are case-sensitive and must name a member exactly: `ignore` and `SINGLE` fail
  // although IGNORE and SINGLE_ROUND exist. The last two cases, a trailing comma and a quoted key,
  // fail in the syntax of the dictionary itself.
  struct Case {
    const char *in;
    const char *message; // empty: fails, with no message of the shared parser's own
  } cases[] = {
      {"%0 = enumtest.nan %arg0 {nan_mode = ignore} : (tensor<2xf32>) -> tensor<2xf32>",
       "invalid nan_mode value: ignore"},
      {"%0 = enumtest.resize %arg0 {mode = bilinear} : (tensor<2xf32>) -> tensor<2xf32>",
       "invalid resize mode value: bilinear"},
      {"%0 = enumtest.block %arg0 {block_size = BLOCK_SIZE_16} : (tensor<2xf32>) -> tensor<2xf32>",
       "invalid block_size value: BLOCK_SIZE_16"},
      {"%0 = enumtest.round %arg0 {rounding_mode = SINGLE} : (tensor<2xf32>) -> tensor<2xf32>",
       "invalid rounding_mode value: SINGLE"},
      {"%0 = enumtest.nan %arg0, %arg1 : (tensor<2xf32>) -> tensor<2xf32>",
       "number of operands and types do not match: got 2 operands and 1 types"},
      {"%0 = enumtest.nan %arg0 {axis = 1 : i32,} : (tensor<2xf32>) -> tensor<2xf32>", ""},
      {"%0 = enumtest.nan %arg0 {\"quoted\" = 1 : i32} : (tensor<2xf32>) -> tensor<2xf32>", ""},
  };
  for (const Case &c : cases) {
    EnumFixture f;
    std::string result = f.roundTrip(c.in);
    // rfind with position 0 tests for a prefix. This is an ASSERT because a line that unexpectedly
    // parses returns printed text, which would make the message checks below meaningless.
    ASSERT_EQ(result.rfind("error: ", 0), 0u) << c.in << " gave " << result;
    // A non-empty message must equal the first diagnostic exactly. For an empty one the wording is
    // left open, but no collected message may contain `invalid`, the word that starts the shared
    // parser's keyword errors.
    if (*c.message)
      EXPECT_EQ(result, std::string("error: ") + c.message) << c.in;
    else
      for (const std::string &m : f.messages)
        EXPECT_EQ(m.find("invalid"), std::string::npos) << c.in << ": " << m;
  }
  // A keyword under another key is the framework attribute parser's to judge.
  EnumFixture f;
  // SINGLE_ROUND is a real rounding mode, yet this operation takes bare keywords under nan_mode
  // alone. The line must fail, but not with the shared parser's error for a bad rounding_mode.
  std::string result = f.roundTrip(
      "%0 = enumtest.nan %arg0 {rounding_mode = SINGLE_ROUND} : (tensor<2xf32>) -> tensor<2xf32>");
  EXPECT_EQ(result.rfind("error: ", 0), 0u);
  EXPECT_EQ(result.find("invalid rounding_mode"), std::string::npos) << result;
  // No operand at all fails in the operand reader.
  EnumFixture g;
  // Checks just that parsing fails; the text of the message is not fixed here.
  EXPECT_EQ(g.roundTrip("%0 = enumtest.nan : () -> tensor<2xf32>").rfind("error: ", 0), 0u);
}

TEST(OpEnumSyntax, ParsedAttributes) {
  EnumFixture f;
  OwningOpRef<ModuleOp> module = f.parse("func.func @f(%arg0: tensor<2xf32>) {\n  %0 = "
                                         "enumtest.nan %arg0 {nan_mode = IGNORE, x = 2 : i8} : "
                                         "(tensor<2xf32>) -> tensor<2xf32>\n  return\n}");
  ASSERT_TRUE(module);
  // Same path as in roundTrip, written out because this test inspects the operation while the
  // module is still alive.
  Operation *op = &module->getBody()->front().getRegion(0).front().front();
  // The bare keyword must be stored as the full enumeration attribute, not as a string or other
  // stand-alone form, since print() casts to that type.
  EXPECT_EQ(op->getAttr("nan_mode"),
            NanPropagationModeAttr::get(&f.ctx, NanPropagationMode::IGNORE));
  // `x` is not in the property table, so it must end up in the discardable dictionary and keep its
  // i8 type.
  EXPECT_EQ(op->getDiscardableAttr("x"), Builder(&f.ctx).getI8IntegerAttr(2));
}

} // namespace
