// Fuzz target for the bytecode reader: any input must read or fail with an error diagnostic,
// never crash, hang or allocate beyond what the input justifies. What reads must print, and what
// also verifies must write and read back to the same text.

#include "FuzzDialects.h"

#include "ozrel/Bytecode/BytecodeReader.h"
#include "ozrel/Bytecode/BytecodeWriter.h"
#include "ozrel/IR/Diagnostics.h"
#include "ozrel/IR/OZRELContext.h"
#include "ozrel/IR/Operation.h"
#include "ozrel/IR/Verifier.h"

#include <cstdint>
#include <string>

namespace {

std::string printGeneric(ozrel::Operation *op) {
  std::string text;
  brenvo::raw_string_ostream os(text);
  op->print(os, ozrel::OpPrintingFlags().printGenericOpForm().enableDebugInfo());
  os.flush();
  return text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  ozrel::OZRELContext context(fuzz::registry(), ozrel::OZRELContext::Threading::DISABLED);
  context.allowUnregisteredDialects(true);
  unsigned errors = 0;
  std::string messages;
  ozrel::ScopedDiagnosticHandler handler(&context, [&](ozrel::Diagnostic &diag) {
    if (diag.getSeverity() == ozrel::DiagnosticSeverity::Error)
      ++errors;
    messages += diag.str();
    messages += "\n";
  });

  brenvo::StringRef buffer(reinterpret_cast<const char *>(data), size);
  ozrel::OwningOpRef<ozrel::Operation *> op = ozrel::readBytecodeFile(buffer, &context, "fuzz");
  if (!op) {
    if (errors == 0)
      fuzz::report(fuzz::Fault::ReaderSilent, "no message");
    return 0;
  }

  std::string first = printGeneric(op.get());
  // What does not verify need not survive writing: a missing required attribute, say, has no
  // encoding in the operation's own properties.
  if (brenvo::failed(ozrel::verify(op.get())))
    return 0;
  std::string bytes;
  {
    brenvo::raw_string_ostream os(bytes);
    if (brenvo::failed(ozrel::writeBytecodeToFile(op.get(), os)))
      return 0;
    os.flush();
  }
  messages.clear();
  ozrel::OwningOpRef<ozrel::Operation *> again = ozrel::readBytecodeFile(bytes, &context, "again");
  if (!again)
    fuzz::report(fuzz::Fault::BytecodeRoundTrip, "what was read and written does not read back:\n" +
                                                     messages + "--- read:\n" + first);
  std::string second = printGeneric(again.get());
  if (second != first)
    fuzz::report(fuzz::Fault::BytecodeRoundTrip,
                 "what was read does not write and read back the same:\n--- read:\n" + first +
                     "\n--- after writing and reading it again:\n" + second);
  return 0;
}
