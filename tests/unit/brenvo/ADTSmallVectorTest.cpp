/*
 * Tests SmallVector, the ArrayRef views and SmallSet, with most of the weight on element lifetimes
 * and on the switch between inline and heap storage. Tracked counts its live objects and flags
 * moved-from ones, so a leak, a double destruction or a value read after a move turns into a
 * failed expectation. usesInlineStorage tells where the elements lie, and values strips them to
 * ints for comparison. Tracked::live is shared by the tests, so those that check it set it to zero
 * first and keep their vectors in an inner scope that ends before the final count.
 */
#include "brenvo/ArrayRef.h"
#include "brenvo/SmallSet.h"
#include "brenvo/SmallVector.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <random>
#include <string>
#include <vector>

using namespace brenvo;

namespace {

/// An element with a real constructor, destructor and moves, counting live objects so that
/// leaks, double destruction and lost values show up.
struct Tracked {
  // Goes up in each constructor and down in the destructor; assignment leaves it alone because it
  // creates no object.
  static int live;
  int value;
  // Set on the source of a move and cleared when the object is assigned a new value.
  bool movedFrom = false;

  Tracked() : value(0) { ++live; }
  // Implicit on purpose of use: the tests write lists such as {1, 2, 3} and insert ranges of int.
  Tracked(int v) : value(v) { ++live; }
  Tracked(const Tracked &o) : value(o.value) {
    EXPECT_FALSE(o.movedFrom) << "copied a moved-from element";
    ++live;
  }
  // The source keeps its old value, so the flag is the one sign that it has been moved from;
  // comparing values alone would miss a stale element.
  Tracked(Tracked &&o) noexcept : value(o.value) {
    EXPECT_FALSE(o.movedFrom) << "moved a moved-from element";
    o.movedFrom = true;
    ++live;
  }
  Tracked &operator=(const Tracked &o) {
    EXPECT_FALSE(o.movedFrom);
    value = o.value;
    movedFrom = false;
    return *this;
  }
  // Assigning to a moved-from element makes it valid again, as happens when elements shift during
  // an insert or erase. A self-move ends with the flag set, since the source is marked last, so
  // the later checks would notice it.
  Tracked &operator=(Tracked &&o) noexcept {
    EXPECT_FALSE(o.movedFrom);
    value = o.value;
    movedFrom = false;
    o.movedFrom = true;
    return *this;
  }
  ~Tracked() { --live; }
  bool operator==(const Tracked &o) const { return value == o.value; }
};
int Tracked::live = 0;

template <typename V>
bool usesInlineStorage(const V &v) {
  const char *p = reinterpret_cast<const char *>(v.data());
  const char *self = reinterpret_cast<const char *>(&v);
  // Inline elements lie within the bytes of the vector object itself, from its address up to but
  // not including address plus size; a heap buffer lies outside them.
  return p >= self && p < self + sizeof(V);
}

template <typename V>
std::vector<int> values(const V &v) {
  std::vector<int> r;
  for (const auto &e : v)
    r.push_back(static_cast<int>(e.value));
  return r;
}

} // namespace

TEST(SmallVectorTest, DefaultInlineSizeKeepsObjectNear64Bytes) {
  EXPECT_LE(sizeof(SmallVector<int>), 64u);
  EXPECT_GE(SmallVector<int>().capacity(), 8u);
  EXPECT_LE(sizeof(SmallVector<char>), 64u);
  // The inline count follows from the element size: at least 40 chars fit, against at least 8
  // ints, while the whole object stays within 64 bytes.
  EXPECT_GE(SmallVector<char>().capacity(), 40u);
  struct Big {
    char bytes[200];
  };
  // A 200-byte element cannot fit the 64-byte goal, yet one inline element is still kept.
  EXPECT_EQ(SmallVector<Big>().capacity(), 1u);
}

