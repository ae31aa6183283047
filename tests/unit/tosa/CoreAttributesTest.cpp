// Uniquing, accessors and the text of the dialect's attributes and types.

#include "tosa/TosaDialect.h"

#include "brenvo/raw_ostream.h"
#include "ozrel/IR/BuiltinAttributes.h"
#include "ozrel/IR/BuiltinTypes.h"
#include "ozrel/IR/Diagnostics.h"
#include "ozrel/IR/OZRELContext.h"
#include "ozrel/Parser/Parser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace ozrel;
using namespace ozrel::tosa;

namespace {

// Each test runs in a fresh fixture, so no attribute, type or message carries over from one test
// to another. The constructor loads the dialect and turns diagnostics into strings in errors,
// which tests then expect to be empty or to hold one exact message.
class CoreAttributes : public ::testing::Test {
protected:
  CoreAttributes() {
    // Must come before a test calls get, since loading the dialect registers its attribute and
    // type classes with the context.
    ctx.getOrLoadDialect<TosaDialect>();
    // Parse errors of the round trips below would otherwise go to stderr.
    handler = ctx.getDiagEngine().registerHandler([this](Diagnostic &diag) {
      // The text is copied out because diag is lent only for the duration of the call. Returning
      // success marks the diagnostic as handled.
      errors.push_back(diag.str());
      return success();
    });
  }
  // The handler captures this and writes to errors, so it is removed before the members go away.
  // ctx is declared first and therefore destroyed last.
  ~CoreAttributes() override { ctx.getDiagEngine().eraseHandler(handler); }

  // Takes the handle by value, so the same helper serves concrete classes, plain Attribute and
  // Type.
  template <typename T>
  static std::string text(T value) {
    std::string out;
    brenvo::raw_string_ostream os(out);
    value.print(os);
    // Pushes anything still buffered into out before it is returned.
    os.flush();
    return out;
  }

