// Folds of tosa.transpose, tosa.reverse, tosa.slice and tosa.tile on
// constants of 16M elements, each printed beside a memcpy of the constant's
// bytes: the folds that forward their input or make a splat must not visit
// the elements, so they should stay far below the copy. Each row gives the
// fold hook alone and a canonicalization run over the function holding it.
//
//   bench_layout [--repeat R]

#include "ozrel/Dialect/Func/FuncOps.h"
#include "ozrel/IR/Builders.h"
#include "ozrel/IR/BuiltinOps.h"
#include "ozrel/IR/ImplicitLocOpBuilder.h"
#include "ozrel/IR/OZRELContext.h"
#include "ozrel/IR/OwningOpRef.h"
#include "ozrel/Rewrite/Canonicalize.h"
#include "ozrel/Rewrite/FrozenRewritePatternSet.h"
#include "ozrel/Rewrite/GreedyPatternRewriteDriver.h"
#include "tosa/ConversionUtils.h"
#include "tosa/TosaDialect.h"
#include "tosa/TosaOps.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace ozrel;
using namespace ozrel::tosa;

constexpr int64_t kRows = 4096;
constexpr int64_t kCols = 4096; // 16M elements of f32: 64 MiB

double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

/// The fastest of `repeat` runs of `body`, in seconds.
double best(int repeat, const std::function<void()> &body) {
  double fastest = 1e30;
  for (int i = 0; i < repeat; ++i) {
    auto start = std::chrono::steady_clock::now();
    body();
    fastest = std::min(fastest, secondsSince(start));
  }
  return fastest;
}

/// A function returning one layout operation of a 16M-element constant.
struct Case {
  const char *name;
  /// Builds the operation on `input` and returns it.
  std::function<Operation *(OpBuilder &, Location, Value)> build;
  /// The constant's shape.
  std::vector<int64_t> shape;
  bool splat;
};

Value constShape(OpBuilder &b, Location loc, ArrayRef<int64_t> values) {
  ImplicitLocOpBuilder ib(loc, b);
  return getTosaConstShape(ib, values);
}

/// The module, the operation under test and its operands' constants.
struct Built {
  OwningOpRef<ModuleOp> module;
  func::FuncOp func;
  Operation *op = nullptr;
  std::vector<Attribute> constants;
};

Built build(OZRELContext &ctx, const Case &c, const std::vector<char> &data) {
  OpBuilder b(&ctx);
  Location loc = UnknownLoc::get(&ctx);
  Built out;
  out.module = ModuleOp::create(loc);
  b.setInsertionPointToEnd(out.module->getBody());
  auto type = RankedTensorType::get(c.shape, b.getF32Type());
  ArrayRef<char> bytes =
      c.splat ? ArrayRef<char>(data.data(), sizeof(float)) : ArrayRef<char>(data);
  auto value = DenseElementsAttr::getFromRawBuffer(type, bytes);

  out.func = func::FuncOp::create(b, loc, "f", b.getFunctionType({}, {}));
  Block *body = out.func.addEntryBlock();
  b.setInsertionPointToEnd(body);
  Value input = ConstOp::create(b, loc, type, value).getResult();
  out.op = c.build(b, loc, input);
  func::ReturnOp::create(b, loc, out.op->getResults());
  out.func.setFunctionType(b.getFunctionType({}, out.op->getResultTypes()));
  for (Value operand : out.op->getOperands()) {
    Attribute attr;
    if (Operation *producer = operand.getDefiningOp()) {
      SmallVector<OpFoldResult, 1> folded;
      if (succeeded(producer->fold({}, folded)) && folded.size() == 1)
        attr = folded[0].getAttribute();
    }
    out.constants.push_back(attr);
  }
  return out;
}

} // namespace