TEST(SmallVectorTest, NoHeapUntilInlineCapacityIsExceeded) {
  Tracked::live = 0;
  {
    // The inner scope destroys v before the last check, which needs a count of zero.
    SmallVector<Tracked, 4> v;
    for (int i = 0; i < 4; ++i) {
      v.emplace_back(i);
      EXPECT_TRUE(usesInlineStorage(v)) << "after " << i + 1 << " elements";
    }
    // The fifth element exceeds the inline capacity of 4 and forces the first move to the heap.
    v.emplace_back(4);
    EXPECT_FALSE(usesInlineStorage(v));
    EXPECT_GE(v.capacity(), 5u);
    EXPECT_EQ(values(v), (std::vector<int>{0, 1, 2, 3, 4}));
    for (const Tracked &t : v)
      EXPECT_FALSE(t.movedFrom);
    // Five and not nine: the four inline originals must be destroyed once their values have moved
    // to the heap.
    EXPECT_EQ(Tracked::live, 5);
  }
  EXPECT_EQ(Tracked::live, 0);
}

TEST(SmallVectorTest, ZeroInlineCapacityAndOverAlignedElements) {
  SmallVector<std::string, 0> none;
  // Zero inline elements is a valid choice; the first push_back then has to allocate.
  EXPECT_EQ(none.capacity(), 0u);
  none.push_back("x");
  none.push_back("y");
  EXPECT_EQ(none, (SmallVector<std::string, 0>{"x", "y"}));

  struct alignas(32) Wide {
    int v;
  };
  SmallVector<Wide, 2> wide;
  for (int i = 0; i < 5; ++i) {
    wide.push_back({i});
    // Checked at each size because the inline buffer and the later heap buffers must both respect
    // the 32-byte alignment.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(wide.data()) % 32, 0u) << "size " << wide.size();
    // The first two elements are inline; the third, at i = 2, moves the storage to the heap.
    EXPECT_EQ(usesInlineStorage(wide), i < 2);
  }
  EXPECT_EQ(wide[4].v, 4);
}

TEST(SmallVectorTest, PushBackOfOwnElementSurvivesGrowth) {
  SmallVector<std::string, 2> v{"first-long-enough-to-live-on-the-heap", "second"};
  // The test depends on a full vector: only then does the next push_back have to grow while its
  // argument lies in the old buffer.
  ASSERT_EQ(v.size(), v.capacity());
  v.push_back(v[0]);
  v.emplace_back(v[1]);
  // With f and s for the two strings, the vector goes from {f, s} to {f, s, f} and {f, s, f, s}.
  // Inserting the last element at index 1 gives {f, s, s, f, s}, although the shift moves the very
  // element being copied.
  v.insert(v.begin() + 1, v.back());
  const std::string f = "first-long-enough-to-live-on-the-heap", s = "second";
  EXPECT_EQ(v, (SmallVector<std::string, 2>{f, s, s, f, s}));

  SmallVector<int, 3> w{1, 2, 3};
  // The source range is the vector itself, so it must stay readable while the storage grows. The
  // next line adds two copies of w[0], which is 1.
  w.append(w.begin(), w.end());
  w.append(2, w[0]);
  EXPECT_EQ(w, (SmallVector<int, 3>{1, 2, 3, 1, 2, 3, 1, 1}));
}

TEST(SmallVectorTest, MovesStealHeapBuffersAndMoveInlineElements) {
  Tracked::live = 0;
  {
    // Three elements exceed the inline capacity of 2, so these are on the heap and their buffer
    // can be handed over.
    SmallVector<Tracked, 2> heap{1, 2, 3};
    const Tracked *buffer = heap.data();
    SmallVector<Tracked, 8> stolen(std::move(heap));
    // The same address proves that the buffer was taken over, even though three elements would
    // have fit into the eight inline places.
    EXPECT_EQ(stolen.data(), buffer);
    EXPECT_TRUE(heap.empty());
    heap.emplace_back(7); // a moved-from vector is still usable
    EXPECT_EQ(values(heap), std::vector<int>{7});

    SmallVector<Tracked, 4> small{4, 5};
    // Inline elements cannot be handed over by pointer, so they are moved one at a time into the
    // new object's own storage.
    SmallVector<Tracked, 4> moved(std::move(small));
    EXPECT_TRUE(usesInlineStorage(moved));
    EXPECT_EQ(values(moved), (std::vector<int>{4, 5}));
    EXPECT_TRUE(small.empty());

    // Assignment into a longer vector drops the surplus.
    SmallVector<Tracked, 4> target{9, 9, 9, 9, 9, 9};
    target = std::move(moved);
    EXPECT_EQ(values(target), (std::vector<int>{4, 5}));
    // Three in stolen, one in heap and two in target. The vectors small and moved were emptied and
    // must hold no live objects.
    EXPECT_EQ(Tracked::live, 3 + 1 + 2);
  }
  EXPECT_EQ(Tracked::live, 0);
}

