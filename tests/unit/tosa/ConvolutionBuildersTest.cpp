// The convolutions built through every builder form: zero points and result
// types from operand types, attribute forms, generic forms; shape inference
// where the text cannot reach it; and why the pad fold refuses.

#include "OpTestSupport.h"

#include "ozrel/IR/ImplicitLocOpBuilder.h"
#include "ozrel/Rewrite/FrozenRewritePatternSet.h"
#include "ozrel/Rewrite/GreedyPatternRewriteDriver.h"
#include "ozrel/Rewrite/PatternMatch.h"
#include "tosa/ZeroPoint.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace ozrel;
using namespace ozrel::tosa;
using namespace tosatest;

namespace {

/// A function whose arguments have the given types, with a builder in front
/// of its return.
struct ConvFixture : OpFixture {
  // The context belongs to the OpFixture base, which is constructed before these members and
  // destroyed after them, so the builder and the location can be made from it here.
  ConvFixture() : b(&ctx), loc(UnknownLoc::get(&ctx)) {}

  /// The arguments of a new function of `types` (written as in the IR); one
  /// call per fixture. With `returned` the function returns that argument
  /// until keep() hands it another value of its type.
  std::vector<Value> args(const std::vector<std::string> &types, int returned = -1) {
    // For types {A, B} and returned = 1 the text becomes "func.func @f(%a0: A, %a1: B) -> B", with
    // the body "return %a1 : B". With returned = -1 both the result type and the return operand
    // are left out.
    std::string text = "func.func @f(";
    for (size_t i = 0; i < types.size(); ++i)
      text += (i ? ", %a" : "%a") + std::to_string(i) + ": " + types[i];
    text += ")";
    if (returned >= 0)
      text += " -> " + types[returned];
    text += " {\n  return";
    if (returned >= 0)
      text += " %a" + std::to_string(returned) + " : " + types[returned];
    text += "\n}\n";
    module = parse(text);
    EXPECT_TRUE(module) << text;
    Block &body = module->getBody()->front().getRegion(0).front();
    // The last operation of the body is the return. Inserting in front of it keeps the terminator
    // last, and lets a value built later become its operand in keep().
    b.setInsertionPoint(&body.back());
    std::vector<Value> values;
    for (BlockArgument arg : body.getArguments())
      values.push_back(arg);
    return values;
  }

  /// Makes the function return `value`, so rewriting cannot drop it as dead.
  void keep(Value value) {
    Operation &terminator = module->getBody()->front().getRegion(0).front().back();
    // This holds only if args() was given a `returned` index; otherwise the return has no operand
    // to replace.
    ASSERT_EQ(terminator.getNumOperands(), 1u);
    // Only the operand changes, not the function's signature, so `value` must have the type of the
    // argument returned until now. The pad fold tests get this by building their convolutions with
    // exactly that argument's type.
    terminator.setOperand(0, value);
  }

  /// A type written as in the IR.
  Type type(const std::string &text) { return parseType(text, &ctx); }

  DenseI64ArrayAttr array(ArrayRef<int64_t> values) { return b.getDenseI64ArrayAttr(values); }

  // Declared in the derived fixture, the module is destroyed before the base's context, in which
  // its types and attributes live.
  OwningOpRef<ModuleOp> module;
  OpBuilder b;
  Location loc;
};

/// The element type and the value of a zero-point operand made by a builder.
void expectZeroPoint(Value zp, Type element, int64_t value) {
  // A block argument has no defining operation, so this cast also fails for a zero point that was
  // passed in rather than made by a builder.
  auto constOp = zp.getDefiningOp<ConstOp>();
  ASSERT_TRUE(constOp);
  EXPECT_EQ(zp.getType(), RankedTensorType::get({1}, element));
  // Reading can fail, hence the assertion before the dereference. With sign extension an 8-bit
  // pattern of 128 comes back as -128, so callers must expect the signed value even for unsigned
  // storage.
  brenvo::FailureOr<int64_t> read = getZeroPoint(zp, /*signExtend=*/true);
  ASSERT_TRUE(succeeded(read));
  EXPECT_EQ(*read, value);
}

// The builder from types: zero points from the operands' quantization, and an
// accumulator result element for quantized data.
TEST(ConvolutionBuilders, QuantInfoBuilderOfConv2D) {
  // The first three strings are element types put into fixed shapes, while `result` is a whole
  // tensor type. The expected zero points are sign-extended values, as expectZeroPoint() reads
  // them.
  struct Case {
    const char *input;
    const char *weight;
    const char *bias;
    const char *accType;
    const char *result;
    const char *inputZpElement;
    const char *weightZpElement;
    int64_t inputZp;
    int64_t weightZp;
  };
  const Case cases[] = {
      {"f32", "f32", "f32", "f32", "tensor<1x2x2x3xf32>", "f32", "f32", 0, 0},
      {"!quant.uniform<i8:f32, 0.5:-3>", "!quant.uniform<i8:f32, 0.25:5>", "i32", "i32",
       "tensor<1x2x2x3xi32>", "i8", "i8", -3, 5},
      {"!quant.uniform<i16:f32, 0.5>", "!quant.uniform<i8:f32, 0.25>", "i48", "i48",
       "tensor<1x2x2x3xi48>", "i16", "i8", 0, 0},
      // A per-axis weight gives its first zero point.
      {"!quant.uniform<i8:f32, 0.5:7>", "!quant.uniform<i8:f32:0, {0.5:4, 0.25:6, 1.0:8}>", "i32",
       "i32", "tensor<1x2x2x3xi32>", "i8", "i8", 7, 4},
      // An unsigned storage type keeps its unsigned integer type; 128 in 8
      // bits reads back sign-extended.
      {"!quant.uniform<u8:f32, 0.5:128>", "!quant.uniform<i8:f32, 0.25>", "i32", "i32",
       "tensor<1x2x2x3xi32>", "ui8", "i8", -128, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.input) + " / " + c.weight);
    // Each case gets its own fixture, because args() replaces the module and may be called only
    // once on each.
    ConvFixture f;
    // A 4x4 input under a 3x3 kernel, with no padding and unit stride and dilation, gives (4 - 1 +
    // 0 + 0 - 2) / 1 + 1 = 2 rows and columns. The weight's first dimension, 3, is the number of
    // output channels and the length of the bias.
    std::vector<Value> v = f.args({std::string("tensor<1x4x4x2x") + c.input + ">",
                                   std::string("tensor<3x3x3x2x") + c.weight + ">",
                                   std::string("tensor<3x") + c.bias + ">"});
    Type accType = f.type(c.accType);
    // The requested element type is f32 in every case. For quantized data the builder must replace
    // it by the accumulator type, such as i32 or i48, and keep the shape; in the float case it
    // stays.
    Type outputType = RankedTensorType::get({1, 2, 2, 3}, f.b.getF32Type());
    auto op = Conv2DOp::create(f.b, f.loc, outputType, v[0], v[1], v[2], f.array({0, 0, 0, 0}),
                               f.array({1, 1}), f.array({1, 1}), TypeAttr::get(accType));
    ASSERT_TRUE(op);
    EXPECT_EQ(op.getOutput().getType(), f.type(c.result));
    // Three operands were passed in, so the other two are the zero points that the builder made
    // itself. The count is asserted before those operands are read.
    ASSERT_EQ(op->getNumOperands(), 5u);
    expectZeroPoint(op.getInputZp(), f.type(c.inputZpElement), c.inputZp);
    expectZeroPoint(op.getWeightZp(), f.type(c.weightZpElement), c.weightZp);
    // This builder has no local_bound parameter. The attribute stays absent, and the plain getter
    // reads an absent one as false, so both accessors are checked.
    EXPECT_FALSE(op.getLocalBoundAttr());
    EXPECT_FALSE(op.getLocalBound());
    EXPECT_EQ(op.getAccType(), accType);
    EXPECT_EQ(op.getPad(), ArrayRef<int64_t>({0, 0, 0, 0}));
    // An empty message means that the verifier accepted the operation.
    EXPECT_EQ(f.verifyMessage(op), "");
  }
}

