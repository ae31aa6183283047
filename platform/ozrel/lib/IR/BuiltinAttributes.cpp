/*
 * Stores the builtin attributes and converts values to and from them. Each get method brings its
 * input to one canonical form and hands it to Base::get as a key; the matching storage struct
 * hashes and compares that key, and its construct method copies borrowed data into the context's
 * allocator. Equal content therefore shares one storage, and handles can be compared by identity.
 * Dense elements are laid out as whole bytes per element, collapsed to a splat when all are equal,
 * and read back through a layout record. Frequent values are taken from caches in the context.
 */
#include "ozrel/IR/BuiltinAttributes.h"

#include "OZRELContextImpl.h"
#include "ozrel/IR/BuiltinDialect.h"
#include "ozrel/IR/Diagnostics.h"
#include "ozrel/IR/Location.h"

#include "brenvo/ErrorHandling.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace ozrel {

//===- Storage -------------------------------------------------------------===//

static_assert(sizeof(NamedAttribute) == 2 * sizeof(void *),
              "dictionary keys hash the bytes of their entries");

namespace detail {

namespace {
/// Copies bytes into the allocator at an alignment any element type accepts.
ArrayRef<char> copyAligned(StorageUniquer::StorageAllocator &allocator, ArrayRef<char> data) {
  // Empty input takes no memory and gives a null pointer, which also keeps memcpy from being
  // called with one.
  if (data.empty())
    return ArrayRef<char>();
  char *mem = static_cast<char *>(allocator.allocate(data.size(), 16));
  std::memcpy(mem, data.data(), data.size());
  return ArrayRef<char>(mem, data.size());
}

// The widths are compared first, both because an 8-bit 1 and a 16-bit 1 are different values and
// because memcmp would otherwise read a word count that fits only one side.
bool sameBits(const APInt &a, unsigned width, const uint64_t *words) {
  if (a.getBitWidth() != width)
    return false;
  return std::memcmp(a.getRawData(), words, sizeof(uint64_t) * a.getNumWords()) == 0;
}

// Values of up to 64 bits hash their single word directly and wider ones hash all their words.
// Equal values have equal widths, so they always take the same branch.
size_t hashBits(const APInt &value) {
  if (value.getNumWords() == 1)
    return hashKeyParts(value.getBitWidth(), value.getRawData()[0]);
  return hashKeyParts(value.getBitWidth(),
                      hashKeyBytes(value.getRawData(), value.getNumWords() * sizeof(uint64_t)));
}
} // namespace

/// An integer's type and value; the value's words live in the allocator.
struct IntegerAttrStorage : public AttributeStorage {
  using KeyTy = std::pair<Type, APInt>;
  IntegerAttrStorage(Type type, unsigned width, const uint64_t *words)
      : type(type), width(width), words(words) {}
  bool operator==(const KeyTy &key) const {
    return key.first == type && sameBits(key.second, width, words);
  }
  static hash_code hashKey(const KeyTy &key) {
    return hashKeyParts(key.first.getAsOpaquePointer(), hashBits(key.second));
  }
  static IntegerAttrStorage *construct(StorageUniquer::StorageAllocator &allocator,
                                       const KeyTy &key) {
    // The key's words belong to the caller's APInt, which may be gone after the call, so the
    // storage keeps its own copy.
    ArrayRef<uint64_t> words =
        allocator.copyInto(ArrayRef<uint64_t>(key.second.getRawData(), key.second.getNumWords()));
    return new (allocator.allocate<IntegerAttrStorage>())
        IntegerAttrStorage(key.first, key.second.getBitWidth(), words.data());
  }
  APInt getValue() const {
    return APInt(width, ArrayRef<uint64_t>(words, APInt::getNumWords(width)));
  }
  Type type;
  // Also gives the length of the word array, which is not stored: 128 bits mean two words.
  unsigned width;
  const uint64_t *words;
};

/// A float's type and bit pattern.
struct FloatAttrStorage : public AttributeStorage {
  using KeyTy = std::pair<Type, APInt>;
  FloatAttrStorage(Type type, unsigned width, const uint64_t *words)
      : type(type), width(width), words(words) {}
  // Compares bits, not numbers: +0.0 and -0.0 stay two attributes, and a NaN equals another with
  // the same bits, which numeric comparison would deny.
  bool operator==(const KeyTy &key) const {
    return key.first == type && sameBits(key.second, width, words);
  }
  static hash_code hashKey(const KeyTy &key) {
    return hashKeyParts(key.first.getAsOpaquePointer(), hashBits(key.second));
  }
  static FloatAttrStorage *construct(StorageUniquer::StorageAllocator &allocator,
                                     const KeyTy &key) {
    ArrayRef<uint64_t> words =
        allocator.copyInto(ArrayRef<uint64_t>(key.second.getRawData(), key.second.getNumWords()));
    return new (allocator.allocate<FloatAttrStorage>())
        FloatAttrStorage(key.first, key.second.getBitWidth(), words.data());
  }
  // The stored bits mean nothing without the type, whose float semantics say how to read them.
  APFloat getValue() const {
    return APFloat(cast<FloatType>(type).getFloatSemantics(),
                   APInt(width, ArrayRef<uint64_t>(words, APInt::getNumWords(width))));
  }
  Type type;
  unsigned width;
  const uint64_t *words;
};

// Text and type together form the key, so the same text under two types gives two attributes.
struct StringAttrStorage : public AttributeStorage {
  using KeyTy = std::pair<StringRef, Type>;
  StringAttrStorage(StringRef value, Type type) : value(value), type(type) {}
  bool operator==(const KeyTy &key) const { return key.first == value && key.second == type; }
  static hash_code hashKey(const KeyTy &key) {
    return hashKeyParts(hashKeyBytes(key.first.data(), key.first.size()),
                        key.second.getAsOpaquePointer());
  }
  static StringAttrStorage *construct(StorageUniquer::StorageAllocator &allocator,
                                      const KeyTy &key) {
    // The text is copied, so the caller's buffer need not outlive the call.
    StringRef value = allocator.copyInto(key.first);
    return new (allocator.allocate<StringAttrStorage>()) StringAttrStorage(value, key.second);
  }
  StringRef value;
  Type type;
};

// The wrapped type is itself a unique handle, so its pointer serves as both hash and identity.
struct TypeAttrStorage : public AttributeStorage {
  using KeyTy = Type;
  explicit TypeAttrStorage(Type value) : value(value) {}
  bool operator==(const KeyTy &key) const { return key == value; }
  static hash_code hashKey(const KeyTy &key) { return hashKeyParts(key.getAsOpaquePointer()); }
  static TypeAttrStorage *construct(StorageUniquer::StorageAllocator &allocator, const KeyTy &key) {
    return new (allocator.allocate<TypeAttrStorage>()) TypeAttrStorage(key);
  }
  Type value;
};

// Elements are unique handles, so comparing and hashing the handles covers their full content
// without looking inside them. Order counts: the same elements in another order make another
// attribute.
struct ArrayAttrStorage : public AttributeStorage {
  using KeyTy = ArrayRef<Attribute>;
  explicit ArrayAttrStorage(ArrayRef<Attribute> value) : value(value) {}
  bool operator==(const KeyTy &key) const { return key == value; }
  static hash_code hashKey(const KeyTy &key) {
    return hashKeyParts(hashKeyBytes(key.data(), key.size() * sizeof(Attribute)), key.size());
  }
  static ArrayAttrStorage *construct(StorageUniquer::StorageAllocator &allocator,
                                     const KeyTy &key) {
    return new (allocator.allocate<ArrayAttrStorage>()) ArrayAttrStorage(allocator.copyInto(key));
  }
  ArrayRef<Attribute> value;
};

// Entries are compared position by position, so one set of names and values gives one attribute
// only if it always arrives in the same order; the getters sort for that reason.
struct DictionaryAttrStorage : public AttributeStorage {
  using KeyTy = ArrayRef<NamedAttribute>;
  explicit DictionaryAttrStorage(ArrayRef<NamedAttribute> value) : value(value) {}
  bool operator==(const KeyTy &key) const { return key == value; }
  static hash_code hashKey(const KeyTy &key) {
    // A named attribute is two handles: its bytes are the identities.
    return hashKeyParts(hashKeyBytes(key.data(), key.size() * sizeof(NamedAttribute)), key.size());
  }
  static DictionaryAttrStorage *construct(StorageUniquer::StorageAllocator &allocator,
                                          const KeyTy &key) {
    return new (allocator.allocate<DictionaryAttrStorage>())
        DictionaryAttrStorage(allocator.copyInto(key));
  }
  ArrayRef<NamedAttribute> value;
};

// Key and storage are a root name and the chain of references below it, all compared as handles.
struct SymbolRefAttrStorage : public AttributeStorage {
  using KeyTy = std::pair<Attribute, ArrayRef<FlatSymbolRefAttr>>;
  SymbolRefAttrStorage(Attribute root, ArrayRef<FlatSymbolRefAttr> nested)
      : root(root), nested(nested) {}
  bool operator==(const KeyTy &key) const {
    // The lengths must match before the loop, which indexes both lists with the same counter.
    if (key.first != root || key.second.size() != nested.size())
      return false;
    for (size_t i = 0, e = nested.size(); i < e; ++i)
      if (Attribute(key.second[i]) != Attribute(nested[i]))
        return false;
    return true;
  }
  static hash_code hashKey(const KeyTy &key) {
    // Hashes the handles' raw bytes, counting each flat reference as the size of a plain
    // Attribute; giving the flat class a data member of its own would break this.
    return hashKeyParts(key.first.getAsOpaquePointer(),
                        hashKeyBytes(key.second.data(), key.second.size() * sizeof(Attribute)));
  }
  static SymbolRefAttrStorage *construct(StorageUniquer::StorageAllocator &allocator,
                                         const KeyTy &key) {
    return new (allocator.allocate<SymbolRefAttrStorage>())
        SymbolRefAttrStorage(key.first, allocator.copyInto(key.second));
  }
  Attribute root;
  ArrayRef<FlatSymbolRefAttr> nested;
};

// Holds a flat list of numbers as raw bytes. The element type is part of the key, so four zero
// bytes as one 32-bit integer and as one float remain separate attributes.
struct DenseArrayAttrStorage : public AttributeStorage {
  using KeyTy = std::tuple<Type, int64_t, ArrayRef<char>>;
  DenseArrayAttrStorage(Type elementType, int64_t size, ArrayRef<char> data)
      : elementType(elementType), size(size), data(data) {}
  bool operator==(const KeyTy &key) const {
    return std::get<0>(key) == elementType && std::get<1>(key) == size && std::get<2>(key) == data;
  }
  static hash_code hashKey(const KeyTy &key) {
    const ArrayRef<char> &data = std::get<2>(key);
    return hashKeyParts(std::get<0>(key).getAsOpaquePointer(), std::get<1>(key),
                        hashKeyBytes(data.data(), data.size()));
  }
  static DenseArrayAttrStorage *construct(StorageUniquer::StorageAllocator &allocator,
                                          const KeyTy &key) {
    return new (allocator.allocate<DenseArrayAttrStorage>()) DenseArrayAttrStorage(
        std::get<0>(key), std::get<1>(key), copyAligned(allocator, std::get<2>(key)));
  }
  Type elementType;
  int64_t size;
  ArrayRef<char> data;
};

/// Dense elements: the shaped type, the raw bytes, and whether they are one
/// element standing for all.
struct DenseElementsAttrStorage : public AttributeStorage {
  using KeyTy = std::tuple<Type, ArrayRef<char>, bool>;
  DenseElementsAttrStorage(Type type, ArrayRef<char> data, bool splat, int64_t numElements)
      : type(type), data(data), splat(splat), numElements(numElements) {}
  bool operator==(const KeyTy &key) const {
    // The splat flag belongs to the key because the bytes alone do not tell whether they are one
    // element standing for all.
    return std::get<0>(key) == type && std::get<2>(key) == splat && std::get<1>(key) == data;
  }
  static hash_code hashKey(const KeyTy &key) {
    const ArrayRef<char> &data = std::get<1>(key);
    return hashKeyParts(std::get<0>(key).getAsOpaquePointer(), std::get<2>(key),
                        hashKeyBytes(data.data(), data.size()));
  }
  static DenseElementsAttrStorage *construct(StorageUniquer::StorageAllocator &allocator,
                                             const KeyTy &key) {
    Type type = std::get<0>(key);
    return new (allocator.allocate<DenseElementsAttrStorage>())
        DenseElementsAttrStorage(type, copyAligned(allocator, std::get<1>(key)), std::get<2>(key),
                                 cast<ShapedType>(type).getNumElements());
  }
  Type type;
  ArrayRef<char> data;
  bool splat;
  // Worked out once in construct and left out of the key, since it follows from the type.
  int64_t numElements;
};

} // namespace detail

