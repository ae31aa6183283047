// Prints how much faster a module of many functions verifies on several threads than on one,
// and whether the diagnostics of a module with failing functions still come in IR order.
//
//   bench_parallel_verify [--functions F] [--ops N] [--repeat R] [--threads T,...]
//
// The module holds F functions (default 2000) of N elementwise tosa operations each (default
// 50), the chain of the peer benchmark: add, mul, sub, abs over tensor<1x64x56x56xf32>, every
// tenth operation on a 1x64x1x1 constant. Every figure is the best of R runs (default 5).

#include "ozrel/IR/BuiltinOps.h"
#include "ozrel/IR/Diagnostics.h"
#include "ozrel/IR/Location.h"
#include "ozrel/IR/OZRELContext.h"
#include "ozrel/IR/Verifier.h"
#include "ozrel/Parser/Parser.h"
#include "ozrel/Tools/OptMain.h"
#include "tosa/TosaDialect.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/resource.h>
#include <time.h>
#include <vector>

namespace {

using namespace ozrel;

constexpr const char *kTensor = "tensor<1x64x56x56xf32>";
constexpr const char *kConst = "tensor<1x64x1x1xf32>";

// One function of the chain; with `broken`, one more add gives an integer result, which the
// verifier rejects.
void appendFunction(std::string &text, size_t index, size_t ops, bool broken) {
  std::string t = kTensor;
  std::string c = kConst;
  text += "func.func @f" + std::to_string(index) + "(%arg0: " + t + ") -> " + t + " {\n";
  std::string cur = "%arg0";
  for (size_t i = 0; i < ops; ++i) {
    std::string v = "%v" + std::to_string(i);
    std::string other = "%arg0", otherType = t;
    if (i % 4 != 3 && i % 10 == 0) {
      other = "%c" + std::to_string(i);
      otherType = c;
      text += "  " + other + " = \"tosa.const\"() <{values = dense<0.5> : " + c + "}> : () -> " +
              c + "\n";
    }
    switch (i % 4) {
    case 0:
      text += "  " + v + " = tosa.add " + cur + ", " + other + " : (" + t + ", " + otherType +
              ") -> " + t + "\n";
      break;
    case 1: {
      std::string s = "%s" + std::to_string(i);
      text += "  " + s + " = \"tosa.const\"() <{values = dense<0> : tensor<1xi8>}> : () -> " +
              "tensor<1xi8>\n";
      text += "  " + v + " = tosa.mul " + cur + ", " + other + ", " + s + " : (" + t + ", " +
              otherType + ", tensor<1xi8>) -> " + t + "\n";
      break;
    }
    case 2:
      text += "  " + v + " = tosa.sub " + cur + ", " + other + " : (" + t + ", " + otherType +
              ") -> " + t + "\n";
      break;
    default:
      text += "  " + v + " = tosa.abs " + cur + " : (" + t + ") -> " + t + "\n";
      break;
    }
    cur = v;
  }
  if (broken)
    text +=
        "  %bad = tosa.add " + cur + ", %arg0 : (" + t + ", " + t + ") -> tensor<1x64x56x56xi32>\n";
  text += "  return " + cur + " : " + t + "\n}\n";
}

// Every `brokenEvery`-th function is broken (none when 0).
std::string moduleText(size_t functions, size_t ops, size_t brokenEvery) {
  std::string text;
  for (size_t f = 0; f < functions; ++f)
    appendFunction(text, f, ops, brokenEvery && f % brokenEvery == brokenEvery - 1);
  return text;
}

void useThreads(OZRELContext &context, unsigned threads) {
  context.disableMultithreading(threads == 1);
  if (threads != 1)
    context.setNumThreads(threads);
}

double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The processor time of the whole process, all threads together.
double cpuSeconds() {
  timespec now;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

struct Times {
  double wall = 1e30;
  double cpu = 0;
  // Context switches over all runs: a thread that blocks (on a lock, say) switches voluntarily,
  // one that loses its core to other work involuntarily.
  long waited = 0;
  long preempted = 0;
};

// The best wall time of verifying `module` on `threads` threads, and the processor time of a
// run on average: on a loaded machine the two tell waiting for a core from work the threads add.
Times bestVerifyTime(OZRELContext &context, ModuleOp module, unsigned threads, int repeat) {
  useThreads(context, threads);
  Times best;
  rusage before;
  getrusage(RUSAGE_SELF, &before);
  // Processor time over all runs: the time of threads kept between runs is counted when they
  // stop, not at the end of each run.
  double cpuStart = cpuSeconds();
  for (int run = 0; run < repeat; ++run) {
    auto start = std::chrono::steady_clock::now();
    bool ok = brenvo::succeeded(verify(module.getOperation()));
    best.wall = std::min(best.wall, secondsSince(start));
    if (!ok) {
      std::fprintf(stderr, "bench_parallel_verify: the module does not verify\n");
      std::exit(1);
    }
  }
  best.cpu = (cpuSeconds() - cpuStart) / repeat;
  rusage after;
  getrusage(RUSAGE_SELF, &after);
  best.waited = (after.ru_nvcsw - before.ru_nvcsw) / repeat;
  best.preempted = (after.ru_nivcsw - before.ru_nivcsw) / repeat;
  return best;
}

// The diagnostics of verifying `module` on `threads` threads, one line each, in the order
// they were reported.
std::vector<std::string> diagnosticsOf(OZRELContext &context, ModuleOp module, unsigned threads) {
  useThreads(context, threads);
  std::vector<std::string> lines;
  DiagnosticEngine::HandlerID handler =
      context.getDiagEngine().registerHandler([&](Diagnostic &diag) {
        std::string line;
        if (auto loc = dyn_cast<FileLineColLoc>(LocationAttr(diag.getLocation())))
          line = std::to_string(loc.getLine()) + ":" + std::to_string(loc.getColumn()) + ": ";
        lines.push_back(line + diag.str());
      });
  (void)verify(module.getOperation());
  context.getDiagEngine().eraseHandler(handler);
  return lines;
}

std::vector<unsigned> parseThreadList(const char *text) {
  std::vector<unsigned> list;
  for (const char *p = text; *p;) {
    char *end;
    unsigned long n = std::strtoul(p, &end, 10);
    if (end == p || n == 0)
      return {};
    list.push_back(unsigned(n));
    p = *end == ',' ? end + 1 : end;
  }
  return list;
}

} // namespace

int main(int argc, char **argv) {
  size_t functions = 2000, ops = 50;
  int repeat = 5;
  std::vector<unsigned> threadCounts = {2, 4, 8};
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--functions") == 0)
      functions = std::max<size_t>(2, std::strtoull(argv[i + 1], nullptr, 10));
    else if (std::strcmp(argv[i], "--ops") == 0)
      ops = std::max<size_t>(1, std::strtoull(argv[i + 1], nullptr, 10));
    else if (std::strcmp(argv[i], "--repeat") == 0)
      repeat = std::max(1, std::atoi(argv[i + 1]));
    else if (std::strcmp(argv[i], "--threads") == 0)
      threadCounts = parseThreadList(argv[i + 1]);
  }
  if (argc % 2 == 0 || threadCounts.empty()) {
    std::fprintf(stderr, "usage: bench_parallel_verify [--functions F] [--ops N] [--repeat R] "
                         "[--threads T,...]\n");
    return 2;
  }

