// The pooling, argmax, matmul and FFT operators built through each of their
// builders and create functions, then verified; the failure notes of the
// pooling rewrites; and the hooks that must stay safe on operations that were
// never verified.

#include "OpTestSupport.h"

#include "ozrel/IR/ImplicitLocOpBuilder.h"
#include "ozrel/Rewrite/PatternMatch.h"
#include "tosa/ConversionUtils.h"
#include "tosa/ZeroPoint.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

using namespace ozrel;
using namespace ozrel::tosa;
using namespace tosatest;

namespace {

/// Values come from the arguments of @f in a parsed module; operations are
/// built before its return.
struct PoolFixture : OpFixture {
  // The base class is constructed first, so the context exists and has its dialects loaded before
  // the builder and the location use it. `argTypes` is a full argument list with names, such as
  // "%x: tensor<1xf32>", and it must parse, because the body reads the module's first operation.
  explicit PoolFixture(brenvo::StringRef argTypes) : b(&ctx), loc(UnknownLoc::get(&ctx)) {
    module = parse("func.func @f(" + argTypes.str() + ") {\n  return\n}\n");
    EXPECT_TRUE(module) << (messages.empty() ? "" : messages.front());
    auto func = cast<func::FuncOp>(&module->getBody()->front());
    entry = &func.getBody().front();
    // Inserting in front of the terminator keeps the block well formed and puts operations in the
    // block in the order they are created. AvgPool2dAdaptive relies on that order to see what a
    // builder made.
    b.setInsertionPoint(&entry->back());
  }

  // The index follows the order of the argument list given to the constructor.
  Value arg(unsigned i) { return entry->getArgument(i); }
  Type type(brenvo::StringRef text) { return parseType(text, &ctx); }

  /// A tosa.const_shape of `values`.
  Value shape(brenvo::ArrayRef<int64_t> values) {
    // getTosaConstShape takes no location argument, so it gets a builder that carries one.
    ImplicitLocOpBuilder ib(loc, b);
    return getTosaConstShape(ib, values);
  }

  /// The one element of the tosa.const producing `v`, as text.
  std::string constText(Value v) {
    // A block argument has no defining operation, so the cast has to accept null. The marker text
    // returned in that case makes a comparison fail readably instead of crashing the test.
    auto c = dyn_cast_or_null<ConstOp>(v.getDefiningOp());
    if (!c)
      return "<not a tosa.const>";
    std::string text;
    brenvo::raw_string_ostream os(text);
    // The attribute prints with its type, as in "dense<-3> : tensor<1xi8>", so one string
    // comparison checks the value, the shape and the element type.
    Attribute(c.getValuesAttr()).print(os);
    os.flush();
    return text;
  }

  // Owns the function that `entry` and the argument values point into. As a member of the derived
  // class it is destroyed before the context in the base.
  OwningOpRef<ModuleOp> module;
  Block *entry = nullptr;
  OpBuilder b;
  Location loc;
};

/// A zero point read by a member, or a marker when it could not be read.
int64_t zeroPointOr(brenvo::FailureOr<int64_t> zp) {
  // The marker lies far from the small zero points the tests expect, so a failed read cannot pass
  // for a value.
  return brenvo::succeeded(zp) ? *zp : INT64_MIN;
}

/// The dims of the one inferred component of `op`.
std::vector<int64_t> inferredDimsOf(Operation *op) {
  brenvo::SmallVector<ShapedTypeComponents, 1> shapes;
  // Failure, a number of components other than one, and an unranked result all give an empty list.
  // Use inferredDims below where an unranked result must be told apart from a failure.
  if (brenvo::failed(cast<InferShapedTypeOpInterface>(op).inferReturnTypeComponents(shapes)) ||
      shapes.size() != 1 || !shapes[0].hasRank())
    return {};
  brenvo::ArrayRef<int64_t> dims = shapes[0].getDims();
  return std::vector<int64_t>(dims.begin(), dims.end());
}

// Shared by the average and max pooling tests, which pick arguments by position: 0 is the float
// input, 1 a float zero point, 2 an i8 quantized input with scale 0.5 and zero point -3, and 3 an
// i8 zero point.
const char *kPoolArgs = "%x: tensor<1x4x4x3xf32>, %zp: tensor<1xf32>, "
                        "%q: tensor<1x4x4x3x!quant.uniform<i8:f32, 0.5:-3>>, %qzp: tensor<1xi8>";

} // namespace

TEST(PoolingBuilders, AvgPool2d) {
  PoolFixture f(kPoolArgs);
  Value x = f.arg(0), zp = f.arg(1);
  // A height or width of 4 with kernel 2, stride 2 and no padding gives (4 - 2) / 2 + 1 = 2.
  Type out = f.type("tensor<1x2x2x3xf32>");
  auto k = f.b.getDenseI64ArrayAttr({2, 2});
  auto pad = f.b.getDenseI64ArrayAttr({0, 0, 0, 0});
  TypeAttr acc = TypeAttr::get(f.b.getF32Type());

  // This form takes ready attributes and explicit zero points. Its result also serves as the
  // source of the properties record used further down.
  AvgPool2dOp handles = AvgPool2dOp::create(f.b, f.loc, out, x, zp, zp, k, k, pad, acc);
  ASSERT_TRUE(handles);
  EXPECT_EQ(f.verifyMessage(handles), "");
  EXPECT_EQ(handles.getPadAttr(), pad);

  // Here the window comes as plain integers and the accumulator as a type. The builder has to wrap
  // them itself, and the checks below compare the outcome with the attributes used above.
  AvgPool2dOp values = AvgPool2dOp::create(
      f.b, f.loc, TypeRange{out}, x, zp, zp, brenvo::ArrayRef<int64_t>{2, 2},
      brenvo::ArrayRef<int64_t>{2, 2}, brenvo::ArrayRef<int64_t>{0, 0, 0, 0}, f.b.getF32Type());
  EXPECT_EQ(f.verifyMessage(values), "");
  EXPECT_EQ(values.getKernelAttr(), k);
  EXPECT_EQ(values.getAccType(), f.b.getF32Type());

  // The generic form finds attributes by name, so these strings must be the names the operation
  // uses.
  NamedAttribute attrs[] = {f.b.getNamedAttr("kernel", k), f.b.getNamedAttr("stride", k),
                            f.b.getNamedAttr("pad", pad), f.b.getNamedAttr("acc_type", acc)};
  AvgPool2dOp generic = AvgPool2dOp::create(f.b, f.loc, TypeRange{out}, ValueRange{x, zp, zp},
                                            brenvo::ArrayRef<NamedAttribute>(attrs));
  EXPECT_EQ(f.verifyMessage(generic), "");
  // The record already holds kernel, stride, pad and accumulator type, which is why the attribute
  // list beside it can stay empty.
  AvgPool2dOp::Properties props = handles.getProperties();
  AvgPool2dOp fromRecord = AvgPool2dOp::create(f.b, f.loc, TypeRange{out}, ValueRange{x, zp, zp},
                                               props, brenvo::ArrayRef<NamedAttribute>());
  EXPECT_EQ(f.verifyMessage(fromRecord), "");

  // Float data: both zero points are 0.0 of the input's and the output's element type.
  ImplicitLocOpBuilder ib(f.loc, f.b);
  // The input is f32 and the output f16 on purpose: with equal types, a builder that derived both
  // zero points from the input would go unnoticed.
  AvgPool2dOp quantized = AvgPool2dOp::create(ib, f.type("tensor<1x2x2x3xf16>"), x, k, k, pad,
                                              TypeAttr::get(f.b.getF32Type()));
  // The zero-point getters below read operands 1 and 2, so the count has to be settled first.
  ASSERT_EQ(quantized->getNumOperands(), 3u);
  EXPECT_EQ(f.constText(quantized.getInputZp()), "dense<0.0> : tensor<1xf32>");
  EXPECT_EQ(f.constText(quantized.getOutputZp()), "dense<0.0> : tensor<1xf16>");
  EXPECT_EQ(quantized.getKernelAttr(), k);
  EXPECT_EQ(quantized.getAccTypeAttr(), TypeAttr::get(f.b.getF32Type()));
}