// The same builder on the other classes, through both create forms.
TEST(ConvolutionBuilders, QuantInfoBuilderOfTheOtherClasses) {
  ConvFixture f;
  // One function holds the arguments of all three classes, since the fixture can make only one.
  // The numbers beside the types are the indices into `v` used below.
  std::vector<Value> v = f.args({
      "tensor<1x4x4x4x2x!quant.uniform<i8:f32, 0.5:-1>>", // 0 conv3d input
      "tensor<3x3x3x3x2x!quant.uniform<i8:f32, 0.5:2>>",  // 1 conv3d weight
      "tensor<3xi32>",                                    // 2 bias
      "tensor<1x4x4x2xf16>",                              // 3 depthwise input
      "tensor<3x3x2x3xf16>",                              // 4 depthwise weight
      "tensor<6xf16>",                                    // 5 depthwise bias
      "tensor<1x4x4x2x!quant.uniform<i16:f32, 0.5>>",     // 6 transpose input
      "tensor<3x3x3x2x!quant.uniform<i8:f32, 0.5:1>>",    // 7 transpose weight
      "tensor<3xi48>",                                    // 8 transpose bias
  });
  // This builder carries the location, so create calls through it take none. It is made after
  // args(), when f.b already stands in front of the return.
  ImplicitLocOpBuilder ib(f.loc, f.b);

  // Three spatial axes need six pad values and three strides and dilations. Each axis gives (4 - 1
  // + 0 + 0 - 2) / 1 + 1 = 2. The f32 of the requested type must turn into the i32 accumulator.
  auto conv3d =
      Conv3DOp::create(f.b, f.loc, RankedTensorType::get({1, 2, 2, 2, 3}, f.b.getF32Type()), v[0],
                       v[1], v[2], f.array({0, 0, 0, 0, 0, 0}), f.array({1, 1, 1}),
                       f.array({1, 1, 1}), TypeAttr::get(f.b.getI32Type()));
  EXPECT_EQ(conv3d.getOutput().getType(), f.type("tensor<1x2x2x2x3xi32>"));
  expectZeroPoint(conv3d.getInputZp(), f.b.getI8Type(), -1);
  expectZeroPoint(conv3d.getWeightZp(), f.b.getI8Type(), 2);
  EXPECT_EQ(f.verifyMessage(conv3d), "");

  Type depthwiseOut = f.type("tensor<1x2x2x6xf16>");
  // The depthwise weight ends in input channels and multiplier, so 2 * 3 = 6 output channels and
  // six bias values. The accumulator is f32 although the data are f16: for float data the result
  // type must stay as given and not follow the accumulator.
  auto depthwise =
      DepthwiseConv2DOp::create(ib, depthwiseOut, v[3], v[4], v[5], f.array({0, 0, 0, 0}),
                                f.array({1, 1}), f.array({1, 1}), TypeAttr::get(f.b.getF32Type()));
  EXPECT_EQ(depthwise.getOutput().getType(), depthwiseOut);
  expectZeroPoint(depthwise.getInputZp(), f.b.getF16Type(), 0);
  expectZeroPoint(depthwise.getWeightZp(), f.b.getF16Type(), 0);
  EXPECT_EQ(f.verifyMessage(depthwise), "");

  // The transposed form grows the image: (4 - 1) * 1 + 0 + 0 + 3 = 6 on each axis. It takes
  // out_pad in place of pad and has no dilation argument.
  auto transpose = TransposeConv2DOp::create(
      f.b, f.loc, RankedTensorType::get({1, 6, 6, 3}, f.b.getF32Type()), v[6], v[7], v[8],
      f.array({0, 0, 0, 0}), f.array({1, 1}), TypeAttr::get(f.b.getIntegerType(48)));
  EXPECT_EQ(transpose.getOutput().getType(), f.type("tensor<1x6x6x3xi48>"));
  expectZeroPoint(transpose.getInputZp(), f.b.getIntegerType(16), 0);
  expectZeroPoint(transpose.getWeightZp(), f.b.getI8Type(), 1);
  EXPECT_EQ(transpose.getOutPad(), ArrayRef<int64_t>({0, 0, 0, 0}));
  EXPECT_FALSE(transpose.getLocalBoundAttr());
  EXPECT_EQ(f.verifyMessage(transpose), "");
}

