// Dense elements: splat detection, raw buffers, and value access for every
// element kind, including a dialect element type.

#include "ozrel/IR/BuiltinAttributes.h"
#include "ozrel/IR/BuiltinTypes.h"
#include "ozrel/IR/Dialect.h"
#include "ozrel/IR/OZRELContext.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

using namespace ozrel;

namespace {

/// An 8-bit dialect element type that stores exactly like signless i8.
class ByteType : public Type::TypeBase<ByteType, Type, TypeStorage, DenseElementType::Trait> {
public:
  using Base::Base;
  // The type takes no parameters, so the context is the only input. DenseTestDialect registers it,
  // and the test loads that dialect before calling this.
  static ByteType get(OZRELContext *ctx) { return Base::get(ctx); }
  // Must stay equal to the width of i8, because both conversions below hand their bytes to the i8
  // implementation.
  size_t getDenseElementBitSize() const { return 8; }
  // Decoding goes through i8, so the attribute handed back is an i8 integer and does not mention
  // ByteType.
  Attribute convertToAttribute(ArrayRef<char> raw) const {
    return cast<DenseElementType>(Type(IntegerType::get(getContext(), 8))).convertToAttribute(raw);
  }
  // The reverse of convertToAttribute: it accepts only integer attributes typed signless i8 and
  // refuses the rest before anything is written to `out`. Together the two make a round trip
  // return the very attributes that went in.
  LogicalResult convertFromAttribute(Attribute attr, SmallVectorImpl<char> &out) const {
    auto intAttr = dyn_cast<IntegerAttr>(attr);
    Type i8 = IntegerType::get(getContext(), 8);
    if (!intAttr || intAttr.getType() != i8)
      return failure();
    return cast<DenseElementType>(i8).convertFromAttribute(attr, out);
  }
};

// Exists to register ByteType with a context.
class DenseTestDialect : public Dialect {
public:
  explicit DenseTestDialect(OZRELContext *ctx)
      : Dialect(getDialectNamespace(), ctx, TypeID::get<DenseTestDialect>()) {
    addTypes<ByteType>();
  }
  static StringRef getDialectNamespace() { return "dense_test"; }
};

// Each test gets its own fixture object and therefore its own context, so a dialect loaded in one
// test is not visible in another. The helpers shorten the building of shaped and integer types in
// that context; attributes compared with each other must come from the same one.
class DenseTest : public ::testing::Test {
protected:
  OZRELContext ctx;
  RankedTensorType tensor(std::vector<int64_t> shape, Type elementType) {
    return RankedTensorType::get(shape, elementType);
  }
  IntegerType intTy(unsigned w, IntegerType::SignednessSemantics s = IntegerType::Signless) {
    return IntegerType::get(&ctx, w, s);
  }
};

TEST_F(DenseTest, SplatDetectionAndNormalisation) {
  RankedTensorType type = tensor({2, 3}, intTy(32));
  DenseElementsAttr full = DenseElementsAttr::get(type, ArrayRef<int32_t>({7, 7, 7, 7, 7, 7}));
  EXPECT_TRUE(full.isSplat());
  // A splat keeps a single element, so six i32 values take 4 bytes rather than 24.
  EXPECT_EQ(full.getRawData().size(), 4u);
  DenseElementsAttr one = DenseElementsAttr::get(type, int32_t(7));
  // The array form and the single-value form have to end up in the same stored form, otherwise
  // equal contents would compare as different attributes.
  EXPECT_EQ(one, full);
  // The count comes from the shape, 2 * 3, not from the one element in storage.
  EXPECT_EQ(full.getNumElements(), 6);
  std::vector<int32_t> read;
  // Iteration repeats the single stored element once per position, so readers need no special case
  // for splats.
  for (int32_t v : full.getValues<int32_t>())
    read.push_back(v);
  EXPECT_EQ(read, std::vector<int32_t>(6, 7));

  // Only the last element differs, so detection has to look at the whole array. All six elements
  // are then stored, 6 * 4 = 24 bytes.
  DenseElementsAttr mixed = DenseElementsAttr::get(type, ArrayRef<int32_t>({7, 7, 7, 7, 7, 8}));
  EXPECT_FALSE(mixed.isSplat());
  EXPECT_EQ(mixed.getRawData().size(), 24u);
  EXPECT_TRUE(isa<SplatElementsAttr>(Attribute(full)));
  EXPECT_FALSE(isa<SplatElementsAttr>(Attribute(mixed)));

  // One element, and no element at all.
  DenseElementsAttr single = DenseElementsAttr::get(tensor({1}, intTy(32)), int32_t(3));
  EXPECT_TRUE(single.isSplat());
  // With no elements there is no value to repeat, so an empty attribute does not count as a splat.
  // Its raw data and its value range are empty as well.
  DenseElementsAttr empty =
      DenseElementsAttr::get(tensor({0}, IndexType::get(&ctx)), ArrayRef<int64_t>());
  EXPECT_FALSE(empty.isSplat());
  EXPECT_TRUE(empty.empty());
  EXPECT_TRUE(empty.getRawData().empty());
  EXPECT_EQ(empty.getValues<APInt>().size(), 0u);
}

TEST_F(DenseTest, RawBuffersAreLittleEndianOnePerElement) {
  RankedTensorType f32x2 = tensor({2}, Float32Type::get(&ctx));
  float values[] = {1.0f, -2.5f};
  ArrayRef<char> raw(reinterpret_cast<const char *>(values), sizeof(values));
  // Starts as the opposite of the expected answer, so the check below proves that the call wrote
  // to it.
  bool splat = true;
  EXPECT_TRUE(DenseElementsAttr::isValidRawBuffer(f32x2, raw, splat));
  EXPECT_FALSE(splat);
  DenseElementsAttr attr = DenseElementsAttr::getFromRawBuffer(f32x2, raw);
  EXPECT_EQ(attr, DenseElementsAttr::get(f32x2, ArrayRef<float>(values)));
  EXPECT_EQ(attr.getValues<float>()[1], -2.5f);

  // 0x3F800000 is 1.0f: one element's bytes make a splat.
  const char oneF32[] = {0x00, 0x00, char(0x80), 0x3F};
  // A buffer holding one element's 4 bytes is accepted for a two-element type and read as a splat.
  // The length alone tells this apart from a full buffer of 8 bytes.
  EXPECT_TRUE(DenseElementsAttr::isValidRawBuffer(f32x2, ArrayRef<char>(oneF32, 4), splat));
  EXPECT_TRUE(splat);
  DenseElementsAttr fromSplat =
      DenseElementsAttr::getFromRawBuffer(f32x2, ArrayRef<char>(oneF32, 4));
  EXPECT_TRUE(fromSplat.isSplat());
  EXPECT_EQ(fromSplat.getSplatValue<float>(), 1.0f);
  EXPECT_EQ(fromSplat, DenseElementsAttr::get(f32x2, 1.0f));

  // A full buffer of equal elements is stored as a splat too.
  const char twoOnes[] = {0x00, 0x00, char(0x80), 0x3F, 0x00, 0x00, char(0x80), 0x3F};
  EXPECT_EQ(DenseElementsAttr::getFromRawBuffer(f32x2, ArrayRef<char>(twoOnes, 8)), fromSplat);

  // For two f32 elements only 4 or 8 bytes make sense, so 3 is refused.
  EXPECT_FALSE(DenseElementsAttr::isValidRawBuffer(f32x2, ArrayRef<char>(oneF32, 3), splat));
  // A dynamic dimension gives no element count to check the buffer against, so even a single byte,
  // which would be a splat of i8, is not valid.
  EXPECT_FALSE(DenseElementsAttr::isValidRawBuffer(tensor({ShapedType::kDynamic}, intTy(8)),
                                                   ArrayRef<char>(oneF32, 1), splat));

  // Storage widths: whole bytes per element; i1 one byte, index eight.
  struct Case {
    Type type;
    size_t bytes;
  };
  // The width is the bit count divided by 8 and rounded up, with no further rounding to a power of
  // two: 48 bits take 6 bytes, and 130 bits take (130 + 7) / 8 = 17. The 4-bit and 6-bit floats
  // get a byte each, without packing.
  const Case widths[] = {{intTy(1), 1},
                         {intTy(3), 1},
                         {intTy(8), 1},
                         {intTy(9), 2},
                         {intTy(48), 6},
                         {intTy(130), 17},
                         {IndexType::get(&ctx), 8},
                         {Float4E2M1FNType::get(&ctx), 1},
                         {Float6E2M3FNType::get(&ctx), 1},
                         {BFloat16Type::get(&ctx), 2}};
  for (const Case &c : widths)
    EXPECT_EQ(DenseElementsAttr::getDenseElementStorageWidth(c.type), c.bytes);
  // Zero is the answer for a type that cannot be a dense element.
  EXPECT_EQ(DenseElementsAttr::getDenseElementStorageWidth(NoneType::get(&ctx)), 0u);
}

// Bits above an element width that is not whole bytes are no part of the value: raw data that
// differs only there is the same attribute as the one built from the values.
TEST_F(DenseTest, RawBuffersIgnoreBitsAboveTheElementWidth) {
  // Each row describes one attribute twice, as raw bytes with stray high bits and as the values
  // those bytes stand for.
  struct Case {
    const char *name;
    Type element;
    std::vector<char> raw;
    std::vector<APInt> values; // the elements written as values, at the element width
  };
  unsigned w1 = 1, w3 = 3, w12 = 12;
  // In the i12 row the bytes FF F1 read little-endian as 0xF1FF, and keeping 12 bits leaves 0x1FF.
  // The bytes FF 01 give 0x1FF directly, so the two elements are equal and become a splat. In the
  // last i3 row 0x0A, 0x12 and 0xFA all keep 2 in their low three bits, so splat detection has to
  // happen after the high bits are dropped.
  const Case cases[] = {
      {"i1 0x01 0x03 is two trues", intTy(1), {0x01, 0x03}, {APInt(w1, 1), APInt(w1, 1)}},
      {"i1 0xFE is false", intTy(1), {char(0xFE), 0x01}, {APInt(w1, 0), APInt(w1, 1)}},
      {"i3 0x0F is a splat of -1",
       intTy(3),
       {0x0F},
       {APInt(w3, 7), APInt(w3, 7), APInt(w3, 7), APInt(w3, 7)}},
      {"i3 values differing above bit 2 are equal",
       intTy(3),
       {0x02, 0x0A, 0x12, char(0xFA)},
       {APInt(w3, 2), APInt(w3, 2), APInt(w3, 2), APInt(w3, 2)}},
      {"i12 keeps the low byte whole",
       intTy(12),
       {char(0xFF), char(0xF1), char(0xFF), 0x01},
       {APInt(w12, 0x1FF), APInt(w12, 0x1FF)}},
  };
  for (const Case &c : cases) {
    // The element count is taken from the value list, because the raw buffer may hold just one
    // element, as 0x0F does for four i3 elements.
    RankedTensorType type = tensor({int64_t(c.values.size())}, c.element);
    DenseElementsAttr fromRaw =
        DenseElementsAttr::getFromRawBuffer(type, ArrayRef<char>(c.raw.data(), c.raw.size()));
    DenseElementsAttr fromValues =
        DenseElementsAttr::get(type, ArrayRef<APInt>(c.values.data(), c.values.size()));
    EXPECT_EQ(fromRaw, fromValues) << c.name;
    EXPECT_EQ(fromRaw.isSplat(), fromValues.isSplat()) << c.name;
    // The stored bytes are compared as well, to show that the stray bits are cleared in storage
    // and not merely ignored when attributes are compared.
    std::vector<char> stored(fromRaw.getRawData().begin(), fromRaw.getRawData().end());
    std::vector<char> expected(fromValues.getRawData().begin(), fromValues.getRawData().end());
    EXPECT_EQ(stored, expected) << c.name;
  }
}

TEST_F(DenseTest, BoolElements) {
  RankedTensorType type = tensor({4}, intTy(1));
  bool values[] = {true, false, false, true};
  DenseElementsAttr attr = DenseElementsAttr::get(type, ArrayRef<bool>(values));
  EXPECT_FALSE(attr.isSplat());
  // Each i1 takes a whole byte, so four elements are 4 bytes and not one packed byte.
  EXPECT_EQ(attr.getRawData().size(), 4u);
  std::vector<bool> asBool, fromAttr;
  std::vector<uint64_t> asAPInt;
  for (bool b : attr.getValues<bool>())
    asBool.push_back(b);
  for (APInt v : attr.getValues<APInt>()) {
    EXPECT_EQ(v.getBitWidth(), 1u);
    asAPInt.push_back(v.getZExtValue());
  }
  // Elements of type i1 come back as attributes that can be cast to BoolAttr.
  for (Attribute a : attr.getValues<Attribute>())
    fromAttr.push_back(cast<BoolAttr>(a).getValue());
  EXPECT_EQ(asBool, std::vector<bool>(values, values + 4));
  EXPECT_EQ(asAPInt, (std::vector<uint64_t>{1, 0, 0, 1}));
  EXPECT_EQ(fromAttr, asBool);
  // Signed reads of i1 give -1 for true.
  EXPECT_EQ(attr.getValues<int8_t>()[0], -1);
  // An unsigned read fills with zeros, so the same stored bit gives 1 here.
  EXPECT_EQ(attr.getValues<uint8_t>()[0], 1);

  // An empty shape means rank 0, which holds one element rather than none, and a single element is
  // a splat.
  DenseElementsAttr splat = DenseElementsAttr::get(tensor({}, intTy(1)), true);
  EXPECT_TRUE(splat.isSplat());
  EXPECT_TRUE(splat.getSplatValue<bool>());
  // A single attribute, like a single native value, fills the whole shape.
  EXPECT_EQ(
      DenseElementsAttr::get(type, Attribute(BoolAttr::get(&ctx, false))).getSplatValue<bool>(),
      false);
}

TEST_F(DenseTest, IntegerElementsExtendByTheRequestedType) {
  struct Case {
    IntegerType type;
    int64_t stored;      // written as a signed native
    int64_t asSigned;    // read back as int64_t
    uint64_t asUnsigned; // read back as uint64_t
  };
  // What is read back depends on the type asked for, not on the signedness of the element type:
  // 65535 stored in an unsigned 16-bit element still reads as -1 through int64_t. Storing keeps
  // the low bits, so 200 in i8 is 0xC8 and reads signed as 200 - 256 = -56, and 5 in i3 is binary
  // 101 and reads as 5 - 8 = -3.
  const Case cases[] = {
      {intTy(8), -1, -1, 255},
      {intTy(8), 200, -56, 200},
      {intTy(3), 5, -3, 5},
      {intTy(16, IntegerType::Unsigned), 65535, -1, 65535},
      {intTy(48), -2, -2, (uint64_t(1) << 48) - 2},
      {intTy(64), INT64_MIN, INT64_MIN, uint64_t(1) << 63},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.stored);
    RankedTensorType type = tensor({2}, c.type);
    // The stored values in the table are all nonzero, so the second element 0 keeps the attribute
    // from becoming a splat and the reads go through full storage.
    int64_t data[] = {c.stored, 0};
    DenseElementsAttr attr = DenseElementsAttr::get(type, ArrayRef<int64_t>(data));
    EXPECT_EQ(attr.getValues<int64_t>()[0], c.asSigned);
    EXPECT_EQ(attr.getValues<uint64_t>()[0], c.asUnsigned);
    // An APInt carries the element's own width and no sign, so its zero-extended value must match
    // the unsigned column.
    APInt v = attr.getValues<APInt>()[0];
    EXPECT_EQ(v.getBitWidth(), c.type.getWidth());
    EXPECT_EQ(v.getZExtValue(), c.asUnsigned);
    IntegerAttr element = cast<IntegerAttr>(attr.getValues<Attribute>()[0]);
    EXPECT_EQ(element.getType(), Type(c.type));
    EXPECT_EQ(element.getValue(), v);
    EXPECT_TRUE(isa<DenseIntElementsAttr>(Attribute(attr)));
    EXPECT_FALSE(isa<DenseFPElementsAttr>(Attribute(attr)));
  }

