// Measures a model-sized module of elementwise operations through parse,
// verify, canonicalize and print, in time per operation, at two sizes so that
// growth shows; then sets the cost of folding a splat operation against the
// cost of verifying it.
//
//   bench_elementwise [--ops N] [--repeat R]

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

namespace {

using namespace ozrel;

// Operations per function: a model is many functions of moderate size.
constexpr size_t kOpsPerFunction = 1000;

struct Shape {
  const char *tensor;  // the float tensor type
  const char *itensor; // the integer tensor of the same shape
};
constexpr Shape kShapes[] = {{"tensor<4x8xf32>", "tensor<4x8xi32>"},
                             {"tensor<1x16x16x3xf32>", "tensor<1x16x16x3xi32>"},
                             {"tensor<64xf32>", "tensor<64xi32>"}};

// One function of `count` elementwise operations chained from %x; every
// tenth operation adds two splat constants (and folds) and the operations
// after it read that sum, so nothing is dead. With `constantsOnly` every
// operation is a splat sum that folds.
void appendFunction(std::string &text, size_t index, size_t count, bool constantsOnly) {
  const Shape &shape = kShapes[index % (sizeof(kShapes) / sizeof(kShapes[0]))];
  std::string t = shape.tensor;
  std::string bin = " : (" + t + ", " + t + ") -> " + t + "\n";
  std::string un = " : (" + t + ") -> " + t + "\n";
  text += "  func.func @f" + std::to_string(index) + "(%x: " + t + ", %y: " + t +
          ", %s: tensor<1xi8>) -> " + t + " {\n";
  std::string prev = "%x";
  std::string other = "%y";
  for (size_t i = 0; i < count; ++i) {
    std::string v = "%v" + std::to_string(i);
    if (constantsOnly) {
      // A chain of splat sums: each folds once the one before it has.
      std::string k = "%k" + std::to_string(i);
      if (i == 0) {
        prev = "%k0a";
        text += "    %k0a = \"tosa.const\"() <{values = dense<1.5> : " + t + "}> : () -> " + t + "\n";
      }
      text += "    " + k + " = \"tosa.const\"() <{values = dense<0.25> : " + t + "}> : () -> " + t +
              "\n";
      text += "    " + v + " = tosa.add " + prev + ", " + k + bin;
      prev = v;
      continue;
    }
    if (i % 10 == 0) {
      // Two splats and their sum; the operations after it read the sum.
      std::string k = "%k" + std::to_string(i);
      text += "    " + k + "a = \"tosa.const\"() <{values = dense<1.5> : " + t + "}> : () -> " + t +
              "\n";
      text += "    " + k + "b = \"tosa.const\"() <{values = dense<0.25> : " + t + "}> : () -> " +
              t + "\n";
      text += "    " + v + " = tosa.add " + k + "a, " + k + "b" + bin;
      other = v;
      continue;
    }
    switch (i % 10) {
    case 1:
      text += "    " + v + " = tosa.add " + prev + ", " + other + bin;
      break;
    case 2:
      text += "    " + v + " = tosa.mul " + prev + ", " + other + ", %s : (" + t + ", " + t +
              ", tensor<1xi8>) -> " + t + "\n";
      break;
    case 3:
      text += "    " + v + " = tosa.clamp " + prev +
              " {max_val = 6.0 : f32, min_val = 0.0 : f32}" + un;
      break;
    case 4:
      text += "    " + v + " = tosa.sub " + prev + ", " + other + bin;
      break;
    case 5:
      text += "    " + v + " = tosa.maximum " + prev + ", " + other + " {nan_mode = IGNORE}" + bin;
      break;
    case 6:
      text += "    " + v + " = tosa.abs " + prev + un;
      break;
    case 7: {
      std::string c = "%c" + std::to_string(i);
      std::string b = std::string(t).replace(t.rfind("f32"), 3, "i1");
      text += "    " + c + " = tosa.greater " + prev + ", " + other + " : (" + t + ", " + t +
              ") -> " + b + "\n";
      text += "    " + v + " = tosa.select " + c + ", " + prev + ", " + other + " : (" + b + ", " +
              t + ", " + t + ") -> " + t + "\n";
      break;
    }
    case 8:
      text += "    " + v + " = tosa.tanh " + prev + un;
      break;
    default:
      text += "    " + v + " = tosa.minimum " + prev + ", " + other + bin;
      break;
    }
    prev = v;
  }
  text += "    return " + prev + " : " + t + "\n  }\n";
}

// A module of about `ops` elementwise operations (constants not counted).
std::string elementwiseModule(size_t ops, bool constantsOnly) {
  std::string text = "module {\n";
  for (size_t done = 0, index = 0; done < ops; done += kOpsPerFunction, ++index)
    appendFunction(text, index, std::min(kOpsPerFunction, ops - done), constantsOnly);
  return text + "}\n";
}

double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

struct Figures {
  double parse = 1e30;
  double verify = 1e30;
  double canonicalize = 1e30;
  double print = 1e30;
};

// Best times of R runs; false when the module does not parse, verify or
// converge.
bool measure(const std::string &text, unsigned repeat, Figures &figures) {
  for (unsigned r = 0; r < repeat; ++r) {
    OZRELContext context;
    context.getOrLoadDialect<func::FuncDialect>();
    context.getOrLoadDialect<tosa::TosaDialect>();
    FrozenRewritePatternSet patterns(collectCanonicalizationPatterns(&context));

    auto start = std::chrono::steady_clock::now();
    OwningOpRef<ModuleOp> module = parseSourceString(text, &context, "bench.ir");
    double parseTime = secondsSince(start);
    if (!module)
      return false;

    start = std::chrono::steady_clock::now();
    bool verified = brenvo::succeeded(verify(module->getOperation()));
    double verifyTime = secondsSince(start);
    if (!verified)
      return false;

    // The driver alone, without the verification canonicalize() adds.
    bool converged = true;
    start = std::chrono::steady_clock::now();
    for (Operation &function : *module->getBody())
      for (Region &region : function.getRegions())
        converged &= runGreedyRewrite(region, patterns).converged;
    double canonicalizeTime = secondsSince(start);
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
    double printTime = secondsSince(start);

    figures.parse = std::min(figures.parse, parseTime);
    figures.verify = std::min(figures.verify, verifyTime);
    figures.canonicalize = std::min(figures.canonicalize, canonicalizeTime);
    figures.print = std::min(figures.print, printTime);
  }
  return true;
}

double nsPerOp(double seconds, size_t ops) { return seconds * 1e9 / static_cast<double>(ops); }

} // namespace

