#ifndef OZREL_IR_OPIMPLEMENTATION_H
#define OZREL_IR_OPIMPLEMENTATION_H

// The interfaces through which dialects read and write their custom textual
// syntax. They are abstract so that operations, types and attributes compile
// against them without the parser or printer implementation.

#include "brenvo/APFloat.h"
#include "brenvo/APInt.h"
#include "brenvo/ArrayRef.h"
#include "brenvo/LogicalResult.h"
#include "brenvo/STLExtras.h"
#include "brenvo/STLFunctionalExtras.h"
#include "brenvo/SmallVector.h"
#include "brenvo/SourceMgr.h"
#include "brenvo/StringRef.h"
#include "brenvo/raw_ostream.h"
#include "ozrel/IR/Attributes.h"
#include "ozrel/IR/BuiltinAttributes.h"
#include "ozrel/IR/BuiltinTypes.h"
#include "ozrel/IR/Diagnostics.h"
#include "ozrel/IR/Location.h"
#include "ozrel/IR/Types.h"

#include <cstdint>
#include <iterator>
#include <limits>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

namespace ozrel {

using brenvo::SMLoc;

class Block;
class BlockArgument;
class Builder;
class NamedAttrList;
class Operation;
class OZRELContext;
class Region;
class Value;
class ValueRange;

namespace detail {
// Counts the elements of any iterable range, including ones without size().
template <typename RangeT>
size_t rangeSize(const RangeT &range) {
  if constexpr (requires { range.size(); })
    return static_cast<size_t>(range.size());
  else
    return static_cast<size_t>(std::distance(std::begin(range), std::end(range)));
}

// The element type of an iterable range.
template <typename RangeT>
using RangeElementT = std::remove_cvref_t<decltype(*std::begin(std::declval<RangeT &>()))>;

// Text-like values stream as text, never as ranges of characters.
template <typename T>
constexpr bool isTextLike =
    std::is_convertible_v<const T &, brenvo::StringRef> ||
    std::is_same_v<std::decay_t<T>, const char *> || std::is_same_v<std::decay_t<T>, char *>;

// A range (other than text) whose elements are types.
template <typename T>
concept TypeElementRange = !isTextLike<T> && requires(const T &r) {
  std::begin(r);
  std::end(r);
  requires std::is_convertible_v<RangeElementT<const T>, Type>;
};

// A range (other than text) whose elements are attributes.
template <typename T>
concept AttrElementRange = !isTextLike<T> && requires(const T &r) {
  std::begin(r);
  std::end(r);
  requires std::is_convertible_v<RangeElementT<const T>, Attribute>;
};
} // namespace detail

//===----------------------------------------------------------------------===//
// Printing
//===----------------------------------------------------------------------===//

/// The printer handed to custom printers of types, attributes and operations.
class AsmPrinter {
public:
  virtual ~AsmPrinter() = default;

  /// The stream that receives the text.
  virtual brenvo::raw_ostream &getStream() const = 0;

  /// Writes a type in its full textual form.
  virtual void printType(Type type) = 0;
  /// Writes an attribute in its full textual form, type suffix included.
  virtual void printAttribute(Attribute attr) = 0;
  /// Writes an attribute without the `: type` suffix its form would carry.
  virtual void printAttributeWithoutType(Attribute attr) = 0;
  /// Writes a float as the shortest decimal that reads back the same (NaN and
  /// infinities as their bit pattern).
  virtual void printFloat(const brenvo::APFloat &value) = 0;
  /// Writes a bare keyword when `keyword` is one, else a quoted, escaped string.
  virtual void printKeywordOrString(brenvo::StringRef keyword) = 0;
  /// Writes a quoted, escaped string.
  virtual void printString(brenvo::StringRef string) = 0;
  /// Writes `@name`, quoting the name when it is not a bare identifier.
  virtual void printSymbolName(brenvo::StringRef symbolRef) = 0;

  /// Writes dimensions joined by `x`, a dynamic one as `?`.
  void printDimensionList(brenvo::ArrayRef<int64_t> shape);

  /// Writes `-> T`, or `-> (T, T)` unless there is exactly one non-function type.
  template <typename RangeT>
  void printArrowTypeList(RangeT &&types) {
    brenvo::raw_ostream &os = getStream() << "-> ";
    bool wrapped = detail::rangeSize(types) != 1 ||
                   brenvo::isa<FunctionType>(static_cast<Type>(*std::begin(types)));
    if (wrapped)
      os << '(';
    printTypeList(types);
    if (wrapped)
      os << ')';
  }

  /// Writes ` -> ...` as printArrowTypeList does, or nothing for an empty list.
  template <typename RangeT>
  void printOptionalArrowTypeList(RangeT &&types) {
    if (detail::rangeSize(types) == 0)
      return;
    getStream() << ' ';
    printArrowTypeList(types);
  }

