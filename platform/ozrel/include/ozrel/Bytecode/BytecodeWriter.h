#ifndef OZREL_BYTECODE_BYTECODEWRITER_H
#define OZREL_BYTECODE_BYTECODEWRITER_H

// Writes an operation (usually a module) and everything nested in it in the
// binary IR format.

#include "brenvo/LogicalResult.h"
#include "brenvo/StringRef.h"
#include "brenvo/raw_ostream.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>

namespace ozrel {

class DialectVersion;
class Operation;

/// The format version this writer produces by default (and the newest the
/// reader accepts).
constexpr int64_t kCurrentBytecodeVersion = 1;
/// The oldest format version the reader accepts.
constexpr int64_t kMinimumBytecodeVersion = 1;

/// Choices the bytecode writer offers.
class BytecodeWriterConfig {
public:
  BytecodeWriterConfig() = default;

  /// Asks for format version `version`; writing fails for a version the
  /// writer cannot produce.
  void setDesiredBytecodeVersion(int64_t version) { desiredVersion = version; }
  /// The format version to write.
  int64_t getDesiredBytecodeVersion() const { return desiredVersion; }

  /// Stores every dialect attribute and type as its text, even when its
  /// dialect has an encoding of its own (for tests and for readers that lack
  /// the dialect's bytecode support).
  void setTextForDialectEncodings(bool enable = true) { textOnly = enable; }
  /// True when dialect encodings are bypassed for text.
  bool getTextForDialectEncodings() const { return textOnly; }

  /// The version of dialect `dialectName` its write hooks should target
  /// (they ask through DialectBytecodeWriter::getDialectVersion).
  void setDialectVersion(brenvo::StringRef dialectName, std::shared_ptr<DialectVersion> version) {
    dialectVersions[dialectName.str()] = std::move(version);
  }
  /// The version given for `dialectName`, or null.
  const DialectVersion *getDialectVersion(brenvo::StringRef dialectName) const {
    auto it = dialectVersions.find(dialectName.str());
    return it == dialectVersions.end() ? nullptr : it->second.get();
  }

private:
  int64_t desiredVersion = kCurrentBytecodeVersion;
  bool textOnly = false;
  std::map<std::string, std::shared_ptr<DialectVersion>> dialectVersions;
};

/// Writes `op` and its regions to `os` as bytecode. Fails, reporting an
/// error at the operation, when something cannot be encoded (an operand
/// defined outside `op`, an unsupported version).
brenvo::LogicalResult writeBytecodeToFile(Operation *op, brenvo::raw_ostream &os,
                                          const BytecodeWriterConfig &config = {});

} // namespace ozrel

#endif // OZREL_BYTECODE_BYTECODEWRITER_H
