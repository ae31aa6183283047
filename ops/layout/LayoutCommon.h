#ifndef TOSA_OPS_LAYOUT_LAYOUTCOMMON_H
#define TOSA_OPS_LAYOUT_LAYOUTCOMMON_H

// Helpers shared by the layout family's hooks: shape values of constant
// producers, and extent arithmetic that gives up instead of overflowing.

#include "brenvo/SmallVector.h"
#include "ozrel/IR/BuiltinAttributes.h"
#include "ozrel/IR/BuiltinTypes.h"
#include "ozrel/IR/Value.h"
#include "ozrel/Rewrite/Matchers.h"
#include "tosa/ConversionUtils.h"
#include "tosa/TosaTypes.h"

#include <cstdint>
#include <optional>

namespace ozrel {
namespace tosa {
namespace layout {

/// The values of the tosa.const_shape producing `value`, or nothing.
inline std::optional<brenvo::SmallVector<int64_t, 6>> readShapeValues(Value value) {
  brenvo::SmallVector<int64_t, 6> values;
  if (!value || brenvo::failed(getConstShapeValues(value.getDefiningOp(), values)))
    return std::nullopt;
  return values;
}

/// The rank of a !tosa.shape<N> type, or nothing for any other type.
inline std::optional<int64_t> shapeRank(Type type) {
  if (auto shape = dyn_cast_or_null<shapeType>(type))
    return shape.getRank();
  return std::nullopt;
}

/// The dense elements a constant-like producer of `value` folds to (null
/// when there is none).
template <typename AttrT = DenseElementsAttr>
AttrT matchConstant(Value value) {
  AttrT attr;
  if (!value || !matchPattern(value, m_Constant(&attr)))
    return AttrT();
  return attr;
}

/// The elements of an integer or index dense attribute, sign-extended to 64
/// bits (the low 64 bits of wider ones); a splat gives one value per element.
inline brenvo::SmallVector<int64_t, 6> readInt64s(DenseElementsAttr attr) {
  brenvo::SmallVector<int64_t, 6> values;
  for (const brenvo::APInt &v : attr.getValues<brenvo::APInt>())
    values.push_back(v.sextOrTrunc(64).getSExtValue());
  return values;
}

/// a + b, or nothing when the sum leaves the signed 64-bit range.
inline std::optional<int64_t> checkedAdd(int64_t a, int64_t b) {
  int64_t sum;
  if (__builtin_add_overflow(a, b, &sum))
    return std::nullopt;
  return sum;
}

/// a * b, or nothing when the product leaves the signed 64-bit range.
inline std::optional<int64_t> checkedMul(int64_t a, int64_t b) {
  int64_t product;
  if (__builtin_mul_overflow(a, b, &product))
    return std::nullopt;
  return product;
}

/// The product of `values`, or nothing on overflow.
inline std::optional<int64_t> checkedProduct(brenvo::ArrayRef<int64_t> values) {
  int64_t product = 1;
  for (int64_t v : values) {
    std::optional<int64_t> next = checkedMul(product, v);
    if (!next)
      return std::nullopt;
    product = *next;
  }
  return product;
}

/// The element count of a static ranked tensor type, or nothing for any
/// other type or a count beyond 64 bits.
inline std::optional<int64_t> staticElementCount(Type type) {
  auto ranked = dyn_cast_or_null<RankedTensorType>(type);
  if (!ranked || !ranked.hasStaticShape())
    return std::nullopt;
  return checkedProduct(ranked.getShape());
}

/// True for a ranked tensor type without dynamic dimensions.
inline bool isStaticTensor(Type type) {
  auto ranked = dyn_cast_or_null<RankedTensorType>(type);
  return ranked && ranked.hasStaticShape();
}

/// True for the element types that constant folds copy.
inline bool isFoldableElement(Type type) {
  return isa<IntegerType>(type) || isa<IndexType>(type) || isa<FloatType>(type);
}

} // namespace layout
} // namespace tosa
} // namespace ozrel

#endif // TOSA_OPS_LAYOUT_LAYOUTCOMMON_H