  DialectRegistry registry;
  registerPlatformDialects(registry);
  registry.insert<tosa::TosaDialect>();

  OZRELContext context(registry);
  OwningOpRef<ModuleOp> module = parseSourceString(moduleText(functions, ops, 0), &context);
  if (!module) {
    std::fprintf(stderr, "bench_parallel_verify: the module does not parse\n");
    return 1;
  }
  Times single = bestVerifyTime(context, *module, 1, repeat);
  std::printf("verify %zu functions of %zu operations: 1 thread %.2f ms (%.0f ns/op), "
              "processor time %.2f ms\n",
              functions, ops, single.wall * 1e3, single.wall / double(functions * ops) * 1e9,
              single.cpu * 1e3);
  for (unsigned threads : threadCounts) {
    Times t = bestVerifyTime(context, *module, threads, repeat);
    std::printf("  %2u threads %.2f ms: speedup %.2fx%s\n", threads, t.wall * 1e3,
                single.wall / t.wall, threads == 8 ? " (target: at least 5x)" : "");
    std::printf("             processor time %.2fx one thread's; context switches per run: %ld "
                "waiting, %ld preempted\n",
                t.cpu / single.cpu, t.waited, t.preempted);
  }

  // Every seventh function fails; the messages on many threads must equal those on one.
  OwningOpRef<ModuleOp> broken = parseSourceString(moduleText(functions, ops, 7), &context);
  if (!broken) {
    std::fprintf(stderr, "bench_parallel_verify: the failing module does not parse\n");
    return 1;
  }
  std::vector<std::string> expected = diagnosticsOf(context, *broken, 1);
  unsigned most = *std::max_element(threadCounts.begin(), threadCounts.end());
  std::vector<std::string> got = diagnosticsOf(context, *broken, most);
  std::printf("diagnostics of %zu failing functions on %u threads: %zu, %s\n", functions / 7, most,
              got.size(), got == expected ? "in IR order" : "NOT as on one thread");
  if (!expected.empty())
    std::printf("  first: %s\n", expected.front().c_str());
  return got == expected && expected.size() == functions / 7 ? 0 : 1;
}
