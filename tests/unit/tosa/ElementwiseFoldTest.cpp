// Folds of the elementwise family, fed constant operands directly so that the
// arithmetic is checked against the machine's IEEE results and exact integer
// math, independent of how constants are materialised.

#include "OpTestSupport.h"

#include "ozrel/Rewrite/Matchers.h"
#include "ozrel/Rewrite/PatternMatch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace ozrel;
using namespace ozrel::tosa;

namespace {

// Parses a function to get an operation, then calls its fold with constants handed in as
// attributes. Call firstOp before foldWith. The operation belongs to module, so a second firstOp
// on the same fixture invalidates the first one.
struct FoldFixture : tosatest::OpFixture {
  /// The first operation of the body of @f in `text`.
  Operation *firstOp(brenvo::StringRef text) {
    module = parse(text);
    EXPECT_TRUE(module) << (messages.empty() ? "" : messages.front());
    // The failed parse is already recorded as a test failure at this point; the null return only
    // avoids touching a missing module.
    if (!module)
      return nullptr;
    auto func = cast<func::FuncOp>(&module->getBody()->front());
    return &func.getBody().front().front();
  }

  /// The fold of `op` with `operands` as its constants.
  OpFoldResult foldWith(Operation *op, std::vector<Attribute> operands) {
    brenvo::SmallVector<OpFoldResult, 1> results;
    // A fold that fails and one that succeeds without giving results both come back as an empty
    // result, so callers cannot tell them apart.
    if (failed(op->fold(operands, results)) || results.empty())
      return {};
    return results.front();
  }

  Type f32() { return Float32Type::get(&ctx); }
  // The shape has to agree with the operand type in the parsed text. The default of four elements
  // fits the tensor<4x...> functions, and the 2x2 ones pass their own.
  DenseElementsAttr splatF32(float v, brenvo::ArrayRef<int64_t> shape = {4}) {
    return DenseElementsAttr::get(RankedTensorType::get(shape, f32()), v);
  }
  // The value is read as signed unless isUnsigned is set, so -1 at width 8 becomes the bits 0xff.
  // The flag also picks between a signless type such as i8 and an unsigned one such as ui8.
  DenseElementsAttr splatInt(unsigned width, int64_t v, bool isUnsigned = false,
                             brenvo::ArrayRef<int64_t> shape = {4}) {
    Type t = isUnsigned ? IntegerType::get(&ctx, width, IntegerType::Unsigned)
                        : IntegerType::get(&ctx, width);
    return DenseElementsAttr::get(RankedTensorType::get(shape, t),
                                  brenvo::APInt(width, static_cast<uint64_t>(v), !isUnsigned));
  }

  OwningOpRef<ModuleOp> module;
};

/// The splat f32 of a folded constant.
float splatFloatOf(OpFoldResult r) {
  // An empty result or a forwarded value turns into a null attribute here. That records a failure
  // and returns 0, so the test goes on without dereferencing null.
  auto attr = dyn_cast_or_null<DenseElementsAttr>(r.dyn_cast<Attribute>());
  EXPECT_TRUE(attr && attr.isSplat());
  return attr ? attr.getSplatValue<brenvo::APFloat>().convertToFloat() : 0.0f;
}

/// The splat integer of a folded constant, sign-extended.
int64_t splatIntOf(OpFoldResult r) {
  // Sign extension also applies to i1, where a true element reads as -1. Comparison tests
  // therefore check against 0 and not against 1.
  auto attr = dyn_cast_or_null<DenseElementsAttr>(r.dyn_cast<Attribute>());
  EXPECT_TRUE(attr && attr.isSplat());
  return attr ? attr.getSplatValue<brenvo::APInt>().getSExtValue() : 0;
}

// An empty result holds neither a constant nor a forwarded value, which is how a declined fold
// appears.
bool isNoFold(OpFoldResult r) { return !r; }

const char *kBinaryF32 = R"(
func.func @f(%a: tensor<4xf32>, %b: tensor<4xf32>) -> tensor<4xf32> {
  %0 = tosa.OP %a, %b : (tensor<4xf32>, tensor<4xf32>) -> tensor<4xf32>
  return %0 : tensor<4xf32>
})";

// Works on a copy, so the shared template keeps its placeholder. Only the first "OP" is replaced,
// and the text must contain one, since replacing at a position that was not found throws.
std::string withOp(std::string text, const std::string &op) {
  text.replace(text.find("OP"), 2, op);
  return text;
}

