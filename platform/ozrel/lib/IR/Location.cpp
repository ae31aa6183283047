#include "ozrel/IR/Location.h"

#include "OZRELContextImpl.h"
#include "ozrel/IR/BuiltinAttributes.h"

#include "brenvo/ErrorHandling.h"

#include <algorithm>
#include <cstdlib>

namespace ozrel {

static_assert(sizeof(Location) == sizeof(void *), "fused keys hash the bytes of locations");

namespace detail {

// Interned by FileLineColLocTable rather than by the attribute uniquer.
struct FileLineColLocStorage : public AttributeStorage {
  FileLineColLocStorage(Attribute filename, unsigned line, unsigned column)
      : filename(filename), line(line), column(column) {}
  Attribute filename;
  unsigned line;
  unsigned column;
  // The next location of the same file and line.
  FileLineColLocStorage *nextInLine = nullptr;
};

FileLineColLocTable::~FileLineColLocTable() {
  for (void *slab : slabs)
    std::free(slab);
}

void *FileLineColLocTable::allocate(size_t size) {
  if (static_cast<size_t>(slabEnd - slabCur) < size) {
    // Slabs grow with the table so that a big module needs few of them.
    size_t slabSize = std::max<size_t>(size, std::min<size_t>(size_t(4096) << slabs.size(),
                                                               size_t(1) << 22));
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

FileLineColLocStorage *FileLineColLocTable::find(const File &file, unsigned line,
                                                 unsigned column) const {
  if (line < file.byLine.size())
    for (FileLineColLocStorage *s = file.byLine[line]; s; s = s->nextInLine)
      if (s->column == column)
        return s;
  if (file.farLines.empty())
    return nullptr;
  auto it = file.farLines.find((uint64_t(line) << 32) | column);
  return it == file.farLines.end() ? nullptr : it->second;
}

FileLineColLocTable::File *FileLineColLocTable::findFile(const void *key) {
  File *last = lastFile.load(std::memory_order_acquire);
  if (last && last->key == key)
    return last;
  auto it = files.find(key);
  if (it == files.end())
    return nullptr;
  lastFile.store(it->second.get(), std::memory_order_release);
  return it->second.get();
}

FileLineColLocStorage *FileLineColLocTable::get(OZRELContext *context, Attribute filename,
                                                unsigned line, unsigned column) {
  const void *key = filename.getAsOpaquePointer();
  {
    std::shared_lock<SharedSpinMutex> lock(mutex);
    if (File *file = findFile(key))
      if (FileLineColLocStorage *existing = find(*file, line, column))
        return existing;
  }
  std::unique_lock<SharedSpinMutex> lock(mutex);
  File *file = findFile(key);
  if (!file) {
    auto owned = std::make_unique<File>();
    owned->key = key;
    file = owned.get();
    files.emplace(key, std::move(owned));
    lastFile.store(file, std::memory_order_release);
  } else if (FileLineColLocStorage *existing = find(*file, line, column)) {
    return existing;
  }
  if (!abstractAttr)
    abstractAttr = &AbstractAttribute::lookup(FileLineColLoc::getTypeID(), context);
  auto *storage = new (allocate(sizeof(FileLineColLocStorage)))
      FileLineColLocStorage(filename, line, column);
  storage->initialize(*abstractAttr);
  // Lines up to about twice the locations seen so far get a chain of their
  // own; the vector then stays proportional to the file's locations.
  size_t lineLimit = std::max<size_t>(4096, 2 * file->count);
  if (line < file->byLine.size() || line < lineLimit) {
    if (line >= file->byLine.size())
      file->byLine.resize(std::max<size_t>(size_t(line) + 1, file->byLine.size() * 2), nullptr);
    storage->nextInLine = file->byLine[line];
    file->byLine[line] = storage;
  } else {
    file->farLines.emplace((uint64_t(line) << 32) | column, storage);
  }
  ++file->count;
  return storage;
}

struct NameLocStorage : public AttributeStorage {
  using KeyTy = std::pair<Attribute, Attribute>;
  NameLocStorage(Attribute name, Attribute child) : name(name), child(child) {}
  bool operator==(const KeyTy &key) const { return key.first == name && key.second == child; }
  static hash_code hashKey(const KeyTy &key) {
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
  return getImpl()->line;
}

unsigned FileLineColLoc::getColumn() const {
  return getImpl()->column;
}

NameLoc NameLoc::get(StringAttr name, Location childLoc) {
  return Base::get(name.getContext(), Attribute(name), Attribute(LocationAttr(childLoc)));
}

NameLoc NameLoc::get(StringAttr name) {
  return get(name, UnknownLoc::get(name.getContext()));
}

StringAttr NameLoc::getName() const {
  return StringAttr(getImpl()->name);
}

Location NameLoc::getChildLoc() const {
  return Location(LocationAttr(getImpl()->child));
}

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
