/*
 * Tests the range helpers: adaptors that number, pair, reverse, trim or transform a range, the
 * writers that put separators between elements, and the predicates and erasure over whole
 * containers. Most checks turn a lazy range into a vector with to_vector, or collect it in a loop,
 * and compare that with a literal. Vectors, lists and temporaries take turns as input, so that the
 * helpers are not tied to one kind of iterator or to a named container.
 */
#include "brenvo/STLExtras.h"
#include "brenvo/raw_ostream.h"

#include <gtest/gtest.h>

#include <list>
#include <string>
#include <vector>

using namespace brenvo;

TEST(STLExtrasTest, EnumerateGivesPositionsAndWritableElements) {
  SmallVector<int> v{10, 20, 30};
  // Although the pair is taken by value, x still refers to the element, so the loop changes v:
  // 10+0, 20+1, 30+2.
  for (auto [i, x] : enumerate(v))
    x += static_cast<int>(i);
  EXPECT_EQ(v, (SmallVector<int>{10, 21, 32}));
  std::vector<size_t> indices;
  std::vector<int> values;
  for (auto e : enumerate(ArrayRef<int>(v))) {
    indices.push_back(e.index());
    values.push_back(e.value());
  }
  EXPECT_EQ(indices, (std::vector<size_t>{0, 1, 2}));
  EXPECT_EQ(values, (std::vector<int>{10, 21, 32}));
  // A temporary range lives as long as the loop.
  int sum = 0;
  for (auto [i, x] : enumerate(std::vector<int>{1, 2, 3}))
    sum += static_cast<int>(i) * x;
  // Adds position times value, 0 + 2 + 6 = 8, which also shows that positions start at 0.
  EXPECT_EQ(sum, 0 * 1 + 1 * 2 + 2 * 3);
}

TEST(STLExtrasTest, ZipStopsAtTheShortestRange) {
  std::vector<int> a{1, 2, 3, 4};
  SmallVector<char> b{'a', 'b', 'c'};
  std::string got;
  // The 4 in a has no partner in b and is left out.
  for (auto [x, c] : zip(a, b))
    got += std::to_string(x) + c;
  EXPECT_EQ(got, "1a2b3c");
  std::list<int> c{100, 200};
  int total = 0;
  // The list is now the shortest, so two rounds run: 1+0+100 and 2+1+200, 304 together.
  for (auto [x, y, z] : zip(a, b, c))
    total += x + (y - 'a') + z;
  EXPECT_EQ(total, (1 + 0 + 100) + (2 + 1 + 200));
  // Elements come by reference.
  std::vector<int> dst(3, 0);
  for (auto [from, to] : zip(a, dst))
    to = from * 2;
  EXPECT_EQ(dst, (std::vector<int>{2, 4, 6}));
  EXPECT_TRUE(zip(std::vector<int>{}, a).begin() == zip(std::vector<int>{}, a).end());
}

TEST(STLExtrasTest, SeqReverseAndDropBegin) {
  // The upper bound is excluded, so seq(2, 6) ends at 5 and equal bounds give nothing.
  EXPECT_EQ(to_vector(seq(2, 6)), (SmallVector<int>{2, 3, 4, 5}));
  EXPECT_TRUE(to_vector(seq(5, 5)).empty());
  // A start above the end gives an empty range; it must not count on past the end.
  EXPECT_TRUE(to_vector(seq(5, 2)).empty());
  EXPECT_EQ(to_vector(seq<int64_t>(-2, 1)), (SmallVector<int64_t>{-2, -1, 0}));
  SmallVector<int> v{1, 2, 3};
  EXPECT_EQ(to_vector(reverse(v)), (SmallVector<int>{3, 2, 1}));
  // A list has no random access, so reverse has to manage with stepping backwards.
  std::list<int> l{1, 2, 3};
  EXPECT_EQ(to_vector(reverse(l)), (SmallVector<int>{3, 2, 1}));
  EXPECT_EQ(to_vector(drop_begin(v)), (SmallVector<int>{2, 3}));
  // Dropping exactly as many elements as there are is allowed and leaves an empty range.
  EXPECT_EQ(to_vector(drop_begin(v, 3)), SmallVector<int>());
  EXPECT_EQ(to_vector(drop_end(v)), (SmallVector<int>{1, 2}));
  EXPECT_EQ(to_vector(map_range(v, [](int x) { return x * x; })), (SmallVector<int>{1, 4, 9}));
}

