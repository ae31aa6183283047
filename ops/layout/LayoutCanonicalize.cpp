// Canonicalizations of the layout family: concatenations of one input or of
// other concatenations, chains of transposes and transposes that move no
// data, and slices of concatenations, of pads and with sizes the result type
// fixes. Refusals go to the rewriter's listener only.
#include "LayoutCommon.h"

#include "ozrel/Dialect/Tensor/TensorOps.h"
#include "ozrel/Rewrite/PatternMatch.h"
#include "tosa/TargetEnv.h"
#include "tosa/TosaOps.h"

#include <algorithm>

using namespace ozrel;
using namespace ozrel::tosa;
using namespace ozrel::tosa::layout;
using brenvo::LogicalResult;
using brenvo::SmallVector;

namespace {
/// Registers a pattern under its class name.
template <typename SourceOp>
struct NamedPattern : public OpRewritePattern<SourceOp> {
  // No benefit is passed to the base class, so patterns built on this type keep its default and
  // none of them outranks another by priority.
  NamedPattern(OZRELContext *context, brenvo::StringRef name)
      : OpRewritePattern<SourceOp>(context) {
    // The base class depends on SourceOp, so the inherited member has to be reached through this;
    // its bare name would not be looked up there.
    this->setDebugName(name);
  }
};
} // namespace

//===- tosa.concat ---------------------------------------------------------===//

namespace {
/// A concatenation of one value is that value, cast where the types differ.
struct ConcatOptimization : public NamedPattern<ConcatOp> {
  explicit ConcatOptimization(OZRELContext *context)
      : NamedPattern(context, "ConcatOptimization") {}

  // An empty operand list is refused along with lists of two or more, so inputs[0] below exists.
  LogicalResult matchAndRewrite(ConcatOp op, PatternRewriter &rewriter) const override {
    OperandRange inputs = op.getInput1();
    if (inputs.size() != 1)
      return brenvo::failure();
    Value input = inputs[0];
    // Users of the result expect its exact type, so the input can stand in directly only when the
    // types are identical. An input of type 4x? with a result of type 4x8 takes the cast path
    // below.
    if (input.getType() == op.getType()) {
      rewriter.replaceOp(op.getOperation(), ValueRange{input});
      return brenvo::success();
    }
    auto cast = tensor::CastOp::create(rewriter, op.getLoc(), op.getType(), input);
    rewriter.replaceOp(op.getOperation(), cast.getOperation());
    return brenvo::success();
  }
};

/// Splices the inputs of producing concatenations on the same axis, within
/// the operand limit of the target environment's level.
struct ConsecutiveConcatOptimization : public NamedPattern<ConcatOp> {
  explicit ConsecutiveConcatOptimization(OZRELContext *context)
      : NamedPattern(context, "ConsecutiveConcatOptimization") {}

  // Makes one pass over the operands and flattens one level: concat(concat(a, b), c) becomes
  // concat(a, b, c). If a or b is itself a concatenation on this axis, it becomes a direct operand
  // of the merged operation, which can match again. The producers are not erased here, as they may
  // have other users.
  LogicalResult matchAndRewrite(ConcatOp op, PatternRewriter &rewriter) const override {
    // Zero stands for no limit. It stays zero when no target environment is found, and a negative
    // level value is clamped to zero as well, because the cast to size_t would otherwise turn it
    // into a huge number.
    size_t limit = 0;
    if (TargetEnvAttr env = lookupTargetEnv(op.getOperation()))
      limit = static_cast<size_t>(
          std::max<int32_t>(0, getTosaLevelFromEnum(env.getLevel()).MAX_TENSOR_LIST_SIZE));

    // The axis is an attribute that an unverified operation may lack, so its presence is tested
    // before getAxis reads it. The producers get the same test in the loop.
    if (!op.getAxisAttr())
      return brenvo::failure();
    const uint32_t axis = op.getAxis();
    SmallVector<Value, 8> operands;
    operands.reserve(2 * op->getNumOperands());
    bool spliced = false;
    for (Value operand : op->getOperands()) {
      auto producer = dyn_cast_or_null<ConcatOp>(operand.getDefiningOp());
      // Splicing keeps the element order only along a shared axis. A producer that joins along
      // another axis stays in place as a plain operand.
      if (producer && producer.getAxisAttr() && producer.getAxis() == axis) {
        for (Value inner : producer->getOperands())
          operands.push_back(inner);
        spliced = true;
        continue;
      }
      operands.push_back(operand);
    }
    // Without this refusal the pattern would replace a concatenation by an identical one and match
    // again without end.
    if (!spliced)
      return rewriter.notifyMatchFailure(op.getOperation(), "No rewritable concat operand found.");
    // The limit applies to the count after splicing, and the rewrite is all or nothing. With a
    // limit of 4, concat(concat(a, b, c), d, e) would need 5 operands and is left as it is, even
    // if splicing a different producer alone would fit.
    if (limit > 0 && operands.size() > limit)
      return rewriter.notifyMatchFailure(
          op.getOperation(),
          "Rewriting would exceed the maximum number of operands for the target environment "
          "level.");
    auto merged = ConcatOp::create(rewriter, op.getLoc(), op.getType(), ValueRange(operands),
                                   op.getAxisAttr());
    rewriter.replaceOp(op.getOperation(), merged.getOperation());
    return brenvo::success();
  }
};
} // namespace

