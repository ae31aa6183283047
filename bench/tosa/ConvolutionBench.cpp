// Measures verification and shape inference of a module of convolutions laid
// out as the layers of image models (3x3 and 1x1 convolutions, depthwise
// layers, strided downsampling), at two sizes so that growth shows, beside a
// module of as many elementwise additions on tensors of the same shapes.
//
//   bench_convolution [--ops N] [--repeat R]

#include "ozrel/Dialect/Func/FuncOps.h"
#include "ozrel/IR/BuiltinOps.h"
#include "ozrel/IR/OZRELContext.h"
#include "ozrel/IR/Verifier.h"
#include "ozrel/Interfaces/InferTypeOpInterface.h"
#include "ozrel/Parser/Parser.h"
#include "tosa/TosaDialect.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

using namespace ozrel;

// Layers per function: one network stage of a model, its spatial size
// halving at every fourth layer.
constexpr size_t kLayersPerFunction = 16;

std::string tensor(int64_t h, int64_t w, int64_t c) {
  return "tensor<1x" + std::to_string(h) + "x" + std::to_string(w) + "x" + std::to_string(c) +
         "xf32>";
}

// One layer of kind `kind` on an input of h x w x c: a 3x3 convolution, a
// depthwise 3x3, a 1x1 convolution, or a 3x3 convolution of stride 2.
// Appends its text (and its weights as arguments) and updates h, w.
void appendLayer(std::string &body, std::string &args, size_t index, int kind, int64_t &h,
                 int64_t &w, int64_t c, std::string &prev, bool elementwise) {
  std::string v = "%l" + std::to_string(index);
  std::string in = tensor(h, w, c);
  if (elementwise) {
    // The same chain of tensors, with an addition in place of each layer.
    body += "    " + v + " = tosa.add " + prev + ", " + prev + " : (" + in + ", " + in + ") -> " +
            in + "\n";
    prev = v;
    return;
  }
  std::string weight = "%w" + std::to_string(index);
  std::string common = " {acc_type = f32, dilation = array<i64: 1, 1>, pad = array<i64: ";
  std::string wtype;
  std::string op;
  std::string attrs;
  int64_t oh = h;
  int64_t ow = w;
  switch (kind) {
  case 0:
    wtype = "tensor<" + std::to_string(c) + "x3x3x" + std::to_string(c) + "xf32>";
    op = "tosa.conv2d";
    attrs = common + "1, 1, 1, 1>, stride = array<i64: 1, 1>}";
    break;
  case 1:
    wtype = "tensor<3x3x" + std::to_string(c) + "x1xf32>";
    op = "tosa.depthwise_conv2d";
    attrs = common + "1, 1, 1, 1>, stride = array<i64: 1, 1>}";
    break;
  case 2:
    wtype = "tensor<" + std::to_string(c) + "x1x1x" + std::to_string(c) + "xf32>";
    op = "tosa.conv2d";
    attrs = common + "0, 0, 0, 0>, stride = array<i64: 1, 1>}";
    break;
  default:
    // (h - 1 + 1 + 0 - 2) / 2 + 1 with an even h: h / 2.
    wtype = "tensor<" + std::to_string(c) + "x3x3x" + std::to_string(c) + "xf32>";
    op = "tosa.conv2d";
    attrs = common + "1, 0, 1, 0>, stride = array<i64: 2, 2>}";
    oh = h / 2;
    ow = w / 2;
    break;
  }
  args += ", " + weight + ": " + wtype;
  std::string out = tensor(oh, ow, c);
  std::string bias = "tensor<" + std::to_string(c) + "xf32>";
  body += "    " + v + " = " + op + " " + prev + ", " + weight + ", %b, %zp, %zp" + attrs + " : (" +
          in + ", " + wtype + ", " + bias + ", tensor<1xf32>, tensor<1xf32>) -> " + out + "\n";
  prev = v;
  h = oh;
  w = ow;
}