// Data that are neither float nor quantized still get their five operands:
// zero points of 0 in the data's own type where it can hold one, else i8,
// and the verifier tells what is wrong.
TEST(ConvolutionBuilders, QuantInfoBuilderWithoutQuantization) {
  ConvFixture f;
  std::vector<Value> v = f.args({"tensor<1x4x4x2xi8>", "tensor<3x3x3x2xi8>", "tensor<3xi32>",
                                 "tensor<1x4x4x2x!tosa.mxint8>", "tensor<1x4x4x2xf32>"});
  Type outputType = f.type("tensor<1x2x2x3xi32>");
  // The operands carry no quantized type from which a zero point could be read, so both fall back
  // to 0 in i8, and the i32 result type is passed through.
  auto plain = Conv2DOp::create(f.b, f.loc, outputType, v[0], v[1], v[2], f.array({0, 0, 0, 0}),
                                f.array({1, 1}), f.array({1, 1}), TypeAttr::get(f.b.getI32Type()));
  ASSERT_EQ(plain->getNumOperands(), 5u);
  EXPECT_EQ(plain.getOutput().getType(), outputType);
  expectZeroPoint(plain.getInputZp(), f.b.getI8Type(), 0);
  expectZeroPoint(plain.getWeightZp(), f.b.getI8Type(), 0);
  EXPECT_EQ(f.verifyMessage(plain), "");

  // The input's !tosa.mxint8 cannot hold the zero point, so that one is made in i8, while the f32
  // weight gets an f32 zero. The mixed pair is built without complaint; only the verifier rejects
  // it, and the expected message is about the element types.
  auto mx = Conv2DOp::create(f.b, f.loc, outputType, v[3], v[4], v[2], f.array({0, 0, 0, 0}),
                             f.array({1, 1}), f.array({1, 1}), TypeAttr::get(f.b.getI32Type()));
  ASSERT_EQ(mx->getNumOperands(), 5u);
  expectZeroPoint(mx.getInputZp(), f.b.getI8Type(), 0);
  expectZeroPoint(mx.getWeightZp(), f.b.getF32Type(), 0);
  EXPECT_EQ(f.verifyMessage(mx), "'tosa.conv2d' op expect both input and weight to be float or "
                                 "not together, got !tosa.mxint8 and f32");
}

// A quantized input with a plain integer weight: the weight's zero point is
// 0 and the output type stays as given.
TEST(ConvolutionBuilders, QuantInfoBuilderWithPlainWeight) {
  ConvFixture f;
  std::vector<Value> v = f.args(
      {"tensor<1x4x4x2x!quant.uniform<i8:f32, 0.5:3>>", "tensor<3x3x3x2xi8>", "tensor<3xi32>"});
  Type outputType = f.type("tensor<1x2x2x3xi32>");
  auto op = Conv2DOp::create(f.b, f.loc, outputType, v[0], v[1], v[2], f.array({0, 0, 0, 0}),
                             f.array({1, 1}), f.array({1, 1}), TypeAttr::get(f.b.getI32Type()));
  EXPECT_EQ(op.getOutput().getType(), outputType);
  // The two zero points are settled separately: the input keeps the 3 of its quantized type
  // although the weight has no such type.
  expectZeroPoint(op.getInputZp(), f.b.getI8Type(), 3);
  expectZeroPoint(op.getWeightZp(), f.b.getI8Type(), 0);
  EXPECT_EQ(f.verifyMessage(op), "");
}

/// Every other builder of conv2d, conv3d and depthwise_conv2d, each through a
/// create form, and verified.
template <typename OpTy>
void checkDirectForms(ConvFixture &f, Type outputType, ArrayRef<Value> v, ArrayRef<int64_t> pad,
                      ArrayRef<int64_t> params) {
  // `v` must hold input, weight, bias, input zero point and weight zero point, in that order.
  // `params` serves as both stride and dilation, so it needs one entry per spatial axis, and
  // `outputType` must agree with both uses or the verifications below fail.
  ImplicitLocOpBuilder ib(f.loc, f.b);
  Type f32 = f.b.getF32Type();
  TypeAttr acc = TypeAttr::get(f32);
  DenseI64ArrayAttr padAttr = f.array(pad);
  DenseI64ArrayAttr paramAttr = f.array(params);

  // Handles: a null local_bound stays absent, a set one is kept.
  auto absent = OpTy::create(f.b, f.loc, outputType, v[0], v[1], v[2], v[3], v[4], padAttr,
                             paramAttr, paramAttr, acc, BoolAttr());
  EXPECT_FALSE(absent.getLocalBoundAttr());
  EXPECT_EQ(absent.getPad(), pad);
  EXPECT_EQ(f.verifyMessage(absent), "");
  // Here the result types come as a range and the location from the builder, so this form differs
  // from the one above in more than the local_bound value.
  auto set = OpTy::create(ib, TypeRange{outputType}, v[0], v[1], v[2], v[3], v[4], padAttr,
                          paramAttr, paramAttr, acc, f.b.getBoolAttr(true));
  EXPECT_TRUE(set.getLocalBound());
  EXPECT_EQ(f.verifyMessage(set), "");

  // Plain values: local_bound is stored even when false.
  auto plain = OpTy::create(f.b, f.loc, outputType, v[0], v[1], v[2], v[3], v[4], pad, params,
                            params, f32, false);
  // An absent attribute and a stored false look the same through getLocalBound(). Only the
  // attribute itself tells them apart, so it is asserted first.
  ASSERT_TRUE(plain.getLocalBoundAttr());
  EXPECT_FALSE(plain.getLocalBound());
  EXPECT_EQ(plain.getAccType(), f32);
  EXPECT_EQ(plain.getStride(), params);
  EXPECT_EQ(f.verifyMessage(plain), "");
  auto plainRange = OpTy::create(ib, TypeRange{outputType}, v[0], v[1], v[2], v[3], v[4], pad,
                                 params, params, f32, true);
  EXPECT_TRUE(plainRange.getLocalBound());
  EXPECT_EQ(f.verifyMessage(plainRange), "");

  // The generic forms: attributes as a list, or a properties record.
  NamedAttribute attrs[] = {
      f.b.getNamedAttr("acc_type", acc), f.b.getNamedAttr("dilation", paramAttr),
      f.b.getNamedAttr("pad", padAttr), f.b.getNamedAttr("stride", paramAttr)};
  // The list leaves out local_bound, and the operation must still verify with that attribute
  // absent. The named attributes must land in the properties record, as the comparison of `pad`
  // shows.
  auto generic = OpTy::create(f.b, f.loc, TypeRange{outputType}, ValueRange(v), attrs);
  EXPECT_EQ(generic.getProperties().pad, padAttr);
  EXPECT_FALSE(generic.getLocalBoundAttr());
  EXPECT_EQ(f.verifyMessage(generic), "");
  // The record is taken from `set` because that operation has local_bound = true; the value must
  // arrive although it is never named in this call.
  auto fromRecord = OpTy::create(ib, TypeRange{outputType}, ValueRange(v), set.getProperties());
  EXPECT_EQ(fromRecord.getProperties().local_bound, f.b.getBoolAttr(true));
  EXPECT_EQ(f.verifyMessage(fromRecord), "");
}

