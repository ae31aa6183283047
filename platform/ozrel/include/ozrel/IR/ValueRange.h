#ifndef OZREL_IR_VALUERANGE_H
#define OZREL_IR_VALUERANGE_H

// Cheap views over values: the operands of an operation, its results, any
// array of values, a mutable window of operands, and a range of regions.

#include "brenvo/ArrayRef.h"
#include "ozrel/IR/IndexedRange.h"
#include "ozrel/IR/TypeRange.h"
#include "ozrel/IR/Value.h"

#include <initializer_list>
#include <memory>
#include <optional>
#include <type_traits>

namespace ozrel {

class Operation;
class Region;

namespace detail {
/// True for Value and handle classes derived from it with the same layout.
template <typename T>
constexpr bool isValueHandle = std::is_base_of_v<Value, T> && sizeof(T) == sizeof(Value);

/// A contiguous container (data() and size()) of value handles.
template <typename C>
concept ContiguousValueContainer = requires(const C &c) {
  c.data();
  c.size();
  requires isValueHandle<std::remove_cvref_t<decltype(*c.data())>>;
};
} // namespace detail

/// The operands of an operation (or a slice of them), as values.
class OperandRange : public detail::IndexedRange<OperandRange, OpOperand *, Value> {
  using Base = detail::IndexedRange<OperandRange, OpOperand *, Value>;

public:
  OperandRange() : Base(nullptr, 0) {}
  /// Views `count` operands from `first`.
  OperandRange(OpOperand *first, ptrdiff_t count) : Base(first, count) {}
  /// Views an array of operands.
  OperandRange(brenvo::MutableArrayRef<OpOperand> operands)
      : Base(operands.data(), static_cast<ptrdiff_t>(operands.size())) {}

  /// The element at `index` from `base`.
  static Value dereference(OpOperand *base, ptrdiff_t index) { return base[index].get(); }
  /// `base` moved forward by `index` elements.
  static OpOperand *offsetBase(OpOperand *base, ptrdiff_t index) { return base + index; }

  /// The types of the operands.
  TypeRange getTypes() const { return TypeRange(*this); }
  /// The types of the operands.
  TypeRange getType() const { return getTypes(); }
  /// The position of the first operand in its owner's operand list.
  unsigned getBeginOperandIndex() const;
};

/// The results of an operation (or a slice of them).
class ResultRange : public detail::IndexedRange<ResultRange, detail::OpResultImpl *, OpResult> {
  using Base = detail::IndexedRange<ResultRange, detail::OpResultImpl *, OpResult>;

public:
  ResultRange() : Base(nullptr, 0) {}
  /// Views `count` results starting at `first` (results are laid out backwards).
  ResultRange(detail::OpResultImpl *first, ptrdiff_t count) : Base(first, count) {}

  /// The element at `index` from `base`.
  static OpResult dereference(detail::OpResultImpl *base, ptrdiff_t index) {
    return OpResult(base->getNextResultAtOffset(index));
  }
  /// `base` moved forward by `index` elements.
  static detail::OpResultImpl *offsetBase(detail::OpResultImpl *base, ptrdiff_t index) {
    return base ? base->getNextResultAtOffset(index) : base;
  }

  /// The types of the results.
  TypeRange getTypes() const { return TypeRange(*this); }
  /// The types of the results.
  TypeRange getType() const { return getTypes(); }
  /// True when no result has a use.
  bool use_empty() const;
  /// True when some result has a use.
  bool hasUsers() const { return !use_empty(); }
  /// Replaces every use of result i by values[i]; the counts must match.
  void replaceAllUsesWith(ValueRange values);
  /// Replaces every use of result i by result i of `op`.
  void replaceAllUsesWith(Operation *op);
  /// Replaces the uses for which `shouldReplace` answers true.
  void replaceUsesWithIf(ValueRange values, brenvo::function_ref<bool(OpOperand &)> shouldReplace);
  /// The operations using any of the results, once per use.
  std::vector<Operation *> getUsers() const;
  /// The operation owning the results (null for an empty range).
  Operation *getOwner() const { return base ? base->getOwner() : nullptr; }
};

namespace detail {
/// Where a ValueRange reads its values from.
struct ValueRangeBase {
  /// The storage layouts a ValueRange can view.
  enum class Kind : uint8_t { Values, Operands, Results };
  const void *ptr = nullptr;
  Kind kind = Kind::Values;
};
} // namespace detail

/// A view over any sequence of values.
class ValueRange : public detail::IndexedRange<ValueRange, detail::ValueRangeBase, Value> {
  using Base = detail::IndexedRange<ValueRange, detail::ValueRangeBase, Value>;

public:
  ValueRange() : Base(detail::ValueRangeBase{}, 0) {}
  ValueRange(std::nullopt_t) : ValueRange() {}
  /// Views one value; the value must outlive the range.
  ValueRange(const Value &value)
      : Base(detail::ValueRangeBase{&value, detail::ValueRangeBase::Kind::Values}, 1) {}
  /// Views an array of values.
  ValueRange(brenvo::ArrayRef<Value> values)
      : Base(detail::ValueRangeBase{values.data(), detail::ValueRangeBase::Kind::Values},
             static_cast<ptrdiff_t>(values.size())) {}
  /// Views a contiguous container of values, results or block arguments.
  template <typename C>
  requires detail::ContiguousValueContainer<C> &&
      (!std::is_same_v<std::remove_cvref_t<C>, brenvo::ArrayRef<Value>>)ValueRange(const C &values)
      : Base(detail::ValueRangeBase{static_cast<const Value *>(values.data()),
                                    detail::ValueRangeBase::Kind::Values},
             static_cast<ptrdiff_t>(values.size())) {}
  /// Views a braced list; valid for the full expression only.
  ValueRange(std::initializer_list<Value> values)
      : Base(detail::ValueRangeBase{values.begin(), detail::ValueRangeBase::Kind::Values},
             static_cast<ptrdiff_t>(values.size())) {}
  /// Views operands.
  ValueRange(OperandRange values)
      : Base(detail::ValueRangeBase{values.getBase(), detail::ValueRangeBase::Kind::Operands},
             static_cast<ptrdiff_t>(values.size())) {}
  /// Views results.
  ValueRange(ResultRange values)
      : Base(detail::ValueRangeBase{values.getBase(), detail::ValueRangeBase::Kind::Results},
             static_cast<ptrdiff_t>(values.size())) {}
  /// Used by slicing.
  ValueRange(detail::ValueRangeBase base, ptrdiff_t count) : Base(base, count) {}

