/*
 * Writes types, attributes, locations, strings and floats as text to one stream. Composite values
 * recurse through printType, printAttribute and printLocation, while what no builtin case matches
 * gets its dialect's prefix and is left to that dialect's hook, which writes back through a
 * DialectPrinter on the same writer. With caching on, printType and printAttribute go through
 * printCached, which keeps finished texts end to end in one string, shared by the type and
 * attribute caches and indexed by storage pointer. The print methods at the end each build a
 * short-lived writer without a cache.
 */
#include "AttrTypeWriter.h"

#include "ozrel/IR/AttributeSupport.h"
#include "ozrel/IR/BuiltinAttributes.h"
#include "ozrel/IR/BuiltinTypes.h"
#include "ozrel/IR/Dialect.h"
#include "ozrel/IR/OpImplementation.h"

#include <charconv>
#include <cstring>
#include <limits>
#include <optional>

namespace ozrel {
namespace detail {

//===----------------------------------------------------------------------===//
// Text helpers
//===----------------------------------------------------------------------===//

namespace {

// Compares ASCII ranges directly, so the result does not depend on the locale and bytes of 0x80
// and above are not letters.
bool isLetter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

const char kHexDigits[] = "0123456789ABCDEF";

// Writes a decimal given its significant digits (no leading or trailing
// zeros) and the power of ten of the first one: positional for exponents in
// [-4, 16), scientific otherwise, always with a '.' and a digit after it.
void writeDecimal(raw_ostream &os, bool negative, StringRef digits, int exp10) {
  if (negative)
    os << '-';
  // No digits means zero, whatever exp10 says. The sign is already out by now, so negative zero
  // prints as -0.0.
  if (digits.empty()) {
    os << "0.0";
    return;
  }
  int numDigits = static_cast<int>(digits.size());
  if (exp10 >= -4 && exp10 < 16) {
    // The first digit sits -exp10 places after the point, so -exp10 - 1 zeros come before it.
    // Digits 15 with exp10 -2 need one zero and give 0.015.
    if (exp10 < 0) {
      os << "0.";
      for (int i = -1; i > exp10; --i)
        os << '0';
      os << digits;
      return;
    }
    // A first digit worth 10^exp10 has exp10 + 1 digits before the point. With exp10 2, digits 15
    // are padded to 150.0, while 12345 is split into 123.45.
    int intDigits = exp10 + 1;
    if (numDigits <= intDigits) {
      os << digits;
      for (int i = numDigits; i < intDigits; ++i)
        os << '0';
      os << ".0";
      return;
    }
    os << digits.take_front(static_cast<size_t>(intDigits)) << '.'
       << digits.drop_front(static_cast<size_t>(intDigits));
    return;
  }
  // Scientific form keeps one digit before the point and pads the exponent to two digits: digit 1
  // with exp10 16 gives 1.0e+16, and digits 25 with exp10 -5 give 2.5e-05.
  os << digits.front() << '.';
  if (numDigits == 1)
    os << '0';
  else
    os << digits.drop_front(1);
  os << 'e' << (exp10 < 0 ? '-' : '+');
  unsigned magnitude = static_cast<unsigned>(exp10 < 0 ? -exp10 : exp10);
  if (magnitude < 10)
    os << '0';
  os << magnitude;
}

// Re-spells any plain decimal text (sign, digits, optional point, optional
// exponent) in the canonical form of writeDecimal.
void writeCanonicalDecimal(raw_ostream &os, StringRef text) {
  bool negative = false;
  size_t pos = 0;
  if (pos < text.size() && (text[pos] == '-' || text[pos] == '+')) {
    negative = text[pos] == '-';
    ++pos;
  }
  SmallVector<char, 48> digits;
  // The position of the point counts all digits before it, leading zeros included; -1 means that
  // no point has been seen.
  int pointPos = -1;
  int leadingZeros = 0;
  for (; pos < text.size(); ++pos) {
    char c = text[pos];
    if (c == '.') {
      pointPos = static_cast<int>(digits.size()) + leadingZeros;
      continue;
    }
    if (!isDigit(c))
      break;
    // Leading zeros are counted but not stored, because writeDecimal needs a first digit that is
    // not zero. Zeros between the point and the first other digit count too, and they lower the
    // exponent below.
    if (digits.empty() && c == '0') {
      ++leadingZeros;
      continue;
    }
    digits.push_back(c);
  }
  // This has to be taken before trailing zeros are stripped. For 100 the implied point lies after
  // three digits, which gives exp10 2 even though only the digit 1 remains.
  int totalDigits = static_cast<int>(digits.size()) + leadingZeros;
  if (pointPos < 0)
    pointPos = totalDigits;
  long exponent = 0;
  if (pos < text.size() && (text[pos] == 'e' || text[pos] == 'E')) {
    ++pos;
    bool negExp = false;
    if (pos < text.size() && (text[pos] == '-' || text[pos] == '+')) {
      negExp = text[pos] == '-';
      ++pos;
    }
    // Accumulation stops once the value has six digits, so a very long exponent cannot overflow,
    // yet its remaining digits are still consumed.
    for (; pos < text.size() && isDigit(text[pos]); ++pos)
      if (exponent < 100000)
        exponent = exponent * 10 + (text[pos] - '0');
    if (negExp)
      exponent = -exponent;
  }
  while (!digits.empty() && digits.back() == '0')
    digits.pop_back();
  // Moves from the position of the point to the power of the first stored digit. For 0.0025 the
  // point is at 1 and there are three leading zeros, so 1 - 3 - 1 = -3; for 1.50e-02 it is 1 - 0 -
  // 1 - 2 = -2.
  int exp10 = pointPos - leadingZeros - 1 + static_cast<int>(exponent);
  writeDecimal(os, negative, StringRef(digits.data(), digits.size()), exp10);
}

void writeHexBits(raw_ostream &os, const APInt &bits) {
  unsigned width = bits.getBitWidth();
  // Rounds up to whole hex digits, so a 6-bit value takes two. Leading zeros are kept, which makes
  // the number of digits reflect the width.
  unsigned numDigits = (width + 3) / 4;
  os << "0x";
  for (unsigned i = numDigits; i-- > 0;) {
    unsigned nibble = 0;
    for (unsigned b = 0; b < 4; ++b) {
      unsigned bit = i * 4 + b;
      // When the width is no multiple of four, the top digit reaches past the last bit. The bound
      // check makes those positions zero instead of reading outside the APInt.
      if (bit < width && bits[bit])
        nibble |= 1u << b;
    }
    os << kHexDigits[nibble];
  }
}

} // namespace

// The first character is held to a narrower set than the rest: digits, '$' and '.' may follow but
// not lead. An empty name fails, so printKeywordOrString writes it as a pair of quotes.
bool isBareIdentifier(StringRef name) {
  if (name.empty() || !(isLetter(name.front()) || name.front() == '_'))
    return false;
  for (char c : name)
    if (!(isLetter(c) || isDigit(c) || c == '_' || c == '$' || c == '.'))
      return false;
  return true;
}

void printEscapedString(raw_ostream &os, StringRef text) {
  os << '"';
  // Plain bytes are not written one at a time: runStart marks the first byte not yet written, and
  // the run before it goes out in one piece when an escape or the end is reached.
  const char *runStart = text.data();
  const char *end = text.data() + text.size();
  for (const char *p = runStart; p != end; ++p) {
    // The unsigned conversion matters where char is signed: a byte such as 0xC3 would otherwise be
    // negative, and the shift below would index outside kHexDigits.
    unsigned char c = static_cast<unsigned char>(*p);
    bool plain = c >= 0x20 && c <= 0x7E && c != '"' && c != '\\';
    if (plain)
      continue;
    os.write(runStart, static_cast<size_t>(p - runStart));
    os << '\\';
    if (c == '"' || c == '\\') {
      os << static_cast<char>(c);
    } else {
      // Two digits are written even for small values, so a newline becomes \0A and a hex-looking
      // character after it cannot be taken for part of the escape.
      os << kHexDigits[c >> 4] << kHexDigits[c & 15];
    }
    runStart = p + 1;
  }
  os.write(runStart, static_cast<size_t>(end - runStart));
  os << '"';
}

void printKeywordOrString(raw_ostream &os, StringRef text) {
  if (isBareIdentifier(text))
    os << text;
  else
    printEscapedString(os, text);
}

void printSymbolName(raw_ostream &os, StringRef name) {
  os << '@';
  printKeywordOrString(os, name);
}

bool printFloatValue(raw_ostream &os, const APFloat &value) {
  // NaN and infinity have no decimal digits for writeCanonicalDecimal to read, so their bits are
  // written instead; an f32 positive infinity gives 0x7F800000. The true result lets the caller
  // add a type, without which the digits would look like an integer.
  if (value.isNaN() || value.isInfinity()) {
    writeHexBits(os, value.bitcastToAPInt());
    return true;
  }
  char buf[64];
  const fltSemantics &sem = value.getSemantics();
  if (&sem == &APFloat::IEEEdouble()) {
    // Without a precision argument, to_chars produces the fewest digits that read back as the same
    // value. It adds no terminating null, so the length comes from res.ptr.
    auto res = std::to_chars(buf, buf + sizeof(buf), value.convertToDouble(),
                             std::chars_format::scientific);
    writeCanonicalDecimal(os, StringRef(buf, static_cast<size_t>(res.ptr - buf)));
    return false;
  }
  if (&sem == &APFloat::IEEEsingle()) {
    // Uses the float overload on purpose. The f32 nearest to 0.1 prints as 0.1 here, whereas
    // widening it to double first would give 0.10000000149011612.
    auto res = std::to_chars(buf, buf + sizeof(buf), value.convertToFloat(),
                             std::chars_format::scientific);
    writeCanonicalDecimal(os, StringRef(buf, static_cast<size_t>(res.ptr - buf)));
    return false;
  }
  SmallVector<char, 32> text;
  value.toString(text);
  writeCanonicalDecimal(os, StringRef(text.data(), text.size()));
  return false;
}

//===----------------------------------------------------------------------===//
// Dialect hooks
//===----------------------------------------------------------------------===//

namespace {

// What a dialect's printType / printAttribute hook writes through.
class DialectPrinter final : public DialectAsmPrinter {
public:
  // Keeps only a reference, so the writer must outlive this object. Nested types and attributes
  // that a hook prints go back through that writer and so use its cache if it has one.
  explicit DialectPrinter(AttrTypeWriter &writer) : writer(writer) {}

