/*
 * Reads types from the token stream by recursive descent, with one token of lookahead kept in the
 * shared parser state. parseType counts the nesting level, then sends `(` to the function-type
 * path and other tokens to the keyword and dialect path; each path first tries a cache of
 * spellings already read. Shaped types need care because the lexer glues the `x` between
 * dimensions to what follows, so the dimension code restarts the lexer in the middle of tokens. A
 * failure travels up as a null type or a failed result, and callers stop at once.
 */
#include "AsmParserImpl.h"

#include "ozrel/IR/Dialect.h"

#include <cstring>
#include <iterator>
#include <limits>

namespace ozrel {
namespace detail {

namespace {
// The builtin float types by keyword.
Type getFloatTypeByName(OZRELContext *ctx, StringRef name) {
  if (name == "f16")
    return Float16Type::get(ctx);
  if (name == "bf16")
    return BFloat16Type::get(ctx);
  if (name == "f32")
    return Float32Type::get(ctx);
  if (name == "f64")
    return Float64Type::get(ctx);
  if (name == "f8E4M3FN")
    return Float8E4M3FNType::get(ctx);
  if (name == "f8E5M2")
    return Float8E5M2Type::get(ctx);
  if (name == "f8E8M0FNU")
    return Float8E8M0FNUType::get(ctx);
  if (name == "f6E2M3FN")
    return Float6E2M3FNType::get(ctx);
  if (name == "f6E3M2FN")
    return Float6E3M2FNType::get(ctx);
  if (name == "f4E2M1FN")
    return Float4E2M1FNType::get(ctx);
  return Type();
}

// Characters that could continue a token. They show whether a remembered spelling stops in the
// middle of a longer one, as `(i32) -> i3` does in `(i32) -> i32`.
bool isIdentifierChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '$' || c == '.';
}

// The widest integer type the parser accepts.
constexpr unsigned kMaxIntegerWidth = (1u << 24) - 1;
} // namespace

// Looks at the next token without consuming it. The keywords here must match those
// parseNonFunctionTypeUncached handles: one missing here would make an optional type look absent.
bool TextParser::isCurrentTokenATypeStart() const {
  const Token &tok = getToken();
  switch (tok.getKind()) {
  case Token::inttype:
  case Token::exclamation_identifier:
  case Token::l_paren:
    return true;
  case Token::bare_identifier: {
    StringRef s = tok.getSpelling();
    return s == "index" || s == "none" || s == "complex" || s == "tensor" || s == "vector" ||
           getFloatTypeByName(getContext(), s);
  }
  default:
    return false;
  }
}

// An empty result means no type begins here and nothing was consumed; once one has begun, a null
// type becomes a failure.
OptionalParseResult TextParser::parseOptionalType(Type &type) {
  if (!isCurrentTokenATypeStart())
    return std::nullopt;
  type = parseType();
  return ParseResult(success(static_cast<bool>(type)));
}

Type TextParser::parseType() {
  if (enterNesting())
    return Type();
  // The result is held so that exitNesting runs on failure too, keeping the depth count balanced.
  Type type = parseTypeAfterNesting();
  exitNesting();
  return type;
}

Type TextParser::parseTypeAfterNesting() {
  if (getToken().isNot(Token::l_paren))
    return parseNonFunctionType();

  // The same bytes always read as the same type; a match must not run on
  // into a longer token.
  const char *start = getToken().getSpelling().data();
  StringRef buffer = state.lex.getBuffer();
  size_t available = static_cast<size_t>(buffer.data() + buffer.size() - start);
  for (const ParserState::SpelledType &entry : state.recentFunctionTypes) {
    // The size check comes before memcmp so that the comparison cannot run past the end of the
    // buffer; an unused slot is skipped by its null type.
    size_t size = entry.spelling.size();
    if (!entry.type || size > available || std::memcmp(start, entry.spelling.data(), size) != 0)
      continue;
    // A dialect type may go on with parameters in `<...>`.
    if (size < available && (isIdentifierChar(start[size]) || start[size] == '<'))
      continue;
    // resetToken does not update lastTokenEnd, so it is set by hand. Whoever measures the spelling
    // of an enclosing construct relies on it, as the code below does for function types.
    state.lastTokenEnd = start + size;
    resetToken(start + size);
    return entry.type;
  }

  Type type = parseFunctionType();
  if (type && state.lastTokenEnd) {
    // The slot is picked after parsing, because nested function types take slots of their own on
    // the way. The index wraps around, so with 8 slots the ninth entry replaces the first.
    ParserState::SpelledType &slot =
        state.recentFunctionTypes[state.nextRecentFunctionType++ %
                                  std::size(state.recentFunctionTypes)];
    slot.spelling =
        state.remember(std::string_view(start, static_cast<size_t>(state.lastTokenEnd - start)));
    slot.type = type;
  }
  return type;
}

Type TextParser::parseNonFunctionType() {
  const Token &tok = getToken();
  if (tok.is(Token::inttype) || tok.is(Token::bare_identifier)) {
    auto cached = state.keywordTypes.find(
        std::string_view(tok.getSpelling().data(), tok.getSpelling().size()));
    if (cached != state.keywordTypes.end()) {
      consumeToken();
      return cached->second;
    }
  }
  // `tok` refers to the current token, which parsing replaces, so a copy keeps the keyword for the
  // cache key.
  Token keywordTok = tok;
  Type type = parseNonFunctionTypeUncached();
  // `tensor`, `vector` and `complex` stay out of the cache: their keyword does not settle the
  // type, and `tensor<4xf32>` would otherwise answer for `tensor<8xf32>`.
  bool isKeywordType =
      keywordTok.is(Token::inttype) ||
      (keywordTok.is(Token::bare_identifier) && type && isa<IndexType, NoneType, FloatType>(type));
  if (type && isKeywordType)
    state.keywordTypes.emplace(state.remember(std::string_view(keywordTok.getSpelling().data(),
                                                               keywordTok.getSpelling().size())),
                               type);
  return type;
}

Type TextParser::parseNonFunctionTypeUncached() {
  const Token &tok = getToken();
  OZRELContext *ctx = getContext();
  switch (tok.getKind()) {
  case Token::inttype: {
    std::optional<unsigned> width = tok.getIntTypeBitwidth();
    // An empty width means the digits overflowed `unsigned`; it gets the same message as a width
    // above the limit.
    if (!width || *width > kMaxIntegerWidth) {
      emitError(tok.getLoc(), "integer bitwidth is limited to 16777215 bits");
      return Type();
    }
    // Signedness must be read before consumeToken, which overwrites the token `tok` refers to.
    std::optional<bool> signedness = tok.getIntTypeSignedness();
    IntegerType::SignednessSemantics semantics =
        !signedness ? IntegerType::Signless
                    : (*signedness ? IntegerType::Signed : IntegerType::Unsigned);
    consumeToken();
    return IntegerType::get(ctx, *width, semantics);
  }
  case Token::exclamation_identifier:
    return parseDialectType();
  case Token::bare_identifier: {
    StringRef s = tok.getSpelling();
    if (s == "index") {
      consumeToken();
      return IndexType::get(ctx);
    }
    if (s == "none") {
      consumeToken();
      return NoneType::get(ctx);
    }
    if (s == "complex")
      return parseComplexType();
    if (s == "tensor")
      return parseTensorType();
    if (s == "vector")
      return parseVectorType();
    if (Type floatType = getFloatTypeByName(ctx, s)) {
      consumeToken();
      return floatType;
    }
    break;
  }
  default:
    break;
  }
  emitWrongTokenError("expected non-function type");
  return Type();
}

// Types are appended as they are read, so after a failure `elements` still holds those before the
// error.
ParseResult TextParser::parseTypeListNoParens(SmallVectorImpl<Type> &elements) {
  return parseCommaSeparatedList(Delimiter::None, [&]() -> ParseResult {
    Type type = parseType();
    if (!type)
      return failure();
    elements.push_back(type);
    return success();
  });
}

ParseResult TextParser::parseTypeListParens(SmallVectorImpl<Type> &elements) {
  if (parseToken(Token::l_paren))
    return failure();
  // `()` is settled here because the list reader below needs at least one type.
  if (consumeIf(Token::r_paren))
    return success();
  if (parseTypeListNoParens(elements) || parseToken(Token::r_paren))
    return failure();
  return success();
}

ParseResult TextParser::parseFunctionResultTypes(SmallVectorImpl<Type> &elements) {
  // A `(` here opens a result list, so a function type as a result needs its own parentheses: `()
  // -> (() -> i32)`. In `() -> () -> i32`, the second `()` is an empty result list and the last
  // arrow is left unread.
  if (getToken().is(Token::l_paren))
    return parseTypeListParens(elements);
  // This path bypasses parseType, so it must count its own nesting level.
  if (enterNesting())
    return failure();
  Type type = parseNonFunctionType();
  exitNesting();
  if (!type)
    return failure();
  elements.push_back(type);
  return success();
}

Type TextParser::parseFunctionType() {
  SmallVector<Type, 4> inputs, results;
  if (parseTypeListParens(inputs) || parseToken(Token::arrow, "expected '->' in function type") ||
      parseFunctionResultTypes(results))
    return Type();
  return FunctionType::get(getContext(), inputs, results);
}

Type TextParser::parseComplexType() {
  // Taken before the keyword is consumed, so that an element type refused by getChecked is
  // reported at `complex`.
  SMLoc typeLoc = getToken().getLoc();
  consumeToken();
  if (parseToken(Token::less, "expected '<' in complex type"))
    return Type();
  Type element = parseType();
  if (!element || parseToken(Token::greater, "expected '>' in complex type"))
    return Type();
  return ComplexType::getChecked([&] { return emitError(typeLoc); }, element);
}

// Handles both forms the `x` can take. In `4x8xf32`, consumeDimension has already made the first
// `x` a token of its own, which is simply consumed; the second arrives as `xf32`, and lexing
// restarts at `f32`.
ParseResult TextParser::parseXInDimensionList() {
  const Token &tok = getToken();
  if (tok.isNot(Token::bare_identifier) || tok.getSpelling().empty() || tok.getSpelling()[0] != 'x')
    return emitWrongTokenError("expected 'x' in dimension list");
  // `x` usually starts a longer identifier (`x4xf32`): resume right after it.
  if (tok.getSpelling().size() > 1)
    resetToken(tok.getSpelling().data() + 1);
  else
    consumeToken();
  return success();
}

ParseResult TextParser::parseDimensionListRanked(SmallVectorImpl<int64_t> &dimensions,
                                                 bool allowDynamic, bool withTrailingX) {
  auto parseDim = [&]() -> ParseResult {
    const Token &tok = getToken();
    if (tok.is(Token::question)) {
      if (!allowDynamic)
        return emitError(tok.getLoc(), "expected static shape");
      consumeDimension(tok.getSpelling().data() + 1);
      // A dynamic size is stored as the lowest int64_t, which no written size can equal, since
      // those run from 0 to the highest.
      dimensions.push_back(std::numeric_limits<int64_t>::min());
      return success();
    }
    if (tok.isNot(Token::integer))
      return emitWrongTokenError("expected dimension size");
    StringRef spelling = tok.getSpelling();
    // `0x...` lexes as hexadecimal, but here it is the dimension 0 and an `x`.
    if (spelling.size() > 1 && spelling[1] == 'x') {
      // In `0xf32` the lexer sees one hexadecimal number. Recording 0 and resuming at the `x`
      // gives `xf32`, from which parseXInDimensionList goes on to `f32`.
      dimensions.push_back(0);
      consumeDimension(spelling.data() + 1);
      return success();
    }
    std::optional<uint64_t> value = tok.getUInt64IntegerValue();
    // The upper bound keeps the cast below from turning a huge size negative.
    if (!value || *value > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))
      return emitError(tok.getLoc(), "invalid dimension");
    dimensions.push_back(static_cast<int64_t>(*value));
    consumeDimension(spelling.data() + spelling.size());
    return success();
  };