  // Wider than 64 bits: whole words survive; natives read the low word.
  IntegerType i130 = intTy(130);
  // Words are listed lowest first. Only 2 bits of the third word fit into 130, and 0x2 sets bit
  // 129, the very top one, so a lost or cut last byte would show.
  uint64_t words[] = {0x1111222233334444ULL, 0x5555666677778888ULL, 0x2};
  APInt big(130, words);
  APInt values[] = {big, APInt(130, 1)};
  DenseElementsAttr wide = DenseElementsAttr::get(tensor({2}, i130), ArrayRef<APInt>(values));
  EXPECT_EQ(wide.getValues<APInt>()[0], big);
  EXPECT_EQ(wide.getValues<APInt>()[1], APInt(130, 1));
  EXPECT_EQ(wide.getValues<uint64_t>()[0], 0x1111222233334444ULL);

  // Index elements are 64-bit.
  int64_t idx[] = {-1, 4, 9};
  // Index elements count as integers for DenseIntElementsAttr although IndexType is not an
  // IntegerType.
  DenseElementsAttr indices =
      DenseElementsAttr::get(tensor({3}, IndexType::get(&ctx)), ArrayRef<int64_t>(idx));
  EXPECT_TRUE(isa<DenseIntElementsAttr>(Attribute(indices)));
  std::vector<int64_t> back;
  // DenseIntElementsAttr can be iterated directly and yields APInt, so -1 needs the sign-extending
  // read to come back as -1.
  for (APInt v : cast<DenseIntElementsAttr>(Attribute(indices)))
    back.push_back(v.getSExtValue());
  EXPECT_EQ(back, (std::vector<int64_t>{-1, 4, 9}));
}

