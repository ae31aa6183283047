/*
 * Defines the arith dialect: one constant op and eight minimum and maximum ops, with text form,
 * checks and constant folding. A constant keeps its attribute as a property, and its result type
 * must equal the type that attribute carries. The shared checking and folding helpers for minimum
 * and maximum take a MinMaxKind, which selects float or integer, signed or unsigned, and how NaN
 * is treated. Folding first tries to compute two constant operands, then asks whether a constant
 * right operand leaves the left one unchanged or decides the result alone. materializeConstant
 * turns a folded attribute back into an op, under the same rules the constant's verifier applies.
 */
#include "ozrel/Dialect/Arith/ArithOps.h"

#include "brenvo/ErrorHandling.h"
#include "ozrel/IR/BuiltinAttributeInterfaces.h"
#include "ozrel/IR/OpImplementation.h"
#include "ozrel/IR/PropertiesSupport.h"

namespace ozrel {
namespace arith {

//===--- ArithDialect ---===//

ArithDialect::ArithDialect(OZRELContext *context)
    : Dialect(getDialectNamespace(), context, TypeID::get<ArithDialect>()) {
  addOperations<ConstantOp, MaximumFOp, MaxNumFOp, MaxSIOp, MaxUIOp, MinimumFOp, MinNumFOp, MinSIOp,
                MinUIOp>();
}

ArithDialect::~ArithDialect() = default;

// Tests the pair before building, so an unsupported attribute or a type mismatch gives null
// instead of an op that would fail its own verifier.
Operation *ArithDialect::materializeConstant(OpBuilder &builder, Attribute value, Type type,
                                             Location loc) {
  if (!ConstantOp::isBuildableWith(value, type))
    return nullptr;
  return builder.create<ConstantOp>(loc, type, value).getOperation();
}

//===--- ConstantOp ---===//

namespace {
using ConstantProps = ConstantOp::Properties;

// Ties the property member to its attribute name. The same name is used in getAttributeNames and
// in the list that print leaves out, so the three must stay in step.
const ozrel::detail::PropertyField<ConstantProps> kConstantFields[] = {
    ozrel::detail::attrField<ConstantProps, Attribute, &ConstantProps::value>("value",
                                                                              "any attribute"),
};

// Expects a non-null attribute; both callers test for null first.
bool isSupportedConstantKind(Attribute value) {
  return isa<IntegerAttr, FloatAttr, DenseElementsAttr>(value);
}

// A null attribute and one that carries no type both give a null Type, which callers treat as a
// failure or a mismatch.
Type getTypeOfAttr(Attribute value) {
  auto typed = dyn_cast_or_null<TypedAttr>(value);
  return typed ? typed.getType() : Type();
}
} // namespace

brenvo::ArrayRef<brenvo::StringRef> ConstantOp::getAttributeNames() {
  static const brenvo::StringRef names[] = {"value"};
  return names;
}

// Building has no failure result to return, so an attribute without a type ends the program here.
void ConstantOp::build(OpBuilder &builder, OperationState &state, Attribute value) {
  Type type = getTypeOfAttr(value);
  if (!type)
    brenvo::report_fatal_error("arith.constant needs a typed attribute");
  build(builder, state, type, value);
}

// Stores both values as given; a type that differs from the attribute's is only caught later, by
// verify.
void ConstantOp::build(OpBuilder &, OperationState &state, Type type, Attribute value) {
  state.getOrAddProperties<Properties>().value = value;
  state.addType(type);
}

// Uses the build overload that takes the result type from the attribute, so the op yields an
// index.
ConstantOp ConstantOp::createIndex(OpBuilder &builder, Location loc, int64_t value) {
  return builder.create<ConstantOp>(loc, Attribute(builder.getIndexAttr(value)));
}

// Applies the rules of verifyInvariantsImpl and verify without emitting diagnostics, so a change
// to one needs the same change in the others. The null tests come first because the later tests
// look into the attribute and type. An i32 attribute with result type i64 is refused by the type
// comparison.
bool ConstantOp::isBuildableWith(Attribute value, Type type) {
  if (!value || !type || !isSupportedConstantKind(value) || getTypeOfAttr(value) != type)
    return false;
  // Only scalar integers are held to signless or index here; float and dense attributes need no
  // more than the type match above.
  if (isa<IntegerAttr>(value))
    return type.isSignlessInteger() || type.isIndex();
  return true;
}

OpFoldResult ConstantOp::fold(brenvo::ArrayRef<Attribute>) {
  return getValue();
}

// The result type has no place of its own in the text; it is taken from the parsed attribute, so
// `5 : i32` gives an i32 result.
brenvo::ParseResult ConstantOp::parse(OpAsmParser &parser, OperationState &state) {
  if (parser.parseOptionalAttrDict(state.attributes))
    return brenvo::failure();
  // Taken before the attribute is read, so that an error about a missing type points at the
  // attribute's start.
  SMLoc loc = parser.getCurrentLocation();
  Attribute value;
  if (parser.parseAttribute(value))
    return brenvo::failure();
  Type type = getTypeOfAttr(value);
  if (!type)
    return parser.emitError(loc, "expected a constant value with a type");
  state.getOrAddProperties<Properties>().value = value;
  state.addType(type);
  return brenvo::success();
}

void ConstantOp::print(OpAsmPrinter &printer) {
  // The value follows the dictionary on its own, so leaving it in here would print it twice.
  printer.printOptionalAttrDict(getOperation()->getAttrs(), {"value"});
  printer << " ";
  Attribute value = getValue();
  Type type = getType();
  // Booleans read as `true`; other scalars always spell their type, even
  // where the attribute syntax would let it be left out.
  if (isa<IntegerAttr>(value) && type.isSignlessInteger(1)) {
    printer.printAttribute(value);
  } else if (isa<IntegerAttr, FloatAttr>(value)) {
    // The type is stripped from the attribute and written by hand, so it appears exactly once: an
    // i64 seven reads `7 : i64`.
    printer.printAttributeWithoutType(value);
    printer << " : " << type;
  } else {
    printer.printAttribute(value);
  }
}

// Checks presence and kind only; how the attribute relates to the result type is left to verify.
brenvo::LogicalResult ConstantOp::verifyInvariantsImpl() {
  Attribute value = getValue();
  if (!value)
    return emitOpError("requires attribute 'value'");
  if (!isSupportedConstantKind(value))
    return emitOpError("attribute 'value' failed to satisfy constraint: integer, float or dense "
                       "elements attribute");
  return brenvo::success();
}

// Once the comparison has passed, `type` is also the attribute's type. A scalar of type si32 with
// an si32 result gets that far and is then refused, being neither signless nor index.
brenvo::LogicalResult ConstantOp::verify() {
  Type valueType = getTypeOfAttr(getValue());
  Type type = getType();
  if (valueType != type)
    return emitOpError() << "value of type " << valueType << " does not match result type " << type;
  if (isa<IntegerAttr>(getValue()) && !type.isSignlessInteger() && !type.isIndex())
    return emitOpError() << "integer constants must be signless or index, but got " << type;
  return brenvo::success();
}

brenvo::ArrayRef<ozrel::detail::PropertyField<ConstantOp::Properties>>
ConstantOp::getPropertyFields() {
  return kConstantFields;
}

//===--- Minimum and maximum ---===//

namespace detail {

// The single type at the end serves both operands and the result, so `%a, %b : i32` makes all
// three i32. Operands can only be resolved once that type is known, and the chain stops at the
// first step that fails.
brenvo::ParseResult parseBinaryOp(OpAsmParser &parser, OperationState &state) {
  OpAsmParser::UnresolvedOperand lhs, rhs;
  Type type;
  if (parser.parseOperand(lhs) || parser.parseComma() || parser.parseOperand(rhs) ||
      parser.parseOptionalAttrDict(state.attributes) || parser.parseColonType(type) ||
      parser.resolveOperand(lhs, type, state.operands) ||
      parser.resolveOperand(rhs, type, state.operands))
    return brenvo::failure();
  state.addType(type);
  return brenvo::success();
}

// Writes the result type alone, so the text reads back as the same op only when both operands
// share that type.
void printBinaryOp(Operation *op, OpAsmPrinter &printer) {
  printer << " ";
  printer.printOperand(op->getOperand(0));
  printer << ", ";
  printer.printOperand(op->getOperand(1));
  printer.printOptionalAttrDict(op->getAttrs());
  printer << " : " << op->getResult(0).getType();
}

namespace {

// Kinds not listed here are handled as integers throughout, so a new float kind has to be added to
// this switch.
bool isFloatKind(MinMaxKind kind) {
  switch (kind) {
  case MinMaxKind::MaximumF:
  case MinMaxKind::MinimumF:
  case MinMaxKind::MaxNumF:
  case MinMaxKind::MinNumF:
    return true;
  default:
    return false;
  }
}

// A scalar of the kind's family, or a tensor or vector of one.
bool isOperandTypeOf(MinMaxKind kind, Type type) {
  Type element = getElementTypeOrSelf(type);
  // Only one level of shape is stripped, so a tensor whose elements are vectors is refused.
  if (isa<ShapedType>(element))
    return false;
  if (isFloatKind(kind))
    return isa<FloatType>(element);
  return element.isSignlessInteger() || element.isIndex();
}

// Both values must have the same width; foldConstants ensures it by requiring equal types.
// Signedness changes the answer: for the i8 patterns 0xFF and 0x01, MaxSI compares -1 with 1 and
// gives 1, while MaxUI compares 255 with 1 and gives 255. The default branch serves MinUI.
APInt computeInt(MinMaxKind kind, const APInt &a, const APInt &b) {
  switch (kind) {
  case MinMaxKind::MaxSI:
    return a.sge(b) ? a : b;
  case MinMaxKind::MinSI:
    return a.sle(b) ? a : b;
  case MinMaxKind::MaxUI:
    return a.uge(b) ? a : b;
  default:
    return a.ule(b) ? a : b;
  }
}

// MaximumF and MinimumF pass a NaN on, while the other two return the operand that is a number:
// for 1.0 and NaN, MaximumF gives NaN and MaxNumF gives 1.0. The default branch serves MinNumF.
APFloat computeFloat(MinMaxKind kind, const APFloat &a, const APFloat &b) {
  switch (kind) {
  case MinMaxKind::MaximumF:
    return brenvo::maximum(a, b);
  case MinMaxKind::MinimumF:
    return brenvo::minimum(a, b);
  case MinMaxKind::MaxNumF:
    return brenvo::maxnum(a, b);
  default:
    return brenvo::minnum(a, b);
  }
}

// Both operands constant: the value of the operation, or null.
Attribute foldConstants(MinMaxKind kind, Attribute lhs, Attribute rhs, Type resultType) {
  bool isFloat = isFloatKind(kind);
  // Scalars fold only when both carry the result type. Otherwise control falls through to the
  // dense casts, which fail for scalars and give null.
  if (!isFloat) {
    auto a = dyn_cast<IntegerAttr>(lhs);
    auto b = dyn_cast<IntegerAttr>(rhs);
    if (a && b && a.getType() == resultType && b.getType() == resultType)
      return IntegerAttr::get(resultType, computeInt(kind, a.getValue(), b.getValue()));
  } else {
    auto a = dyn_cast<FloatAttr>(lhs);
    auto b = dyn_cast<FloatAttr>(rhs);
    if (a && b && a.getType() == resultType && b.getType() == resultType)
      return FloatAttr::get(resultType, computeFloat(kind, a.getValue(), b.getValue()));
  }

  auto a = dyn_cast<DenseElementsAttr>(lhs);
  auto b = dyn_cast<DenseElementsAttr>(rhs);
  if (!a || !b || Type(a.getType()) != resultType || Type(b.getType()) != resultType)
    return Attribute();
  ShapedType type = a.getType();
  Type element = type.getElementType();
  // The elements must belong to the kind's family, because the values are read below as APFloat or
  // APInt accordingly.
  if (isFloat != isa<FloatType>(element) || (!isFloat && !element.isIntOrIndex()))
    return Attribute();
  // Two splats need one computation whatever the shape, and the result stays a splat.
  if (a.isSplat() && b.isSplat()) {
    if (isFloat)
      return DenseElementsAttr::get(
          type, computeFloat(kind, a.getSplatValue<APFloat>(), b.getSplatValue<APFloat>()));
    return DenseElementsAttr::get(
        type, computeInt(kind, a.getSplatValue<APInt>(), b.getSplatValue<APInt>()));
  }
  size_t count = static_cast<size_t>(a.getNumElements());
  if (isFloat) {
    auto aValues = a.getValues<APFloat>();
    auto bValues = b.getValues<APFloat>();
    SmallVector<APFloat, 16> values;
    values.reserve(count);
    // A splat operand is read at index 0 on each pass and the other at i: a splat of 4.0 against
    // [1.0, 9.0] under MaximumF gives [4.0, 9.0].
    for (size_t i = 0; i != count; ++i)
      values.push_back(
          computeFloat(kind, aValues[a.isSplat() ? 0 : i], bValues[b.isSplat() ? 0 : i]));
    return DenseElementsAttr::get(type, ArrayRef<APFloat>(values));
  }
  auto aValues = a.getValues<APInt>();
  auto bValues = b.getValues<APInt>();
  SmallVector<APInt, 16> values;
  values.reserve(count);
  for (size_t i = 0; i != count; ++i)
    values.push_back(computeInt(kind, aValues[a.isSplat() ? 0 : i], bValues[b.isSplat() ? 0 : i]));
  return DenseElementsAttr::get(type, ArrayRef<APInt>(values));
}

// What a constant right operand (scalar or splat) does to the result: it
// leaves the left operand as it is, or it is the result itself.
enum class ConstantEffect { None, Identity, Absorbing };

// The limits follow the width of `v`. For i8 and MaxSI, -128 leaves the left operand as it is, 127
// is the result whatever the left operand holds, and 5 allows no conclusion.
ConstantEffect classifyIntConstant(MinMaxKind kind, const APInt &v) {
  switch (kind) {
  case MinMaxKind::MaxSI:
    return v.isMinSignedValue()   ? ConstantEffect::Identity
           : v.isMaxSignedValue() ? ConstantEffect::Absorbing
                                  : ConstantEffect::None;
  case MinMaxKind::MinSI:
    return v.isMaxSignedValue()   ? ConstantEffect::Identity
           : v.isMinSignedValue() ? ConstantEffect::Absorbing
                                  : ConstantEffect::None;
  case MinMaxKind::MaxUI:
    return v.isZero()      ? ConstantEffect::Identity
           : v.isAllOnes() ? ConstantEffect::Absorbing
                           : ConstantEffect::None;
  default:
    return v.isAllOnes() ? ConstantEffect::Identity
           : v.isZero()  ? ConstantEffect::Absorbing
                         : ConstantEffect::None;
  }
}

// Only identities: which NaN an absorbing NaN would give is not worth
// pinning down, and maxnum(NaN, -inf) is -inf, so infinities are no
// identity of the NaN-ignoring forms.
ConstantEffect classifyFloatConstant(MinMaxKind kind, const APFloat &v) {
  switch (kind) {
  case MinMaxKind::MaximumF:
    // Negative infinity is below or equal to each number, and a NaN on the left is passed on by
    // maximum, so the left operand is the result in both cases.
    return v.isInfinity() && v.isNegative() ? ConstantEffect::Identity : ConstantEffect::None;
  case MinMaxKind::MinimumF:
    return v.isInfinity() && !v.isNegative() ? ConstantEffect::Identity : ConstantEffect::None;
  default:
    return v.isNaN() ? ConstantEffect::Identity : ConstantEffect::None;
  }
}

// A dense attribute that is not a splat may mix elements with different effects, so it counts as
// None.
ConstantEffect classifyConstant(MinMaxKind kind, Attribute attr) {
  if (isFloatKind(kind)) {
    if (auto scalar = dyn_cast<FloatAttr>(attr))
      return classifyFloatConstant(kind, scalar.getValue());
    auto splat = dyn_cast<DenseFPElementsAttr>(attr);
    if (splat && splat.isSplat())
      return classifyFloatConstant(kind, splat.getSplatValue<APFloat>());
    return ConstantEffect::None;
  }
  if (auto scalar = dyn_cast<IntegerAttr>(attr))
    return classifyIntConstant(kind, scalar.getValue());
  auto splat = dyn_cast<DenseIntElementsAttr>(attr);
  if (splat && splat.isSplat())
    return classifyIntConstant(kind, splat.getSplatValue<APInt>());
  return ConstantEffect::None;
}

} // namespace

// Each operand and result is checked against the kind's family on its own; their types are not
// compared with one another here.
brenvo::LogicalResult verifyMinMaxTypes(Operation *op, MinMaxKind kind) {
  brenvo::StringRef summary = isFloatKind(kind) ? "floating-point-like" : "signless-integer-like";
  for (unsigned i = 0, e = op->getNumOperands(); i != e; ++i) {
    Type type = op->getOperand(i).getType();
    if (!isOperandTypeOf(kind, type))
      return op->emitOpError() << "operand #" << i << " must be " << summary << ", but got "
                               << type;
  }
  for (unsigned i = 0, e = op->getNumResults(); i != e; ++i) {
    Type type = op->getResult(i).getType();
    if (!isOperandTypeOf(kind, type))
      return op->emitOpError() << "result #" << i << " must be " << summary << ", but got " << type;
  }
  return brenvo::success();
}

// `operands` holds the constant value of each operand, or null where it is unknown. Returning a
// Value reuses an existing one, returning an attribute stands for a new constant, and an empty
// result means no fold. For example, MaxSI of %x and the i8 constant -128 returns %x.
OpFoldResult foldMinMax(Operation *op, MinMaxKind kind, brenvo::ArrayRef<Attribute> operands) {
  Value lhs = op->getOperand(0);
  Value rhs = op->getOperand(1);
  if (lhs == rhs)
    return lhs;
  Type resultType = op->getResult(0).getType();
  // A list shorter than two is read as having no constant in the absent places.
  Attribute lhsAttr = operands.size() > 0 ? operands[0] : Attribute();
  Attribute rhsAttr = operands.size() > 1 ? operands[1] : Attribute();
  if (lhsAttr && rhsAttr)
    if (Attribute folded = foldConstants(kind, lhsAttr, rhsAttr, resultType))
      return folded;
  // The commutative fold has already moved a lone constant to the right.
  if (!rhsAttr)
    return {};
  switch (classifyConstant(kind, rhsAttr)) {
  case ConstantEffect::Identity:
    return lhs;
  case ConstantEffect::Absorbing:
    // The attribute takes the place of the result, so it must have exactly the result type.
    if (getTypeOfAttr(rhsAttr) == resultType)
      return rhsAttr;
    return {};
  case ConstantEffect::None:
    return {};
  }
  return {};
}

} // namespace detail

} // namespace arith
} // namespace ozrel
