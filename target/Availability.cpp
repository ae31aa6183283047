// The profile and extension lists of every operation of the dialect, as the
// TOSA standard lists them, in mnemonic order. Answers view the constant
// rows, so asking allocates nothing.

#include "tosa/Availability.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <initializer_list>
#include <string_view>

namespace ozrel {
namespace tosa {

namespace {

using P = Profile;
using E = Extension;

/// Room for the longest lists of the table.
constexpr size_t kMaxProfiles = 2;
constexpr size_t kMaxExtensions = 7;

/// One operation's lists, held inline so the table is one constant array.
struct Row {
  std::string_view name;
  std::array<Profile, kMaxProfiles> profiles{};
  size_t numProfiles = 0;
  std::array<Extension, kMaxExtensions> extensions{};
  size_t numExtensions = 0;
};

/// A row; a list longer than its room fails to compile.
constexpr Row row(std::string_view name, std::initializer_list<Profile> profiles,
                  std::initializer_list<Extension> extensions) {
  Row r;
  r.name = name;
  r.numProfiles = profiles.size();
  std::copy(profiles.begin(), profiles.end(), r.profiles.begin());
  r.numExtensions = extensions.size();
  std::copy(extensions.begin(), extensions.end(), r.extensions.begin());
  return r;
}

// One row per line, as the standard lists them.
// clang-format off
constexpr Row kRows[] = {
    row("tosa.abs", {P::pro_int, P::pro_fp}, {E::bf16, E::int64}),
    row("tosa.add", {P::pro_int, P::pro_fp}, {E::bf16, E::int64}),
    row("tosa.add_shape", {P::pro_int, P::pro_fp}, {E::shape}),
    row("tosa.apply_scale", {}, {}),
    row("tosa.argmax", {P::pro_int, P::pro_fp}, {E::int16, E::fp8e4m3, E::fp8e5m2, E::bf16, E::int64}),
    row("tosa.arithmetic_right_shift", {P::pro_int}, {E::int64}),
    row("tosa.assert_equal_shape", {P::pro_int, P::pro_fp}, {E::shape}),
    row("tosa.avg_pool2d", {P::pro_int, P::pro_fp}, {E::int16, E::fp8e4m3, E::fp8e5m2, E::bf16}),
    row("tosa.avg_pool2d_adaptive", {P::pro_int, P::pro_fp}, {E::int16, E::fp8e4m3, E::fp8e5m2, E::bf16}),
    row("tosa.bitwise_and", {P::pro_int}, {E::int64}),
    row("tosa.bitwise_not", {P::pro_int}, {E::int64}),
    row("tosa.bitwise_or", {P::pro_int}, {E::int64}),
    row("tosa.bitwise_xor", {P::pro_int}, {E::int64}),
    row("tosa.cast", {P::pro_int, P::pro_fp}, {E::fp8e4m3, E::fp8e5m2, E::bf16, E::int64}),
    row("tosa.cast_from_block_scaled", {P::pro_fp}, {E::bf16, E::mxfp}),
    row("tosa.cast_to_block_scaled", {P::pro_fp}, {E::bf16, E::mxfp}),
    row("tosa.ceil", {P::pro_fp}, {E::bf16}),
    row("tosa.clamp", {P::pro_int, P::pro_fp}, {E::int16, E::bf16}),
    row("tosa.clz", {P::pro_int}, {E::int64}),
    row("tosa.concat", {P::pro_int, P::pro_fp}, {E::fp8e4m3, E::fp8e5m2, E::bf16, E::int16, E::int64}),
    row("tosa.concat_shape", {P::pro_int, P::pro_fp}, {E::shape}),
    row("tosa.cond_if", {}, {E::controlflow}),
    row("tosa.const", {P::pro_int, P::pro_fp}, {E::int4, E::int16, E::fp8e4m3, E::fp8e5m2, E::bf16, E::mxfp, E::int64}),
    row("tosa.const_shape", {P::pro_int, P::pro_fp}, {}),
    row("tosa.conv2d", {P::pro_int, P::pro_fp}, {E::int4, E::int16, E::fp8e4m3, E::fp8e5m2, E::bf16}),
    row("tosa.conv2d_block_scaled", {P::pro_fp}, {E::mxfp_conv}),
    row("tosa.conv3d", {P::pro_int, P::pro_fp}, {E::int4, E::int16, E::fp8e4m3, E::fp8e5m2, E::bf16}),
    row("tosa.cos", {P::pro_fp}, {E::bf16}),
    row("tosa.custom", {P::pro_int, P::pro_fp}, {}),
    row("tosa.depthwise_conv2d", {P::pro_int, P::pro_fp}, {E::int4, E::int16, E::fp8e4m3, E::fp8e5m2, E::bf16}),
    row("tosa.dim", {P::pro_int, P::pro_fp}, {E::shape, E::fp8e4m3, E::fp8e5m2, E::bf16, E::mxfp, E::int64}),
    row("tosa.div_ceil_shape", {P::pro_int, P::pro_fp}, {E::shape}),
    row("tosa.div_floor_shape", {P::pro_int, P::pro_fp}, {E::shape}),
    row("tosa.equal", {P::pro_int, P::pro_fp}, {E::bf16, E::int64}),
    row("tosa.erf", {P::pro_fp}, {E::bf16}),
    row("tosa.exp", {P::pro_fp}, {E::bf16}),
    row("tosa.exp2_shape", {P::pro_int, P::pro_fp}, {E::shape}),
    row("tosa.fft2d", {}, {E::fft}),
    row("tosa.floor", {P::pro_fp}, {E::bf16}),
    row("tosa.gather", {P::pro_int, P::pro_fp}, {E::fp8e4m3, E::fp8e5m2, E::bf16, E::int64}),
    row("tosa.greater", {P::pro_int, P::pro_fp}, {E::bf16, E::int64}),
    row("tosa.greater_equal", {P::pro_int, P::pro_fp}, {E::bf16, E::int64}),
    row("tosa.identity", {P::pro_int, P::pro_fp}, {E::int4, E::int16, E::fp8e4m3, E::fp8e5m2, E::bf16, E::int64}),
    row("tosa.intdiv", {P::pro_int, P::pro_fp}, {E::int64}),
    row("tosa.log", {P::pro_fp}, {E::bf16}),
    row("tosa.log2_ceil_shape", {P::pro_int, P::pro_fp}, {E::shape}),
    row("tosa.log2_floor_shape", {P::pro_int, P::pro_fp}, {E::shape}),
    row("tosa.logical_and", {P::pro_int, P::pro_fp}, {}),
    row("tosa.logical_left_shift", {P::pro_int, P::pro_fp}, {E::int64}),
    row("tosa.logical_not", {P::pro_int, P::pro_fp}, {}),
    row("tosa.logical_or", {P::pro_int, P::pro_fp}, {}),
    row("tosa.logical_right_shift", {P::pro_int, P::pro_fp}, {E::int64}),
    row("tosa.logical_xor", {P::pro_int, P::pro_fp}, {}),
    row("tosa.matmul", {P::pro_int, P::pro_fp}, {E::int16, E::fp8e4m3, E::fp8e5m2, E::bf16}),
    row("tosa.matmul_t_block_scaled", {P::pro_fp}, {E::mxfp}),
    row("tosa.max_pool2d", {P::pro_int, P::pro_fp}, {E::int16, E::fp8e4m3, E::fp8e5m2, E::bf16}),
    row("tosa.max_pool2d_adaptive", {P::pro_int, P::pro_fp}, {E::int16, E::fp8e4m3, E::fp8e5m2, E::bf16}),
    row("tosa.max_shape", {P::pro_int, P::pro_fp}, {E::shape}),
    row("tosa.maximum", {P::pro_int, P::pro_fp}, {E::bf16, E::int64}),
    row("tosa.min_shape", {P::pro_int, P::pro_fp}, {E::shape}),
    row("tosa.minimum", {P::pro_int, P::pro_fp}, {E::bf16, E::int64}),
    row("tosa.mod_shape", {P::pro_int, P::pro_fp}, {E::shape}),
    row("tosa.mul", {P::pro_int, P::pro_fp}, {E::bf16, E::int64}),
    row("tosa.mul_shape", {P::pro_int, P::pro_fp}, {E::shape}),
    row("tosa.negate", {P::pro_int, P::pro_fp}, {E::bf16, E::int64}),
    row("tosa.pad", {P::pro_int, P::pro_fp}, {E::fp8e4m3, E::fp8e5m2, E::bf16, E::int64}),
    row("tosa.pow", {P::pro_fp}, {E::bf16}),
    row("tosa.reciprocal", {P::pro_fp}, {E::bf16}),
    row("tosa.reduce_all", {P::pro_int, P::pro_fp}, {}),
    row("tosa.reduce_any", {P::pro_int, P::pro_fp}, {}),
    row("tosa.reduce_max", {P::pro_int, P::pro_fp}, {E::bf16, E::int64}),
    row("tosa.reduce_min", {P::pro_int, P::pro_fp}, {E::bf16, E::int64}),
    row("tosa.reduce_product", {P::pro_fp}, {E::bf16}),
    row("tosa.reduce_sum", {P::pro_int, P::pro_fp}, {E::bf16, E::int64}),
    row("tosa.rescale", {P::pro_int}, {E::int16}),
    row("tosa.reshape", {P::pro_int, P::pro_fp}, {E::fp8e4m3, E::fp8e5m2, E::bf16, E::int64}),
    row("tosa.reshape_block_scaled", {P::pro_int, P::pro_fp}, {}),
    row("tosa.resize", {P::pro_int, P::pro_fp}, {E::int16, E::bf16}),
    row("tosa.reverse", {P::pro_int, P::pro_fp}, {E::fp8e4m3, E::fp8e5m2, E::bf16, E::int64}),
    row("tosa.rfft2d", {}, {E::fft}),
    row("tosa.row_gather", {P::pro_int, P::pro_fp}, {E::fp8e4m3, E::fp8e5m2, E::bf16, E::int64}),
    row("tosa.row_gather_block_scaled", {P::pro_int, P::pro_fp}, {E::fp8e4m3, E::fp8e5m2, E::bf16, E::mxfp, E::int64}),
    row("tosa.rsqrt", {P::pro_fp}, {E::bf16}),
    row("tosa.scatter", {P::pro_int, P::pro_fp}, {E::fp8e4m3, E::fp8e5m2, E::bf16, E::int64}),
    row("tosa.select", {P::pro_int, P::pro_fp}, {E::bf16, E::int64}),
    row("tosa.sigmoid", {P::pro_fp}, {E::bf16}),
    row("tosa.sin", {P::pro_fp}, {E::bf16}),
    row("tosa.slice", {P::pro_int, P::pro_fp}, {E::fp8e4m3, E::fp8e5m2, E::bf16, E::int64}),
    row("tosa.slice_shape", {P::pro_int, P::pro_fp}, {E::shape}),
    row("tosa.sub", {P::pro_int, P::pro_fp}, {E::bf16, E::int64}),
    row("tosa.sub_shape", {P::pro_int, P::pro_fp}, {E::shape}),
    row("tosa.table", {P::pro_int}, {E::int16}),
    row("tosa.tanh", {P::pro_fp}, {E::bf16}),
    row("tosa.tile", {P::pro_int, P::pro_fp}, {E::fp8e4m3, E::fp8e5m2, E::bf16, E::int64}),
    row("tosa.transpose", {P::pro_int, P::pro_fp}, {E::fp8e4m3, E::fp8e5m2, E::bf16, E::int64}),
    row("tosa.transpose_conv2d", {P::pro_int, P::pro_fp}, {E::int4, E::int16, E::fp8e4m3, E::fp8e5m2, E::bf16}),
    row("tosa.variable", {P::pro_int, P::pro_fp}, {E::variable}),
    row("tosa.variable_read", {P::pro_int, P::pro_fp}, {E::variable}),
    row("tosa.variable_write", {P::pro_int, P::pro_fp}, {E::variable}),
    row("tosa.while_loop", {}, {E::controlflow}),
    row("tosa.yield", {}, {}),
};
// clang-format on

constexpr size_t kNumOps = sizeof(kRows) / sizeof(kRows[0]);
static_assert(kNumOps == 101, "one row per operation of the dialect");

/// Lookups bisect, so the rows must be strictly ordered by name; and a list
/// never names none.
constexpr bool isWellFormed() {
  for (size_t i = 0; i < kNumOps; ++i) {
    if (i && !(kRows[i - 1].name < kRows[i].name))
      return false;
    for (size_t j = 0; j < kRows[i].numProfiles; ++j)
      if (kRows[i].profiles[j] == Profile::none)
        return false;
    for (size_t j = 0; j < kRows[i].numExtensions; ++j)
      if (kRows[i].extensions[j] == Extension::none)
        return false;
  }
  return true;
}
static_assert(isWellFormed(), "rows sorted by name, lists without none");

/// The table in the public row shape, viewing the rows above.
constexpr std::array<OpAvailability, kNumOps> makeTable() {
  std::array<OpAvailability, kNumOps> out{};
  for (size_t i = 0; i < kNumOps; ++i) {
    const Row &r = kRows[i];
    out[i].opName = brenvo::StringRef(r.name);
    out[i].profiles = brenvo::ArrayRef<Profile>(r.profiles.data(), r.numProfiles);
    out[i].extensions = brenvo::ArrayRef<Extension>(r.extensions.data(), r.numExtensions);
  }
  return out;
}

constexpr std::array<OpAvailability, kNumOps> kTable = makeTable();

} // namespace

brenvo::ArrayRef<OpAvailability> getOpAvailabilityTable() {
  return brenvo::ArrayRef<OpAvailability>(kTable.data(), kTable.size());
}

const OpAvailability *lookupOpAvailability(brenvo::StringRef opName) {
  auto it = std::lower_bound(
      kTable.begin(), kTable.end(), opName,
      [](const OpAvailability &r, brenvo::StringRef name) { return r.opName < name; });
  if (it == kTable.end() || it->opName != opName)
    return nullptr;
  return &*it;
}

brenvo::SmallVector<brenvo::ArrayRef<Profile>, 1> getOpProfiles(brenvo::StringRef opName) {
  const OpAvailability *r = lookupOpAvailability(opName);
  brenvo::SmallVector<brenvo::ArrayRef<Profile>, 1> answer;
  if (r && !r->profiles.empty())
    answer.push_back(r->profiles);
  return answer;
}

brenvo::SmallVector<brenvo::ArrayRef<Extension>, 1> getOpExtensions(brenvo::StringRef opName) {
  const OpAvailability *r = lookupOpAvailability(opName);
  brenvo::SmallVector<brenvo::ArrayRef<Extension>, 1> answer;
  if (r && !r->extensions.empty())
    answer.push_back(r->extensions);
  return answer;
}

} // namespace tosa
} // namespace ozrel
