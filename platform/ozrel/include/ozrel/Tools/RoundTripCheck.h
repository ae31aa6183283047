#ifndef OZREL_TOOLS_ROUNDTRIPCHECK_H
#define OZREL_TOOLS_ROUNDTRIPCHECK_H

#include "brenvo/LogicalResult.h"
#include "brenvo/StringRef.h"

#include <string>

namespace ozrel {

class DialectRegistry;

/// Parses `text` in a fresh context built from `registry` (unregistered dialects allowed,
/// diagnostics swallowed); when it parses and verifies, prints it in the custom and the generic
/// form and checks that each printed text parses, verifies and prints back identically.
/// Invalid input is not a failure; a broken round trip is, described in `problem`.
brenvo::LogicalResult checkTextRoundTrip(const DialectRegistry &registry, brenvo::StringRef text,
                                         std::string &problem);

} // namespace ozrel

#endif // OZREL_TOOLS_ROUNDTRIPCHECK_H
