// The parts of the custom-syntax parser interfaces that are written in terms
// of their own virtual functions.

#include "ozrel/IR/OpImplementation.h"

#include "ozrel/IR/OperationSupport.h"

namespace ozrel {

void AsmParser::appendAttr(NamedAttrList &attrs, StringRef name, Attribute value) {
  attrs.append(name, value);
}

ParseResult AsmParser::parseKeyword(StringRef keyword, StringRef message) {
  // The location is taken before the attempt, so the error points at the place where the keyword
  // was expected.
  SMLoc loc = getCurrentLocation();
  if (succeeded(parseOptionalKeyword(keyword)))
    return success();
  InFlightDiagnostic diag = emitError(loc);
  // With keyword `to` and message `after source`, the text reads: expected 'to' after source.
  diag << "expected '" << keyword << "'";
  if (!message.empty())
    diag << " " << message;
  return failure();
}

ParseResult AsmParser::parseKeyword(StringRef *keyword) {
  SMLoc loc = getCurrentLocation();
  if (succeeded(parseOptionalKeyword(keyword)))
    return success();
  return emitError(loc, "expected valid keyword");
}

ParseResult AsmParser::parseKeywordOrString(std::string *result) {
  SMLoc loc = getCurrentLocation();
  if (succeeded(parseOptionalKeywordOrString(result)))
    return success();
  return emitError(loc, "expected valid keyword or string");
}

ParseResult AsmParser::parseString(std::string *string) {
  SMLoc loc = getCurrentLocation();
  if (succeeded(parseOptionalString(string)))
    return success();
  return emitError(loc, "expected string");
}

// The null type leaves the choice of type to the attribute's own text.
ParseResult AsmParser::parseAttribute(Attribute &result, StringRef attrName, NamedAttrList &attrs) {
  return parseAttribute(result, Type(), attrName, attrs);
}

ParseResult AsmParser::parseAttribute(Attribute &result, Type type, StringRef attrName,
                                      NamedAttrList &attrs) {
  // A ParseResult tests true on failure, so a bare call in an `if` is the error branch. The list
  // is touched only after it.
  if (parseAttribute(result, type))
    return failure();
  attrs.append(attrName, result);
  return success();
}

ParseResult AsmParser::parseSymbolName(StringAttr &result) {
  SMLoc loc = getCurrentLocation();
  if (succeeded(parseOptionalSymbolName(result)))
    return success();
  return emitError(loc, "expected valid '@'-identifier for symbol name");
}

ParseResult AsmParser::parseSymbolName(StringAttr &result, StringRef attrName,
                                       NamedAttrList &attrs) {
  if (parseSymbolName(result))
    return failure();
  attrs.append(attrName, result);
  return success();
}

ParseResult AsmParser::parseColonType(Type &result) {
  if (parseColon())
    return failure();
  return parseType(result);
}

ParseResult AsmParser::parseColonTypeList(SmallVectorImpl<Type> &result) {
  if (parseColon())
    return failure();
  return parseTypeList(result);
}

// Without a colon this succeeds and leaves the list as it was. Once the colon is taken, a type
// must follow.
ParseResult AsmParser::parseOptionalColonTypeList(SmallVectorImpl<Type> &result) {
  if (failed(parseOptionalColon()))
    return success();
  return parseTypeList(result);
}

// At least one type is needed and each comma demands another, so `i32,` is an error. Types read
// before an error stay in the list.
ParseResult AsmParser::parseTypeList(SmallVectorImpl<Type> &result) {
  do {
    Type type;
    if (parseType(type))
      return failure();
    result.push_back(type);
  } while (succeeded(parseOptionalComma()));
  return success();
}

ParseResult AsmParser::parseArrowTypeList(SmallVectorImpl<Type> &result) {
  if (parseArrow())
    return failure();
  return parseFunctionResultTypes(result);
}

// Success alone does not tell the caller whether an arrow was present.
ParseResult AsmParser::parseOptionalArrowTypeList(SmallVectorImpl<Type> &result) {
  if (failed(parseOptionalArrow()))
    return success();
  return parseFunctionResultTypes(result);
}

ParseResult OpAsmParser::parseOperand(UnresolvedOperand &result, bool allowResultNumber) {
  SMLoc loc = getCurrentLocation();
  // The optional parse has three outcomes. No value means that no operand began here, so the error
  // is raised below. A value, success or failure, is passed on as it is, and no second error is
  // added to it.
  OptionalParseResult parsed = parseOptionalOperand(result, allowResultNumber);
  if (parsed.has_value())
    return *parsed;
  return emitError(loc, "expected SSA operand");
}

ParseResult OpAsmParser::parseTrailingOperandList(SmallVectorImpl<UnresolvedOperand> &result,
                                                  Delimiter delimiter) {
  // Without the comma nothing is read and `result` stays unchanged. With it, the outcome of the
  // operand list is the outcome of this call.
  if (failed(parseOptionalComma()))
    return success();
  return parseOperandList(result, delimiter);
}

ParseResult OpAsmParser::parseAssignmentList(SmallVectorImpl<Argument> &lhs,
                                             SmallVectorImpl<UnresolvedOperand> &rhs) {
  SMLoc loc = getCurrentLocation();
  OptionalParseResult parsed = parseOptionalAssignmentList(lhs, rhs);
  // As in parseOperand, only the absent case gets its message here.
  if (parsed.has_value())
    return *parsed;
  return emitError(loc, "expected '('");
}

} // namespace ozrel