TEST_F(DenseTest, FloatElementsInEveryFormat) {
  // Values exactly representable in each format, checked against APFloat
  // built independently from a double.
  struct Case {
    Type type;
    std::vector<double> values;
  };
  // Many rows sit at the edge of their format: 65504 is the largest f16 and 2^-24 its smallest
  // subnormal, and 448, 57344, 7.5, 28 and 6 are the largest finite values of their small formats.
  // Float8E8M0FNU has neither sign nor fraction bits, so only positive powers of two are usable
  // there. The f32 row writes 0.1f because the double 0.1 would not convert exactly.
  const Case cases[] = {
      {Float16Type::get(&ctx), {1.5, -0.0, 65504.0, std::ldexp(1.0, -24)}},
      {BFloat16Type::get(&ctx), {1.5, -2.0, std::ldexp(1.0, 100)}},
      {Float32Type::get(&ctx), {0.1f, -3.5, 1e30f}},
      {Float64Type::get(&ctx), {0.1, -1e300, 5e-324}},
      {Float8E4M3FNType::get(&ctx), {448.0, -0.5, std::ldexp(1.0, -9)}},
      {Float8E5M2Type::get(&ctx), {57344.0, -0.25, 1.5}},
      {Float8E8M0FNUType::get(&ctx), {1.0, 0.5, std::ldexp(1.0, 127)}},
      {Float6E2M3FNType::get(&ctx), {7.5, -0.125, 1.0}},
      {Float6E3M2FNType::get(&ctx), {28.0, -0.0625, 3.0}},
      {Float4E2M1FNType::get(&ctx), {6.0, -0.5, 1.5}},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case &c = cases[i];
    SCOPED_TRACE(i);
    const fltSemantics &sem = cast<FloatType>(c.type).getFloatSemantics();
    SmallVector<APFloat, 4> expected;
    for (double d : c.values) {
      APFloat f(d);
      // Set to true first, so that a conversion that failed to write it could not pass for an
      // exact one.
      bool losesInfo = true;
      (void)f.convert(sem, APFloat::rmNearestTiesToEven, &losesInfo);
      // Guards the table itself: a value that the format has to round would make the later
      // comparisons with the original double meaningless.
      ASSERT_FALSE(losesInfo) << d;
      expected.push_back(f);
    }
    RankedTensorType type = tensor({static_cast<int64_t>(c.values.size())}, c.type);
    DenseElementsAttr fromAP =
        DenseElementsAttr::get(type, ArrayRef<APFloat>(expected.data(), expected.size()));
    // Building from doubles must convert to the element format and give the same attribute as the
    // ready-made APFloat values.
    DenseElementsAttr fromDouble = DenseElementsAttr::get(type, c.values);
    EXPECT_EQ(fromAP, fromDouble);
    EXPECT_TRUE(isa<DenseFPElementsAttr>(Attribute(fromAP)));
    size_t k = 0;
    for (APFloat v : fromAP.getValues<APFloat>()) {
      // Each format has one shared semantics object, so comparing addresses is enough to identify
      // it.
      EXPECT_EQ(&v.getSemantics(), &sem);
      // A bitwise comparison tells -0.0 from 0.0, which an ordinary floating-point comparison
      // treats as equal.
      EXPECT_TRUE(v.bitwiseIsEqual(expected[k])) << k;
      EXPECT_EQ(fromAP.getValues<double>()[k], c.values[k]) << k;
      FloatAttr element = cast<FloatAttr>(fromAP.getValues<Attribute>()[k]);
      EXPECT_EQ(element.getType(), c.type);
      EXPECT_TRUE(element.getValue().bitwiseIsEqual(expected[k]));
      ++k;
    }
    // Makes sure that the loop visited every element, since an empty range would skip all the
    // checks inside it.
    EXPECT_EQ(k, c.values.size());
    // The raw element is the format's bit pattern.
    unsigned bytes = (cast<FloatType>(c.type).getWidth() + 7) / 8;
    // Must start at zero, because the copy below fills only the format's low bytes, for instance
    // one for a 6-bit float, and the comparison then uses all 64 bits.
    uint64_t bits = 0;
    std::memcpy(&bits, fromAP.getRawData().data(), bytes);
    EXPECT_EQ(bits, expected[0].bitcastToAPInt().getZExtValue());
  }
  // f32 reads back natively.
  DenseElementsAttr f32 =
      DenseElementsAttr::get(tensor({2}, Float32Type::get(&ctx)), ArrayRef<float>({0.1f, 2.0f}));
  EXPECT_EQ(f32.getValues<float>()[0], 0.1f);
  // Reading as double widens the stored f32 value, so the expected number is the widened 0.1f and
  // not the double 0.1.
  EXPECT_EQ(f32.getValues<double>()[0], static_cast<double>(0.1f));
}

