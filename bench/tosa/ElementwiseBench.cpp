// Measures a model-sized module of elementwise operations through parse,
// verify, canonicalize and print, in time per operation, at two sizes so that
// growth shows; then sets the cost of folding a splat operation against the
// cost of verifying it.
//
//   bench_elementwise [--ops N] [--repeat R]

#include "PhaseBench.h"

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
        text +=
            "    %k0a = \"tosa.const\"() <{values = dense<1.5> : " + t + "}> : () -> " + t + "\n";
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
      text +=
          "    " + v + " = tosa.clamp " + prev + " {max_val = 6.0 : f32, min_val = 0.0 : f32}" + un;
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

} // namespace

int main(int argc, char **argv) {
  using namespace tosabench;
  size_t ops = 100000;
  unsigned repeat = 3;
  if (!parseBenchArgs(argc, argv, "bench_elementwise", 10, ops, repeat))
    return 2;

  const size_t sizes[] = {ops / 10, ops};
  PhaseFigures figures[2];
  for (int s = 0; s < 2; ++s)
    if (!measurePhases(elementwiseModule(sizes[s], false), repeat, figures[s])) {
      std::fprintf(stderr, "bench_elementwise: the module does not parse, verify or converge\n");
      return 1;
    }
  std::printf("elementwise operations (a tenth on splat constants), best of %u, ns per operation\n",
              repeat);
  printPhaseTable(figures, sizes);

  // Folding a splat operation against verifying it: a module of nothing but
  // splat sums, each of which folds.
  size_t foldOps = std::max<size_t>(1, ops / 10);
  PhaseFigures fold;
  if (!measurePhases(elementwiseModule(foldOps, true), repeat, fold)) {
    std::fprintf(stderr, "bench_elementwise: the constant module does not parse or verify\n");
    return 1;
  }
  double foldNs = fold.phase[Canonicalize] * 1e9 / static_cast<double>(foldOps);
  double verifyNs = fold.phase[Verify] * 1e9 / static_cast<double>(foldOps);
  std::printf("\n%zu splat sums (with their constants): fold %.1f ns, verify %.1f ns per sum, "
              "ratio %.2f (target 2 at most)\n",
              foldOps, foldNs, verifyNs, foldNs / verifyNs);
  return 0;
}
