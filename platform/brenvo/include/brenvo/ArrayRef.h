#ifndef BRENVO_ARRAYREF_H
#define BRENVO_ARRAYREF_H

#include "brenvo/Hashing.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cstddef>
#include <initializer_list>
#include <iterator>
#include <optional>
#include <type_traits>
#include <vector>

namespace brenvo {

template <typename T>
class SmallVectorImpl;
template <typename T, unsigned N>
class SmallVector;

/// A borrowed, read-only view of contiguous elements; the owner must outlive it.
template <typename T>
class ArrayRef {
public:
  using value_type = T;
  using pointer = T *;
  using const_pointer = const T *;
  using reference = T &;
  using const_reference = const T &;
  using iterator = const T *;
  using const_iterator = const T *;
  using reverse_iterator = std::reverse_iterator<iterator>;
  using const_reverse_iterator = std::reverse_iterator<const_iterator>;
  using size_type = size_t;
  using difference_type = ptrdiff_t;

  /// The empty array.
  constexpr ArrayRef() = default;
  /// The empty array, so `std::nullopt` reads as "none".
  constexpr ArrayRef(std::nullopt_t) {}
  /// A one-element array viewing `one`.
  constexpr ArrayRef(const T &one) : data_(&one), size_(1) {}
  /// Views `length` elements at `data`.
  constexpr ArrayRef(const T *data, size_t length) : data_(data), size_(length) {}
  /// Views the elements in [begin, end).
  constexpr ArrayRef(const T *begin, const T *end) : data_(begin), size_(end - begin) {}
  /// Views the elements of a small vector.
  ArrayRef(const SmallVectorImpl<T> &vec) : data_(vec.data()), size_(vec.size()) {}
  /// Views the elements of a std::vector.
  template <typename A>
  ArrayRef(const std::vector<T, A> &vec) : data_(vec.data()), size_(vec.size()) {}
  /// Views the elements of a std::array.
  template <size_t N>
  constexpr ArrayRef(const std::array<T, N> &arr) : data_(arr.data()), size_(N) {}
  /// Views the elements of a C array.
  template <size_t N>
  constexpr ArrayRef(const T (&arr)[N]) : data_(arr), size_(N) {}
  /// Views an initializer list; only safe while the list lives (a call argument).
  constexpr ArrayRef(const std::initializer_list<T> &list)
      : data_(listData(list)), size_(list.size()) {}
  /// An array of pointers converts to an array of pointers to const.
  template <typename U, typename = std::enable_if_t<std::is_convertible_v<U *const *, T const *>>>
  ArrayRef(const ArrayRef<U *> &other)
      : data_(reinterpret_cast<const T *>(other.data())), size_(other.size()) {}
  /// A vector of pointers converts to an array of pointers to const.
  template <typename U, typename A,
            typename = std::enable_if_t<std::is_convertible_v<U *const *, T const *>>>
  ArrayRef(const std::vector<U *, A> &vec)
      : data_(reinterpret_cast<const T *>(vec.data())), size_(vec.size()) {}

  constexpr iterator begin() const { return data_; }
  constexpr iterator end() const { return data_ + size_; }
  reverse_iterator rbegin() const { return reverse_iterator(end()); }
  reverse_iterator rend() const { return reverse_iterator(begin()); }

  /// True when there are no elements.
  constexpr bool empty() const { return size_ == 0; }
  /// The first element; may be null when empty.
  constexpr const T *data() const { return data_; }
  /// The number of elements.
  constexpr size_t size() const { return size_; }

  /// The first element; the array must not be empty.
  const T &front() const {
    assert(!empty() && "front() of an empty array");
    return data_[0];
  }
  /// The last element; the array must not be empty.
  const T &back() const {
    assert(!empty() && "back() of an empty array");
    return data_[size_ - 1];
  }
  /// The element at `i`, which must be in range.
  const T &operator[](size_t i) const {
    assert(i < size_ && "array index out of range");
    return data_[i];
  }

  /// Element-wise equality.
  bool equals(ArrayRef rhs) const {
    return size_ == rhs.size_ && std::equal(begin(), end(), rhs.begin());
  }

  /// The `m` elements from `n`; the range must lie within the array.
  ArrayRef slice(size_t n, size_t m) const {
    assert(n <= size_ && m <= size_ - n && "slice out of range");
    return ArrayRef(data_ + n, m);
  }
  /// The elements from `n` on; `n` must not exceed the size.
  ArrayRef slice(size_t n) const { return drop_front(n); }
  /// The array without its first `n` elements; `n` must not exceed the size.
  ArrayRef drop_front(size_t n = 1) const {
    assert(n <= size_ && "dropping more elements than exist");
    return ArrayRef(data_ + n, size_ - n);
  }
  /// The array without its last `n` elements; `n` must not exceed the size.
  ArrayRef drop_back(size_t n = 1) const {
    assert(n <= size_ && "dropping more elements than exist");
    return ArrayRef(data_, size_ - n);
  }
  /// The first `n` elements, or all of them when there are fewer.
  ArrayRef take_front(size_t n = 1) const { return n >= size_ ? *this : ArrayRef(data_, n); }
  /// The last `n` elements, or all of them when there are fewer.
  ArrayRef take_back(size_t n = 1) const {
    return n >= size_ ? *this : ArrayRef(data_ + size_ - n, n);
  }
  /// The longest prefix whose elements satisfy `pred`.
  template <typename Pred>
  ArrayRef take_while(Pred pred) const {
    return ArrayRef(begin(), std::find_if_not(begin(), end(), pred));
  }
  /// The rest after the longest prefix whose elements satisfy `pred`.
  template <typename Pred>
  ArrayRef drop_while(Pred pred) const {
    return ArrayRef(std::find_if_not(begin(), end(), pred), end());
  }

