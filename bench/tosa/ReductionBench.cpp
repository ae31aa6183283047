// Measures the fold of tosa.reduce_sum over a constant of 16M f32 elements,
// along each axis, beside a plain summation loop over the same data along
// the same axis. The fold replaces a reduction over an axis of extent 1 by its
// input and declines every other one without reading the elements, so its
// cost must not grow with the constant: the figure to watch is fold / loop.
//
//   bench_reduction [--repeat R]

#include "ozrel/Dialect/Func/FuncOps.h"
#include "ozrel/IR/Builders.h"
#include "ozrel/IR/BuiltinOps.h"
#include "ozrel/IR/OZRELContext.h"
#include "ozrel/IR/OwningOpRef.h"
#include "ozrel/Rewrite/Canonicalize.h"
#include "ozrel/Rewrite/FrozenRewritePatternSet.h"
#include "ozrel/Rewrite/GreedyPatternRewriteDriver.h"
#include "ozrel/Rewrite/Matchers.h"
#include "ozrel/Rewrite/OpFoldResult.h"
#include "tosa/TosaDialect.h"
#include "tosa/TosaOps.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace ozrel;

constexpr int64_t kElements = int64_t(1) << 24;

double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

std::string shapeText(brenvo::ArrayRef<int64_t> shape) {
  std::string text;
  for (int64_t dim : shape)
    text += (text.empty() ? "" : "x") + std::to_string(dim);
  return text;
}

std::string timeText(double seconds) {
  char buffer[32];
  if (seconds < 1e-3)
    std::snprintf(buffer, sizeof(buffer), "%.2f us", seconds * 1e6);
  else
    std::snprintf(buffer, sizeof(buffer), "%.2f ms", seconds * 1e3);
  return buffer;
}

// The sums along `axis`, in the order of the data: for each block of the
// dimensions before the axis, the rows along the axis are added into one row.
double sumAlongAxis(const std::vector<float> &data, brenvo::ArrayRef<int64_t> shape, size_t axis,
                    std::vector<float> &out) {
  int64_t outer = 1, inner = 1;
  for (size_t i = 0; i < axis; ++i)
    outer *= shape[i];
  for (size_t i = axis + 1; i < shape.size(); ++i)
    inner *= shape[i];
  int64_t extent = shape[axis];
  auto start = std::chrono::steady_clock::now();
  out.assign(static_cast<size_t>(outer * inner), 0.0f);
  for (int64_t o = 0; o < outer; ++o) {
    float *row = out.data() + o * inner;
    for (int64_t k = 0; k < extent; ++k) {
      const float *in = data.data() + (o * extent + k) * inner;
      for (int64_t i = 0; i < inner; ++i)
        row[i] += in[i];
    }
  }
  return secondsSince(start);
}

// One module: the constant and a reduce_sum of it along `axis`, returned.
OwningOpRef<ModuleOp> reductionModule(OZRELContext &context, DenseElementsAttr values,
                                      int32_t axis) {
  OpBuilder b(&context);
  Location loc = UnknownLoc::get(&context);
  OwningOpRef<ModuleOp> module = ModuleOp::create(loc);
  b.setInsertionPointToEnd(module->getBody());
  auto type = cast<RankedTensorType>(values.getType());
  brenvo::SmallVector<int64_t, 4> outShape(type.getShape().begin(), type.getShape().end());
  outShape[static_cast<size_t>(axis)] = 1;
  Type outType = RankedTensorType::get(outShape, type.getElementType());
  auto function = b.create<func::FuncOp>(loc, "reduce", b.getFunctionType({}, {outType}));
  Block *body = function.addEntryBlock();
  b.setInsertionPointToEnd(body);
  Value constant = tosa::ConstOp::create(b, loc, type, cast<ElementsAttr>(values)).getOutput();
  Value sum = tosa::ReduceSumOp::create(b, loc, constant, static_cast<uint32_t>(axis)).getOutput();
  b.create<func::ReturnOp>(loc, ValueRange{sum});
  return module;
}

