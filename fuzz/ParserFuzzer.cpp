// Fuzz target for reading IR, as text or as bytecode: any input must read or fail with
// diagnostics, never crash, hang or grow without bound; what reads and verifies must print back
// to the same text and survive bytecode unchanged.

#include "FuzzDialects.h"

#include "ozrel/Tools/RoundTripCheck.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::string problem;
  brenvo::StringRef text(reinterpret_cast<const char *>(data), size);
  if (brenvo::failed(ozrel::checkRoundTrip(fuzz::registry(), text, problem)))
    fuzz::report(brenvo::StringRef(problem).contains("bytecode") ? fuzz::Fault::BytecodeRoundTrip
                                                                 : fuzz::Fault::TextRoundTrip,
                 problem);
  return 0;
}
