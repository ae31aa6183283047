/*
 * Implements the dialect's two types: one without parameters, stored as eight-bit elements in
 * dense data, and one that carries a rank. Text for the ranked type goes through parse and
 * getChecked, so bad input ends in a diagnostic and a null type, and print writes the form that
 * parse reads.
 */
#include "tosa/TosaTypes.h"

#include "ozrel/IR/BuiltinAttributes.h"
#include "ozrel/IR/BuiltinTypes.h"
#include "ozrel/IR/Diagnostics.h"
#include "ozrel/IR/OpImplementation.h"
#include "ozrel/IR/Operation.h"
#include "ozrel/IR/Value.h"
#include "tosa/TosaTraits.h"

OZREL_DEFINE_EXPLICIT_TYPE_ID(ozrel::tosa::mxint8Type)
OZREL_DEFINE_EXPLICIT_TYPE_ID(ozrel::tosa::shapeType)

namespace ozrel {
namespace tosa {

//===--- mxint8Type ---===//

mxint8Type mxint8Type::get(OZRELContext *context) {
  return Base::get(context);
}

size_t mxint8Type::getDenseElementBitSize() const {
  return 8;
}

// Borrows the conversion of the signless 8-bit integer type, so the attribute is an i8 one and
// does not name mxint8Type.
Attribute mxint8Type::convertToAttribute(brenvo::ArrayRef<char> rawData) const {
  return IntegerType::get(getContext(), 8).convertToAttribute(rawData);
}

brenvo::LogicalResult
mxint8Type::convertFromAttribute(Attribute attr, brenvo::SmallVectorImpl<char> &result) const {
  IntegerType i8 = IntegerType::get(getContext(), 8);
  auto intAttr = dyn_cast<IntegerAttr>(attr);
  // The type must be exactly signless i8, matching what convertToAttribute yields; an i16 or ui8
  // attribute fails here before any bytes are appended.
  if (!intAttr || intAttr.getType() != i8)
    return brenvo::failure();
  return i8.convertFromAttribute(attr, result);
}

//===--- shapeType ---===//

shapeType shapeType::get(OZRELContext *context, int rank) {
  return Base::get(context, rank);
}

shapeType shapeType::getChecked(brenvo::function_ref<InFlightDiagnostic()> emitError,
                                OZRELContext *context, int rank) {
  return Base::getChecked(emitError, context, rank);
}

brenvo::LogicalResult shapeType::verify(brenvo::function_ref<InFlightDiagnostic()> emitError,
                                        int rank) {
  // Zero is a valid rank; -1 is the first value refused.
  if (rank < 0)
    return emitError() << "invalid rank (must be >= 0): " << static_cast<int64_t>(rank);
  return brenvo::success();
}

int shapeType::getRank() const {
  return getImpl()->rank;
}

Type shapeType::parse(AsmParser &parser) {
  // Taken before the `<` is consumed, so a well-formed but negative rank such as `<-1>` is
  // reported at the start of the parameter.
  SMLoc loc = parser.getCurrentLocation();
  if (parser.parseLess())
    return Type();
  int rank = 0;
  if (parser.parseInteger(rank)) {
    parser.emitError(parser.getCurrentLocation(),
                     "failed to parse Tosa_Shape parameter 'rank' which is to be a `int`");
    return Type();
  }
  if (parser.parseGreater())
    return Type();
  return getChecked([&] { return parser.emitError(loc); }, parser.getContext(), rank);
}

// Writes only the parameter, as in `<3>` for rank 3; the caller writes the mnemonic first.
void shapeType::print(AsmPrinter &printer) const {
  printer.getStream() << "<" << static_cast<int64_t>(getRank()) << ">";
}

//===--- Queries ---===//

bool isa_tosa_shape_type(Type type) {
  return isa<shapeType>(type);
}

unsigned getBitWidth(Type type) {
  // Answered first because getIntOrFloatBitWidth accepts only integer and float types, and
  // mxint8Type is neither.
  if (isa<mxint8Type>(type))
    return 8;
  return type.getIntOrFloatBitWidth();
}

} // namespace tosa
} // namespace ozrel