// A concatenation whose single operand is a concatenation on the same axis can match both
// patterns. Either may run first, since both replacements have the same value and the result type
// of the original.
void ConcatOp::getCanonicalizationPatterns(RewritePatternSet &results, OZRELContext *context) {
  results.add<ConcatOptimization, ConsecutiveConcatOptimization>(context);
}

//===- tosa.transpose ------------------------------------------------------===//

namespace {
/// transpose(transpose(x, inner), outer) is one transpose of x.
struct ConsolidateTransposeOptimization : public NamedPattern<TransposeOp> {
  explicit ConsolidateTransposeOptimization(OZRELContext *context)
      : NamedPattern(context, "ConsolidateTransposeOptimization") {}

  // Reads through the producing transpose and builds the replacement on that transpose's input.
  // The inner transpose is not erased here, so its other users are unaffected.
  LogicalResult matchAndRewrite(TransposeOp op, PatternRewriter &rewriter) const override {
    auto inner = dyn_cast_or_null<TransposeOp>(op.getInput1().getDefiningOp());
    if (!inner)
      return rewriter.notifyMatchFailure(op.getOperation(), "input must be transpose operation");
    if (!op.getPermsAttr() || !inner.getPermsAttr())
      return brenvo::failure();
    brenvo::ArrayRef<int32_t> outerPerms = op.getPerms();
    brenvo::ArrayRef<int32_t> innerPerms = inner.getPerms();
    if (outerPerms.size() != innerPerms.size())
      return rewriter.notifyMatchFailure(op.getOperation(),
                                         "transpose and inner transpose perms sizes must be equal");
    // Reached with both lists empty, as the sizes are already known to be equal.
    if (outerPerms.empty())
      return rewriter.notifyMatchFailure(op.getOperation(),
                                         "transpose perms sizes must be positive");
    SmallVector<int32_t, 6> composed;
    for (int32_t entry : outerPerms) {
      // Entries outside the permutation belong to an unverified operation.
      if (entry < 0 || static_cast<size_t>(entry) >= innerPerms.size())
        return brenvo::failure();
      // Result dimension i comes from dimension outer[i] of the middle value, which is dimension
      // inner[outer[i]] of x. With inner [0, 2, 1] and outer [1, 0, 2], the composed list is [2,
      // 0, 1]: a 2x3x4 input becomes 2x4x3 and then 4x2x3, which is also what [2, 0, 1] gives in
      // one step. Swapping the two lookups would give a different permutation.
      composed.push_back(innerPerms[entry]);
    }
    auto merged = TransposeOp::create(rewriter, op.getLoc(), op.getType(), inner.getInput1(),
                                      rewriter.getDenseI32ArrayAttr(composed));
    rewriter.replaceOp(op.getOperation(), merged.getOperation());
    return brenvo::success();
  }
};

/// A transpose that only moves dimensions of size 1 keeps the elements in
/// order, so a reshape does the same without moving data.
struct TransposeIsReshape : public NamedPattern<TransposeOp> {
  explicit TransposeIsReshape(OZRELContext *context)
      : NamedPattern(context, "TransposeIsReshape") {}

