// Folds of the layout family. Most forward their input when the operation
// moves nothing; the constant folds make splats or reuse the constant's
// bytes, so even large constants fold without visiting their elements.
#include "LayoutCommon.h"

#include "tosa/TosaOps.h"

using namespace ozrel;
using namespace ozrel::tosa;
using namespace ozrel::tosa::layout;
using brenvo::SmallVector;

namespace {
/// True for a splat integer or index constant whose value is zero.
bool isSplatIntZero(Attribute attr) {
  auto dense = dyn_cast_or_null<DenseElementsAttr>(attr);
  if (!dense || !dense.isSplat())
    return false;
  Type elementType = dense.getElementType();
  if (!isa<IntegerType>(elementType) && !isa<IndexType>(elementType))
    return false;
  return dense.getSplatValue<brenvo::APInt>().isZero();
}

/// A splat of `constant`'s value with the shape of `type` (null unless the
/// type is static with the constant's element type).
DenseElementsAttr resizedSplat(DenseElementsAttr constant, Type type) {
  auto ranked = dyn_cast<RankedTensorType>(type);
  if (!ranked || !ranked.hasStaticShape() || ranked.getElementType() != constant.getElementType())
    return DenseElementsAttr();
  return constant.resizeSplat(ranked);
}
} // namespace

//===- tosa.pad ------------------------------------------------------------===//

OpFoldResult PadOp::fold(FoldAdaptor adaptor) {
  if (!adaptor.getPadding() || getInput1().getType() != getType())
    return {};
  if (isSplatIntZero(adaptor.getPadding()))
    return getInput1();
  return {};
}

//===- tosa.reshape --------------------------------------------------------===//

OpFoldResult ReshapeOp::fold(FoldAdaptor adaptor) {
  auto inputType = dyn_cast<RankedTensorType>(getInput1().getType());
  auto resultType = dyn_cast<RankedTensorType>(getType());
  if (!inputType || !resultType)
    return {};
  if (inputType == resultType && resultType.getNumDynamicDims() <= 1)
    return getInput1();

  // reshape(reshape(x)) reads x directly; the inner reshape stays for its
  // other users.
  if (auto producer = dyn_cast_or_null<ReshapeOp>(getInput1().getDefiningOp())) {
    getInput1Mutable().set(producer.getInput1());
    return getResult();
  }

  if (!isFoldableElement(inputType.getElementType()))
    return {};
  auto constant = dyn_cast_or_null<DenseElementsAttr>(adaptor.getInput1());
  if (!constant || !resultType.hasStaticShape())
    return {};
  if (constant.isSplat()) {
    if (DenseElementsAttr splat = resizedSplat(constant, resultType))
      return splat;
    return {};
  }
  // The data is shared only with this reshape, so it may take the new shape.
  if (!getInput1().hasOneUse() || !readShapeValues(getShape()))
    return {};
  if (constant.getElementType() != resultType.getElementType() ||
      constant.getNumElements() != resultType.getNumElements())
    return {};
  return constant.reshape(resultType);
}

//===- tosa.reverse --------------------------------------------------------===//

OpFoldResult ReverseOp::fold(FoldAdaptor adaptor) {
  auto inputType = dyn_cast<RankedTensorType>(getInput1().getType());
  if (!inputType)
    return {};
  bool sameType = getInput1().getType() == getType();
  auto constant = dyn_cast_or_null<DenseElementsAttr>(adaptor.getInput1());
  if (constant && constant.isSplat())
    return sameType ? OpFoldResult(getInput1()) : OpFoldResult();
  // A missing axis or one outside the rank is the verifier's to report.
  if (!getAxisAttr())
    return {};
  uint32_t axis = getAxis();
  if (axis < inputType.getRank() && inputType.getDimSize(axis) == 1 && sameType)
    return getInput1();
  return {};
}

//===- tosa.slice ----------------------------------------------------------===//