  /// Writes `(I, I) -> R` or `(I) -> (R, R)`: a function type from its parts.
  template <typename InputRangeT, typename ResultRangeT>
  void printFunctionalType(InputRangeT &&inputs, ResultRangeT &&results) {
    brenvo::raw_ostream &os = getStream();
    os << '(';
    printTypeList(inputs);
    os << ") ";
    printArrowTypeList(results);
  }

  /// Writes types separated by ", ".
  template <typename RangeT>
  void printTypeList(RangeT &&types) {
    bool first = true;
    for (auto &&type : types) {
      if (!first)
        getStream() << ", ";
      first = false;
      printType(static_cast<Type>(type));
    }
  }

protected:
  AsmPrinter() = default;
};

inline void AsmPrinter::printDimensionList(brenvo::ArrayRef<int64_t> shape) {
  brenvo::raw_ostream &os = getStream();
  bool first = true;
  for (int64_t dim : shape) {
    if (!first)
      os << 'x';
    first = false;
    if (dim == std::numeric_limits<int64_t>::min())
      os << '?';
    else
      os << dim;
  }
}

// Streaming into any printer returns that printer's own type, so chains keep
// the derived printer's overloads (operands on OpAsmPrinter, for instance).

/// Writes a type in its textual form.
template <typename PrinterT>
requires std::is_base_of_v<AsmPrinter, PrinterT> PrinterT &operator<<(PrinterT &p, Type type) {
  p.printType(type);
  return p;
}

/// Writes an attribute in its textual form.
template <typename PrinterT>
requires std::is_base_of_v<AsmPrinter, PrinterT> PrinterT &operator<<(PrinterT &p, Attribute attr) {
  p.printAttribute(attr);
  return p;
}

/// Writes text verbatim.
template <typename PrinterT>
requires std::is_base_of_v<AsmPrinter, PrinterT> PrinterT &operator<<(PrinterT &p,
                                                                      brenvo::StringRef text) {
  p.getStream() << text;
  return p;
}

/// Writes text verbatim.
template <typename PrinterT>
requires std::is_base_of_v<AsmPrinter, PrinterT> PrinterT &operator<<(PrinterT &p,
                                                                      const char *text) {
  p.getStream() << text;
  return p;
}

/// Writes text verbatim.
template <typename PrinterT>
requires std::is_base_of_v<AsmPrinter, PrinterT> PrinterT &operator<<(PrinterT &p,
                                                                      const std::string &text) {
  p.getStream() << text;
  return p;
}

/// Writes one character.
template <typename PrinterT>
requires std::is_base_of_v<AsmPrinter, PrinterT> PrinterT &operator<<(PrinterT &p, char c) {
  p.getStream() << c;
  return p;
}

/// Writes an integer in decimal; a bool is written as 0 or 1.
template <typename PrinterT, typename IntT>
requires std::is_base_of_v<AsmPrinter, PrinterT> && std::is_integral_v<IntT> &&
    (!std::is_same_v<IntT, char>)PrinterT &
    operator<<(PrinterT &p, IntT value) {
  if constexpr (std::is_same_v<IntT, bool>)
    p.getStream() << static_cast<int>(value);
  else
    p.getStream() << value;
  return p;
}

/// Writes a double as the shortest decimal that reads back the same.
template <typename PrinterT>
requires std::is_base_of_v<AsmPrinter, PrinterT> PrinterT &operator<<(PrinterT &p, double value) {
  p.printFloat(brenvo::APFloat(value));
  return p;
}

/// Writes types separated by ", ".
template <typename PrinterT, typename RangeT>
requires std::is_base_of_v<AsmPrinter, PrinterT> && detail::TypeElementRange<RangeT> PrinterT &
operator<<(PrinterT &p, const RangeT &types) {
  p.printTypeList(types);
  return p;
}

/// Writes attributes separated by ", ".
template <typename PrinterT, typename RangeT>
requires std::is_base_of_v<AsmPrinter, PrinterT> && detail::AttrElementRange<RangeT> &&
    (!detail::TypeElementRange<RangeT>)PrinterT &
    operator<<(PrinterT &p, const RangeT &attrs) {
  bool first = true;
  for (auto &&attr : attrs) {
    if (!first)
      p.getStream() << ", ";
    first = false;
    p.printAttribute(static_cast<Attribute>(attr));
  }
  return p;
}

/// The printer handed to a dialect's printType and printAttribute hooks; the
/// caller has already written `!ns.` or `#ns.`.
class DialectAsmPrinter : public AsmPrinter {
public:
  ~DialectAsmPrinter() override = default;

protected:
  DialectAsmPrinter() = default;
};

/// The printer handed to an operation's custom print hook.
class OpAsmPrinter : public AsmPrinter {
public:
  ~OpAsmPrinter() override = default;

