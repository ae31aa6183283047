/*
 * Checks a string view type on searching, slicing, splitting, comparing, parsing numbers and
 * hashing. Most search results are compared with std::string and getAsDouble with strtod; the
 * other tests use literal expectations. The parsing calls return true on failure, so EXPECT_FALSE
 * marks a successful parse. The tests share no state: each one builds its own views, and where a
 * view refers to a std::string, that string is a local that outlives the view.
 */
#include "brenvo/SmallVector.h"
#include "brenvo/StringRef.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>
#include <unordered_map>

using namespace brenvo;

namespace {
constexpr size_t npos = StringRef::npos;
} // namespace

TEST(StringRefTest, FindAgreesWithStdString) {
  struct Case {
    const char *hay, *needle;
    size_t from;
  };
  // Positions are checked against std::string, an independent search.
  const Case cases[] = {
      {"hello world", "o", 0},
      {"hello world", "o", 5},
      {"hello world", "o", 8},
      {"hello world", "", 0},
      {"hello world", "", 11},
      {"hello world", "", 12},
      {"hello", "hello!", 0},
      {"aaa", "aa", 1},
      {"aaa", "aa", 2},
      {"", "", 0},
      {"", "a", 0},
      {"abcabc", "cab", 0},
      {"abcabc", "abc", 1},
      {"abcabc", "abc", 99},
  };
  // Runs every search function on the same row, so one row covers several edge cases. "hello
  // world" has 11 characters: the empty needle is found at 11, the end, but from 12 the answer is
  // npos.
  for (const Case &c : cases) {
    std::string hay = c.hay, needle = c.needle;
    StringRef s(hay);
    SCOPED_TRACE(hay + " / " + needle + " from " + std::to_string(c.from));
    EXPECT_EQ(s.find(needle, c.from), hay.find(needle, c.from));
    // The character overloads are separate entry points. They are tried only for one-character
    // needles, because needle[0] of an empty needle is not a character to search for.
    if (needle.size() == 1) {
      EXPECT_EQ(s.find(needle[0], c.from), hay.find(needle[0], c.from));
    }
    EXPECT_EQ(s.rfind(needle), hay.rfind(needle));
    EXPECT_EQ(s.contains(needle), hay.find(needle) != std::string::npos);
    EXPECT_EQ(s.find_first_of(needle, c.from), hay.find_first_of(needle, c.from));
    EXPECT_EQ(s.find_first_not_of(needle, c.from), hay.find_first_not_of(needle, c.from));
    EXPECT_EQ(s.find_last_of(needle), hay.find_last_of(needle));
    EXPECT_EQ(s.find_last_not_of(needle), hay.find_last_not_of(needle));
  }
  // rfind(c, from) and find_last_of(chars, from) look strictly before `from`.
  EXPECT_EQ(StringRef("abcabc").rfind('c', 5), 2u);
  // Index 5 becomes visible only with a bound of 6. std::string::rfind would include position
  // `from` itself, so these bounded reverse searches need literal expectations.
  EXPECT_EQ(StringRef("abcabc").rfind('c', 6), 5u);
  EXPECT_EQ(StringRef("abcabc").rfind('a', 0), npos);
  EXPECT_EQ(StringRef("abcabc").find_last_of("ab", 3), 1u);
  EXPECT_EQ(StringRef("abcabc").count('b'), 2u);
  // Matches are counted without overlap: "aa" starts at 0, 1 and 2 in "aaaa", but the search
  // resumes after each match, which leaves those at 0 and 2.
  EXPECT_EQ(StringRef("aaaa").count("aa"), 2u);
}