TEST(ConvolutionBuilders, AttributeAndGenericForms) {
  ConvFixture f;
  std::vector<Value> v = f.args({"tensor<1x4x4x2xf32>", "tensor<3x3x3x2xf32>", "tensor<3xf32>",
                                 "tensor<1xf32>", "tensor<1x4x4x4x2xf32>", "tensor<3x3x3x3x2xf32>",
                                 "tensor<3x3x2x3xf32>", "tensor<6xf32>"});
  // One block argument serves as both zero points in every form. The operations still verify, so a
  // zero point need not be a constant for that.
  Value zp = v[3];
  checkDirectForms<Conv2DOp>(f, f.type("tensor<1x2x2x3xf32>"), {v[0], v[1], v[2], zp, zp},
                             {0, 0, 0, 0}, {1, 1});
  // The five-dimensional input and weight go with six pad values and three parameters; the bias of
  // three values is shared with the conv2d call.
  checkDirectForms<Conv3DOp>(f, f.type("tensor<1x2x2x2x3xf32>"), {v[4], v[5], v[2], zp, zp},
                             {0, 0, 0, 0, 0, 0}, {1, 1, 1});
  // The uneven padding checks the order top, bottom, left, right: the height is (4 - 1 + 1 + 0 -
  // 2) / 1 + 1 = 3 and the width (4 - 1 + 0 + 1 - 2) / 1 + 1 = 3. The channels are 2 * 3 = 6.
  checkDirectForms<DepthwiseConv2DOp>(f, f.type("tensor<1x3x3x6xf32>"), {v[0], v[6], v[7], zp, zp},
                                      {1, 0, 0, 1}, {1, 1});
}

// The transposed convolution cannot go through checkDirectForms(), as it has out_pad instead of
// pad and no dilation, so its forms are written out here.
TEST(ConvolutionBuilders, TransposeForms) {
  ConvFixture f;
  std::vector<Value> v =
      f.args({"tensor<1x4x4x2xf32>", "tensor<3x3x3x2xf32>", "tensor<3xf32>", "tensor<1xf32>"});
  std::vector<Value> operands = {v[0], v[1], v[2], v[3], v[3]};
  ImplicitLocOpBuilder ib(f.loc, f.b);
  Type f32 = f.b.getF32Type();
  // (4 - 1) * 2 + 0 + 1 + 3 = 10 rows, (4 - 1) * 1 + 0 + 0 + 3 = 6 columns.
  Type outputType = f.type("tensor<1x10x6x3xf32>");
  // The order is top, bottom, left, right, so the single 1 adds a row at the bottom. Together with
  // the unequal strides it makes height and width differ, and swapped axes would not verify.
  DenseI64ArrayAttr outPad = f.array({0, 1, 0, 0});
  DenseI64ArrayAttr stride = f.array({2, 1});

  auto absent = TransposeConv2DOp::create(f.b, f.loc, outputType, v[0], v[1], v[2], v[3], v[3],
                                          outPad, stride, TypeAttr::get(f32), BoolAttr());
  EXPECT_FALSE(absent.getLocalBoundAttr());
  EXPECT_EQ(f.verifyMessage(absent), "");
  auto range = TransposeConv2DOp::create(ib, TypeRange{outputType}, v[0], v[1], v[2], v[3], v[3],
                                         outPad, stride, TypeAttr::get(f32), f.b.getBoolAttr(true));
  EXPECT_TRUE(range.getLocalBound());
  EXPECT_EQ(f.verifyMessage(range), "");
  auto plain =
      TransposeConv2DOp::create(f.b, f.loc, outputType, v[0], v[1], v[2], v[3], v[3],
                                ArrayRef<int64_t>{0, 1, 0, 0}, ArrayRef<int64_t>{2, 1}, f32, false);
  // As in the other classes, a false given as a plain value is stored, unlike a null handle, which
  // leaves the attribute absent.
  ASSERT_TRUE(plain.getLocalBoundAttr());
  EXPECT_EQ(plain.getOutPad(), ArrayRef<int64_t>({0, 1, 0, 0}));
  EXPECT_EQ(f.verifyMessage(plain), "");
  auto plainRange =
      TransposeConv2DOp::create(ib, TypeRange{outputType}, v[0], v[1], v[2], v[3], v[3],
                                ArrayRef<int64_t>{0, 1, 0, 0}, ArrayRef<int64_t>{2, 1}, f32, true);
  EXPECT_EQ(f.verifyMessage(plainRange), "");

  NamedAttribute attrs[] = {f.b.getNamedAttr("acc_type", TypeAttr::get(f32)),
                            f.b.getNamedAttr("out_pad", outPad),
                            f.b.getNamedAttr("stride", stride)};
  auto generic =
      TransposeConv2DOp::create(f.b, f.loc, TypeRange{outputType}, ValueRange(operands), attrs);
  EXPECT_EQ(f.verifyMessage(generic), "");
  // The record of `plain` carries an explicit local_bound = false along with out_pad and stride,
  // so nothing else has to be passed.
  auto fromRecord = TransposeConv2DOp::create(ib, TypeRange{outputType}, ValueRange(operands),
                                              plain.getProperties());
  EXPECT_EQ(f.verifyMessage(fromRecord), "");
}

