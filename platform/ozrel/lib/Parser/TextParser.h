#ifndef OZREL_LIB_PARSER_TEXTPARSER_H
#define OZREL_LIB_PARSER_TEXTPARSER_H

// The recursive-descent core shared by the operation parser and the custom
// parsers handed to dialects: token handling, errors, types, attributes and
// locations. Everything here reports its own errors and fails; nothing
// recovers, so the first error ends the parse.

#include "ozrel/IR/Builders.h"
#include "ozrel/IR/BuiltinAttributes.h"
#include "ozrel/IR/BuiltinTypes.h"
#include "ozrel/IR/Diagnostics.h"
#include "ozrel/IR/Location.h"
#include "ozrel/IR/OZRELContext.h"
#include "ozrel/IR/OpImplementation.h"
#include "ozrel/Parser/Lexer.h"

#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace ozrel {
namespace detail {

/// How deep types, attributes and regions may nest before the parser gives up
/// (keeps the recursion far from the end of the stack).
constexpr unsigned kMaxNestingDepth = 512;

/// A quick hash of a short text (names, spellings of types and attributes):
/// whole words at a time, well mixed in the low bits that pick a slot.
inline uint64_t hashText(std::string_view text) {
  auto read8 = [](const char *p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
  };
  auto read4 = [](const char *p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return uint64_t(v);
  };
  const char *p = text.data();
  size_t n = text.size();
  uint64_t a, b;
  if (n >= 8) {
    a = read8(p);
    b = read8(p + n - 8);
    for (size_t i = 8; i + 8 < n; i += 8)
      a = (a ^ read8(p + i)) * 0x9e3779b97f4a7c15ull + (a >> 31);
  } else if (n >= 4) {
    a = read4(p);
    b = read4(p + n - 4);
  } else {
    a = n == 0 ? 0
               : uint64_t(static_cast<unsigned char>(p[0])) |
                     uint64_t(static_cast<unsigned char>(p[n / 2])) << 8 |
                     uint64_t(static_cast<unsigned char>(p[n - 1])) << 16;
    b = 0;
  }
  uint64_t h = (a ^ 0xa0761d6478bd642full) * (b ^ (0xe7037ed1a0b428dbull + n));
  h ^= h >> 32;
  h *= 0xbf58476d1ce4e5b9ull;
  return h ^ (h >> 29);
}

/// Turns buffer positions into lines and columns, building the table of line
/// starts only as far as positions are asked for.
class LineTable {
public:
  /// A table over `buffer`.
  explicit LineTable(brenvo::StringRef buffer) : buffer(buffer) { lineStarts.push_back(0); }
  /// The 1-based line and column of `ptr`, which lies in the buffer or at its end.
  std::pair<unsigned, unsigned> getLineAndColumn(const char *ptr);

private:
  brenvo::StringRef buffer;
  std::vector<size_t> lineStarts;
  size_t scannedTo = 0;
  // The line of the last answer: positions mostly come in order, on the same
  // line or the next one.
  size_t lastLine = 0;
};

/// What one parse shares between the operation parser and its helpers.
struct ParserState {
  /// A parse of `buffer`, named `bufferName` in locations, whose first line is `firstLine`.
  ParserState(brenvo::StringRef buffer, brenvo::StringRef bufferName, OZRELContext *context,
              unsigned firstLine);

