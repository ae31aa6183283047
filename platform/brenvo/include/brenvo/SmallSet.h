#ifndef BRENVO_SMALLSET_H
#define BRENVO_SMALLSET_H

#include "brenvo/Hashing.h"
#include "brenvo/SmallVector.h"

#include <algorithm>
#include <cstddef>
#include <functional>
#include <iterator>
#include <set>
#include <unordered_set>
#include <utility>

namespace brenvo {

namespace smallsetdetail {
template <typename T>
concept Ordered = requires(const T &a, const T &b) {
  { a < b } -> std::convertible_to<bool>;
};

/// Hashes through `hash_value`, found where the type lives.
template <typename T>
struct Hasher {
  size_t operator()(const T &x) const { return static_cast<size_t>(hash_value(x)); }
};

/// Ordered types go into a std::set once large; others into a hashed set.
template <typename T>
using LargeSet = std::conditional_t<Ordered<T>, std::set<T>, std::unordered_set<T, Hasher<T>>>;
} // namespace smallsetdetail

/// A set that searches a small inline array while it holds at most N elements and moves
/// to a tree (or hashed) set beyond that.
template <typename T, unsigned N = 4>
class SmallSet {
  using Large = smallsetdetail::LargeSet<T>;

public:
  using value_type = T;
  using size_type = size_t;

  /// Walks the elements of either representation.
  class const_iterator {
  public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = T;
    using difference_type = ptrdiff_t;
    using pointer = const T *;
    using reference = const T &;

    const_iterator() = default;
    const T &operator*() const { return small_ ? *vecIt_ : *setIt_; }
    const T *operator->() const { return &**this; }
    const_iterator &operator++() {
      if (small_)
        ++vecIt_;
      else
        ++setIt_;
      return *this;
    }
    const_iterator operator++(int) {
      const_iterator old = *this;
      ++*this;
      return old;
    }
    bool operator==(const const_iterator &o) const {
      return small_ == o.small_ && (small_ ? vecIt_ == o.vecIt_ : setIt_ == o.setIt_);
    }

  private:
    friend class SmallSet;
    explicit const_iterator(const T *it) : small_(true), vecIt_(it) {}
    explicit const_iterator(typename Large::const_iterator it) : small_(false), setIt_(it) {}

    bool small_ = true;
    const T *vecIt_ = nullptr;
    typename Large::const_iterator setIt_{};
  };
  using iterator = const_iterator;

  /// An empty set.
  SmallSet() = default;
  /// A set of the elements of a list.
  SmallSet(std::initializer_list<T> list) {
    for (const T &x : list)
      insert(x);
  }

  /// True when the set holds nothing.
  bool empty() const { return vec_.empty() && set_.empty(); }
  /// The number of elements.
  size_t size() const { return isSmall() ? vec_.size() : set_.size(); }

  /// Adds `x`; `.second` says whether it was new.
  std::pair<const_iterator, bool> insert(const T &x) {
    if (!isSmall()) {
      auto [it, inserted] = set_.insert(x);
      return {const_iterator(typename Large::const_iterator(it)), inserted};
    }
    if (const T *it = findSmall(x); it != vec_.end())
      return {const_iterator(it), false};
    if (vec_.size() < N) {
      vec_.push_back(x);
      return {const_iterator(vec_.end() - 1), true};
    }
    // Full: move everything into the large set.
    for (T &e : vec_)
      set_.insert(std::move(e));
    vec_.clear();
    auto [it, inserted] = set_.insert(x);
    return {const_iterator(typename Large::const_iterator(it)), inserted};
  }
  /// Adds every element of [first, last).
  template <typename It>
  void insert(It first, It last) {
    for (; first != last; ++first)
      insert(*first);
  }

  /// 1 when `x` is present, else 0.
  size_t count(const T &x) const { return contains(x) ? 1 : 0; }
  /// True when `x` is present.
  bool contains(const T &x) const {
    return isSmall() ? findSmall(x) != vec_.end() : set_.find(x) != set_.end();
  }
  /// Removes `x`; says whether it was present.
  bool erase(const T &x) {
    if (!isSmall())
      return set_.erase(x) != 0;
    const T *it = findSmall(x);
    if (it == vec_.end())
      return false;
    vec_.erase(it);
    return true;
  }
  /// Removes every element.
  void clear() {
    vec_.clear();
    set_.clear();
  }

  const_iterator begin() const {
    return isSmall() ? const_iterator(vec_.begin()) : const_iterator(set_.begin());
  }
  const_iterator end() const {
    return isSmall() ? const_iterator(vec_.end()) : const_iterator(set_.end());
  }

private:
  bool isSmall() const { return set_.empty(); }
  const T *findSmall(const T &x) const { return std::find(vec_.begin(), vec_.end(), x); }

  SmallVector<T, N> vec_;
  Large set_;
};

} // namespace brenvo

#endif // BRENVO_SMALLSET_H
