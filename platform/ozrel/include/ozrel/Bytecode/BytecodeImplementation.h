#ifndef OZREL_BYTECODE_BYTECODEIMPLEMENTATION_H
#define OZREL_BYTECODE_BYTECODEIMPLEMENTATION_H

// What dialects and operations see of the binary IR format: a reader and a
// writer of primitive values and of references to attributes and types, and
// the dialect interface through which a dialect encodes its own attributes,
// types and version.

#include "ozrel/IR/Attributes.h"
#include "ozrel/IR/BuiltinAttributes.h"
#include "ozrel/IR/Diagnostics.h"
#include "ozrel/IR/Dialect.h"
#include "ozrel/IR/DialectInterface.h"
#include "ozrel/IR/Types.h"

#include <cstdint>
#include <memory>
#include <string_view>
#include <type_traits>

namespace ozrel {

class Operation;

/// The version of a dialect's encoding, as the dialect defines it; the
/// reader hands it back to the dialect when upgrading what it read.
class DialectVersion {
public:
  virtual ~DialectVersion() = default;
};

namespace detail {
/// The qualified spelling of class T ("ozrel::IntegerAttr"), as the compiler
/// writes the template argument in this function's signature.
template <typename T>
constexpr std::string_view qualifiedClassNameOf() {
  std::string_view sig = __PRETTY_FUNCTION__;
  size_t start = sig.find("T = ");
  if (start == std::string_view::npos)
    return std::string_view();
  start += 4;
  size_t end = sig.find_first_of(";]", start);
  if (end == std::string_view::npos)
    end = sig.size();
  return sig.substr(start, end - start);
}

/// The name the typed reads use for class T in their messages; the dense
/// array aliases are named as users write them.
template <typename T>
constexpr std::string_view bytecodeClassName() {
  if constexpr (std::is_same_v<T, DenseBoolArrayAttr>)
    return "ozrel::DenseBoolArrayAttr";
  else if constexpr (std::is_same_v<T, DenseI8ArrayAttr>)
    return "ozrel::DenseI8ArrayAttr";
  else if constexpr (std::is_same_v<T, DenseI16ArrayAttr>)
    return "ozrel::DenseI16ArrayAttr";
  else if constexpr (std::is_same_v<T, DenseI32ArrayAttr>)
    return "ozrel::DenseI32ArrayAttr";
  else if constexpr (std::is_same_v<T, DenseI64ArrayAttr>)
    return "ozrel::DenseI64ArrayAttr";
  else if constexpr (std::is_same_v<T, DenseF32ArrayAttr>)
    return "ozrel::DenseF32ArrayAttr";
  else if constexpr (std::is_same_v<T, DenseF64ArrayAttr>)
    return "ozrel::DenseF64ArrayAttr";
  else
    return qualifiedClassNameOf<T>();
}
} // namespace detail

/// Reads what a DialectBytecodeWriter wrote. Every read checks the bounds of
/// its input and fails (after reporting through emitError) instead of
/// reading past them; callers stop at the first failure.
class DialectBytecodeReader {
public:
  virtual ~DialectBytecodeReader() = default;

  /// Starts an error diagnostic about the input being read.
  virtual InFlightDiagnostic emitError(StringRef message = {}) const = 0;
  /// The context attributes and types are made in.
  virtual OZRELContext *getContext() const = 0;
  /// The format version of the file being read.
  virtual uint64_t getBytecodeVersion() const = 0;
  /// The version the file records for dialect `dialectName`, or failure when
  /// it records none.
  virtual FailureOr<const DialectVersion *> getDialectVersion(StringRef dialectName) const = 0;
  /// The version the file records for dialect class T.
  template <typename T>
  FailureOr<const DialectVersion *> getDialectVersion() const {
    return getDialectVersion(T::getDialectNamespace());
  }
  /// The bytes not yet read from the current payload.
  virtual uint64_t getRemainingSize() const = 0;