/// The shape operands and data of a block-scaled convolution.
struct BlockScaledFixture : ConvFixture {
  BlockScaledFixture() {
    // The arguments are input, input scale, weight, weight scale, bias and a shape that is no
    // constant. A scale has one entry for each block of 32 channels, 64 / 32 = 2. This call must
    // come first, since it places the builder where the constants below are inserted.
    v = args({"tensor<1x8x8x64xf8E4M3FN>", "tensor<1x8x8x2xf8E8M0FNU>", "tensor<6x3x3x64xf8E4M3FN>",
              "tensor<6x3x3x2xf8E8M0FNU>", "tensor<6xf32>", "!tosa.shape<2>"});
    pad = constShape({1, 1, 1, 1});
    one = constShape({1, 1});
  }

  Value constShape(ArrayRef<int64_t> values) { return makeConstShape(b, loc, values); }

  std::vector<Value> v;
  Value pad;
  Value one;
};

TEST(ConvolutionBuilders, BlockScaledForms) {
  BlockScaledFixture f;
  ImplicitLocOpBuilder ib(f.loc, f.b);
  // With one pad value on each side and a 3x3 kernel the size is kept: (8 - 1 + 1 + 1 - 2) / 1 + 1
  // = 8. The 6 channels come from the weight's first dimension.
  Type outputType = f.type("tensor<1x8x8x6xf32>");
  // Padding, stride and dilation are operands here, not attributes, so the generic forms need all
  // eight values in this order. `one` stands for both stride and dilation.
  std::vector<Value> operands = {f.v[0], f.v[1], f.v[2], f.v[3], f.v[4], f.pad, f.one, f.one};

  auto withAttr = Conv2DBlockScaledOp::create(f.b, f.loc, outputType, f.v[0], f.v[1], f.v[2],
                                              f.v[3], f.v[4], f.pad, f.one, f.one,
                                              BlockSizeAttr::get(&f.ctx, BlockSize::BLOCK_SIZE_32));
  EXPECT_EQ(withAttr.getBlockSize(), BlockSize::BLOCK_SIZE_32);
  EXPECT_EQ(f.verifyMessage(withAttr), "");
  auto withValue =
      Conv2DBlockScaledOp::create(ib, TypeRange{outputType}, f.v[0], f.v[1], f.v[2], f.v[3], f.v[4],
                                  f.pad, f.one, f.one, BlockSize::BLOCK_SIZE_32);
  // The form taking the enum value must end with the same attribute as the form that was handed
  // one.
  EXPECT_EQ(withValue.getBlockSizeAttr(), withAttr.getBlockSizeAttr());
  EXPECT_EQ(f.verifyMessage(withValue), "");

  // A block size of 1 is chosen to be rejected: create does not check it, the verifier does, and
  // once the attribute is set to 32 the same operation passes.
  NamedAttribute attrs[] = {
      f.b.getNamedAttr("block_size", BlockSizeAttr::get(&f.ctx, BlockSize::BLOCK_SIZE_1))};
  auto generic =
      Conv2DBlockScaledOp::create(f.b, f.loc, TypeRange{outputType}, ValueRange(operands), attrs);
  EXPECT_EQ(f.verifyMessage(generic),
            "'tosa.conv2d_block_scaled' op expect block size to be 32, got 1");
  generic.setBlockSize(BlockSize::BLOCK_SIZE_32);
  EXPECT_EQ(f.verifyMessage(generic), "");
  auto fromRecord = Conv2DBlockScaledOp::create(ib, TypeRange{outputType}, ValueRange(operands),
                                                withAttr.getProperties());
  EXPECT_EQ(f.verifyMessage(fromRecord), "");
}

/// The one inferred component of `op`.
template <typename OpTy>
std::vector<int64_t> inferredShape(OpTy op) {
  SmallVector<ShapedTypeComponents, 1> inferred;
  // The inference is called directly on an adaptor over the operation's operands and attributes.
  // The operation need not verify, which is what lets the tests below feed it malformed
  // parameters.
  EXPECT_TRUE(succeeded(OpTy::inferReturnTypeComponents(op->getContext(), op->getLoc(),
                                                        typename OpTy::Adaptor(op), inferred)));
  EXPECT_EQ(inferred.size(), 1u);
  EXPECT_TRUE(inferred[0].hasRank());
  // Inference gives only the shape; the element type is left empty for the caller to supply.
  EXPECT_FALSE(inferred[0].getElementType());
  ArrayRef<int64_t> dims = inferred[0].getDims();
  // The dimensions are copied because `dims` only refers to storage owned by `inferred`, which
  // ends with this function.
  return std::vector<int64_t>(dims.begin(), dims.end());
}

constexpr int64_t kDyn = ShapedType::kDynamic;

