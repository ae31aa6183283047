/*
 * Turns attribute text into attribute objects, from numbers, strings and symbol references to
 * nested lists, dictionaries, dialect attributes and dense data. Reading starts in parseAttribute,
 * which looks for a remembered result of the same spelling, counts the nesting depth and then
 * picks a reader by the first token; lists and dictionaries call back into it. Dictionaries have a
 * memory of their own, matched by owner and spelling. Dense element literals are first gathered as
 * tokens, since their type may be written after them. A null attribute or a failed result means
 * that parsing stopped.
 */
#include "AsmParserImpl.h"

#include "ozrel/IR/BuiltinTypeInterfaces.h"
#include "ozrel/IR/Dialect.h"

#include <cstring>
#include <limits>
#include <unordered_set>

namespace ozrel {
namespace detail {

namespace {
// True when `value` (a signed APInt) fits an integer type of `width` bits and
// the given signedness; signless accepts both readings.
bool fitsIntegerType(const APInt &value, unsigned width, bool isSigned, bool isUnsigned) {
  // 255 has 8 active bits, so it fits unsigned and signless 8-bit types but not a signed one,
  // where the sign makes it 9. -128 has 8 significant bits and fits signed and signless types;
  // -129 needs 9 and fits none.
  if (isUnsigned)
    return !value.isNegative() && value.getActiveBits() <= width;
  if (isSigned || value.isNegative())
    return value.getSignificantBits() <= width;
  return value.getActiveBits() <= width;
}

// Appends the `numBytes` little-endian bytes of `value`.
void appendLittleEndian(const APInt &value, size_t numBytes, std::vector<char> &out) {
  const uint64_t *words = value.getRawData();
  unsigned numWords = value.getNumWords();
  for (size_t i = 0; i < numBytes; ++i) {
    size_t word = i / 8;
    // Bytes beyond the value's own words are written as zero, not as copies of the sign. A 32-bit
    // 258 gives the bytes 2, 1, 0, 0.
    uint64_t bits = word < numWords ? words[word] : 0;
    out.push_back(static_cast<char>((bits >> ((i % 8) * 8)) & 0xFF));
  }
}

int hexDigitValue(char c) {
  if (c >= '0' && c <= '9')
    return c - '0';
  if (c >= 'a' && c <= 'f')
    return c - 'a' + 10;
  if (c >= 'A' && c <= 'F')
    return c - 'A' + 10;
  return -1;
}

// Writes a shape as `[2, 3]` for messages.
std::string shapeString(ArrayRef<int64_t> shape) {
  std::string s = "[";
  for (size_t i = 0; i < shape.size(); ++i) {
    if (i)
      s += ", ";
    s += std::to_string(shape[i]);
  }
  return s + "]";
}

// One scalar of a dense literal, kept as its token until the type is known.
struct DenseLiteralElement {
  Token tok;
  // A minus is a token of its own, so the sign is kept beside the number.
  bool isNegative;
};
} // namespace

// This must accept each token that parseAttributeAfterNesting can start from. A kind left out here
// makes parseOptionalAttribute answer that there is no attribute, although parseAttribute could
// read it.
bool TextParser::isCurrentTokenAnAttributeStart() const {
  switch (getToken().getKind()) {
  case Token::l_square:
  case Token::l_brace:
  case Token::at_identifier:
  case Token::hash_identifier:
  case Token::string:
  case Token::minus:
  case Token::integer:
  case Token::floatliteral:
    return true;
  case Token::bare_identifier: {
    StringRef s = getToken().getSpelling();
    if (s == "true" || s == "false" || s == "unit" || s == "dense" || s == "array" || s == "loc")
      return true;
    return isCurrentTokenATypeStart();
  }
  default:
    return isCurrentTokenATypeStart();
  }
}

OptionalParseResult TextParser::parseOptionalAttribute(Attribute &attribute, Type type) {
  if (!isCurrentTokenAnAttributeStart())
    return std::nullopt;
  attribute = parseAttribute(type);
  return ParseResult(success(static_cast<bool>(attribute)));
}

Attribute TextParser::parseAttribute(Type type) {
  // A literal takes a type from the caller, so only attributes read without
  // one are remembered.
  std::string_view span;
  if (!type && getToken().isNot(Token::eof) && getToken().isNot(Token::error)) {
    const char *start = getToken().getSpelling().data();
    // The end of the attribute is only guessed from the text, so that a lookup can be made before
    // parsing. A hit jumps the lexer past the whole span, provided that its length passes the
    // nesting test.
    if (const char *end = guessSpanEnd(state.lex.getBuffer(), start)) {
      span = std::string_view(start, static_cast<size_t>(end - start));
      auto found = state.spelledAttributes.find(span);
      if (found != state.spelledAttributes.end() && fitsNesting(span.size())) {
        skipRemembered(end);
        return found->second;
      }
    }
  }
  // A refused level returns at once: exitNesting pairs only with an enterNesting that succeeded.
  if (enterNesting())
    return Attribute();
  Attribute attr = parseAttributeAfterNesting(type);
  exitNesting();
  // An entry is stored only when parsing stopped exactly where the guess said. Otherwise the span
  // would name other text than the attribute came from, and later hits would skip too much or too
  // little.
  if (attr && !span.empty() && state.lastTokenEnd == span.data() + span.size())
    state.spelledAttributes.emplace(state.remember(span), attr);
  return attr;
}

Attribute TextParser::parseAttributeAfterNesting(Type type) {
  OZRELContext *ctx = getContext();
  const Token &tok = getToken();
  switch (tok.getKind()) {
  case Token::l_square: {
    consumeToken();
    SmallVector<Attribute, 8> elements;
    // Elements are read without a type from outside, so each literal carries its own. In `[1 : i8,
    // 2]` the 2 becomes a signless 64-bit integer.
    if (parseCommaSeparatedListUntil(Token::r_square, [&]() -> ParseResult {
          Attribute element = parseAttribute();
          if (!element)
            return failure();
          elements.push_back(element);
          return success();
        }))
      return Attribute();
    return ArrayAttr::get(ctx, elements);
  }
  case Token::l_brace: {
    NamedAttrList entries;
    if (parseAttributeDict(entries))
      return Attribute();
    return entries.getDictionary(ctx);
  }
  case Token::at_identifier:
    return parseSymbolRefAttr();
  case Token::hash_identifier:
    return parseDialectAttr(type);
  case Token::string:
    return parseTypedString(type);
  case Token::minus: {
    consumeToken();
    // Checked here because parseNumberAttr takes the current token as a number without looking at
    // its kind first.
    if (getToken().isNot(Token::integer) && getToken().isNot(Token::floatliteral)) {
      emitWrongTokenError("expected integer or floating point literal");
      return Attribute();
    }
    return parseNumberAttr(type, /*isNegative=*/true);
  }
  case Token::integer:
  case Token::floatliteral:
    return parseNumberAttr(type, /*isNegative=*/false);
  case Token::bare_identifier: {
    StringRef s = tok.getSpelling();
    if (s == "true" || s == "false") {
      consumeToken();
      return BoolAttr::get(ctx, s == "true");
    }
    if (s == "unit") {
      consumeToken();
      return UnitAttr::get(ctx);
    }
    if (s == "dense")
      return parseDenseElementsAttr(type);
    if (s == "array")
      return parseDenseArrayAttr();
    // A location is an attribute too, and the printer writes it in this form.
    if (s == "loc") {
      Location loc;
      if (parseLocation(loc))
        return Attribute();
      return LocationAttr(loc);
    }
    break;
  }
  default:
    break;
  }
  // Words such as `dense` were handled above, so what is left may be a type, which is then wrapped
  // as an attribute.
  if (isCurrentTokenATypeStart()) {
    Type valueType = parseType();
    if (!valueType)
      return Attribute();
    return TypeAttr::get(valueType);
  }
  emitWrongTokenError("expected attribute value");
  return Attribute();
}

Attribute TextParser::parseTypedString(Type type) {
  std::string value = getToken().getStringValue();
  consumeToken();
  // A type given by the caller wins, and a colon that follows is then left unread.
  if (!type && consumeIf(Token::colon)) {
    type = parseType();
    if (!type)
      return Attribute();
  }
  if (type)
    return StringAttr::get(value, type);
  return StringAttr::get(getContext(), value);
}

Attribute TextParser::parseNumberAttr(Type type, bool isNegative) {
  // A copy, since consuming replaces the current token while the code below still needs its text
  // and location.
  Token tok = getToken();
  consumeToken();
  if (!type && consumeIf(Token::colon)) {
    type = parseType();
    if (!type)
      return Attribute();
  }

  if (tok.is(Token::floatliteral)) {
    if (!type)
      type = Float64Type::get(getContext());
    FloatType floatType = dyn_cast<FloatType>(type);
    if (!floatType) {
      emitError(tok.getLoc(), "floating point value not valid for specified type");
      return Attribute();
    }
    std::optional<APFloat> value =
        parseFloatFromLiteral(tok, isNegative, floatType.getFloatSemantics());
    if (!value)
      return Attribute();
    return FloatAttr::get(floatType, *value);
  }

  if (!type)
    type = IntegerType::get(getContext(), 64, IntegerType::Signless);
  // With a float type even an integer token goes to the float reader, which decides what it
  // accepts. The reverse, `1.5 : i32`, was refused above.
  if (FloatType floatType = dyn_cast<FloatType>(type)) {
    std::optional<APFloat> value =
        parseFloatFromLiteral(tok, isNegative, floatType.getFloatSemantics());
    if (!value)
      return Attribute();
    return FloatAttr::get(floatType, *value);
  }

  unsigned width;
  bool isSigned = false, isUnsigned = false;
  if (IntegerType intType = dyn_cast<IntegerType>(type)) {
    width = intType.getWidth();
    isSigned = intType.isSigned();
    isUnsigned = intType.isUnsigned();
  } else if (isa<IndexType>(type)) {
    width = 64;
  } else {
    emitError(tok.getLoc(), "integer literal not valid for specified type");
    return Attribute();
  }
  std::optional<APInt> value = getIntegerValue(tok, isNegative);
  // `-0` passes, since its value is zero. Other negative numbers get this message instead of the
  // general one about range.
  if (isUnsigned && isNegative && value && !value->isZero()) {
    emitError(tok.getLoc(), "negative integer literal not valid for unsigned integer type");
    return Attribute();
  }
  if (!value || !fitsIntegerType(*value, width, isSigned, isUnsigned)) {
    emitError(tok.getLoc(), "integer constant out of range for attribute");
    return Attribute();
  }
  // Wide integers are charged by their size in bytes before they are built: a 128-bit type counts
  // as 16.
  if (width > 64 && chargeMemory(width / 8, tok.getLoc()))
    return Attribute();
  // The range was checked first, so changing the width loses nothing: 255 for i8 keeps the bits
  // 0xFF.
  return IntegerAttr::get(type, value->sextOrTrunc(width));
}

bool TextParser::replayDictionary(const void *owner, std::string_view ownerKey,
                                  NamedAttrList &attributes) {
  if (getToken().isNot(Token::l_brace))
    return false;
  const char *start = getToken().getSpelling().data();
  StringRef buffer = state.lex.getBuffer();
  size_t available = static_cast<size_t>(buffer.data() + buffer.size() - start);
  // Candidates are found by the first bytes of the text, cut short near the end of the buffer.
  // When a dictionary is shorter than this key, the text after it is part of the key too. The same
  // dictionary in front of other text can then be missed, which only means that it is parsed
  // again.
  auto found = state.spelledDictionaries.find(
      std::string_view(start, std::min(available, ParserState::kDictionaryKeySize)));
  if (found == state.spelledDictionaries.end())
    return false;
  for (const ParserState::SpelledDictionary &dict : found->second) {
    // The size test must come before memcmp, which could otherwise read past the end of the
    // buffer. Owner and owner key must match as well, so one reader's entries are not replayed for
    // another that shares the spelling.
    size_t size = dict.spelling.size();
    if (dict.owner != owner || dict.ownerKey != ownerKey || size > available ||
        std::memcmp(start, dict.spelling.data(), size) != 0 || !fitsNesting(size))
      continue;
    skipRemembered(start + size);
    attributes.append(dict.entries.begin(), dict.entries.end());
    return true;
  }
  return false;
}

// The remembered text runs from `start` to the end of the last token read, so this must be called
// right after the closing brace. A null `start` is allowed and stores nothing.
void TextParser::rememberDictionary(const void *owner, std::string_view ownerKey, const char *start,
                                    ArrayRef<NamedAttribute> entries) {
  // Only a dictionary read straight through is remembered (a dialect's syntax
  // may have moved the lexer).
  if (!start || state.lastTokenEnd <= start || state.lastTokenEnd[-1] != '}')
    return;
  StringRef buffer = state.lex.getBuffer();
  size_t available = static_cast<size_t>(buffer.data() + buffer.size() - start);
  // This key must be built just as in replayDictionary, or stored entries would not be found.
  std::string_view key(start, std::min(available, ParserState::kDictionaryKeySize));
  auto found = state.spelledDictionaries.find(key);
  if (found == state.spelledDictionaries.end())
    found = state.spelledDictionaries
                .emplace(state.remember(key), std::vector<ParserState::SpelledDictionary>())
                .first;
  std::vector<ParserState::SpelledDictionary> &dicts = found->second;
  // A handful per key: a module that writes many different ones gains nothing.
  constexpr size_t kMaxPerKey = 8;
  if (dicts.size() >= kMaxPerKey)
    return;
  std::string_view spelling(start, static_cast<size_t>(state.lastTokenEnd - start));
  dicts.push_back({state.remember(spelling),
                   std::vector<NamedAttribute>(entries.begin(), entries.end()), owner,
                   state.remember(ownerKey)});
}

ParseResult TextParser::parseAttributeDict(NamedAttrList &attributes) {
  if (replayDictionary(nullptr, {}, attributes))
    return success();
  const char *start = getToken().is(Token::l_brace) ? getToken().getSpelling().data() : nullptr;
  // The list may already hold the caller's entries. Only those added from here on belong to this
  // dictionary and are remembered with it.
  size_t before = attributes.size();
  if (parseAttributeDictEntries(attributes))
    return failure();
  rememberDictionary(nullptr, {}, start, attributes.getAttrs().drop_front(before));
  return success();
}

ParseResult TextParser::parseAttributeDictEntries(NamedAttrList &attributes) {
  // Names must be distinct within the dictionary (not against entries the
  // caller put in the list before). Most dictionaries are small enough to
  // search; a large one keeps a set.
  constexpr size_t kSearchLimit = 16;
  size_t before = attributes.size();
  std::unordered_set<const void *> seen;
  // The first 16 names are compared one by one. The 17th finds `seen` empty, loads the 16 before
  // it and then inserts itself. Later names rely on that insert, so this must be called once for
  // each name, before its entry is added.
  auto isDuplicate = [&](StringAttr name) {
    size_t count = attributes.size() - before;
    if (count < kSearchLimit) {
      for (const NamedAttribute &attr : attributes.getAttrs().drop_front(before))
        if (attr.getName() == name)
          return true;
      return false;
    }
    if (seen.empty())
      for (const NamedAttribute &attr : attributes.getAttrs().drop_front(before))
        seen.insert(attr.getName().getAsOpaquePointer());
    // An insert that adds nothing means that the name was there already. Pointers stand for names
    // here, which relies on equal strings giving the same StringAttr.
    return !seen.insert(name.getAsOpaquePointer()).second;
  };
  if (parseToken(Token::l_brace, "expected '{' in attribute dictionary"))
    return failure();
  return parseCommaSeparatedListUntil(Token::r_brace, [&]() -> ParseResult {
    Token keyTok = getToken();
    StringAttr name;
    // A quoted key may hold text that could not stand as a bare word, but it may not be empty.
    if (keyTok.is(Token::string)) {
      std::string text = keyTok.getStringValue();
      if (text.empty())
        return emitError(keyTok.getLoc(), "expected valid attribute name");
      name = StringAttr::get(getContext(), text);
    } else if (keyTok.isKeywordLike()) {
      name = StringAttr::get(getContext(), keyTok.getSpelling());
    } else {
      return emitWrongTokenError("expected attribute name");
    }
    consumeToken();
    if (isDuplicate(name))
      return emitError(keyTok.getLoc())
             << "duplicate key '" << abbreviate(name.getValue()) << "' in dictionary attribute";
    // A key without `=` is a flag: `{a}` stores `a` with a unit attribute.
    if (!consumeIf(Token::equal)) {
      attributes.push_back(NamedAttribute(name, UnitAttr::get(getContext())));
      return success();
    }
    Attribute value = parseAttribute();
    if (!value)
      return failure();
    attributes.push_back(NamedAttribute(name, value));
    return success();
  });
}

ParseResult TextParser::parseOptionalSymbolName(StringAttr &result) {
  // Absence is a silent failure that consumes nothing, so callers add a message where the name is
  // required.
  if (getToken().isNot(Token::at_identifier))
    return failure();
  result = StringAttr::get(getContext(), getToken().getSymbolReference());
  consumeToken();
  return success();
}

// The caller must be at an `@` token, as the outcome of reading the root is not checked.
Attribute TextParser::parseSymbolRefAttr() {
  StringAttr root;
  (void)parseOptionalSymbolName(root);
  SmallVector<FlatSymbolRefAttr, 2> nested;
  // `@a::@b`: a `::` is two colons with nothing between them.
  while (getToken().is(Token::colon)) {
    // The second colon is looked up directly in the buffer. In `@a : i32` it is missing, so the
    // loop stops and the colon is left for the caller. In `@a::@b` the lexer restarts after both
    // colons and another symbol name must follow.
    const char *afterColon = getToken().getSpelling().data() + 1;
    StringRef buffer = state.lex.getBuffer();
    if (afterColon >= buffer.data() + buffer.size() || *afterColon != ':')
      break;
    resetToken(afterColon + 1);
    if (getToken().isNot(Token::at_identifier)) {
      emitWrongTokenError("expected nested symbol reference identifier");
      return Attribute();
    }
    StringAttr leaf;
    (void)parseOptionalSymbolName(leaf);
    nested.push_back(FlatSymbolRefAttr::get(leaf));
  }
  if (nested.empty())
    return FlatSymbolRefAttr::get(root);
  return SymbolRefAttr::get(root, nested);
}

Attribute TextParser::parseDialectAttr(Type type) {
  Token tok = getToken();
  // For `#test.foo` the text after `#` is `test.foo` and `dot` is 4, so the namespace is `test`
  // and the body starts at `foo`. A dot at either end is refused because one of the parts would be
  // empty.
  StringRef identifier = tok.getSpelling().drop_front(1);
  size_t dot = identifier.find('.');
  if (dot == StringRef::npos || dot == 0 || dot + 1 == identifier.size()) {
    emitError(tok.getLoc(), "expected '.' after the dialect namespace of an attribute");
    return Attribute();
  }
  StringRef ns = identifier.take_front(dot);
  Dialect *dialect = getContext()->getOrLoadDialect(ns);
  if (!dialect) {
    emitError(tok.getLoc()) << "dialect '" << abbreviate(ns) << "' is unknown";
    return Attribute();
  }
  const char *bodyStart = identifier.data() + dot + 1;
  // The token covered the whole name, so the lexer is moved back to just after the dot and the
  // hook reads the body as fresh tokens.
  resetToken(bodyStart);
  // This count tells whether the hook reported its own failure. The general message is added only
  // when it stayed silent.
  unsigned errorsBefore = state.numErrors;
  CustomDialectAsmParser customParser(bodyStart, *this);
  Attribute attr = dialect->parseAttribute(customParser, type);
  if (!attr && state.numErrors == errorsBefore)
    emitError(tok.getLoc()) << "failed to parse attribute of dialect '" << abbreviate(ns) << "'";
  return attr;
}

//===----------------------------------------------------------------------===//
// Dense arrays: array<i32: 1, 2>
//===----------------------------------------------------------------------===//

Attribute TextParser::parseDenseArrayAttr() {
  OZRELContext *ctx = getContext();
  consumeToken();
  if (parseToken(Token::less, "expected '<' after 'array'"))
    return Attribute();
  SMLoc typeLoc = getToken().getLoc();
  Type eltType = parseType();
  if (!eltType)
    return Attribute();
  unsigned width = 0;
  bool isFloat = false;
  // Only element types that the switch at the end can build an array for are let through.
  if (eltType.isSignlessInteger(1) || eltType.isSignlessInteger(8) ||
      eltType.isSignlessInteger(16) || eltType.isSignlessInteger(32) ||
      eltType.isSignlessInteger(64)) {
    width = eltType.getIntOrFloatBitWidth();
  } else if (eltType.isF32() || eltType.isF64()) {
    width = eltType.getIntOrFloatBitWidth();
    isFloat = true;
  } else {
    emitError(typeLoc) << "expected integer or float type, got: " << eltType;
    return Attribute();
  }

  SmallVector<int64_t, 16> ints;
  SmallVector<double, 16> floats;
  SmallVector<bool, 16> bools;
  // `array<i32>` without a colon is an empty array.
  if (consumeIf(Token::colon)) {
    if (parseCommaSeparatedList(Delimiter::None, [&]() -> ParseResult {
          Token eltTok = getToken();
          if (width == 1 && (eltTok.isKeyword("true") || eltTok.isKeyword("false"))) {
            bools.push_back(eltTok.isKeyword("true"));
            consumeToken();
            return success();
          }
          bool negative = consumeIf(Token::minus);
          eltTok = getToken();
          if (isFloat) {
            if (eltTok.isNot(Token::floatliteral) && eltTok.isNot(Token::integer))
              return emitWrongTokenError("expected floating point literal");
            const fltSemantics &sem = width == 32 ? APFloat::IEEEsingle() : APFloat::IEEEdouble();
            std::optional<APFloat> value;
            // A decimal integer is allowed among floats and is rounded to the nearest value, so
            // `array<f32: 1>` holds 1.0. An integer token with `x` as its second character goes to
            // parseFloatFromLiteral instead.
            if (eltTok.is(Token::integer) &&
                !(eltTok.getSpelling().size() > 2 && eltTok.getSpelling()[1] == 'x')) {
              std::optional<APInt> intValue = getIntegerValue(eltTok, negative);
              if (!intValue)
                return emitError(eltTok.getLoc(), "integer value too large");
              APFloat converted(sem);
              (void)converted.convertFromAPInt(*intValue, true, APFloat::rmNearestTiesToEven);
              value = converted;
            } else {
              value = parseFloatFromLiteral(eltTok, negative, sem);
              if (!value)
                return failure();
            }
            consumeToken();
            // Both widths are kept as doubles. A double holds each 32-bit float exactly, so the
            // cast back below changes nothing.
            floats.push_back(value->convertToDouble());
            return success();
          }
          if (eltTok.isNot(Token::integer))
            return emitWrongTokenError("expected integer literal");
          std::optional<APInt> value = getIntegerValue(eltTok, negative);
          // The limit is the signed range, so i8 takes -128 to 127 and 128 is refused. For i1 the
          // number 1 needs two significant bits because of its sign, hence the 2; the second test
          // then narrows the range to 0 and 1.
          if (!value || value->getSignificantBits() > (width == 1 ? 2u : width) ||
              (width == 1 && (value->isNegative() || value->ugt(1))))
            return emitError(eltTok.getLoc(), "integer constant out of range for attribute");
          consumeToken();
          if (width == 1)
            bools.push_back(!value->isZero());
          else
            ints.push_back(value->getSExtValue());
          return success();
        }))
      return Attribute();
  }
  if (parseToken(Token::greater, "expected '>' to close an array attribute"))
    return Attribute();

  // The width is one of 1, 8, 16, 32 and 64, so the default case is 64. Copying into narrower
  // integers is exact because each value passed the range check above.
  switch (width) {
  case 1:
    return DenseBoolArrayAttr::get(ctx, bools);
  case 8: {
    SmallVector<int8_t, 16> values(ints.begin(), ints.end());
    return DenseI8ArrayAttr::get(ctx, values);
  }
  case 16: {
    SmallVector<int16_t, 16> values(ints.begin(), ints.end());
    return DenseI16ArrayAttr::get(ctx, values);
  }
  case 32:
    if (isFloat) {
      SmallVector<float, 16> values;
      for (double d : floats)
        values.push_back(static_cast<float>(d));
      return DenseF32ArrayAttr::get(ctx, values);
    } else {
      SmallVector<int32_t, 16> values(ints.begin(), ints.end());
      return DenseI32ArrayAttr::get(ctx, values);
    }
  default:
    if (isFloat)
      return DenseF64ArrayAttr::get(ctx, floats);
    return DenseI64ArrayAttr::get(ctx, ints);
  }
}

//===----------------------------------------------------------------------===//
// Dense elements: dense<...> : tensor<...>
//===----------------------------------------------------------------------===//

namespace {
// Reads the literal of a dense elements attribute: nested lists of scalars.
class DenseLiteralParser {
public:
  explicit DenseLiteralParser(TextParser &p) : p(p) {}

