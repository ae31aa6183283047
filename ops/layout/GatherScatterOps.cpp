// Gather, scatter and the row gathers: their batch (N), row (K), index (W)
// and channel (C) sizes checked against one another, their result shapes, and
// the rewrite of a one-row gather into a plain gather.
//
// Inference may meet IR that has not been verified, so an operand whose rank
// is not the one its constraint demands counts as unranked here, and every
// product of sizes is checked: what overflows stays dynamic.
#include "ozrel/Rewrite/PatternMatch.h"
#include "tosa/ConversionUtils.h"
#include "tosa/ShapeUtils.h"
#include "tosa/TosaOps.h"

#include <optional>

using namespace ozrel;
using namespace ozrel::tosa;
using brenvo::LogicalResult;
using brenvo::SmallVectorImpl;

namespace {
constexpr int64_t kDynamic = ShapedType::kDynamic;

bool isStatic(int64_t size) {
  return !ShapedType::isDynamic(size);
}

/// The sizes of `type` when it is a ranked tensor of rank `rank`.
std::optional<brenvo::ArrayRef<int64_t>> sizesOf(Type type, int64_t rank) {
  // A null type counts as absent. A wrong rank gives the same answer as no rank, so a caller that
  // gets sizes can index them up to `rank - 1` without further tests.
  auto ranked = dyn_cast_or_null<RankedTensorType>(type);
  if (!ranked || ranked.getRank() != rank)
    return std::nullopt;
  return ranked.getShape();
}

/// A dynamic running size takes `size`.
void merge(int64_t &running, int64_t size) {
  // A static running size is kept even when `size` differs, so a disagreement needs a check of its
  // own: with 4 running and 5 given, it stays 4 silently.
  if (ShapedType::isDynamic(running))
    running = size;
}

/// Fails with "requires NAME dimension DIM to have size EXPECTED, got ACTUAL"
/// when both sizes are static and differ.
LogicalResult checkDim(Operation *op, const char *name, int dim, int64_t expected, int64_t actual) {
  if (!isStatic(expected) || !isStatic(actual) || expected == actual)
    return brenvo::success();
  return op->emitOpError("requires ")
         << name << " dimension " << dim << " to have size " << expected << ", got " << actual;
}

/// Holds the batch of ranked `indices` to `n` (which takes it when dynamic)
/// and reads W from them.
LogicalResult checkIndices(Operation *op, Type indices, int64_t &n, int64_t &w) {
  // Success doesn't mean the sizes are known: indices that aren't a rank 2 tensor leave `n` and
  // `w` as they were, so callers start them dynamic. `w` is overwritten, not merged.
  auto sizes = sizesOf(indices, 2);
  if (!sizes)
    return brenvo::success();
  if (checkDim(op, "indices", 0, n, (*sizes)[0]).failed())
    return brenvo::failure();
  merge(n, (*sizes)[0]);
  w = (*sizes)[1];
  return brenvo::success();
}

/// An index count times a row count, or nothing when the product does not fit.
std::optional<int64_t> rowProduct(int64_t indexCount, int64_t rowCount) {
  int64_t product = 0;
  // Both factors have to be static, which the callers test first; the dynamic marker would
  // otherwise be multiplied like an ordinary number.
  if (__builtin_mul_overflow(indexCount, rowCount, &product))
    return std::nullopt;
  return product;
}

/// The row count of a row gather, when it is a one-element integer constant.
std::optional<int64_t> knownRowCount(Value rowCount) {
  // The sign isn't filtered: zero and negative counts come back as they are, so each user tests
  // the range itself. A count that isn't constant gives nothing, which the verifiers treat as
  // unknown and not as an error.
  brenvo::FailureOr<int> value = getConstantScalarIntValue<int>(rowCount);
  if (brenvo::failed(value))
    return std::nullopt;
  return int64_t(*value);
}

/// [N, W * rows, C] of a gather of `values` by `indices` taking `rows` rows
/// per index; dimension 1 stays dynamic unless `rows` is known and positive.
brenvo::SmallVector<int64_t, 3> gatheredShape(Type values, Type indices,
                                              std::optional<int64_t> rows) {
  // Starts out dynamic, so an operand without the needed rank just leaves its sizes open. Values
  // 2x10x8 and indices 2x3 with 2 rows give [2, 6, 8]; with the rows unknown, [2, ?, 8].
  brenvo::SmallVector<int64_t, 3> shape(3, kDynamic);
  if (auto v = sizesOf(values, 3)) {
    shape[0] = (*v)[0];
    shape[2] = (*v)[2];
  }
  if (auto i = sizesOf(indices, 2)) {
    // The batch of `values` wins and the one of `indices` only fills a gap; a disagreement isn't
    // reported here but left to the verifiers.
    merge(shape[0], (*i)[0]);
    // The count is tested for being positive because inference may run before a verifier has
    // refused 0 or less, which would yield a meaningless size.
    if (rows && *rows > 0 && isStatic((*i)[1]))
      shape[1] = rowProduct((*i)[1], *rows).value_or(kDynamic);
  }
  return shape;
}
} // namespace

