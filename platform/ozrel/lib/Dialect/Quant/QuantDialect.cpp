/*
 * Registers the uniform quantized types, per tensor and per axis, and converts them to and from
 * text. Parsing reads the storage part, the expressed float type and an optional axis; the
 * presence of that axis decides whether one scale or a braced list follows, and which type is
 * built. Syntax and storage range are checked during parsing, and getChecked gets the collected
 * values last. Printing leaves out what the parser fills in by default, so the two sides must
 * agree on those defaults.
 */
#include "ozrel/Dialect/Quant/QuantDialect.h"

#include "ozrel/IR/Diagnostics.h"
#include "ozrel/IR/OpImplementation.h"

namespace ozrel {
namespace quant {

QuantDialect::QuantDialect(OZRELContext *context)
    : Dialect(getDialectNamespace(), context, TypeID::get<QuantDialect>()) {
  addTypes<UniformQuantizedType, UniformQuantizedPerAxisType>();
}

QuantDialect::~QuantDialect() = default;

//===--- Text ---===//
//
//   uniform-type ::= `uniform` `<` storage-spec `:` expressed-type [`:` axis] `,` scales `>`
//   storage-spec ::= (`i` | `u`) width [`<` min `:` max `>`]
//   scales       ::= scale-zp | `{` scale-zp (`,` scale-zp)* `}`   (the list when an axis is given)
//   scale-zp     ::= scale [`:` zero-point]                        (zero point 0 when absent)

namespace {

// Signedness lives only in `flags`, because `type` is the same for i8 and u8. Both bounds are
// inclusive.
struct StorageSpec {
  unsigned flags = 0;
  IntegerType type;
  int64_t min = 0;
  int64_t max = 0;
};

ParseResult parseStorageSpec(DialectAsmParser &parser, StorageSpec &spec) {
  SMLoc loc = parser.getCurrentLocation();
  StringRef keyword;
  unsigned width = 0;
  // `i8` reaches here as an integer type token, `u8` as a bare word; both are keywords.
  if (failed(parser.parseOptionalKeyword(&keyword)) || keyword.size() < 2 ||
      (keyword.front() != 'i' && keyword.front() != 'u') ||
      keyword.drop_front(1).getAsInteger(10, width))
    return parser.emitError(loc, "expected storage type of the form iN or uN");
  // The width is checked before the integer type and the default range are computed from it.
  if (width == 0 || width > QuantizedType::kMaxStorageBits)
    return parser.emitError(loc) << "illegal storage type size: " << width;
  bool isSigned = keyword.front() == 'i';
  spec.flags = isSigned ? QuantizationFlags::Signed : 0;
  spec.type = IntegerType::get(parser.getContext(), width);
  spec.min = QuantizedType::getDefaultMinimumForInteger(isSigned, width);
  spec.max = QuantizedType::getDefaultMaximumForInteger(isSigned, width);
  // The defaults are already in place, so a spec without `<` is complete here.
  if (failed(parser.parseOptionalLess()))
    return brenvo::success();
  SMLoc rangeLoc = parser.getCurrentLocation();
  if (parser.parseInteger(spec.min) || parser.parseColon() || parser.parseInteger(spec.max) ||
      parser.parseGreater())
    return brenvo::failure();
  // An explicit range may narrow the default one but not exceed it: `i8<-127:127>` passes,
  // `i8<5:3>` is out of order, and `u8<-1:255>` goes below the unsigned minimum.
  if (spec.min > spec.max ||
      spec.min < QuantizedType::getDefaultMinimumForInteger(isSigned, width) ||
      spec.max > QuantizedType::getDefaultMaximumForInteger(isSigned, width))
    return parser.emitError(rangeLoc)
           << "illegal storage min and storage max: (" << spec.min << ":" << spec.max << ")";
  return brenvo::success();
}

// A missing zero point is valid and means 0, but once the colon is read an integer must follow.
ParseResult parseScaleZeroPoint(DialectAsmParser &parser, double &scale, int64_t &zeroPoint) {
  zeroPoint = 0;
  if (parser.parseFloat(scale))
    return brenvo::failure();
  if (succeeded(parser.parseOptionalColon()) && parser.parseInteger(zeroPoint))
    return brenvo::failure();
  return brenvo::success();
}

// Returns a null type on failure, once a diagnostic has been given.
Type parseUniformType(DialectAsmParser &parser, SMLoc typeLoc) {
  StorageSpec storage;
  if (parser.parseLess() || parseStorageSpec(parser, storage) || parser.parseColon())
    return Type();
  SMLoc expressedLoc = parser.getCurrentLocation();
  Type expressedType;
  if (parser.parseType(expressedType))
    return Type();
  if (!isa<FloatType>(expressedType)) {
    parser.emitError(expressedLoc)
        << "expressed type must be a floating-point type, but got " << expressedType;
    return Type();
  }

  // The optional keeps a type without an axis apart from one whose axis is 0.
  std::optional<int32_t> axis;
  if (succeeded(parser.parseOptionalColon())) {
    int32_t value = 0;
    if (parser.parseInteger(value))
      return Type();
    axis = value;
  }
  if (parser.parseComma())
    return Type();

  // Problems found while building the type are reported at its start, since they may concern
  // several fields together.
  auto emitError = [&] { return parser.emitError(typeLoc); };
  if (!axis) {
    double scale = 0;
    int64_t zeroPoint = 0;
    if (parseScaleZeroPoint(parser, scale, zeroPoint) || parser.parseGreater())
      return Type();
    return UniformQuantizedType::getChecked(emitError, storage.flags, storage.type, expressedType,
                                            scale, zeroPoint, storage.min, storage.max);
  }

  SmallVector<double, 4> scales;
  SmallVector<int64_t, 4> zeroPoints;
  // Pushes to both lists together, so they stay equally long: `{0.1, 0.2:3}` gives scales [0.1,
  // 0.2] and zero points [0, 3].
  auto parseEntry = [&]() -> ParseResult {
    double scale = 0;
    int64_t zeroPoint = 0;
    if (parseScaleZeroPoint(parser, scale, zeroPoint))
      return brenvo::failure();
    scales.push_back(scale);
    zeroPoints.push_back(zeroPoint);
    return brenvo::success();
  };
  if (parser.parseCommaSeparatedList(AsmParser::Delimiter::Braces, parseEntry,
                                     " in the scales of a per-axis quantized type") ||
      parser.parseGreater())
    return Type();
  return UniformQuantizedPerAxisType::getChecked(emitError, storage.flags, storage.type,
                                                 expressedType, scales, zeroPoints, *axis,
                                                 storage.min, storage.max);
}

// The range is written only when the type reports bounds; without it parseStorageSpec restores the
// defaults for the width and sign.
void printStorageSpec(QuantizedType type, DialectAsmPrinter &printer) {
  printer << (type.isSigned() ? "i" : "u") << type.getStorageTypeIntegralWidth();
  if (type.hasStorageTypeBounds())
    printer << "<" << type.getStorageTypeMin() << ":" << type.getStorageTypeMax() << ">";
}

// A zero point of 0 is left out, as parseScaleZeroPoint starts from 0.
void printScaleZeroPoint(double scale, int64_t zeroPoint, DialectAsmPrinter &printer) {
  printer.printFloat(APFloat(scale));
  if (zeroPoint != 0)
    printer << ":" << zeroPoint;
}

} // namespace

Type QuantDialect::parseType(DialectAsmParser &parser) const {
  SMLoc typeLoc = parser.getCurrentLocation();
  StringRef mnemonic;
  if (parser.parseKeyword(&mnemonic))
    return Type();
  if (mnemonic == "uniform")
    return parseUniformType(parser, typeLoc);
  parser.emitError(typeLoc) << "unknown quantized type " << mnemonic;
  return Type();
}

// The two casts cover the types registered by the constructor, so a new type needs a branch here
// and a mnemonic in parseType.
void QuantDialect::printType(Type type, DialectAsmPrinter &printer) const {
  if (auto uniform = dyn_cast<UniformQuantizedType>(type)) {
    printer << "uniform<";
    printStorageSpec(uniform, printer);
    printer << ":" << uniform.getExpressedType() << ", ";
    printScaleZeroPoint(uniform.getScale(), uniform.getZeroPoint(), printer);
    printer << ">";
    return;
  }
  if (auto perAxis = dyn_cast<UniformQuantizedPerAxisType>(type)) {
    printer << "uniform<";
    printStorageSpec(perAxis, printer);
    printer << ":" << perAxis.getExpressedType() << ":" << perAxis.getQuantizedDimension() << ", {";
    ArrayRef<double> scales = perAxis.getScales();
    ArrayRef<int64_t> zeroPoints = perAxis.getZeroPoints();
    // Indexes both arrays by the scale count, so there must be one zero point per scale.
    for (size_t i = 0, e = scales.size(); i != e; ++i) {
      if (i)
        printer << ", ";
      printScaleZeroPoint(scales[i], zeroPoints[i], printer);
    }
    printer << "}>";
  }
}

} // namespace quant
} // namespace ozrel