TEST(StringRefTest, SubstringsClampAndTrim) {
  StringRef s("  hello\t\n");
  EXPECT_EQ(s.trim(), "hello");
  EXPECT_EQ(s.ltrim(), "hello\t\n");
  EXPECT_EQ(s.rtrim(), "  hello");
  EXPECT_EQ(StringRef("   ").trim(), "");
  EXPECT_EQ(StringRef("xxhixx").trim('x'), "hi");
  StringRef h("hello");
  EXPECT_EQ(h.substr(1, 3), "ell");
  EXPECT_EQ(h.substr(3), "lo");
  EXPECT_EQ(h.substr(5), "");
  // A start past the end is clamped to the length, 5, so the result is empty and nothing is read
  // out of range.
  EXPECT_EQ(h.substr(9, 2), "");
  EXPECT_EQ(h.substr(2, npos), "llo");
  EXPECT_EQ(h.slice(1, 99), "ello");
  // An end before the start yields an empty view; a plain end - start would wrap around as an
  // unsigned length.
  EXPECT_EQ(h.slice(4, 2), "");
  EXPECT_EQ(h.drop_front(5), "");
  EXPECT_EQ(h.drop_back(2), "hel");
  EXPECT_EQ(h.take_front(9), "hello");
  EXPECT_EQ(h.take_back(2), "lo");
  EXPECT_TRUE(h.starts_with("he") && h.starts_with("") && !h.starts_with("hello!"));
  EXPECT_TRUE(h.ends_with("llo") && h.ends_with('o') && !h.ends_with('h'));
  StringRef rest = "tosa.add";
  EXPECT_TRUE(rest.consume_front("tosa."));
  // The prefix is gone after the first call, so the second must report false and leave "add" as it
  // is.
  EXPECT_FALSE(rest.consume_front("tosa."));
  EXPECT_EQ(rest, "add");
}

TEST(StringRefTest, SplitKeepsOrDropsEmptyPieces) {
  EXPECT_EQ(StringRef("a.b.c").split('.'), std::make_pair(StringRef("a"), StringRef("b.c")));
  // With no separator the whole string lands in the first half and the second is empty, so a
  // caller can't tell "abc" from "abc." by the pair alone.
  EXPECT_EQ(StringRef("abc").split('.'), std::make_pair(StringRef("abc"), StringRef("")));
  EXPECT_EQ(StringRef("a.b.c").rsplit('.'), std::make_pair(StringRef("a.b"), StringRef("c")));
  EXPECT_EQ(StringRef("a::b").split("::"), std::make_pair(StringRef("a"), StringRef("b")));

  SmallVector<StringRef> pieces;
  StringRef(",a,,b,").split(pieces, ',');
  // Four commas give five pieces, including the empty ones before the first and after the last
  // comma.
  EXPECT_EQ(pieces, (SmallVector<StringRef>{"", "a", "", "b", ""}));
  pieces.clear();
  // A limit of -1 means no limit; it has to be spelled out here to reach the keepEmpty argument.
  StringRef(",a,,b,").split(pieces, ',', -1, /*keepEmpty=*/false);
  EXPECT_EQ(pieces, (SmallVector<StringRef>{"a", "b"}));
  pieces.clear();
  // The limit counts cuts, not pieces: two cuts give three pieces, and the last keeps its comma.
  StringRef("a,b,c,d").split(pieces, ',', 2);
  EXPECT_EQ(pieces, (SmallVector<StringRef>{"a", "b", "c,d"}));
}

TEST(StringRefTest, ComparisonAndCase) {
  EXPECT_LT(StringRef("ab"), StringRef("abc"));
  EXPECT_LT(StringRef("abc"), StringRef("abd"));
  EXPECT_GT(StringRef("\xff"), StringRef("a")); // bytes compare unsigned
  EXPECT_EQ(StringRef("ab").compare("ab"), 0);
  EXPECT_EQ(StringRef("ab").compare("b"), -1);
  EXPECT_EQ(StringRef("b").compare("ab"), 1);
  EXPECT_TRUE(StringRef("HeLLo").equals_insensitive("hello"));
  EXPECT_EQ(StringRef("Hello1").lower(), "hello1");
  EXPECT_EQ(StringRef("Hello1").upper(), "HELLO1");
  std::string owned = "xyz";
  EXPECT_TRUE(StringRef(owned) == "xyz");
  EXPECT_TRUE("xyz" == StringRef(owned));
  EXPECT_EQ(StringRef(nullptr, 0), "");
  // The cast picks the pointer constructor, which must treat null as an empty string instead of
  // measuring its length.
  EXPECT_EQ(StringRef(static_cast<const char *>(nullptr)).size(), 0u);
  // Views with embedded NULs keep their full length.
  EXPECT_EQ(StringRef("a\0b", 3).size(), 3u);
  // The two differ only after the NUL, so a comparison that stopped there would call them equal.
  EXPECT_NE(StringRef("a\0b", 3), StringRef("a\0c", 3));
}

