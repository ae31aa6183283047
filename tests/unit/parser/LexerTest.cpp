/*
 * Feeds short in-memory texts to a Lexer and compares what comes out: token kinds and spellings,
 * error messages and offsets, decoded values, lines and columns. Good input mostly goes through
 * lexAll, which flattens a text to a vector; the error test pulls tokens itself because it asks
 * the same Lexer for message and location afterwards. Tokens come left to right until eof or
 * error, and resetPointer is the one way these tests move the position otherwise.
 */
#include "ozrel/Parser/Lexer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace ozrel;

namespace {

struct Lexed {
  Token::Kind kind;
  std::string spelling;
};

// The token that ends the run is stored too, so each expected list closes with an eof entry of
// empty spelling. The limit of 1000 turns a lexer that never reaches eof into a size mismatch
// instead of a hang.
std::vector<Lexed> lexAll(brenvo::StringRef text) {
  Lexer lexer(text);
  std::vector<Lexed> tokens;
  for (int guard = 0; guard < 1000; ++guard) {
    Token tok = lexer.lexToken();
    tokens.push_back({tok.getKind(), tok.getSpelling().str()});
    if (tok.is(Token::eof) || tok.is(Token::error))
      break;
  }
  return tokens;
}

TEST(LexerTest, TokenKindsAndSpellings) {
  struct Case {
    const char *text;
    std::vector<Lexed> expected;
  };
  // The longest match decides where tokens split. In `2x?x4xf32` the `2` ends at `x`, that `x`
  // ends at `?`, and `x4xf32` is one bare identifier because digits may continue a name. `0xf32`
  // is a single hex integer, while `0x` before a blank falls back to `0` and `x`. A `-` belongs to
  // `%a-b.c`, yet in `!ns.t->i32` it starts the arrow.
  const Case cases[] = {
      {"-> : , ... = > < { } ( ) [ ] - + ? * |",
       {{Token::arrow, "->"},
        {Token::colon, ":"},
        {Token::comma, ","},
        {Token::ellipsis, "..."},
        {Token::equal, "="},
        {Token::greater, ">"},
        {Token::less, "<"},
        {Token::l_brace, "{"},
        {Token::r_brace, "}"},
        {Token::l_paren, "("},
        {Token::r_paren, ")"},
        {Token::l_square, "["},
        {Token::r_square, "]"},
        {Token::minus, "-"},
        {Token::plus, "+"},
        {Token::question, "?"},
        {Token::star, "*"},
        {Token::vertical_bar, "|"},
        {Token::eof, ""}}},
      {"func.func x3xf32 _a$b",
       {{Token::bare_identifier, "func.func"},
        {Token::bare_identifier, "x3xf32"},
        {Token::bare_identifier, "_a$b"},
        {Token::eof, ""}}},
      {"i1 si8 ui64 i index i32x",
       {{Token::inttype, "i1"},
        {Token::inttype, "si8"},
        {Token::inttype, "ui64"},
        {Token::bare_identifier, "i"},
        {Token::bare_identifier, "index"},
        {Token::bare_identifier, "i32x"},
        {Token::eof, ""}}},
      {"%0 %arg1 %a-b.c ^bb0 #tosa.nan_mode !tosa.shape<",
       {{Token::percent_identifier, "%0"},
        {Token::percent_identifier, "%arg1"},
        {Token::percent_identifier, "%a-b.c"},
        {Token::caret_identifier, "^bb0"},
        {Token::hash_identifier, "#tosa.nan_mode"},
        {Token::exclamation_identifier, "!tosa.shape"},
        {Token::less, "<"},
        {Token::eof, ""}}},
      {"!ns.t->i32",
       {{Token::exclamation_identifier, "!ns.t"},
        {Token::arrow, "->"},
        {Token::inttype, "i32"},
        {Token::eof, ""}}},
      {"@main @\"quoted name\"",
       {{Token::at_identifier, "@main"},
        {Token::at_identifier, "@\"quoted name\""},
        {Token::eof, ""}}},
      // Numbers: hex needs a digit after `0x`; a float needs its `.`.
      {"42 0x1F 0xf32 0x 1.5 2. 1.0e-3 1e5 3.0E+38",
       {{Token::integer, "42"},
        {Token::integer, "0x1F"},
        {Token::integer, "0xf32"},
        {Token::integer, "0"},
        {Token::bare_identifier, "x"},
        {Token::floatliteral, "1.5"},
        {Token::floatliteral, "2."},
        {Token::floatliteral, "1.0e-3"},
        {Token::integer, "1"},
        {Token::bare_identifier, "e5"},
        {Token::floatliteral, "3.0E+38"},
        {Token::eof, ""}}},
      {"2x?x4xf32",
       {{Token::integer, "2"},
        {Token::bare_identifier, "x"},
        {Token::question, "?"},
        {Token::bare_identifier, "x4xf32"},
        {Token::eof, ""}}},
      {"\"a\\\"b\" // comment to the end\n\"\\n\\t\\41\"",
       {{Token::string, "\"a\\\"b\""}, {Token::string, "\"\\n\\t\\41\""}, {Token::eof, ""}}},
      {"", {{Token::eof, ""}}},
      {"\xEF\xBB\xBFi8", {{Token::inttype, "i8"}, {Token::eof, ""}}},
      {"// only a comment", {{Token::eof, ""}}},
  };
  for (const Case &c : cases) {
    std::vector<Lexed> got = lexAll(c.text);
    // A mismatch has to end the test here, since the loop below indexes both vectors up to
    // got.size().
    ASSERT_EQ(got.size(), c.expected.size()) << c.text;
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].kind, c.expected[i].kind) << c.text << " token " << i;
      EXPECT_EQ(got[i].spelling, c.expected[i].spelling) << c.text << " token " << i;
    }
  }
}

