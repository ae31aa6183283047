#ifndef BRENVO_SMALLVECTOR_H
#define BRENVO_SMALLVECTOR_H

#include "brenvo/ArrayRef.h"

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <limits>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>

namespace brenvo {

namespace svdetail {

/// Iterator-like: dereferenceable and incrementable, and not a number (so that
/// `(count, value)` overloads never lose to `(first, last)` ones).
template <typename It>
concept IteratorLike = !std::is_integral_v<It> && requires(It it) {
  *it;
  ++it;
  it != it;
};

/// A range with begin() and end() found the usual way.
template <typename R>
concept RangeLike = requires(R &r) {
  std::begin(r);
  std::end(r);
};

template <typename It>
constexpr bool isForward() {
  if constexpr (requires { typename std::iterator_traits<It>::iterator_category; })
    return std::is_base_of_v<std::forward_iterator_tag,
                             typename std::iterator_traits<It>::iterator_category>;
  else
    return false;
}

/// Out-of-line growth failure, kept cold.
[[noreturn]] void reportCapacityOverflow(size_t requested);

} // namespace svdetail

/// The size-independent part of SmallVector; take `SmallVectorImpl<T>&` as an
/// out-parameter so callers choose their own inline size.
template <typename T>
class SmallVectorImpl {
public:
  using value_type = T;
  using iterator = T *;
  using const_iterator = const T *;
  using reverse_iterator = std::reverse_iterator<iterator>;
  using const_reverse_iterator = std::reverse_iterator<const_iterator>;
  using reference = T &;
  using const_reference = const T &;
  using pointer = T *;
  using const_pointer = const T *;
  using size_type = size_t;
  using difference_type = ptrdiff_t;

  SmallVectorImpl(const SmallVectorImpl &) = delete;

  iterator begin() { return begin_; }
  const_iterator begin() const { return begin_; }
  iterator end() { return begin_ + size_; }
  const_iterator end() const { return begin_ + size_; }
  reverse_iterator rbegin() { return reverse_iterator(end()); }
  const_reverse_iterator rbegin() const { return const_reverse_iterator(end()); }
  reverse_iterator rend() { return reverse_iterator(begin()); }
  const_reverse_iterator rend() const { return const_reverse_iterator(begin()); }

  /// The number of elements.
  size_t size() const { return size_; }
  /// The number of elements that fit without reallocating.
  size_t capacity() const { return capacity_; }
  /// True when there are no elements.
  bool empty() const { return size_ == 0; }
  /// The largest possible size.
  static constexpr size_t max_size() { return std::numeric_limits<uint32_t>::max(); }
  /// The element storage.
  T *data() { return begin_; }
  /// The element storage.
  const T *data() const { return begin_; }

  /// The element at `i`, which must be in range.
  T &operator[](size_t i) {
    assert(i < size_ && "SmallVector index out of range");
    return begin_[i];
  }
  /// The element at `i`, which must be in range.
  const T &operator[](size_t i) const {
    assert(i < size_ && "SmallVector index out of range");
    return begin_[i];
  }
  /// The first element; the vector must not be empty.
  T &front() {
    assert(!empty());
    return begin_[0];
  }
  const T &front() const {
    assert(!empty());
    return begin_[0];
  }
  /// The last element; the vector must not be empty.
  T &back() {
    assert(!empty());
    return begin_[size_ - 1];
  }
  const T &back() const {
    assert(!empty());
    return begin_[size_ - 1];
  }