// A module of `ops` layers (constants not counted), in stages of
// kLayersPerFunction layers of 64, 96 or 128 channels from 128 x 128.
std::string layerModule(size_t ops, bool elementwise) {
  std::string text = "module {\n";
  for (size_t done = 0, index = 0; done < ops; done += kLayersPerFunction, ++index) {
    int64_t c = 64 + 32 * int64_t(index % 3);
    int64_t h = 128;
    int64_t w = 128;
    std::string args = "%x: " + tensor(h, w, c) + ", %b: tensor<" + std::to_string(c) + "xf32>";
    std::string body = "    %zp = \"tosa.const\"() <{values = dense<0.0> : tensor<1xf32>}> : () -> "
                       "tensor<1xf32>\n";
    std::string prev = "%x";
    size_t count = std::min(kLayersPerFunction, ops - done);
    for (size_t i = 0; i < count; ++i)
      appendLayer(body, args, i, int(i % 4), h, w, c, prev, elementwise);
    std::string result = tensor(h, w, c);
    text += "  func.func @stage" + std::to_string(index) + "(" + args + ") -> " + result + " {\n" +
            body + "    return " + prev + " : " + result + "\n  }\n";
  }
  return text + "}\n";
}

double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

struct Figures {
  double verify = 1e30;
  double infer = 1e30;
};

// Best times of R runs; false when the module does not parse or verify, or
// inference fails or disagrees with a declared static shape.
bool measure(const std::string &text, unsigned repeat, Figures &figures) {
  // One thread, so the figures are the cost of the work and not of how it
  // spreads over the machine's cores.
  OZRELContext context(OZRELContext::Threading::DISABLED);
  context.getOrLoadDialect<func::FuncDialect>();
  context.getOrLoadDialect<tosa::TosaDialect>();
  OwningOpRef<ModuleOp> module = parseSourceString(text, &context, "bench.ir");
  if (!module)
    return false;
  for (unsigned r = 0; r < repeat; ++r) {
    auto start = std::chrono::steady_clock::now();
    bool verified = brenvo::succeeded(verify(module->getOperation()));
    double verifyTime = secondsSince(start);
    if (!verified)
      return false;

    bool agreed = true;
    brenvo::SmallVector<ShapedTypeComponents, 2> components;
    start = std::chrono::steady_clock::now();
    module->getOperation()->walk([&](Operation *op) {
      auto iface = brenvo::dyn_cast<InferShapedTypeOpInterface>(op);
      if (!iface)
        return;
      components.clear();
      if (brenvo::failed(iface.inferReturnTypeComponents(components)) || components.size() != 1) {
        agreed = false;
        return;
      }
      auto declared = brenvo::cast<ShapedType>(op->getResult(0).getType());
      agreed &= components[0].getDims() == declared.getShape();
    });
    double inferTime = secondsSince(start);
    if (!agreed)
      return false;

    figures.verify = std::min(figures.verify, verifyTime);
    figures.infer = std::min(figures.infer, inferTime);
  }
  return true;
}

double nsPerOp(double seconds, size_t ops) {
  return seconds * 1e9 / static_cast<double>(ops);
}

} // namespace

int main(int argc, char **argv) {
  size_t ops = 10000;
  unsigned repeat = 5;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--ops") == 0 && i + 1 < argc) {
      ops = std::max<size_t>(10, std::strtoul(argv[++i], nullptr, 10));
    } else if (std::strcmp(argv[i], "--repeat") == 0 && i + 1 < argc) {
      repeat = std::max(1u, static_cast<unsigned>(std::strtoul(argv[++i], nullptr, 10)));
    } else {
      std::fprintf(stderr, "usage: bench_convolution [--ops N] [--repeat R]\n");
      return 2;
    }
  }

  const size_t sizes[] = {ops / 10, ops};
  Figures conv[2];
  Figures add[2];
  for (int s = 0; s < 2; ++s) {
    if (!measure(layerModule(sizes[s], false), repeat, conv[s]) ||
        !measure(layerModule(sizes[s], true), repeat, add[s])) {
      std::fprintf(stderr, "bench_convolution: a module does not verify or infer its shapes\n");
      return 1;
    }
  }
  std::printf("convolution layers against elementwise additions, one thread, best of %u, "
              "ns per operation\n",
              repeat);
  std::printf("%-8s %-12s %12s %12s %8s\n", "phase", "operation", "N/10", "N", "growth");
  const char *phases[] = {"verify", "infer"};
  for (int p = 0; p < 2; ++p) {
    for (int kind = 0; kind < 2; ++kind) {
      const Figures *f = kind == 0 ? conv : add;
      double t[2];
      for (int s = 0; s < 2; ++s)
        t[s] = nsPerOp(p == 0 ? f[s].verify : f[s].infer, sizes[s]);
      // Growth is the per-operation cost at N over that at N/10: 1.0 is linear.
      std::printf("%-8s %-12s %12.1f %12.1f %8.2f\n", phases[p],
                  kind == 0 ? "convolution" : "elementwise", t[0], t[1], t[1] / t[0]);
    }
  }
  return 0;
}
