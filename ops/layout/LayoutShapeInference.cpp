// Result-shape inference of the layout family, and the result-shape
// reification of transpose. Inference also runs on operations that have not
// been verified, so it reads only the extents and values that are there;
// sums and products that leave 64 bits give dynamic extents.
#include "LayoutCommon.h"

#include "ozrel/Dialect/Tensor/TensorOps.h"
#include "tosa/ShapeUtils.h"
#include "tosa/TosaOps.h"

using namespace ozrel;
using namespace ozrel::tosa;
using namespace ozrel::tosa::layout;
using brenvo::LogicalResult;
using brenvo::SmallVector;
using brenvo::SmallVectorImpl;

namespace {
// Shape operands can also spell an unknown extent as -1, which is a different value, so code that
// reads them has to handle both.
constexpr int64_t kDynamic = ShapedType::kDynamic;

/// Appends the component of a shape value that is not known: the shape
/// operand's rank, every extent dynamic. Fails for an operand that is not a
/// shape value.
LogicalResult appendUnknownShape(Value shape, Type elementType,
                                 SmallVectorImpl<ShapedTypeComponents> &inferred) {
  // The rank is part of the operand's type, so it is available even when the values are not
  // constant.
  std::optional<int64_t> rank = shapeRank(shape.getType());
  if (!rank || *rank < 0)
    return brenvo::failure();
  inferred.push_back(ShapedTypeComponents(
      SmallVector<int64_t, 6>(static_cast<size_t>(*rank), kDynamic), elementType));
  return brenvo::success();
}

/// A shape value as an extent: -1 and the dynamic marker are unknown, and so
/// is any other negative value (which the verifiers reject).
int64_t asExtent(int64_t value) {
  // Zero is kept as a real extent.
  return value < 0 ? kDynamic : value;
}
} // namespace

//===- tosa.concat ---------------------------------------------------------===//

LogicalResult ConcatOp::inferReturnTypeComponents(OZRELContext *, std::optional<Location> location,
                                                  Adaptor adaptor,
                                                  SmallVectorImpl<ShapedTypeComponents> &inferred) {
  // Runs in two passes. The first merges the extents off the axis, the second adds up those on it.
  // With axis 1, inputs ?x3x5 and 2x4x? merge to 2x?x5, and the sum 3 + 4 makes that 2x7x5.
  IntegerAttr axisAttr = adaptor.getAxisAttr();
  if (!axisAttr)
    return brenvo::failure();
  const int32_t axis = static_cast<int32_t>(axisAttr.getValue().sextOrTrunc(64).getSExtValue());

  ValueRange inputs = adaptor.getInput1();
  SmallVector<int64_t, 6> outShape;
  bool anyRanked = false;
  for (Value input : inputs) {
    auto ranked = dyn_cast<RankedTensorType>(input.getType());
    if (!ranked)
      continue;
    // The first ranked input fixes the rank, with every extent still unknown. Unranked inputs are
    // skipped in this pass and add no information about the other axes.
    if (!anyRanked) {
      outShape.assign(static_cast<size_t>(ranked.getRank()), kDynamic);
      anyRanked = true;
    }
    // Ranks that differ are the verifier's to report.
    if (ranked.getRank() != static_cast<int64_t>(outShape.size()))
      return brenvo::failure();
    for (int64_t i = 0; i < ranked.getRank(); ++i) {
      int64_t extent = ranked.getDimSize(i);
      // Extents on the axis may differ between inputs, so they are left to the sum. An axis
      // outside the rank equals no index here and is rejected further down.
      if (i == axis || ShapedType::isDynamic(extent))
        continue;
      // The first static extent found settles the dimension, and later static ones must agree with
      // it.
      if (ShapedType::isDynamic(outShape[i]))
        outShape[i] = extent;
      else if (outShape[i] != extent) {
        // The location is optional. Without one the inference still fails, but no diagnostic is
        // emitted.
        if (location)
          ::ozrel::emitError(
              *location, "Cannot concat tensors with different sizes on the non-axis dimension ")
              << i;
        return brenvo::failure();
      }
    }
  }
  // Has to come before inputs[0] is read for the element type.
  if (inputs.empty())
    return brenvo::failure();

  Type elementType = getElementTypeOrSelf(inputs[0].getType());
  // With no ranked input there is nothing to say about the shape, so the result is described by
  // its element type alone.
  if (!anyRanked) {
    inferred.push_back(ShapedTypeComponents(elementType));
    return brenvo::success();
  }
  // The range can be checked only now that the rank is known, and it has to be checked before the
  // axis indexes any shape.
  if (axis < 0 || axis >= static_cast<int32_t>(outShape.size()))
    return brenvo::failure();

  int64_t sum = 0;
  for (Value input : inputs) {
    auto ranked = dyn_cast<RankedTensorType>(input.getType());
    std::optional<int64_t> next;
    // An unranked input, a dynamic extent and an overflowing sum all leave next empty. Any one of
    // them makes the total unknown, so the loop stops there.
    if (ranked && !ranked.isDynamicDim(axis))
      next = checkedAdd(sum, ranked.getDimSize(axis));
    if (!next) {
      sum = kDynamic;
      break;
    }
    sum = *next;
  }
  outShape[axis] = sum;
  inferred.push_back(ShapedTypeComponents(outShape, elementType));
  return brenvo::success();
}

