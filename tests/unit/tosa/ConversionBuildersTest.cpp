// The builders of the conversion operators: each form through `create`, what
// it stores, and that the operation it makes verifies.

#include "OpTestSupport.h"

#include <gtest/gtest.h>

using namespace ozrel;
using namespace ozrel::tosa;
using namespace tosatest;

namespace {

/// The zero point read, or nothing when it is unknown.
std::optional<int64_t> known(brenvo::FailureOr<int64_t> zp) {
  // A failed read becomes an empty optional, so a test compares it with an expected number as an
  // ordinary mismatch and the failed result is never dereferenced.
  if (failed(zp))
    return std::nullopt;
  return *zp;
}

/// A function whose arguments serve as operands; operations are built before
/// its return.
struct ConversionBuilders : OpFixture {
  // Both members are built from the base fixture's ctx, which exists before any member of this
  // struct is constructed.
  ConversionBuilders() : b(&ctx), loc(UnknownLoc::get(&ctx)) {}

  /// Parses `signature` as the arguments of @f and returns them.
  brenvo::SmallVector<Value, 8> args(const std::string &signature) {
    // Each call replaces the module, so values returned by an earlier call no longer refer to a
    // live function. It has to run before anything is built, because it also places the builder.
    // The signature is pasted in with its names: "%x: tensor<2x3xi8>" gives "func.func @f(%x:
    // tensor<2x3xi8>) {".
    module = parse("func.func @f(" + signature + ") {\n  return\n}\n");
    // The ASSERT macros need a void function, so a parse failure is only recorded here. The empty
    // vector returned below then trips the caller's size assertion before it indexes an argument.
    EXPECT_TRUE(module) << (messages.empty() ? "" : messages.front());
    brenvo::SmallVector<Value, 8> values;
    if (!module)
      return values;
    auto func = cast<func::FuncOp>(&module->getBody()->front());
    Block &body = func.getBody().front();
    // The last operation of the body is the return. Inserting before it keeps the terminator last
    // and lets new operations use the arguments and any constant built earlier.
    b.setInsertionPoint(&body.back());
    // Values come back in signature order, which is what lets the tests address them as v[0], v[1]
    // and so on.
    for (BlockArgument arg : body.getArguments())
      values.push_back(arg);
    return values;
  }

  /// A one-element tosa.const of `type` holding `value`.
  Value zeroPoint(Type elementType, int64_t value) {
    auto type = RankedTensorType::get({1}, elementType);
    // The width comes from an integer type, so this helper cannot build a floating-point zero
    // point.
    unsigned width = cast<IntegerType>(elementType).getWidth();
    // The value goes in as a signed number and is stored in the element's own width, so -5 in i8
    // has the bits 0xFB. How those bits are read back depends on the operation's unsigned flags,
    // not on this constant.
    auto attr = DenseElementsAttr::get(
        cast<ShapedType>(type), brenvo::ArrayRef<APInt>(APInt(width, uint64_t(value), true)));
    return ConstOp::create(b, loc, Type(type), cast<ElementsAttr>(attr)).getOutput();
  }

  /// The message verifying `op` reports, empty when it verifies.
  std::string check(Operation *op) { return verifyMessage(op); }

  Type tensor(brenvo::ArrayRef<int64_t> shape, Type element) {
    return RankedTensorType::get(shape, element);
  }

