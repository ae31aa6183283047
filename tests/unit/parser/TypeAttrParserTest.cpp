/*
 * Checks the textual forms of builtin types and attributes, both those that parse and those that
 * are refused. Most tests are tables: a row pairs a text with a function building the expected
 * value through the IR API, or with the message and column of the first error. A loop then parses
 * the text in the fixture's context and compares. The last tests cover the nesting limit and
 * parses that stop before the end of the text. Collectors are created before the parse they
 * observe, and mostly one per row, so that diagnostics of different rows do not mix.
 */
#include "ParserTestSupport.h"

#include "ozrel/IR/BuiltinAttributes.h"
#include "ozrel/IR/BuiltinTypes.h"
#include "ozrel/IR/Location.h"
#include "ozrel/Parser/Parser.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

using namespace ozrel;
using parser_test::DiagnosticCollector;

namespace {

// The size that stands for a question mark in an expected shape. Being negative, it cannot collide
// with a real size, not even the 0 in tensor<0xi8>.
constexpr int64_t kDyn = std::numeric_limits<int64_t>::min();

// Holds the context and short builders for common types. GoogleTest creates a new fixture object
// for each test, so nothing built in one test's context carries over to another. Parsed and
// expected values come from this same context, which lets the tests compare them with ==.
class TypeAttrParserTest : public ::testing::Test {
protected:
  OZRELContext ctx;
  Type i1() { return IntegerType::get(&ctx, 1); }
  Type i8() { return IntegerType::get(&ctx, 8); }
  Type i32() { return IntegerType::get(&ctx, 32); }
  Type i64() { return IntegerType::get(&ctx, 64); }
  Type f16() { return Float16Type::get(&ctx); }
  Type f32() { return Float32Type::get(&ctx); }
  Type f64() { return Float64Type::get(&ctx); }
  RankedTensorType tensor(ArrayRef<int64_t> shape, Type elt) {
    return RankedTensorType::get(shape, elt);
  }

  // Parses `text` as an attribute and fails the test with the diagnostics if it does not parse.
  Attribute attr(const std::string &text) {
    // Lives only for this call, so the message printed below belongs to this text and not to an
    // earlier row.
    DiagnosticCollector diags(&ctx);
    Attribute result = parseAttribute(text, &ctx);
    // EXPECT and not ASSERT, because GoogleTest's ASSERT macros return without a value and so
    // cannot be used in a function that returns one. After a failure the caller gets the null
    // attribute.
    EXPECT_TRUE(result) << text << ": " << diags.first().message;
    return result;
  }