//===- tosa.gather ---------------------------------------------------------===//

LogicalResult GatherOp::verify() {
  if (verifySameElementTypes(*this, getValues().getType(), getOutput().getType(), "input", "output")
          .failed())
    return brenvo::failure();

  // Dimension 1 of the values is left out, because no other operand or result size depends on it:
  // values 2x10x8 with indices 2x3 want an output of 2x3x8.
  int64_t n = kDynamic, w = kDynamic, c = kDynamic;
  if (auto values = sizesOf(getValues().getType(), 3)) {
    n = (*values)[0];
    c = (*values)[2];
  }
  if (checkIndices(getOperation(), getIndices().getType(), n, w).failed())
    return brenvo::failure();
  auto output = sizesOf(getOutput().getType(), 3);
  if (!output)
    return brenvo::success();
  if (checkDim(getOperation(), "output", 0, n, (*output)[0]).failed() ||
      checkDim(getOperation(), "output", 1, w, (*output)[1]).failed() ||
      checkDim(getOperation(), "output", 2, c, (*output)[2]).failed())
    return brenvo::failure();
  return brenvo::success();
}

LogicalResult GatherOp::inferReturnTypeComponents(OZRELContext *, std::optional<Location>,
                                                  Adaptor adaptor,
                                                  SmallVectorImpl<ShapedTypeComponents> &inferred) {
  // One row per index makes W * rows simply W, so the helper for row gathers serves here too.
  brenvo::SmallVector<int64_t, 3> shape =
      gatheredShape(adaptor.getValues().getType(), adaptor.getIndices().getType(), 1);
  inferred.push_back(ShapedTypeComponents(brenvo::ArrayRef<int64_t>(shape)));
  return brenvo::success();
}

//===- tosa.scatter --------------------------------------------------------===//

LogicalResult ScatterOp::verify() {
  Type valuesOut = getValuesOut().getType();
  if (verifySameElementTypes(*this, getValuesIn().getType(), valuesOut, "input", "output")
          .failed() ||
      verifySameElementTypes(*this, getInput().getType(), valuesOut, "input", "output").failed())
    return brenvo::failure();

  // Sizes are carried from one operand to the next, so a dynamic one doesn't end the comparison:
  // with values_in ?x10x8, indices 2x3 set `n` to 2, and an input of 4x3x8 then fails on its
  // batch.
  int64_t n = kDynamic, k = kDynamic, c = kDynamic, w = kDynamic;
  if (auto values = sizesOf(getValuesIn().getType(), 3)) {
    n = (*values)[0];
    k = (*values)[1];
    c = (*values)[2];
  }
  if (checkIndices(getOperation(), getIndices().getType(), n, w).failed())
    return brenvo::failure();
  if (auto input = sizesOf(getInput().getType(), 3)) {
    if (checkDim(getOperation(), "input", 0, n, (*input)[0]).failed())
      return brenvo::failure();
    merge(n, (*input)[0]);
    // The input holds one row per index, so its dimension 1 is held to W and not to K.
    if (checkDim(getOperation(), "input", 1, w, (*input)[1]).failed())
      return brenvo::failure();
    merge(w, (*input)[1]);
    if (checkDim(getOperation(), "input", 2, c, (*input)[2]).failed())
      return brenvo::failure();
    merge(c, (*input)[2]);
  }
  if (auto out = sizesOf(valuesOut, 3)) {
    if (checkDim(getOperation(), "values_out", 0, n, (*out)[0]).failed() ||
        checkDim(getOperation(), "values_out", 1, k, (*out)[1]).failed())
      return brenvo::failure();
    // K may be static only in the result; taking it here lets the K >= W test below work when
    // values_in left it dynamic. The batch and channels aren't merged again, since nothing later
    // reads them.
    merge(k, (*out)[1]);
    if (checkDim(getOperation(), "values_out", 2, c, (*out)[2]).failed())
      return brenvo::failure();
  }
  // Needs the sizes merged above, so it runs last. K = W passes; with K = 2 and W = 3, at least
  // two indices of a batch would have to name the same row.
  if (isStatic(k) && isStatic(w) && k < w)
    return emitOpError("requires dimensions K >= W, got K=") << k << " and W=" << w;
  return brenvo::success();
}

