/*
 * Forwards parsing hooks to one core parser, so that custom syntax and built-in syntax read from
 * the same token position. The base class is a template parameter, which lets the same forwarding
 * code fill in more than one parser interface. Hooks differ in how they show that an optional item
 * is absent: failure for keywords and punctuation, no value for attributes and types, success for
 * attribute dictionaries. The dialect variant adds the raw text of the symbol being parsed.
 */
#ifndef OZREL_LIB_PARSER_ASMPARSERIMPL_H
#define OZREL_LIB_PARSER_ASMPARSERIMPL_H

// The custom-syntax parser interface implemented over the core parser; shared
// by the parser given to dialect hooks and the one given to operation hooks.

#include "TextParser.h"

namespace ozrel {
namespace detail {

/// Implements every AsmParser virtual of `BaseT` with the core parser.
template <typename BaseT>
class AsmParserImpl : public BaseT {
public:
  using Delimiter = AsmParser::Delimiter;

  /// A custom parser whose object began at `nameLoc`.
  AsmParserImpl(SMLoc nameLoc, TextParser &parser) : nameLoc(nameLoc), parser(parser) {}
  ~AsmParserImpl() override = default;

  OZRELContext *getContext() const override { return parser.getContext(); }
  Builder &getBuilder() const override { return parser.getBuilder(); }
  // This is the start of the next unread token, not the end of the last one read.
  SMLoc getCurrentLocation() override { return parser.getToken().getLoc(); }
  SMLoc getNameLoc() const override { return nameLoc; }
  Location getEncodedSourceLoc(SMLoc loc) override { return parser.getEncodedSourceLocation(loc); }
  InFlightDiagnostic emitError(SMLoc loc, brenvo::StringRef message = {}) override {
    return parser.emitError(loc, message);
  }

// Each use makes a required and an optional hook: `Arrow` gives parseArrow and parseOptionalArrow.
// The optional one turns "the token was consumed" into success and leaves a different token in
// place.
#define OZREL_PUNCTUATION(NAME, KIND)                                                              \
  brenvo::ParseResult parse##NAME() override {                                                     \
    return parser.parseToken(Token::KIND);                                                         \
  }                                                                                                \
  brenvo::ParseResult parseOptional##NAME() override {                                             \
    return brenvo::success(parser.consumeIf(Token::KIND));                                         \
  }
  OZREL_PUNCTUATION(Arrow, arrow)
  OZREL_PUNCTUATION(LBrace, l_brace)
  OZREL_PUNCTUATION(RBrace, r_brace)
  OZREL_PUNCTUATION(Colon, colon)
  OZREL_PUNCTUATION(Comma, comma)
  OZREL_PUNCTUATION(Equal, equal)
  OZREL_PUNCTUATION(Less, less)
  OZREL_PUNCTUATION(Greater, greater)
  OZREL_PUNCTUATION(Question, question)
  OZREL_PUNCTUATION(Plus, plus)
  OZREL_PUNCTUATION(Minus, minus)
  OZREL_PUNCTUATION(Star, star)
  OZREL_PUNCTUATION(VerticalBar, vertical_bar)
  OZREL_PUNCTUATION(LParen, l_paren)
  OZREL_PUNCTUATION(RParen, r_paren)
  OZREL_PUNCTUATION(LSquare, l_square)
  OZREL_PUNCTUATION(RSquare, r_square)
  OZREL_PUNCTUATION(Ellipsis, ellipsis)
#undef OZREL_PUNCTUATION