  /// Writes the name of a value (`%0`, `%arg1`, `%0#1`).
  virtual void printOperand(Value value) = 0;
  /// Writes the name of a value to another stream.
  virtual void printOperand(Value value, brenvo::raw_ostream &os) = 0;

  /// Writes values' names separated by ", ".
  template <typename RangeT>
  void printOperands(RangeT &&values) {
    bool first = true;
    for (auto &&value : values) {
      if (!first)
        getStream() << ", ";
      first = false;
      printOperand(value);
    }
  }

  /// Ends the line and indents the next one to the current depth.
  virtual void printNewline() = 0;
  /// Nests the following lines one level deeper.
  virtual void increaseIndent() = 0;
  /// Undoes one increaseIndent.
  virtual void decreaseIndent() = 0;

  /// Writes `{ ... }` with the region's blocks; the entry block's header only
  /// when asked and needed, terminators only when asked.
  virtual void printRegion(Region &region, bool printEntryBlockArgs = true,
                           bool printBlockTerminators = true, bool printEmptyBlock = false) = 0;
  /// Makes the entry block's arguments print with the names of `namesToUse`.
  virtual void shadowRegionArgs(Region &region, ValueRange namesToUse) = 0;
  /// Writes `%name: type {attrs}` for a block argument (the type unless omitted).
  virtual void printRegionArgument(BlockArgument arg,
                                   brenvo::ArrayRef<NamedAttribute> argAttrs = {},
                                   bool omitType = false) = 0;

  /// Writes ` {a = 1, b}` for the attributes not elided, or nothing when none remain.
  virtual void printOptionalAttrDict(brenvo::ArrayRef<NamedAttribute> attrs,
                                     brenvo::ArrayRef<brenvo::StringRef> elidedAttrs = {}) = 0;
  /// Like printOptionalAttrDict, with the keyword `attributes` before the dictionary.
  virtual void
  printOptionalAttrDictWithKeyword(brenvo::ArrayRef<NamedAttribute> attrs,
                                   brenvo::ArrayRef<brenvo::StringRef> elidedAttrs = {}) = 0;

  /// Writes an operation's functional type: operand types to result types.
  virtual void printFunctionalType(Operation *op) = 0;
  using AsmPrinter::printFunctionalType;

  /// Writes an operation in the generic form, with its name unless told not to.
  virtual void printGenericOp(Operation *op, bool printOpName = true) = 0;
  /// Writes an operation in its custom form when it has one, else the generic form.
  virtual void printCustomOrGenericOp(Operation *op) = 0;
  /// Writes ` loc(...)` when the flags ask for locations, else nothing.
  virtual void printOptionalLocationSpecifier(Location loc) = 0;

protected:
  OpAsmPrinter() = default;
};

namespace detail {
// A value handle: anything that converts to Value (results, block arguments).
template <typename T>
concept ValueLike = requires(const T &v) {
  static_cast<Value>(v);
}
&&!std::is_convertible_v<const T &, Type> && !std::is_convertible_v<const T &, Attribute> &&
    !isTextLike<T>;

// A range of value handles.
template <typename T>
concept ValueElementRange = !isTextLike<T> && requires(const T &r) {
  std::begin(r);
  std::end(r);
  requires ValueLike<RangeElementT<const T>>;
};
} // namespace detail

/// Writes the name of a value.
template <typename PrinterT, typename ValueT>
requires std::is_base_of_v<OpAsmPrinter, PrinterT> && detail::ValueLike<ValueT> PrinterT &
operator<<(PrinterT &p, const ValueT &value) {
  p.printOperand(value);
  return p;
}

/// Writes values' names separated by ", ".
template <typename PrinterT, typename RangeT>
requires std::is_base_of_v<OpAsmPrinter, PrinterT> && detail::ValueElementRange<RangeT> PrinterT &
operator<<(PrinterT &p, const RangeT &values) {
  p.printOperands(values);
  return p;
}

//===----------------------------------------------------------------------===//
// Parsing
//===----------------------------------------------------------------------===//

/// The parser handed to custom parsers of types, attributes and operations.
/// Every `parseX` reports its own error and fails when X is absent; every
/// `parseOptionalX` fails silently when X is absent and leaves the input untouched.
class AsmParser {
public:
  /// The brackets around a comma-separated list.
  enum class Delimiter {
    /// No brackets: the list may be empty only through the caller's own check.
    None,
    /// `(` ... `)`
    Paren,
    /// `[` ... `]`
    Square,
    /// `<` ... `>`
    LessGreater,
    /// `{` ... `}`
    Braces,
    /// `(` ... `)` or nothing at all.
    OptionalParen,
    /// `[` ... `]` or nothing at all.
    OptionalSquare,
    /// `<` ... `>` or nothing at all.
    OptionalLessGreater,
    /// `{` ... `}` or nothing at all.
    OptionalBraces,
  };

