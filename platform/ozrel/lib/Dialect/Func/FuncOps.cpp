/*
 * Implements function definitions, declarations and the return op. Name, visibility, signature and
 * the dictionaries for arguments and results are stored as properties, while the body is one
 * region that stays empty when no body is written. Parsing fills the properties from the text
 * before it reads the body, and printing writes the parts back in the same order. The signature is
 * the reference for the rest: the attribute arrays must match its counts, the entry block must
 * match its inputs, and a return must match its results. Changing the signature updates none of
 * these.
 */
#include "ozrel/Dialect/Func/FuncOps.h"

#include "ozrel/IR/OpImplementation.h"
#include "ozrel/IR/PropertiesSupport.h"

namespace ozrel {
namespace func {

//===--- FuncDialect ---===//

FuncDialect::FuncDialect(OZRELContext *context)
    : Dialect(getDialectNamespace(), context, TypeID::get<FuncDialect>()) {
  addOperations<FuncOp, ReturnOp>();
}

FuncDialect::~FuncDialect() = default;

//===--- FuncOp ---===//

namespace {
using FuncProps = FuncOp::Properties;

// The same five names appear in getAttributeNames and in the list that print leaves out, so a new
// property has to be added in all three places.
const detail::PropertyField<FuncProps> kFuncFields[] = {
    detail::attrField<FuncProps, ArrayAttr, &FuncProps::arg_attrs>("arg_attrs", "array attribute"),
    detail::attrField<FuncProps, TypeAttr, &FuncProps::function_type>("function_type",
                                                                      "type attribute"),
    detail::attrField<FuncProps, ArrayAttr, &FuncProps::res_attrs>("res_attrs", "array attribute"),
    detail::attrField<FuncProps, StringAttr, &FuncProps::sym_name>("sym_name", "string attribute"),
    detail::attrField<FuncProps, StringAttr, &FuncProps::sym_visibility>("sym_visibility",
                                                                         "string attribute"),
};

// An array with one dictionary per entry (empty dictionaries for none), or
// null when every entry is empty.
ArrayAttr getAttrDictArray(OZRELContext *ctx, brenvo::ArrayRef<DictionaryAttr> dicts) {
  // Null and empty dictionaries both count as none: [null, {}] gives a null array, while [null,
  // {a}] gives an array of two entries.
  bool any = false;
  for (DictionaryAttr dict : dicts)
    any |= dict && !dict.empty();
  if (!any)
    return ArrayAttr();
  brenvo::SmallVector<Attribute, 8> entries;
  // Each slot must hold a dictionary, because verifyInvariantsImpl refuses anything else, and
  // entry i has to stay at argument or result i.
  for (DictionaryAttr dict : dicts)
    entries.push_back(dict ? dict : DictionaryAttr::get(ctx, {}));
  return ArrayAttr::get(ctx, entries);
}

// A null array, an index past the end and an entry of another kind all give a null dictionary, so
// callers test the result before using it.
DictionaryAttr getDictAt(ArrayAttr array, unsigned index) {
  if (!array || index >= array.size())
    return DictionaryAttr();
  return brenvo::dyn_cast<DictionaryAttr>(array[index]);
}
} // namespace

brenvo::ArrayRef<brenvo::StringRef> FuncOp::getAttributeNames() {
  static const brenvo::StringRef names[] = {"arg_attrs", "function_type", "res_attrs", "sym_name",
                                            "sym_visibility"};
  return names;
}

// Leaves the new region empty, so the function has no body until addEntryBlock or the caller adds
// a block. `argAttrs` is either empty or has one entry per input; verifyInvariantsImpl checks the
// count when an array is stored.
void FuncOp::build(OpBuilder &builder, OperationState &state, brenvo::StringRef name,
                   FunctionType type, brenvo::ArrayRef<NamedAttribute> attrs,
                   brenvo::ArrayRef<DictionaryAttr> argAttrs) {
  Properties &props = state.getOrAddProperties<Properties>();
  props.sym_name = builder.getStringAttr(name);
  props.function_type = TypeAttr::get(type);
  state.addAttributes(attrs);
  state.addRegion();
  if (!argAttrs.empty())
    props.arg_attrs = getAttrDictArray(builder.getContext(), argAttrs);
}

// The builder is used only to fill the state, and the operation is created without being inserted
// into a block. The caller has to place it or destroy it.
FuncOp FuncOp::create(Location loc, brenvo::StringRef name, FunctionType type,
                      brenvo::ArrayRef<NamedAttribute> attrs) {
  OpBuilder builder(loc.getContext());
  OperationState state(loc, getOperationName());
  build(builder, state, name, type, attrs);
  return FuncOp(Operation::create(state));
}

// Null when the property is unset or holds a type that is not a function type. getArgumentTypes
// and getResultTypes turn that into an empty range, so they can be called on an op that has not
// been verified.
FunctionType FuncOp::getFunctionType() {
  TypeAttr type = getProperties().function_type;
  return type ? brenvo::dyn_cast<FunctionType>(type.getValue()) : FunctionType();
}

// Replaces the property alone. Entry block arguments, return operands and the attribute arrays
// keep their old shape, and the caller has to bring them in line or verification fails.
void FuncOp::setFunctionType(FunctionType type) {
  getProperties().function_type = TypeAttr::get(type);
}

// An unset name reads as an empty string.
brenvo::StringRef FuncOp::getSymName() {
  StringAttr name = getProperties().sym_name;
  return name ? name.getValue() : brenvo::StringRef();
}

void FuncOp::setSymName(brenvo::StringRef name) {
  getProperties().sym_name = StringAttr::get(getContext(), name);
}

// An empty optional tells an unset visibility apart from one that was written out.
std::optional<brenvo::StringRef> FuncOp::getSymVisibility() {
  if (StringAttr visibility = getProperties().sym_visibility)
    return visibility.getValue();
  return std::nullopt;
}

DictionaryAttr FuncOp::getArgAttrDict(unsigned index) {
  return getDictAt(getProperties().arg_attrs, index);
}

DictionaryAttr FuncOp::getResultAttrDict(unsigned index) {
  return getDictAt(getProperties().res_attrs, index);
}

// Adds one block argument per signature input, in order, which is what verify compares. The region
// owns the block once it is pushed. Use this on a function without blocks: the new block goes at
// the end, so it would not be the entry if others were there.
Block *FuncOp::addEntryBlock() {
  Block *entry = new Block();
  for (Type type : getArgumentTypes())
    entry->addArgument(type, getLoc());
  getBody().push_back(entry);
  return entry;
}

TypeRange FuncOp::getArgumentTypes() {
  FunctionType type = getFunctionType();
  return type ? TypeRange(type.getInputs()) : TypeRange();
}

TypeRange FuncOp::getResultTypes() {
  FunctionType type = getFunctionType();
  return type ? TypeRange(type.getResults()) : TypeRange();
}

brenvo::ParseResult FuncOp::parse(OpAsmParser &parser, OperationState &state) {
  Builder &builder = parser.getBuilder();
  OZRELContext *ctx = builder.getContext();
  Properties &props = state.getOrAddProperties<Properties>();

  // At most one keyword is taken. With none, the property stays null and print writes no
  // visibility.
  for (brenvo::StringRef visibility : {"private", "public", "nested"}) {
    if (succeeded(parser.parseOptionalKeyword(visibility))) {
      props.sym_visibility = StringAttr::get(ctx, visibility);
      break;
    }
  }
  StringAttr name;
  if (parser.parseSymbolName(name))
    return brenvo::failure();
  props.sym_name = name;

  // Arguments: `%name: type {attrs}` when the body follows, or `type {attrs}`.
  brenvo::SmallVector<OpAsmParser::Argument, 4> arguments;
  brenvo::SmallVector<Type, 4> argTypes;
  brenvo::SmallVector<DictionaryAttr, 4> argAttrs;
  bool named = false;
  if (parser.parseLParen())
    return brenvo::failure();
  if (failed(parser.parseOptionalRParen())) {
    do {
      OpAsmParser::Argument argument;
      SMLoc argLoc = parser.getCurrentLocation();
      // The result has three states: no value means that no SSA name stands here and a bare type
      // is tried, a failed value ends parsing, and a successful one has filled `argument`.
      brenvo::OptionalParseResult hasName =
          parser.parseOptionalArgument(argument, /*allowType=*/true, /*allowAttrs=*/true);
      if (hasName.has_value()) {
        if (failed(*hasName))
          return brenvo::failure();
        // Only the first argument can switch the list to the named form, since only then is
        // argTypes empty. In `(i32, %a: i32)` one type is already stored and no name, so `named`
        // stays false and %a is refused.
        if (!arguments.empty() || argTypes.empty())
          named = true;
        if (!named)
          return parser.emitError(argLoc, "expected type instead of SSA identifier");
        arguments.push_back(argument);
        argTypes.push_back(argument.type);
        argAttrs.push_back(argument.attrs);
        // In a do-while loop this jumps to the comma test, so the list goes on only if another
        // comma follows.
        continue;
      }
      // The opposite mix, such as `(%a: i32, i32)`, ends here.
      if (named)
        return parser.emitError(argLoc, "expected SSA identifier");
      Type type;
      if (parser.parseType(type))
        return brenvo::failure();
      NamedAttrList attrs;
      if (parser.parseOptionalAttrDict(attrs))
        return brenvo::failure();
      argTypes.push_back(type);
      // A null entry is stored when there are no attributes, so that argAttrs keeps the same
      // length and positions as argTypes.
      argAttrs.push_back(attrs.empty() ? DictionaryAttr() : attrs.getDictionary(ctx));
    } while (succeeded(parser.parseOptionalComma()));
    if (parser.parseRParen())
      return brenvo::failure();
  }

  // Results: `-> T` or `-> (T {attrs}, ...)`.
  brenvo::SmallVector<Type, 4> resultTypes;
  brenvo::SmallVector<DictionaryAttr, 4> resultAttrs;
  if (succeeded(parser.parseOptionalArrow())) {
    // A parenthesis after the arrow is taken as the start of a result list, so a lone result of
    // function type has to be wrapped in parentheses of its own. `-> ()` gives no results.
    if (succeeded(parser.parseOptionalLParen())) {
      if (failed(parser.parseOptionalRParen())) {
        do {
          Type type;
          NamedAttrList attrs;
          if (parser.parseType(type) || parser.parseOptionalAttrDict(attrs))
            return brenvo::failure();
          resultTypes.push_back(type);
          resultAttrs.push_back(attrs.empty() ? DictionaryAttr() : attrs.getDictionary(ctx));
        } while (succeeded(parser.parseOptionalComma()));
        if (parser.parseRParen())
          return brenvo::failure();
      }
    } else {
      Type type;
      if (parser.parseType(type))
        return brenvo::failure();
      resultTypes.push_back(type);
      // Keeps the dictionaries parallel to the types in the unparenthesized form too.
      resultAttrs.push_back(DictionaryAttr());
    }
  }

  props.function_type = TypeAttr::get(builder.getFunctionType(argTypes, resultTypes));
  props.arg_attrs = getAttrDictArray(ctx, argAttrs);
  props.res_attrs = getAttrDictArray(ctx, resultAttrs);

  if (parser.parseOptionalAttrDictWithKeyword(state.attributes))
    return brenvo::failure();

  // The region is added before it is known whether a body follows, so a declaration also has one,
  // left empty.
  Region *body = state.addRegion();
  SMLoc bodyLoc = parser.getCurrentLocation();
  // The named arguments become the arguments of the entry block. No value means that no body was
  // written.
  brenvo::OptionalParseResult hasBody = parser.parseOptionalRegion(*body, arguments);
  if (hasBody.has_value()) {
    if (failed(*hasBody))
      return brenvo::failure();
    // An empty region is how a function without a body is stored, so a written `{}` is refused
    // instead of silently becoming a declaration.
    if (body->empty())
      return parser.emitError(bodyLoc, "expected non-empty function body");
  } else if (!arguments.empty()) {
    // Without a body the names would have nothing to refer to; a declaration lists bare types.
    return parser.emitError(bodyLoc, "expected a function body after named arguments");
  }
  return brenvo::success();
}

void FuncOp::print(OpAsmPrinter &printer) {
  printer << " ";
  if (StringAttr visibility = getSymVisibilityAttr())
    printer << visibility.getValue() << " ";
  printer.printSymbolName(getSymName());
  printer << "(";
  TypeRange argTypes = getArgumentTypes();
  for (unsigned i = 0, e = static_cast<unsigned>(argTypes.size()); i != e; ++i) {
    if (i)
      printer << ", ";
    DictionaryAttr attrs = getArgAttrDict(i);
    brenvo::ArrayRef<NamedAttribute> attrList =
        attrs ? attrs.getValue() : brenvo::ArrayRef<NamedAttribute>();
    // A declaration has no block arguments, so its types come from the signature. A definition
    // prints the entry block's arguments by name, which relies on their count matching the
    // signature, as verify demands.
    if (isDeclaration()) {
      printer << argTypes[i];
      printer.printOptionalAttrDict(attrList);
    } else {
      printer.printRegionArgument(getArgument(i), attrList);
    }
  }
  printer << ")";

  TypeRange resultTypes = getResultTypes();
  if (!resultTypes.empty()) {
    printer << " -> ";
    bool anyAttrs = false;
    for (unsigned i = 0, e = static_cast<unsigned>(resultTypes.size()); i != e; ++i)
      if (DictionaryAttr attrs = getResultAttrDict(i))
        anyAttrs |= !attrs.empty();
    // A single plain result is written bare. A lone function type needs the parentheses because
    // its own text starts with one, which parse would read as a result list: `-> ((i32) -> i32)`.
    bool parens = resultTypes.size() != 1 || anyAttrs || brenvo::isa<FunctionType>(resultTypes[0]);
    if (parens)
      printer << "(";
    for (unsigned i = 0, e = static_cast<unsigned>(resultTypes.size()); i != e; ++i) {
      if (i)
        printer << ", ";
      printer << resultTypes[i];
      if (DictionaryAttr attrs = getResultAttrDict(i))
        printer.printOptionalAttrDict(attrs.getValue());
    }
    if (parens)
      printer << ")";
  }

  // The properties named here are already part of the signature text; only the remaining
  // attributes are written after the keyword.
  printer.printOptionalAttrDictWithKeyword(
      getOperation()->getAttrs(),
      {"arg_attrs", "function_type", "res_attrs", "sym_name", "sym_visibility"});
  if (!isDeclaration()) {
    printer << " ";
    // The entry block's arguments were named in the signature, so its header is left out.
    printer.printRegion(getBody(), /*printEntryBlockArgs=*/false,
                        /*printBlockTerminators=*/true);
  }
}

// Presence and kind of function_type are tested before the signature is used, so `type` is not
// null in the checks that follow.
brenvo::LogicalResult FuncOp::verifyInvariantsImpl() {
  Properties &props = getProperties();
  if (!props.function_type)
    return emitOpError("requires attribute 'function_type'");
  if (!props.sym_name)
    return emitOpError("requires attribute 'sym_name'");
  if (!brenvo::isa<FunctionType>(props.function_type.getValue()))
    return emitOpError(
        "attribute 'function_type' failed to satisfy constraint: type attribute of function type");
  FunctionType type = getFunctionType();
  // A null array means no dictionaries and passes; any other must have one entry per input or
  // result, so an array of one is refused for a function of two arguments. The explicit
  // LogicalResult conversions give the lambda a single return type.
  auto checkDicts = [&](ArrayAttr array, size_t expected, brenvo::StringRef what) {
    if (!array)
      return brenvo::success();
    if (array.size() != expected)
      return brenvo::LogicalResult(emitOpError()
                                   << "expects " << what << " attribute array to have "
                                   << static_cast<uint64_t>(expected) << " elements, but got "
                                   << static_cast<uint64_t>(array.size()));
    for (Attribute entry : array.getValue())
      if (!brenvo::isa<DictionaryAttr>(entry))
        return brenvo::LogicalResult(emitOpError() << "expects " << what
                                                   << " attribute array to hold dictionaries");
    return brenvo::success();
  };
  if (failed(checkDicts(props.arg_attrs, type.getInputs().size(), "argument")) ||
      failed(checkDicts(props.res_attrs, type.getResults().size(), "result")))
    return brenvo::failure();
  return brenvo::success();
}

// Only a function with a body has an entry block to compare. The counts are compared before the
// types, so index i is valid on both sides of the loop.
brenvo::LogicalResult FuncOp::verify() {
  if (isDeclaration())
    return brenvo::success();
  TypeRange argTypes = getArgumentTypes();
  Block &entry = front();
  if (entry.getNumArguments() != argTypes.size())
    return emitOpError() << "entry block must have " << static_cast<uint64_t>(argTypes.size())
                         << " arguments to match function signature";
  for (unsigned i = 0, e = entry.getNumArguments(); i != e; ++i) {
    Type argType = entry.getArgument(i).getType();
    if (argType != argTypes[i])
      return emitOpError() << "type of entry block argument #" << i << "(" << argType
                           << ") must match the type of the corresponding argument in "
                              "function signature("
                           << argTypes[i] << ")";
  }
  return brenvo::success();
}

brenvo::ArrayRef<detail::PropertyField<FuncOp::Properties>> FuncOp::getPropertyFields() {
  return kFuncFields;
}

//===--- ReturnOp ---===//

void ReturnOp::build(OpBuilder &, OperationState &state, ValueRange operands) {
  state.addOperands(operands);
}

// The type list is expected only when there are operands: `%a, %b : i32, f32` needs it, and a bare
// return must not have a colon. The location is kept so that an operand list that does not fit its
// types is reported where the operands start.
brenvo::ParseResult ReturnOp::parse(OpAsmParser &parser, OperationState &state) {
  brenvo::SmallVector<OpAsmParser::UnresolvedOperand, 4> operands;
  brenvo::SmallVector<Type, 4> types;
  if (parser.parseOptionalAttrDict(state.attributes))
    return brenvo::failure();
  SMLoc loc = parser.getCurrentLocation();
  if (parser.parseOperandList(operands))
    return brenvo::failure();
  if (!operands.empty() && parser.parseColonTypeList(types))
    return brenvo::failure();
  return parser.resolveOperands(operands, types, loc, state.operands);
}

void ReturnOp::print(OpAsmPrinter &printer) {
  printer.printOptionalAttrDict(getOperation()->getAttrs());
  // Stops before the colon, since parse accepts no type list when there are no operands.
  if (getOperation()->getNumOperands() == 0)
    return;
  printer << " ";
  printer.printOperands(getOperation()->getOperands());
  printer << " : ";
  TypeRange types = getOperation()->getOperandTypes();
  for (size_t i = 0, e = types.size(); i != e; ++i) {
    if (i)
      printer << ", ";
    printer << types[i];
  }
}

// Compares the operands with the results of the direct parent, which is read as the function.
// Counts come first so that results[i] stays in range. For results i32, f32 and operands f32, i32
// the count passes and operand 0 is reported.
brenvo::LogicalResult ReturnOp::verify() {
  auto function = FuncOp(getOperation()->getParentOp());
  TypeRange results = function.getResultTypes();
  unsigned numOperands = getOperation()->getNumOperands();
  if (numOperands != results.size())
    return emitOpError() << "has " << numOperands << " operands, but enclosing function (@"
                         << function.getSymName() << ") returns "
                         << static_cast<uint64_t>(results.size());
  for (unsigned i = 0; i != numOperands; ++i) {
    Type type = getOperation()->getOperand(i).getType();
    if (type != results[i])
      return emitOpError() << "type of return operand " << i << " (" << type
                           << ") doesn't match function result type (" << results[i]
                           << ") in function @" << function.getSymName();
  }
  return brenvo::success();
}

} // namespace func
} // namespace ozrel