LogicalResult
ScatterOp::inferReturnTypeComponents(OZRELContext *, std::optional<Location>, Adaptor adaptor,
                                     SmallVectorImpl<ShapedTypeComponents> &inferred) {
  // The result takes its shape from values_in. K comes from there alone and otherwise stays
  // dynamic, while the batch can be filled from the indices or the input, and the channels from
  // the input.
  int64_t shape[3] = {kDynamic, kDynamic, kDynamic};
  if (auto values = sizesOf(adaptor.getValuesIn().getType(), 3))
    std::copy(values->begin(), values->end(), shape);
  if (auto indices = sizesOf(adaptor.getIndices().getType(), 2))
    merge(shape[0], (*indices)[0]);
  if (auto input = sizesOf(adaptor.getInput().getType(), 3)) {
    merge(shape[0], (*input)[0]);
    merge(shape[2], (*input)[2]);
  }
  inferred.push_back(ShapedTypeComponents(brenvo::ArrayRef<int64_t>(shape)));
  return brenvo::success();
}

//===- tosa.row_gather -----------------------------------------------------===//

LogicalResult RowGatherOp::verify() {
  if (verifySameElementTypes(*this, getValues().getType(), getOutput().getType(), "input", "output")
          .failed())
    return brenvo::failure();
  std::optional<int64_t> rc = knownRowCount(getRowCount());
  if (rc && *rc <= 0)
    return emitOpError("requires row_count to be > 0, got ") << *rc;

  Operation *op = getOperation();
  int64_t n = kDynamic, w = kDynamic, c = kDynamic;
  if (auto values = sizesOf(getValues().getType(), 3)) {
    n = (*values)[0];
    c = (*values)[2];
  }
  if (auto indices = sizesOf(getIndices().getType(), 2)) {
    if (tryUpdateDimOrFailure(op, n, (*indices)[0], "indices", "batch").failed())
      return brenvo::failure();
    w = (*indices)[1];
  }
  auto output = sizesOf(getOutput().getType(), 3);
  if (!output)
    return brenvo::success();
  if (tryUpdateDimOrFailure(op, n, (*output)[0], "output", "batch").failed() ||
      tryUpdateDimOrFailure(op, c, (*output)[2], "output", "channels").failed())
    return brenvo::failure();
  if (!rc || !isStatic(w) || !isStatic((*output)[1]))
    return brenvo::success();
  std::optional<int64_t> rows = rowProduct(w, *rc);
  // A product too large for 64 bits is let through, in line with inference, which leaves that
  // dimension dynamic. Otherwise 3 indices with a row count of 2 want an output dimension of 6.
  if (rows && *rows != (*output)[1])
    return emitOpError("requires output dimension to be equal to indices[1]*row_count (")
           << *rows << "), got " << (*output)[1];
  return brenvo::success();
}

LogicalResult
RowGatherOp::inferReturnTypeComponents(OZRELContext *, std::optional<Location>, Adaptor adaptor,
                                       SmallVectorImpl<ShapedTypeComponents> &inferred) {
  brenvo::SmallVector<int64_t, 3> shape =
      gatheredShape(adaptor.getValues().getType(), adaptor.getIndices().getType(),
                    knownRowCount(adaptor.getRowCount()));
  inferred.push_back(ShapedTypeComponents(brenvo::ArrayRef<int64_t>(shape)));
  return brenvo::success();
}