TEST(SmallVectorTest, InsertAndEraseInTheMiddle) {
  SmallVector<Tracked, 4> v{0, 1, 2, 3};
  // Gives {0, 1, 10, 2, 3}; the returned iterator points at the new element.
  auto it = v.insert(v.begin() + 2, Tracked(10));
  EXPECT_EQ(it - v.begin(), 2);
  // Inserting three copies at index 1 gives {0, 20, 20, 20, 1, 10, 2, 3}, and the iterator points
  // at the first copy.
  it = v.insert(v.begin() + 1, 3, Tracked(20));
  EXPECT_EQ(it - v.begin(), 1);
  std::array<int, 2> more{30, 31};
  // Goes in front of the final 3, at index 7. The source holds ints, which are converted to
  // Tracked on the way.
  it = v.insert(v.end() - 1, more.begin(), more.end());
  EXPECT_EQ(it - v.begin(), 7);
  EXPECT_EQ(values(v), (std::vector<int>{0, 20, 20, 20, 1, 10, 2, 30, 31, 3}));

  // Removes the three 20s. An erase returns the position after the removed part, here the element
  // 1.
  it = v.erase(v.begin() + 1, v.begin() + 4);
  EXPECT_EQ(it->value, 1);
  it = v.erase(v.begin());
  EXPECT_EQ(it->value, 1);
  // Nothing follows the last element, so the iterator equals the new end.
  it = v.erase(v.end() - 1);
  EXPECT_EQ(it, v.end());
  EXPECT_EQ(values(v), (std::vector<int>{1, 10, 2, 30, 31}));
  for (const Tracked &t : v)
    EXPECT_FALSE(t.movedFrom);
}

