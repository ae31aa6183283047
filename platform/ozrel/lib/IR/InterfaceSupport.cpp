/*
 * Keeps (TypeID, pointer) pairs sorted by id in a vector, so lookup and insertion can both
 * binary-search it; the map owns the pointers and frees them on release.
 */
#include "ozrel/IR/InterfaceSupport.h"

#include <algorithm>

namespace ozrel {
namespace detail {

void *InterfaceMap::lookupSorted(TypeID id) const {
  auto it = std::lower_bound(
      entries.begin(), entries.end(), id,
      [](const std::pair<TypeID, void *> &entry, TypeID key) { return entry.first < key; });
  return (it != entries.end() && it->first == id) ? it->second : nullptr;
}

void InterfaceMap::insert(TypeID id, void *conceptImpl) {
  auto it = std::lower_bound(
      entries.begin(), entries.end(), id,
      [](const std::pair<TypeID, void *> &entry, TypeID key) { return entry.first < key; });
  if (it != entries.end() && it->first == id) {
    // The first entry for an id wins; the map owns whatever it is passed, so the duplicate is
    // freed.
    std::free(conceptImpl);
    return;
  }
  entries.insert(it, {id, conceptImpl});
}

void InterfaceMap::release() {
  for (auto &entry : entries)
    std::free(entry.second);
  entries.clear();
}

} // namespace detail
} // namespace ozrel