// Float splats fold to the machine's IEEE result, rounded to nearest even.
TEST(ElementwiseFold, FloatAddSubMatchMachineArithmetic) {
  // The values sit at the edges of the format: 3.0e38 + 3.0e38 overflows to infinity, 1.0e-45
  // rounds to the smallest denormal, 1 - 1 must give positive zero, and 16777216 - 1 is exactly
  // 16777215.
  struct Case {
    const char *op;
    float a, b;
  } cases[] = {
      {"add", 0.1f, 0.2f},         {"add", 3.0e38f, 3.0e38f}, {"add", 1.0f, -1.0f},
      {"add", 1.0e-45f, 1.0e-45f}, {"sub", 0.3f, 0.1f},       {"sub", -0.0f, -1.0e-45f},
      {"sub", 16777216.0f, 1.0f},
  };
  for (const Case &c : cases) {
    FoldFixture fx;
    Operation *op = fx.firstOp(withOp(kBinaryF32, c.op));
    float expect = std::string(c.op) == "add" ? c.a + c.b : c.a - c.b;
    float got = splatFloatOf(fx.foldWith(op, {fx.splatF32(c.a), fx.splatF32(c.b)}));
    SCOPED_TRACE(c.op);
    // The sign is checked apart because 0.0 and -0.0 compare equal. NaN needs its own branch below
    // because it is not equal even to itself.
    EXPECT_EQ(std::signbit(got), std::signbit(expect)) << c.op << " " << c.a << " " << c.b;
    EXPECT_TRUE(got == expect || (std::isnan(got) && std::isnan(expect)))
        << c.op << " " << c.a << " " << c.b << " gave " << got;
  }
}

TEST(ElementwiseFold, FloatMulAndReciprocal) {
  FoldFixture fx;
  const char *mul = R"(
func.func @f(%a: tensor<4xf32>, %b: tensor<4xf32>, %s: tensor<1xi8>) -> tensor<4xf32> {
  %0 = tosa.mul %a, %b, %s : (tensor<4xf32>, tensor<4xf32>, tensor<1xi8>) -> tensor<4xf32>
  return %0 : tensor<4xf32>
})";
  Operation *op = fx.firstOp(mul);
  float a = 1.1f, b = 3.3f;
  // The shift is a function argument with no known constant, passed here as a null attribute. The
  // float product has to fold without it.
  EXPECT_EQ(splatFloatOf(fx.foldWith(op, {fx.splatF32(a), fx.splatF32(b), Attribute()})), a * b);

  FoldFixture rx;
  const char *recip = R"(
func.func @f(%a: tensor<2x2xf32>) -> tensor<2x2xf32> {
  %0 = tosa.reciprocal %a : (tensor<2x2xf32>) -> tensor<2x2xf32>
  return %0 : tensor<2x2xf32>
})";
  Operation *r = rx.firstOp(recip);
  // Being volatile, it makes the division happen at run time, on the machine the fold is compared
  // with.
  volatile float one = 1.0f;
  // The zeros and infinity test the sign and the limits: 1/0 is infinity, 1/-0 is negative
  // infinity and 1/infinity is 0.
  for (float v : {4.0f, 3.0f, 0.0f, -0.0f, std::numeric_limits<float>::infinity()}) {
    float expect = one / v;
    float got = splatFloatOf(rx.foldWith(r, {rx.splatF32(v, {2, 2})}));
    EXPECT_EQ(got, expect) << v;
    EXPECT_EQ(std::signbit(got), std::signbit(expect)) << v;
  }
  EXPECT_TRUE(std::isnan(splatFloatOf(rx.foldWith(r, {rx.splatF32(NAN, {2, 2})}))));
  // Integer splats and non-splats do not fold.
  EXPECT_TRUE(isNoFold(rx.foldWith(r, {rx.splatInt(32, 4, false, {2, 2})})));
  auto nonSplat = DenseElementsAttr::get(RankedTensorType::get({2, 2}, rx.f32()),
                                         brenvo::ArrayRef<float>({1.0f, 2.0f, 3.0f, 4.0f}));
  EXPECT_TRUE(isNoFold(rx.foldWith(r, {nonSplat})));
}

