#ifndef OZREL_BYTECODE_BYTECODEROUNDTRIP_H
#define OZREL_BYTECODE_BYTECODEROUNDTRIP_H

// A copy of IR made by writing it as bytecode and reading it back, for tools
// and tests that check the format keeps everything the text shows.

#include "ozrel/Bytecode/BytecodeWriter.h"
#include "ozrel/IR/OwningOpRef.h"

namespace ozrel {

class Operation;

/// Writes `op` as bytecode and reads it back into `op`'s context; the copy,
/// or null after an error was reported (by the writer or the reader).
OwningOpRef<Operation *> roundTripThroughBytecode(Operation *op,
                                                  const BytecodeWriterConfig &config = {});

} // namespace ozrel

#endif // OZREL_BYTECODE_BYTECODEROUNDTRIP_H
