// Measures writing and reading bytecode of modules written by gen_module.py, per operation,
// against parsing the same module's text, and the rate at which a module holding one dense
// constant of 16M f32 elements reads; prints the figures against the layer's targets.
//
//   bench_bytecode [--repeat N] [--dense-elements N] FILE...
//
// After a second of untimed runs, the FILEs take turns, N runs each (default 10): every size gets
// as many chances at a quick run, in the same stretch of time. The best time of each phase is
// kept.

#include "ozrel/Bytecode/BytecodeReader.h"
#include "ozrel/Bytecode/BytecodeWriter.h"
#include "ozrel/Dialect/Func/FuncOps.h"
#include "ozrel/IR/BuiltinAttributes.h"
#include "ozrel/IR/BuiltinOps.h"
#include "ozrel/IR/BuiltinTypes.h"
#include "ozrel/IR/Dialect.h"
#include "ozrel/IR/OZRELContext.h"
#include "ozrel/IR/OpDefinition.h"
#include "ozrel/Parser/Parser.h"
#include "ozrel/Printer/AsmState.h"

#include "ChainBench.h"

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

std::string printText(Operation *op) {
  std::string text;
  brenvo::raw_string_ostream os(text);
  op->print(os, OpPrintingFlags());
  os.flush();
  return text;
}

struct Figures {
  std::string name;
  size_t ops = 0;
  size_t textBytes = 0;
  size_t bytecodeBytes = 0;
  double parse = 1e30;
  double write = 1e30;
  double read = 1e30;
};

void loadDialects(OZRELContext &context) {
  context.getOrLoadDialect<BenchDialect>();
  context.getOrLoadDialect<func::FuncDialect>();
}

// One module under measurement: its text, the output buffer its writes reuse and the best
// figures so far.
struct Subject {
  std::string path;
  std::string text;
  // The output buffer stays from run to run, so that each write goes to memory already touched.
  // A new buffer of a large module's size would be mapped afresh for every run (it is above the
  // size the allocator keeps for reuse) while a small module's comes back from the heap, which
  // would charge the writer for first touching the buffer at the large size only.
  std::string bytes;
  Figures figures;
  int runs = 0;
};

bool load(Subject &subject) {
  std::string error;
  if (!brenvo::readFileOrStdin(subject.path, subject.text, error)) {
    std::fprintf(stderr, "bench_bytecode: %s\n", error.c_str());
    return false;
  }
  subject.figures.name = subject.path.substr(subject.path.find_last_of('/') + 1);
  subject.figures.textBytes = subject.text.size();
  subject.bytes.reserve(subject.text.size());
  return true;
}

// Parses, writes and reads the module once, keeping the best time of each phase; the first run
// also checks that what reads back prints as what was parsed.
bool runOnce(Subject &subject) {
  const std::string &path = subject.path;
  Figures &figures = subject.figures;
  bool first = subject.runs++ == 0;
  // Each phase runs with only its own IR alive, as in a tool that either parses or reads.
  auto context = std::make_unique<OZRELContext>();
  loadDialects(*context);
  double parseTime;
  OwningOpRef<ModuleOp> module =
      timedParse("bench_bytecode", path, subject.text, *context, figures.name, parseTime);
  if (!module)
    return false;

  subject.bytes.clear();
  auto start = std::chrono::steady_clock::now();
  {
    brenvo::raw_string_ostream os(subject.bytes);
    if (brenvo::failed(writeBytecodeToFile(module->getOperation(), os))) {
      std::fprintf(stderr, "bench_bytecode: '%s' does not write\n", path.c_str());
      return false;
    }
    os.flush();
  }
  double writeTime = secondsSince(start);
  size_t ops = 0;
  module->getOperation()->walk([&](Operation *) { ++ops; });
  std::string expected = first ? printText(module->getOperation()) : std::string();
  module = nullptr;
  context.reset();

  OZRELContext readContext;
  loadDialects(readContext);
  start = std::chrono::steady_clock::now();
  OwningOpRef<Operation *> copy = readBytecodeFile(subject.bytes, &readContext, figures.name);
  double readTime = secondsSince(start);
  if (!copy) {
    std::fprintf(stderr, "bench_bytecode: '%s' does not read back\n", path.c_str());
    return false;
  }
  if (first && printText(copy.get()) != expected) {
    std::fprintf(stderr, "bench_bytecode: '%s' reads back different\n", path.c_str());
    return false;
  }

  figures.ops = ops;
  figures.bytecodeBytes = subject.bytes.size();
  figures.parse = std::min(figures.parse, parseTime);
  figures.write = std::min(figures.write, writeTime);
  figures.read = std::min(figures.read, readTime);
  return true;
}

