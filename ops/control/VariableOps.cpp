// tosa.variable: its builder from a tensor type, its tensor type, and the
// textual forms of the variable, variable_read and variable_write operators.
#include "ops/control/ControlSupport.h"
#include "ozrel/IR/Builders.h"
#include "ozrel/IR/BuiltinAttributeInterfaces.h"
#include "ozrel/IR/OperationSupport.h"
#include "tosa/ConversionUtils.h"
#include "tosa/TosaOps.h"
#include "tosa/VariableType.h"

using namespace ozrel;
using namespace ozrel::tosa;
using brenvo::ParseResult;

namespace {
/// The stored extents, -1 for a dynamic one, in order.
brenvo::SmallVector<int64_t, 6> storedExtents(DenseElementsAttr varShape) {
  // The element count doubles as the number of extents to read: a stored list of 2, -1, 3 has
  // three elements and describes a rank-3 shape.
  return convertFromIntAttr(varShape, static_cast<int>(varShape.getNumElements()));
}

/// The tensor type of stored extents and an element type.
RankedTensorType variableTensorType(DenseElementsAttr varShape, TypeAttr type) {
  brenvo::SmallVector<int64_t, 6> extents = storedExtents(varShape);
  // The stored form marks a dynamic extent with -1, while the type system uses kDynamic. A stored
  // 2, -1 with element type f32 thus becomes tensor<2x?xf32>.
  for (int64_t &extent : extents)
    if (extent == -1)
      extent = ShapedType::kDynamic;
  return RankedTensorType::get(extents, type.getValue());
}

/// var_shape in its stored form: a rank-1 index tensor of the extents, -1
/// for a dynamic one.
DenseIntElementsAttr varShapeOf(OZRELContext *ctx, brenvo::ArrayRef<int64_t> shape) {
  brenvo::SmallVector<int64_t, 6> extents = convertFromOzrelShape(shape);
  // The attribute's own shape is the length of the list, not the variable's shape: a variable of
  // shape 2x? gets a tensor<2xindex> holding 2 and -1, and a rank-0 variable gets a
  // tensor<0xindex>.
  auto type = RankedTensorType::get({static_cast<int64_t>(extents.size())}, IndexType::get(ctx));
  return cast<DenseIntElementsAttr>(
      DenseElementsAttr::get(type, brenvo::ArrayRef<int64_t>(extents)));
}

/// True when `initialValue` is typed and its type gives back the declared
/// extents and element type, so the `= VALUE` form alone restores them.
bool initialValueGivesType(Attribute initialValue, DenseElementsAttr varShape, TypeAttr type) {
  // The value must not be null here, as this dyn_cast does not accept null; the printer tests for
  // that before calling.
  auto typed = dyn_cast<TypedAttr>(initialValue);
  if (!typed)
    return false;
  auto shaped = dyn_cast<ShapedType>(typed.getType());
  // The rank is tested before getShape is used below, since an unranked type has no extents.
  if (!shaped || !shaped.hasRank() || shaped.getElementType() != type.getValue())
    return false;
  // Both sides are compared in stored form, with -1 for dynamic. A 2x3 value under a stored 2, 3
  // matches; under a stored -1, 3 it does not, and the declared type has to be written out.
  return convertFromOzrelShape(shaped.getShape()) == storedExtents(varShape);
}

/// Reads a shaped type's extents and element type into var_shape and type.
ParseResult getShapeAndElementType(OpAsmParser &parser, Type parsedType,
                                   DenseElementsAttr &varShape, TypeAttr &type) {
  // The outputs are assigned only after both checks pass, so a failed call leaves varShape and
  // type as they were.
  auto shaped = dyn_cast<ShapedType>(parsedType);
  if (!shaped)
    return parser.emitError(parser.getCurrentLocation(), "expected shaped type");
  if (!shaped.hasRank())
    return parser.emitError(parser.getCurrentLocation(), "expected ranked type");
  type = TypeAttr::get(shaped.getElementType());
  varShape = varShapeOf(parser.getContext(), shaped.getShape());
  return brenvo::success();
}

/// Checks the inherent attributes written in a parsed dictionary, reporting
/// at `loc` behind the operation's prefix.
ParseResult verifyParsedInherentAttrs(OpAsmParser &parser, OperationState &result,
                                      brenvo::SMLoc loc) {
  std::optional<RegisteredOperationName> info = result.name.getRegisteredInfo();
  // An operation name without registration information has no inherent attributes to check, so
  // parsing goes on.
  if (!info)
    return brenvo::success();
  // The callback starts a diagnostic only when the check asks for one. The check covers what the
  // dictionary held, since the values read from the custom syntax are stored as properties later.
  return info->verifyInherentAttrs(result.attributes, [&]() {
    InFlightDiagnostic diag = parser.emitError(loc);
    diag << "'" << result.name.getStringRef() << "' op ";
    return diag;
  });
}

/// Writes ` @name {attrs}`, the dictionary without the inherent names.
void printNameAndAttrs(OpAsmPrinter &p, Operation *op, brenvo::StringRef name,
                       brenvo::ArrayRef<brenvo::StringRef> inherent) {
  p << " ";
  p.printSymbolName(name);
  // The inherent names are held back because the custom syntax writes those values itself;
  // repeating them would state them twice.
  p.printOptionalAttrDict(op->getAttrs(), inherent);
}

/// Reads `@name {attrs}`: the symbol into `name`, the dictionary into the
/// state, with its inherent entries checked.
ParseResult parseNameAndAttrs(OpAsmParser &parser, OperationState &result, StringAttr &name) {
  if (parser.parseSymbolName(name))
    return brenvo::failure();
  // Taken ahead of the dictionary, so an error about one of its entries points at its start.
  brenvo::SMLoc loc = parser.getCurrentLocation();
  if (parser.parseOptionalAttrDict(result.attributes))
    return brenvo::failure();
  return verifyParsedInherentAttrs(parser, result, loc);
}
} // namespace

