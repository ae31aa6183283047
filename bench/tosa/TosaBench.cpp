// Measures parsing, verification and printing per operation of a module of mixed tosa
// operations, beside a module of plain test-dialect operations with the same operand counts,
// and prints the ratio of the two (the target is 1.5 at most). After a second of untimed runs
// the two modules take turns, R runs each (default 30); the best time of each phase is kept.
//
//   bench_tosa [--ops N] [--repeat R]

#include "ozrel/Dialect/Func/FuncOps.h"
#include "ozrel/IR/BuiltinOps.h"
#include "ozrel/IR/Dialect.h"
#include "ozrel/IR/OZRELContext.h"
#include "ozrel/IR/OpDefinition.h"
#include "ozrel/IR/Verifier.h"
#include "ozrel/Parser/Parser.h"
#include "ozrel/Printer/AsmState.h"
#include "tosa/TosaDialect.h"

#include "ChainBench.h"

#include "brenvo/raw_ostream.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace ozrel;

// Test-dialect operations with 0 to 3 operands and one result, generic syntax only.
template <unsigned N>
class BenchOp : public Op<BenchOp<N>, OpTrait::ZeroRegions, OpTrait::OneResult,
                          OpTrait::ZeroSuccessors, OpTrait::NOperands<N>::template Impl> {
public:
  using Op<BenchOp<N>, OpTrait::ZeroRegions, OpTrait::OneResult, OpTrait::ZeroSuccessors,
           OpTrait::NOperands<N>::template Impl>::Op;
  static brenvo::StringRef getOperationName() {
    static const char *const names[] = {"tbench.op0", "tbench.op1", "tbench.op2", "tbench.op3"};
    return names[N];
  }
};

// Registers the test operations as any client dialect would.
class TBenchDialect : public Dialect {
public:
  explicit TBenchDialect(OZRELContext *context)
      : Dialect(getDialectNamespace(), context, TypeID::get<TBenchDialect>()) {
    addOperations<BenchOp<0>, BenchOp<1>, BenchOp<2>, BenchOp<3>>();
  }
  static brenvo::StringRef getDialectNamespace() { return "tbench"; }
};

constexpr const char *kArgs =
    "%a: tensor<4x8xf32>, %b: tensor<4x8xi32>, %s: tensor<1xi8>";

// The tosa module: a repeating mix of six kinds; operand counts 2, 3, 1, 1, 1, 0.
std::string tosaModule(size_t ops) {
  std::string text = std::string("func.func @f(") + kArgs + ") {\n";
  for (size_t i = 0; i < ops; ++i) {
    switch (i % 6) {
    case 0:
      text += "  %v" + std::to_string(i) +
              " = tosa.add %a, %a : (tensor<4x8xf32>, tensor<4x8xf32>) -> tensor<4x8xf32>\n";
      break;
    case 1:
      text += "  %v" + std::to_string(i) +
              " = tosa.mul %b, %b, %s : (tensor<4x8xi32>, tensor<4x8xi32>, tensor<1xi8>) -> "
              "tensor<4x8xi32>\n";
      break;
    case 2:
      text += "  %v" + std::to_string(i) +
              " = tosa.clamp %a {max_val = 6.0 : f32, min_val = 0.0 : f32, nan_mode = IGNORE} : "
              "(tensor<4x8xf32>) -> tensor<4x8xf32>\n";
      break;
    case 3:
      text += "  %v" + std::to_string(i) +
              " = tosa.reduce_sum %a {axis = 1 : i32} : (tensor<4x8xf32>) -> tensor<4x1xf32>\n";
      break;
    case 4:
      text += "  %v" + std::to_string(i) +
              " = tosa.transpose %a {perms = array<i32: 1, 0>} : (tensor<4x8xf32>) -> "
              "tensor<8x4xf32>\n";
      break;
    default:
      text += "  %v" + std::to_string(i) +
              " = tosa.const_shape {values = dense<[4, 8]> : tensor<2xindex>} : () -> "
              "!tosa.shape<2>\n";
      break;
    }
  }
  return text + "  return\n}\n";
}

