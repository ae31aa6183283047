/*
 * Checks that a valid module survives being written and read back. The input, text or bytecode, is
 * loaded and verified, then printed, reparsed and printed again in the custom and the generic
 * form, and finally copied through bytecode. Modules are compared by their printed text, and the
 * first mismatch ends the check with a report in `problem`. One context serves all the modules,
 * and its handler gathers diagnostics in a string that is emptied before each new attempt.
 */
#include "ozrel/Tools/RoundTripCheck.h"

#include "ozrel/Bytecode/BytecodeReader.h"
#include "ozrel/Bytecode/BytecodeRoundTrip.h"
#include "ozrel/IR/BuiltinOps.h"
#include "ozrel/IR/Diagnostics.h"
#include "ozrel/IR/OZRELContext.h"
#include "ozrel/IR/Verifier.h"
#include "ozrel/Parser/Parser.h"
#include "ozrel/Printer/AsmState.h"

namespace ozrel {

namespace {

// The closing newline keeps the next "---" heading of a report on its own line. Both sides of a
// comparison get it, so it cannot cause a difference.
std::string printToString(Operation *op, const OpPrintingFlags &flags) {
  std::string text;
  brenvo::raw_string_ostream os(text);
  op->print(os, flags);
  os << "\n";
  os.flush();
  return text;
}

} // namespace

brenvo::LogicalResult checkRoundTrip(const DialectRegistry &registry, brenvo::StringRef text,
                                     std::string &problem) {
  OZRELContext context(registry, OZRELContext::Threading::DISABLED);
  context.allowUnregisteredDialects(true);
  // Messages are kept only to explain a broken round trip; invalid input is expected.
  std::string messages;
  context.getDiagEngine().registerHandler([&](Diagnostic &diag) -> brenvo::LogicalResult {
    messages += diag.str();
    messages += "\n";
    return brenvo::success();
  });

  OwningOpRef<ModuleOp> module = isBytecode(text) ? readBytecodeModule(text, &context, "input")
                                                  : parseSourceString(text, &context, "input");
  // Input that does not load or verify counts as success and leaves `problem` untouched, so
  // arbitrary text may be passed in.
  if (!module || brenvo::failed(verify(module->getOperation())))
    return brenvo::success();

  for (bool generic : {false, true}) {
    OpPrintingFlags flags;
    flags.printGenericOpForm(generic);
    StringRef form = generic ? "generic" : "custom";
    std::string first = printToString(module->getOperation(), flags);
    // Drops what loading the input or the previous form left behind, so a report quotes just this
    // reparse and its verification.
    messages.clear();
    OwningOpRef<ModuleOp> again = parseSourceString(first, &context, "printed");
    if (!again) {
      problem = "the " + form.str() + " form printed from a valid module does not parse:\n" +
                messages + "--- printed text:\n" + first;
      return brenvo::failure();
    }
    if (brenvo::failed(verify(again->getOperation()))) {
      problem = "the " + form.str() + " form printed from a valid module does not verify:\n" +
                messages + "--- printed text:\n" + first;
      return brenvo::failure();
    }
    std::string second = printToString(again->getOperation(), flags);
    // Locations are not requested in `flags`, since the second module was parsed from the buffer
    // "printed" and not from the input.
    if (second != first) {
      problem = "the " + form.str() + " form does not print back the same:\n--- first:\n" + first +
                "--- after parsing it again:\n" + second;
      return brenvo::failure();
    }
  }

  // The copy through bytecode must hold the same IR: the generic form shows every property,
  // attribute and location, so two different modules cannot print alike there.
  OpPrintingFlags exact;
  exact.printGenericOpForm().enableDebugInfo();
  // Printed before the copy is attempted, because the failure reports below quote it.
  std::string original = printToString(module->getOperation(), exact);
  messages.clear();
  OwningOpRef<Operation *> copy = roundTripThroughBytecode(module->getOperation());
  if (!copy) {
    problem = "a valid module does not survive bytecode:\n" + messages + "--- module:\n" + original;
    return brenvo::failure();
  }
  if (brenvo::failed(verify(copy.get()))) {
    problem =
        "the copy through bytecode does not verify:\n" + messages + "--- module:\n" + original;
    return brenvo::failure();
  }
  std::string copied = printToString(copy.get(), exact);
  if (copied != original) {
    problem = "the copy through bytecode differs:\n--- original:\n" + original +
              "--- after bytecode:\n" + copied;
    return brenvo::failure();
  }
  return brenvo::success();
}

} // namespace ozrel