  virtual ~AsmParser() = default;

  /// The context the parsed objects live in.
  virtual OZRELContext *getContext() const = 0;
  /// A builder over the context, for making types and attributes.
  virtual Builder &getBuilder() const = 0;
  /// The position of the next token.
  virtual SMLoc getCurrentLocation() = 0;
  /// The position where the object being parsed began (the operation name,
  /// or the dialect symbol).
  virtual SMLoc getNameLoc() const = 0;
  /// The file-line-column location of a position.
  virtual Location getEncodedSourceLoc(SMLoc loc) = 0;
  /// Reports an error at `loc`; further text may be streamed into the result.
  virtual InFlightDiagnostic emitError(SMLoc loc, brenvo::StringRef message = {}) = 0;
  /// Offers expected tokens to a code completer; the plain parser ignores them.
  virtual void codeCompleteExpectedTokens(brenvo::ArrayRef<brenvo::StringRef> tokens) {
    (void)tokens;
  }

  // Punctuation. Each `parseX` reports "expected 'X'" at the next token.

  /// Reads `->`.
  virtual brenvo::ParseResult parseArrow() = 0;
  /// Reads `->` when it is next.
  virtual brenvo::ParseResult parseOptionalArrow() = 0;
  /// Reads `{`.
  virtual brenvo::ParseResult parseLBrace() = 0;
  /// Reads `{` when it is next.
  virtual brenvo::ParseResult parseOptionalLBrace() = 0;
  /// Reads `}`.
  virtual brenvo::ParseResult parseRBrace() = 0;
  /// Reads `}` when it is next.
  virtual brenvo::ParseResult parseOptionalRBrace() = 0;
  /// Reads `:`.
  virtual brenvo::ParseResult parseColon() = 0;
  /// Reads `:` when it is next.
  virtual brenvo::ParseResult parseOptionalColon() = 0;
  /// Reads `,`.
  virtual brenvo::ParseResult parseComma() = 0;
  /// Reads `,` when it is next.
  virtual brenvo::ParseResult parseOptionalComma() = 0;
  /// Reads `=`.
  virtual brenvo::ParseResult parseEqual() = 0;
  /// Reads `=` when it is next.
  virtual brenvo::ParseResult parseOptionalEqual() = 0;
  /// Reads `<`.
  virtual brenvo::ParseResult parseLess() = 0;
  /// Reads `<` when it is next.
  virtual brenvo::ParseResult parseOptionalLess() = 0;
  /// Reads `>`.
  virtual brenvo::ParseResult parseGreater() = 0;
  /// Reads `>` when it is next.
  virtual brenvo::ParseResult parseOptionalGreater() = 0;
  /// Reads `?`.
  virtual brenvo::ParseResult parseQuestion() = 0;
  /// Reads `?` when it is next.
  virtual brenvo::ParseResult parseOptionalQuestion() = 0;
  /// Reads `+`.
  virtual brenvo::ParseResult parsePlus() = 0;
  /// Reads `+` when it is next.
  virtual brenvo::ParseResult parseOptionalPlus() = 0;
  /// Reads `-`.
  virtual brenvo::ParseResult parseMinus() = 0;
  /// Reads `-` when it is next.
  virtual brenvo::ParseResult parseOptionalMinus() = 0;
  /// Reads `*`.
  virtual brenvo::ParseResult parseStar() = 0;
  /// Reads `*` when it is next.
  virtual brenvo::ParseResult parseOptionalStar() = 0;
  /// Reads `|`.
  virtual brenvo::ParseResult parseVerticalBar() = 0;
  /// Reads `|` when it is next.
  virtual brenvo::ParseResult parseOptionalVerticalBar() = 0;
  /// Reads `(`.
  virtual brenvo::ParseResult parseLParen() = 0;
  /// Reads `(` when it is next.
  virtual brenvo::ParseResult parseOptionalLParen() = 0;
  /// Reads `)`.
  virtual brenvo::ParseResult parseRParen() = 0;
  /// Reads `)` when it is next.
  virtual brenvo::ParseResult parseOptionalRParen() = 0;
  /// Reads `[`.
  virtual brenvo::ParseResult parseLSquare() = 0;
  /// Reads `[` when it is next.
  virtual brenvo::ParseResult parseOptionalLSquare() = 0;
  /// Reads `]`.
  virtual brenvo::ParseResult parseRSquare() = 0;
  /// Reads `]` when it is next.
  virtual brenvo::ParseResult parseOptionalRSquare() = 0;
  /// Reads `...`.
  virtual brenvo::ParseResult parseEllipsis() = 0;
  /// Reads `...` when it is next.
  virtual brenvo::ParseResult parseOptionalEllipsis() = 0;

