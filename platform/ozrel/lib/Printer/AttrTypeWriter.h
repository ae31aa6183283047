#ifndef OZREL_LIB_PRINTER_ATTRTYPEWRITER_H
#define OZREL_LIB_PRINTER_ATTRTYPEWRITER_H

// The shared core of the printers: the text of types, attributes, locations,
// strings and floats. Operation printing builds on it; the dialect hooks see it
// through a DialectAsmPrinter.

#include "ozrel/IR/Attributes.h"
#include "ozrel/IR/BrenvoNames.h"
#include "ozrel/IR/Location.h"
#include "ozrel/IR/Types.h"

#include "brenvo/OpenHashMap.h"

#include <cstdint>
#include <optional>
#include <string>

namespace ozrel {
namespace detail {

/// True when `name` reads back as one bare identifier: `[A-Za-z_][A-Za-z0-9_$.]*`.
bool isBareIdentifier(StringRef name);
/// Writes `"text"` with `\"`, `\\` and `\XX` escapes for bytes outside printable ASCII.
void printEscapedString(raw_ostream &os, StringRef text);
/// Writes `text` bare when it is an identifier, else quoted.
void printKeywordOrString(raw_ostream &os, StringRef text);
/// Writes `@name`, quoting the name when it is not a bare identifier.
void printSymbolName(raw_ostream &os, StringRef name);
/// Writes a float as its shortest round-trip decimal, or as its bit pattern in
/// hexadecimal when it is a NaN or an infinity. Returns true for the hex form.
bool printFloatValue(raw_ostream &os, const APFloat &value);

/// Writes types, attributes and locations to one stream.
class AttrTypeWriter {
public:
  /// Writes to `os`. With `cacheText`, each distinct type and small attribute is rendered
  /// once and its text reused, which pays off when one writer prints many operations.
  explicit AttrTypeWriter(raw_ostream &os, bool cacheText = false) : os(os), cacheText(cacheText) {}

  /// The stream written to.
  raw_ostream &getStream() const { return os; }

  /// Writes a type.
  void printType(Type type);
  /// Writes an attribute; `elideType` drops the `: type` of typed literals.
  void printAttribute(Attribute attr, bool elideType = false);
  /// Writes a location, wrapped in `loc(...)` unless `wrapped` is false.
  void printLocation(LocationAttr loc, bool wrapped = true);
  /// Writes `{a = 1, b}`, skipping elided names; nothing at all when no entry remains.
  void printOptionalAttrDict(ArrayRef<NamedAttribute> attrs, ArrayRef<StringRef> elided,
                             bool withKeyword);
  /// Writes `name = value`, or `name` for a unit value.
  void printNamedAttribute(NamedAttribute attr);
  /// Writes the entries of a dictionary between braces, always.
  void printDictionary(ArrayRef<NamedAttribute> attrs);

private:
  // Where a rendered text lies in `texts`.
  struct TextSpan {
    uint32_t offset = 0;
    uint32_t size = 0;
  };

  // Writes the text `render` gives into a fresh writer, from the cache under `key` when
  // it is there, keeping it there when it is short. Where `isLarge` says the text is
  // likely long, `render` writes through this writer instead. Returns where the text
  // is kept, if it is.
  template <typename RenderFn, typename IsLargeFn>
  std::optional<TextSpan> printCached(brenvo::OpenHashMap<const void *, TextSpan> &cache,
                                      const void *key, RenderFn render, IsLargeFn isLarge);
  void printTypeUncached(Type type);
  void printAttributeUncached(Attribute attr, bool elideType);
  void printDialectType(Type type);
  void printDialectAttribute(Attribute attr);
  void printIntegerValue(const APInt &value, Type type);
  void printDenseElements(Attribute attr);
  void printDenseArray(Attribute attr);

  raw_ostream &os;
  bool cacheText;
  brenvo::OpenHashMap<const void *, TextSpan> typeCache;
  // The type written last and its text.
  struct {
    const void *key = nullptr;
    TextSpan span;
  } lastType;
  // Keyed on the attribute, its low bit set when the type is elided.
  brenvo::OpenHashMap<const void *, TextSpan> attrCache;
  std::string texts;
};

} // namespace detail
} // namespace ozrel

#endif // OZREL_LIB_PRINTER_ATTRTYPEWRITER_H
