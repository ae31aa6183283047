#ifndef OZREL_IR_INDEXEDRANGE_H
#define OZREL_IR_INDEXEDRANGE_H

// A base for the IR's cheap ranges: a base position plus a count, with the
// element at an index computed by the derived range. Elements are returned by
// value (they are handles), so the ranges can view several storage layouts.

#include <cstddef>
#include <iterator>
#include <vector>

namespace ozrel {
namespace detail {

/// Range over `count` elements reached from `base`; DerivedT provides
/// `static ValueT dereference(const BaseT &, ptrdiff_t)`,
/// `static BaseT offsetBase(const BaseT &, ptrdiff_t)` and a constructor
/// `(BaseT, ptrdiff_t)`.
template <typename DerivedT, typename BaseT, typename ValueT>
class IndexedRange {
public:
  /// Random-access iterator yielding elements by value.
  class iterator {
  public:
    using iterator_category = std::random_access_iterator_tag;
    using value_type = ValueT;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = ValueT;

    iterator() = default;
    iterator(BaseT base, ptrdiff_t index) : base(base), index(index) {}

    /// The element at this position.
    ValueT operator*() const { return DerivedT::dereference(base, index); }
    /// The element `n` positions away.
    ValueT operator[](ptrdiff_t n) const { return DerivedT::dereference(base, index + n); }
    iterator &operator++() {
      ++index;
      return *this;
    }
    iterator operator++(int) {
      iterator tmp = *this;
      ++index;
      return tmp;
    }
    iterator &operator--() {
      --index;
      return *this;
    }
    iterator operator--(int) {
      iterator tmp = *this;
      --index;
      return tmp;
    }
    iterator &operator+=(ptrdiff_t n) {
      index += n;
      return *this;
    }
    iterator &operator-=(ptrdiff_t n) {
      index -= n;
      return *this;
    }
    friend iterator operator+(iterator it, ptrdiff_t n) { return it += n; }
    friend iterator operator+(ptrdiff_t n, iterator it) { return it += n; }
    friend iterator operator-(iterator it, ptrdiff_t n) { return it -= n; }
    friend ptrdiff_t operator-(const iterator &a, const iterator &b) { return a.index - b.index; }
    bool operator==(const iterator &other) const { return index == other.index; }
    bool operator!=(const iterator &other) const { return index != other.index; }
    bool operator<(const iterator &other) const { return index < other.index; }
    bool operator>(const iterator &other) const { return index > other.index; }
    bool operator<=(const iterator &other) const { return index <= other.index; }
    bool operator>=(const iterator &other) const { return index >= other.index; }
    /// The position counted from the start of the range.
    ptrdiff_t getIndex() const { return index; }
    /// The base of the range this iterator walks.
    const BaseT &getBase() const { return base; }

  private:
    BaseT base{};
    ptrdiff_t index = 0;
  };
  /// Same as iterator; elements are handles returned by value.
  using const_iterator = iterator;
  /// Element type.
  using value_type = ValueT;

  IndexedRange(BaseT base, ptrdiff_t count) : base(base), count(count) {}

  /// First position.
  iterator begin() const { return iterator(base, 0); }
  /// One past the last position.
  iterator end() const { return iterator(base, count); }
  /// Number of elements.
  size_t size() const { return static_cast<size_t>(count); }
  /// True when the range holds nothing.
  bool empty() const { return count == 0; }
  /// Element `index`.
  ValueT operator[](size_t index) const {
    return DerivedT::dereference(base, static_cast<ptrdiff_t>(index));
  }
  /// First element.
  ValueT front() const { return (*this)[0]; }
  /// Last element.
  ValueT back() const { return (*this)[size() - 1]; }
  /// `length` elements starting at `start`.
  DerivedT slice(size_t start, size_t length) const {
    return DerivedT(DerivedT::offsetBase(base, static_cast<ptrdiff_t>(start)),
                    static_cast<ptrdiff_t>(length));
  }
  /// All but the first `n` elements.
  DerivedT drop_front(size_t n = 1) const { return slice(n, size() - n); }
  /// All but the last `n` elements.
  DerivedT drop_back(size_t n = 1) const { return slice(0, size() - n); }
  /// The first `n` elements.
  DerivedT take_front(size_t n = 1) const { return slice(0, n); }
  /// The last `n` elements.
  DerivedT take_back(size_t n = 1) const { return slice(size() - n, n); }
  /// The elements copied into a vector.
  std::vector<ValueT> vec() const { return std::vector<ValueT>(begin(), end()); }
  /// The base position of the range.
  const BaseT &getBase() const { return base; }

protected:
  BaseT base;
  ptrdiff_t count;
};

} // namespace detail
} // namespace ozrel

#endif // OZREL_IR_INDEXEDRANGE_H