// Returns a null type when the shape or element type is missing, so callers have to test the
// result.
RankedTensorType ozrel::tosa::getVariableType(VariableOp variableOp) {
  DenseIntElementsAttr varShape = variableOp.getVarShapeAttr();
  TypeAttr type = variableOp.getTypeAttr();
  // An unverified variable may lack either; there is no type to rebuild.
  if (!varShape || !type)
    return RankedTensorType();
  return variableTensorType(varShape, type);
}

//===- tosa.variable -------------------------------------------------------===//

void VariableOp::build(OpBuilder &builder, OperationState &result, brenvo::StringRef name,
                       Type variableType, Attribute initialValue) {
  StringAttr nameAttr = builder.getStringAttr(name);
  // A null type is accepted by this cast and reported like any type that is not shaped.
  auto shaped = dyn_cast_or_null<ShapedType>(variableType);
  if (!shaped) {
    ozrel::emitError(result.location, "variable type must be a shaped type");
    // A builder cannot return failure, so it reports and leaves. Both type checks come before the
    // first addAttribute, and the state therefore gets either no attributes from here or the full
    // set.
    return;
  }
  if (!shaped.hasRank()) {
    ozrel::emitError(result.location, "variable type must be a ranked type");
    return;
  }
  OZRELContext *ctx = builder.getContext();
  result.addAttribute("sym_name", nameAttr);
  // The shape goes in as the rank-1 index list that storedExtents reads back, and the element type
  // separately below. getVariableType joins the two again.
  result.addAttribute("var_shape", varShapeOf(ctx, shaped.getShape()));
  result.addAttribute("type", TypeAttr::get(shaped.getElementType()));
  // An absent value is left out and not stored as null; getInitialValue then gives nullopt.
  if (initialValue)
    result.addAttribute("initial_value", initialValue);
}

namespace {
/// The initial value when one is set.
std::optional<Attribute> presentValue(Attribute value) {
  if (value)
    return value;
  return std::nullopt;
}
} // namespace

DenseIntElementsAttr VariableOp::getVarShape() {
  return getVarShapeAttr();
}