  /// Appends a copy of `v` (which may be an element of this vector).
  void push_back(const T &v) {
    if (size_ < capacity_) {
      ::new (static_cast<void *>(end())) T(v);
      ++size_;
    } else {
      growAndEmplaceBack(v);
    }
  }
  /// Appends `v` by moving it.
  void push_back(T &&v) {
    if (size_ < capacity_) {
      ::new (static_cast<void *>(end())) T(std::move(v));
      ++size_;
    } else {
      growAndEmplaceBack(std::move(v));
    }
  }
  /// Constructs an element at the end from `args` and returns it.
  template <typename... Args>
  T &emplace_back(Args &&...args) {
    if (size_ < capacity_) {
      ::new (static_cast<void *>(end())) T(std::forward<Args>(args)...);
      ++size_;
      return back();
    }
    return growAndEmplaceBack(std::forward<Args>(args)...);
  }
  /// Removes the last element.
  void pop_back() {
    assert(!empty() && "pop_back() of an empty SmallVector");
    --size_;
    std::destroy_at(end());
  }
  /// Removes the last `n` elements.
  void pop_back_n(size_t n) {
    assert(n <= size_);
    destroyRange(end() - n, end());
    size_ -= static_cast<uint32_t>(n);
  }
  /// Removes the last element and returns it.
  [[nodiscard]] T pop_back_val() {
    T r = std::move(back());
    pop_back();
    return r;
  }

  /// Removes every element; keeps the storage.
  void clear() {
    destroyRange(begin(), end());
    size_ = 0;
  }
  /// Shrinks to `n` elements, which must not exceed the size.
  void truncate(size_t n) {
    assert(n <= size_);
    pop_back_n(size_ - n);
  }
  /// Grows with value-initialised elements or shrinks to `n`.
  void resize(size_t n) {
    if (n < size_) {
      truncate(n);
      return;
    }
    reserve(n);
    for (T *p = end(), *e = begin_ + n; p != e; ++p)
      ::new (static_cast<void *>(p)) T();
    size_ = static_cast<uint32_t>(n);
  }
  /// Grows with copies of `v` or shrinks to `n`.
  void resize(size_t n, const T &v) {
    if (n < size_) {
      truncate(n);
      return;
    }
    append(n - size_, v);
  }
  /// Makes room for `n` elements without reallocating later.
  void reserve(size_t n) {
    if (n > capacity_)
      grow(n);
  }

  /// Appends `n` copies of `v` (which may be an element of this vector).
  void append(size_t n, const T &v) {
    if (size_ + n > capacity_) {
      T copy(v);
      grow(size_ + n);
      std::uninitialized_fill_n(end(), n, copy);
    } else {
      std::uninitialized_fill_n(end(), n, v);
    }
    size_ += static_cast<uint32_t>(n);
  }
  /// Appends the elements of [first, last).
  template <svdetail::IteratorLike It>
  void append(It first, It last) {
    if constexpr (std::is_pointer_v<It> &&
                  std::is_same_v<std::remove_cv_t<std::remove_pointer_t<It>>, T>) {
      size_t n = static_cast<size_t>(last - first);
      if (size_ + n > capacity_) {
        // Growing moves the elements; a source inside this vector moves with them.
        bool inside = pointsInto(first);
        size_t offset = inside ? static_cast<size_t>(first - begin_) : 0;
        grow(size_ + n);
        if (inside)
          first = begin_ + offset;
      }
      std::uninitialized_copy(first, first + n, end());
      size_ += static_cast<uint32_t>(n);
    } else if constexpr (svdetail::isForward<It>()) {
      size_t n = static_cast<size_t>(std::distance(first, last));
      reserve(size_ + n);
      for (T *p = end(); first != last; ++first, ++p)
        ::new (static_cast<void *>(p)) T(*first);
      size_ += static_cast<uint32_t>(n);
    } else {
      for (; first != last; ++first)
        emplace_back(*first);
    }
  }
  /// Appends the elements of a list.
  void append(std::initializer_list<T> list) { append(list.begin(), list.end()); }
  /// Appends the elements of any range.
  template <svdetail::RangeLike R>
  void append(const R &range) {
    append(std::begin(range), std::end(range));
  }