// Writes a module holding one dense f32 constant of `count` distinct elements and returns the
// best read time; `bytes` receives the file.
bool measureDense(size_t count, int repeat, double &bestRead, size_t &fileBytes) {
  std::string bytes;
  {
    OZRELContext context;
    std::vector<float> values(count);
    for (size_t i = 0; i < count; ++i)
      values[i] = static_cast<float>(i) * 0.5f;
    auto type = RankedTensorType::get({static_cast<int64_t>(count)}, Float32Type::get(&context));
    ModuleOp module = ModuleOp::create(UnknownLoc::get(&context));
    module->setDiscardableAttr("weights",
                               DenseElementsAttr::get(type, brenvo::ArrayRef<float>(values)));
    brenvo::raw_string_ostream os(bytes);
    bool ok = brenvo::succeeded(writeBytecodeToFile(module.getOperation(), os));
    os.flush();
    module->erase();
    if (!ok)
      return false;
  }
  fileBytes = bytes.size();
  bestRead = 1e30;
  for (int run = 0; run < repeat; ++run) {
    OZRELContext context;
    auto start = std::chrono::steady_clock::now();
    OwningOpRef<Operation *> op = readBytecodeFile(bytes, &context, "dense");
    double readTime = secondsSince(start);
    if (!op)
      return false;
    bestRead = std::min(bestRead, readTime);
  }
  return true;
}

double nsPerOp(double seconds, size_t ops) {
  return seconds * 1e9 / double(ops);
}

} // namespace

int main(int argc, char **argv) {
  int repeat = 10;
  size_t denseElements = size_t(16) << 20;
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--repeat") == 0 && i + 1 < argc) {
      repeat = std::max(1, std::atoi(argv[++i]));
    } else if (std::strcmp(argv[i], "--dense-elements") == 0 && i + 1 < argc) {
      denseElements = static_cast<size_t>(std::strtoull(argv[++i], nullptr, 10));
    } else if (argv[i][0] == '-') {
      std::fprintf(stderr, "usage: bench_bytecode [--repeat N] [--dense-elements N] FILE...\n");
      return 2;
    } else {
      files.push_back(argv[i]);
    }
  }

  keepFreedMemory();
  std::vector<Subject> subjects(files.size());
  for (size_t i = 0; i < files.size(); ++i) {
    subjects[i].path = files[i];
    if (!load(subjects[i]))
      return 1;
  }
  if (!runInTurns(subjects, repeat, runOnce))
    return 1;
  std::vector<Figures> all;
  for (const Subject &subject : subjects)
    all.push_back(subject.figures);
  std::sort(all.begin(), all.end(),
            [](const Figures &a, const Figures &b) { return a.ops < b.ops; });

  bool targetsMet = true;
  if (!all.empty()) {
    std::printf("%-22s %10s %12s %13s %13s %13s %10s\n", "module", "ops", "bytes/op", "parse ns/op",
                "write ns/op", "read ns/op", "speedup");
    for (const Figures &f : all) {
      double speedup = f.parse / f.read;
      std::printf("%-22s %10zu %12.1f %13.1f %13.1f %13.1f %9.1fx\n", f.name.c_str(), f.ops,
                  double(f.bytecodeBytes) / double(f.ops), nsPerOp(f.parse, f.ops),
                  nsPerOp(f.write, f.ops), nsPerOp(f.read, f.ops), speedup);
      targetsMet &= speedup >= 3.0;
    }
    std::printf("target: reading bytecode at least 3x faster than parsing the text: %s\n",
                targetsMet ? "met" : "NOT met");
    for (size_t i = 1; i < all.size(); ++i) {
      double opsRatio = double(all[i].ops) / double(all[i - 1].ops);
      double readRatio = all[i].read / all[i - 1].read;
      double writeRatio = all[i].write / all[i - 1].write;
      std::printf("growth %zu -> %zu ops: read x%.2f, write x%.2f (ops x%.2f)\n", all[i - 1].ops,
                  all[i].ops, readRatio, writeRatio, opsRatio);
    }
  }

  if (denseElements) {
    double read = 0;
    size_t fileBytes = 0;
    if (!measureDense(denseElements, repeat, read, fileBytes)) {
      std::fprintf(stderr, "bench_bytecode: the dense constant does not round-trip\n");
      return 1;
    }
    double rate = double(denseElements) * 4.0 / read / 1e9;
    std::printf("dense constant of %zu f32 elements: file %zu bytes, read %.2f ms, %.2f GB/s\n",
                denseElements, fileBytes, read * 1e3, rate);
    std::printf("target: the dense constant reads at 1 GB/s or more: %s\n",
                rate >= 1.0 ? "met" : "NOT met");
    targetsMet &= rate >= 1.0;
  }
  return 0;
}
