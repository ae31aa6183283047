// The arith operations: folding of the minimum and maximum operations
// against the IEEE and integer definitions, and constant materialisation.

#include "DialectTestSupport.h"

#include "ozrel/IR/BuiltinAttributes.h"
#include "ozrel/IR/BuiltinTypes.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

using namespace ozrel;
using namespace ozrel::arith;

namespace {

// The reference definitions, on the machine's doubles.
double refMaximum(double a, double b) {
  // NaN is tested first because ordered comparisons with it are false. Without this,
  // refMaximum(NaN, 1.0) would fall through to the last line and return 1.0.
  if (std::isnan(a) || std::isnan(b))
    return std::numeric_limits<double>::quiet_NaN();
  // The two zeros compare equal, so the sign bit decides: for (-0.0, 0.0) a is negative and b, the
  // +0, is returned. For equal non-zero values either choice is the same number.
  if (a == b)
    return std::signbit(a) ? b : a; // +0 above -0
  return a > b ? a : b;
}
double refMinimum(double a, double b) {
  if (std::isnan(a) || std::isnan(b))
    return std::numeric_limits<double>::quiet_NaN();
  if (a == b)
    return std::signbit(a) ? a : b; // -0 below +0
  return a < b ? a : b;
}
// One NaN operand is ignored in favour of the other operand. With two NaNs the first test returns
// b, which is NaN as well.
double refMaxNum(double a, double b) {
  if (std::isnan(a))
    return b;
  if (std::isnan(b))
    return a;
  return refMaximum(a, b);
}
double refMinNum(double a, double b) {
  if (std::isnan(a))
    return b;
  if (std::isnan(b))
    return a;
  return refMinimum(a, b);
}

bool sameDouble(double a, double b) {
  // Two NaNs match whatever their payload or sign. Other values are compared by their bytes, since
  // == would accept -0.0 where +0.0 is expected.
  if (std::isnan(a) || std::isnan(b))
    return std::isnan(a) && std::isnan(b);
  return std::memcmp(&a, &b, sizeof(double)) == 0;
}

// Folds operations without running a pass: foldWith builds the operation and calls its fold, and
// foldFloats and foldInts wrap it for two scalar constants. The members are public because the
// tests take pointers such as &ArithOpsTest::foldWith<MaxSIOp>, which a derived test class could
// not form for a protected member.
class ArithOpsTest : public dialect_test::DialectTest {
public:
  Type f64 = Float64Type::get(&ctx);
  Type i8 = IntegerType::get(&ctx, 8);
  Location loc = UnknownLoc::get(&ctx);

  // Builds one operation of class OpT over two fresh arguments of `type`
  // and folds it with the given operand constants.
  template <typename OpT>
  OpFoldResult foldWith(Type type, Attribute lhs, Attribute rhs) {
    // Replaces the function held by the fixture, so arguments from an earlier call must not be
    // used afterwards. A test that expects an operand back reads function->getArgument(0) after
    // the fold.
    Block *entry = makeFunction({type, type});
    auto op = OpT::create(builder, loc, entry->getArgument(0), entry->getArgument(1));
    // A null attribute means that the operand is not known to be constant, and the fold then has
    // just the other one to work with.
    return op.fold({lhs, rhs});
  }

  template <typename OpT>
  double foldFloats(double a, double b) {
    OpFoldResult result = foldWith<OpT>(f64, FloatAttr::get(f64, a), FloatAttr::get(f64, b));
    auto attr = result.dyn_cast<FloatAttr>();
    // EXPECT rather than ASSERT, because gtest's ASSERT macros need a function returning void. A
    // missing result is recorded as a failure and 0.0 keeps the loop going.
    EXPECT_TRUE(attr);
    return attr ? attr.getValueAsDouble() : 0.0;
  }

