#ifndef BRENVO_STLEXTRAS_H
#define BRENVO_STLEXTRAS_H

#include "brenvo/SmallVector.h"
#include "brenvo/StringRef.h"

#include <algorithm>
#include <cstddef>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>

namespace brenvo {

namespace stldetail {
using std::begin;
using std::end;
/// begin() found either in std or next to the range's type.
template <typename R>
auto adlBegin(R &&r) -> decltype(begin(std::forward<R>(r))) {
  return begin(std::forward<R>(r));
}
/// end() found either in std or next to the range's type.
template <typename R>
auto adlEnd(R &&r) -> decltype(end(std::forward<R>(r))) {
  return end(std::forward<R>(r));
}
template <typename R>
using IterOf = decltype(adlBegin(std::declval<R &>()));

/// Keeps a range alive when it was passed as a temporary, and refers to it otherwise.
template <typename R>
using Stored = std::conditional_t<std::is_lvalue_reference_v<R>, R, std::remove_cvref_t<R>>;
} // namespace stldetail

/// True when T is one of Ts.
template <typename T, typename... Ts>
inline constexpr bool is_one_of = (std::is_same_v<T, Ts> || ...);

/// A pair of iterators used as a range.
template <typename It>
class iterator_range {
public:
  iterator_range() = default;
  iterator_range(It begin, It end) : begin_(std::move(begin)), end_(std::move(end)) {}
  It begin() const { return begin_; }
  It end() const { return end_; }
  /// True when the range is empty.
  bool empty() const { return !(begin_ != end_); }

private:
  It begin_{};
  It end_{};
};

/// A range over [begin, end).
template <typename It>
iterator_range<It> make_range(It begin, It end) {
  return iterator_range<It>(std::move(begin), std::move(end));
}
/// A range over a pair of iterators.
template <typename It>
iterator_range<It> make_range(std::pair<It, It> p) {
  return iterator_range<It>(std::move(p.first), std::move(p.second));
}

/// The number of elements of a range, by walking it unless it knows its size.
template <typename R>
size_t range_size(R &&range) {
  if constexpr (requires { range.size(); })
    return static_cast<size_t>(range.size());
  else
    return static_cast<size_t>(std::distance(stldetail::adlBegin(range), stldetail::adlEnd(range)));
}

/// True when the range has exactly one element.
template <typename R>
bool hasSingleElement(R &&range) {
  auto it = stldetail::adlBegin(range), e = stldetail::adlEnd(range);
  return it != e && std::next(it) == e;
}

template <typename R, typename Pred>
bool all_of(R &&range, Pred pred) {
  return std::all_of(stldetail::adlBegin(range), stldetail::adlEnd(range), pred);
}
template <typename R, typename Pred>
bool any_of(R &&range, Pred pred) {
  return std::any_of(stldetail::adlBegin(range), stldetail::adlEnd(range), pred);
}
template <typename R, typename Pred>
bool none_of(R &&range, Pred pred) {
  return std::none_of(stldetail::adlBegin(range), stldetail::adlEnd(range), pred);
}
template <typename R, typename T>
auto find(R &&range, const T &value) {
  return std::find(stldetail::adlBegin(range), stldetail::adlEnd(range), value);
}
template <typename R, typename Pred>
auto find_if(R &&range, Pred pred) {
  return std::find_if(stldetail::adlBegin(range), stldetail::adlEnd(range), pred);
}
template <typename R, typename Pred>
auto find_if_not(R &&range, Pred pred) {
  return std::find_if_not(stldetail::adlBegin(range), stldetail::adlEnd(range), pred);
}
template <typename R, typename T>
auto count(R &&range, const T &value) {
  return std::count(stldetail::adlBegin(range), stldetail::adlEnd(range), value);
}
template <typename R, typename Pred>
auto count_if(R &&range, Pred pred) {
  return std::count_if(stldetail::adlBegin(range), stldetail::adlEnd(range), pred);
}
/// True when `value` is an element of the range.
template <typename R, typename T>
bool is_contained(R &&range, const T &value) {
  auto e = stldetail::adlEnd(range);
  return std::find(stldetail::adlBegin(range), e, value) != e;
}
/// True when `value` is one of the listed values.
template <typename T, typename U>
bool is_contained(std::initializer_list<T> list, const U &value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}
/// True when every element equals the first (and for an empty range).
template <typename R>
bool all_equal(R &&range) {
  auto b = stldetail::adlBegin(range), e = stldetail::adlEnd(range);
  return b == e || std::all_of(std::next(b), e, [&](const auto &x) { return x == *b; });
}
template <typename R, typename Out>
Out copy(R &&range, Out out) {
  return std::copy(stldetail::adlBegin(range), stldetail::adlEnd(range), out);
}
template <typename R, typename Out, typename Fn>
Out transform(R &&range, Out out, Fn fn) {
  return std::transform(stldetail::adlBegin(range), stldetail::adlEnd(range), out, fn);
}
template <typename R, typename T>
void fill(R &&range, const T &value) {
  std::fill(stldetail::adlBegin(range), stldetail::adlEnd(range), value);
}
template <typename R1, typename R2>
bool equal(R1 &&a, R2 &&b) {
  return std::equal(stldetail::adlBegin(a), stldetail::adlEnd(a), stldetail::adlBegin(b),
                    stldetail::adlEnd(b));
}
template <typename R>
bool is_sorted(R &&range) {
  return std::is_sorted(stldetail::adlBegin(range), stldetail::adlEnd(range));
}
template <typename R, typename Cmp>
bool is_sorted(R &&range, Cmp cmp) {
  return std::is_sorted(stldetail::adlBegin(range), stldetail::adlEnd(range), cmp);
}
template <typename R>
void sort(R &&range) {
  std::sort(stldetail::adlBegin(range), stldetail::adlEnd(range));
}
template <typename R, typename Cmp>
void sort(R &&range, Cmp cmp) {
  std::sort(stldetail::adlBegin(range), stldetail::adlEnd(range), cmp);
}
template <typename R, typename Cmp>
void stable_sort(R &&range, Cmp cmp) {
  std::stable_sort(stldetail::adlBegin(range), stldetail::adlEnd(range), cmp);
}
template <typename R>
auto max_element(R &&range) {
  return std::max_element(stldetail::adlBegin(range), stldetail::adlEnd(range));
}
template <typename R>
auto min_element(R &&range) {
  return std::min_element(stldetail::adlBegin(range), stldetail::adlEnd(range));
}
template <typename R, typename T>
auto lower_bound(R &&range, const T &value) {
  return std::lower_bound(stldetail::adlBegin(range), stldetail::adlEnd(range), value);
}
template <typename R, typename T, typename Cmp>
auto lower_bound(R &&range, const T &value, Cmp cmp) {
  return std::lower_bound(stldetail::adlBegin(range), stldetail::adlEnd(range), value, cmp);
}
template <typename R, typename Pred>
auto partition_point(R &&range, Pred pred) {
  return std::partition_point(stldetail::adlBegin(range), stldetail::adlEnd(range), pred);
}
/// Removes the elements satisfying `pred` from a container with erase(first, last).
template <typename C, typename Pred>
void erase_if(C &container, Pred pred) {
  container.erase(std::remove_if(container.begin(), container.end(), pred), container.end());
}
/// Removes the elements equal to `value` from a container with erase(first, last).
template <typename C, typename T>
void erase_value(C &container, const T &value) {
  container.erase(std::remove(container.begin(), container.end(), value), container.end());
}
/// Appends the elements of a range to a container.
template <typename C, typename R>
void append_range(C &container, R &&range) {
  container.insert(container.end(), stldetail::adlBegin(range), stldetail::adlEnd(range));
}

/// Calls `each` on every element and `between` between neighbours.
template <typename It, typename Each, typename Between>
requires std::is_invocable_v<Between &>
void interleave(It first, It last, Each each, Between between) {
  if (first == last)
    return;
  each(*first);
  for (++first; first != last; ++first) {
    between();
    each(*first);
  }
}
/// Calls `each` on every element and `between` between neighbours.
template <typename R, typename Each, typename Between>
requires std::is_invocable_v<Between &>
void interleave(const R &range, Each each, Between between) {
  interleave(stldetail::adlBegin(range), stldetail::adlEnd(range), each, between);
}
/// Calls `each` on every element, writing `separator` to `os` between neighbours.
template <typename R, typename Stream, typename Each, typename Sep>
requires(!std::is_invocable_v<Sep &>) void interleave(const R &range, Stream &os, Each each,
                                                      const Sep &separator) {
  interleave(stldetail::adlBegin(range), stldetail::adlEnd(range), each, [&] { os << separator; });
}
/// Writes every element to `os` with `os << e`, with `separator` between neighbours.
template <typename R, typename Stream, typename Sep>
requires(!std::is_invocable_v<Sep &>) void interleave(const R &range, Stream &os,
                                                      const Sep &separator) {
  interleave(
      range, os, [&](const auto &e) { os << e; }, separator);
}
/// Writes every element to `os` with `os << e`, separated by ", ".
template <typename R, typename Stream>
void interleaveComma(const R &range, Stream &os) {
  interleave(range, os, ", ");
}
/// Calls `each` on every element, writing ", " to `os` between neighbours.
template <typename R, typename Stream, typename Each>
void interleaveComma(const R &range, Stream &os, Each each) {
  interleave(range, os, each, ", ");
}

/// The elements of a range joined by `separator`, each converted with StringRef.
template <typename R>
std::string join(R &&range, StringRef separator) {
  std::string result;
  bool first = true;
  for (auto &&e : range) {
    if (!first)
      result += separator;
    first = false;
    result += StringRef(e);
  }
  return result;
}

/// One step of enumerate: the position and the element.
template <typename Ref>
class EnumeratorResult {
public:
  EnumeratorResult(size_t index, Ref value) : index_(index), value_(std::forward<Ref>(value)) {}
  /// The position, counting from 0.
  size_t index() const { return index_; }
  /// The element.
  Ref value() const { return static_cast<Ref>(value_); }