tosa::ReduceSumOp findReduction(ModuleOp module) {
  tosa::ReduceSumOp found;
  module->walk([&](tosa::ReduceSumOp op) { found = op; });
  return found;
}

} // namespace

int main(int argc, char **argv) {
  unsigned repeat = 5;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--repeat") == 0 && i + 1 < argc) {
      repeat = static_cast<unsigned>(std::max(1, std::atoi(argv[++i])));
    } else {
      std::fprintf(stderr, "usage: bench_reduction [--repeat R]\n");
      return 2;
    }
  }

  OZRELContext context;
  context.getOrLoadDialect<func::FuncDialect>();
  context.getOrLoadDialect<tosa::TosaDialect>();
  FrozenRewritePatternSet patterns(collectCanonicalizationPatterns(&context));

  std::vector<float> data(static_cast<size_t>(kElements));
  for (size_t i = 0; i < data.size(); ++i)
    data[i] = static_cast<float>(static_cast<int>((i * 7919u) % 1000u) - 500) * 0.001f;

  std::printf("tosa.reduce_sum of a constant of %lld f32 elements, best of %u runs\n",
              static_cast<long long>(kElements), repeat);
  std::printf("%-14s %4s  %-8s %12s %14s %14s %10s\n", "shape", "axis", "fold", "fold time",
              "canonicalize", "summation", "fold/loop");

  double worst = 0.0;
  const std::vector<int64_t> shapes[] = {{256, 256, 256}, {1, 4096, 4096}, {16, 1024, 1024}};
  for (const std::vector<int64_t> &shape : shapes) {
    auto type = RankedTensorType::get(shape, Float32Type::get(&context));
    auto start = std::chrono::steady_clock::now();
    DenseElementsAttr values = DenseElementsAttr::get(type, brenvo::ArrayRef<float>(data));
    double constantTime = secondsSince(start);

    for (size_t axis = 0; axis < shape.size(); ++axis) {
      double fold = 1e30, canonicalize = 1e30, loop = 1e30;
      bool folded = false;
      std::vector<float> sums;
      for (unsigned r = 0; r < repeat; ++r) {
        // The fold as the driver calls it: the operand's constant bound first.
        OwningOpRef<ModuleOp> module = reductionModule(context, values, int32_t(axis));
        tosa::ReduceSumOp op = findReduction(*module);
        start = std::chrono::steady_clock::now();
        Attribute operand;
        matchPattern(op.getInput(), m_Constant(&operand));
        brenvo::SmallVector<OpFoldResult, 1> results;
        folded = brenvo::succeeded(op->fold({operand}, results)) && !results.empty() &&
                 static_cast<bool>(results[0]);
        fold = std::min(fold, secondsSince(start));

        // The whole driver over the function, on a fresh module.
        OwningOpRef<ModuleOp> fresh = reductionModule(context, values, int32_t(axis));
        start = std::chrono::steady_clock::now();
        for (Operation &function : *fresh->getBody())
          for (Region &region : function.getRegions())
            runGreedyRewrite(region, patterns);
        canonicalize = std::min(canonicalize, secondsSince(start));

        loop = std::min(loop, sumAlongAxis(data, shape, axis, sums));
      }
      // Keeps the sums alive.
      volatile float sink = sums.empty() ? 0.0f : sums[sums.size() / 2];
      (void)sink;
      double ratio = fold / loop;
      worst = std::max(worst, ratio);
      std::printf("%-14s %4zu  %-8s %12s %14s %14s %10.2g\n", shapeText(shape).c_str(), axis,
                  folded ? "input" : "declined", timeText(fold).c_str(),
                  timeText(canonicalize).c_str(), timeText(loop).c_str(), ratio);
    }
    std::printf("%-14s (making the constant: %s)\n", shapeText(shape).c_str(),
                timeText(constantTime).c_str());
  }
  std::printf("worst fold/loop ratio: %.2g (target: at most 3)\n", worst);
  return 0;
}
