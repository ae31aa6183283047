// Fuzz target for the textual IR: any input must parse or fail with diagnostics, never crash,
// hang or grow without bound; what parses and verifies must print back to the same text.

#include "ozrel/Dialect/Func/FuncOps.h"
#include "ozrel/IR/OZRELContext.h"
#include "ozrel/Tools/RoundTripCheck.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  ozrel::DialectRegistry registry;
  registry.insert<ozrel::func::FuncDialect>();
  std::string problem;
  brenvo::StringRef text(reinterpret_cast<const char *>(data), size);
  if (brenvo::failed(ozrel::checkTextRoundTrip(registry, text, problem))) {
    std::fprintf(stderr, "round trip broken: %s\n", problem.c_str());
    std::abort();
  }
  return 0;
}