  /// Structured bindings: `auto [i, v]`.
  template <size_t I>
  decltype(auto) get() const {
    if constexpr (I == 0)
      return index_;
    else
      return static_cast<Ref>(value_);
  }

private:
  size_t index_;
  std::conditional_t<std::is_reference_v<Ref>, Ref, std::remove_cv_t<Ref>> value_;
};

/// The range returned by enumerate.
template <typename R>
class Enumerator {
  using It = stldetail::IterOf<std::remove_reference_t<R>>;
  using Ref = decltype(*std::declval<It &>());

public:
  class iterator {
  public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = EnumeratorResult<Ref>;
    using difference_type = ptrdiff_t;
    using pointer = void;
    using reference = EnumeratorResult<Ref>;

    iterator() = default;
    iterator(size_t index, It it) : index_(index), it_(std::move(it)) {}
    EnumeratorResult<Ref> operator*() const { return EnumeratorResult<Ref>(index_, *it_); }
    iterator &operator++() {
      ++index_;
      ++it_;
      return *this;
    }
    iterator operator++(int) {
      iterator old = *this;
      ++*this;
      return old;
    }
    bool operator==(const iterator &o) const { return it_ == o.it_; }

  private:
    size_t index_ = 0;
    It it_{};
  };

  explicit Enumerator(R &&range) : range_(std::forward<R>(range)) {}
  iterator begin() { return iterator(0, stldetail::adlBegin(range_)); }
  iterator end() { return iterator(0, stldetail::adlEnd(range_)); }

private:
  stldetail::Stored<R> range_;
};

/// Pairs each element with its position: `for (auto [i, v] : enumerate(r))` or
/// `.index()` / `.value()`.
template <typename R>
Enumerator<R> enumerate(R &&range) {
  return Enumerator<R>(std::forward<R>(range));
}

/// The range returned by zip; stops at the end of the shortest range.
template <typename... Rs>
class Zipper {
  using Its = std::tuple<stldetail::IterOf<std::remove_reference_t<Rs>>...>;

public:
  class iterator {
  public:
    using iterator_category = std::forward_iterator_tag;
    using value_type =
        std::tuple<decltype(*std::declval<stldetail::IterOf<std::remove_reference_t<Rs>> &>())...>;
    using difference_type = ptrdiff_t;
    using pointer = void;
    using reference = value_type;