  OZRELContext ctx;
  // The id from registerHandler, kept because eraseHandler needs it.
  uint64_t handler = 0;
  // Messages in order of emission, so errors[0] is the first one.
  std::vector<std::string> errors;
};

// Equal class and equal parameters must give equal handles. The order of the parameters counts:
// (-128, 5) and (5, -128) are different attributes.
TEST_F(CoreAttributes, QuantizationAttributesAreUniquedByClassAndValues) {
  auto unary = UnaryOpQuantizationAttr::get(&ctx, -128, 5);
  EXPECT_EQ(unary, UnaryOpQuantizationAttr::get(&ctx, -128, 5));
  EXPECT_NE(unary, UnaryOpQuantizationAttr::get(&ctx, 5, -128));
  EXPECT_EQ(unary.getInputZp(), -128);
  EXPECT_EQ(unary.getOutputZp(), 5);
  // Same numbers, different classes.
  Attribute conv = ConvOpQuantizationAttr::get(&ctx, -128, 5);
  EXPECT_NE(Attribute(unary), conv);
  EXPECT_FALSE(isa<UnaryOpQuantizationAttr>(conv));
  // The two extremes of int64_t show that parameters are kept at full width and with their sign.
  auto matmul = MatMulOpQuantizationAttr::get(&ctx, INT64_MIN, INT64_MAX);
  EXPECT_EQ(matmul.getAZp(), INT64_MIN);
  EXPECT_EQ(matmul.getBZp(), INT64_MAX);
  EXPECT_EQ(PadOpQuantizationAttr::get(&ctx, 7).getInputZp(), 7);
  // The second parameter, 5, reads as the weight zero point here, while in the unary attribute the
  // same position is the output zero point.
  EXPECT_EQ(cast<ConvOpQuantizationAttr>(conv).getWeightZp(), 5);
}

TEST_F(CoreAttributes, QuantizationAttributesPrintEveryParameter) {
  EXPECT_EQ(text(UnaryOpQuantizationAttr::get(&ctx, -128, 5)),
            "#tosa.unary_quant<input_zp = -128, output_zp = 5>");
  // Zero values are printed too, so no parameter is dropped for holding a default-looking value.
  EXPECT_EQ(text(ConvOpQuantizationAttr::get(&ctx, 0, 0)),
            "#tosa.conv_quant<input_zp = 0, weight_zp = 0>");
  EXPECT_EQ(text(MatMulOpQuantizationAttr::get(&ctx, INT64_MIN, 2)),
            "#tosa.matmul_quant<a_zp = -9223372036854775808, b_zp = 2>");
  EXPECT_EQ(text(PadOpQuantizationAttr::get(&ctx, 7)), "#tosa.pad_quant<input_zp = 7>");
}

// An enumeration attribute is identified by its class together with its number, and the number is
// not checked against the named cases.
TEST_F(CoreAttributes, EnumerationAttributesAreUniquedPerClass) {
  auto propagate = NanPropagationModeAttr::get(&ctx, NanPropagationMode::PROPAGATE);
  EXPECT_EQ(propagate, NanPropagationModeAttr::get(&ctx, NanPropagationMode::PROPAGATE));
  EXPECT_NE(propagate, NanPropagationModeAttr::get(&ctx, NanPropagationMode::IGNORE));
  // Both hold 1, yet they are different attributes.
  Attribute nearest = ResizeModeAttr::get(&ctx, ResizeMode::NEAREST_NEIGHBOR);
  EXPECT_NE(Attribute(propagate), nearest);
  EXPECT_EQ(propagate.getValue(), NanPropagationMode::PROPAGATE);
  // A value that is no case is stored as given and prints nothing inside.
  auto odd = ProfileAttr::get(&ctx, static_cast<Profile>(7));
  EXPECT_EQ(static_cast<uint32_t>(odd.getValue()), 7u);
  EXPECT_EQ(text(odd), "#tosa.prof<>");
  EXPECT_EQ(text(LevelAttr::get(&ctx, static_cast<Level>(9))), "#tosa.level<>");
}

// Table-driven round trip. Each literal is both the expected output of printing and the input of
// the parser, so the two directions are held to the same spelling.
TEST_F(CoreAttributes, EveryEnumerationValuePrintsAndParsesBack) {
  struct Case {
    // Held as the base class so that one array can mix all the enumeration attributes.
    Attribute attr;
    const char *printed;
  };
  // Spellings that are not bare identifiers, such as 8k or 1.0, appear in quotes; the others are
  // written bare.
  const Case cases[] = {
      {ProfileAttr::get(&ctx, Profile::none), "#tosa.prof<none>"},
      {ProfileAttr::get(&ctx, Profile::pro_int), "#tosa.prof<pro_int>"},
      {ProfileAttr::get(&ctx, Profile::pro_fp), "#tosa.prof<pro_fp>"},
      {ExtensionAttr::get(&ctx, Extension::none), "#tosa.ext<none>"},
      {ExtensionAttr::get(&ctx, Extension::int16), "#tosa.ext<int16>"},
      {ExtensionAttr::get(&ctx, Extension::mxfp_conv), "#tosa.ext<mxfp_conv>"},
      {ExtensionAttr::get(&ctx, Extension::shape), "#tosa.ext<shape>"},
      {LevelAttr::get(&ctx, Level::none), "#tosa.level<none>"},
      {LevelAttr::get(&ctx, Level::eightK), "#tosa.level<\"8k\">"},
      {SpecificationVersionAttr::get(&ctx, SpecificationVersion::V_1_0),
       "#tosa.specification_version<\"1.0\">"},
      {SpecificationVersionAttr::get(&ctx, SpecificationVersion::V_1_1_DRAFT),
       "#tosa.specification_version<\"1.1.draft\">"},
      {ResizeModeAttr::get(&ctx, ResizeMode::NEAREST_NEIGHBOR),
       "#tosa.resize_mode<NEAREST_NEIGHBOR>"},
      {ResizeModeAttr::get(&ctx, ResizeMode::BILINEAR), "#tosa.resize_mode<BILINEAR>"},
      {NanPropagationModeAttr::get(&ctx, NanPropagationMode::PROPAGATE),
       "#tosa.nan_mode<PROPAGATE>"},
      {NanPropagationModeAttr::get(&ctx, NanPropagationMode::IGNORE), "#tosa.nan_mode<IGNORE>"},
      {RoundingModeAttr::get(&ctx, RoundingMode::SINGLE_ROUND),
       "#tosa.rounding_mode<SINGLE_ROUND>"},
      {RoundingModeAttr::get(&ctx, RoundingMode::INEXACT_ROUND),
       "#tosa.rounding_mode<INEXACT_ROUND>"},
      {RoundingModeAttr::get(&ctx, RoundingMode::DOUBLE_ROUND),
       "#tosa.rounding_mode<DOUBLE_ROUND>"},
      {BlockSizeAttr::get(&ctx, BlockSize::BLOCK_SIZE_1), "#tosa.block_size<BLOCK_SIZE_1>"},
      {BlockSizeAttr::get(&ctx, BlockSize::BLOCK_SIZE_32), "#tosa.block_size<BLOCK_SIZE_32>"},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(text(c.attr), c.printed);
    // Uniquing makes this comparison strict: the parsed handle equals c.attr only if class and
    // value both match. A failed parse gives a null attribute and so fails here too.
    EXPECT_EQ(parseAttribute(c.printed, &ctx), c.attr) << c.printed;
  }
  // Every extension, not only the sampled ones.
  for (uint32_t v = 0; v <= 15; ++v) {
    // Covers values 0 to 15. A value without a name would print nothing between the brackets, so
    // parsing back also shows that each of the sixteen has a name.
    Attribute ext = ExtensionAttr::get(&ctx, static_cast<Extension>(v));
    EXPECT_EQ(parseAttribute(text(ext), &ctx), ext) << text(ext);
  }
  EXPECT_TRUE(errors.empty());
}

// Identity covers version, level and both lists. The lists behave as sequences, not sets:
// [pro_int, pro_fp] differs from [pro_fp, pro_int], and a repeated entry stays repeated.
TEST_F(CoreAttributes, TargetEnvKeepsListsAsGiven) {
  const Profile intFp[] = {Profile::pro_int, Profile::pro_fp};
  const Profile fpInt[] = {Profile::pro_fp, Profile::pro_int};
  const Profile twice[] = {Profile::pro_int, Profile::pro_int};
  const Extension exts[] = {Extension::int16, Extension::shape};
  auto env = TargetEnvAttr::get(&ctx, SpecificationVersion::V_1_0, Level::eightK, intFp, {});
  EXPECT_EQ(env, TargetEnvAttr::get(&ctx, SpecificationVersion::V_1_0, Level::eightK, intFp, {}));
  EXPECT_NE(env, TargetEnvAttr::get(&ctx, SpecificationVersion::V_1_0, Level::eightK, fpInt, {}));
  EXPECT_NE(env,
            TargetEnvAttr::get(&ctx, SpecificationVersion::V_1_1_DRAFT, Level::eightK, intFp, {}));
  EXPECT_NE(env, TargetEnvAttr::get(&ctx, SpecificationVersion::V_1_0, Level::none, intFp, {}));
  // An empty extension list is part of the identity as well, so adding extensions gives another
  // attribute.
  EXPECT_NE(env, TargetEnvAttr::get(&ctx, SpecificationVersion::V_1_0, Level::eightK, intFp, exts));

  auto repeated =
      TargetEnvAttr::get(&ctx, SpecificationVersion::V_1_1_DRAFT, Level::none, twice, exts);
  EXPECT_EQ(repeated.getSpecificationVersion(), SpecificationVersion::V_1_1_DRAFT);
  EXPECT_EQ(repeated.getLevel(), Level::none);
  // Compared through vec() with the full source array, which would expose a list that had been
  // sorted or had lost its duplicate.
  EXPECT_EQ(repeated.getProfiles().vec(), std::vector<Profile>(std::begin(twice), std::end(twice)));
  EXPECT_EQ(repeated.getExtensions().vec(),
            std::vector<Extension>(std::begin(exts), std::end(exts)));

  // The lists are copies: changing the caller's array changes nothing.
  Profile mutableList[] = {Profile::pro_fp};
  auto copied = TargetEnvAttr::get(&ctx, SpecificationVersion::V_1_0, Level::none, mutableList, {});
  mutableList[0] = Profile::none;
  EXPECT_EQ(copied.getProfiles()[0], Profile::pro_fp);
}

TEST_F(CoreAttributes, TargetEnvText) {
  const Profile intFp[] = {Profile::pro_int, Profile::pro_fp};
  auto defaults = TargetEnvAttr::get(&ctx, SpecificationVersion::V_1_0, Level::eightK, intFp, {});
  // The version and the level "8k" are quoted, list elements are bare, and an empty list still
  // prints its field and brackets.
  const char *defaultText = "#tosa.target_env<specification_version = \"1.0\", level = \"8k\", "
                            "profiles = [pro_int, pro_fp], extensions = []>";
  EXPECT_EQ(text(defaults), defaultText);
  EXPECT_EQ(parseAttribute(defaultText, &ctx), defaults);

  // Here none is an ordinary list element and is printed, unlike an empty list, which prints as
  // [].
  const Extension exts[] = {Extension::none, Extension::controlflow, Extension::mxfp};
  auto other = TargetEnvAttr::get(&ctx, SpecificationVersion::V_1_1_DRAFT, Level::none, {}, exts);
  EXPECT_EQ(text(other), "#tosa.target_env<specification_version = \"1.1.draft\", level = none, "
                         "profiles = [], extensions = [none, controlflow, mxfp]>");
  EXPECT_EQ(parseAttribute(text(other), &ctx), other);

  // Values outside the enumerations: quotes stay for the scalars, separators for the lists.
  const Profile odd[] = {Profile::pro_int, static_cast<Profile>(9)};
  // The number 5 names neither a version nor a level, and 9 names no profile, so all three lack a
  // spelling. The result is only printed, not parsed back.
  auto strange = TargetEnvAttr::get(&ctx, static_cast<SpecificationVersion>(5),
                                    static_cast<Level>(5), odd, {});
  EXPECT_EQ(text(strange), "#tosa.target_env<specification_version = \"\", level = \"\", "
                           "profiles = [pro_int, ], extensions = []>");
  EXPECT_TRUE(errors.empty());
}

TEST_F(CoreAttributes, ShapeAndMxint8Types) {
  shapeType three = shapeType::get(&ctx, 3);
  EXPECT_EQ(three, shapeType::get(&ctx, 3));
  // Rank 0 is valid and is a type of its own, distinct from rank 3.
  EXPECT_NE(Type(three), Type(shapeType::get(&ctx, 0)));
  EXPECT_EQ(three.getRank(), 3);
  EXPECT_TRUE(isa_tosa_shape_type(three));
  // A one-dimensional tensor with three i32 elements is not a shape type, although it could hold
  // the same numbers.
  EXPECT_FALSE(isa_tosa_shape_type(RankedTensorType::get({3}, IntegerType::get(&ctx, 32))));
  // The shape type does not implement ShapedType, so generic code that handles ShapedType values
  // will not pick it up.
  EXPECT_FALSE(isa<ShapedType>(Type(three)));
  EXPECT_EQ(text(three), "!tosa.shape<3>");
  EXPECT_EQ(text(shapeType::get(&ctx, 0)), "!tosa.shape<0>");
  // 2147483647 is INT32_MAX, the largest rank an int32_t can hold, and the parser has to accept
  // it.
  EXPECT_EQ(parseType("!tosa.shape<2147483647>", &ctx), Type(shapeType::get(&ctx, INT32_MAX)));

  // getChecked refuses a negative rank with the message, and makes nothing.
  std::string message;
  // Supplies the error that getChecked fills in when the parameters are rejected.
  auto emit = [&] { return emitError(UnknownLoc::get(&ctx)); };
  EXPECT_FALSE(shapeType::getChecked(emit, &ctx, -1));
  // Stops the test if there is no message, since the next line indexes errors.
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], "invalid rank (must be >= 0): -1");

  mxint8Type mx = mxint8Type::get(&ctx);
  EXPECT_EQ(mx, mxint8Type::get(&ctx));
  EXPECT_EQ(parseType("!tosa.mxint8", &ctx), Type(mx));
  EXPECT_EQ(getBitWidth(mx), 8u);
  EXPECT_EQ(getBitWidth(Float16Type::get(&ctx)), 16u);
  // The width is reported in bits and not rounded up to a byte: i4 gives 4.
  EXPECT_EQ(getBitWidth(IntegerType::get(&ctx, 4)), 4u);
}

