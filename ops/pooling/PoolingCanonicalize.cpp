// Canonicalizations of the pooling operators: identity poolings go away, a
// max pooling absorbs the spatial padding of a tosa.pad whose constant is the
// lowest value, and an adaptive pooling whose window is constant becomes the
// pooling with that window as attributes.
#include "ops/pooling/PoolingWindow.h"
#include "ozrel/Rewrite/Matchers.h"
#include "ozrel/Rewrite/PatternMatch.h"
#include "tosa/TosaOps.h"

#include <algorithm>

using namespace ozrel;
using namespace ozrel::tosa;
using brenvo::LogicalResult;

namespace {
// An empty list counts as all equal, so this cannot stand in for a presence check; callers test
// that the attribute exists before they pass its values.
bool allEqual(brenvo::ArrayRef<int64_t> values, int64_t expected) {
  return std::all_of(values.begin(), values.end(), [&](int64_t v) { return v == expected; });
}

brenvo::ArrayRef<int64_t> valuesOf(DenseI64ArrayAttr attr) {
  return attr ? attr.asArrayRef() : brenvo::ArrayRef<int64_t>();
}
} // namespace

//===- tosa.avg_pool2d ----------------------------------------------------===//

/// Removes a 1x1, unit-stride, unpadded average pooling of floating-point data.
struct AvgPool2dIsNoOp : public OpRewritePattern<AvgPool2dOp> {
  explicit AvgPool2dIsNoOp(OZRELContext *context) : OpRewritePattern<AvgPool2dOp>(context) {}

  LogicalResult matchAndRewrite(AvgPool2dOp op, PatternRewriter &rewriter) const override {
    // A build whose zero points failed leaves a single operand, so the count is checked before the
    // named zero-point getters index into the list.
    if (op->getNumOperands() != 3)
      return brenvo::failure();
    Value input = op.getInput();
    if (input.getType() != op.getOutput().getType())
      return rewriter.notifyMatchFailure(op.getOperation(),
                                         "expected input and output types to match");
    // Integer data may carry different input and output zero points, and removing the pooling
    // would lose the shift between them.
    if (!isa<FloatType>(getElementTypeOrSelf(input.getType())))
      return rewriter.notifyMatchFailure(op.getOperation(), "expected floating-point input type");
    // This asks only whether the defining operation is a constant; the value is not read. A block
    // argument has no defining operation and is refused.
    auto isConstant = [](Value v) {
      Operation *def = v.getDefiningOp();
      return def && def->hasTrait<OpTrait::ConstantLike>();
    };
    if (!isConstant(op.getInputZp()) || !isConstant(op.getOutputZp()))
      return rewriter.notifyMatchFailure(
          op.getOperation(), "expected input and output zero points to be statically verifiable");
    // The attribute test comes first because the attribute may be absent, and an absent kernel
    // must not be taken for a unit one. Stride and pad follow the same order.
    if (!op.getKernelAttr() || !allEqual(op.getKernel(), 1))
      return rewriter.notifyMatchFailure(op.getOperation(), "expected unit kernel");
    if (!op.getStrideAttr() || !allEqual(op.getStride(), 1))
      return rewriter.notifyMatchFailure(op.getOperation(), "expected unit stride");
    if (!op.getPadAttr() || !allEqual(op.getPad(), 0))
      return rewriter.notifyMatchFailure(op.getOperation(), "expected zero padding");
    rewriter.replaceOp(op.getOperation(), ValueRange{input});
    return brenvo::success();
  }
};

void AvgPool2dOp::getCanonicalizationPatterns(RewritePatternSet &results, OZRELContext *context) {
  results.add<AvgPool2dIsNoOp>(context);
}

//===- tosa.max_pool2d ----------------------------------------------------===//

/// Removes a max pooling that copies its input: a unit window, or a single
/// spatial element in and out. Either way the input must have the result's
/// very type, or its users would see a value of another type.
struct MaxPool2dIsNoOp : public OpRewritePattern<MaxPool2dOp> {
  explicit MaxPool2dIsNoOp(OZRELContext *context) : OpRewritePattern<MaxPool2dOp>(context) {}

  LogicalResult matchAndRewrite(MaxPool2dOp op, PatternRewriter &rewriter) const override {
    if (op->getNumOperands() != 1)
      return brenvo::failure();
    Value input = op.getInput();
    if (input.getType() != op.getOutput().getType())
      return brenvo::failure();
    // isSingleElement looks at the input type alone. It speaks for the output as well only because
    // the types were found equal just above, so that check must stay first.
    if (!isUnitWindow(op) && !isSingleElement(input.getType()))
      return brenvo::failure();
    rewriter.replaceOp(op.getOperation(), ValueRange{input});
    return brenvo::success();
  }

