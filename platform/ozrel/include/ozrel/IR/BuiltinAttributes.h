#ifndef OZREL_IR_BUILTINATTRIBUTES_H
#define OZREL_IR_BUILTINATTRIBUTES_H

#include "ozrel/IR/Attributes.h"
#include "ozrel/IR/BuiltinAttributeInterfaces.h"
#include "ozrel/IR/BuiltinTypes.h"
#include "ozrel/IR/IndexedRange.h"

#include <complex>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <optional>
#include <string>
#include <type_traits>

namespace ozrel {

class InFlightDiagnostic;
class FlatSymbolRefAttr;

namespace detail {
struct IntegerAttrStorage;
struct FloatAttrStorage;
struct StringAttrStorage;
struct TypeAttrStorage;
struct ArrayAttrStorage;
struct DictionaryAttrStorage;
struct SymbolRefAttrStorage;
struct DenseArrayAttrStorage;
struct DenseElementsAttrStorage;
} // namespace detail

//===- Scalars -------------------------------------------------------------===//

/// An integer constant of an integer or index type, `42 : i32`.
class IntegerAttr : public Attribute::AttrBase<IntegerAttr, Attribute, detail::IntegerAttrStorage,
                                               TypedAttr::Trait> {
public:
  using Base::Base;
  /// The registered name.
  static constexpr const char *name = "builtin.integer";
  /// The constant `value` of `type`; the value is extended or truncated to
  /// the type's width (index: 64 bits).
  static IntegerAttr get(Type type, const APInt &value);
  /// The constant `value` of `type`, truncated to its width.
  static IntegerAttr get(Type type, int64_t value);
  /// The constant of an integer type of the value's width and signedness.
  static IntegerAttr get(OZRELContext *context, const APSInt &value);
  /// The type.
  Type getType() const;
  /// The value.
  APInt getValue() const;
  /// The value of a signless or index constant, sign-extended.
  int64_t getInt() const;
  /// The value read as signed.
  int64_t getSInt() const;
  /// The value read as unsigned.
  uint64_t getUInt() const;
  /// The value with the type's signedness (signless counts as signed).
  APSInt getAPSInt() const;
};

/// A boolean constant: an IntegerAttr of type i1, `true` / `false`.
class BoolAttr : public Attribute {
public:
  using Attribute::Attribute;
  /// The storage class (an integer attribute's).
  using ImplType = detail::IntegerAttrStorage;
  /// A null BoolAttr.
  BoolAttr() = default;
  /// Wraps any attribute without checking.
  BoolAttr(Attribute attr) : Attribute(attr) {}
  /// The constant `value`.
  static BoolAttr get(OZRELContext *context, bool value);
  /// The value.
  bool getValue() const;
  /// True for integer attributes of type i1 (signless).
  static bool classof(Attribute attr);
};

/// A floating-point constant of a float type, `1.5 : f32`.
class FloatAttr
    : public Attribute::AttrBase<FloatAttr, Attribute, detail::FloatAttrStorage, TypedAttr::Trait> {
public:
  using Base::Base;
  /// The registered name.
  static constexpr const char *name = "builtin.float";
  /// The constant `value` of float type `type`, converted (nearest even) to
  /// the type's format when it is in another.
  static FloatAttr get(Type type, const APFloat &value);
  /// The constant `value` of `type`, converted to its format.
  static FloatAttr get(Type type, double value);
  /// The type.
  Type getType() const;
  /// The value.
  APFloat getValue() const;
  /// The value as a double (rounded when the format is wider).
  double getValueAsDouble() const;
  /// `value` as a double.
  static double getValueAsDouble(APFloat value);
};

/// A string, `"text"`; also the interned form of names. Untyped strings
/// have type none.
class StringAttr : public Attribute::AttrBase<StringAttr, Attribute, detail::StringAttrStorage,
                                              TypedAttr::Trait> {
public:
  using Base::Base;
  /// The registered name.
  static constexpr const char *name = "builtin.string";
  /// The string `value`.
  static StringAttr get(OZRELContext *context, StringRef value = StringRef());
  /// The string `value`.
  static StringAttr get(OZRELContext *context, const char *value) {
    return get(context, StringRef(value));
  }
  /// The string `value`.
  static StringAttr get(OZRELContext *context, const std::string &value) {
    return get(context, StringRef(value));
  }
  /// The string `value` with type `type`.
  static StringAttr get(StringRef value, Type type);
  /// The text.
  StringRef getValue() const;
  /// The text.
  StringRef strref() const { return getValue(); }
  /// The text, copied.
  std::string str() const { return getValue().str(); }
  /// The text's bytes.
  const char *data() const { return getValue().data(); }
  /// The text's length.
  size_t size() const { return getValue().size(); }
  /// True for the empty string.
  bool empty() const { return getValue().empty(); }
  /// The type (none for untyped strings).
  Type getType() const;
  /// The text.
  operator StringRef() const { return getValue(); }

  /// Text comparison.
  friend bool operator==(StringAttr lhs, StringRef rhs) { return lhs.getValue() == rhs; }
  /// Text comparison.
  friend bool operator!=(StringAttr lhs, StringRef rhs) { return !(lhs.getValue() == rhs); }
  /// Text comparison.
  friend bool operator==(StringAttr lhs, const char *rhs) {
    return lhs.getValue() == StringRef(rhs);
  }
  /// Text comparison.
  friend bool operator!=(StringAttr lhs, const char *rhs) { return !(lhs == rhs); }
  /// Identity comparison.
  friend bool operator==(StringAttr lhs, StringAttr rhs) {
    return lhs.getAsOpaquePointer() == rhs.getAsOpaquePointer();
  }
  /// Identity comparison.
  friend bool operator!=(StringAttr lhs, StringAttr rhs) { return !(lhs == rhs); }
  /// Orders by text.
  bool operator<(StringAttr rhs) const { return getValue() < rhs.getValue(); }
};

/// Hash of a string attribute (its identity, as for any attribute).
inline hash_code hash_value(StringAttr attr) {
  return brenvo::hash_value(attr.getAsOpaquePointer());
}

/// The presence marker `unit`; one per context.
class UnitAttr : public Attribute::AttrBase<UnitAttr, Attribute, AttributeStorage> {
public:
  using Base::Base;
  /// The registered name.
  static constexpr const char *name = "builtin.unit";
  /// The context's unit attribute.
  static UnitAttr get(OZRELContext *context);
};

/// A type used as an attribute, `f32`.
class TypeAttr : public Attribute::AttrBase<TypeAttr, Attribute, detail::TypeAttrStorage> {
public:
  using Base::Base;
  /// The registered name.
  static constexpr const char *name = "builtin.type";
  /// The attribute holding `type`.
  static TypeAttr get(Type type);
  /// The type held.
  Type getValue() const;
};

//===- Aggregates ----------------------------------------------------------===//

namespace detail {
/// A view of attributes that casts each element to T on access.
template <typename T>
class CastAttrRange : public IndexedRange<CastAttrRange<T>, const Attribute *, T> {
  using RangeBase = IndexedRange<CastAttrRange<T>, const Attribute *, T>;

public:
  /// Views `attrs`.
  CastAttrRange(ArrayRef<Attribute> attrs)
      : RangeBase(attrs.data(), static_cast<ptrdiff_t>(attrs.size())) {}
  /// Views `count` attributes from `base`.
  CastAttrRange(const Attribute *base, ptrdiff_t count) : RangeBase(base, count) {}

