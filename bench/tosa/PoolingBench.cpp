// Measures a module of pooling chains through parse, verify, canonicalize and
// print, in time per pooling operation, at two sizes so that growth shows.
// Each link of a chain pads a tensor for a max pooling (the padding folds into
// the pooling), runs an adaptive average pooling over a constant unit window
// (it becomes an average pooling, which then goes away) and a max pooling that
// ignores NaNs (it stays).
//
//   bench_pooling [--ops N] [--repeat R]

#include "PhaseBench.h"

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

} // namespace

int main(int argc, char **argv) {
  using namespace tosabench;
  size_t ops = 30000;
  unsigned repeat = 3;
  if (!parseBenchArgs(argc, argv, "bench_pooling", 30, ops, repeat))
    return 2;

  const size_t sizes[] = {ops / 10, ops};
  PhaseFigures figures[2];
  for (int s = 0; s < 2; ++s)
    if (!measurePhases(poolingModule(sizes[s]), repeat, figures[s])) {
      std::fprintf(stderr, "bench_pooling: the module does not parse, verify or converge\n");
      return 1;
    }
  std::printf("pooling chains (pad folding, adaptive to static, no-op removal), best of %u, ns per "
              "pooling operation\n",
              repeat);
  printPhaseTable(figures, sizes);
  return 0;
}