  // Gives way to ConsolidateTransposeOptimization first, then checks the shape, then the
  // permutation, and builds the reshape once nothing can refuse any more.
  LogicalResult matchAndRewrite(TransposeOp op, PatternRewriter &rewriter) const override {
    // Turning one member of a chain into a reshape would hide it from the pattern that composes
    // transposes, so both neighbours are checked: the producer here and the users below.
    if (isa_and_nonnull<TransposeOp>(op.getInput1().getDefiningOp()))
      return rewriter.notifyMatchFailure(op.getOperation(),
                                         "Src is from transpose, can compose transposes");
    for (Operation *user : op->getUsers())
      if (isa<TransposeOp>(user))
        return rewriter.notifyMatchFailure(op.getOperation(),
                                           "Dest is used by transpose, can compose transposes");
    auto inputType = dyn_cast<RankedTensorType>(op.getInput1().getType());
    if (!inputType)
      return rewriter.notifyMatchFailure(op.getOperation(), "Unranked input.");
    // A reshape can infer one extent from the element count. With two unknown extents the target
    // shape would be ambiguous.
    if (inputType.getNumDynamicDims() >= 2)
      return rewriter.notifyMatchFailure(op.getOperation(), "Has more than one dynamic dim.");

    if (!op.getPermsAttr())
      return brenvo::failure();
    brenvo::ArrayRef<int32_t> perms = op.getPerms();
    const int64_t rank = inputType.getRank();
    if (static_cast<int64_t>(perms.size()) != rank)
      return brenvo::failure();
    // The entries index the input's dimensions in the loops below, so they are checked against the
    // rank before any of them is used.
    for (int32_t entry : perms)
      if (entry < 0 || entry >= rank)
        return brenvo::failure();
    // Holds the last input dimension seen whose extent is not 1. Elements keep their row-major
    // order as long as these dimensions appear in ascending order, wherever the unit dimensions
    // end up.
    std::optional<int32_t> previous;
    for (int32_t entry : perms) {
      // A dynamic extent does not compare equal to 1, so it counts as a dimension that may move
      // data.
      if (inputType.getDimSize(entry) == 1)
        continue;
      // For a 1x4x1x5 input, perms [1, 0, 3, 2] visit the non-unit dimensions 1 and 3 in order and
      // give a reshape to 4x1x5x1. Perms [3, 0, 1, 2] visit 3 before 1, so the data would have to
      // move and the pattern refuses.
      if (previous && entry < *previous)
        return rewriter.notifyMatchFailure(op.getOperation(), "Transpose changes memory layout.");
      previous = entry;
    }

    SmallVector<int64_t, 6> newShape;
    for (int32_t entry : perms)
      newShape.push_back(inputType.getDimSize(entry));
    Value shape = getTosaConstShape(rewriter, op.getLoc(), newShape);
    auto reshape = ReshapeOp::create(rewriter, op.getLoc(), op.getType(), op.getInput1(), shape);
    rewriter.replaceOp(op.getOperation(), reshape.getOperation());
    return brenvo::success();
  }
};
} // namespace

// The two patterns do not compete for a chain: TransposeIsReshape refuses a transpose that has
// another one as its producer or user.
void TransposeOp::getCanonicalizationPatterns(RewritePatternSet &results, OZRELContext *context) {
  results.add<ConsolidateTransposeOptimization, TransposeIsReshape>(context);
}

//===- tosa.slice ----------------------------------------------------------===//

namespace {
/// A slice of a concatenation that stays inside one input slices that input.
struct ConcatSliceOptimization : public NamedPattern<SliceOp> {
  explicit ConcatSliceOptimization(OZRELContext *context)
      : NamedPattern(context, "ConcatSliceOptimization") {}