  /// The element `index` places after `base`, cast.
  static T dereference(const Attribute *base, ptrdiff_t index) { return cast<T>(base[index]); }
  /// `base` moved `n` elements on.
  static const Attribute *offsetBase(const Attribute *base, ptrdiff_t n) { return base + n; }
};
} // namespace detail

/// An ordered list of attributes, `[a, b]`.
class ArrayAttr : public Attribute::AttrBase<ArrayAttr, Attribute, detail::ArrayAttrStorage> {
public:
  using Base::Base;
  /// The registered name.
  static constexpr const char *name = "builtin.array";
  /// The array of `values`.
  static ArrayAttr get(OZRELContext *context, ArrayRef<Attribute> values);
  /// The elements.
  ArrayRef<Attribute> getValue() const;
  /// The i-th element.
  Attribute operator[](size_t i) const { return getValue()[i]; }
  /// The number of elements.
  size_t size() const { return getValue().size(); }
  /// True without elements.
  bool empty() const { return getValue().empty(); }
  /// The first element.
  const Attribute *begin() const { return getValue().begin(); }
  /// Past the last element.
  const Attribute *end() const { return getValue().end(); }
  /// The elements viewed as T (each must be one).
  template <typename T>
  detail::CastAttrRange<T> getAsRange() const {
    return detail::CastAttrRange<T>(getValue());
  }
};

/// A dictionary of named attributes, `{a = 1 : i32, b = "x"}`, kept sorted
/// by name, each name once.
class DictionaryAttr
    : public Attribute::AttrBase<DictionaryAttr, Attribute, detail::DictionaryAttrStorage> {
public:
  using Base::Base;
  /// The registered name.
  static constexpr const char *name = "builtin.dictionary";
  /// The dictionary of `value`, sorted by name; of duplicate names the last wins.
  static DictionaryAttr get(OZRELContext *context, ArrayRef<NamedAttribute> value = {});
  /// The dictionary of `value`, which is already sorted with unique names.
  static DictionaryAttr getWithSorted(OZRELContext *context, ArrayRef<NamedAttribute> value);

  /// The entries, sorted by name.
  ArrayRef<NamedAttribute> getValue() const;
  /// The first entry.
  const NamedAttribute *begin() const { return getValue().begin(); }
  /// Past the last entry.
  const NamedAttribute *end() const { return getValue().end(); }
  /// The number of entries.
  size_t size() const { return getValue().size(); }
  /// True without entries.
  bool empty() const { return getValue().empty(); }

  /// The value of entry `name`, or null.
  Attribute get(StringRef name) const;
  /// The value of entry `name`, or null.
  Attribute get(StringAttr name) const;
  /// The entry `name`, if present.
  std::optional<NamedAttribute> getNamed(StringRef name) const;
  /// The entry `name`, if present.
  std::optional<NamedAttribute> getNamed(StringAttr name) const;
  /// True when entry `name` is present.
  bool contains(StringRef name) const { return static_cast<bool>(get(name)); }
  /// True when entry `name` is present.
  bool contains(StringAttr name) const { return static_cast<bool>(get(name)); }
  /// The value of entry `name` if it is a T, else null.
  template <typename T>
  T getAs(StringRef name) const {
    return dyn_cast_or_null<T>(get(name));
  }
  /// The value of entry `name` if it is a T, else null.
  template <typename T>
  T getAs(StringAttr name) const {
    return dyn_cast_or_null<T>(get(name));
  }

  /// Copies `value` into `storage` sorted by name; returns true when the
  /// order changed.
  static bool sort(ArrayRef<NamedAttribute> value, SmallVectorImpl<NamedAttribute> &storage);
  /// Sorts `array` by name in place (stable).
  static void sortInPlace(SmallVectorImpl<NamedAttribute> &array);
  /// The first entry whose name repeats, if any; sorts `array` first unless
  /// `isSorted`.
  static std::optional<NamedAttribute> findDuplicate(SmallVectorImpl<NamedAttribute> &array,
                                                     bool isSorted);
};

/// A reference to a symbol, `@name`, possibly nested, `@outer::@inner`.
class SymbolRefAttr
    : public Attribute::AttrBase<SymbolRefAttr, Attribute, detail::SymbolRefAttrStorage> {
public:
  using Base::Base;
  /// The registered name.
  static constexpr const char *name = "builtin.symbol_ref";
  /// The reference to `rootReference` then `nestedReferences`.
  static SymbolRefAttr get(StringAttr rootReference,
                           ArrayRef<FlatSymbolRefAttr> nestedReferences = {});
  /// The reference to `rootReference` then `nestedReferences`.
  static SymbolRefAttr get(OZRELContext *context, StringRef rootReference,
                           ArrayRef<FlatSymbolRefAttr> nestedReferences = {});
  /// The first name.
  StringAttr getRootReference() const;
  /// The last name.
  StringAttr getLeafReference() const;
  /// The names after the first.
  ArrayRef<FlatSymbolRefAttr> getNestedReferences() const;
};

/// A reference to a symbol without nesting, `@name`.
class FlatSymbolRefAttr : public SymbolRefAttr {
public:
  using SymbolRefAttr::SymbolRefAttr;
  /// A null reference.
  FlatSymbolRefAttr() = default;
  /// Wraps any attribute without checking.
  FlatSymbolRefAttr(Attribute attr) : SymbolRefAttr(attr) {}
  /// The reference `@value`.
  static FlatSymbolRefAttr get(StringAttr value);
  /// The reference `@value`.
  static FlatSymbolRefAttr get(OZRELContext *context, StringRef value);
  /// The name as an attribute.
  StringAttr getAttr() const { return getRootReference(); }
  /// The name.
  StringRef getValue() const;
  /// True for symbol references without nested names.
  static bool classof(Attribute attr);
};

//===- Dense arrays --------------------------------------------------------===//

/// A flat array of integers, booleans or floats, `array<i64: 1, 2>`. The
/// data is raw little-endian bytes; booleans take one byte each.
class DenseArrayAttr
    : public Attribute::AttrBase<DenseArrayAttr, Attribute, detail::DenseArrayAttrStorage> {
public:
  using Base::Base;
  /// The registered name.
  static constexpr const char *name = "builtin.dense_array";
  /// The array of `size` elements of `elementType` (i1, i8, i16, i32, i64,
  /// f32 or f64) held in `rawData` (size times the element's byte width).
  static DenseArrayAttr get(Type elementType, int64_t size, ArrayRef<char> rawData);
  /// The element type.
  Type getElementType() const;
  /// The number of elements.
  int64_t getSize() const;
  /// The number of elements.
  int64_t size() const { return getSize(); }
  /// True without elements.
  bool empty() const { return getSize() == 0; }
  /// The raw bytes.
  ArrayRef<char> getRawData() const;
};

namespace detail {
/// A dense array whose element is the C++ type T (int8_t ... int64_t, bool,
/// float, double).
template <typename T>
class DenseArrayAttrImpl : public DenseArrayAttr {
public:
  using DenseArrayAttr::DenseArrayAttr;
  /// A null array.
  DenseArrayAttrImpl() = default;
  /// Wraps any attribute without checking.
  DenseArrayAttrImpl(Attribute attr) : DenseArrayAttr(attr) {}
  /// The array of `content`.
  static DenseArrayAttrImpl get(OZRELContext *context, ArrayRef<T> content);
  /// The elements, viewed in place.
  ArrayRef<T> asArrayRef() const {
    ArrayRef<char> raw = getRawData();
    return ArrayRef<T>(reinterpret_cast<const T *>(raw.data()), raw.size() / sizeof(T));
  }
  /// The elements.
  operator ArrayRef<T>() const { return asArrayRef(); }
  /// The i-th element.
  T operator[](size_t i) const { return asArrayRef()[i]; }
  /// The first element.
  const T *begin() const { return asArrayRef().begin(); }
  /// Past the last element.
  const T *end() const { return asArrayRef().end(); }
  /// True for dense arrays whose element type matches T.
  static bool classof(Attribute attr);
};

extern template class DenseArrayAttrImpl<bool>;
extern template class DenseArrayAttrImpl<int8_t>;
extern template class DenseArrayAttrImpl<int16_t>;
extern template class DenseArrayAttrImpl<int32_t>;
extern template class DenseArrayAttrImpl<int64_t>;
extern template class DenseArrayAttrImpl<float>;
extern template class DenseArrayAttrImpl<double>;
} // namespace detail

/// `array<i1: ...>` as bools.
using DenseBoolArrayAttr = detail::DenseArrayAttrImpl<bool>;
/// `array<i8: ...>`.
using DenseI8ArrayAttr = detail::DenseArrayAttrImpl<int8_t>;
/// `array<i16: ...>`.
using DenseI16ArrayAttr = detail::DenseArrayAttrImpl<int16_t>;
/// `array<i32: ...>`.
using DenseI32ArrayAttr = detail::DenseArrayAttrImpl<int32_t>;
/// `array<i64: ...>`.
using DenseI64ArrayAttr = detail::DenseArrayAttrImpl<int64_t>;
/// `array<f32: ...>`.
using DenseF32ArrayAttr = detail::DenseArrayAttrImpl<float>;
/// `array<f64: ...>`.
using DenseF64ArrayAttr = detail::DenseArrayAttrImpl<double>;

//===- Dense elements ------------------------------------------------------===//

class DenseElementsAttr;

namespace detail {

/// The C++ types dense element values can be read and written as directly.
template <typename T>
inline constexpr bool isDenseNativeInt =
    std::is_integral_v<T> && !std::is_same_v<T, bool> && !std::is_same_v<T, char> && sizeof(T) <= 8;
/// Native float types for dense element values.
template <typename T>
inline constexpr bool isDenseNativeFloat = std::is_same_v<T, float> || std::is_same_v<T, double>;

/// What an element iterator needs to decode one element.
struct DenseElementLayout {
  const char *data = nullptr;              // first element's bytes
  size_t stride = 0;                       // bytes per element; 0 for a splat
  size_t byteWidth = 0;                    // bytes of one element
  unsigned bitWidth = 0;                   // bits of one element
  Type elementType;                        // the element type
  const fltSemantics *semantics = nullptr; // the format of float elements
};

/// Decoders of one element (defined in the library).
APInt readDenseAPInt(const DenseElementLayout &layout, size_t index);
/// Decodes element `index` as a float of the element type's format.
APFloat readDenseAPFloat(const DenseElementLayout &layout, size_t index);
/// Decodes element `index` as an attribute (integer, float, or through the
/// element type's DenseElementType interface).
Attribute readDenseAttribute(const DenseElementLayout &layout, size_t index);
/// Decodes element `index` of a float element type as a double.
double readDenseDouble(const DenseElementLayout &layout, size_t index);

/// Reads the low 64 bits of element `index`, zero-extended.
inline uint64_t readDenseRawBits(const DenseElementLayout &layout, size_t index) {
  const unsigned char *p =
      reinterpret_cast<const unsigned char *>(layout.data + index * layout.stride);
  uint64_t bits = 0;
  size_t n = layout.byteWidth < 8 ? layout.byteWidth : 8;
  for (size_t i = 0; i < n; ++i)
    bits |= static_cast<uint64_t>(p[i]) << (8 * i);
  if (layout.bitWidth < 64)
    bits &= (layout.bitWidth == 0) ? 0 : (~uint64_t(0) >> (64 - layout.bitWidth));
  return bits;
}

/// Decodes element `index` as T.
template <typename T>
T readDenseElement(const DenseElementLayout &layout, size_t index) {
  if constexpr (std::is_same_v<T, bool>) {
    return readDenseRawBits(layout, index) != 0;
  } else if constexpr (isDenseNativeInt<T>) {
    uint64_t bits = readDenseRawBits(layout, index);
    if constexpr (std::is_signed_v<T>) {
      unsigned w = layout.bitWidth < 64 ? layout.bitWidth : 64;
      if (w > 0 && w < 64 && ((bits >> (w - 1)) & 1))
        bits |= ~uint64_t(0) << w;
    }
    return static_cast<T>(bits);
  } else if constexpr (std::is_same_v<T, float>) {
    if (layout.byteWidth == 4 && layout.semantics == &APFloat::IEEEsingle()) {
      float v;
      std::memcpy(&v, layout.data + index * layout.stride, 4);
      return v;
    }
    return static_cast<float>(readDenseDouble(layout, index));
  } else if constexpr (std::is_same_v<T, double>) {
    if (layout.byteWidth == 8 && layout.semantics == &APFloat::IEEEdouble()) {
      double v;
      std::memcpy(&v, layout.data + index * layout.stride, 8);
      return v;
    }
    return readDenseDouble(layout, index);
  } else if constexpr (std::is_same_v<T, APInt>) {
    return readDenseAPInt(layout, index);
  } else if constexpr (std::is_same_v<T, APFloat>) {
    return readDenseAPFloat(layout, index);
  } else if constexpr (std::is_same_v<T, Attribute>) {
    return readDenseAttribute(layout, index);
  } else {
    static_assert(std::is_base_of_v<Attribute, T>, "unsupported dense element value type");
    return cast<T>(readDenseAttribute(layout, index));
  }
}

/// The elements of a dense attribute decoded as T; nothing is materialised
/// except the value produced by each access.
template <typename T>
class DenseElementRange : public IndexedRange<DenseElementRange<T>, DenseElementLayout, T> {
  using RangeBase = IndexedRange<DenseElementRange<T>, DenseElementLayout, T>;

public:
  /// The `count` elements described by `layout`.
  DenseElementRange(const DenseElementLayout &layout, ptrdiff_t count) : RangeBase(layout, count) {}

