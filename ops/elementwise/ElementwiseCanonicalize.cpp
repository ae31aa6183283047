// Canonicalizations of the elementwise family: select absorbs a negated
// condition; a clamp over its whole element type goes away, and a clamp of a
// clamp becomes one clamp of the intersected range.
#include "ozrel/Rewrite/PatternMatch.h"
#include "tosa/ShapeUtils.h"
#include "tosa/TosaOps.h"

#include <algorithm>

using namespace ozrel;
using namespace ozrel::tosa;
using brenvo::APFloat;
using brenvo::APInt;
using brenvo::LogicalResult;

//===- tosa.select ---------------------------------------------------------===//

// select(!c, a, b) is select(c, b, a); the logical_not stays for other users.
LogicalResult SelectOp::canonicalize(SelectOp op, PatternRewriter &rewriter) {
  // A condition that no op defines, such as a block argument, gives null here and counts as no
  // match.
  auto notOp = dyn_cast_or_null<LogicalNotOp>(op.getInput1().getDefiningOp());
  if (!notOp)
    return brenvo::failure();
  // All three values are read before the update, because setOperands overwrites the very slots
  // these accessors read.
  Value cond = notOp.getInput1();
  Value onTrue = op.getInput2();
  Value onFalse = op.getInput3();
  // The op is edited in place, so its result and users stay put, and the rewriter tells the
  // pattern driver of the change. With c true, select(!c, a, b) takes b, and so does the new
  // select(c, b, a).
  rewriter.modifyOpInPlace(op.getOperation(), [&] {
    op->setOperands(ValueRange{cond, onFalse, onTrue});
  });
  return brenvo::success();
}

void SelectOp::getCanonicalizationPatterns(RewritePatternSet &results, OZRELContext *) {
  results.add(&SelectOp::canonicalize);
}

//===- tosa.clamp ----------------------------------------------------------===//

namespace {
/// Removes a clamp whose range holds every value of its element type.
struct ClampIsNoOp : public OpRewritePattern<ClampOp> {
  explicit ClampIsNoOp(OZRELContext *context) : OpRewritePattern<ClampOp>(context) {
    setDebugName("ClampIsNoOp");
  }

  LogicalResult matchAndRewrite(ClampOp op, PatternRewriter &rewriter) const override {
    Value input = op.getInput();
    // The input replaces the clamp only where it has the clamp's very type.
    if (input.getType() != op.getType())
      return brenvo::failure();
    Type elementType = getElementTypeOrSelf(input.getType());
    if (!coversWholeType(elementType, op.getMinValAttr(), op.getMaxValAttr()))
      return brenvo::failure();
    rewriter.replaceOp(op.getOperation(), ValueRange{input});
    return brenvo::success();
  }

  /// True when [minAttr, maxAttr] holds every value of `elementType`.
  static bool coversWholeType(Type elementType, Attribute minAttr, Attribute maxAttr) {
    // A float range counts as whole only with infinities at both ends: a bound at the largest
    // finite value would still change an infinite input.
    if (isa<FloatType>(elementType)) {
      auto minFloat = dyn_cast_or_null<FloatAttr>(minAttr);
      auto maxFloat = dyn_cast_or_null<FloatAttr>(maxAttr);
      if (!minFloat || !maxFloat)
        return false;
      APFloat minValue = minFloat.getValue();
      APFloat maxValue = maxFloat.getValue();
      return minValue.isInfinity() && minValue.isNegative() && maxValue.isInfinity() &&
             !maxValue.isNegative();
    }
    auto intType = dyn_cast<IntegerType>(elementType);
    if (!intType)
      return false;
    auto minInt = dyn_cast_or_null<IntegerAttr>(minAttr);
    auto maxInt = dyn_cast_or_null<IntegerAttr>(maxAttr);
    if (!minInt || !maxInt)
      return false;
    unsigned width = intType.getWidth();
    APInt minValue = minInt.getValue();
    APInt maxValue = maxInt.getValue();
    // The bound attributes may differ in width from the element type, and APInt comparisons need
    // equal widths, so all sides are extended to the widest.
    unsigned common = std::max({width, minValue.getBitWidth(), maxValue.getBitWidth()});
    // An i1 goes the unsigned way even when signless, so its full range is 0 to 1; read as signed,
    // a set bit would be -1. An unsigned 8-bit type needs a minimum of 0 and a maximum of at least
    // 255.
    if (width == 1 || intType.isUnsigned())
      return minValue.isZero() && maxValue.zext(common).uge(APInt::getMaxValue(width).zext(common));
    // Signed and signless types sign-extend: for i8 the minimum must be at most -128 and the
    // maximum at least 127. A wider attribute may hold a bound beyond those limits, which passes
    // too.
    return minValue.sext(common).sle(APInt::getSignedMinValue(width).sext(common)) &&
           maxValue.sext(common).sge(APInt::getSignedMaxValue(width).sext(common));
  }
};

/// Merges clamp(clamp(x)) into one clamp of x over the intersected range.
struct ClampClampOptimization : public OpRewritePattern<ClampOp> {
  explicit ClampClampOptimization(OZRELContext *context) : OpRewritePattern<ClampOp>(context) {
    setDebugName("ClampClampOptimization");
  }

