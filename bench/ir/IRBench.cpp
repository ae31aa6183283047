// Measures parsing, verification and printing of modules written by gen_module.py, per
// operation, and the memory an operation costs; prints the figures against the layer's targets,
// with the growth of parsing on a long dimension list and on a long line of operations.
//
//   bench_ir [--repeat N] FILE...
//
// After a second of untimed runs, the FILEs take turns, N runs each (default 10): every size gets
// as many chances at a quick run, in the same stretch of time. The best time of each phase is
// kept.

#include "ozrel/Dialect/Func/FuncOps.h"
#include "ozrel/IR/Block.h"
#include "ozrel/IR/BuiltinOps.h"
#include "ozrel/IR/BuiltinTypes.h"
#include "ozrel/IR/Dialect.h"
#include "ozrel/IR/OZRELContext.h"
#include "ozrel/IR/OpDefinition.h"
#include "ozrel/IR/Verifier.h"
#include "ozrel/Parser/Parser.h"
#include "ozrel/Printer/AsmState.h"

#include "ChainBench.h"

#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace ozrel;
using namespace chainbench;

// Bytes currently allocated from the heap, small and mapped blocks together.
size_t liveHeapBytes() {
  struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
}

struct Figures {
  std::string name;
  size_t ops = 0;
  double parse = 1e30;
  double verify = 1e30;
  double print = 1e30;
  double bytesPerOp = 0;
};

// One module under measurement: its text, the buffer its printing reuses and the best figures
// so far.
struct Subject {
  std::string path;
  std::string text;
  // Kept from run to run, so that printing goes to memory already touched: a new buffer of a
  // large module's size would be mapped afresh for every run while a small one's comes back
  // from the heap, which would charge printing for first touches at the large size only.
  std::string printed;
  Figures figures;
};

bool load(Subject &subject) {
  std::string error;
  if (!brenvo::readFileOrStdin(subject.path, subject.text, error)) {
    std::fprintf(stderr, "bench_ir: %s\n", error.c_str());
    return false;
  }
  subject.figures.name = subject.path.substr(subject.path.find_last_of('/') + 1);
  subject.printed.reserve(subject.text.size() + subject.text.size() / 4);
  return true;
}

// Parses, verifies and prints the module once, keeping the best time of each phase.
bool runOnce(Subject &subject, const DialectRegistry &registry) {
  const std::string &path = subject.path;
  Figures &figures = subject.figures;
  OZRELContext context;
  context.appendDialectRegistry(registry);
  context.getOrLoadDialect<BenchDialect>();
  context.getOrLoadDialect<func::FuncDialect>();

  size_t heapBefore = liveHeapBytes();
  double parseTime;
  OwningOpRef<ModuleOp> module =
      timedParse("bench_ir", path, subject.text, context, figures.name, parseTime);
  if (!module)
    return false;
  size_t heapAfter = liveHeapBytes();

  auto start = std::chrono::steady_clock::now();
  bool verified = brenvo::succeeded(verify(module->getOperation()));
  double verifyTime = secondsSince(start);
  if (!verified) {
    std::fprintf(stderr, "bench_ir: '%s' does not verify\n", path.c_str());
    return false;
  }

  subject.printed.clear();
  start = std::chrono::steady_clock::now();
  {
    brenvo::raw_string_ostream os(subject.printed);
    module->getOperation()->print(os, OpPrintingFlags());
    os.flush();
  }
  double printTime = secondsSince(start);

  size_t ops = 0;
  module->getOperation()->walk([&](Operation *) { ++ops; });
  figures.ops = ops;
  figures.parse = std::min(figures.parse, parseTime);
  figures.verify = std::min(figures.verify, verifyTime);
  figures.print = std::min(figures.print, printTime);
  figures.bytesPerOp = double(heapAfter > heapBefore ? heapAfter - heapBefore : 0) / double(ops);
  return true;
}

// The heap cost of the operation alone: `count` chained bench.add operations built in a block
// without parsing, all at one location, so no per-operation location storage is counted.
double builtBytesPerOp(const DialectRegistry &registry, size_t count) {
  OZRELContext context(registry);
  context.getOrLoadDialect<BenchDialect>();
  Type i32 = IntegerType::get(&context, 32);
  Location loc = UnknownLoc::get(&context);
  OperationName name(BenchAddOp::getOperationName(), &context);
  auto block = std::make_unique<Block>();
  Value lhs = block->addArgument(i32, loc);
  Value rhs = block->addArgument(i32, loc);
  size_t heapBefore = liveHeapBytes();
  for (size_t i = 0; i < count; ++i) {
    Operation *op = Operation::create(loc, name, TypeRange(i32), ValueRange({lhs, rhs}),
                                      NamedAttrList(), OpaqueProperties(), 0);
    block->push_back(op);
    rhs = lhs;
    lhs = op->getResult(0);
  }
  size_t heapAfter = liveHeapBytes();
  return double(heapAfter - heapBefore) / double(count);
}

// The parse time of `text`, in seconds; negative when it does not parse.
double parseSeconds(const std::string &text, const DialectRegistry &registry) {
  OZRELContext context(registry);
  context.getOrLoadDialect<BenchDialect>();
  context.getOrLoadDialect<func::FuncDialect>();
  auto start = std::chrono::steady_clock::now();
  OwningOpRef<ModuleOp> module = parseSourceString(text, &context, "generated");
  double seconds = secondsSince(start);
  return module ? seconds : -1;
}

