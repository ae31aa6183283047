// Dialect loading, promised interfaces and thread-safe uniquing of the context.

#include "ozrel/IR/BuiltinAttributes.h"
#include "ozrel/IR/BuiltinTypes.h"
#include "ozrel/IR/Dialect.h"
#include "ozrel/IR/DialectInterface.h"
#include "ozrel/IR/Location.h"
#include "ozrel/IR/OZRELContext.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

using namespace ozrel;

namespace ctx_test {
// Tests how a context loads dialects, tracks promised interfaces and hands out one instance per
// value, also when several threads ask at once. The global allocation operators are replaced for
// the whole binary, with per-thread counters that are active only inside countThreadAllocations;
// this lets a test demand that lookups of existing values stay off the heap. Small dialects record
// what the context reports while one of them is being constructed. The uniquing tests compare
// storage addresses or handles, and the sizes of the uniquers before and after.
struct ExplicitIdClass {};
} // namespace ctx_test
// Used at global scope with the full class name. The declaration comes before the definition and
// before any use, so that TypeID::get finds the explicit marker.
OZREL_DECLARE_EXPLICIT_TYPE_ID(ctx_test::ExplicitIdClass)
OZREL_DEFINE_EXPLICIT_TYPE_ID(ctx_test::ExplicitIdClass)

//===- Allocation counting -------------------------------------------------===//

// Counts allocations of the calling thread while armed; everything else passes
// straight to malloc.
namespace {
// Thread-local, so allocations made by other threads neither disturb the count nor need atomics.
thread_local bool countingAllocations = false;
thread_local size_t allocationCount = 0;
} // namespace

// Every form of new and delete is replaced, so that memory from any new (the nothrow form the
// standard library's stable_sort uses, say) goes back through the matching delete. Out of line,
// so the compiler does not pair an inlined free with new.
namespace {
// Shared by the throwing and nothrow forms, so failure is reported as null and left to the caller.
// A size of zero asks malloc for one byte, because malloc(0) may return null, which a throwing new
// must not do.
void *countedAllocate(size_t size) noexcept {
  if (countingAllocations)
    ++allocationCount;
  return std::malloc(size ? size : 1);
}
void *countedAllocateAligned(size_t size, std::align_val_t alignment) noexcept {
  if (countingAllocations)
    ++allocationCount;
  size_t align = static_cast<size_t>(alignment);
  // The size is rounded up to a multiple of the alignment, as aligned_alloc traditionally
  // requires: 40 bytes at alignment 32 become 64. Zero stays zero here, so the call below asks for
  // one full alignment unit instead.
  size_t rounded = (size + align - 1) / align * align;
  return std::aligned_alloc(align, rounded ? rounded : align);
}
// Turns a null result into the exception that the ordinary forms of new promise.
void *orThrow(void *p) {
  if (!p)
    throw std::bad_alloc();
  return p;
}
} // namespace

