// The reductions built through every builder and both create forms, their
// exact result-type inference, the compatibility of inferred and actual
// types, the fold on operations that need not verify, and the NaN mode of
// reduce_max and reduce_min.

#include "OpTestSupport.h"

#include "ozrel/IR/ImplicitLocOpBuilder.h"
#include "ozrel/Interfaces/SideEffectInterfaces.h"
#include "ozrel/Rewrite/OpFoldResult.h"

#include <gtest/gtest.h>

using namespace ozrel;
using namespace ozrel::tosa;
using namespace tosatest;

namespace {

/// A function whose arguments are the inputs the tests reduce; builders
/// insert before its return.
struct ReductionFixture : OpFixture {
  ReductionFixture()
      : module(parse("func.func @f(%a: tensor<2x3x4xf32>, %u: tensor<*xf32>, %d: tensor<?x3xi8>,"
                     " %s: tensor<f32>, %one: tensor<1x5xf32>) {\n  return\n}\n")),
        b(&ctx), loc(FileLineColLoc::get(&ctx, "b.ir", 1, 1)) {
    Block &body = module->getBody()->front().getRegion(0).front();
    b.setInsertionPoint(&body.back());
    for (BlockArgument arg : body.getArguments())
      args.push_back(arg);
  }

  Type f32() { return b.getF32Type(); }
  Type ranked(ArrayRef<int64_t> dims, Type element) { return RankedTensorType::get(dims, element); }

