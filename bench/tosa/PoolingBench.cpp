// Measures a module of pooling chains through parse, verify, canonicalize and
// print, in time per pooling operation, at two sizes so that growth shows.
// Each link of a chain pads a tensor for a max pooling (the padding folds into
// the pooling), runs an adaptive average pooling over a constant unit window
// (it becomes an average pooling, which then goes away) and a max pooling that
// ignores NaNs (it stays).
//
//   bench_pooling [--ops N] [--repeat R]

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

// Pooling operations per function (three per link).
constexpr size_t kOpsPerFunction = 999;
constexpr const char *kT = "tensor<1x8x8x4xf32>";
constexpr const char *kPadded = "tensor<1x10x10x4xf32>";

void appendFunction(std::string &text, size_t index, size_t ops) {
  std::string t = kT;
  std::string padded = kPadded;
  text += "  func.func @f" + std::to_string(index) + "(%x: " + t + ") -> " + t + " {\n";
  text += "    %padding = tosa.const_shape {values = dense<[0, 0, 1, 1, 1, 1, 0, 0]> : "
          "tensor<8xindex>} : () -> !tosa.shape<8>\n";
  text += "    %low = \"tosa.const\"() <{values = dense<-3.40282347E+38> : tensor<1xf32>}> : () "
          "-> tensor<1xf32>\n";
  text += "    %zp = \"tosa.const\"() <{values = dense<0.0> : tensor<1xf32>}> : () -> "
          "tensor<1xf32>\n";
  text += "    %unit = tosa.const_shape {values = dense<1> : tensor<2xindex>} : () -> "
          "!tosa.shape<2>\n";
  text += "    %none = tosa.const_shape {values = dense<0> : tensor<4xindex>} : () -> "
          "!tosa.shape<4>\n";
  std::string prev = "%x";
  for (size_t i = 0; i < ops / 3; ++i) {
    std::string n = std::to_string(i);
    text += "    %p" + n + " = tosa.pad " + prev + ", %padding, %low : (" + t +
            ", !tosa.shape<8>, tensor<1xf32>) -> " + padded + "\n";
    text += "    %m" + n + " = tosa.max_pool2d %p" + n +
            " {kernel = array<i64: 3, 3>, pad = array<i64: 0, 0, 0, 0>, stride = array<i64: 1, "
            "1>} : (" +
            padded + ") -> " + t + "\n";
    text += "    %a" + n + " = tosa.avg_pool2d_adaptive %m" + n +
            ", %zp, %zp, %unit, %unit, %none {acc_type = f32} : (" + t +
            ", tensor<1xf32>, tensor<1xf32>, !tosa.shape<2>, !tosa.shape<2>, !tosa.shape<4>) -> " +
            t + "\n";
    text += "    %b" + n + " = tosa.max_pool2d %a" + n +
            " {kernel = array<i64: 1, 1>, nan_mode = IGNORE, pad = array<i64: 0, 0, 0, 0>, "
            "stride = array<i64: 1, 1>} : (" +
            t + ") -> " + t + "\n";
    prev = "%b" + n;
  }
  text += "    return " + prev + " : " + t + "\n  }\n";
}

// A module of about `ops` pooling operations (pads and constants not counted).
std::string poolingModule(size_t ops) {
  std::string text = "module {\n";
  for (size_t done = 0, index = 0; done < ops; done += kOpsPerFunction, ++index)
    appendFunction(text, index, std::min(kOpsPerFunction, ops - done));
  return text + "}\n";
}

double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

struct Figures {
  double phase[4] = {1e30, 1e30, 1e30, 1e30}; // parse, verify, canonicalize, print
};

// Best times of R runs; false when the module does not parse, verify or converge.
bool measure(const std::string &text, unsigned repeat, Figures &figures) {
  for (unsigned r = 0; r < repeat; ++r) {
    OZRELContext context;
    context.getOrLoadDialect<func::FuncDialect>();
    context.getOrLoadDialect<tosa::TosaDialect>();
    FrozenRewritePatternSet patterns(collectCanonicalizationPatterns(&context));
    double times[4];

    auto start = std::chrono::steady_clock::now();
    OwningOpRef<ModuleOp> module = parseSourceString(text, &context, "bench.ir");
    times[0] = secondsSince(start);
    if (!module)
      return false;

    start = std::chrono::steady_clock::now();
    bool verified = brenvo::succeeded(verify(module->getOperation()));
    times[1] = secondsSince(start);
    if (!verified)
      return false;

    bool converged = true;
    start = std::chrono::steady_clock::now();
    for (Operation &function : *module->getBody())
      for (Region &region : function.getRegions())
        converged &= runGreedyRewrite(region, patterns).converged;
    times[2] = secondsSince(start);
    if (!converged || brenvo::failed(verify(module->getOperation())))
      return false;

    std::string printed;
    start = std::chrono::steady_clock::now();
    {
      brenvo::raw_string_ostream os(printed);
      module->getOperation()->print(os, OpPrintingFlags());
      os.flush();
    }
    times[3] = secondsSince(start);
    for (int p = 0; p < 4; ++p)
      figures.phase[p] = std::min(figures.phase[p], times[p]);
  }
  return true;
}

} // namespace

int main(int argc, char **argv) {
  size_t ops = 30000;
  unsigned repeat = 3;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--ops") == 0 && i + 1 < argc) {
      ops = std::max<size_t>(30, std::strtoul(argv[++i], nullptr, 10));
    } else if (std::strcmp(argv[i], "--repeat") == 0 && i + 1 < argc) {
      repeat = std::max(1u, static_cast<unsigned>(std::strtoul(argv[++i], nullptr, 10)));
    } else {
      std::fprintf(stderr, "usage: bench_pooling [--ops N] [--repeat R]\n");
      return 2;
    }
  }

  const size_t sizes[] = {ops / 10, ops};
  Figures figures[2];
  for (int s = 0; s < 2; ++s)
    if (!measure(poolingModule(sizes[s]), repeat, figures[s])) {
      std::fprintf(stderr, "bench_pooling: the module does not parse, verify or converge\n");
      return 1;
    }
  std::printf("pooling chains (pad folding, adaptive to static, no-op removal), best of %u, ns per "
              "pooling operation\n",
              repeat);
  std::printf("%-13s %12s %12s %8s\n", "phase", "N/10", "N", "growth");
  const char *names[] = {"parse", "verify", "canonicalize", "print"};
  for (int p = 0; p < 4; ++p) {
    double t[2];
    for (int s = 0; s < 2; ++s)
      t[s] = figures[s].phase[p] * 1e9 / static_cast<double>(sizes[s]);
    // Growth is the per-operation cost at N over that at N/10: 1.0 is linear.
    std::printf("%-13s %12.1f %12.1f %8.2f\n", names[p], t[0], t[1], t[1] / t[0]);
  }
  return 0;
}