std::optional<Attribute> VariableOp::getInitialValue() {
  return presentValue(getInitialValueAttr());
}

// The adaptor answers from its properties alone, with no operation needed, and follows the same
// present-or-nullopt rule as VariableOp below.
DenseIntElementsAttr ozrel::tosa::detail::VariableOpGenericAdaptorBase::getVarShape() {
  return properties.var_shape;
}

std::optional<Attribute> ozrel::tosa::detail::VariableOpGenericAdaptorBase::getInitialValue() {
  return presentValue(properties.initial_value);
}

ParseResult ozrel::tosa::parseVariableOpTypeOrInitialValue(OpAsmParser &parser,
                                                           DenseElementsAttr &varShape,
                                                           TypeAttr &type,
                                                           Attribute &initialValue) {
  // A leading equals sign selects the short form, where the type comes from the value: `=
  // dense<1.0> : tensor<2xf32>` gives extent 2 and element type f32.
  if (succeeded(parser.parseOptionalEqual())) {
    Attribute attr;
    if (parser.parseAttribute(attr))
      return parser.emitError(parser.getCurrentLocation(), "expected attribute");
    // The short form has no other source for the shape and element type, so an attribute without a
    // type is rejected.
    auto typed = dyn_cast<TypedAttr>(attr);
    if (!typed)
      return parser.emitError(parser.getCurrentLocation(), "expected Typed attr");
    initialValue = attr;
    return getShapeAndElementType(parser, typed.getType(), varShape, type);
  }
  Type parsedType;
  if (parser.parseColonType(parsedType))
    return parser.emitError(parser.getCurrentLocation(), "expected type after colon");
  // ParseResult converts to true on failure. The helper has already reported the reason, so no
  // second message is added.
  if (getShapeAndElementType(parser, parsedType, varShape, type))
    return brenvo::failure();
  // The explicit form: a declared type, then any initial value.
  if (succeeded(parser.parseOptionalEqual())) {
    // The declared type stands on its own here, so the value need not be typed, and it is stored
    // without being compared with that type.
    Attribute attr;
    if (parser.parseAttribute(attr))
      return parser.emitError(parser.getCurrentLocation(), "expected attribute");
    initialValue = attr;
  }
  return brenvo::success();
}

void ozrel::tosa::printVariableOpTypeOrInitialValue(OpAsmPrinter &printer, Operation *op,
                                                    DenseElementsAttr varShape, TypeAttr type,
                                                    Attribute initialValue) {
  (void)op;
  // The null test guards the call, which casts the value. The short form is chosen only when
  // reading it back gives the same shape and element type.
  if (initialValue && initialValueGivesType(initialValue, varShape, type)) {
    printer << "= " << initialValue;
    return;
  }
  // For a variable declared tensor<2x?xf32> with a tensor<2x3xf32> value, this keeps the dynamic
  // extent, which the value alone would turn into 3.
  printer << ": " << Type(variableTensorType(varShape, type));
  if (initialValue)
    printer << " = " << initialValue;
}

ParseResult VariableOp::parse(OpAsmParser &parser, OperationState &result) {
  StringAttr name;
  // The text runs in a fixed order: symbol, optional dictionary, then type or value. Properties
  // are filled only after all of it has parsed.
  if (parseNameAndAttrs(parser, result, name))
    return brenvo::failure();
  DenseElementsAttr varShape;
  TypeAttr type;
  Attribute initialValue;
  if (parseVariableOpTypeOrInitialValue(parser, varShape, type, initialValue))
    return brenvo::failure();
  Properties &prop = result.getOrAddProperties<Properties>();
  prop.sym_name = name;
  // The cast holds because varShapeOf built this attribute as integer elements; after a successful
  // parse it is set on either form.
  prop.var_shape = cast<DenseIntElementsAttr>(varShape);
  prop.type = type;
  if (initialValue)
    prop.initial_value = initialValue;
  return brenvo::success();
}