// Integer folds decline on overflow and division by zero.
TEST(ElementwiseFold, IntegerAddSubIntDiv) {
  // An empty expect means the fold must decline. Division truncates toward zero, so both 7 / -2
  // and -7 / 2 give -3, where rounding down would give -4. The smallest i32 divided by -1 is
  // 2147483648, one above the largest i32, so it declines like a division by zero.
  struct Case {
    const char *op;
    const char *type;
    unsigned width;
    bool isUnsigned;
    int64_t a, b;
    std::optional<int64_t> expect;
  } cases[] = {
      {"add", "i32", 32, false, 2147483647, 1, std::nullopt},
      {"add", "ui8", 8, true, 255, 1, std::nullopt},
      {"add", "i32", 32, false, -7, 3, -4},
      {"sub", "i32", 32, false, 5, 7, -2},
      {"sub", "i32", 32, false, -2147483648LL, 1, std::nullopt},
      {"intdiv", "i32", 32, false, 7, -2, -3},
      {"intdiv", "i32", 32, false, -7, 2, -3},
      {"intdiv", "i32", 32, false, -2147483648LL, -1, std::nullopt},
      {"intdiv", "i32", 32, false, 7, 0, std::nullopt},
      {"intdiv", "i32", 32, false, 0, 0, std::nullopt},
      {"intdiv", "i32", 32, false, 0, 3, 0},
      {"intdiv", "i64", 64, false, INT64_MAX, 3, INT64_MAX / 3},
  };
  for (const Case &c : cases) {
    FoldFixture fx;
    std::string t = std::string("tensor<4x") + c.type + ">";
    std::string text = "func.func @f(%a: " + t + ", %b: " + t + ") -> " + t + " {\n  %0 = tosa." +
                       c.op + " %a, %b : (" + t + ", " + t + ") -> " + t + "\n  return %0 : " + t +
                       "\n}";
    Operation *op = fx.firstOp(text);
    OpFoldResult r = fx.foldWith(
        op, {fx.splatInt(c.width, c.a, c.isUnsigned), fx.splatInt(c.width, c.b, c.isUnsigned)});
    // A declined fold has no constant to read, and splatIntOf would record a failure for it, so
    // the loop moves on here.
    if (!c.expect) {
      EXPECT_TRUE(isNoFold(r)) << c.op << " " << c.a << " " << c.b;
      continue;
    }
    EXPECT_EQ(splatIntOf(r), *c.expect) << c.op << " " << c.a << " " << c.b;
  }
}

// The 32-bit product shifts right, rounding halves up; out of range declines.
TEST(ElementwiseFold, MulIntegerShift) {
  // Rounding adds half of 2^shift before shifting: 3*5 gives (15+1)>>1 = 8, and -3*5 gives
  // (-15+1)>>1 = -7. 2^20 * 2^20 >> 8 is 2^32, which does not fit i32, so that row declines. With
  // shift 0, 65536*65536 expects 0, the low 32 bits of 2^32, and not a decline.
  struct Case {
    int64_t a, b, shift;
    std::optional<int64_t> expect;
  } cases[] = {
      {3, 5, 1, 8},          {-3, 5, 1, -7},          {1048576, 1048576, 8, std::nullopt},
      {65536, 65536, 16, 65536}, {65536, 65536, 0, 0}, {-15, 1, 1, -7},
  };
  // The shift is a real constant operation in the body, with its value written in place of SHIFT
  // for each case.
  const char *mul = R"(
func.func @f(%a: tensor<4xi32>, %b: tensor<4xi32>) -> tensor<4xi32> {
  %s = "tosa.const"() <{values = dense<SHIFT> : tensor<1xi8>}> : () -> tensor<1xi8>
  %0 = tosa.mul %a, %b, %s : (tensor<4xi32>, tensor<4xi32>, tensor<1xi8>) -> tensor<4xi32>
  return %0 : tensor<4xi32>
})";
  for (const Case &c : cases) {
    FoldFixture fx;
    std::string text = mul;
    text.replace(text.find("SHIFT"), 5, std::to_string(c.shift));
    // The first operation in this body is the shift constant; the multiplication is the one after
    // it.
    Operation *constOp = fx.firstOp(text);
    if (!constOp)
      continue;
    Operation *op = constOp->getNextInList();
    // The shift is read through constant matching of its producer.
    DenseElementsAttr shiftValue;
    // Confirms that the shift operand matches as a constant. The matched value itself is not used
    // further.
    ASSERT_TRUE(matchPattern(op->getOperand(2), m_Constant(&shiftValue)));
    DenseElementsAttr lhs = fx.splatInt(32, c.a), rhs = fx.splatInt(32, c.b);
    // The shift's slot is null, so the fold has to find it through the operand's producer. If the
    // fold returns an operand instead of a constant, splatIntOf could not read it, so the constant
    // given for that operand takes its place below.
    OpFoldResult r = fx.foldWith(op, {lhs, rhs, Attribute()});
    // A factor equal to 2^shift is a one: the fold forwards the other operand.
    if (Value forwarded = r.getValue())
      r = forwarded == op->getOperand(0) ? OpFoldResult(lhs) : OpFoldResult(rhs);
    if (!c.expect)
      EXPECT_TRUE(isNoFold(r)) << c.a << "*" << c.b << ">>" << c.shift;
    else
      EXPECT_EQ(splatIntOf(r), *c.expect) << c.a << "*" << c.b << ">>" << c.shift;
  }
}