  /// Replaces the contents with `n` copies of `v`.
  void assign(size_t n, const T &v) {
    T copy(v);
    clear();
    append(n, copy);
  }
  /// Replaces the contents with the elements of [first, last).
  template <svdetail::IteratorLike It>
  void assign(It first, It last) {
    if constexpr (std::is_pointer_v<It> &&
                  std::is_same_v<std::remove_cv_t<std::remove_pointer_t<It>>, T>) {
      if (first != last && pointsInto(first)) {
        // The source is part of this vector; keep just that part.
        size_t from = static_cast<size_t>(first - begin_), n = static_cast<size_t>(last - first);
        if (from != 0)
          std::move(begin_ + from, begin_ + from + n, begin_);
        truncate(n);
        return;
      }
    }
    clear();
    append(first, last);
  }
  /// Replaces the contents with the elements of a list.
  void assign(std::initializer_list<T> list) { assign(list.begin(), list.end()); }
  /// Replaces the contents with the elements of any range.
  template <svdetail::RangeLike R>
  void assign(const R &range) {
    assign(std::begin(range), std::end(range));
  }

  /// Inserts `v` before `pos` and returns its position.
  iterator insert(const_iterator pos, T &&v) { return emplace(pos, std::move(v)); }
  /// Inserts a copy of `v` (which may be an element of this vector) before `pos`.
  iterator insert(const_iterator pos, const T &v) { return emplace(pos, v); }
  /// Constructs an element before `pos` and returns its position.
  template <typename... Args>
  iterator emplace(const_iterator pos, Args &&...args) {
    size_t idx = indexOf(pos);
    // Build the value first: the arguments may refer into this vector.
    T value(std::forward<Args>(args)...);
    if (size_ == capacity_)
      grow(size_t(size_) + 1);
    if (idx == size_) {
      ::new (static_cast<void *>(end())) T(std::move(value));
      ++size_;
      return begin_ + idx;
    }
    ::new (static_cast<void *>(end())) T(std::move(back()));
    ++size_;
    std::move_backward(begin_ + idx, end() - 2, end() - 1);
    begin_[idx] = std::move(value);
    return begin_ + idx;
  }
  /// Inserts `n` copies of `v` before `pos` and returns the position of the first.
  iterator insert(const_iterator pos, size_t n, const T &v) {
    size_t idx = indexOf(pos);
    size_t oldSize = size_;
    append(n, v);
    std::rotate(begin_ + idx, begin_ + oldSize, end());
    return begin_ + idx;
  }
  /// Inserts the elements of [first, last) before `pos` and returns the position of the first.
  template <svdetail::IteratorLike It>
  iterator insert(const_iterator pos, It first, It last) {
    size_t idx = indexOf(pos);
    size_t oldSize = size_;
    append(first, last);
    std::rotate(begin_ + idx, begin_ + oldSize, end());
    return begin_ + idx;
  }
  /// Inserts the elements of a list before `pos`.
  iterator insert(const_iterator pos, std::initializer_list<T> list) {
    return insert(pos, list.begin(), list.end());
  }

  /// Removes the element at `pos` and returns the position after it.
  iterator erase(const_iterator pos) {
    size_t idx = indexOf(pos);
    assert(idx < size_ && "erasing past the end");
    std::move(begin_ + idx + 1, end(), begin_ + idx);
    pop_back();
    return begin_ + idx;
  }
  /// Removes the elements of [first, last) and returns the position after them.
  iterator erase(const_iterator first, const_iterator last) {
    size_t from = indexOf(first), to = indexOf(last);
    assert(from <= to && "erasing a reversed range");
    // An empty range must not self-move the tail.
    if (from == to)
      return begin_ + from;
    T *newEnd = std::move(begin_ + to, end(), begin_ + from);
    destroyRange(newEnd, end());
    size_ = static_cast<uint32_t>(newEnd - begin_);
    return begin_ + from;
  }

  /// Exchanges contents with `other`, stealing heap buffers where possible.
  void swap(SmallVectorImpl &other) {
    if (this == &other)
      return;
    if (!isSmall() && !other.isSmall()) {
      std::swap(begin_, other.begin_);
      std::swap(size_, other.size_);
      std::swap(capacity_, other.capacity_);
      return;
    }
    SmallVectorImpl *a = this, *b = &other;
    if (a->size_ > b->size_)
      std::swap(a, b);
    // a is the shorter one now.
    a->reserve(b->size_);
    size_t common = a->size_;
    for (size_t i = 0; i < common; ++i)
      std::swap(a->begin_[i], b->begin_[i]);
    std::uninitialized_move(b->begin_ + common, b->end(), a->end());
    a->size_ = b->size_;
    b->truncate(common);
  }