  if (withTrailingX) {
    // No dimension at all is accepted, so `tensor<f32>` gets an empty list. The loop stops at the
    // element type, the first token that is neither a number nor `?`.
    while (getToken().is(Token::integer) || getToken().is(Token::question)) {
      if (parseDim() || parseXInDimensionList())
        return failure();
    }
    return success();
  }
  if (parseDim())
    return failure();
  // An identifier starting with `x` commits to another dimension, so `2x3` gives 2 and 3 but
  // `4xf32` fails at `f32`.
  while (getToken().is(Token::bare_identifier) && getToken().getSpelling().starts_with("x")) {
    if (parseXInDimensionList() || parseDim())
      return failure();
  }
  return success();
}

Type TextParser::parseTensorType() {
  SMLoc typeLoc = getToken().getLoc();
  consumeToken();
  if (parseToken(Token::less, "expected '<' in tensor type"))
    return Type();

  bool unranked = false;
  SmallVector<int64_t, 4> dimensions;
  // `*` replaces the whole dimension list: `*xf32` goes through the same `x` splitting and leaves
  // `f32` as the element type.
  if (consumeIf(Token::star)) {
    unranked = true;
    if (parseXInDimensionList())
      return Type();
  } else if (parseDimensionListRanked(dimensions)) {
    return Type();
  }

  Type element = parseType();
  if (!element)
    return Type();

  Attribute encoding;
  if (consumeIf(Token::comma)) {
    SMLoc encodingLoc = getToken().getLoc();
    encoding = parseAttribute();
    if (!encoding)
      return Type();
    // The encoding is parsed before it is refused, and its saved start lets the error point at it
    // instead of at the closing `>`.
    if (unranked) {
      emitError(encodingLoc, "cannot apply encoding to unranked tensor");
      return Type();
    }
  }
  if (parseToken(Token::greater, "expected '>' in tensor type"))
    return Type();

  auto emitTypeError = [&] { return emitError(typeLoc); };
  if (unranked)
    return UnrankedTensorType::getChecked(emitTypeError, element);
  return RankedTensorType::getChecked(emitTypeError, dimensions, element, encoding);
}