//===- IntegerAttr ---------------------------------------------------------===//

namespace {
/// The width an integer attribute of `type` holds.
unsigned integerWidthOf(Type type) {
  if (auto intTy = dyn_cast<IntegerType>(type))
    return intTy.getWidth();
  if (isa<IndexType>(type))
    return IndexType::kInternalStorageBitWidth;
  brenvo::report_fatal_error("an integer attribute needs an integer or index type");
}

/// `value` brought to `width` bits, sign-extending unless `zeroExtend`.
APInt fitToWidth(const APInt &value, unsigned width, bool zeroExtend) {
  if (value.getBitWidth() == width)
    return value;
  // Narrowing drops the upper bits without a check: 0x1234 at 8 bits becomes 0x34.
  if (value.getBitWidth() > width)
    return value.trunc(width);
  // Widening 0xFF from 8 to 16 bits gives 0x00FF with zero extension and 0xFFFF with sign
  // extension.
  return zeroExtend ? value.zext(width) : value.sext(width);
}
} // namespace

IntegerAttr IntegerAttr::get(Type type, const APInt &value) {
  // One-bit values of the signless one-bit type come from the context's two cached attributes. If
  // these are not set yet, the value goes through the uniquer like any other.
  if (type.isSignlessInteger(1) && value.getBitWidth() == 1) {
    detail::OZRELContextImpl &state = type.getContext()->getImpl();
    IntegerAttr cached = value.isZero() ? state.falseAttr : state.trueAttr;
    if (cached)
      return cached;
  }
  unsigned width = integerWidthOf(type);
  // Only an unsigned type widens with zeros; signed, signless and index types all extend the sign.
  return Base::get(type.getContext(),
                   std::make_pair(type, fitToWidth(value, width, type.isUnsignedInteger())));
}

