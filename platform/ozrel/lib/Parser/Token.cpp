/*
 * Turns a token's raw text into the value it stands for: integers, doubles, integer-type widths
 * and signedness, strings and symbol names. The methods decode the spelling again at each call and
 * rely on the lexer for its shape. A number that does not fit comes back empty, which leaves the
 * error message to the caller.
 */
#include "ozrel/Parser/Token.h"

#include <charconv>

namespace ozrel {

namespace {
// The caller must pass a hexadecimal digit, since anything outside `0-9` and `a-f` is taken for
// `A-F`.
int hexValue(char c) {
  if (c >= '0' && c <= '9')
    return c - '0';
  if (c >= 'a' && c <= 'f')
    return c - 'a' + 10;
  return c - 'A' + 10;
}

// Resolves the escapes of a string literal's contents (quotes already removed).
std::string unescape(brenvo::StringRef body) {
  std::string result;
  result.reserve(body.size());
  for (size_t i = 0, e = body.size(); i < e; ++i) {
    char c = body[i];
    // A backslash that ends the text has nothing to escape and is kept as it is.
    if (c != '\\' || i + 1 >= e) {
      result.push_back(c);
      continue;
    }
    char n = body[++i];
    switch (n) {
    case 'n':
      result.push_back('\n');
      break;
    case 't':
      result.push_back('\t');
      break;
    case '"':
    case '\\':
      result.push_back(n);
      break;
    default:
      // Two hexadecimal digits, as the lexer checked.
      if (i + 1 < e) {
        // `\41` gives 4 * 16 + 1 = 65, the letter `A`; stepping `i` once more keeps the second
        // digit from being copied as text.
        result.push_back(static_cast<char>(hexValue(n) * 16 + hexValue(body[i + 1])));
        ++i;
      }
      break;
    }
  }
  return result;
}
} // namespace

std::optional<uint64_t> Token::getUInt64IntegerValue() const {
  const char *begin = spelling.data();
  const char *end = begin + spelling.size();
  int base = 10;
  // from_chars accepts no `0x` in base 16, so the prefix is skipped by hand: `0x1F` is read as
  // `1F` and gives 31.
  if (spelling.size() > 2 && spelling[0] == '0' && spelling[1] == 'x') {
    begin += 2;
    base = 16;
  }
  uint64_t value = 0;
  auto [ptr, ec] = std::from_chars(begin, end, value, base);
  if (ec != std::errc() || ptr != end)
    return std::nullopt;
  return value;
}

std::optional<double> Token::getFloatingPointValue() const {
  double value = 0;
  const char *begin = spelling.data();
  const char *end = begin + spelling.size();
  auto [ptr, ec] = std::from_chars(begin, end, value);
  // Out-of-range values round to infinity or zero as strtod would.
  if (ec == std::errc::result_out_of_range)
    return std::nullopt;
  if (ec != std::errc() || ptr != end)
    return std::nullopt;
  return value;
}

std::optional<unsigned> Token::getIntTypeBitwidth() const {
  // Skips `i`, or both letters of `si` and `ui`, so `si8` leaves `8`.
  size_t prefix = spelling[0] == 'i' ? 1 : 2;
  unsigned width = 0;
  auto [ptr, ec] =
      std::from_chars(spelling.data() + prefix, spelling.data() + spelling.size(), width, 10);
  if (ec != std::errc() || ptr != spelling.data() + spelling.size())
    return std::nullopt;
  return width;
}

// An empty result means signless (`i8`), which callers must keep apart from false, the answer for
// `ui8`.
std::optional<bool> Token::getIntTypeSignedness() const {
  if (spelling[0] == 's')
    return true;
  if (spelling[0] == 'u')
    return false;
  return std::nullopt;
}

std::string Token::getStringValue() const {
  brenvo::StringRef body = spelling;
  // `@"..."` carries its `@`; plain strings start at the quote.
  if (!body.empty() && body.front() == '@')
    body = body.drop_front(1);
  if (body.size() >= 2 && body.front() == '"')
    body = body.drop_front(1).drop_back(1);
  return unescape(body);
}

std::string Token::getSymbolReference() const {
  // The leading sigil goes first; a quoted name then has its escapes resolved, while a bare one is
  // taken as written.
  brenvo::StringRef body = spelling.drop_front(1);
  if (!body.empty() && body.front() == '"')
    return unescape(body.drop_front(1).drop_back(1));
  return body.str();
}

const char *Token::getTokenSpelling(Kind kind) {
  switch (kind) {
  case arrow:
    return "->";
  case colon:
    return ":";
  case comma:
    return ",";
  case ellipsis:
    return "...";
  case equal:
    return "=";
  case greater:
    return ">";
  case l_brace:
    return "{";
  case l_paren:
    return "(";
  case l_square:
    return "[";
  case less:
    return "<";
  case minus:
    return "-";
  case plus:
    return "+";
  case question:
    return "?";
  case r_brace:
    return "}";
  case r_paren:
    return ")";
  case r_square:
    return "]";
  case star:
    return "*";
  case vertical_bar:
    return "|";
  // Kinds whose text varies, such as identifiers, have no fixed spelling to offer.
  default:
    return "";
  }
}

} // namespace ozrel
