#include "ozrel/IR/Location.h"

#include "OZRELContextImpl.h"
#include "ozrel/IR/BuiltinAttributes.h"

#include <algorithm>

namespace ozrel {

static_assert(sizeof(Location) == sizeof(void *), "fused keys hash the bytes of locations");

namespace detail {

struct FileLineColLocStorage : public AttributeStorage {
  using KeyTy = std::tuple<Attribute, unsigned, unsigned>;
  FileLineColLocStorage(Attribute filename, unsigned line, unsigned column)
      : filename(filename), line(line), column(column) {}
  bool operator==(const KeyTy &key) const {
    return std::get<0>(key) == filename && std::get<1>(key) == line && std::get<2>(key) == column;
  }
  static hash_code hashKey(const KeyTy &key) {
    return hashKeyParts(std::get<0>(key).getAsOpaquePointer(), std::get<1>(key), std::get<2>(key));
  }
  static FileLineColLocStorage *construct(StorageUniquer::StorageAllocator &allocator,
                                          const KeyTy &key) {
    return new (allocator.allocate<FileLineColLocStorage>())
        FileLineColLocStorage(std::get<0>(key), std::get<1>(key), std::get<2>(key));
  }
  Attribute filename;
  unsigned line;
  unsigned column;
};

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
  return Base::get(filename.getContext(), Attribute(filename), line, column);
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
