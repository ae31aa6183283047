/*
 * Cuts a source buffer into tokens, one for each call of lexToken, which skips blanks and
 * comments, switches on the first character and hands names, numbers and strings to a helper. The
 * helpers share the cursor curPtr: they find the character that chose them already consumed, move
 * the cursor past the token and then form it from tokStart. A failure is an error token, with its
 * message and position left in errorMessage and errorLoc. While lexing, line breaks are consumed
 * only in the blank loop of lexToken, which keeps lineIndex and lineStart in step with the cursor.
 */
#include "ozrel/Parser/Lexer.h"

#include <array>
#include <cstring>

namespace ozrel {

namespace {
bool isDigit(char c) {
  return c >= '0' && c <= '9';
}
bool isHexDigit(char c) {
  return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
bool isLetter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
// Identifier characters by byte, with `-` apart: names of values and blocks
// may use it.
constexpr unsigned char kIdentifier = 1, kDash = 2;
constexpr std::array<unsigned char, 256> makeIdentifierChars() {
  std::array<unsigned char, 256> table{};
  for (int c = 0; c < 256; ++c)
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
        c == '$' || c == '.')
      table[static_cast<size_t>(c)] = kIdentifier;
  table['-'] = kDash;
  return table;
}
constexpr std::array<unsigned char, 256> kIdentifierChars = makeIdentifierChars();
// The cast matters where char is signed: a byte such as 0xE2 would otherwise be a negative index.
// Comparing with kIdentifier leaves `-` out, as its entry is kDash.
bool isIdentifierChar(char c) {
  return kIdentifierChars[static_cast<unsigned char>(c)] == kIdentifier;
}

// Length of the valid UTF-8 sequence at p (at most `avail` bytes), 0 if invalid.
size_t utf8SequenceLength(const unsigned char *p, size_t avail) {
  // The first byte is read before `avail` is looked at, so the caller must have at least one byte
  // left.
  unsigned char c = p[0];
  size_t len;
  uint32_t cp;
  if (c < 0x80)
    return 1;
  // 0x80 to 0xBF only continue a sequence, and 0xC0 and 0xC1 could only start overlong ones. From
  // 0xC2 on, two bytes give at least 0x80, so this length needs no overlong check below.
  if (c >= 0xC2 && c <= 0xDF) {
    len = 2;
    cp = c & 0x1F;
  } else if (c >= 0xE0 && c <= 0xEF) {
    len = 3;
    cp = c & 0x0F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    len = 4;
    cp = c & 0x07;
  } else {
    return 0;
  }
  if (avail < len)
    return 0;
  for (size_t i = 1; i < len; ++i) {
    if ((p[i] & 0xC0) != 0x80)
      return 0;
    // Each continuation byte adds six bits: E2 82 AC starts as 0x2, becomes 0x82 and ends as
    // 0x20AC.
    cp = (cp << 6) | (p[i] & 0x3F);
  }
  // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
  if ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
      (cp >= 0xD800 && cp <= 0xDFFF))
    return 0;
  return len;
}
} // namespace

Lexer::Lexer(brenvo::StringRef buffer)
    : buffer(buffer), curPtr(buffer.data()), bufferEnd(buffer.data() + buffer.size()),
      lineStart(buffer.data()) {
  // Editors may start a UTF-8 file with a byte order mark; it is not a token.
  if (buffer.starts_with("\xEF\xBB\xBF"))
    curPtr += 3;
}

// Moves the cursor either way within the buffer. The line is adjusted from its present value, so
// lineIndex and lineStart must fit curPtr on entry.
void Lexer::resetPointer(const char *ptr) {
  // The line breaks between the two positions keep the current line known; the work is in
  // proportion to the distance moved.
  if (ptr >= lineStart) {
    for (const char *p = curPtr; p < ptr;) {
      p = static_cast<const char *>(std::memchr(p, '\n', static_cast<size_t>(ptr - p)));
      if (!p)
        break;
      ++lineIndex;
      lineStart = ++p;
    }
  } else {
    // Going back from `c` to `b` in "a\nb\nc" finds one break in between, so lineIndex drops from
    // 2 to 1.
    for (const char *p = ptr; p < lineStart;) {
      p = static_cast<const char *>(std::memchr(p, '\n', static_cast<size_t>(lineStart - p)));
      if (!p)
        break;
      --lineIndex;
      ++p;
    }
    lineStart = ptr;
    while (lineStart != buffer.data() && lineStart[-1] != '\n')
      --lineStart;
  }
  curPtr = ptr;
}

// The token starts at tokStart, while `loc` may point further in, such as at a bad escape inside a
// string.
Token Lexer::emitError(const char *tokStart, const char *loc, const char *message) {
  errorMessage = message;
  errorLoc = brenvo::SMLoc::getFromPointer(loc);
  return formToken(Token::error, tokStart);
}

