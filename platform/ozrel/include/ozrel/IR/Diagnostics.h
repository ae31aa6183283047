#ifndef OZREL_IR_DIAGNOSTICS_H
#define OZREL_IR_DIAGNOSTICS_H

#include "ozrel/IR/Location.h"

#include <cstdint>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace ozrel {

class DiagnosticEngine;
class OZRELContext;

/// How serious a diagnostic is.
enum class DiagnosticSeverity { Note, Warning, Error, Remark };

/// One message about the IR: a location, a severity, the text, and notes
/// (diagnostics of severity Note) attached to it. Streaming a type or
/// attribute writes its text, bare; a range writes its elements joined by ", ".
class Diagnostic {
public:
  /// An empty message at `loc`.
  Diagnostic(Location loc, DiagnosticSeverity severity) : loc(loc), severity(severity) {}
  Diagnostic(Diagnostic &&) = default;
  Diagnostic &operator=(Diagnostic &&) = default;

  /// Where the message points.
  Location getLocation() const { return loc; }
  /// The severity.
  DiagnosticSeverity getSeverity() const { return severity; }
  /// The text so far.
  StringRef getMessage() const { return message; }
  /// The text so far, as a string.
  std::string str() const { return message; }

  /// Appends text.
  Diagnostic &operator<<(StringRef text) {
    message.append(text.data(), text.size());
    return *this;
  }
  /// Appends text.
  Diagnostic &operator<<(const char *text) { return *this << StringRef(text); }
  /// Appends text.
  Diagnostic &operator<<(const std::string &text) { return *this << StringRef(text); }
  /// Appends one character.
  Diagnostic &operator<<(char c) {
    message.push_back(c);
    return *this;
  }
  /// Appends a signed integer in decimal.
  Diagnostic &operator<<(signed char v) { return appendSigned(v); }
  /// Appends an unsigned integer in decimal.
  Diagnostic &operator<<(unsigned char v) { return appendUnsigned(v); }
  /// Appends a signed integer in decimal.
  Diagnostic &operator<<(short v) { return appendSigned(v); }
  /// Appends an unsigned integer in decimal.
  Diagnostic &operator<<(unsigned short v) { return appendUnsigned(v); }
  /// Appends a signed integer in decimal.
  Diagnostic &operator<<(int v) { return appendSigned(v); }
  /// Appends an unsigned integer in decimal.
  Diagnostic &operator<<(unsigned v) { return appendUnsigned(v); }
  /// Appends a signed integer in decimal.
  Diagnostic &operator<<(long v) { return appendSigned(v); }
  /// Appends an unsigned integer in decimal.
  Diagnostic &operator<<(unsigned long v) { return appendUnsigned(v); }
  /// Appends a signed integer in decimal.
  Diagnostic &operator<<(long long v) { return appendSigned(v); }
  /// Appends an unsigned integer in decimal.
  Diagnostic &operator<<(unsigned long long v) { return appendUnsigned(v); }
  /// Appends a number in the shortest form that reads back the same.
  Diagnostic &operator<<(double v);
  /// Appends a number in the shortest form that reads back the same.
  Diagnostic &operator<<(float v) { return *this << static_cast<double>(v); }
  /// Appends an integer in signed decimal.
  Diagnostic &operator<<(const APInt &v);
  /// Appends an integer in decimal by its own signedness.
  Diagnostic &operator<<(const APSInt &v);
  /// Appends the type's text.
  Diagnostic &operator<<(Type type);
  /// Appends the attribute's text.
  Diagnostic &operator<<(Attribute attr);
  /// Appends any typed handle of a type or attribute (IntegerAttr, ShapedType, ...).
  template <typename T>
  requires(std::is_base_of_v<Type, T> && !std::is_same_v<T, Type>) Diagnostic &
  operator<<(const T &type) {
    return *this << static_cast<Type>(type);
  }
  /// Appends an attribute of a derived class.
  template <typename T>
  requires(std::is_base_of_v<Attribute, T> && !std::is_same_v<T, Attribute>) Diagnostic &
  operator<<(const T &attr) {
    return *this << static_cast<Attribute>(attr);
  }
  /// Appends a name-like value (e.g. an OperationName) through getStringRef().
  template <typename T>
  requires(requires(const T &v) {
    { v.getStringRef() } -> std::convertible_to<StringRef>;
  } && !std::is_base_of_v<Attribute, T>) Diagnostic &
  operator<<(const T &named) {
    return *this << StringRef(named.getStringRef());
  }
  /// Appends a range's elements joined by ", ".
  template <typename RangeT>
  requires(
      !std::is_convertible_v<const RangeT &, StringRef> && !std::is_base_of_v<Type, RangeT> &&
      !std::is_base_of_v<Attribute, RangeT> && !requires(const RangeT &v) { v.getStringRef(); } &&
      requires(const RangeT &r, Diagnostic &d) {
        std::begin(r);
        std::end(r);
        d << *std::begin(r);
      }) Diagnostic &
  operator<<(const RangeT &range) {
    bool first = true;
    for (const auto &element : range) {
      if (!first)
        *this << ", ";
      first = false;
      *this << element;
    }
    return *this;
  }

