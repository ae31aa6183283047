/*
 * Builds diagnostic messages piece by piece and delivers them to registered handlers, or to the
 * error stream when no handler accepts them. The free emit functions find the engine through the
 * location's context and return an in-flight diagnostic, which the caller can extend with text and
 * notes. Delivery happens when that object is reported, at the latest in its destructor if it is
 * still active. The engine then offers the diagnostic to its handlers under a lock, newest first,
 * and stops at the first one that returns success.
 */
#include "ozrel/IR/Diagnostics.h"

#include "ozrel/IR/BuiltinAttributes.h"
#include "ozrel/IR/OZRELContext.h"

#include "brenvo/raw_ostream.h"

#include <mutex>

namespace ozrel {

//===- Diagnostic ----------------------------------------------------------===//

Diagnostic &Diagnostic::appendSigned(long long v) {
  message += std::to_string(v);
  return *this;
}

Diagnostic &Diagnostic::appendUnsigned(unsigned long long v) {
  message += std::to_string(v);
  return *this;
}

Diagnostic &Diagnostic::operator<<(double v) {
  raw_string_ostream os(message);
  os << v;
  os.flush();
  return *this;
}

// The value is read as signed, so an 8-bit APInt with all bits set is appended as -1, not 255. The
// APSInt overload passes no such flag because that type carries its own signedness.
Diagnostic &Diagnostic::operator<<(const APInt &v) {
  message += v.toString(10, /*isSigned=*/true);
  return *this;
}

Diagnostic &Diagnostic::operator<<(const APSInt &v) {
  message += v.toString(10);
  return *this;
}

// A null type is written as a fixed marker instead of being printed, so a message about a broken
// value can still be built.
Diagnostic &Diagnostic::operator<<(Type type) {
  if (!type)
    return *this << "<<NULL TYPE>>";
  raw_string_ostream os(message);
  type.print(os);
  os.flush();
  return *this;
}

Diagnostic &Diagnostic::operator<<(Attribute attr) {
  if (!attr)
    return *this << "<<NULL ATTRIBUTE>>";
  raw_string_ostream os(message);
  attr.print(os);
  os.flush();
  return *this;
}

// A note without its own location takes the location of its parent. Each note is allocated
// separately, so the returned reference stays valid when later notes make the list grow.
Diagnostic &Diagnostic::attachNote(std::optional<Location> noteLoc) {
  notes.push_back(std::make_unique<Diagnostic>(noteLoc.value_or(loc), DiagnosticSeverity::Note));
  return *notes.back();
}

//===- InFlightDiagnostic --------------------------------------------------===//

InFlightDiagnostic &InFlightDiagnostic::operator=(InFlightDiagnostic &&other) {
  if (this != &other) {
    // A diagnostic still held here is delivered before it is overwritten; otherwise the assignment
    // would lose it.
    report();
    owner = other.owner;
    impl = std::move(other.impl);
    // The source is emptied so that its destructor does not deliver the same diagnostic a second
    // time.
    other.owner = nullptr;
    other.impl.reset();
  }
  return *this;
}

InFlightDiagnostic::~InFlightDiagnostic() {
  if (isActive())
    report();
}

// The returned note belongs to this object, so it must be filled in before report() or abandon()
// clears the diagnostic.
Diagnostic &InFlightDiagnostic::attachNote(std::optional<Location> noteLoc) {
  if (impl)
    return impl->attachNote(noteLoc);
  // Notes of an inactive diagnostic go into a scratch diagnostic that is
  // dropped with this object.
  if (!discarded)
    discarded = std::make_unique<Diagnostic>(Location(), DiagnosticSeverity::Note);
  return *discarded;
}

// Clears both fields after delivery, which makes a second call, or the destructor after an
// explicit call, do nothing.
void InFlightDiagnostic::report() {
  if (owner && impl)
    owner->emit(std::move(*impl));
  impl.reset();
  owner = nullptr;
}

// Drops the diagnostic without delivering it, since the destructor then finds nothing to report.
void InFlightDiagnostic::abandon() {
  impl.reset();
  owner = nullptr;
}

//===- DiagnosticEngine ----------------------------------------------------===//

namespace {
/// Writes a location for the fallback output: file:line:col when one is known.
void printLocationForFallback(raw_ostream &os, Location loc) {
  if (!loc) {
    os << "<unknown location>";
    return;
  }
  if (auto file = loc.dyn_cast<FileLineColLoc>()) {
    os << file.getFilename().getValue() << ":" << file.getLine() << ":" << file.getColumn();
    return;
  }
  // A named location is printed as its child; the name itself does not appear in the output.
  if (auto name = loc.dyn_cast<NameLoc>()) {
    printLocationForFallback(os, name.getChildLoc());
    return;
  }
  if (auto fused = loc.dyn_cast<FusedLoc>()) {
    // The first direct file location among the fused ones stands for the whole. If there is none,
    // control falls through to the generic print at the end.
    for (Location inner : fused.getLocations())
      if (inner.isa<FileLineColLoc>()) {
        printLocationForFallback(os, inner);
        return;
      }
  }
  loc.print(os);
}

// Prints one line such as "a.txt:3:7: error: message", then each note in the same form on the
// following lines, through recursion.
void printFallback(raw_ostream &os, const Diagnostic &diag) {
  printLocationForFallback(os, diag.getLocation());
  os << ": " << getSeverityName(diag.getSeverity()) << ": " << diag.getMessage() << "\n";
  for (const Diagnostic &note : diag.getNotes())
    printFallback(os, note);
}
} // namespace

struct DiagnosticEngine::Impl {
  // Recursive because handlers run with the lock held, and one that registers, erases or emits on
  // the same thread locks it again.
  std::recursive_mutex mutex;
  std::vector<std::pair<HandlerID, HandlerTy>> handlers;
  // Only ever counts up, so the first handler gets 1, the next 2, and an erased ID is not handed
  // out again.
  HandlerID nextID = 1;
};

DiagnosticEngine::DiagnosticEngine() : impl(std::make_unique<Impl>()) {}

DiagnosticEngine::~DiagnosticEngine() = default;

DiagnosticEngine::HandlerID DiagnosticEngine::registerHandler(HandlerTy handler) {
  std::lock_guard<std::recursive_mutex> lock(impl->mutex);
  HandlerID id = impl->nextID++;
  impl->handlers.emplace_back(id, std::move(handler));
  return id;
}

// An ID that is not in the list, for instance one already erased, is ignored.
void DiagnosticEngine::eraseHandler(HandlerID id) {
  std::lock_guard<std::recursive_mutex> lock(impl->mutex);
  auto &handlers = impl->handlers;
  for (auto it = handlers.begin(); it != handlers.end(); ++it)
    if (it->first == id) {
      handlers.erase(it);
      return;
    }
}

// Only wraps the diagnostic together with this engine. No handler runs until the returned object
// is reported.
InFlightDiagnostic DiagnosticEngine::emit(Location loc, DiagnosticSeverity severity) {
  return InFlightDiagnostic(this, Diagnostic(loc, severity));
}

void DiagnosticEngine::emit(Diagnostic &&diag) {
  std::lock_guard<std::recursive_mutex> lock(impl->mutex);
  // Newest first. A copy of each handler is called, so a handler may
  // register or erase handlers (itself included) while it runs.
  for (size_t i = impl->handlers.size(); i-- > 0;) {
    // The list may have shrunk during the previous call. With three handlers, if the one at index
    // 2 erases all three, indices 1 and 0 are past the end and are skipped. Handlers added during
    // the loop land at the end and do not see this diagnostic.
    if (i >= impl->handlers.size())
      continue;
    HandlerTy handler = impl->handlers[i].second;
    // Success means the handler has consumed the diagnostic; failure passes it on to the next
    // older one.
    if (succeeded(handler(diag)))
      return;
  }
  raw_ostream &os = brenvo::errs();
  printFallback(os, diag);
  os.flush();
}

//===- ScopedDiagnosticHandler ---------------------------------------------===//

void ScopedDiagnosticHandler::registerWith(DiagnosticEngine::HandlerTy handler) {
  DiagnosticEngine &engine = getDiagEngineOf(ctx);
  // One object owns at most one registration, so an earlier handler is removed before the new one
  // is added.
  if (handlerID)
    engine.eraseHandler(*handlerID);
  handlerID = engine.registerHandler(std::move(handler));
}

// Looks the engine up through the context again, so the context must outlive this object.
ScopedDiagnosticHandler::~ScopedDiagnosticHandler() {
  if (handlerID)
    getDiagEngineOf(ctx).eraseHandler(*handlerID);
}

//===- Free functions ------------------------------------------------------===//

namespace {
InFlightDiagnostic emitAt(Location loc, DiagnosticSeverity severity, StringRef message) {
  // The engine is reached through the location's context, so a null location yields a
  // default-constructed result and the message is dropped.
  if (!loc)
    return InFlightDiagnostic();
  InFlightDiagnostic diag = getDiagEngineOf(loc.getContext()).emit(loc, severity);
  if (!message.empty())
    diag << message;
  return diag;
}
} // namespace

InFlightDiagnostic emitError(Location loc) {
  return emitAt(loc, DiagnosticSeverity::Error, StringRef());
}
InFlightDiagnostic emitError(Location loc, StringRef message) {
  return emitAt(loc, DiagnosticSeverity::Error, message);
}
InFlightDiagnostic emitWarning(Location loc) {
  return emitAt(loc, DiagnosticSeverity::Warning, StringRef());
}
InFlightDiagnostic emitWarning(Location loc, StringRef message) {
  return emitAt(loc, DiagnosticSeverity::Warning, message);
}
InFlightDiagnostic emitRemark(Location loc) {
  return emitAt(loc, DiagnosticSeverity::Remark, StringRef());
}
InFlightDiagnostic emitRemark(Location loc, StringRef message) {
  return emitAt(loc, DiagnosticSeverity::Remark, message);
}

StringRef getSeverityName(DiagnosticSeverity severity) {
  switch (severity) {
  case DiagnosticSeverity::Note:
    return "note";
  case DiagnosticSeverity::Warning:
    return "warning";
  case DiagnosticSeverity::Error:
    return "error";
  case DiagnosticSeverity::Remark:
    return "remark";
  }
  // Reached only for a value outside the four enumerators, which is then labelled as an error.
  return "error";
}

} // namespace ozrel
