// tosa.resize: the output height and width that the scale, offset and border
// shape values give, checked against the result and inferred, and the fold of
// a resize that changes nothing.
//
// The size arithmetic is checked: a numerator that overflows, or a
// denominator that is not positive, gives no size, so inference fails quietly
// and the verifier skips the comparison that would need it.
#include "tosa/ConversionUtils.h"
#include "tosa/TosaOps.h"

#include <optional>

using namespace ozrel;
using namespace ozrel::tosa;
using brenvo::LogicalResult;
using brenvo::SmallVectorImpl;

namespace {
/// The values of a resize's shape operands.
struct ResizeParams {
  brenvo::SmallVector<int64_t, 6> scale;  // y_n, y_d, x_n, x_d
  brenvo::SmallVector<int64_t, 6> offset; // y, x
  brenvo::SmallVector<int64_t, 6> border; // y, x
};

/// The shape values of `scale`, `offset` and `border` when each comes from a
/// tosa.const_shape holding at least the 4, 2 and 2 values the axes read.
std::optional<ResizeParams> constantParams(Value scale, Value offset, Value border) {
  ResizeParams params;
  if (getConstShapeValues(scale.getDefiningOp(), params.scale).failed() ||
      getConstShapeValues(offset.getDefiningOp(), params.offset).failed() ||
      getConstShapeValues(border.getDefiningOp(), params.border).failed())
    return std::nullopt;
  if (params.scale.size() < 4 || params.offset.size() < 2 || params.border.size() < 2)
    return std::nullopt;
  return params;
}

/// The factors of one spatial axis (0 height, 1 width).
struct Axis {
  int64_t numerator, denominator, offset, border;
};

Axis axisOf(const ResizeParams &params, int axis) {
  return {params.scale[size_t(2 * axis)], params.scale[size_t(2 * axis + 1)],
          params.offset[size_t(axis)], params.border[size_t(axis)]};
}

/// (in - 1) * numerator - offset + border, or nothing when it overflows.
std::optional<int64_t> scaledExtent(int64_t in, const Axis &axis) {
  int64_t value = 0;
  if (__builtin_mul_overflow(in - 1, axis.numerator, &value) ||
      __builtin_sub_overflow(value, axis.offset, &value) ||
      __builtin_add_overflow(value, axis.border, &value))
    return std::nullopt;
  return value;
}

/// scaled / denominator + 1, or nothing for a denominator that is not
/// positive or a sum that overflows.
std::optional<int64_t> outputExtent(int64_t scaled, int64_t denominator) {
  int64_t value = 0;
  if (denominator <= 0 || __builtin_add_overflow(scaled / denominator, int64_t(1), &value))
    return std::nullopt;
  return value;
}

/// The NHWC sizes of `type` when it is a ranked tensor of rank 4.
std::optional<brenvo::ArrayRef<int64_t>> nhwcSizes(Type type) {
  auto ranked = dyn_cast_or_null<RankedTensorType>(type);
  if (!ranked || ranked.getRank() != 4)
    return std::nullopt;
  return ranked.getShape();
}
} // namespace

LogicalResult ResizeOp::inferReturnTypeComponents(OZRELContext *, std::optional<Location> location,
                                                  Adaptor adaptor,
                                                  SmallVectorImpl<ShapedTypeComponents> &inferred) {
  std::optional<brenvo::ArrayRef<int64_t>> input = nhwcSizes(adaptor.getInput().getType());
  if (!input)
    return brenvo::failure();
  int64_t ih = (*input)[1], iw = (*input)[2];
  if (ShapedType::isDynamic(ih) || ShapedType::isDynamic(iw))
    return brenvo::failure();
  std::optional<ResizeParams> params =
      constantParams(adaptor.getScale(), adaptor.getOffset(), adaptor.getBorder());
  if (!params)
    return brenvo::failure();

  Axis height = axisOf(*params, 0), width = axisOf(*params, 1);
  std::optional<int64_t> scaledH = scaledExtent(ih, height);
  std::optional<int64_t> scaledW = scaledExtent(iw, width);
  if (!scaledH || !scaledW)
    return brenvo::failure();
  std::optional<int64_t> oh = outputExtent(*scaledH, height.denominator);
  std::optional<int64_t> ow = outputExtent(*scaledW, width.denominator);
  if (!oh || !ow)
    return brenvo::failure();
  if (*oh < 0 || *ow < 0) {
    if (location)
      ozrel::emitError(*location,
                       "calculated output height and width must be non-negative, got height = ")
          << *oh << ", width = " << *ow;
    return brenvo::failure();
  }
  int64_t shape[4] = {(*input)[0], *oh, *ow, (*input)[3]};
  inferred.push_back(ShapedTypeComponents(brenvo::ArrayRef<int64_t>(shape)));
  return brenvo::success();
}

