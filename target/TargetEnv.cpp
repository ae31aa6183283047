// The target environment: versions, level limits, cooperative profiles, the
// checks of a TargetEnvAttr and the search for the attribute that governs an
// operation.

#include "tosa/TargetEnv.h"

#include "ozrel/IR/Block.h"
#include "ozrel/IR/Diagnostics.h"
#include "ozrel/IR/Operation.h"
#include "ozrel/IR/SymbolTable.h"

#include <algorithm>

namespace ozrel {
namespace tosa {

namespace {

// Stands for "no version": getMinVersion returns it for none and for values outside the
// enumerations.
constexpr TosaSpecificationVersion kVersionNone(0, 0);
constexpr TosaSpecificationVersion kVersion1_0(1, 0);
// The third argument marks the version as a draft, which stringifyVersion shows as a suffix: this
// one prints as 1.1.draft, kVersion1_0 as 1.0.
constexpr TosaSpecificationVersion kVersion1_1Draft(1, 1, true);

constexpr brenvo::StringRef kTargetEnvAttrName = "tosa.target_env";

/// The attribute `name` of `op`: the inherent one when the name is inherent
/// (even when unset), else the discardable one.
Attribute getInherentOrDiscardableAttr(Operation *op, brenvo::StringRef name) {
  // The optional tells whether the name is inherent; the attribute inside it may still be null. An
  // inherent but unset name therefore gives a null attribute and hides a discardable one of the
  // same name, so callers must test the result.
  if (std::optional<Attribute> inherent = op->getInherentAttr(name))
    return *inherent;
  return op->getDiscardableAttr(name);
}

/// Reports that `kind` 'text' needs a later version than `target`.
brenvo::LogicalResult emitVersionError(Location loc, brenvo::StringRef kind, brenvo::StringRef text,
                                       TosaSpecificationVersion target,
                                       TosaSpecificationVersion minimum) {
  // The finished diagnostic converts to a failed LogicalResult, so a check can report and fail in
  // one return statement. With a 1.0 target and kVersion1_1Draft as minimum the text ends in "1.0,
  // minimum required version is 1.1.draft".
  return emitError(loc) << kind << " '" << text << "' is not compatible with the target version "
                        << stringifyVersion(target) << ", minimum required version is "
                        << stringifyVersion(minimum);
}

} // namespace

TosaLevel getTosaLevelFromEnum(Level level) {
  // Any level other than eightK gets the limits of TOSA_LEVEL_NONE.
  return level == Level::eightK ? TOSA_LEVEL_EIGHTK : TOSA_LEVEL_NONE;
}

std::string stringifyVersion(TosaSpecificationVersion version) {
  std::string text = std::to_string(version.getMajor());
  text += '.';
  text += std::to_string(version.getMinor());
  if (version.isDraft())
    text += ".draft";
  return text;
}

TosaSpecificationVersion getMinVersion(const Profile &profile) {
  // There is no default label; none and values outside the enumeration both leave the switch and
  // reach the kVersionNone return.
  switch (profile) {
  case Profile::pro_int:
  case Profile::pro_fp:
    return kVersion1_0;
  case Profile::none:
    break;
  }
  return kVersionNone;
}

TosaSpecificationVersion getMinVersion(const Extension &extension) {
  switch (extension) {
  case Extension::int16:
  case Extension::int4:
  case Extension::bf16:
  case Extension::fp8e4m3:
  case Extension::fp8e5m2:
  case Extension::fft:
  case Extension::variable:
  case Extension::controlflow:
  case Extension::doubleround:
  case Extension::inexactround:
  case Extension::dynamic:
    return kVersion1_0;
  // These four need the 1.1 draft, so verifyTargetInformation measures the target against
  // 1.1.draft for them rather than against 1.0.
  case Extension::mxfp:
  case Extension::int64:
  case Extension::mxfp_conv:
  case Extension::shape:
    return kVersion1_1Draft;
  case Extension::none:
    break;
  }
  // Values outside the enumeration, like none, satisfy no target version.
  return kVersionNone;
}

// The parameter is unnamed because the answer does not depend on the level.
TosaSpecificationVersion getMinVersion(const Level &) {
  return kVersion1_0;
}

// Gives the profiles that can host an extension. They are alternatives: verifyTargetInformation
// accepts the extension as soon as one of them is in the target. A new extension needs an entry
// both here and in getMinVersion, or it falls through to the empty list and to kVersionNone.
brenvo::SmallVector<Profile, 2> getCooperativeProfiles(Extension extension) {
  switch (extension) {
  case Extension::int16:
  case Extension::int4:
  case Extension::doubleround:
  case Extension::inexactround:
    return {Profile::pro_int};
  case Extension::bf16:
  case Extension::fp8e4m3:
  case Extension::fp8e5m2:
  case Extension::fft:
  case Extension::mxfp:
  case Extension::mxfp_conv:
    return {Profile::pro_fp};
  case Extension::variable:
  case Extension::controlflow:
  case Extension::dynamic:
  case Extension::int64:
  case Extension::shape:
    // Either profile will do. The order matters only for the error text, which lists the profiles
    // as they stand here.
    return {Profile::pro_fp, Profile::pro_int};
  case Extension::none:
    break;
  }
  // With an empty list nothing can host the extension, so the profile check in
  // verifyTargetInformation cannot succeed for it.
  return {};
}

//===--- TargetEnv ---===//

TargetEnv::TargetEnv(TosaSpecificationVersion specVersion, const TosaLevel &level,
                     brenvo::ArrayRef<Profile> profiles, brenvo::ArrayRef<Extension> extensions)
    : specVersion(specVersion), level(level) {
  enabledProfiles.insert(profiles.begin(), profiles.end());
  enabledExtensions.insert(extensions.begin(), extensions.end());
}

// Checks the profiles first, then the extensions in the order of the attribute, and returns at the
// first problem, so one call reports at most one error.
brenvo::LogicalResult TargetEnv::verifyTargetInformation(TargetEnvAttr targetAttr, Location loc) {
  TosaSpecificationVersion target(targetAttr.getSpecificationVersion());
  brenvo::ArrayRef<Profile> profiles = targetAttr.getProfiles();

  for (Profile profile : profiles) {
    TosaSpecificationVersion minimum = getMinVersion(profile);
    if (!target.isBackwardsCompatibleWith(minimum))
      return emitVersionError(loc, "profile", stringifyProfile(profile), target, minimum);
  }

  for (Extension extension : targetAttr.getExtensions()) {
    TosaSpecificationVersion minimum = getMinVersion(extension);
    if (!target.isBackwardsCompatibleWith(minimum))
      return emitVersionError(loc, "extension", stringifyExtension(extension), target, minimum);

    // Reached only once the version fits, so an extension that is too new is reported for its
    // version and not for its profiles as well.
    brenvo::SmallVector<Profile, 2> cooperative = getCooperativeProfiles(extension);
    // Becomes true once one cooperative profile is among the target's. For example, bf16
    // cooperates with pro_fp alone, so a target listing just pro_int leaves this false and the
    // error names pro_fp.
    bool hosted = false;
    for (Profile profile : cooperative)
      hosted = hosted || std::find(profiles.begin(), profiles.end(), profile) != profiles.end();
    if (!hosted) {
      InFlightDiagnostic diag = emitError(loc);
      diag << "use of extension '" << stringifyExtension(extension)
           << "' requires any of profiles: [";
      // The separator goes before each entry except the first, so two profiles read "[a, b]" and
      // an empty list reads "[]".
      for (size_t i = 0; i < cooperative.size(); ++i)
        diag << (i ? ", " : "") << stringifyProfile(cooperative[i]);
      diag << "] to be enabled in the target";
      return diag;
    }
  }
  return brenvo::success();
}

std::optional<TargetEnv> TargetEnv::createTargetEnvFromAttr(TargetEnvAttr targetAttr,
                                                            Location loc) {
  // The attribute is checked before anything is built from it. On failure the error has already
  // been emitted at loc, so the caller needs to handle nullopt but not report it again.
  if (brenvo::failed(verifyTargetInformation(targetAttr, loc)))
    return std::nullopt;
  return TargetEnv(TosaSpecificationVersion(targetAttr.getSpecificationVersion()),
                   getTosaLevelFromEnum(targetAttr.getLevel()), targetAttr.getProfiles(),
                   targetAttr.getExtensions());
}

// One enabled profile is enough. An empty list gives false, since nothing in it can match.
bool TargetEnv::allowsAnyOf(brenvo::ArrayRef<Profile> profiles) const {
  for (Profile profile : profiles)
    if (allows(profile))
      return true;
  return false;
}

bool TargetEnv::allowsAnyOf(brenvo::ArrayRef<Extension> extensions) const {
  for (Extension extension : extensions)
    if (allows(extension))
      return true;
  return false;
}

// Stops at the first profile that is not enabled. An empty list gives true, the opposite of
// allowsAnyOf.
bool TargetEnv::allowsAllOf(brenvo::ArrayRef<Profile> profiles) const {
  for (Profile profile : profiles)
    if (!allows(profile))
      return false;
  return true;
}

// As with profiles, an empty list of extensions is satisfied.
bool TargetEnv::allowsAllOf(brenvo::ArrayRef<Extension> extensions) const {
  for (Extension extension : extensions)
    if (!allows(extension))
      return false;
  return true;
}

//===--- Finding the environment of an operation ---===//

TargetEnvAttr lookupTargetEnv(Operation *op) {
  // A null operation has no environment; the null attribute is the same answer as for a search
  // that finds nothing.
  if (!op)
    return TargetEnvAttr();
  // Walks the symbol tables from the inside out, so the nearest one with a target environment wins
  // over those around it. The header has no step expression because the body moves table outward
  // itself.
  for (Operation *table = SymbolTable::getNearestSymbolTable(op); table;) {
    Attribute attr = getInherentOrDiscardableAttr(table, kTargetEnvAttrName);
    // An attribute of another kind under this name does not end the search; the walk goes on as if
    // the table had none.
    if (attr && TargetEnvAttr::classof(attr))
      return TargetEnvAttr(attr);
    // Go outward from the table that had none.
    Block *block = table->getBlock();
    // A table that sits in no block is the outermost one, and its missing parent ends the search.
    Operation *parent = block ? block->getParentOp() : nullptr;
    if (!parent)
      return TargetEnvAttr();
    // The search resumes at the parent and not at the table just examined, which is what makes the
    // walk advance.
    table = SymbolTable::getNearestSymbolTable(parent);
  }
  return TargetEnvAttr();
}

TargetEnvAttr getDefaultTargetEnv(OZRELContext *context) {
  // Both profiles are on and no extension is. The version passed below, 1.0, is exactly the
  // minimum that getMinVersion gives for these profiles.
  static constexpr Profile defaultProfiles[] = {Profile::pro_int, Profile::pro_fp};
  return TargetEnvAttr::get(context, SpecificationVersion::V_1_0, Level::eightK, defaultProfiles,
                            {});
}

TargetEnvAttr lookupTargetEnvOrDefault(Operation *op) {
  // A null attribute tests false here, so the default is built only when no enclosing table
  // supplies an environment.
  if (TargetEnvAttr env = lookupTargetEnv(op))
    return env;
  return getDefaultTargetEnv(op->getLoc().getContext());
}

} // namespace tosa
} // namespace ozrel