  // Keywords and strings.

  /// Reads the given keyword; otherwise reports "expected 'KEYWORD'" and `message`.
  brenvo::ParseResult parseKeyword(brenvo::StringRef keyword, brenvo::StringRef message = {});
  /// Reads the given keyword when it is next.
  virtual brenvo::ParseResult parseOptionalKeyword(brenvo::StringRef keyword) = 0;
  /// Reads any bare keyword; otherwise reports "expected valid keyword".
  brenvo::ParseResult parseKeyword(brenvo::StringRef *keyword);
  /// Reads any bare keyword when one is next.
  virtual brenvo::ParseResult parseOptionalKeyword(brenvo::StringRef *keyword) = 0;
  /// Reads a keyword when it is next and one of `allowedValues`.
  virtual brenvo::ParseResult
  parseOptionalKeyword(brenvo::StringRef *keyword,
                       brenvo::ArrayRef<brenvo::StringRef> allowedValues) = 0;
  /// Reads a bare keyword or a quoted string (unescaped); otherwise reports
  /// "expected valid keyword or string".
  brenvo::ParseResult parseKeywordOrString(std::string *result);
  /// Reads a bare keyword or a quoted string when one is next.
  virtual brenvo::ParseResult parseOptionalKeywordOrString(std::string *result) = 0;
  /// Reads a quoted string (unescaped); otherwise reports "expected string".
  brenvo::ParseResult parseString(std::string *string);
  /// Reads a quoted string when one is next.
  virtual brenvo::ParseResult parseOptionalString(std::string *string) = 0;

  // Numbers.

  /// Reads an integer literal with an optional leading `-` when one is next.
  /// The value is signed and at least 64 bits wide, wider when it needs to be.
  virtual brenvo::OptionalParseResult parseOptionalInteger(brenvo::APInt &result) = 0;

  /// Reads an integer that fits IntT: "expected integer value" when none is
  /// next, "integer value too large" when it does not fit.
  template <typename IntT>
  brenvo::ParseResult parseInteger(IntT &result) {
    SMLoc loc = getCurrentLocation();
    brenvo::OptionalParseResult parsed = parseOptionalInteger(result);
    if (!parsed.has_value()) {
      emitError(loc, "expected integer value");
      return brenvo::failure();
    }
    return *parsed;
  }

  /// Reads an integer when one is next; "integer value too large" when it does not fit IntT.
  template <typename IntT>
  requires std::is_integral_v<IntT> brenvo::OptionalParseResult parseOptionalInteger(IntT &result) {
    SMLoc loc = getCurrentLocation();
    brenvo::APInt value;
    brenvo::OptionalParseResult parsed = parseOptionalInteger(value);
    if (!parsed.has_value() || brenvo::failed(*parsed))
      return parsed;
    constexpr unsigned width = std::is_same_v<IntT, bool> ? 1 : sizeof(IntT) * 8;
    bool fits;
    if constexpr (std::is_signed_v<IntT>)
      fits = value.getSignificantBits() <= width;
    else
      fits = !value.isNegative() && value.getActiveBits() <= width;
    if (!fits) {
      emitError(loc, "integer value too large");
      return brenvo::OptionalParseResult(brenvo::ParseResult(brenvo::failure()));
    }
    if constexpr (std::is_signed_v<IntT>)
      result = static_cast<IntT>(value.getSExtValue());
    else
      result = static_cast<IntT>(value.getZExtValue());
    return brenvo::OptionalParseResult(brenvo::ParseResult(brenvo::success()));
  }

  /// Reads a float (or an integer) as a double; otherwise reports "expected floating point
  /// literal".
  virtual brenvo::ParseResult parseFloat(double &result) = 0;
  /// Reads a float in a format; a hexadecimal integer is the value's bit pattern.
  virtual brenvo::ParseResult parseFloat(const brenvo::fltSemantics &semantics,
                                         brenvo::APFloat &result) = 0;

  // Attributes.

  /// Reads an attribute; `type`, when given, is the type a typed literal takes
  /// when it carries no `: type` of its own. Reports "expected attribute value".
  virtual brenvo::ParseResult parseAttribute(Attribute &result, Type type = {}) = 0;
  /// Reads an attribute and appends it to `attrs` under `attrName`.
  brenvo::ParseResult parseAttribute(Attribute &result, brenvo::StringRef attrName,
                                     NamedAttrList &attrs);
  /// Reads an attribute of a given type and appends it to `attrs` under `attrName`.
  brenvo::ParseResult parseAttribute(Attribute &result, Type type, brenvo::StringRef attrName,
                                     NamedAttrList &attrs);