  using AsmParser::parseOptionalKeyword;
  brenvo::ParseResult parseOptionalKeyword(brenvo::StringRef keyword) override {
    // Both tests must pass before the token is consumed, so after a failure the caller can try
    // another keyword at the same place.
    if (!parser.isCurrentTokenAKeyword() || parser.getToken().getSpelling() != keyword)
      return brenvo::failure();
    parser.consumeToken();
    return brenvo::success();
  }
  brenvo::ParseResult parseOptionalKeyword(brenvo::StringRef *keyword) override {
    return parser.parseOptionalKeyword(keyword);
  }
  brenvo::ParseResult
  parseOptionalKeyword(brenvo::StringRef *keyword,
                       brenvo::ArrayRef<brenvo::StringRef> allowedValues) override {
    if (!parser.isCurrentTokenAKeyword())
      return brenvo::failure();
    brenvo::StringRef spelling = parser.getToken().getSpelling();
    // The result is the spelling in the source, not the entry of the list, and it is written only
    // on a match. An unlisted keyword stays unread for the caller.
    for (brenvo::StringRef allowed : allowedValues) {
      if (allowed == spelling) {
        *keyword = spelling;
        parser.consumeToken();
        return brenvo::success();
      }
    }
    return brenvo::failure();
  }
  // A bare keyword is tried first, then a quoted string. `result` must not be null, since the
  // keyword branch writes through it.
  brenvo::ParseResult parseOptionalKeywordOrString(std::string *result) override {
    brenvo::StringRef keyword;
    if (succeeded(parser.parseOptionalKeyword(&keyword))) {
      *result = keyword.str();
      return brenvo::success();
    }
    return parseOptionalString(result);
  }
  brenvo::ParseResult parseOptionalString(std::string *string) override {
    if (parser.getToken().isNot(Token::string))
      return brenvo::failure();
    // A null `string` drops the text but the token is still consumed. The value is taken first
    // because consuming replaces the current token.
    if (string)
      *string = parser.getToken().getStringValue();
    parser.consumeToken();
    return brenvo::success();
  }

  brenvo::OptionalParseResult parseOptionalInteger(brenvo::APInt &result) override {
    return parser.parseOptionalInteger(result);
  }
  using AsmParser::parseOptionalInteger;
  brenvo::ParseResult parseFloat(double &result) override {
    return parser.parseFloat(result);
  }
  brenvo::ParseResult parseFloat(const brenvo::fltSemantics &semantics,
                                 brenvo::APFloat &result) override {
    return parser.parseFloat(semantics, result);
  }

  using AsmParser::parseAttribute;
  brenvo::ParseResult parseAttribute(Attribute &result, Type type = {}) override {
    // The core parser signals failure with a null attribute, which is turned into a ParseResult
    // here.
    result = parser.parseAttribute(type);
    return brenvo::success(static_cast<bool>(result));
  }
  brenvo::OptionalParseResult parseOptionalAttribute(Attribute &result, Type type = {}) override {
    return parser.parseOptionalAttribute(result, type);
  }
  brenvo::OptionalParseResult parseOptionalAttribute(ArrayAttr &result, Type type = {}) override {
    // The first token alone decides: anything but `[` counts as absent and is left unread. After
    // `[`, a failure is an error and no longer means absence.
    if (parser.getToken().isNot(Token::l_square))
      return std::nullopt;
    return parseTypedOptional(result, type);
  }
  brenvo::OptionalParseResult parseOptionalAttribute(StringAttr &result, Type type = {}) override {
    if (parser.getToken().isNot(Token::string))
      return std::nullopt;
    return parseTypedOptional(result, type);
  }
  brenvo::ParseResult parseOptionalAttrDict(NamedAttrList &result) override {
    // A missing dictionary is a success that leaves `result` unchanged.
    if (parser.getToken().isNot(Token::l_brace))
      return brenvo::success();
    return parser.parseAttributeDict(result);
  }
  brenvo::ParseResult parseOptionalAttrDictWithKeyword(NamedAttrList &result) override {
    // Once this keyword is consumed, the dictionary is no longer optional.
    if (!parser.getToken().isKeyword("attributes"))
      return brenvo::success();
    parser.consumeToken();
    return parser.parseAttributeDict(result);
  }
  bool replayAttrDict(const void *owner, brenvo::StringRef key, NamedAttrList &result) override {
    return parser.replayDictionary(owner, std::string_view(key.data(), key.size()), result);
  }
  // Only the start is passed on; the core parser takes the end of the last consumed token as the
  // end of the dictionary. Call this right after the closing brace is read, before another token
  // is consumed.
  void rememberAttrDict(const void *owner, brenvo::StringRef key, brenvo::SMLoc start,
                        brenvo::ArrayRef<NamedAttribute> entries) override {
    parser.rememberDictionary(owner, std::string_view(key.data(), key.size()), start.getPointer(),
                              entries);
  }
  brenvo::ParseResult parseOptionalSymbolName(StringAttr &result) override {
    return parser.parseOptionalSymbolName(result);
  }
  brenvo::ParseResult parseOptionalLocationSpecifier(std::optional<Location> &result) override {
    return parser.parseOptionalLocationSpecifier(result);
  }