  /// Reads an unsigned integer (7 bits per byte, low first).
  virtual LogicalResult readVarInt(uint64_t &result) = 0;
  /// Reads a signed integer (zigzag over readVarInt).
  LogicalResult readSignedVarInt(int64_t &result) {
    uint64_t raw;
    if (failed(readVarInt(raw)))
      return failure();
    result = static_cast<int64_t>((raw >> 1) ^ (~(raw & 1) + 1));
    return success();
  }
  /// Reads an unsigned integer whose low bit is a flag.
  LogicalResult readVarIntWithFlag(uint64_t &result, bool &flag) {
    if (failed(readVarInt(result)))
      return failure();
    flag = result & 1;
    result >>= 1;
    return success();
  }
  /// Reads a byte as a boolean (0 or 1; anything else is an error).
  virtual LogicalResult readBool(bool &result) = 0;
  /// Reads an integer of `bitWidth` bits.
  virtual FailureOr<APInt> readAPIntWithKnownWidth(unsigned bitWidth) = 0;
  /// Reads a float of format `semantics`.
  virtual FailureOr<APFloat> readAPFloatWithKnownSemantics(const fltSemantics &semantics) = 0;
  /// Reads a string; it stays valid while the input buffer does.
  virtual LogicalResult readString(StringRef &result) = 0;
  /// Reads raw bytes; they stay valid while the input buffer does.
  virtual LogicalResult readBlob(ArrayRef<char> &result) = 0;

  /// Reads a reference to an attribute; a missing one is an error.
  virtual LogicalResult readAttribute(Attribute &result) = 0;
  /// Reads a reference to an attribute that may be absent (null).
  virtual LogicalResult readOptionalAttribute(Attribute &result) = 0;
  /// Reads a reference to a type.
  virtual LogicalResult readType(Type &result) = 0;

  /// Reads an attribute that must be a T ("expected T, but got: ATTR").
  template <typename T>
  requires(!std::is_same_v<T, Attribute>) LogicalResult readAttribute(T &result) {
    Attribute attr;
    if (failed(readAttribute(attr)))
      return failure();
    if (auto typed = dyn_cast<T>(attr)) {
      result = typed;
      return success();
    }
    return emitError() << "expected " << StringRef(detail::bytecodeClassName<T>())
                       << ", but got: " << attr;
  }
  /// Reads an attribute that may be absent (null) or else must be a T.
  template <typename T>
  requires(!std::is_same_v<T, Attribute>) LogicalResult readOptionalAttribute(T &result) {
    Attribute attr;
    if (failed(readOptionalAttribute(attr)))
      return failure();
    if (!attr) {
      result = T();
      return success();
    }
    if (auto typed = dyn_cast<T>(attr)) {
      result = typed;
      return success();
    }
    return emitError() << "expected " << StringRef(detail::bytecodeClassName<T>())
                       << ", but got: " << attr;
  }
  /// Reads a type that must be a T ("expected T, but got: TYPE").
  template <typename T>
  requires(!std::is_same_v<T, Type>) LogicalResult readType(T &result) {
    Type type;
    if (failed(readType(type)))
      return failure();
    if (auto typed = dyn_cast<T>(type)) {
      result = typed;
      return success();
    }
    return emitError() << "expected " << StringRef(detail::bytecodeClassName<T>())
                       << ", but got: " << type;
  }

  /// Reads a count, then that many elements with `readElement(T&)`. The
  /// count is checked against the input left before anything is allocated.
  template <typename T, typename FnT>
  LogicalResult readList(SmallVectorImpl<T> &result, FnT &&readElement) {
    uint64_t count;
    if (failed(readVarInt(count)))
      return failure();
    if (count > getRemainingSize())
      return emitError() << "list of " << count << " elements is longer than the input";
    result.reserve(result.size() + count);
    for (uint64_t i = 0; i < count; ++i) {
      T element{};
      if (failed(readElement(element)))
        return failure();
      result.push_back(element);
    }
    return success();
  }
  /// Reads a list of attributes that must each be a T.
  template <typename T>
  LogicalResult readAttributes(SmallVectorImpl<T> &result) {
    return readList(result, [this](T &element) { return readAttribute(element); });
  }
  /// Reads a list of types that must each be a T.
  template <typename T>
  LogicalResult readTypes(SmallVectorImpl<T> &result) {
    return readList(result, [this](T &element) { return readType(element); });
  }
  /// Reads a list of signed integers.
  LogicalResult readSignedVarInts(SmallVectorImpl<int64_t> &result) {
    return readList(result, [this](int64_t &element) { return readSignedVarInt(element); });
  }
};

/// Writes primitive values and references to attributes and types into the
/// binary IR; a DialectBytecodeReader reads them back in the same order.
class DialectBytecodeWriter {
public:
  virtual ~DialectBytecodeWriter() = default;