  // The float whose encoding in `sem` is `bits`, independent of the decimal reader.
  Attribute floatBits(Type type, const fltSemantics &sem, uint64_t bits) {
    // The integer is made exactly as wide as the format, 4 bits for f4E2M1FN and 64 for f64. For
    // example 0xF in f4E2M1FN is sign 1, exponent bits 11 and mantissa bit 1, which reads as
    // -(2^(3-1) * 1.5) = -6.0.
    return FloatAttr::get(type, APFloat(sem, APInt(APFloat::getSizeInBits(sem), bits)));
  }
};

TEST_F(TypeAttrParserTest, EveryBuiltinTypeForm) {
  struct Case {
    const char *text;
    // A function and not a value, so that the expected type is built only when its row is checked.
    std::function<Type()> expected;
  };
  const Case cases[] = {
      {"i1", [&] { return i1(); }},
      {"i48", [&] { return IntegerType::get(&ctx, 48); }},
      {"i3", [&] { return IntegerType::get(&ctx, 3); }},
      {"si8", [&] { return IntegerType::get(&ctx, 8, IntegerType::Signed); }},
      {"ui64", [&] { return IntegerType::get(&ctx, 64, IntegerType::Unsigned); }},
      {"i128", [&] { return IntegerType::get(&ctx, 128); }},
      {"index", [&] { return IndexType::get(&ctx); }},
      {"none", [&] { return NoneType::get(&ctx); }},
      {"f16", [&] { return f16(); }},
      {"bf16", [&] { return BFloat16Type::get(&ctx); }},
      {"f32", [&] { return f32(); }},
      {"f64", [&] { return f64(); }},
      {"f8E4M3FN", [&] { return Float8E4M3FNType::get(&ctx); }},
      {"f8E5M2", [&] { return Float8E5M2Type::get(&ctx); }},
      {"f8E8M0FNU", [&] { return Float8E8M0FNUType::get(&ctx); }},
      {"f6E2M3FN", [&] { return Float6E2M3FNType::get(&ctx); }},
      {"f6E3M2FN", [&] { return Float6E3M2FNType::get(&ctx); }},
      {"f4E2M1FN", [&] { return Float4E2M1FNType::get(&ctx); }},
      {"complex<f32>", [&] { return ComplexType::get(f32()); }},
      {"tensor<2x?x3xf32>",
       [&] {
         // The question mark between two fixed sizes must keep its place in the shape.
         return tensor({2, kDyn, 3}, f32());
       }},
      {"tensor<f32>", [&] { return tensor({}, f32()); }},
      {"tensor<*xf32>", [&] { return UnrankedTensorType::get(f32()); }},
      {"tensor<0xi8>", [&] { return tensor({0}, i8()); }},
      // `0x1` lexes as hexadecimal; here it is a 0 and a 1.
      {"tensor<0x1xi8>",
       [&] {
         return tensor({0, 1}, i8());
       }},
      {"tensor<10x20xi32>",
       [&] {
         return tensor({10, 20}, i32());
       }},
      {"tensor<?x?xindex>",
       [&] {
         // The text has xindex as one run of letters, which must be split into the separator x and
         // the element type index.
         return tensor({kDyn, kDyn}, IndexType::get(&ctx));
       }},
      {"tensor<4xcomplex<f32>>", [&] { return tensor({4}, ComplexType::get(f32())); }},
      {"tensor<2xf32, \"enc\">",
       [&] { return RankedTensorType::get({2}, f32(), StringAttr::get(&ctx, "enc")); }},
      {"vector<4xi8>", [&] { return VectorType::get({4}, i8()); }},
      {"vector<2x3xf16>",
       [&] {
         // Vectors take the same dimension list as tensors but need fixed sizes; the error table
         // below has vector<?xf32> refused.
         return VectorType::get({2, 3}, f16());
       }},
      {"() -> ()", [&] { return FunctionType::get(&ctx, {}, {}); }},
      {"(i32) -> (i32, f32)",
       [&] {
         return FunctionType::get(&ctx, {i32()}, {i32(), f32()});
       }},
      {"(i32, f32) -> i1",
       [&] {
         // A single result may be written without parentheses, while the two results in the row
         // above need them.
         return FunctionType::get(&ctx, {i32(), f32()}, {i1()});
       }},
      {"((i32) -> i32) -> (() -> ())",
       [&] {
         // The outer parentheses on the left are the input list, holding one function type. Those
         // on the right are the result list, which again holds one function type, the empty one.
         return FunctionType::get(&ctx, {FunctionType::get(&ctx, {i32()}, {i32()})},
                                  {FunctionType::get(&ctx, {}, {})});
       }},
  };
  for (const Case &c : cases) {
    DiagnosticCollector diags(&ctx);
    Type parsed = parseType(c.text, &ctx);
    EXPECT_EQ(parsed, c.expected()) << c.text << ": " << diags.first().message;
    // A type that parses correctly but leaves a diagnostic behind fails its row too.
    EXPECT_TRUE(diags.reported.empty()) << c.text;
  }
}

// Columns count from 1 and point at the token that does not fit. When the text ends too early they
// point one past its last character: tensor<2xf32 has 12 characters, so the missing bracket is
// reported at column 13.
TEST_F(TypeAttrParserTest, TypeErrorsNameTheirPosition) {
  struct Case {
    const char *text;
    const char *message; // must occur in the first error
    unsigned column;
  };
  // The two oversized integer widths differ in kind: 99999999 fits in 32 bits and 99999999999999
  // does not, yet both must give the same message and not wrap to a small width. The dimension of
  // twenty nines is likewise too large for 64 bits.
  const Case cases[] = {
      {"tensor<2xf32", "expected '>' in tensor type", 13},
      {"tensor<2>", "expected 'x' in dimension list", 9},
      {"tensor<2x>", "expected non-function type", 10},
      {"tensor<2xf32,>", "expected attribute value", 14},
      {"tensor<99999999999999999999xf32>", "invalid dimension", 8},
      {"vector<?xf32>", "expected static shape", 8},
      {"i99999999", "integer bitwidth is limited to 16777215 bits", 1},
      {"i99999999999999", "integer bitwidth is limited to 16777215 bits", 1},
      {"foo", "expected non-function type", 1},
      {"(i32) i32", "expected '->' in function type", 7},
      {"(i32", "expected ')'", 5},
      {"() -> (i32", "expected ')'", 11},
      {"complex<f32", "expected '>' in complex type", 12},
      {"!nodialect.thing", "dialect 'nodialect' is unknown", 1},
      {"!nodot", "expected '.' after the dialect namespace", 1},
      {"", "expected non-function type", 1},
      {"tensor<*xf32, \"e\">", "cannot apply encoding to unranked tensor", 15},
  };
  for (const Case &c : cases) {
    DiagnosticCollector diags(&ctx);
    EXPECT_FALSE(parseType(c.text, &ctx)) << c.text;
    // Stops the test here if nothing was reported, since first() would otherwise return an empty
    // report and the checks below would fail with misleading output.
    ASSERT_FALSE(diags.reported.empty()) << c.text;
    // Only part of the message has to match, and only in the first report, so follow-up errors do
    // not matter.
    EXPECT_NE(diags.first().message.find(c.message), std::string::npos)
        << c.text << ": got '" << diags.first().message << "'";
    EXPECT_EQ(diags.first().line, 1u) << c.text;
    EXPECT_EQ(diags.first().column, c.column) << c.text << ": " << diags.first().message;
  }
}

// Covers numbers, booleans, strings, types and symbol references standing alone. Expected floats
// are given as bit patterns, so a mistake in reading decimals cannot also slip into the expected
// value.
TEST_F(TypeAttrParserTest, ScalarAttributes) {
  struct Case {
    const char *text;
    std::function<Attribute()> expected;
  };
  // Integers are compared by their bits at the width of the type: -1 and 255 both give 0xFF in i8,
  // so the two texts must yield the same attribute. The index type is stored in 64 bits. In the
  // escaped string, \22 is a quote and \0A a newline, each written as two hexadecimal digits.
  const Case cases[] = {
      // A bare integer is i64, a bare float f64.
      {"42", [&] { return IntegerAttr::get(i64(), APInt(64, 42)); }},
      {"-1 : i8", [&] { return IntegerAttr::get(i8(), APInt(8, 0xFF)); }},
      // Signless accepts the unsigned reading too.
      {"255 : i8", [&] { return IntegerAttr::get(i8(), APInt(8, 0xFF)); }},
      {"-128 : si8",
       [&] {
         // -128 is the lowest value of si8 and has the bits 0x80; the error table shows that -129
         // is refused.
         return IntegerAttr::get(IntegerType::get(&ctx, 8, IntegerType::Signed), APInt(8, 0x80));
       }},
      {"255 : ui8",
       [&] {
         return IntegerAttr::get(IntegerType::get(&ctx, 8, IntegerType::Unsigned), APInt(8, 255));
       }},
      {"0x7FFFFFFF : i32", [&] { return IntegerAttr::get(i32(), APInt(32, 0x7FFFFFFF)); }},
      {"7 : index", [&] { return IntegerAttr::get(IndexType::get(&ctx), APInt(64, 7)); }},
      {"-9223372036854775808", [&] { return IntegerAttr::get(i64(), APInt(64, 1ull << 63)); }},
      {"340282366920938463463374607431768211455 : i128",
       [&] { return IntegerAttr::get(IntegerType::get(&ctx, 128), APInt::getAllOnes(128)); }},
      {"0 : i0", [&] { return IntegerAttr::get(IntegerType::get(&ctx, 0), APInt(0, 0)); }},
      {"true", [&] { return BoolAttr::get(&ctx, true); }},
      {"false", [&] { return BoolAttr::get(&ctx, false); }},
      {"1 : i1", [&] { return BoolAttr::get(&ctx, true); }},
      {"1.5", [&] { return floatBits(f64(), APFloat::IEEEdouble(), 0x3FF8000000000000ull); }},
      {"1.5 : f32", [&] { return floatBits(f32(), APFloat::IEEEsingle(), 0x3FC00000); }},
      {"-0.0 : f16", [&] { return floatBits(f16(), APFloat::IEEEhalf(), 0x8000); }},
      {"65504.0 : f16", [&] { return floatBits(f16(), APFloat::IEEEhalf(), 0x7BFF); }},
      {"1.0 : bf16", [&] { return floatBits(BFloat16Type::get(&ctx), APFloat::BFloat(), 0x3F80); }},
      // The largest finite values of the narrow formats, from their encodings.
      {"448.0 : f8E4M3FN",
       [&] { return floatBits(Float8E4M3FNType::get(&ctx), APFloat::Float8E4M3FN(), 0x7E); }},
      {"57344.0 : f8E5M2",
       [&] { return floatBits(Float8E5M2Type::get(&ctx), APFloat::Float8E5M2(), 0x7B); }},
      {"1.0 : f8E8M0FNU",
       [&] { return floatBits(Float8E8M0FNUType::get(&ctx), APFloat::Float8E8M0FNU(), 0x7F); }},
      {"7.5 : f6E2M3FN",
       [&] { return floatBits(Float6E2M3FNType::get(&ctx), APFloat::Float6E2M3FN(), 0x1F); }},
      {"28.0 : f6E3M2FN",
       [&] { return floatBits(Float6E3M2FNType::get(&ctx), APFloat::Float6E3M2FN(), 0x1F); }},
      {"-6.0 : f4E2M1FN",
       [&] { return floatBits(Float4E2M1FNType::get(&ctx), APFloat::Float4E2M1FN(), 0xF); }},
      // A hexadecimal integer where a float is expected is its bit pattern.
      {"0x7FC00000 : f32", [&] { return floatBits(f32(), APFloat::IEEEsingle(), 0x7FC00000); }},
      {"0xFFF0000000000000 : f64",
       [&] { return floatBits(f64(), APFloat::IEEEdouble(), 0xFFF0000000000000ull); }},
      {"\"text\"", [&] { return StringAttr::get(&ctx, "text"); }},
      {"\"a\\22b\\0A\\\\\"", [&] { return StringAttr::get(&ctx, "a\"b\n\\"); }},
      {"\"typed\" : i32", [&] { return StringAttr::get("typed", i32()); }},
      {"unit", [&] { return UnitAttr::get(&ctx); }},
      {"f32", [&] { return TypeAttr::get(f32()); }},
      {"tensor<2xi8>", [&] { return TypeAttr::get(tensor({2}, i8())); }},
      {"@sym", [&] { return FlatSymbolRefAttr::get(&ctx, "sym"); }},
      {"@\"with space\"", [&] { return FlatSymbolRefAttr::get(&ctx, "with space"); }},
      {"@a::@b::@c",
       [&] {
         // The first name is the root, and the remaining ones follow as nested references in the
         // order written.
         return SymbolRefAttr::get(
             &ctx, "a", {FlatSymbolRefAttr::get(&ctx, "b"), FlatSymbolRefAttr::get(&ctx, "c")});
       }},
  };
  for (const Case &c : cases)
    EXPECT_EQ(attr(c.text), c.expected()) << c.text;

  // Decimal text is correctly rounded in the format; the machine's conversion is the reference.
  for (const char *text : {"0.1", "3.4028234663852886e+38", "1.0e-45", "16777217.0"}) {
    // The texts are chosen for rounding. 16777217 is 2^24 + 1, halfway between two floats, and
    // goes to the even neighbour 16777216. 1.0e-45 lies below the smallest positive float, about
    // 1.4e-45, and rounds up to it. The large value is the greatest finite float.
    float reference = std::strtof(text, nullptr);
    uint32_t bits;
    // Copies the bytes to get at the bit pattern, because reading a float through an integer
    // pointer is undefined behaviour in C++.
    std::memcpy(&bits, &reference, sizeof(bits));
    EXPECT_EQ(attr(std::string(text) + " : f32"), floatBits(f32(), APFloat::IEEEsingle(), bits))
        << text;
    // The same text without a type is an f64, so it is checked a second time against the double
    // conversion, where 16777217 is exact.
    double dref = std::strtod(text, nullptr);
    uint64_t dbits;
    std::memcpy(&dbits, &dref, sizeof(dbits));
    EXPECT_EQ(attr(text), floatBits(f64(), APFloat::IEEEdouble(), dbits)) << text;
  }
}

TEST_F(TypeAttrParserTest, CompositeAttributes) {
  // Shared by several rows. The functions capture it by reference, so it has to live until the
  // loop below has run.
  Attribute one = IntegerAttr::get(i32(), APInt(32, 1));
  struct Case {
    const char *text;
    std::function<Attribute()> expected;
  };
  const Case cases[] = {
      {"[]", [&] { return ArrayAttr::get(&ctx, {}); }},
      {"[1 : i32, \"a\", [unit]]",
       [&] {
         // Array elements keep their own kinds and types, and an array may itself be an element.
         return ArrayAttr::get(
             &ctx, {one, StringAttr::get(&ctx, "a"), ArrayAttr::get(&ctx, {UnitAttr::get(&ctx)})});
       }},
      {"{}", [&] { return DictionaryAttr::get(&ctx, {}); }},
      // Entries are sorted by name; a name without a value is a unit entry.
      {"{b = 1 : i32, a, \"quoted key\" = f32}",
       [&] {
         // Built in sorted order a, b, quoted key, although the text starts with b. The quotes
         // belong to the syntax and not to the name.
         return DictionaryAttr::get(
             &ctx, {NamedAttribute(StringAttr::get(&ctx, "a"), UnitAttr::get(&ctx)),
                    NamedAttribute(StringAttr::get(&ctx, "b"), one),
                    NamedAttribute(StringAttr::get(&ctx, "quoted key"), TypeAttr::get(f32()))});
       }},
      {"array<i64: 1, -2>",
       [&] {
         return DenseI64ArrayAttr::get(&ctx, {1, -2});
       }},
      {"array<i32>", [&] { return DenseI32ArrayAttr::get(&ctx, {}); }},
      {"array<i32: 1, 0>",
       [&] {
         return DenseI32ArrayAttr::get(&ctx, {1, 0});
       }},
      {"array<i16: -32768, 32767>",
       [&] {
         // Both ends of the i16 range, so a reader that checks only the positive limit would fail
         // here.
         return DenseI16ArrayAttr::get(&ctx, {-32768, 32767});
       }},
      {"array<i8: -128>", [&] { return DenseI8ArrayAttr::get(&ctx, {-128}); }},
      {"array<i1: true, false, 1>",
       [&] {
         // Boolean arrays take the words true and false as well as the number 1.
         return DenseBoolArrayAttr::get(&ctx, {true, false, true});
       }},
      {"array<f32: 1.5, -2.0, 3>",
       [&] {
         // The plain 3 is accepted here and becomes 3.0, unlike the scalar 1 : f32, which the
         // error table expects to be refused.
         return DenseF32ArrayAttr::get(&ctx, {1.5f, -2.0f, 3.0f});
       }},
      {"array<f64: 0.1>", [&] { return DenseF64ArrayAttr::get(&ctx, {0.1}); }},
      // Locations are attributes and read back where any attribute may stand.
      {"loc(unknown)", [&] { return LocationAttr(UnknownLoc::get(&ctx)); }},
      {"[loc(\"f\":2:3), 1 : i32]",
       [&] {
         return ArrayAttr::get(&ctx, {LocationAttr(FileLineColLoc::get(&ctx, "f", 2, 3)), one});
       }},
  };
  for (const Case &c : cases)
    EXPECT_EQ(attr(c.text), c.expected()) << c.text;
}

// Checks dense literals in their list, single-value, empty and hexadecimal string forms. The
// expected values are built from flat arrays, so the rows also fix the order in which nested lists
// are flattened.
TEST_F(TypeAttrParserTest, DenseElements) {
  struct Case {
    const char *text;
    std::function<Attribute()> expected;
  };
  const Case cases[] = {
      {"dense<[[1, 2], [3, 4]]> : tensor<2x2xi32>",
       [&] {
         // Nested lists are flattened row by row, so the last dimension varies fastest.
         return DenseElementsAttr::get(tensor({2, 2}, i32()), ArrayRef<int32_t>({1, 2, 3, 4}));
       }},
      {"dense<1.0> : tensor<4xf32>",
       [&] { return DenseElementsAttr::get(tensor({4}, f32()), ArrayRef<float>({1.0f})); }},
      {"dense<> : tensor<0xindex>",
       [&] {
         // An empty literal is valid only because the shape has no elements; with tensor<2xf32> it
         // is an error.
         return DenseElementsAttr::get(tensor({0}, IndexType::get(&ctx)), ArrayRef<APInt>());
       }},
      {"dense<\"0x0000803F\"> : tensor<1xf32>",
       [&] { return DenseElementsAttr::get(tensor({1}, f32()), ArrayRef<float>({1.0f})); }},
      {"dense<\"0x01000200\"> : tensor<2xi16>",
       [&] {
         // The hexadecimal string holds raw element bytes, lowest byte first: 01 00 is 1 and 02 00
         // is 2. In the same way 00 00 80 3F in the row above is 0x3F800000, the float 1.0.
         return DenseElementsAttr::get(tensor({2}, IntegerType::get(&ctx, 16)),
                                       ArrayRef<int16_t>({1, 2}));
       }},
      {"dense<true> : tensor<i1>",
       [&] { return DenseElementsAttr::get(tensor({}, i1()), ArrayRef<bool>({true})); }},
      {"dense<[true, false]> : tensor<2xi1>",
       [&] {
         return DenseElementsAttr::get(tensor({2}, i1()), ArrayRef<bool>({true, false}));
       }},
      {"dense<[-1, 255]> : vector<2xi8>",
       [&] {
         // In signless i8 both -1 and 255 have the bits 0xFF, so the expected elements are equal.
         return DenseElementsAttr::get(VectorType::get({2}, i8()), ArrayRef<int8_t>({-1, -1}));
       }},
      {"dense<[0x7FC00000, -2.5]> : tensor<2xf32>",
       [&] {
         // Built from APFloat so that the NaN is given by its exact bits. Within one list, a
         // hexadecimal integer is taken as a bit pattern and a decimal as a value.
         return DenseElementsAttr::get(
             tensor({2}, f32()),
             ArrayRef<APFloat>(
                 {APFloat(APFloat::IEEEsingle(), APInt(32, 0x7FC00000)), APFloat(-2.5f)}));
       }},
      {"dense<[[[5]]]> : tensor<1x1x1xi64>",
       [&] {
         // The depth of the brackets gives the rank, so even a single element needs three levels
         // here.
         return DenseElementsAttr::get(tensor({1, 1, 1}, i64()), ArrayRef<int64_t>({5}));
       }},
  };
  for (const Case &c : cases)
    EXPECT_EQ(attr(c.text), c.expected()) << c.text;

  // A splat literal over a huge shape stores one element and allocates nothing per element.
  auto splat = dyn_cast<DenseElementsAttr>(attr("dense<7> : tensor<100000x100000xi8>"));
  ASSERT_TRUE(splat);
  EXPECT_TRUE(splat.isSplat());
  // One byte for the one i8 value, where the full shape of 100000 by 100000 would take 10^10
  // bytes.
  EXPECT_EQ(splat.getRawData().size(), 1u);
}

// Columns are those of the offending token. For a number with a minus sign that can be the digits,
// as in -129 : si8 at column 2. Faults that concern a whole literal, such as uneven nesting, are
// reported at the start of that literal.
TEST_F(TypeAttrParserTest, AttributeErrorsNameTheirPosition) {
  struct Case {
    // A string object and not a literal, because some texts are put together at run time.
    std::string text;
    const char *message;
    unsigned column;
  };
  // The last row has six million nines, which would need about 19.9 million bits, more than the
  // 16777215 bits of the widest integer type.
  const Case cases[] = {
      {"256 : i8", "integer constant out of range for attribute", 1},
      {"-129 : si8", "integer constant out of range for attribute", 2},
      {"-1 : ui8", "negative integer literal not valid for unsigned integer type", 2},
      {"2 : i1", "integer constant out of range for attribute", 1},
      {"1 : f32", "unexpected decimal integer literal for a floating point value", 1},
      {"-0x1 : f32", "hexadecimal float literal should not have a leading minus", 2},
      {"0x1FF : f8E4M3FN", "hexadecimal float constant out of range for type", 1},
      {"1.5 : i32", "floating point value not valid for specified type", 1},
      {"1 : tensor<2xi32>", "integer literal not valid for specified type", 1},
      {"[1, 2", "expected ']'", 6},
      {"[1 2]", "expected ']'", 4},
      {"{a = 1, a = 2}", "duplicate key 'a' in dictionary attribute", 9},
      {"{\"\" = 1}", "expected valid attribute name", 2},
      {"{a = }", "expected attribute value", 6},
      {"{1 = 2}", "expected attribute name", 2},
      {"dense<[1, 2]> : tensor<3xi32>",
       "inferred shape of elements literal ([2]) does not match type ([3])", 1},
      {"dense<[[1], [2, 3]]> : tensor<2x2xi32>",
       "tensor literal is invalid; ranks are not consistent between elements", 7},
      {"dense<[1, [2]]> : tensor<2xi32>",
       "tensor literal is invalid; ranks are not consistent between elements", 7},
      {"dense<\"0x00\"> : tensor<2xf32>", "elements hex data size is invalid for provided type", 7},
      {"dense<\"0x0G\"> : tensor<1xi8>", "expected hexadecimal data starting with '0x'", 7},
      {"dense<1> : tensor<?xi32>", "elements literal type must have static shape", 12},
      {"dense<1> : i32", "elements literal must be a ranked tensor or vector type", 12},
      {"dense<> : tensor<2xf32>",
       "parsed zero elements, but type (tensor<2xf32>) expected at least 1", 1},
      {"dense<[1.5]> : tensor<1xi32>", "expected integer elements, but parsed floating-point", 8},
      {"dense<[true]> : tensor<1xi32>", "expected integer elements, but parsed a boolean", 8},
      {"dense<[300]> : tensor<1xi8>", "integer constant out of range for type", 8},
      {"dense<1 : tensor<1xi8>", "expected '>'", 9},
      {"dense<[1]>", "expected ':'", 11},
      {"array<f16: 1.0>", "expected integer or float type, got: f16", 7},
      {"array<i8: 128>", "integer constant out of range for attribute", 11},
      {"array<i32: 1, >", "expected integer literal", 15},
      {"array<i32: 1", "expected '>' to close an array attribute", 13},
      {"#nodialect.thing", "dialect 'nodialect' is unknown", 1},
      {"@", "@ identifier expected to start with letter or '_'", 1},
      {"\"unterminated", "expected '\"' in string literal", 14},
      {"\"bad \xFF utf8\"", "invalid UTF-8 in string literal", 6},
      {"%", "invalid SSA name", 1},
      {"42 trailing", "unexpected trailing characters", 4},
      // Wider than any integer type: refused without building the number.
      {std::string(6000000, '9'), "integer constant out of range for attribute", 1},
  };
  // Writes 200 ones: the first here and 199 more in the loop. The count matches the 200 in the
  // type below, so the shape is correct and the memory check is what must refuse it.
  std::string wide = "dense<[1";
  for (int i = 0; i < 199; ++i)
    wide += ", 1";
  // An element of 16777215 bits takes about 2 MiB, so some 630 characters of text would ask for
  // about 400 MiB.
  wide += "]> : tensor<200xi16777215>";
  // The table is a constant array, so its rows are copied into a vector to which the generated row
  // can be added.
  std::vector<Case> all(std::begin(cases), std::end(cases));
  // Two bytes of text would stand for 2 MiB each: refused before allocating.
  all.push_back({wide, "literal needs more memory than the input justifies", 1});
  for (const Case &c : all) {
    DiagnosticCollector diags(&ctx);
    // Failure output shows at most 60 characters, as one of the texts is six million long.
    EXPECT_FALSE(parseAttribute(c.text, &ctx)) << c.text.substr(0, 60);
    ASSERT_FALSE(diags.reported.empty()) << c.text.substr(0, 60);
    EXPECT_NE(diags.first().message.find(c.message), std::string::npos)
        << c.text.substr(0, 60) << ": got '" << diags.first().message << "'";
    EXPECT_EQ(diags.first().column, c.column)
        << c.text.substr(0, 60) << ": " << diags.first().message;
  }
}

// The parser must give up at a fixed depth, because unbounded recursion on such input would
// exhaust the stack.
TEST_F(TypeAttrParserTest, NestingDepthIsLimited) {
  DiagnosticCollector diags(&ctx);
  std::string deep = std::string(100000, '[') + std::string(100000, ']');
  EXPECT_FALSE(parseAttribute(deep, &ctx));
  // Exactly one report: the levels already open must not add errors of their own while the parse
  // is abandoned.
  ASSERT_EQ(diags.reported.size(), 1u);
  EXPECT_NE(diags.first().message.find("nesting is too deep"), std::string::npos);

  // Nested types hit the same limit.
  std::string types;
  // The brackets are left open and no element type follows, so the depth error has to come before
  // the parser reaches the end of the text.
  for (int i = 0; i < 5000; ++i)
    types += "complex<";
  EXPECT_FALSE(parseType(types, &ctx));
  // Looks at the newest report, because this collector still holds the one from the array above
  // and first() would return that.
  EXPECT_NE(diags.reported.back().message.find("nesting is too deep"), std::string::npos);

  // Within the limit, depth is fine.
  std::string ok = std::string(100, '[') + std::string(100, ']');
  EXPECT_TRUE(parseAttribute(ok, &ctx));
}

// Asking for the number of characters read allows text to remain after the value. Without it,
// leftover text is an error, as in the row 42 trailing of the error table.
TEST_F(TypeAttrParserTest, PrefixParsesReportTheirLength) {
  size_t numRead = 0;
  // The empty type means that none is imposed, so the literal reads its own i32.
  Attribute a = parseAttribute("1 : i32 rest", &ctx, Type(), &numRead);
  EXPECT_EQ(a, IntegerAttr::get(i32(), APInt(32, 1)));
  // The value itself takes 7 characters; the count of 8 includes the space after it, so it gives
  // the place where the next token starts.
  EXPECT_EQ(numRead, 8u);
  Type t = parseType("f32, i8", &ctx, &numRead);
  EXPECT_EQ(t, f32());
  // The comma follows f32 directly, so the count stops at 3 and the comma is left for the caller.
  EXPECT_EQ(numRead, 3u);
  // With a type given, a literal takes it and reads no `: type`.
  EXPECT_EQ(parseAttribute("5", &ctx, i8()), IntegerAttr::get(i8(), APInt(8, 5)));
}

} // namespace
