#ifndef OZREL_PARSER_LEXER_H
#define OZREL_PARSER_LEXER_H

#include "ozrel/Parser/Token.h"

#include <string>

namespace ozrel {

/// Splits a buffer into tokens. It never reads past the buffer and never
/// fails hard: a malformed token comes back as an `error` token whose
/// message is available from getErrorMessage().
class Lexer {
public:
  /// Lexes `buffer` from its start; the buffer must outlive the lexer.
  explicit Lexer(brenvo::StringRef buffer);

  /// The next token; eof forever once the end is reached.
  Token lexToken();

  /// Moves the lexer to `ptr`, which must lie within the buffer.
  void resetPointer(const char *ptr);
  /// The 1-based line and column of `ptr` when it lies on the line being lexed, between the
  /// line's start and the lexer's position; false when it does not.
  bool getCurrentLineAndColumn(const char *ptr, unsigned &line, unsigned &column) const {
    if (ptr < lineStart || ptr > curPtr)
      return false;
    line = lineIndex + 1;
    column = static_cast<unsigned>(ptr - lineStart) + 1;
    return true;
  }
  /// The position the next token starts from (before skipping blanks).
  const char *getCurPtr() const { return curPtr; }
  /// The whole buffer.
  brenvo::StringRef getBuffer() const { return buffer; }

  /// The message of the last `error` token; its position is the token's.
  const std::string &getErrorMessage() const { return errorMessage; }
  /// Where the last error points (may differ from the token start).
  brenvo::SMLoc getErrorLoc() const { return errorLoc; }

private:
  Token formToken(Token::Kind kind, const char *tokStart) {
    return Token(kind, brenvo::StringRef(tokStart, static_cast<size_t>(curPtr - tokStart)));
  }
  Token emitError(const char *tokStart, const char *loc, const char *message);

  Token lexIdentifier(const char *tokStart);
  Token lexPrefixedIdentifier(const char *tokStart);
  Token lexAtIdentifier(const char *tokStart);
  Token lexNumber(const char *tokStart);
  Token lexString(const char *tokStart);
  void skipComment();

  bool atEnd() const { return curPtr == bufferEnd; }

  brenvo::StringRef buffer;
  const char *curPtr;
  const char *bufferEnd;
  // The line the lexer is in: its 0-based number and its first character. Positions on it are
  // placed without a search, which is how nearly every operation's location is found.
  unsigned lineIndex = 0;
  const char *lineStart;
  std::string errorMessage;
  brenvo::SMLoc errorLoc;
};

} // namespace ozrel

#endif // OZREL_PARSER_LEXER_H