// A function argument of a tensor type with `dims` dimensions of size 1.
std::string longDimensionList(size_t dims) {
  std::string text = "func.func private @f(tensor<";
  for (size_t i = 0; i < dims; ++i)
    text += "1x";
  return text + "f32>)\n";
}

// A function of `ops` chained bench.add operations, all on one line.
std::string oneLineOfOps(size_t ops) {
  std::string text = "func.func @f(%arg0: i32) -> i32 {";
  std::string previous = "%arg0";
  for (size_t i = 0; i < ops; ++i) {
    std::string value = "%" + std::to_string(i);
    text += " " + value + " = \"bench.add\"(" + previous + ", %arg0) : (i32, i32) -> i32";
    previous = value;
  }
  return text + " return " + previous + " : i32 }\n";
}

// Parse time of inputs ten times apart in size, as a ratio per 10x (linear: at most 11).
void printInputGrowth(const char *what, std::string (*make)(size_t),
                      const DialectRegistry &registry) {
  const size_t small = 10000, large = 100000;
  std::string smallText = make(small), largeText = make(large);
  // The two sizes take turns; the best of five parses of each is kept.
  double a = 1e30, b = 1e30;
  for (int run = 0; run < 5 && a >= 0 && b >= 0; ++run) {
    double smallSeconds = parseSeconds(smallText, registry);
    double largeSeconds = parseSeconds(largeText, registry);
    a = smallSeconds < 0 ? -1 : std::min(a, smallSeconds);
    b = largeSeconds < 0 ? -1 : std::min(b, largeSeconds);
  }
  if (a < 0 || b < 0) {
    std::printf("  %s: does not parse  [MISSED]\n", what);
    return;
  }
  double ratio = b / a;
  std::printf("  %s %zu -> %zu (per 10x, <= 11): parse %.2f (%.4f s -> %.4f s)  [%s]\n", what,
              small, large, ratio, a, b, ratio <= 11.0 ? "met" : "MISSED");
}

double nsPerOp(double seconds, size_t ops) {
  return seconds * 1e9 / double(ops);
}

} // namespace

int main(int argc, char **argv) {
  int repeat = 10;
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--repeat") == 0 && i + 1 < argc) {
      repeat = std::max(1, std::atoi(argv[++i]));
    } else if (argv[i][0] == '-') {
      std::fprintf(stderr, "usage: bench_ir [--repeat N] FILE...\n");
      return 2;
    } else {
      files.push_back(argv[i]);
    }
  }
  if (files.empty()) {
    std::fprintf(stderr, "usage: bench_ir [--repeat N] FILE...\n");
    return 2;
  }

  DialectRegistry registry;
  registry.insert<func::FuncDialect, BenchDialect>();

  keepFreedMemory();

  std::vector<Subject> subjects(files.size());
  for (size_t i = 0; i < files.size(); ++i) {
    subjects[i].path = files[i];
    if (!load(subjects[i]))
      return 1;
  }
  if (!runInTurns(subjects, repeat,
                  [&](Subject &subject) { return runOnce(subject, registry); }))
    return 1;
  std::vector<Figures> all;
  for (const Subject &subject : subjects)
    all.push_back(subject.figures);
  std::sort(all.begin(), all.end(),
            [](const Figures &a, const Figures &b) { return a.ops < b.ops; });

  std::printf("%-22s %10s %13s %13s %13s %10s %16s\n", "module", "ops", "parse ns/op",
              "verify ns/op", "print ns/op", "bytes/op", "parse+verify s");
  for (const Figures &f : all)
    std::printf("%-22s %10zu %13.1f %13.1f %13.1f %10.1f %16.4f\n", f.name.c_str(), f.ops,
                nsPerOp(f.parse, f.ops), nsPerOp(f.verify, f.ops), nsPerOp(f.print, f.ops),
                f.bytesPerOp, f.parse + f.verify);

  std::printf("\ntargets:\n");
  for (size_t i = 1; i < all.size(); ++i) {
    const Figures &a = all[i - 1], &b = all[i];
    double scale = double(b.ops) / double(a.ops);
    // Time ratios scaled to ten times the operations; linear growth keeps them at most 11.
    auto ratio = [&](double ta, double tb) { return tb / ta * 10.0 / scale; };
    double worst =
        std::max({ratio(a.parse, b.parse), ratio(a.verify, b.verify), ratio(a.print, b.print)});
    std::printf("  growth %zu -> %zu ops (per 10x, <= 11): parse %.2f, verify %.2f, print %.2f  "
                "[%s]\n",
                a.ops, b.ops, ratio(a.parse, b.parse), ratio(a.verify, b.verify),
                ratio(a.print, b.print), worst <= 11.0 ? "met" : "MISSED");
  }
  double worstBytes = 0;
  for (const Figures &f : all)
    worstBytes = std::max(worstBytes, f.bytesPerOp);
  double built = builtBytesPerOp(registry, 100000);
  std::printf("  memory per operation (<= 200 bytes): built %.1f [%s]; parsed, with its own "
              "location, %.1f\n",
              built, built <= 200 ? "met" : "MISSED", worstBytes);
  printInputGrowth("tensor type of N dimensions", longDimensionList, registry);
  printInputGrowth("N operations on one line", oneLineOfOps, registry);
  const Figures &largest = all.back();
  if (largest.ops >= 1000000)
    std::printf("  parse+verify of %zu ops (< 1.5 s): %.3f s  [%s]\n", largest.ops,
                largest.parse + largest.verify,
                largest.parse + largest.verify < 1.5 ? "met" : "MISSED");
  return 0;
}
