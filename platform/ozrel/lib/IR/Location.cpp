/*
 * Interns source locations, so that equal keys share one storage. File locations go through
 * FileLineColLocTable: get finds the file's entry, then looks at the line's slot in a page, then
 * at the file's hash table of others, and creates the storage if all of these miss. Name and fused
 * locations instead give the attribute uniquer a key comparison, a hash and a construct function.
 * FusedLoc::get simplifies its list before interning, so it may return a location of another kind.
 * The table's state is guarded by its mutex, and its storages live in slabs until the table is
 * destroyed.
 */
#include "ozrel/IR/Location.h"

#include "OZRELContextImpl.h"
#include "ozrel/IR/BuiltinAttributes.h"

#include "brenvo/ErrorHandling.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>

namespace ozrel {

static_assert(sizeof(Location) == sizeof(void *), "fused keys hash the bytes of locations");

namespace detail {

// Interned by FileLineColLocTable rather than by the attribute uniquer, so
// the line and column take the word the uniquer would use; a slot without a
// file name is empty.
struct FileLineColLocStorage : public AttributeStorage {
  FileLineColLocStorage() { setPosition(0, 0); }
  unsigned getLine() const { return static_cast<unsigned>(getOwnKeyWord() >> 32); }
  unsigned getColumn() const { return static_cast<unsigned>(getOwnKeyWord()); }
  void setPosition(unsigned line, unsigned column) {
    setOwnKeyWord((uint64_t(line) << 32) | column);
  }
  Attribute filename;
};
static_assert(sizeof(FileLineColLocStorage) == 3 * sizeof(void *),
              "a file location is as small as its key allows");

// Page slots and single storages both live in the slabs, so freeing these releases every location;
// a File frees just its hash table.
FileLineColLocTable::~FileLineColLocTable() {
  for (void *slab : slabs)
    std::free(slab);
}

void *FileLineColLocTable::allocate(size_t size) {
  constexpr size_t kAlign = alignof(FileLineColLocStorage);
  // Rounds up to a multiple of the alignment, which is a power of two: with an alignment of 8, a
  // size of 20 would become 24. This keeps slabCur aligned for the next request.
  size = (size + kAlign - 1) & ~(kAlign - 1);
  // A page of slots gets memory of its own: slabs are not multiples of its
  // size, and their unused ends would add to every location.
  if (size >= kPageSize * sizeof(FileLineColLocStorage)) {
    void *block = std::malloc(size);
    if (!block)
      brenvo::report_fatal_error("out of memory while interning a location");
    slabs.push_back(block);
    return block;
  }
  // Both pointers start out null, so the first small request also comes here. The unused end of
  // the previous slab is given up, but its memory stays listed in slabs.
  if (static_cast<size_t>(slabEnd - slabCur) < size) {
    // Slabs grow with the table, but stay small enough that the unused end
    // of the last one is a negligible part of a big table.
    size_t slabSize = std::max<size_t>(size, size_t(4096) << std::min<size_t>(numSmallSlabs, 4));
    ++numSmallSlabs;
    void *slab = std::malloc(slabSize);
    if (!slab)
      brenvo::report_fatal_error("out of memory while interning a location");
    slabs.push_back(slab);
    slabCur = static_cast<char *>(slab);
    slabEnd = slabCur + slabSize;
  }
  void *mem = slabCur;
  slabCur += size;
  return mem;
}

namespace {
// Packs a position the same way as FileLineColLocStorage::setPosition, as the key of the table of
// others.
uint64_t positionKey(unsigned line, unsigned column) {
  return (uint64_t(line) << 32) | column;
}

// Probing keeps just the low bits of the hash, and the low bits of a product depend only on the
// low bits of its factors. The first shift therefore brings the line down from the upper half;
// without it, locations differing only in line could all start at the same slot.
size_t hashPosition(uint64_t key) {
  key ^= key >> 31;
  key *= 0xbf58476d1ce4e5b9ULL;
  key ^= key >> 29;
  return static_cast<size_t>(key);
}
} // namespace

FileLineColLocTable::File::~File() {
  std::free(others);
}

// Looks a position up without changing anything, so a shared lock is enough. Returns null if the
// location has not been made.
FileLineColLocStorage *FileLineColLocTable::find(const File &file, unsigned line,
                                                 unsigned column) const {
  size_t page = line >> kPageBits;
  if (page < file.pages.size() && file.pages[page].slots) {
    const Page &p = file.pages[page];
    size_t index = line & (kPageSize - 1);
    FileLineColLocStorage &slot = p.slots[index];
    // The slot's place already fixes the line, so only the column is compared.
    if (slot.filename && slot.getColumn() == column)
      return &slot;
    if (!(p.linesWithOthers[index / 64] >> (index % 64) & 1))
      return nullptr;
  }
  // Also keeps a table that was never allocated, with capacity 0, from being probed.
  if (!file.othersCount)
    return nullptr;
  uint64_t key = positionKey(line, column);
  size_t mask = file.othersCapacity - 1;
  // Linear probing that wraps at the end. It stops at an empty slot, and insertOther keeps at
  // least a quarter of the slots empty, so the loop ends.
  for (size_t i = hashPosition(key) & mask;; i = (i + 1) & mask) {
    const Other &other = file.others[i];
    if (!other.storage)
      return nullptr;
    if (other.position == key)
      return other.storage;
  }
}

void FileLineColLocTable::insertOther(File &file, const Other &other) {
  // Grows above three quarters full: 12 entries fit in 16 slots, and the 13th (52 > 48) doubles
  // the table to 32. The capacity stays a power of two because the probes mask with capacity - 1.
  if ((file.othersCount + 1) * 4 > file.othersCapacity * 3) {
    size_t capacity = file.othersCapacity ? file.othersCapacity * 2 : 16;
    // Zeroed memory matters here: a null storage marks a slot as empty.
    auto *bigger = static_cast<Other *>(std::calloc(capacity, sizeof(Other)));
    if (!bigger)
      brenvo::report_fatal_error("out of memory while interning a location");
    for (size_t i = 0; i < file.othersCapacity; ++i)
      if (file.others[i].storage)
        placeOther(bigger, capacity, file.others[i]);
    std::free(file.others);
    file.others = bigger;
    file.othersCapacity = capacity;
  }
  placeOther(file.others, file.othersCapacity, other);
  ++file.othersCount;
}

// Does not check for duplicates or a full table; the caller ensures that the key is new and a slot
// is free.
void FileLineColLocTable::placeOther(Other *table, size_t capacity, const Other &other) {
  size_t mask = capacity - 1;
  size_t i = hashPosition(other.position) & mask;
  while (table[i].storage)
    i = (i + 1) & mask;
  table[i] = other;
}

FileLineColLocTable::File *FileLineColLocTable::findFile(const void *key) {
  File *last = lastFile.load(std::memory_order_acquire);
  if (last && last->key == key)
    return last;
  auto it = files.find(key);
  if (it == files.end())
    return nullptr;
  // Lookups under the shared lock may store here at the same time, hence the atomic. The pointer
  // survives a rehash of files, since the map holds each File through a unique_ptr.
  lastFile.store(it->second.get(), std::memory_order_release);
  return it->second.get();
}

// Returns the page holding the line, making it if the budget allows, or null if the line has to go
// to the table of others.
FileLineColLocTable::Page *FileLineColLocTable::pageFor(File &file, unsigned line) {
  size_t page = line >> kPageBits;
  if (page < file.pages.size() && file.pages[page].slots)
    return &file.pages[page];
  // Pages (and the page index) stay within a few slots per location made
  // so far, so odd line numbers cannot make the file's table large.
  size_t budget = 4 * file.count + 16 * kPageSize;
  // For a file with no locations yet the budget is 4096 slots: at most 16 pages, and only page
  // numbers below 64, that is lines below 16384.
  if ((file.numPages + 1) * kPageSize > budget || page >= 4 * budget / kPageSize)
    return nullptr;
  if (page >= file.pages.size())
    file.pages.resize(page + 1);
  auto *slots =
      static_cast<FileLineColLocStorage *>(allocate(kPageSize * sizeof(FileLineColLocStorage)));
  for (size_t i = 0; i < kPageSize; ++i)
    new (&slots[i]) FileLineColLocStorage();
  file.pages[page].slots = slots;
  // Some of this page's lines may already be in the table of others, and nothing records which.
  // Setting every bit makes find search there; otherwise it could miss an existing location and a
  // second storage would be made for it.
  if (file.pagelessOthers)
    std::fill(std::begin(file.pages[page].linesWithOthers),
              std::end(file.pages[page].linesWithOthers), ~uint64_t(0));
  ++file.numPages;
  return &file.pages[page];
}

// Expects a key that is not in the table yet. The first location of a line takes the line's slot
// if there is a page; further ones get a storage of their own. The file name is left for the
// caller to set.
FileLineColLocStorage *FileLineColLocTable::create(File &file, unsigned line, unsigned column) {
  Page *page = pageFor(file, line);
  FileLineColLocStorage *storage;
  if (page && !page->slots[line & (kPageSize - 1)].filename) {
    storage = &page->slots[line & (kPageSize - 1)];
    storage->setPosition(line, column);
  } else {
    storage = new (allocate(sizeof(FileLineColLocStorage))) FileLineColLocStorage();
    storage->setPosition(line, column);
    insertOther(file, Other{positionKey(line, column), storage});
    if (page) {
      size_t index = line & (kPageSize - 1);
      page->linesWithOthers[index / 64] |= uint64_t(1) << (index % 64);
    } else {
      ++file.pagelessOthers;
    }
  }
  return storage;
}

FileLineColLocStorage *FileLineColLocTable::get(OZRELContext *context, Attribute filename,
                                                unsigned line, unsigned column) {
  const void *key = filename.getAsOpaquePointer();
  // Without other threads at the table, one exclusive lock serves the lookup and the insertion.
  if (mutex.try_lock()) {
    std::unique_lock<SharedSpinMutex> lock(mutex, std::adopt_lock);
    File *file = findFile(key);
    if (!file)
      return insertLocked(context, filename, file, line, column);
    // A parser asks for each new line in turn: its slot on an existing page is empty, and no
    // other location of the line can exist, so the slot is taken without a second search.
    size_t pageIndex = line >> kPageBits;
    // This path does not look up abstractAttr, so it has to wait until insertLocked has set it.
    if (pageIndex < file->pages.size() && file->pages[pageIndex].slots && abstractAttr) {
      Page &page = file->pages[pageIndex];
      size_t index = line & (kPageSize - 1);
      FileLineColLocStorage &slot = page.slots[index];
      if (!slot.filename && !(page.linesWithOthers[index / 64] >> (index % 64) & 1)) {
        // Tells a thread that is between its shared and its exclusive lock to search again.
        ++generation;
        slot.setPosition(line, column);
        slot.initialize(*abstractAttr);
        slot.filename = filename;
        ++file->count;
        return &slot;
      }
    }
    if (FileLineColLocStorage *existing = find(*file, line, column))
      return existing;
    return insertLocked(context, filename, file, line, column);
  }
  uint64_t seenGeneration;
  {
    std::shared_lock<SharedSpinMutex> lock(mutex);
    if (File *file = findFile(key))
      if (FileLineColLocStorage *existing = find(*file, line, column))
        return existing;
    // Read under the shared lock, so it describes exactly the table that was just searched.
    seenGeneration = generation;
  }
  std::unique_lock<SharedSpinMutex> lock(mutex);
  File *file = findFile(key);
  // Another thread may have made this location between the two locks.
  if (file && generation != seenGeneration)
    if (FileLineColLocStorage *existing = find(*file, line, column))
      return existing;
  return insertLocked(context, filename, file, line, column);
}

FileLineColLocStorage *FileLineColLocTable::insertLocked(OZRELContext *context, Attribute filename,
                                                         File *file, unsigned line,
                                                         unsigned column) {
  if (!file) {
    const void *key = filename.getAsOpaquePointer();
    auto owned = std::make_unique<File>();
    owned->key = key;
    file = owned.get();
    files.emplace(key, std::move(owned));
    lastFile.store(file, std::memory_order_release);
  }
  ++generation;
  // Looked up on the first insertion and kept afterwards; the lookup is a fatal error if the class
  // is not registered.
  if (!abstractAttr)
    abstractAttr = &AbstractAttribute::lookup(FileLineColLoc::getTypeID(), context);
  FileLineColLocStorage *storage = create(*file, line, column);
  storage->initialize(*abstractAttr);
  // This also marks a page slot as taken, since a slot without a file name counts as empty.
  storage->filename = filename;
  ++file->count;
  return storage;
}

struct NameLocStorage : public AttributeStorage {
  using KeyTy = std::pair<Attribute, Attribute>;
  NameLocStorage(Attribute name, Attribute child) : name(name), child(child) {}
  bool operator==(const KeyTy &key) const { return key.first == name && key.second == child; }
  static hash_code hashKey(const KeyTy &key) {
    // Hashes the two pointers, in line with operator==, which compares the same two attributes.
    return hashKeyParts(key.first.getAsOpaquePointer(), key.second.getAsOpaquePointer());
  }
  static NameLocStorage *construct(StorageUniquer::StorageAllocator &allocator, const KeyTy &key) {
    return new (allocator.allocate<NameLocStorage>()) NameLocStorage(key.first, key.second);
  }
  Attribute name;
  Attribute child;
};

struct FusedLocStorage : public AttributeStorage {
  using KeyTy = std::pair<ArrayRef<Location>, Attribute>;
  FusedLocStorage(ArrayRef<Location> locs, Attribute metadata) : locs(locs), metadata(metadata) {}
  bool operator==(const KeyTy &key) const {
    if (key.second != metadata || key.first.size() != locs.size())
      return false;
    // Order counts: the same locations in another order form a different key.
    for (size_t i = 0, e = locs.size(); i < e; ++i)
      if (key.first[i] != locs[i])
        return false;
    return true;
  }
  static hash_code hashKey(const KeyTy &key) {
    return hashKeyParts(key.second.getAsOpaquePointer(),
                        hashKeyBytes(key.first.data(), key.first.size() * sizeof(Location)));
  }
  static FusedLocStorage *construct(StorageUniquer::StorageAllocator &allocator, const KeyTy &key) {
    // The key refers to the caller's array, such as the local vector in FusedLoc::get, so the list
    // is copied into the allocator to live as long as the storage.
    ArrayRef<Location> locs = allocator.copyInto(key.first);
    return new (allocator.allocate<FusedLocStorage>()) FusedLocStorage(locs, key.second);
  }
  ArrayRef<Location> locs;
  Attribute metadata;
};

} // namespace detail

bool LocationAttr::classof(Attribute attr) {
  return isa<UnknownLoc, FileLineColLoc, NameLoc, FusedLoc>(attr);
}

UnknownLoc UnknownLoc::get(OZRELContext *context) {
  // Null while the context's constructor is still filling its caches, in which case the instance
  // comes from Base::get.
  if (UnknownLoc cached = context->getImpl().unknownLoc)
    return cached;
  return Base::get(context);
}

FileLineColLoc FileLineColLoc::get(StringAttr filename, unsigned line, unsigned column) {
  OZRELContext *context = filename.getContext();
  return FileLineColLoc(
      context->getImpl().fileLineColLocs.get(context, Attribute(filename), line, column));
}

FileLineColLoc FileLineColLoc::get(OZRELContext *context, StringRef filename, unsigned line,
                                   unsigned column) {
  return get(StringAttr::get(context, filename), line, column);
}

StringAttr FileLineColLoc::getFilename() const {
  return StringAttr(getImpl()->filename);
}

unsigned FileLineColLoc::getLine() const {
  return getImpl()->getLine();
}

unsigned FileLineColLoc::getColumn() const {
  return getImpl()->getColumn();
}

NameLoc NameLoc::get(StringAttr name, Location childLoc) {
  return Base::get(name.getContext(), Attribute(name), Attribute(LocationAttr(childLoc)));
}

// A name without a child gets the unknown location, so getChildLoc has a location to return.
NameLoc NameLoc::get(StringAttr name) {
  return get(name, UnknownLoc::get(name.getContext()));
}

StringAttr NameLoc::getName() const {
  return StringAttr(getImpl()->name);
}

Location NameLoc::getChildLoc() const {
  return Location(LocationAttr(getImpl()->child));
}

// Drops unknown locations, unpacks fused ones without metadata and removes repeats, keeping the
// order of first appearance: a, unknown, fused(b, a) becomes a, b. Without metadata, an empty
// result turns into UnknownLoc and a single location is returned as it is.
Location FusedLoc::get(OZRELContext *context, ArrayRef<Location> locs, Attribute metadata) {
  SmallVector<Location, 4> flat;
  auto addUnique = [&](Location loc) {
    if (isa<UnknownLoc>(LocationAttr(loc)))
      return;
    if (std::find(flat.begin(), flat.end(), loc) == flat.end())
      flat.push_back(loc);
  };
  for (Location loc : locs) {
    auto fused = loc.dyn_cast<FusedLoc>();
    // A nested location with metadata stays whole, as unpacking it would lose the metadata.
    if (fused && !fused.getMetadata()) {
      for (Location inner : fused.getLocations())
        addUnique(inner);
      continue;
    }
    addUnique(loc);
  }
  if (flat.empty()) {
    if (!metadata)
      return UnknownLoc::get(context);
  } else if (flat.size() == 1 && !metadata) {
    return flat.front();
  }
  return getUnchecked(context, ArrayRef<Location>(flat.data(), flat.size()), metadata);
}

// Interns the list exactly as given, without the simplification done by get.
FusedLoc FusedLoc::getUnchecked(OZRELContext *context, ArrayRef<Location> locs,
                                Attribute metadata) {
  return Base::get(context, std::make_pair(locs, metadata));
}

ArrayRef<Location> FusedLoc::getLocations() const {
  return getImpl()->locs;
}

Attribute FusedLoc::getMetadata() const {
  return getImpl()->metadata;
}

} // namespace ozrel
