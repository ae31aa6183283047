// Prints the parse rate of IR files in MB/s beside the rate of reading each file and of running
// the lexer alone over it, and the ratio of parse to lexer time (target: at most 4).
//
//   bench_parse_rate [--repeat N] FILE...
//
// Every figure is the best of N runs (default 5). Each parse runs in a fresh context, so types
// and attributes are uniqued anew; tearing the module down is not counted.

#include "brenvo/SourceMgr.h"
#include "ozrel/IR/BuiltinOps.h"
#include "ozrel/IR/OZRELContext.h"
#include "ozrel/Parser/Lexer.h"
#include "ozrel/Parser/Parser.h"
#include "ozrel/Tools/OptMain.h"

#ifdef OZREL_HAVE_TOSA
#include "tosa/TosaDialect.h"
#endif

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

using namespace ozrel;

double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

struct Figures {
  double read = 1e30;
  double lex = 1e30;
  double parse = 1e30;
  size_t tokens = 0;
};

bool measure(const char *path, const DialectRegistry &registry, int repeat, std::string &text,
             Figures &figures) {
  for (int run = 0; run < repeat; ++run) {
    auto start = std::chrono::steady_clock::now();
    std::string error;
    text.clear();
    if (!brenvo::readFileOrStdin(path, text, error)) {
      std::fprintf(stderr, "bench_parse_rate: %s\n", error.c_str());
      return false;
    }
    figures.read = std::min(figures.read, secondsSince(start));

    start = std::chrono::steady_clock::now();
    Lexer lexer(text);
    size_t tokens = 0;
    for (Token token = lexer.lexToken(); !token.is(Token::eof); token = lexer.lexToken()) {
      if (token.is(Token::error)) {
        std::fprintf(stderr, "bench_parse_rate: '%s' does not lex: %s\n", path,
                     lexer.getErrorMessage().c_str());
        return false;
      }
      ++tokens;
    }
    figures.lex = std::min(figures.lex, secondsSince(start));
    figures.tokens = tokens;

    OZRELContext context(registry);
    context.allowUnregisteredDialects(true);
    start = std::chrono::steady_clock::now();
    OwningOpRef<ModuleOp> module = parseSourceString(text, &context, path);
    double parseTime = secondsSince(start);
    if (!module) {
      std::fprintf(stderr, "bench_parse_rate: '%s' does not parse\n", path);
      return false;
    }
    figures.parse = std::min(figures.parse, parseTime);
  }
  return true;
}

} // namespace

int main(int argc, char **argv) {
  int repeat = 5;
  int first = 1;
  if (argc > 2 && std::strcmp(argv[1], "--repeat") == 0) {
    repeat = std::max(1, std::atoi(argv[2]));
    first = 3;
  }
  if (first >= argc) {
    std::fprintf(stderr, "usage: bench_parse_rate [--repeat N] FILE...\n");
    return 2;
  }

  DialectRegistry registry;
  registerPlatformDialects(registry);
#ifdef OZREL_HAVE_TOSA
  registry.insert<tosa::TosaDialect>();
#endif

  std::printf("%-24s %9s %11s %11s %11s %12s %10s\n", "file", "MB", "read MB/s", "lex MB/s",
              "parse MB/s", "ns/token", "parse/lex");
  std::string text;
  int status = 0;
  for (int i = first; i < argc; ++i) {
    Figures f;
    if (!measure(argv[i], registry, repeat, text, f)) {
      status = 1;
      continue;
    }
    const char *name = std::strrchr(argv[i], '/');
    name = name ? name + 1 : argv[i];
    double mb = double(text.size()) / 1e6;
    std::printf("%-24s %9.2f %11.0f %11.0f %11.1f %12.1f %10.2f\n", name, mb, mb / f.read,
                mb / f.lex, mb / f.parse, f.parse / double(f.tokens) * 1e9, f.parse / f.lex);
  }
  std::printf("target: parse/lex at most 4\n");
  return status;
}
