// Canonicalizations of the conversion family: a cast of a cast that lost
// nothing becomes one direct cast, where that direct cast is a legal one; a
// block-scaled split of what was just joined is the joined pieces.
#include "ozrel/Rewrite/PatternMatch.h"
#include "tosa/TosaOps.h"

using namespace ozrel;
using namespace ozrel::tosa;
using brenvo::LogicalResult;

namespace {
// The two 8-bit float formats share this test because the legality checks below treat them alike
// against integers; only casts between the two need to tell them apart.
bool isFp8(Type type) {
  return type.isFloat8E4M3FN() || type.isFloat8E5M2();
}

/// An integer of `width` bits, whatever its signedness.
bool isIntegerOfWidth(Type type, unsigned width) {
  // For a non-integer type the cast gives null, so the answer is false rather than a failure.
  auto intType = dyn_cast<IntegerType>(type);
  return intType && intType.getWidth() == width;
}
} // namespace

/// Replaces cast(cast(x)) by one cast of x when the inner cast is not
/// narrowing and the direct cast is one the operator set allows.
struct NonNarrowingCastsOptimization : public OpRewritePattern<CastOp> {
  explicit NonNarrowingCastsOptimization(OZRELContext *context)
      : OpRewritePattern<CastOp>(context) {
    setDebugName("NonNarrowingCastsOptimization");
  }

  // With a -> b -> c as the element types of the chain, every check runs before the first change
  // to the IR, so a failed match leaves the operations as they were.
  LogicalResult matchAndRewrite(CastOp op, PatternRewriter &rewriter) const override {
    // Must come before the accessors below, which read operand 0 and the result.
    if (!hasCastShape(op))
      return brenvo::failure();
    // A block argument has no defining operation; the null is let through here and refused just
    // below.
    auto inner = dyn_cast_or_null<CastOp>(op.getInput().getDefiningOp());
    if (!inner || !hasCastShape(inner))
      return rewriter.notifyMatchFailure(op, "input must be cast operation");

    auto innerInType = dyn_cast<ShapedType>(inner.getInput().getType());
    auto innerOutType = dyn_cast<ShapedType>(inner.getType());
    auto outType = dyn_cast<ShapedType>(op.getType());
    // The operand constraints make all three shaped once verified.
    if (!innerInType || !innerOutType || !outType)
      return brenvo::failure();
    Type a = innerInType.getElementType();
    Type b = innerOutType.getElementType();
    Type c = outType.getElementType();

    // This closes the set of types early, so that later on "not an integer" can be taken to mean
    // one of the listed floats.
    auto supported = [](Type t) {
      return isa<IntegerType>(t) || t.isF32() || t.isF16() || t.isBF16() || isFp8(t);
    };
    if (!supported(a) || !supported(b) || !supported(c))
      return rewriter.notifyMatchFailure(
          op, "only integer and f32, f16, bf16, f8E4M3FN, f8E5M2 types are supported");

    bool aInt = isa<IntegerType>(a);
    bool cInt = isa<IntegerType>(c);
    // From here to the last legality check only a and c are compared, since b disappears with the
    // rewrite. For example f8E5M2 -> f32 -> f8E4M3FN has a widening inner cast, yet merging it
    // would create a forbidden direct cast.
    if (a.isFloat8E5M2() && c.isFloat8E4M3FN())
      return rewriter.notifyMatchFailure(
          op, "avoid introducing f8E5M2 -> f8E4M3FN casts which are not legal in TOSA");
    if (a.isFloat8E4M3FN() && c.isFloat8E5M2())
      return rewriter.notifyMatchFailure(
          op, "avoid introducing f8E4M3FN -> f8E5M2 casts which are not legal in TOSA");
    if (isFp8(a) && cInt)
      return rewriter.notifyMatchFailure(
          op, "avoid introducing fp8 -> integer casts which are not legal in TOSA");
    if (aInt && isFp8(c))
      return rewriter.notifyMatchFailure(
          op, "avoid introducing integer -> fp8 casts which are not legal in TOSA");
    // f16 -> f32 -> bf16 would otherwise pass, as f32 holds every f16 value.
    if (a.isF16() && c.isBF16())
      return rewriter.notifyMatchFailure(
          op, "avoid introducing fp16 -> bf16 casts which are not legal in TOSA");
    if (a.isBF16() && c.isF16())
      return rewriter.notifyMatchFailure(
          op, "avoid introducing bf16 -> fp16 casts which are not legal in TOSA");
    // i8 -> i32 -> i64 therefore stays two casts, while i32 -> i64 is not refused here.
    if ((isIntegerOfWidth(a, 8) || isIntegerOfWidth(a, 16)) && isIntegerOfWidth(c, 64))
      return rewriter.notifyMatchFailure(
          op, "avoid introducing i8/i16 -> i64 casts which are not legal in TOSA");
    if ((isIntegerOfWidth(a, 1) || isIntegerOfWidth(a, 64)) && !cInt)
      return rewriter.notifyMatchFailure(
          op, "avoid introducing bool/i64 to float casts which are not supported in all "
              "versions of TOSA");
    if (!aInt && (isIntegerOfWidth(c, 1) || isIntegerOfWidth(c, 64)))
      return rewriter.notifyMatchFailure(
          op, "avoid introducing float to bool/i64 casts which are not supported in all "
              "versions of TOSA");
    // Only the inner cast is judged, because the outer one's loss also happens in the direct cast:
    // i8 -> i32 -> i16 becomes i8 -> i16. In i32 -> i8 -> i32 the upper bits are already gone
    // after the first step, so the chain has to stay.
    if (isNarrowingCast(innerInType, innerOutType))
      return rewriter.notifyMatchFailure(op, "inner cast operation is narrowing");

    // The new cast takes the outer cast's result type, so its users see no type change. When that
    // equals the inner input's type, as in i8 -> i32 -> i8 with equal shapes, CastOp::fold can
    // then reduce it to the input itself.
    auto direct = CastOp::create(rewriter, op.getLoc(), op.getType(), inner.getInput());
    // Only the outer cast is replaced; the inner one may still have other users.
    rewriter.replaceOp(op.getOperation(), direct.getOperation());
    return brenvo::success();
  }