    iterator() = default;
    explicit iterator(Its its) : its_(std::move(its)) {}
    value_type operator*() const {
      return std::apply([](const auto &...it) { return value_type(*it...); }, its_);
    }
    iterator &operator++() {
      std::apply([](auto &...it) { (++it, ...); }, its_);
      return *this;
    }
    iterator operator++(int) {
      iterator old = *this;
      ++*this;
      return old;
    }
    /// Equal as soon as any component reaches its end, so uneven ranges stop early.
    bool operator==(const iterator &o) const {
      return anyEqual(o, std::index_sequence_for<Rs...>());
    }

  private:
    template <size_t... I>
    bool anyEqual(const iterator &o, std::index_sequence<I...>) const {
      return ((std::get<I>(its_) == std::get<I>(o.its_)) || ...);
    }
    Its its_;
  };

  explicit Zipper(Rs &&...ranges) : ranges_(std::forward<Rs>(ranges)...) {}
  iterator begin() {
    return iterator(std::apply([](auto &...r) { return Its(stldetail::adlBegin(r)...); }, ranges_));
  }
  iterator end() {
    return iterator(std::apply([](auto &...r) { return Its(stldetail::adlEnd(r)...); }, ranges_));
  }

private:
  std::tuple<stldetail::Stored<Rs>...> ranges_;
};

/// Walks ranges in step, yielding tuples of their elements; stops with the shortest.
template <typename R1, typename R2, typename... Rest>
Zipper<R1, R2, Rest...> zip(R1 &&r1, R2 &&r2, Rest &&...rest) {
  return Zipper<R1, R2, Rest...>(std::forward<R1>(r1), std::forward<R2>(r2),
                                 std::forward<Rest>(rest)...);
}
/// Like zip, for ranges of equal length (checked in debug builds).
template <typename R1, typename R2, typename... Rest>
Zipper<R1, R2, Rest...> zip_equal(R1 &&r1, R2 &&r2, Rest &&...rest) {
  assert(range_size(r1) == range_size(r2) && ((range_size(r1) == range_size(rest)) && ...) &&
         "zip_equal over ranges of different lengths");
  return Zipper<R1, R2, Rest...>(std::forward<R1>(r1), std::forward<R2>(r2),
                                 std::forward<Rest>(rest)...);
}

/// An iterator over consecutive integers.
template <typename T>
class SeqIterator {
public:
  using iterator_category = std::random_access_iterator_tag;
  using value_type = T;
  using difference_type = ptrdiff_t;
  using pointer = const T *;
  using reference = T;

