#ifndef TOSA_AVAILABILITY_H
#define TOSA_AVAILABILITY_H

// The profiles and extensions under which each operation of the dialect is
// listed. The data is one constant table; the operation classes'
// getProfiles() and getExtensions() answer from it, and validation clients
// compare the answers with a TargetEnv.

#include "brenvo/ArrayRef.h"
#include "brenvo/SmallVector.h"
#include "brenvo/StringRef.h"
#include "tosa/TosaEnums.h"

namespace ozrel {
namespace tosa {

/// One row of the table: an operation's mnemonic and its two lists, each
/// empty or in the standard's order.
struct OpAvailability {
  /// The full mnemonic, such as "tosa.abs".
  brenvo::StringRef opName;
  /// The profiles the operation is listed under; empty for none.
  brenvo::ArrayRef<Profile> profiles;
  /// The extensions the operation is listed under; empty for none.
  brenvo::ArrayRef<Extension> extensions;
};

/// Every row, sorted by mnemonic.
brenvo::ArrayRef<OpAvailability> getOpAvailabilityTable();

/// The row of `opName`, or null when the name is not one of the dialect's operations.
const OpAvailability *lookupOpAvailability(brenvo::StringRef opName);

/// The profile answer of `opName`: no list, or its one non-empty list.
brenvo::SmallVector<brenvo::ArrayRef<Profile>, 1> getOpProfiles(brenvo::StringRef opName);

/// The extension answer of `opName`: no list, or its one non-empty list.
brenvo::SmallVector<brenvo::ArrayRef<Extension>, 1> getOpExtensions(brenvo::StringRef opName);

} // namespace tosa
} // namespace ozrel

#endif // TOSA_AVAILABILITY_H