  /// One operand and one result, as verification guarantees; the pattern may
  /// meet operations that have not been verified.
  static bool hasCastShape(CastOp op) {
    return op->getNumOperands() == 1 && op->getNumResults() == 1;
  }

  /// Whether a cast from `in`'s element type to `out`'s can lose information.
  bool isNarrowingCast(ShapedType in, ShapedType out) const {
    Type inElement = in.getElementType();
    Type outElement = out.getElementType();
    auto inInt = dyn_cast<IntegerType>(inElement);
    auto outInt = dyn_cast<IntegerType>(outElement);
    if (inInt && outInt) {
      // A change of signedness counts as a loss at any width, so ui8 -> si32 is kept although
      // every value would fit.
      if (inInt.getSignedness() != outInt.getSignedness())
        return true;
      // Equal widths are not narrowing.
      return outInt.getWidth() < inInt.getWidth();
    }
    auto inFloat = dyn_cast<FloatType>(inElement);
    auto outFloat = dyn_cast<FloatType>(outElement);
    // A mix of integer and float is always treated as narrowing, even where the values would fit,
    // as with i8 -> f32.
    if (!inFloat || !outFloat)
      return true;

    const brenvo::fltSemantics &from = inFloat.getFloatSemantics();
    const brenvo::fltSemantics &to = outFloat.getFloatSemantics();
    // Range and precision must both fit. bf16 -> f32 passes with 8 against 24 bits of precision,
    // but f16 -> bf16 fails: bf16 has the wider exponent range, yet 8 bits of precision against
    // 11.
    if (from.maxExponent > to.maxExponent || from.minExponent < to.minExponent ||
        from.precision > to.precision)
      return true;
    using brenvo::fltNonfiniteBehavior;
    // The numbers fit by now; what remains is infinity and NaN. A source with neither has nothing
    // more to lose, so this test must precede the one on the target.
    if (from.nonFiniteBehavior == fltNonfiniteBehavior::FiniteOnly)
      return false;
    if (to.nonFiniteBehavior == fltNonfiniteBehavior::FiniteOnly)
      return true;
    // An IEEE source has infinities, which a target with NaN only cannot represent.
    return from.nonFiniteBehavior == fltNonfiniteBehavior::IEEE754 &&
           to.nonFiniteBehavior != fltNonfiniteBehavior::IEEE754;
  }
};

/// Replaces to_block_scaled(from_block_scaled(d, s)) by d and s when the
/// types and block sizes match.
struct CancellingBlockScaledCastsOptimization : public OpRewritePattern<CastToBlockScaledOp> {
  explicit CancellingBlockScaledCastsOptimization(OZRELContext *context)
      : OpRewritePattern<CastToBlockScaledOp>(context) {
    setDebugName("CancellingBlockScaledCastsOptimization");
  }

  LogicalResult matchAndRewrite(CastToBlockScaledOp op, PatternRewriter &rewriter) const override {
    // The two results are the data and the scale; both are needed for the replacement below.
    if (op->getNumOperands() != 1 || op->getNumResults() != 2)
      return brenvo::failure();
    auto from = dyn_cast_or_null<CastFromBlockScaledOp>(op.getInputData().getDefiningOp());
    if (!from || from->getNumOperands() != 2)
      return rewriter.notifyMatchFailure(op, "input must be cast_from_block_scaled operation");
    // The operands take the place of the results directly, with no cast between, so the whole
    // types must be equal, shapes included; merely compatible shapes are not enough.
    if (from.getInputData().getType() != op.getOutputData().getType() ||
        from.getInputScale().getType() != op.getOutputScale().getType())
      return rewriter.notifyMatchFailure(op, "inputs types to cast_from_block_scaled operation "
                                             "must match output types to cast_to_block_scaled");
    if (from.getBlockSizeAttr() != op.getBlockSizeAttr())
      return rewriter.notifyMatchFailure(
          op, "block sizes for cast_from_block_scaled and cast_to_block_scaled must match");
    // The order matters: the first value replaces the output data, the second the output scale.
    // The joining operation is left in place for any other users.
    rewriter.replaceOp(op.getOperation(), ValueRange{from.getInputData(), from.getInputScale()});
    return brenvo::success();
  }
};

void CastOp::getCanonicalizationPatterns(RewritePatternSet &results, OZRELContext *context) {
  results.add<NonNarrowingCastsOptimization>(context);
}

void CastToBlockScaledOp::getCanonicalizationPatterns(RewritePatternSet &results,
                                                      OZRELContext *context) {
  results.add<CancellingBlockScaledCastsOptimization>(context);
}