namespace {
/// The leading texts of an axis's two messages.
struct AxisMessages {
  const char *notDivisible;
  const char *mismatch;
};
constexpr AxisMessages kAxisMessages[2] = {
    {"expected (input_height - 1) * scale_y_n - offset_y + border_y "
     "to be wholly divisible by scale_y_d, got ((",
     "calculated output height did not match expected: calculated="},
    {"expected (input_width - 1) * scale_x_n - offset_x + border_x "
     "to be wholly divisible by scale_x_d, got ((",
     "calculated output width did not match expected: calculated="}};
} // namespace

LogicalResult ResizeOp::verify() {
  std::optional<ResizeParams> params = constantParams(getScale(), getOffset(), getBorder());
  if (!params)
    return brenvo::success();
  for (int64_t value : params->scale) {
    if (value > 0)
      continue;
    InFlightDiagnostic diag = emitOpError("expect all scale values to be > 0, got ");
    for (size_t i = 0; i < params->scale.size(); ++i)
      diag << (i ? ", " : "") << params->scale[i];
    return diag;
  }

  std::optional<brenvo::ArrayRef<int64_t>> input = nhwcSizes(getInput().getType());
  std::optional<brenvo::ArrayRef<int64_t>> output = nhwcSizes(getOutput().getType());
  if (!input || !output)
    return brenvo::success();

  for (int axisIndex = 0; axisIndex < 2; ++axisIndex) {
    int64_t in = (*input)[size_t(axisIndex + 1)];
    int64_t out = (*output)[size_t(axisIndex + 1)];
    if (ShapedType::isDynamic(in) || in == 1)
      continue;
    Axis axis = axisOf(*params, axisIndex);
    std::optional<int64_t> scaled = scaledExtent(in, axis);
    if (!scaled)
      continue;
    if (*scaled % axis.denominator != 0)
      return emitOpError(kAxisMessages[axisIndex].notDivisible)
             << in << " - 1) * " << axis.numerator << " - " << axis.offset << " + " << axis.border
             << ") / " << axis.denominator;
    std::optional<int64_t> calculated = outputExtent(*scaled, axis.denominator);
    if (calculated && !ShapedType::isDynamic(out) && out != *calculated)
      return emitOpError(kAxisMessages[axisIndex].mismatch) << *calculated << ", expected=" << out;
  }
  return brenvo::success();
}

OpFoldResult ResizeOp::fold(FoldAdaptor adaptor) {
  auto scale = dyn_cast_or_null<DenseElementsAttr>(adaptor.getScale());
  auto offset = dyn_cast_or_null<DenseElementsAttr>(adaptor.getOffset());
  auto border = dyn_cast_or_null<DenseElementsAttr>(adaptor.getBorder());
  if (!scale || !offset || !border)
    return {};
  brenvo::SmallVector<int64_t, 6> scaleValues = convertFromIntAttr(scale, 4);
  brenvo::SmallVector<int64_t, 6> offsetValues = convertFromIntAttr(offset, 2);
  brenvo::SmallVector<int64_t, 6> borderValues = convertFromIntAttr(border, 2);
  if (scaleValues.size() != 4 || offsetValues.size() != 2 || borderValues.size() != 2)
    return {};
  bool identity = scaleValues[0] == scaleValues[1] && scaleValues[2] == scaleValues[3] &&
                  offsetValues[0] == 0 && offsetValues[1] == 0 && borderValues[0] == 0 &&
                  borderValues[1] == 0;
  if (!identity || getInput().getType() != getType())
    return {};
  return getInput();
}