TEST_F(DenseTest, ReshapeResizeAndMap) {
  RankedTensorType i32x6 = tensor({6}, intTy(32));
  DenseElementsAttr attr = DenseElementsAttr::get(i32x6, ArrayRef<int32_t>({1, 2, 3, 4, 5, 6}));
  // Both shapes hold six elements, so the reshape changes the type and leaves the bytes as they
  // were.
  DenseElementsAttr reshaped = attr.reshape(tensor({2, 3}, intTy(32)));
  EXPECT_EQ(reshaped.getType().getRank(), 2);
  EXPECT_EQ(reshaped.getRawData(), attr.getRawData());
  EXPECT_EQ(reshaped.getValues<int32_t>()[5], 6);

  DenseElementsAttr splat = DenseElementsAttr::get(i32x6, int32_t(0));
  // Going from 6 to 9 elements works because a splat stores one value whatever the count; a
  // reshape has to keep the count.
  DenseElementsAttr resized = splat.resizeSplat(tensor({3, 3}, intTy(32)));
  EXPECT_TRUE(resized.isSplat());
  EXPECT_EQ(resized.getNumElements(), 9);
  EXPECT_EQ(resized.getSplatValue<int64_t>(), 0);

  // The callback must return the width of the new element type. APInt arithmetic needs operands of
  // equal width, so the doubling is done at 32 bits and the result is then sign-extended to 64;
  // the last element becomes 6 * 2 = 12.
  DenseElementsAttr doubled =
      attr.mapValues(intTy(64), [](const APInt &v) { return (v * APInt(32, 2)).sext(64); });
  EXPECT_EQ(doubled.getElementType(), Type(intTy(64)));
  EXPECT_EQ(doubled.getValues<int64_t>()[5], 12);

  DenseElementsAttr floats =
      DenseElementsAttr::get(tensor({2}, Float32Type::get(&ctx)), ArrayRef<float>({1.5f, -2.0f}));
  // A callback taking APFloat maps float elements, and the result may be of another kind: 1.5
  // gives 0 and -2.0 gives 1, stored as i1.
  DenseElementsAttr signs =
      floats.mapValues(intTy(1), [](const APFloat &v) { return APInt(1, v.isNegative() ? 1 : 0); });
  EXPECT_FALSE(signs.getValues<bool>()[0]);
  EXPECT_TRUE(signs.getValues<bool>()[1]);
}

