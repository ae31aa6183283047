#include "support/EnumSyntax.h"

#include "ozrel/IR/BuiltinTypes.h"
#include "ozrel/IR/Operation.h"
#include "tosa/TosaAttributes.h"

namespace ozrel::tosa {

namespace {

// What the parser needs to know of each enumeration: its message for an
// unknown keyword, and how a keyword becomes an attribute. The key it is
// written under is the operation's, given by its table.
template <typename E>
struct EnumSyntax;

template <>
struct EnumSyntax<RoundingMode> {
  static constexpr const char *message = "invalid rounding_mode value: ";
  static Attribute get(OZRELContext *ctx, brenvo::StringRef word) {
    std::optional<RoundingMode> value = symbolizeRoundingMode(word);
    return value ? RoundingModeAttr::get(ctx, *value) : Attribute();
  }
};

template <>
struct EnumSyntax<NanPropagationMode> {
  static constexpr const char *message = "invalid nan_mode value: ";
  static Attribute get(OZRELContext *ctx, brenvo::StringRef word) {
    std::optional<NanPropagationMode> value = symbolizeNanPropagationMode(word);
    return value ? NanPropagationModeAttr::get(ctx, *value) : Attribute();
  }
};

template <>
struct EnumSyntax<BlockSize> {
  static constexpr const char *message = "invalid block_size value: ";
  static Attribute get(OZRELContext *ctx, brenvo::StringRef word) {
    std::optional<BlockSize> value = symbolizeBlockSize(word);
    return value ? BlockSizeAttr::get(ctx, *value) : Attribute();
  }
};

template <>
struct EnumSyntax<ResizeMode> {
  static constexpr const char *message = "invalid resize mode value: ";
  static Attribute get(OZRELContext *ctx, brenvo::StringRef word) {
    std::optional<ResizeMode> value = symbolizeResizeMode(word);
    return value ? ResizeModeAttr::get(ctx, *value) : Attribute();
  }
};

// The bare form of an enumeration attribute, or empty when the attribute is
// no enumeration value.
brenvo::StringRef bareForm(Attribute attr) {
  if (auto mode = dyn_cast<RoundingModeAttr>(attr))
    return stringifyRoundingMode(mode.getValue());
  if (auto mode = dyn_cast<NanPropagationModeAttr>(attr))
    return stringifyNanPropagationMode(mode.getValue());
  if (auto size = dyn_cast<BlockSizeAttr>(attr))
    return stringifyBlockSize(size.getValue());
  if (auto mode = dyn_cast<ResizeModeAttr>(attr))
    return stringifyResizeMode(mode.getValue());
  return brenvo::StringRef();
}

void printEntries(OpAsmPrinter &printer, Operation *op, brenvo::StringRef key,
                  brenvo::ArrayRef<NamedAttribute> attrs) {
  brenvo::raw_ostream &os = printer.getStream();
  os << ' ';
  printer.printOperands(op->getOperands());
  if (!attrs.empty()) {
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
brenvo::ParseResult parseWithEnumHandling(OpAsmParser &parser, OperationState &result,
                                          brenvo::StringRef enumKey) {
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

  // Keys are found among the operation's own attribute names, which are
  // interned already; only a key it does not know is interned here.
  std::optional<RegisteredOperationName> info = result.name.getRegisteredInfo();
  brenvo::ArrayRef<StringAttr> known;
  if (info)
    known = info->getAttributeNames();
  auto nameOf = [&](brenvo::StringRef key) {
    for (StringAttr name : known)
      if (name.getValue() == key)
        return name;
    return StringAttr::get(parser.getContext(), key);
  };

  // The entries go straight into the state, which holds none yet.
  NamedAttrList local;
  NamedAttrList &attrs = result.attributes.empty() ? result.attributes : local;
  brenvo::SMLoc attrLoc = parser.getCurrentLocation();
  // A model repeats the same few dictionaries: text read once before reads the same again.
  static constexpr char owner = 0;
  bool replayed = parser.replayAttrDict(&owner, enumKey, attrs);
  if (!replayed && succeeded(parser.parseOptionalLBrace()) &&
      failed(parser.parseOptionalRBrace())) {
    do {
      brenvo::StringRef key;
      if (failed(parser.parseOptionalKeyword(&key)))
        return brenvo::failure();
      if (parser.parseEqual())
        return brenvo::failure();
      brenvo::StringRef word;
      if (key == enumKey && succeeded(parser.parseOptionalKeyword(&word))) {
        Attribute value = Syntax::get(parser.getContext(), word);
        if (!value)
          return parser.emitError(parser.getCurrentLocation()) << Syntax::message << word;
        attrs.push_back(NamedAttribute(nameOf(key), value));
        continue;
      }
      Attribute value;
      if (parser.parseAttribute(value))
        return brenvo::failure();
      attrs.push_back(NamedAttribute(nameOf(key), value));
    } while (succeeded(parser.parseOptionalComma()));
    if (parser.parseRBrace())
      return brenvo::failure();
    parser.rememberAttrDict(&owner, enumKey, attrLoc, attrs.getAttrs());
  }
  // An inherent attribute of the wrong kind would be dropped when the properties take it, so it
  // is refused here, as the default syntax does.
  if (info) {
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
  if (&attrs == &local)
    result.addAttributes(local.getAttrs());
  return brenvo::success();
}

template brenvo::ParseResult parseWithEnumHandling<RoundingMode>(OpAsmParser &, OperationState &,
                                                                 brenvo::StringRef);
template brenvo::ParseResult
parseWithEnumHandling<NanPropagationMode>(OpAsmParser &, OperationState &, brenvo::StringRef);
template brenvo::ParseResult parseWithEnumHandling<BlockSize>(OpAsmParser &, OperationState &,
                                                              brenvo::StringRef);
template brenvo::ParseResult parseWithEnumHandling<ResizeMode>(OpAsmParser &, OperationState &,
                                                               brenvo::StringRef);

void printWithEnumHandling(OpAsmPrinter &printer, Operation *op, brenvo::StringRef enumKey,
                           brenvo::StringRef elided) {
  printWithEnumHandling(printer, op, enumKey, op->getAttrDictionary().getValue(), elided);
}

void printWithEnumHandling(OpAsmPrinter &printer, Operation *op, brenvo::StringRef enumKey,
                           brenvo::ArrayRef<NamedAttribute> all, brenvo::StringRef elided) {
  // Only the entry named `elided` (the enumeration holding its default, which
  // the properties take back when the text is read) is left out.
  brenvo::SmallVector<NamedAttribute, 8> attrs;
  for (const NamedAttribute &attr : all)
    if (elided.empty() || attr.getNameStr() != elided)
      attrs.push_back(attr);
  printEntries(printer, op, enumKey, attrs);
}

void printNamedAttr(OpAsmPrinter &printer, NamedAttribute attr, brenvo::StringRef enumKey) {
  printer.getStream() << attr.getName().getValue() << " = ";
  // Bare only where it reads back: under the operation's own key, for a case
  // of the enumeration.
  brenvo::StringRef bare;
  if (!enumKey.empty() && attr.getName().getValue() == enumKey)
    bare = bareForm(attr.getValue());
  if (!bare.empty())
    printer.getStream() << bare;
  else
    printer.printAttribute(attr.getValue());
}

} // namespace ozrel::tosa
