#ifndef OZREL_IR_TYPERANGE_H
#define OZREL_IR_TYPERANGE_H

// A cheap view over a sequence of types: an array of types, or the types of an
// array of values, operands or results. It depends only on Types.h so that
// type classes (function types) can take it.

#include "brenvo/ArrayRef.h"
#include "brenvo/Hashing.h"
#include "ozrel/IR/IndexedRange.h"
#include "ozrel/IR/Types.h"

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <type_traits>

namespace ozrel {

class OperandRange;
class ResultRange;
class Value;
class ValueRange;

namespace detail {
/// Where a TypeRange reads its types from.
struct TypeRangeBase {
  /// The storage layouts a TypeRange can view.
  enum class Kind : uint8_t { Types, Values, Operands, Results };
  const void *ptr = nullptr;
  Kind kind = Kind::Types;
};

/// True for Type and handle classes derived from it with the same layout.
template <typename T>
constexpr bool isTypeHandle = std::is_base_of_v<Type, T> && sizeof(T) == sizeof(Type);

/// A contiguous container (data() and size()) of type handles.
template <typename C>
concept ContiguousTypeContainer = requires(const C &c) {
  c.data();
  c.size();
  requires isTypeHandle<std::remove_cvref_t<decltype(*c.data())>>;
};
} // namespace detail

/// A view over a sequence of types.
class TypeRange : public detail::IndexedRange<TypeRange, detail::TypeRangeBase, Type> {
  using Base = detail::IndexedRange<TypeRange, detail::TypeRangeBase, Type>;

public:
  TypeRange() : Base(detail::TypeRangeBase{}, 0) {}
  TypeRange(std::nullopt_t) : TypeRange() {}
  /// Views an array of types.
  TypeRange(brenvo::ArrayRef<Type> types)
      : Base(detail::TypeRangeBase{types.data(), detail::TypeRangeBase::Kind::Types},
             static_cast<ptrdiff_t>(types.size())) {}
  /// Views a contiguous container of types or of type classes (RankedTensorType...).
  template <typename C>
  requires detail::ContiguousTypeContainer<C> &&
      (!std::is_same_v<std::remove_cvref_t<C>, brenvo::ArrayRef<Type>>)TypeRange(const C &types)
      : Base(detail::TypeRangeBase{static_cast<const Type *>(types.data()),
                                   detail::TypeRangeBase::Kind::Types},
             static_cast<ptrdiff_t>(types.size())) {}
  /// Views a braced list; valid for the full expression only.
  TypeRange(std::initializer_list<Type> types)
      : Base(detail::TypeRangeBase{types.begin(), detail::TypeRangeBase::Kind::Types},
             static_cast<ptrdiff_t>(types.size())) {}
  /// Views one type; the type must outlive the range.
  TypeRange(const Type &type)
      : Base(detail::TypeRangeBase{&type, detail::TypeRangeBase::Kind::Types}, 1) {}
  /// The types of a range of values.
  TypeRange(ValueRange values);
  /// The types of a range of operands.
  TypeRange(OperandRange values);
  /// The types of a range of results.
  TypeRange(ResultRange values);
  /// Used by slicing.
  TypeRange(detail::TypeRangeBase base, ptrdiff_t count) : Base(base, count) {}

  /// The element at `index` from `base`.
  static Type dereference(const detail::TypeRangeBase &base, ptrdiff_t index) {
    if (base.kind == detail::TypeRangeBase::Kind::Types)
      return static_cast<const Type *>(base.ptr)[index];
    return dereferenceValue(base, index);
  }
  /// `base` moved forward by `index` elements.
  static detail::TypeRangeBase offsetBase(const detail::TypeRangeBase &base, ptrdiff_t index);

  /// Element-wise equality.
  friend bool operator==(const TypeRange &lhs, const TypeRange &rhs) {
    if (lhs.size() != rhs.size())
      return false;
    for (size_t i = 0, e = lhs.size(); i != e; ++i)
      if (lhs[i] != rhs[i])
        return false;
    return true;
  }
  /// Element-wise inequality.
  friend bool operator!=(const TypeRange &lhs, const TypeRange &rhs) { return !(lhs == rhs); }

private:
  static Type dereferenceValue(const detail::TypeRangeBase &base, ptrdiff_t index);
};

/// Hash of the types in order.
brenvo::hash_code hash_value(TypeRange types);

} // namespace ozrel

#endif // OZREL_IR_TYPERANGE_H