int main(int argc, char **argv) {
  int repeat = 5;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--repeat") && i + 1 < argc)
      repeat = std::max(1, std::atoi(argv[++i]));
  }

  OZRELContext ctx;
  ctx.getOrLoadDialect<TosaDialect>();
  ctx.getOrLoadDialect<func::FuncDialect>();

  const size_t bytes = size_t(kRows * kCols) * sizeof(float);
  std::vector<char> data(bytes);
  for (size_t i = 0; i < bytes / sizeof(float); ++i) {
    float v = float(i % 1000) * 0.5f;
    std::memcpy(&data[i * sizeof(float)], &v, sizeof(float));
  }
  std::vector<char> copy(bytes);
  double memcpySeconds = best(repeat, [&] {
    std::memcpy(copy.data(), data.data(), bytes);
    // Keep the copy observable.
    if (copy[bytes / 2] == 'x')
      std::puts("");
  });

  // The splat and the declined cases share their operation; only the
  // constant differs.
  auto transposed = [](OpBuilder &b, Location loc, Value in) {
    return TransposeOp::create(b, loc, in.getType(), in, ArrayRef<int32_t>{1, 0}).getOperation();
  };
  auto lowerHalf = [](OpBuilder &b, Location loc, Value in) {
    return SliceOp::create(b, loc, RankedTensorType::get({kRows / 2, kCols}, b.getF32Type()), in,
                           constShape(b, loc, {kRows / 2, 0}),
                           constShape(b, loc, {kRows / 2, kCols}))
        .getOperation();
  };
  auto reversed = [](uint32_t axis) {
    return [axis](OpBuilder &b, Location loc, Value in) {
      return ReverseOp::create(b, loc, in.getType(), in, axis).getOperation();
    };
  };
  const std::vector<int64_t> square = {kRows, kCols};
  const Case cases[] = {
      {"transpose identity",
       [](OpBuilder &b, Location loc, Value in) {
         return TransposeOp::create(b, loc, in.getType(), in, ArrayRef<int32_t>{0, 1})
             .getOperation();
       },
       square, false},
      {"transpose splat", transposed, square, true},
      {"transpose declined", transposed, square, false},
      {"reverse unit axis", reversed(0), {1, kRows * kCols}, false},
      {"reverse declined", reversed(1), square, false},
      {"slice whole",
       [](OpBuilder &b, Location loc, Value in) {
         return SliceOp::create(b, loc, in.getType(), in, constShape(b, loc, {0, 0}),
                                constShape(b, loc, {kRows, kCols}))
             .getOperation();
       },
       square, false},
      {"slice splat", lowerHalf, square, true},
      {"slice declined", lowerHalf, square, false},
      {"tile all ones",
       [](OpBuilder &b, Location loc, Value in) {
         return TileOp::create(b, loc, in.getType(), in, constShape(b, loc, {1, 1})).getOperation();
       },
       square, false},
  };

  std::printf("layout folds of a %lld-element f32 constant (%zu MiB), best of %d\n",
              (long long)(kRows * kCols), bytes >> 20, repeat);
  std::printf("memcpy of the same bytes: %10.3f ms\n", memcpySeconds * 1e3);
  std::printf("%-20s %12s %12s %14s\n", "case", "fold ms", "canon. ms", "canon./memcpy");
  RewritePatternSet collected = collectCanonicalizationPatterns(&ctx);
  FrozenRewritePatternSet patterns(std::move(collected));
  for (const Case &c : cases) {
    // Only the fold or the rewrite counts, not the building.
    double hook = 1e30;
    double canon = 1e30;
    for (int i = 0; i < repeat; ++i) {
      Built built = build(ctx, c, data);
      auto start = std::chrono::steady_clock::now();
      SmallVector<OpFoldResult, 1> results;
      (void)built.op->fold(built.constants, results);
      hook = std::min(hook, secondsSince(start));
      Built again = build(ctx, c, data);
      start = std::chrono::steady_clock::now();
      (void)runGreedyRewrite(again.func.getBody(), patterns);
      canon = std::min(canon, secondsSince(start));
    }
    std::printf("%-20s %12.4f %12.4f %14.4f\n", c.name, hook * 1e3, canon * 1e3,
                canon / memcpySeconds);
  }
  return 0;
}