// Sizes the value itself instead of leaving it to the APInt overload, which would zero-extend for
// unsigned types. So -1 gives all one bits at every width: 0xFF at 8 bits and 128 ones at 128
// bits, even for an unsigned type.
IntegerAttr IntegerAttr::get(Type type, int64_t value) {
  unsigned width = integerWidthOf(type);
  if (width <= 64)
    return get(type, APInt(64, static_cast<uint64_t>(value), /*isSigned=*/true).trunc(width));
  return get(type, APInt(64, static_cast<uint64_t>(value), /*isSigned=*/true).sext(width));
}

IntegerAttr IntegerAttr::get(OZRELContext *context, const APSInt &value) {
  // The type follows the value's own width and signedness, so the result is signed or unsigned but
  // never signless.
  IntegerType type =
      IntegerType::get(context, value.getBitWidth(),
                       value.isUnsigned() ? IntegerType::Unsigned : IntegerType::Signed);
  return get(type, static_cast<const APInt &>(value));
}

Type IntegerAttr::getType() const {
  return getImpl()->type;
}

APInt IntegerAttr::getValue() const {
  return getImpl()->getValue();
}

// Extends the sign whatever the type says: stored 0xFF at 8 bits reads as -1, and a one-bit true
// reads as -1 too. The value must fit in 64 bits.
int64_t IntegerAttr::getInt() const {
  return getValue().getSExtValue();
}

int64_t IntegerAttr::getSInt() const {
  return getValue().getSExtValue();
}

// Extends with zeros, so the same 0xFF reads as 255.
uint64_t IntegerAttr::getUInt() const {
  return getValue().getZExtValue();
}

APSInt IntegerAttr::getAPSInt() const {
  // Only an unsigned type sets the flag; signless and index values are treated as signed.
  return APSInt(getValue(), /*isUnsigned=*/getType().isUnsignedInteger());
}

//===- BoolAttr ------------------------------------------------------------===//

BoolAttr BoolAttr::get(OZRELContext *context, bool value) {
  detail::OZRELContextImpl &state = context->getImpl();
  IntegerAttr cached = value ? state.trueAttr : state.falseAttr;
  if (cached)
    return BoolAttr(cached);
  return BoolAttr(IntegerAttr::get(IntegerType::get(context, 1), APInt(1, value ? 1 : 0)));
}

bool BoolAttr::getValue() const {
  // Tests for nonzero instead of reading a number, because a one-bit true sign-extends to -1, not
  // 1.
  return !IntegerAttr(*this).getValue().isZero();
}

// A bool attribute is an integer attribute of the signless one-bit type, with no storage of its
// own; signed and unsigned one-bit integers do not count.
bool BoolAttr::classof(Attribute attr) {
  auto intAttr = dyn_cast<IntegerAttr>(attr);
  return intAttr && intAttr.getType().isSignlessInteger(1);
}

//===- FloatAttr -----------------------------------------------------------===//

FloatAttr FloatAttr::get(Type type, const APFloat &value) {
  auto floatTy = dyn_cast_or_null<FloatType>(type);
  if (!floatTy)
    brenvo::report_fatal_error("a float attribute needs a float type");
  const fltSemantics &sem = floatTy.getFloatSemantics();
  // Semantics are compared by address, as each format is described by one shared object. A match
  // stores the bits unchanged, with no rounding step.
  if (&value.getSemantics() == &sem)
    return Base::get(type.getContext(), std::make_pair(type, value.bitcastToAPInt()));
  // Conversion works in place, so it is done on a copy. The nearest value is stored and the loss
  // is not reported: the double 0.1 in a 32-bit type becomes the nearest 32-bit value.
  APFloat converted = value;
  bool losesInfo = false;
  (void)converted.convert(sem, APFloat::rmNearestTiesToEven, &losesInfo);
  return Base::get(type.getContext(), std::make_pair(type, converted.bitcastToAPInt()));
}

// The value starts as a double and is rounded to the type's format by the overload above.
FloatAttr FloatAttr::get(Type type, double value) {
  return get(type, APFloat(value));
}

Type FloatAttr::getType() const {
  return getImpl()->type;
}

APFloat FloatAttr::getValue() const {
  return getImpl()->getValue();
}

double FloatAttr::getValueAsDouble() const {
  return getValueAsDouble(getValue());
}

// The parameter is taken by value, so converting it in place does not touch the caller's number.
double FloatAttr::getValueAsDouble(APFloat value) {
  if (&value.getSemantics() != &APFloat::IEEEdouble()) {
    bool losesInfo = false;
    (void)value.convert(APFloat::IEEEdouble(), APFloat::rmNearestTiesToEven, &losesInfo);
  }
  return value.convertToDouble();
}

//===- StringAttr, UnitAttr, TypeAttr --------------------------------------===//

StringAttr StringAttr::get(OZRELContext *context, StringRef value) {
  detail::OZRELContextImpl &impl = context->getImpl();
  // Empty text is handled apart from the name cache; before the cached attribute exists, the
  // uniquer supplies it.
  if (value.empty()) {
    if (StringAttr cached = impl.emptyString)
      return cached;
    return Base::get(context, std::make_pair(value, Type(NoneType::get(context))));
  }
  uintptr_t address = reinterpret_cast<uintptr_t>(value.data());
  // The slot comes from the text's address and length, not its content, so repeated calls with the
  // same buffer avoid hashing the text. Address 0x1230 with length 5 gives 0x123 ^ 0x1 ^ 5 =
  // 0x127, then masked; the mask works only if the cache size is a power of two.
  size_t slot = ((address >> 4) ^ (address >> 12) ^ value.size()) &
                (detail::OZRELContextImpl::kNameCacheSize - 1);
  std::atomic<const void *> &entry = impl.nameCache[slot];
  if (const void *seen = entry.load(std::memory_order_acquire)) {
    const auto *storage = static_cast<const detail::StringAttrStorage *>(seen);
    // The address is only a hint, since a buffer may be reused for other text and several buffers
    // can share a slot. The text itself must match before the entry is used.
    if (storage->value.size() == value.size() &&
        std::memcmp(storage->value.data(), value.data(), value.size()) == 0)
      return StringAttr(const_cast<detail::StringAttrStorage *>(storage));
  }
  StringAttr attr = Base::get(context, std::make_pair(value, Type(NoneType::get(context))));
  // The release store pairs with the acquire load above, so a thread that sees the pointer also
  // sees the finished storage. Overwriting another entry costs only a later lookup, because the
  // uniquer still holds every string.
  entry.store(attr.getImpl(), std::memory_order_release);
  return attr;
}

