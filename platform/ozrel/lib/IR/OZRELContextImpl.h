#ifndef OZREL_LIB_IR_OZRELCONTEXTIMPL_H
#define OZREL_LIB_IR_OZRELCONTEXTIMPL_H

// The context's private state; only the IR library's sources include this.

#include "ozrel/IR/BuiltinAttributes.h"
#include "ozrel/IR/BuiltinTypes.h"
#include "ozrel/IR/Diagnostics.h"
#include "ozrel/IR/Dialect.h"
#include "ozrel/IR/DialectRegistry.h"
#include "ozrel/IR/Location.h"
#include "ozrel/IR/OZRELContext.h"
#include "ozrel/IR/OperationSupport.h"
#include "ozrel/IR/StorageUniquer.h"

#include "SharedSpinMutex.h"

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace ozrel {
namespace detail {

/// Interns file:line:column locations by file, then by line. The parser and
/// the bytecode reader make locations in source order, so consecutive
/// locations land in neighbouring memory instead of on a random slot of a
/// large hash table, which would cost a cache miss per new location. The
/// first location of a line is stored in a slot of that line itself, so it
/// costs its storage and nothing more.
class FileLineColLocTable {
public:
  FileLineColLocTable() = default;
  FileLineColLocTable(const FileLineColLocTable &) = delete;
  FileLineColLocTable &operator=(const FileLineColLocTable &) = delete;
  ~FileLineColLocTable();

  /// The unique storage for the key, created on first use.
  FileLineColLocStorage *get(OZRELContext *context, Attribute filename, unsigned line,
                             unsigned column);

private:
  // The lines of a page of slots.
  static constexpr unsigned kPageBits = 8;
  static constexpr size_t kPageSize = size_t(1) << kPageBits;

  // The slots of kPageSize consecutive lines, and a bit per line that may
  // have locations in the file's table of others, so that a lookup of a new
  // line's first location does not probe that table.
  struct Page {
    FileLineColLocStorage *slots = nullptr;
    uint64_t linesWithOthers[kPageSize / 64] = {};
  };
  // The locations of one file: pages for the lines near those seen so far,
  // and an open-addressing table of the others (further locations of a line,
  // and lines so far off that a page for them would be mostly empty), whose
  // slots hold each one's line and column, so probes read no storage.
  struct Other {
    uint64_t position;
    FileLineColLocStorage *storage;
  };
  struct File {
    File() = default;
    File(const File &) = delete;
    File &operator=(const File &) = delete;
    ~File();
    const void *key = nullptr;
    std::vector<Page> pages;
    size_t numPages = 0;
    Other *others = nullptr;
    size_t othersCapacity = 0;
    size_t othersCount = 0;
    // Others made for lines without a page; a page made later may hold their lines.
    size_t pagelessOthers = 0;
    size_t count = 0;
  };

  FileLineColLocStorage *find(const File &file, unsigned line, unsigned column) const;
  File *findFile(const void *key);
  Page *pageFor(File &file, unsigned line);
  FileLineColLocStorage *create(File &file, unsigned line, unsigned column);
  // Makes the storage for a key not in the table; the lock is held exclusively.
  FileLineColLocStorage *insertLocked(OZRELContext *context, Attribute filename, File *file,
                                      unsigned line, unsigned column);
  static void insertOther(File &file, const Other &other);
  static void placeOther(Other *table, size_t capacity, const Other &other);
  void *allocate(size_t size);

  SharedSpinMutex mutex;
  std::unordered_map<const void *, std::unique_ptr<File>> files;
  // The file of the last lookup: nearly every lookup repeats it.
  std::atomic<File *> lastFile{nullptr};
  const AbstractAttribute *abstractAttr = nullptr;
  // Bumped by every creation, so that a creator can tell whether the table
  // changed since its shared-locked lookup.
  uint64_t generation = 0;
  std::vector<void *> slabs;
  size_t numSmallSlabs = 0;
  char *slabCur = nullptr;
  char *slabEnd = nullptr;
};

struct OZRELContextImpl {
  // Declared first so that they die last: everything else may point into them.
  StorageUniquer typeUniquer;
  StorageUniquer attributeUniquer;
  DiagnosticEngine diagEngine;

  // Descriptions of registered type and attribute classes.
  std::shared_mutex abstractMutex;
  std::unordered_map<TypeID, std::unique_ptr<AbstractType>> abstractTypes;
  std::unordered_map<TypeID, std::unique_ptr<AbstractAttribute>> abstractAttributes;

  // File locations, interned apart from the other attributes.
  FileLineColLocTable fileLineColLocs;

  // Operation names outlive the dialects that registered them.
  std::unique_ptr<OperationNameTable> operationNames;

  // Dialects; recursive because a dialect may load others from its constructor.
  std::recursive_mutex dialectMutex;
  DialectRegistry registry;
  std::vector<std::string> loadingDialects;
  std::map<std::string, std::unique_ptr<Dialect>, std::less<>> loadedDialects;

  // Promised interfaces: (declaring dialect, entity, interface), pending only.
  std::mutex promisedMutex;
  struct Promise {
    TypeID dialectID, entityID, interfaceID;
  };
  std::vector<Promise> promises;
  // The number of pending promises, read without the lock by lookups.
  std::atomic<size_t> numPromises{0};

  std::atomic<bool> allowUnregistered{false};
  std::atomic<bool> threadingEnabled{true};
  std::atomic<unsigned> numThreads{0};

  // Builtin instances made once at construction, so the most common getters
  // skip the uniquer.
  IntegerType int1Ty, int8Ty, int16Ty, int32Ty, int64Ty;
  IndexType indexTy;
  NoneType noneTy;
  Float16Type f16Ty;
  BFloat16Type bf16Ty;
  Float32Type f32Ty;
  Float64Type f64Ty;
  UnitAttr unitAttr;
  IntegerAttr trueAttr, falseAttr;
  DictionaryAttr emptyDictionary;
  StringAttr emptyString;
  UnknownLoc unknownLoc;

  // Recently interned names (of type none), placed by the address and length
  // of the text asked for: a name given again from the same text (a literal in
  // a property getter) is found by comparing its bytes, without hashing.
  static constexpr size_t kNameCacheSize = 256;
  std::atomic<const void *> nameCache[kNameCacheSize] = {};
};

} // namespace detail
} // namespace ozrel

#endif // OZREL_LIB_IR_OZRELCONTEXTIMPL_H
