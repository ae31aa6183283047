#include "ozrel/Tools/SourceDiagnosticPrinter.h"

#include "ozrel/IR/BuiltinAttributes.h"

namespace ozrel {

namespace {

// A longer source line is shown as a window around the column, so a huge line cannot flood
// the terminal.
constexpr size_t kMaxShownLine = 160;

} // namespace

FileLineColLoc findFileLineColLoc(Location loc) {
  // Name and fused locations nest only as deep as the IR that built them, so recursion is safe
  // here; an explicit stack would only obscure the search order.
  if (auto fileLoc = loc.dyn_cast<FileLineColLoc>())
    return fileLoc;
  if (auto nameLoc = loc.dyn_cast<NameLoc>())
    return findFileLineColLoc(nameLoc.getChildLoc());
  if (auto fusedLoc = loc.dyn_cast<FusedLoc>()) {
    for (Location inner : fusedLoc.getLocations())
      if (FileLineColLoc found = findFileLineColLoc(inner))
        return found;
  }
  return FileLineColLoc();
}

SourceDiagnosticPrinter::SourceDiagnosticPrinter(const brenvo::SourceMgr &sourceMgr,
                                                 unsigned bufferId, brenvo::raw_ostream &os)
    : sourceMgr(sourceMgr), bufferId(bufferId), os(os) {}

void SourceDiagnosticPrinter::print(const Diagnostic &diag) {
  print(diag.getLocation(), diag.getSeverity(), diag.str());
  for (const Diagnostic &note : diag.getNotes())
    print(note.getLocation(), note.getSeverity(), note.str());
}

void SourceDiagnosticPrinter::print(Location loc, DiagnosticSeverity severity,
                                    brenvo::StringRef message) {
  FileLineColLoc fileLoc = findFileLineColLoc(loc);
  if (fileLoc) {
    os << fileLoc.getFilename().getValue() << ":" << fileLoc.getLine() << ":"
       << fileLoc.getColumn();
  } else {
    os << "<unknown>";
  }
  os << ": " << getSeverityName(severity) << ": " << message << "\n";
  if (!fileLoc || fileLoc.getLine() == 0 || bufferId == 0 ||
      fileLoc.getFilename().getValue() != sourceMgr.getBufferName(bufferId))
    return;
  if (!sourceMgr.getLocForLineAndColumn(bufferId, fileLoc.getLine(), 1).isValid())
    return;

  brenvo::StringRef line = sourceMgr.getLineText(bufferId, fileLoc.getLine());
  if (line.ends_with("\r"))
    line = line.drop_back(1);
  size_t caret = fileLoc.getColumn() == 0 ? 0 : fileLoc.getColumn() - 1;
  if (caret > line.size())
    caret = line.size();
  if (line.size() > kMaxShownLine) {
    size_t start = caret > kMaxShownLine / 2 ? caret - kMaxShownLine / 2 : 0;
    line = line.substr(start, kMaxShownLine);
    caret -= start;
  }
  os << line << "\n";
  // Tabs before the column stay tabs so the caret lines up however the terminal shows them.
  for (size_t i = 0; i < caret; ++i)
    os << (i < line.size() && line[i] == '\t' ? '\t' : ' ');
  os << "^\n";
}

} // namespace ozrel
