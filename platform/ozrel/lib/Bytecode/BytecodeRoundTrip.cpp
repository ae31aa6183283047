/*
 * Serializes an operation to bytecode in memory, then parses those bytes in the same context into
 * a separately owned operation.
 */
#include "ozrel/Bytecode/BytecodeRoundTrip.h"

#include "ozrel/Bytecode/BytecodeReader.h"
#include "ozrel/IR/Operation.h"

#include <string>

namespace ozrel {

OwningOpRef<Operation *> roundTripThroughBytecode(Operation *op,
                                                  const BytecodeWriterConfig &config) {
  std::string buffer;
  {
    raw_string_ostream os(buffer);
    // The writer has already emitted an error on each failure path, so returning null is enough.
    if (failed(writeBytecodeToFile(op, os, config)))
      return nullptr;
    os.flush();
  }
  return readBytecodeFile(buffer, op->getContext(), "<bytecode round trip>");
}

} // namespace ozrel