  /// The context everything is made in.
  OZRELContext *context;
  /// The builder handed to custom parsers.
  Builder builder;
  /// The token source.
  Lexer lex;
  /// The next token.
  Token curToken;
  /// The buffer's name as it appears in locations.
  StringAttr bufferName;
  /// Line and column lookup.
  LineTable lines;
  /// Added to every line number (for a case cut out of a larger file).
  unsigned lineOffset;
  /// Current depth of nested types, attributes and regions.
  unsigned nestingDepth = 0;
  /// Errors reported so far, to tell a silent hook failure from a reported one.
  unsigned numErrors = 0;
  /// Bytes that literals may still take beyond their text: a wide integer
  /// type makes a short literal costly, and the parse must stay bounded.
  uint64_t memoryBudget;
  /// The dialects whose operations may be written without their prefix, innermost last.
  /// The names come from the operation classes and outlive the parse.
  brenvo::SmallVector<brenvo::StringRef, 4> defaultDialectStack;
  /// The end of the last token consumed (the end of a type's spelling).
  const char *lastTokenEnd = nullptr;
  /// A copy of `text` that lives as long as the parse, for the keys of the
  /// tables below: a key left in the buffer sits far behind the text it is
  /// compared with and misses the cache at every use. Long texts stay where
  /// they are, since a copy would double what a large literal costs.
  std::string_view remember(std::string_view text);
  /// Where remembered texts live, and the room left in the last chunk.
  std::vector<std::unique_ptr<char[]>> rememberedChunks;
  size_t rememberedFree = 0;
  /// Types written as one keyword (`i32`, `f16`, `index`), by spelling: they
  /// recur on nearly every line.
  std::unordered_map<std::string_view, Type> keywordTypes;
  /// Function types recently read, by their spelling: a module repeats the
  /// same few signatures on every operation.
  struct SpelledType {
    std::string_view spelling;
    Type type;
  };
  SpelledType recentFunctionTypes[8];
  /// Where the next recentFunctionTypes entry goes.
  unsigned nextRecentFunctionType = 0;
  /// Hashes a span of the buffer.
  struct SpanHash {
    size_t operator()(std::string_view span) const noexcept;
  };
  /// Attributes read without a type from the caller, by their exact text:
  /// the same bytes always read as the same attribute, and a model writes the
  /// same few attributes on every line.
  std::unordered_map<std::string_view, Attribute, SpanHash> spelledAttributes;
  /// The entries of attribute dictionaries, in their order, by their text.
  /// A dictionary ends at its closing brace whatever follows, so a text that
  /// starts with a remembered one reads as it: they are found by their first
  /// bytes, without looking for the end.
  /// A dialect's own dictionary syntax keeps what it read under an owner of
  /// its own and a key, apart from the plain syntax (null owner).
  struct SpelledDictionary {
    std::string_view spelling;
    std::vector<NamedAttribute> entries;
    const void *owner = nullptr;
    std::string_view ownerKey;
  };
  static constexpr size_t kDictionaryKeySize = 16;
  std::unordered_map<std::string_view, std::vector<SpelledDictionary>, SpanHash>
      spelledDictionaries;
};

/// The core parser: tokens, errors, types, attributes, locations.
class TextParser {
public:
  using Delimiter = AsmParser::Delimiter;

  /// A parser over shared state.
  explicit TextParser(ParserState &state) : state(state) {}

  /// The context.
  OZRELContext *getContext() const { return state.context; }
  /// The builder over the context.
  Builder &getBuilder() const { return state.builder; }
  /// The next token.
  const Token &getToken() const { return state.curToken; }
  /// The shared state.
  ParserState &getState() const { return state; }

  //===--------------------------------------------------------------------===//
  // Tokens and errors
  //===--------------------------------------------------------------------===//

  /// Moves to the next token.
  void consumeToken() {
    state.lastTokenEnd = state.curToken.getSpelling().data() + state.curToken.getSpelling().size();
    state.curToken = state.lex.lexToken();
  }
  /// Consumes the next token when it is of `kind`.
  bool consumeIf(Token::Kind kind) {
    if (state.curToken.isNot(kind))
      return false;
    consumeToken();
    return true;
  }
  /// Moves past a dimension whose text ends at `end`. An `x` right after it that leads to
  /// another dimension becomes a token of its own: lexed as usual, it would start an identifier
  /// running to the end of the list, and a long list would be lexed again from each `x`.
  void consumeDimension(const char *end) {
    state.lastTokenEnd = end;
    brenvo::StringRef buffer = state.lex.getBuffer();
    size_t left = static_cast<size_t>(buffer.data() + buffer.size() - end);
    if (left >= 2 && end[0] == 'x' && ((end[1] >= '0' && end[1] <= '9') || end[1] == '?')) {
      state.lex.resetPointer(end + 1);
      state.curToken = Token(Token::bare_identifier, brenvo::StringRef(end, 1));
      return;
    }
    resetToken(end);
  }
  /// Restarts lexing at `ptr` (inside the buffer).
  void resetToken(const char *ptr) {
    state.lex.resetPointer(ptr);
    state.curToken = state.lex.lexToken();
  }