// Bypasses the name cache, which compares text only and must therefore hold nothing but strings of
// the none type.
StringAttr StringAttr::get(StringRef value, Type type) {
  return Base::get(type.getContext(), std::make_pair(value, type));
}

StringRef StringAttr::getValue() const {
  return getImpl()->value;
}

Type StringAttr::getType() const {
  return getImpl()->type;
}

UnitAttr UnitAttr::get(OZRELContext *context) {
  // A unit attribute has no content, so there is one per context; the uniquer is asked only while
  // the cached handle is unset.
  if (UnitAttr cached = context->getImpl().unitAttr)
    return cached;
  return Base::get(context);
}

TypeAttr TypeAttr::get(Type type) {
  return Base::get(type.getContext(), type);
}

Type TypeAttr::getValue() const {
  return getImpl()->value;
}

//===- ArrayAttr -----------------------------------------------------------===//

ArrayAttr ArrayAttr::get(OZRELContext *context, ArrayRef<Attribute> values) {
  return Base::get(context, values);
}

ArrayRef<Attribute> ArrayAttr::getValue() const {
  return getImpl()->value;
}

//===- DictionaryAttr ------------------------------------------------------===//

namespace {
bool nameLess(const NamedAttribute &a, const NamedAttribute &b) {
  return a.getNameStr().compare(b.getNameStr()) < 0;
}

// Neighbours must be strictly ascending, so a repeated name fails the test as well: "a", "b"
// passes, "a", "a" does not.
bool isSortedAndUnique(ArrayRef<NamedAttribute> value) {
  for (size_t i = 1, e = value.size(); i < e; ++i)
    if (!(value[i - 1].getNameStr().compare(value[i].getNameStr()) < 0))
      return false;
  return true;
}
} // namespace

DictionaryAttr DictionaryAttr::get(OZRELContext *context, ArrayRef<NamedAttribute> value) {
  if (value.empty())
    if (DictionaryAttr cached = context->getImpl().emptyDictionary)
      return cached;
  // Input already in canonical order skips both the copy and the sort.
  if (isSortedAndUnique(value))
    return getWithSorted(context, value);
  SmallVector<NamedAttribute, 8> sorted(value.begin(), value.end());
  // The sort must be stable: equal names keep the order they were given in, which the loop below
  // relies on to find the last.
  std::stable_sort(sorted.begin(), sorted.end(), nameLess);
  // Of equal names the last one given wins.
  SmallVector<NamedAttribute, 8> unique;
  // Keeps only the end of each run of equal names. Given b=1, a=2, b=3, sorting yields a=2, b=1,
  // b=3; b=1 is skipped because b follows, leaving a=2, b=3.
  for (size_t i = 0, e = sorted.size(); i < e; ++i) {
    if (i + 1 < e && sorted[i].getName() == sorted[i + 1].getName())
      continue;
    unique.push_back(sorted[i]);
  }
  return getWithSorted(context, ArrayRef<NamedAttribute>(unique.data(), unique.size()));
}

// Trusts the caller that names are strictly ascending and does not check. Unsorted entries would
// break the binary search in getNamed and give equal dictionaries separate storage.
DictionaryAttr DictionaryAttr::getWithSorted(OZRELContext *context,
                                             ArrayRef<NamedAttribute> value) {
  return Base::get(context, value);
}

ArrayRef<NamedAttribute> DictionaryAttr::getValue() const {
  return getImpl()->value;
}

// A null attribute means the name is absent.
Attribute DictionaryAttr::get(StringRef name) const {
  std::optional<NamedAttribute> entry = getNamed(name);
  return entry ? entry->getValue() : Attribute();
}

Attribute DictionaryAttr::get(StringAttr name) const {
  std::optional<NamedAttribute> entry = getNamed(name);
  return entry ? entry->getValue() : Attribute();
}

std::optional<NamedAttribute> DictionaryAttr::getNamed(StringRef name) const {
  ArrayRef<NamedAttribute> entries = getValue();
  // Up to eight entries are scanned in order; larger dictionaries use binary search, which depends
  // on the entries being sorted by text.
  if (entries.size() <= 8) {
    for (const NamedAttribute &entry : entries)
      if (entry.getNameStr() == name)
        return entry;
    return std::nullopt;
  }
  const NamedAttribute *it = std::lower_bound(entries.begin(), entries.end(), name,
                                              [](const NamedAttribute &entry, StringRef key) {
                                                return entry.getNameStr().compare(key) < 0;
                                              });
  // The search gives the first name not less than the key, which may be a larger name or the end,
  // so equality still has to be tested.
  if (it != entries.end() && it->getNameStr() == name)
    return *it;
  return std::nullopt;
}

std::optional<NamedAttribute> DictionaryAttr::getNamed(StringAttr name) const {
  ArrayRef<NamedAttribute> entries = getValue();
  if (entries.size() <= 8) {
    // Names are interned: identity is enough.
    for (const NamedAttribute &entry : entries)
      if (entry.getName() == name)
        return entry;
    return std::nullopt;
  }
  // Entries are ordered by text, not by handle, so a larger dictionary has to be searched by the
  // name's text.
  return getNamed(name.getValue());
}

// Fills the storage in either case; the result only tells whether the order had to change. Equal
// names are kept, unlike in get.
bool DictionaryAttr::sort(ArrayRef<NamedAttribute> value,
                          SmallVectorImpl<NamedAttribute> &storage) {
  storage.assign(value.begin(), value.end());
  if (std::is_sorted(storage.begin(), storage.end(), nameLess))
    return false;
  std::stable_sort(storage.begin(), storage.end(), nameLess);
  return true;
}

void DictionaryAttr::sortInPlace(SmallVectorImpl<NamedAttribute> &array) {
  if (!std::is_sorted(array.begin(), array.end(), nameLess))
    std::stable_sort(array.begin(), array.end(), nameLess);
}

// Sorting brings equal names next to each other, so comparing neighbours is enough. The caller's
// array stays sorted afterwards, and the result is the second entry of the first equal pair.
// Passing true for unsorted input can miss duplicates.
std::optional<NamedAttribute> DictionaryAttr::findDuplicate(SmallVectorImpl<NamedAttribute> &array,
                                                            bool isSorted) {
  if (!isSorted)
    sortInPlace(array);
  for (size_t i = 1, e = array.size(); i < e; ++i)
    if (array[i - 1].getName() == array[i].getName())
      return array[i];
  return std::nullopt;
}