//===- tosa.pad ------------------------------------------------------------===//

LogicalResult PadOp::inferReturnTypeComponents(OZRELContext *, std::optional<Location>,
                                               Adaptor adaptor,
                                               SmallVectorImpl<ShapedTypeComponents> &inferred) {
  auto ranked = dyn_cast<RankedTensorType>(adaptor.getInput1().getType());
  // Padding has two amounts per dimension, so the result's rank is half the length of the padding
  // operand: a shape of 6 values means rank 3.
  if (!ranked) {
    std::optional<int64_t> rank = shapeRank(adaptor.getPadding().getType());
    if (!rank || *rank < 0)
      return brenvo::failure();
    inferred.push_back(
        ShapedTypeComponents(SmallVector<int64_t, 6>(static_cast<size_t>(*rank / 2), kDynamic)));
    return brenvo::success();
  }
  // Without constant padding this is the final answer, as padding changes extents but not the
  // rank.
  SmallVector<int64_t, 6> outShape(static_cast<size_t>(ranked.getRank()), kDynamic);
  if (std::optional<SmallVector<int64_t, 6>> padding = readShapeValues(adaptor.getPadding())) {
    for (int64_t i = 0; i < ranked.getRank(); ++i) {
      // Amounts that are missing count as unknown.
      if (static_cast<size_t>(2 * i + 1) >= padding->size())
        break;
      int64_t extent = ranked.getDimSize(i);
      int64_t before = (*padding)[2 * i], after = (*padding)[2 * i + 1];
      // Negative amounts count as unknown. Only this dimension stays dynamic; the others are still
      // computed.
      if (ShapedType::isDynamic(extent) || before < 0 || after < 0)
        continue;
      // Extent 5 with 1 before and 2 after gives 8. Each addition is checked, and an overflow in
      // either leaves the extent dynamic.
      std::optional<int64_t> padded = checkedAdd(extent, before);
      if (padded)
        padded = checkedAdd(*padded, after);
      outShape[i] = padded.value_or(kDynamic);
    }
  }
  inferred.push_back(ShapedTypeComponents(outShape));
  return brenvo::success();
}

//===- tosa.reshape --------------------------------------------------------===//

