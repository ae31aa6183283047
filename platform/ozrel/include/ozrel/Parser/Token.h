#ifndef OZREL_PARSER_TOKEN_H
#define OZREL_PARSER_TOKEN_H

#include "brenvo/SourceMgr.h"
#include "brenvo/StringRef.h"

#include <cstdint>
#include <optional>
#include <string>

namespace ozrel {

/// One lexical token of the textual IR: its kind and its spelling in the buffer.
class Token {
public:
  /// The kinds of token.
  enum Kind {
    // Markers.
    eof,   ///< End of the buffer.
    error, ///< A malformed token; the lexer has reported it.

    // Identifiers.
    bare_identifier,        ///< `foo`, `func.func`, `x3xf32`
    at_identifier,          ///< `@foo` or `@"any text"`
    hash_identifier,        ///< `#tosa.nan_mode`
    percent_identifier,     ///< `%0`, `%arg1`
    caret_identifier,       ///< `^bb0`
    exclamation_identifier, ///< `!tosa.shape`

    // Literals.
    integer,      ///< `42`, `0x1F`
    floatliteral, ///< `1.5`, `2.`, `1.0e-3`
    string,       ///< `"text"` (spelling keeps the quotes)
    inttype,      ///< `i32`, `si8`, `ui16`

    // Punctuation.
    arrow,        ///< `->`
    colon,        ///< `:`
    comma,        ///< `,`
    ellipsis,     ///< `...`
    equal,        ///< `=`
    greater,      ///< `>`
    l_brace,      ///< `{`
    l_paren,      ///< `(`
    l_square,     ///< `[`
    less,         ///< `<`
    minus,        ///< `-`
    plus,         ///< `+`
    question,     ///< `?`
    r_brace,      ///< `}`
    r_paren,      ///< `)`
    r_square,     ///< `]`
    star,         ///< `*`
    vertical_bar, ///< `|`
  };

  /// A token of `kind` spelled by `spelling`.
  Token(Kind kind, brenvo::StringRef spelling) : kind(kind), spelling(spelling) {}

  /// The token's kind.
  Kind getKind() const { return kind; }
  /// True when the token is of `k`.
  bool is(Kind k) const { return kind == k; }
  /// True when the token is not of `k`.
  bool isNot(Kind k) const { return kind != k; }
  /// True when the token is a bare identifier spelled `keyword`.
  bool isKeyword(brenvo::StringRef keyword) const {
    return kind == bare_identifier && spelling == keyword;
  }
  /// True for tokens that can read as a bare keyword (identifiers and int types).
  bool isKeywordLike() const { return kind == bare_identifier || kind == inttype; }

  /// The token's text in the buffer.
  brenvo::StringRef getSpelling() const { return spelling; }
  /// The position of the token's first character.
  brenvo::SMLoc getLoc() const { return brenvo::SMLoc::getFromPointer(spelling.data()); }
  /// The position just past the token.
  brenvo::SMLoc getEndLoc() const {
    return brenvo::SMLoc::getFromPointer(spelling.data() + spelling.size());
  }

  /// The value of an integer token that fits 64 bits unsigned, decimal or hexadecimal.
  std::optional<uint64_t> getUInt64IntegerValue() const;
  /// The value of a float token, correctly rounded to double.
  std::optional<double> getFloatingPointValue() const;
  /// The width of an inttype token, when it fits an unsigned.
  std::optional<unsigned> getIntTypeBitwidth() const;
  /// For an inttype: true for `si`, false for `ui`, empty for signless `i`.
  std::optional<bool> getIntTypeSignedness() const;
  /// The contents of a string token (or of `@"..."`), with escapes resolved.
  std::string getStringValue() const;
  /// The name of a symbol token without `@` and quotes, escapes resolved.
  std::string getSymbolReference() const;

  /// The fixed spelling of a punctuation kind, for messages ("->", "{", ...).
  static const char *getTokenSpelling(Kind kind);

private:
  Kind kind;
  brenvo::StringRef spelling;
};

} // namespace ozrel

#endif // OZREL_PARSER_TOKEN_H
