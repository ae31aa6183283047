// Builtin scalar and aggregate attributes, dictionaries, symbol references,
// dense arrays and locations.

#include "ozrel/IR/BuiltinAttributes.h"
#include "ozrel/IR/BuiltinTypes.h"
#include "ozrel/IR/Location.h"
#include "ozrel/IR/OZRELContext.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

using namespace ozrel;

namespace {

// Checks that attributes are uniqued per context: the tests build values through the static get
// functions and compare the returned handles, so equality asks whether the same input led back to
// the same attribute. Values are then read back through accessors to show what was stored after
// truncation, rounding, sorting or flattening. gtest constructs a new fixture for each test, so
// ctx starts without anything another test created. Handles of different classes are first
// converted to Attribute, which gives both sides of a comparison one type and lets isa test the
// class at run time.
class AttributeTest : public ::testing::Test {
protected:
  OZRELContext ctx;
  StringAttr str(StringRef s) { return StringAttr::get(&ctx, s); }
};

// An input is cut to the low bits of its type, and the stored bits can then be read back
// sign-extended or zero-extended. The expected columns hold both readings of the same bits.
TEST_F(AttributeTest, IntegerValuesFitTheirType) {
  struct Case {
    unsigned width;
    IntegerType::SignednessSemantics signedness;
    int64_t input;
    int64_t expectSigned;
    uint64_t expectUnsigned;
  };
  // 300 is 256 + 44, so eight bits keep 44 and both readings agree. 5 in three bits is 101, whose
  // top bit is set, so the signed reading is 5 - 8 = -3. The rows at the 32-bit and 64-bit minimum
  // have only the top bit set.
  const Case cases[] = {
      {8, IntegerType::Signless, 300, 44, 44},
      {8, IntegerType::Signless, -1, -1, 255},
      {3, IntegerType::Signless, 5, -3, 5},
      {32, IntegerType::Signed, INT32_MIN, INT32_MIN, uint64_t(uint32_t(INT32_MIN))},
      {16, IntegerType::Unsigned, 65535, -1, 65535},
      {64, IntegerType::Signless, INT64_MIN, INT64_MIN, uint64_t(1) << 63},
      {1, IntegerType::Signless, 1, -1, 1},
  };
  for (const Case &c : cases) {
    // Inputs differ from row to row, so the trace is enough to tell which row failed.
    SCOPED_TRACE(c.input);
    IntegerType type = IntegerType::get(&ctx, c.width, c.signedness);
    IntegerAttr attr = IntegerAttr::get(type, c.input);
    EXPECT_EQ(attr.getType(), type);
    EXPECT_EQ(attr.getValue().getBitWidth(), c.width);
    // The signed reading is asked of unsigned types too: 65535 in an unsigned 16-bit type has
    // every bit set and reads as -1 here.
    EXPECT_EQ(attr.getSInt(), c.expectSigned);
    EXPECT_EQ(attr.getUInt(), c.expectUnsigned);
    // Signless counts as signed for this purpose; the flag is set for Unsigned alone.
    EXPECT_EQ(attr.getAPSInt().isUnsigned(), c.signedness == IntegerType::Unsigned);
    // The same value given as an APInt of another width is the same attribute.
    EXPECT_EQ(IntegerAttr::get(type, APInt(64, uint64_t(c.input), true)), attr);
  }
  // An index type has no width of its own to ask for, yet its values are stored in 64 bits.
  IntegerAttr index = IntegerAttr::get(IndexType::get(&ctx), -7);
  EXPECT_EQ(index.getInt(), -7);
  EXPECT_EQ(index.getValue().getBitWidth(), 64u);
}

TEST_F(AttributeTest, WideIntegersKeepEveryWord) {
  IntegerType i130 = IntegerType::get(&ctx, 130);
  // Words run from least to most significant. 130 bits are two full words plus two bits, so 0x3
  // fills the last word's whole share.
  uint64_t words[] = {0x0123456789abcdefULL, 0xfedcba9876543210ULL, 0x3};
  APInt big(130, words);
  IntegerAttr attr = IntegerAttr::get(i130, big);
  EXPECT_EQ(attr.getValue(), big);
  EXPECT_EQ(IntegerAttr::get(i130, APInt(130, words)), attr);
  // Differs from words in bit 128 alone. A hash or comparison that stopped after two words would
  // take the two values for one.
  uint64_t other[] = {0x0123456789abcdefULL, 0xfedcba9876543210ULL, 0x2};
  EXPECT_NE(IntegerAttr::get(i130, APInt(130, other)), attr);
  // Sign extension to the wide type.
  EXPECT_TRUE(IntegerAttr::get(i130, int64_t(-1)).getValue().isAllOnes());
}

// BoolAttr is a view of a signless one-bit IntegerAttr and not a separate kind of storage, so each
// can be made through the other's get and compares equal.
TEST_F(AttributeTest, BoolsAreI1Integers) {
  BoolAttr t = BoolAttr::get(&ctx, true), f = BoolAttr::get(&ctx, false);
  EXPECT_TRUE(t.getValue());
  EXPECT_FALSE(f.getValue());
  EXPECT_NE(Attribute(t), Attribute(f));
  IntegerType i1 = IntegerType::get(&ctx, 1);
  EXPECT_EQ(Attribute(IntegerAttr::get(i1, 1)), Attribute(t));
  EXPECT_EQ(Attribute(IntegerAttr::get(i1, APInt(1, 0))), Attribute(f));
  EXPECT_TRUE(isa<IntegerAttr>(Attribute(t)));
  // Membership depends on the type and not on the value, so a zero is a BoolAttr as well.
  EXPECT_TRUE(isa<BoolAttr>(Attribute(IntegerAttr::get(i1, 0))));
  // Both parts of the type matter: a signless type of width 8 fails on width, and an unsigned type
  // of width 1 fails on signedness.
  EXPECT_FALSE(isa<BoolAttr>(Attribute(IntegerAttr::get(IntegerType::get(&ctx, 8), 1))));
  EXPECT_FALSE(isa<BoolAttr>(
      Attribute(IntegerAttr::get(IntegerType::get(&ctx, 1, IntegerType::Unsigned), 1))));
}

TEST_F(AttributeTest, FloatsAreUniquedByBitPattern) {
  Type f32 = Float32Type::get(&ctx), f16 = Float16Type::get(&ctx);
  // 1.5 is exact in single precision, so the double route and the APFloat route must meet in one
  // attribute.
  FloatAttr a = FloatAttr::get(f32, 1.5);
  EXPECT_EQ(a.getValueAsDouble(), 1.5);
  EXPECT_EQ(&a.getValue().getSemantics(), &APFloat::IEEEsingle());
  EXPECT_EQ(FloatAttr::get(f32, APFloat(1.5f)), a);
  // +0 and -0 compare equal as numbers but are different constants.
  EXPECT_NE(FloatAttr::get(f32, 0.0), FloatAttr::get(f32, -0.0));
  EXPECT_TRUE(FloatAttr::get(f32, -0.0).getValue().isNegZero());
  // A double that f16 cannot hold rounds to nearest even: 1 + 2^-11 ties to 1.
  FloatAttr rounded = FloatAttr::get(f16, 1.0 + std::ldexp(1.0, -11));
  // f16 has 10 fraction bits, so its values just above 1 are 2^-10 apart. 1 + 2^-11 lies halfway
  // between 1 and 1 + 2^-10, and the tie goes to the one whose last bit is even.
  EXPECT_EQ(rounded.getValueAsDouble(), 1.0);
  // 65504 is (2 - 2^-10) * 2^15, the largest finite f16, and must come through without becoming
  // infinity.
  EXPECT_EQ(FloatAttr::get(f16, 65504.0).getValueAsDouble(), 65504.0);
  // NaN payloads stay distinct.
  APFloat qnan(APFloat::IEEEsingle(), APInt(32, 0x7FC00000));
  // Differs from qnan in the lowest payload bit. NaN is unequal to itself as a number, so uniquing
  // has to look at the bits to find an existing NaN again.
  APFloat otherNan(APFloat::IEEEsingle(), APInt(32, 0x7FC00001));
  EXPECT_NE(FloatAttr::get(f32, qnan), FloatAttr::get(f32, otherNan));
  EXPECT_EQ(FloatAttr::get(f32, qnan).getValue().bitcastToAPInt().getZExtValue(), 0x7FC00000u);
  // Narrow formats: 0.5 is exact in all of them.
  for (Type t : {Type(Float8E4M3FNType::get(&ctx)), Type(Float8E5M2Type::get(&ctx)),
                 Type(Float6E2M3FNType::get(&ctx)), Type(Float6E3M2FNType::get(&ctx)),
                 Type(Float4E2M1FNType::get(&ctx)), Type(Float8E8M0FNUType::get(&ctx))})
    EXPECT_EQ(FloatAttr::get(t, 0.5).getValueAsDouble(), 0.5);
}

TEST_F(AttributeTest, StringsTypesUnitAndArrays) {
  StringAttr s = str("hello");
  EXPECT_EQ(s.getValue(), "hello");
  // Comparing with plain text looks at the characters, while comparing two StringAttr handles asks
  // whether they are the same attribute.
  EXPECT_EQ(s, "hello");
  EXPECT_EQ(s.str(), std::string("hello"));
  EXPECT_EQ(s.getType(), Type(NoneType::get(&ctx)));
  EXPECT_EQ(str(""), StringAttr::get(&ctx));
  EXPECT_TRUE(str("").empty());
  // The length is given because construction from a bare character pointer would stop at the
  // embedded NUL and leave just "a".
  std::string withNul("a\0b", 3);
  EXPECT_EQ(str(withNul).size(), 3u);
  EXPECT_NE(str(withNul), str("a"));
  StringAttr typed = StringAttr::get("hello", IntegerType::get(&ctx, 8));
  // The type is part of the key. Plain strings carry NoneType, so the same text with i8 is a
  // different attribute.
  EXPECT_NE(Attribute(typed), Attribute(s));
  EXPECT_EQ(typed.getType(), Type(IntegerType::get(&ctx, 8)));

  Type f32 = Float32Type::get(&ctx);
  EXPECT_EQ(TypeAttr::get(f32).getValue(), f32);
  EXPECT_EQ(UnitAttr::get(&ctx), UnitAttr::get(&ctx));

  IntegerAttr one = IntegerAttr::get(IntegerType::get(&ctx, 64), 1);
  ArrayAttr array = ArrayAttr::get(&ctx, {s, one});
  EXPECT_EQ(array.size(), 2u);
  EXPECT_EQ(array[1], Attribute(one));
  EXPECT_EQ(ArrayAttr::get(&ctx, {s, one}), array);
  EXPECT_NE(ArrayAttr::get(&ctx, {one, s}), array);
  EXPECT_TRUE(ArrayAttr::get(&ctx, {}).empty());
  // Arrays keep repeated elements, unlike dictionaries, so the sum below is 1 + 1.
  ArrayAttr ints = ArrayAttr::get(&ctx, {one, one});
  int64_t sum = 0;
  for (IntegerAttr v : ints.getAsRange<IntegerAttr>())
    sum += v.getInt();
  EXPECT_EQ(sum, 2);
}

TEST_F(AttributeTest, DictionaryIsSortedByNameAndLastDuplicateWins) {
  Attribute one = IntegerAttr::get(IntegerType::get(&ctx, 32), 1);
  Attribute two = IntegerAttr::get(IntegerType::get(&ctx, 32), 2);
  Attribute unit = UnitAttr::get(&ctx);
  // "alpha" appears twice with different values. The later entry, two, must replace the earlier
  // unit.
  NamedAttribute unsorted[] = {{str("zeta"), one},
                               {str("alpha"), unit},
                               {str("Beta"), two},
                               {str("alpha.x"), one},
                               {str("alpha"), two}};
  DictionaryAttr dict = DictionaryAttr::get(&ctx, unsorted);
  std::vector<std::string> names;
  for (const NamedAttribute &entry : dict)
    names.push_back(entry.getNameStr().str());
  // Names are ordered by their bytes: "B" (0x42) comes before "a" (0x61), and a name comes before
  // a longer one that starts with it.
  EXPECT_EQ(names, (std::vector<std::string>{"Beta", "alpha", "alpha.x", "zeta"}));
  EXPECT_EQ(dict.get("alpha"), two);
  EXPECT_EQ(dict.get(str("zeta")), one);
  EXPECT_FALSE(dict.get("missing"));
  EXPECT_TRUE(dict.contains("alpha.x"));
  // A lookup needs the whole name; a prefix of a stored one is not a match.
  EXPECT_FALSE(dict.contains("alph"));
  EXPECT_EQ(dict.getAs<IntegerAttr>("Beta").getInt(), 2);
  // Asking for the wrong class gives a null handle, just as a missing name does for get.
  EXPECT_FALSE(dict.getAs<UnitAttr>("Beta"));
  ASSERT_TRUE(dict.getNamed("zeta").has_value());
  EXPECT_EQ(dict.getNamed("zeta")->getName(), str("zeta"));
  // Entry 2 is "alpha.x" after sorting, and the dialect is the part before the dot.
  EXPECT_EQ(dict.getValue()[2].getNameDialect(), "alpha");

  // Order of the input does not matter: the same dictionary comes back.
  NamedAttribute sorted[] = {
      {str("Beta"), two}, {str("alpha"), two}, {str("alpha.x"), one}, {str("zeta"), one}};
  // The sorted input has no trace of the replaced unit value, so equality also shows that a
  // dropped duplicate leaves nothing behind in the key.
  EXPECT_EQ(DictionaryAttr::get(&ctx, sorted), dict);
  EXPECT_TRUE(DictionaryAttr::get(&ctx, {}).empty());
}

TEST_F(AttributeTest, LargeDictionaryLookupAndDuplicates) {
  std::vector<NamedAttribute> entries;
  // Names are added from key99 down to key0, so the dictionary has to reorder them. The sorted
  // order is by bytes and not by number: key10 comes before key2.
  for (int i = 99; i >= 0; --i)
    entries.emplace_back(str("key" + std::to_string(i)),
                         IntegerAttr::get(IntegerType::get(&ctx, 64), int64_t(i)));
  DictionaryAttr dict = DictionaryAttr::get(&ctx, entries);
  ASSERT_EQ(dict.size(), 100u);
  // Strictly less, so this rules out equal neighbours as well as wrong order.
  for (size_t i = 1; i < dict.size(); ++i)
    EXPECT_LT(dict.getValue()[i - 1].getNameStr().compare(dict.getValue()[i].getNameStr()), 0);
  for (int i = 0; i < 100; ++i) {
    std::string key = "key" + std::to_string(i);
    ASSERT_TRUE(dict.get(key)) << key;
    EXPECT_EQ(cast<IntegerAttr>(dict.get(key)).getInt(), i);
    // Lookup by text and lookup by StringAttr must agree on each key.
    EXPECT_EQ(dict.get(str(key)), dict.get(key));
  }
  // Near misses on both sides: "key100" extends the stored "key10", and "key" is a prefix of all
  // the names.
  EXPECT_FALSE(dict.get("key100"));
  EXPECT_FALSE(dict.get("key"));

  SmallVector<NamedAttribute, 4> list = {{str("b"), UnitAttr::get(&ctx)},
                                         {str("a"), UnitAttr::get(&ctx)},
                                         {str("c"), UnitAttr::get(&ctx)}};
  // With isSorted false the list is sorted in place before neighbours are compared, so the call
  // changes its argument even when it finds nothing.
  EXPECT_FALSE(DictionaryAttr::findDuplicate(list, /*isSorted=*/false).has_value());
  EXPECT_EQ(list[0].getNameStr(), "a");
  // The append breaks the order just established, giving a, b, c, b, so the next call must again
  // say that the list is unsorted. The two "b" entries hold different values; only the name
  // decides.
  list.push_back({str("b"), BoolAttr::get(&ctx, true)});
  std::optional<NamedAttribute> dup = DictionaryAttr::findDuplicate(list, false);
  ASSERT_TRUE(dup.has_value());
  EXPECT_EQ(dup->getNameStr(), "b");
}

TEST_F(AttributeTest, SymbolReferences) {
  FlatSymbolRefAttr flat = FlatSymbolRefAttr::get(&ctx, "callee");
  EXPECT_EQ(flat.getValue(), "callee");
  EXPECT_TRUE(isa<FlatSymbolRefAttr>(Attribute(flat)));
  // A reference without nested parts is the flat one, whichever class's get was used.
  EXPECT_EQ(Attribute(SymbolRefAttr::get(&ctx, "callee")), Attribute(flat));

  // Stands for outer, then mid, then callee. The root is kept apart from the nested list, which
  // therefore has two entries, and the leaf is the last of them.
  SymbolRefAttr nested =
      SymbolRefAttr::get(&ctx, "outer", {FlatSymbolRefAttr::get(&ctx, "mid"), flat});
  EXPECT_FALSE(isa<FlatSymbolRefAttr>(Attribute(nested)));
  EXPECT_TRUE(isa<SymbolRefAttr>(Attribute(nested)));
  EXPECT_EQ(nested.getRootReference(), "outer");
  EXPECT_EQ(nested.getLeafReference(), "callee");
  ASSERT_EQ(nested.getNestedReferences().size(), 2u);
  EXPECT_EQ(nested.getNestedReferences()[0].getValue(), "mid");
  // The middle step counts: root and leaf agree here, yet the path is different.
  EXPECT_NE(Attribute(SymbolRefAttr::get(&ctx, "outer", {flat})), Attribute(nested));
}

template <typename AttrT, typename T>
void checkDenseArray(OZRELContext &ctx, std::initializer_list<T> list) {
  // ArrayRef needs contiguous elements, bool included, which std::vector<bool> could not provide.
  SmallVector<T, 8> values(list.begin(), list.end());
  AttrT attr = AttrT::get(&ctx, ArrayRef<T>(values.data(), values.size()));
  // A failed ASSERT leaves this helper only, which keeps the loop below from reading past a short
  // attribute; the calling test goes on.
  ASSERT_EQ(attr.size(), static_cast<int64_t>(values.size()));
  for (size_t i = 0; i < values.size(); ++i)
    EXPECT_EQ(attr[i], values[i]) << i;
  // Raw data holds whole elements, so bools take sizeof(bool) each and are not packed into bits.
  EXPECT_EQ(attr.getRawData().size(), values.size() * sizeof(T));
  EXPECT_EQ(AttrT::get(&ctx, ArrayRef<T>(values.data(), values.size())), attr);
  EXPECT_TRUE(isa<AttrT>(Attribute(attr)));
}

TEST_F(AttributeTest, DenseArraysOfEveryElementKind) {
  checkDenseArray<DenseBoolArrayAttr, bool>(ctx, {true, false, true});
  checkDenseArray<DenseI8ArrayAttr, int8_t>(ctx, {-128, 0, 127});
  checkDenseArray<DenseI16ArrayAttr, int16_t>(ctx, {-32768, 5});
  checkDenseArray<DenseI32ArrayAttr, int32_t>(ctx, {1, 0, INT32_MIN});
  checkDenseArray<DenseI64ArrayAttr, int64_t>(ctx, {INT64_MAX, -2});
  checkDenseArray<DenseF32ArrayAttr, float>(ctx, {1.5f, -0.0f});
  checkDenseArray<DenseF64ArrayAttr, double>(ctx, {0.1, 1e300});
  // An empty list still makes a typed attribute, with no raw bytes.
  checkDenseArray<DenseI64ArrayAttr, int64_t>(ctx, {});

  // Same bytes, different element types: different attributes and classes.
  int32_t asI32[] = {1, 0};
  int64_t asI64[] = {1};
  // On a little-endian machine both arrays are the eight bytes 01 00 00 00 00 00 00 00, so the
  // bytes alone could not tell them apart.
  DenseI32ArrayAttr i32 = DenseI32ArrayAttr::get(&ctx, asI32);
  DenseI64ArrayAttr i64 = DenseI64ArrayAttr::get(&ctx, asI64);
  EXPECT_NE(Attribute(i32), Attribute(i64));
  EXPECT_FALSE(isa<DenseI64ArrayAttr>(Attribute(i32)));
  EXPECT_FALSE(isa<DenseI32ArrayAttr>(Attribute(i64)));
  EXPECT_TRUE(isa<DenseArrayAttr>(Attribute(i64)));
  EXPECT_EQ(i32.getElementType(), Type(IntegerType::get(&ctx, 32)));
  EXPECT_EQ(i32.asArrayRef().size(), 2u);
  EXPECT_FALSE(isa<DenseI64ArrayAttr>(Attribute(UnitAttr::get(&ctx))));
}

// Names asked for again from the same text, from other copies of it, or from text that changed
// in place are each the name their bytes spell.
TEST_F(AttributeTest, StringsFollowTheirBytesNotTheirAddress) {
  char buffer[] = "values";
  StringAttr first = StringAttr::get(&ctx, StringRef(buffer, 6));
  EXPECT_EQ(StringAttr::get(&ctx, StringRef(buffer, 6)), first);
  std::string copy = "values";
  EXPECT_EQ(StringAttr::get(&ctx, copy), first);
  // Same address but one byte shorter, which spells "value".
  EXPECT_NE(StringAttr::get(&ctx, StringRef(buffer, 5)), first);
  // Overwrites the six characters and leaves the terminator. Address and length stay as they were,
  // so a lookup that remembered only those would wrongly return first.
  std::memcpy(buffer, "shifts", 6);
  StringAttr changed = StringAttr::get(&ctx, StringRef(buffer, 6));
  EXPECT_NE(changed, first);
  EXPECT_EQ(changed.getValue(), "shifts");
  // first still spells the old text, so the attribute does not read from the caller's buffer.
  EXPECT_EQ(StringAttr::get(&ctx, "values"), first);
  EXPECT_EQ(StringAttr::get(&ctx, StringRef(buffer, 0)), StringAttr::get(&ctx, ""));
  // A second context has names of its own for the same text.
  OZRELContext other;
  StringAttr elsewhere = StringAttr::get(&other, "values");
  EXPECT_NE(elsewhere, first);
  EXPECT_EQ(elsewhere.getContext(), &other);
}

TEST_F(AttributeTest, Locations) {
  FileLineColLoc file = FileLineColLoc::get(&ctx, "input.ir", 3, 14);
  EXPECT_EQ(file.getFilename(), "input.ir");
  EXPECT_EQ(file.getLine(), 3u);
  EXPECT_EQ(file.getColumn(), 14u);
  // Giving the file name as text or as a StringAttr leads to the same location.
  EXPECT_EQ(FileLineColLoc::get(str("input.ir"), 3, 14), file);
  EXPECT_NE(FileLineColLoc::get(&ctx, "input.ir", 3, 15), file);

  Location loc = file;
  EXPECT_TRUE(loc.isa<FileLineColLoc>());
  EXPECT_TRUE(isa<LocationAttr>(Attribute(LocationAttr(loc))));
  EXPECT_EQ(loc.dyn_cast<FileLineColLoc>().getLine(), 3u);
  EXPECT_FALSE(loc.dyn_cast<NameLoc>());
  EXPECT_EQ(loc.getContext(), &ctx);

  NameLoc named = NameLoc::get(str("x"), loc);
  EXPECT_EQ(named.getName(), "x");
  EXPECT_EQ(named.getChildLoc(), loc);
  // A name without a child location gets an unknown one, so getChildLoc still has a location to
  // return.
  EXPECT_TRUE(NameLoc::get(str("y")).getChildLoc().isa<UnknownLoc>());

  Location unknown = UnknownLoc::get(&ctx);
  Location other = FileLineColLoc::get(&ctx, "b.ir", 1, 1);
  // Fusion drops unknowns and duplicates and flattens nested fusions.
  EXPECT_EQ(FusedLoc::get(&ctx, {unknown, loc, loc}), loc);
  // When dropping unknowns leaves nothing, the result is the unknown location and not an empty
  // fusion.
  EXPECT_EQ(FusedLoc::get(&ctx, {unknown}), unknown);
  Location fused = FusedLoc::get(&ctx, {loc, other});
  ASSERT_TRUE(fused.isa<FusedLoc>());
  EXPECT_EQ(fused.cast<FusedLoc>().getLocations().size(), 2u);
  // fused contributes loc and other, the second loc is a duplicate, and named is new, so the
  // result is loc, other, named in order of first appearance.
  Location refused = FusedLoc::get(&ctx, {fused, loc, named});
  ASSERT_TRUE(refused.isa<FusedLoc>());
  ASSERT_EQ(refused.cast<FusedLoc>().getLocations().size(), 3u);
  EXPECT_EQ(refused.cast<FusedLoc>().getLocations()[2], Location(named));
  // Metadata keeps a single location wrapped; collapsing it to loc, as happens without metadata,
  // would lose the attached attribute.
  Location withMeta = FusedLoc::get(&ctx, {loc}, str("meta"));
  ASSERT_TRUE(withMeta.isa<FusedLoc>());
  EXPECT_EQ(withMeta.cast<FusedLoc>().getMetadata(), Attribute(str("meta")));
}

// Integer, float and typed string attributes can be asked for their type through one interface,
// without knowing the class.
TEST_F(AttributeTest, TypedAttrInterface) {
  Type i16 = IntegerType::get(&ctx, 16), f64 = Float64Type::get(&ctx);
  struct Case {
    Attribute attr;
    Type type;
  };
  const Case cases[] = {
      {IntegerAttr::get(i16, 3), i16},
      {FloatAttr::get(f64, 2.0), f64},
      {StringAttr::get("s", i16), i16},
  };
  for (const Case &c : cases) {
    ASSERT_TRUE(isa<TypedAttr>(c.attr));
    EXPECT_EQ(cast<TypedAttr>(c.attr).getType(), c.type);
  }
  // Unit and array attributes have no type to report, so they must not claim the interface.
  EXPECT_FALSE(isa<TypedAttr>(Attribute(UnitAttr::get(&ctx))));
  EXPECT_FALSE(isa<TypedAttr>(Attribute(ArrayAttr::get(&ctx, {}))));
}

} // namespace