// Random operations against std::vector as the model, with non-trivial elements, so every
// growth, shift and reuse path meets every other.
TEST(SmallVectorTest, RandomOperationsMatchStdVector) {
  Tracked::live = 0;
  // The fixed seed repeats the same sequence on each run, so a step number in a failure message
  // can be reproduced.
  std::mt19937 rng(12345);
  // Gives a number from 0 to n with both ends included. pick(size) may thus name the end position,
  // which suits an insert, while choosing an existing element takes pick(size - 1).
  auto pick = [&](size_t n) { return static_cast<size_t>(rng() % (n + 1)); };
  {
    SmallVector<Tracked, 3> v;
    // A different inline capacity from v, so copies, moves and swaps between the two also meet
    // cases where one side is inline and the other is not.
    SmallVector<Tracked, 5> other;
    std::vector<int> model, otherModel;
    for (int step = 0; step < 4000; ++step) {
      int x = static_cast<int>(rng() % 1000);
      unsigned op = rng() % 14;
      switch (op) {
      case 0:
        v.push_back(Tracked(x));
        model.push_back(x);
        break;
      case 1: {
        size_t p = pick(model.size());
        v.insert(v.begin() + p, Tracked(x));
        model.insert(model.begin() + p, x);
        break;
      }
      case 2: {
        size_t p = pick(model.size()), n = pick(5);
        v.insert(v.begin() + p, n, Tracked(x));
        model.insert(model.begin() + p, n, x);
        break;
      }
      case 3: {
        // An empty vector has no element to erase, and size() - 1 would wrap around. The break
        // leaves the switch, so the checks after it still run.
        if (model.empty())
          break;
        size_t p = pick(model.size() - 1);
        v.erase(v.begin() + p);
        model.erase(model.begin() + p);
        break;
      }
      case 4: {
        size_t a = pick(model.size()), b = pick(model.size());
        // Puts the two positions in order to form a valid range; equal positions erase nothing.
        if (a > b)
          std::swap(a, b);
        v.erase(v.begin() + a, v.begin() + b);
        model.erase(model.begin() + a, model.begin() + b);
        break;
      }
      case 5: {
        size_t n = pick(12);
        // May shrink or grow; x fills only the places that are added.
        v.resize(n, Tracked(x));
        model.resize(n, x);
        break;
      }
      case 6:
        if (!model.empty()) {
          EXPECT_EQ(v.pop_back_val().value, model.back());
          model.pop_back();
        }
        break;
      case 7: {
        // The source elements count as live too, but they are destroyed at the end of this case,
        // before the count is compared.
        std::vector<Tracked> src(pick(6), Tracked(x));
        size_t p = pick(model.size());
        v.insert(v.begin() + p, src.begin(), src.end());
        model.insert(model.begin() + p, src.size(), x);
        break;
      }
      case 8:
        other = v;
        otherModel = model;
        break;
      case 9:
        v = std::move(other);
        // The model is copied rather than moved, so both sides are then cleared to start again
        // from the same known empty state.
        model = otherModel;
        other.clear();
        otherModel.clear();
        break;
      case 10:
        v.swap(other);
        std::swap(model, otherModel);
        break;
      case 11:
        // Clears in about one of eight such steps, so that the vector has time to grow between
        // clears.
        if (rng() % 8 == 0) {
          v.clear();
          model.clear();
        }
        break;
      case 12: {
        // Inserting a copy of an element of the vector itself.
        if (model.empty())
          break;
        // The source must be an existing element, while the target position may be the end.
        size_t from = pick(model.size() - 1), p = pick(model.size());
        v.insert(v.begin() + p, v[from]);
        model.insert(model.begin() + p, model[from]);
        break;
      }
      case 13: {
        // Keeping a sub-range of the vector itself, a prefix included.
        size_t a = rng() % 2 ? 0 : pick(model.size()), b = pick(model.size());
        if (a > b)
          std::swap(a, b);
        // The source overlaps the destination, and with a = 0 it starts at the same place. The
        // model builds a separate vector and so avoids the overlap.
        v.assign(v.begin() + a, v.begin() + b);
        model = std::vector<int>(model.begin() + a, model.begin() + b);
        break;
      }
      }
      for (const Tracked &t : v)
        ASSERT_FALSE(t.movedFrom) << "a moved-from element left in the vector at step " << step
                                  << " (" << op << ")";
      ASSERT_EQ(values(v), model) << "after step " << step;
      ASSERT_EQ(values(other), otherModel) << "after step " << step;
      // Each live object must belong to one of the two vectors. Checking after each step shows a
      // leak or a double destruction at the operation that caused it.
      ASSERT_EQ(Tracked::live, static_cast<int>(model.size() + otherModel.size()));
    }
  }
  EXPECT_EQ(Tracked::live, 0);
}

TEST(SmallVectorTest, ConstructionAssignmentAndComparison) {
  std::vector<int> src{5, 6, 7};
  SmallVector<int, 2> fromVector(src);
  SmallVector<int> fromRange(src.begin(), src.end());
  // Parentheses mean a count and a value, three nines; braces would list the elements 3 and 9.
  SmallVector<int> counted(3, 9);
  SmallVector<int> sized(2);
  EXPECT_EQ(fromVector, (SmallVector<int, 2>{5, 6, 7}));
  EXPECT_EQ(ArrayRef<int>(fromRange), ArrayRef<int>(src));
  EXPECT_EQ(counted, (SmallVector<int>{9, 9, 9}));
  EXPECT_EQ(sized, (SmallVector<int>{0, 0}));

  SmallVector<int> a{1, 2}, b{1, 3}, c{1, 2, 0};
  EXPECT_LT(a, b);
  // The order is lexicographic, and a vector that is a prefix of another comes first.
  EXPECT_LT(a, c);
  EXPECT_FALSE(b < a);

  // Assigning a sub-range of the vector to itself.
  SmallVector<int> self{1, 2, 3, 4, 5};
  // Source and destination overlap; copying from front to back keeps each value until it has been
  // read.
  self.assign(self.begin() + 2, self.end());
  EXPECT_EQ(self, (SmallVector<int>{3, 4, 5}));

  auto copy = to_vector(ArrayRef<int>(src));
  static_assert(std::is_same_v<decltype(copy), SmallVector<int>>);
  EXPECT_EQ(copy, (SmallVector<int>{5, 6, 7}));
  auto copy2 = to_vector<2>(src);
  // The template argument sets the inline capacity; without it the result has the default one.
  static_assert(std::is_same_v<decltype(copy2), SmallVector<int, 2>>);
}