//===- SymbolRefAttr -------------------------------------------------------===//

SymbolRefAttr SymbolRefAttr::get(StringAttr rootReference,
                                 ArrayRef<FlatSymbolRefAttr> nestedReferences) {
  return Base::get(rootReference.getContext(),
                   std::make_pair(Attribute(rootReference), nestedReferences));
}

SymbolRefAttr SymbolRefAttr::get(OZRELContext *context, StringRef rootReference,
                                 ArrayRef<FlatSymbolRefAttr> nestedReferences) {
  return get(StringAttr::get(context, rootReference), nestedReferences);
}

StringAttr SymbolRefAttr::getRootReference() const {
  return StringAttr(getImpl()->root);
}

// For a root a with nested b and c the leaf is c; without nested references the root is also the
// leaf.
StringAttr SymbolRefAttr::getLeafReference() const {
  ArrayRef<FlatSymbolRefAttr> nested = getNestedReferences();
  return nested.empty() ? getRootReference() : nested.back().getAttr();
}

ArrayRef<FlatSymbolRefAttr> SymbolRefAttr::getNestedReferences() const {
  return getImpl()->nested;
}

// A flat reference is an ordinary symbol reference with an empty nested list, so both classes
// share storage and identity.
FlatSymbolRefAttr FlatSymbolRefAttr::get(StringAttr value) {
  return FlatSymbolRefAttr(SymbolRefAttr::get(value));
}

FlatSymbolRefAttr FlatSymbolRefAttr::get(OZRELContext *context, StringRef value) {
  return get(StringAttr::get(context, value));
}

StringRef FlatSymbolRefAttr::getValue() const {
  return getAttr().getValue();
}

bool FlatSymbolRefAttr::classof(Attribute attr) {
  auto ref = dyn_cast<SymbolRefAttr>(attr);
  return ref && ref.getNestedReferences().empty();
}

//===- DenseArrayAttr ------------------------------------------------------===//

DenseArrayAttr DenseArrayAttr::get(Type elementType, int64_t size, ArrayRef<char> rawData) {
  return Base::get(elementType.getContext(), std::make_tuple(elementType, size, rawData));
}

Type DenseArrayAttr::getElementType() const {
  return getImpl()->elementType;
}

int64_t DenseArrayAttr::getSize() const {
  return getImpl()->size;
}

ArrayRef<char> DenseArrayAttr::getRawData() const {
  return getImpl()->data;
}

namespace detail {
namespace {
// Maps a C++ element type to the attribute's element type. Bool is special: its type is one bit
// wide although each value takes a whole byte in the data, whereas an int16_t gives sizeof 2 * 8 =
// 16 bits.
template <typename T>
Type denseArrayElementType(OZRELContext *context) {
  if constexpr (std::is_same_v<T, bool>)
    return IntegerType::get(context, 1);
  else if constexpr (std::is_same_v<T, float>)
    return Float32Type::get(context);
  else if constexpr (std::is_same_v<T, double>)
    return Float64Type::get(context);
  else
    return IntegerType::get(context, sizeof(T) * 8);
}

// The inverse test of the mapping above, used by classof; the two must change together, or an
// array could be built that its own class does not recognise.
template <typename T>
bool isDenseArrayElementType(Type type) {
  if constexpr (std::is_same_v<T, bool>)
    return type.isSignlessInteger(1);
  else if constexpr (std::is_same_v<T, float>)
    return type.isF32();
  else if constexpr (std::is_same_v<T, double>)
    return type.isF64();
  else
    return type.isSignlessInteger(sizeof(T) * 8);
}
} // namespace

template <typename T>
DenseArrayAttrImpl<T> DenseArrayAttrImpl<T>::get(OZRELContext *context, ArrayRef<T> content) {
  // A view of the caller's memory as bytes, copied only when a new storage is constructed.
  ArrayRef<char> raw(reinterpret_cast<const char *>(content.data()), content.size() * sizeof(T));
  return DenseArrayAttrImpl<T>(DenseArrayAttr::get(denseArrayElementType<T>(context),
                                                   static_cast<int64_t>(content.size()), raw));
}

template <typename T>
bool DenseArrayAttrImpl<T>::classof(Attribute attr) {
  auto array = dyn_cast<DenseArrayAttr>(attr);
  return array && isDenseArrayElementType<T>(array.getElementType());
}

// The template bodies are in this source file, so other files can link only against the element
// types instantiated here; a new one needs its own line.
template class DenseArrayAttrImpl<bool>;
template class DenseArrayAttrImpl<int8_t>;
template class DenseArrayAttrImpl<int16_t>;
template class DenseArrayAttrImpl<int32_t>;
template class DenseArrayAttrImpl<int64_t>;
template class DenseArrayAttrImpl<float>;
template class DenseArrayAttrImpl<double>;
} // namespace detail

//===- DenseElementsAttr: element decoding ---------------------------------===//

namespace detail {

// The layout's stride is zero for a splat, so every index reads the same single element.
APInt readDenseAPInt(const DenseElementLayout &layout, size_t index) {
  unsigned bits = layout.bitWidth;
  const char *p = layout.data + index * layout.stride;
  if (bits <= 64)
    return APInt(bits, readDenseRawBits(layout, index));
  size_t numWords = (bits + 63) / 64;
  SmallVector<uint64_t, 4> words(numWords, 0);
  // The copy stops at the smaller of element and word size. An 80-bit element takes 10 bytes of a
  // 16-byte, two-word buffer, and the zero fill supplies the remaining six.
  std::memcpy(words.data(), p, std::min(layout.byteWidth, numWords * 8));
  return APInt(bits, ArrayRef<uint64_t>(words.data(), words.size()));
}

// Valid only for float elements, since the semantics pointer is dereferenced unchecked.
APFloat readDenseAPFloat(const DenseElementLayout &layout, size_t index) {
  return APFloat(*layout.semantics, readDenseAPInt(layout, index));
}

double readDenseDouble(const DenseElementLayout &layout, size_t index) {
  if (!layout.semantics) {
    // Integer elements read as doubles: their signed value.
    return static_cast<double>(readDenseElement<int64_t>(layout, index));
  }
  return FloatAttr::getValueAsDouble(readDenseAPFloat(layout, index));
}

Attribute readDenseAttribute(const DenseElementLayout &layout, size_t index) {
  Type elementType = layout.elementType;
  // Semantics are set only for float elements, so they select the float case; integers and index
  // come next, and whatever remains must be a dialect's own dense element type.
  if (layout.semantics)
    return FloatAttr::get(elementType, readDenseAPFloat(layout, index));
  if (isa<IntegerType, IndexType>(elementType))
    return IntegerAttr::get(elementType, readDenseAPInt(layout, index));
  const char *p = layout.data + index * layout.stride;
  // A dialect type gets exactly its element's bytes and decodes them itself.
  return cast<DenseElementType>(elementType)
      .convertToAttribute(ArrayRef<char>(p, layout.byteWidth));
}

} // namespace detail

