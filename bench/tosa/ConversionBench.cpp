// Measures a module of conversion operations through parse, verify,
// canonicalize and print, in time per operation, at two sizes so that growth
// shows. Each group holds a cast chain the rewrite merges, a splat cast that
// folds, a per-channel rescale with constant zero points and a block-scaled
// join and split that cancel.
//
//   bench_conversion [--ops N] [--repeat R]

#include "PhaseBench.h"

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

} // namespace

int main(int argc, char **argv) {
  using namespace tosabench;
  size_t ops = 100000;
  unsigned repeat = 3;
  if (!parseBenchArgs(argc, argv, "bench_conversion", 100, ops, repeat))
    return 2;

  const size_t sizes[] = {ops / 10, ops};
  PhaseFigures figures[2];
  size_t counts[2];
  for (int s = 0; s < 2; ++s) {
    if (!measurePhases(conversionModule(sizes[s]), repeat, figures[s])) {
      std::fprintf(stderr, "bench_conversion: the module does not parse, verify or converge\n");
      return 1;
    }
    counts[s] = std::max<size_t>(1, sizes[s] / kOpsPerGroup) * kOpsPerGroup;
  }
  std::printf("conversion operations (casts, rescales, block-scaled casts), best of %u, "
              "ns per operation\n",
              repeat);
  printPhaseTable(figures, counts);
  return 0;
}
