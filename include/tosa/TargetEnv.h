#ifndef TOSA_TARGETENV_H
#define TOSA_TARGETENV_H

// The resolved TOSA target environment: the specification version, the limits
// of the level, and the enabled profiles and extensions, checked against each
// other. Validation and transformation libraries read it from the
// "tosa.target_env" attribute that governs an operation.

#include "brenvo/LogicalResult.h"
#include "brenvo/SmallSet.h"
#include "brenvo/SmallVector.h"
#include "ozrel/IR/Location.h"
#include "tosa/TosaAttributes.h"
#include "tosa/TosaEnums.h"

#include <cstdint>
#include <optional>
#include <string>

namespace ozrel {
class OZRELContext;
class Operation;

namespace tosa {

/// A version of the TOSA specification: major.minor, possibly a draft.
class TosaSpecificationVersion {
public:
  /// The version major.minor, a draft when `draft` is set.
  constexpr TosaSpecificationVersion(uint32_t major, uint32_t minor, bool draft = false)
      : majorNumber(major), minorNumber(minor), draftFlag(draft) {}
  /// The version an enumeration value names; values other than "1.0" are 1.1.draft.
  explicit constexpr TosaSpecificationVersion(SpecificationVersion version)
      : TosaSpecificationVersion(version == SpecificationVersion::V_1_0
                                     ? TosaSpecificationVersion(1, 0, false)
                                     : TosaSpecificationVersion(1, 1, true)) {}

  /// The major number.
  constexpr uint32_t getMajor() const { return majorNumber; }
  /// The minor number.
  constexpr uint32_t getMinor() const { return minorNumber; }
  /// True for a draft of major.minor.
  constexpr bool isDraft() const { return draftFlag; }

  /// True when this version satisfies the minimum `baseVersion`: same major,
  /// and a later minor, or the same minor and not a draft unless the base is.
  constexpr bool isBackwardsCompatibleWith(TosaSpecificationVersion baseVersion) const {
    if (majorNumber != baseVersion.majorNumber)
      return false;
    if (minorNumber != baseVersion.minorNumber)
      return minorNumber > baseVersion.minorNumber;
    return !draftFlag || baseVersion.draftFlag;
  }

  /// Field-wise equality.
  friend constexpr bool operator==(const TosaSpecificationVersion &,
                                   const TosaSpecificationVersion &) = default;

private:
  uint32_t majorNumber;
  uint32_t minorNumber;
  bool draftFlag;
};

/// The eight limits of a TOSA level, named as in the TOSA standard.
struct TosaLevel {
  /// The largest tensor rank.
  int32_t MAX_RANK = 0;
  /// The largest kernel dimension.
  int32_t MAX_KERNEL = 0;
  /// The largest stride.
  int32_t MAX_STRIDE = 0;
  /// The largest resize scale.
  int32_t MAX_SCALE = 0;
  /// The base-2 logarithm of the largest tensor size.
  int32_t MAX_LOG2_SIZE = 0;
  /// The deepest nesting of control flow.
  int32_t MAX_NESTING = 0;
  /// The most tensors in one list operand.
  int32_t MAX_TENSOR_LIST_SIZE = 0;
  /// The longest shape value.
  int32_t MAX_SHAPE_LEN = 0;

  /// Limit-wise equality.
  friend constexpr bool operator==(const TosaLevel &, const TosaLevel &) = default;
};

/// The limits of level 8k.
inline constexpr TosaLevel TOSA_LEVEL_EIGHTK = {6, 8192, 8192, 256, 31, 6, 64, 16};
/// The limits of level none: as loose as the standard allows.
inline constexpr TosaLevel TOSA_LEVEL_NONE = {32, 2147483647, 2147483647, 2048, 63, 256, 256, 64};

/// The limits of `level`: those of 8k for 8k, those of none for anything else.
TosaLevel getTosaLevelFromEnum(Level level);

/// The text of a version: "1.0", "1.1.draft".
std::string stringifyVersion(TosaSpecificationVersion version);

/// The first version that defines `profile` (0.0 for none and unknown values).
TosaSpecificationVersion getMinVersion(const Profile &profile);
/// The first version that defines `extension` (0.0 for none and unknown values).
TosaSpecificationVersion getMinVersion(const Extension &extension);
/// The first version that defines `level`: 1.0 for every level.
TosaSpecificationVersion getMinVersion(const Level &level);

/// The profiles with which `extension` can be used, in the standard's order.
brenvo::SmallVector<Profile, 2> getCooperativeProfiles(Extension extension);

/// A target environment resolved from a TargetEnvAttr that passed its checks.
class TargetEnv {
public:
  /// Checks the attribute's profiles and extensions against its version and
  /// each extension against the enabled profiles; reports the first problem
  /// at `loc`.
  static brenvo::LogicalResult verifyTargetInformation(TargetEnvAttr targetAttr, Location loc);
  /// The environment of `targetAttr`, or nothing after reporting why not at `loc`.
  static std::optional<TargetEnv> createTargetEnvFromAttr(TargetEnvAttr targetAttr, Location loc);

  /// The specification version.
  TosaSpecificationVersion getSpecVersion() const { return specVersion; }
  /// The limits of the level.
  const TosaLevel &getLevel() const { return level; }
  /// The enabled profiles, each once.
  const brenvo::SmallSet<Profile, 3> &getEnabledProfiles() const { return enabledProfiles; }
  /// The enabled extensions, each once.
  const brenvo::SmallSet<Extension, 13> &getEnabledExtensions() const { return enabledExtensions; }

  /// True when `profile` is enabled.
  bool allows(Profile profile) const { return enabledProfiles.contains(profile); }
  /// True when `extension` is enabled.
  bool allows(Extension extension) const { return enabledExtensions.contains(extension); }
  /// True when at least one of `profiles` is enabled.
  bool allowsAnyOf(brenvo::ArrayRef<Profile> profiles) const;
  /// True when at least one of `extensions` is enabled.
  bool allowsAnyOf(brenvo::ArrayRef<Extension> extensions) const;
  /// True when every one of `profiles` is enabled.
  bool allowsAllOf(brenvo::ArrayRef<Profile> profiles) const;
  /// True when every one of `extensions` is enabled.
  bool allowsAllOf(brenvo::ArrayRef<Extension> extensions) const;

private:
  TargetEnv(TosaSpecificationVersion specVersion, const TosaLevel &level,
            brenvo::ArrayRef<Profile> profiles, brenvo::ArrayRef<Extension> extensions);

  TosaSpecificationVersion specVersion;
  TosaLevel level;
  brenvo::SmallSet<Profile, 3> enabledProfiles;
  brenvo::SmallSet<Extension, 13> enabledExtensions;
};

/// The TargetEnvAttr under "tosa.target_env" of the innermost enclosing
/// symbol table (`op` itself included) that has one, or null.
TargetEnvAttr lookupTargetEnv(Operation *op);

/// The default environment of `context`: 1.0, level 8k, pro_int and pro_fp,
/// no extensions.
TargetEnvAttr getDefaultTargetEnv(OZRELContext *context);

/// lookupTargetEnv(op), or the default of op's context when there is none;
/// `op` must not be null.
TargetEnvAttr lookupTargetEnvOrDefault(Operation *op);

} // namespace tosa
} // namespace ozrel

#endif // TOSA_TARGETENV_H