  // Reads a scalar or a nested list, recording its shape.
  ParseResult parse(SmallVectorImpl<int64_t> &shape) {
    if (p.getToken().isNot(Token::l_square)) {
      // A scalar without brackets stands for all elements and leaves `shape` empty. Scalars inside
      // a list do not pass through here.
      isSplatLiteral = true;
      return parseScalar();
    }
    return parseList(shape);
  }

  // Flat and in the order written, whatever the nesting: `[[1, 2], [3, 4]]` gives 1, 2, 3, 4.
  std::vector<DenseLiteralElement> elements;
  bool isSplatLiteral = false;

private:
  ParseResult parseScalar() {
    const Token &tok = p.getToken();
    if (tok.isKeyword("true") || tok.isKeyword("false")) {
      elements.push_back({tok, false});
      p.consumeToken();
      return success();
    }
    bool negative = p.consumeIf(Token::minus);
    if (p.getToken().isNot(Token::integer) && p.getToken().isNot(Token::floatliteral))
      return p.emitWrongTokenError("expected element literal of primitive type");
    elements.push_back({p.getToken(), negative});
    p.consumeToken();
    return success();
  }

  ParseResult parseList(SmallVectorImpl<int64_t> &shape) {
    if (p.enterNesting())
      return failure();
    SMLoc listLoc = p.getToken().getLoc();
    p.consumeToken();
    SmallVector<int64_t, 4> elementShape;
    bool first = true;
    int64_t count = 0;
    ParseResult result = p.parseCommaSeparatedListUntil(Token::r_square, [&]() -> ParseResult {
      SmallVector<int64_t, 4> thisShape;
      if (p.getToken().is(Token::l_square)) {
        if (parseList(thisShape))
          return failure();
      } else if (parseScalar()) {
        return failure();
      }
      // The first element sets the shape that later ones must match. In `[[1, 2], [3]]` the shapes
      // are [2] and [1], so the list is refused. A scalar has an empty shape, so `[1, [2]]` fails
      // too.
      if (first) {
        elementShape.assign(thisShape.begin(), thisShape.end());
        first = false;
      } else if (ArrayRef<int64_t>(thisShape) != ArrayRef<int64_t>(elementShape)) {
        return p.emitError(listLoc,
                           "tensor literal is invalid; ranks are not consistent between elements");
      }
      ++count;
      return success();
    });
    p.exitNesting();
    if (result)
      return failure();
    // The count goes in front of the element shape: two elements of shape [3] make [2, 3], and
    // `[]` makes [0].
    shape.clear();
    shape.push_back(count);
    shape.append(elementShape.begin(), elementShape.end());
    return success();
  }