  SeqIterator() = default;
  explicit SeqIterator(T v) : v_(v) {}
  T operator*() const { return v_; }
  SeqIterator &operator++() {
    ++v_;
    return *this;
  }
  SeqIterator operator++(int) {
    SeqIterator old = *this;
    ++v_;
    return old;
  }
  SeqIterator &operator--() {
    --v_;
    return *this;
  }
  SeqIterator &operator+=(difference_type n) {
    v_ = static_cast<T>(v_ + n);
    return *this;
  }
  SeqIterator operator+(difference_type n) const { return SeqIterator(static_cast<T>(v_ + n)); }
  difference_type operator-(const SeqIterator &o) const {
    return static_cast<difference_type>(v_) - static_cast<difference_type>(o.v_);
  }
  bool operator==(const SeqIterator &o) const { return v_ == o.v_; }

private:
  T v_{};
};

/// The integers in [begin, end); empty when end <= begin.
template <typename T, typename U>
auto seq(T begin, U end) {
  using C = std::common_type_t<T, U>;
  C b = static_cast<C>(begin), e = static_cast<C>(end);
  return iterator_range<SeqIterator<C>>(SeqIterator<C>(b), SeqIterator<C>(e < b ? b : e));
}

/// A range walked backwards.
template <typename R>
auto reverse(R &&range) {
  if constexpr (requires {
                  range.rbegin();
                  range.rend();
                })
    return make_range(range.rbegin(), range.rend());
  else
    return make_range(std::make_reverse_iterator(stldetail::adlEnd(range)),
                      std::make_reverse_iterator(stldetail::adlBegin(range)));
}

/// A range without its first `n` elements; there must be at least `n`.
template <typename R>
auto drop_begin(R &&range, size_t n = 1) {
  return make_range(std::next(stldetail::adlBegin(range), static_cast<ptrdiff_t>(n)),
                    stldetail::adlEnd(range));
}
/// A range without its last `n` elements; there must be at least `n`.
template <typename R>
auto drop_end(R &&range, size_t n = 1) {
  return make_range(stldetail::adlBegin(range),
                    std::prev(stldetail::adlEnd(range), static_cast<ptrdiff_t>(n)));
}

/// An iterator that steps past an element before handing it out, so the loop body may
/// erase the current element.
template <typename It>
class EarlyIncIterator {
public:
  using iterator_category = std::input_iterator_tag;
  using reference = decltype(*std::declval<It &>());
  using value_type = std::remove_cvref_t<reference>;
  using difference_type = ptrdiff_t;
  using pointer = void;