  template <typename OpT>
  int64_t foldInts(int64_t a, int64_t b) {
    OpFoldResult result = foldWith<OpT>(i8, IntegerAttr::get(i8, a), IntegerAttr::get(i8, b));
    auto attr = result.dyn_cast<IntegerAttr>();
    EXPECT_TRUE(attr);
    // The 8-bit result is read as signed, so an unsigned maximum of 255 comes back as -1.
    return attr ? attr.getValue().getSExtValue() : 0;
  }
};

TEST_F(ArithOpsTest, FloatConstantsFoldLikeTheIEEEOperations) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Each pair is tried in both orders, which matters for the zeros and for NaN. 5e-324 is the
  // smallest positive double and would show a fold that flushes denormals to zero.
  const double values[] = {1.5, -2.0, 0.0, -0.0, inf, -inf, nan, 5e-324};
  for (double a : values) {
    for (double b : values) {
      SCOPED_TRACE(std::to_string(a) + " and " + std::to_string(b));
      EXPECT_TRUE(sameDouble(foldFloats<MaximumFOp>(a, b), refMaximum(a, b)));
      EXPECT_TRUE(sameDouble(foldFloats<MinimumFOp>(a, b), refMinimum(a, b)));
      EXPECT_TRUE(sameDouble(foldFloats<MaxNumFOp>(a, b), refMaxNum(a, b)));
      EXPECT_TRUE(sameDouble(foldFloats<MinNumFOp>(a, b), refMinNum(a, b)));
    }
  }
}

TEST_F(ArithOpsTest, IntegerConstantsFoldBySignedness) {
  const int64_t values[] = {-128, -1, 0, 1, 127};
  for (int64_t a : values) {
    for (int64_t b : values) {
      SCOPED_TRACE(std::to_string(a) + " and " + std::to_string(b));
      // The same 8 bits read as unsigned: -1 becomes 255 and -128 becomes 128.
      auto ua = static_cast<uint8_t>(a), ub = static_cast<uint8_t>(b);
      EXPECT_EQ(foldInts<MaxSIOp>(a, b), std::max(a, b));
      EXPECT_EQ(foldInts<MinSIOp>(a, b), std::min(a, b));
      // The expected value goes back through int8_t to match the sign extension in foldInts. For
      // -128 and 127 the unsigned maximum is 128, which is expected as -128, while the signed
      // maximum is 127.
      EXPECT_EQ(foldInts<MaxUIOp>(a, b), static_cast<int8_t>(std::max(ua, ub)));
      EXPECT_EQ(foldInts<MinUIOp>(a, b), static_cast<int8_t>(std::min(ua, ub)));
    }
  }
}

TEST_F(ArithOpsTest, DenseConstantsFoldElementwise) {
  auto type = RankedTensorType::get({3}, Float32Type::get(&ctx));
  auto lhs = DenseElementsAttr::get(type, std::vector<float>{1.0f, -4.0f, 2.0f});
  auto rhs = DenseElementsAttr::get(type, std::vector<float>{0.5f, 3.0f, 2.0f});
  auto splat = DenseElementsAttr::get(type, 1.75f);

  // Any result that is not a dense attribute gives an empty vector, so a fold that did nothing
  // fails the comparison instead of reading through a null attribute.
  auto values = [](OpFoldResult r) {
    auto attr = r.dyn_cast<DenseElementsAttr>();
    return attr ? attr.getValues<float>().vec() : SmallVector<float>();
  };
  EXPECT_EQ(values(foldWith<MaximumFOp>(type, lhs, rhs)), (SmallVector<float>{1.0f, 3.0f, 2.0f}));
  // One operand lists its elements and the other is a splat: 1.75 is paired with 1, -4 and 2 in
  // turn, and just the last of them is larger.
  EXPECT_EQ(values(foldWith<MinNumFOp>(type, lhs, splat)),
            (SmallVector<float>{1.0f, -4.0f, 1.75f}));
  OpFoldResult splats = foldWith<MinimumFOp>(type, splat, DenseElementsAttr::get(type, -1.0f));
  // Asserted because the next lines use get, which needs the result to hold this kind of
  // attribute. Two splats must fold to a splat, not to a list of equal elements.
  ASSERT_TRUE(splats.dyn_cast<DenseElementsAttr>());
  EXPECT_TRUE(splats.get<DenseElementsAttr>().isSplat());
  EXPECT_EQ(splats.get<DenseElementsAttr>().getSplatValue<float>(), -1.0f);

  auto intType = RankedTensorType::get({2, 2}, IntegerType::get(&ctx, 32));
  auto a = DenseElementsAttr::get(intType, std::vector<int32_t>{-1, 2, 3, -4});
  auto b = DenseElementsAttr::get(intType, std::vector<int32_t>{1, -2, 3, 4});
  auto ints = [](OpFoldResult r) {
    auto attr = r.dyn_cast<DenseElementsAttr>();
    return attr ? attr.getValues<int32_t>().vec() : SmallVector<int32_t>();
  };
  // Read as unsigned, a negative element is above a small positive one: -1 is 4294967295 and wins
  // over 1. That is why the unsigned maximum and the signed minimum give the same four numbers
  // here.
  EXPECT_EQ(ints(foldWith<MaxUIOp>(intType, a, b)), (SmallVector<int32_t>{-1, -2, 3, -4}));
  EXPECT_EQ(ints(foldWith<MinSIOp>(intType, a, b)), (SmallVector<int32_t>{-1, -2, 3, -4}));
}

