#ifndef OZREL_TOOLS_DIAGNOSTICVERIFIER_H
#define OZREL_TOOLS_DIAGNOSTICVERIFIER_H

#include "ozrel/IR/Diagnostics.h"

#include <string>
#include <vector>

namespace ozrel {

/// A diagnostic an input announces in an `expect-KIND` comment.
struct ExpectedDiagnostic {
  /// The kind announced: error, warning, note or remark.
  DiagnosticSeverity severity;
  /// The line the diagnostic must be reported at; 0 for `@unknown` (no location in the file).
  unsigned line;
  /// The line holding the announcement, used when reporting it unmet.
  unsigned announcedAt;
  /// The whole message expected.
  std::string text;
  /// Set once a produced diagnostic has met the announcement.
  bool matched = false;
};

/// Checks the diagnostics produced for one input against what the input announces.
///
/// Announcements are comments such as `// expect-error {{TEXT}}` (same line),
/// `// expect-note@+2 {{TEXT}}` (two lines below), `// expect-warning@-1 {{TEXT}}` (the line
/// above) or `// expect-remark@unknown {{TEXT}}` (a diagnostic without a file location).
/// Every produced diagnostic must meet an announcement of its kind and line whose text is its
/// whole message (part of a message could not tell two diagnostics apart), and every
/// announcement must be met once.
class DiagnosticVerifier {
public:
  /// Reads the announcements of `text`, which is the part of file `fileName` starting at line
  /// `firstLine`; the text must outlive the verifier only during construction.
  DiagnosticVerifier(StringRef fileName, StringRef text, unsigned firstLine = 1);

  /// Records a produced diagnostic; `line` 0 means it has no location in this file.
  void process(DiagnosticSeverity severity, unsigned line, StringRef message);

  /// Records a context diagnostic and its notes (a note without a location of its own takes
  /// the line of the diagnostic it belongs to).
  void process(const Diagnostic &diag);

  /// Writes one line per mismatch to `os`, in line order; success when there is none.
  LogicalResult finish(raw_ostream &os);

  /// The announcements read from the input, in the order they appear.
  const std::vector<ExpectedDiagnostic> &getExpected() const { return expected; }

private:
  struct Mismatch {
    unsigned line;
    std::string text;
  };

  void addMismatch(unsigned line, std::string text);
  void parseLine(StringRef lineText, unsigned lineNumber);

  std::string fileName;
  unsigned firstLine;
  unsigned lastLine;
  std::vector<ExpectedDiagnostic> expected;
  std::vector<Mismatch> mismatches;
};

/// The line of the first file position inside `loc` when that position is in file `fileName`
/// (looking through name and fused locations); 0 otherwise.
unsigned getLineInFile(Location loc, StringRef fileName);

} // namespace ozrel

#endif // OZREL_TOOLS_DIAGNOSTICVERIFIER_H
