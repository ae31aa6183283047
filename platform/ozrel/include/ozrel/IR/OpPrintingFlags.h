#ifndef OZREL_IR_OPPRINTINGFLAGS_H
#define OZREL_IR_OPPRINTINGFLAGS_H

// How IR is written as text: part of the IR core, since operations and
// values take these flags when they print themselves.

namespace ozrel {

/// Options that choose how IR is written as text; cheap to copy.
class OpPrintingFlags {
public:
  /// Defaults: custom forms where available, no locations, names per isolated scope.
  OpPrintingFlags() = default;

  /// Writes every operation in the generic form, even when it has a custom one.
  OpPrintingFlags &printGenericOpForm(bool enable = true) {
    genericForm = enable;
    return *this;
  }
  /// Writes a `loc(...)` after every operation and for block arguments.
  OpPrintingFlags &enableDebugInfo(bool enable = true) {
    debugInfo = enable;
    return *this;
  }
  /// Numbers values from the printed operation itself instead of its enclosing scope.
  OpPrintingFlags &useLocalScope(bool enable = true) {
    localScope = enable;
    return *this;
  }
  /// Prints a properties dictionary's entries in the attribute dictionary instead of `<{...}>`.
  OpPrintingFlags &printPropertiesAsAttributes(bool enable = true) {
    propsAsAttrs = enable;
    return *this;
  }
  /// Prints operations without verifying them first (the printer never verifies anyway).
  OpPrintingFlags &assumeVerified(bool enable = true) {
    verified = enable;
    return *this;
  }

  /// True when the generic form is forced.
  bool shouldPrintGenericOpForm() const { return genericForm; }
  /// True when locations are written.
  bool shouldPrintDebugInfo() const { return debugInfo; }
  /// True when numbering starts at the printed operation.
  bool shouldUseLocalScope() const { return localScope; }
  /// True when properties go into the attribute dictionary.
  bool shouldPrintPropertiesAsAttributes() const { return propsAsAttrs; }
  /// True when the caller vouches that the IR is verified.
  bool shouldAssumeVerified() const { return verified; }

private:
  bool genericForm = false;
  bool debugInfo = false;
  bool localScope = false;
  bool propsAsAttrs = false;
  bool verified = false;
};

} // namespace ozrel

#endif // OZREL_IR_OPPRINTINGFLAGS_H