  /// The format version being written.
  virtual int64_t getBytecodeVersion() const = 0;
  /// The version of dialect `dialectName` the writer was asked to target, or
  /// failure when none was given.
  virtual FailureOr<const DialectVersion *> getDialectVersion(StringRef dialectName) const = 0;
  /// The version of dialect class T the writer targets.
  template <typename T>
  FailureOr<const DialectVersion *> getDialectVersion() const {
    return getDialectVersion(T::getDialectNamespace());
  }

  /// Writes an unsigned integer.
  virtual void writeVarInt(uint64_t value) = 0;
  /// Writes a signed integer (zigzag, so small magnitudes stay short).
  void writeSignedVarInt(int64_t value) {
    writeVarInt((static_cast<uint64_t>(value) << 1) ^ static_cast<uint64_t>(value >> 63));
  }
  /// Writes an unsigned integer with a flag in its low bit.
  void writeVarIntWithFlag(uint64_t value, bool flag) {
    writeVarInt((value << 1) | (flag ? 1 : 0));
  }
  /// Writes a boolean as one byte.
  virtual void writeOwnedBool(bool value) = 0;
  /// Writes an integer whose width the reader knows.
  virtual void writeAPIntWithKnownWidth(const APInt &value) = 0;
  /// Writes a float whose format the reader knows.
  virtual void writeAPFloatWithKnownSemantics(const APFloat &value) = 0;
  /// Writes a string (interned in the file's string table).
  virtual void writeOwnedString(StringRef value) = 0;
  /// Writes a string; the same as writeOwnedString (the writer always copies).
  void writeString(StringRef value) { writeOwnedString(value); }
  /// Writes raw bytes.
  virtual void writeOwnedBlob(ArrayRef<char> blob) = 0;

  /// Writes a reference to an attribute (which must not be null).
  virtual void writeAttribute(Attribute attr) = 0;
  /// Writes a reference to an attribute that may be null.
  virtual void writeOptionalAttribute(Attribute attr) = 0;
  /// Writes a reference to a type.
  virtual void writeType(Type type) = 0;

  /// Writes the size of `range`, then each element with `writeElement`.
  template <typename RangeT, typename FnT>
  void writeList(const RangeT &range, FnT &&writeElement) {
    writeVarInt(static_cast<uint64_t>(std::size(range)));
    for (const auto &element : range)
      writeElement(element);
  }
  /// Writes a list of attributes.
  template <typename T>
  void writeAttributes(ArrayRef<T> attrs) {
    writeList(attrs, [this](T attr) { writeAttribute(attr); });
  }
  /// Writes a list of types.
  template <typename T>
  void writeTypes(ArrayRef<T> types) {
    writeList(types, [this](T type) { writeType(type); });
  }
  /// Writes a list of signed integers.
  void writeSignedVarInts(ArrayRef<int64_t> values) {
    writeList(values, [this](int64_t v) { writeSignedVarInt(v); });
  }
};

/// The dialect interface through which the bytecode writer and reader
/// encode a dialect's own attributes and types and its version. A dialect
/// without it, or whose write hooks fail, has its attributes and types
/// stored as their text and parsed back.
class BytecodeDialectInterface : public DialectInterface::Base<BytecodeDialectInterface> {
public:
  /// Attaches the interface to `dialect`.
  explicit BytecodeDialectInterface(Dialect *dialect) : Base(dialect) {}

  /// Reads an attribute this dialect's writeAttribute wrote; null (after
  /// reporting) on failure.
  virtual Attribute readAttribute(DialectBytecodeReader &reader) const;
  /// Reads a type this dialect's writeType wrote; null on failure.
  virtual Type readType(DialectBytecodeReader &reader) const;
  /// Writes `attr` in the dialect's own encoding; failure means there is
  /// none, and the writer stores the attribute's text instead.
  virtual LogicalResult writeAttribute(Attribute attr, DialectBytecodeWriter &writer) const;
  /// Writes `type` in the dialect's own encoding (failure as above).
  virtual LogicalResult writeType(Type type, DialectBytecodeWriter &writer) const;
  /// Writes the dialect's version; writing nothing records no version.
  virtual void writeVersion(DialectBytecodeWriter &writer) const;
  /// Reads a version writeVersion wrote; null (after reporting) on failure.
  virtual std::unique_ptr<DialectVersion> readVersion(DialectBytecodeReader &reader) const;
  /// Brings IR read from a file of dialect version `version` up to date.
  virtual LogicalResult upgradeFromVersion(Operation *topLevelOp,
                                           const DialectVersion &version) const;
};

} // namespace ozrel

#endif // OZREL_BYTECODE_BYTECODEIMPLEMENTATION_H