TEST(STLExtrasTest, EarlyIncRangeAllowsErasingTheCurrentElement) {
  std::list<int> l{1, 2, 3, 4, 5, 6};
  // The iterator moves on before the body runs. A plain loop would step from a node that remove
  // has just freed.
  for (int &x : make_early_inc_range(l))
    if (x % 2 == 0)
      l.remove(x); // invalidates only the current node
  EXPECT_EQ(l, (std::list<int>{1, 3, 5}));
}

TEST(STLExtrasTest, InterleaveWritesSeparatorsOnlyBetween) {
  std::string out;
  raw_string_ostream os(out);
  interleaveComma(SmallVector<int>{1, 2, 3}, os);
  // The bars mark where each call's output ends, so the empty range shows up as two bars in a row.
  os << "|";
  interleaveComma(SmallVector<int>{}, os);
  os << "|";
  interleaveComma(SmallVector<int>{7}, os);
  os << "|";
  interleave(std::vector<std::string>{"a", "b"}, os, " x ");
  os << "|";
  // With two callbacks the helper writes nothing itself; both the elements and the separators come
  // from the lambdas.
  interleave(
      std::vector<int>{1, 2}, [&](int x) { os << x * 10; }, [&] { os << ";"; });
  os << "|";
  interleaveComma(std::vector<int>{1, 2}, os, [&](int x) { os << "<" << x << ">"; });
  EXPECT_EQ(out, "1, 2, 3||7|a x b|10;20|<1>, <2>");
  EXPECT_EQ(join(std::vector<std::string>{"x", "y", "z"}, "::"), "x::y::z");
  EXPECT_EQ(join(std::vector<std::string>{}, ","), "");
}

TEST(STLExtrasTest, RangePredicates) {
  SmallVector<int> v{3, 1, 4, 1, 5};
  EXPECT_TRUE(all_of(v, [](int x) { return x > 0; }));
  EXPECT_TRUE(any_of(v, [](int x) { return x == 4; }));
  EXPECT_TRUE(none_of(v, [](int x) { return x > 5; }));
  EXPECT_TRUE(is_contained(v, 5));
  EXPECT_FALSE(is_contained(v, 2));
  EXPECT_TRUE(is_contained({1, 2, 3}, 2));
  EXPECT_EQ(count_if(v, [](int x) { return x == 1; }), 2);
  // The first element above 3 is the 4 at index 2.
  EXPECT_EQ(find_if(v, [](int x) { return x > 3; }) - v.begin(), 2);
  EXPECT_TRUE(all_equal(SmallVector<int>{2, 2, 2}));
  // With no elements there is no pair that differs, so the answer is true.
  EXPECT_TRUE(all_equal(SmallVector<int>{}));
  EXPECT_FALSE(all_equal(SmallVector<int>{2, 2, 3}));
  EXPECT_TRUE(hasSingleElement(SmallVector<int>{9}));
  EXPECT_FALSE(hasSingleElement(SmallVector<int>{}));
  EXPECT_EQ(range_size(std::list<int>{1, 2, 3}), 3u);
  // Changes v, so it must follow the checks above that count on the two ones. The remaining
  // elements keep their order.
  erase_if(v, [](int x) { return x == 1; });
  EXPECT_EQ(v, (SmallVector<int>{3, 4, 5}));
  auto c = to_vector_of<int64_t>(v);
  static_assert(std::is_same_v<decltype(c)::value_type, int64_t>);
  EXPECT_EQ(c, (SmallVector<int64_t>{3, 4, 5}));
}