  OwningOpRef<ModuleOp> module;
  OpBuilder b;
  Location loc;
  SmallVector<Value, 5> args; // %a, %u, %d, %s, %one
};

/// Checks one built operation: it exists, reads %a along axis 1, has the
/// type 2x1x4 f32 (which the inferring forms must find), sits at `where`
/// and verifies.
template <typename OpT>
void expectBuilt(ReductionFixture &f, OpT op, Location where, const char *row) {
  SCOPED_TRACE(row);
  ASSERT_TRUE(op);
  EXPECT_EQ(op.getInput(), f.args[0]);
  EXPECT_EQ(op.getAxis(), 1u);
  EXPECT_EQ(op.getAxisAttr(), f.b.getI32IntegerAttr(1));
  EXPECT_EQ(op.getOutput().getType(), f.ranked({2, 1, 4}, f.f32()));
  EXPECT_EQ(op->getLoc(), where);
  EXPECT_EQ(f.verifyMessage(op), "");
}

/// Every builder of a reduction, through `make`, which forwards its arguments
/// to one of the two create forms. reduce_max and reduce_min take IGNORE as
/// the trailing mode of their typed forms, and with the attributes or in the
/// record of their generic forms.
template <typename OpT, typename Make>
void buildEveryRow(ReductionFixture &f, Location where, Make make) {
  constexpr bool nanAware = requires(typename OpT::Properties p) {
    p.nan_mode;
  };
  Value in = f.args[0];
  Type out = f.ranked({2, 1, 4}, f.f32());
  IntegerAttr axis = f.b.getI32IntegerAttr(1);
  auto ignore = NanPropagationModeAttr::get(&f.ctx, NanPropagationMode::IGNORE);
  SmallVector<NamedAttribute, 2> attrs = {f.b.getNamedAttr("axis", axis)};
  typename OpT::Properties props;
  props.axis = axis;
  if constexpr (nanAware) {
    attrs.push_back(f.b.getNamedAttr("nan_mode", ignore));
    props.nan_mode = ignore;
  }
  // The typed forms, with the mode as an attribute or as a value.
  auto withAttr = [&](auto &&...args) {
    if constexpr (nanAware)
      return make(args..., ignore);
    else
      return make(args...);
  };
  auto withValue = [&](auto &&...args) {
    if constexpr (nanAware)
      return make(args..., NanPropagationMode::IGNORE);
    else
      return make(args...);
  };

  std::pair<OpT, const char *> built[] = {
      {withAttr(out, in, axis), "type, value, attribute"},
      {withAttr(in, axis), "value, attribute"},
      {withAttr(TypeRange{out}, in, axis), "types, value, attribute"},
      {withValue(out, in, 1u), "type, value, number"},
      {withValue(in, 1u), "value, number"},
      {withValue(TypeRange{out}, in, 1u), "types, value, number"},
      {make(TypeRange{out}, ValueRange{in}, ArrayRef<NamedAttribute>(attrs)),
       "types, operands, attributes"},
      {make(ValueRange{in}, ArrayRef<NamedAttribute>(attrs)), "operands, attributes"},
      {make(TypeRange{out}, ValueRange{in}, props, ArrayRef<NamedAttribute>()),
       "types, operands, record"},
      {make(ValueRange{in}, props, ArrayRef<NamedAttribute>()), "operands, record"}};
  for (auto &[op, row] : built) {
    expectBuilt(f, op, where, row);
    if constexpr (nanAware) {
      SCOPED_TRACE(row);
      EXPECT_EQ(op.getNanMode(), NanPropagationMode::IGNORE);
    }
  }
}

/// Every row through both create forms: a builder and a location, and a
/// builder that carries its location.
template <typename OpT>
void buildThroughBothForms(ReductionFixture &f) {
  SCOPED_TRACE(OpT::getOperationName().str());
  buildEveryRow<OpT>(f, f.loc, [&](auto &&...args) { return OpT::create(f.b, f.loc, args...); });
  ImplicitLocOpBuilder ib(FileLineColLoc::get(&f.ctx, "ib.ir", 7, 2), f.b);
  buildEveryRow<OpT>(f, ib.getLoc(), [&](auto &&...args) { return OpT::create(ib, args...); });
}

TEST(ReductionBuilders, EveryBuilderOfEveryReduction) {
  ReductionFixture f;
  buildThroughBothForms<ReduceAllOp>(f);
  buildThroughBothForms<ReduceAnyOp>(f);
  buildThroughBothForms<ReduceMaxOp>(f);
  buildThroughBothForms<ReduceMinOp>(f);
  buildThroughBothForms<ReduceProductOp>(f);
  buildThroughBothForms<ReduceSumOp>(f);
}

template <typename OpT>
void checkNanModeDefault(ReductionFixture &f) {
  SCOPED_TRACE(OpT::getOperationName().str());
  Value in = f.args[0];
  IntegerAttr axis = f.b.getI32IntegerAttr(0);
  auto propagate = NanPropagationModeAttr::get(&f.ctx, NanPropagationMode::PROPAGATE);
  // A null mode leaves the field to the default; the raw PROPAGATE sets it:
  // both hold the same uniqued handle.
  OpT defaulted = OpT::create(f.b, f.loc, in, axis, NanPropagationModeAttr());
  OpT explicitMode = OpT::create(f.b, f.loc, in, 0u, NanPropagationMode::PROPAGATE);
  EXPECT_EQ(defaulted.getNanModeAttr(), propagate);
  EXPECT_EQ(defaulted.getNanMode(), NanPropagationMode::PROPAGATE);
  EXPECT_TRUE(defaulted.getProperties() == explicitMode.getProperties());
  auto dict =
      dyn_cast_or_null<DictionaryAttr>(OpT::getPropertiesAsAttr(&f.ctx, defaulted.getProperties()));
  ASSERT_TRUE(dict);
  EXPECT_EQ(dict.get("nan_mode"), Attribute(propagate));
  // Generic forms without the mode get the default too.
  NamedAttribute attrs[] = {f.b.getNamedAttr("axis", axis)};
  OpT generic = OpT::create(f.b, f.loc, ValueRange{in}, ArrayRef<NamedAttribute>(attrs));
  EXPECT_EQ(generic.getNanModeAttr(), propagate);
  // setNanMode stores the uniqued attribute of the mode.
  generic.setNanMode(NanPropagationMode::IGNORE);
  EXPECT_EQ(generic.getNanModeAttr(),
            NanPropagationModeAttr::get(&f.ctx, NanPropagationMode::IGNORE));
  EXPECT_EQ(f.verifyMessage(generic), "");
}

TEST(ReductionBuilders, NanModeDefaultsToPropagate) {
  ReductionFixture f;
  checkNanModeDefault<ReduceMaxOp>(f);
  checkNanModeDefault<ReduceMinOp>(f);
}

/// The properties hooks of the two-field record, driven directly.
template <typename OpT>
void checkNanModeRecordHooks(ReductionFixture &f) {
  SCOPED_TRACE(OpT::getOperationName().str());
  std::function<InFlightDiagnostic()> emit = [&] { return emitError(UnknownLoc::get(&f.ctx)); };
  auto attr = [&](const char *text) { return parseAttribute(text, &f.ctx); };
  auto ignore = NanPropagationModeAttr::get(&f.ctx, NanPropagationMode::IGNORE);
  f.take();

  // A dictionary without the mode leaves an IGNORE record as it is.
  typename OpT::Properties props;
  props.nan_mode = ignore;
  EXPECT_TRUE(succeeded(OpT::setPropertiesFromAttr(props, attr("{axis = 2 : i32}"), emit)));
  EXPECT_EQ(props.nan_mode, ignore);
  EXPECT_EQ(props.axis, f.b.getI32IntegerAttr(2));
  EXPECT_TRUE(failed(OpT::setPropertiesFromAttr(props, attr("{nan_mode = 2 : i32}"), emit)));
  EXPECT_EQ(f.take(), std::vector<std::string>{
                          "Invalid attribute `nan_mode` in property conversion: 2 : i32"});

  // The strict form needs the axis and refuses other keys, after storing.
  typename OpT::Properties parsed;
  EXPECT_TRUE(failed(
      OpT::setPropertiesFromParsedAttr(parsed, attr("{nan_mode = #tosa.nan_mode<IGNORE>}"), emit)));
  EXPECT_EQ(f.take(), std::vector<std::string>{
                          "expected key entry for axis in DictionaryAttr to set Properties."});
  EXPECT_TRUE(failed(OpT::setPropertiesFromParsedAttr(
      parsed, attr("{axis = 1 : i32, foo = 1, nan_mode = #tosa.nan_mode<IGNORE>}"), emit)));
  EXPECT_EQ(f.take(),
            std::vector<std::string>{"unknown key 'foo' when parsing properties dictionary"});
  EXPECT_EQ(parsed.axis, f.b.getI32IntegerAttr(1));
  EXPECT_EQ(parsed.nan_mode, ignore);

  // The inherent-attribute check: the axis first, then the mode.
  OperationName name(OpT::getOperationName(), &f.ctx);
  NamedAttrList both;
  both.append("axis", f.b.getI64IntegerAttr(1));
  both.append("nan_mode", f.b.getI32IntegerAttr(1));
  EXPECT_TRUE(failed(OpT::verifyInherentAttrs(name, both, emit)));
  EXPECT_EQ(
      f.take(),
      std::vector<std::string>{
          "attribute 'axis' failed to satisfy constraint: 32-bit signless integer attribute"});
  NamedAttrList modeOnly;
  modeOnly.append("nan_mode", f.b.getI32IntegerAttr(1));
  EXPECT_TRUE(failed(OpT::verifyInherentAttrs(name, modeOnly, emit)));
  EXPECT_EQ(f.take(), std::vector<std::string>{"attribute 'nan_mode' failed to satisfy "
                                               "constraint: Supported NaN propagation strategies"});
  NamedAttrList neither;
  EXPECT_TRUE(succeeded(OpT::verifyInherentAttrs(name, neither, emit)));

  // setInherentAttr clears the mode for another kind; the name still answers.
  OpT::setInherentAttr(props, "nan_mode", f.b.getI32IntegerAttr(1));
  EXPECT_FALSE(props.nan_mode);
  std::optional<Attribute> mode = OpT::getInherentAttr(&f.ctx, props, "nan_mode");
  ASSERT_TRUE(mode.has_value());
  EXPECT_FALSE(*mode);
  EXPECT_FALSE(OpT::getPropertiesAsAttr(&f.ctx, typename OpT::Properties()));
  EXPECT_TRUE(f.take().empty());
}

TEST(ReductionBuilders, NanModeRecordHooks) {
  ReductionFixture f;
  checkNanModeRecordHooks<ReduceMaxOp>(f);
  checkNanModeRecordHooks<ReduceMinOp>(f);
}

// An inferring builder without an axis gives an unranked result and leaves
// the report to verification.
TEST(ReductionBuilders, MissingAxisInfersUnrankedAndFailsVerification) {
  ReductionFixture f;
  Value in = f.args[0];
  Type unranked = UnrankedTensorType::get(f.f32());

  ReduceSumOp fromNull = ReduceSumOp::create(f.b, f.loc, in, IntegerAttr());
  EXPECT_EQ(fromNull.getOutput().getType(), unranked);
  EXPECT_EQ(f.verifyMessage(fromNull), "'tosa.reduce_sum' op requires attribute 'axis'");

  ReduceAllOp fromNoAttrs = ReduceAllOp::create(f.b, f.loc, ValueRange{in});
  EXPECT_EQ(fromNoAttrs.getOutput().getType(), unranked);
  EXPECT_EQ(f.verifyMessage(fromNoAttrs), "'tosa.reduce_all' op requires attribute 'axis'");

  ReduceMaxOp fromEmptyRecord = ReduceMaxOp::create(
      f.b, f.loc, ValueRange{in}, ReduceMaxOp::Properties(), ArrayRef<NamedAttribute>());
  EXPECT_EQ(fromEmptyRecord.getOutput().getType(), unranked);
  EXPECT_EQ(f.verifyMessage(fromEmptyRecord), "'tosa.reduce_max' op requires attribute 'axis'");
}

// Built with an axis past the input's rank, the result is unranked and
// verification reports the axis.
TEST(ReductionBuilders, AxisPastRankInfersUnranked) {
  ReductionFixture f;
  ReduceSumOp op = ReduceSumOp::create(f.b, f.loc, f.args[0], 3u);
  EXPECT_EQ(op.getOutput().getType(), UnrankedTensorType::get(f.f32()));
  EXPECT_EQ(f.verifyMessage(op),
            "'tosa.reduce_sum' op expect input tensor rank (3) to be larger than reduce axis (3)");
  ReduceProductOp fromUnranked = ReduceProductOp::create(f.b, f.loc, f.args[1], 0u);
  EXPECT_EQ(fromUnranked.getOutput().getType(), UnrankedTensorType::get(f.f32()));
  EXPECT_EQ(f.verifyMessage(fromUnranked), "");
}

// setAxis stores the 32 bits given; a number of 2^31 or more reads back
// unchanged but is a negative axis to verification.
TEST(ReductionBuilders, SetAxisKeepsThirtyTwoBits) {
  ReductionFixture f;
  ReduceAnyOp op = ReduceAnyOp::create(f.b, f.loc, f.args[0], 1u);
  op.setAxis(4294967295u);
  EXPECT_EQ(op.getAxisAttr(), f.b.getIntegerAttr(f.b.getIntegerType(32), int64_t(-1)));
  EXPECT_EQ(op.getAxis(), 4294967295u);
  EXPECT_EQ(f.verifyMessage(op), "'tosa.reduce_any' op reduce axis must not be negative");
}

TEST(ReductionBuilders, SpeculationAndEffects) {
  ReductionFixture f;
  Value in = f.args[0];
  Operation *speculatable[] = {ReduceAllOp::create(f.b, f.loc, in, 0u),
                               ReduceAnyOp::create(f.b, f.loc, in, 0u),
                               ReduceMaxOp::create(f.b, f.loc, in, 0u, NanPropagationMode::IGNORE),
                               ReduceMinOp::create(f.b, f.loc, in, 0u, NanPropagationMode::IGNORE)};
  Operation *plain[] = {ReduceProductOp::create(f.b, f.loc, in, 0u),
                        ReduceSumOp::create(f.b, f.loc, in, 0u)};
  for (Operation *op : speculatable) {
    auto iface = dyn_cast<ConditionallySpeculatable>(op);
    ASSERT_TRUE(iface) << op->getName().getStringRef().str();
    EXPECT_EQ(iface.getSpeculatability(), Speculation::Speculatable);
    EXPECT_TRUE(MemoryEffectOpInterface::hasNoEffect(op));
  }
  for (Operation *op : plain) {
    EXPECT_FALSE(isa<ConditionallySpeculatable>(op)) << op->getName().getStringRef().str();
    EXPECT_TRUE(MemoryEffectOpInterface::hasNoEffect(op));
  }
}

//===- inference --------------------------------------------------------===//

// The framework form of inference on inputs and axes that need not verify.
TEST(ReductionInference, ResultTypeCases) {
  ReductionFixture f;
  Type i8 = f.b.getI8Type();
  Type unrankedF32 = UnrankedTensorType::get(f.f32());
  struct Case {
    Value input;
    std::optional<int32_t> axis; // no value: no axis attribute
    Type expected;
  } cases[] = {
      {f.args[0], 0, f.ranked({1, 3, 4}, f.f32())},
      {f.args[0], 2, f.ranked({2, 3, 1}, f.f32())},
      {f.args[2], 0, f.ranked({1, 3}, i8)},
      {f.args[2], 1, f.ranked({ShapedType::kDynamic, 1}, i8)},
      {f.args[1], 0, unrankedF32},
      {f.args[0], 3, unrankedF32},
      {f.args[0], 7, unrankedF32},
      {f.args[0], -1, unrankedF32},
      {f.args[0], INT32_MIN, unrankedF32},
      {f.args[3], 0, unrankedF32},
      {f.args[0], std::nullopt, unrankedF32},
  };
  for (const Case &c : cases) {
    ReduceSumOp::Properties props;
    if (c.axis)
      props.axis = f.b.getI32IntegerAttr(*c.axis);
    SmallVector<Type, 1> inferred;
    ASSERT_TRUE(succeeded(ReduceSumOp::inferReturnTypes(&f.ctx, std::nullopt, ValueRange{c.input},
                                                        DictionaryAttr(), PropertyRef(&props),
                                                        RegionRange(), inferred)));
    ASSERT_EQ(inferred.size(), 1u);
    EXPECT_EQ(inferred[0], c.expected)
        << "axis " << (c.axis ? std::to_string(*c.axis) : std::string("none"));
  }
  // Without any record the axis is missing too.
  SmallVector<Type, 1> inferred;
  ASSERT_TRUE(succeeded(ReduceMinOp::inferReturnTypes(&f.ctx, std::nullopt, ValueRange{f.args[0]},
                                                      DictionaryAttr(), PropertyRef(),
                                                      RegionRange(), inferred)));
  EXPECT_EQ(inferred[0], unrankedF32);
}

// A wider axis attribute is read as a signed 64-bit number.
TEST(ReductionInference, WideAxisAttribute) {
  ReductionFixture f;
  struct Case {
    IntegerAttr axis;
    Type expected;
  } cases[] = {
      {f.b.getI64IntegerAttr(1), f.ranked({2, 1, 4}, f.f32())},
      {f.b.getI64IntegerAttr(int64_t(1) << 32), UnrankedTensorType::get(f.f32())},
      {f.b.getIntegerAttr(f.b.getIntegerType(128), APInt(128, 2)), f.ranked({2, 3, 1}, f.f32())},
      {f.b.getIntegerAttr(f.b.getIntegerType(128), APInt::getAllOnes(128)),
       UnrankedTensorType::get(f.f32())},
  };
  for (const Case &c : cases) {
    ReduceAllOp::Properties props;
    props.axis = c.axis;
    SmallVector<Type, 1> inferred;
    ASSERT_TRUE(succeeded(ReduceAllOp::inferReturnTypes(&f.ctx, std::nullopt, ValueRange{f.args[0]},
                                                        DictionaryAttr(), PropertyRef(&props),
                                                        RegionRange(), inferred)));
    EXPECT_EQ(inferred[0], c.expected);
  }
}

TEST(ReductionInference, CompatibleReturnTypes) {
  ReductionFixture f;
  Type inferred = f.ranked({1, 3}, f.f32());
  Type dynamic = f.ranked({1, ShapedType::kDynamic}, f.f32());
  struct Case {
    SmallVector<Type, 2> inferred, actual;
    bool compatible;
  } cases[] = {
      {{inferred}, {inferred}, true},
      {{inferred}, {dynamic}, true},
      {{inferred}, {UnrankedTensorType::get(f.f32())}, true},
      {{inferred}, {f.ranked({1, 3}, f.b.getF16Type())}, false},
      {{inferred}, {f.ranked({1, 3, 1}, f.f32())}, false},
      {{inferred}, {f.ranked({1, 4}, f.f32())}, false},
      {{inferred}, {inferred, inferred}, false},
      {{}, {inferred}, false},
      {{inferred}, {}, false},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(ReduceSumOp::isCompatibleReturnTypes(c.inferred, c.actual), c.compatible);
    EXPECT_EQ(ReduceMaxOp::isCompatibleReturnTypes(c.inferred, c.actual), c.compatible);
  }
}

//===- fold ---------------------------------------------------------------===//

/// The value the fold replaces the result with, or null.
Value foldedValue(Operation *op) {
  SmallVector<OpFoldResult, 1> results;
  SmallVector<Attribute, 1> constants(op->getNumOperands(), Attribute());
  if (failed(op->fold(constants, results)) || results.empty())
    return Value();
  return results[0].getValue();
}

// The fold looks at types and the axis only; these operations need not
// verify.
TEST(ReductionFold, ExtentOneAxisFoldsToInput) {
  ReductionFixture f;
  Value one = f.args[4];
  Type oneType = one.getType();
  struct Case {
    Value input;
    Type result;
    std::optional<uint32_t> axis;
    bool folds;
  } cases[] = {
      {one, oneType, 0u, true},
      {one, oneType, 1u, false},           // extent 5
      {one, oneType, 2u, false},           // past the rank
      {one, oneType, 4294967295u, false},  // negative
      {one, oneType, std::nullopt, false}, // no axis
      {one, f.ranked({1, ShapedType::kDynamic}, f.f32()), 0u, false},
      {f.args[3], f.args[3].getType(), 0u, true}, // rank 0: equal types suffice
      {f.args[3], f.args[3].getType(), 5u, true},
      {f.args[1], f.args[1].getType(), 0u, false}, // no rank
      {f.args[2], f.args[2].getType(), 0u, false}, // dynamic extent
  };
  for (const Case &c : cases) {
    ReduceProductOp::Properties props;
    if (c.axis)
      props.axis = f.b.getIntegerAttr(f.b.getIntegerType(32), APInt(32, *c.axis));
    auto op = ReduceProductOp::create(f.b, f.loc, TypeRange{c.result}, ValueRange{c.input}, props,
                                      ArrayRef<NamedAttribute>());
    EXPECT_EQ(foldedValue(op), c.folds ? c.input : Value())
        << "axis " << (c.axis ? std::to_string(*c.axis) : std::string("none"));
  }
}

// Every reduction folds alike, whatever it computes.
TEST(ReductionFold, AllSixFold) {
  ReductionFixture f;
  Value one = f.args[4];
  Type t = one.getType();
  Operation *ops[] = {ReduceAllOp::create(f.b, f.loc, t, one, 0u),
                      ReduceAnyOp::create(f.b, f.loc, t, one, 0u),
                      ReduceMaxOp::create(f.b, f.loc, t, one, 0u, NanPropagationMode::IGNORE),
                      ReduceMinOp::create(f.b, f.loc, t, one, 0u, NanPropagationMode::PROPAGATE),
                      ReduceProductOp::create(f.b, f.loc, t, one, 0u),
                      ReduceSumOp::create(f.b, f.loc, t, one, 0u)};
  for (Operation *op : ops)
    EXPECT_EQ(foldedValue(op), one) << op->getName().getStringRef().str();
}

// An operation without its operand neither folds nor infers.
TEST(ReductionFold, MissingOperand) {
  ReductionFixture f;
  ReduceSumOp::Properties props;
  props.axis = f.b.getI32IntegerAttr(0);
  auto op = ReduceSumOp::create(f.b, f.loc, TypeRange{f.args[4].getType()}, ValueRange{}, props,
                                ArrayRef<NamedAttribute>());
  EXPECT_EQ(foldedValue(op), Value());
  EXPECT_EQ(f.verifyMessage(op), "'tosa.reduce_sum' op requires a single operand");
}

TEST(ReductionBuildersDeathTest, FatalBuilderFailures) {
  EXPECT_DEATH(
      {
        ReductionFixture f;
        NamedAttribute attrs[] = {f.b.getNamedAttr("axis", f.b.getStringAttr("1"))};
        ReduceSumOp::create(f.b, f.loc, ValueRange{f.args[0]}, ArrayRef<NamedAttribute>(attrs));
      },
      "Property conversion failed.");
  EXPECT_DEATH(
      {
        ReductionFixture f;
        NamedAttribute attrs[] = {f.b.getNamedAttr("axis", f.b.getI32IntegerAttr(0))};
        ReduceSumOp::create(f.b, f.loc, ValueRange{}, ArrayRef<NamedAttribute>(attrs));
      },
      "Failed to infer result type\\(s\\).");
}

} // namespace
