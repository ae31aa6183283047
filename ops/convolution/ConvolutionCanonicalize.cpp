// Canonicalization of conv2d and depthwise_conv2d: an explicit tosa.pad of
// the height and width in front of the convolution moves into the
// convolution's own padding, when the pad value is what the convolution
// reads as zero.
#include "ConvolutionUtils.h"

#include "ozrel/Rewrite/Matchers.h"
#include "ozrel/Rewrite/PatternMatch.h"
#include "tosa/TosaOps.h"

using namespace ozrel;
using namespace ozrel::tosa;
using brenvo::APFloat;
using brenvo::APInt;
using brenvo::LogicalResult;

namespace {
/// Padding beyond this needs more than the 8K level allows.
constexpr int64_t kMaxFoldedPadding = 8192;

/// A padding amount as 64 bits: narrower elements zero-extended, wider ones
/// that do not fit read as all ones.
int64_t paddingValue(const APInt &value) {
  return static_cast<int64_t>(value.getLimitedValue());
}

/// The low 64 bits of an integer element, sign-extended from its width.
int64_t signExtended(const APInt &value) {
  if (value.getBitWidth() >= 64)
    return static_cast<int64_t>(value.trunc(64).getZExtValue());
  return value.getSExtValue();
}

/// Whether the pad value is the convolution's zero: a float zero of either
/// sign, or an integer equal to the input zero point.
bool checkMatchingPadConstAndZp(Value padConst, Value zp) {
  DenseElementsAttr padConstAttr;
  if (!matchPattern(padConst, m_Constant(&padConstAttr)) || padConstAttr.getNumElements() != 1)
    return false;
  if (auto floats = dyn_cast<DenseFPElementsAttr>(padConstAttr)) {
    APFloat value = *floats.begin();
    bool losesInfo = false;
    (void)value.convert(APFloat::IEEEsingle(), APFloat::rmNearestTiesToEven, &losesInfo);
    return value.isZero();
  }
  if (auto ints = dyn_cast<DenseIntElementsAttr>(padConstAttr)) {
    DenseIntElementsAttr zpAttr;
    if (!matchPattern(zp, m_Constant(&zpAttr)) || zpAttr.getNumElements() != 1)
      return false;
    return signExtended(*ints.begin()) == signExtended(*zpAttr.begin());
  }
  return false;
}

/// The convolution-specific step: the convolution rebuilt on a new input
/// with a new padding.
template <typename OpTy>
struct ConvPadFoldAdaptor {
  static void replaceOpWithNewPad(PatternRewriter &rewriter, OpTy op, Value newInput,
                                  brenvo::ArrayRef<int64_t> newPad) {
    rewriter.replaceOpWithNewOp<OpTy>(op.getOperation(), op.getType(), newInput, op.getWeight(),
                                      op.getBias(), op.getInputZp(), op.getWeightZp(), newPad,
                                      op.getStride(), op.getDilation(), op.getAccType(),
                                      op.getLocalBound());
  }
};

/// Folds a producing tosa.pad of the height and width into the convolution.
template <typename OpTy, typename AdaptorTy>
struct FoldPadToTensorOp : public OpRewritePattern<OpTy> {
  using OpRewritePattern<OpTy>::OpRewritePattern;

  LogicalResult matchAndRewrite(OpTy op, PatternRewriter &rewriter) const override {
    Operation *conv = op.getOperation();
    auto padOp = dyn_cast_or_null<PadOp>(op.getInput().getDefiningOp());
    if (!padOp || padOp->getNumOperands() != 3)
      return rewriter.notifyMatchFailure(conv, "Producer must be a tosa::PadOp.");

    brenvo::ArrayRef<int64_t> convPad =
        op.getPadAttr() ? op.getPadAttr().asArrayRef() : brenvo::ArrayRef<int64_t>();
    if (convPad.size() != 4)
      return rewriter.notifyMatchFailure(conv, "Tensor operation padding shall have 4 elements.");

    DenseIntElementsAttr paddingAttr;
    if (!matchPattern(padOp->getOperand(1), m_Constant(&paddingAttr)))
      return rewriter.notifyMatchFailure(
          conv, "The `padding` input specified on the tosa::PadOp must be constant.");
    if (paddingAttr.getNumElements() != 8)
      return rewriter.notifyMatchFailure(conv, "Pad padding should have 8 elements.");

    int64_t padding[8];
    int index = 0;
    for (const APInt &value : paddingAttr.getValues<APInt>())
      padding[index++] = paddingValue(value);
    if (padding[0] != 0 || padding[1] != 0 || padding[6] != 0 || padding[7] != 0)
      return rewriter.notifyMatchFailure(conv,
                                         "Folding padding in N or C dimensions is not supported.");

    // A negative amount (a dynamic one reads -1) crops rather than pads; added
    // to the convolution's padding it would make the convolution invalid.
    int64_t newPad[4];
    bool negative = false;
    for (int i = 0; i < 4; ++i) {
      newPad[i] = conv::wrapAdd(padding[2 + i], convPad[i]);
      negative |= padding[2 + i] < 0 || newPad[i] < 0;
    }
    if (negative)
      return rewriter.notifyMatchFailure(conv, "Negative padding cannot be folded.");

    if (!checkMatchingPadConstAndZp(padOp->getOperand(2), op.getInputZp()))
      return rewriter.notifyMatchFailure(
          conv, "Padding constant is not aligned with operator zero-point.");

    for (int64_t value : newPad)
      if (value > kMaxFoldedPadding)
        return rewriter.notifyMatchFailure(conv, "Padding size more than the 8K level limit.");

    AdaptorTy::replaceOpWithNewPad(rewriter, op, padOp->getOperand(0), newPad);
    return brenvo::success();
  }
};
} // namespace

void Conv2DOp::getCanonicalizationPatterns(RewritePatternSet &results, OZRELContext *context) {
  results.add<FoldPadToTensorOp<Conv2DOp, ConvPadFoldAdaptor<Conv2DOp>>>(context);
}

void DepthwiseConv2DOp::getCanonicalizationPatterns(RewritePatternSet &results,
                                                    OZRELContext *context) {
  results.add<FoldPadToTensorOp<DepthwiseConv2DOp, ConvPadFoldAdaptor<DepthwiseConv2DOp>>>(context);
}