  using AsmParser::parseType;
  brenvo::ParseResult parseType(Type &result) override {
    result = parser.parseType();
    return brenvo::success(static_cast<bool>(result));
  }
  brenvo::OptionalParseResult parseOptionalType(Type &result) override {
    return parser.parseOptionalType(result);
  }
  brenvo::ParseResult parseFunctionResultTypes(brenvo::SmallVectorImpl<Type> &result) override {
    return parser.parseFunctionResultTypes(result);
  }
  brenvo::ParseResult parseDimensionList(brenvo::SmallVectorImpl<int64_t> &dimensions,
                                         bool allowDynamic = true,
                                         bool withTrailingX = true) override {
    return parser.parseDimensionListRanked(dimensions, allowDynamic, withTrailingX);
  }

  using AsmParser::parseCommaSeparatedList;
  brenvo::ParseResult
  parseCommaSeparatedList(Delimiter delimiter,
                          brenvo::function_ref<brenvo::ParseResult()> parseElementFn,
                          brenvo::StringRef contextMessage = {}) override {
    return parser.parseCommaSeparatedList(delimiter, parseElementFn, contextMessage);
  }

protected:
  // Callers have already seen the token that starts the attribute, so the result has a value in
  // each case: success, or failure when parsing gives nothing or an attribute of another kind.
  template <typename AttrT>
  brenvo::OptionalParseResult parseTypedOptional(AttrT &result, Type type) {
    // Taken before parsing, so that a wrong kind is reported at the attribute's start and not
    // after it.
    SMLoc loc = getCurrentLocation();
    Attribute attr = parser.parseAttribute(type);
    if (!attr)
      return brenvo::OptionalParseResult(brenvo::ParseResult(brenvo::failure()));
    result = brenvo::dyn_cast<AttrT>(attr);
    // The cast has already overwritten `result`, so it is null on this path.
    if (!result) {
      parser.emitError(loc, "invalid kind of attribute specified");
      return brenvo::OptionalParseResult(brenvo::ParseResult(brenvo::failure()));
    }
    return brenvo::OptionalParseResult(brenvo::ParseResult(brenvo::success()));
  }

  SMLoc nameLoc;
  // Held by reference: the core parser must outlive this object, and both move through the same
  // tokens.
  TextParser &parser;
};

/// The parser handed to a dialect's parseType / parseAttribute hook.
class CustomDialectAsmParser : public AsmParserImpl<DialectAsmParser> {
public:
  /// A parser for the dialect symbol whose body (after `ns.`) starts at `bodyStart`.
  CustomDialectAsmParser(const char *bodyStart, TextParser &parser)
      : AsmParserImpl<DialectAsmParser>(brenvo::SMLoc::getFromPointer(bodyStart), parser),
        bodyStart(bodyStart) {}

  // The body is measured only when asked for: most dialects never ask, and
  // measuring scans to the closing bracket.
  brenvo::StringRef getFullSymbolSpec() const override {
    // Measured from the start of the body, not from the current token, so the answer is the same
    // however much the hook has read.
    if (!fullSpec)
      fullSpec = brenvo::StringRef(
          bodyStart, scanDialectSymbolBody(parser.getState().lex.getBuffer(), bodyStart));
    return *fullSpec;
  }

private:
  // Points into the lexer's buffer, as does the text that getFullSymbolSpec returns.
  const char *bodyStart;
  // Mutable so that a const getter can fill it. The optional tells a body not yet measured from an
  // empty one.
  mutable std::optional<brenvo::StringRef> fullSpec;
};

} // namespace detail
} // namespace ozrel

#endif // OZREL_LIB_PARSER_ASMPARSERIMPL_H
