#include "ozrel/IR/StorageUniquer.h"

#include "SharedSpinMutex.h"

#include "brenvo/ErrorHandling.h"
#include "brenvo/Hashing.h"

#include <sys/mman.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <shared_mutex>
#include <thread>
#include <unordered_map>
#include <vector>

namespace ozrel {
namespace detail {

namespace {

/// A bump allocator: storage lives until the uniquer dies, so nothing is
/// freed one by one. Large requests get a slab of their own.
class BumpArena {
public:
  BumpArena() = default;
  BumpArena(const BumpArena &) = delete;
  BumpArena &operator=(const BumpArena &) = delete;
  ~BumpArena() {
    for (void *slab : slabs)
      std::free(slab);
  }

  void *allocate(size_t size, size_t align) {
    if (align == 0)
      align = 1;
    uintptr_t p = (reinterpret_cast<uintptr_t>(cur) + align - 1) & ~(align - 1);
    if (cur && p + size <= reinterpret_cast<uintptr_t>(end)) {
      cur = reinterpret_cast<char *>(p + size);
      return reinterpret_cast<void *>(p);
    }
    // A request larger than a quarter of the next slab gets its own slab so
    // the current slab's free space is not wasted.
    if (size + align > nextSlabSize / 4) {
      void *mem = newSlab(size + align);
      uintptr_t q = (reinterpret_cast<uintptr_t>(mem) + align - 1) & ~(align - 1);
      return reinterpret_cast<void *>(q);
    }
    size_t slabSize = nextSlabSize;
    if (nextSlabSize < (size_t(1) << 20))
      nextSlabSize *= 2;
    char *mem = static_cast<char *>(newSlab(slabSize));
    cur = mem;
    end = mem + slabSize;
    return allocate(size, align);
  }

private:
  void *newSlab(size_t size) {
    void *mem = std::malloc(size);
    if (!mem)
      brenvo::report_fatal_error("out of memory while interning IR storage");
    slabs.push_back(mem);
    return mem;
  }

  std::vector<void *> slabs;
  char *cur = nullptr;
  char *end = nullptr;
  size_t nextSlabSize = 1024;
};

/// One slot of a shard's open-addressing table; empty when storage is null.
struct Entry {
  size_t hash;
  StorageUniquer::BaseStorage *storage;
};

/// Zeroed memory for `count` slots. Large tables ask for huge pages: lookups
/// land on random slots, and page-table walks would dominate them.
Entry *allocateSlots(size_t count) {
  size_t bytes = count * sizeof(Entry);
  constexpr size_t kHugePage = size_t(2) << 20;
  void *mem = nullptr;
  if (bytes >= kHugePage) {
    mem = std::aligned_alloc(kHugePage, (bytes + kHugePage - 1) & ~(kHugePage - 1));
    if (mem)
      (void)madvise(mem, bytes, MADV_HUGEPAGE);
  } else {
    mem = std::malloc(bytes);
  }
  if (!mem)
    brenvo::report_fatal_error("out of memory while interning IR storage");
  std::memset(mem, 0, bytes);
  return static_cast<Entry *>(mem);
}

} // namespace

/// Reads the class a storage was interned for (the uniquer's private field).
struct StorageClassAccess {
  static TypeID get(const StorageUniquer::BaseStorage *storage) { return storage->uniquedClass; }
  static void set(StorageUniquer::BaseStorage *storage, TypeID id) { storage->uniquedClass = id; }
};

namespace {

/// A part of the table with its own lock and arena, chosen by hash bits.
struct Shard {
  mutable SharedSpinMutex mutex;
  Entry *slots = nullptr;
  size_t capacity = 0;
  size_t count = 0;
  // Bumped by every insertion, so a writer can tell whether the table
  // changed since its read-locked probe.
  uint64_t generation = 0;
  BumpArena arena;

  Shard() = default;
  Shard(const Shard &) = delete;
  Shard &operator=(const Shard &) = delete;
  ~Shard() { std::free(slots); }

  StorageUniquer::BaseStorage *
  find(TypeID id, size_t hash,
       function_ref<bool(const StorageUniquer::BaseStorage *)> isEqual) const {
    if (!capacity)
      return nullptr;
    size_t mask = capacity - 1;
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
      const Entry &entry = slots[i];
      if (!entry.storage)
        return nullptr;
      if (entry.hash == hash && StorageClassAccess::get(entry.storage) == id &&
          isEqual(entry.storage))
        return entry.storage;
    }
  }

  void insert(const Entry &entry) {
    if ((count + 1) * 4 >= capacity * 3)
      grow();
    place(slots, capacity, entry);
    ++count;
    ++generation;
  }

private:
  static void place(Entry *table, size_t size, const Entry &entry) {
    size_t mask = size - 1;
    size_t i = entry.hash & mask;
    while (table[i].storage)
      i = (i + 1) & mask;
    table[i] = entry;
  }