  static bool isUnitWindow(MaxPool2dOp op) {
    // Only an explicit PROPAGATE qualifies, since a mode that ignores NaN need not copy a NaN
    // element through. An absent mode is null and also refuses, before getValue() is reached.
    NanPropagationModeAttr mode = op.getNanModeAttr();
    return op.getKernelAttr() && allEqual(op.getKernel(), 1) && op.getStrideAttr() &&
           allEqual(op.getStride(), 1) && op.getPadAttr() && allEqual(op.getPad(), 0) && mode &&
           mode.getValue() == NanPropagationMode::PROPAGATE;
  }

  /// A static 4-d type whose height and width are 1.
  static bool isSingleElement(Type type) {
    auto ranked = dyn_cast<RankedTensorType>(type);
    // The static test covers batch and channels too: 2x1x1x8 passes, while ?x1x1x8 does not.
    return ranked && ranked.hasStaticShape() && ranked.getRank() == 4 &&
           ranked.getDimSize(1) == 1 && ranked.getDimSize(2) == 1;
  }
};

namespace {

/// The max-pooling side of the pad folding.
template <typename OpT>
struct PoolPadFoldAdaptor;

// FoldPadToTensorOp reaches the operation only through these two static functions. The primary
// template has no body, so using the pattern with another pooling needs a specialization that
// supplies both.
template <>
struct PoolPadFoldAdaptor<MaxPool2dOp> {
  /// True when the pad constant is the lowest value of its type, which no
  /// maximum can pick over a real element.
  static bool checkPadConstCompliance(MaxPool2dOp, Value padConst) {
    DenseElementsAttr values;
    // The match both tests for a constant and fills `values`, so nothing below may read it unless
    // this succeeded.
    if (!padConst || !matchPattern(padConst, m_Constant(&values)))
      return false;
    if (values.getNumElements() != 1)
      return false;
    Type elementType = values.getElementType();
    if (auto floatType = dyn_cast<FloatType>(elementType)) {
      brenvo::APFloat value = *values.getValues<brenvo::APFloat>().begin();
      // This is the most negative finite value. A pad constant of negative infinity or NaN does
      // not compare equal to it, so such a pad is not folded.
      brenvo::APFloat lowest = brenvo::APFloat::getLargest(value.getSemantics(), /*negative=*/true);
      return value.compare(lowest) == brenvo::APFloat::cmpEqual;
    }
    if (auto intType = dyn_cast<IntegerType>(elementType)) {
      brenvo::APInt value = *values.getValues<brenvo::APInt>().begin();
      // The lowest unsigned value is 0. Signless integers are not unsigned here and go on to the
      // signed test, where an 8-bit constant must be -128.
      if (intType.isUnsigned())
        return value.isZero();
      return value == brenvo::APInt::getSignedMinValue(value.getBitWidth());
    }
    return false;
  }

  // Everything but the input and the pad is carried over from the old operation, including its
  // result type. An absent NaN mode is written out as PROPAGATE, and an absent stride is passed as
  // an empty list.
  static void replaceOpWithNewPad(PatternRewriter &rewriter, MaxPool2dOp op, Value input,
                                  brenvo::ArrayRef<int64_t> pad) {
    NanPropagationModeAttr mode = op.getNanModeAttr();
    auto replacement = MaxPool2dOp::create(
        rewriter, op.getLoc(), op.getOutput().getType(), input, valuesOf(op.getKernelAttr()),
        valuesOf(op.getStrideAttr()), pad, mode ? mode.getValue() : NanPropagationMode::PROPAGATE);
    rewriter.replaceOp(op.getOperation(), replacement.getOperation());
  }
};

/// Folds the spatial padding of a producing tosa.pad into the operation's pad.
template <typename OpT, typename AdaptorT>
struct FoldPadToTensorOp : public OpRewritePattern<OpT> {
  explicit FoldPadToTensorOp(OZRELContext *context) : OpRewritePattern<OpT>(context) {}