Token Lexer::lexToken() {
  while (true) {
    // Blanks and line ends come between nearly all tokens: they are skipped
    // here, in registers, rather than through the dispatch below one by one.
    {
      const char *p = curPtr;
      while (p != bufferEnd) {
        if (*p == ' ') {
          ++p;
        } else if (*p == '\n') {
          ++p;
          ++lineIndex;
          lineStart = p;
          // Text a few lines on is loading by the time it is read (a
          // prefetch never faults, past the end included).
          __builtin_prefetch(p + 512);
        } else {
          break;
        }
      }
      curPtr = p;
    }
    const char *tokStart = curPtr;
    // The cursor stays put at the end, so further calls give eof again.
    if (atEnd())
      return Token(Token::eof, brenvo::StringRef(bufferEnd, 0));
    char c = *curPtr++;
    switch (c) {
    case '\t':
    case '\r':
      continue;
    case ':':
      return formToken(Token::colon, tokStart);
    case ',':
      return formToken(Token::comma, tokStart);
    case '=':
      return formToken(Token::equal, tokStart);
    case '>':
      return formToken(Token::greater, tokStart);
    case '<':
      return formToken(Token::less, tokStart);
    case '{':
      return formToken(Token::l_brace, tokStart);
    case '}':
      return formToken(Token::r_brace, tokStart);
    case '(':
      return formToken(Token::l_paren, tokStart);
    case ')':
      return formToken(Token::r_paren, tokStart);
    case '[':
      return formToken(Token::l_square, tokStart);
    case ']':
      return formToken(Token::r_square, tokStart);
    case '+':
      return formToken(Token::plus, tokStart);
    case '?':
      return formToken(Token::question, tokStart);
    case '*':
      return formToken(Token::star, tokStart);
    case '|':
      return formToken(Token::vertical_bar, tokStart);
    case '-':
      // The longer token wins: `->` is one arrow, while `-` before anything else is a minus, also
      // in front of a number.
      if (!atEnd() && *curPtr == '>') {
        ++curPtr;
        return formToken(Token::arrow, tokStart);
      }
      return formToken(Token::minus, tokStart);
    case '.':
      if (bufferEnd - curPtr >= 2 && curPtr[0] == '.' && curPtr[1] == '.') {
        curPtr += 2;
        return formToken(Token::ellipsis, tokStart);
      }
      return emitError(tokStart, tokStart, "unexpected character");
    case '/':
      if (!atEnd() && *curPtr == '/') {
        skipComment();
        continue;
      }
      return emitError(tokStart, tokStart, "unexpected character");
    case '@':
      return lexAtIdentifier(tokStart);
    case '%':
    case '^':
    case '#':
    case '!':
      return lexPrefixedIdentifier(tokStart);
    case '"':
      return lexString(tokStart);
    default:
      if (isLetter(c) || c == '_')
        return lexIdentifier(tokStart);
      if (isDigit(c))
        return lexNumber(tokStart);
      return emitError(tokStart, tokStart, "unexpected character");
    }
  }
}

void Lexer::skipComment() {
  // Stops in front of the line break, so that the blank loop in lexToken counts it.
  while (!atEnd() && *curPtr != '\n')
    ++curPtr;
}

Token Lexer::lexIdentifier(const char *tokStart) {
  while (!atEnd() && isIdentifierChar(*curPtr))
    ++curPtr;
  brenvo::StringRef spelling(tokStart, static_cast<size_t>(curPtr - tokStart));
  // `i32`, `si8`, `ui16`: a width after the signedness prefix and `i`.
  size_t prefix = spelling.starts_with("si") || spelling.starts_with("ui") ? 2
                  : spelling.starts_with("i")                              ? 1
                                                                           : 0;
  // `i32` and `si8` pass; `i` alone has no width, and `index` or `i32x` has other characters, so
  // those stay bare identifiers. The width is not checked for range here.
  if (prefix && spelling.size() > prefix) {
    bool allDigits = true;
    for (size_t i = prefix; i < spelling.size(); ++i)
      allDigits &= isDigit(spelling[i]);
    if (allDigits)
      return formToken(Token::inttype, tokStart);
  }
  return formToken(Token::bare_identifier, tokStart);
}

Token Lexer::lexAtIdentifier(const char *tokStart) {
  if (!atEnd() && *curPtr == '"') {
    ++curPtr;
    // lexString expects the cursor past the opening quote and gets the quote as its start. Its
    // token is used only for the error case; on success a new one is formed that begins at the
    // `@`.
    Token str = lexString(curPtr - 1);
    if (str.is(Token::error))
      return str;
    return formToken(Token::at_identifier, tokStart);
  }
  if (atEnd() || !(isLetter(*curPtr) || *curPtr == '_'))
    return emitError(tokStart, tokStart, "@ identifier expected to start with letter or '_'");
  while (!atEnd() && isIdentifierChar(*curPtr))
    ++curPtr;
  return formToken(Token::at_identifier, tokStart);
}