//===- DenseElementsAttr: construction -------------------------------------===//

namespace {

/// The bits of one element of `elementType` (0 when it cannot be one).
unsigned denseElementBits(Type elementType) {
  if (auto intTy = dyn_cast<IntegerType>(elementType))
    return intTy.getWidth();
  if (isa<IndexType>(elementType))
    return IndexType::kInternalStorageBitWidth;
  if (auto floatTy = dyn_cast<FloatType>(elementType))
    return floatTy.getWidth();
  if (auto dialectTy = dyn_cast<DenseElementType>(elementType))
    return static_cast<unsigned>(dialectTy.getDenseElementBitSize());
  return 0;
}

/// Checks the type of new dense data and gives its element width in bytes.
size_t checkedElementBytes(ShapedType type) {
  if (!type || !type.hasStaticShape())
    brenvo::report_fatal_error("dense elements need a statically shaped type");
  size_t bytes = DenseElementsAttr::getDenseElementStorageWidth(type.getElementType());
  // Zero marks only an unsupported type, because supported ones take at least one byte even at
  // zero bits.
  if (bytes == 0)
    brenvo::report_fatal_error("dense elements cannot hold this element type");
  return bytes;
}

// A single value always passes and stands for all elements. A type with six elements thus takes
// one value or six, and one with no elements takes none or one.
void checkCount(ShapedType type, size_t count) {
  int64_t numElements = type.getNumElements();
  if (count != 1 && static_cast<int64_t>(count) != numElements)
    brenvo::report_fatal_error("the number of dense values (" + std::to_string(count) +
                               ") does not match the element count of the type (" +
                               std::to_string(numElements) + ")");
}

/// Appends the low `bytes` bytes of `value`, little-endian, zero-filled.
void appendBits(std::vector<char> &out, const APInt &value, size_t bytes) {
  const char *raw = reinterpret_cast<const char *>(value.getRawData());
  // Bytes past the value's own words are written as zero, so the output always grows by the
  // requested count. A 12-bit 0xABC in two bytes is written as BC 0A.
  size_t available = value.getNumWords() * 8;
  for (size_t i = 0; i < bytes; ++i)
    out.push_back(i < available ? raw[i] : 0);
}

/// Interns dense data already laid out; collapses equal elements to a splat.
DenseElementsAttr getFromLaidOut(ShapedType type, std::vector<char> &data, size_t elementBytes,
                                 size_t count) {
  // One value is always a splat, even for a type with one element, and no values never are. The
  // raw buffer path follows the same rule; otherwise equal contents would get different keys.
  bool splat = count == 1;
  if (!splat && count > 1) {
    splat = true;
    // Elements are compared by their bytes with the first one and the loop stops at the first
    // difference, so +0.0 and -0.0 do not collapse.
    for (size_t i = 1; i < count && splat; ++i)
      splat = std::memcmp(data.data(), data.data() + i * elementBytes, elementBytes) == 0;
    if (splat)
      data.resize(elementBytes);
  }
  return DenseElementsAttr::Base::get(
      type.getContext(),
      std::make_tuple(Type(type), ArrayRef<char>(data.data(), data.size()), splat));
}

} // namespace

size_t DenseElementsAttr::getDenseElementStorageWidth(Type elementType) {
  if (!isValidElementType(elementType))
    return 0;
  unsigned bits = denseElementBits(elementType);
  // Bits are rounded up to whole bytes: 1 bit takes 1 byte, 12 take 2 and 80 take 10. A width of
  // zero still takes one byte, since zero is the answer for an unsupported type.
  return bits == 0 ? 1 : (bits + 7) / 8;
}

bool DenseElementsAttr::isValidElementType(Type elementType) {
  return elementType && (isa<IntegerType, IndexType>(elementType) || isa<FloatType>(elementType) ||
                         isa<DenseElementType>(elementType));
}

// Takes one attribute per element, or one for all, and converts each by the kind of the element
// type: integers are fitted to the width, floats rounded to the format, and dialect types encode
// themselves.
DenseElementsAttr DenseElementsAttr::get(ShapedType type, ArrayRef<Attribute> values) {
  size_t bytes = checkedElementBytes(type);
  checkCount(type, values.size());
  Type elementType = type.getElementType();
  unsigned bits = denseElementBits(elementType);
  std::vector<char> data;
  data.reserve(values.size() * bytes);
  bool builtinInt = isa<IntegerType, IndexType>(elementType);
  auto floatTy = dyn_cast<FloatType>(elementType);
  for (Attribute value : values) {
    if (builtinInt) {
      auto intAttr = dyn_cast_or_null<IntegerAttr>(value);
      if (!intAttr)
        brenvo::report_fatal_error("dense integer elements need integer attributes");
      // The signedness of the given attribute, not of the target, decides how a narrower value is
      // widened.
      appendBits(data, fitToWidth(intAttr.getValue(), bits, intAttr.getType().isUnsignedInteger()),
                 bytes);
    } else if (floatTy) {
      auto floatAttr = dyn_cast_or_null<FloatAttr>(value);
      if (!floatAttr)
        brenvo::report_fatal_error("dense float elements need float attributes");
      APFloat v = floatAttr.getValue();
      if (&v.getSemantics() != &floatTy.getFloatSemantics()) {
        bool losesInfo = false;
        (void)v.convert(floatTy.getFloatSemantics(), APFloat::rmNearestTiesToEven, &losesInfo);
      }
      appendBits(data, v.bitcastToAPInt(), bytes);
    } else {
      SmallVector<char, 16> element;
      if (!value ||
          failed(cast<DenseElementType>(elementType).convertFromAttribute(value, element)))
        brenvo::report_fatal_error("an element attribute does not fit the dense element type");
      // Whatever length the dialect returned, exactly one element's bytes are added, cut or
      // zero-filled, so the following elements stay at their offsets.
      for (size_t i = 0; i < bytes; ++i)
        data.push_back(i < element.size() ? element[i] : 0);
    }
  }
  return getFromLaidOut(type, data, bytes, values.size());
}

DenseElementsAttr DenseElementsAttr::get(ShapedType type, ArrayRef<APInt> values) {
  size_t bytes = checkedElementBytes(type);
  checkCount(type, values.size());
  unsigned bits = denseElementBits(type.getElementType());
  // Plain APInt values carry no signedness, so here the target element type decides how they are
  // widened.
  bool zeroExtend = type.getElementType().isUnsignedInteger();
  std::vector<char> data;
  data.reserve(values.size() * bytes);
  for (const APInt &value : values)
    appendBits(data, fitToWidth(value, bits, zeroExtend), bytes);
  return getFromLaidOut(type, data, bytes, values.size());
}

