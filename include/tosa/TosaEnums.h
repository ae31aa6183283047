#ifndef TOSA_TOSAENUMS_H
#define TOSA_TOSAENUMS_H

// The dialect's enumerations and their fixed string forms, used by the
// attribute syntax, the target environment and diagnostics.

#include "brenvo/StringRef.h"

#include <cstdint>
#include <optional>

namespace ozrel {
namespace tosa {

/// A TOSA profile a target enables.
enum class Profile : uint32_t { none = 0, pro_int = 1, pro_fp = 2 };

/// A TOSA extension a target enables.
// The one case table of Extension: (case, value), the string form being the
// case's name. The enumeration, its string forms and the attribute syntax's
// list of keywords are made from it.
#define TOSA_EXTENSION_CASES(X)                                                                    \
  X(none, 0)                                                                                       \
  X(int16, 1)                                                                                      \
  X(int4, 2)                                                                                       \
  X(bf16, 3)                                                                                       \
  X(fp8e4m3, 4)                                                                                    \
  X(fp8e5m2, 5)                                                                                    \
  X(fft, 6)                                                                                        \
  X(variable, 7)                                                                                   \
  X(controlflow, 8)                                                                                \
  X(doubleround, 9)                                                                                \
  X(inexactround, 10)                                                                              \
  X(dynamic, 11)                                                                                   \
  X(mxfp, 12)                                                                                      \
  X(int64, 13)                                                                                     \
  X(mxfp_conv, 14)                                                                                 \
  X(shape, 15)

#define TOSA_ENUM_ENUMERATOR(NAME, VALUE) NAME = VALUE,
enum class Extension : uint32_t { TOSA_EXTENSION_CASES(TOSA_ENUM_ENUMERATOR) };
#undef TOSA_ENUM_ENUMERATOR

/// A TOSA level, which bounds sizes and counts.
enum class Level : uint32_t { none = 0, eightK = 1 };

/// The version of the TOSA specification IR is written against.
enum class SpecificationVersion : uint32_t { V_1_0 = 0, V_1_1_DRAFT = 1 };

/// The interpolation of tosa.resize.
enum class ResizeMode : uint32_t { NEAREST_NEIGHBOR = 1, BILINEAR = 2 };

/// How operators with a NaN mode treat NaN inputs.
enum class NanPropagationMode : uint32_t { PROPAGATE = 1, IGNORE = 2 };

/// The rounding of tosa.rescale and tosa.apply_scale.
enum class RoundingMode : uint32_t { SINGLE_ROUND = 1, INEXACT_ROUND = 2, DOUBLE_ROUND = 3 };

/// The block size of the block-scaled operators.
enum class BlockSize : uint32_t { BLOCK_SIZE_1 = 1, BLOCK_SIZE_32 = 32 };

/// The string form of a profile; empty for a value that is no case.
brenvo::StringRef stringifyProfile(Profile value);
/// The profile named `str` exactly, if any.
std::optional<Profile> symbolizeProfile(brenvo::StringRef str);
/// The profile of numeric value `value`, if any.
std::optional<Profile> symbolizeProfile(uint32_t value);

/// The string form of an extension; empty for a value that is no case.
brenvo::StringRef stringifyExtension(Extension value);
/// The extension named `str` exactly, if any.
std::optional<Extension> symbolizeExtension(brenvo::StringRef str);
/// The extension of numeric value `value`, if any.
std::optional<Extension> symbolizeExtension(uint32_t value);

/// The string form of a level; empty for a value that is no case.
brenvo::StringRef stringifyLevel(Level value);
/// The level named `str` exactly, if any.
std::optional<Level> symbolizeLevel(brenvo::StringRef str);
/// The level of numeric value `value`, if any.
std::optional<Level> symbolizeLevel(uint32_t value);

/// The string form of a specification version; empty for a value that is no case.
brenvo::StringRef stringifySpecificationVersion(SpecificationVersion value);
/// The specification version named `str` exactly, if any.
std::optional<SpecificationVersion> symbolizeSpecificationVersion(brenvo::StringRef str);
/// The specification version of numeric value `value`, if any.
std::optional<SpecificationVersion> symbolizeSpecificationVersion(uint32_t value);

/// The string form of a resize mode; empty for a value that is no case.
brenvo::StringRef stringifyResizeMode(ResizeMode value);
/// The resize mode named `str` exactly, if any.
std::optional<ResizeMode> symbolizeResizeMode(brenvo::StringRef str);
/// The resize mode of numeric value `value`, if any.
std::optional<ResizeMode> symbolizeResizeMode(uint32_t value);

/// The string form of a NaN propagation mode; empty for a value that is no case.
brenvo::StringRef stringifyNanPropagationMode(NanPropagationMode value);
/// The NaN propagation mode named `str` exactly, if any.
std::optional<NanPropagationMode> symbolizeNanPropagationMode(brenvo::StringRef str);
/// The NaN propagation mode of numeric value `value`, if any.
std::optional<NanPropagationMode> symbolizeNanPropagationMode(uint32_t value);

/// The string form of a rounding mode; empty for a value that is no case.
brenvo::StringRef stringifyRoundingMode(RoundingMode value);
/// The rounding mode named `str` exactly, if any.
std::optional<RoundingMode> symbolizeRoundingMode(brenvo::StringRef str);
/// The rounding mode of numeric value `value`, if any.
std::optional<RoundingMode> symbolizeRoundingMode(uint32_t value);

/// The string form of a block size; empty for a value that is no case.
brenvo::StringRef stringifyBlockSize(BlockSize value);
/// The block size named `str` exactly, if any.
std::optional<BlockSize> symbolizeBlockSize(brenvo::StringRef str);
/// The block size of numeric value `value`, if any.
std::optional<BlockSize> symbolizeBlockSize(uint32_t value);

} // namespace tosa
} // namespace ozrel

#endif // TOSA_TOSAENUMS_H