  EarlyIncIterator() = default;
  explicit EarlyIncIterator(It it) : it_(std::move(it)) {}
  reference operator*() {
    It current = it_;
    ++it_;
    return *current;
  }
  /// The step already happened in operator*.
  EarlyIncIterator &operator++() { return *this; }
  bool operator==(const EarlyIncIterator &o) const { return it_ == o.it_; }

private:
  It it_{};
};

/// A range that may have its current element erased during the walk.
template <typename R>
auto make_early_inc_range(R &&range) {
  using It = decltype(stldetail::adlBegin(range));
  return make_range(EarlyIncIterator<It>(stldetail::adlBegin(range)),
                    EarlyIncIterator<It>(stldetail::adlEnd(range)));
}

/// An iterator that applies a function to each element it hands out.
template <typename It, typename Fn>
class MappedIterator {
public:
  using iterator_category = std::forward_iterator_tag;
  using reference = decltype(std::declval<const Fn &>()(*std::declval<It &>()));
  using value_type = std::remove_cvref_t<reference>;
  using difference_type = ptrdiff_t;
  using pointer = void;

  MappedIterator() = default;
  MappedIterator(It it, Fn fn) : it_(std::move(it)), fn_(std::move(fn)) {}
  reference operator*() const { return (*fn_)(*it_); }
  MappedIterator &operator++() {
    ++it_;
    return *this;
  }
  MappedIterator operator++(int) {
    MappedIterator old = *this;
    ++it_;
    return old;
  }
  bool operator==(const MappedIterator &o) const { return it_ == o.it_; }

private:
  It it_{};
  std::optional<Fn> fn_;
};

/// A range whose elements are `fn(e)` for the elements `e` of `range`.
template <typename R, typename Fn>
auto map_range(R &&range, Fn fn) {
  using It = decltype(stldetail::adlBegin(range));
  return make_range(MappedIterator<It, Fn>(stldetail::adlBegin(range), fn),
                    MappedIterator<It, Fn>(stldetail::adlEnd(range), fn));
}

} // namespace brenvo

namespace std {
template <typename Ref>
struct tuple_size<brenvo::EnumeratorResult<Ref>> : std::integral_constant<size_t, 2> {};
template <typename Ref>
struct tuple_element<0, brenvo::EnumeratorResult<Ref>> {
  using type = size_t;
};
template <typename Ref>
struct tuple_element<1, brenvo::EnumeratorResult<Ref>> {
  using type = Ref;
};
} // namespace std

#endif // BRENVO_STLEXTRAS_H