LogicalResult
ReshapeOp::inferReturnTypeComponents(OZRELContext *, std::optional<Location>, Adaptor adaptor,
                                     SmallVectorImpl<ShapedTypeComponents> &inferred) {
  // Takes the known entries of the target shape as they are, then uses the input's element count,
  // if it is static, to fill in the unknown ones. A 2x3x4 input with target [4, -1] has 24
  // elements, so the second extent is 24 / 4 = 6.
  Type inputType = adaptor.getInput1().getType();
  Type elementType = getElementTypeOrSelf(inputType);
  std::optional<SmallVector<int64_t, 6>> values = readShapeValues(adaptor.getShape());
  if (!values)
    return appendUnknownShape(adaptor.getShape(), elementType, inferred);

  SmallVector<int64_t, 6> outShape;
  for (int64_t v : *values)
    outShape.push_back(asExtent(v));
  if (std::optional<int64_t> elements = staticElementCount(inputType)) {
    // The entries left to inference share what the known ones leave over; a
    // product of zero or beyond 64 bits leaves them unknown.
    int64_t known = 1;
    // Turns false on an overflow or on a negative entry that is neither -1 nor the dynamic marker.
    // The unknown entries then stay dynamic.
    bool usable = true;
    for (int64_t v : *values) {
      if (v == -1 || ShapedType::isDynamic(v))
        continue;
      std::optional<int64_t> next = v < 0 ? std::nullopt : checkedMul(known, v);
      if (!next) {
        usable = false;
        break;
      }
      known = *next;
    }
    // A zero among the known entries makes the product zero, which would divide by zero below and
    // would not determine the remaining extent anyway.
    if (usable && known != 0)
      for (size_t i = 0; i < values->size(); ++i)
        if ((*values)[i] == -1 || ShapedType::isDynamic((*values)[i]))
          outShape[i] = *elements / known;
  }
  inferred.push_back(ShapedTypeComponents(outShape, elementType));
  return brenvo::success();
}

//===- tosa.reshape_block_scaled -------------------------------------------===//

LogicalResult
ReshapeBlockScaledOp::inferReturnTypeComponents(OZRELContext *, std::optional<Location>,
                                                Adaptor adaptor,
                                                SmallVectorImpl<ShapedTypeComponents> &inferred) {
  // Appends one component for the data and, with two inputs, a second one for the scale. The order
  // of the components follows the order of the inputs.
  ValueRange inputs = adaptor.getInput();
  if (inputs.empty())
    return brenvo::success();
  const size_t n = inputs.size();
  Type dataElement = getElementTypeOrSelf(inputs[0].getType());
  std::optional<SmallVector<int64_t, 6>> values = readShapeValues(adaptor.getShape());
  // The scale gets the same rank as the data, so the shape operand's type is enough to describe
  // both when its values are not known.
  if (!values) {
    if (brenvo::succeeded(appendUnknownShape(adaptor.getShape(), dataElement, inferred)) && n == 2)
      (void)appendUnknownShape(adaptor.getShape(), getElementTypeOrSelf(inputs[1].getType()),
                               inferred);
    return brenvo::success();
  }

  SmallVector<int64_t, 6> dataShape;
  for (int64_t v : *values)
    dataShape.push_back(asExtent(v));
  inferred.push_back(ShapedTypeComponents(dataShape, dataElement));
  if (n == 2) {
    // The scale holds one entry per block of the data's last dimension.
    SmallVector<int64_t, 6> scaleShape(dataShape);
    BlockSizeAttr blockSize = adaptor.getBlockSizeAttr();
    // A missing block size becomes zero, which the test below turns into a dynamic extent instead
    // of a division by zero.
    const int64_t bs = blockSize ? static_cast<int64_t>(blockSize.getValue()) : 0;
    // Only the last dimension differs from the data's. With a block size of 32, a last extent of
    // 64 gives 2 scale entries. A shape of rank 0 has no last dimension, and an unknown one stays
    // unknown.
    if (!scaleShape.empty() && !ShapedType::isDynamic(scaleShape.back()))
      scaleShape.back() = bs > 0 ? scaleShape.back() / bs : kDynamic;
    inferred.push_back(ShapedTypeComponents(scaleShape, getElementTypeOrSelf(inputs[1].getType())));
  }
  return brenvo::success();
}

//===- tosa.slice ----------------------------------------------------------===//