TEST_F(DenseTest, AttributesOfADialectElementType) {
  // Has to come before ByteType::get, since loading the dialect is what registers the type with
  // this context.
  ctx.getOrLoadDialect<DenseTestDialect>();
  ByteType byte = ByteType::get(&ctx);
  Type i8 = intTy(8);
  RankedTensorType type = tensor({3}, byte);
  Attribute elements[] = {IntegerAttr::get(i8, -3), IntegerAttr::get(i8, 0),
                          IntegerAttr::get(i8, 127)};
  // Each element is turned into its byte by ByteType's convertFromAttribute, which is why the
  // inputs are i8 integers.
  DenseElementsAttr attr = DenseElementsAttr::get(type, ArrayRef<Attribute>(elements));
  EXPECT_EQ(attr.getElementType(), Type(byte));
  // ASSERT rather than EXPECT, because the next line indexes into this data.
  ASSERT_EQ(attr.getRawData().size(), 3u);
  EXPECT_EQ(attr.getRawData()[0], char(-3));
  // Elements come back through the type's interface, as i8 integers.
  for (size_t i = 0; i < 3; ++i)
    EXPECT_EQ(attr.getValues<Attribute>()[i], elements[i]);
  // A native read of the matching size works even though ByteType is not an integer type.
  EXPECT_EQ(attr.getValues<int8_t>()[0], -3);
  // Storing like i8 does not make the elements integers as far as the attribute classes are
  // concerned.
  EXPECT_FALSE(isa<DenseIntElementsAttr>(Attribute(attr)));
  EXPECT_EQ(DenseElementsAttr::getDenseElementStorageWidth(byte), 1u);
  DenseElementsAttr splat = DenseElementsAttr::get(type, Attribute(IntegerAttr::get(i8, 9)));
  EXPECT_TRUE(splat.isSplat());
}

