// Measures a module of conversion operations through parse, verify,
// canonicalize and print, in time per operation, at two sizes so that growth
// shows. Each group holds a cast chain the rewrite merges, a splat cast that
// folds, a per-channel rescale with constant zero points and a block-scaled
// join and split that cancel.
//
//   bench_conversion [--ops N] [--repeat R]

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

// Operations per function (constants counted), and per group below.
constexpr size_t kOpsPerFunction = 1000;
constexpr size_t kOpsPerGroup = 9;

// One group of conversion operations; every result is returned so that
// nothing is dead. Names carry the group number `g`.
void appendGroup(std::string &body, std::string &results, std::string &types, size_t g) {
  std::string n = std::to_string(g);
  auto add = [&](const std::string &value, const char *type) {
    results += (results.empty() ? "" : ", ") + value;
    types += (types.empty() ? "" : ", ") + std::string(type);
  };
  body += "    %a" + n + " = tosa.cast %x : (tensor<4x64xi8>) -> tensor<4x64xi32>\n";
  body += "    %b" + n + " = tosa.cast %a" + n + " : (tensor<4x64xi32>) -> tensor<4x64xf32>\n";
  add("%b" + n, "tensor<4x64xf32>");
  body += "    %k" + n + " = \"tosa.const\"() <{values = dense<" + std::to_string(g % 200) +
          ".5> : tensor<4x64xf32>}> : () -> tensor<4x64xf32>\n";
  body += "    %c" + n + " = tosa.cast %k" + n + " : (tensor<4x64xf32>) -> tensor<4x64xi8>\n";
  add("%c" + n, "tensor<4x64xi8>");
  body += "    %iz" + n +
          " = \"tosa.const\"() <{values = dense<-3> : tensor<1xi8>}> : () -> tensor<1xi8>\n";
  body += "    %oz" + n +
          " = \"tosa.const\"() <{values = dense<0> : tensor<1xi16>}> : () -> tensor<1xi16>\n";
  body += "    %r" + n + " = tosa.rescale %x, %m, %s, %iz" + n + ", %oz" + n +
          " {input_unsigned = false, output_unsigned = false, per_channel = true, rounding_mode = "
          "DOUBLE_ROUND, scale32 = true} : (tensor<4x64xi8>, tensor<64xi32>, tensor<64xi8>, "
          "tensor<1xi8>, tensor<1xi16>) -> tensor<4x64xi16>\n";
  add("%r" + n, "tensor<4x64xi16>");
  body += "    %j" + n +
          " = tosa.cast_from_block_scaled %d, %e {block_size = BLOCK_SIZE_32} : "
          "(tensor<4x64xf8E4M3FN>, tensor<4x2xf8E8M0FNU>) -> tensor<4x64xf32>\n";
  body += "    %t" + n + ":2 = tosa.cast_to_block_scaled %j" + n +
          " {block_size = BLOCK_SIZE_32} : (tensor<4x64xf32>) -> (tensor<4x64xf8E4M3FN>, "
          "tensor<4x2xf8E8M0FNU>)\n";
  add("%t" + n + "#0", "tensor<4x64xf8E4M3FN>");
  add("%t" + n + "#1", "tensor<4x2xf8E8M0FNU>");
}

// A module of about `ops` operations.
std::string conversionModule(size_t ops) {
  std::string text = "module {\n";
  size_t groups = std::max<size_t>(1, ops / kOpsPerGroup);
  size_t perFunction = kOpsPerFunction / kOpsPerGroup;
  for (size_t first = 0, index = 0; first < groups; first += perFunction, ++index) {
    std::string body, results, types;
    for (size_t g = first; g < std::min(groups, first + perFunction); ++g)
      appendGroup(body, results, types, g);
    text += "  func.func @f" + std::to_string(index) +
            "(%x: tensor<4x64xi8>, %m: tensor<64xi32>, %s: tensor<64xi8>, "
            "%d: tensor<4x64xf8E4M3FN>, %e: tensor<4x2xf8E8M0FNU>) -> (" +
            types + ") {\n" + body + "    return " + results + " : " + types + "\n  }\n";
  }
  return text + "}\n";
}

double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

struct Figures {
  double phase[4] = {1e30, 1e30, 1e30, 1e30}; // parse, verify, canonicalize, print
};

// Best times of R runs; false when the module does not parse, verify or
// converge.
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
  size_t ops = 100000;
  unsigned repeat = 3;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--ops") == 0 && i + 1 < argc) {
      ops = std::max<size_t>(100, std::strtoul(argv[++i], nullptr, 10));
    } else if (std::strcmp(argv[i], "--repeat") == 0 && i + 1 < argc) {
      repeat = std::max(1u, static_cast<unsigned>(std::strtoul(argv[++i], nullptr, 10)));
    } else {
      std::fprintf(stderr, "usage: bench_conversion [--ops N] [--repeat R]\n");
      return 2;
    }
  }

  const size_t sizes[] = {ops / 10, ops};
  Figures figures[2];
  for (int s = 0; s < 2; ++s)
    if (!measure(conversionModule(sizes[s]), repeat, figures[s])) {
      std::fprintf(stderr, "bench_conversion: the module does not parse, verify or converge\n");
      return 1;
    }
  std::printf("conversion operations (casts, rescales, block-scaled casts), best of %u, "
              "ns per operation\n",
              repeat);
  std::printf("%-13s %12s %12s %8s\n", "phase", "N/10", "N", "growth");
  const char *names[] = {"parse", "verify", "canonicalize", "print"};
  for (int p = 0; p < 4; ++p) {
    double t[2];
    for (int s = 0; s < 2; ++s) {
      size_t count = std::max<size_t>(1, sizes[s] / kOpsPerGroup) * kOpsPerGroup;
      t[s] = figures[s].phase[p] * 1e9 / static_cast<double>(count);
    }
    // Growth is the per-operation cost at N over that at N/10: 1.0 is linear.
    std::printf("%-13s %12.1f %12.1f %8.2f\n", names[p], t[0], t[1], t[1] / t[0]);
  }
  return 0;
}