TEST(PoolingBuilders, AvgPool2dZeroPointsFromQuantizedTypes) {
  PoolFixture f(kPoolArgs);
  // The output's zero point 4 differs from the input's -3, so exchanging the two would show.
  Type out = f.type("tensor<1x2x2x3x!quant.uniform<i8:f32, 0.25:4>>");
  auto k = f.b.getDenseI64ArrayAttr({2, 2});
  auto pad = f.b.getDenseI64ArrayAttr({0, 0, 0, 0});
  AvgPool2dOp op =
      AvgPool2dOp::create(f.b, f.loc, out, f.arg(2), k, k, pad, TypeAttr::get(f.b.getI32Type()));
  EXPECT_EQ(f.constText(op.getInputZp()), "dense<-3> : tensor<1xi8>");
  EXPECT_EQ(f.constText(op.getOutputZp()), "dense<4> : tensor<1xi8>");
  // Reads the number back through the constant operand. The i8 value must be sign-extended: -3
  // must not come back as 253.
  EXPECT_EQ(zeroPointOr(op.getInputZeroPoint()), -3);
  EXPECT_EQ(zeroPointOr(op.getOutputZeroPoint()), 4);
  EXPECT_EQ(f.verifyMessage(op), "");
}

// An element type no zero point can be made of: both failures are reported,
// the operation gets the input alone (no null operand) and fails verification,
// and its zero-point members answer failure instead of reading past its operands.
TEST(PoolingBuilders, AvgPool2dWithoutZeroPoints) {
  PoolFixture f("%x: tensor<1x4x4x3xindex>");
  Type out = f.type("tensor<1x4x4x3xindex>");
  auto one = f.b.getDenseI64ArrayAttr({1, 1});
  auto pad = f.b.getDenseI64ArrayAttr({0, 0, 0, 0});
  // Drops whatever has been collected so far, so that the list compared below holds only what this
  // create call reports.
  f.take();
  // Text written to stderr during creation stays out of the test log. Only one capture may be
  // active at a time, so each one is ended before the next begins.
  testing::internal::CaptureStderr();
  AvgPool2dOp op = AvgPool2dOp::create(f.b, f.loc, out, f.arg(0), one, one, pad,
                                       TypeAttr::get(f.b.getI32Type()));
  (void)testing::internal::GetCapturedStderr();
  EXPECT_EQ(f.take(),
            (std::vector<std::string>{
                "Failed to create input zero point tensor for quantized AVG_POOL2D op",
                "Failed to create output zero point tensor for quantized AVG_POOL2D op"}));
  ASSERT_EQ(op->getNumOperands(), 1u);
  EXPECT_TRUE(brenvo::failed(op.getInputZeroPoint()));
  EXPECT_TRUE(brenvo::failed(op.getOutputZeroPoint()));
  // The value 5 is arbitrary: without a zero-point operand there is nothing to check it against,
  // so any number has to fail.
  EXPECT_TRUE(brenvo::failed(op.verifyInputZeroPoint(5)));
  EXPECT_NE(f.verifyMessage(op), "");
  brenvo::SmallVector<ShapedTypeComponents, 1> shapes;
  // Shape inference needs only the input and the window attributes, so it still works on this
  // invalid operation. With kernel 1, stride 1 and no padding, (4 - 1) / 1 + 1 = 4 for height and
  // width.
  ASSERT_TRUE(brenvo::succeeded(
      cast<InferShapedTypeOpInterface>(op.getOperation()).inferReturnTypeComponents(shapes)));
  EXPECT_EQ(shapes[0].getDims(), (std::vector<int64_t>{1, 4, 4, 3}));

  // The adaptive form makes no window operands either, and no shape operations.
  size_t opsBefore = f.entry->getOperations().size();
  f.take();
  testing::internal::CaptureStderr();
  AvgPool2dAdaptiveOp adaptive = AvgPool2dAdaptiveOp::create(f.b, f.loc, out, f.arg(0), one, one,
                                                             pad, TypeAttr::get(f.b.getI32Type()));
  (void)testing::internal::GetCapturedStderr();
  EXPECT_EQ(f.take(),
            (std::vector<std::string>{
                "Failed to create input zero point tensor for quantized AVG_POOL2D_ADAPTIVE op",
                "Failed to create output zero point tensor for quantized AVG_POOL2D_ADAPTIVE op"}));
  ASSERT_EQ(adaptive->getNumOperands(), 1u);
  EXPECT_EQ(f.entry->getOperations().size(), opsBefore + 1);
  EXPECT_TRUE(brenvo::failed(adaptive.getInputZeroPoint()));
  // Kernel, stride and padding are operands of the adaptive form, and here they were not made.
  // Height and width are therefore unknown, while batch 1 and channels 3 still come from the
  // input.
  EXPECT_EQ(inferredDimsOf(adaptive.getOperation()),
            (std::vector<int64_t>{1, ShapedType::kDynamic, ShapedType::kDynamic, 3}));
  EXPECT_NE(f.verifyMessage(adaptive), "");
}

TEST(PoolingBuilders, AvgPool2dAdaptive) {
  PoolFixture f(kPoolArgs);
  Value x = f.arg(0), zp = f.arg(1);
  Type out = f.type("tensor<1x2x2x3xf32>");
  // The adaptive form takes its window as shape values instead of attributes, so constants have to
  // be built before the pooling.
  Value k = f.shape({2, 2});
  Value pad = f.shape({0, 0, 0, 0});
  TypeAttr acc = TypeAttr::get(f.b.getF32Type());

  AvgPool2dAdaptiveOp handle =
      AvgPool2dAdaptiveOp::create(f.b, f.loc, out, x, zp, zp, k, k, pad, acc);
  EXPECT_EQ(f.verifyMessage(handle), "");
  AvgPool2dAdaptiveOp typed = AvgPool2dAdaptiveOp::create(f.b, f.loc, TypeRange{out}, x, zp, zp, k,
                                                          k, pad, f.b.getF32Type());
  EXPECT_EQ(f.verifyMessage(typed), "");
  // With the window passed as operands, the accumulator type is the one attribute given here.
  NamedAttribute attrs[] = {f.b.getNamedAttr("acc_type", acc)};
  // The generic form relies on position: input, input zero point, output zero point, kernel,
  // stride, pad.
  AvgPool2dAdaptiveOp generic =
      AvgPool2dAdaptiveOp::create(f.b, f.loc, TypeRange{out}, ValueRange{x, zp, zp, k, k, pad},
                                  brenvo::ArrayRef<NamedAttribute>(attrs));
  EXPECT_EQ(generic.getAccType(), f.b.getF32Type());
  AvgPool2dAdaptiveOp fromRecord =
      AvgPool2dAdaptiveOp::create(f.b, f.loc, TypeRange{out}, ValueRange{x, zp, zp, k, k, pad},
                                  handle.getProperties(), brenvo::ArrayRef<NamedAttribute>());
  EXPECT_EQ(f.verifyMessage(fromRecord), "");

  // The quantization-aware form makes two zero points and then the three window shapes.
  Operation *before = fromRecord.getOperation();
  ImplicitLocOpBuilder ib(f.loc, f.b);
  AvgPool2dAdaptiveOp built = AvgPool2dAdaptiveOp::create(
      ib, out, x, f.b.getDenseI64ArrayAttr({2, 2}), f.b.getDenseI64ArrayAttr({2, 2}),
      f.b.getDenseI64ArrayAttr({0, 0, 0, 0}), acc);
  // Input, two zero points and three window shapes make six.
  ASSERT_EQ(built->getNumOperands(), 6u);
  std::vector<std::string> made;
  bool between = false;
  // The order of the three steps leaves out both ends. The loop stops at the new pooling before
  // recording it, and `between` is set only after the marker has passed the recording step.
  for (Operation &op : *f.entry) {
    if (&op == built.getOperation())
      break;
    if (between)
      made.push_back(op.getName().getStringRef().str());
    between = between || &op == before;
  }
  EXPECT_EQ(made, (std::vector<std::string>{"tosa.const", "tosa.const", "tosa.const_shape",
                                            "tosa.const_shape", "tosa.const_shape"}));
  EXPECT_EQ(f.constText(built.getInputZp()), "dense<0.0> : tensor<1xf32>");
  brenvo::SmallVector<int64_t, 6> window;
  // Follows the operand back to the constant that made it and reads its numbers, which shows that
  // the attribute's values arrived unchanged in the shape operand.
  ASSERT_TRUE(brenvo::succeeded(getConstShapeValues(built.getPad().getDefiningOp(), window)));
  EXPECT_EQ(std::vector<int64_t>(window.begin(), window.end()), (std::vector<int64_t>{0, 0, 0, 0}));
  // The length of a shape value is part of its type, and the padding has four entries.
  EXPECT_EQ(built.getPad().getType(), shapeType::get(&f.ctx, 4));
  EXPECT_EQ(f.verifyMessage(built), "");

  // The zero points again have to come from the quantized types, input and output each giving its
  // own: -3 and 4.
  AvgPool2dAdaptiveOp q = AvgPool2dAdaptiveOp::create(
      ib, f.type("tensor<1x2x2x3x!quant.uniform<i8:f32, 0.25:4>>"), f.arg(2),
      f.b.getDenseI64ArrayAttr({2, 2}), f.b.getDenseI64ArrayAttr({2, 2}),
      f.b.getDenseI64ArrayAttr({0, 0, 0, 0}), TypeAttr::get(f.b.getI32Type()));
  EXPECT_EQ(f.constText(q.getInputZp()), "dense<-3> : tensor<1xi8>");
  EXPECT_EQ(f.constText(q.getOutputZp()), "dense<4> : tensor<1xi8>");
  EXPECT_EQ(f.verifyMessage(q), "");
}