TEST_F(DenseTest, ElementsAttrInterface) {
  RankedTensorType type = tensor({2, 2}, intTy(16));
  DenseElementsAttr dense = DenseElementsAttr::get(type, ArrayRef<int16_t>({1, 2, 3, 4}));
  // Dropping to a plain Attribute hides the static class, so the casts below have to find the
  // interfaces from the attribute itself.
  Attribute attr = dense;
  ASSERT_TRUE(isa<ElementsAttr>(attr));
  ElementsAttr elements = cast<ElementsAttr>(attr);
  EXPECT_EQ(Type(elements.getType()), Type(type));
  EXPECT_EQ(elements.getNumElements(), 4);
  EXPECT_FALSE(elements.isSplat());
  EXPECT_EQ(elements.getElementType(), Type(intTy(16)));
  EXPECT_EQ(elements.getValues<APInt>()[3].getZExtValue(), 4u);
  // On an attribute that is not a splat, this returns the first element, here 1 of 1, 2, 3, 4.
  // Callers that need one common value must test isSplat first.
  EXPECT_EQ(elements.getSplatValue<int16_t>(), 1);
  EXPECT_EQ(cast<TypedAttr>(attr).getType(), Type(type));
  EXPECT_FALSE(isa<ElementsAttr>(Attribute(IntegerAttr::get(intTy(16), 1))));

  // Value kinds that the element type cannot give are refused.
  EXPECT_TRUE(failed(dense.tryGetValues<APFloat>()));
  EXPECT_TRUE(succeeded(dense.tryGetValues<APInt>()));
  DenseElementsAttr floats = DenseElementsAttr::get(tensor({1}, Float32Type::get(&ctx)), 1.0f);
  EXPECT_TRUE(failed(floats.tryGetValues<int32_t>()));
  EXPECT_TRUE(succeeded(floats.tryGetValues<APFloat>()));
}

TEST_F(DenseTest, IteratorsAreRandomAccess) {
  DenseElementsAttr attr =
      DenseElementsAttr::get(tensor({5}, intTy(32)), ArrayRef<int32_t>({5, 4, 3, 2, 1}));
  auto range = attr.getValues<int32_t>();
  auto it = range.begin();
  EXPECT_EQ(range.end() - it, 5);
  // Moves to index 3, which holds 2. The offset read it[-1] then sees index 2 without moving the
  // iterator, and the decrement goes there for real, so both give 3.
  it += 3;
  EXPECT_EQ(*it, 2);
  EXPECT_EQ(it[-1], 3);
  --it;
  EXPECT_EQ(*it, 3);
  EXPECT_EQ(*(range.begin() + 4), 1);
  // The iterators also have to work with standard containers, whose range constructor walks from
  // begin to end.
  EXPECT_EQ(std::vector<int32_t>(range.begin(), range.end()),
            (std::vector<int32_t>{5, 4, 3, 2, 1}));
}

} // namespace
