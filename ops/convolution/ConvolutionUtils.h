#ifndef TOSA_OPS_CONVOLUTION_CONVOLUTIONUTILS_H
#define TOSA_OPS_CONVOLUTION_CONVOLUTIONUTILS_H

// What the convolution hooks share: 64-bit two's-complement arithmetic on
// attribute values (wrapping, so unverified values cannot overflow into
// undefined behaviour) and the output-size rule of one spatial axis.

#include "brenvo/LogicalResult.h"
#include "brenvo/StringRef.h"
#include "ozrel/IR/Operation.h"

#include <cstdint>

namespace ozrel {
namespace tosa {
namespace conv {
/// a + b, wrapping.
inline int64_t wrapAdd(int64_t a, int64_t b) {
  return static_cast<int64_t>(static_cast<uint64_t>(a) + static_cast<uint64_t>(b));
}
/// a - b, wrapping.
inline int64_t wrapSub(int64_t a, int64_t b) {
  return static_cast<int64_t>(static_cast<uint64_t>(a) - static_cast<uint64_t>(b));
}
/// a * b, wrapping.
inline int64_t wrapMul(int64_t a, int64_t b) {
  return static_cast<int64_t>(static_cast<uint64_t>(a) * static_cast<uint64_t>(b));
}
/// a / b truncated toward zero, or nothing where C++ division is undefined
/// (b = 0, or the most negative value by -1).
inline bool wrapDiv(int64_t a, int64_t b, int64_t &quotient, int64_t &remainder) {
  if (b == 0 || (b == -1 && a == INT64_MIN))
    return false;
  quotient = a / b;
  remainder = a % b;
  return true;
}
/// in - 1 + padBefore + padAfter - (kernel - 1) * dilation, the span a
/// strided kernel walks along one axis.
inline int64_t convSpan(int64_t in, int64_t kernel, int64_t padBefore, int64_t padAfter,
                        int64_t dilation) {
  int64_t padded = wrapAdd(wrapAdd(wrapSub(in, 1), padBefore), padAfter);
  return wrapSub(padded, wrapMul(wrapSub(kernel, 1), dilation));
}
} // namespace conv
} // namespace tosa
} // namespace ozrel

/// Checks that the span of one spatial axis divides by `stride` and that
/// span / stride + 1 matches a static `outputSize`; a dynamic input or kernel
/// size skips the check, and so does a stride below 1. The names go into the
/// two messages ("height", "y", "top", "bottom").
brenvo::LogicalResult
verifyConvOutputSize(ozrel::Operation *op, int64_t inputSize, int64_t kernelSize,
                     int64_t outputSize, int64_t padBefore, int64_t padAfter, int64_t stride,
                     int64_t dilation, brenvo::StringRef dimName, brenvo::StringRef dimAxis,
                     brenvo::StringRef padBeforeName, brenvo::StringRef padAfterName);

#endif // TOSA_OPS_CONVOLUTION_CONVOLUTIONUTILS_H
