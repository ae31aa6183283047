#ifndef OZREL_TOOLS_SOURCEDIAGNOSTICPRINTER_H
#define OZREL_TOOLS_SOURCEDIAGNOSTICPRINTER_H

#include "brenvo/SourceMgr.h"
#include "brenvo/StringRef.h"
#include "brenvo/raw_ostream.h"
#include "ozrel/IR/Diagnostics.h"
#include "ozrel/IR/Location.h"

namespace ozrel {

/// The first file-line-column position inside `loc`, looking through name and fused locations;
/// null when there is none.
FileLineColLoc findFileLineColLoc(Location loc);

/// Prints diagnostics as `FILE:LINE:COL: SEVERITY: MESSAGE`, then the source line and a caret
/// under the column when the position is in the buffer being shown, then the notes the same way.
class SourceDiagnosticPrinter {
public:
  /// Shows source lines from buffer `bufferId` of `sourceMgr`; both must outlive the printer.
  SourceDiagnosticPrinter(const brenvo::SourceMgr &sourceMgr, unsigned bufferId,
                          brenvo::raw_ostream &os);

  /// Prints a diagnostic and its notes.
  void print(const Diagnostic &diag);

  /// Prints one message at a location, with its source line when there is one.
  void print(Location loc, DiagnosticSeverity severity, brenvo::StringRef message);

private:
  const brenvo::SourceMgr &sourceMgr;
  unsigned bufferId;
  brenvo::raw_ostream &os;
};

} // namespace ozrel

#endif // OZREL_TOOLS_SOURCEDIAGNOSTICPRINTER_H