// Comparisons follow IEEE ordering and the integer type's signedness.
TEST(ElementwiseFold, Comparisons) {
  // Every comparison used here is false when a side is NaN, even NaN with itself. The two zeros
  // are equal, so -0.0 is not greater than 0.0.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct FCase {
    const char *op;
    float a, b;
  } fcases[] = {{"greater", 2.0f, 1.0f},       {"greater", nan, 1.0f}, {"greater_equal", 1.0f, 1.0f},
                {"greater_equal", nan, nan},   {"equal", 0.0f, -0.0f}, {"equal", nan, nan},
                {"greater", -0.0f, 0.0f}};
  for (const FCase &c : fcases) {
    FoldFixture fx;
    std::string text = std::string("func.func @f(%a: tensor<2x2xf32>, %b: tensor<2x2xf32>) {\n  %0 = tosa.") +
                       c.op + " %a, %b : (tensor<2x2xf32>, tensor<2x2xf32>) -> tensor<2x2xi1>\n  return\n}";
    Operation *op = fx.firstOp(text);
    // The host's own float comparison supplies the expected answer; an operation name other than
    // the two tested is taken as equal.
    bool expect = std::string(c.op) == "greater"         ? c.a > c.b
                  : std::string(c.op) == "greater_equal" ? c.a >= c.b
                                                         : c.a == c.b;
    OpFoldResult r = fx.foldWith(op, {fx.splatF32(c.a, {2, 2}), fx.splatF32(c.b, {2, 2})});
    EXPECT_EQ(splatIntOf(r) != 0, expect) << c.op << " " << c.a << " " << c.b;
  }
  // i8 compares signed, ui8 unsigned.
  FoldFixture sx;
  // The text uses %a on both sides, but foldWith supplies a different constant for each.
  Operation *gs = sx.firstOp("func.func @f(%a: tensor<4xi8>) {\n  %0 = tosa.greater %a, %a : "
                             "(tensor<4xi8>, tensor<4xi8>) -> tensor<4xi1>\n  return\n}");
  // -1 in i8 and 255 in ui8 share the bits 0xff. Read as signed they are less than 1, and read as
  // unsigned they are greater, so the two results must differ.
  EXPECT_EQ(splatIntOf(sx.foldWith(gs, {sx.splatInt(8, -1), sx.splatInt(8, 1)})), 0);
  FoldFixture ux;
  Operation *gu = ux.firstOp("func.func @f(%a: tensor<4xui8>) {\n  %0 = tosa.greater %a, %a : "
                             "(tensor<4xui8>, tensor<4xui8>) -> tensor<4xi1>\n  return\n}");
  EXPECT_NE(splatIntOf(ux.foldWith(gu, {ux.splatInt(8, 255, true), ux.splatInt(8, 1, true)})), 0);
}

// The canonicalizer reaches the patterns through the registered hook table,
// not through the class, so that is what is asked here.
TEST(ElementwiseFold, CanonicalizationPatternsAreRegistered) {
  tosatest::OpFixture fx;
  struct Case {
    const char *op;
    std::vector<std::string> names;
  } cases[] = {{"tosa.clamp", {"ClampIsNoOp", "ClampClampOptimization"}}, {"tosa.select", {""}}};
  for (const Case &c : cases) {
    // The lookup is empty for a name not registered in this context, and the assertion stops the
    // test before it is dereferenced.
    std::optional<RegisteredOperationName> name = RegisteredOperationName::lookup(c.op, &fx.ctx);
    ASSERT_TRUE(name) << c.op;
    RewritePatternSet patterns(&fx.ctx);
    name->getCanonicalizationPatterns(patterns, &fx.ctx);
    // Asserted because the loop indexes the patterns by the expected names. The order counts too:
    // ClampIsNoOp has to come before ClampClampOptimization.
    ASSERT_EQ(patterns.getNativePatterns().size(), c.names.size()) << c.op;
    for (size_t i = 0; i != c.names.size(); ++i) {
      const RewritePattern &pattern = *patterns.getNativePatterns()[i];
      // An entry without a name leaves the debug name unchecked; the number of patterns and the
      // root operation are still tested.
      if (!c.names[i].empty()) {
        EXPECT_EQ(pattern.getDebugName(), c.names[i]);
      }
      // The root kind is optional, so its presence is asserted before the name is read. Each
      // pattern must be tied to the operation that registered it.
      ASSERT_TRUE(pattern.getRootKind()) << c.op;
      EXPECT_EQ(pattern.getRootKind()->getStringRef(), c.op);
    }
  }
}

} // namespace