  // Walks the inputs in order and rebases the window's start to each one until the window fits.
  // Offsets and sizes on the other axes are carried over unchanged, since the inputs differ in
  // position only along the concatenation axis.
  LogicalResult matchAndRewrite(SliceOp op, PatternRewriter &rewriter) const override {
    auto concat = dyn_cast_or_null<ConcatOp>(op.getInput1().getDefiningOp());
    if (!concat)
      return rewriter.notifyMatchFailure(op.getOperation(), "slice input must be concat operation");
    if (!isStaticTensor(concat.getType()))
      return rewriter.notifyMatchFailure(op.getOperation(),
                                         "slice input must be a static ranked tensor");
    if (!concat.getAxisAttr())
      return brenvo::failure();
    const uint32_t axis = concat.getAxis();
    auto startAttr = matchConstant(op.getStart());
    if (!startAttr)
      return rewriter.notifyMatchFailure(op.getOperation(),
                                         "start of slice must be a static ranked shape");
    auto sizeAttr = matchConstant(op.getSize());
    if (!sizeAttr)
      return rewriter.notifyMatchFailure(op.getOperation(),
                                         "size of slice must be a static ranked shape");
    SmallVector<int64_t, 6> starts = readInt64s(startAttr);
    SmallVector<int64_t, 6> sizes = readInt64s(sizeAttr);
    if (concat.getInput1().empty())
      return rewriter.notifyMatchFailure(op.getOperation(),
                                         "corresponding concat input not found for slice");
    // The lists come from constants that may not have been checked against the rank, so the axis
    // is tested before it indexes them.
    if (axis >= starts.size() || axis >= sizes.size())
      return brenvo::failure();
    // A size of -1 reaches to the end of the whole concatenation, past any
    // one input.
    if (sizes[axis] == -1)
      return brenvo::failure();

    for (Value input : concat.getInput1()) {
      auto inputType = dyn_cast<RankedTensorType>(input.getType());
      if (!inputType || !inputType.hasStaticShape())
        return rewriter.notifyMatchFailure(op.getOperation(),
                                           "concat input must be a static ranked tensor");
      if (axis >= inputType.getRank())
        return brenvo::failure();
      int64_t extent = inputType.getDimSize(axis);
      // The sum is checked because a wrapped end would look small and pass the test against the
      // extent. On overflow there is no end and the input does not match.
      std::optional<int64_t> end = checkedAdd(starts[axis], sizes[axis]);
      // With extents 4 and 6 on the axis, a window with start 5 and size 3 ends at 8, past the
      // first input. The start becomes 1, the end becomes 4, and the second input is sliced from
      // 1.
      if (starts[axis] >= 0 && end && *end <= extent) {
        Value newStart = getTosaConstShape(rewriter, op.getLoc(), starts);
        Value newSize = getTosaConstShape(rewriter, op.getLoc(), sizes);
        auto slice = SliceOp::create(rewriter, op.getLoc(), op.getType(), input, newStart, newSize);
        rewriter.replaceOp(op.getOperation(), slice.getOperation());
        return brenvo::success();
      }
      // A window starting before this input starts before every later one.
      if (starts[axis] < 0)
        break;
      // From here on the start is relative to the next input. This updated list is also what the
      // new slice takes as its start, so no second adjustment is needed.
      starts[axis] -= extent;
    }
    return rewriter.notifyMatchFailure(op.getOperation(),
                                       "corresponding concat input not found for slice");
  }
};

/// A slice of a pad keeps only the padding its window reaches.
struct PadSliceOptimization : public NamedPattern<SliceOp> {
  explicit PadSliceOptimization(OZRELContext *context)
      : NamedPattern(context, "PadSliceOptimization") {}