TEST(StringRefTest, GetAsIntegerUnsigned) {
  struct Case {
    const char *text;
    unsigned radix;
    bool error;
    unsigned long long value;
  };
  // Radix 0 takes the base from the prefix: 0x is 16, 0b is 2, and 0o or a bare leading 0 is 8. So
  // "017" is 1*8 + 7 = 15 and "019" fails on the 9, while a lone "0" is still zero. Radixes 1 and
  // 37 are rejected.
  const Case cases[] = {
      {"0", 10, false, 0},
      {"123", 10, false, 123},
      {"18446744073709551615", 10, false, std::numeric_limits<uint64_t>::max()},
      {"18446744073709551616", 10, true, 0},
      {"99999999999999999999", 10, true, 0},
      {"ff", 16, false, 255},
      {"FF", 16, false, 255},
      {"fg", 16, true, 0},
      {"ffffffffffffffff", 16, false, std::numeric_limits<uint64_t>::max()},
      {"10000000000000000", 16, true, 0},
      {"101", 2, false, 5},
      {"102", 2, true, 0},
      {"zz", 36, false, 35 * 36 + 35},
      {"0x1F", 0, false, 31},
      {"0X1f", 0, false, 31},
      {"0b101", 0, false, 5},
      {"0o17", 0, false, 15},
      {"017", 0, false, 15},
      {"019", 0, true, 0},
      {"0x", 0, true, 0},
      {"0", 0, false, 0},
      {"", 10, true, 0},
      {"-1", 10, true, 0},
      {"+1", 10, true, 0},
      {" 1", 10, true, 0},
      {"1 ", 10, true, 0},
      {"12a", 10, true, 0},
      {"1", 1, true, 0},
      {"1", 37, true, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.text) + " radix " + std::to_string(c.radix));
    // 777 matches no value in the table, so a write on the error path would show.
    uint64_t v = 777;
    bool err = StringRef(c.text).getAsInteger(c.radix, v);
    EXPECT_EQ(err, c.error);
    EXPECT_EQ(v, c.error ? 777u : c.value) << "the out-parameter changes only on success";
  }
  // Narrow targets reject values that do not fit.
  uint8_t u8 = 0;
  EXPECT_FALSE(StringRef("255").getAsInteger(10, u8));
  EXPECT_EQ(u8, 255);
  EXPECT_TRUE(StringRef("256").getAsInteger(10, u8));
  unsigned u32 = 0;
  EXPECT_TRUE(StringRef("4294967296").getAsInteger(10, u32));
  EXPECT_FALSE(StringRef("4294967295").getAsInteger(10, u32));
  EXPECT_EQ(u32, 4294967295u);
}

