// The generated builders and create functions: what each form puts into the
// operation, and the fatal errors of the generic forms.

#include "OpTestSupport.h"

#include "ozrel/IR/ImplicitLocOpBuilder.h"

#include <gtest/gtest.h>

using namespace ozrel;
using namespace ozrel::tosa;
using namespace tosatest;

namespace {

struct BuilderFixture : OpFixture {
  BuilderFixture()
      : module(ModuleOp::create(UnknownLoc::get(&ctx))), b(&ctx), loc(UnknownLoc::get(&ctx)) {
    b.setInsertionPointToEnd(module->getBody());
  }

  /// A tosa.const_shape of `values` (a fresh shape value).
  Value shape(ArrayRef<int64_t> values) { return makeConstShape(b, loc, values); }

  OwningOpRef<ModuleOp> module;
  OpBuilder b;
  Location loc;
};

TEST(OpBuilders, TypedFormsAndPlainValues) {
  BuilderFixture f;
  Value s = f.shape({2, 3});
  Type s1 = shapeType::get(&f.ctx, 1);
  Type tensor = RankedTensorType::get({2, 3}, f.b.getF32Type());
  Value t =
      IdentityOp::create(f.b, f.loc, tensor, IdentityOp::create(f.b, f.loc, tensor, s).getOutput())
          .getOutput();

  // The unsigned axis becomes a signless 32-bit integer attribute.
  DimOp dim = DimOp::create(f.b, f.loc, s1, t, 1u);
  ASSERT_TRUE(dim);
  EXPECT_EQ(dim.getAxisAttr(), f.b.getI32IntegerAttr(1));
  EXPECT_EQ(dim.getInput(), t);
  EXPECT_EQ(dim.getOutput().getType(), s1);
  DimOp dimHandle = DimOp::create(f.b, f.loc, TypeRange{s1}, t, f.b.getI32IntegerAttr(0));
  EXPECT_EQ(dimHandle.getAxis(), 0u);
  // The setter of the plain value stores the 32-bit form; the getter reads the low 32 bits.
  dimHandle.setAxis(4294967295u);
  EXPECT_EQ(dimHandle.getAxisAttr(), f.b.getIntegerAttr(f.b.getIntegerType(32), int64_t(-1)));
  EXPECT_EQ(dimHandle.getAxis(), 4294967295u);

  // No result types: the forms without them, and with an (empty) range.
  AssertEqualShapeOp eq = AssertEqualShapeOp::create(f.b, f.loc, s, s, true);
  EXPECT_EQ(eq->getNumResults(), 0u);
  EXPECT_TRUE(eq.getAllowBroadcast());
  eq.setAllowBroadcast(false);
  EXPECT_EQ(eq.getAllowBroadcastAttr(), f.b.getBoolAttr(false));
  AssertEqualShapeOp withType =
      AssertEqualShapeOp::create(f.b, f.loc, TypeRange{s1}, s, s, f.b.getBoolAttr(true));
  EXPECT_EQ(withType->getNumResults(), 1u);

  // A variadic group takes a value range; its accessors see all of it.
  Value s2 = f.shape({4});
  ConcatShapeOp concat =
      ConcatShapeOp::create(f.b, f.loc, shapeType::get(&f.ctx, 3), ValueRange{s, s2, s, s2});
  EXPECT_EQ(concat.getInput().size(), 4u);
  EXPECT_EQ(concat.getVEKOperandIndexAndLength(0), std::make_pair(0u, 4u));
  EXPECT_EQ(concat.getInputMutable().size(), 4u);

  // The implicit-location builder forms use the builder's location.
  ImplicitLocOpBuilder ib(FileLineColLoc::get(&f.ctx, "b.ir", 3, 4), f.b);
  AddShapeOp add = AddShapeOp::create(ib, shapeType::get(&f.ctx, 2), s, s);
  EXPECT_EQ(add->getLoc(), ib.getLoc());
  SliceShapeOp slice = SliceShapeOp::create(ib, TypeRange{s1}, s, t, t);
  EXPECT_EQ(slice.getSize(), t);

  // Builders check nothing; verification judges the operation.
  EXPECT_EQ(f.verifyMessage(withType), "'tosa.assert_equal_shape' op requires zero results");
}

TEST(OpBuilders, GenericForms) {
  BuilderFixture f;
  Value s = f.shape({2, 3});
  Type s1 = shapeType::get(&f.ctx, 1);
  Type tensor = RankedTensorType::get({2}, f.b.getI32Type());
  Value t = IdentityOp::create(f.b, f.loc, tensor, s).getOutput();

  // Inherent attributes go to the properties, the others to the dictionary.
  NamedAttribute attrs[] = {f.b.getNamedAttr("axis", f.b.getI32IntegerAttr(0)),
                            f.b.getNamedAttr("foo", f.b.getUnitAttr())};
  DimOp dim =
      DimOp::create(f.b, f.loc, TypeRange{s1}, ValueRange{t}, ArrayRef<NamedAttribute>(attrs));
  EXPECT_EQ(dim.getAxis(), 0u);
  EXPECT_TRUE(dim->getDiscardableAttr("foo"));
  EXPECT_FALSE(dim->getDiscardableAttr("axis"));

  // With a record: the record is copied into the operation.
  DimOp::Properties props;
  props.axis = f.b.getI32IntegerAttr(2);
  DimOp withProps =
      DimOp::create(f.b, f.loc, TypeRange{s1}, ValueRange{t}, props, ArrayRef<NamedAttribute>());
  EXPECT_EQ(withProps.getAxisAttr(), props.axis);

  // No attributes: no record is filled, and verification finds the missing axis.
  DimOp bare = DimOp::create(f.b, f.loc, TypeRange{s1}, ValueRange{t});
  EXPECT_FALSE(bare.getAxisAttr());
  EXPECT_EQ(f.verifyMessage(bare), "'tosa.dim' op requires attribute 'axis'");

  // tosa.const takes its result type from its values.
  auto values = DenseElementsAttr::get(RankedTensorType::get({3}, f.b.getI32Type()),
                                       ArrayRef<APInt>{APInt(32, 1), APInt(32, 2), APInt(32, 3)});
  NamedAttribute valuesAttr[] = {f.b.getNamedAttr("values", values)};
  ConstOp c = ConstOp::create(f.b, f.loc, ValueRange{}, ArrayRef<NamedAttribute>(valuesAttr));
  EXPECT_EQ(c.getOutput().getType(), values.getType());
  ConstOp::Properties constProps;
  constProps.values = cast<ElementsAttr>(values);
  ConstOp fromRecord =
      ConstOp::create(f.b, f.loc, ValueRange{}, constProps, ArrayRef<NamedAttribute>());
  EXPECT_EQ(fromRecord.getOutput().getType(), values.getType());
  ConstOp typed = ConstOp::create(f.b, f.loc, values.getType(), cast<ElementsAttr>(values));
  EXPECT_EQ(Attribute(typed.getValuesAttr()), Attribute(values));
  EXPECT_EQ(f.verifyMessage(typed), "");
}

TEST(OpBuildersDeathTest, PropertyConversionFailure) {
  EXPECT_DEATH(
      {
        BuilderFixture f;
        Value s = f.shape({2});
        NamedAttribute attrs[] = {f.b.getNamedAttr("allow_broadcast", f.b.getI32IntegerAttr(1))};
        AssertEqualShapeOp::create(f.b, f.loc, TypeRange{}, ValueRange{s, s},
                                   ArrayRef<NamedAttribute>(attrs));
      },
      "Property conversion failed.");
}

} // namespace
