// Constant matching: which producers count as constants, which attribute
// kinds bind, and the integer and float predicates.

#include "RewriteTestSupport.h"

#include "ozrel/Rewrite/FoldUtils.h"

#include <string>
#include <vector>

using namespace ozrel;
using namespace rwt;

namespace {

// Parses small functions of rwt operations and checks which values the constant matchers accept
// and what they bind. Each test lists its subjects as the operands of one rwt.use, so a value's
// position in that list is its index in `v` and in the table of expected answers. The table is run
// through the matchers row by row, and single checks after the loop look at the bound contents.
// The parsed module must stay alive throughout, because the collected values belong to its
// operations.
class MatchersTest : public RewriteTest {
protected:
  /// The values used by the rwt.use of the first function, in order.
  std::vector<Value> usedValues(ModuleOp module) {
    std::vector<Value> values;
    // Only the first block is walked and nested regions are not entered. The module must hold a
    // function, since firstFunction returns a null FuncOp otherwise.
    for (Operation &op : firstFunction(module).getBody().front())
      if (isa<UseOp>(&op))
        for (Value v : op.getOperands())
          values.push_back(v);
    return values;
  }
};

TEST_F(MatchersTest, ConstantBindersCheckTheAttributeKind) {
  // %c feeds rwt.neg but is not an operand of rwt.use, so it gets no index: v[0] is the block
  // argument and v[4] the result of rwt.neg. NegOp could fold 3 to -3, yet it lacks the
  // ConstantLike trait that ConstantOp carries.
  auto module = parse(R"(
func.func @f(%arg0: i32) {
  %0 = "rwt.constant"() {value = 7 : i32} : () -> i32
  %1 = "rwt.constant"() {value = dense<[1, 2]> : tensor<2xi32>} : () -> tensor<2xi32>
  %2 = "rwt.constant"() {value = dense<1.5> : tensor<2xf32>} : () -> tensor<2xf32>
  %c = "rwt.constant"() {value = 3 : i32} : () -> i32
  %3 = "rwt.neg"(%c) : (i32) -> i32
  "rwt.use"(%arg0, %0, %1, %2, %3) : (i32, i32, tensor<2xi32>, tensor<2xf32>, i32) -> ()
  return
})");
  std::vector<Value> v = usedValues(*module);
  // Stops the test here on a wrong count, since the rows below index up to v[4].
  ASSERT_EQ(v.size(), 5u);

  struct Row {
    const char *what;
    Value value;
    bool any, integer, denseInt, dense, elements, denseFP;
  };
  // The dense kinds nest: dense<[1, 2]> is a DenseIntElementsAttr and therefore also a
  // DenseElementsAttr and an ElementsAttr, which makes three columns true. It is still no
  // IntegerAttr.
  const Row rows[] = {
      {"block argument", v[0], false, false, false, false, false, false},
      {"integer constant", v[1], true, true, false, false, false, false},
      {"dense integers", v[2], true, false, true, true, true, false},
      {"dense floats", v[3], true, false, false, true, true, true},
      // Folds to a constant, but is not constant-like.
      {"foldable non-constant", v[4], false, false, false, false, false, false},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.what);
    // Declared inside the loop so that every row starts with null binders; an attribute left from
    // an earlier row would defeat the null checks below.
    IntegerAttr integer;
    DenseIntElementsAttr denseInt;
    DenseElementsAttr dense;
    ElementsAttr elements;
    DenseFPElementsAttr denseFP;
    EXPECT_EQ(matchPattern(row.value, m_Constant()), row.any);
    EXPECT_EQ(matchPattern(row.value, m_Constant(&integer)), row.integer);
    EXPECT_EQ(matchPattern(row.value, m_Constant(&denseInt)), row.denseInt);
    EXPECT_EQ(matchPattern(row.value, m_Constant(&dense)), row.dense);
    EXPECT_EQ(matchPattern(row.value, m_Constant(&elements)), row.elements);
    EXPECT_EQ(matchPattern(row.value, m_Constant(&denseFP)), row.denseFP);
    // A failed match binds nothing.
    EXPECT_EQ(static_cast<bool>(integer), row.integer);
    EXPECT_EQ(static_cast<bool>(denseInt), row.denseInt);
  }
  // Also serves as the expected attribute in the fold-result checks further down.
  IntegerAttr seven;
  ASSERT_TRUE(matchPattern(v[1], m_Constant(&seven)));
  EXPECT_EQ(seven.getInt(), 7);
  // A null binder only tests.
  EXPECT_TRUE(matchPattern(v[1], m_Constant<IntegerAttr>(nullptr)));

  // The fold protocol's view of the same operands: constants or null.
  Operation *use = v[0].getParentBlock()->getTerminator()->getPrevInList();
  // `use` is found as the operation just before the terminator, so rwt.use must stay directly
  // ahead of the return. The result has one entry per operand, which keeps indices equal to those
  // of `v`.
  SmallVector<Attribute, 4> constants = getConstantOperands(use);
  ASSERT_EQ(constants.size(), 5u);
  EXPECT_FALSE(constants[0]);
  EXPECT_TRUE(isa<IntegerAttr>(constants[1]));
  EXPECT_TRUE(isa<DenseIntElementsAttr>(constants[2]));
  EXPECT_FALSE(constants[4]);