// A stride that is a block argument leaves the spatial sizes unknown (the
// text form cannot hold one: it does not verify).
TEST(ConvolutionShapeInference, BlockScaledWithUnknownStride) {
  BlockScaledFixture f;
  // The shape argument v[5] stands in the stride's place. The padding and dilation are constants,
  // but without a stride neither spatial size can be computed. Batch 1 and channels 6 still come
  // from the input and weight shapes.
  auto op =
      Conv2DBlockScaledOp::create(f.b, f.loc, f.type("tensor<*xf32>"), f.v[0], f.v[1], f.v[2],
                                  f.v[3], f.v[4], f.pad, f.v[5], f.one, BlockSize::BLOCK_SIZE_32);
  EXPECT_EQ(inferredShape(op), (std::vector<int64_t>{1, kDyn, kDyn, 6}));
}

// Operations that never verified: missing or short parameters, a zero stride
// and huge values give dynamic or wrapped sizes, never a crash.
TEST(ConvolutionShapeInference, UnverifiedParameters) {
  BlockScaledFixture f;
  std::vector<Value> v = {f.v[0], f.v[1], f.v[2], f.v[3], f.v[4]};
  Type out = f.type("tensor<*xf32>");

  // `one` holds two values and stands where four pad values belong. They serve as top and bottom;
  // the left and right values are missing, so only the width stays unknown.
  auto shortPad = Conv2DBlockScaledOp::create(f.b, f.loc, out, v[0], v[1], v[2], v[3], v[4], f.one,
                                              f.one, f.one, BlockSize::BLOCK_SIZE_32);
  // Pad values for the height only: (8 - 1 + 1 + 1 - 2) / 1 + 1 = 8.
  EXPECT_EQ(inferredShape(shortPad), (std::vector<int64_t>{1, 8, kDyn, 6}));
}

TEST(ConvolutionShapeInference, UnverifiedAttributes) {
  ConvFixture f;
  std::vector<Value> v = f.args({"tensor<1x8x8x2xf32>", "tensor<3x3x3x2xf32>", "tensor<3xf32>",
                                 "tensor<1xf32>", "tensor<3x3x2x3xf32>"});
  Type out = f.type("tensor<*xf32>");
  // Each result size is (8 - 1 + pads - 2) / stride + 1, so 6 without padding. With a pad of
  // INT64_MAX the span 5 + INT64_MAX wraps to INT64_MIN + 4, and adding 1 gives INT64_MIN + 5.
  // With INT64_MAX - 4 the span is exactly INT64_MIN, whose quotient by -1 does not fit in 64
  // bits, so the size must be reported as unknown.
  auto conv = [&](ArrayRef<int64_t> pad, ArrayRef<int64_t> stride) {
    return Conv2DOp::create(f.b, f.loc, out, v[0], v[1], v[2], v[3], v[3], pad, stride,
                            ArrayRef<int64_t>{1, 1}, f.b.getF32Type(), false);
  };
  // A zero stride cannot divide: that size stays unknown.
  EXPECT_EQ(inferredShape(conv({0, 0, 0, 0}, {0, 1})), (std::vector<int64_t>{1, kDyn, 6, 3}));
  // A padding so large that the sum wraps gives the wrapped size.
  EXPECT_EQ(inferredShape(conv({INT64_MAX, 0, 0, 0}, {1, 1})),
            (std::vector<int64_t>{1, INT64_MIN + 5, 6, 3}));
  // A most negative span by a stride of -1 is no division either.
  EXPECT_EQ(inferredShape(conv({INT64_MAX - 4, 0, 0, 0}, {-1, 1}))[1], kDyn);
  // Missing attributes leave the spatial sizes unknown.
  Conv2DOp bare = conv({0, 0, 0, 0}, {1, 1});
  // A null handle removes the attribute; stride and dilation stay. Batch and channels do not
  // depend on padding and are still inferred.
  bare.setPadAttr(DenseI64ArrayAttr());
  EXPECT_EQ(inferredShape(bare), (std::vector<int64_t>{1, kDyn, kDyn, 3}));
  // A short list serves the axes it reaches.
  auto shortStride = conv({0, 0, 0, 0}, {1});
  // The height finds its stride at index 0 and gives 6, while the width looks for index 1, which
  // is not there.
  EXPECT_EQ(inferredShape(shortStride), (std::vector<int64_t>{1, 6, kDyn, 3}));

  // The two axes fail for different reasons: the height has its pad values but a zero stride, and
  // the width has a stride of 1 but no pad values at 2 and 3. The channels are still 2 * 3 = 6
  // from the weight.
  auto depthwise = DepthwiseConv2DOp::create(f.b, f.loc, out, v[0], v[4], v[2], v[3], v[3],
                                             ArrayRef<int64_t>{0, 0}, ArrayRef<int64_t>{0, 1},
                                             ArrayRef<int64_t>{1, 1}, f.b.getF32Type(), false);
  EXPECT_EQ(inferredShape(depthwise), (std::vector<int64_t>{1, kDyn, kDyn, 6}));
  // The expected height is computed in unsigned arithmetic, where wrapping is defined; in int64_t
  // the product would overflow. 7 * INT64_MAX + 3 comes to INT64_MAX - 3 modulo 2^64, so the
  // wrapped size is a positive number here.
  auto transpose = TransposeConv2DOp::create(
      f.b, f.loc, out, v[0], v[1], v[2], v[3], v[3], ArrayRef<int64_t>{0, 0},
      ArrayRef<int64_t>{INT64_MAX, 1}, f.b.getF32Type(), false);
  // Height: (8 - 1) * INT64_MAX + 0 + 0 + 3 wraps; width needs out_pad values 2 and 3.
  EXPECT_EQ(inferredShape(transpose),
            (std::vector<int64_t>{1, int64_t(uint64_t(7) * uint64_t(INT64_MAX) + 3), kDyn, 3}));
}