  LogicalResult matchAndRewrite(OpT op, PatternRewriter &rewriter) const override {
    Operation *operation = op.getOperation();
    // This pattern is also offered operations that were never verified, so the operand count is
    // settled before getInput() is used.
    if (operation->getNumOperands() != 1)
      return brenvo::failure();
    auto padOp = dyn_cast_or_null<PadOp>(op.getInput().getDefiningOp());
    if (!padOp)
      return rewriter.notifyMatchFailure(operation, "Producer must be a tosa::PadOp.");
    // An absent pad attribute leaves this list empty, and the size test below then refuses the
    // match instead of assuming zero padding.
    brenvo::SmallVector<int64_t, 4> opPad;
    if (op.getPadAttr())
      opPad.assign(op.getPad().begin(), op.getPad().end());
    if (opPad.size() != 4)
      return rewriter.notifyMatchFailure(operation,
                                         "Tensor operation padding shall have 4 elements.");
    // Operands 1 and 2, the padding and the pad constant, are both read by index further down, so
    // a tosa.pad without its constant has to be turned away here.
    if (padOp->getNumOperands() != 3)
      return rewriter.notifyMatchFailure(
          operation, "The `padding` input specified on the tosa::PadOp must be constant.");
    DenseIntElementsAttr padding;
    if (!matchPattern(padOp->getOperand(1), m_Constant(&padding)))
      return rewriter.notifyMatchFailure(
          operation, "The `padding` input specified on the tosa::PadOp must be constant.");
    if (padding.getNumElements() != 8)
      return rewriter.notifyMatchFailure(operation, "Pad padding should have 8 elements.");
    // The eight values are before and after pairs for N, H, W and C: p[2] and p[3] pad the height,
    // p[4] and p[5] the width. Sign extension to 64 bits keeps a negative entry negative, and a
    // zero-width integer is read as 0.
    brenvo::SmallVector<int64_t, 8> p;
    for (const brenvo::APInt &v : padding.getValues<brenvo::APInt>())
      p.push_back(
          static_cast<int64_t>(v.getBitWidth() == 0 ? 0 : v.sextOrTrunc(64).getZExtValue()));
    // The pooling's own pad has four entries, for height and width only, so padding of batch or
    // channels has nowhere to go.
    if (p[0] != 0 || p[1] != 0 || p[6] != 0 || p[7] != 0)
      return rewriter.notifyMatchFailure(operation,
                                         "Folding padding in N or C dimensions is not supported.");

    // Values beyond the level limit refuse below, so wrapping sums cannot pass.
    int64_t merged[4];
    // The operator is `|` and not `||` so that all four sums are computed: the kernel test below
    // reads every entry of `merged` before `overflow` is looked at, and short-circuiting would
    // leave some unset. For example, padding {0,0,1,1,2,2,0,0} with a pooling pad of {0,1,0,0}
    // gives {1,2,2,2}.
    bool overflow = __builtin_add_overflow(p[2], opPad[0], &merged[0]) |
                    __builtin_add_overflow(p[3], opPad[1], &merged[1]) |
                    __builtin_add_overflow(p[4], opPad[2], &merged[2]) |
                    __builtin_add_overflow(p[5], opPad[3], &merged[3]);
    brenvo::ArrayRef<int64_t> kernel = valuesOf(op.getKernelAttr());
    // The kernel size is tested first, because an absent kernel yields an empty list that must not
    // be indexed. Each pad must stay below the kernel extent on its axis, or a window could lie
    // wholly in padding: with a 3x3 kernel a merged pad of 2 is accepted and 3 is refused.
    if (kernel.size() != 2 || merged[2] >= kernel[1] || merged[3] >= kernel[1] ||
        merged[0] >= kernel[0] || merged[1] >= kernel[0])
      return rewriter.notifyMatchFailure(operation,
                                         "Padding size not aligned with kernel restrictions.");
    if (!AdaptorT::checkPadConstCompliance(op, padOp->getOperand(2)))
      return rewriter.notifyMatchFailure(
          operation, "Padding constant is not aligned with operator zero-point.");
    // A pad of exactly 8192 is still accepted. The overflow flag is honoured only here, so this
    // test has to come before the rewrite.
    if (overflow || std::any_of(merged, merged + 4, [](int64_t v) { return v > 8192; }))
      return rewriter.notifyMatchFailure(operation, "Padding size more than the 8K level limit.");
    // The new pooling reads the input of the tosa.pad directly. The pad operation is not erased
    // here, since it may have other users.
    AdaptorT::replaceOpWithNewPad(rewriter, op, padOp->getOperand(0), merged);
    return brenvo::success();
  }
};

} // namespace

void MaxPool2dOp::getCanonicalizationPatterns(RewritePatternSet &results, OZRELContext *context) {
  results.add<MaxPool2dIsNoOp, FoldPadToTensorOp<MaxPool2dOp, PoolPadFoldAdaptor<MaxPool2dOp>>>(
      context);
}