OpFoldResult SliceOp::fold(FoldAdaptor adaptor) {
  auto inputType = dyn_cast<RankedTensorType>(getInput1().getType());
  auto outputType = dyn_cast<RankedTensorType>(getType());
  if (!inputType || !outputType)
    return {};
  if (inputType == outputType && inputType.hasStaticShape())
    return getInput1();

  auto start = matchConstant(getStart());
  if (!start)
    return {};
  SmallVector<int64_t, 6> starts = readInt64s(start);
  if (brenvo::all_of(starts, [](int64_t v) { return v == 0; })) {
    auto size = matchConstant(getSize());
    if (!size)
      return {};
    SmallVector<int64_t, 6> sizes = readInt64s(size);
    bool whole = true;
    for (size_t i = 0; i < sizes.size() && whole; ++i) {
      if (static_cast<int64_t>(i) >= inputType.getRank()) {
        whole = false;
        break;
      }
      int64_t dim = inputType.getDimSize(i);
      whole = ShapedType::isDynamic(dim) ? sizes[i] == -1 : sizes[i] == -1 || sizes[i] == dim;
    }
    // The input stands for the result only with the result's very type.
    if (whole && inputType == outputType)
      return getInput1();
  }

  Attribute input = adaptor.getInput1();
  if (!input || !isFoldableElement(inputType.getElementType()) ||
      !isFoldableElement(outputType.getElementType()))
    return {};
  auto constant = dyn_cast<DenseElementsAttr>(input);
  if (!constant)
    return {};
  if (constant.isSplat()) {
    if (DenseElementsAttr splat = resizedSplat(constant, outputType))
      return splat;
    return {};
  }
  if (!inputType.hasStaticShape() || !outputType.hasStaticShape() ||
      outputType.getNumElements() != 1)
    return {};
  // One element: its row-major position from the start indices.
  if (starts.size() != static_cast<size_t>(inputType.getRank()))
    return {};
  uint64_t position = 0;
  for (int64_t i = 0; i < inputType.getRank(); ++i) {
    uint64_t index = static_cast<uint64_t>(starts[i]);
    uint64_t dim = static_cast<uint64_t>(inputType.getDimSize(i));
    if (index >= dim)
      return {};
    position = position * dim + index;
  }
  Attribute element = constant.getValues<Attribute>()[position];
  if (!element)
    return {};
  return DenseElementsAttr::get(outputType, brenvo::ArrayRef<Attribute>(element));
}

//===- tosa.tile -----------------------------------------------------------===//

OpFoldResult TileOp::fold(FoldAdaptor adaptor) {
  if (getInput1().getType() != getType())
    return {};
  auto multiples = dyn_cast_or_null<DenseElementsAttr>(adaptor.getMultiples());
  if (!multiples)
    return {};
  if (multiples.isSplat() && isa<IntegerType, IndexType>(multiples.getElementType()) &&
      multiples.getSplatValue<brenvo::APInt>().sextOrTrunc(64).getSExtValue() == 1)
    return getInput1();
  if (!isa<DenseIntElementsAttr>(multiples))
    return {};
  for (const brenvo::APInt &v : multiples.getValues<brenvo::APInt>())
    if (v.sextOrTrunc(64).getSExtValue() != 1)
      return {};
  return getInput1();
}

//===- tosa.transpose ------------------------------------------------------===//

OpFoldResult TransposeOp::fold(FoldAdaptor adaptor) {
  auto constant = dyn_cast_or_null<DenseElementsAttr>(adaptor.getInput1());
  if (constant && constant.isSplat())
    if (DenseElementsAttr splat = resizedSplat(constant, getType()))
      return splat;
  if (!getPermsAttr())
    return {};
  brenvo::ArrayRef<int32_t> perms = getPerms();
  for (size_t i = 0; i < perms.size(); ++i)
    if (perms[i] != static_cast<int32_t>(i))
      return {};
  if (getInput1().getType() == getType())
    return getInput1();
  return {};
}