  /// The file-line-column location of a position.
  Location getEncodedSourceLocation(SMLoc loc);
  /// Reports an error at `loc`.
  InFlightDiagnostic emitError(SMLoc loc, brenvo::StringRef message = {});
  /// Reports an error at the next token.
  InFlightDiagnostic emitError(brenvo::StringRef message = {}) {
    return emitError(getToken().getLoc(), message);
  }
  /// Reports that the next token is not what `message` expects (or the
  /// lexer's own message when the next token is malformed).
  InFlightDiagnostic emitWrongTokenError(brenvo::StringRef message);
  /// Consumes a token of `kind`, else reports `message`.
  brenvo::ParseResult parseToken(Token::Kind kind, brenvo::StringRef message);
  /// Consumes a token of `kind`, else reports "expected 'SPELLING'".
  brenvo::ParseResult parseToken(Token::Kind kind);

  /// Reads a comma-separated list in the given brackets.
  brenvo::ParseResult
  parseCommaSeparatedList(Delimiter delimiter,
                          brenvo::function_ref<brenvo::ParseResult()> parseElementFn,
                          brenvo::StringRef contextMessage = {});
  /// Reads elements separated by commas up to `rightToken`, which it
  /// consumes; the list may be empty.
  brenvo::ParseResult
  parseCommaSeparatedListUntil(Token::Kind rightToken,
                               brenvo::function_ref<brenvo::ParseResult()> parseElementFn);

  /// Takes `bytes` from the memory budget for a literal at `loc`; reports
  /// and fails when the budget is spent.
  brenvo::ParseResult chargeMemory(uint64_t bytes, SMLoc loc);
  /// Enters one more level of nesting; reports and fails past the limit.
  brenvo::ParseResult enterNesting();
  /// Leaves a level entered by enterNesting.
  void exitNesting() { --state.nestingDepth; }

  /// Reads a bare keyword (identifier or int type) when one is next.
  brenvo::ParseResult parseOptionalKeyword(brenvo::StringRef *keyword);
  /// True when the next token can be a bare keyword.
  bool isCurrentTokenAKeyword() const { return getToken().isKeywordLike(); }

  //===--------------------------------------------------------------------===//
  // Numbers
  //===--------------------------------------------------------------------===//

  /// Reads `-`? integer when an integer is next (see AsmParser::parseOptionalInteger).
  brenvo::OptionalParseResult parseOptionalInteger(brenvo::APInt &result);
  /// Reads `-`? (float | integer) as a double.
  brenvo::ParseResult parseFloat(double &result);
  /// Reads `-`? (float | integer | hex bit pattern) in a float format.
  brenvo::ParseResult parseFloat(const brenvo::fltSemantics &semantics, brenvo::APFloat &result);
  /// The float a literal token denotes in `semantics`: decimal text, or a
  /// hexadecimal integer read as the bit pattern. Reports errors at the token.
  std::optional<brenvo::APFloat> parseFloatFromLiteral(const Token &tok, bool isNegative,
                                                       const brenvo::fltSemantics &semantics);
  /// The integer a token denotes (negated when `isNegative`), as a signed
  /// APInt of at least 64 bits; empty when too large for any integer type.
  std::optional<brenvo::APInt> getIntegerValue(const Token &tok, bool isNegative);

  //===--------------------------------------------------------------------===//
  // Types
  //===--------------------------------------------------------------------===//

  /// Reads a type; null after reporting an error.
  Type parseType();
  /// Reads a type when one begins at the next token.
  brenvo::OptionalParseResult parseOptionalType(Type &type);
  /// Reads a type that is not a function type.
  Type parseNonFunctionType();
  /// Reads `(T, ...) -> R`.
  Type parseFunctionType();
  /// Reads `T` (not a function type), `()` or `(T, ...)`.
  brenvo::ParseResult parseFunctionResultTypes(brenvo::SmallVectorImpl<Type> &elements);
  /// Reads `T, T, ...` (at least one).
  brenvo::ParseResult parseTypeListNoParens(brenvo::SmallVectorImpl<Type> &elements);
  /// Reads `(T, ...)` or `()`.
  brenvo::ParseResult parseTypeListParens(brenvo::SmallVectorImpl<Type> &elements);
  /// Reads dimensions each followed by `x` (the last one alone when
  /// `withTrailingX` is false).
  brenvo::ParseResult parseDimensionListRanked(brenvo::SmallVectorImpl<int64_t> &dimensions,
                                               bool allowDynamic = true, bool withTrailingX = true);
  /// Reads the `x` that follows a dimension (it may start a longer identifier).
  brenvo::ParseResult parseXInDimensionList();
  /// True when the next token can start a type.
  bool isCurrentTokenATypeStart() const;

