// Zero-point helpers: reading constants, the two verify rules, and building.

#include "SupportTestEnv.h"

#include "ozrel/Rewrite/Matchers.h"
#include "tosa/ZeroPoint.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace ozrel;
using tosatest::SupportEnv;

namespace {

// These tests read a zero point from a constant, check a given number against the general and the
// rescale rule, and build a constant from a number. Only reading depends on tosa.const being
// foldable, so the first test makes its non-constant and null checks before the point where it may
// skip. The verify test passes the number separately and takes just the element type from an
// opaque value, so it runs without folding. The building test compares the attribute of the new
// constant with one parsed from text.
TEST(SupportZeroPointTest, ReadsConstants) {
  SupportEnv env;
  EXPECT_TRUE(failed(tosa::getZeroPoint(env.opaque("tensor<1xi8>"), true)));
  EXPECT_TRUE(failed(tosa::getZeroPoint(Value(), true)));
  // Reading a constant needs tosa.const to fold to its value.
  if (!ozrel::detail::foldConstantOp(env.constant("dense<0> : tensor<1xi8>").getDefiningOp()))
    GTEST_SKIP() << "tosa.const does not fold yet";
  // The flag decides how the stored bits are widened, whatever the sign of the type: i8 -128 reads
  // as -128 or 128, and ui16 65535 as -1 or 65535. Floats give 0 for either zero and -1 for 0.5 or
  // NaN, and index gives -1 too; these are successful results, not failures. Of several elements
  // the first is read.
  struct Case {
    const char *value;
    int64_t sext, zext;
  } cases[] = {
      {"dense<-128> : tensor<1xi8>", -128, 128},
      {"dense<65535> : tensor<1xui16>", -1, 65535},
      {"dense<-1> : tensor<1xi16>", -1, 65535},
      {"dense<-0.0> : tensor<1xf32>", 0, 0},
      {"dense<0.5> : tensor<1xf32>", -1, -1},
      {"dense<0x7FC00000> : tensor<1xf32>", -1, -1},
      {"dense<[3, 4]> : tensor<2xi32>", 3, 3},
      {"dense<-1> : tensor<1xi1>", -1, 1},
      {"dense<7> : tensor<1xindex>", -1, -1},
  };
  for (const Case &c : cases) {
    Value zp = env.constant(c.value);
    auto s = tosa::getZeroPoint(zp, true);
    auto z = tosa::getZeroPoint(zp, false);
    // Both results must hold a value before they are dereferenced below.
    ASSERT_TRUE(succeeded(s) && succeeded(z)) << c.value;
    EXPECT_EQ(*s, c.sext) << c.value;
    EXPECT_EQ(*z, c.zext) << c.value;
  }
  // With no elements there is no first one to read, so this fails although the value is a
  // constant.
  EXPECT_TRUE(failed(tosa::getZeroPoint(env.constant("dense<> : tensor<0xi8>"), true)));
}

/// Stands in for rescale: an operation with the two unsigned flags.
struct FakeRescale {
  // Diagnostics are raised on this operation. The test passes the tosa.const anchor, so both rules
  // yield messages with the same prefix.
  Operation *op;
  bool inputUnsigned, outputUnsigned;
  Operation *getOperation() { return op; }
  bool getInputUnsigned() { return inputUnsigned; }
  bool getOutputUnsigned() { return outputUnsigned; }
};

// Under the general rule a nonzero value passes for i8 and ui8 only, and even f32 with -1 gets the
// integer wording. Under the rescale rule i8 takes -3 with either flag, i16 takes 32768 only when
// the flag is true, and i32 must be 0 regardless of the flag. Messages write the name in lower
// case, so Input1 appears as input1.
TEST(SupportZeroPointTest, VerifyRules) {
  SupportEnv env;
  Value anchor = env.constant("dense<0> : tensor<1xi8>");
  auto op = anchor.getDefiningOp<tosa::ConstOp>();
  const std::string prefix = "'tosa.const' op ";
  struct Case {
    const char *zpType;
    int64_t zp;
    const char *name;
    int rescale; // 0: general rule; 1: rescale, flag false; 2: rescale, flag true
    const char *message;
  } cases[] = {
      {"tensor<1xi16>", 5, "Input", 0, "input zero point must be zero for non-int8 integer types"},
      {"tensor<1xi16>", 0, "Input", 0, nullptr},
      {"tensor<1xi8>", 5, "Input", 0, nullptr},
      {"tensor<1xui8>", 5, "Weight", 0, nullptr},
      {"tensor<1xi32>", 1, "Input1", 0, "input1 zero point must be zero for non-int8 integer types"},
      {"tensor<1xf32>", -1, "A", 0, "a zero point must be zero for non-int8 integer types"},
      {"tensor<1xi16>", 0, "Input", 2, nullptr},
      {"tensor<1xi16>", 32768, "Input", 2, nullptr},
      {"tensor<1xi16>", 5, "Input", 2, "expect input_zp of 0 or 32768 for unsigned int16 input, got 5"},
      {"tensor<1xi16>", 5, "Input", 1, "expect input_zp of 0, got 5"},
      {"tensor<1xi8>", -3, "Input", 1, nullptr},
      {"tensor<1xi8>", -3, "Input", 2, nullptr},
      {"tensor<1xi32>", 7, "Output", 1, "expect output_zp of 0, got 7"},
      {"tensor<1xi16>", 32768, "Output", 1, "expect output_zp of 0, got 32768"},
      {"tensor<1xi32>", 32768, "Output", 2, "expect output_zp of 0, got 32768"},
  };
  for (const Case &c : cases) {
    Value zpValue = env.opaque(c.zpType);
    int64_t zp = c.zp;
    // The rescale column picks the overload: 0 passes the op handle itself, 1 and 2 wrap it in
    // FakeRescale. Both flags get the same value, and the name tells the helper whether the input
    // or the output is meant.
    LogicalResult result =
        c.rescale == 0
            ? tosa::verifyZeroPoint(op, zpValue, zp, c.name)
            : tosa::verifyZeroPoint(FakeRescale{op.getOperation(), c.rescale == 2, c.rescale == 2},
                                    zpValue, zp, c.name);
    EXPECT_EQ(succeeded(result), c.message == nullptr) << c.zpType << " " << c.zp << " " << c.name;
    std::vector<std::string> msgs = env.take();
    if (c.message)
      EXPECT_EQ(msgs, std::vector<std::string>{prefix + c.message});
    else
      EXPECT_TRUE(msgs.empty());
  }
}

// The result has one element whatever shape was given: tensor<2x3xbf16> yields tensor<1xbf16>. A
// quantized type is replaced by its storage type, with u8 becoming ui8, and for float types the
// integer is converted, so 3 becomes 3.0.
TEST(SupportZeroPointTest, CreatesZeroPointTensors) {
  SupportEnv env;
  struct Case {
    const char *type, *want;
    int64_t zp;
  } cases[] = {
      {"f32", "dense<3.0> : tensor<1xf32>", 3},
      {"tensor<2x3xbf16>", "dense<-1.0> : tensor<1xbf16>", -1},
      {"!quant.uniform<i8:f32, 0.5:-2>", "dense<-2> : tensor<1xi8>", -2},
      {"tensor<4x!quant.uniform<u8:f32, 0.5:3>>", "dense<3> : tensor<1xui8>", 3},
      {"i16", "dense<-5> : tensor<1xi16>", -5},
  };
  for (const Case &c : cases) {
    auto value = tosa::createZeroPointTensor(env.builder, env.loc(), env.type(c.type), c.zp);
    // The return value is optional, so presence is tested first and then that the value inside is
    // not null.
    ASSERT_TRUE(value && *value) << c.type;
    auto op = value->getDefiningOp<tosa::ConstOp>();
    ASSERT_TRUE(op);
    EXPECT_EQ(Attribute(op.getValuesAttr()), env.attr(c.want)) << c.type;
    // The result type and the type of the stored attribute must agree, or the constant would be
    // inconsistent.
    EXPECT_EQ(value->getType(), Type(op.getValuesAttr().getType()));
  }
  // An unsupported type is reported on stderr and not through the diagnostic engine. The capture
  // has to surround the call, and the last check confirms that no diagnostic was emitted as well.
  testing::internal::CaptureStderr();
  auto none = tosa::createZeroPointTensor(env.builder, env.loc(), env.type("index"), 0);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_FALSE(none);
  EXPECT_EQ(err, "zero point is not allowed for unsupported data types\n");
  EXPECT_TRUE(env.take().empty());
}

} // namespace