TEST(PoolingBuilders, MaxPool2d) {
  PoolFixture f(kPoolArgs);
  Value x = f.arg(0);
  Type out = f.type("tensor<1x2x2x3xf32>");
  auto k = f.b.getDenseI64ArrayAttr({2, 2});
  auto pad = f.b.getDenseI64ArrayAttr({0, 0, 0, 0});

  // Without a mode the created operation holds PROPAGATE.
  MaxPool2dOp defaulted =
      MaxPool2dOp::create(f.b, f.loc, out, x, k, k, pad, NanPropagationModeAttr());
  EXPECT_EQ(defaulted.getNanMode(), NanPropagationMode::PROPAGATE);
  EXPECT_EQ(f.verifyMessage(defaulted), "");
  // IGNORE is not the default, so a builder that dropped the mode would be caught here.
  MaxPool2dOp ignore =
      MaxPool2dOp::create(f.b, f.loc, TypeRange{out}, x, brenvo::ArrayRef<int64_t>{2, 2},
                          brenvo::ArrayRef<int64_t>{2, 2}, brenvo::ArrayRef<int64_t>{0, 0, 0, 0},
                          NanPropagationMode::IGNORE);
  EXPECT_EQ(ignore.getNanMode(), NanPropagationMode::IGNORE);
  EXPECT_EQ(f.verifyMessage(ignore), "");
  // The implicit-location builder takes the place of the builder and location pair, so this
  // overload has no location argument.
  ImplicitLocOpBuilder ib(f.loc, f.b);
  MaxPool2dOp implicit =
      MaxPool2dOp::create(ib, TypeRange{out}, x, k, k, pad,
                          NanPropagationModeAttr::get(&f.ctx, NanPropagationMode::IGNORE));
  EXPECT_EQ(implicit.getNanMode(), NanPropagationMode::IGNORE);
  // nan_mode is left out on purpose. The generic form must fill in the default as well, or reading
  // the mode below would find nothing.
  NamedAttribute attrs[] = {f.b.getNamedAttr("kernel", k), f.b.getNamedAttr("stride", k),
                            f.b.getNamedAttr("pad", pad)};
  MaxPool2dOp generic = MaxPool2dOp::create(f.b, f.loc, TypeRange{out}, ValueRange{x},
                                            brenvo::ArrayRef<NamedAttribute>(attrs));
  EXPECT_EQ(generic.getNanMode(), NanPropagationMode::PROPAGATE);
  EXPECT_EQ(f.verifyMessage(generic), "");
  // The record comes from the operation with IGNORE, so the copied mode can be told from the
  // default.
  MaxPool2dOp fromRecord =
      MaxPool2dOp::create(f.b, f.loc, TypeRange{out}, ValueRange{x}, ignore.getProperties(),
                          brenvo::ArrayRef<NamedAttribute>());
  EXPECT_EQ(fromRecord.getNanMode(), NanPropagationMode::IGNORE);
}

TEST(PoolingBuilders, MaxPool2dAdaptive) {
  PoolFixture f(kPoolArgs);
  Value x = f.arg(0);
  Type out = f.type("tensor<1x2x2x3xf32>");
  Value k = f.shape({2, 2});
  Value pad = f.shape({0, 0, 0, 0});
  // A null mode must be replaced by PROPAGATE here too, as in the non-adaptive form.
  MaxPool2dAdaptiveOp defaulted =
      MaxPool2dAdaptiveOp::create(f.b, f.loc, out, x, k, k, pad, NanPropagationModeAttr());
  EXPECT_EQ(defaulted.getNanMode(), NanPropagationMode::PROPAGATE);
  EXPECT_EQ(f.verifyMessage(defaulted), "");
  MaxPool2dAdaptiveOp plain = MaxPool2dAdaptiveOp::create(f.b, f.loc, TypeRange{out}, x, k, k, pad,
                                                          NanPropagationMode::IGNORE);
  EXPECT_EQ(plain.getNanMode(), NanPropagationMode::IGNORE);
  EXPECT_EQ(f.verifyMessage(plain), "");
  // Kernel, stride and padding are operands, so the mode is the only attribute passed.
  NamedAttribute attrs[] = {f.b.getNamedAttr(
      "nan_mode", NanPropagationModeAttr::get(&f.ctx, NanPropagationMode::IGNORE))};
  MaxPool2dAdaptiveOp generic =
      MaxPool2dAdaptiveOp::create(f.b, f.loc, TypeRange{out}, ValueRange{x, k, k, pad},
                                  brenvo::ArrayRef<NamedAttribute>(attrs));
  EXPECT_EQ(generic.getNanMode(), NanPropagationMode::IGNORE);
  MaxPool2dAdaptiveOp fromRecord =
      MaxPool2dAdaptiveOp::create(f.b, f.loc, TypeRange{out}, ValueRange{x, k, k, pad},
                                  plain.getProperties(), brenvo::ArrayRef<NamedAttribute>());
  EXPECT_EQ(f.verifyMessage(fromRecord), "");
}

TEST(PoolingBuilders, ArgMax) {
  PoolFixture f("%x: tensor<2x3x4xf32>");
  Value x = f.arg(0);
  // argmax removes the searched axis: 2x3x4 along axis 1 leaves 2x4, and the elements are i32
  // indices.
  Type out = f.type("tensor<2x4xi32>");
  ArgMaxOp handles =
      ArgMaxOp::create(f.b, f.loc, out, x, f.b.getI32IntegerAttr(1), NanPropagationModeAttr());
  EXPECT_EQ(handles.getNanMode(), NanPropagationMode::PROPAGATE);
  EXPECT_EQ(f.verifyMessage(handles), "");
  // The axis is given as a plain unsigned number, and the builder must store it as the same 32-bit
  // attribute that the first form receives ready-made.
  ArgMaxOp plain = ArgMaxOp::create(f.b, f.loc, TypeRange{out}, x, 1u, NanPropagationMode::IGNORE);
  EXPECT_EQ(plain.getAxisAttr(), f.b.getI32IntegerAttr(1));
  EXPECT_EQ(plain.getNanMode(), NanPropagationMode::IGNORE);
  EXPECT_EQ(f.verifyMessage(plain), "");
  // Only the axis is given, and the operation still has to verify without a mode in the list.
  NamedAttribute attrs[] = {f.b.getNamedAttr("axis", f.b.getI32IntegerAttr(1))};
  ArgMaxOp generic = ArgMaxOp::create(f.b, f.loc, TypeRange{out}, ValueRange{x},
                                      brenvo::ArrayRef<NamedAttribute>(attrs));
  EXPECT_EQ(f.verifyMessage(generic), "");
  ArgMaxOp fromRecord = ArgMaxOp::create(f.b, f.loc, TypeRange{out}, ValueRange{x},
                                         plain.getProperties(), brenvo::ArrayRef<NamedAttribute>());
  // Axis 1 is not zero, so a record that lost its value would not match by chance.
  EXPECT_EQ(fromRecord.getAxis(), 1u);
}

