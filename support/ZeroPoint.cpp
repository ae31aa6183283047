// Zero-point operands: reading, checking and building them.

#include "tosa/ZeroPoint.h"

#include "brenvo/APFloat.h"
#include "brenvo/APInt.h"
#include "brenvo/raw_ostream.h"
#include "ozrel/Dialect/Quant/QuantTypes.h"
#include "ozrel/IR/BuiltinAttributes.h"
#include "ozrel/IR/BuiltinTypes.h"
#include "ozrel/Rewrite/Matchers.h"
#include "tosa/ShapeUtils.h"
#include "tosa/TosaOps.h"

#include <cctype>
#include <string>

namespace ozrel {
namespace tosa {

// Fails when the value is absent, not a constant or empty, so callers can tell "unknown" from a
// number. A float constant yields 0 for zero of either sign and -1 for anything else; -1 thus also
// serves as a mere "not zero" mark.
brenvo::FailureOr<int64_t> getZeroPoint(Value zpValue, bool signExtend) {
  if (!zpValue)
    return brenvo::failure();
  Operation *def = zpValue.getDefiningOp();
  if (!def || !def->hasTrait<OpTrait::ConstantLike>())
    return brenvo::failure();
  auto elements = dyn_cast_or_null<DenseElementsAttr>(ozrel::detail::foldConstantOp(def));
  // An empty constant has no first element to read.
  if (!elements || elements.getNumElements() < 1)
    return brenvo::failure();

  Type elemType = elements.getElementType();
  if (isa<FloatType>(elemType))
    return elements.getSplatValue<brenvo::APFloat>().isZero() ? int64_t(0) : int64_t(-1);
  if (auto intType = dyn_cast<IntegerType>(elemType)) {
    // A zero-width integer has no bits to extend, so its value is settled here.
    if (intType.getWidth() == 0)
      return int64_t(0);
    brenvo::APInt value = elements.getSplatValue<brenvo::APInt>();
    // The same bits read differently by extension: an 8-bit 0x80 is -128 when sign-extended and
    // 128 when zero-extended.
    if (signExtend)
      return value.sextOrTrunc(64).getSExtValue();
    return static_cast<int64_t>(value.zextOrTrunc(64).getZExtValue());
  }
  return int64_t(-1);
}

namespace detail {

// Only a non-zero `zp` on an element type other than 8-bit integer is an error. The -1 that
// `getZeroPoint` returns for a non-zero float is therefore refused here as well.
LogicalResult verifyZeroPointImpl(Operation *op, Value zpValue, int64_t zp,
                                  brenvo::StringRef name) {
  if (getElementTypeOrSelf(zpValue).isInteger(8))
    return brenvo::success();
  if (zp == 0)
    return brenvo::success();
  std::string lower = name.str();
  // The cast to unsigned char is required: `std::tolower` is undefined for negative values other
  // than EOF, and plain char may be signed.
  for (char &c : lower)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return op->emitOpError() << lower << " zero point must be zero for non-int8 integer types";
}

// Zero passes for every element type, 8-bit integers accept any value, and unsigned 16-bit accepts
// only 32768 besides zero. Signedness comes from `isUnsigned`, not from the element type.
LogicalResult verifyRescaleZeroPointImpl(Operation *op, Value zpValue, int64_t zp,
                                         brenvo::StringRef name, bool isUnsigned) {
  // Any `name` other than exactly "Input" is reported as the output side.
  brenvo::StringRef side = name == "Input" ? "input" : "output";
  if (zp == 0)
    return brenvo::success();
  Type elemType = getElementTypeOrSelf(zpValue);
  bool isInt8 = elemType.isInteger(8);
  bool isUnsignedInt16 = isUnsigned && elemType.isInteger(16);
  if (!isInt8 && !isUnsignedInt16)
    return op->emitOpError("expect ") << side << "_zp of 0, got " << zp;
  // 8-bit types also get this far, but only the 16-bit case is restricted: 128 passes for 8 bits
  // and is an error for unsigned 16.
  if (isUnsignedInt16 && zp != 32768)
    return op->emitOpError("expect ")
           << side << "_zp of 0 or 32768 for unsigned int16 " << side << ", got " << zp;
  return brenvo::success();
}

} // namespace detail

// Builds a one-element constant of shape [1], whatever the shape of `type`, and returns its
// output. An element type that is neither float nor integer gives nullopt, and no operation is
// created.
std::optional<Value> createZeroPointTensor(OpBuilder &builder, Location loc, Type type,
                                           int64_t zp) {
  Type elemType = getElementTypeOrSelf(type);
  // The constant holds raw stored numbers, so a quantized type is replaced by its storage integer
  // before the kind is tested.
  if (auto quantType = dyn_cast_or_null<quant::QuantizedType>(elemType))
    elemType = getStorageElementTypeFromQuantized(quantType);

  bool isFloat = elemType && isa<FloatType>(elemType);
  bool isInt = elemType && isa<IntegerType>(elemType);
  if (!isFloat && !isInt) {
    brenvo::errs() << "zero point is not allowed for unsupported data types\n";
    return std::nullopt;
  }

  auto tensorType = RankedTensorType::get({1}, elemType);
  // The attribute must match the element type, so `zp` goes through double for floats: 3 becomes
  // 3.0.
  Attribute value = isFloat ? Attribute(builder.getFloatAttr(elemType, static_cast<double>(zp)))
                            : Attribute(builder.getIntegerAttr(elemType, zp));
  DenseElementsAttr dense = DenseElementsAttr::get(tensorType, brenvo::ArrayRef<Attribute>(value));
  auto constOp = ConstOp::create(builder, loc, Type(tensorType), cast<ElementsAttr>(dense));
  return constOp.getOutput();
}

} // namespace tosa
} // namespace ozrel