[[gnu::noinline]] void *operator new(size_t size) {
  return orThrow(countedAllocate(size));
}
[[gnu::noinline]] void *operator new[](size_t size) {
  return orThrow(countedAllocate(size));
}
[[gnu::noinline]] void *operator new(size_t size, const std::nothrow_t &) noexcept {
  return countedAllocate(size);
}
[[gnu::noinline]] void *operator new[](size_t size, const std::nothrow_t &) noexcept {
  return countedAllocate(size);
}
[[gnu::noinline]] void *operator new(size_t size, std::align_val_t alignment) {
  return orThrow(countedAllocateAligned(size, alignment));
}
[[gnu::noinline]] void *operator new[](size_t size, std::align_val_t alignment) {
  return orThrow(countedAllocateAligned(size, alignment));
}
[[gnu::noinline]] void *operator new(size_t size, std::align_val_t alignment,
                                     const std::nothrow_t &) noexcept {
  return countedAllocateAligned(size, alignment);
}
[[gnu::noinline]] void *operator new[](size_t size, std::align_val_t alignment,
                                       const std::nothrow_t &) noexcept {
  return countedAllocateAligned(size, alignment);
}
// free accepts null, as delete must.
[[gnu::noinline]] void operator delete(void *p) noexcept {
  std::free(p);
}
[[gnu::noinline]] void operator delete[](void *p) noexcept {
  std::free(p);
}
[[gnu::noinline]] void operator delete(void *p, size_t) noexcept {
  std::free(p);
}
[[gnu::noinline]] void operator delete[](void *p, size_t) noexcept {
  std::free(p);
}
[[gnu::noinline]] void operator delete(void *p, const std::nothrow_t &) noexcept {
  std::free(p);
}
[[gnu::noinline]] void operator delete[](void *p, const std::nothrow_t &) noexcept {
  std::free(p);
}
// Memory from aligned_alloc is released by plain free, so the aligned forms need neither the
// alignment nor a path of their own.
[[gnu::noinline]] void operator delete(void *p, std::align_val_t) noexcept {
  std::free(p);
}
[[gnu::noinline]] void operator delete[](void *p, std::align_val_t) noexcept {
  std::free(p);
}
[[gnu::noinline]] void operator delete(void *p, size_t, std::align_val_t) noexcept {
  std::free(p);
}
[[gnu::noinline]] void operator delete[](void *p, size_t, std::align_val_t) noexcept {
  std::free(p);
}
[[gnu::noinline]] void operator delete(void *p, std::align_val_t, const std::nothrow_t &) noexcept {
  std::free(p);
}
[[gnu::noinline]] void operator delete[](void *p, std::align_val_t,
                                         const std::nothrow_t &) noexcept {
  std::free(p);
}

/// Counts the heap allocations `fn` makes on the calling thread; other tests
/// of this binary may declare and use it.
size_t countThreadAllocations(brenvo::function_ref<void()> fn) {
  // Each call starts from zero. Calls must not nest: an inner one would reset the count and switch
  // counting off for the rest of the outer one.
  allocationCount = 0;
  countingAllocations = true;
  fn();
  countingAllocations = false;
  return allocationCount;
}