LogicalResult SliceOp::inferReturnTypeComponents(OZRELContext *, std::optional<Location>,
                                                 Adaptor adaptor,
                                                 SmallVectorImpl<ShapedTypeComponents> &inferred) {
  // The size operand sets the result's rank. Each extent starts out dynamic and is made static
  // only when the window in that dimension is known to lie within the input.
  Type inputType = adaptor.getInput1().getType();
  Type elementType = getElementTypeOrSelf(inputType);
  std::optional<SmallVector<int64_t, 6>> starts = readShapeValues(adaptor.getStart());
  std::optional<SmallVector<int64_t, 6>> sizes;
  // The sizes are not read when the starts are unknown, so one test on the sizes covers both
  // operands.
  if (starts)
    sizes = readShapeValues(adaptor.getSize());
  if (!sizes)
    return appendUnknownShape(adaptor.getSize(), elementType, inferred);

  SmallVector<int64_t, 6> outShape(sizes->size(), kDynamic);
  if (auto ranked = dyn_cast<RankedTensorType>(inputType)) {
    for (size_t i = 0; i < sizes->size(); ++i) {
      if (static_cast<int64_t>(i) >= ranked.getRank() || i >= starts->size())
        continue;
      int64_t z = (*sizes)[i], s = (*starts)[i], d = ranked.getDimSize(i);
      // These values do not describe a usable window. The dynamic marker is below -1 and is caught
      // here too.
      if (z == 0 || z < -1 || s < 0)
        continue;
      // This test must come before the comparison of start and extent: the marker is negative, so
      // any valid start would seem to lie past the end. A positive size is taken at its word,
      // while -1 stays dynamic because the end is unknown.
      if (ShapedType::isDynamic(d)) {
        if (z > 0)
          outShape[i] = z;
        continue;
      }
      if (s >= d)
        continue;
      // A size of -1 runs to the end of the dimension: extent 10 with start 4 gives 6.
      if (z == -1) {
        outShape[i] = d - s;
        continue;
      }
      // With extent 10 and start 4, size 6 ends at 10 and is accepted. Size 7 ends at 11, so the
      // extent stays dynamic.
      std::optional<int64_t> end = checkedAdd(s, z);
      if (end && *end <= d)
        outShape[i] = z;
    }
  } else {
    // An unranked input gives nothing to check the window against, so the sizes are used alone and
    // the starts are ignored.
    for (size_t i = 0; i < sizes->size(); ++i)
      outShape[i] = asExtent((*sizes)[i]);
  }
  inferred.push_back(ShapedTypeComponents(outShape));
  return brenvo::success();
}

//===- tosa.tile -----------------------------------------------------------===//

LogicalResult TileOp::inferReturnTypeComponents(OZRELContext *, std::optional<Location>,
                                                Adaptor adaptor,
                                                SmallVectorImpl<ShapedTypeComponents> &inferred) {
  Type inputType = adaptor.getInput1().getType();
  Type elementType = getElementTypeOrSelf(inputType);
  std::optional<SmallVector<int64_t, 6>> multiples = readShapeValues(adaptor.getMultiples());
  if (!multiples)
    return appendUnknownShape(adaptor.getMultiples(), elementType, inferred);
  auto ranked = dyn_cast<RankedTensorType>(inputType);
  // There is one multiple per dimension, so their count gives the rank even when the input has
  // none.
  if (!ranked) {
    inferred.push_back(
        ShapedTypeComponents(SmallVector<int64_t, 6>(multiples->size(), kDynamic), elementType));
    return brenvo::success();
  }
  // Lets the loop below index the multiples by the input's dimensions.
  if (ranked.getRank() != static_cast<int64_t>(multiples->size()))
    return brenvo::failure();
  SmallVector<int64_t, 6> outShape;
  for (int64_t i = 0; i < ranked.getRank(); ++i) {
    int64_t extent = ranked.getDimSize(i), multiple = (*multiples)[i];
    std::optional<int64_t> product;
    // Both factors must be known, since the dynamic marker and -1 would otherwise be multiplied
    // like ordinary numbers. Extent 3 with multiple 2 gives 6, and a multiple of 0 gives 0.
    if (!ShapedType::isDynamic(extent) && multiple >= 0)
      product = checkedMul(extent, multiple);
    outShape.push_back(product.value_or(kDynamic));
  }
  inferred.push_back(ShapedTypeComponents(outShape, elementType));
  return brenvo::success();
}

