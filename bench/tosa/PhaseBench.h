#ifndef TOSA_BENCH_PHASEBENCH_H
#define TOSA_BENCH_PHASEBENCH_H

// The harness the whole-module benchmarks share: a module's text timed through parse, verify,
// canonicalize and print, best of R runs, at two sizes so that growth shows.

#include "ozrel/Dialect/Func/FuncOps.h"
#include "ozrel/IR/BuiltinOps.h"
#include "ozrel/IR/OZRELContext.h"
#include "ozrel/IR/Verifier.h"
#include "ozrel/Parser/Parser.h"
#include "ozrel/Printer/AsmState.h"
#include "ozrel/Rewrite/Canonicalize.h"
#include "ozrel/Rewrite/FrozenRewritePatternSet.h"
#include "ozrel/Rewrite/GreedyPatternRewriteDriver.h"
#include "tosa/TosaDialect.h"

#include "brenvo/raw_ostream.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace tosabench {

enum Phase { Parse, Verify, Canonicalize, Print, NumPhases };

/// Best seconds per phase over the runs so far.
struct PhaseFigures {
  double phase[NumPhases] = {1e30, 1e30, 1e30, 1e30};
};

inline double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

/// Times `repeat` runs of `text`, each in a fresh context; false when the module does not parse,
/// verify or converge, or does not verify after canonicalization.
inline bool measurePhases(const std::string &text, unsigned repeat, PhaseFigures &figures) {
  using namespace ozrel;
  for (unsigned r = 0; r < repeat; ++r) {
    OZRELContext context;
    context.getOrLoadDialect<func::FuncDialect>();
    context.getOrLoadDialect<tosa::TosaDialect>();
    FrozenRewritePatternSet patterns(collectCanonicalizationPatterns(&context));
    double times[NumPhases];

    auto start = std::chrono::steady_clock::now();
    OwningOpRef<ModuleOp> module = parseSourceString(text, &context, "bench.ir");
    times[Parse] = secondsSince(start);
    if (!module)
      return false;

    start = std::chrono::steady_clock::now();
    bool verified = brenvo::succeeded(verify(module->getOperation()));
    times[Verify] = secondsSince(start);
    if (!verified)
      return false;

    // The driver alone, without the verification canonicalize() adds.
    bool converged = true;
    start = std::chrono::steady_clock::now();
    for (Operation &function : *module->getBody())
      for (Region &region : function.getRegions())
        converged &= runGreedyRewrite(region, patterns).converged;
    times[Canonicalize] = secondsSince(start);
    if (!converged || brenvo::failed(verify(module->getOperation())))
      return false;

    std::string printed;
    printed.reserve(text.size());
    start = std::chrono::steady_clock::now();
    {
      brenvo::raw_string_ostream os(printed);
      module->getOperation()->print(os, OpPrintingFlags());
      os.flush();
    }
    times[Print] = secondsSince(start);
    for (int p = 0; p < NumPhases; ++p)
      figures.phase[p] = std::min(figures.phase[p], times[p]);
  }
  return true;
}

/// Reads `--ops N` (at least `minOps`) and `--repeat R`; false after printing the usage.
inline bool parseBenchArgs(int argc, char **argv, const char *name, size_t minOps, size_t &ops,
                           unsigned &repeat) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--ops") == 0 && i + 1 < argc) {
      ops = std::max<size_t>(minOps, std::strtoul(argv[++i], nullptr, 10));
    } else if (std::strcmp(argv[i], "--repeat") == 0 && i + 1 < argc) {
      repeat = std::max(1u, static_cast<unsigned>(std::strtoul(argv[++i], nullptr, 10)));
    } else {
      std::fprintf(stderr, "usage: %s [--ops N] [--repeat R]\n", name);
      return false;
    }
  }
  return true;
}

/// Prints ns per operation of each phase at both sizes, `counts` operations each, and the
/// growth: the per-operation cost at the larger size over that at the smaller, 1.0 is linear.
inline void printPhaseTable(const PhaseFigures (&figures)[2], const size_t (&counts)[2]) {
  std::printf("%-13s %12s %12s %8s\n", "phase", "N/10", "N", "growth");
  const char *names[NumPhases] = {"parse", "verify", "canonicalize", "print"};
  for (int p = 0; p < NumPhases; ++p) {
    double t[2];
    for (int s = 0; s < 2; ++s)
      t[s] = figures[s].phase[p] * 1e9 / static_cast<double>(counts[s]);
    std::printf("%-13s %12.1f %12.1f %8.2f\n", names[p], t[0], t[1], t[1] / t[0]);
  }
}

} // namespace tosabench

#endif // TOSA_BENCH_PHASEBENCH_H
