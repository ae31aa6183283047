// Fuzz target for reading IR, as text or as bytecode: any input must read or fail with
// diagnostics, never crash, hang or grow without bound; what reads and verifies must print back
// to the same text and survive bytecode.

#include "ozrel/IR/OZRELContext.h"
#include "ozrel/Tools/OptMain.h"
#include "ozrel/Tools/RoundTripCheck.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  ozrel::DialectRegistry registry;
  ozrel::registerPlatformDialects(registry);
  std::string problem;
  brenvo::StringRef text(reinterpret_cast<const char *>(data), size);
  if (brenvo::failed(ozrel::checkRoundTrip(registry, text, problem))) {
    std::fprintf(stderr, "round trip broken: %s\n", problem.c_str());
    std::abort();
  }
  return 0;
}