/// Hears the pad fold's refusals.
struct NoteListener : RewriterBase::Listener {
  void notifyMatchFailure(Location loc,
                          brenvo::function_ref<void(Diagnostic &)> reasonCallback) override {
    // The driver hands over a callback rather than a text. Running it on a local diagnostic
    // collects the words without emitting anything to the context's handlers.
    Diagnostic note(loc, DiagnosticSeverity::Note);
    reasonCallback(note);
    notes.push_back(note.str());
  }
  std::vector<std::string> notes;
};

/// The notes of canonicalizing the module's convolutions with the pad fold;
/// the IR must stay as it was.
std::vector<std::string> padFoldNotes(ConvFixture &f) {
  // The printed module is kept so that the IR itself can be compared afterwards, in addition to
  // the driver's own report of a change.
  std::string before = toText(f.module->getOperation());
  RewritePatternSet patterns(&f.ctx);
  Conv2DOp::getCanonicalizationPatterns(patterns, &f.ctx);
  DepthwiseConv2DOp::getCanonicalizationPatterns(patterns, &f.ctx);
  NoteListener listener;
  GreedyRewriteConfig config;
  // Folding by the driver is switched off so that a change can only come from the patterns or from
  // the removal of dead operations. Callers prevent the latter by handing the convolution to
  // keep() first.
  config.fold = false;
  config.listener = &listener;
  // Starting from true makes the check below meaningful: the driver has to write false itself.
  bool changed = true;
  EXPECT_TRUE(succeeded(applyPatternsGreedily(
      f.module->getOperation(), FrozenRewritePatternSet(std::move(patterns)), config, &changed)));
  EXPECT_FALSE(changed);
  EXPECT_EQ(toText(f.module->getOperation()), before);
  return listener.notes;
}

// Each refusal of the pad fold, with its note; the IR is left alone.
TEST(ConvolutionPadFold, Refusals) {
  struct Case {
    const char *padding;  // the values of the pad's const_shape; "" for no pad
    const char *padConst; // the pad value, f32
    std::vector<int64_t> convPad;
    const char *note;
  };
  // The eight pad values are low and high pairs for N, H, W and C; convPad is top, bottom, left,
  // right. In the second negative row the sum 3 + -1 = 2 would be fine, so the pad's own values
  // are tested as well. In the wrapping row INT64_MAX + 1 becomes INT64_MIN. The limit applies to
  // the sum: 8193 alone is refused, and so is 8000 + 193 = 8193.
  const Case cases[] = {
      {"", "0.0", {0, 0, 0, 0}, "Producer must be a tosa::PadOp."},
      {"0, 0, 1, 1, 0, 0", "0.0", {0, 0, 0, 0}, "Pad padding should have 8 elements."},
      {"1, 0, 0, 0, 0, 0, 0, 0",
       "0.0",
       {0, 0, 0, 0},
       "Folding padding in N or C dimensions is not supported."},
      {"0, 0, 0, 0, 0, 0, -1, 0",
       "0.0",
       {0, 0, 0, 0},
       "Folding padding in N or C dimensions is not supported."},
      {"0, 0, -1, 0, 0, 0, 0, 0", "0.0", {0, 0, 0, 0}, "Negative padding cannot be folded."},
      {"0, 0, 0, 0, 0, -1, 0, 0", "0.0", {0, 0, 0, 3}, "Negative padding cannot be folded."},
      // The sum wraps below zero rather than overflowing.
      {"0, 0, 9223372036854775807, 0, 0, 0, 0, 0",
       "0.0",
       {1, 0, 0, 0},
       "Negative padding cannot be folded."},
      {"0, 0, 1, 1, 0, 0, 0, 0",
       "0.5",
       {0, 0, 0, 0},
       "Padding constant is not aligned with operator zero-point."},
      {"0, 0, 8193, 0, 0, 0, 0, 0",
       "0.0",
       {0, 0, 0, 0},
       "Padding size more than the 8K level limit."},
      {"0, 0, 8000, 0, 0, 0, 0, 0",
       "0.0",
       {193, 0, 0, 0},
       "Padding size more than the 8K level limit."},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.padding) + " / " + c.padConst);
    ConvFixture f;
    // The function returns its unranked fourth argument at first. The pads and convolutions below
    // take that same type, so keep() can swap the result in without touching the signature.
    std::vector<Value> v =
        f.args({"tensor<1x4x4x1xf32>", "tensor<1x3x3x1xf32>", "tensor<1xf32>", "tensor<*xf32>"}, 3);
    // With an empty `padding` no pad is built and the convolution reads the block argument
    // directly, which has no producer to fold.
    Value input = v[0];
    Value zp = createZeroPointTensor(f.b, f.loc, f.b.getF32Type(), 0).value();
    if (*c.padding) {
      std::string values = c.padding;
      // The element count is the number of commas plus one: "0, 0, 1, 1, 0, 0" has five commas and
      // gives tensor<6xindex>. The shape type below takes its rank from the parsed attribute, so
      // the two agree even for the list of the wrong length.
      int64_t count = std::count(values.begin(), values.end(), ',') + 1;
      // The null-tolerant cast lets a failed parse reach the assertion below as a null attribute.
      auto padding = dyn_cast_or_null<DenseIntElementsAttr>(parseAttribute(
          "dense<[" + values + "]> : tensor<" + std::to_string(count) + "xindex>", &f.ctx));
      ASSERT_TRUE(padding);
      Value shape = ConstShapeOp::create(
                        f.b, f.loc, shapeType::get(&f.ctx, int(padding.getNumElements())), padding)
                        .getOutput();
      Attribute value =
          parseAttribute(std::string("dense<") + c.padConst + "> : tensor<1xf32>", &f.ctx);
      Value padConst =
          ConstOp::create(f.b, f.loc, cast<TypedAttr>(value).getType(), cast<ElementsAttr>(value))
              .getOutput();
      input = PadOp::create(f.b, f.loc, v[3].getType(), v[0], shape, padConst).getOutput();
    }
    f.keep(Conv2DOp::create(f.b, f.loc, v[3].getType(), input, v[1], v[2], zp, zp, c.convPad,
                            ArrayRef<int64_t>{1, 1}, ArrayRef<int64_t>{1, 1}, f.b.getF32Type(),
                            false));
    std::vector<std::string> notes = padFoldNotes(f);
    // The list must hold exactly one note, so the fold stops at its first refusal and the driver
    // reports it once.
    EXPECT_EQ(notes, std::vector<std::string>{c.note});
  }
}