TEST(PoolingBuilders, MatMul) {
  // Later lines pick these by position: 0 to 2 are the float pair and its zero point, 3 and 4
  // quantized i16, 5 and 6 quantized i8 with zero points -2 and 3, and 7 and 8 plain i8.
  PoolFixture f("%a: tensor<2x3x4xf32>, %b: tensor<2x4x5xf32>, %zp: tensor<1xf32>, "
                "%qa: tensor<2x3x4x!quant.uniform<i16:f32, 0.5>>, "
                "%qb: tensor<2x4x5x!quant.uniform<i16:f32, 0.25>>, "
                "%ea: tensor<2x3x4x!quant.uniform<i8:f32, 0.5:-2>>, "
                "%eb: tensor<2x4x5x!quant.uniform<i8:f32, 0.25:3>>, "
                "%ia: tensor<2x3x4xi8>, %ib: tensor<2x4x5xi8>");
  Value a = f.arg(0), b = f.arg(1), zp = f.arg(2);
  // Each of the two batches multiplies 3x4 by 4x5, which gives 3x5.
  Type out = f.type("tensor<2x3x5xf32>");
  MatMulOp four = MatMulOp::create(f.b, f.loc, out, a, b, zp, zp);
  EXPECT_EQ(f.verifyMessage(four), "");
  MatMulOp range = MatMulOp::create(f.b, f.loc, TypeRange{out}, a, b, zp, zp);
  EXPECT_EQ(f.verifyMessage(range), "");
  MatMulOp generic = MatMulOp::create(f.b, f.loc, TypeRange{out}, ValueRange{a, b, zp, zp},
                                      brenvo::ArrayRef<NamedAttribute>());
  EXPECT_EQ(f.verifyMessage(generic), "");

  // Float data keeps the output type and gets 0.0 zero points.
  ImplicitLocOpBuilder ib(f.loc, f.b);
  // This form takes no zero points and has to create both constants itself, for four operands in
  // total.
  MatMulOp fp = MatMulOp::create(ib, out, a, b);
  ASSERT_EQ(fp->getNumOperands(), 4u);
  EXPECT_EQ(fp.getOutput().getType(), out);
  EXPECT_EQ(f.constText(fp.getAZp()), "dense<0.0> : tensor<1xf32>");
  EXPECT_EQ(f.constText(fp.getBZp()), "dense<0.0> : tensor<1xf32>");
  EXPECT_EQ(f.verifyMessage(fp), "");

  // Quantized data: the accumulator replaces the element type, the shape stays.
  MatMulOp wide = MatMulOp::create(f.b, f.loc, out, f.arg(3), f.arg(4));
  EXPECT_EQ(wide.getOutput().getType(), f.type("tensor<2x3x5xi48>"));
  // An unranked output must survive the replacement as well: the result stays unranked and takes
  // i32, the accumulator for i8 data.
  MatMulOp narrow = MatMulOp::create(f.b, f.loc, f.type("tensor<*xf32>"), f.arg(5), f.arg(6));
  EXPECT_EQ(narrow.getOutput().getType(), f.type("tensor<*xi32>"));
  // Different zero points on the two sides show that each operand's type feeds its own constant.
  EXPECT_EQ(zeroPointOr(narrow.getAZeroPoint()), -2);
  EXPECT_EQ(zeroPointOr(narrow.getBZeroPoint()), 3);
  EXPECT_EQ(f.verifyMessage(narrow), "");

  // Plain integers carry no zero point in their type: it is 0.
  MatMulOp ints = MatMulOp::create(f.b, f.loc, f.type("tensor<2x3x5xi32>"), f.arg(7), f.arg(8));
  ASSERT_EQ(ints->getNumOperands(), 4u);
  EXPECT_EQ(f.constText(ints.getAZp()), "dense<0> : tensor<1xi8>");
  EXPECT_EQ(f.verifyMessage(ints), "");
}

TEST(PoolingBuilders, MatmulTBlockScaled) {
  // Each scale covers a block of 32 values, so 64 columns need 64 / 32 = 2 scales per row.
  PoolFixture f("%a: tensor<2x4x64xf8E4M3FN>, %as: tensor<2x4x2xf8E8M0FNU>, "
                "%b: tensor<2x5x64xf8E4M3FN>, %bs: tensor<2x5x2xf8E8M0FNU>");
  ValueRange ops = f.entry->getArguments();
  // The second matrix is taken as already transposed: rows of 64 from both sides are combined, so
  // 4 rows against 5 rows give 4x5.
  Type out = f.type("tensor<2x4x5xf32>");
  auto attr = BlockSizeAttr::get(&f.ctx, BlockSize::BLOCK_SIZE_32);
  MatmulTBlockScaledOp handle =
      MatmulTBlockScaledOp::create(f.b, f.loc, out, ops[0], ops[1], ops[2], ops[3], attr);
  EXPECT_EQ(f.verifyMessage(handle), "");
  // Building does not validate the block size. An operation with size 1 can be created and read
  // back, and only the verifier rejects it.
  MatmulTBlockScaledOp plain = MatmulTBlockScaledOp::create(
      f.b, f.loc, TypeRange{out}, ops[0], ops[1], ops[2], ops[3], BlockSize::BLOCK_SIZE_1);
  EXPECT_EQ(plain.getBlockSize(), BlockSize::BLOCK_SIZE_1);
  EXPECT_EQ(f.verifyMessage(plain),
            "'tosa.matmul_t_block_scaled' op expect block size to be 32, got 1");
  NamedAttribute attrs[] = {f.b.getNamedAttr("block_size", attr)};
  MatmulTBlockScaledOp generic = MatmulTBlockScaledOp::create(
      f.b, f.loc, TypeRange{out}, ValueRange(ops), brenvo::ArrayRef<NamedAttribute>(attrs));
  EXPECT_EQ(f.verifyMessage(generic), "");
  MatmulTBlockScaledOp fromRecord =
      MatmulTBlockScaledOp::create(f.b, f.loc, TypeRange{out}, ValueRange(ops),
                                   handle.getProperties(), brenvo::ArrayRef<NamedAttribute>());
  EXPECT_EQ(fromRecord.getBlockSize(), BlockSize::BLOCK_SIZE_32);
}