  /// Element `index` of `layout`.
  static T dereference(const DenseElementLayout &layout, ptrdiff_t index) {
    return readDenseElement<T>(layout, static_cast<size_t>(index));
  }
  /// `layout` starting `n` elements on.
  static DenseElementLayout offsetBase(const DenseElementLayout &layout, ptrdiff_t n) {
    DenseElementLayout moved = layout;
    moved.data += static_cast<size_t>(n) * layout.stride;
    return moved;
  }
  /// The elements copied into a vector.
  SmallVector<T> vec() const { return SmallVector<T>(this->begin(), this->end()); }
};

/// A random-access iterator over dense elements decoded as T.
template <typename T>
using DenseElementIterator = typename DenseElementRange<T>::iterator;
} // namespace detail

/// A constant tensor (or vector) of statically shaped type whose elements
/// are stored as raw little-endian bytes, `dense<[1, 2]> : tensor<2xi32>`.
/// Each element takes ceil(bits / 8) bytes (i1 one byte, index 8 bytes; a
/// dialect element type its DenseElementType bit size rounded up). When
/// every element is equal only one is stored and isSplat() is true.
class DenseElementsAttr
    : public Attribute::AttrBase<DenseElementsAttr, Attribute, detail::DenseElementsAttrStorage,
                                 TypedAttr::Trait, ElementsAttr::Trait> {
public:
  using Base::Base;
  /// The registered name.
  static constexpr const char *name = "builtin.dense_elements";

  /// Elements from attributes (integers, floats, or values of a dialect
  /// element type); one attribute makes a splat.
  static DenseElementsAttr get(ShapedType type, ArrayRef<Attribute> values);
  /// Elements from integers (extended or truncated to the element width).
  static DenseElementsAttr get(ShapedType type, ArrayRef<APInt> values);
  /// Elements from floats (converted to the element format).
  static DenseElementsAttr get(ShapedType type, ArrayRef<APFloat> values);
  /// Elements from booleans (i1 elements, or 0/1 of another integer type).
  static DenseElementsAttr get(ShapedType type, ArrayRef<bool> values);
  /// Elements from native integers or floats.
  template <typename T>
  requires(detail::isDenseNativeInt<T> || detail::isDenseNativeFloat<T>) static DenseElementsAttr
      get(ShapedType type, ArrayRef<T> values) {
    if constexpr (detail::isDenseNativeInt<T>)
      return getFromNativeInts(type, values.data(), values.size(), sizeof(T), std::is_signed_v<T>);
    else if constexpr (std::is_same_v<T, float>)
      return getFromFloats(type, values);
    else
      return getFromDoubles(type, values);
  }
  /// Elements from a contiguous container of native values (std::vector, SmallVector).
  template <typename RangeT>
  requires(requires(const RangeT &r) {
    r.data();
    r.size();
  } &&
           (detail::isDenseNativeInt<std::remove_cv_t<
                std::remove_pointer_t<decltype(std::declval<const RangeT &>().data())>>> ||
            detail::isDenseNativeFloat<std::remove_cv_t<
                std::remove_pointer_t<decltype(std::declval<const RangeT &>().data())>>>)&&!std::
               is_convertible_v<const RangeT &, StringRef>) static DenseElementsAttr
      get(ShapedType type, const RangeT &values) {
    using V = std::remove_cv_t<std::remove_pointer_t<decltype(values.data())>>;
    return get(type, ArrayRef<V>(values.data(), values.size()));
  }
  /// A splat of one value (native, APInt, APFloat, bool or attribute).
  template <typename T>
  requires(detail::isDenseNativeInt<T> || detail::isDenseNativeFloat<T> ||
           std::is_same_v<T, bool> || std::is_same_v<T, APInt> || std::is_same_v<T, APFloat> ||
           std::is_base_of_v<Attribute, T>) static DenseElementsAttr
      get(ShapedType type, const T &value) {
    if constexpr (std::is_base_of_v<Attribute, T>) {
      Attribute attr = value;
      return get(type, ArrayRef<Attribute>(&attr, 1));
    } else {
      return get(type, ArrayRef<T>(&value, 1));
    }
  }

  /// Elements from raw bytes: either one element's bytes (a splat) or every
  /// element's. A buffer of any other size is a fatal error. Bits above an element width that
  /// is not whole bytes are cleared, so they never tell two attributes apart.
  static DenseElementsAttr getFromRawBuffer(ShapedType type, ArrayRef<char> rawBuffer);
  /// True when `rawBuffer` has a valid size for `type`; sets `detectedSplat`
  /// when it holds one element (or every element is equal).
  static bool isValidRawBuffer(ShapedType type, ArrayRef<char> rawBuffer, bool &detectedSplat);
  /// The bytes one element of `elementType` takes in dense data (0 when the
  /// type cannot be a dense element).
  static size_t getDenseElementStorageWidth(Type elementType);
  /// True when `elementType` can be the element type of dense data.
  static bool isValidElementType(Type elementType);

  /// The shaped type.
  ShapedType getType() const;
  /// The element type.
  Type getElementType() const;
  /// The number of elements.
  int64_t getNumElements() const;
  /// The number of elements.
  int64_t size() const { return getNumElements(); }
  /// True without elements.
  bool empty() const { return getNumElements() == 0; }
  /// True when one stored element stands for all.
  bool isSplat() const;
  /// The stored bytes (one element's for a splat).
  ArrayRef<char> getRawData() const;

  /// The elements as T: APInt, APFloat, Attribute (or a derived attribute
  /// class), bool, a native integer (sign- or zero-extended by T's
  /// signedness, or truncated) or float/double. A fatal error when the
  /// element type cannot be read as T.
  template <typename T>
  detail::DenseElementRange<T> getValues() const {
    checkValueKind(kindOf<T>());
    return detail::DenseElementRange<T>(getLayout(), getNumElements());
  }
  /// The elements as T, or failure when the element type cannot be read as T.
  template <typename T>
  FailureOr<detail::DenseElementRange<T>> tryGetValues() const {
    if (!isValueKindValid(kindOf<T>()))
      return failure();
    return detail::DenseElementRange<T>(getLayout(), getNumElements());
  }
  /// The first element as T.
  template <typename T>
  detail::DenseElementIterator<T> value_begin() const {
    return getValues<T>().begin();
  }
  /// Past the last element as T.
  template <typename T>
  detail::DenseElementIterator<T> value_end() const {
    return getValues<T>().end();
  }
  /// The splat value (the first element when not a splat) as T.
  template <typename T>
  T getSplatValue() const {
    checkValueKind(kindOf<T>());
    return detail::readDenseElement<T>(getLayout(), 0);
  }

  /// The same data with another type of equal element type and element count.
  DenseElementsAttr reshape(ShapedType newType) const;
  /// A splat of the same value with another shape (same element type).
  DenseElementsAttr resizeSplat(ShapedType newType) const;
  /// Maps each integer element through `mapping` into `newElementType`.
  DenseElementsAttr mapValues(Type newElementType,
                              function_ref<APInt(const APInt &)> mapping) const;
  /// Maps each float element through `mapping` into `newElementType`.
  DenseElementsAttr mapValues(Type newElementType,
                              function_ref<APInt(const APFloat &)> mapping) const;

  /// The decoding layout of the elements.
  detail::DenseElementLayout getLayout() const;

protected:
  /// The kind of value a getValues call asks for.
  enum class ValueKind { Int, Float, Bool, Attr, APIntKind, APFloatKind };
  template <typename T>
  static constexpr ValueKind kindOf() {
    if constexpr (std::is_same_v<T, bool>)
      return ValueKind::Bool;
    else if constexpr (detail::isDenseNativeInt<T>)
      return ValueKind::Int;
    else if constexpr (detail::isDenseNativeFloat<T>)
      return ValueKind::Float;
    else if constexpr (std::is_same_v<T, APInt>)
      return ValueKind::APIntKind;
    else if constexpr (std::is_same_v<T, APFloat>)
      return ValueKind::APFloatKind;
    else
      return ValueKind::Attr;
  }
  /// True when the elements can be read as `kind`.
  bool isValueKindValid(ValueKind kind) const;
  /// A fatal error when the elements cannot be read as `kind`.
  void checkValueKind(ValueKind kind) const;

private:
  static DenseElementsAttr getFromNativeInts(ShapedType type, const void *data, size_t count,
                                             size_t byteWidth, bool isSigned);
  static DenseElementsAttr getFromFloats(ShapedType type, ArrayRef<float> values);
  static DenseElementsAttr getFromDoubles(ShapedType type, ArrayRef<double> values);
};

/// Dense elements of an integer or index element type.
class DenseIntElementsAttr : public DenseElementsAttr {
public:
  using DenseElementsAttr::DenseElementsAttr;
  /// A null attribute.
  DenseIntElementsAttr() = default;
  /// Wraps any attribute without checking.
  DenseIntElementsAttr(Attribute attr) : DenseElementsAttr(attr) {}
  /// The first element as APInt.
  detail::DenseElementIterator<APInt> begin() const { return value_begin<APInt>(); }
  /// Past the last element.
  detail::DenseElementIterator<APInt> end() const { return value_end<APInt>(); }
  /// True for dense elements whose element type is an integer or index.
  static bool classof(Attribute attr);
};

/// Dense elements of a float element type.
class DenseFPElementsAttr : public DenseElementsAttr {
public:
  using DenseElementsAttr::DenseElementsAttr;
  /// A null attribute.
  DenseFPElementsAttr() = default;
  /// Wraps any attribute without checking.
  DenseFPElementsAttr(Attribute attr) : DenseElementsAttr(attr) {}
  /// The first element as APFloat.
  detail::DenseElementIterator<APFloat> begin() const { return value_begin<APFloat>(); }
  /// Past the last element.
  detail::DenseElementIterator<APFloat> end() const { return value_end<APFloat>(); }
  /// True for dense elements whose element type is a float type.
  static bool classof(Attribute attr);
};

/// Dense elements stored as a splat.
class SplatElementsAttr : public DenseElementsAttr {
public:
  using DenseElementsAttr::DenseElementsAttr;
  /// A null attribute.
  SplatElementsAttr() = default;
  /// Wraps any attribute without checking.
  SplatElementsAttr(Attribute attr) : DenseElementsAttr(attr) {}
  /// True for splat dense elements.
  static bool classof(Attribute attr);
};

template <typename T>
auto ElementsAttr::getValues() const {
  return cast<DenseElementsAttr>(Attribute(*this)).getValues<T>();
}
template <typename T>
auto ElementsAttr::value_begin() const {
  return cast<DenseElementsAttr>(Attribute(*this)).value_begin<T>();
}
template <typename T>
T ElementsAttr::getSplatValue() const {
  return cast<DenseElementsAttr>(Attribute(*this)).getSplatValue<T>();
}

} // namespace ozrel

#endif // OZREL_IR_BUILTINATTRIBUTES_H
