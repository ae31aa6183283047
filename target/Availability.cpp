// The profile and extension lists of every operation of the dialect, as the
// TOSA standard lists them, in mnemonic order. The operation tables state
// them; answers view the constant rows, so asking allocates nothing.

#include "tosa/Availability.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <initializer_list>
#include <iterator>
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

// The rows the operation tables state (`profiles:` and `extensions:` keys), in
// mnemonic order.
// clang-format off
constexpr Row kRows[] = {
#include "tosa/TosaAvailability.inc"
};
// clang-format on

constexpr size_t kNumOps = std::size(kRows);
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
