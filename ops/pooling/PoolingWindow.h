#ifndef TOSA_OPS_POOLING_POOLINGWINDOW_H
#define TOSA_OPS_POOLING_POOLINGWINDOW_H

// The window arithmetic the four pooling operators share: the checks of a
// kernel, stride and pad over an [N, H, W, C] tensor, and the result shape
// they give. Private to the pooling sources.

#include "brenvo/ArrayRef.h"
#include "brenvo/LogicalResult.h"
#include "brenvo/SmallVector.h"
#include "ozrel/IR/Operation.h"
#include "ozrel/IR/Value.h"
#include "ozrel/Interfaces/InferTypeOpInterface.h"

#include <cstdint>

namespace ozrel {
namespace tosa {
namespace pooling {

/// Checks the window lists (any of them may be empty, which skips the checks
/// that need it) and, where the extents are known, the output's height and
/// width. Reports one error on `op`.
brenvo::LogicalResult verifyPoolingOpImpl(Operation *op, brenvo::ArrayRef<int64_t> kernel,
                                          brenvo::ArrayRef<int64_t> stride,
                                          brenvo::ArrayRef<int64_t> pad, Value input, Value output);

/// Appends the one result component [N, OH, OW, C], without element type. An
/// extent that cannot be computed (unknown input extent, a window list of the
/// wrong length, a stride below 1) or that comes out negative is dynamic.
brenvo::LogicalResult
poolingInferReturnTypes(ShapeAdaptor inputShape, brenvo::ArrayRef<int64_t> kernel,
                        brenvo::ArrayRef<int64_t> stride, brenvo::ArrayRef<int64_t> pad,
                        brenvo::SmallVectorImpl<ShapedTypeComponents> &results);

/// The values of a window operand produced by a tosa.const_shape; fails,
/// leaving `values` empty, for any other producer.
brenvo::LogicalResult readConstWindow(Value operand, brenvo::SmallVector<int64_t, 6> &values);

/// The component of an adaptive pooling whose window is not constant:
/// [N, ?, ?, C] for a ranked input of rank 4, all dynamic otherwise.
void appendUnknownWindowResult(ShapeAdaptor inputShape,
                               brenvo::SmallVectorImpl<ShapedTypeComponents> &results);

} // namespace pooling
} // namespace tosa
} // namespace ozrel

#endif // TOSA_OPS_POOLING_POOLINGWINDOW_H
