// tosa-opt: reads a module, verifies it and prints it, or checks the diagnostics it announces.
// The work is in the Tools library so tests and benchmarks drive the same code.

#include "ozrel/IR/OZRELContext.h"
#include "ozrel/Tools/OptMain.h"

int main(int argc, char **argv) {
  ozrel::DialectRegistry registry;
  ozrel::registerPlatformDialects(registry);
  return ozrel::optMain(argc, argv, registry);
}