  /// Reads an attribute of kind AttrT; another kind reports "invalid kind of attribute specified".
  template <typename AttrT>
  requires(!std::is_same_v<AttrT, Attribute>) brenvo::ParseResult
      parseAttribute(AttrT &result, Type type = {}) {
    SMLoc loc = getCurrentLocation();
    Attribute attr;
    if (parseAttribute(attr, type))
      return brenvo::failure();
    result = brenvo::dyn_cast<AttrT>(attr);
    if (!result) {
      emitError(loc, "invalid kind of attribute specified");
      return brenvo::failure();
    }
    return brenvo::success();
  }

  /// Reads an attribute of kind AttrT and appends it to `attrs` under `attrName`.
  template <typename AttrT>
  requires(!std::is_same_v<AttrT, Attribute>) brenvo::ParseResult
      parseAttribute(AttrT &result, brenvo::StringRef attrName, NamedAttrList &attrs) {
    return parseAttribute(result, Type(), attrName, attrs);
  }

  /// Reads an attribute of kind AttrT and a given type and appends it to `attrs`.
  template <typename AttrT>
  requires(!std::is_same_v<AttrT, Attribute>) brenvo::ParseResult
      parseAttribute(AttrT &result, Type type, brenvo::StringRef attrName, NamedAttrList &attrs) {
    if (parseAttribute(result, type))
      return brenvo::failure();
    appendAttr(attrs, attrName, result);
    return brenvo::success();
  }

  /// Reads an attribute when one begins at the next token.
  virtual brenvo::OptionalParseResult parseOptionalAttribute(Attribute &result, Type type = {}) = 0;
  /// Reads an array attribute when `[` is next.
  virtual brenvo::OptionalParseResult parseOptionalAttribute(ArrayAttr &result, Type type = {}) = 0;
  /// Reads a string attribute when a string is next.
  virtual brenvo::OptionalParseResult parseOptionalAttribute(StringAttr &result,
                                                             Type type = {}) = 0;

  /// Reads `{name = value, unitName, ...}` into `result` when `{` is next;
  /// a repeated name is an error.
  virtual brenvo::ParseResult parseOptionalAttrDict(NamedAttrList &result) = 0;
  /// Reads `attributes {...}` when the keyword `attributes` is next.
  virtual brenvo::ParseResult parseOptionalAttrDictWithKeyword(NamedAttrList &result) = 0;
  /// For a dialect's own dictionary syntax, which reads the same entries from the same text
  /// every time: when the text at the next token is a dictionary remembered under `owner` (the
  /// address of an object of the caller's own) and `key`, appends its entries to `result`, moves
  /// past it and returns true.
  virtual bool replayAttrDict(const void *owner, brenvo::StringRef key, NamedAttrList &result) = 0;
  /// Remembers `entries` under `owner` and `key` as what the dictionary text from `start` to the
  /// last token read reads as, for the rest of the parse.
  virtual void rememberAttrDict(const void *owner, brenvo::StringRef key, brenvo::SMLoc start,
                                brenvo::ArrayRef<NamedAttribute> entries) = 0;

  /// Reads `@name` or `@"name"`; otherwise reports
  /// "expected valid '@'-identifier for symbol name".
  brenvo::ParseResult parseSymbolName(StringAttr &result);
  /// Reads a symbol name and appends it to `attrs` under `attrName`.
  brenvo::ParseResult parseSymbolName(StringAttr &result, brenvo::StringRef attrName,
                                      NamedAttrList &attrs);
  /// Reads a symbol name when `@` is next.
  virtual brenvo::ParseResult parseOptionalSymbolName(StringAttr &result) = 0;

  /// Reads `loc(...)` when it is next, giving its location.
  virtual brenvo::ParseResult parseOptionalLocationSpecifier(std::optional<Location> &result) = 0;

  // Types.

  /// Reads a type; otherwise reports "expected type".
  virtual brenvo::ParseResult parseType(Type &result) = 0;
  /// Reads a type when one begins at the next token.
  virtual brenvo::OptionalParseResult parseOptionalType(Type &result) = 0;

  /// Reads a type of kind TypeT; another kind reports "invalid kind of type
  /// specified" (with ": expected NAME, but found TYPE" when TypeT has a name).
  template <typename TypeT>
  requires(!std::is_same_v<TypeT, Type>) brenvo::ParseResult parseType(TypeT &result) {
    SMLoc loc = getCurrentLocation();
    Type type;
    if (parseType(type))
      return brenvo::failure();
    result = brenvo::dyn_cast<TypeT>(type);
    if (!result) {
      InFlightDiagnostic diag = emitError(loc, "invalid kind of type specified");
      if constexpr (requires { brenvo::StringRef(TypeT::name); })
        diag << ": expected " << brenvo::StringRef(TypeT::name) << ", but found " << type;
      return brenvo::failure();
    }
    return brenvo::success();
  }