  // Owns the parsed function and everything built into it. As a member of the derived struct it is
  // destroyed before the base's ctx, which its types and attributes belong to.
  OwningOpRef<ModuleOp> module;
  OpBuilder b;
  Location loc;
};

// Builds the same cast from a single type, a type range, a generic attribute list and a properties
// value, then holds the results to the same expectations.
TEST(ConversionBuilders, Cast) {
  ConversionBuilders f;
  auto v = f.args("%x: tensor<2x3xi8>");
  ASSERT_EQ(v.size(), 1u);
  Type out = f.tensor({2, 3}, f.b.getF32Type());

  CastOp typed = CastOp::create(f.b, f.loc, out, v[0]);
  CastOp ranged = CastOp::create(f.b, f.loc, TypeRange{out}, v[0]);
  // A cast is built here with no attributes at all, so the generic form gets an empty list and the
  // next one an empty properties value.
  CastOp generic = CastOp::create(f.b, f.loc, TypeRange{out}, ValueRange{v[0]},
                                  brenvo::ArrayRef<NamedAttribute>{});
  CastOp withProps =
      CastOp::create(f.b, f.loc, TypeRange{out}, ValueRange{v[0]}, EmptyProperties{});
  for (CastOp op : {typed, ranged, generic, withProps}) {
    ASSERT_TRUE(op);
    EXPECT_EQ(op.getInput(), v[0]);
    EXPECT_EQ(op.getType(), out);
    EXPECT_EQ(f.check(op.getOperation()), "");
  }
}

TEST(ConversionBuilders, Rescale) {
  ConversionBuilders f;
  // The shapes and types fit the flags set below: i32 multipliers go with scale32 being true, and
  // three multipliers and shifts go with per_channel, one for each index of the last dimension of
  // 2x3.
  auto v = f.args("%x: tensor<2x3xi16>, %m: tensor<3xi32>, %s: tensor<3xi8>");
  ASSERT_EQ(v.size(), 3u);
  Type i16 = f.b.getIntegerType(16);
  Type i8 = f.b.getIntegerType(8);
  Type out = f.tensor({2, 3}, i8);
  // Unsigned 16-bit data with the zero point 32768 (bits 0x8000).
  Value izp = f.zeroPoint(i16, -32768);
  Value ozp = f.zeroPoint(i8, -5);
  BoolAttr yes = f.b.getBoolAttr(true);
  BoolAttr no = f.b.getBoolAttr(false);
  auto mode = RoundingModeAttr::get(&f.ctx, RoundingMode::DOUBLE_ROUND);

  // The properties and the named list below carry the same five settings as the typed calls, so
  // one loop can check every form.
  RescaleOp::Properties props;
  props.scale32 = yes;
  props.rounding_mode = mode;
  props.per_channel = yes;
  props.input_unsigned = yes;
  props.output_unsigned = no;
  brenvo::SmallVector<NamedAttribute, 5> named = {
      f.b.getNamedAttr("scale32", yes), f.b.getNamedAttr("rounding_mode", mode),
      f.b.getNamedAttr("per_channel", yes), f.b.getNamedAttr("input_unsigned", yes),
      f.b.getNamedAttr("output_unsigned", no)};
  // The generic forms match operands by position alone: input, multiplier, shift, input zero
  // point, output zero point.
  brenvo::SmallVector<Value, 5> operands = {v[0], v[1], v[2], izp, ozp};

  // The typed forms vary in two ways, a single result type or a range, and attributes or plain
  // values for the settings. The last two entries go through the generic operand list.
  RescaleOp ops[] = {
      RescaleOp::create(f.b, f.loc, out, v[0], v[1], v[2], izp, ozp, yes, mode, yes, yes, no),
      RescaleOp::create(f.b, f.loc, TypeRange{out}, v[0], v[1], v[2], izp, ozp, yes, mode, yes, yes,
                        no),
      RescaleOp::create(f.b, f.loc, out, v[0], v[1], v[2], izp, ozp, true,
                        RoundingMode::DOUBLE_ROUND, true, true, false),
      RescaleOp::create(f.b, f.loc, TypeRange{out}, v[0], v[1], v[2], izp, ozp, true,
                        RoundingMode::DOUBLE_ROUND, true, true, false),
      RescaleOp::create(f.b, f.loc, TypeRange{out}, operands, named),
      RescaleOp::create(f.b, f.loc, TypeRange{out}, operands, props),
  };
  // The operation classes are light handles, so copying one in the loop still refers to the
  // operation in the module.
  for (RescaleOp op : ops) {
    ASSERT_TRUE(op);
    EXPECT_EQ(op.getType(), out);
    EXPECT_EQ(op.getInputZp(), izp);
    EXPECT_EQ(op.getOutputZp(), ozp);
    EXPECT_TRUE(op.getScale32());
    EXPECT_EQ(op.getRoundingMode(), RoundingMode::DOUBLE_ROUND);
    EXPECT_TRUE(op.getPerChannel());
    EXPECT_TRUE(op.getInputUnsigned());
    EXPECT_FALSE(op.getOutputUnsigned());
    // The unsigned flag zero-extends the input's zero point; the output's is
    // sign-extended.
    EXPECT_EQ(known(op.getInputZeroPoint()), std::optional<int64_t>(32768));
    EXPECT_EQ(known(op.getOutputZeroPoint()), std::optional<int64_t>(-5));
    EXPECT_EQ(f.check(op.getOperation()), "");
  }

  // The setters store attributes the verifier then reads.
  RescaleOp op = ops[0];
  // The handle shares its operation with ops[0], so each setter changes that operation and the
  // changes add up. With the flag off, the unchanged bits 0x8000 read as -32768, and the verifier
  // then accepts only 0.
  op.setInputUnsigned(false);
  EXPECT_EQ(known(op.getInputZeroPoint()), std::optional<int64_t>(-32768));
  EXPECT_EQ(f.check(op.getOperation()), "'tosa.rescale' op expect input_zp of 0, got -32768");
  // Each setting is put back before the next is broken, so every message below comes from one
  // violated rule.
  op.setInputUnsigned(true);
  op.setScale32(false);
  EXPECT_EQ(f.check(op.getOperation()),
            "'tosa.rescale' op expect i16 element type for multiplier for scale32=false, got i32");
  op.setScale32(true);
  // Without per_channel a single multiplier is expected, but %m still has three.
  op.setPerChannel(false);
  EXPECT_EQ(f.check(op.getOperation()),
            "'tosa.rescale' op expect shape of { 1 } for multiplier input, got { 3 }");
  op.setPerChannel(true);
  op.setRoundingMode(RoundingMode::SINGLE_ROUND);
  EXPECT_EQ(op.getRoundingModeAttr(), RoundingModeAttr::get(&f.ctx, RoundingMode::SINGLE_ROUND));
  // Zero points of a non-constant operand are unknown.
  RescaleOp open = RescaleOp::create(f.b, f.loc, out, v[0], v[1], v[2], v[0], v[0], true,
                                     RoundingMode::SINGLE_ROUND, true, false, false);
  // The zero-point operands are a function argument here, so there is no constant to read. This
  // operation is only queried, not verified: its 2x3 operand would not do as a one-element zero
  // point.
  EXPECT_TRUE(failed(open.getInputZeroPoint()));
  // The zero-point rules by hand: an 8-bit zero-point operand takes any
  // value; an unsigned 16-bit one only 0 and 32768.
  f.messages.clear();
  // The value is passed in directly, so 40000 is accepted although no i8 could hold it. The output
  // operand's 8-bit width settles the answer.
  EXPECT_TRUE(succeeded(op.verifyOutputZeroPoint(40000)));
  EXPECT_TRUE(succeeded(op.verifyInputZeroPoint(32768)));
  // By now input_unsigned is true again, which is why 32768 passed above and 1 fails.
  EXPECT_TRUE(failed(op.verifyInputZeroPoint(1)));
  // The exact comparison also shows that the two accepted values reported nothing.
  EXPECT_EQ(f.take(), (std::vector<std::string>{"'tosa.rescale' op expect input_zp of 0 or 32768 "
                                                "for unsigned int16 input, got 1"}));
}

// Parsed properties are read key by key in declaration order; what was read
// before a failure stays.
TEST(ConversionBuilders, RescaleParsedProperties) {
  ConversionBuilders f;
  auto emit = [&] { return emitError(f.loc); };
  RescaleOp::Properties props;
  Attribute missing = parseAttribute(
      "{scale32 = true, rounding_mode = #tosa.rounding_mode<SINGLE_ROUND>, input_unsigned = false, "
      "output_unsigned = false}",
      &f.ctx);
  // scale32 and rounding_mode are read before the missing per_channel stops the parse, which is
  // why the first two are set below and the third is still null.
  EXPECT_TRUE(failed(RescaleOp::setPropertiesFromParsedAttr(props, missing, emit)));
  EXPECT_EQ(f.take(),
            std::vector<std::string>{
                "expected key entry for per_channel in DictionaryAttr to set Properties."});
  EXPECT_EQ(props.scale32, f.b.getBoolAttr(true));
  EXPECT_EQ(props.rounding_mode, RoundingModeAttr::get(&f.ctx, RoundingMode::SINGLE_ROUND));
  EXPECT_FALSE(props.per_channel);

  RescaleOp::Properties full;
  // All five known keys are present, so only the extra zz can cause the failure.
  Attribute extra = parseAttribute(
      "{scale32 = true, rounding_mode = #tosa.rounding_mode<SINGLE_ROUND>, per_channel = false, "
      "input_unsigned = false, output_unsigned = false, zz = 1 : i32}",
      &f.ctx);
  EXPECT_TRUE(failed(RescaleOp::setPropertiesFromParsedAttr(full, extra, emit)));
  EXPECT_EQ(f.take(),
            std::vector<std::string>{"unknown key 'zz' when parsing properties dictionary"});
}

TEST(ConversionBuilders, ApplyScale) {
  ConversionBuilders f;
  auto v = f.args("%v: vector<2x8xi32>, %s: vector<2x8xi8>, %x: i32, %sh: i8");
  ASSERT_EQ(v.size(), 4u);
  Type out = v[0].getType();
  auto mode = RoundingModeAttr::get(&f.ctx, RoundingMode::INEXACT_ROUND);
  ApplyScaleOp::Properties props;
  props.rounding_mode = mode;
  // The same vector serves as value and multiplier, and the i8 vector of equal shape is the shift.
  brenvo::SmallVector<Value, 3> operands = {v[0], v[0], v[1]};

  ApplyScaleOp ops[] = {
      ApplyScaleOp::create(f.b, f.loc, out, v[0], v[0], v[1], mode),
      ApplyScaleOp::create(f.b, f.loc, TypeRange{out}, v[0], v[0], v[1], mode),
      ApplyScaleOp::create(f.b, f.loc, out, v[0], v[0], v[1], RoundingMode::INEXACT_ROUND),
      ApplyScaleOp::create(f.b, f.loc, TypeRange{out}, v[0], v[0], v[1],
                           RoundingMode::INEXACT_ROUND),
      ApplyScaleOp::create(
          f.b, f.loc, TypeRange{out}, operands,
          brenvo::ArrayRef<NamedAttribute>{f.b.getNamedAttr("rounding_mode", mode)}),
      ApplyScaleOp::create(f.b, f.loc, TypeRange{out}, operands, props),
  };
  for (ApplyScaleOp op : ops) {
    ASSERT_TRUE(op);
    EXPECT_EQ(op.getOutput().getType(), out);
    EXPECT_EQ(op.getShift(), v[1]);
    EXPECT_EQ(op.getRoundingMode(), RoundingMode::INEXACT_ROUND);
    EXPECT_EQ(f.check(op.getOperation()), "");
    // Unrolling follows the vector result.
    std::optional<brenvo::SmallVector<int64_t, 4>> unroll = op.getShapeForUnroll();
    // The optional must hold a shape before the next line dereferences it.
    ASSERT_TRUE(unroll.has_value());
    EXPECT_EQ(std::vector<int64_t>(unroll->begin(), unroll->end()), (std::vector<int64_t>{2, 8}));
  }
  // The setter runs after the loop because the loop expects INEXACT_ROUND of every entry.
  ops[0].setRoundingMode(RoundingMode::SINGLE_ROUND);
  EXPECT_EQ(ops[0].getRoundingMode(), RoundingMode::SINGLE_ROUND);

  // A scalar or tensor result has no unroll shape.
  ApplyScaleOp scalar = ApplyScaleOp::create(f.b, f.loc, v[2].getType(), v[2], v[2], v[3],
                                             RoundingMode::SINGLE_ROUND);
  EXPECT_EQ(f.check(scalar.getOperation()), "");
  EXPECT_FALSE(scalar.getShapeForUnroll().has_value());
  Type tensor = RankedTensorType::get({2, 8}, f.b.getIntegerType(32));
  // The 2x8 shape equals the vector's, so the missing unroll shape is due to the tensor type and
  // not the dimensions. Only that query is made; the operation is not verified.
  ApplyScaleOp onTensor =
      ApplyScaleOp::create(f.b, f.loc, tensor, v[2], v[2], v[3], RoundingMode::SINGLE_ROUND);
  EXPECT_FALSE(onTensor.getShapeForUnroll().has_value());
}

TEST(ConversionBuilders, BlockScaled) {
  ConversionBuilders f;
  // The scale's last dimension follows from the block size: 64 elements in blocks of 32 give 2
  // scales per row, hence 4x2.
  auto v = f.args("%x: tensor<4x64xf32>, %d: tensor<4x64xf8E4M3FN>, %s: tensor<4x2xf8E8M0FNU>");
  ASSERT_EQ(v.size(), 3u);
  Type data = v[1].getType();
  Type scale = v[2].getType();
  Type full = v[0].getType();
  auto size = BlockSizeAttr::get(&f.ctx, BlockSize::BLOCK_SIZE_32);
  // Both operations name this attribute block_size, so the one list serves the generic forms of
  // each.
  brenvo::SmallVector<NamedAttribute, 1> named = {f.b.getNamedAttr("block_size", size)};

  CastToBlockScaledOp::Properties toProps;
  toProps.block_size = size;
  // This operation has two results, so the type order matters in every form: data first, then
  // scale.
  CastToBlockScaledOp tos[] = {
      CastToBlockScaledOp::create(f.b, f.loc, data, scale, v[0], size),
      CastToBlockScaledOp::create(f.b, f.loc, data, scale, v[0], BlockSize::BLOCK_SIZE_32),
      CastToBlockScaledOp::create(f.b, f.loc, TypeRange{data, scale}, v[0], size),
      CastToBlockScaledOp::create(f.b, f.loc, TypeRange{data, scale}, v[0],
                                  BlockSize::BLOCK_SIZE_32),
      CastToBlockScaledOp::create(f.b, f.loc, TypeRange{data, scale}, ValueRange{v[0]}, named),
      CastToBlockScaledOp::create(f.b, f.loc, TypeRange{data, scale}, ValueRange{v[0]}, toProps),
  };
  for (CastToBlockScaledOp op : tos) {
    ASSERT_TRUE(op);
    EXPECT_EQ(op.getOutputData().getType(), data);
    EXPECT_EQ(op.getOutputScale().getType(), scale);
    EXPECT_EQ(op.getBlockSize(), BlockSize::BLOCK_SIZE_32);
    EXPECT_EQ(f.check(op.getOperation()), "");
  }
  // Changed only after the loop has checked the first entry with its original block size. The
  // setter stores the new size without complaint, and the verifier is what rejects it.
  tos[0].setBlockSize(BlockSize::BLOCK_SIZE_1);
  EXPECT_EQ(f.check(tos[0].getOperation()),
            "'tosa.cast_to_block_scaled' op expect block size to be 32, got 1");

  CastFromBlockScaledOp::Properties fromProps;
  fromProps.block_size = size;
  // The reverse direction takes data and scale as two operands and gives one full-precision
  // result, so the generic forms list v[1] before v[2].
  CastFromBlockScaledOp froms[] = {
      CastFromBlockScaledOp::create(f.b, f.loc, full, v[1], v[2], size),
      CastFromBlockScaledOp::create(f.b, f.loc, full, v[1], v[2], BlockSize::BLOCK_SIZE_32),
      CastFromBlockScaledOp::create(f.b, f.loc, TypeRange{full}, v[1], v[2], size),
      CastFromBlockScaledOp::create(f.b, f.loc, TypeRange{full}, v[1], v[2],
                                    BlockSize::BLOCK_SIZE_32),
      CastFromBlockScaledOp::create(f.b, f.loc, TypeRange{full}, ValueRange{v[1], v[2]}, named),
      CastFromBlockScaledOp::create(f.b, f.loc, TypeRange{full}, ValueRange{v[1], v[2]}, fromProps),
  };
  for (CastFromBlockScaledOp op : froms) {
    ASSERT_TRUE(op);
    EXPECT_EQ(op.getType(), full);
    EXPECT_EQ(op.getInputScale(), v[2]);
    EXPECT_EQ(op.getBlockSize(), BlockSize::BLOCK_SIZE_32);
    EXPECT_EQ(f.check(op.getOperation()), "");
  }
}

} // namespace
