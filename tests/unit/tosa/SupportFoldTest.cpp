// Constant-fold arithmetic: adaptors against exact integer math and the
// machine's IEEE arithmetic, and binaryFolder's decline rules.

#include "SupportTestEnv.h"

#include "tosa/FoldArithmetic.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <optional>
#include <random>

using namespace ozrel;
using brenvo::APFloat;
using brenvo::APInt;
using tosatest::SupportEnv;

namespace {

/// Exact reference of an 8-bit operation: the mathematical result if it fits
/// the range of the signedness, else nothing.
std::optional<int64_t> fits8(int64_t exact, bool isUnsigned) {
  // The bounds are inclusive: 200 + 100 = 300 is out of range for unsigned values, while -128 - 1
  // is out of range for signed ones.
  int64_t lo = isUnsigned ? 0 : -128, hi = isUnsigned ? 255 : 127;
  if (exact < lo || exact > hi)
    return std::nullopt;
  return exact;
}

// An APInt carries no signedness, so the caller must say how to read the bits: 0xFF is 255 or -1.
int64_t valueOf(const APInt &v, bool isUnsigned) {
  return isUnsigned ? static_cast<int64_t>(v.getZExtValue()) : v.getSExtValue();
}

TEST(SupportFoldTest, IntegerAdaptorsMatchExactMathOnEveryEightBitPair) {
  for (int isU = 0; isU < 2; ++isU) {
    bool isUnsigned = isU != 0;
    // x and y are raw bit patterns, so one loop covers both readings, 65536 pairs for each
    // signedness.
    for (int x = 0; x < 256; ++x) {
      for (int y = 0; y < 256; ++y) {
        APInt a(8, static_cast<uint64_t>(x)), b(8, static_cast<uint64_t>(y));
        int64_t av = valueOf(a, isUnsigned), bv = valueOf(b, isUnsigned);

        // The fatal assertions return from this lambda only, so the loops go on after a mismatch.
        // Presence is compared first, which keeps the dereferences below from touching an empty
        // optional.
        auto check = [&](std::optional<APInt> got, std::optional<int64_t> want, const char *what) {
          ASSERT_EQ(got.has_value(), want.has_value()) << what << " " << av << " " << bv;
          if (want) {
            ASSERT_EQ(got->getBitWidth(), 8u);
            ASSERT_EQ(valueOf(*got, isUnsigned), *want) << what << " " << av << " " << bv;
          }
        };
        // The references are computed in 64 bits and cannot wrap. Patterns 200 and 100 give 300
        // unsigned, so nothing, but -56 + 100 = 44 signed.
        check(tosa::AddFoldAdaptor::fold(a, b, isUnsigned), fits8(av + bv, isUnsigned), "add");
        check(tosa::SubFoldAdaptor::fold(a, b, isUnsigned), fits8(av - bv, isUnsigned), "sub");
        // It stays empty for a zero divisor, which means the fold must decline. -128 / -1 reaches
        // the same state through fits8, as 128 does not fit.
        std::optional<int64_t> quotient;
        if (bv != 0)
          quotient = fits8(av / bv, isUnsigned); // C++ division truncates toward zero
        check(tosa::DivFoldAdaptor<false>::fold(a, b, isUnsigned), quotient, "div");
      }
    }
  }
}

TEST(SupportFoldTest, DivisionEdgeCases) {
  struct Case {
    unsigned width;
    int64_t a, b;
    bool isUnsigned;
    // An empty value means the fold must decline, as for INT64_MIN / -1, whose quotient 2^63 is
    // not representable. The 249 / 2 case separates the readings: unsigned it is 124, while signed
    // it would be -7 / 2 = -3.
    std::optional<int64_t> want;
  } cases[] = {
      {32, -7, 2, false, -3},         {32, 7, -2, false, -3},   {8, 249, 2, true, 124},
      {64, INT64_MIN, -1, false, {}}, {64, 5, 0, true, {}},      {64, INT64_MIN, 1, false, INT64_MIN},
  };
  for (const Case &c : cases) {
    // A negative value is sign-filled up to 64 bits by the cast, so the last argument marks it as
    // signed for the narrower widths.
    APInt a(c.width, static_cast<uint64_t>(c.a), !c.isUnsigned);
    APInt b(c.width, static_cast<uint64_t>(c.b), !c.isUnsigned);
    auto got = tosa::DivFoldAdaptor<false>::fold(a, b, c.isUnsigned);
    ASSERT_EQ(got.has_value(), c.want.has_value()) << c.a << " / " << c.b;
    if (c.want) {
      EXPECT_EQ(valueOf(*got, c.isUnsigned), *c.want);
    }
  }
  // Operands of different widths never fold.
  EXPECT_FALSE(tosa::DivFoldAdaptor<false>::fold(APInt(8, 4), APInt(16, 2), false));
  EXPECT_FALSE(tosa::AddFoldAdaptor::fold(APInt(8, 4), APInt(16, 2), false));
}

TEST(SupportFoldTest, FloatAdaptorsMatchMachineArithmetic) {
  // The fixed seed makes the sequence of draws the same on each run, so a failure can be
  // reproduced.
  std::mt19937 rng(12345);
  // Reinterpreting random bits, rather than drawing from a numeric range, also reaches NaNs,
  // infinities and subnormals.
  auto randomFloat = [&]() { return std::bit_cast<float>(static_cast<uint32_t>(rng())); };
  // The pairs include overflow to infinity (3.0e38 + 3.0e38), infinity minus infinity, which is
  // NaN, both signed zeros and the smallest subnormal, 1e-45.
  float specials[] = {0.0f, -0.0f, INFINITY, -INFINITY, 3.0e38f, -3.0e38f, 1e-45f, 1.0f};
  auto check = [](float x, float y) {
    APFloat a(x), b(y);
    auto sum = tosa::AddFoldAdaptor::fold(a, b);
    auto diff = tosa::SubFoldAdaptor::fold(a, b);
    ASSERT_TRUE(sum && diff);
    float wantSum = x + y, wantDiff = x - y;
    // For NaN only the kind is compared, since sign and payload bits may differ. Other results
    // must match bit for bit, which also checks the sign of zero.
    if (std::isnan(wantSum))
      EXPECT_TRUE(sum->isNaN());
    else
      EXPECT_EQ(std::bit_cast<uint32_t>(sum->convertToFloat()), std::bit_cast<uint32_t>(wantSum))
          << x << " + " << y;
    if (std::isnan(wantDiff))
      EXPECT_TRUE(diff->isNaN());
    else
      EXPECT_EQ(std::bit_cast<uint32_t>(diff->convertToFloat()),
                std::bit_cast<uint32_t>(wantDiff))
          << x << " - " << y;
  };
  for (float x : specials)
    for (float y : specials)
      check(x, y);
  // The order in which the two arguments are evaluated is unspecified, so which draw becomes x can
  // depend on the compiler.
  for (int i = 0; i < 20000; ++i)
    check(randomFloat(), randomFloat());
}

TEST(SupportFoldTest, BinaryFolderFoldsAndDeclines) {
  SupportEnv env;
  struct Case {
    const char *lhs, *rhs, *result;
    // sub picks subtraction over addition. foldDense is handed to binaryFolder: in these cases i32
    // and ui8 splats fold without it, while differing elements and index tensors need it.
    bool sub, foldDense;
    const char *want; // null: no fold
  } cases[] = {
      {"dense<2147483647> : tensor<2xi32>", "dense<1> : tensor<2xi32>", "tensor<2xi32>", false,
       false, nullptr},
      {"dense<2147483646> : tensor<2xi32>", "dense<1> : tensor<2xi32>", "tensor<2xi32>", false,
       false, "dense<2147483647> : tensor<2xi32>"},
      {"dense<200> : tensor<2xui8>", "dense<100> : tensor<2xui8>", "tensor<2xui8>", false, false,
       nullptr},
      {"dense<200> : tensor<2xui8>", "dense<55> : tensor<2xui8>", "tensor<2xui8>", false, false,
       "dense<255> : tensor<2xui8>"},
      {"dense<3> : tensor<1xui8>", "dense<5> : tensor<1xui8>", "tensor<1xui8>", true, false,
       nullptr},
      {"dense<3> : tensor<1xi8>", "dense<5> : tensor<1xi8>", "tensor<1xi8>", true, false,
       "dense<-2> : tensor<1xi8>"},
      {"dense<3.0e38> : tensor<1xf32>", "dense<3.0e38> : tensor<1xf32>", "tensor<1xf32>", false,
       false, "dense<0x7F800000> : tensor<1xf32>"},
      {"dense<1> : tensor<4xi32>", "dense<1> : tensor<4xi32>", "tensor<?x4xi32>", false, true,
       nullptr},
      {"dense<1> : tensor<2xi32>", "dense<1> : tensor<2xi16>", "tensor<2xi32>", false, true,
       nullptr},
      {"dense<1> : tensor<2xi32>", "dense<1> : tensor<2xui32>", "tensor<2xi32>", false, true,
       nullptr},
      {"dense<[1, 2]> : tensor<2xi32>", "dense<[3, 4]> : tensor<2xi32>", "tensor<2xi32>", false,
       false, nullptr},
      {"dense<[1, 2]> : tensor<2xi32>", "dense<[3, 4]> : tensor<2xi32>", "tensor<2xi32>", false,
       true, "dense<[4, 6]> : tensor<2xi32>"},
      {"dense<1> : tensor<2xindex>", "dense<2> : tensor<2xindex>", "tensor<2xindex>", false,
       false, nullptr},
      {"dense<1> : tensor<2xindex>", "dense<2> : tensor<2xindex>", "tensor<2xindex>", false, true,
       "dense<3> : tensor<2xindex>"},
      {"dense<[1, 9223372036854775807]> : tensor<2xindex>", "dense<[1, 1]> : tensor<2xindex>",
       "tensor<2xindex>", false, true, nullptr},
      {"dense<[5]> : tensor<1xindex>", "dense<[7]> : tensor<1xindex>", "tensor<1xindex>", true,
       true, "dense<-2> : tensor<1xindex>"},
      // Element by element ignores unsignedness: 0 - 1 is -1, not a borrow.
      {"dense<[0, 3]> : tensor<2xui8>", "dense<[1, 1]> : tensor<2xui8>", "tensor<2xui8>", true,
       true, "dense<[255, 2]> : tensor<2xui8>"},
      // Mismatched element counts are declined rather than read past the end.
      {"dense<[1, 2, 3]> : tensor<3xi32>", "dense<[1, 2]> : tensor<2xi32>", "tensor<3xi32>",
       false, true, nullptr},
  };
  // One element that cannot be represented makes the whole fold decline: in the index case ending
  // in 9223372036854775807, the first sum 1 + 1 is fine, but the second overflows.
  for (const Case &c : cases) {
    DenseElementsAttr lhs = env.dense(c.lhs), rhs = env.dense(c.rhs);
    auto resultType = brenvo::cast<ShapedType>(env.type(c.result));
    // The adaptor is a template argument, so the run-time flag has to choose between two
    // instantiations.
    DenseElementsAttr got =
        c.sub ? tosa::binaryFolder<tosa::SubFoldAdaptor>(lhs, rhs, resultType, c.foldDense)
              : tosa::binaryFolder<tosa::AddFoldAdaptor>(lhs, rhs, resultType, c.foldDense);
    if (!c.want) {
      EXPECT_FALSE(got) << c.lhs << (c.sub ? " - " : " + ") << c.rhs;
      continue;
    }
    // Whole attributes are compared, so the element type and shape must match as well as the
    // values.
    EXPECT_EQ(Attribute(got), env.attr(c.want)) << c.lhs << (c.sub ? " - " : " + ") << c.rhs;
  }
  auto type = brenvo::cast<ShapedType>(env.type("tensor<2xi32>"));
  // A null left operand, such as an operand with no known constant, must give a null result even
  // with foldDense set.
  EXPECT_FALSE(tosa::binaryFolder<tosa::AddFoldAdaptor>(DenseElementsAttr(),
                                                        env.dense("dense<1> : tensor<2xi32>"),
                                                        type, true));
}

} // namespace
