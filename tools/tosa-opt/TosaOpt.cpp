// tosa-opt: reads a module, verifies it and prints it, or checks the diagnostics it announces.
// The work is in the Tools library so tests and benchmarks drive the same code.

#include "ozrel/IR/OZRELContext.h"
#include "ozrel/Tools/OptMain.h"

#ifdef OZREL_HAVE_TOSA
#include "tosa/TosaDialect.h"
#endif

int main(int argc, char **argv) {
  ozrel::DialectRegistry registry;
  ozrel::registerPlatformDialects(registry);
#ifdef OZREL_HAVE_TOSA
  registry.insert<ozrel::tosa::TosaDialect>();
#endif
  return ozrel::optMain(argc, argv, registry);
}