TEST(PoolingBuilders, Fft) {
  PoolFixture f("%r: tensor<1x8x16xf32>");
  Value r = f.arg(0);
  Type t = r.getType();
  // The real transform keeps half of the last dimension plus one: 16 / 2 + 1 = 9.
  Type half = f.type("tensor<1x8x9xf32>");

  // The same tensor serves as real and imaginary input, and the two results share its type because
  // a full transform keeps the shape.
  FFT2dOp handles = FFT2dOp::create(f.b, f.loc, t, t, r, r, f.b.getBoolAttr(true), BoolAttr());
  EXPECT_TRUE(handles.getInverse());
  EXPECT_FALSE(handles.getLocalBound());
  // A null local_bound stays absent and merely reads as false. This differs from the pooling mode,
  // where a null attribute is replaced by the default.
  EXPECT_FALSE(handles.getLocalBoundAttr());
  EXPECT_EQ(f.verifyMessage(handles), "");
  // Two plain bools follow each other, inverse first and then local_bound. Giving them different
  // values lets the check below notice an exchange.
  FFT2dOp plain = FFT2dOp::create(f.b, f.loc, TypeRange{t, t}, r, r, false, true);
  EXPECT_TRUE(plain.getLocalBound());
  EXPECT_EQ(f.verifyMessage(plain), "");
  NamedAttribute attrs[] = {f.b.getNamedAttr("inverse", f.b.getBoolAttr(false))};
  FFT2dOp generic = FFT2dOp::create(f.b, f.loc, TypeRange{t, t}, ValueRange{r, r},
                                    brenvo::ArrayRef<NamedAttribute>(attrs));
  EXPECT_EQ(f.verifyMessage(generic), "");
  FFT2dOp fromRecord = FFT2dOp::create(f.b, f.loc, TypeRange{t, t}, ValueRange{r, r},
                                       plain.getProperties(), brenvo::ArrayRef<NamedAttribute>());
  EXPECT_TRUE(fromRecord.getLocalBound());

  // The real transform takes one operand and still has two results, both with the shortened last
  // dimension.
  RFFT2dOp real = RFFT2dOp::create(f.b, f.loc, half, half, r, BoolAttr());
  EXPECT_EQ(f.verifyMessage(real), "");
  ImplicitLocOpBuilder ib(f.loc, f.b);
  RFFT2dOp realPlain = RFFT2dOp::create(ib, TypeRange{half, half}, r, true);
  EXPECT_TRUE(realPlain.getLocalBound());
  RFFT2dOp realGeneric = RFFT2dOp::create(f.b, f.loc, TypeRange{half, half}, ValueRange{r},
                                          brenvo::ArrayRef<NamedAttribute>());
  EXPECT_EQ(f.verifyMessage(realGeneric), "");
  // The record comes from the operation whose local_bound is true, since a lost value would read
  // as false.
  RFFT2dOp realRecord =
      RFFT2dOp::create(f.b, f.loc, TypeRange{half, half}, ValueRange{r}, realPlain.getProperties(),
                       brenvo::ArrayRef<NamedAttribute>());
  EXPECT_TRUE(realRecord.getLocalBound());
}

//===- failure notes of the rewrites ---------------------------------------===//

namespace {

// Turns the reason a pattern gives for refusing into plain text, so that tests can compare it.
struct NoteListener : public RewriterBase::Listener {
  explicit NoteListener(OZRELContext *ctx) : ctx(ctx) {}
  void notifyMatchFailure(Location, brenvo::function_ref<void(Diagnostic &)> reason) override {
    // `reason` only fills in a diagnostic, so one is made locally and never reported. The text
    // goes into `notes` and does not mix with the messages the fixture collects. The callback is a
    // non-owning reference, so it has to run before this function returns.
    Diagnostic note(UnknownLoc::get(ctx), DiagnosticSeverity::Note);
    reason(note);
    notes.push_back(note.str());
  }
  OZRELContext *ctx;
  std::vector<std::string> notes;
};

/// The notes of applying, once each, the canonicalization patterns of the
/// first operation named `name` in @f of `text`; `changed` tells whether one applied.
struct NoteFixture : OpFixture {
  // Parses, optionally damages the target, then offers it to its own patterns one by one. No
  // greedy driver is involved, so nothing is folded first or tried again, and each note comes from
  // a single attempt. `unverify` exists for states that the text form is not used to produce.
  std::vector<std::string> notesOf(const std::string &text, brenvo::StringRef name,
                                   bool *changed = nullptr,
                                   std::function<void(Operation *)> unverify = nullptr) {
    module = parse(text);
    EXPECT_TRUE(module) << (messages.empty() ? "" : messages.front());
    // On this exit `changed` keeps the caller's value. Callers that expect a refusal start it at
    // true, so a failed parse cannot look like one.
    if (!module)
      return {};
    Operation *target = nullptr;
    module->getOperation()->walk([&](Operation *op) {
      // Only the first match is kept, so a text with several such operations still has one
      // well-defined target.
      if (!target && op->getName().getStringRef() == name)
        target = op;
    });
    EXPECT_TRUE(target);
    // Has to run after parsing and before the patterns, so that they meet the altered operation.
    if (unverify)
      unverify(target);
    RewritePatternSet patterns(&ctx);
    target->getRegisteredInfo()->getCanonicalizationPatterns(patterns, &ctx);
    NoteListener listener(&ctx);
    // The listener is declared before the rewriter that points to it, and so outlives it.
    PatternRewriter rewriter(&ctx, &listener);
    rewriter.setInsertionPoint(target);
    bool applied = false;
    // Once a pattern has succeeded, the target may have been replaced or erased, so the remaining
    // patterns must not touch it.
    for (auto &pattern : patterns.getNativePatterns())
      if (!applied && brenvo::succeeded(pattern->matchAndRewrite(target, rewriter)))
        applied = true;
    if (changed)
      *changed = applied;
    return listener.notes;
  }
  // A member rather than a local, so the parsed IR stays alive after notesOf returns.
  OwningOpRef<ModuleOp> module;
};

// The pooling line uses %x, %izp and %ozp, so these names must be defined by `args` or `zps`.
// Constant zero points go into `zps`; passing them through `args` instead makes them unknown at
// compile time.
std::string avgPool(const std::string &args, const std::string &zps, const std::string &attrs,
                    const std::string &types) {
  return "func.func @f(" + args + ") {\n" + zps + "  %0 = tosa.avg_pool2d %x, %izp, %ozp {" +
         attrs + "} : " + types + "\n  return\n}\n";
}

} // namespace

TEST(PoolingRewrites, AvgPool2dIsNoOpNotes) {
  // Defines the two names that avgPool expects, as constants of 0.0, so that the zero-point test
  // passes and a later condition can be the one that refuses.
  const std::string constZps =
      "  %izp = \"tosa.const\"() <{values = dense<0.0> : tensor<1xf32>}> : () -> tensor<1xf32>\n"
      "  %ozp = \"tosa.const\"() <{values = dense<0.0> : tensor<1xf32>}> : () -> tensor<1xf32>\n";
  const std::string f32Types =
      "(tensor<1x8x8x4xf32>, tensor<1xf32>, tensor<1xf32>) -> tensor<1x8x8x4xf32>";
  // Where a case breaks several conditions, the expected note shows which is tested first. The i8
  // case also has zero points that are not constant, yet only the element type is named.
  struct Case {
    std::string args, zps, attrs, types, note;
  } cases[] = {
      {"%x: tensor<1x8x8x4xf32>", constZps,
       "acc_type = f32, kernel = array<i64: 1, 1>, stride = array<i64: 1, 1>, pad = array<i64: 0, "
       "0, 0, 0>",
       "(tensor<1x8x8x4xf32>, tensor<1xf32>, tensor<1xf32>) -> tensor<1x?x8x4xf32>",
       "expected input and output types to match"},
      {"%x: tensor<1x8x8x4xi8>, %izp: tensor<1xi8>, %ozp: tensor<1xi8>", "",
       "acc_type = i32, kernel = array<i64: 1, 1>, stride = array<i64: 1, 1>, pad = array<i64: 0, "
       "0, 0, 0>",
       "(tensor<1x8x8x4xi8>, tensor<1xi8>, tensor<1xi8>) -> tensor<1x8x8x4xi8>",
       "expected floating-point input type"},
      {"%x: tensor<1x8x8x4xf32>, %izp: tensor<1xf32>, %ozp: tensor<1xf32>", "",
       "acc_type = f32, kernel = array<i64: 1, 1>, stride = array<i64: 1, 1>, pad = array<i64: 0, "
       "0, 0, 0>",
       f32Types, "expected input and output zero points to be statically verifiable"},
      // Only the first refusal is noted.
      {"%x: tensor<1x8x8x4xf32>", constZps,
       "acc_type = f32, kernel = array<i64: 2, 2>, stride = array<i64: 2, 2>, pad = array<i64: 0, "
       "0, 0, 0>",
       f32Types, "expected unit kernel"},
      {"%x: tensor<1x8x8x4xf32>", constZps,
       "acc_type = f32, kernel = array<i64: 1, 1>, stride = array<i64: 2, 1>, pad = array<i64: 0, "
       "0, 0, 0>",
       f32Types, "expected unit stride"},
      // Unreachable on valid IR (padding must be below a unit kernel), but the rule holds.
      {"%x: tensor<1x8x8x4xf32>", constZps,
       "acc_type = f32, kernel = array<i64: 1, 1>, stride = array<i64: 1, 1>, pad = array<i64: 0, "
       "0, 0, 1>",
       f32Types, "expected zero padding"},
  };
  for (const Case &c : cases) {
    NoteFixture f;
    bool changed = true;
    // Comparing the whole list requires exactly one note, not merely that the expected one is
    // among them.
    EXPECT_EQ(f.notesOf(avgPool(c.args, c.zps, c.attrs, c.types), "tosa.avg_pool2d", &changed),
              std::vector<std::string>{c.note});
    EXPECT_FALSE(changed) << c.note;
  }
}