//===- tosa.transpose ------------------------------------------------------===//

LogicalResult
TransposeOp::inferReturnTypeComponents(OZRELContext *, std::optional<Location>, Adaptor adaptor,
                                       SmallVectorImpl<ShapedTypeComponents> &inferred) {
  auto ranked = dyn_cast<RankedTensorType>(adaptor.getInput1().getType());
  // The permutation is not consulted for an unranked input; an empty component leaves the result's
  // shape open.
  if (!ranked) {
    inferred.push_back(ShapedTypeComponents());
    return brenvo::success();
  }
  DenseI32ArrayAttr permsAttr = adaptor.getPermsAttr();
  if (!permsAttr)
    return brenvo::failure();
  brenvo::ArrayRef<int32_t> perms = permsAttr.asArrayRef();
  const int64_t rank = ranked.getRank();
  if (static_cast<int64_t>(perms.size()) != rank)
    return brenvo::failure();
  // Handled apart because the shortcut below reads shape[0], which a shape of rank 0 does not
  // have.
  if (rank == 0) {
    inferred.push_back(ShapedTypeComponents(SmallVector<int64_t, 6>()));
    return brenvo::success();
  }
  brenvo::ArrayRef<int64_t> shape = ranked.getShape();
  // If all extents are equal, every order of them is the same shape, so the entries of the
  // permutation are not read. This also covers a shape whose extents are all dynamic.
  if (brenvo::all_of(shape, [&](int64_t extent) { return extent == shape[0]; })) {
    inferred.push_back(ShapedTypeComponents(SmallVector<int64_t, 6>(shape.size(), shape[0])));
    return brenvo::success();
  }
  SmallVector<int64_t, 6> outShape;
  for (int32_t entry : perms) {
    if (entry < 0 || entry >= rank)
      return brenvo::failure();
    // Result dimension i takes the input extent that entry i names: 2x3x4 with perms [2, 0, 1]
    // becomes 4x2x3. Dynamic extents move along with the rest.
    outShape.push_back(shape[entry]);
  }
  inferred.push_back(ShapedTypeComponents(outShape));
  return brenvo::success();
}

// Gives one size per result dimension, as an index attribute where the extent is static and as a
// tensor.dim value where it is not.
LogicalResult TransposeOp::reifyResultShapes(OpBuilder &builder,
                                             ReifiedRankedShapedTypeDims &reified) {
  // An unranked input has no sizes to give.
  auto ranked = dyn_cast<RankedTensorType>(getInput1().getType());
  if (!ranked)
    return brenvo::failure();
  if (!getPermsAttr())
    return brenvo::failure();
  brenvo::ArrayRef<int32_t> perms = getPerms();
  const int64_t rank = ranked.getRank();
  SmallVector<OpFoldResult> sizes(static_cast<size_t>(rank), OpFoldResult());
  for (size_t k = 0; k < perms.size(); ++k) {
    int32_t source = perms[k];
    // Tests k as well as the entry, because a permutation longer than the rank would write past
    // the end of sizes.
    if (static_cast<int64_t>(k) >= rank || source < 0 || source >= rank)
      return brenvo::failure();
    int64_t extent = ranked.getDimSize(source);
    // The size is queried on the input at the source dimension, not on the transpose's own result,
    // so the shape can be computed without the transpose.
    if (ShapedType::isDynamic(extent))
      sizes[k] = tensor::DimOp::create(builder, getLoc(), getInput1(), int64_t(source)).getResult();
    else
      sizes[k] = builder.getIndexAttr(extent);
  }
  // The operation has one result, so one list of sizes is added.
  reified.push_back(sizes);
  return brenvo::success();
}