  /// Reads `: type`.
  brenvo::ParseResult parseColonType(Type &result);
  /// Reads `: type` of kind TypeT.
  template <typename TypeT>
  requires(!std::is_same_v<TypeT, Type>) brenvo::ParseResult parseColonType(TypeT &result) {
    if (parseColon())
      return brenvo::failure();
    return parseType(result);
  }
  /// Reads `: T, T, ...` (at least one type).
  brenvo::ParseResult parseColonTypeList(brenvo::SmallVectorImpl<Type> &result);
  /// Reads `: T, T, ...` when `:` is next.
  brenvo::ParseResult parseOptionalColonTypeList(brenvo::SmallVectorImpl<Type> &result);
  /// Reads `T, T, ...` (at least one type).
  brenvo::ParseResult parseTypeList(brenvo::SmallVectorImpl<Type> &result);
  /// Reads `-> T` or `-> (T, ...)`, appending the types.
  brenvo::ParseResult parseArrowTypeList(brenvo::SmallVectorImpl<Type> &result);
  /// Reads `-> ...` when `->` is next.
  brenvo::ParseResult parseOptionalArrowTypeList(brenvo::SmallVectorImpl<Type> &result);
  /// Reads function results: `T` (not a function type), `()` or `(T, ...)`.
  virtual brenvo::ParseResult parseFunctionResultTypes(brenvo::SmallVectorImpl<Type> &result) = 0;

  /// Reads `2x?x4x` (dimensions each followed by `x`), `?` as the dynamic
  /// marker when allowed; without the trailing `x` the last dimension stands alone.
  virtual brenvo::ParseResult parseDimensionList(brenvo::SmallVectorImpl<int64_t> &dimensions,
                                                 bool allowDynamic = true,
                                                 bool withTrailingX = true) = 0;

  /// Reads elements separated by `,` between the given brackets; an empty
  /// bracketed list is allowed. `contextMessage` is added to a missing-bracket error.
  virtual brenvo::ParseResult
  parseCommaSeparatedList(Delimiter delimiter,
                          brenvo::function_ref<brenvo::ParseResult()> parseElementFn,
                          brenvo::StringRef contextMessage = {}) = 0;
  /// Reads one or more elements separated by `,`, without brackets.
  brenvo::ParseResult
  parseCommaSeparatedList(brenvo::function_ref<brenvo::ParseResult()> parseElementFn) {
    return parseCommaSeparatedList(Delimiter::None, parseElementFn);
  }

protected:
  AsmParser() = default;

private:
  // Kept out of line so this header needs no complete NamedAttrList.
  static void appendAttr(NamedAttrList &attrs, brenvo::StringRef name, Attribute value);
};

/// The parser handed to a dialect's parseType and parseAttribute hooks,
/// positioned after `!ns.` or `#ns.`: the dialect reads the mnemonic itself.
class DialectAsmParser : public AsmParser {
public:
  ~DialectAsmParser() override = default;

  /// The whole text after `!ns.` or `#ns.` (`shape<3>` for `!tosa.shape<3>`).
  virtual brenvo::StringRef getFullSymbolSpec() const = 0;

protected:
  DialectAsmParser() = default;
};

/// The parser handed to an operation's custom parse hook.
class OpAsmParser : public AsmParser {
public:
  /// A use of a value by name, resolved once its type is known.
  struct UnresolvedOperand {
    /// Where the name is written.
    SMLoc location;
    /// The name with its `%`, without a `#N` suffix.
    brenvo::StringRef name;
    /// The result number after `#`, 0 without one.
    unsigned number = 0;
  };

  /// A value defined by the operation's syntax: a region's entry-block argument.
  struct Argument {
    /// The name being defined.
    UnresolvedOperand ssaName;
    /// The argument's type (null until known).
    Type type;
    /// Attributes attached to the argument, or null.
    DictionaryAttr attrs;
    /// The argument's own `loc(...)` when written.
    std::optional<Location> sourceLoc;
  };

  ~OpAsmParser() override = default;

  /// Reads `%name` or `%name#N`; otherwise reports "expected SSA operand".
  brenvo::ParseResult parseOperand(UnresolvedOperand &result, bool allowResultNumber = true);
  /// Reads an operand when `%` is next.
  virtual brenvo::OptionalParseResult parseOptionalOperand(UnresolvedOperand &result,
                                                           bool allowResultNumber = true) = 0;
  /// Reads operands separated by `,` between the given brackets (a bare list
  /// may be empty); fails with a count message when `requiredOperandCount` is
  /// not -1 and differs.
  virtual brenvo::ParseResult parseOperandList(brenvo::SmallVectorImpl<UnresolvedOperand> &result,
                                               Delimiter delimiter = Delimiter::None,
                                               bool allowResultNumber = true,
                                               int requiredOperandCount = -1) = 0;
  /// Reads exactly `requiredOperandCount` operands.
  brenvo::ParseResult parseOperandList(brenvo::SmallVectorImpl<UnresolvedOperand> &result,
                                       int requiredOperandCount,
                                       Delimiter delimiter = Delimiter::None) {
    return parseOperandList(result, delimiter, true, requiredOperandCount);
  }
  /// Reads `, %a, %b` when a comma is next, else nothing.
  brenvo::ParseResult parseTrailingOperandList(brenvo::SmallVectorImpl<UnresolvedOperand> &result,
                                               Delimiter delimiter = Delimiter::None);