TEST(SmallVectorTest, MoveOnlyElements) {
  // A unique_ptr cannot be copied, so this test compiles only if growing, inserting and erasing
  // get by with moves.
  SmallVector<std::unique_ptr<int>, 1> v;
  for (int i = 0; i < 5; ++i)
    v.push_back(std::make_unique<int>(i));
  v.erase(v.begin() + 1);
  v.insert(v.begin(), std::make_unique<int>(42));
  SmallVector<std::unique_ptr<int>, 1> w(std::move(v));
  // From 0 to 4, the erase drops 1 and the insert puts 42 in front, which again makes five.
  ASSERT_EQ(w.size(), 5u);
  std::vector<int> seen;
  for (auto &p : w)
    seen.push_back(*p);
  EXPECT_EQ(seen, (std::vector<int>{42, 0, 2, 3, 4}));
}

TEST(ArrayRefTest, SlicingAtTheBounds) {
  const int data[] = {0, 1, 2, 3, 4};
  ArrayRef<int> a(data);
  ASSERT_EQ(a.size(), 5u);
  // A start equal to the size is still valid as long as the slice is empty.
  EXPECT_TRUE(a.slice(5, 0).empty());
  EXPECT_EQ(a.slice(0, 5), a);
  EXPECT_EQ(a.slice(1, 3), (ArrayRef<int>{1, 2, 3}));
  // With one argument the slice runs from that index to the end.
  EXPECT_EQ(a.slice(4), (ArrayRef<int>{4}));
  EXPECT_TRUE(a.slice(5).empty());
  EXPECT_TRUE(a.drop_front(5).empty());
  EXPECT_EQ(a.drop_back(2), (ArrayRef<int>{0, 1, 2}));
  EXPECT_EQ(a.take_front(2), (ArrayRef<int>{0, 1}));
  EXPECT_EQ(a.take_back(2), (ArrayRef<int>{3, 4}));
  // Taking more than there is yields everything.
  EXPECT_EQ(a.take_front(9), a);
  EXPECT_EQ(a.take_back(9), a);
  EXPECT_EQ(a.take_while([](int x) { return x < 3; }), (ArrayRef<int>{0, 1, 2}));
  EXPECT_EQ(a.drop_while([](int x) { return x < 3; }), (ArrayRef<int>{3, 4}));
  // The address shows that a slice is a view into the same array and not a copy.
  EXPECT_EQ(a.slice(2, 2).data(), data + 2);
  EXPECT_EQ(a.front(), 0);
  EXPECT_EQ(a.back(), 4);
}

TEST(ArrayRefTest, ViewsEveryContainerWithoutCopying) {
  std::vector<int> vec{1, 2, 3};
  std::array<int, 3> arr{1, 2, 3};
  SmallVector<int, 2> sv{1, 2, 3};
  int single = 7;
  EXPECT_EQ(ArrayRef<int>(vec).data(), vec.data());
  EXPECT_EQ(ArrayRef<int>(arr).data(), arr.data());
  EXPECT_EQ(ArrayRef<int>(sv).data(), sv.data());
  // A single object is viewed as an array of length one, at its own address.
  EXPECT_EQ(ArrayRef<int>(single).data(), &single);
  // Equality compares the elements, so views of different containers can be equal.
  EXPECT_EQ(ArrayRef<int>(vec), ArrayRef<int>(arr));
  EXPECT_TRUE(ArrayRef<int>(std::nullopt).empty());
  EXPECT_NE(ArrayRef<int>(vec), ArrayRef<int>(vec).drop_back());
  auto sum = [](ArrayRef<int> xs) {
    int s = 0;
    for (int x : xs)
      s += x;
    return s;
  };
  // The array behind the braces lives until the call has finished, which is long enough for a view
  // passed as a parameter.
  EXPECT_EQ(sum({4, 5, 6}), 15);
  EXPECT_EQ(sum({}), 0);

  int *p = vec.data();
  std::vector<int *> ptrs{p, p + 1};
  // The view may add const to what the pointers point at without converting the pointers into a
  // new array.
  ArrayRef<const int *> constPtrs(ptrs);
  EXPECT_EQ(constPtrs[1], p + 1);
}

