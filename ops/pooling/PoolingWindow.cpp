// The pooling window checks and result shape. Extents are computed in 128-bit
// arithmetic, so sums of 64-bit window values and extents cannot overflow.
#include "ops/pooling/PoolingWindow.h"

#include "ozrel/IR/BuiltinTypes.h"
#include "ozrel/IR/Diagnostics.h"
#include "tosa/ConversionUtils.h"

#include <string>

using namespace ozrel;
using brenvo::ArrayRef;
using brenvo::LogicalResult;

namespace ozrel {
namespace tosa {
namespace pooling {

namespace {

using Wide = __int128;

/// A 128-bit value as signed decimal text.
std::string toDecimal(Wide value) {
  // The loop below produces no digits for zero, so zero needs its own result.
  if (value == 0)
    return "0";
  bool negative = value < 0;
  std::string digits;
  while (value != 0) {
    // The remainder takes the sign of the dividend, so -37 gives -7 and then -3, and each digit is
    // negated by itself. Negating the whole value first would overflow for the smallest 128-bit
    // number.
    int digit = static_cast<int>(value % 10);
    digits.insert(digits.begin(), static_cast<char>('0' + (negative ? -digit : digit)));
    value /= 10;
  }
  if (negative)
    digits.insert(digits.begin(), '-');
  return digits;
}

void appendJoined(InFlightDiagnostic &diag, ArrayRef<int64_t> values) {
  for (size_t i = 0; i < values.size(); ++i) {
    if (i)
      diag << ", ";
    diag << values[i];
  }
}

/// The names one spatial axis uses in the messages.
struct AxisNames {
  // Completes "input_" and names the output extent, as "height" or "width".
  const char *dimension;
  // The suffix of the kernel and stride names, "y" or "x".
  const char *axis;
  // The suffixes of the two padding names: "top" and "bottom", or "left" and "right".
  const char *before;
  const char *after;
};

// Checks one spatial axis. The stride must not be zero, since it divides below;
// verifyPoolingOpImpl has refused any stride below 1 before it calls this.
LogicalResult verifyDimension(Operation *op, int64_t in, int64_t out, int64_t kernel,
                              int64_t stride, int64_t padBefore, int64_t padAfter,
                              const AxisNames &names) {
  if (ShapedType::isDynamic(in))
    return brenvo::success();
  Wide numerator = Wide(in) + Wide(padBefore) + Wide(padAfter) - Wide(kernel);
  // The last window must end exactly at the padded edge. Input 224 with kernel 3, stride 2 and
  // padding 1 + 1 leaves 223, which is odd and fails; padding 0 + 1 leaves 222 and passes. This
  // does not need the output extent, so it is reported even when that is dynamic.
  if (numerator % stride != 0)
    return op->emitOpError("expected input_")
           << names.dimension << " + pad_" << names.before << " + pad_" << names.after
           << " - kernel_" << names.axis << " to be wholly divisible by stride_" << names.axis
           << ", got (" << in << " + " << padBefore << " + " << padAfter << " - " << kernel
           << ") / " << stride;
  if (ShapedType::isDynamic(out))
    return brenvo::success();
  // The quotient counts the steps after the first window, and the 1 adds that window: 222 / 2 + 1
  // = 112. The result may exceed 64 bits, so it is compared as Wide and printed through toDecimal.
  Wide calculated = numerator / stride + 1;
  if (calculated != Wide(out))
    return op->emitOpError("calculated output ")
           << names.dimension << " did not match expected: "
           << "calculated=" << toDecimal(calculated) << ", expected=" << out;
  return brenvo::success();
}

/// One output extent; dynamic where it cannot be computed or is no valid extent.
int64_t outputExtent(int64_t in, int64_t kernel, int64_t stride, int64_t padBefore,
                     int64_t padAfter) {
  // Shape inference passes its lists here without a range check, so the stride is tested before it
  // is used as a divisor.
  if (ShapedType::isDynamic(in) || stride < 1)
    return ShapedType::kDynamic;
  // The division may leave a remainder, which is dropped: input 5, kernel 2 and stride 2 give 3 /
  // 2 + 1 = 2. Refusing such a window is left to verifyDimension.
  Wide extent = (Wide(in) + Wide(padBefore) + Wide(padAfter) - Wide(kernel)) / stride + 1;
  // Input 2 with kernel 5 and stride 1 gives -2, which becomes dynamic. The upper bound keeps the
  // cast below from changing the value.
  if (extent < 0 || extent > Wide(INT64_MAX))
    return ShapedType::kDynamic;
  return static_cast<int64_t>(extent);
}

} // namespace

LogicalResult verifyPoolingOpImpl(Operation *op, ArrayRef<int64_t> kernel, ArrayRef<int64_t> stride,
                                  ArrayRef<int64_t> pad, Value input, Value output) {
  // True if some value lies under the bound. An empty list gives false, which is how a window that
  // could not be read passes the three range checks.
  auto below = [](ArrayRef<int64_t> values, int64_t bound) {
    for (int64_t v : values)
      if (v < bound)
        return true;
    return false;
  };
  if (below(kernel, 1)) {
    InFlightDiagnostic diag = op->emitOpError("expect all kernel values to be >= 1, got ");
    appendJoined(diag, kernel);
    return diag;
  }
  // Besides reporting the error, this protects the remainder and division in verifyDimension, so
  // it has to stay ahead of those calls.
  if (below(stride, 1)) {
    InFlightDiagnostic diag = op->emitOpError("expect all stride values to be >= 1, got ");
    appendJoined(diag, stride);
    return diag;
  }
  if (below(pad, 0)) {
    InFlightDiagnostic diag = op->emitOpError("expect all padding values to be >= 0, got ");
    appendJoined(diag, pad);
    return diag;
  }

  // Lists of another length come only from unverified producers; the checks
  // that index them are skipped.
  bool haveKernel = kernel.size() == 2;
  bool haveStride = stride.size() == 2;
  bool havePad = pad.size() == 4;
  // The kernel is ordered [y, x] and the padding [top, bottom, left, right]. Padding must stay
  // strictly below the kernel extent, so kernel 3 allows at most 2; otherwise a window at the edge
  // could lie wholly in padding. No tensor extents are needed, so this also runs for unranked
  // tensors.
  if (haveKernel && havePad) {
    if (pad[3] >= kernel[1] || pad[2] >= kernel[1])
      return op->emitOpError(
                 "expected left/right padding to be less than the width of the kernel, got ")
             << "pad_left=" << pad[2] << ", pad_right=" << pad[3] << ", kernel_x=" << kernel[1];
    if (pad[0] >= kernel[0] || pad[1] >= kernel[0])
      return op->emitOpError(
                 "expected top/bottom padding to be less than the height of the kernel, got ")
             << "pad_top=" << pad[0] << ", pad_bottom=" << pad[1] << ", kernel_y=" << kernel[0];
  }

  auto inputType = dyn_cast<RankedTensorType>(input.getType());
  auto outputType = dyn_cast<RankedTensorType>(output.getType());
  if (!inputType || !outputType || !haveKernel || !haveStride || !havePad)
    return brenvo::success();
  // The operand constraints allow rank 4 only; anything else has no extents to check.
  if (inputType.getRank() != 4 || outputType.getRank() != 4)
    return brenvo::success();

  // The tensors are laid out [N, H, W, C], so height is index 1 and pairs with the first kernel
  // and stride values. A failure here returns before width is looked at, which keeps it to one
  // error.
  if (verifyDimension(op, inputType.getDimSize(1), outputType.getDimSize(1), kernel[0], stride[0],
                      pad[0], pad[1], AxisNames{"height", "y", "top", "bottom"})
          .failed())
    return brenvo::failure();
  return verifyDimension(op, inputType.getDimSize(2), outputType.getDimSize(2), kernel[1],
                         stride[1], pad[2], pad[3], AxisNames{"width", "x", "left", "right"});
}

LogicalResult poolingInferReturnTypes(ShapeAdaptor inputShape, ArrayRef<int64_t> kernel,
                                      ArrayRef<int64_t> stride, ArrayRef<int64_t> pad,
                                      brenvo::SmallVectorImpl<ShapedTypeComponents> &results) {
  // The result has rank 4 even if the input's rank is unknown, so that case still yields four
  // dynamic extents and success.
  brenvo::SmallVector<int64_t, 4> shape(4, ShapedType::kDynamic);
  if (!inputShape || !inputShape.hasRank() || inputShape.getRank() != 4) {
    results.push_back(ShapedTypeComponents(shape));
    return brenvo::success();
  }
  // Pooling works within each image and channel, so batch and channels are copied from the input,
  // dynamic or not.
  shape[0] = inputShape.getDimSize(0);
  shape[3] = inputShape.getDimSize(3);
  // A list of the wrong length must not be indexed; height and width then keep their dynamic
  // default.
  if (kernel.size() == 2 && stride.size() == 2 && pad.size() == 4) {
    shape[1] = outputExtent(inputShape.getDimSize(1), kernel[0], stride[0], pad[0], pad[1]);
    shape[2] = outputExtent(inputShape.getDimSize(2), kernel[1], stride[1], pad[2], pad[3]);
  }
  results.push_back(ShapedTypeComponents(shape));
  return brenvo::success();
}

LogicalResult readConstWindow(Value operand, brenvo::SmallVector<int64_t, 6> &values) {
  // Clearing first means a caller's earlier values cannot be taken for this operand's.
  values.clear();
  if (!operand)
    return brenvo::failure();
  // The list is cleared again on failure because the verifiers ignore the result and rely on an
  // empty list to mean an unknown window.
  if (getConstShapeValues(operand.getDefiningOp(), values).failed()) {
    values.clear();
    return brenvo::failure();
  }
  return brenvo::success();
}

void appendUnknownWindowResult(ShapeAdaptor inputShape,
                               brenvo::SmallVectorImpl<ShapedTypeComponents> &results) {
  // This is the same component poolingInferReturnTypes gives for empty window lists: an input of
  // [1, 8, 8, 3] keeps 1 and 3 and loses both spatial extents.
  brenvo::SmallVector<int64_t, 4> shape(4, ShapedType::kDynamic);
  if (inputShape && inputShape.hasRank() && inputShape.getRank() == 4) {
    shape[0] = inputShape.getDimSize(0);
    shape[3] = inputShape.getDimSize(3);
  }
  results.push_back(ShapedTypeComponents(shape));
}

} // namespace pooling
} // namespace tosa
} // namespace ozrel