  // Sizes as fold results: a constant becomes its attribute, anything else stays a value.
  EXPECT_EQ(getAsOpFoldResult(v[1]), OpFoldResult(seven));
  EXPECT_EQ(getAsOpFoldResult(v[0]), OpFoldResult(v[0]));
  EXPECT_EQ(getConstantIntValue(v[1]), 7);
  EXPECT_EQ(getConstantIntValue(OpFoldResult(seven)), 7);
  EXPECT_EQ(getConstantIntValue(v[0]), std::nullopt);
  // v[2] is constant, but its attribute holds the two elements 1 and 2 rather than a single
  // integer.
  EXPECT_EQ(getConstantIntValue(v[2]), std::nullopt);
}

TEST_F(MatchersTest, IntegerAndFloatPredicates) {
  // The operands are listed in definition order, so v[i] is %i. Bit widths and float formats vary
  // on purpose of coverage: the predicates must answer by value, not by type width.
  auto module = parse(R"(
func.func @f() {
  %0 = "rwt.constant"() {value = 0 : i32} : () -> i32
  %1 = "rwt.constant"() {value = 1 : i64} : () -> i64
  %2 = "rwt.constant"() {value = -1 : i8} : () -> i8
  %3 = "rwt.constant"() {value = dense<0> : tensor<4xi16>} : () -> tensor<4xi16>
  %4 = "rwt.constant"() {value = dense<[0, 1]> : tensor<2xi32>} : () -> tensor<2xi32>
  %5 = "rwt.constant"() {value = -0.0 : f32} : () -> f32
  %6 = "rwt.constant"() {value = 0.0 : f64} : () -> f64
  %7 = "rwt.constant"() {value = dense<1.0> : tensor<3xf16>} : () -> tensor<3xf16>
  %8 = "rwt.constant"() {value = 1.5 : f32} : () -> f32
  "rwt.use"(%0, %1, %2, %3, %4, %5, %6, %7, %8) : (i32, i64, i8, tensor<4xi16>, tensor<2xi32>, f32, f64, tensor<3xf16>, f32) -> ()
  return
})");
  std::vector<Value> v = usedValues(*module);
  ASSERT_EQ(v.size(), 9u);
  struct Row {
    const char *what;
    Value value;
    // Integer and float predicates are disjoint: 0 : i32 is not a float zero, and 0.0 : f64 does
    // not satisfy m_Zero.
    bool zero, one, allOnes, posZero, negZero, anyZero, oneFloat;
  };
  // A splat counts as its single repeated value, while [0, 1] is neither zero nor one. In i8, -1
  // is 0xFF, all eight bits set. The two float zeros compare equal numerically, so only their sign
  // separates posZero from negZero; anyZero takes both.
  const Row rows[] = {
      {"0 : i32", v[0], true, false, false, false, false, false, false},
      {"1 : i64", v[1], false, true, false, false, false, false, false},
      {"-1 : i8", v[2], false, false, true, false, false, false, false},
      {"splat 0", v[3], true, false, false, false, false, false, false},
      {"non-splat", v[4], false, false, false, false, false, false, false},
      {"-0.0 : f32", v[5], false, false, false, false, true, true, false},
      {"0.0 : f64", v[6], false, false, false, true, false, true, false},
      {"splat 1.0 : f16", v[7], false, false, false, false, false, false, true},
      {"1.5 : f32", v[8], false, false, false, false, false, false, false},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(matchPattern(row.value, m_Zero()), row.zero);
    EXPECT_EQ(matchPattern(row.value, m_One()), row.one);
    EXPECT_EQ(matchPattern(row.value, m_AllOnes()), row.allOnes);
    EXPECT_EQ(matchPattern(row.value, m_PosZeroFloat()), row.posZero);
    EXPECT_EQ(matchPattern(row.value, m_NegZeroFloat()), row.negZero);
    EXPECT_EQ(matchPattern(row.value, m_AnyZeroFloat()), row.anyZero);
    EXPECT_EQ(matchPattern(row.value, m_OneFloat()), row.oneFloat);
  }
  APInt value;
  ASSERT_TRUE(matchPattern(v[2], m_ConstantInt(&value)));
  // The width comes from the matched i8 attribute. Sign extension reads 0xFF back as -1, where
  // zero extension would give 255.
  EXPECT_EQ(value.getBitWidth(), 8u);
  EXPECT_EQ(value.getSExtValue(), -1);
  // Starts at a value other than the expected one, so 1.5 can only come from the match. 1.5 is
  // exact in binary, which permits an exact comparison.
  APFloat fvalue(0.0);
  ASSERT_TRUE(matchPattern(v[8], m_ConstantFloat(&fvalue)));
  EXPECT_EQ(fvalue.convertToDouble(), 1.5);
  // m_Op is matched against an operation rather than a value, and it tests the operation's class.
  EXPECT_TRUE(matchPattern(v[0].getDefiningOp(), m_Op<ConstantOp>()));
  EXPECT_FALSE(matchPattern(v[0].getDefiningOp(), m_Op<AddOp>()));
}

} // namespace
