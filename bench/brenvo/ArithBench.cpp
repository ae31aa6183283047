// APFloat f32 add and multiply and APInt 64-bit add beside the native
// operations on the same data; prints the time ratios at the end.

#include "brenvo/APFloat.h"
#include "brenvo/APInt.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

using namespace brenvo;

namespace {

// Times software float and integer arithmetic against the machine's own on identical inputs. The
// benchmarks share one lazily built, read-only data set, and each makes one pass over its 4096
// pairs per iteration. A custom reporter stores their times by name while the library runs them,
// and main then divides the stored times, so the ratios can only be printed after the run.
constexpr size_t kCount = 4096;

struct Data {
  std::vector<float> fa, fb;
  std::vector<APFloat> pa, pb;
  std::vector<uint64_t> ia, ib;
  std::vector<APInt> qa, qb;

  Data() {
    // The fixed seed gives every run of the program the same operands.
    std::mt19937_64 rng(42);
    std::uniform_real_distribution<float> dist(-1000.0f, 1000.0f);
    for (size_t i = 0; i < kCount; ++i) {
      fa.push_back(dist(rng));
      fb.push_back(dist(rng));
      // Built from the value just stored, so index i holds the same operand in the native and the
      // library arrays.
      pa.emplace_back(fa.back());
      pb.emplace_back(fb.back());
      ia.push_back(rng());
      ib.push_back(rng());
      qa.emplace_back(64, ia.back());
      qb.emplace_back(64, ib.back());
    }
  }
};

const Data &data() {
  // Built on the first call; each benchmark calls this before its timed loop, which keeps the
  // setup out of the figures.
  static const Data d;
  return d;
}

// Every loop reads its arrays through local pointers, which the compiler
// keeps in registers across DoNotOptimize's memory clobber.

void nativeF32Add(benchmark::State &state) {
  const float *a = data().fa.data(), *b = data().fb.data();
  for (auto _ : state)
    for (size_t i = 0; i < kCount; ++i)
      benchmark::DoNotOptimize(a[i] + b[i]);
  // Counts single operations, not passes: 10 iterations report 40960 items.
  state.SetItemsProcessed(int64_t(state.iterations() * kCount));
}

void apfloatF32Add(benchmark::State &state) {
  const APFloat *a = data().pa.data(), *b = data().pb.data();
  for (auto _ : state)
    for (size_t i = 0; i < kCount; ++i) {
      // add works in place and the shared inputs are const, so each operation starts from a copy,
      // whose cost is part of the measured time.
      APFloat r = a[i];
      benchmark::DoNotOptimize(r.add(b[i], RoundingMode::NearestTiesToEven));
      benchmark::DoNotOptimize(r);
    }
  state.SetItemsProcessed(int64_t(state.iterations() * kCount));
}

void nativeF32Mul(benchmark::State &state) {
  const float *a = data().fa.data(), *b = data().fb.data();
  for (auto _ : state)
    for (size_t i = 0; i < kCount; ++i)
      benchmark::DoNotOptimize(a[i] * b[i]);
  state.SetItemsProcessed(int64_t(state.iterations() * kCount));
}

void apfloatF32Mul(benchmark::State &state) {
  const APFloat *a = data().pa.data(), *b = data().pb.data();
  for (auto _ : state)
    for (size_t i = 0; i < kCount; ++i) {
      APFloat r = a[i];
      benchmark::DoNotOptimize(r.multiply(b[i], RoundingMode::NearestTiesToEven));
      benchmark::DoNotOptimize(r);
    }
  state.SetItemsProcessed(int64_t(state.iterations() * kCount));
}

// Operands span the full 64 bits, so sums may wrap modulo 2^64.
void nativeU64Add(benchmark::State &state) {
  const uint64_t *a = data().ia.data(), *b = data().ib.data();
  for (auto _ : state)
    for (size_t i = 0; i < kCount; ++i)
      benchmark::DoNotOptimize(a[i] + b[i]);
  state.SetItemsProcessed(int64_t(state.iterations() * kCount));
}

void apintU64Add(benchmark::State &state) {
  const APInt *a = data().qa.data(), *b = data().qb.data();
  for (auto _ : state)
    for (size_t i = 0; i < kCount; ++i) {
      APInt r = a[i] + b[i];
      benchmark::DoNotOptimize(r);
    }
  state.SetItemsProcessed(int64_t(state.iterations() * kCount));
}

// The function name becomes the benchmark name, which the lookups in main must match exactly.
BENCHMARK(nativeF32Add);
BENCHMARK(apfloatF32Add);
BENCHMARK(nativeF32Mul);
BENCHMARK(apfloatF32Mul);
BENCHMARK(nativeU64Add);
BENCHMARK(apintU64Add);

// Passes results on to the console and keeps each benchmark's CPU time.
class CollectingReporter : public benchmark::ConsoleReporter {
public:
  // A later run of the same name overwrites the earlier time.
  void ReportRuns(const std::vector<Run> &runs) override {
    for (const Run &run : runs)
      times[run.benchmark_name()] = run.GetAdjustedCPUTime();
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> times;
};

} // namespace

int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv))
    return 1;
  CollectingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  auto ratio = [&](const char *label, const char *mine, const char *native) {
    auto m = reporter.times.find(mine), n = reporter.times.find(native);
    // A benchmark left out by a filter has no entry, so its ratio is skipped.
    if (m == reporter.times.end() || n == reporter.times.end() || n->second <= 0)
      return;
    // Both sides do 4096 operations per iteration, so times of 8192 and 4096 print 2.00.
    std::printf("ratio %s/native: %.2f\n", label, m->second / n->second);
  };
  ratio("apfloat_f32_add", "apfloatF32Add", "nativeF32Add");
  ratio("apfloat_f32_mul", "apfloatF32Mul", "nativeF32Mul");
  ratio("apint_64_add", "apintU64Add", "nativeU64Add");
  return 0;
}