TEST(LexerTest, MalformedInputGivesErrorTokens) {
  struct Case {
    // A std::string with an explicit length, so that the case with a zero byte keeps all 5 of its
    // bytes.
    std::string text;
    size_t errorOffset;
    const char *message;
  };
  // Offsets count bytes from the start of the text. An unterminated string is reported where it
  // breaks off: at 4, the end, for `"abc`, and at 3, the line break, in the next case. A bad
  // escape points at its backslash, bad UTF-8 at the first byte of the sequence, and a malformed
  // name such as `@1` at its sigil.
  const Case cases[] = {
      {"\"abc", 4, "expected '\"' in string literal"},
      {"\"ab\ncd\"", 3, "expected '\"' in string literal"},
      {"\"a\\qb\"", 2, "unknown escape in string literal"},
      {"\"a\\", 2, "expected '\"' in string literal"},
      {"  \"\xC3\x28\"", 3, "invalid UTF-8 in string literal"},
      {"\"\xE0\x80\xAF\"", 1, "invalid UTF-8 in string literal"}, // overlong
      {"\"\xED\xA0\x80\"", 1, "invalid UTF-8 in string literal"}, // surrogate
      {"x \xFF", 2, "unexpected character"},
      {std::string("a \0 b", 5), 2, "unexpected character"},
      {"a / b", 2, "unexpected character"},
      {"..", 0, "unexpected character"},
      {"@1", 0, "@ identifier expected to start with letter or '_'"},
      {"% x", 0, "invalid SSA name"},
      {"^", 0, "invalid block name"},
      {"#-", 0, "invalid attribute name"},
      {"!", 0, "invalid type identifier"},
  };
  for (const Case &c : cases) {
    brenvo::StringRef text(c.text.data(), c.text.size());
    Lexer lexer(text);
    Token tok = lexer.lexToken();
    // Good tokens in front are skipped, such as the `x` before `\xFF`. Stopping at eof too lets a
    // wrongly accepted text fail the assertion instead of looping.
    while (tok.isNot(Token::error) && tok.isNot(Token::eof))
      tok = lexer.lexToken();
    ASSERT_TRUE(tok.is(Token::error)) << c.text;
    EXPECT_EQ(lexer.getErrorMessage(), c.message) << c.text;
    EXPECT_EQ(lexer.getErrorLoc().getPointer() - text.data(), static_cast<long>(c.errorOffset))
        << c.text;
  }
}

TEST(LexerTest, ValidUtf8InStringsIsAccepted) {
  std::vector<Lexed> got = lexAll("\"h\xC3\xA9llo \xE2\x82\xAC \xF0\x9F\x98\x80\"");
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].kind, Token::string);
}