//===- adaptive poolings --------------------------------------------------===//

namespace {
/// Replaces an adaptive pooling whose three window operands, the first at
/// operand `First`, are constant shapes by the pooling `Derived::replace` makes.
template <typename Derived, typename OpT, unsigned First>
struct ConstantWindowRewrite : public OpRewritePattern<OpT> {
  using OpRewritePattern<OpT>::OpRewritePattern;

  // The base class does the matching and the derived class only builds the replacement, through a
  // static `replace` resolved at compile time. The two must agree on `First`, the position of the
  // kernel operand.
  LogicalResult matchAndRewrite(OpT op, PatternRewriter &rewriter) const override {
    Operation *operation = op.getOperation();
    brenvo::SmallVector<int64_t, 6> kernel, stride, pad;
    // The count comes first, and short-circuiting keeps the getOperand calls in range: with First
    // = 3 at least 6 operands are needed, with First = 1 at least 4. One operand that is not
    // constant is enough to refuse.
    bool constant =
        operation->getNumOperands() >= First + 3 &&
        pooling::readConstWindow(operation->getOperand(First), kernel).succeeded() &&
        pooling::readConstWindow(operation->getOperand(First + 1), stride).succeeded() &&
        pooling::readConstWindow(operation->getOperand(First + 2), pad).succeeded();
    if (!constant)
      return rewriter.notifyMatchFailure(operation,
                                         "expected constant kernel, stride, and pad operands");
    Operation *replacement =
        Derived::replace(op, rewriter, rewriter.getDenseI64ArrayAttr(kernel),
                         rewriter.getDenseI64ArrayAttr(stride), rewriter.getDenseI64ArrayAttr(pad));
    // The replacement is built with the old operation's result type, so its users see no change of
    // type.
    rewriter.replaceOp(operation, replacement);
    return brenvo::success();
  }
};
} // namespace

/// An adaptive average pooling with a constant window is tosa.avg_pool2d.
struct AvgPool2dAdaptiveToAvgPool2d
    : public ConstantWindowRewrite<AvgPool2dAdaptiveToAvgPool2d, AvgPool2dAdaptiveOp, 3> {
  using ConstantWindowRewrite::ConstantWindowRewrite;

  // This runs only after the base class has found at least six operands, so the zero-point getters
  // are in range. Both zero points are reused as they are, constant or not.
  static Operation *replace(AvgPool2dAdaptiveOp op, PatternRewriter &rewriter,
                            DenseI64ArrayAttr kernel, DenseI64ArrayAttr stride,
                            DenseI64ArrayAttr pad) {
    return AvgPool2dOp::create(rewriter, op.getLoc(), op.getOutput().getType(), op.getInput(),
                               op.getInputZp(), op.getOutputZp(), kernel, stride, pad,
                               op.getAccTypeAttr())
        .getOperation();
  }
};

void AvgPool2dAdaptiveOp::getCanonicalizationPatterns(RewritePatternSet &results,
                                                      OZRELContext *context) {
  // The rewritten operation is a tosa.avg_pool2d, so AvgPool2dIsNoOp can then match it, for
  // instance when the constant window is 1x1.
  results.add<AvgPool2dAdaptiveToAvgPool2d>(context);
}

/// An adaptive max pooling with a constant window is tosa.max_pool2d.
struct MaxPool2dAdaptiveToMaxPool2d
    : public ConstantWindowRewrite<MaxPool2dAdaptiveToMaxPool2d, MaxPool2dAdaptiveOp, 1> {
  using ConstantWindowRewrite::ConstantWindowRewrite;

  // The NaN mode attribute is handed on as it stands, with no default put in its place, in
  // contrast to replaceOpWithNewPad.
  static Operation *replace(MaxPool2dAdaptiveOp op, PatternRewriter &rewriter,
                            DenseI64ArrayAttr kernel, DenseI64ArrayAttr stride,
                            DenseI64ArrayAttr pad) {
    return MaxPool2dOp::create(rewriter, op.getLoc(), op.getOutput().getType(), op.getInput(),
                               kernel, stride, pad, op.getNanModeAttr())
        .getOperation();
  }
};

void MaxPool2dAdaptiveOp::getCanonicalizationPatterns(RewritePatternSet &results,
                                                      OZRELContext *context) {
  // Once it is a tosa.max_pool2d, the operation is open to MaxPool2dIsNoOp and to the pad folding,
  // neither of which matches the adaptive form.
  results.add<MaxPool2dAdaptiveToMaxPool2d>(context);
}