// The reference module: the same operand counts and result types, test operations.
std::string referenceModule(size_t ops) {
  std::string text = std::string("func.func @f(") + kArgs + ") {\n";
  for (size_t i = 0; i < ops; ++i) {
    std::string v = "  %v" + std::to_string(i) + " = ";
    switch (i % 6) {
    case 0:
      text += v + "\"tbench.op2\"(%a, %a) : (tensor<4x8xf32>, tensor<4x8xf32>) -> tensor<4x8xf32>\n";
      break;
    case 1:
      text += v + "\"tbench.op3\"(%b, %b, %s) : (tensor<4x8xi32>, tensor<4x8xi32>, tensor<1xi8>) "
                  "-> tensor<4x8xi32>\n";
      break;
    case 2:
      text += v + "\"tbench.op1\"(%a) : (tensor<4x8xf32>) -> tensor<4x8xf32>\n";
      break;
    case 3:
      text += v + "\"tbench.op1\"(%a) : (tensor<4x8xf32>) -> tensor<4x1xf32>\n";
      break;
    case 4:
      text += v + "\"tbench.op1\"(%a) : (tensor<4x8xf32>) -> tensor<8x4xf32>\n";
      break;
    default:
      text += v + "\"tbench.op0\"() : () -> !tosa.shape<2>\n";
      break;
    }
  }
  return text + "  return\n}\n";
}

using chainbench::secondsSince;

struct Figures {
  double parse = 1e30;
  double verify = 1e30;
  double print = 1e30;
};

// One module under measurement and its best times so far.
struct Subject {
  const char *name;
  std::string text;
  Figures figures;
};

// One parse, verification and print of `subject`, keeping the best times; false when the
// module does not parse or verify.
bool measureOnce(Subject &subject) {
  OZRELContext context;
  context.getOrLoadDialect<func::FuncDialect>();
  context.getOrLoadDialect<tosa::TosaDialect>();
  context.getOrLoadDialect<TBenchDialect>();
  auto start = std::chrono::steady_clock::now();
  OwningOpRef<ModuleOp> module = parseSourceString(subject.text, &context, "bench.ir");
  double parseTime = secondsSince(start);
  if (!module) {
    std::fprintf(stderr, "bench_tosa: the %s module does not parse\n", subject.name);
    return false;
  }
  start = std::chrono::steady_clock::now();
  bool verified = brenvo::succeeded(verify(module->getOperation()));
  double verifyTime = secondsSince(start);
  if (!verified) {
    std::fprintf(stderr, "bench_tosa: the %s module does not verify\n", subject.name);
    return false;
  }
  std::string printed;
  printed.reserve(subject.text.size() + subject.text.size() / 4);
  start = std::chrono::steady_clock::now();
  {
    brenvo::raw_string_ostream os(printed);
    module->getOperation()->print(os, OpPrintingFlags());
    os.flush();
  }
  double printTime = secondsSince(start);
  Figures &figures = subject.figures;
  figures.parse = std::min(figures.parse, parseTime);
  figures.verify = std::min(figures.verify, verifyTime);
  figures.print = std::min(figures.print, printTime);
  return true;
}

} // namespace

int main(int argc, char **argv) {
  size_t ops = 100000;
  unsigned repeat = 30;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--ops") == 0 && i + 1 < argc) {
      ops = std::strtoul(argv[++i], nullptr, 10);
    } else if (std::strcmp(argv[i], "--repeat") == 0 && i + 1 < argc) {
      repeat = std::max(1u, static_cast<unsigned>(std::strtoul(argv[++i], nullptr, 10)));
    } else {
      std::fprintf(stderr, "usage: bench_tosa [--ops N] [--repeat R]\n");
      return 2;
    }
  }
  // The two modules take turns, so that a change in the machine's speed reaches both alike.
  chainbench::keepFreedMemory();
  std::vector<Subject> subjects = {{"tosa", tosaModule(ops), {}},
                                   {"reference", referenceModule(ops), {}}};
  if (!chainbench::runInTurns(subjects, static_cast<int>(repeat), measureOnce))
    return 1;
  const Figures &tosaFigures = subjects[0].figures, &refFigures = subjects[1].figures;
  double n = static_cast<double>(ops);
  std::printf("%zu operations, best of %u\n", ops, repeat);
  std::printf("%-8s %14s %14s %8s\n", "phase", "tosa ns/op", "test ns/op", "ratio");
  const std::pair<const char *, std::pair<double, double>> rows[] = {
      {"parse", {tosaFigures.parse, refFigures.parse}},
      {"verify", {tosaFigures.verify, refFigures.verify}},
      {"print", {tosaFigures.print, refFigures.print}},
      {"total",
       {tosaFigures.parse + tosaFigures.verify + tosaFigures.print,
        refFigures.parse + refFigures.verify + refFigures.print}},
  };
  for (const auto &[phase, times] : rows) {
    double ratio = times.first / times.second;
    std::printf("%-8s %14.1f %14.1f %8.2f%s\n", phase, times.first / n * 1e9,
                times.second / n * 1e9, ratio, ratio <= 1.5 ? "" : "  (over the 1.5 target)");
  }
  return 0;
}