  void grow() {
    // Quadruple while small, then double: fewer rehashes of a table that is
    // still cheap to over-allocate.
    size_t newCapacity = !capacity                      ? 16
                         : capacity < (size_t(1) << 16) ? capacity * 4
                                                        : capacity * 2;
    Entry *bigger = allocateSlots(newCapacity);
    for (size_t i = 0; i < capacity; ++i)
      if (slots[i].storage)
        place(bigger, newCapacity, slots[i]);
    std::free(slots);
    slots = bigger;
    capacity = newCapacity;
  }
};

constexpr unsigned kNumShards = 32;

/// A per-thread memo of storage found or made lately. Threads that ask for the same key at once
/// (the type of every operand, the same constant) then read only their own memory instead of all
/// taking the shard's lock, whose word would travel between their cores on every lookup.
/// Entries are tagged with the uniquer's serial number, never reused, so an entry of a dead
/// uniquer is never followed.
struct RecentEntry {
  uint64_t uniquer;
  size_t hash;
  StorageUniquer::BaseStorage *storage;
};
constexpr size_t kRecentEntries = 64;
thread_local RecentEntry recentStorage[kRecentEntries];

std::atomic<uint64_t> nextUniquerSerial{1};

RecentEntry &recentEntryFor(size_t hash) {
  // The shard takes the high bits and its slots the low ones; the memo takes bits of neither.
  return recentStorage[(hash >> 20) % kRecentEntries];
}

} // namespace

struct StorageUniquerImpl {
  Shard shards[kNumShards];
  const uint64_t serial = nextUniquerSerial.fetch_add(1, std::memory_order_relaxed);

  std::shared_mutex singletonMutex;
  std::unordered_map<TypeID, StorageUniquer::BaseStorage *> singletons;
  BumpArena singletonArena;

  std::atomic<size_t> total{0};

  Shard &shardFor(size_t hash) {
    // High bits pick the shard; low bits pick the slot within it.
    return shards[(hash >> 40) % kNumShards];
  }
};

namespace {

/// The table's answer for a key the memo did not hold: a shared-locked probe, then, when the
/// key is new, the shard's exclusive lock to create it.
StorageUniquer::BaseStorage *lookupOrCreate(
    StorageUniquerImpl &impl, TypeID id, size_t hash,
    function_ref<bool(const StorageUniquer::BaseStorage *)> isEqual,
    function_ref<StorageUniquer::BaseStorage *(StorageUniquer::StorageAllocator &)> ctorFn) {
  Shard &shard = impl.shardFor(hash);
  uint64_t seenGeneration;
  {
    std::shared_lock<SharedSpinMutex> lock(shard.mutex);
    if (StorageUniquer::BaseStorage *existing = shard.find(id, hash, isEqual))
      return existing;
    seenGeneration = shard.generation;
  }
  std::unique_lock<SharedSpinMutex> lock(shard.mutex);
  // Another thread may have created it between the two locks.
  if (shard.generation != seenGeneration)
    if (StorageUniquer::BaseStorage *existing = shard.find(id, hash, isEqual))
      return existing;
  StorageUniquer::StorageAllocator allocator(&shard.arena);
  StorageUniquer::BaseStorage *storage = ctorFn(allocator);
  StorageClassAccess::set(storage, id);
  shard.insert(Entry{hash, storage});
  impl.total.fetch_add(1, std::memory_order_relaxed);
  return storage;
}

} // namespace

} // namespace detail

size_t detail::hashKeyBytes(const void *data, size_t size) {
  return static_cast<size_t>(brenvo::xxh3_64bits(StringRef(static_cast<const char *>(data), size)));
}

void *StorageUniquer::StorageAllocator::allocate(size_t size, size_t align) {
  return static_cast<detail::BumpArena *>(arena)->allocate(size, align);
}

StorageUniquer::StorageUniquer() : impl(std::make_unique<detail::StorageUniquerImpl>()) {}

StorageUniquer::~StorageUniquer() = default;

size_t StorageUniquer::size() const {
  return impl->total.load();
}

StorageUniquer::BaseStorage *
StorageUniquer::getParametricImpl(TypeID id, size_t hash,
                                  function_ref<bool(const BaseStorage *)> isEqual,
                                  function_ref<BaseStorage *(StorageAllocator &)> ctorFn) {
  detail::RecentEntry &recent = detail::recentEntryFor(hash);
  if (recent.uniquer == impl->serial && recent.hash == hash &&
      detail::StorageClassAccess::get(recent.storage) == id && isEqual(recent.storage))
    return recent.storage;
  BaseStorage *storage = detail::lookupOrCreate(*impl, id, hash, isEqual, ctorFn);
  recent = detail::RecentEntry{impl->serial, hash, storage};
  return storage;
}

StorageUniquer::BaseStorage *
StorageUniquer::getSingletonImpl(TypeID id,
                                 function_ref<BaseStorage *(StorageAllocator &)> ctorFn) {
  {
    std::shared_lock<std::shared_mutex> lock(impl->singletonMutex);
    auto it = impl->singletons.find(id);
    if (it != impl->singletons.end())
      return it->second;
  }
  std::unique_lock<std::shared_mutex> lock(impl->singletonMutex);
  auto it = impl->singletons.find(id);
  if (it != impl->singletons.end())
    return it->second;
  StorageAllocator allocator(&impl->singletonArena);
  BaseStorage *storage = ctorFn(allocator);
  detail::StorageClassAccess::set(storage, id);
  impl->singletons.emplace(id, storage);
  impl->total.fetch_add(1, std::memory_order_relaxed);
  return storage;
}

} // namespace ozrel