  /// Attaches a note at `noteLoc` (default: this diagnostic's location) and
  /// returns it for streaming its text.
  Diagnostic &attachNote(std::optional<Location> noteLoc = std::nullopt);
  /// The number of attached notes.
  size_t getNumNotes() const { return notes.size(); }
  /// The i-th attached note.
  Diagnostic &getNote(size_t i) { return *notes[i]; }
  /// The i-th attached note.
  const Diagnostic &getNote(size_t i) const { return *notes[i]; }

  /// Iteration over the notes.
  class NoteIterator {
  public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = Diagnostic;
    using difference_type = std::ptrdiff_t;
    using pointer = Diagnostic *;
    using reference = Diagnostic &;
    /// Points at the note `it` refers to.
    explicit NoteIterator(std::vector<std::unique_ptr<Diagnostic>>::const_iterator it) : it(it) {}
    /// The note.
    Diagnostic &operator*() const { return **it; }
    /// The note's members.
    Diagnostic *operator->() const { return it->get(); }
    /// Steps forward.
    NoteIterator &operator++() {
      ++it;
      return *this;
    }
    /// Steps forward.
    NoteIterator operator++(int) {
      NoteIterator old = *this;
      ++it;
      return old;
    }
    /// Position comparison.
    bool operator==(const NoteIterator &rhs) const { return it == rhs.it; }
    /// Position comparison.
    bool operator!=(const NoteIterator &rhs) const { return it != rhs.it; }

  private:
    std::vector<std::unique_ptr<Diagnostic>>::const_iterator it;
  };
  /// A range over the notes.
  struct NoteRange {
    NoteIterator b, e;
    /// The first note.
    NoteIterator begin() const { return b; }
    /// Past the last note.
    NoteIterator end() const { return e; }
    /// The number of notes.
    size_t size() const { return static_cast<size_t>(std::distance(b, e)); }
    /// True without notes.
    bool empty() const { return b == e; }
  };
  /// The attached notes, in the order they were attached.
  NoteRange getNotes() const {
    return NoteRange{NoteIterator(notes.begin()), NoteIterator(notes.end())};
  }

  /// Writes the message text (without location or severity).
  void print(raw_ostream &os) const { os << StringRef(message); }

  /// A diagnostic stands for a failed step.
  operator LogicalResult() const { return failure(); }

private:
  Diagnostic &appendSigned(long long v);
  Diagnostic &appendUnsigned(unsigned long long v);

  Location loc;
  DiagnosticSeverity severity;
  std::string message;
  std::vector<std::unique_ptr<Diagnostic>> notes;
};

/// Writes a diagnostic's text.
inline raw_ostream &operator<<(raw_ostream &os, const Diagnostic &diag) {
  diag.print(os);
  return os;
}

/// A diagnostic being built; it is reported when it goes out of scope (or
/// at report()), unless abandoned. An inactive one (made without an engine,
/// or moved from, or already reported) ignores everything streamed into it.
/// It converts to failure, so `return emitError(loc) << "...";` fails.
class InFlightDiagnostic {
public:
  /// An inactive diagnostic.
  InFlightDiagnostic() = default;
  /// Takes over `other`, which becomes inactive.
  InFlightDiagnostic(InFlightDiagnostic &&other)
      : owner(other.owner), impl(std::move(other.impl)), discarded(std::move(other.discarded)) {
    other.owner = nullptr;
    other.impl.reset();
  }
  InFlightDiagnostic &operator=(InFlightDiagnostic &&other);
  InFlightDiagnostic(const InFlightDiagnostic &) = delete;
  InFlightDiagnostic &operator=(const InFlightDiagnostic &) = delete;
  /// Reports the diagnostic if still active.
  ~InFlightDiagnostic();

  /// Streams into the message when active.
  template <typename T>
  InFlightDiagnostic &operator<<(T &&arg) & {
    if (isActive())
      *impl << std::forward<T>(arg);
    return *this;
  }
  /// Streams into the message when active.
  template <typename T>
  InFlightDiagnostic &&operator<<(T &&arg) && {
    if (isActive())
      *impl << std::forward<T>(arg);
    return std::move(*this);
  }

  /// Attaches a note; on an inactive diagnostic the note goes nowhere.
  Diagnostic &attachNote(std::optional<Location> noteLoc = std::nullopt);

  /// True while the diagnostic will be reported.
  bool isActive() const { return impl.has_value(); }
  /// The diagnostic being built, when active.
  Diagnostic *getUnderlyingDiagnostic() { return impl ? &*impl : nullptr; }

  /// Sends the diagnostic to the engine now; later streaming is ignored.
  void report();
  /// Drops the diagnostic without reporting it.
  void abandon();

