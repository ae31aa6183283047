#ifndef OZREL_TOOLS_OPTMAIN_H
#define OZREL_TOOLS_OPTMAIN_H

#include "brenvo/ArrayRef.h"
#include "brenvo/LogicalResult.h"
#include "brenvo/SmallVector.h"
#include "brenvo/SourceMgr.h"
#include "brenvo/StringRef.h"
#include "brenvo/raw_ostream.h"

#include <optional>
#include <string>

namespace ozrel {

class DialectRegistry;

/// What the driver is asked to do, read from its command line.
struct OptOptions {
  /// The input path; "-" reads standard input.
  std::string inputFile = "-";
  /// The output path; "-" writes standard output.
  std::string outputFile = "-";
  /// Runs every registered canonicalization pattern and fold after verification.
  bool canonicalize = false;
  /// Reports the inferred result shapes of operations with shape inference as remarks.
  bool showInferredShapes = false;
  /// Writes bytecode instead of text.
  bool emitBytecode = false;
  /// Replaces the module by its copy through bytecode just before writing it, for tests.
  bool bytecodeRoundTrip = false;
  /// Writes every operation in the generic form.
  bool printGeneric = false;
  /// Writes the location of every operation.
  bool printLocations = false;
  /// Treats lines `// -----` as boundaries between independent cases.
  bool splitInput = false;
  /// Checks diagnostics against the input's `expect-*` comments instead of printing them.
  bool checkDiagnostics = false;
  /// Accepts operations, types and attributes of dialects nobody registered.
  bool allowUnregisteredDialects = false;
  /// Prints how long each phase took to standard error.
  bool timing = false;
  /// Prints the usage text and stops.
  bool showHelp = false;
  /// Worker threads for verification: 1 runs on the calling thread, 0 uses every core; unset
  /// leaves the context's default.
  std::optional<unsigned> threads;
  /// Set by optMain, not by an option: the process ends after the run, so the IR of the last
  /// case is left for the end of the process to reclaim instead of being freed operation by
  /// operation.
  bool exitAfterRun = false;
};

/// Reads the arguments after the program name into `options`; on a usage error returns failure
/// with a one-line description in `error`.
brenvo::LogicalResult parseOptCommandLine(brenvo::ArrayRef<brenvo::StringRef> args,
                                          OptOptions &options, std::string &error);

/// Writes the usage text of the driver called `toolName`.
void printOptUsage(brenvo::raw_ostream &os, brenvo::StringRef toolName);

/// One independent case of an input: its text and the file line it starts at.
struct InputCase {
  /// The case's text, a view into the whole input, separator lines excluded.
  brenvo::StringRef text;
  /// The 1-based line of the input the text starts at.
  unsigned firstLine;
};

/// Cuts `buffer` at lines that read `// -----` (surrounding blanks allowed); one case when there
/// is no such line.
brenvo::SmallVector<InputCase, 4> splitInputCases(brenvo::StringRef buffer);

/// Wall-clock seconds spent in each phase, summed over the cases.
struct PhaseTimes {
  /// Reading the input.
  double read = 0;
  /// Parsing the text into IR.
  double parse = 0;
  /// Verifying the IR.
  double verify = 0;
  /// Canonicalizing the IR (its verification afterwards included).
  double canonicalize = 0;
  /// Printing the IR as text or bytecode.
  double print = 0;
  /// Freeing the IR and its context.
  double teardown = 0;
  /// Writes the report `--timing` shows.
  void report(brenvo::raw_ostream &os) const;
};

/// Reads (text, or bytecode by its magic number), verifies, optionally canonicalizes, and prints
/// (or checks the diagnostics of) buffer `bufferId` of `sourceMgr`, each case in a fresh context
/// built from `registry`; writes the IR to `out` and diagnostics to `err`. Returns the exit
/// status: 0, or 1 after a diagnosed error or a diagnostics mismatch.
int runOpt(const OptOptions &options, const DialectRegistry &registry,
           const brenvo::SourceMgr &sourceMgr, unsigned bufferId, brenvo::raw_ostream &out,
           brenvo::raw_ostream &err, PhaseTimes *times = nullptr);

/// Adds the framework's own dialects (func, arith, tensor, quant) to `registry`; builtin is in
/// every context anyway.
void registerPlatformDialects(DialectRegistry &registry);

/// The whole driver: command line, input, output and exit status (2 for a usage error).
int optMain(int argc, char **argv, const DialectRegistry &registry,
            brenvo::StringRef toolName = "tosa-opt");

} // namespace ozrel

#endif // OZREL_TOOLS_OPTMAIN_H