  //===--------------------------------------------------------------------===//
  // Attributes
  //===--------------------------------------------------------------------===//

  /// Reads an attribute; `type`, when given, is taken by a literal that has
  /// no `: type`. Null after reporting an error.
  Attribute parseAttribute(Type type = {});
  /// Reads an attribute when one begins at the next token.
  brenvo::OptionalParseResult parseOptionalAttribute(Attribute &attribute, Type type = {});
  /// Reads `{name = value, ...}` into `attributes`; names must be distinct.
  brenvo::ParseResult parseAttributeDict(NamedAttrList &attributes);
  /// When the text at the current token is a dictionary remembered under
  /// `owner` and `ownerKey`, appends its entries to `attributes`, moves past it
  /// and returns true.
  bool replayDictionary(const void *owner, std::string_view ownerKey, NamedAttrList &attributes);
  /// Remembers `entries` as what the dictionary text from `start` to the last
  /// token read reads as under `owner` and `ownerKey`.
  void rememberDictionary(const void *owner, std::string_view ownerKey, const char *start,
                          brenvo::ArrayRef<NamedAttribute> entries);
  /// Reads `@name` or `@"name"` when `@` is next.
  brenvo::ParseResult parseOptionalSymbolName(StringAttr &result);
  /// True when the next token can start an attribute.
  bool isCurrentTokenAnAttributeStart() const;

  //===--------------------------------------------------------------------===//
  // Locations
  //===--------------------------------------------------------------------===//

  /// Reads `loc(...)`.
  brenvo::ParseResult parseLocation(Location &result);
  /// Reads what is inside `loc(...)`.
  brenvo::ParseResult parseLocationInstance(Location &result);
  /// Reads `loc(...)` when the keyword `loc` is next.
  brenvo::ParseResult parseOptionalLocationSpecifier(std::optional<Location> &result);

protected:
  ParserState &state;

private:
  Type parseNonFunctionTypeUncached();
  Type parseComplexType();
  Type parseTensorType();
  Type parseVectorType();
  Type parseDialectType();
  Type parseTypeAfterNesting();

  Attribute parseAttributeAfterNesting(Type type);
  brenvo::ParseResult parseAttributeDictEntries(NamedAttrList &attributes);
  /// True when a remembered text of `size` bytes may stand in for a parse at
  /// the current depth (it nests no deeper than it is long).
  bool fitsNesting(size_t size) const {
    return state.nestingDepth + 2 * size + 2 <= kMaxNestingDepth;
  }
  /// Moves past a remembered text that ends at `end`.
  void skipRemembered(const char *end) {
    state.lastTokenEnd = end;
    resetToken(end);
  }
  Attribute parseNumberAttr(Type type, bool isNegative);
  Attribute parseDenseElementsAttr(Type attrType);
  Attribute parseDenseArrayAttr();
  Attribute parseDialectAttr(Type type);
  Attribute parseSymbolRefAttr();
  Attribute parseTypedString(Type type);

  brenvo::ParseResult parseFileLineColOrNameLoc(Location &result);
  brenvo::ParseResult parseFusedLoc(Location &result);
};

/// Where the text of an attribute that starts at `start` may end, judged
/// from its brackets alone: before the first `,` or unmatched closing bracket.
/// Null for text not worth remembering (long, or holding a comment). The
/// guess only selects what to look up: a remembered text always reads the
/// same way.
const char *guessSpanEnd(brenvo::StringRef buffer, const char *start);

/// `text` for quoting in a message: names can be as long as the input, so
/// long ones are cut to their first 80 characters and "...".
std::string abbreviate(brenvo::StringRef text);

/// Scans the body of a dialect symbol that starts at `start` (the mnemonic,
/// then a balanced `<...>` when one follows); returns its length.
size_t scanDialectSymbolBody(brenvo::StringRef buffer, const char *start);

} // namespace detail
} // namespace ozrel

#endif // OZREL_LIB_PARSER_TEXTPARSER_H
