/*
 * Supplies the token-level building blocks of the parser: diagnostics, lists, numbers, locations
 * and raw scans of dialect text. The TextParser methods share one ParserState, which holds the
 * lexer, the current token, the error count, the nesting depth and the memory budget. A typical
 * method inspects the current token, consumes what it accepts and writes its result through a
 * reference, while errors go through emitError, which turns a buffer pointer into a line and
 * column. Numeric parsing rests on getIntegerValue and parseFloatFromLiteral, which convert a
 * token without consuming it. The free functions at the end walk characters directly and leave the
 * token stream alone.
 */
#include "TextParser.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <iterator>
#include <utility>

namespace ozrel {
namespace detail {

//===----------------------------------------------------------------------===//
// LineTable and ParserState
//===----------------------------------------------------------------------===//

std::pair<unsigned, unsigned> LineTable::getLineAndColumn(const char *ptr) {
  // Positions past the end are clamped to it, so an end-of-buffer pointer still gets a line. The
  // pointer must not lie before the buffer, since the difference is unsigned.
  size_t offset = static_cast<size_t>(ptr - buffer.data());
  if (offset > buffer.size())
    offset = buffer.size();
  // Extend the table of line starts up to the asked position, once.
  if (offset >= scannedTo) {
    const char *data = buffer.data();
    const char *p = data + scannedTo;
    const char *limit = data + std::min(buffer.size(), offset + 1);
    while (p < limit) {
      const char *nl =
          static_cast<const char *>(std::memchr(p, '\n', static_cast<size_t>(limit - p)));
      if (!nl)
        break;
      lineStarts.push_back(static_cast<size_t>(nl - data) + 1);
      p = nl + 1;
    }
    scannedTo = static_cast<size_t>(limit - data);
  }
  // The last known line has no recorded end. That is enough, because the scan above has already
  // covered the offset and would have recorded a later start.
  auto holds = [&](size_t line) {
    return lineStarts[line] <= offset &&
           (line + 1 == lineStarts.size() || offset < lineStarts[line + 1]);
  };
  // Queries tend to be near each other, so the previous line and the one after it are tried before
  // the binary search. The search subtracts one from upper_bound's position, which needs the first
  // entry of lineStarts to be no greater than any offset.
  size_t index = lastLine;
  if (!holds(index)) {
    if (index + 1 < lineStarts.size() && holds(index + 1)) {
      ++index;
    } else {
      auto it = std::upper_bound(lineStarts.begin(), lineStarts.end(), offset);
      index = static_cast<size_t>(it - lineStarts.begin()) - 1;
    }
  }
  lastLine = index;
  return {static_cast<unsigned>(index + 1), static_cast<unsigned>(offset - lineStarts[index] + 1)};
}

ParserState::ParserState(StringRef buffer, StringRef bufferName, OZRELContext *context,
                         unsigned firstLine)
    : context(context), builder(context), lex(buffer), curToken(lex.lexToken()),
      bufferName(StringAttr::get(context, bufferName)), lines(buffer),
      lineOffset(firstLine == 0 ? 0 : firstLine - 1),
      memoryBudget(std::max<uint64_t>(uint64_t(256) << 20, uint64_t(buffer.size()) * 64)) {}

//===----------------------------------------------------------------------===//
// Tokens and errors
//===----------------------------------------------------------------------===//

Location TextParser::getEncodedSourceLocation(SMLoc loc) {
  unsigned line, column;
  // The lexer is asked first, and the line table only serves positions it cannot answer. Both
  // count from the start of the buffer, so lineOffset is added to either answer.
  if (!state.lex.getCurrentLineAndColumn(loc.getPointer(), line, column))
    std::tie(line, column) = state.lines.getLineAndColumn(loc.getPointer());
  return FileLineColLoc::get(state.bufferName, line + state.lineOffset, column);
}

InFlightDiagnostic TextParser::emitError(SMLoc loc, StringRef message) {
  // The count goes up when the diagnostic is created, even if the caller passes no message and
  // streams the text in afterwards.
  ++state.numErrors;
  // A position the lexer never produced (a dialect's own pointer) still gets a location.
  if (!loc.isValid())
    loc = getToken().getLoc();
  InFlightDiagnostic diag = ozrel::emitError(getEncodedSourceLocation(loc));
  if (!message.empty())
    diag << message;
  return diag;
}

InFlightDiagnostic TextParser::emitWrongTokenError(StringRef message) {
  // When the lexer could not form a token, its own message and position replace the caller's
  // "expected ..." text, which would hide the real cause.
  if (getToken().is(Token::error))
    return emitError(state.lex.getErrorLoc(), state.lex.getErrorMessage());
  return emitError(getToken().getLoc(), message);
}

ParseResult TextParser::parseToken(Token::Kind kind, StringRef message) {
  if (consumeIf(kind))
    return success();
  return emitWrongTokenError(message);
}

ParseResult TextParser::parseToken(Token::Kind kind) {
  if (consumeIf(kind))
    return success();
  std::string message = "expected '";
  message += Token::getTokenSpelling(kind);
  message += "'";
  return emitWrongTokenError(message);
}

ParseResult TextParser::chargeMemory(uint64_t bytes, SMLoc loc) {
  // Comparing before subtracting keeps the unsigned budget from wrapping. The budget belongs to
  // the shared state, so charges add up over the whole parse, and a refused charge leaves it
  // unchanged.
  if (bytes > state.memoryBudget) {
    emitError(loc, "literal needs more memory than the input justifies");
    return failure();
  }
  state.memoryBudget -= bytes;
  return success();
}

ParseResult TextParser::enterNesting() {
  // A refused level is not counted, so exitNesting must be called only after a success here. The
  // message spells out the limit and has to change along with kMaxNestingDepth.
  if (state.nestingDepth >= kMaxNestingDepth) {
    emitError("nesting is too deep (the limit is 512 levels)");
    return failure();
  }
  ++state.nestingDepth;
  return success();
}

ParseResult TextParser::parseCommaSeparatedList(Delimiter delimiter,
                                                function_ref<ParseResult()> parseElementFn,
                                                StringRef contextMessage) {
  // The brackets of each delimiter; the optional forms come after the plain
  // ones in the same order.
  static constexpr std::pair<Token::Kind, Token::Kind> kBrackets[] = {
      {Token::error, Token::error},
      {Token::l_paren, Token::r_paren},
      {Token::l_square, Token::r_square},
      {Token::less, Token::greater},
      {Token::l_brace, Token::r_brace}};
  // The table has five rows and row 0 stands for no brackets, which has no optional form. Optional
  // delimiters therefore number 5 to 8 and map to rows 1 to 4: 5 - 5 + 1 = 1 for parentheses, 8 -
  // 5 + 1 = 4 for braces. The assertion breaks the build if the enum ends drift from this layout.
  constexpr unsigned kNumPlain = std::size(kBrackets);
  static_assert(static_cast<unsigned>(Delimiter::OptionalParen) == kNumPlain &&
                static_cast<unsigned>(Delimiter::OptionalBraces) == 2 * kNumPlain - 2);
  unsigned index = static_cast<unsigned>(delimiter);
  bool optional = index >= kNumPlain;
  auto [open, close] = kBrackets[optional ? index - kNumPlain + 1 : index];

  auto expected = [&](Token::Kind kind) {
    std::string message = "expected '";
    message += Token::getTokenSpelling(kind);
    message += "'";
    if (!contextMessage.empty()) {
      message += ' ';
      message += contextMessage.str();
    }
    return message;
  };

  // Only a bracketed list may be empty. Without brackets nothing marks an empty list, so at least
  // one element is required. A missing optional bracket is a success with no token consumed.
  if (open != Token::error) {
    if (getToken().isNot(open)) {
      if (optional)
        return success();
      return emitWrongTokenError(expected(open));
    }
    consumeToken();
    if (consumeIf(close))
      return success();
  }

  if (parseElementFn())
    return failure();
  // Each comma commits to another element, so a trailing comma is left for parseElementFn to
  // reject.
  while (consumeIf(Token::comma))
    if (parseElementFn())
      return failure();

  if (close != Token::error && !consumeIf(close))
    return emitWrongTokenError(expected(close));
  return success();
}

ParseResult TextParser::parseCommaSeparatedListUntil(Token::Kind rightToken,
                                                     function_ref<ParseResult()> parseElementFn) {
  // The caller has already consumed the opening bracket. An immediate rightToken is an empty list,
  // and in every successful case the closing token is consumed here.
  if (consumeIf(rightToken))
    return success();
  if (parseElementFn())
    return failure();
  while (consumeIf(Token::comma))
    if (parseElementFn())
      return failure();
  return parseToken(rightToken);
}

ParseResult TextParser::parseOptionalKeyword(StringRef *keyword) {
  // Failure here emits no diagnostic and consumes nothing, so the caller can try something else or
  // report its own error.
  if (!isCurrentTokenAKeyword())
    return failure();
  *keyword = getToken().getSpelling();
  consumeToken();
  return success();
}

//===----------------------------------------------------------------------===//
// Numbers
//===----------------------------------------------------------------------===//

std::optional<APInt> TextParser::getIntegerValue(const Token &tok, bool isNegative) {
  StringRef spelling = tok.getSpelling();
  unsigned radix = 10;
  StringRef digits = spelling;
  if (spelling.size() > 2 && spelling[0] == '0' && spelling[1] == 'x') {
    radix = 16;
    digits = spelling.drop_front(2);
  }
  // Leading zeros carry no value but would inflate the width estimate.
  while (digits.size() > 1 && digits.front() == '0')
    digits = digits.drop_front(1);
  // Nothing wider than the widest integer type can ever be used; refuse
  // longer literals before allocating for them.
  constexpr size_t kMaxBits = 1u << 24;
  // An upper bound on the bits needed: 4 per hex digit, or 10/3 rounded up per decimal digit,
  // slightly more than log2(10). Twenty decimal digits give (200 + 2) / 3 = 67.
  size_t estimate = radix == 16 ? digits.size() * 4 : (digits.size() * 10 + 2) / 3;
  if (estimate > kMaxBits)
    return std::nullopt;
  unsigned width = static_cast<unsigned>(std::max<size_t>(64, estimate + 2));
  std::optional<APInt> value = APInt::fromString(width, digits, radix);
  if (!value)
    return std::nullopt;
  // The extra bit keeps the value non-negative when read as signed and leaves room for negation.
  // For 18446744073709551616 (2^64) the parse width is 69, the active bits are 65 and the result
  // is 66 bits wide. Smaller values get 64 bits, so callers must expect varying widths.
  unsigned needed = value->getActiveBits() + 1;
  unsigned finalWidth = std::max(64u, needed);
  APInt result = value->trunc(finalWidth);
  if (isNegative)
    result = -result;
  return result;
}

OptionalParseResult TextParser::parseOptionalInteger(APInt &result) {
  // Three outcomes: no value means no integer was there and nothing was consumed, otherwise the
  // result is success or a reported failure. A minus commits to an integer, because it is consumed
  // before the next token is known.
  bool negative = getToken().is(Token::minus);
  if (negative) {
    consumeToken();
    if (getToken().isNot(Token::integer)) {
      emitWrongTokenError("expected integer value");
      return ParseResult(failure());
    }
  } else if (getToken().isNot(Token::integer)) {
    return std::nullopt;
  }
  Token tok = getToken();
  std::optional<APInt> value = getIntegerValue(tok, negative);
  if (!value) {
    emitError(tok.getLoc(), "integer value too large");
    return ParseResult(failure());
  }
  consumeToken();
  // The result is written only on success.
  result = std::move(*value);
  return ParseResult(success());
}

std::optional<APFloat> TextParser::parseFloatFromLiteral(const Token &tok, bool isNegative,
                                                         const fltSemantics &semantics) {
  StringRef spelling = tok.getSpelling();
  if (tok.is(Token::integer) && spelling.size() > 2 && spelling[1] == 'x') {
    // A hexadecimal integer is the value's bit pattern in the format.
    if (isNegative) {
      emitError(tok.getLoc(), "hexadecimal float literal should not have a leading minus");
      return std::nullopt;
    }
    // In a 32-bit IEEE format, 0x3F800000 has 30 active bits, fits, and becomes 1.0. The check
    // uses active bits rather than the literal's length, so leading zeros do no harm.
    unsigned width = APFloat::getSizeInBits(semantics);
    std::optional<APInt> bits = getIntegerValue(tok, false);
    if (!bits || bits->getActiveBits() > width) {
      emitError(tok.getLoc(), "hexadecimal float constant out of range for type");
      return std::nullopt;
    }
    return APFloat(semantics, bits->trunc(width));
  }
  // Here "1" is rejected while "1." is accepted. The parseFloat overloads handle decimal integers
  // themselves and do not reach this branch.
  if (tok.is(Token::integer)) {
    emitError(tok.getLoc(), "unexpected decimal integer literal for a floating point value")
            .attachNote()
        << "add a trailing dot to make the literal a float";
    return std::nullopt;
  }
  APFloat value(semantics);
  // Only a failed conversion is an error. The status of a completed one is not examined, so a
  // rounded result is accepted.
  FailureOr<APFloat::opStatus> status =
      value.convertFromString(spelling, APFloat::rmNearestTiesToEven);
  if (failed(status)) {
    emitError(tok.getLoc(), "invalid floating point literal");
    return std::nullopt;
  }
  // The spelling holds no sign, since the minus is a token of its own. Flipping the sign bit
  // afterwards also gives a correct negative zero for "-0.0".
  if (isNegative)
    value.changeSign();
  return value;
}

ParseResult TextParser::parseFloat(double &result) {
  // The minus is consumed before the kind of number is known, so every branch below has to apply
  // or reject it.
  bool negative = consumeIf(Token::minus);
  Token tok = getToken();
  if (tok.is(Token::floatliteral)) {
    std::optional<double> value = tok.getFloatingPointValue();
    if (!value) {
      // Out of the range of double: read it as the format does (to infinity or zero).
      APFloat big(APFloat::IEEEdouble());
      if (failed(big.convertFromString(tok.getSpelling(), APFloat::rmNearestTiesToEven)))
        return emitError(tok.getLoc(), "invalid floating point literal");
      value = big.convertToDouble();
    }
    consumeToken();
    result = negative ? -*value : *value;
    return success();
  }
  if (tok.is(Token::integer) && tok.getSpelling().size() > 2 && tok.getSpelling()[1] == 'x') {
    // A hexadecimal integer is the bit pattern of the double.
    std::optional<APFloat> value = parseFloatFromLiteral(tok, negative, APFloat::IEEEdouble());
    if (!value)
      return failure();
    consumeToken();
    result = value->convertToDouble();
    return success();
  }
  if (tok.is(Token::integer)) {
    // The sign goes into the integer, so the conversion below treats it as signed. The spare top
    // bit from getIntegerValue keeps large positive literals from turning negative.
    std::optional<APInt> value = getIntegerValue(tok, negative);
    if (!value)
      return emitError(tok.getLoc(), "integer value too large");
    consumeToken();
    APFloat converted(APFloat::IEEEdouble());
    (void)converted.convertFromAPInt(*value, true, APFloat::rmNearestTiesToEven);
    result = converted.convertToDouble();
    return success();
  }
  return emitWrongTokenError("expected floating point literal");
}

ParseResult TextParser::parseFloat(const fltSemantics &semantics, APFloat &result) {
  bool negative = consumeIf(Token::minus);
  Token tok = getToken();
  if (tok.isNot(Token::floatliteral) && tok.isNot(Token::integer))
    return emitWrongTokenError("expected floating point literal");
  // A decimal integer reads as its value here (only attributes insist on a dot).
  if (tok.is(Token::integer) && !(tok.getSpelling().size() > 2 && tok.getSpelling()[1] == 'x')) {
    std::optional<APInt> value = getIntegerValue(tok, negative);
    if (!value)
      return emitError(tok.getLoc(), "integer value too large");
    consumeToken();
    APFloat converted(semantics);
    (void)converted.convertFromAPInt(*value, true, APFloat::rmNearestTiesToEven);
    result = converted;
    return success();
  }
  std::optional<APFloat> value = parseFloatFromLiteral(tok, negative, semantics);
  if (!value)
    return failure();
  consumeToken();
  result = *value;
  return success();
}

//===----------------------------------------------------------------------===//
// Locations
//===----------------------------------------------------------------------===//

ParseResult TextParser::parseOptionalLocationSpecifier(std::optional<Location> &result) {
  // Absence is also a success, with result left untouched; callers must look at the optional to
  // tell the cases apart.
  if (!getToken().isKeyword("loc"))
    return success();
  Location loc = UnknownLoc::get(getContext());
  if (parseLocation(loc))
    return failure();
  result = loc;
  return success();
}

ParseResult TextParser::parseLocation(Location &result) {
  if (!getToken().isKeyword("loc"))
    return emitWrongTokenError("expected 'loc' keyword");
  consumeToken();
  // The steps run left to right and stop at the first failure, so only one of them reports an
  // error.
  if (parseToken(Token::l_paren, "expected '(' in location") || parseLocationInstance(result) ||
      parseToken(Token::r_paren, "expected ')' in location"))
    return failure();
  return success();
}

ParseResult TextParser::parseLocationInstance(Location &result) {
  // Named and fused locations contain further locations and recurse through here, so the depth
  // limit is what bounds the recursion. Every branch sets parsed instead of returning, so that
  // exitNesting runs on failure as well.
  if (enterNesting())
    return failure();
  ParseResult parsed = success();
  if (getToken().isKeyword("unknown")) {
    consumeToken();
    result = UnknownLoc::get(getContext());
  } else if (getToken().isKeyword("fused")) {
    parsed = parseFusedLoc(result);
  } else if (getToken().is(Token::string)) {
    parsed = parseFileLineColOrNameLoc(result);
  } else {
    parsed = emitWrongTokenError("expected location instance");
  }
  exitNesting();
  return parsed;
}

ParseResult TextParser::parseFileLineColOrNameLoc(Location &result) {
  // The text is copied out before consumeToken replaces the current token. What follows decides
  // its meaning: "f":3:7 is a file position, "f" alone a name, and "f"("g":3:7) a name wrapping a
  // child location.
  std::string text = getToken().getStringValue();
  consumeToken();
  if (consumeIf(Token::colon)) {
    // `"file":line:col`
    Token lineTok = getToken();
    if (lineTok.isNot(Token::integer))
      return emitWrongTokenError("expected integer line number in FileLineColLoc");
    std::optional<uint64_t> line = lineTok.getUInt64IntegerValue();
    // The range check comes before the cast to unsigned, which would silently drop the high bits
    // of a larger number.
    if (!line || *line > UINT32_MAX)
      return emitError(lineTok.getLoc(), "expected integer line number in FileLineColLoc");
    consumeToken();
    if (parseToken(Token::colon, "expected ':' in FileLineColLoc"))
      return failure();
    Token colTok = getToken();
    if (colTok.isNot(Token::integer))
      return emitWrongTokenError("expected integer column number in FileLineColLoc");
    std::optional<uint64_t> column = colTok.getUInt64IntegerValue();
    if (!column || *column > UINT32_MAX)
      return emitError(colTok.getLoc(), "expected integer column number in FileLineColLoc");
    consumeToken();
    result = FileLineColLoc::get(getContext(), text, static_cast<unsigned>(*line),
                                 static_cast<unsigned>(*column));
    return success();
  }
  // `"name"` or `"name"(child)`
  StringAttr name = StringAttr::get(getContext(), text);
  if (consumeIf(Token::l_paren)) {
    Location child = UnknownLoc::get(getContext());
    if (parseLocationInstance(child) ||
        parseToken(Token::r_paren, "expected ')' after child location of NameLoc"))
      return failure();
    result = NameLoc::get(name, child);
    return success();
  }
  result = NameLoc::get(name);
  return success();
}

ParseResult TextParser::parseFusedLoc(Location &result) {
  // The current token is `fused`, already checked by parseLocationInstance. Metadata in angle
  // brackets is optional and stays a null attribute when absent. An empty list, `fused[]`, is
  // accepted and passed on.
  consumeToken();
  Attribute metadata;
  if (consumeIf(Token::less)) {
    metadata = parseAttribute();
    if (!metadata || parseToken(Token::greater, "expected '>' after fused location metadata"))
      return failure();
  }
  SmallVector<Location, 4> locations;
  if (parseToken(Token::l_square, "expected '[' in fused location") ||
      parseCommaSeparatedListUntil(Token::r_square, [&]() -> ParseResult {
        Location loc = UnknownLoc::get(getContext());
        if (parseLocationInstance(loc))
          return failure();
        locations.push_back(loc);
        return success();
      }))
    return failure();
  result = FusedLoc::get(getContext(), locations, metadata);
  return success();
}

//===----------------------------------------------------------------------===//
// Dialect symbols
//===----------------------------------------------------------------------===//

std::string_view ParserState::remember(std::string_view text) {
  constexpr size_t kChunkSize = 4096;
  constexpr size_t kLongest = 512;
  // Long and empty texts are returned uncopied, so those views live only as long as the caller's
  // storage. Capping copies at 512 bytes also guarantees that any copy fits into a fresh 4096-byte
  // chunk.
  if (text.size() > kLongest || text.empty())
    return text;
  // Only the last chunk is filled; the unused tail of an earlier one is given up. Chunks are
  // separate heap arrays, so growing the vector does not move the text that earlier views point
  // to.
  if (rememberedChunks.empty() || rememberedFree < text.size()) {
    rememberedChunks.push_back(std::make_unique<char[]>(kChunkSize));
    rememberedFree = kChunkSize;
  }
  // Copies are packed from the front of the chunk. After a 300-byte text in a new chunk, 3796
  // bytes are free and the next copy starts at 4096 - 3796 = 300.
  char *copy = rememberedChunks.back().get() + (kChunkSize - rememberedFree);
  std::memcpy(copy, text.data(), text.size());
  rememberedFree -= text.size();
  return std::string_view(copy, text.size());
}

size_t ParserState::SpanHash::operator()(std::string_view span) const noexcept {
  return static_cast<size_t>(hashText(span));
}

namespace {
// What guessSpanEnd looks at in a character; everything else is skipped.
enum SpanChar : unsigned char { kPlain, kQuote, kOpen, kClose, kComma, kSlash, kMinus };

constexpr std::array<unsigned char, 256> makeSpanChars() {
  // Value initialization fills the table with 0, so kPlain must stay the first enumerator for
  // unlisted characters to be skipped.
  std::array<unsigned char, 256> table{};
  table['"'] = kQuote;
  for (char c : {'{', '[', '(', '<'})
    table[static_cast<unsigned char>(c)] = kOpen;
  for (char c : {'}', ']', ')', '>'})
    table[static_cast<unsigned char>(c)] = kClose;
  table[','] = kComma;
  table['/'] = kSlash;
  table['-'] = kMinus;
  return table;
}
constexpr std::array<unsigned char, 256> kSpanChars = makeSpanChars();
} // namespace

const char *guessSpanEnd(StringRef buffer, const char *start) {
  // Long texts are rare and gain little from a lookup that first scans them.
  constexpr size_t kMaxSpan = 256;
  // Guesses where the text at start ends: at the first comma or closing bracket outside any nested
  // bracket, less trailing whitespace. For "i32 , i64" the result points just past "i32". Null
  // means no guess, not an error.
  const char *end = buffer.data() + buffer.size();
  if (static_cast<size_t>(end - start) > kMaxSpan)
    end = start + kMaxSpan;
  const char *p = start;
  unsigned depth = 0;
  while (true) {
    // The cast matters because char may be signed, and a byte above 127 would then index before
    // the table.
    while (p != end && kSpanChars[static_cast<unsigned char>(*p)] == kPlain)
      ++p;
    // No stop character turned up before the buffer end or the 256-byte cap, so even a complete
    // "i32" at the very end of the buffer gives no guess.
    if (p == end)
      return nullptr;
    unsigned char kind = kSpanChars[static_cast<unsigned char>(*p)];
    if (kind == kQuote) {
      // Brackets and commas inside a string do not count, and a backslash hides the next
      // character, so \" does not close the string. A bare newline or a missing closing quote
      // gives up.
      for (++p; p != end && *p != '"'; ++p) {
        if (*p == '\\' && p + 1 != end)
          ++p;
        else if (*p == '\n')
          return nullptr;
      }
      if (p == end)
        return nullptr;
      ++p;
      continue;
    }
    if (kind == kSlash && p + 1 != end && p[1] == '/')
      return nullptr;
    // The '>' of an arrow is not a bracket. Without this, "() -> i32" would stop at the arrow with
    // depth 0.
    if (kind == kMinus && p + 1 != end && p[1] == '>') {
      p += 2;
      continue;
    }
    if (kind == kOpen) {
      ++depth;
    } else if (kind == kClose || kind == kComma) {
      // Depth counts brackets without matching their kinds. A comma ends the text only at depth 0;
      // inside brackets it is an ordinary character.
      if (depth == 0)
        break;
      if (kind == kClose)
        --depth;
    }
    ++p;
  }
  // Whitespace before the stop character is not part of the text. If nothing remains, as when a
  // comma comes first, there is no guess.
  while (p != start && (p[-1] == ' ' || p[-1] == '\t' || p[-1] == '\n' || p[-1] == '\r'))
    --p;
  return p == start ? nullptr : p;
}

std::string abbreviate(StringRef text) {
  constexpr size_t kLimit = 80;
  if (text.size() <= kLimit)
    return text.str();
  // The limit applies to the text before the dots, so a shortened result is 83 characters long.
  return text.take_front(kLimit).str() + "...";
}

size_t scanDialectSymbolBody(StringRef buffer, const char *start) {
  const char *end = buffer.data() + buffer.size();
  const char *p = start;
  auto isIdent = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '$' || c == '.';
  };
  // The length covers a name and, if '<' follows directly, its bracketed body. "foo.bar, x" gives
  // 7; "foo.bar<a -> b>, x" gives 7 + 8 = 15.
  while (p != end && isIdent(*p))
    ++p;
  if (p == end || *p != '<')
    return static_cast<size_t>(p - start);
  // A balanced `<...>`, skipping strings and `->`; an unbalanced body runs to
  // the end of the buffer and the dialect's parser reports what is missing.
  size_t depth = 0;
  while (p != end) {
    char c = *p;
    if (c == '"') {
      ++p;
      // Unlike guessSpanEnd, a newline inside a string does not abandon the scan; it ends the
      // string and scanning goes on after it.
      while (p != end && *p != '"' && *p != '\n') {
        if (*p == '\\' && p + 1 != end)
          ++p;
        ++p;
      }
      if (p != end)
        ++p;
      continue;
    }
    if (c == '-' && p + 1 != end && p[1] == '>') {
      p += 2;
      continue;
    }
    if (c == '<' || c == '(' || c == '[' || c == '{') {
      ++depth;
    } else if (c == '>' || c == ')' || c == ']' || c == '}') {
      if (depth == 0)
        break;
      // The opening '<' raised the depth to 1, so reaching 0 means the body is closed. The closing
      // bracket is counted in the length.
      if (--depth == 0) {
        ++p;
        break;
      }
    }
    ++p;
  }
  return static_cast<size_t>(p - start);
}

} // namespace detail
} // namespace ozrel