int main(int argc, char **argv) {
  size_t ops = 100000;
  unsigned repeat = 3;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--ops") == 0 && i + 1 < argc) {
      ops = std::max<size_t>(10, std::strtoul(argv[++i], nullptr, 10));
    } else if (std::strcmp(argv[i], "--repeat") == 0 && i + 1 < argc) {
      repeat = std::max(1u, static_cast<unsigned>(std::strtoul(argv[++i], nullptr, 10)));
    } else {
      std::fprintf(stderr, "usage: bench_elementwise [--ops N] [--repeat R]\n");
      return 2;
    }
  }

  const size_t sizes[] = {ops / 10, ops};
  Figures figures[2];
  for (int s = 0; s < 2; ++s)
    if (!measure(elementwiseModule(sizes[s], false), repeat, figures[s])) {
      std::fprintf(stderr, "bench_elementwise: the module does not parse, verify or converge\n");
      return 1;
    }
  std::printf("elementwise operations (a tenth on splat constants), best of %u, ns per operation\n",
              repeat);
  std::printf("%-13s %12s %12s %8s\n", "phase", "N/10", "N", "growth");
  const char *names[] = {"parse", "verify", "canonicalize", "print"};
  for (int p = 0; p < 4; ++p) {
    double t[2];
    for (int s = 0; s < 2; ++s) {
      const Figures &f = figures[s];
      double seconds = p == 0 ? f.parse : p == 1 ? f.verify : p == 2 ? f.canonicalize : f.print;
      t[s] = nsPerOp(seconds, sizes[s]);
    }
    // Growth is the per-operation cost at N over that at N/10: 1.0 is linear.
    std::printf("%-13s %12.1f %12.1f %8.2f\n", names[p], t[0], t[1], t[1] / t[0]);
  }

  // Folding a splat operation against verifying it: a module of nothing but
  // splat sums, each of which folds.
  size_t foldOps = std::max<size_t>(1, ops / 10);
  Figures fold;
  if (!measure(elementwiseModule(foldOps, true), repeat, fold)) {
    std::fprintf(stderr, "bench_elementwise: the constant module does not parse or verify\n");
    return 1;
  }
  double foldNs = nsPerOp(fold.canonicalize, foldOps);
  double verifyNs = nsPerOp(fold.verify, foldOps);
  std::printf("\n%zu splat sums (with their constants): fold %.1f ns, verify %.1f ns per sum, "
              "ratio %.2f (target 2 at most)\n",
              foldOps, foldNs, verifyNs, foldNs / verifyNs);
  return 0;
}