  /// An owning copy.
  std::vector<T> vec() const { return std::vector<T>(begin(), end()); }
  /// An owning copy, for explicit conversions.
  explicit operator std::vector<T>() const { return vec(); }

private:
  static constexpr const T *listData(const std::initializer_list<T> &list) {
    return list.size() == 0 ? nullptr : list.begin();
  }

  const T *data_ = nullptr;
  size_t size_ = 0;
};

/// A borrowed, writable view of contiguous elements; the owner must outlive it.
template <typename T>
class MutableArrayRef : public ArrayRef<T> {
public:
  using iterator = T *;
  using reverse_iterator = std::reverse_iterator<iterator>;

  /// The empty array.
  constexpr MutableArrayRef() = default;
  /// The empty array.
  constexpr MutableArrayRef(std::nullopt_t) {}
  /// A one-element array viewing `one`.
  constexpr MutableArrayRef(T &one) : ArrayRef<T>(one) {}
  /// Views `length` elements at `data`.
  constexpr MutableArrayRef(T *data, size_t length) : ArrayRef<T>(data, length) {}
  /// Views the elements in [begin, end).
  constexpr MutableArrayRef(T *begin, T *end) : ArrayRef<T>(begin, end) {}
  /// Views the elements of a small vector.
  MutableArrayRef(SmallVectorImpl<T> &vec) : ArrayRef<T>(vec.data(), vec.size()) {}
  /// Views the elements of a std::vector.
  template <typename A>
  MutableArrayRef(std::vector<T, A> &vec) : ArrayRef<T>(vec.data(), vec.size()) {}
  /// Views the elements of a std::array.
  template <size_t N>
  constexpr MutableArrayRef(std::array<T, N> &arr) : ArrayRef<T>(arr.data(), N) {}
  /// Views the elements of a C array.
  template <size_t N>
  constexpr MutableArrayRef(T (&arr)[N]) : ArrayRef<T>(arr, N) {}

  /// The first element, writable; may be null when empty.
  T *data() const { return const_cast<T *>(ArrayRef<T>::data()); }
  iterator begin() const { return data(); }
  iterator end() const { return data() + this->size(); }
  reverse_iterator rbegin() const { return reverse_iterator(end()); }
  reverse_iterator rend() const { return reverse_iterator(begin()); }

  /// The first element; the array must not be empty.
  T &front() const {
    assert(!this->empty() && "front() of an empty array");
    return data()[0];
  }
  /// The last element; the array must not be empty.
  T &back() const {
    assert(!this->empty() && "back() of an empty array");
    return data()[this->size() - 1];
  }
  /// The element at `i`, which must be in range.
  T &operator[](size_t i) const {
    assert(i < this->size() && "array index out of range");
    return data()[i];
  }

  /// The `m` elements from `n`; the range must lie within the array.
  MutableArrayRef slice(size_t n, size_t m) const {
    assert(n <= this->size() && m <= this->size() - n && "slice out of range");
    return MutableArrayRef(data() + n, m);
  }
  /// The elements from `n` on; `n` must not exceed the size.
  MutableArrayRef slice(size_t n) const { return drop_front(n); }
  /// The array without its first `n` elements.
  MutableArrayRef drop_front(size_t n = 1) const {
    assert(n <= this->size() && "dropping more elements than exist");
    return MutableArrayRef(data() + n, this->size() - n);
  }
  /// The array without its last `n` elements.
  MutableArrayRef drop_back(size_t n = 1) const {
    assert(n <= this->size() && "dropping more elements than exist");
    return MutableArrayRef(data(), this->size() - n);
  }
  /// The first `n` elements, or all of them when there are fewer.
  MutableArrayRef take_front(size_t n = 1) const {
    return n >= this->size() ? *this : MutableArrayRef(data(), n);
  }
  /// The last `n` elements, or all of them when there are fewer.
  MutableArrayRef take_back(size_t n = 1) const {
    return n >= this->size() ? *this : MutableArrayRef(data() + this->size() - n, n);
  }
};

/// Views a pointer and length as an array.
template <typename T>
ArrayRef<T> makeArrayRef(const T *data, size_t length) {
  return ArrayRef<T>(data, length);
}

template <typename T>
ArrayRef(const T &) -> ArrayRef<T>;
template <typename T>
ArrayRef(const T *, size_t) -> ArrayRef<T>;
template <typename T>
ArrayRef(const T *, const T *) -> ArrayRef<T>;
template <typename T>
ArrayRef(const SmallVectorImpl<T> &) -> ArrayRef<T>;
template <typename T, unsigned N>
ArrayRef(const SmallVector<T, N> &) -> ArrayRef<T>;
template <typename T, typename A>
ArrayRef(const std::vector<T, A> &) -> ArrayRef<T>;
template <typename T, size_t N>
ArrayRef(const std::array<T, N> &) -> ArrayRef<T>;
template <typename T, size_t N>
ArrayRef(const T (&)[N]) -> ArrayRef<T>;

template <typename T>
inline bool operator==(ArrayRef<T> a, ArrayRef<T> b) {
  return a.equals(b);
}
template <typename T>
inline bool operator==(const SmallVectorImpl<T> &a, ArrayRef<T> b) {
  return ArrayRef<T>(a).equals(b);
}
template <typename T, typename A>
inline bool operator==(const std::vector<T, A> &a, ArrayRef<T> b) {
  return ArrayRef<T>(a).equals(b);
}

/// Arrays hash by their elements.
template <typename T>
hash_code hash_value(ArrayRef<T> arr) {
  return hash_combine_range(arr.begin(), arr.end());
}

} // namespace brenvo

#endif // BRENVO_ARRAYREF_H