  // Replaces the pair by a smaller pad and a slice with a moved start. The window's length does
  // not change, so the size operand and the result type are reused.
  LogicalResult matchAndRewrite(SliceOp op, PatternRewriter &rewriter) const override {
    auto pad = dyn_cast_or_null<PadOp>(op.getInput1().getDefiningOp());
    if (!pad)
      return rewriter.notifyMatchFailure(op.getOperation(), "slice input must be a pad operation");
    // Uses are counted, not users. With a second use the old pad would have to stay beside the new
    // one, and the rewrite would add work instead of saving it.
    size_t uses = 0;
    for (Value result : pad->getResults())
      uses += static_cast<size_t>(std::distance(result.use_begin(), result.use_end()));
    if (uses != 1)
      return rewriter.notifyMatchFailure(op.getOperation(), "pad shall have a single consumer");
    auto inputType = dyn_cast<RankedTensorType>(pad.getInput1().getType());
    auto padType = dyn_cast<RankedTensorType>(pad.getType());
    if (!inputType || !padType)
      return rewriter.notifyMatchFailure(op.getOperation(), "slice input must be a ranked tensor");
    auto paddingAttr = matchConstant<DenseIntElementsAttr>(pad.getPadding());
    if (!paddingAttr)
      return rewriter.notifyMatchFailure(
          op.getOperation(), "`padding` input specified on the tosa::PadOp must be constant.");
    SmallVector<int64_t, 6> padding = readInt64s(paddingAttr);
    auto startAttr = matchConstant(op.getStart());
    if (!startAttr)
      return rewriter.notifyMatchFailure(op.getOperation(),
                                         "start of slice must be a static ranked shape");
    SmallVector<int64_t, 6> starts = readInt64s(startAttr);
    auto sizeAttr = matchConstant(op.getSize());
    if (!sizeAttr)
      return rewriter.notifyMatchFailure(op.getOperation(),
                                         "size of slice must be a static ranked shape");
    SmallVector<int64_t, 6> sizes = readInt64s(sizeAttr);

    const int64_t rank = inputType.getRank();
    // Padding holds two amounts per dimension, before and after, hence the 2 * rank. Short lists
    // are refused here, so the loops below can index without further checks.
    if (starts.size() < static_cast<size_t>(rank) || sizes.size() < static_cast<size_t>(rank) ||
        padding.size() < static_cast<size_t>(2 * rank))
      return brenvo::failure();
    // A dynamic dimension is accepted when the slice takes it whole, with start 0 and size -1. Its
    // padding is then kept as it is, since there is no known extent to trim against.
    for (int64_t i = 0; i < rank; ++i)
      if (inputType.isDynamicDim(i) && (starts[i] != 0 || sizes[i] != -1))
        return rewriter.notifyMatchFailure(op.getOperation(),
                                           "axis that are sliced shall be statically known.");

    SmallVector<int64_t, 6> newStarts(static_cast<size_t>(rank), 0);
    SmallVector<int64_t, 6> newPadding(static_cast<size_t>(2 * rank), 0);
    // Starts out dynamic everywhere; the loop fills in the static dimensions, so the dynamic ones
    // keep the marker.
    SmallVector<int64_t, 6> newPadShape(static_cast<size_t>(rank), ShapedType::kDynamic);
    if (rank == 0)
      return rewriter.notifyMatchFailure(op.getOperation(),
                                         "terminate condition; nothing to rewrite");
    bool changed = false;
    for (int64_t i = 0; i < rank; ++i) {
      int64_t lo = padding[2 * i], hi = padding[2 * i + 1], s = starts[i], z = sizes[i];
      if (inputType.isDynamicDim(i)) {
        newPadding[2 * i] = lo;
        newPadding[2 * i + 1] = hi;
        newStarts[i] = s;
        continue;
      }
      // A size that runs to the end or an unknown amount of padding gives
      // no window to measure the new padding by.
      if (z == -1 || lo == -1 || hi == -1)
        return brenvo::failure();
      int64_t d = inputType.getDimSize(i);
      // The padded extent and the window's end are computed with overflow checks. The plain
      // arithmetic further down relies on this: the new amounts never exceed the old ones, so d +
      // low + high cannot exceed the padded extent.
      std::optional<int64_t> padded = checkedAdd(d, lo);
      if (padded)
        padded = checkedAdd(*padded, hi);
      std::optional<int64_t> end = checkedAdd(s, z);
      if (!padded || !end || z < 0 || lo < 0 || hi < 0)
        return brenvo::failure();
      if (s < 0 || *end > *padded)
        return rewriter.notifyMatchFailure(op.getOperation(), "slice is out-of-bounds");
      // Take extent 10 padded by 2 before and 3 after. Start 4 and size 9 end at 13, giving start
      // 2, low 0 and high 13 - 2 - 10 = 1. Start 1 and size 5 end at 6, giving start 0, low 1 and
      // high 0. In each case the new window covers the same elements as the old one.
      int64_t start = std::max<int64_t>(0, s - lo);
      int64_t low = std::max<int64_t>(0, lo - s);
      int64_t high = std::max<int64_t>(0, *end - lo - d);
      newStarts[i] = start;
      newPadding[2 * i] = low;
      newPadding[2 * i + 1] = high;
      newPadShape[i] = d + low + high;
      // One changed value in one dimension is enough to rewrite the whole operation.
      changed |= start != s || low != lo || high != hi;
    }
    // The replacement is again a slice of a pad and will be tried again. Running the formulas on
    // their own results gives the same numbers, so the second attempt stops here; without this
    // test the rewriting would not end.
    if (!changed)
      return rewriter.notifyMatchFailure(op.getOperation(),
                                         "terminate condition; nothing to rewrite");

    Value paddingValue = getTosaConstShape(rewriter, op.getLoc(), newPadding);
    // The new pad takes the old pad's location and padding value. It is created even if the new
    // amounts are all zero; PadOp::fold forwards the input of a pad that adds nothing and keeps
    // the type.
    auto newPad = PadOp::create(rewriter, pad.getLoc(),
                                RankedTensorType::get(newPadShape, inputType.getElementType()),
                                pad.getInput1(), paddingValue, pad.getPadConst());
    Value startValue = getTosaConstShape(rewriter, op.getLoc(), newStarts);
    auto slice = SliceOp::create(rewriter, op.getLoc(), op.getType(), newPad.getResult(),
                                 startValue, op.getSize());
    rewriter.replaceOp(op.getOperation(), slice.getOperation());
    return brenvo::success();
  }
};

/// Sizes of -1 where the result type is static take that extent.
struct SliceDynamicSizeCanonicalization : public NamedPattern<SliceOp> {
  explicit SliceDynamicSizeCanonicalization(OZRELContext *context)
      : NamedPattern(context, "SliceDynamicSizeCanonicalization") {}