  TextParser &p;
};
} // namespace

Attribute TextParser::parseDenseElementsAttr(Type attrType) {
  SMLoc denseLoc = getToken().getLoc();
  consumeToken();
  if (parseToken(Token::less, "expected '<' after 'dense'"))
    return Attribute();

  DenseLiteralParser literal(*this);
  SmallVector<int64_t, 4> literalShape;
  std::optional<Token> hexTok;
  bool isEmpty = false;
  // A string is raw data, an immediate `>` is an empty literal, and anything else is a scalar or a
  // list. Nothing is converted yet, because the element type is checked only further down.
  if (getToken().is(Token::string)) {
    hexTok = getToken();
    consumeToken();
  } else if (getToken().is(Token::greater)) {
    isEmpty = true;
  } else if (literal.parse(literalShape)) {
    return Attribute();
  }
  if (parseToken(Token::greater, "expected '>'"))
    return Attribute();

  SMLoc typeLoc = getToken().getLoc();
  // With a type from the caller, no colon or type is read after the literal.
  if (!attrType) {
    if (parseToken(Token::colon, "expected ':'"))
      return Attribute();
    typeLoc = getToken().getLoc();
    attrType = parseType();
    if (!attrType)
      return Attribute();
  }
  if (!isa<RankedTensorType, VectorType>(attrType)) {
    emitError(typeLoc, "elements literal must be a ranked tensor or vector type");
    return Attribute();
  }
  ShapedType type = cast<ShapedType>(attrType);
  if (!type.hasStaticShape()) {
    emitError(typeLoc, "elements literal type must have static shape");
    return Attribute();
  }
  // The element count of huge shapes must not overflow.
  int64_t numElements = 1;
  for (int64_t dim : type.getShape()) {
    // Dividing first avoids the overflow itself. For 4294967296x4294967296 the second step
    // compares 4294967296 with 2147483647 and stops. A dimension of 0 skips the division, and the
    // product stays 0 from then on.
    if (dim != 0 && numElements > std::numeric_limits<int64_t>::max() / dim) {
      emitError(typeLoc, "elements literal type has too many elements");
      return Attribute();
    }
    numElements *= dim;
  }

  Type eltType = type.getElementType();
  size_t eltBytes = DenseElementsAttr::getDenseElementStorageWidth(eltType);
  if (eltBytes == 0) {
    emitError(typeLoc) << "unsupported element type for dense elements: " << eltType;
    return Attribute();
  }
  // The bit width serves the range checks and the byte count serves the storage. They differ for
  // small integers such as i1, which is 1 bit wide but takes up whole bytes.
  size_t bitWidth = isa<IndexType>(eltType)  ? 64
                    : eltType.isIntOrFloat() ? eltType.getIntOrFloatBitWidth()
                                             : eltBytes * 8;

  std::vector<char> raw;
  if (hexTok) {
    std::string text = hexTok->getStringValue();
    StringRef hex(text);
    // The length still counts the two characters of `0x`, so an even total means whole bytes.
    if (!hex.starts_with("0x") || hex.size() % 2 != 0) {
      emitError(hexTok->getLoc(), "expected hexadecimal data starting with '0x'");
      return Attribute();
    }
    hex = hex.drop_front(2);
    raw.reserve(hex.size() / 2);
    for (size_t i = 0; i < hex.size(); i += 2) {
      int hi = hexDigitValue(hex[i]), lo = hexDigitValue(hex[i + 1]);
      if (hi < 0 || lo < 0) {
        emitError(hexTok->getLoc(), "expected hexadecimal data starting with '0x'");
        return Attribute();
      }
      // Bytes are kept in the order written, the same layout that appendLittleEndian makes: the
      // i32 value 1 is `0x01000000`.
      raw.push_back(static_cast<char>(hi * 16 + lo));
    }
    // Either one element (a splat) or all of them.
    bool detectedSplat = false;
    if (!DenseElementsAttr::isValidRawBuffer(type, raw, detectedSplat)) {
      emitError(hexTok->getLoc(), "elements hex data size is invalid for provided type");
      return Attribute();
    }
    return DenseElementsAttr::getFromRawBuffer(type, raw);
  }

  if (isEmpty) {
    // `dense<>` has no shape to compare, so it is enough that the type has no elements, as in
    // tensor<0x3xi32>.
    if (numElements != 0) {
      emitError(denseLoc) << "parsed zero elements, but type (" << attrType
                          << ") expected at least 1";
      return Attribute();
    }
    return DenseElementsAttr::getFromRawBuffer(type, raw);
  }

  if (!literal.isSplatLiteral) {
    // Shapes must match exactly, not just in element count: `[1, 2]` has shape [2] and is refused
    // for a 2x1 type.
    if (ArrayRef<int64_t>(literalShape) != type.getShape()) {
      emitError(denseLoc) << "inferred shape of elements literal (" << shapeString(literalShape)
                          << ") does not match type (" << shapeString(type.getShape()) << ")";
      return Attribute();
    }
  } else if (numElements == 0) {
    emitError(denseLoc) << "a splat elements literal needs a type with elements, not " << attrType;
    return Attribute();
  }

  // The charge counts the elements written, so a splat pays for one however large its type is.
  if (chargeMemory(static_cast<uint64_t>(literal.elements.size()) * eltBytes, denseLoc))
    return Attribute();
  raw.reserve(literal.elements.size() * eltBytes);
  for (const DenseLiteralElement &element : literal.elements) {
    const Token &tok = element.tok;
    if (FloatType floatType = dyn_cast<FloatType>(eltType)) {
      // A bare identifier can only be `true` or `false` here, since parseScalar lets no other word
      // in.
      if (tok.is(Token::bare_identifier)) {
        emitError(tok.getLoc(), "expected floating point elements, but parsed a boolean");
        return Attribute();
      }
      std::optional<APFloat> value =
          parseFloatFromLiteral(tok, element.isNegative, floatType.getFloatSemantics());
      if (!value)
        return Attribute();
      appendLittleEndian(value->bitcastToAPInt(), eltBytes, raw);
      continue;
    }
    if (eltType.isIntOrIndex()) {
      unsigned width = static_cast<unsigned>(bitWidth);
      if (tok.is(Token::bare_identifier)) {
        if (width != 1) {
          emitError(tok.getLoc(), "expected integer elements, but parsed a boolean");
          return Attribute();
        }
        raw.push_back(tok.isKeyword("true") ? 1 : 0);
        continue;
      }
      if (tok.is(Token::floatliteral)) {
        emitError(tok.getLoc(), "expected integer elements, but parsed floating-point");
        return Attribute();
      }
      bool isSigned = eltType.isSignedInteger(), isUnsigned = eltType.isUnsignedInteger();
      std::optional<APInt> value = getIntegerValue(tok, element.isNegative);
      if (isUnsigned && element.isNegative && value && !value->isZero()) {
        emitError(tok.getLoc(), "negative integer literal not valid for unsigned integer type");
        return Attribute();
      }
      if (!value || !fitsIntegerType(*value, width, isSigned, isUnsigned)) {
        emitError(tok.getLoc(), "integer constant out of range for type");
        return Attribute();
      }
      // The width is at least 1 even for a zero-bit type. Bits above the width are stored as zero:
      // -1 as i4 gives the low byte 0x0F.
      appendLittleEndian(value->sextOrTrunc(std::max(width, 1u)), eltBytes, raw);
      continue;
    }
    // A dialect element type converts each element from a builtin attribute.
    DenseElementType denseType = cast<DenseElementType>(eltType);
    Attribute eltAttr;
    if (tok.is(Token::bare_identifier)) {
      eltAttr = BoolAttr::get(getContext(), tok.isKeyword("true"));
    } else if (tok.is(Token::floatliteral)) {
      std::optional<APFloat> value =
          parseFloatFromLiteral(tok, element.isNegative, APFloat::IEEEdouble());
      if (!value)
        return Attribute();
      eltAttr = FloatAttr::get(Float64Type::get(getContext()), *value);
    } else {
      // Integers go over as a signless integer of the element's storage width.
      unsigned width = static_cast<unsigned>(denseType.getDenseElementBitSize());
      std::optional<APInt> value = getIntegerValue(tok, element.isNegative);
      if (!value || !fitsIntegerType(*value, width, false, false)) {
        emitError(tok.getLoc(), "integer constant out of range for type");
        return Attribute();
      }
      eltAttr = IntegerAttr::get(IntegerType::get(getContext(), width, IntegerType::Signless),
                                 value->sextOrTrunc(width));
    }
    size_t before = raw.size();
    SmallVector<char, 16> bytes;
    // A conversion that succeeds with the wrong number of bytes is refused too. Elements are
    // stored one after another with a fixed size, so an odd one would shift those after it.
    if (failed(denseType.convertFromAttribute(eltAttr, bytes)) || bytes.size() != eltBytes) {
      emitError(tok.getLoc()) << "invalid element for element type " << eltType;
      return Attribute();
    }
    raw.resize(before);
    raw.insert(raw.end(), bytes.begin(), bytes.end());
  }
  // `raw` holds a single element for a splat and otherwise one for each position in the type.
  return DenseElementsAttr::getFromRawBuffer(type, raw);
}

} // namespace detail
} // namespace ozrel