TEST_F(CoreAttributes, Mxint8StoresLikeSignlessI8) {
  mxint8Type mx = mxint8Type::get(&ctx);
  // cast requires the type to implement the interface, which is what lets mxint8 be an element of
  // dense constants.
  auto element = cast<DenseElementType>(Type(mx));
  EXPECT_EQ(element.getDenseElementBitSize(), 8u);
  IntegerType i8 = IntegerType::get(&ctx, 8);
  auto i8Element = cast<DenseElementType>(Type(i8));
  // The values sit around the sign change: as signed bytes, 127 stays 127, 128 becomes -128 and
  // 255 becomes -1. The builtin i8 conversion serves as the reference.
  for (int byte : {0, 1, 127, 128, 255}) {
    const char raw[] = {static_cast<char>(byte)};
    EXPECT_EQ(element.convertToAttribute(raw), i8Element.convertToAttribute(raw)) << byte;
  }
  // Shared by the successful conversion and the failing ones below, so its size shows whether a
  // failure appended anything.
  brenvo::SmallVector<char, 4> bytes;
  EXPECT_TRUE(succeeded(element.convertFromAttribute(IntegerAttr::get(i8, -3), bytes)));
  ASSERT_EQ(bytes.size(), 1u);
  // Read through signed char because plain char may be unsigned, in which case the stored byte
  // 0xFD would compare as 253 instead of -3.
  EXPECT_EQ(static_cast<signed char>(bytes[0]), -3);
  // Any other attribute fails and appends nothing: other widths, signed i8, floats.
  for (Attribute other :
       {Attribute(IntegerAttr::get(IntegerType::get(&ctx, 16), 1)),
        Attribute(IntegerAttr::get(IntegerType::get(&ctx, 8, IntegerType::Signed), 1)),
        Attribute(FloatAttr::get(Float32Type::get(&ctx), 1.0)), Attribute(UnitAttr::get(&ctx))}) {
    EXPECT_TRUE(failed(element.convertFromAttribute(other, bytes)));
  }
  EXPECT_EQ(bytes.size(), 1u);

  // A dense constant of mxint8 holds one byte per element, read back like i8.
  Attribute dense = parseAttribute("dense<[1, -1, 127]> : tensor<3x!tosa.mxint8>", &ctx);
  ASSERT_TRUE(dense) << (errors.empty() ? "" : errors[0]);
  auto elements = cast<DenseElementsAttr>(dense);
  // Three elements of 8 bits take 3 bytes. The values differ, so the constant is not a splat
  // stored as a single element.
  EXPECT_EQ(elements.getRawData().size(), 3u);
  EXPECT_EQ(text(dense), "dense<[1, -1, 127]> : tensor<3x!tosa.mxint8>");
}

} // namespace
