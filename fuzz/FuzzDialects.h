// What the fuzz targets share: the dialects they load and the way they stop on a fault.

#ifndef OZREL_FUZZ_FUZZDIALECTS_H
#define OZREL_FUZZ_FUZZDIALECTS_H

#include "ozrel/IR/DialectRegistry.h"

#include <string>

namespace fuzz {

/// The dialects tosa-opt knows (the platform's and, when built, tosa), so that seeds written by
/// it read and mutations reach the dialect's syntax, verifiers and encodings.
const ozrel::DialectRegistry &registry();

/// The kinds of fault a target reports; each stops the run from its own function, so a run in
/// fork mode keeps one input per kind instead of merging them under one abort.
enum class Fault { ReaderSilent, TextRoundTrip, BytecodeRoundTrip };

/// Prints `what` and ends the run as a crash of kind `fault`.
[[noreturn]] void report(Fault fault, const std::string &what);

} // namespace fuzz

#endif // OZREL_FUZZ_FUZZDIALECTS_H
