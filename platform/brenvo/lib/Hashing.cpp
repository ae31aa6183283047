/*
 * Hashes byte ranges and strings with 64-bit XXH3; the std::string and C-string overloads go
 * through StringRef, so equal text hashes alike whichever type holds it.
 */
#include "brenvo/Hashing.h"

#include "brenvo/ArrayRef.h"
#include "brenvo/StringRef.h"

#include <xxhash.h>

namespace brenvo {

uint64_t xxh3_64bits(ArrayRef<uint8_t> data) {
  // An empty range is passed as a non-null pointer with size zero.
  return XXH3_64bits(data.empty() ? "" : static_cast<const void *>(data.data()), data.size());
}

uint64_t xxh3_64bits(StringRef data) {
  return XXH3_64bits(data.empty() ? "" : data.data(), data.size());
}

hash_code hash_value(StringRef s) {
  return hash_code(static_cast<size_t>(xxh3_64bits(s)));
}

hash_code hash_value(const std::string &s) {
  return hash_value(StringRef(s));
}

hash_code hash_value(const char *s) {
  return hash_value(StringRef(s));
}

} // namespace brenvo
