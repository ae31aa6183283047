#include "brenvo/OpenHashMap.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

using namespace brenvo;

namespace {

// Every key lands in the same slot, so each operation walks a probe chain.
struct CollidingInfo {
  static int *emptyKey() { return OpenHashMapInfo<int *>::emptyKey(); }
  static int *erasedKey() { return OpenHashMapInfo<int *>::erasedKey(); }
  static size_t hash(const int *) { return 7; }
  static bool isEqual(const int *a, const int *b) { return a == b; }
};

TEST(OpenHashMapTest, EmptyMapFindsNothing) {
  OpenHashMap<int *, unsigned> map;
  int x = 0;
  EXPECT_TRUE(map.empty());
  EXPECT_EQ(map.find(&x), nullptr);
  EXPECT_EQ(map.find(nullptr), nullptr);
  EXPECT_FALSE(map.erase(&x));
  map.clear();
  EXPECT_EQ(map.size(), 0u);
}

TEST(OpenHashMapTest, InsertKeepsTheFirstValueAndIndexDefaults) {
  OpenHashMap<int *, unsigned> map;
  int a = 0, b = 0;
  auto [value, added] = map.insert(&a, 5);
  EXPECT_TRUE(added);
  EXPECT_EQ(*value, 5u);
  auto [again, addedAgain] = map.insert(&a, 9);
  EXPECT_FALSE(addedAgain);
  EXPECT_EQ(*again, 5u);
  EXPECT_EQ(map[&b], 0u);
  map[&b] = 3;
  EXPECT_EQ(*map.find(&b), 3u);
  EXPECT_EQ(map.size(), 2u);
  // Null is an ordinary key.
  map[nullptr] = 11;
  EXPECT_EQ(*map.find(nullptr), 11u);
  EXPECT_EQ(map.size(), 3u);
}

TEST(OpenHashMapTest, GrowthKeepsEveryEntry) {
  // Neighbouring addresses, as the clients' keys are.
  std::vector<uint64_t> objects(100000);
  OpenHashMap<uint64_t *, uint32_t> map;
  for (uint32_t i = 0; i < objects.size(); ++i)
    ASSERT_TRUE(map.insert(&objects[i], i).second);
  EXPECT_EQ(map.size(), objects.size());
  for (uint32_t i = 0; i < objects.size(); ++i) {
    uint32_t *value = map.find(&objects[i]);
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(*value, i);
  }
  EXPECT_EQ(map.find(objects.data() + objects.size()), nullptr);
}

TEST(OpenHashMapTest, CollisionChainsSurviveErase) {
  int keys[40];
  OpenHashMap<int *, int, CollidingInfo> map;
  for (int i = 0; i < 40; ++i)
    map[&keys[i]] = i;
  // Erase every other key: the ones behind them in the chain stay reachable.
  for (int i = 0; i < 40; i += 2)
    EXPECT_TRUE(map.erase(&keys[i]));
  EXPECT_FALSE(map.erase(&keys[0]));
  EXPECT_EQ(map.size(), 20u);
  for (int i = 0; i < 40; ++i) {
    int *value = map.find(&keys[i]);
    if (i % 2) {
      ASSERT_NE(value, nullptr) << i;
      EXPECT_EQ(*value, i);
    } else {
      EXPECT_EQ(value, nullptr) << i;
    }
  }
  // A key already present further down the chain is not added twice into an
  // erased slot in front of it.
  EXPECT_FALSE(map.insert(&keys[39], 0).second);
  EXPECT_EQ(*map.find(&keys[39]), 39);
  // Re-added keys start from a fresh value.
  EXPECT_EQ(map[&keys[0]], 0);
  EXPECT_EQ(map.size(), 21u);
}

TEST(OpenHashMapTest, ChurnReusesRoomAndClearForgets) {
  // Adding and erasing far more keys than ever live at once must neither
  // lose entries nor loop on a table full of markers.
  std::vector<int> objects(64);
  OpenHashMap<int *, size_t> map;
  map.reserve(8);
  for (size_t round = 0; round < 20000; ++round) {
    int *key = &objects[round % objects.size()];
    if (map.find(key))
      EXPECT_TRUE(map.erase(key));
    else
      map.insert(key, round);
  }
  map.clear();
  EXPECT_TRUE(map.empty());
  for (int &object : objects)
    EXPECT_EQ(map.find(&object), nullptr);
  map[&objects[3]] = 1;
  EXPECT_EQ(map.size(), 1u);
}

TEST(OpenHashMapTest, StringKeysCompareByContent) {
  std::string buffer = "%a %b %a %arg0 ";
  std::string_view text = buffer;
  OpenHashMap<std::string_view, uint32_t> map;
  map[text.substr(0, 2)] = 1;
  map[text.substr(3, 2)] = 2;
  // The same spelling elsewhere in the buffer is the same key.
  EXPECT_EQ(*map.find(text.substr(6, 2)), 1u);
  EXPECT_EQ(map.find(text.substr(9, 3)), nullptr); // a prefix of %arg0
  EXPECT_EQ(map.find(std::string_view()), nullptr);
  // The empty string is an ordinary key, apart from the markers.
  map[std::string_view("")] = 7;
  EXPECT_EQ(*map.find(std::string_view()), 7u);
  EXPECT_TRUE(map.erase(text.substr(0, 2)));
  EXPECT_EQ(map.find(text.substr(6, 2)), nullptr);
  EXPECT_EQ(*map.find(std::string_view("")), 7u);
  EXPECT_EQ(map.size(), 2u);
}

TEST(OpenHashMapTest, RandomizedAgainstUnorderedMap) {
  std::mt19937_64 rng(1234);
  std::vector<std::string> names;
  for (int i = 0; i < 3000; ++i)
    names.push_back("%" + std::to_string(i));
  std::vector<int> objects(3000);
  OpenHashMap<std::string_view, uint64_t> byName;
  OpenHashMap<int *, uint64_t> byPointer;
  std::unordered_map<std::string_view, uint64_t> refName;
  std::unordered_map<int *, uint64_t> refPointer;
  for (int step = 0; step < 200000; ++step) {
    size_t k = rng() % names.size();
    uint64_t v = rng();
    std::string_view name = names[k];
    int *pointer = &objects[k];
    switch (rng() % 4) {
    case 0:
      byName[name] = v;
      refName[name] = v;
      byPointer[pointer] = v;
      refPointer[pointer] = v;
      break;
    case 1:
      EXPECT_EQ(byName.insert(name, v).second, refName.emplace(name, v).second);
      EXPECT_EQ(byPointer.insert(pointer, v).second, refPointer.emplace(pointer, v).second);
      break;
    case 2:
      EXPECT_EQ(byName.erase(name), refName.erase(name) == 1);
      EXPECT_EQ(byPointer.erase(pointer), refPointer.erase(pointer) == 1);
      break;
    default: {
      auto it = refName.find(name);
      const uint64_t *got = byName.find(name);
      ASSERT_EQ(got != nullptr, it != refName.end());
      if (got) {
        EXPECT_EQ(*got, it->second);
      }
      auto pit = refPointer.find(pointer);
      const uint64_t *pgot = byPointer.find(pointer);
      ASSERT_EQ(pgot != nullptr, pit != refPointer.end());
      if (pgot) {
        EXPECT_EQ(*pgot, pit->second);
      }
    }
    }
    ASSERT_EQ(byName.size(), refName.size());
    ASSERT_EQ(byPointer.size(), refPointer.size());
  }
  for (auto &[name, value] : refName)
    EXPECT_EQ(*byName.find(name), value);
  for (auto &[pointer, value] : refPointer)
    EXPECT_EQ(*byPointer.find(pointer), value);
}

} // namespace