  // Making the sizes explicit also helps the other two slice patterns, which refuse a size of -1
  // on the concatenation axis or on a static padded dimension.
  LogicalResult matchAndRewrite(SliceOp op, PatternRewriter &rewriter) const override {
    auto resultType = dyn_cast<RankedTensorType>(op.getType());
    if (!resultType)
      return rewriter.notifyMatchFailure(op.getOperation(), "output must be ranked");
    auto sizeAttr = matchConstant<ElementsAttr>(op.getSize());
    // The match may yield nothing or elements in a form that is not dense. Both end up as null
    // here and are refused together.
    auto dense = dyn_cast_or_null<DenseElementsAttr>(Attribute(sizeAttr));
    if (!dense)
      return rewriter.notifyMatchFailure(op.getOperation(),
                                         "size of slice must be a static ranked shape");
    SmallVector<int64_t, 6> sizes = readInt64s(dense);
    // Each size is looked up in the result type by its index, so there may not be more sizes than
    // dimensions.
    if (sizes.size() > static_cast<size_t>(resultType.getRank()))
      return brenvo::failure();
    bool changed = false;
    for (size_t i = 0; i < sizes.size(); ++i) {
      // With sizes [2, -1, -1] and a result type of 2x5x?, the new sizes are [2, 5, -1]. The last
      // one stays because the type does not know the extent either.
      if (sizes[i] == -1 && !resultType.isDynamicDim(i)) {
        sizes[i] = resultType.getDimSize(i);
        changed = true;
      }
    }
    // After a rewrite no -1 is left on a static dimension, so the new slice is refused here and
    // the pattern does not repeat.
    if (!changed)
      return rewriter.notifyMatchFailure(
          op.getOperation(),
          "no dimension of size of slice is dynamic that resolves to static output shape");
    Value size = getTosaConstShape(rewriter, op.getLoc(), sizes);
    auto slice =
        SliceOp::create(rewriter, op.getLoc(), op.getType(), op.getInput1(), op.getStart(), size);
    rewriter.replaceOp(op.getOperation(), slice.getOperation());
    return brenvo::success();
  }
};
} // namespace

// ConcatSliceOptimization and PadSliceOptimization cannot match the same slice, since they ask for
// different producers.
void SliceOp::getCanonicalizationPatterns(RewritePatternSet &results, OZRELContext *context) {
  results.add<ConcatSliceOptimization, PadSliceOptimization, SliceDynamicSizeCanonicalization>(
      context);
}
