#ifndef OZREL_BYTECODE_BYTECODEREADER_H
#define OZREL_BYTECODE_BYTECODEREADER_H

// Reads the binary IR format back into operations. Any input is safe to
// read: truncated, corrupt or crafted data gives one error diagnostic at
// `BUFFER:0:0` and a null result, never a crash, a hang or an allocation
// larger than the input justifies.

#include "brenvo/StringRef.h"
#include "ozrel/IR/BuiltinOps.h"
#include "ozrel/IR/OwningOpRef.h"

namespace ozrel {

class Operation;
class OZRELContext;

/// True when `buffer` starts with the bytecode magic number.
bool isBytecode(brenvo::StringRef buffer);

/// Reads the operation stored in `buffer` into `context`; null after
/// reporting an error. `bufferName` names the input in diagnostics.
OwningOpRef<Operation *> readBytecodeFile(brenvo::StringRef buffer, OZRELContext *context,
                                          brenvo::StringRef bufferName = "<bytecode>");

/// Like readBytecodeFile, for callers that need a module: an operation of
/// another kind is reported ("bytecode holds 'NAME', not a module") and dropped.
OwningOpRef<ModuleOp> readBytecodeModule(brenvo::StringRef buffer, OZRELContext *context,
                                         brenvo::StringRef bufferName = "<bytecode>");

} // namespace ozrel

#endif // OZREL_BYTECODE_BYTECODEREADER_H
