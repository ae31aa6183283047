#include "support/EnumSyntax.h"

#include "ozrel/IR/BuiltinTypes.h"
#include "ozrel/IR/Operation.h"
#include "tosa/TosaAttributes.h"

namespace ozrel::tosa {

namespace {

// What the parser needs to know of each enumeration: its key, its message
// for an unknown keyword, and how a keyword becomes an attribute.
template <typename E>
struct EnumSyntax;

template <>
struct EnumSyntax<RoundingMode> {
  static constexpr const char *key = "rounding_mode";
  static constexpr const char *message = "invalid rounding_mode value: ";
  static Attribute get(OZRELContext *ctx, brenvo::StringRef word) {
    std::optional<RoundingMode> value = symbolizeRoundingMode(word);
    return value ? RoundingModeAttr::get(ctx, *value) : Attribute();
  }
};

template <>
struct EnumSyntax<NanPropagationMode> {
  static constexpr const char *key = "nan_mode";
  static constexpr const char *message = "invalid nan_mode value: ";
  static Attribute get(OZRELContext *ctx, brenvo::StringRef word) {
    std::optional<NanPropagationMode> value = symbolizeNanPropagationMode(word);
    return value ? NanPropagationModeAttr::get(ctx, *value) : Attribute();
  }
};

template <>
struct EnumSyntax<BlockSize> {
  static constexpr const char *key = "block_size";
  static constexpr const char *message = "invalid block_size value: ";
  static Attribute get(OZRELContext *ctx, brenvo::StringRef word) {
    std::optional<BlockSize> value = symbolizeBlockSize(word);
    return value ? BlockSizeAttr::get(ctx, *value) : Attribute();
  }
};

template <>
struct EnumSyntax<ResizeMode> {
  static constexpr const char *key = "mode";
  static constexpr const char *message = "invalid resize mode value: ";
  static Attribute get(OZRELContext *ctx, brenvo::StringRef word) {
    std::optional<ResizeMode> value = symbolizeResizeMode(word);
    return value ? ResizeModeAttr::get(ctx, *value) : Attribute();
  }
};

// The bare form of an enumeration attribute under its own key, or empty when
// the attribute is no enumeration value of that key.
brenvo::StringRef bareForm(Attribute attr, brenvo::StringRef key) {
  if (key == EnumSyntax<RoundingMode>::key)
    if (auto mode = dyn_cast<RoundingModeAttr>(attr))
      return stringifyRoundingMode(mode.getValue());
  if (key == EnumSyntax<NanPropagationMode>::key)
    if (auto mode = dyn_cast<NanPropagationModeAttr>(attr))
      return stringifyNanPropagationMode(mode.getValue());
  if (key == EnumSyntax<BlockSize>::key)
    if (auto size = dyn_cast<BlockSizeAttr>(attr))
      return stringifyBlockSize(size.getValue());
  if (key == EnumSyntax<ResizeMode>::key)
    if (auto mode = dyn_cast<ResizeModeAttr>(attr))
      return stringifyResizeMode(mode.getValue());
  return brenvo::StringRef();
}

// The enumeration key of an operation: the one of its inherent attributes
// that holds an enumeration attribute.
brenvo::StringRef enumKeyOf(Operation *op) {
  for (brenvo::StringRef key : {EnumSyntax<RoundingMode>::key, EnumSyntax<NanPropagationMode>::key,
                                EnumSyntax<BlockSize>::key, EnumSyntax<ResizeMode>::key})
    for (StringAttr name : op->getName().getAttributeNames())
      if (name.getValue() == key)
        return key;
  return brenvo::StringRef();
}

void printEntries(OpAsmPrinter &printer, Operation *op, brenvo::ArrayRef<NamedAttribute> attrs) {
  brenvo::raw_ostream &os = printer.getStream();
  os << ' ';
  printer.printOperands(op->getOperands());
  if (!attrs.empty()) {
    brenvo::StringRef key = enumKeyOf(op);
    os << " {";
    bool first = true;
    for (const NamedAttribute &attr : attrs) {
      if (!first)
        os << ", ";
      first = false;
      printNamedAttr(printer, attr, key);
    }
    os << "}";
  }
  os << " : ";
  printer.printFunctionalType(op);
}

} // namespace

template <typename E>
brenvo::ParseResult parseWithEnumHandling(OpAsmParser &parser, OperationState &result) {
  using Syntax = EnumSyntax<E>;
  brenvo::SmallVector<OpAsmParser::UnresolvedOperand, 4> operands;
  OpAsmParser::UnresolvedOperand operand;
  if (parser.parseOperand(operand))
    return brenvo::failure();
  operands.push_back(operand);
  while (succeeded(parser.parseOptionalComma())) {
    if (parser.parseOperand(operand))
      return brenvo::failure();
    operands.push_back(operand);
  }

  NamedAttrList attrs;
  brenvo::SMLoc attrLoc = parser.getCurrentLocation();
  if (succeeded(parser.parseOptionalLBrace()) && failed(parser.parseOptionalRBrace())) {
    do {
      brenvo::StringRef key;
      if (failed(parser.parseOptionalKeyword(&key)))
        return brenvo::failure();
      if (parser.parseEqual())
        return brenvo::failure();
      brenvo::StringRef word;
      if (key == Syntax::key && succeeded(parser.parseOptionalKeyword(&word))) {
        Attribute value = Syntax::get(parser.getContext(), word);
        if (!value)
          return parser.emitError(parser.getCurrentLocation()) << Syntax::message << word;
        attrs.append(key, value);
        continue;
      }
      Attribute value;
      if (parser.parseAttribute(value, key, attrs))
        return brenvo::failure();
    } while (succeeded(parser.parseOptionalComma()));
    if (parser.parseRBrace())
      return brenvo::failure();
  }
  // An inherent attribute of the wrong kind would be dropped when the properties take it, so it
  // is refused here, as the default syntax does.
  if (std::optional<RegisteredOperationName> info = result.name.getRegisteredInfo()) {
    if (failed(info->verifyInherentAttrs(attrs, [&]() {
          InFlightDiagnostic diag = parser.emitError(attrLoc);
          diag << "'" << result.name.getStringRef() << "' op ";
          return diag;
        })))
      return brenvo::failure();
  }

  FunctionType fnType;
  if (parser.parseColonType(fnType))
    return brenvo::failure();
  if (parser.resolveOperands(operands, fnType.getInputs(), parser.getCurrentLocation(),
                             result.operands))
    return brenvo::failure();
  result.addTypes(fnType.getResults());
  result.addAttributes(attrs.getAttrs());
  return brenvo::success();
}

template brenvo::ParseResult parseWithEnumHandling<RoundingMode>(OpAsmParser &, OperationState &);
template brenvo::ParseResult parseWithEnumHandling<NanPropagationMode>(OpAsmParser &,
                                                                       OperationState &);
template brenvo::ParseResult parseWithEnumHandling<BlockSize>(OpAsmParser &, OperationState &);
template brenvo::ParseResult parseWithEnumHandling<ResizeMode>(OpAsmParser &, OperationState &);

void printWithEnumHandling(OpAsmPrinter &printer, Operation *op) {
  printEntries(printer, op, op->getAttrDictionary().getValue());
}

void printWithNanPropagationHandling(OpAsmPrinter &printer, Operation *op) {
  // Only nan_mode = PROPAGATE is left out: it is the default the properties
  // take back when the text is read, and any other entry must survive.
  brenvo::SmallVector<NamedAttribute, 8> attrs;
  for (const NamedAttribute &attr : op->getAttrDictionary().getValue()) {
    auto mode = dyn_cast<NanPropagationModeAttr>(attr.getValue());
    if (attr.getName().getValue() == EnumSyntax<NanPropagationMode>::key && mode &&
        mode.getValue() == NanPropagationMode::PROPAGATE)
      continue;
    attrs.push_back(attr);
  }
  printEntries(printer, op, attrs);
}

void printNamedAttr(OpAsmPrinter &printer, NamedAttribute attr, brenvo::StringRef enumKey) {
  printer.getStream() << attr.getName().getValue() << " = ";
  // Bare only where it reads back: under the operation's own key, for a case
  // of the enumeration.
  brenvo::StringRef bare;
  if (!enumKey.empty() && attr.getName().getValue() == enumKey)
    bare = bareForm(attr.getValue(), enumKey);
  if (!bare.empty())
    printer.getStream() << bare;
  else
    printer.printAttribute(attr.getValue());
}

} // namespace ozrel::tosa