TEST(StringRefTest, GetAsIntegerSigned) {
  struct Case {
    const char *text;
    bool error;
    long long value;
  };
  // A negative magnitude may reach 2^63, one more than the largest positive value, so the limit
  // depends on the sign.
  const Case cases[] = {
      {"-9223372036854775808", false, std::numeric_limits<int64_t>::min()},
      {"-9223372036854775809", true, 0},
      {"9223372036854775807", false, std::numeric_limits<int64_t>::max()},
      {"9223372036854775808", true, 0},
      {"-0", false, 0},
      {"-", true, 0},
      {"--1", true, 0},
      {"-12", false, -12},
      {"", true, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    int64_t v = 777;
    EXPECT_EQ(StringRef(c.text).getAsInteger(10, v), c.error);
    EXPECT_EQ(v, c.error ? 777 : c.value);
  }
  int8_t i8 = 0;
  EXPECT_FALSE(StringRef("-128").getAsInteger(10, i8));
  EXPECT_EQ(i8, -128);
  EXPECT_TRUE(StringRef("-129").getAsInteger(10, i8));
  EXPECT_TRUE(StringRef("128").getAsInteger(10, i8));
  int i = 0;
  // The sign is read before the radix prefix, so this is the negation of 0x10, or -16.
  EXPECT_FALSE(StringRef("-0x10").getAsInteger(0, i));
  EXPECT_EQ(i, -16);
}

TEST(StringRefTest, ConsumeIntegerStopsAtTheFirstNonDigit) {
  StringRef s = "42x7";
  unsigned v = 0;
  EXPECT_FALSE(s.consumeInteger(10, v));
  EXPECT_EQ(v, 42u);
  EXPECT_EQ(s, "x7");
  EXPECT_TRUE(s.consumeInteger(10, v));
  EXPECT_EQ(s, "x7") << "a failed consume leaves the string alone";
  StringRef big = "300,";
  uint8_t small = 0;
  // The digits are valid but 300 exceeds 255, and the failure must also leave the digits
  // unconsumed.
  EXPECT_TRUE(big.consumeInteger(10, small));
  EXPECT_EQ(big, "300,");
  StringRef neg = "-5]";
  int n = 0;
  EXPECT_FALSE(neg.consumeInteger(10, n));
  EXPECT_EQ(n, -5);
  EXPECT_EQ(neg, "]");
}

TEST(StringRefTest, GetAsDoubleMatchesStrtod) {
  for (const char *text : {"1.5", "-0.0", "1e308", "4.9e-324", "0x1p-3", "inf", "nan", "123"}) {
    double v = 0;
    ASSERT_FALSE(StringRef(text).getAsDouble(v)) << text;
    double ref = std::strtod(text, nullptr);
    // NaN is unequal to itself and needs its own check. In the other branch -0.0 == 0.0 holds, so
    // the sign bit is compared separately.
    if (std::isnan(ref)) {
      EXPECT_TRUE(std::isnan(v)) << text;
    } else {
      EXPECT_EQ(v, ref) << text;
      EXPECT_EQ(std::signbit(v), std::signbit(ref)) << text;
    }
  }
  double v = 0;
  EXPECT_TRUE(StringRef("").getAsDouble(v));
  EXPECT_TRUE(StringRef("1.5x").getAsDouble(v));
  // strtod would skip the leading space; getAsDouble refuses it, just as it refuses trailing text.
  EXPECT_TRUE(StringRef(" 1.5").getAsDouble(v));
  // 1e999 is beyond the double range. It is an error when inexact results are refused and becomes
  // infinity by default.
  EXPECT_TRUE(StringRef("1e999").getAsDouble(v, /*allowInexact=*/false));
  EXPECT_FALSE(StringRef("1e999").getAsDouble(v));
  EXPECT_TRUE(std::isinf(v));
  // The view need not be NUL-terminated.
  StringRef prefix = StringRef("2.25999").take_front(4);
  // Reading on to the NUL would give 2.25999, so an exact 2.25 shows that the view's length is
  // respected.
  EXPECT_FALSE(prefix.getAsDouble(v));
  EXPECT_EQ(v, 2.25);
}

TEST(StringRefTest, HashesByContentInStdContainers) {
  std::string a = "key", b = "key";
  std::unordered_map<StringRef, int> m;
  m[StringRef(a)] = 1;
  // The two strings hold the same text in different buffers, so hashing or comparing by address
  // would miss the entry.
  EXPECT_EQ(m.count(StringRef(b)), 1u);
  EXPECT_EQ(std::hash<StringRef>()(a), std::hash<StringRef>()(StringRef("key")));
  constexpr StringLiteral lit("tosa.add");
  static_assert(lit.size() == 8);
  EXPECT_EQ(lit, "tosa.add");
}