Token Lexer::lexPrefixedIdentifier(const char *tokStart) {
  Token::Kind kind;
  const char *what;
  switch (*tokStart) {
  case '%':
    kind = Token::percent_identifier;
    what = "invalid SSA name";
    break;
  case '^':
    kind = Token::caret_identifier;
    what = "invalid block name";
    break;
  case '#':
    kind = Token::hash_identifier;
    what = "invalid attribute name";
    break;
  default:
    kind = Token::exclamation_identifier;
    what = "invalid type identifier";
    break;
  }
  // Value and block names may also use `-`; dialect prefixes may not, so
  // `!ns.t->` still ends at the arrow.
  bool allowDash = kind == Token::percent_identifier || kind == Token::caret_identifier;
  // A name that starts with a digit is digits only: `%12ab` gives `%12`, then the bare identifier
  // `ab`.
  if (!atEnd() && isDigit(*curPtr)) {
    while (!atEnd() && isDigit(*curPtr))
      ++curPtr;
    return formToken(kind, tokStart);
  }
  if (atEnd() || !(isLetter(*curPtr) || *curPtr == '_' || *curPtr == '$' || *curPtr == '.' ||
                   (allowDash && *curPtr == '-')))
    return emitError(tokStart, tokStart, what);
  unsigned char accepted = allowDash ? kIdentifier | kDash : kIdentifier;
  while (!atEnd() && (kIdentifierChars[static_cast<unsigned char>(*curPtr)] & accepted))
    ++curPtr;
  return formToken(kind, tokStart);
}

Token Lexer::lexNumber(const char *tokStart) {
  // Hexadecimal: `0x` and at least one hex digit; a bare `0x` is `0` then `x`.
  if (*tokStart == '0' && bufferEnd - curPtr >= 2 && curPtr[0] == 'x' && isHexDigit(curPtr[1])) {
    curPtr += 1;
    while (!atEnd() && isHexDigit(*curPtr))
      ++curPtr;
    return formToken(Token::integer, tokStart);
  }
  while (!atEnd() && isDigit(*curPtr))
    ++curPtr;
  // An exponent counts only after a point: `1e5` is the integer `1` followed by the identifier
  // `e5`.
  if (atEnd() || *curPtr != '.')
    return formToken(Token::integer, tokStart);
  ++curPtr;
  while (!atEnd() && isDigit(*curPtr))
    ++curPtr;
  if (!atEnd() && (*curPtr == 'e' || *curPtr == 'E')) {
    // Looks ahead with a separate pointer and commits only if a digit follows: `1.5e+` ends as
    // `1.5`, leaving `e` and `+` for later tokens.
    const char *exp = curPtr + 1;
    if (exp != bufferEnd && (*exp == '+' || *exp == '-'))
      ++exp;
    if (exp != bufferEnd && isDigit(*exp)) {
      curPtr = exp;
      while (!atEnd() && isDigit(*curPtr))
        ++curPtr;
    }
  }
  return formToken(Token::floatliteral, tokStart);
}

// Checks the literal but does not decode its escapes. The cursor must be past the opening quote on
// entry.
Token Lexer::lexString(const char *tokStart) {
  while (true) {
    if (atEnd())
      return emitError(tokStart, curPtr, "expected '\"' in string literal");
    char c = *curPtr;
    if (c == '"') {
      ++curPtr;
      return formToken(Token::string, tokStart);
    }
    // A literal cannot span lines; this also keeps line breaks out of tokens, which the line count
    // relies on.
    if (c == '\n' || c == '\r')
      return emitError(tokStart, curPtr, "expected '\"' in string literal");
    if (c == '\\') {
      const char *escape = curPtr;
      ++curPtr;
      if (atEnd())
        return emitError(tokStart, escape, "expected '\"' in string literal");
      char e = *curPtr;
      if (e == '"' || e == '\\' || e == 'n' || e == 't') {
        ++curPtr;
        continue;
      }
      // Two hex digits are one escape, as in `\0A`; one alone is an error.
      if (bufferEnd - curPtr >= 2 && isHexDigit(curPtr[0]) && isHexDigit(curPtr[1])) {
        curPtr += 2;
        continue;
      }
      return emitError(tokStart, escape, "unknown escape in string literal");
    }
    if (static_cast<unsigned char>(c) < 0x80) {
      ++curPtr;
      continue;
    }
    size_t len = utf8SequenceLength(reinterpret_cast<const unsigned char *>(curPtr),
                                    static_cast<size_t>(bufferEnd - curPtr));
    if (len == 0)
      return emitError(tokStart, curPtr, "invalid UTF-8 in string literal");
    curPtr += len;
  }
}

} // namespace ozrel