// Refusals the text form cannot show: a convolution whose padding list is
// short, and a padding operand that is no constant.
TEST(ConvolutionPadFold, RefusalsOfUnverifiedOperations) {
  // The pad's shape operand is a block argument in both rounds, so both refusals would fit the
  // first one. The expected note shows that the length of the convolution's list is tested before
  // the padding is required to be constant. The rounds also use different classes, so both sets of
  // patterns are exercised.
  for (bool shortPad : {true, false}) {
    ConvFixture f;
    std::vector<Value> v = f.args({"tensor<1x4x4x1xf32>", "tensor<1x3x3x1xf32>", "tensor<1xf32>",
                                   "tensor<*xf32>", "!tosa.shape<8>"},
                                  3);
    Value zp = createZeroPointTensor(f.b, f.loc, f.b.getF32Type(), 0).value();
    // The zero-point constant doubles as the pad value, so the two agree and the value cannot be
    // the reason for a refusal.
    Value pad = PadOp::create(f.b, f.loc, v[3].getType(), v[0], v[4], zp).getOutput();
    if (shortPad) {
      f.keep(DepthwiseConv2DOp::create(f.b, f.loc, v[3].getType(), pad, v[1], v[2], zp, zp,
                                       ArrayRef<int64_t>{0, 0, 0}, ArrayRef<int64_t>{1, 1},
                                       ArrayRef<int64_t>{1, 1}, f.b.getF32Type(), false));
      EXPECT_EQ(padFoldNotes(f),
                std::vector<std::string>{"Tensor operation padding shall have 4 elements."});
    } else {
      f.keep(Conv2DOp::create(f.b, f.loc, v[3].getType(), pad, v[1], v[2], zp, zp,
                              ArrayRef<int64_t>{0, 0, 0, 0}, ArrayRef<int64_t>{1, 1},
                              ArrayRef<int64_t>{1, 1}, f.b.getF32Type(), false));
      EXPECT_EQ(padFoldNotes(f),
                std::vector<std::string>{
                    "The `padding` input specified on the tosa::PadOp must be constant."});
    }
  }
}

// An integer pad value must equal the input zero point, compared as 64-bit
// values whatever the widths.
TEST(ConvolutionPadFold, IntegerPadValue) {
  struct Case {
    const char *padConst;
    const char *zp;
    bool folds;
  };
  // In the third row -1 in i8 and 255 in i16 share their low eight bits but differ as 64-bit
  // values, so the fold must refuse. In the last row both sides extend to -1 and the widths do not
  // matter.
  const Case cases[] = {
      {"dense<-128> : tensor<1xi8>", "dense<-128> : tensor<1xi8>", true},
      {"dense<0> : tensor<1xi8>", "dense<-128> : tensor<1xi8>", false},
      {"dense<-1> : tensor<1xi8>", "dense<255> : tensor<1xi16>", false},
      {"dense<-1> : tensor<1xi8>", "dense<-1> : tensor<1xi64>", true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.padConst) + " / " + c.zp);
    ConvFixture f;
    // The result and the pad have different element types here, so two unranked arguments are
    // needed: v[3] for the convolution and the return, v[4] for the output of the pad.
    std::vector<Value> v = f.args({"tensor<1x4x4x1xi8>", "tensor<1x3x3x1xi8>", "tensor<1xi32>",
                                   "tensor<*xi32>", "tensor<*xi8>"},
                                  3);
    auto constant = [&](const char *text) {
      Attribute value = parseAttribute(text, &f.ctx);
      return ConstOp::create(f.b, f.loc, cast<TypedAttr>(value).getType(),
                             cast<ElementsAttr>(value))
          .getOutput();
    };
    // One row is added above and one below, a padding that none of the size or sign refusals
    // applies to. Whether the fold happens then depends on the pad value alone.
    Value padding =
        ConstShapeOp::create(f.b, f.loc, shapeType::get(&f.ctx, 8),
                             cast<DenseIntElementsAttr>(parseAttribute(
                                 "dense<[0, 0, 1, 1, 0, 0, 0, 0]> : tensor<8xindex>", &f.ctx)))
            .getOutput();
    Value pad =
        PadOp::create(f.b, f.loc, v[4].getType(), v[0], padding, constant(c.padConst)).getOutput();
    Value zp = constant(c.zp);
    auto conv = Conv2DOp::create(f.b, f.loc, v[3].getType(), pad, v[1], v[2], zp, zp,
                                 ArrayRef<int64_t>{0, 0, 0, 0}, ArrayRef<int64_t>{1, 1},
                                 ArrayRef<int64_t>{1, 1}, f.b.getI32Type(), false);
    // Without this use the driver would erase the convolution as dead and report a change even
    // where the fold refuses.
    f.keep(conv);
    // The patterns are run here and not through padFoldNotes(), because that helper requires the
    // IR to stay unchanged and two of the cases must fold.
    RewritePatternSet patterns(&f.ctx);
    Conv2DOp::getCanonicalizationPatterns(patterns, &f.ctx);
    GreedyRewriteConfig config;
    config.fold = false;
    bool changed = false;
    (void)applyPatternsGreedily(f.module->getOperation(),
                                FrozenRewritePatternSet(std::move(patterns)), config, &changed);
    // The driver's own result is discarded above; whether anything was rewritten is the only
    // outcome compared.
    EXPECT_EQ(changed, c.folds);
  }
}
} // namespace