TEST(PoolingRewrites, MaxPoolPadFoldingNotes) {
  // Builds a pad followed by a max pooling. The extents go 4 to 6 by one element on each side, and
  // back to (6 - 3) / 1 + 1 = 4 with the unit window below. Most cases vary one part of this text.
  auto text = [](const std::string &padding, const std::string &padConst, const std::string &window,
                 const std::string &producer = "pad") {
    std::string body =
        "func.func @f(%x: tensor<1x4x4x1xi8>, %y: tensor<1x6x6x1xi8>, %d: tensor<?xf32>) {\n"
        "  %padding = " +
        padding +
        "\n"
        "  %c = \"tosa.const\"() <{values = dense<" +
        padConst +
        "> : tensor<1xi8>}> : () -> tensor<1xi8>\n"
        "  %p = tosa.pad %x, %padding, %c : (tensor<1x4x4x1xi8>, !tosa.shape<8>, "
        "tensor<1xi8>) -> tensor<1x6x6x1xi8>\n";
    // Any producer other than "pad" feeds the pooling from the function argument %y, which has the
    // padded shape but no defining operation. The pad itself stays in the text, unused by the
    // pooling.
    std::string input = producer == "pad" ? "%p" : "%y";
    return body + "  %0 = tosa.max_pool2d " + input + " {" + window +
           "} : (tensor<1x6x6x1xi8>) -> tensor<1x4x4x1xi8>\n  return\n}\n";
  };
  auto padShape = [](const std::string &values) {
    return "tosa.const_shape {values = dense<[" + values +
           "]> : tensor<8xindex>} : () -> !tosa.shape<8>";
  };
  const std::string unit =
      "kernel = array<i64: 3, 3>, stride = array<i64: 1, 1>, pad = array<i64: 0, 0, 0, 0>";
  // The eight numbers are before and after pairs for N, H, W and C, so this pads height and width
  // by one on each side and leaves batch and channels alone.
  const std::string spatial = padShape("0, 0, 1, 1, 1, 1, 0, 0");
  // A padding computed from a dynamic size is not a constant.
  const std::string computed =
      "tosa.concat_shape %h, %h : (!tosa.shape<4>, !tosa.shape<4>) -> !tosa.shape<8>";
  std::string notConstant = text(computed, "-128", unit);
  // %padding uses %h, so the definitions must come before it. Four shapes of length 1 make %h of
  // length 4, and joining %h with itself gives the eight values that the pad's type asks for.
  notConstant.insert(notConstant.find("  %padding"),
                     "  %n = tosa.dim %d {axis = 0 : i32} : (tensor<?xf32>) -> !tosa.shape<1>\n"
                     "  %h = tosa.concat_shape %n, %n, %n, %n : (!tosa.shape<1>, !tosa.shape<1>, "
                     "!tosa.shape<1>, !tosa.shape<1>) -> !tosa.shape<4>\n");
  // A padding of six values, as an unverified producer may hold.
  std::string sixValues =
      text("tosa.const_shape {values = dense<0> : tensor<6xindex>} : () -> !tosa.shape<6>", "-128",
           unit);
  // 14 is the length of "!tosa.shape<8>". The constant was already written with length 6, so the
  // first match is the operand type in the pad line, which has to agree with it for the text to
  // parse.
  sixValues.replace(sixValues.find("!tosa.shape<8>"), 14, "!tosa.shape<6>");
  struct Case {
    std::string text, note;
    // Empty in the cases whose text already holds the wanted state.
    std::function<void(Operation *)> unverify = nullptr;
  } cases[] = {
      {text(spatial, "-128", unit, "argument"), "Producer must be a tosa::PadOp."},
      {text(spatial, "-128", unit), "Tensor operation padding shall have 4 elements.",
       [](Operation *op) {
         // Three entries instead of four, set after parsing, so the pattern has to test the length
         // before it reads the list.
         cast<MaxPool2dOp>(op).setPad({0, 0, 0});
       }},
      {notConstant, "The `padding` input specified on the tosa::PadOp must be constant."},
      {sixValues, "Pad padding should have 8 elements."},
      {text(padShape("1, 1, 1, 1, 1, 1, 0, 0"), "-128", unit),
       "Folding padding in N or C dimensions is not supported."},
      {text(padShape("0, 0, 1, 1, 1, 1, 0, 1"), "-128", unit),
       "Folding padding in N or C dimensions is not supported."},
      {text(padShape("0, 0, 3, 0, 1, 1, 0, 0"), "-128", unit),
       "Padding size not aligned with kernel restrictions."},
      {text(spatial, "-128",
            "kernel = array<i64: 3, 3>, stride = array<i64: 1, 1>, pad = array<i64: 0, 0, 0, 2>"),
       "Padding size not aligned with kernel restrictions."},
      {text(spatial, "0", unit), "Padding constant is not aligned with operator zero-point."},
      {text(spatial, "127", unit), "Padding constant is not aligned with operator zero-point."},
      {text(padShape("0, 0, 8193, 0, 0, 0, 0, 0"), "-128",
            "kernel = array<i64: 8194, 8194>, stride = array<i64: 1, 1>, pad = array<i64: 0, 0, 0, "
            "0>"),
       "Padding size more than the 8K level limit."},
      // Sums that leave the 64-bit range do not wrap into a valid padding.
      {text(padShape("0, 0, 9223372036854775807, 0, 0, 0, 0, 0"), "-128",
            "kernel = array<i64: 8194, 8194>, stride = array<i64: 1, 1>, pad = array<i64: 1, 0, 0, "
            "0>"),
       "Padding size more than the 8K level limit."},
  };
  // Padding must stay below the kernel: 3 is too much for kernel 3, and so is a pool padding of 2
  // plus a folded 1. In the last case 9223372036854775807 + 1 would wrap to a negative number and
  // slip under both limits if the sum were not checked.
  for (const Case &c : cases) {
    NoteFixture f;
    bool changed = true;
    std::vector<std::string> notes = f.notesOf(c.text, "tosa.max_pool2d", &changed, c.unverify);
    // back() on an empty list is undefined, so this has to stop the test.
    ASSERT_FALSE(notes.empty()) << c.note;
    // max_pool2d has two patterns and the no-op one is tried first, so it may leave a note of its
    // own. The last note belongs to the pad folding.
    EXPECT_EQ(notes.back(), c.note);
    EXPECT_FALSE(changed) << c.note;
  }
}