  /// The element at `index` from `base`.
  static Value dereference(const detail::ValueRangeBase &base, ptrdiff_t index) {
    switch (base.kind) {
    case detail::ValueRangeBase::Kind::Values:
      return static_cast<const Value *>(base.ptr)[index];
    case detail::ValueRangeBase::Kind::Operands:
      return static_cast<const OpOperand *>(base.ptr)[index].get();
    case detail::ValueRangeBase::Kind::Results:
      break;
    }
    return Value(static_cast<detail::OpResultImpl *>(const_cast<void *>(base.ptr))
                     ->getNextResultAtOffset(index));
  }
  /// `base` moved forward by `index` elements.
  static detail::ValueRangeBase offsetBase(const detail::ValueRangeBase &base, ptrdiff_t index);

  /// The types of the values.
  TypeRange getTypes() const { return TypeRange(*this); }
  /// The types of the values.
  TypeRange getType() const { return getTypes(); }
};

/// A window of an operation's operands that can be reassigned, grown or shrunk.
class MutableOperandRange {
public:
  /// The window of `length` operands of `owner` from `start`.
  MutableOperandRange(Operation *owner, unsigned start, unsigned length);
  /// All operands of `owner`.
  explicit MutableOperandRange(Operation *owner);
  /// The single operand `operand`.
  MutableOperandRange(OpOperand &operand);

  /// The operation owning the operands.
  Operation *getOwner() const { return owner; }
  /// Number of operands in the window.
  unsigned size() const { return length; }
  /// True when the window is empty.
  bool empty() const { return length == 0; }
  /// Operand `index` of the window.
  OpOperand &operator[](unsigned index) const;
  /// First operand of the window.
  OpOperand *begin() const;
  /// One past the last operand of the window.
  OpOperand *end() const { return begin() + length; }
  /// The window as values.
  OperandRange getAsOperandRange() const;
  /// The window as values.
  operator OperandRange() const { return getAsOperandRange(); }
  /// The window as values.
  operator ValueRange() const { return getAsOperandRange(); }
  /// The types of the operands in the window.
  TypeRange getTypes() const { return getAsOperandRange().getTypes(); }

  /// A sub-window; changes through it keep this window in step only if made here.
  MutableOperandRange slice(unsigned subStart, unsigned subLen) const;
  /// Replaces the whole window by `values`.
  void assign(ValueRange values);
  /// Replaces the whole window by one value.
  void assign(Value value);
  /// Appends values at the end of the window.
  void append(ValueRange values);
  /// Erases `subLen` operands starting at `subStart` within the window.
  void erase(unsigned subStart, unsigned subLen = 1);
  /// Erases every operand of the window.
  void clear();

private:
  Operation *owner;
  unsigned start, length;
};

namespace detail {
/// Where a RegionRange reads its regions from.
struct RegionRangeBase {
  /// The storage layouts a RegionRange can view.
  enum class Kind : uint8_t { Regions, OwnedRegions, RegionPointers };
  const void *ptr = nullptr;
  Kind kind = Kind::Regions;
};
} // namespace detail

/// A view over regions: an operation's own, a state's owned ones, or pointers.
class RegionRange : public detail::IndexedRange<RegionRange, detail::RegionRangeBase, Region *> {
  using Base = detail::IndexedRange<RegionRange, detail::RegionRangeBase, Region *>;

public:
  RegionRange() : Base(detail::RegionRangeBase{}, 0) {}
  RegionRange(std::nullopt_t) : RegionRange() {}
  /// Views an operation's region array.
  RegionRange(brenvo::MutableArrayRef<Region> regions)
      : Base(detail::RegionRangeBase{regions.data(), detail::RegionRangeBase::Kind::Regions},
             static_cast<ptrdiff_t>(regions.size())) {}
  /// Views the regions owned by an operation state.
  RegionRange(brenvo::ArrayRef<std::unique_ptr<Region>> regions)
      : Base(detail::RegionRangeBase{regions.data(), detail::RegionRangeBase::Kind::OwnedRegions},
             static_cast<ptrdiff_t>(regions.size())) {}
  /// Views an array of region pointers.
  RegionRange(brenvo::ArrayRef<Region *> regions)
      : Base(detail::RegionRangeBase{regions.data(), detail::RegionRangeBase::Kind::RegionPointers},
             static_cast<ptrdiff_t>(regions.size())) {}
  /// Used by slicing.
  RegionRange(detail::RegionRangeBase base, ptrdiff_t count) : Base(base, count) {}

  /// The element at `index` from `base`.
  static Region *dereference(const detail::RegionRangeBase &base, ptrdiff_t index);
  /// `base` moved forward by `index` elements.
  static detail::RegionRangeBase offsetBase(const detail::RegionRangeBase &base, ptrdiff_t index);
};

} // namespace ozrel

#endif // OZREL_IR_VALUERANGE_H
