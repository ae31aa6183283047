#ifndef TOSA_CORE_TOSADIALECTINTERFACES_H
#define TOSA_CORE_TOSADIALECTINTERFACES_H

// The dialect's bytecode and inliner interfaces, private to the library.

namespace ozrel {
namespace tosa {

class TosaDialect;

/// Hands the dialect its bytecode interface, then its inliner interface.
void addTosaDialectInterfaces(TosaDialect &dialect);

} // namespace tosa
} // namespace ozrel

#endif // TOSA_CORE_TOSADIALECTINTERFACES_H