TEST(LexerTest, TokenValues) {
  struct IntCase {
    const char *text;
    std::optional<uint64_t> value;
  };
  // 18446744073709551616 is 2^64, one more than UINT64_MAX. It still has to lex as an integer
  // token; the overflow shows up only as nullopt from the value getter.
  const IntCase ints[] = {{"0", 0},
                          {"18446744073709551615", UINT64_MAX},
                          {"18446744073709551616", std::nullopt},
                          {"0xFFFFFFFFFFFFFFFF", UINT64_MAX},
                          {"0x10000000000000000", std::nullopt},
                          {"0x7fC00000", 0x7FC00000u}};
  for (const IntCase &c : ints) {
    Lexer lexer(c.text);
    Token tok = lexer.lexToken();
    ASSERT_TRUE(tok.is(Token::integer)) << c.text;
    EXPECT_EQ(tok.getUInt64IntegerValue(), c.value) << c.text;
  }

  // Correct rounding: the machine's conversion of the same text is the reference.
  for (const char *text : {"0.1", "1.5", "2.", "3.4028234663852886e+38", "4.9e-324",
                           "2.2250738585072011e-308", "123456789012345678901234567890.0"}) {
    Lexer lexer(text);
    Token tok = lexer.lexToken();
    ASSERT_TRUE(tok.is(Token::floatliteral)) << text;
    ASSERT_TRUE(tok.getFloatingPointValue().has_value()) << text;
    // Exact equality, so a result one unit off in the last place fails. 4.9e-324 covers the
    // subnormal range, and 2.2250738585072011e-308 lies just below DBL_MIN.
    EXPECT_EQ(*tok.getFloatingPointValue(), std::strtod(text, nullptr)) << text;
  }

  Lexer types("si7 ui1 i99999999999");
  Token si7 = types.lexToken();
  EXPECT_EQ(si7.getIntTypeBitwidth(), 7u);
  EXPECT_EQ(si7.getIntTypeSignedness(), true);
  Token ui1 = types.lexToken();
  EXPECT_EQ(ui1.getIntTypeBitwidth(), 1u);
  EXPECT_EQ(ui1.getIntTypeSignedness(), false);
  // The width 99999999999 needs more than 32 bits and comes back as nullopt. The signedness is
  // nullopt as well; the name has neither `s` nor `u` in front.
  Token huge = types.lexToken();
  EXPECT_EQ(huge.getIntTypeBitwidth(), std::nullopt);
  EXPECT_EQ(huge.getIntTypeSignedness(), std::nullopt);

  Lexer strings("\"a\\\"b\\\\c\\n\\t\\41\\ff\" @\"x\\22y\" @plain");
  // Each of these calls takes the next token, so their order follows the text. Two hex digits
  // after a backslash give one byte: `\41` becomes `A`, `\ff` the byte 0xFF and `\22` a quote.
  // getSymbolReference drops the `@` and, in the quoted form, the quotes.
  EXPECT_EQ(strings.lexToken().getStringValue(), std::string("a\"b\\c\n\tA\xff"));
  EXPECT_EQ(strings.lexToken().getSymbolReference(), "x\"y");
  EXPECT_EQ(strings.lexToken().getSymbolReference(), "plain");
}

TEST(LexerTest, ResetPointerRelexesFromThere) {
  brenvo::StringRef text = "0xf32";
  Lexer lexer(text);
  Token tok = lexer.lexToken();
  ASSERT_TRUE(tok.is(Token::integer));
  // A dimension list reads `0` and resumes after the `x`.
  lexer.resetPointer(text.data() + 2);
  Token elt = lexer.lexToken();
  EXPECT_TRUE(elt.is(Token::inttype) || elt.is(Token::bare_identifier));
  EXPECT_EQ(elt.getSpelling(), "f32");
  EXPECT_TRUE(lexer.lexToken().is(Token::eof));
  EXPECT_TRUE(lexer.lexToken().is(Token::eof));
}


// The lexer knows the line it is in, across comments and blank lines and after moves in either
// direction; positions off that line are left to the caller.
TEST(LexerTest, KnowsTheLineItIsIn) {
  std::string text = "a b\n// note\n\n  %x = c\n\"s\" d\n";
  // Line and column of every offset, counted here from the line breaks.
  auto expected = [&](size_t offset) {
    size_t line = 1, start = 0;
    for (size_t i = 0; i < offset; ++i)
      if (text[i] == '\n') {
        ++line;
        start = i + 1;
      }
    return std::make_pair(unsigned(line), unsigned(offset - start + 1));
  };
  // The result only says whether the lexer knew the position. Wrong numbers fail through the
  // EXPECT_EQ inside, and check still returns true.
  auto check = [&](const Lexer &lexer, const char *ptr) {
    unsigned line = 0, column = 0;
    if (!lexer.getCurrentLineAndColumn(ptr, line, column))
      return false;
    EXPECT_EQ(std::make_pair(line, column), expected(size_t(ptr - text.data())))
        << "offset " << (ptr - text.data());
    return true;
  };
  Lexer lexer(text);
  for (Token tok = lexer.lexToken(); !tok.is(Token::eof); tok = lexer.lexToken()) {
    ASSERT_FALSE(tok.is(Token::error));
    EXPECT_TRUE(check(lexer, tok.getSpelling().data())) << tok.getSpelling().str();
    EXPECT_TRUE(check(lexer, lexer.getCurPtr()));
  }
  // The first token is on a line the lexer has left.
  EXPECT_FALSE(check(lexer, text.data()));

  size_t percent = text.find('%'), quote = text.find('"');
  // The targets are offsets 2, 15, 22, 0, 24 and 16, so the moves go both ways and across the
  // comment and blank line. Offset 24 is the closing quote of `"s"`, from which lexing yields an
  // error token whose place must still be known; 16 lands inside `%x`.
  for (size_t target : {size_t(2), percent, quote, size_t(0), quote + 2, percent + 1}) {
    lexer.resetPointer(text.data() + target);
    EXPECT_TRUE(check(lexer, text.data() + target)) << "after a move to " << target;
    Token tok = lexer.lexToken();
    EXPECT_TRUE(check(lexer, tok.getSpelling().data())) << "after a move to " << target;
  }
}

} // namespace
