/*
 * Converts the dialect's enumerations between enumerator, number and text by linear search over
 * constant tables. Case-list macros expand into one table per enumeration, and a second macro
 * stamps out the public functions over each table, delegating to three shared templates. Both
 * directions read the same rows, so a text returned for a value maps back to it as long as no
 * other row repeats that text.
 */
#include "tosa/TosaEnums.h"

#include <cstddef>

namespace ozrel {
namespace tosa {

namespace {

/// One case of an enumeration: its numeric value and string form.
struct EnumCase {
  uint32_t value;
  const char *text;
};

// N is deduced from the array, so the scan covers exactly the table. A value without a row, which
// a cast can produce, gives an empty string instead of an error.
template <size_t N>
brenvo::StringRef stringifyIn(const EnumCase (&cases)[N], uint32_t value) {
  for (const EnumCase &c : cases)
    if (c.value == value)
      return c.text;
  return brenvo::StringRef();
}

// Compares the whole text, case included; the first matching row wins.
template <typename EnumT, size_t N>
std::optional<EnumT> symbolizeIn(const EnumCase (&cases)[N], brenvo::StringRef str) {
  for (const EnumCase &c : cases)
    if (str == brenvo::StringRef(c.text))
      return static_cast<EnumT>(c.value);
  return std::nullopt;
}

// The cast happens only after a row matches, so a number without a case becomes nullopt and not an
// unlisted enumerator.
template <typename EnumT, size_t N>
std::optional<EnumT> symbolizeIn(const EnumCase (&cases)[N], uint32_t value) {
  for (const EnumCase &c : cases)
    if (c.value == value)
      return static_cast<EnumT>(c.value);
  return std::nullopt;
}

// NAME is dropped: an entry (A, 1, "a") becomes the row {1, "a"}, and its trailing comma separates
// it from the next.
#define TOSA_ENUM_CASE(NAME, VALUE, TEXT) {VALUE, TEXT},
const EnumCase kProfileCases[] = {TOSA_PROFILE_CASES(TOSA_ENUM_CASE)};
const EnumCase kExtensionCases[] = {TOSA_EXTENSION_CASES(TOSA_ENUM_CASE)};
const EnumCase kLevelCases[] = {TOSA_LEVEL_CASES(TOSA_ENUM_CASE)};
const EnumCase kSpecificationVersionCases[] = {TOSA_SPECIFICATIONVERSION_CASES(TOSA_ENUM_CASE)};
const EnumCase kResizeModeCases[] = {TOSA_RESIZEMODE_CASES(TOSA_ENUM_CASE)};
const EnumCase kNanPropagationModeCases[] = {TOSA_NANPROPAGATIONMODE_CASES(TOSA_ENUM_CASE)};
const EnumCase kRoundingModeCases[] = {TOSA_ROUNDINGMODE_CASES(TOSA_ENUM_CASE)};
const EnumCase kBlockSizeCases[] = {TOSA_BLOCKSIZE_CASES(TOSA_ENUM_CASE)};
#undef TOSA_ENUM_CASE

} // namespace

// CASES must name the array itself, because a pointer would not let the templates deduce N.
#define TOSA_DEFINE_ENUM_FUNCTIONS(ENUM, CASES)                                                    \
  brenvo::StringRef stringify##ENUM(ENUM value) {                                                  \
    return stringifyIn(CASES, static_cast<uint32_t>(value));                                       \
  }                                                                                                \
  std::optional<ENUM> symbolize##ENUM(brenvo::StringRef str) {                                     \
    return symbolizeIn<ENUM>(CASES, str);                                                          \
  }                                                                                                \
  std::optional<ENUM> symbolize##ENUM(uint32_t value) {                                            \
    return symbolizeIn<ENUM>(CASES, value);                                                        \
  }

TOSA_DEFINE_ENUM_FUNCTIONS(Profile, kProfileCases)
TOSA_DEFINE_ENUM_FUNCTIONS(Extension, kExtensionCases)
TOSA_DEFINE_ENUM_FUNCTIONS(Level, kLevelCases)
TOSA_DEFINE_ENUM_FUNCTIONS(SpecificationVersion, kSpecificationVersionCases)
TOSA_DEFINE_ENUM_FUNCTIONS(ResizeMode, kResizeModeCases)
TOSA_DEFINE_ENUM_FUNCTIONS(NanPropagationMode, kNanPropagationModeCases)
TOSA_DEFINE_ENUM_FUNCTIONS(RoundingMode, kRoundingModeCases)
TOSA_DEFINE_ENUM_FUNCTIONS(BlockSize, kBlockSizeCases)

#undef TOSA_DEFINE_ENUM_FUNCTIONS

} // namespace tosa
} // namespace ozrel