DenseElementsAttr DenseElementsAttr::get(ShapedType type, ArrayRef<APFloat> values) {
  size_t bytes = checkedElementBytes(type);
  checkCount(type, values.size());
  auto floatTy = dyn_cast<FloatType>(type.getElementType());
  if (!floatTy)
    brenvo::report_fatal_error("dense float values need a float element type");
  const fltSemantics &sem = floatTy.getFloatSemantics();
  std::vector<char> data;
  data.reserve(values.size() * bytes);
  for (const APFloat &value : values) {
    // Values already in the target format are stored bit for bit; others are rounded in a copy,
    // because the input list is read-only.
    if (&value.getSemantics() == &sem) {
      appendBits(data, value.bitcastToAPInt(), bytes);
      continue;
    }
    APFloat converted = value;
    bool losesInfo = false;
    (void)converted.convert(sem, APFloat::rmNearestTiesToEven, &losesInfo);
    appendBits(data, converted.bitcastToAPInt(), bytes);
  }
  return getFromLaidOut(type, data, bytes, values.size());
}

DenseElementsAttr DenseElementsAttr::get(ShapedType type, ArrayRef<bool> values) {
  size_t bytes = checkedElementBytes(type);
  checkCount(type, values.size());
  if (!isa<IntegerType>(type.getElementType()))
    brenvo::report_fatal_error("dense bool values need an integer element type");
  std::vector<char> data(values.size() * bytes, 0);
  // Only the lowest byte is written, the rest being zero from the start. For 32-bit elements true
  // becomes 01 00 00 00, so the method suits any integer width.
  for (size_t i = 0, e = values.size(); i < e; ++i)
    data[i * bytes] = values[i] ? 1 : 0;
  return getFromLaidOut(type, data, bytes, values.size());
}

// Takes a plain array of C++ integers as bytes, with their size and signedness, and stores them as
// integer or float elements. Native values may be at most eight bytes wide, as each one is
// gathered in a 64-bit word.
DenseElementsAttr DenseElementsAttr::getFromNativeInts(ShapedType type, const void *raw,
                                                       size_t count, size_t byteWidth,
                                                       bool isSigned) {
  size_t bytes = checkedElementBytes(type);
  checkCount(type, count);
  Type elementType = type.getElementType();
  auto floatTy = dyn_cast<FloatType>(elementType);
  unsigned bits = denseElementBits(elementType);
  std::vector<char> data;
  data.reserve(count * bytes);
  const unsigned char *in = static_cast<const unsigned char *>(raw);
  for (size_t i = 0; i < count; ++i) {
    uint64_t v = 0;
    // Gathers the value byte by byte with the lowest first, so the input needs no alignment.
    for (size_t b = 0; b < byteWidth; ++b)
      v |= static_cast<uint64_t>(in[i * byteWidth + b]) << (8 * b);
    // Copies the sign into the upper bits: a 16-bit -2 is read as 0xFFFE, its bit 15 is set, and
    // it becomes 0xFFFFFFFFFFFFFFFE. Eight-byte values are excluded because shifting by 64 bits is
    // undefined.
    if (isSigned && byteWidth < 8 && ((v >> (byteWidth * 8 - 1)) & 1))
      v |= ~uint64_t(0) << (byteWidth * 8);
    APInt value(64, v);
    if (floatTy) {
      APFloat f(floatTy.getFloatSemantics());
      (void)f.convertFromAPInt(value, isSigned, APFloat::rmNearestTiesToEven);
      appendBits(data, f.bitcastToAPInt(), bytes);
    } else {
      // Widening follows the signedness of the source integers: an unsigned 32-bit value in a
      // 128-bit element is filled with zeros.
      appendBits(data, fitToWidth(value, bits, !isSigned), bytes);
    }
  }
  return getFromLaidOut(type, data, bytes, count);
}

DenseElementsAttr DenseElementsAttr::getFromFloats(ShapedType type, ArrayRef<float> values) {
  SmallVector<APFloat, 8> floats;
  floats.reserve(values.size());
  // Values are wrapped in their native format; the APFloat overload then rounds them if the
  // element type uses another one.
  for (float v : values)
    floats.push_back(APFloat(v));
  return get(type, ArrayRef<APFloat>(floats.data(), floats.size()));
}

DenseElementsAttr DenseElementsAttr::getFromDoubles(ShapedType type, ArrayRef<double> values) {
  SmallVector<APFloat, 8> floats;
  floats.reserve(values.size());
  for (double v : values)
    floats.push_back(APFloat(v));
  return get(type, ArrayRef<APFloat>(floats.data(), floats.size()));
}

// Judges a buffer by size alone: it must hold one element or all of them. The splat flag reports
// only the one-element case, so a full buffer of equal elements leaves it false.
bool DenseElementsAttr::isValidRawBuffer(ShapedType type, ArrayRef<char> rawBuffer,
                                         bool &detectedSplat) {
  detectedSplat = false;
  if (!type || !type.hasStaticShape())
    return false;
  size_t bytes = getDenseElementStorageWidth(type.getElementType());
  if (bytes == 0)
    return false;
  int64_t numElements = type.getNumElements();
  // Tested before the full size, so a buffer for a one-element type also counts as a splat, as it
  // does in the other getters.
  if (rawBuffer.size() == bytes) {
    detectedSplat = true;
    return true;
  }
  return rawBuffer.size() == bytes * static_cast<size_t>(numElements);
}

DenseElementsAttr DenseElementsAttr::getFromRawBuffer(ShapedType type, ArrayRef<char> rawBuffer) {
  bool detectedSplat = false;
  if (!isValidRawBuffer(type, rawBuffer, detectedSplat))
    brenvo::report_fatal_error("raw dense data of the wrong size for its type");
  size_t bytes = getDenseElementStorageWidth(type.getElementType());
  // The bits above a width that is not whole bytes are no part of the value: they are cleared,
  // so data that differ only there give one attribute and one encoding. Data already clean
  // (anything the writers produce) is not copied.
  std::vector<char> masked;
  if (unsigned spare = denseElementBits(type.getElementType()) % 8) {
    // Masks the top byte of each element: a 12-bit type has 4 bits there, so keep is 0x0F and the
    // bytes at offsets 1, 3, 5 and so on are checked.
    const char keep = static_cast<char>((1u << spare) - 1);
    size_t offset = bytes - 1;
    // Walks the top bytes until one has a bit outside the mask, or the buffer ends.
    while (offset < rawBuffer.size() && (rawBuffer[offset] & ~keep) == 0)
      offset += bytes;
    if (offset < rawBuffer.size()) {
      masked.assign(rawBuffer.begin(), rawBuffer.end());
      // Starts at the element where the scan stopped, since those before it need no masking.
      for (; offset < masked.size(); offset += bytes)
        masked[offset] &= keep;
      rawBuffer = ArrayRef<char>(masked.data(), masked.size());
    }
  }
  // Large constants come through here: find a splat in place, so the only
  // copy is the one into the uniquer's storage.
  if (!detectedSplat && rawBuffer.size() > bytes) {
    detectedSplat = true;
    const char *first = rawBuffer.data();
    for (size_t offset = bytes; offset < rawBuffer.size() && detectedSplat; offset += bytes)
      detectedSplat = std::memcmp(first, first + offset, bytes) == 0;
  }
  // A splat keeps just the first element's bytes. The view may point into the caller's buffer or
  // the masked copy, both of which live until the uniquer has copied it.
  ArrayRef<char> stored = detectedSplat ? ArrayRef<char>(rawBuffer.data(), bytes) : rawBuffer;
  return Base::get(type.getContext(), std::make_tuple(Type(type), stored, detectedSplat));
}