Type TextParser::parseVectorType() {
  SMLoc typeLoc = getToken().getLoc();
  consumeToken();
  if (parseToken(Token::less, "expected '<' in vector type"))
    return Type();
  SmallVector<int64_t, 4> dimensions;
  // `?` is refused at its own position, while an empty list passes on to getChecked.
  if (parseDimensionListRanked(dimensions, /*allowDynamic=*/false))
    return Type();
  Type element = parseType();
  if (!element || parseToken(Token::greater, "expected '>' in vector type"))
    return Type();
  return VectorType::getChecked([&] { return emitError(typeLoc); }, dimensions, element);
}

Type TextParser::parseDialectType() {
  // A copy, because resetToken below replaces the current token and later errors still need this
  // position.
  Token tok = getToken();
  StringRef identifier = tok.getSpelling().drop_front(1);
  size_t dot = identifier.find('.');
  // Both sides of the first dot must be non-empty: `!foo`, `!.bar` and `!foo.` fail. Later dots
  // belong to the body, so `!foo.a.b` splits into `foo` and `a.b`.
  if (dot == StringRef::npos || dot == 0 || dot + 1 == identifier.size()) {
    emitError(tok.getLoc(), "expected '.' after the dialect namespace of a type");
    return Type();
  }
  StringRef ns = identifier.take_front(dot);
  Dialect *dialect = getContext()->getOrLoadDialect(ns);
  if (!dialect) {
    emitError(tok.getLoc()) << "dialect '" << abbreviate(ns) << "' is unknown";
    return Type();
  }
  const char *bodyStart = identifier.data() + dot + 1;

  // The dialect reads its mnemonic itself: resume the lexer right after `ns.`.
  resetToken(bodyStart);
  // Comparing the count after the hook adds the general message when the dialect returned null
  // silently, and avoids a second message when it reported its own.
  unsigned errorsBefore = state.numErrors;
  CustomDialectAsmParser customParser(bodyStart, *this);
  Type type = dialect->parseType(customParser);
  if (!type && state.numErrors == errorsBefore)
    emitError(tok.getLoc()) << "failed to parse type of dialect '" << abbreviate(ns) << "'";
  return type;
}

} // namespace detail
} // namespace ozrel
