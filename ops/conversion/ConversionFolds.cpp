// Folds of the conversion family. A cast to its own type is its input; a cast
// of a splat constant to a static type is the converted splat, with every
// rounding to nearest, ties to even.
#include "brenvo/APFloat.h"
#include "brenvo/APInt.h"
#include "brenvo/APSInt.h"
#include "tosa/TosaOps.h"

using namespace ozrel;
using namespace ozrel::tosa;
using brenvo::APFloat;
using brenvo::APInt;
using brenvo::APSInt;

namespace {
/// True for integer types whose values read as unsigned: unsigned ones and
/// every 1-bit type, whatever its signedness.
bool readsAsUnsigned(IntegerType type) {
  return type.isUnsigned() || type.getWidth() == 1;
}

/// `value` rounded to an integer of `width` bits. Values beyond the range
/// saturate to its bounds and NaN gives 0, so that no input is left to chance.
APInt floatToInteger(const APFloat &value, unsigned width, bool isUnsigned) {
  if (value.isNaN())
    return APInt(width, 0);
  APSInt result(APInt(width, 0), isUnsigned);
  bool isExact = false;
  APFloat::opStatus status = value.convertToInteger(result, APFloat::rmNearestTiesToEven, &isExact);
  if (status & APFloat::opInvalidOp) {
    if (value.isNegative())
      return isUnsigned ? APInt(width, 0) : APInt::getSignedMinValue(width);
    return isUnsigned ? APInt::getMaxValue(width) : APInt::getSignedMaxValue(width);
  }
  return result;
}

/// The integer `value` of type `from` in the width of `to`.
APInt integerToInteger(const APInt &value, IntegerType from, IntegerType to) {
  unsigned width = to.getWidth();
  if (width == 1)
    return APInt(1, value.isZero() ? 0 : 1);
  if (from.getWidth() > width)
    return value.trunc(width);
  if (readsAsUnsigned(from))
    return value.zext(width);
  return value.sext(width);
}

/// The splat of `input` converted from `inType` to the element type of
/// `outType`, or nothing for a pair of element types the fold does not convert.
DenseElementsAttr convertSplat(DenseElementsAttr input, Type inType, ShapedType outType) {
  Type outElement = outType.getElementType();
  auto inFloat = dyn_cast<FloatType>(inType);
  auto outFloat = dyn_cast<FloatType>(outElement);
  auto inInt = dyn_cast<IntegerType>(inType);
  auto outInt = dyn_cast<IntegerType>(outElement);

  if (inFloat && outFloat) {
    APFloat value = input.getSplatValue<APFloat>();
    bool losesInfo = false;
    (void)value.convert(outFloat.getFloatSemantics(), APFloat::rmNearestTiesToEven, &losesInfo);
    return DenseElementsAttr::get(outType, brenvo::ArrayRef<APFloat>(value));
  }
  if (inInt && outFloat) {
    APFloat value(outFloat.getFloatSemantics());
    (void)value.convertFromAPInt(input.getSplatValue<APInt>(), !readsAsUnsigned(inInt),
                                 APFloat::rmNearestTiesToEven);
    return DenseElementsAttr::get(outType, brenvo::ArrayRef<APFloat>(value));
  }
  if (inFloat && outInt) {
    APInt value =
        floatToInteger(input.getSplatValue<APFloat>(), outInt.getWidth(), outInt.isUnsigned());
    return DenseElementsAttr::get(outType, brenvo::ArrayRef<APInt>(value));
  }
  if (inInt && outInt) {
    APInt value = integerToInteger(input.getSplatValue<APInt>(), inInt, outInt);
    return DenseElementsAttr::get(outType, brenvo::ArrayRef<APInt>(value));
  }
  return {};
}
} // namespace

OpFoldResult CastOp::fold(FoldAdaptor adaptor) {
  Operation *op = getOperation();
  if (op->getNumOperands() != 1 || op->getNumResults() != 1)
    return {};
  Value input = getInput();
  Type resultType = getType();
  if (input.getType() == resultType)
    return input;

  auto constant = dyn_cast_or_null<DenseElementsAttr>(adaptor.getInput());
  if (!constant)
    return {};
  auto outType = dyn_cast<RankedTensorType>(resultType);
  if (!outType || !outType.hasStaticShape())
    return {};
  // An empty constant has no value to convert.
  if (!constant.isSplat() || constant.empty())
    return {};

  Type inElement = getElementTypeOrSelf(input.getType());
  // The constant is read as the input's element type; one of another type
  // (possible before verification) is left alone.
  if (constant.getElementType() != inElement)
    return {};
  if (DenseElementsAttr converted = convertSplat(constant, inElement, outType))
    return converted;
  return {};
}