namespace {

// Accepts any callable. The reference made here does not own it, which is fine because fn lives
// until the call returns.
template <typename Fn>
size_t countAllocations(Fn &&fn) {
  return countThreadAllocations(brenvo::function_ref<void()>(fn));
}

//===- Test dialects -------------------------------------------------------===//

struct Marker {
  // Both fields start at the opposite of what the test expects, so a constructor that failed to
  // record anything would make the test fail.
  bool sawOwnLoadingFlag = false;
  bool sawOwnDialectLoaded = true;
};
// One instance for the whole binary. Each construction of ParentDialect overwrites it, so read it
// after the load of interest.
Marker &marker() {
  static Marker m;
  return m;
}

// Known to the context by namespace and by class identity, which is why it can be loaded through
// either.
class LeafDialect : public Dialect {
public:
  explicit LeafDialect(OZRELContext *ctx)
      : Dialect(getDialectNamespace(), ctx, TypeID::get<LeafDialect>()) {}
  static StringRef getDialectNamespace() { return "ctx_leaf"; }
};

// Declared early because a promise needs only the identity of the interface; the definition
// follows the dialect that makes the promise.
struct PromisedIface;

/// Loads LeafDialect from its constructor, and records what the context
/// said about itself meanwhile.
class ParentDialect : public Dialect {
public:
  explicit ParentDialect(OZRELContext *ctx)
      : Dialect(getDialectNamespace(), ctx, TypeID::get<ParentDialect>()) {
    // This body runs while the context is still loading the dialect. The context must already
    // answer that loading is under way, but must not yet hand out the unfinished object.
    marker().sawOwnLoadingFlag = ctx->isDialectLoading(getDialectNamespace());
    marker().sawOwnDialectLoaded = ctx->getLoadedDialect(getDialectNamespace()) != nullptr;
    // Loads a second dialect while the first load is unfinished, so the loader has to cope with
    // its own tables changing during a constructor call.
    ctx->getOrLoadDialect<LeafDialect>();
    declarePromisedInterface<PromisedIface>();
  }
  static StringRef getDialectNamespace() { return "ctx_parent"; }
};

struct PromisedIface : public DialectInterface::Base<PromisedIface> {
  using Base::Base;
};

// Carries a value so that a test can tell that the arguments of addInterface reached the
// constructor.
struct CountingIface : public DialectInterface::Base<CountingIface> {
  CountingIface(Dialect *dialect, int value) : Base(dialect), value(value) {}
  int value;
};

TEST(ContextTest, DialectLoadsAnotherFromItsConstructor) {
  OZRELContext ctx;
  EXPECT_EQ(ctx.getLoadedDialect("ctx_leaf"), nullptr);
  ParentDialect *parent = ctx.getOrLoadDialect<ParentDialect>();
  ASSERT_NE(parent, nullptr);
  EXPECT_TRUE(marker().sawOwnLoadingFlag);
  EXPECT_FALSE(marker().sawOwnDialectLoaded);
  // The loading mark must be gone once the constructor has returned.
  EXPECT_FALSE(ctx.isDialectLoading("ctx_parent"));
  EXPECT_NE(ctx.getLoadedDialect("ctx_leaf"), nullptr);
  // Loading again gives the same object.
  EXPECT_EQ(ctx.getOrLoadDialect<ParentDialect>(), parent);
  EXPECT_EQ(parent->getNamespace(), "ctx_parent");
  EXPECT_EQ(parent->getContext(), &ctx);
  EXPECT_EQ(parent->getTypeID(), TypeID::get<ParentDialect>());
}

TEST(ContextTest, RegistryLoadsByNamespaceOnFirstUse) {
  DialectRegistry registry;
  // Only makes the dialect known; it is constructed when the context is first asked for it.
  registry.insert<LeafDialect>();
  int extensionRuns = 0;
  // Counts its runs through a captured local, so the context must not load the dialect after this
  // test's variables are gone.
  registry.addExtension<LeafDialect>([&](OZRELContext *, LeafDialect *dialect) {
    ++extensionRuns;
    dialect->addInterface<CountingIface>(7);
  });
  OZRELContext ctx(registry);
  EXPECT_EQ(ctx.getLoadedDialect("ctx_leaf"), nullptr);
  EXPECT_EQ(extensionRuns, 0);

  std::vector<StringRef> available = ctx.getAvailableDialects();
  EXPECT_NE(std::find(available.begin(), available.end(), StringRef("ctx_leaf")), available.end());
  // The builtin dialect is listed although this registry never named it.
  EXPECT_NE(std::find(available.begin(), available.end(), StringRef("builtin")), available.end());

  Dialect *leaf = ctx.getOrLoadDialect("ctx_leaf");
  ASSERT_NE(leaf, nullptr);
  EXPECT_EQ(leaf->getTypeID(), TypeID::get<LeafDialect>());
  EXPECT_EQ(extensionRuns, 1);
  const CountingIface *iface = leaf->getRegisteredInterface<CountingIface>();
  ASSERT_NE(iface, nullptr);
  EXPECT_EQ(iface->value, 7);
  EXPECT_EQ(iface->getDialect(), leaf);
  // Asking for an interface the dialect does not have gives null.
  EXPECT_EQ(leaf->getRegisteredInterface<PromisedIface>(), nullptr);

  EXPECT_EQ(ctx.getOrLoadDialect("ctx_leaf"), leaf);
  // The second request finds the loaded dialect and must not run the extension again.
  EXPECT_EQ(extensionRuns, 1);
  // An unknown namespace gives null and not an error.
  EXPECT_EQ(ctx.getOrLoadDialect("no_such_dialect"), nullptr);
}

TEST(ContextTest, ExtensionAppendedAfterLoadRunsAtOnce) {
  OZRELContext ctx;
  LeafDialect *leaf = ctx.getOrLoadDialect<LeafDialect>();
  DialectRegistry registry;
  registry.addExtension<LeafDialect>(
      [](OZRELContext *, LeafDialect *dialect) { dialect->addInterface<CountingIface>(3); });
  // The dialect is already loaded, so no later load would trigger the extension; it has to run
  // during this call.
  ctx.appendDialectRegistry(registry);
  ASSERT_NE(leaf->getRegisteredInterface<CountingIface>(), nullptr);
  EXPECT_EQ(leaf->getRegisteredInterface<CountingIface>()->value, 3);
}

TEST(ContextTest, PromisedInterfaceIsKeptUntilProvided) {
  OZRELContext ctx;
  ParentDialect *parent = ctx.getOrLoadDialect<ParentDialect>();
  TypeID self = TypeID::get<ParentDialect>();
  TypeID iface = TypeID::get<PromisedIface>();
  // A promise is recorded per pair of dialect and interface identity.
  EXPECT_TRUE(ctx.hasPromisedInterface(self, iface));
  EXPECT_TRUE(parent->hasPromisedInterface(self, iface));
  auto pending = ctx.getUnresolvedPromisedInterfaces();
  ASSERT_EQ(pending.size(), 1u);
  EXPECT_EQ(pending[0].first, self);
  EXPECT_EQ(pending[0].second, iface);

  // Providing the interface settles the promise, so it must vanish from both queries.
  parent->addInterface<PromisedIface>();
  EXPECT_FALSE(ctx.hasPromisedInterface(self, iface));
  EXPECT_TRUE(ctx.getUnresolvedPromisedInterfaces().empty());
}

TEST(ContextTest, SettingsAndBuiltinDialect) {
  OZRELContext ctx;
  EXPECT_NE(ctx.getLoadedDialect("builtin"), nullptr);
  EXPECT_EQ(&IntegerType::get(&ctx, 32).getDialect(), ctx.getLoadedDialect("builtin"));
  EXPECT_FALSE(ctx.allowsUnregisteredDialects());
  ctx.allowUnregisteredDialects();
  EXPECT_TRUE(ctx.allowsUnregisteredDialects());

  ctx.setNumThreads(3);
  EXPECT_EQ(ctx.getNumThreads(), 3u);
  ctx.disableMultithreading();
  EXPECT_FALSE(ctx.isMultithreadingEnabled());
  EXPECT_EQ(ctx.getNumThreads(), 1u);
  ctx.enableMultithreading();
  // Disabling reports one thread but does not forget the configured count, so enabling brings back
  // 3.
  EXPECT_EQ(ctx.getNumThreads(), 3u);
  // Zero leaves the choice to the context. The result may depend on the machine, so only the lower
  // bound is checked.
  ctx.setNumThreads(0);
  EXPECT_GE(ctx.getNumThreads(), 1u);

  OZRELContext single(OZRELContext::Threading::DISABLED);
  EXPECT_FALSE(single.isMultithreadingEnabled());
}

TEST(ContextTest, TypeIDsAreDistinctPerClassAndStable) {
  EXPECT_EQ(TypeID::get<LeafDialect>(), TypeID::get<LeafDialect>());
  EXPECT_NE(TypeID::get<LeafDialect>(), TypeID::get<ParentDialect>());
  EXPECT_NE(TypeID::get<IntegerType>(), TypeID::get<IndexType>());
  // A default-made identity is the null one and tests false.
  EXPECT_FALSE(static_cast<bool>(TypeID()));
  EXPECT_TRUE(static_cast<bool>(TypeID::get<int>()));
  // An explicitly defined identity is the address of its one definition.
  EXPECT_EQ(TypeID::get<ctx_test::ExplicitIdClass>().getAsOpaquePointer(),
            &detail::TypeIDResolver<ctx_test::ExplicitIdClass>::marker);
  EXPECT_NE(TypeID::get<ctx_test::ExplicitIdClass>(), TypeID::get<int>());
  // Identities taken on other threads agree.
  TypeID fromThread;
  // join comes before the comparison, so the write on the other thread is finished and visible.
  std::thread([&] { fromThread = TypeID::get<LeafDialect>(); }).join();
  EXPECT_EQ(fromThread, TypeID::get<LeafDialect>());
}

//===- Uniquing --------------------------------------------------------------===//

TEST(ContextUniquingTest, ExistingValuesAllocateNothing) {
  OZRELContext ctx;
  // Everything the counted loops ask for is made here first, so the loops should find existing
  // storage and not create any.
  Type f32 = Float32Type::get(&ctx);
  IntegerType i37 = IntegerType::get(&ctx, 37);
  int64_t shape[] = {2, ShapedType::kDynamic, 3};
  RankedTensorType tensor = RankedTensorType::get(shape, f32);
  StringAttr name = StringAttr::get(&ctx, "a_fairly_long_attribute_name_for_hashing");
  NamedAttribute entries[] = {NamedAttribute(StringAttr::get(&ctx, "a"), UnitAttr::get(&ctx)),
                              NamedAttribute(name, IntegerAttr::get(i37, 5))};
  DictionaryAttr dict = DictionaryAttr::get(&ctx, entries);
  Type inputs[] = {tensor, f32};
  FunctionType fn = FunctionType::get(&ctx, ArrayRef<Type>(inputs), {i37});
  IntegerAttr wide = IntegerAttr::get(IntegerType::get(&ctx, 200), APInt(200, 12345));
  FileLineColLoc loc = FileLineColLoc::get(name, 7, 9);

  // Taken after the setup, so it covers every value the loops use; any growth later would mean a
  // lookup missed.
  size_t before = ctx.getTypeUniquer().size() + ctx.getAttributeUniquer().size();
  size_t count = countAllocations([&] {
    for (int i = 0; i < 100; ++i) {
      EXPECT_EQ(IntegerType::get(&ctx, 37), i37);
      EXPECT_EQ(RankedTensorType::get(shape, f32), tensor);
      EXPECT_EQ(StringAttr::get(&ctx, "a_fairly_long_attribute_name_for_hashing"), name);
      EXPECT_EQ(DictionaryAttr::get(&ctx, entries), dict);
      EXPECT_EQ(FunctionType::get(&ctx, ArrayRef<Type>(inputs), {i37}), fn);
      // 200 bits do not fit in one machine word, so the temporary itself needs heap memory. The
      // limit of 200 below allows two allocations for each of the 100 rounds.
      EXPECT_EQ(IntegerAttr::get(IntegerType::get(&ctx, 200), APInt(200, 12345)), wide);
    }
  });
  // The 200-bit APInt temporaries are the only heap users.
  EXPECT_LE(count, 200u);
  // The same lookups without the wide integer, plus a file location, must not touch the heap even
  // once. The passing comparison inside the loop is counted too.
  size_t countWithoutWide = countAllocations([&] {
    for (int i = 0; i < 100; ++i) {
      (void)IntegerType::get(&ctx, 37);
      (void)RankedTensorType::get(shape, f32);
      (void)StringAttr::get(&ctx, "a_fairly_long_attribute_name_for_hashing");
      (void)DictionaryAttr::get(&ctx, entries);
      (void)FunctionType::get(&ctx, ArrayRef<Type>(inputs), {i37});
      EXPECT_EQ(FileLineColLoc::get(name, 7, 9), loc);
    }
  });
  EXPECT_EQ(countWithoutWide, 0u);
  EXPECT_EQ(ctx.getTypeUniquer().size() + ctx.getAttributeUniquer().size(), before);
}

TEST(ContextUniquingTest, ConcurrentCreationYieldsOneInstancePerValue) {
  OZRELContext ctx;
  constexpr int kThreads = 8;
  constexpr int kValues = 1500;
  // Sized before the threads start. Each thread writes only its own element, so no lock is needed.
  std::vector<std::vector<const void *>> seen(kThreads);
  // A start gate: threads spin until all eight have arrived, which makes their first lookups
  // overlap.
  std::atomic<int> ready{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // t is captured by value because the loop changes it while earlier threads are running.
    threads.emplace_back([&, t] {
      ready.fetch_add(1);
      while (ready.load() < kThreads) {
      }
      std::vector<const void *> &out = seen[t];
      out.resize(6 * kValues);
      // Threads walk the values in different orders so creations race.
      for (int k = 0; k < kValues; ++k) {
        // Even threads count down and odd ones up: thread 0 begins at 1499 and thread 1 at 0, so
        // they meet in the middle, while threads of the same direction race throughout.
        int i = (t % 2) ? k : kValues - 1 - k;
        // Widths start at 100, so none of them is the 64-bit type used for the integer attribute
        // below.
        IntegerType intTy = IntegerType::get(&ctx, static_cast<unsigned>(i + 100));
        int64_t shape[] = {i, 4};
        RankedTensorType tensor = RankedTensorType::get(shape, intTy);
        StringAttr str = StringAttr::get(&ctx, "value" + std::to_string(i));
        IntegerAttr intAttr = IntegerAttr::get(IntegerType::get(&ctx, 64), int64_t(i));
        ArrayAttr array = ArrayAttr::get(&ctx, {str, intAttr});
        FileLineColLoc loc = FileLineColLoc::get(&ctx, (i % 3) ? "a.ir" : "b.ir", i / 2, i % 2);
        // Slots are chosen by value and not by visiting order, which makes the threads' lists
        // directly comparable.
        out[6 * i] = intTy.getAsOpaquePointer();
        out[6 * i + 1] = tensor.getAsOpaquePointer();
        out[6 * i + 2] = str.getAsOpaquePointer();
        out[6 * i + 3] = intAttr.getAsOpaquePointer();
        out[6 * i + 4] = array.getAsOpaquePointer();
        out[6 * i + 5] = loc.getAsOpaquePointer();
      }
    });
  }
  // All threads must have ended before seen is read.
  for (std::thread &thread : threads)
    thread.join();
  for (int t = 1; t < kThreads; ++t)
    ASSERT_EQ(seen[t], seen[0]) << "thread " << t << " saw other instances";
  // Every value is also what a later single-threaded get returns.
  for (int i = 0; i < kValues; i += 97) {
    // Samples every 97th value, from 0 to 1455, and checks its integer type and its string.
    EXPECT_EQ(IntegerType::get(&ctx, static_cast<unsigned>(i + 100)).getAsOpaquePointer(),
              seen[0][6 * i]);
    EXPECT_EQ(StringAttr::get(&ctx, "value" + std::to_string(i)).getAsOpaquePointer(),
              seen[0][6 * i + 2]);
  }
}

// File locations are interned by line; far-off lines made before the near
// ones (or any other order) must still come back as the same instance.
TEST(ContextUniquingTest, FileLocationsAreUniqueInAnyOrder) {
  OZRELContext ctx;
  struct Key {
    const char *file;
    unsigned line, column;
  };
  std::vector<Key> keys = {{"a.ir", 4000000000u, 1}, {"a.ir", UINT32_MAX, UINT32_MAX},
                           {"a.ir", 100000, 3},      {"a.ir", 0, 0},
                           {"b.ir", 100000, 3},      {"a.ir", 100000, 4}};
  for (unsigned line = 1; line <= 120000; line += 2)
    keys.push_back({"a.ir", line, line % 7});
  // Further columns of lines that already hold one, near and far.
  for (unsigned column : {0u, 1u, 2u, 9u})
    keys.push_back({"a.ir", 5, column});
  keys.push_back({"a.ir", 100000, 5});
  // A long line of locations.
  for (unsigned column = 10; column < 110; ++column)
    keys.push_back({"a.ir", 7, column});
  keys.push_back({"b.ir", 1, 1});
  keys.push_back({"b.ir", 1, 2});
  // Runs parallel to keys: first[i] is the location made for keys[i].
  std::vector<FileLineColLoc> first;
  for (const Key &k : keys)
    first.push_back(FileLineColLoc::get(&ctx, k.file, k.line, k.column));
  // The same keys again, newest first, then a check of every field.
  for (size_t i = keys.size(); i-- > 0;) {
    const Key &k = keys[i];
    FileLineColLoc again = FileLineColLoc::get(&ctx, k.file, k.line, k.column);
    // Stops at the first mismatch, since one fault here could otherwise be reported tens of
    // thousands of times.
    ASSERT_EQ(again, first[i]) << k.file << ":" << k.line << ":" << k.column;
    EXPECT_EQ(again.getFilename().getValue(), k.file);
    EXPECT_EQ(again.getLine(), k.line);
    EXPECT_EQ(again.getColumn(), k.column);
  }
  // The loop above shows that a repeated key finds its own instance; this shows the converse, that
  // no two keys share one.
  std::set<const void *> distinct;
  for (FileLineColLoc loc : first)
    distinct.insert(loc.getAsOpaquePointer());
  EXPECT_EQ(distinct.size(), keys.size());
  EXPECT_TRUE(isa<LocationAttr>(Attribute(first[0])));
  EXPECT_EQ(Attribute(first[0]).getContext(), &ctx);
}

TEST(ContextUniquingTest, DistinctKeysGiveDistinctStorage) {
  OZRELContext ctx;
  // Same parameters in different classes, and near-identical keys.
  Type f32 = Float32Type::get(&ctx);
  // Both classes have f32 as their only parameter, so the class itself has to be part of the key.
  EXPECT_NE(Type(UnrankedTensorType::get(f32)), Type(ComplexType::get(f32)));
  EXPECT_NE(IntegerType::get(&ctx, 8, IntegerType::Signed),
            IntegerType::get(&ctx, 8, IntegerType::Unsigned));
  // Signless is a third choice beside signed and unsigned, not another name for signed.
  EXPECT_NE(IntegerType::get(&ctx, 8), IntegerType::get(&ctx, 8, IntegerType::Signed));
  // Same extents in a different order, which a hash or comparison that ignored position would
  // merge.
  int64_t a[] = {2, 3}, b[] = {3, 2};
  EXPECT_NE(RankedTensorType::get(a, f32), RankedTensorType::get(b, f32));
  EXPECT_NE(Attribute(StringAttr::get(&ctx, "x")), Attribute(StringAttr::get("x", f32)));
  OZRELContext other;
  // Uniquing stops at the context: equal parameters in two contexts give two types.
  EXPECT_NE(IntegerType::get(&ctx, 32), IntegerType::get(&other, 32));
  EXPECT_EQ(IntegerType::get(&other, 32).getContext(), &other);
}

// Lookups remember recent storage per thread; a context made where a dead one stood must still
// intern its own values, not find the dead one's.
TEST(ContextUniquingTest, NewContextNeverSeesStorageOfADeadOne) {
  // emplace destroys the old context and builds the next in the same memory, so each round has a
  // context at the same address. A remembered entry checked by address alone would look valid.
  std::optional<OZRELContext> ctx;
  for (int round = 0; round < 3; ++round) {
    ctx.emplace();
    size_t before = ctx->getTypeUniquer().size() + ctx->getAttributeUniquer().size();
    int64_t shape[] = {2, 3};
    RankedTensorType tensor = RankedTensorType::get(shape, IntegerType::get(&*ctx, 37));
    StringAttr name = StringAttr::get(&*ctx, "kept");
    // Three new values are expected: the 37-bit integer type, the tensor type and the string. A
    // stale hit on the previous round's storage would make the growth smaller.
    EXPECT_EQ(ctx->getTypeUniquer().size() + ctx->getAttributeUniquer().size(), before + 3)
        << "round " << round;
    EXPECT_EQ(tensor.getContext(), &*ctx);
    EXPECT_EQ(name.getValue(), "kept");
    // Within one context the repeated request must still find the instance just made.
    EXPECT_EQ(RankedTensorType::get(shape, IntegerType::get(&*ctx, 37)), tensor);
  }
}

} // namespace
