// The properties hooks of the generated classes, driven directly, and the
// adaptors that read a properties record without an operation.

#include "OpTestSupport.h"

#include <gtest/gtest.h>

using namespace ozrel;
using namespace ozrel::tosa;
using namespace tosatest;

namespace {

// Feeds attributes into the properties records of tosa classes such as DimOp and ClampOp through
// their static hooks, and compares both the resulting record and the diagnostics. The fixture adds
// a builder, a text-to-attribute parser and an error callback to OpFixture; hooks report through
// the callback, adaptors through a location, and the tests collect the messages with take(). Since
// take() drains the list, an expectation covers just the errors since the previous call, so
// removing one take() changes what the next one sees.
struct PropertiesFixture : OpFixture {
  PropertiesFixture() : b(&ctx) {}

  /// An error callback reporting at an unknown location.
  brenvo::function_ref<InFlightDiagnostic()> emitter() { return emit; }

  /// The attribute of `text`.
  Attribute attr(const char *text) { return ozrel::parseAttribute(text, &ctx); }

  // Built from the base class's ctx, which is constructed before the members declared here.
  Builder b;
  // Kept as a member because function_ref does not own its callable: emitter() hands out a view
  // that stays valid only while this object lives. The lambda captures this, so a copied fixture
  // would still report through the original's context.
  std::function<InFlightDiagnostic()> emit = [this] { return emitError(UnknownLoc::get(&ctx)); };
};

// One record goes through all the DimOp conversions, so the order matters: axis has to be unset
// until the conversion that stores 2.
TEST(OpProperties, SetFromAttr) {
  PropertiesFixture f;
  DimOp::Properties dim;
  // A dictionary without the field leaves it unset.
  EXPECT_TRUE(succeeded(DimOp::setPropertiesFromAttr(dim, f.attr("{}"), f.emitter())));
  EXPECT_FALSE(dim.axis);
  EXPECT_TRUE(f.take().empty());

  EXPECT_TRUE(failed(DimOp::setPropertiesFromAttr(dim, f.attr("{axis = \"a\"}"), f.emitter())));
  EXPECT_EQ(f.take(),
            std::vector<std::string>{"Invalid attribute `axis` in property conversion: \"a\""});
  // The rejected string was not stored, so the field is as unset as before the call.
  EXPECT_FALSE(dim.axis);

  EXPECT_TRUE(failed(DimOp::setPropertiesFromAttr(dim, f.b.getUnitAttr(), f.emitter())));
  EXPECT_EQ(f.take(), std::vector<std::string>{"expected DictionaryAttr to set properties"});

  // Without a callback the conversion fails silently.
  EXPECT_TRUE(failed(DimOp::setPropertiesFromAttr(dim, f.attr("{axis = true}"), nullptr)));
  EXPECT_TRUE(f.take().empty());

  // Entries naming no field are ignored.
  EXPECT_TRUE(succeeded(
      DimOp::setPropertiesFromAttr(dim, f.attr("{axis = 2 : i32, foo = 1}"), f.emitter())));
  // Attributes are uniqued in their context, so this equality holds only for the same value and
  // the same type, here 2 as a signless i32.
  EXPECT_EQ(dim.axis, f.b.getI32IntegerAttr(2));

  // Without inherent attributes any dictionary converts; other attributes do not.
  EmptyProperties empty;
  EXPECT_TRUE(
      succeeded(AddShapeOp::setPropertiesFromAttr(empty, f.attr("{foo = 1}"), f.emitter())));
  // Having no fields does not waive the check on the outer kind: a unit attribute is still
  // refused.
  EXPECT_TRUE(failed(AddShapeOp::setPropertiesFromAttr(empty, f.b.getUnitAttr(), f.emitter())));
  EXPECT_EQ(f.take(), std::vector<std::string>{"expected DictionaryAttr to set properties"});
}

// Every field of a dictionary is taken, keys the record does not have are
// passed over, and a field of the wrong kind stops at its own name.
TEST(OpProperties, SetFromAttrSeveralFields) {
  PropertiesFixture f;
  ClampOp::Properties clamp;
  // Dictionary entries are kept in name order, so the unknown keys a and n surround the two known
  // fields. The field lookup has to step over strangers on both sides.
  EXPECT_TRUE(succeeded(ClampOp::setPropertiesFromAttr(
      clamp, f.attr("{a = 1 : i32, max_val = 6.0 : f32, min_val = 0.0 : f32, n = 2 : i32}"),
      f.emitter())));
  EXPECT_EQ(Attribute(clamp.max_val), f.attr("6.0 : f32"));
  EXPECT_EQ(Attribute(clamp.min_val), f.attr("0.0 : f32"));
  // The key n is a prefix of nan_mode and must not be taken for it; the absent field stays null
  // and the conversion still succeeds.
  EXPECT_FALSE(clamp.nan_mode);

  ClampOp::Properties bad;
  EXPECT_TRUE(failed(ClampOp::setPropertiesFromAttr(
      bad, f.attr("{max_val = 6.0 : f32, nan_mode = 3 : i32}"), f.emitter())));
  EXPECT_EQ(f.take(), std::vector<std::string>{
                          "Invalid attribute `nan_mode` in property conversion: 3 : i32"});
  // A failed conversion is not rolled back: max_val was stored before nan_mode was rejected. A
  // caller must not assume that the record is unchanged after a failure.
  EXPECT_EQ(Attribute(bad.max_val), f.attr("6.0 : f32"));
  EXPECT_FALSE(bad.nan_mode);
}

TEST(OpProperties, InherentAttrsByName) {
  PropertiesFixture f;
  DimOp::Properties dim;
  // The result has two levels: the optional says whether the name is an inherent attribute at all,
  // and the attribute inside it is null while the field is unset.
  std::optional<Attribute> axis = DimOp::getInherentAttr(&f.ctx, dim, "axis");
  ASSERT_TRUE(axis.has_value());
  EXPECT_FALSE(*axis);
  // Near misses in case, length and the empty name show that the whole name has to match.
  for (const char *other : {"Axis", "axis2", "axi", ""})
    EXPECT_FALSE(DimOp::getInherentAttr(&f.ctx, dim, other).has_value()) << other;
  EXPECT_FALSE(AddShapeOp::getInherentAttr(&f.ctx, EmptyProperties(), "axis").has_value());

  AssertEqualShapeOp::Properties assertEq;
  AssertEqualShapeOp::setInherentAttr(assertEq, "allow_broadcast", f.b.getBoolAttr(true));
  EXPECT_EQ(assertEq.allow_broadcast, f.b.getBoolAttr(true));
  // A value of the wrong kind clears the field; another name is ignored.
  AssertEqualShapeOp::setInherentAttr(assertEq, "other", f.b.getI32IntegerAttr(1));
  EXPECT_EQ(assertEq.allow_broadcast, f.b.getBoolAttr(true));
  // The field already holds true here, so a null afterwards proves that a mismatch erases the old
  // value instead of keeping it. Unlike the dictionary conversion, this setter is given no
  // callback to report through.
  AssertEqualShapeOp::setInherentAttr(assertEq, "allow_broadcast", f.b.getI32IntegerAttr(1));
  EXPECT_FALSE(assertEq.allow_broadcast);

  // The field kind of tosa.const_shape admits integer elements other than index.
  ConstShapeOp::Properties shape;
  // The record accepts these i32 elements because the field type only asks for integer elements.
  // That they must be of index type is a constraint checked by verification, as AdaptorVerify
  // shows with the same value.
  Attribute i32Values = f.attr("dense<[1, 2]> : tensor<2xi32>");
  ConstShapeOp::setInherentAttr(shape, "values", i32Values);
  EXPECT_EQ(Attribute(shape.values), i32Values);
  ConstShapeOp::setInherentAttr(shape, "values", f.attr("dense<[1.0]> : tensor<1xf32>"));
  EXPECT_FALSE(shape.values);
}

TEST(OpProperties, AsAttrPopulateAndHash) {
  PropertiesFixture f;
  DimOp::Properties dim;
  // A record with nothing set gives a null attribute, not an empty dictionary, so callers have to
  // test the result before using it.
  EXPECT_FALSE(DimOp::getPropertiesAsAttr(&f.ctx, dim));
  NamedAttrList list;
  DimOp::populateInherentAttrs(&f.ctx, dim, list);
  EXPECT_TRUE(list.empty());

  dim.axis = f.b.getI32IntegerAttr(1);
  EXPECT_EQ(DimOp::getPropertiesAsAttr(&f.ctx, dim), f.attr("{axis = 1 : i32}"));
  DimOp::populateInherentAttrs(&f.ctx, dim, list);
  EXPECT_EQ(list.getDictionary(&f.ctx), f.attr("{axis = 1 : i32}"));

  DimOp::Properties same;
  same.axis = f.b.getI32IntegerAttr(1);
  DimOp::Properties other;
  other.axis = f.b.getI32IntegerAttr(2);
  EXPECT_TRUE(dim == same);
  EXPECT_FALSE(dim == other);
  // Equal records must hash alike, which is why same is built separately and not copied from dim.
  EXPECT_EQ(size_t(DimOp::computePropertiesHash(dim)), size_t(DimOp::computePropertiesHash(same)));
  EXPECT_NE(size_t(DimOp::computePropertiesHash(dim)), size_t(DimOp::computePropertiesHash(other)));
  EXPECT_FALSE(AddShapeOp::getPropertiesAsAttr(&f.ctx, EmptyProperties()));
}

// The dictionary of a record with several fields is in name order whichever
// fields are set, also in a context where the operation is not registered.
TEST(OpProperties, AsAttrInNameOrder) {
  PropertiesFixture f;
  // The operation is not registered in this context, so the hook cannot depend on registration
  // data to name the fields.
  OZRELContext bare;
  for (OZRELContext *ctx : {&f.ctx, &bare}) {
    Builder b(ctx);
    ClampOp::Properties clamp;
    clamp.min_val = b.getF32FloatAttr(0.0f);
    EXPECT_EQ(ClampOp::getPropertiesAsAttr(ctx, clamp),
              ozrel::parseAttribute("{min_val = 0.0 : f32}", ctx));
    clamp.max_val = b.getF32FloatAttr(6.0f);
    // The expected text lists min_val first, but parsing sorts the entries by name. The two sides
    // are equal only if the hook also builds its dictionary with max_val ahead of min_val.
    EXPECT_EQ(ClampOp::getPropertiesAsAttr(ctx, clamp),
              ozrel::parseAttribute("{min_val = 0.0 : f32, max_val = 6.0 : f32}", ctx));
  }
  ClampOp::Properties all;
  all.max_val = f.b.getF32FloatAttr(6.0f);
  all.min_val = f.b.getF32FloatAttr(0.0f);
  all.nan_mode = NanPropagationModeAttr::get(&f.ctx, NanPropagationMode::IGNORE);
  auto dict = brenvo::cast<DictionaryAttr>(ClampOp::getPropertiesAsAttr(&f.ctx, all));
  EXPECT_EQ(
      dict,
      f.attr("{nan_mode = #tosa.nan_mode<IGNORE>, min_val = 0.0 : f32, max_val = 6.0 : f32}"));
  EXPECT_EQ(dict.get("nan_mode"), Attribute(all.nan_mode));
}

// This conversion is stricter than setPropertiesFromAttr: a required key must be present and an
// unknown key is an error. The last row carries a valid values entry, so foo alone causes its
// failure.
TEST(OpProperties, SetFromParsedAttr) {
  PropertiesFixture f;
  struct Case {
    const char *dict;
    const char *message; // empty on success
  } cases[] = {
      {"{values = dense<[1, 2]> : tensor<2xi32>}", ""},
      {"{}", "expected key entry for values in DictionaryAttr to set Properties."},
      {"{values = 1 : i32}", "Invalid attribute `values` in property conversion: 1 : i32"},
      {"{foo = 1 : i32, values = dense<1> : tensor<1xi8>}",
       "unknown key 'foo' when parsing properties dictionary"},
  };
  for (const Case &c : cases) {
    // A new record for each row, so that values stored by the successful first row cannot hide a
    // missing key in the second.
    ConstOp::Properties props;
    LogicalResult result = ConstOp::setPropertiesFromParsedAttr(props, f.attr(c.dict), f.emitter());
    // Taken once, before the branch, because a second take() would return an empty list.
    std::vector<std::string> messages = f.take();
    if (*c.message == 0) {
      EXPECT_TRUE(succeeded(result)) << c.dict;
      EXPECT_TRUE(props.values) << c.dict;
      EXPECT_TRUE(messages.empty()) << c.dict;
    } else {
      EXPECT_TRUE(failed(result)) << c.dict;
      EXPECT_EQ(messages, std::vector<std::string>{c.message}) << c.dict;
    }
  }
  // The plain conversion ignores the unknown key.
  ConstOp::Properties props;
  EXPECT_TRUE(succeeded(ConstOp::setPropertiesFromAttr(
      props, f.attr("{foo = 1 : i32, values = dense<1> : tensor<1xi8>}"), f.emitter())));
  EXPECT_TRUE(props.values);
}

TEST(OpProperties, VerifyInherentAttrs) {
  PropertiesFixture f;
  OperationName dimName(DimOp::getOperationName(), &f.ctx);
  NamedAttrList attrs;
  attrs.append("other", f.b.getUnitAttr());
  // A missing axis passes, since this hook looks only at the attributes that are in the list; the
  // required-attribute error comes from the adaptor and operation checks.
  EXPECT_TRUE(succeeded(DimOp::verifyInherentAttrs(dimName, attrs, f.emitter())));
  // Still an integer attribute, but 64 bits wide, so it fails on the width in the constraint.
  attrs.append("axis", f.b.getI64IntegerAttr(1));
  EXPECT_TRUE(failed(DimOp::verifyInherentAttrs(dimName, attrs, f.emitter())));
  // The text has no "'tosa.dim' op" prefix here, unlike the adaptor's messages.
  EXPECT_EQ(
      f.take(),
      std::vector<std::string>{
          "attribute 'axis' failed to satisfy constraint: 32-bit signless integer attribute"});
}

TEST(OpProperties, AdaptorVerify) {
  PropertiesFixture f;
  Location loc = UnknownLoc::get(&f.ctx);
  DictionaryAttr noAttrs = DictionaryAttr::get(&f.ctx, {});

  DimOp::Properties dim;
  // The empty operand range is accepted although tosa.dim takes one operand: the adaptor's verify
  // covers attributes, not operands.
  EXPECT_TRUE(failed(DimOpAdaptor(ValueRange(), noAttrs, dim).verify(loc)));
  dim.axis = f.b.getI64IntegerAttr(1);
  EXPECT_TRUE(failed(DimOpAdaptor(ValueRange(), noAttrs, dim).verify(loc)));
  dim.axis = f.b.getI32IntegerAttr(1);
  EXPECT_TRUE(succeeded(DimOpAdaptor(ValueRange(), noAttrs, dim).verify(loc)));
  // Three calls but two messages: the unset axis and the i64 axis fail in that order, and the i32
  // axis adds nothing.
  EXPECT_EQ(f.take(), (std::vector<std::string>{
                          "'tosa.dim' op requires attribute 'axis'",
                          "'tosa.dim' op attribute 'axis' failed to satisfy constraint: 32-bit "
                          "signless integer attribute"}));

  ConstShapeOp::Properties shape;
  shape.values = cast<DenseIntElementsAttr>(f.attr("dense<[1, 2]> : tensor<2xi32>"));
  EXPECT_TRUE(failed(ConstShapeOpAdaptor(ValueRange(), noAttrs, shape).verify(loc)));
  AssertEqualShapeOp::Properties assertEq;
  EXPECT_TRUE(failed(AssertEqualShapeOpAdaptor(ValueRange(), noAttrs, assertEq).verify(loc)));
  ConstOp::Properties constant;
  EXPECT_TRUE(failed(ConstOpAdaptor(ValueRange(), noAttrs, constant).verify(loc)));
  EXPECT_TRUE(succeeded(AddShapeOpAdaptor(ValueRange(), noAttrs).verify(loc)));
  // Four calls but three messages, as add_shape has no attributes to check.
  EXPECT_EQ(f.take(), (std::vector<std::string>{
                          "'tosa.const_shape' op attribute 'values' failed to satisfy constraint: "
                          "index elements attribute",
                          "'tosa.assert_equal_shape' op requires attribute 'allow_broadcast'",
                          "'tosa.const' op requires attribute 'values'"}));

  // The adaptor's getters answer from the record.
  EXPECT_EQ(DimOpAdaptor(ValueRange(), noAttrs, dim).getAxis(), 1u);
}

// The arguments are a group's index and the total operand count; the result is the group's start
// and length. In concat_shape group 0 takes all the operands, so 4 gives (0, 4) and 0 gives an
// empty group. In slice_shape each operand is its own group, so group 2 of 3 operands starts at 2
// with length 1.
TEST(OpProperties, OperandGroups) {
  EXPECT_EQ(tosa::detail::ConcatShapeOpGenericAdaptorBase::getVEKOperandIndexAndLength(0, 4),
            std::make_pair(0u, 4u));
  EXPECT_EQ(tosa::detail::ConcatShapeOpGenericAdaptorBase::getVEKOperandIndexAndLength(0, 0),
            std::make_pair(0u, 0u));
  EXPECT_EQ(tosa::detail::SliceShapeOpGenericAdaptorBase::getVEKOperandIndexAndLength(2, 3),
            std::make_pair(2u, 1u));
}

} // namespace
