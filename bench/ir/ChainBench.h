// What the IR and bytecode benchmarks share: the operation of the modules gen_module.py writes,
// timing, keeping freed memory and running several modules in turns.

#ifndef OZREL_BENCH_IR_CHAINBENCH_H
#define OZREL_BENCH_IR_CHAINBENCH_H

#include "brenvo/SourceMgr.h"
#include "ozrel/IR/BuiltinOps.h"
#include "ozrel/IR/Dialect.h"
#include "ozrel/IR/OZRELContext.h"
#include "ozrel/IR/OpDefinition.h"
#include "ozrel/Parser/Parser.h"

#include <malloc.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace chainbench {

// The operation of the generated modules: two operands, one result, generic syntax only.
class BenchAddOp
    : public ozrel::Op<BenchAddOp, ozrel::OpTrait::ZeroRegions, ozrel::OpTrait::OneResult,
                       ozrel::OpTrait::ZeroSuccessors, ozrel::OpTrait::NOperands<2>::Impl> {
public:
  using Op::Op;
  static brenvo::StringRef getOperationName() { return "bench.add"; }
};

// The dialect that registers it, as any client dialect would.
class BenchDialect : public ozrel::Dialect {
public:
  explicit BenchDialect(ozrel::OZRELContext *context)
      : Dialect(getDialectNamespace(), context, ozrel::TypeID::get<BenchDialect>()) {
    addOperations<BenchAddOp>();
  }
  static brenvo::StringRef getDialectNamespace() { return "bench"; }
};

inline double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Freed memory stays in the process, as in tosa-opt: every run after the first then works in
// memory already touched, at every size alike, rather than paying the kernel to map it afresh
// only where a module outgrows what the allocator keeps by default.
inline void keepFreedMemory() {
  ::mallopt(M_MMAP_THRESHOLD, 32 << 20);
  ::mallopt(M_TRIM_THRESHOLD, 1 << 30);
}

// A second of untimed runs of the first subject (on a copy), so that the first figures are not
// those of a machine still waking up; then `repeat` rounds in which the subjects take turns, so
// that a change in the machine's speed reaches every size alike. False when a run fails.
template <typename Subject, typename RunOnce>
bool runInTurns(std::vector<Subject> &subjects, int repeat, RunOnce runOnce) {
  if (subjects.empty())
    return true;
  Subject warmUp = subjects.front();
  auto began = std::chrono::steady_clock::now();
  while (secondsSince(began) < 1.0)
    if (!runOnce(warmUp))
      return false;
  for (int round = 0; round < repeat; ++round)
    for (Subject &subject : subjects)
      if (!runOnce(subject))
        return false;
  return true;
}

// Parses `text` into `context` and sets `seconds` to the time it took; null, with a message
// naming `tool` and `path`, when it does not parse.
inline ozrel::OwningOpRef<ozrel::ModuleOp> timedParse(const char *tool, const std::string &path,
                                                      const std::string &text,
                                                      ozrel::OZRELContext &context,
                                                      brenvo::StringRef name, double &seconds) {
  auto start = std::chrono::steady_clock::now();
  ozrel::OwningOpRef<ozrel::ModuleOp> module = ozrel::parseSourceString(text, &context, name);
  seconds = secondsSince(start);
  if (!module)
    std::fprintf(stderr, "%s: '%s' does not parse\n", tool, path.c_str());
  return module;
}

} // namespace chainbench

#endif // OZREL_BENCH_IR_CHAINBENCH_H