  /// Copies `rhs`'s elements, reusing this vector's storage.
  SmallVectorImpl &operator=(const SmallVectorImpl &rhs) {
    if (this == &rhs)
      return *this;
    size_t n = rhs.size_;
    if (size_ >= n) {
      T *newEnd = n ? std::copy(rhs.begin(), rhs.end(), begin_) : begin_;
      destroyRange(newEnd, end());
      size_ = static_cast<uint32_t>(n);
      return *this;
    }
    if (capacity_ < n) {
      clear();
      grow(n);
    } else if (size_) {
      std::copy(rhs.begin_, rhs.begin_ + size_, begin_);
    }
    std::uninitialized_copy(rhs.begin_ + size_, rhs.begin_ + n, begin_ + size_);
    size_ = static_cast<uint32_t>(n);
    return *this;
  }
  /// Takes `rhs`'s elements: its heap buffer when it has one, else element by element.
  SmallVectorImpl &operator=(SmallVectorImpl &&rhs) {
    if (this == &rhs)
      return *this;
    if (!rhs.isSmall()) {
      destroyRange(begin(), end());
      freeStorage();
      begin_ = rhs.begin_;
      size_ = rhs.size_;
      capacity_ = rhs.capacity_;
      rhs.resetToInline();
      return *this;
    }
    size_t n = rhs.size_;
    if (size_ >= n) {
      T *newEnd = n ? std::move(rhs.begin(), rhs.end(), begin_) : begin_;
      destroyRange(newEnd, end());
      size_ = static_cast<uint32_t>(n);
      rhs.clear();
      return *this;
    }
    if (capacity_ < n) {
      clear();
      grow(n);
    } else if (size_) {
      std::move(rhs.begin_, rhs.begin_ + size_, begin_);
    }
    std::uninitialized_move(rhs.begin_ + size_, rhs.begin_ + n, begin_ + size_);
    size_ = static_cast<uint32_t>(n);
    rhs.clear();
    return *this;
  }

  /// Element-wise equality.
  bool operator==(const SmallVectorImpl &rhs) const {
    return size_ == rhs.size_ && std::equal(begin(), end(), rhs.begin());
  }
  /// Lexicographic order.
  bool operator<(const SmallVectorImpl &rhs) const {
    return std::lexicographical_compare(begin(), end(), rhs.begin(), rhs.end());
  }
  bool operator>(const SmallVectorImpl &rhs) const { return rhs < *this; }
  bool operator<=(const SmallVectorImpl &rhs) const { return !(rhs < *this); }
  bool operator>=(const SmallVectorImpl &rhs) const { return !(*this < rhs); }

  /// True while the elements live in the inline buffer.
  bool isSmall() const { return begin_ == inlineStorage(); }

protected:
  explicit SmallVectorImpl(unsigned inlineCapacity)
      : begin_(inlineStorage()), size_(0), capacity_(inlineCapacity) {}
  ~SmallVectorImpl() = default;

  /// Destroys the elements and frees a heap buffer; the owner calls it on destruction.
  void destroyAll() {
    destroyRange(begin(), end());
    freeStorage();
  }

private:
  template <typename>
  friend struct SmallVectorLayout;

  T *inlineStorage() const;

