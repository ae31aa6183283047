#ifndef BRENVO_ERRORHANDLING_H
#define BRENVO_ERRORHANDLING_H

#include "brenvo/StringRef.h"

#include <string>

namespace brenvo {

/// Reports an unrecoverable error: flushes outs(), prints "fatal error: MSG" and a newline
/// on standard error, and ends the process with exit status 1 without running destructors.
[[noreturn]] void report_fatal_error(StringRef msg);
/// Same as the StringRef form.
[[noreturn]] void report_fatal_error(const char *msg);
/// Same as the StringRef form.
[[noreturn]] void report_fatal_error(const std::string &msg);

/// Reports reaching code that must be unreachable, with its place, then aborts.
[[noreturn]] void unreachable_internal(const char *msg, const char *file, unsigned line);

} // namespace brenvo

/// Marks code that must never run; reaching it prints the message and aborts.
#define brenvo_unreachable(msg) ::brenvo::unreachable_internal(msg, __FILE__, __LINE__)

#endif // BRENVO_ERRORHANDLING_H
