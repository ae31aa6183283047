/*
 * Builds the dialect registry the fuzz targets share and turns each kind of fault into a message
 * on stderr followed by an abort.
 */
#include "FuzzDialects.h"

#include "ozrel/IR/OZRELContext.h"
#include "ozrel/Tools/OptMain.h"

#ifdef OZREL_HAVE_TOSA
#include "tosa/TosaDialect.h"
#endif

#include <cstdio>
#include <cstdlib>

namespace fuzz {

const ozrel::DialectRegistry &registry() {
  // Built on the first call and reused afterwards, so running many inputs in one process does not
  // repeat the registration.
  static const ozrel::DialectRegistry result = [] {
    ozrel::DialectRegistry dialects;
    ozrel::registerPlatformDialects(dialects);
#ifdef OZREL_HAVE_TOSA
    dialects.insert<ozrel::tosa::TosaDialect>();
#endif
    return dialects;
  }();
  return result;
}

namespace {

// Not inlined, so the abort keeps this function's own frame on the stack and the fault kinds stay
// distinguishable.
[[noreturn]] __attribute__((noinline)) void readerSilent(const std::string &what) {
  std::fprintf(stderr, "reader failed without an error diagnostic: %s\n", what.c_str());
  std::abort();
}

[[noreturn]] __attribute__((noinline)) void textRoundTrip(const std::string &what) {
  std::fprintf(stderr, "text round trip broken: %s\n", what.c_str());
  std::abort();
}

[[noreturn]] __attribute__((noinline)) void bytecodeRoundTrip(const std::string &what) {
  std::fprintf(stderr, "bytecode round trip broken: %s\n", what.c_str());
  std::abort();
}

} // namespace

void report(Fault fault, const std::string &what) {
  // The cases need no break, since each callee never returns. The abort after the switch keeps
  // that promise for a value outside the enumeration.
  switch (fault) {
  case Fault::ReaderSilent:
    readerSilent(what);
  case Fault::TextRoundTrip:
    textRoundTrip(what);
  case Fault::BytecodeRoundTrip:
    bytecodeRoundTrip(what);
  }
  std::abort();
}

} // namespace fuzz