  /// Turns a named use into a value of `type`: "use of undeclared SSA value
  /// name" for an unknown name (when no later definition can supply it), a
  /// type mismatch for a prior use of another type.
  virtual brenvo::ParseResult resolveOperand(const UnresolvedOperand &operand, Type type,
                                             brenvo::SmallVectorImpl<Value> &result) = 0;

  /// Resolves every operand with the same type.
  template <typename OperandRangeT>
  brenvo::ParseResult resolveOperands(OperandRangeT &&operands, Type type,
                                      brenvo::SmallVectorImpl<Value> &result) {
    for (const UnresolvedOperand &operand : operands)
      if (resolveOperand(operand, type, result))
        return brenvo::failure();
    return brenvo::success();
  }

  /// Resolves operands with types pairwise; reports "number of operands and
  /// types do not match: got N operands and M types" at `loc` when the counts differ.
  template <typename OperandRangeT, typename TypeRangeT>
  requires(!std::is_convertible_v<TypeRangeT, Type>) brenvo::ParseResult
      resolveOperands(OperandRangeT &&operands, TypeRangeT &&types, SMLoc loc,
                      brenvo::SmallVectorImpl<Value> &result) {
    size_t numOperands = detail::rangeSize(operands);
    size_t numTypes = detail::rangeSize(types);
    if (numOperands != numTypes) {
      emitError(loc) << "number of operands and types do not match: got "
                     << static_cast<uint64_t>(numOperands) << " operands and "
                     << static_cast<uint64_t>(numTypes) << " types";
      return brenvo::failure();
    }
    auto typeIt = std::begin(types);
    for (const UnresolvedOperand &operand : operands) {
      if (resolveOperand(operand, static_cast<Type>(*typeIt), result))
        return brenvo::failure();
      ++typeIt;
    }
    return brenvo::success();
  }

  /// Reads `{ ... }` into an empty region. With `arguments` the entry block
  /// takes them and must not have a header of its own; names defined inside
  /// may shadow outer ones only when enabled.
  virtual brenvo::ParseResult parseRegion(Region &region, brenvo::ArrayRef<Argument> arguments = {},
                                          bool enableNameShadowing = false) = 0;
  /// Reads a region when `{` is next.
  virtual brenvo::OptionalParseResult parseOptionalRegion(Region &region,
                                                          brenvo::ArrayRef<Argument> arguments = {},
                                                          bool enableNameShadowing = false) = 0;

  /// Reads `%name`, then `: type` when allowed, then `{attrs}` when allowed,
  /// and a trailing `loc(...)` with the type.
  virtual brenvo::ParseResult parseArgument(Argument &result, bool allowType = false,
                                            bool allowAttrs = false) = 0;
  /// Reads an argument when `%` is next.
  virtual brenvo::OptionalParseResult
  parseOptionalArgument(Argument &result, bool allowType = false, bool allowAttrs = false) = 0;
  /// Reads arguments separated by `,` between the given brackets.
  virtual brenvo::ParseResult parseArgumentList(brenvo::SmallVectorImpl<Argument> &result,
                                                Delimiter delimiter = Delimiter::None,
                                                bool allowType = false,
                                                bool allowAttrs = false) = 0;

  /// Reads `(%new = %use, ...)`.
  brenvo::ParseResult parseAssignmentList(brenvo::SmallVectorImpl<Argument> &lhs,
                                          brenvo::SmallVectorImpl<UnresolvedOperand> &rhs);
  /// Reads an assignment list when `(` is next.
  virtual brenvo::OptionalParseResult
  parseOptionalAssignmentList(brenvo::SmallVectorImpl<Argument> &lhs,
                              brenvo::SmallVectorImpl<UnresolvedOperand> &rhs) = 0;

  /// How many results the text binds (`%r:2 = ...` binds 2; no name binds 0).
  virtual size_t getNumResults() const = 0;
  /// The name (without `%`) of the result group holding result number
  /// `resultNo`, and the result's position within that group; an empty name
  /// when out of range.
  virtual std::pair<brenvo::StringRef, unsigned> getResultName(unsigned resultNo) const = 0;

protected:
  OpAsmParser() = default;
};

} // namespace ozrel

#endif // OZREL_IR_OPIMPLEMENTATION_H
