#ifndef TESTS_UNIT_REWRITE_REWRITETESTDIALECT_H
#define TESTS_UNIT_REWRITE_REWRITETESTDIALECT_H

// A small dialect ("rwt") whose operations exercise folding, rewriting,
// dead-code removal, side effects and shape inference.

#include "ozrel/Dialect/Func/FuncOps.h"
#include "ozrel/IR/Builders.h"
#include "ozrel/IR/BuiltinAttributes.h"
#include "ozrel/IR/BuiltinOps.h"
#include "ozrel/IR/BuiltinTypes.h"
#include "ozrel/IR/Dialect.h"
#include "ozrel/IR/OZRELContext.h"
#include "ozrel/IR/OpDefinition.h"
#include "ozrel/IR/Traits.h"
#include "ozrel/Interfaces/InferTypeOpInterface.h"
#include "ozrel/Interfaces/LoopLikeOpInterface.h"
#include "ozrel/Interfaces/ReifyRankedShapedTypeOpInterface.h"
#include "ozrel/Interfaces/SideEffectInterfaces.h"
#include "ozrel/Interfaces/VectorUnrollOpInterface.h"
#include "ozrel/Rewrite/Matchers.h"
#include "ozrel/Rewrite/PatternMatch.h"

namespace rwt {

using namespace ozrel;

/// rwt.constant: the integer of its `value` attribute.
class ConstantOp
    : public Op<ConstantOp, OpTrait::ZeroRegions, OpTrait::OneResult, OpTrait::ZeroOperands,
                OpTrait::ConstantLike, MemoryEffectOpInterface::Trait,
                ConditionallySpeculatable::Trait, OpTrait::AlwaysSpeculatableImplTrait> {
public:
  using Op::Op;
  static StringRef getOperationName() { return "rwt.constant"; }
  static void build(OpBuilder &, OperationState &state, Attribute value, Type type) {
    state.addAttribute("value", value);
    state.addType(type);
  }
  OpFoldResult fold(ArrayRef<Attribute>) { return getOperation()->getAttr("value"); }
  void getEffects(SmallVectorImpl<MemoryEffects::EffectInstance> &) {}
};

/// rwt.add: integer sum; folds constants, x + 0, and moves a constant lhs right.
class AddOp
    : public Op<AddOp, OpTrait::ZeroRegions, OpTrait::OneResult, OpTrait::NOperands<2>::Impl,
                OpTrait::IsCommutative, MemoryEffectOpInterface::Trait> {
public:
  using Op::Op;
  static StringRef getOperationName() { return "rwt.add"; }
  static void build(OpBuilder &, OperationState &state, Value lhs, Value rhs) {
    state.addOperands({lhs, rhs});
    state.addType(lhs.getType());
  }
  OpFoldResult fold(ArrayRef<Attribute> operands) {
    auto lhs = dyn_cast_or_null<IntegerAttr>(operands[0]);
    auto rhs = dyn_cast_or_null<IntegerAttr>(operands[1]);
    if (lhs && rhs)
      return IntegerAttr::get(lhs.getType(), lhs.getValue() + rhs.getValue());
    if (rhs && rhs.getValue().isZero())
      return getOperation()->getOperand(0);
    return {};
  }
  void getEffects(SmallVectorImpl<MemoryEffects::EffectInstance> &) {}
};

/// rwt.neg: integer negation; folds a constant and neg(neg(x)) = x.
class NegOp : public Op<NegOp, OpTrait::ZeroRegions, OpTrait::OneResult, OpTrait::OneOperand,
                        MemoryEffectOpInterface::Trait> {
public:
  using Op::Op;
  static StringRef getOperationName() { return "rwt.neg"; }
  static void build(OpBuilder &, OperationState &state, Value input) {
    state.addOperands(input);
    state.addType(input.getType());
  }
  OpFoldResult fold(ArrayRef<Attribute> operands) {
    if (auto value = dyn_cast_or_null<IntegerAttr>(operands[0]))
      return IntegerAttr::get(value.getType(), -value.getValue());
    if (auto inner = getOperation()->getOperand(0).getDefiningOp<NegOp>())
      return inner->getOperand(0);
    return {};
  }
  void getEffects(SmallVectorImpl<MemoryEffects::EffectInstance> &) {}
};

/// rwt.use: keeps its operands alive (its effects are unknown).
class UseOp
    : public Op<UseOp, OpTrait::ZeroRegions, OpTrait::ZeroResults, OpTrait::VariadicOperands> {
public:
  using Op::Op;
  static StringRef getOperationName() { return "rwt.use"; }
  static void build(OpBuilder &, OperationState &state, ValueRange values) {
    state.addOperands(values);
  }
};

/// rwt.countdown: folds in place (returning its own result) while its `n`
/// attribute is above 0, decrementing it each time.
class CountdownOp : public Op<CountdownOp, OpTrait::ZeroRegions, OpTrait::OneResult,
                              OpTrait::OneOperand, MemoryEffectOpInterface::Trait> {
public:
  using Op::Op;
  static StringRef getOperationName() { return "rwt.countdown"; }
  OpFoldResult fold(ArrayRef<Attribute>) {
    auto n = getOperation()->getAttrOfType<IntegerAttr>("n");
    if (!n || n.getInt() <= 0)
      return {};
    getOperation()->setAttr("n", IntegerAttr::get(n.getType(), n.getInt() - 1));
    return getOperation()->getResult(0);
  }
  void getEffects(SmallVectorImpl<MemoryEffects::EffectInstance> &) {}
};

/// rwt.double: rewritten to rwt.add(x, x) by DoubleToAdd.
class DoubleOp : public Op<DoubleOp, OpTrait::ZeroRegions, OpTrait::OneResult, OpTrait::OneOperand,
                           MemoryEffectOpInterface::Trait> {
public:
  using Op::Op;
  static StringRef getOperationName() { return "rwt.double"; }
  static void getCanonicalizationPatterns(RewritePatternSet &results, OZRELContext *context);
  void getEffects(SmallVectorImpl<MemoryEffects::EffectInstance> &) {}
};

/// Rewrites double(x) to add(x, x).
struct DoubleToAdd : public OpRewritePattern<DoubleOp> {
  using OpRewritePattern::OpRewritePattern;
  LogicalResult matchAndRewrite(DoubleOp op, PatternRewriter &rewriter) const override {
    Value input = op->getOperand(0);
    rewriter.replaceOpWithNewOp<AddOp>(op, input, input);
    return success();
  }
};

inline void DoubleOp::getCanonicalizationPatterns(RewritePatternSet &results,
                                                  OZRELContext *context) {
  results.add<DoubleToAdd>(context);
}

/// rwt.drop: erased by its static canonicalize function.
class DropOp : public Op<DropOp, OpTrait::ZeroRegions, OpTrait::ZeroResults, OpTrait::OneOperand> {
public:
  using Op::Op;
  static StringRef getOperationName() { return "rwt.drop"; }
  static LogicalResult canonicalize(DropOp op, PatternRewriter &rewriter) {
    rewriter.eraseOp(op);
    return success();
  }
};

/// rwt.toggle: kept alive (unknown effects), a target for patterns that never converge.
class ToggleOp
    : public Op<ToggleOp, OpTrait::ZeroRegions, OpTrait::ZeroResults, OpTrait::ZeroOperands> {
public:
  using Op::Op;
  static StringRef getOperationName() { return "rwt.toggle"; }
  static void build(OpBuilder &, OperationState &) {}
};

/// rwt.pick: a target for patterns of several benefits.
class PickOp
    : public Op<PickOp, OpTrait::ZeroRegions, OpTrait::ZeroResults, OpTrait::ZeroOperands> {
public:
  using Op::Op;
  static StringRef getOperationName() { return "rwt.pick"; }
  static void build(OpBuilder &, OperationState &) {}
};

/// rwt.str: folds to a string, which the dialect cannot materialize.
class StrOp : public Op<StrOp, OpTrait::ZeroRegions, OpTrait::OneResult, OpTrait::ZeroOperands,
                        MemoryEffectOpInterface::Trait> {
public:
  using Op::Op;
  static StringRef getOperationName() { return "rwt.str"; }
  OpFoldResult fold(ArrayRef<Attribute>) { return StringAttr::get(getContext(), "not a number"); }
  void getEffects(SmallVectorImpl<MemoryEffects::EffectInstance> &) {}
};

/// rwt.region: effects and speculatability are those of its region's operations.
class RegionOp
    : public Op<RegionOp, OpTrait::OneRegion, OpTrait::VariadicResults, OpTrait::ZeroOperands,
                OpTrait::NoTerminator, OpTrait::HasRecursiveMemoryEffects,
                ConditionallySpeculatable::Trait, OpTrait::RecursivelySpeculatableImplTrait> {
public:
  using Op::Op;
  static StringRef getOperationName() { return "rwt.region"; }
  static void build(OpBuilder &, OperationState &state, TypeRange results) {
    state.addRegion()->push_back(new Block());
    state.addTypes(results);
  }
};

/// rwt.alloc: allocates its result and may write memory when `writes` is set.
class AllocOp : public Op<AllocOp, OpTrait::ZeroRegions, OpTrait::OneResult, OpTrait::ZeroOperands,
                          MemoryEffectOpInterface::Trait> {
public:
  using Op::Op;
  static StringRef getOperationName() { return "rwt.alloc"; }
  static void build(OpBuilder &, OperationState &state, Type type) { state.addType(type); }
  void getEffects(SmallVectorImpl<MemoryEffects::EffectInstance> &effects) {
    effects.emplace_back(MemoryEffects::Allocate::get(), getOperation()->getResult(0));
    if (getOperation()->getAttr("writes"))
      effects.emplace_back(MemoryEffects::Write::get());
  }
};

/// The adaptor of rwt.broadcast: its operands, attributes and regions.
class BroadcastOpAdaptor {
public:
  BroadcastOpAdaptor(ValueRange operands, DictionaryAttr attrs, const EmptyProperties &,
                     RegionRange)
      : operands(operands), attrs(attrs) {}
  ValueRange getOperands() const { return operands; }
  DictionaryAttr getAttributes() const { return attrs; }

private:
  ValueRange operands;
  DictionaryAttr attrs;
};

/// rwt.broadcast: the broadcast of two tensors; its result type is inferred
/// from its adaptor and compared with the actual one by the verifier.
class BroadcastOp : public Op<BroadcastOp, OpTrait::ZeroRegions, OpTrait::OneResult,
                              OpTrait::NOperands<2>::Impl, InferShapedTypeOpInterface::Trait,
                              OpTrait::InferShapedTypeOpAdaptor, InferTypeOpInterface::Trait,
                              OpTrait::InferTensorType, MemoryEffectOpInterface::Trait> {
public:
  using Op::Op;
  using Adaptor = BroadcastOpAdaptor;
  static StringRef getOperationName() { return "rwt.broadcast"; }
  static void build(OpBuilder &, OperationState &state, Type type, Value lhs, Value rhs) {
    state.addOperands({lhs, rhs});
    state.addType(type);
  }
  static LogicalResult
  inferReturnTypeComponents(OZRELContext *, std::optional<Location> location, Adaptor adaptor,
                            SmallVectorImpl<ShapedTypeComponents> &components) {
    auto lhs = dyn_cast<ShapedType>(adaptor.getOperands()[0].getType());
    auto rhs = dyn_cast<ShapedType>(adaptor.getOperands()[1].getType());
    if (!lhs || !rhs)
      return failure();
    if (!lhs.hasRank() || !rhs.hasRank()) {
      components.emplace_back(lhs.getElementType());
      return success();
    }
    SmallVector<int64_t, 4> shape;
    if (!OpTrait::util::getBroadcastedShape(lhs.getShape(), rhs.getShape(), shape)) {
      if (location)
        ozrel::emitError(*location, "shapes do not broadcast");
      return failure();
    }
    components.emplace_back(ArrayRef<int64_t>(shape), lhs.getElementType());
    return success();
  }
  void getEffects(SmallVectorImpl<MemoryEffects::EffectInstance> &) {}
};

/// rwt.shape_of: infers, in the framework form, the shape of its operand as
/// the range reports it (a refined shape when the range knows one), and a
/// second component when it has a second operand.
class ShapeOfOp : public Op<ShapeOfOp, OpTrait::ZeroRegions, OpTrait::VariadicResults,
                            OpTrait::VariadicOperands, InferShapedTypeOpInterface::Trait> {
public:
  using Op::Op;
  static StringRef getOperationName() { return "rwt.shape_of"; }
  static LogicalResult
  inferReturnTypeComponents(OZRELContext *, std::optional<Location>, ValueShapeRange operands,
                            DictionaryAttr attrs, PropertyRef, RegionRange,
                            SmallVectorImpl<ShapedTypeComponents> &components) {
    if (attrs && attrs.get("fail"))
      return failure();
    for (size_t i = 0; i != operands.size(); ++i)
      components.emplace_back(operands.getShape(static_cast<int>(i)));
    return success();
  }
};

/// rwt.elementwise: unrollable over its result's vector shape (the default answer).
class ElementwiseOp : public Op<ElementwiseOp, OpTrait::ZeroRegions, OpTrait::OneResult,
                                OpTrait::VariadicOperands, VectorUnrollOpInterface::Trait> {
public:
  using Op::Op;
  static StringRef getOperationName() { return "rwt.elementwise"; }
};

/// rwt.loop: a loop whose body is its only region (every other loop query
/// keeps its default answer).
class LoopOp : public Op<LoopOp, OpTrait::OneRegion, OpTrait::ZeroResults, OpTrait::ZeroOperands,
                         OpTrait::NoTerminator, LoopLikeOpInterface::Trait> {
public:
  using Op::Op;
  static StringRef getOperationName() { return "rwt.loop"; }
  SmallVector<Region *> getLoopRegions() { return {&getOperation()->getRegion(0)}; }
};

/// rwt.sizes: spells out the sizes of its ranked results (one size short
/// when it carries `short`).
class SizesOp : public Op<SizesOp, OpTrait::ZeroRegions, OpTrait::VariadicResults,
                          OpTrait::ZeroOperands, ReifyRankedShapedTypeOpInterface::Trait> {
public:
  using Op::Op;
  static StringRef getOperationName() { return "rwt.sizes"; }
  LogicalResult reifyResultShapes(OpBuilder &builder, ReifiedRankedShapedTypeDims &shapes) {
    for (Value result : getOperation()->getResults()) {
      auto type = cast<ShapedType>(result.getType());
      SmallVector<OpFoldResult> sizes;
      for (int64_t dim : type.getShape())
        sizes.push_back(builder.getIndexAttr(dim));
      if (getOperation()->getAttr("short") && !sizes.empty())
        sizes.pop_back();
      shapes.push_back(sizes);
    }
    return success();
  }
};

/// The dialect-wide canonicalization: marks a rwt.pick as chosen by the dialect.
struct PickByDialect : public OpRewritePattern<PickOp> {
  using OpRewritePattern::OpRewritePattern;
  LogicalResult matchAndRewrite(PickOp op, PatternRewriter &rewriter) const override {
    if (op->getAttr("chosen"))
      return failure();
    rewriter.modifyOpInPlace(op, [&] { op->setAttr("chosen", rewriter.getStringAttr("dialect")); });
    return success();
  }
};

/// The "rwt" dialect; materializes integer constants as rwt.constant.
class RewriteTestDialect : public Dialect {
public:
  explicit RewriteTestDialect(OZRELContext *ctx)
      : Dialect("rwt", ctx, TypeID::get<RewriteTestDialect>()) {
    addOperations<ConstantOp, AddOp, NegOp, UseOp, CountdownOp, DoubleOp, DropOp, ToggleOp, PickOp,
                  StrOp, RegionOp, AllocOp, BroadcastOp, ShapeOfOp, ElementwiseOp, LoopOp,
                  SizesOp>();
  }
  static StringRef getDialectNamespace() { return "rwt"; }

  void getCanonicalizationPatterns(RewritePatternSet &results) const override {
    results.add<PickByDialect>(getContext());
  }

  Operation *materializeConstant(OpBuilder &builder, Attribute value, Type type,
                                 Location loc) override {
    if (!isa<IntegerAttr>(value))
      return nullptr;
    return builder.create<ConstantOp>(loc, value, type);
  }
};

} // namespace rwt

#endif // TESTS_UNIT_REWRITE_REWRITETESTDIALECT_H