namespace {
/// A row gather of one row per index is a plain gather.
struct RowGatherToGather : public OpRewritePattern<RowGatherOp> {
  explicit RowGatherToGather(OZRELContext *context) : OpRewritePattern<RowGatherOp>(context) {
    setDebugName("RowGatherToGather");
  }

  LogicalResult matchAndRewrite(RowGatherOp op, PatternRewriter &rewriter) const override {
    // A count that isn't a known constant doesn't match, since it could be more than 1 at run
    // time.
    std::optional<int64_t> rc = knownRowCount(op.getRowCount());
    if (!rc || *rc != 1)
      return brenvo::failure();
    // The old result type is reused, so users of the result see no type change. It still fits,
    // since W * 1 rows is W; only the row count operand is dropped.
    GatherOp gather = GatherOp::create(rewriter, op.getLoc(), op.getOutput().getType(),
                                       op.getValues(), op.getIndices());
    rewriter.replaceOp(op.getOperation(), gather.getOperation());
    return brenvo::success();
  }
};
} // namespace

void RowGatherOp::getCanonicalizationPatterns(RewritePatternSet &results, OZRELContext *context) {
  results.add<RowGatherToGather>(context);
}

//===- tosa.row_gather_block_scaled ----------------------------------------===//

namespace {
/// The block size as a divisor; 0 when absent or not a usable size.
int64_t blockDivisor(BlockSizeAttr attr) {
  // Zero stands for no divisor, so callers must test for a positive size before dividing or taking
  // a remainder.
  if (!attr)
    return 0;
  return int64_t(static_cast<uint32_t>(attr.getValue()));
}
} // namespace

