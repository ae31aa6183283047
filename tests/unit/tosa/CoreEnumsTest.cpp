// The string forms and values of the dialect's enumerations, both ways.

#include "tosa/TosaEnums.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace ozrel::tosa;

namespace {

/// Conversions of one enumeration, erased to numbers.
struct EnumFns {
  const char *name;
  // Captureless lambdas convert to these plain function pointers, so enumerations of different C++
  // types fit in one table.
  std::string (*stringify)(uint32_t);
  std::optional<uint32_t> (*fromString)(brenvo::StringRef);
  std::optional<uint32_t> (*fromNumber)(uint32_t);
  std::vector<std::pair<uint32_t, const char *>> cases;
};

// Replaces the enum type with its number so that the lambdas of all enumerations share one return
// type. An empty optional stays empty.
template <typename EnumT>
std::optional<uint32_t> widen(std::optional<EnumT> v) {
  if (!v)
    return std::nullopt;
  return static_cast<uint32_t>(*v);
}

// Expands to the first four initializers of EnumFns, in member order. The text and number lookups
// call the same symbolize name and differ only by argument type. The cast lets stringify be asked
// about numbers that have no enumerator.
#define TOSA_ENUM_FNS(ENUM)                                                                        \
#ENUM, [](uint32_t v) { return stringify##ENUM(static_cast<ENUM>(v)).str(); },                   \
      [](brenvo::StringRef s) { return widen(symbolize##ENUM(s)); },                               \
      [](uint32_t v) { return widen(symbolize##ENUM(v)); }

// Built once, on the first call. Numbering is not uniform: some enumerations start at 1, and
// BlockSize jumps from 1 to 32, so 0 or 2 can be a case in one and not in another.
const std::vector<EnumFns> &allEnums() {
  static const std::vector<EnumFns> table = {
      {TOSA_ENUM_FNS(Profile), {{0, "none"}, {1, "pro_int"}, {2, "pro_fp"}}},
      {TOSA_ENUM_FNS(Extension),
       {{0, "none"},
        {1, "int16"},
        {2, "int4"},
        {3, "bf16"},
        {4, "fp8e4m3"},
        {5, "fp8e5m2"},
        {6, "fft"},
        {7, "variable"},
        {8, "controlflow"},
        {9, "doubleround"},
        {10, "inexactround"},
        {11, "dynamic"},
        {12, "mxfp"},
        {13, "int64"},
        {14, "mxfp_conv"},
        {15, "shape"}}},
      {TOSA_ENUM_FNS(Level), {{0, "none"}, {1, "8k"}}},
      {TOSA_ENUM_FNS(SpecificationVersion), {{0, "1.0"}, {1, "1.1.draft"}}},
      {TOSA_ENUM_FNS(ResizeMode), {{1, "NEAREST_NEIGHBOR"}, {2, "BILINEAR"}}},
      {TOSA_ENUM_FNS(NanPropagationMode), {{1, "PROPAGATE"}, {2, "IGNORE"}}},
      {TOSA_ENUM_FNS(RoundingMode),
       {{1, "SINGLE_ROUND"}, {2, "INEXACT_ROUND"}, {3, "DOUBLE_ROUND"}}},
      {TOSA_ENUM_FNS(BlockSize), {{1, "BLOCK_SIZE_1"}, {32, "BLOCK_SIZE_32"}}},
  };
  return table;
}

bool isCase(const EnumFns &e, uint32_t value) {
  for (auto &c : e.cases)
    if (c.first == value)
      return true;
  return false;
}

TEST(CoreEnums, EveryCaseConvertsBothWays) {
  for (const EnumFns &e : allEnums()) {
    SCOPED_TRACE(e.name);
    for (auto &[value, text] : e.cases) {
      EXPECT_EQ(e.stringify(value), text);
      EXPECT_EQ(e.fromString(text), value) << text;
      EXPECT_EQ(e.fromNumber(value), value);
    }
  }
}

TEST(CoreEnums, NumbersThatAreNoCaseGiveNothing) {
  // Every number up to 64 and a few far ones, against the case table.
  std::vector<uint32_t> numbers;
  // This range covers the gaps inside the tables, such as 2 to 31 for BlockSize, and the 0 that
  // some enumerations leave out.
  for (uint32_t v = 0; v <= 64; ++v)
    numbers.push_back(v);
  numbers.push_back(0x7fffffffu);
  numbers.push_back(0xffffffffu);
  for (const EnumFns &e : allEnums()) {
    SCOPED_TRACE(e.name);
    for (uint32_t v : numbers) {
      if (isCase(e, v))
        continue;
      // A number without a case gives an empty string here, while the reverse lookup gives an
      // empty optional.
      EXPECT_EQ(e.stringify(v), "") << v;
      EXPECT_EQ(e.fromNumber(v), std::nullopt) << v;
    }
  }
}

TEST(CoreEnums, StringsMatchExactly) {
  // Case, blanks, prefixes and suffixes never match.
  for (const EnumFns &e : allEnums()) {
    SCOPED_TRACE(e.name);
    for (auto &c : e.cases) {
      std::string text = c.second;
      std::string upper = text, lower = text;
      for (char &ch : upper)
        ch = static_cast<char>(toupper(ch));
      for (char &ch : lower)
        ch = static_cast<char>(tolower(ch));
      // For "none" this tries "NONE", "none", " none", "none ", "non" and "nonex".
      for (const std::string &variant :
           {upper, lower, " " + text, text + " ", text.substr(0, text.size() - 1), text + "x"}) {
        // Changing case can leave the text as it was, as with "1.0", and that spelling must still
        // match.
        if (variant == text)
          continue;
        EXPECT_EQ(e.fromString(variant), std::nullopt) << "'" << variant << "'";
      }
    }
    EXPECT_EQ(e.fromString(""), std::nullopt);
  }
  // The loop drops just one character, so this much shorter prefix of "1.1.draft" is tried by
  // hand.
  EXPECT_EQ(symbolizeSpecificationVersion("1.1"), std::nullopt);
  // This text lies between two real cases, "mxfp" and "mxfp_conv", and must match neither.
  EXPECT_EQ(symbolizeExtension("mxfp_con"), std::nullopt);
  EXPECT_EQ(symbolizeExtension("mxfp"), Extension::mxfp);
}

} // namespace