TEST_F(ArithOpsTest, IdentityAndAbsorbingConstants) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  enum Expect { Lhs, Rhs, Nothing };
  // One row folds an unknown left operand with the constant rhs. Lhs expects the left operand
  // itself, Rhs the constant, and Nothing a null result.
  struct FloatCase {
    const char *what;
    OpFoldResult (ArithOpsTest::*fold)(Type, Attribute, Attribute);
    double rhs;
    Expect expect;
  };
  // An identity must hold for every x, NaN included. maximum(x, -inf) is x even for NaN, but
  // maximum(NaN, +inf) is NaN and not +inf, so the second row must not fold. A constant inside the
  // range, such as 0 for minnumf, decides nothing: minnum(1, 0) is 0 but minnum(-1, 0) is -1.
  const FloatCase floatCases[] = {
      {"maximumf -inf", &ArithOpsTest::foldWith<MaximumFOp>, -inf, Lhs},
      {"maximumf +inf", &ArithOpsTest::foldWith<MaximumFOp>, inf, Nothing},
      {"minimumf +inf", &ArithOpsTest::foldWith<MinimumFOp>, inf, Lhs},
      {"minimumf nan", &ArithOpsTest::foldWith<MinimumFOp>, nan, Nothing},
      {"maxnumf nan", &ArithOpsTest::foldWith<MaxNumFOp>, nan, Lhs},
      // maxnum(NaN, -inf) is -inf, so -inf is no identity here.
      {"maxnumf -inf", &ArithOpsTest::foldWith<MaxNumFOp>, -inf, Nothing},
      {"minnumf nan", &ArithOpsTest::foldWith<MinNumFOp>, nan, Lhs},
      {"minnumf 0", &ArithOpsTest::foldWith<MinNumFOp>, 0.0, Nothing},
  };
  for (const FloatCase &c : floatCases) {
    SCOPED_TRACE(c.what);
    Attribute rhs = FloatAttr::get(f64, c.rhs);
    OpFoldResult result = (this->*c.fold)(f64, Attribute(), rhs);
    // An identity folds to an existing value, not to an attribute, so the result is compared with
    // the first argument of the function that this fold has just built.
    if (c.expect == Lhs)
      EXPECT_EQ(result.getValue(), function->getArgument(0));
    else
      EXPECT_TRUE(result.isNull());
  }

  struct IntCase {
    const char *what;
    OpFoldResult (ArithOpsTest::*fold)(Type, Attribute, Attribute);
    int64_t rhs;
    Expect expect;
  };
  // The same bits play different parts by signedness. -1 is 255 as unsigned, so it absorbs in
  // maxui and is the identity of minui. -128 is the signed minimum, but 128 as unsigned, in the
  // middle of the range, so minui cannot fold it.
  const IntCase intCases[] = {
      {"maxsi min", &ArithOpsTest::foldWith<MaxSIOp>, -128, Lhs},
      {"maxsi max", &ArithOpsTest::foldWith<MaxSIOp>, 127, Rhs},
      {"minsi max", &ArithOpsTest::foldWith<MinSIOp>, 127, Lhs},
      {"minsi min", &ArithOpsTest::foldWith<MinSIOp>, -128, Rhs},
      {"maxui 0", &ArithOpsTest::foldWith<MaxUIOp>, 0, Lhs},
      {"maxui all ones", &ArithOpsTest::foldWith<MaxUIOp>, -1, Rhs},
      {"minui all ones", &ArithOpsTest::foldWith<MinUIOp>, -1, Lhs},
      {"minui 0", &ArithOpsTest::foldWith<MinUIOp>, 0, Rhs},
      {"maxsi 0", &ArithOpsTest::foldWith<MaxSIOp>, 0, Nothing},
      {"minui -128", &ArithOpsTest::foldWith<MinUIOp>, -128, Nothing},
  };
  for (const IntCase &c : intCases) {
    SCOPED_TRACE(c.what);
    // Once as a scalar, once as a splat tensor.
    Type tensorType = RankedTensorType::get({4}, i8);
    Attribute scalar = IntegerAttr::get(i8, c.rhs);
    Attribute splat = DenseElementsAttr::get(cast<ShapedType>(tensorType),
                                             APInt(8, static_cast<uint64_t>(c.rhs), true));
    // The type and its constant travel together: a tensor operand needs the splat. For Rhs the
    // result must be that very attribute, so the tensor case has to return the splat and not its
    // scalar element.
    for (auto [type, rhs] : {std::pair<Type, Attribute>{i8, scalar}, {tensorType, splat}}) {
      OpFoldResult result = (this->*c.fold)(type, Attribute(), rhs);
      if (c.expect == Lhs)
        EXPECT_EQ(result.getValue(), function->getArgument(0));
      else if (c.expect == Rhs)
        EXPECT_EQ(result.getAttribute(), rhs);
      else
        EXPECT_TRUE(result.isNull());
    }
  }

  // Equal operands fold to that operand; a lone constant on the left is
  // left to the commutative fold.
  Block *entry = makeFunction({i8});
  Value x = entry->getArgument(0);
  // Both attributes are null, so the fold can succeed just by seeing that the two operands are the
  // same value.
  EXPECT_EQ(MinSIOp::create(builder, loc, x, x).fold({Attribute(), Attribute()}).getValue(), x);
  EXPECT_TRUE(foldWith<MaxSIOp>(i8, IntegerAttr::get(i8, -128), Attribute()).isNull());
}