  raw_ostream &getStream() const override { return writer.getStream(); }
  void printType(Type type) override { writer.printType(type); }
  void printAttribute(Attribute attr) override { writer.printAttribute(attr); }
  void printAttributeWithoutType(Attribute attr) override {
    writer.printAttribute(attr, /*elideType=*/true);
  }
  // The hex-or-decimal result is dropped here, so a hook is not told which form was written.
  void printFloat(const APFloat &value) override { printFloatValue(getStream(), value); }
  void printKeywordOrString(StringRef keyword) override {
    // The detail:: qualifier is needed because the member of the same name hides the free function
    // inside this class.
    detail::printKeywordOrString(getStream(), keyword);
  }
  void printString(StringRef string) override { printEscapedString(getStream(), string); }
  void printSymbolName(StringRef symbolRef) override {
    detail::printSymbolName(getStream(), symbolRef);
  }

private:
  AttrTypeWriter &writer;
};

void printShape(raw_ostream &os, ArrayRef<int64_t> shape) {
  for (int64_t dim : shape) {
    if (ShapedType::isDynamic(dim))
      os << '?';
    else
      os << dim;
    // The separator follows each dimension, the last included, because an element type comes next:
    // tensor<2x?xf32>. A rank of zero writes nothing, which leaves tensor<f32>.
    os << 'x';
  }
}

// The spelling of a builtin float type, or null for other types.
const char *getFloatTypeName(Type type) {
  if (isa<Float32Type>(type))
    return "f32";
  if (isa<Float16Type>(type))
    return "f16";
  if (isa<BFloat16Type>(type))
    return "bf16";
  if (isa<Float64Type>(type))
    return "f64";
  if (isa<Float8E4M3FNType>(type))
    return "f8E4M3FN";
  if (isa<Float8E5M2Type>(type))
    return "f8E5M2";
  if (isa<Float8E8M0FNUType>(type))
    return "f8E8M0FNU";
  if (isa<Float6E2M3FNType>(type))
    return "f6E2M3FN";
  if (isa<Float6E3M2FNType>(type))
    return "f6E3M2FN";
  if (isa<Float4E2M1FNType>(type))
    return "f4E2M1FN";
  return nullptr;
}

// Signless integers and index are not unsigned here, so callers print them as signed: an i8
// holding 0xFF shows as -1, a ui8 as 255.
bool isUnsignedIntegerType(Type type) {
  auto intType = dyn_cast<IntegerType>(type);
  return intType && intType.isUnsigned();
}

// Only signless i1 counts. The signed and unsigned one-bit types print as numbers, since true and
// false carry no type that would tell them apart.
bool isBoolType(Type type) {
  auto intType = dyn_cast<IntegerType>(type);
  return intType && intType.getWidth() == 1 && intType.isSignless();
}

bool isSignlessI64(Type type) {
  auto intType = dyn_cast<IntegerType>(type);
  return intType && intType.getWidth() == 64 && intType.isSignless();
}

} // namespace

void AttrTypeWriter::printDialectType(Type type) {
  Dialect &dialect = type.getDialect();
  // The prefix is written here, so the hook supplies just what follows the dot.
  os << '!' << dialect.getNamespace() << '.';
  DialectPrinter printer(*this);
  dialect.printType(type, printer);
}

void AttrTypeWriter::printDialectAttribute(Attribute attr) {
  Dialect &dialect = attr.getDialect();
  os << '#' << dialect.getNamespace() << '.';
  DialectPrinter printer(*this);
  dialect.printAttribute(attr, printer);
}

//===----------------------------------------------------------------------===//
// Types
//===----------------------------------------------------------------------===//

template <typename RenderFn, typename IsLargeFn>
std::optional<AttrTypeWriter::TextSpan>
AttrTypeWriter::printCached(brenvo::OpenHashMap<const void *, TextSpan> &cache, const void *key,
                            RenderFn render, IsLargeFn isLarge) {
  // Spans hold offsets and not pointers, because the string may move as it grows. The span is
  // returned by value, so it stays valid when later insertions move entries of the map.
  if (const TextSpan *text = cache.find(key)) {
    os.write(texts.data() + text->offset, text->size);
    return *text;
  }
  // A text likely too long to keep goes straight out.
  if (isLarge()) {
    // Rendering through this writer means that the parts of a long value, such as the elements of
    // a big array, can still be cached one by one.
    render(*this);
    return std::nullopt;
  }
  // The text depends on the type or attribute alone, so a fresh writer renders it.
  size_t offset = texts.size();
  {
    brenvo::raw_string_ostream textStream(texts);
    // The fresh writer has caching off, so nested values are rendered in full and nothing else is
    // appended to the string while this text is being built. The enclosing block ends the stream
    // before the length is measured.
    AttrTypeWriter writer(textStream);
    render(writer);
  }
  size_t size = texts.size() - offset;
  os.write(texts.data() + offset, size);
  // Long texts are seldom repeated; they are not worth their room. Nor is a
  // cache grown large: a module of that many distinct values repeats few.
  constexpr size_t kMaxText = 512, kMaxCache = size_t(16) << 20;
  // The text has already been written out, so dropping it only means cutting the tail off again;
  // earlier spans stay intact. With 16777200 bytes in use, a 20-byte text is dropped but a 16-byte
  // one still fits. The cap also keeps offsets within the 32 bits of TextSpan.
  if (size > kMaxText || offset + size > kMaxCache) {
    texts.resize(offset);
    return std::nullopt;
  }
  TextSpan span{static_cast<uint32_t>(offset), static_cast<uint32_t>(size)};
  cache.insert(key, span);
  return span;
}

void AttrTypeWriter::printType(Type type) {
  // A null type has to leave here: the key of lastType starts out null, so a null key could match
  // it and print an empty text instead of the marker.
  if (!cacheText || !type) {
    printTypeUncached(type);
    return;
  }
  // Types come in runs (an operation's operands and results often share one).
  const void *key = type.getAsOpaquePointer();
  if (key == lastType.key) {
    os.write(texts.data() + lastType.span.offset, lastType.span.size);
    return;
  }
  std::optional<TextSpan> span = printCached(
      typeCache, key, [type](AttrTypeWriter &writer) { writer.printTypeUncached(type); },
      [] { return false; });
  // When the text was not kept, the previous entry stays. Its span is still valid, as texts
  // already kept are not removed.
  if (span)
    lastType = {key, *span};
}

void AttrTypeWriter::printTypeUncached(Type type) {
  if (!type) {
    os << "<<NULL TYPE>>";
    return;
  }
  if (auto intType = dyn_cast<IntegerType>(type)) {
    if (intType.isSigned())
      os << "si";
    else if (intType.isUnsigned())
      os << "ui";
    else
      os << 'i';
    os << intType.getWidth();
    return;
  }
  // A null name means that this is not one of the listed float types, and the checks go on.
  if (const char *name = getFloatTypeName(type)) {
    os << name;
    return;
  }
  if (auto tensor = dyn_cast<RankedTensorType>(type)) {
    os << "tensor<";
    printShape(os, tensor.getShape());
    printType(tensor.getElementType());
    if (Attribute encoding = tensor.getEncoding()) {
      os << ", ";
      printAttribute(encoding);
    }
    os << '>';
    return;
  }
  if (isa<IndexType>(type)) {
    os << "index";
    return;
  }
  if (auto fn = dyn_cast<FunctionType>(type)) {
    os << '(';
    interleave(
        fn.getInputs(), [&](Type t) { printType(t); }, [&] { os << ", "; });
    os << ") -> ";
    ArrayRef<Type> results = fn.getResults();
    // The size test comes first so that front() is not called on an empty list. A lone function
    // type is wrapped because its own arrow would otherwise run into this one: (i32) -> ((f32) ->
    // f32). No results print as ().
    bool wrap = results.size() != 1 || isa<FunctionType>(results.front());
    if (wrap)
      os << '(';
    interleave(
        results, [&](Type t) { printType(t); }, [&] { os << ", "; });
    if (wrap)
      os << ')';
    return;
  }
  if (auto tensor = dyn_cast<UnrankedTensorType>(type)) {
    os << "tensor<*x";
    printType(tensor.getElementType());
    os << '>';
    return;
  }
  if (auto vector = dyn_cast<VectorType>(type)) {
    os << "vector<";
    printShape(os, vector.getShape());
    printType(vector.getElementType());
    os << '>';
    return;
  }
  if (auto complex = dyn_cast<ComplexType>(type)) {
    os << "complex<";
    printType(complex.getElementType());
    os << '>';
    return;
  }
  if (isa<NoneType>(type)) {
    os << "none";
    return;
  }
  // Has to stay last, since it takes whatever the builtin cases above did not match.
  printDialectType(type);
}

//===----------------------------------------------------------------------===//
// Attributes
//===----------------------------------------------------------------------===//

void AttrTypeWriter::printIntegerValue(const APInt &value, Type type) {
  if (isBoolType(type)) {
    os << (value.isZero() ? "false" : "true");
    return;
  }
  bool isSigned = !isUnsignedIntegerType(type);
  unsigned width = value.getBitWidth();
  // A zero-width integer has no sign bit to extend, so it is written directly as 0. Widths over 64
  // do not fit the 64-bit getters and go through APInt's own conversion.
  if (width == 0) {
    os << '0';
  } else if (width <= 64) {
    if (isSigned)
      os << static_cast<long long>(value.getSExtValue());
    else
      os << static_cast<unsigned long long>(value.getZExtValue());
  } else {
    SmallVector<char, 64> text;
    value.toString(text, 10, isSigned);
    os << StringRef(text.data(), text.size());
  }
}

void AttrTypeWriter::printNamedAttribute(NamedAttribute attr) {
  if (cacheText) {
    // Names are uniqued strings too; bit 1 keeps their entries apart from the
    // quoted spelling the same string has as a value.
    const void *key = reinterpret_cast<const void *>(
        reinterpret_cast<uintptr_t>(attr.getName().getAsOpaquePointer()) | 2);
    printCached(
        attrCache, key,
        [attr](AttrTypeWriter &writer) { printKeywordOrString(writer.os, attr.getNameStr()); },
        [] { return false; });
  } else {
    printKeywordOrString(os, attr.getNameStr());
  }
  // A unit value is implied by the name alone, so the equals sign is left out as well.
  if (isa<UnitAttr>(attr.getValue()))
    return;
  os << " = ";
  printAttribute(attr.getValue());
}

void AttrTypeWriter::printDictionary(ArrayRef<NamedAttribute> attrs) {
  os << '{';
  interleave(
      attrs, [&](const NamedAttribute &attr) { printNamedAttribute(attr); }, [&] { os << ", "; });
  os << '}';
}

void AttrTypeWriter::printOptionalAttrDict(ArrayRef<NamedAttribute> attrs,
                                           ArrayRef<StringRef> elided, bool withKeyword) {
  if (attrs.empty())
    return;
  auto isElided = [&](const NamedAttribute &attr) {
    StringRef name = attr.getNameStr();
    for (StringRef e : elided)
      if (e == name)
        return true;
    return false;
  };
  bool any = false;
  for (const NamedAttribute &attr : attrs) {
    if (isElided(attr))
      continue;
    // The brace is opened at the first entry that is kept, so a list whose entries are all elided
    // leaves no empty braces. With a elided from a and b, the output starts with a space and {b.
    if (!any) {
      os << (withKeyword ? " attributes {" : " {");
      any = true;
    } else {
      os << ", ";
    }
    printNamedAttribute(attr);
  }
  if (any)
    os << '}';
}

void AttrTypeWriter::printDenseArray(Attribute attr) {
  auto array = cast<DenseArrayAttr>(attr);
  Type elementType = array.getElementType();
  os << "array<";
  printType(elementType);
  int64_t size = array.getSize();
  // An empty array still names its element type, as in array<i32>, and leaves out the colon.
  if (size == 0) {
    os << '>';
    return;
  }
  os << ": ";
  ArrayRef<char> raw = array.getRawData();
  const char *data = raw.data();
  // Reads element i at a stride of its byte size. Going through memcpy avoids assuming that the
  // raw bytes are aligned, and the signed locals extend the sign on return, so a byte 0xFF becomes
  // -1.
  auto readInt = [&](int64_t i, size_t bytes) -> int64_t {
    switch (bytes) {
    case 1: {
      int8_t v;
      std::memcpy(&v, data + i, 1);
      return v;
    }
    case 2: {
      int16_t v;
      std::memcpy(&v, data + i * 2, 2);
      return v;
    }
    case 4: {
      int32_t v;
      std::memcpy(&v, data + i * 4, 4);
      return v;
    }
    default: {
      int64_t v;
      std::memcpy(&v, data + i * 8, 8);
      return v;
    }
    }
  };
  for (int64_t i = 0; i < size; ++i) {
    if (i)
      os << ", ";
    if (isBoolType(elementType)) {
      // Booleans take a whole byte each here, so the element index is also the byte offset.
      os << (data[i] ? "true" : "false");
    } else if (elementType.isF32()) {
      float v;
      std::memcpy(&v, data + i * 4, 4);
      printFloatValue(os, APFloat(v));
    } else if (elementType.isF64()) {
      double v;
      std::memcpy(&v, data + i * 8, 8);
      printFloatValue(os, APFloat(v));
    } else {
      size_t bytes = (elementType.getIntOrFloatBitWidth() + 7) / 8;
      os << static_cast<long long>(readInt(i, bytes));
    }
  }
  os << '>';
}

void AttrTypeWriter::printDenseElements(Attribute attr) {
  auto dense = cast<DenseElementsAttr>(attr);
  ShapedType type = dense.getType();
  Type elementType = type.getElementType();
  int64_t numElements = dense.getNumElements();
  os << "dense<";
  if (numElements == 0) {
    os << '>';
    return;
  }
  DenseElementLayout layout = dense.getLayout();
  bool isFloat = isa<FloatType>(elementType);
  bool isInt = isa<IntegerType, IndexType>(elementType);
  bool isBool = isBoolType(elementType);
  bool isUnsigned = isUnsignedIntegerType(elementType);
  auto printElement = [&](size_t index) {
    if (isBool) {
      os << (readDenseRawBits(layout, index) ? "true" : "false");
    } else if (isInt && layout.bitWidth <= 64) {
      uint64_t bits = readDenseRawBits(layout, index);
      // Zero width joins the unsigned branch because the sign test below would compute w - 1 from
      // 0 and shift by a huge count.
      if (isUnsigned || layout.bitWidth == 0) {
        os << static_cast<unsigned long long>(bits);
      } else {
        unsigned w = layout.bitWidth;
        // Extends the sign by hand: with w = 8 and bits 0xFE, bit 7 is set, so the upper 56 bits
        // are filled and -2 is printed. The w < 64 test avoids a shift by 64, which is undefined.
        if (w < 64 && ((bits >> (w - 1)) & 1))
          bits |= ~uint64_t(0) << w;
        os << static_cast<long long>(bits);
      }
    } else if (isInt) {
      printIntegerValue(readDenseAPInt(layout, index), elementType);
    } else if (isFloat) {
      printFloatValue(os, readDenseAPFloat(layout, index));
    } else {
      // The element's type is dropped because the type of the whole literal already gives it.
      printAttribute(readDenseAttribute(layout, index), /*elideType=*/true);
    }
  };
  // A splat is one value without brackets, such as dense<5>; the shape is known from the type that
  // the caller writes after it.
  if (dense.isSplat()) {
    printElement(0);
    os << '>';
    return;
  }
  ArrayRef<int64_t> shape = type.getShape();
  size_t rank = shape.size();
  if (rank == 0) {
    printElement(0);
    os << '>';
    return;
  }
  // Element i opens one bracket per dimension whose block of elements starts
  // at i and closes one per block that ends there; the blocks containing i
  // form a suffix of the dimensions.
  SmallVector<int64_t, 8> blockSize(rank, 1);
  for (size_t d = rank; d-- > 0;)
    blockSize[d] = shape[d] * (d + 1 < rank ? blockSize[d + 1] : 1);
  // Each outer block size is a multiple of the inner one, so the scan can stop at the first that
  // does not divide i. For shape 2x3 the sizes are 6 and 3: element 0 opens two brackets, element
  // 3 opens one, and i + 1 = 6 closes two. No size is zero, as empty literals returned earlier.
  auto countBoundaries = [&](int64_t i) {
    size_t count = 0;
    for (size_t d = rank; d-- > 0 && i % blockSize[d] == 0;)
      ++count;
    return count;
  };
  for (int64_t i = 0; i < numElements; ++i) {
    if (i)
      os << ", ";
    for (size_t k = countBoundaries(i); k > 0; --k)
      os << '[';
    printElement(static_cast<size_t>(i));
    for (size_t k = countBoundaries(i + 1); k > 0; --k)
      os << ']';
  }
  os << '>';
}

// The cache keys of attributes carry flags in the two low bits.
static_assert(alignof(AttributeStorage) >= 4);

namespace {

// True for attributes whose text is likely long: rendering them aside first
// would only copy it once more.
bool isLargeAttribute(Attribute attr) {
  // Judges by the outermost count alone: 16 elements are still rendered aside, 17 are not. A low
  // guess does no harm, since printCached drops texts that turn out too long; a string of 256
  // escaped bytes takes 770 characters with its quotes.
  constexpr int64_t kMaxElements = 16;
  if (auto dense = dyn_cast<DenseElementsAttr>(attr))
    return !dense.isSplat() && dense.getNumElements() > kMaxElements;
  if (auto array = dyn_cast<DenseArrayAttr>(attr))
    return array.getSize() > kMaxElements;
  if (auto array = dyn_cast<ArrayAttr>(attr))
    return array.getValue().size() > kMaxElements;
  if (auto dict = dyn_cast<DictionaryAttr>(attr))
    return dict.getValue().size() > kMaxElements;
  if (auto str = dyn_cast<StringAttr>(attr))
    return str.getValue().size() > 256;
  return false;
}

} // namespace

void AttrTypeWriter::printAttribute(Attribute attr, bool elideType) {
  if (!cacheText || !attr) {
    printAttributeUncached(attr, elideType);
    return;
  }
  // The typed and untyped texts of one attribute differ, so the low bit gives each its own entry.
  // This relies on storage aligned to at least four bytes, which leaves that bit and the one used
  // for names clear.
  const void *key = reinterpret_cast<const void *>(
      reinterpret_cast<uintptr_t>(attr.getAsOpaquePointer()) | (elideType ? 1 : 0));
  printCached(
      attrCache, key,
      [attr, elideType](AttrTypeWriter &writer) { writer.printAttributeUncached(attr, elideType); },
      [attr] { return isLargeAttribute(attr); });
}

void AttrTypeWriter::printAttributeUncached(Attribute attr, bool elideType) {
  if (!attr) {
    os << "<<NULL ATTRIBUTE>>";
    return;
  }
  if (auto intAttr = dyn_cast<IntegerAttr>(attr)) {
    Type type = intAttr.getType();
    printIntegerValue(intAttr.getValue(), type);
    // A bare number stands for i64 and true or false for i1, so the type is written for the rest:
    // 5, but 5 : i32.
    if (!elideType && !isBoolType(type) && !isSignlessI64(type)) {
      os << " : ";
      printType(type);
    }
    return;
  }
  if (auto str = dyn_cast<StringAttr>(attr)) {
    printEscapedString(os, str.getValue());
    Type type = str.getType();
    if (!elideType && type && !isa<NoneType>(type)) {
      os << " : ";
      printType(type);
    }
    return;
  }
  if (auto dict = dyn_cast<DictionaryAttr>(attr)) {
    printDictionary(dict.getValue());
    return;
  }
  if (auto array = dyn_cast<ArrayAttr>(attr)) {
    os << '[';
    interleave(
        array.getValue(), [&](Attribute a) { printAttribute(a); }, [&] { os << ", "; });
    os << ']';
    return;
  }
  if (auto floatAttr = dyn_cast<FloatAttr>(attr)) {
    bool hex = printFloatValue(os, floatAttr.getValue());
    Type type = floatAttr.getType();
    // A decimal without a type stands for f64. The hex form needs the type even then, as its
    // digits alone do not say that it is a float.
    if (!elideType && (hex || !type.isF64())) {
      os << " : ";
      printType(type);
    }
    return;
  }
  if (auto typeAttr = dyn_cast<TypeAttr>(attr)) {
    printType(typeAttr.getValue());
    return;
  }
  if (isa<UnitAttr>(attr)) {
    os << "unit";
    return;
  }
  if (auto symbol = dyn_cast<SymbolRefAttr>(attr)) {
    printSymbolName(os, symbol.getRootReference().getValue());
    for (FlatSymbolRefAttr nested : symbol.getNestedReferences()) {
      os << "::";
      printSymbolName(os, nested.getValue());
    }
    return;
  }
  if (isa<DenseElementsAttr>(attr)) {
    printDenseElements(attr);
    // The type is written here and not by printDenseElements, so that nested uses can leave it
    // out.
    if (!elideType) {
      os << " : ";
      printType(cast<DenseElementsAttr>(attr).getType());
    }
    return;
  }
  if (isa<DenseArrayAttr>(attr)) {
    printDenseArray(attr);
    return;
  }
  if (isa<LocationAttr>(attr)) {
    printLocation(LocationAttr(attr));
    return;
  }
  printDialectAttribute(attr);
}

//===----------------------------------------------------------------------===//
// Locations
//===----------------------------------------------------------------------===//

void AttrTypeWriter::printLocation(LocationAttr loc, bool wrapped) {
  if (wrapped)
    os << "loc(";
  if (auto fileLoc = dyn_cast<FileLineColLoc>(loc)) {
    printEscapedString(os, fileLoc.getFilename().getValue());
    os << ':' << fileLoc.getLine() << ':' << fileLoc.getColumn();
  } else if (auto nameLoc = dyn_cast<NameLoc>(loc)) {
    printEscapedString(os, nameLoc.getName().getValue());
    Location child = nameLoc.getChildLoc();
    // An unknown child adds nothing, so just the name is written. Otherwise the child follows in
    // parentheses without a loc of its own: loc("x"("f.c":3:7)).
    if (!isa<UnknownLoc>(LocationAttr(child))) {
      os << '(';
      printLocation(child, /*wrapped=*/false);
      os << ')';
    }
  } else if (auto fused = dyn_cast<FusedLoc>(loc)) {
    os << "fused";
    if (Attribute metadata = fused.getMetadata()) {
      os << '<';
      printAttribute(metadata);
      os << '>';
    }
    os << '[';
    interleave(
        fused.getLocations(), [&](Location l) { printLocation(l, /*wrapped=*/false); },
        [&] { os << ", "; });
    os << ']';
  } else {
    // Also catches location kinds that none of the branches above recognise.
    os << "unknown";
  }
  if (wrapped)
    os << ')';
}

} // namespace detail

//===----------------------------------------------------------------------===//
// Entry points of the IR classes
//===----------------------------------------------------------------------===//

void Type::print(raw_ostream &os) const {
  // The writer lives for this one call, so caching stays off: there would be no later print to
  // reuse the texts.
  detail::AttrTypeWriter(os).printType(*this);
}

void Type::dump() const {
  print(brenvo::errs());
  brenvo::errs() << '\n';
}

void Attribute::print(raw_ostream &os, bool elideType) const {
  detail::AttrTypeWriter(os).printAttribute(*this, elideType);
}

void Attribute::dump() const {
  print(brenvo::errs());
  brenvo::errs() << '\n';
}

void Location::print(raw_ostream &os) const {
  detail::AttrTypeWriter(os).printLocation(impl);
}

void Location::dump() const {
  print(brenvo::errs());
  brenvo::errs() << '\n';
}

} // namespace ozrel