TEST(PoolingRewrites, PadConstantCompliance) {
  // Which pad constants a max pooling may absorb: the lowest value of the type.
  struct Case {
    std::string type, value;
    // For floats the lowest finite value counts: negative infinity (0xFF800000) and NaN
    // (0xFFC00000) are refused, although infinity lies lower still. For unsigned ui8 the lowest
    // value is 0, not -128.
    bool folds;
  } cases[] = {
      {"i8", "-128", true},
      {"i8", "-127", false},
      {"ui8", "0", true},
      {"ui8", "1", false},
      {"i16", "-32768", true},
      {"i32", "-2147483648", true},
      {"f32", "-3.40282347E+38", true},
      {"f32", "0xFF800000", false},
      {"f32", "0xFFC00000", false},
      {"f16", "-65504.0", true},
      {"f16", "-65000.0", false},
  };
  for (const Case &c : cases) {
    // Padding by one on each side and pooling with kernel 3 and stride 1 brings 6 back to 4, so
    // input and result share this type.
    std::string t = "tensor<1x4x4x1x" + c.type + ">";
    std::string padded = "tensor<1x6x6x1x" + c.type + ">";
    std::string text =
        "func.func @f(%x: " + t + ") -> " + t +
        " {\n"
        "  %padding = tosa.const_shape {values = dense<[0, 0, 1, 1, 1, 1, 0, 0]> : "
        "tensor<8xindex>} : () -> !tosa.shape<8>\n"
        "  %c = \"tosa.const\"() <{values = dense<" +
        c.value + "> : tensor<1x" + c.type + ">}> : () -> tensor<1x" + c.type +
        ">\n"
        "  %p = tosa.pad %x, %padding, %c : (" +
        t + ", !tosa.shape<8>, tensor<1x" + c.type + ">) -> " + padded +
        "\n"
        "  %0 = tosa.max_pool2d %p {kernel = array<i64: 3, 3>, stride = array<i64: 1, 1>, pad = "
        "array<i64: 0, 0, 0, 0>} : (" +
        padded + ") -> " + t +
        "\n"
        "  return %0 : " +
        t + "\n}\n";
    NoteFixture f;
    bool changed = false;
    (void)f.notesOf(text, "tosa.max_pool2d", &changed);
    // Checks whether a pattern applied rather than its note, since half of the question is which
    // constants are accepted.
    EXPECT_EQ(changed, c.folds) << c.type << " " << c.value;
  }
}

TEST(PoolingRewrites, AdaptiveNeedsConstantWindow) {
  // Only the stride %k depends on a runtime size, while kernel and padding are constants. One
  // unknown window operand must be enough to keep the adaptive form.
  const char *text = R"(
func.func @f(%x: tensor<1x4x4x3xf32>, %zp: tensor<1xf32>, %d: tensor<?xf32>) {
  %one = tosa.const_shape {values = dense<1> : tensor<2xindex>} : () -> !tosa.shape<2>
  %n = tosa.dim %d {axis = 0 : i32} : (tensor<?xf32>) -> !tosa.shape<1>
  %k = tosa.concat_shape %n, %n : (!tosa.shape<1>, !tosa.shape<1>) -> !tosa.shape<2>
  %p = tosa.const_shape {values = dense<0> : tensor<4xindex>} : () -> !tosa.shape<4>
  %0 = tosa.avg_pool2d_adaptive %x, %zp, %zp, %one, %k, %p {acc_type = f32} : (tensor<1x4x4x3xf32>, tensor<1xf32>, tensor<1xf32>, !tosa.shape<2>, !tosa.shape<2>, !tosa.shape<4>) -> tensor<1x?x?x3xf32>
  %1 = tosa.max_pool2d_adaptive %x, %one, %k, %p : (tensor<1x4x4x3xf32>, !tosa.shape<2>, !tosa.shape<2>, !tosa.shape<4>) -> tensor<1x?x?x3xf32>
  return
})";
  for (const char *name : {"tosa.avg_pool2d_adaptive", "tosa.max_pool2d_adaptive"}) {
    // Each name gets a newly parsed module, so the attempt on one pooling cannot affect the other.
    NoteFixture f;
    bool changed = true;
    EXPECT_EQ(f.notesOf(text, name, &changed),
              std::vector<std::string>{"expected constant kernel, stride, and pad operands"});
    EXPECT_FALSE(changed);
  }
}

//===- hooks on operations that were never verified -------------------------===//

namespace {

/// Inferred dims of the first component; {-1} for an unranked one, {} when
/// inference failed.
std::vector<int64_t> inferredDims(Operation *op) {
  // Only the first component is looked at, because the FFT operations infer two.
  brenvo::SmallVector<ShapedTypeComponents, 2> shapes;
  if (brenvo::failed(cast<InferShapedTypeOpInterface>(op).inferReturnTypeComponents(shapes)) ||
      shapes.empty())
    return {};
  // Without this, an unranked result would look the same as a failed inference.
  if (!shapes[0].hasRank())
    return {-1};
  brenvo::ArrayRef<int64_t> dims = shapes[0].getDims();
  return std::vector<int64_t>(dims.begin(), dims.end());
}

constexpr int64_t kDyn = ShapedType::kDynamic;

} // namespace

TEST(PoolingInference, WindowArithmetic) {
  // Inference tests no divisibility: truncating division stands as computed.
  PoolFixture f("%a: tensor<1x5x?x3xf32>, %b: tensor<1x2x2x1xf32>");
  // An unranked result type says nothing about the extents, so the dims seen in the checks can
  // come only from inference. Creating the operation does not verify it, which permits the odd
  // windows below.
  Type any = f.type("tensor<*xf32>");
  // Infers through a fresh max pooling for each window. The dynamic width of %a stays dynamic
  // whatever the window. The truncating case matters because rounding down would turn (2 - 3) / 2
  // into -1 and give an extent of 0 instead of 1.
  auto pool = [&](Value in, brenvo::ArrayRef<int64_t> k, brenvo::ArrayRef<int64_t> s,
                  brenvo::ArrayRef<int64_t> p) {
    return inferredDims(
        MaxPool2dOp::create(f.b, f.loc, any, in, k, s, p, NanPropagationMode::PROPAGATE)
            .getOperation());
  };
  // (5 - 2) / 2 + 1 = 2.
  EXPECT_EQ(pool(f.arg(0), {2, 2}, {2, 2}, {0, 0, 0, 0}), (std::vector<int64_t>{1, 2, kDyn, 3}));
  // (2 - 3) / 2 truncates to 0, so 1.
  EXPECT_EQ(pool(f.arg(1), {3, 3}, {2, 2}, {0, 0, 0, 0}), (std::vector<int64_t>{1, 1, 1, 1}));
  // (2 - 5) / 1 + 1 = -2 is no extent.
  EXPECT_EQ(pool(f.arg(1), {5, 5}, {1, 1}, {0, 0, 0, 0}), (std::vector<int64_t>{1, kDyn, kDyn, 1}));
  // A stride of 0, short lists: no division, no read past a list.
  EXPECT_EQ(pool(f.arg(1), {1, 1}, {0, 1}, {0, 0, 0, 0}), (std::vector<int64_t>{1, kDyn, 2, 1}));
  // The kernel has an entry for the height but not for the width, and the padding has two of its
  // four entries. Both extents become unknown, not just the one without a kernel entry.
  EXPECT_EQ(pool(f.arg(1), {1}, {1, 1}, {0, 0}), (std::vector<int64_t>{1, kDyn, kDyn, 1}));

  // Without any window attribute.
  AvgPool2dOp bare = AvgPool2dOp::create(f.b, f.loc, TypeRange{any}, ValueRange{f.arg(1)},
                                         brenvo::ArrayRef<NamedAttribute>());
  // Batch and channels do not depend on the window, so they are still copied from the input.
  EXPECT_EQ(inferredDims(bare), (std::vector<int64_t>{1, kDyn, kDyn, 1}));
  // The operation was given its input alone, so the zero-point members must notice that their
  // operands are absent before reading them.
  EXPECT_TRUE(brenvo::failed(bare.getInputZeroPoint()));
  EXPECT_TRUE(brenvo::failed(bare.verifyOutputZeroPoint(0)));
}