  size_t indexOf(const_iterator pos) const {
    assert(pos >= begin_ && pos <= begin_ + size_ && "iterator outside the vector");
    return static_cast<size_t>(pos - begin_);
  }
  bool pointsInto(const T *p) const {
    return std::less_equal<const T *>()(begin_, p) && std::less<const T *>()(p, begin_ + size_);
  }
  static void destroyRange(T *first, T *last) {
    if constexpr (!std::is_trivially_destructible_v<T>)
      std::destroy(first, last);
  }
  static T *allocate(size_t n) {
    if constexpr (alignof(T) > __STDCPP_DEFAULT_NEW_ALIGNMENT__)
      return static_cast<T *>(::operator new(n * sizeof(T), std::align_val_t(alignof(T))));
    else
      return static_cast<T *>(::operator new(n * sizeof(T)));
  }
  static void deallocate(T *p) {
    if constexpr (alignof(T) > __STDCPP_DEFAULT_NEW_ALIGNMENT__)
      ::operator delete(static_cast<void *>(p), std::align_val_t(alignof(T)));
    else
      ::operator delete(static_cast<void *>(p));
  }
  void freeStorage() {
    if (!isSmall())
      deallocate(begin_);
  }
  /// After its heap buffer is taken, a vector goes back to its (now zero-capacity) inline state.
  void resetToInline() {
    begin_ = inlineStorage();
    size_ = 0;
    capacity_ = 0;
  }
  size_t nextCapacity(size_t minCapacity) const {
    if (minCapacity > max_size())
      svdetail::reportCapacityOverflow(minCapacity);
    size_t doubled = 2 * size_t(capacity_) + 1;
    size_t c = std::max(minCapacity, doubled);
    return std::min(c, max_size());
  }
  void grow(size_t minCapacity) {
    size_t newCapacity = nextCapacity(minCapacity);
    T *fresh = allocate(newCapacity);
    std::uninitialized_move(begin(), end(), fresh);
    destroyRange(begin(), end());
    freeStorage();
    begin_ = fresh;
    capacity_ = static_cast<uint32_t>(newCapacity);
  }
  /// Builds the new element in the new buffer before moving the old ones, so arguments
  /// that refer into this vector stay valid.
  template <typename... Args>
  T &growAndEmplaceBack(Args &&...args) {
    size_t newCapacity = nextCapacity(size_t(size_) + 1);
    T *fresh = allocate(newCapacity);
    ::new (static_cast<void *>(fresh + size_)) T(std::forward<Args>(args)...);
    std::uninitialized_move(begin(), end(), fresh);
    destroyRange(begin(), end());
    freeStorage();
    begin_ = fresh;
    capacity_ = static_cast<uint32_t>(newCapacity);
    ++size_;
    return back();
  }

  T *begin_;
  uint32_t size_;
  uint32_t capacity_;
};

/// The layout every SmallVector shares: the header fields, then the inline buffer,
/// so the buffer's offset is known without knowing N.
template <typename T>
struct SmallVectorLayout {
  void *begin;
  uint32_t size;
  uint32_t capacity;
  alignas(T) char firstElement[sizeof(T)];
};

template <typename T>
T *SmallVectorImpl<T>::inlineStorage() const {
  static_assert(sizeof(SmallVectorImpl<T>) == offsetof(SmallVectorLayout<T>, firstElement) ||
                    alignof(T) > alignof(void *),
                "header and layout disagree");
  return reinterpret_cast<T *>(const_cast<char *>(reinterpret_cast<const char *>(this)) +
                               offsetof(SmallVectorLayout<T>, firstElement));
}

/// The inline element count that keeps `SmallVector<T>` near 64 bytes, at least one.
template <typename T>
constexpr unsigned defaultSmallVectorSize() {
  constexpr size_t header = sizeof(SmallVectorImpl<T>);
  constexpr size_t budget = 64;
  constexpr size_t fit = budget > header ? (budget - header) / sizeof(T) : 0;
  return fit == 0 ? 1u : static_cast<unsigned>(fit);
}

/// A vector whose first N elements live inside the object: no allocation until it
/// holds more than N.
template <typename T, unsigned N = defaultSmallVectorSize<T>()>
class SmallVector : public SmallVectorImpl<T> {
  using Impl = SmallVectorImpl<T>;

public:
  /// An empty vector using its inline buffer.
  SmallVector() : Impl(N) {}
  /// `n` value-initialised elements.
  explicit SmallVector(size_t n) : Impl(N) { this->resize(n); }
  /// `n` copies of `v`.
  SmallVector(size_t n, const T &v) : Impl(N) { this->append(n, v); }
  /// The elements of [first, last).
  template <svdetail::IteratorLike It>
  SmallVector(It first, It last) : Impl(N) {
    this->append(first, last);
  }
  /// The elements of a list.
  SmallVector(std::initializer_list<T> list) : Impl(N) { this->append(list); }
  /// The elements of an array view.
  SmallVector(ArrayRef<T> arr) : Impl(N) { this->append(arr.begin(), arr.end()); }
  /// The elements of any other range.
  template <svdetail::RangeLike R>
  requires(!std::is_convertible_v<const R &, ArrayRef<T>> &&
           !std::is_base_of_v<SmallVectorImpl<T>,
                              std::remove_cvref_t<R>>) explicit SmallVector(const R &range)
      : Impl(N) {
    this->append(std::begin(range), std::end(range));
  }
  SmallVector(const SmallVector &other) : Impl(N) {
    if (!other.empty())
      Impl::operator=(other);
  }
  SmallVector(SmallVector &&other) : Impl(N) {
    if (!other.empty())
      Impl::operator=(std::move(other));
  }
  /// A copy of a small vector of any inline size.
  SmallVector(const SmallVectorImpl<T> &other) : Impl(N) {
    if (!other.empty())
      Impl::operator=(other);
  }
  /// Takes the elements of a small vector of any inline size.
  SmallVector(SmallVectorImpl<T> &&other) : Impl(N) {
    if (!other.empty())
      Impl::operator=(std::move(other));
  }
  ~SmallVector() { this->destroyAll(); }

