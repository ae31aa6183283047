#ifndef TOSA_TOSAENUMS_H
#define TOSA_TOSAENUMS_H

// The dialect's enumerations and their fixed string forms, used by the
// attribute syntax, the target environment and diagnostics.

#include "brenvo/StringRef.h"

#include <cstdint>
#include <optional>

namespace ozrel {
namespace tosa {

// One case table per enumeration: (case, value, string form). The
// enumeration, its string forms and its attribute's keyword list are all
// made from it.
#define TOSA_PROFILE_CASES(X)                                                                      \
  X(none, 0, "none")                                                                               \
  X(pro_int, 1, "pro_int")                                                                         \
  X(pro_fp, 2, "pro_fp")

#define TOSA_EXTENSION_CASES(X)                                                                    \
  X(none, 0, "none")                                                                               \
  X(int16, 1, "int16")                                                                             \
  X(int4, 2, "int4")                                                                               \
  X(bf16, 3, "bf16")                                                                               \
  X(fp8e4m3, 4, "fp8e4m3")                                                                         \
  X(fp8e5m2, 5, "fp8e5m2")                                                                         \
  X(fft, 6, "fft")                                                                                 \
  X(variable, 7, "variable")                                                                       \
  X(controlflow, 8, "controlflow")                                                                 \
  X(doubleround, 9, "doubleround")                                                                 \
  X(inexactround, 10, "inexactround")                                                              \
  X(dynamic, 11, "dynamic")                                                                        \
  X(mxfp, 12, "mxfp")                                                                              \
  X(int64, 13, "int64")                                                                            \
  X(mxfp_conv, 14, "mxfp_conv")                                                                    \
  X(shape, 15, "shape")

#define TOSA_LEVEL_CASES(X)                                                                        \
  X(none, 0, "none")                                                                               \
  X(eightK, 1, "8k")

#define TOSA_SPECIFICATIONVERSION_CASES(X)                                                         \
  X(V_1_0, 0, "1.0")                                                                               \
  X(V_1_1_DRAFT, 1, "1.1.draft")

#define TOSA_RESIZEMODE_CASES(X)                                                                   \
  X(NEAREST_NEIGHBOR, 1, "NEAREST_NEIGHBOR")                                                       \
  X(BILINEAR, 2, "BILINEAR")

#define TOSA_NANPROPAGATIONMODE_CASES(X)                                                           \
  X(PROPAGATE, 1, "PROPAGATE")                                                                     \
  X(IGNORE, 2, "IGNORE")

#define TOSA_ROUNDINGMODE_CASES(X)                                                                 \
  X(SINGLE_ROUND, 1, "SINGLE_ROUND")                                                               \
  X(INEXACT_ROUND, 2, "INEXACT_ROUND")                                                             \
  X(DOUBLE_ROUND, 3, "DOUBLE_ROUND")

#define TOSA_BLOCKSIZE_CASES(X)                                                                    \
  X(BLOCK_SIZE_1, 1, "BLOCK_SIZE_1")                                                               \
  X(BLOCK_SIZE_32, 32, "BLOCK_SIZE_32")

#define TOSA_ENUM_ENUMERATOR(NAME, VALUE, TEXT) NAME = VALUE,

/// A TOSA profile a target enables.
enum class Profile : uint32_t { TOSA_PROFILE_CASES(TOSA_ENUM_ENUMERATOR) };

/// A TOSA extension a target enables.
enum class Extension : uint32_t { TOSA_EXTENSION_CASES(TOSA_ENUM_ENUMERATOR) };

/// A TOSA level, which bounds sizes and counts.
enum class Level : uint32_t { TOSA_LEVEL_CASES(TOSA_ENUM_ENUMERATOR) };

/// The version of the TOSA specification IR is written against.
enum class SpecificationVersion : uint32_t {
  TOSA_SPECIFICATIONVERSION_CASES(TOSA_ENUM_ENUMERATOR)
};

/// The interpolation of tosa.resize.
enum class ResizeMode : uint32_t { TOSA_RESIZEMODE_CASES(TOSA_ENUM_ENUMERATOR) };

/// How operators with a NaN mode treat NaN inputs.
enum class NanPropagationMode : uint32_t { TOSA_NANPROPAGATIONMODE_CASES(TOSA_ENUM_ENUMERATOR) };

/// The rounding of tosa.rescale and tosa.apply_scale.
enum class RoundingMode : uint32_t { TOSA_ROUNDINGMODE_CASES(TOSA_ENUM_ENUMERATOR) };

/// The block size of the block-scaled operators.
enum class BlockSize : uint32_t { TOSA_BLOCKSIZE_CASES(TOSA_ENUM_ENUMERATOR) };
#undef TOSA_ENUM_ENUMERATOR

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