//===- DenseElementsAttr: access -------------------------------------------===//

ShapedType DenseElementsAttr::getType() const {
  return ShapedType(getImpl()->type);
}

Type DenseElementsAttr::getElementType() const {
  return getType().getElementType();
}

int64_t DenseElementsAttr::getNumElements() const {
  return getImpl()->numElements;
}

bool DenseElementsAttr::isSplat() const {
  return getImpl()->splat;
}

ArrayRef<char> DenseElementsAttr::getRawData() const {
  return getImpl()->data;
}

// Gathers what the element readers need, so they can decode by index without asking the attribute
// again. The data pointer refers to the attribute's storage and is not a copy.
detail::DenseElementLayout DenseElementsAttr::getLayout() const {
  detail::DenseElementLayout layout;
  Type elementType = getElementType();
  layout.data = getImpl()->data.data();
  layout.byteWidth = getDenseElementStorageWidth(elementType);
  // With a stride of zero, index * stride is zero for every index, so a splat reads like a full
  // array.
  layout.stride = isSplat() ? 0 : layout.byteWidth;
  layout.bitWidth = denseElementBits(elementType);
  layout.elementType = elementType;
  // Set for float elements only; the readers take a null pointer to mean that the element is not a
  // float.
  if (auto floatTy = dyn_cast<FloatType>(elementType))
    layout.semantics = &floatTy.getFloatSemantics();
  return layout;
}

// Tells which C++ kinds of value the elements can be read as. Integers may be read as floats, by
// conversion, but floats not as native integers; raw bits and attributes fit every element type.
bool DenseElementsAttr::isValueKindValid(ValueKind kind) const {
  Type elementType = getElementType();
  bool isFloat = isa<FloatType>(elementType);
  bool isInt = isa<IntegerType, IndexType>(elementType);
  switch (kind) {
  case ValueKind::Int:
  case ValueKind::Bool:
    return !isFloat;
  case ValueKind::Float:
    return isFloat || isInt;
  case ValueKind::APIntKind:
  case ValueKind::Attr:
    return true;
  case ValueKind::APFloatKind:
    return isFloat;
  }
  return false;
}

// Stops the program on a mismatch, because a reader going on would decode the bytes in the wrong
// format.
void DenseElementsAttr::checkValueKind(ValueKind kind) const {
  if (!isValueKindValid(kind))
    brenvo::report_fatal_error("dense elements read as a kind of value their element type "
                               "does not have");
}

DenseElementsAttr DenseElementsAttr::reshape(ShapedType newType) const {
  // With element type and count unchanged, the stored bytes also fit the new shape and are passed
  // on as they are: 2x6 may become 3x4 but not 3x5.
  if (newType.getElementType() != getElementType() || newType.getNumElements() != getNumElements())
    brenvo::report_fatal_error("reshape of dense elements to a type of another element "
                               "type or count");
  return Base::get(getContext(), std::make_tuple(Type(newType), getRawData(), isSplat()));
}

// The element count may change here, unlike in reshape, because a splat stores one element however
// many it stands for.
DenseElementsAttr DenseElementsAttr::resizeSplat(ShapedType newType) const {
  if (!isSplat() || newType.getElementType() != getElementType())
    brenvo::report_fatal_error("resizeSplat needs a splat and the same element type");
  return Base::get(getContext(), std::make_tuple(Type(newType), getRawData(), true));
}

DenseElementsAttr DenseElementsAttr::mapValues(Type newElementType,
                                               function_ref<APInt(const APInt &)> mapping) const {
  ShapedType newType = getType().clone(newElementType);
  SmallVector<APInt, 8> mapped;
  if (isSplat()) {
    // For a splat the mapping runs once, and the single result becomes a splat of the new type. A
    // mapping that counts its calls will thus not see one call per element.
    mapped.push_back(mapping(getSplatValue<APInt>()));
  } else {
    mapped.reserve(static_cast<size_t>(getNumElements()));
    for (APInt value : getValues<APInt>())
      mapped.push_back(mapping(value));
  }
  return get(newType, ArrayRef<APInt>(mapped.data(), mapped.size()));
}

DenseElementsAttr DenseElementsAttr::mapValues(Type newElementType,
                                               function_ref<APInt(const APFloat &)> mapping) const {
  ShapedType newType = getType().clone(newElementType);
  SmallVector<APInt, 8> mapped;
  if (isSplat()) {
    // As in the integer overload, a splat is mapped by one call and stays a splat.
    mapped.push_back(mapping(getSplatValue<APFloat>()));
  } else {
    mapped.reserve(static_cast<size_t>(getNumElements()));
    for (APFloat value : getValues<APFloat>())
      mapped.push_back(mapping(value));
  }
  // The mapping yields bit patterns; a float target reads them as such.
  if (auto floatTy = dyn_cast<FloatType>(newElementType)) {
    SmallVector<APFloat, 8> floats;
    for (const APInt &bits : mapped)
      floats.push_back(APFloat(floatTy.getFloatSemantics(), bits));
    return get(newType, ArrayRef<APFloat>(floats.data(), floats.size()));
  }
  return get(newType, ArrayRef<APInt>(mapped.data(), mapped.size()));
}

// Adds no storage: it is a view of dense elements chosen by element type, with index counted as an
// integer.
bool DenseIntElementsAttr::classof(Attribute attr) {
  auto dense = dyn_cast<DenseElementsAttr>(attr);
  return dense && isa<IntegerType, IndexType>(dense.getElementType());
}

bool DenseFPElementsAttr::classof(Attribute attr) {
  auto dense = dyn_cast<DenseElementsAttr>(attr);
  return dense && isa<FloatType>(dense.getElementType());
}

// Depends on the stored flag, so dense data of a single element counts as a splat too.
bool SplatElementsAttr::classof(Attribute attr) {
  auto dense = dyn_cast<DenseElementsAttr>(attr);
  return dense && dense.isSplat();
}

//===- Registration --------------------------------------------------------===//

void BuiltinDialect::registerAttributes() {
  // The location kinds are listed as well because they are attributes and are registered in the
  // same way.
  addAttributes<IntegerAttr, FloatAttr, StringAttr, UnitAttr, TypeAttr, ArrayAttr, DictionaryAttr,
                SymbolRefAttr, DenseArrayAttr, DenseElementsAttr, UnknownLoc, FileLineColLoc,
                NameLoc, FusedLoc>();
}

} // namespace ozrel