TEST_F(ArithOpsTest, MaterializesOnlyWhatAConstantCanHold) {
  Dialect *arith = ctx.getLoadedDialect("arith");
  ASSERT_TRUE(arith);
  // materializeConstant builds through the builder, which needs an insertion point. The function
  // has no arguments because constants take no operands.
  Block *entry = makeFunction({});
  Type index = builder.getIndexType();
  Type tensor = RankedTensorType::get({2}, f64);
  Attribute dense = DenseElementsAttr::get(cast<ShapedType>(tensor), 0.5);
  struct Case {
    const char *what;
    Attribute value;
    Type type;
    bool built;
  };
  // The first three rows pair a value with its own type. In the signed integer row value and type
  // also agree, so the refusal comes from the signedness and not from a mismatch.
  const Case cases[] = {
      {"index", builder.getIndexAttr(3), index, true},
      {"float", FloatAttr::get(f64, 2.5), f64, true},
      {"dense", dense, tensor, true},
      {"type differs", builder.getIndexAttr(3), i8, false},
      {"signed integer", IntegerAttr::get(IntegerType::get(&ctx, 8, IntegerType::Signed), 1),
       IntegerType::get(&ctx, 8, IntegerType::Signed), false},
      {"string", builder.getStringAttr("x"), index, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Operation *op = arith->materializeConstant(builder, c.value, c.type, loc);
    // A refusal is a null operation, and the loop then moves on before anything reads it.
    EXPECT_EQ(op != nullptr, c.built);
    if (!op)
      continue;
    auto constant = dyn_cast<ConstantOp>(op);
    ASSERT_TRUE(constant);
    EXPECT_EQ(constant.getValue(), c.value);
    EXPECT_EQ(constant.getType(), c.type);
    EXPECT_EQ(op->getBlock(), entry);
    // A constant folds to the attribute it holds, without any operands, which lets other folds see
    // its value.
    EXPECT_EQ(constant.fold({}).getAttribute(), c.value);
  }
}

} // namespace