LogicalResult RowGatherBlockScaledOp::verify() {
  Operation *op = getOperation();
  unsigned numOperands = op->getNumOperands();
  // The operands are n value tensors, then the indices, then the row count, so n is the total less
  // 2. Converting to signed comes first: a single operand gives -1, which is refused and reported
  // as such, not as a wrapped unsigned number.
  int64_t n = int64_t(numOperands) - 2;
  if (n != 1 && n != 2)
    return emitOpError("expects values tensor list length to be 1 or 2, got ") << n;
  unsigned numResults = op->getNumResults();
  // Together with the range test on n, this settles the counts before operands and results are
  // fetched by position below.
  if (int64_t(numResults) != n)
    return emitOpError("expects output tensor list length to match values tensor list length, got ")
           << numResults << " results for " << n << " input tensors";
  if (!getBlockSizeAttr())
    return emitOpError("requires attribute 'block_size'");
  int64_t bs = blockDivisor(getBlockSizeAttr());
  if (n == 1 && bs != 1)
    return emitOpError(
        "requires block_size to be BLOCK_SIZE_1 when values tensor list length is 1");
  if (n == 2 && bs == 1)
    return emitOpError(
        "requires block_size to not be BLOCK_SIZE_1 when values tensor list length is 2");

  // The positions shift with n: for 1, the indices are operand 1 and the row count operand 2; for
  // 2, they are operands 2 and 3, and operand 1 holds the scales.
  Value data = op->getOperand(0);
  Value indices = op->getOperand(unsigned(n));
  Value rowCount = op->getOperand(unsigned(n) + 1);
  Value dataOut = op->getResult(0);
  if (verifySameElementTypes(*this, data.getType(), dataOut.getType(), "values[0]", "output[0]")
          .failed())
    return brenvo::failure();
  if (n == 2 && verifySameElementTypes(*this, op->getOperand(1).getType(),
                                       op->getResult(1).getType(), "values[1]", "output[1]")
                    .failed())
    return brenvo::failure();

  std::optional<int64_t> rc = knownRowCount(rowCount);
  if (rc && *rc <= 0)
    return emitOpError("requires row_count to be > 0, got ") << *rc;

  int64_t batch = kDynamic, rows = kDynamic, channels = kDynamic, w = kDynamic;
  if (auto values = sizesOf(data.getType(), 3)) {
    batch = (*values)[0];
    rows = (*values)[1];
    channels = (*values)[2];
  }
  // With a block size of 32, 64 channels pass and 48 don't, as the last block would be only half
  // full.
  if (bs > 0 && isStatic(channels) && channels % bs != 0)
    return emitOpError("expects channels of values[0] (")
           << channels << ") to be divisible by block_size (" << bs << ")";
  if (auto idx = sizesOf(indices.getType(), 2)) {
    if (tryUpdateDimOrFailure(op, batch, (*idx)[0], "indices", "batch").failed())
      return brenvo::failure();
    w = (*idx)[1];
  }

  // Dimension 1 of a result, compared only where rows x indices fits.
  auto checkRows = [&](brenvo::ArrayRef<int64_t> result, const char *name) -> LogicalResult {
    // Serves both results, since data and scales are gathered by the same indices and row count.
    // With any of the three numbers unknown there is nothing to compare.
    if (!rc || !isStatic(w) || !isStatic(result[1]))
      return brenvo::success();
    std::optional<int64_t> expected = rowProduct(*rc, w);
    if (!expected || *expected == result[1])
      return brenvo::success();
    return emitOpError("requires ")
           << name << " dimension 1 to have size " << *expected << ", got " << result[1];
  };

  if (auto out = sizesOf(dataOut.getType(), 3)) {
    if (tryUpdateDimOrFailure(op, batch, (*out)[0], "output[0]", "batch").failed() ||
        tryUpdateDimOrFailure(op, channels, (*out)[2], "output[0]", "channels").failed() ||
        checkRows(*out, "output[0]").failed())
      return brenvo::failure();
  }
  if (n == 1)
    return brenvo::success();

  // The channels of the scales are tracked apart from those of the data, because there is one per
  // block; batch and rows are shared by the two.
  int64_t scaleChannels = kDynamic;
  if (auto scale = sizesOf(op->getOperand(1).getType(), 3)) {
    if (tryUpdateDimOrFailure(op, batch, (*scale)[0], "values[1]", "batch").failed() ||
        tryUpdateDimOrFailure(op, rows, (*scale)[1], "values[1]", "rows").failed())
      return brenvo::failure();
    scaleChannels = (*scale)[2];
  }
  if (auto scaleOut = sizesOf(op->getResult(1).getType(), 3)) {
    if (tryUpdateDimOrFailure(op, batch, (*scaleOut)[0], "output[1]", "batch").failed() ||
        checkRows(*scaleOut, "output[1]").failed() ||
        tryUpdateDimOrFailure(op, scaleChannels, (*scaleOut)[2], "output[1]", "channels").failed())
      return brenvo::failure();
  }
  // 64 channels in blocks of 32 want 2 scale channels. The test on `bs` comes first because it
  // guards the division.
  if (bs > 0 && isStatic(channels) && isStatic(scaleChannels) && scaleChannels != channels / bs)
    return emitOpError("expects channels of scale tensors to equal C/block_size (")
           << channels << "/" << bs << "), got " << scaleChannels;
  return brenvo::success();
}

LogicalResult
RowGatherBlockScaledOp::inferReturnTypeComponents(OZRELContext *, std::optional<Location>,
                                                  Adaptor adaptor,
                                                  SmallVectorImpl<ShapedTypeComponents> &inferred) {
  ValueRange operands = adaptor.getOperands();
  // Inference may see too few operands, and the count is unsigned here, so the subtraction below
  // would wrap for a single one. Three is the least that works: data, indices and row count.
  if (operands.size() < 3)
    return brenvo::failure();
  size_t n = operands.size() - 2;
  brenvo::SmallVector<int64_t, 3> shape =
      gatheredShape(operands[0].getType(), operands[n].getType(), knownRowCount(operands[n + 1]));
  inferred.push_back(ShapedTypeComponents(brenvo::ArrayRef<int64_t>(shape)));
  if (n == 1)
    return brenvo::success();
  // The scales: one per block of channels.
  int64_t bs = blockDivisor(adaptor.getBlockSizeAttr());
  // Dynamic channels must stay untouched: the marker isn't a size, and dividing it would give a
  // number no longer recognised as dynamic. Static channels become 64 / 32 = 2, for example, or
  // turn dynamic when there is no usable block size to divide by. The batch and row dimensions
  // carry over from the data result.
  if (isStatic(shape[2]))
    shape[2] = bs > 0 ? shape[2] / bs : kDynamic;
  inferred.push_back(ShapedTypeComponents(brenvo::ArrayRef<int64_t>(shape)));
  return brenvo::success();
}