bool VariableOp::canPrintCustomForm() {
  // The custom form rebuilds var_shape from a tensor type: only a rank-1
  // index list of extents >= -1 under a tensor element type comes back as it was.
  DenseIntElementsAttr varShape = getVarShapeAttr();
  TypeAttr type = getTypeAttr();
  // All three attributes are needed, because print reads the symbol and rebuilds a tensor type
  // from the other two. The element type test comes last, once type is known not to be null.
  if (!getSymNameAttr() || !varShape || !type || !TensorType::isValidElementType(type.getValue()))
    return false;
  if (!varShape.getElementType().isIndex() || varShape.getType().getRank() != 1)
    return false;
  // Reading the extents relies on the checks above, which established an index list of rank 1.
  for (int64_t extent : storedExtents(varShape))
    if (extent < -1)
      return false;
  return true;
}

// Expects canPrintCustomForm to have held. The four names kept out of the dictionary are the ones
// this syntax writes itself.
void VariableOp::print(OpAsmPrinter &p) {
  printNameAndAttrs(p, getOperation(), getSymName(),
                    {"sym_name", "var_shape", "type", "initial_value"});
  p << " ";
  printVariableOpTypeOrInitialValue(p, getOperation(), getVarShapeAttr(), getTypeAttr(),
                                    getInitialValueAttr());
}

//===- tosa.variable_read --------------------------------------------------===//

ParseResult VariableReadOp::parse(OpAsmParser &parser, OperationState &result) {
  StringAttr name;
  if (parseNameAndAttrs(parser, result, name))
    return brenvo::failure();
  // Parsing into a TensorType makes any other kind of type a parse error.
  TensorType type;
  if (parser.parseColonType(type))
    return brenvo::failure();
  result.getOrAddProperties<Properties>().name = name;
  // The result type is taken from the text; the variable of that name is not looked up here.
  result.addTypes(Type(type));
  return brenvo::success();
}

// The text has room for one type, and print reads result 0 without checking, so exactly one result
// is required.
bool VariableReadOp::canPrintCustomForm() {
  return getNameAttr() && getOperation()->getNumResults() == 1;
}

void VariableReadOp::print(OpAsmPrinter &p) {
  printNameAndAttrs(p, getOperation(), getName(), {"name"});
  p << " : " << getOperation()->getResult(0).getType();
}

//===- tosa.variable_write -------------------------------------------------===//

ParseResult VariableWriteOp::parse(OpAsmParser &parser, OperationState &result) {
  StringAttr name;
  if (parseNameAndAttrs(parser, result, name))
    return brenvo::failure();
  if (parser.parseComma())
    return brenvo::failure();
  OpAsmParser::UnresolvedOperand input;
  // Kept for resolveOperands at the end, so that a type conflict is reported at the operand and
  // not behind its type.
  brenvo::SMLoc inputLoc = parser.getCurrentLocation();
  if (parser.parseOperand(input))
    return brenvo::failure();
  TensorType type;
  if (parser.parseColonType(type))
    return brenvo::failure();
  result.getOrAddProperties<Properties>().name = name;
  // resolveOperands works on lists and pairs them by position, so the single operand and its type
  // are each wrapped in a list of one.
  brenvo::SmallVector<OpAsmParser::UnresolvedOperand, 1> inputs{input};
  brenvo::SmallVector<Type, 1> types{Type(type)};
  return parser.resolveOperands(inputs, types, inputLoc, result.operands);
}

// Exactly one operand is required: with none, print would read past the end, and a second would be
// lost from the text.
bool VariableWriteOp::canPrintCustomForm() {
  return getNameAttr() && getOperation()->getNumOperands() == 1;
}

// The dictionary is written before the comma, in the order parse reads it, giving text such as
// `@v, %x : tensor<2xf32>` when no other attributes are set.
void VariableWriteOp::print(OpAsmPrinter &p) {
  printNameAndAttrs(p, getOperation(), getName(), {"name"});
  p << ", ";
  p.printOperand(getOperation()->getOperand(0));
  p << " : " << getOperation()->getOperand(0).getType();
}
