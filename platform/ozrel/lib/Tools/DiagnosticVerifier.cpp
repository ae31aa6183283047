#include "ozrel/Tools/DiagnosticVerifier.h"

#include "ozrel/IR/BuiltinAttributes.h"
#include "ozrel/Tools/SourceDiagnosticPrinter.h"

#include <algorithm>
#include <cstdint>

namespace ozrel {

namespace {

struct SeverityWord {
  StringRef word;
  DiagnosticSeverity severity;
};

constexpr SeverityWord kSeverityWords[] = {
    {"error", DiagnosticSeverity::Error},
    {"warning", DiagnosticSeverity::Warning},
    {"note", DiagnosticSeverity::Note},
    {"remark", DiagnosticSeverity::Remark},
};

bool isWordChar(char c) {
  // The hyphen counts as part of a word, so that hyphenated words are not split into
  // announcements.
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '-';
}

// Reads a run of decimal digits; false when there is none or it does not fit.
bool consumeNumber(StringRef &s, unsigned &value) {
  size_t n = 0;
  uint64_t v = 0;
  while (n < s.size() && s[n] >= '0' && s[n] <= '9') {
    v = v * 10 + unsigned(s[n] - '0');
    // Checked after every digit, so `v` cannot overflow however long the run is. On failure
    // neither `s` nor `value` has been touched.
    if (v > 1000000000)
      return false;
    ++n;
  }
  if (n == 0)
    return false;
  value = unsigned(v);
  s = s.drop_front(n);
  return true;
}

// The line an "@unknown" announcement refers to while parsing.
constexpr int64_t kUnknownLine = INT64_MIN;

// Reads what follows the '@' of an announcement ("unknown", "+N" or "-N") and moves `line` by it.
bool consumeLineOffset(StringRef &s, int64_t &line) {
  if (s.starts_with("unknown")) {
    s = s.drop_front(7);
    line = kUnknownLine;
    return true;
  }
  if (!s.starts_with("+") && !s.starts_with("-"))
    return false;
  bool below = s[0] == '+';
  // Works on a copy, so `s` is left at the sign when no valid number follows.
  StringRef digits = s.drop_front(1);
  unsigned offset = 0;
  if (!consumeNumber(digits, offset))
    return false;
  s = digits;
  line = below ? line + offset : line - offset;
  return true;
}

} // namespace

unsigned getLineInFile(Location loc, StringRef fileName) {
  FileLineColLoc fileLoc = findFileLineColLoc(loc);
  // A location in another file counts as unknown here, just like one without any file position.
  if (!fileLoc || fileLoc.getFilename().getValue() != fileName)
    return 0;
  return fileLoc.getLine();
}

DiagnosticVerifier::DiagnosticVerifier(StringRef fileName, StringRef text, unsigned firstLine)
    : fileName(fileName.str()), firstLine(firstLine), lastLine(firstLine) {
  // Lines are numbered from firstLine, so a text that is part of a larger input can keep that
  // input's numbering.
  unsigned lineNumber = firstLine;
  while (true) {
    size_t end = text.find('\n');
    StringRef lineText = end == StringRef::npos ? text : text.take_front(end);
    parseLine(lineText, lineNumber);
    lastLine = lineNumber;
    if (end == StringRef::npos)
      break;
    text = text.drop_front(end + 1);
    ++lineNumber;
  }
}

// Records each announcement after the first "//" of the line; there may be several. A malformed
// one becomes a mismatch, and except after a missing '}}' the scan goes on behind it.
void DiagnosticVerifier::parseLine(StringRef lineText, unsigned lineNumber) {
  size_t comment = lineText.find("//");
  if (comment == StringRef::npos)
    return;
  StringRef rest = lineText.drop_front(comment + 2);
  while (true) {
    size_t at = rest.find("expect-");
    if (at == StringRef::npos)
      return;
    // "unexpect-error" or "foo-expect-error" in prose is not an announcement.
    if (at > 0 && isWordChar(rest[at - 1])) {
      rest = rest.drop_front(at + 7);
      continue;
    }
    rest = rest.drop_front(at + 7);
    const SeverityWord *kind = nullptr;
    for (const SeverityWord &w : kSeverityWords) {
      // The word must end here: "expect-errors" announces nothing, while "expect-error@+1" does.
      if (rest.starts_with(w.word) &&
          (rest.size() == w.word.size() || !isWordChar(rest[w.word.size()]))) {
        kind = &w;
        break;
      }
    }
    if (!kind)
      continue;
    std::string spelled = "expect-" + kind->word.str();
    rest = rest.drop_front(kind->word.size());

    // Lines are signed here so that "@-N" past the first line is caught, not wrapped.
    int64_t target = lineNumber;
    if (rest.starts_with("@")) {
      rest = rest.drop_front(1);
      if (!consumeLineOffset(rest, target)) {
        addMismatch(lineNumber, spelled + "@ needs '+N', '-N' or 'unknown' after the '@'");
        continue;
      }
      if (target != kUnknownLine && target < int64_t(firstLine)) {
        addMismatch(lineNumber, spelled + " refers to a line before the start of the input");
        continue;
      }
    }

    while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t'))
      rest = rest.drop_front(1);
    if (!rest.starts_with("{{")) {
      addMismatch(lineNumber, spelled + " needs its text in '{{' and '}}'");
      continue;
    }
    rest = rest.drop_front(2);
    size_t close = rest.find("}}");
    if (close == StringRef::npos) {
      addMismatch(lineNumber, spelled + " has no '}}' closing its text");
      return;
    }
    // The text is the whole message, which may itself end in '}': the last two braces of a run
    // close it.
    while (close + 2 < rest.size() && rest[close + 2] == '}')
      ++close;
    unsigned line = target == kUnknownLine ? 0 : unsigned(target);
    // Both lines are kept: the one the diagnostic should appear on, and the one holding the
    // announcement, for reporting.
    expected.push_back(
        ExpectedDiagnostic{kind->severity, line, lineNumber, rest.take_front(close).str()});
    rest = rest.drop_front(close + 2);
  }
}

void DiagnosticVerifier::addMismatch(unsigned line, std::string text) {
  mismatches.push_back(Mismatch{line, std::move(text)});
}

void DiagnosticVerifier::process(DiagnosticSeverity severity, unsigned line, StringRef message) {
  // Severity, line and complete text must all agree. Each announcement is used up by one
  // diagnostic, so the same message produced twice needs two announcements.
  for (ExpectedDiagnostic &e : expected) {
    if (e.matched || e.severity != severity || e.line != line)
      continue;
    if (message != e.text)
      continue;
    e.matched = true;
    return;
  }
  std::string text = "unexpected " + getSeverityName(severity).str();
  if (line == 0)
    text += " at an unknown location";
  text += ": ";
  text += message.str();
  addMismatch(line, std::move(text));
}

void DiagnosticVerifier::process(const Diagnostic &diag) {
  unsigned line = getLineInFile(diag.getLocation(), fileName);
  std::string message = diag.str();
  process(diag.getSeverity(), line, message);
  for (const Diagnostic &note : diag.getNotes()) {
    unsigned noteLine = line;
    if (findFileLineColLoc(note.getLocation()))
      noteLine = getLineInFile(note.getLocation(), fileName);
    process(note.getSeverity(), noteLine, note.str());
  }
}

// To be called once all diagnostics have gone through process(), since whatever is unmatched by
// then is reported as missing.
LogicalResult DiagnosticVerifier::finish(raw_ostream &os) {
  for (const ExpectedDiagnostic &e : expected) {
    if (e.matched)
      continue;
    // Reported where it was announced, as the line it refers to does not exist.
    if (e.line > lastLine) {
      addMismatch(e.announcedAt, "expect-" + getSeverityName(e.severity).str() +
                                     " refers to a line after the end of the input");
      continue;
    }
    std::string text =
        "expected " + getSeverityName(e.severity).str() + " \"" + e.text + "\" was not produced";
    if (e.line == 0)
      text = "expected " + getSeverityName(e.severity).str() + " \"" + e.text +
             "\" at an unknown location was not produced";
    // An unmet announcement is reported at the line it refers to, where the reader looks.
    addMismatch(e.line == 0 ? e.announcedAt : e.line, std::move(text));
  }
  std::stable_sort(mismatches.begin(), mismatches.end(),
                   [](const Mismatch &a, const Mismatch &b) { return a.line < b.line; });
  for (const Mismatch &m : mismatches) {
    os << fileName;
    if (m.line != 0)
      os << ":" << m.line;
    os << ": " << m.text << "\n";
  }
  // Read before the list is cleared, which would make every run look successful.
  bool ok = mismatches.empty();
  mismatches.clear();
  return brenvo::success(ok);
}

} // namespace ozrel
