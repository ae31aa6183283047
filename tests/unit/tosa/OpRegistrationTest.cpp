// What the registration of the generated shape-family classes hands the
// framework: names, inherent attribute names, and which traits and
// interfaces each class carries.

#include "OpTestSupport.h"

#include "ozrel/Interfaces/BytecodeOpInterface.h"
#include "ozrel/Interfaces/InferTypeOpInterface.h"
#include "ozrel/Interfaces/SideEffectInterfaces.h"

#include <gtest/gtest.h>

using namespace ozrel;
using namespace ozrel::tosa;
using namespace tosatest;

namespace {

// Looks up each shape-family operation by name in the fixture's context and compares what its
// registration reports with a hand-written table. A Row holds the facts that differ between
// operations; what they all share is asserted directly in the loop. A second test ties names back
// to their C++ classes and checks the operand and result count traits on a few of them. An
// operation added to the family needs a row here, because the loop visits only the table.
struct Row {
  const char *name;
  // Compared element by element with the registered names, so the order counts as well as the
  // contents.
  std::vector<std::string> attrs; // inherent attribute names, sorted
  bool shapeOperator;             // TosaShapeOperator
  // In the table this is set only together with shapeOperator. The reverse does not hold:
  // const_shape, concat_shape, slice_shape and dim are shape operators without the same-rank rule.
  bool sameRanks;                 // TosaShapeOperatorWithSameRanks
  bool constantLike;
  // Also stands for AlwaysSpeculatableImplTrait, so one flag decides three checks. It is false
  // only for assert_equal_shape.
  bool effects; // MemoryEffectOpInterface and ConditionallySpeculatable
};

// Independently transcribed from the operation descriptions.
const Row kRows[] = {
    {"tosa.const", {"values"}, false, false, true, true},
    {"tosa.identity", {}, false, false, false, true},
    {"tosa.const_shape", {"values"}, true, false, true, true},
    {"tosa.add_shape", {}, true, true, false, true},
    {"tosa.sub_shape", {}, true, true, false, true},
    {"tosa.mul_shape", {}, true, true, false, true},
    {"tosa.div_ceil_shape", {}, true, true, false, true},
    {"tosa.div_floor_shape", {}, true, true, false, true},
    {"tosa.mod_shape", {}, true, true, false, true},
    {"tosa.max_shape", {}, true, true, false, true},
    {"tosa.min_shape", {}, true, true, false, true},
    {"tosa.exp2_shape", {}, true, true, false, true},
    {"tosa.log2_ceil_shape", {}, true, true, false, true},
    {"tosa.log2_floor_shape", {}, true, true, false, true},
    {"tosa.concat_shape", {}, true, false, false, true},
    {"tosa.slice_shape", {}, true, false, false, true},
    {"tosa.dim", {"axis"}, true, false, false, true},
    {"tosa.assert_equal_shape", {"allow_broadcast"}, true, true, false, false},
};

TEST(OpRegistration, ShapeFamily) {
  OpFixture f;
  for (const Row &row : kRows) {
    OperationName name(row.name, &f.ctx);
    // An unregistered name ends the test here, since the trait and interface answers below would
    // say nothing about the class.
    ASSERT_TRUE(name.isRegistered()) << row.name;
    std::vector<std::string> attrs;
    for (StringAttr attr : name.getAttributeNames())
      attrs.push_back(attr.getValue().str());
    EXPECT_EQ(attrs, row.attrs) << row.name;
    EXPECT_EQ(name.hasTrait<OpTrait::tosa::TosaShapeOperator>(), row.shapeOperator) << row.name;
    EXPECT_EQ(name.hasTrait<OpTrait::tosa::TosaShapeOperatorWithSameRanks>(), row.sameRanks)
        << row.name;
    EXPECT_EQ(name.hasTrait<OpTrait::ConstantLike>(), row.constantLike) << row.name;
    EXPECT_EQ(name.hasInterface<MemoryEffectOpInterface>(), row.effects) << row.name;
    EXPECT_EQ(name.hasInterface<ConditionallySpeculatable>(), row.effects) << row.name;
    EXPECT_EQ(name.hasTrait<OpTrait::AlwaysSpeculatableImplTrait>(), row.effects) << row.name;
    // Every class carries the dialect's own interfaces and the shape-operand check.
    EXPECT_TRUE(name.hasInterface<TosaOp>()) << row.name;
    EXPECT_TRUE(name.hasInterface<QueryProfileInterface>()) << row.name;
    EXPECT_TRUE(name.hasInterface<QueryExtensionInterface>()) << row.name;
    EXPECT_TRUE(name.hasTrait<OpTrait::tosa::TosaResolvableShapeOperands>()) << row.name;
    // The bytecode form belongs to exactly the classes with properties.
    EXPECT_EQ(name.hasInterface<BytecodeOpInterface>(), !row.attrs.empty()) << row.name;
    // Holds for the whole table, including const and identity, which are not shape operators
    // either.
    EXPECT_FALSE(name.hasTrait<OpTrait::tosa::TosaElementwiseOperator>()) << row.name;
  }
}

TEST(OpRegistration, ClassIdentityAndStructuralTraits) {
  OpFixture f;
  OperationName dim(DimOp::getOperationName(), &f.ctx);
  // The operation was found by its name string; equal type IDs prove that this name was registered
  // by DimOp and not by another class.
  EXPECT_EQ(dim.getTypeID(), TypeID::get<DimOp>());
  EXPECT_TRUE(dim.hasTrait<OpTrait::OneOperand>());
  EXPECT_TRUE(dim.hasTrait<OpTrait::OneResult>());
  OperationName concat(ConcatShapeOp::getOperationName(), &f.ctx);
  EXPECT_TRUE(concat.hasTrait<OpTrait::VariadicOperands>());
  // The count traits exclude each other: a variadic operation must not also claim exactly one
  // operand.
  EXPECT_FALSE(concat.hasTrait<OpTrait::OneOperand>());
  OperationName assertEq(AssertEqualShapeOp::getOperationName(), &f.ctx);
  EXPECT_TRUE(assertEq.hasTrait<OpTrait::ZeroResults>());
  // Exactly two operands, matching the pair of shapes that the operation compares.
  EXPECT_TRUE(assertEq.hasTrait<OpTrait::NOperands<2>::Impl>());
  OperationName constant(ConstOp::getOperationName(), &f.ctx);
  EXPECT_TRUE(constant.hasTrait<OpTrait::ZeroOperands>());
  // tosa.const has no syntax of its own.
  EXPECT_FALSE(constant.getRegisteredInfo()->hasCustomAssembly());
  EXPECT_TRUE(dim.getRegisteredInfo()->hasCustomAssembly());
}

} // namespace