TEST(ArrayRefTest, MutableArrayRefWritesThrough) {
  SmallVector<int> v{1, 2, 3, 4};
  MutableArrayRef<int> m(v);
  m[0] = 10;
  // The slice covers 3 and 4 and turns them into 300 and 400 in v itself; the next statement
  // raises the last one to 401.
  for (int &x : m.slice(2, 2))
    x *= 100;
  m.take_back().front() += 1;
  EXPECT_EQ(v, (SmallVector<int>{10, 2, 300, 401}));
}

TEST(SmallSetTest, GrowsPastInlineSizeWithoutDuplicates) {
  SmallSet<int, 3> s;
  // The 9 is the fourth distinct value and exceeds the inline size of 3. The repeated 9 and 5
  // after it check that duplicates are still found once the set has grown.
  std::vector<int> inserts{5, 1, 5, 3, 1, 9, 7, 9, 5};
  std::vector<bool> fresh;
  for (int x : inserts)
    fresh.push_back(s.insert(x).second);
  EXPECT_EQ(fresh, (std::vector<bool>{true, true, false, true, false, true, true, false, false}));
  EXPECT_EQ(s.size(), 5u);
  std::vector<int> seen(s.begin(), s.end());
  // Sorted first, so the test does not depend on the set's iteration order.
  std::sort(seen.begin(), seen.end());
  EXPECT_EQ(seen, (std::vector<int>{1, 3, 5, 7, 9}));
  EXPECT_TRUE(s.erase(5));
  EXPECT_FALSE(s.erase(5));
  EXPECT_EQ(s.count(5), 0u);
  EXPECT_TRUE(s.contains(9));
  s.clear();
  EXPECT_TRUE(s.empty());
  EXPECT_TRUE(s.insert(4).second);
  // Inserting a value that is present returns the position of the existing one.
  EXPECT_EQ(*s.insert(4).first, 4);
}

namespace handles {
/// A handle with equality and a hash but no order, like the IR's own handles.
struct Handle {
  int id;
  bool operator==(const Handle &o) const { return id == o.id; }
};
// Declared in the namespace of Handle so that argument-dependent lookup can find it.
hash_code hash_value(Handle h) {
  return brenvo::hash_value(h.id);
}
} // namespace handles

TEST(SmallSetTest, TypesWithoutOrderUseTheirHash) {
  // Makes sure that the test really takes the path for unordered types; an ordering added to
  // Handle would stop it from compiling.
  static_assert(!smallsetdetail::Ordered<handles::Handle>);
  SmallSet<handles::Handle, 2> s;
  // Six distinct handles exceed the inline size of 2, so the lookups below run on a set that has
  // grown.
  for (int i = 0; i < 6; ++i)
    EXPECT_TRUE(s.insert({i * 10}).second);
  EXPECT_FALSE(s.insert({30}).second);
  EXPECT_EQ(s.size(), 6u);
  EXPECT_TRUE(s.contains({50}));
  EXPECT_TRUE(s.erase({50}));
  EXPECT_FALSE(s.contains({50}));
  int sum = 0;
  for (const handles::Handle &h : s)
    sum += h.id;
  // The sum is 100: 50 has been erased, and the rejected second 30 is not counted twice.
  EXPECT_EQ(sum, 0 + 10 + 20 + 30 + 40);
}