  SmallVector &operator=(const SmallVector &rhs) {
    Impl::operator=(rhs);
    return *this;
  }
  SmallVector &operator=(SmallVector &&rhs) {
    Impl::operator=(std::move(rhs));
    return *this;
  }
  SmallVector &operator=(const SmallVectorImpl<T> &rhs) {
    Impl::operator=(rhs);
    return *this;
  }
  SmallVector &operator=(SmallVectorImpl<T> &&rhs) {
    Impl::operator=(std::move(rhs));
    return *this;
  }
  SmallVector &operator=(std::initializer_list<T> list) {
    this->assign(list);
    return *this;
  }
  SmallVector &operator=(ArrayRef<T> arr) {
    this->assign(arr.begin(), arr.end());
    return *this;
  }

private:
  alignas(T) char storage_[N == 0 ? 1 : N * sizeof(T)];
};

template <typename It>
SmallVector(It, It) -> SmallVector<std::remove_cvref_t<decltype(*std::declval<It>())>>;

/// Exchanges the contents of two small vectors.
template <typename T>
void swap(SmallVectorImpl<T> &a, SmallVectorImpl<T> &b) {
  a.swap(b);
}

/// Small vectors hash by their elements.
template <typename T>
hash_code hash_value(const SmallVectorImpl<T> &vec) {
  return hash_combine_range(vec.begin(), vec.end());
}

namespace svdetail {
template <typename R>
using RangeValue = std::remove_cvref_t<decltype(*std::begin(std::declval<R &>()))>;
} // namespace svdetail

/// Copies a range into a SmallVector with the default inline size.
template <typename R>
SmallVector<svdetail::RangeValue<R>> to_vector(R &&range) {
  return SmallVector<svdetail::RangeValue<R>>(std::begin(range), std::end(range));
}
/// Copies a range into a SmallVector with `Size` inline elements.
template <unsigned Size, typename R>
SmallVector<svdetail::RangeValue<R>, Size> to_vector(R &&range) {
  return SmallVector<svdetail::RangeValue<R>, Size>(std::begin(range), std::end(range));
}
/// Copies a range into a SmallVector of `Out`, converting each element.
template <typename Out, typename R>
SmallVector<Out> to_vector_of(R &&range) {
  SmallVector<Out> result;
  for (auto &&x : range)
    result.emplace_back(std::forward<decltype(x)>(x));
  return result;
}

} // namespace brenvo

#endif // BRENVO_SMALLVECTOR_H
