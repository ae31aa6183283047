#include "brenvo/ArrayRef.h"
#include "brenvo/Hashing.h"
#include "brenvo/SmallVector.h"
#include "brenvo/StringRef.h"

#include <gtest/gtest.h>

#include <xxhash.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

using namespace brenvo;

TEST(HashingTest, CombineIsStableAndOrderSensitive) {
  std::string owned = "name";
  int x = 42;
  hash_code first = hash_combine(1, StringRef("name"), &x, int64_t(-7));
  hash_code again = hash_combine(1, StringRef(owned), &x, int64_t(-7));
  EXPECT_EQ(first, again);
  EXPECT_NE(hash_combine(1, 2), hash_combine(2, 1));
  EXPECT_NE(hash_combine(1), hash_combine(1, 0));
  EXPECT_EQ(hash_combine(hash_combine(1, 2), 3), hash_combine(hash_combine(1, 2), 3));
  // Strings hash by content whatever their form.
  EXPECT_EQ(hash_value(StringRef(owned)), hash_value(owned));
  EXPECT_EQ(hash_value("name"), hash_value(owned));
  // A range and its prefix differ even when the extra elements are zero.
  std::vector<int> a{1, 2}, b{1, 2, 0};
  EXPECT_NE(hash_combine_range(a.begin(), a.end()), hash_combine_range(b.begin(), b.end()));
  EXPECT_EQ(hash_value(ArrayRef<int>(a)), hash_combine_range(a.begin(), a.end()));
  EXPECT_EQ(hash_value(std::make_pair(3, StringRef("k"))), hash_combine(3, StringRef("k")));
}

TEST(HashingTest, NearbyKeysSpreadOverTheLowBits) {
  // Hashed containers index by the low bits; consecutive integers and pointers must not
  // crowd into a few buckets.
  std::set<size_t> buckets;
  for (int i = 0; i < 1024; ++i)
    buckets.insert(static_cast<size_t>(hash_value(i)) & 1023);
  EXPECT_GT(buckets.size(), 550u);
  buckets.clear();
  std::vector<uint64_t> storage(1024);
  for (const uint64_t &slot : storage)
    buckets.insert(static_cast<size_t>(hash_value(&slot)) & 1023);
  EXPECT_GT(buckets.size(), 550u);
}

TEST(HashingTest, Xxh3MatchesTheLibraryAtEveryLengthClass) {
  // The algorithm takes different paths by length (0, 1-3, 4-8, 9-16, 17-128, 129-240,
  // longer); the reference is the library's one-shot function called directly.
  std::vector<uint8_t> bytes(2100);
  uint32_t state = 0x9e3779b9u;
  for (uint8_t &b : bytes) {
    state = state * 1664525u + 1013904223u;
    b = static_cast<uint8_t>(state >> 24);
  }
  for (size_t len : {0, 1, 3, 4, 8, 9, 16, 17, 128, 129, 240, 241, 1024, 2100}) {
    SCOPED_TRACE(len);
    uint64_t ref = XXH3_64bits(bytes.data(), len);
    EXPECT_EQ(xxh3_64bits(ArrayRef<uint8_t>(bytes.data(), len)), ref);
    StringRef text(reinterpret_cast<const char *>(bytes.data()), len);
    EXPECT_EQ(xxh3_64bits(text), ref);
  }
  EXPECT_EQ(xxh3_64bits(StringRef()), XXH3_64bits("", 0));
  EXPECT_EQ(xxh3_64bits(StringRef("abc")), XXH3_64bits("abc", 3));
}