TEST(PoolingInference, UnverifiedOperands) {
  PoolFixture f(
      "%x: tensor<1x4x4x3xf32>, %v: tensor<4xf32>, %m: tensor<2x3x4xf32>, %n: tensor<7x4x5xf32>");
  Type any = f.type("tensor<*xf32>");
  Value x = f.arg(0);
  // Adaptive poolings with their window operands missing.
  auto avg = AvgPool2dAdaptiveOp::create(f.b, f.loc, TypeRange{any}, ValueRange{x},
                                         brenvo::ArrayRef<NamedAttribute>());
  // The window would be read from operands that do not exist here, so height and width fall back
  // to unknown.
  EXPECT_EQ(inferredDims(avg), (std::vector<int64_t>{1, kDyn, kDyn, 3}));
  EXPECT_TRUE(brenvo::failed(avg.getOutputZeroPoint()));
  auto max = MaxPool2dAdaptiveOp::create(f.b, f.loc, TypeRange{any}, ValueRange{x},
                                         brenvo::ArrayRef<NamedAttribute>());
  EXPECT_EQ(inferredDims(max), (std::vector<int64_t>{1, kDyn, kDyn, 3}));
  // A window shape of the wrong length.
  Value k = f.shape({2, 2});
  // Two values where a padding needs four.
  Value shortPad = f.shape({0, 0});
  auto wrong = MaxPool2dAdaptiveOp::create(f.b, f.loc, any, x, k, k, shortPad,
                                           NanPropagationMode::PROPAGATE);
  // Kernel and stride are usable, but the short padding makes both spatial extents unknown.
  // Nothing is computed from its two values.
  EXPECT_EQ(inferredDims(wrong), (std::vector<int64_t>{1, kDyn, kDyn, 3}));
  EXPECT_NE(f.verifyMessage(wrong), "");
  // A pooling input of another rank.
  auto rank1 = MaxPool2dOp::create(
      f.b, f.loc, any, f.arg(1), brenvo::ArrayRef<int64_t>{1, 1}, brenvo::ArrayRef<int64_t>{1, 1},
      brenvo::ArrayRef<int64_t>{0, 0, 0, 0}, NanPropagationMode::IGNORE);
  // A pooling result has four dimensions whatever it is given. Nothing of a rank-1 input can be
  // mapped onto them, so all four are unknown.
  EXPECT_EQ(inferredDims(rank1), (std::vector<int64_t>{kDyn, kDyn, kDyn, kDyn}));

  // argmax without an axis removes nothing.
  auto argmax = ArgMaxOp::create(f.b, f.loc, TypeRange{any}, ValueRange{f.arg(2)},
                                 brenvo::ArrayRef<NamedAttribute>());
  // The full input shape stays, with rank 3 instead of the usual 2.
  EXPECT_EQ(inferredDims(argmax), (std::vector<int64_t>{2, 3, 4}));
  // matmul with two operands; conflicting batches keep a's.
  auto mm = MatMulOp::create(f.b, f.loc, TypeRange{any}, ValueRange{f.arg(2), f.arg(3)},
                             brenvo::ArrayRef<NamedAttribute>());
  // The batch is 2 on one side and 7 on the other, and the first operand wins. The 3 comes from
  // its rows and the 5 from the columns of the second.
  EXPECT_EQ(inferredDims(mm), (std::vector<int64_t>{2, 3, 5}));
  EXPECT_TRUE(brenvo::failed(mm.getAZeroPoint()));
  EXPECT_TRUE(brenvo::failed(mm.verifyBZeroPoint(1)));
  // rfft2d of a rank-1 input.
  auto rfft = RFFT2dOp::create(f.b, f.loc, TypeRange{any, any}, ValueRange{f.arg(1)},
                               brenvo::ArrayRef<NamedAttribute>());
  // The result keeps the rank 3 of a real transform, but a rank-1 input supplies none of its
  // extents.
  EXPECT_EQ(inferredDims(rfft), (std::vector<int64_t>{kDyn, kDyn, kDyn}));
  // fft2d with one operand.
  auto fft = FFT2dOp::create(f.b, f.loc, TypeRange{any, any}, ValueRange{f.arg(2)},
                             brenvo::ArrayRef<NamedAttribute>());
  // The shape is taken from the real input, so the absent imaginary operand is not needed.
  EXPECT_EQ(inferredDims(fft), (std::vector<int64_t>{2, 3, 4}));
}

TEST(PoolingFolds, ArgMaxFoldsToZeros) {
  // %x has extent 1 along axis 0, so the largest element there can only be at index 0. The result
  // is known without knowing the data.
  PoolFixture f("%x: tensor<1x5xf32>, %y: tensor<3x1xi8>");
  ArgMaxOp op = ArgMaxOp::create(f.b, f.loc, f.type("tensor<5xi32>"), f.arg(0), 0u,
                                 NanPropagationMode::PROPAGATE);
  brenvo::SmallVector<OpFoldResult, 1> results;
  // The null attribute says that the operand is not a constant, so the fold has to work from the
  // type alone.
  ASSERT_TRUE(brenvo::succeeded(op->fold({Attribute()}, results)));
  auto folded = dyn_cast_or_null<DenseElementsAttr>(results[0].dyn_cast<Attribute>());
  ASSERT_TRUE(folded);
  EXPECT_TRUE(folded.isSplat());
  // The folded constant replaces the result, so its type must be the declared tensor<5xi32>.
  EXPECT_EQ(folded.getType(), op.getOutput().getType());
  EXPECT_EQ(folded.getSplatValue<brenvo::APInt>().getZExtValue(), 0u);

  // An axis past the rank does not fold, and reads nothing past the shape.
  ArgMaxOp outside = ArgMaxOp::create(f.b, f.loc, f.type("tensor<3x1xi32>"), f.arg(1), 7u,
                                      NanPropagationMode::PROPAGATE);
  // The list still holds the zeros of the first fold, and the check below looks at whether it is
  // empty.
  results.clear();
  // A fold may report success without giving a result, so only success together with a value
  // counts as folded.
  EXPECT_FALSE(brenvo::succeeded(outside->fold({Attribute()}, results)) && !results.empty());
}

TEST(PoolingRewrites, PatternSetsInOrder) {
  // Must come before the table: the names are looked up in this context, and value() throws if the
  // dialect has not registered the operation.
  OpFixture f;
  struct Case {
    RegisteredOperationName name;
    std::vector<std::string> patterns;
  } cases[] = {
      {RegisteredOperationName::lookup("tosa.avg_pool2d", &f.ctx).value(), {"AvgPool2dIsNoOp"}},
      {RegisteredOperationName::lookup("tosa.max_pool2d", &f.ctx).value(),
       {"MaxPool2dIsNoOp", "FoldPadToTensorOp"}},
      {RegisteredOperationName::lookup("tosa.avg_pool2d_adaptive", &f.ctx).value(),
       {"AvgPool2dAdaptiveToAvgPool2d"}},
      {RegisteredOperationName::lookup("tosa.max_pool2d_adaptive", &f.ctx).value(),
       {"MaxPool2dAdaptiveToMaxPool2d"}},
  };
  for (const Case &c : cases) {
    RewritePatternSet patterns(&f.ctx);
    c.name.getCanonicalizationPatterns(patterns, &f.ctx);
    // The loop indexes both lists with the same counter, so differing sizes have to end the test
    // here.
    ASSERT_EQ(patterns.getNativePatterns().size(), c.patterns.size());
    for (size_t i = 0; i < c.patterns.size(); ++i) {
      const RewritePattern &pattern = *patterns.getNativePatterns()[i];
      // The pad folding is a template: its name carries its arguments.
      EXPECT_NE(pattern.getDebugName().str().find(c.patterns[i]), std::string::npos)
          << pattern.getDebugName().str();
      // The pattern is tied to this one operation and is not offered to others.
      EXPECT_EQ(pattern.getRootKind(), std::optional<OperationName>(c.name));
      // Equal benefits mean that no pattern in a set outranks another by benefit.
      EXPECT_EQ(pattern.getBenefit().getBenefit(), 1u);
    }
    // rfind with position 0 can match only at the start, so this is a starts-with test. It is
    // stricter than the search above and holds because the pad folding, the templated one, is
    // never first in its set.
    EXPECT_EQ(patterns.getNativePatterns()[0]->getDebugName().str().rfind(c.patterns[0], 0), 0u);
  }
}