  // Only the outer clamp is replaced; the inner one is not touched, so it may have other users. A
  // longer chain shrinks by one clamp per match.
  LogicalResult matchAndRewrite(ClampOp op, PatternRewriter &rewriter) const override {
    auto inner = dyn_cast_or_null<ClampOp>(op.getInput().getDefiningOp());
    if (!inner)
      return brenvo::failure();
    NanPropagationMode outerMode = op.getNanMode();
    NanPropagationMode innerMode = inner.getNanMode();
    // Ignoring NaNs outside cannot undo their propagation inside.
    if (outerMode == NanPropagationMode::IGNORE && innerMode == NanPropagationMode::PROPAGATE)
      return brenvo::failure();

    // For a quantized tensor the merged bounds are built in the storage type, so the tests below
    // look at that type and not at the quantized one.
    Type elementType = getElementTypeOrSelf(op.getInput().getType());
    if (auto quantType = dyn_cast<quant::UniformQuantizedType>(elementType))
      elementType = getStorageElementTypeFromQuantized(quantType);

    Attribute newMin, newMax;
    if (isa<FloatType>(elementType)) {
      auto outerMin = dyn_cast_or_null<FloatAttr>(op.getMinValAttr());
      auto outerMax = dyn_cast_or_null<FloatAttr>(op.getMaxValAttr());
      auto innerMin = dyn_cast_or_null<FloatAttr>(inner.getMinValAttr());
      auto innerMax = dyn_cast_or_null<FloatAttr>(inner.getMaxValAttr());
      if (!outerMin || !outerMax || !innerMin || !innerMax)
        return brenvo::failure();
      APFloat oMin = outerMin.getValue(), oMax = outerMax.getValue();
      APFloat iMin = innerMin.getValue(), iMax = innerMax.getValue();
      auto less = [](const APFloat &a, const APFloat &b) {
        return a.compare(b) == APFloat::cmpLessThan;
      };
      // Ranges that are disjoint or only touch are refused, as are NaN bounds, which compare as
      // unordered. For [0, 1] inside and [2, 3] outside, 2 < 1 is false and both clamps stay.
      if (!less(oMin, iMax) || !less(iMin, oMax))
        return brenvo::failure();
      // The larger minimum and the smaller maximum win: [0, 6] inside and [-1, 4] outside give [0,
      // 4].
      newMin = FloatAttr::get(elementType, less(oMin, iMin) ? iMin : oMin);
      newMax = FloatAttr::get(elementType, less(iMax, oMax) ? iMax : oMax);
    } else {
      auto outerMin = dyn_cast_or_null<IntegerAttr>(op.getMinValAttr());
      auto outerMax = dyn_cast_or_null<IntegerAttr>(op.getMaxValAttr());
      auto innerMin = dyn_cast_or_null<IntegerAttr>(inner.getMinValAttr());
      auto innerMax = dyn_cast_or_null<IntegerAttr>(inner.getMaxValAttr());
      auto intType = dyn_cast<IntegerType>(elementType);
      if (!outerMin || !outerMax || !innerMin || !innerMax || !intType)
        return brenvo::failure();
      unsigned width = intType.getWidth();
      // i1 bounds are read unsigned, as the verifier reads them: true is 1.
      if (intType.isUnsigned() || width == 1) {
        // The unsigned reading is needed to order the bounds: as 8-bit unsigned, 200 is above 100,
        // while the same bits read as signed are -56.
        uint64_t oMin = outerMin.getUInt(), oMax = outerMax.getUInt();
        uint64_t iMin = innerMin.getUInt(), iMax = innerMax.getUInt();
        if (iMin >= oMax || oMin >= iMax)
          return brenvo::failure();
        newMin = IntegerAttr::get(elementType, APInt(width, std::max(oMin, iMin)));
        newMax = IntegerAttr::get(elementType, APInt(width, std::min(oMax, iMax)));
      } else {
        int64_t oMin = outerMin.getInt(), oMax = outerMax.getInt();
        int64_t iMin = innerMin.getInt(), iMax = innerMax.getInt();
        if (iMin >= oMax || oMin >= iMax)
          return brenvo::failure();
        // The last argument marks the 64-bit pattern as signed, so a negative bound is taken as a
        // negative number and not as a huge unsigned one.
        newMin = IntegerAttr::get(elementType,
                                  APInt(width, static_cast<uint64_t>(std::max(oMin, iMin)), true));
        newMax = IntegerAttr::get(elementType,
                                  APInt(width, static_cast<uint64_t>(std::min(oMax, iMax)), true));
      }
    }

    // With IGNORE over PROPAGATE refused above, the mixed pair left is PROPAGATE over IGNORE.
    // There the inner clamp has dealt with a NaN before the outer one could see it, so the merged
    // clamp must ignore NaNs too.
    NanPropagationMode newMode = outerMode == innerMode ? outerMode : NanPropagationMode::IGNORE;
    // The merged clamp reads the inner clamp's input but keeps the outer result type, so users of
    // the outer result can take it unchanged.
    auto merged = ClampOp::create(rewriter, op.getLoc(), op.getType(), inner.getInput(), newMin,
                                  newMax, NanPropagationModeAttr::get(op->getContext(), newMode));
    rewriter.replaceOp(op.getOperation(), merged.getOperation());
    return brenvo::success();
  }
};
} // namespace

void ClampOp::getCanonicalizationPatterns(RewritePatternSet &results, OZRELContext *context) {
  results.add<ClampIsNoOp, ClampClampOptimization>(context);
}