  /// Always failure (ParseResult and FailureOr convert from it too).
  operator LogicalResult() const { return failure(); }

private:
  friend class DiagnosticEngine;
  InFlightDiagnostic(DiagnosticEngine *owner, Diagnostic &&diag)
      : owner(owner), impl(std::move(diag)) {}

  DiagnosticEngine *owner = nullptr;
  std::optional<Diagnostic> impl;
  std::unique_ptr<Diagnostic> discarded;
};

/// Routes diagnostics to handlers. The most recently registered handler sees
/// a diagnostic first; a handler that returns failure declines it and the
/// next older one is tried. Unhandled errors go to the error stream as
/// `LOCATION: error: MESSAGE` (and likewise for the other severities).
/// Safe to use from several threads; handlers run under the engine's lock.
class DiagnosticEngine {
public:
  /// Identifies a registered handler.
  using HandlerID = uint64_t;
  /// A handler: success means handled.
  using HandlerTy = std::function<LogicalResult(Diagnostic &)>;

  DiagnosticEngine();
  ~DiagnosticEngine();
  DiagnosticEngine(const DiagnosticEngine &) = delete;
  DiagnosticEngine &operator=(const DiagnosticEngine &) = delete;

  /// Adds a handler and returns its id.
  HandlerID registerHandler(HandlerTy handler);
  /// Adds a handler that handles everything it sees.
  template <typename FnT>
  requires(std::is_invocable_r_v<void, FnT, Diagnostic &> &&
           !std::is_convertible_v<std::invoke_result_t<FnT, Diagnostic &>, LogicalResult>) HandlerID
      registerHandler(FnT &&handler) {
    return registerHandler(HandlerTy([fn = std::forward<FnT>(handler)](Diagnostic &diag) mutable {
      fn(diag);
      return success();
    }));
  }
  /// Removes a handler; unknown ids are ignored.
  void eraseHandler(HandlerID id);

  /// Starts a diagnostic that this engine reports.
  InFlightDiagnostic emit(Location loc, DiagnosticSeverity severity);
  /// Reports a finished diagnostic.
  void emit(Diagnostic &&diag);

private:
  struct Impl;
  std::unique_ptr<Impl> impl;
};

/// Registers a handler for the lifetime of the object.
class ScopedDiagnosticHandler {
public:
  /// Registers `handler` on `ctx`'s engine.
  template <typename FnT>
  ScopedDiagnosticHandler(OZRELContext *ctx, FnT &&handler);
  ScopedDiagnosticHandler(const ScopedDiagnosticHandler &) = delete;
  ScopedDiagnosticHandler &operator=(const ScopedDiagnosticHandler &) = delete;
  /// Removes the handler.
  ~ScopedDiagnosticHandler();

protected:
  /// For derived handlers that register later through setHandler.
  explicit ScopedDiagnosticHandler(OZRELContext *ctx) : ctx(ctx) {}
  /// Registers (or replaces) the handler.
  template <typename FnT>
  void setHandler(FnT &&handler);

private:
  void registerWith(DiagnosticEngine::HandlerTy handler);

  OZRELContext *ctx;
  std::optional<DiagnosticEngine::HandlerID> handlerID;
};

/// The engine of `ctx`; avoids needing the context's definition here.
DiagnosticEngine &getDiagEngineOf(OZRELContext *ctx);

template <typename FnT>
ScopedDiagnosticHandler::ScopedDiagnosticHandler(OZRELContext *ctx, FnT &&handler) : ctx(ctx) {
  setHandler(std::forward<FnT>(handler));
}

template <typename FnT>
void ScopedDiagnosticHandler::setHandler(FnT &&handler) {
  if constexpr (std::is_convertible_v<std::invoke_result_t<FnT, Diagnostic &>, LogicalResult>) {
    registerWith(DiagnosticEngine::HandlerTy(std::forward<FnT>(handler)));
  } else {
    registerWith(
        DiagnosticEngine::HandlerTy([fn = std::forward<FnT>(handler)](Diagnostic &diag) mutable {
          fn(diag);
          return success();
        }));
  }
}

/// Starts an error at `loc`.
InFlightDiagnostic emitError(Location loc);
/// Starts an error at `loc` with `message`.
InFlightDiagnostic emitError(Location loc, StringRef message);
/// Starts a warning at `loc`.
InFlightDiagnostic emitWarning(Location loc);
/// Starts a warning at `loc` with `message`.
InFlightDiagnostic emitWarning(Location loc, StringRef message);
/// Starts a remark at `loc`.
InFlightDiagnostic emitRemark(Location loc);
/// Starts a remark at `loc` with `message`.
InFlightDiagnostic emitRemark(Location loc, StringRef message);

/// The name of a severity as written in messages: "note", "warning", "error", "remark".
StringRef getSeverityName(DiagnosticSeverity severity);

} // namespace ozrel

#endif // OZREL_IR_DIAGNOSTICS_H
