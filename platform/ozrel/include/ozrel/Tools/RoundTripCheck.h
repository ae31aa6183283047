#ifndef OZREL_TOOLS_ROUNDTRIPCHECK_H
#define OZREL_TOOLS_ROUNDTRIPCHECK_H

#include "brenvo/LogicalResult.h"
#include "brenvo/StringRef.h"

#include <string>

namespace ozrel {

class DialectRegistry;

/// Reads `text` (bytecode by its magic number, else text) in a fresh context built from
/// `registry` (unregistered dialects allowed, diagnostics swallowed); when it reads and verifies,
/// prints it in the custom and the generic form and checks that each printed text parses,
/// verifies and prints back identically, and that a copy through bytecode verifies and prints in
/// the generic form (properties and locations included) exactly as the original does.
/// Invalid input is not a failure; a broken round trip is, described in `problem`.
brenvo::LogicalResult checkRoundTrip(const DialectRegistry &registry, brenvo::StringRef text,
                                     std::string &problem);

} // namespace ozrel

#endif // OZREL_TOOLS_ROUNDTRIPCHECK_H
