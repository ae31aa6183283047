/*
 * Implements the context that owns dialects, registered type and attribute classes, uniquers and
 * settings, all held in impl. Construction loads the builtin dialect and then fills the cached
 * instances. Other dialects are loaded on demand: a namespace leads to an allocator in the
 * registry, which calls the typed getOrLoadDialect, which constructs the dialect, stores it and
 * runs its extensions. Dialects, promised interfaces and registered classes each have a mutex of
 * their own, while the settings are atomics. Types and attributes can be created only after a
 * loaded dialect has registered their class.
 */
#include "ozrel/IR/OZRELContext.h"

#include "OZRELContextImpl.h"
#include "ozrel/IR/BuiltinDialect.h"

#include "brenvo/ErrorHandling.h"

#include <algorithm>
#include <thread>

namespace ozrel {

OZRELContext::OZRELContext(Threading threading) : OZRELContext(DialectRegistry(), threading) {}

OZRELContext::OZRELContext(const DialectRegistry &registry, Threading threading)
    : impl(std::make_unique<detail::OZRELContextImpl>()) {
  impl->threadingEnabled = threading == Threading::ENABLED;
  // Has to exist before the first dialect is loaded, because dialects register operation names and
  // getOperationNameTable dereferences this pointer.
  impl->operationNames = std::make_unique<detail::OperationNameTable>();
  registry.appendTo(impl->registry);

  // Has to come before the caches below: creating an instance of a class that is not registered is
  // a fatal error.
  getOrLoadDialect<BuiltinDialect>();

  // Fill the caches; the getters consult them, so they start out null.
  detail::OZRELContextImpl &state = *impl;
  state.int1Ty = IntegerType::get(this, 1);
  state.int8Ty = IntegerType::get(this, 8);
  state.int16Ty = IntegerType::get(this, 16);
  state.int32Ty = IntegerType::get(this, 32);
  state.int64Ty = IntegerType::get(this, 64);
  state.indexTy = IndexType::get(this);
  state.noneTy = NoneType::get(this);
  state.f16Ty = Float16Type::get(this);
  state.bf16Ty = BFloat16Type::get(this);
  state.f32Ty = Float32Type::get(this);
  state.f64Ty = Float64Type::get(this);
  state.unitAttr = UnitAttr::get(this);
  // The two boolean attributes are one-bit integers of type int1Ty, so that cache has to be filled
  // first.
  state.trueAttr = IntegerAttr::get(state.int1Ty, APInt(1, 1));
  state.falseAttr = IntegerAttr::get(state.int1Ty, APInt(1, 0));
  state.emptyString = StringAttr::get(this, StringRef());
  state.emptyDictionary = DictionaryAttr::get(this, {});
  state.unknownLoc = UnknownLoc::get(this);
}

OZRELContext::~OZRELContext() {
  // Dialects first (their interfaces may refer to the name table), then the
  // rest in declaration order, reversed.
  impl->loadedDialects.clear();
}

//===- Dialects ------------------------------------------------------------===//

std::vector<Dialect *> OZRELContext::getLoadedDialects() {
  // The result is a snapshot in namespace order, the order of the map; the context keeps ownership
  // of the dialects.
  std::lock_guard<std::recursive_mutex> lock(impl->dialectMutex);
  std::vector<Dialect *> result;
  result.reserve(impl->loadedDialects.size());
  for (auto &entry : impl->loadedDialects)
    result.push_back(entry.second.get());
  return result;
}

const DialectRegistry &OZRELContext::getDialectRegistry() {
  return impl->registry;
}

void OZRELContext::appendDialectRegistry(const DialectRegistry &registry) {
  std::lock_guard<std::recursive_mutex> lock(impl->dialectMutex);
  // Dialects loaded later find the new extensions in impl->registry. The loop below goes through
  // the argument's extensions only, so those registered earlier do not run again.
  registry.appendTo(impl->registry);
  // Extensions for dialects that are already here run now.
  for (const auto &[dialectID, fn] : registry.getExtensions())
    for (auto &entry : impl->loadedDialects)
      if (entry.second->getTypeID() == dialectID)
        fn(this, entry.second.get());
}

std::vector<StringRef> OZRELContext::getAvailableDialects() {
  std::lock_guard<std::recursive_mutex> lock(impl->dialectMutex);
  std::vector<StringRef> names = impl->registry.getDialectNames();
  for (auto &entry : impl->loadedDialects)
    names.push_back(entry.second->getNamespace());
  // A dialect can be both registered and loaded and then appears twice. std::unique removes only
  // adjacent repeats, so the names are sorted first.
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  return names;
}

// Returns null for a dialect that is not loaded, and also for one whose constructor is still
// running, since it enters the map only afterwards.
Dialect *OZRELContext::getLoadedDialect(StringRef ns) {
  std::lock_guard<std::recursive_mutex> lock(impl->dialectMutex);
  auto it = impl->loadedDialects.find(std::string_view(ns));
  return it == impl->loadedDialects.end() ? nullptr : it->second.get();
}

Dialect *OZRELContext::getOrLoadDialect(StringRef ns) {
  // The lock is recursive: the allocator loads through the typed entry point.
  std::lock_guard<std::recursive_mutex> lock(impl->dialectMutex);
  if (Dialect *dialect = getLoadedDialect(ns))
    return dialect;
  // A request made while this dialect's constructor runs gets null here; going on to the allocator
  // would end in the fatal error of the typed overload.
  if (isDialectLoading(ns))
    return nullptr;
  const DialectAllocatorFunction *allocator = impl->registry.getDialectAllocator(ns);
  if (!allocator)
    return nullptr;
  return (*allocator)(this);
}

// The typed entry point: dialectID tells whether a dialect found under the namespace is the one
// meant, and ctor is called only if there is none. A clash of namespaces or a load from within the
// dialect's own constructor is fatal.
Dialect *OZRELContext::getOrLoadDialect(StringRef ns, TypeID dialectID,
                                        function_ref<std::unique_ptr<Dialect>()> ctor) {
  std::lock_guard<std::recursive_mutex> lock(impl->dialectMutex);
  auto it = impl->loadedDialects.find(std::string_view(ns));
  if (it != impl->loadedDialects.end()) {
    if (it->second->getTypeID() != dialectID)
      brenvo::report_fatal_error("a different dialect is already loaded with namespace '" +
                                 ns.str() + "'");
    return it->second.get();
  }
  if (isDialectLoading(ns))
    brenvo::report_fatal_error("dialect '" + ns.str() +
                               "' is loaded again while its constructor runs");

  // Used as a stack: a constructor may load other dialects, whose names are pushed and popped in
  // between, so the pop below removes this name again.
  impl->loadingDialects.push_back(ns.str());
  std::unique_ptr<Dialect> dialect = ctor();
  impl->loadingDialects.pop_back();

  Dialect *raw = dialect.get();
  // Stored before the extensions run, so an extension that asks for the dialect by name finds it.
  impl->loadedDialects.emplace(ns.str(), std::move(dialect));
  for (const auto &[extDialectID, fn] : impl->registry.getExtensions())
    if (extDialectID == dialectID)
      fn(this, raw);
  return raw;
}

// Dialects that are already loaded, perhaps by the constructor of an earlier one in this loop, are
// simply returned again.
void OZRELContext::loadAllAvailableDialects() {
  for (StringRef name : impl->registry.getDialectNames())
    getOrLoadDialect(name);
}

bool OZRELContext::isDialectLoading(StringRef ns) {
  std::lock_guard<std::recursive_mutex> lock(impl->dialectMutex);
  for (const std::string &loading : impl->loadingDialects)
    if (StringRef(loading) == ns)
      return true;
  return false;
}

//===- Settings ------------------------------------------------------------===//

bool OZRELContext::allowsUnregisteredDialects() {
  return impl->allowUnregistered;
}

void OZRELContext::allowUnregisteredDialects(bool allow) {
  impl->allowUnregistered = allow;
}

bool OZRELContext::isMultithreadingEnabled() const {
  return impl->threadingEnabled;
}

void OZRELContext::disableMultithreading(bool disable) {
  impl->threadingEnabled = !disable;
}

// With threading disabled the answer is 1, but the configured number is kept and applies again
// once threading is enabled.
unsigned OZRELContext::getNumThreads() const {
  if (!impl->threadingEnabled)
    return 1;
  // Zero, the initial value, means one thread per hardware thread. hardware_concurrency may itself
  // return 0 if it cannot tell, hence the lower bound of 1.
  unsigned count = impl->numThreads;
  if (count == 0)
    count = std::max(1u, std::thread::hardware_concurrency());
  return count;
}

void OZRELContext::setNumThreads(unsigned count) {
  impl->numThreads = count;
}

DiagnosticEngine &OZRELContext::getDiagEngine() {
  return impl->diagEngine;
}

StorageUniquer &OZRELContext::getTypeUniquer() {
  return impl->typeUniquer;
}

StorageUniquer &OZRELContext::getAttributeUniquer() {
  return impl->attributeUniquer;
}

detail::OperationNameTable &OZRELContext::getOperationNameTable() {
  return *impl->operationNames;
}

//===- Promised interfaces -------------------------------------------------===//

void OZRELContext::declarePromisedInterface(TypeID dialectID, TypeID entityID, TypeID interfaceID) {
  std::lock_guard<std::mutex> lock(impl->promisedMutex);
  // A promise is identified by entity and interface alone. If a second dialect declares the same
  // pair, the first entry stays, with its dialectID.
  for (const auto &promise : impl->promises)
    if (promise.entityID == entityID && promise.interfaceID == interfaceID)
      return;
  impl->promises.push_back({dialectID, entityID, interfaceID});
  // The count is updated while the lock is held; the release store pairs with the acquire load in
  // hasPromisedInterface.
  impl->numPromises.store(impl->promises.size(), std::memory_order_release);
}

bool OZRELContext::hasPromisedInterface(TypeID entityID, TypeID interfaceID) {
  // Interface lookups that miss ask this often; most contexts promise nothing.
  if (impl->numPromises.load(std::memory_order_acquire) == 0)
    return false;
  std::lock_guard<std::mutex> lock(impl->promisedMutex);
  for (const auto &promise : impl->promises)
    if (promise.entityID == entityID && promise.interfaceID == interfaceID)
      return true;
  return false;
}

// Removes the promise once it is fulfilled; does nothing if the pair is not pending.
void OZRELContext::resolvePromisedInterface(TypeID entityID, TypeID interfaceID) {
  std::lock_guard<std::mutex> lock(impl->promisedMutex);
  auto &promises = impl->promises;
  promises.erase(std::remove_if(promises.begin(), promises.end(),
                                [&](const detail::OZRELContextImpl::Promise &promise) {
                                  return promise.entityID == entityID &&
                                         promise.interfaceID == interfaceID;
                                }),
                 promises.end());
  // When the last promise goes, the count returns to 0 and hasPromisedInterface answers without
  // the lock again.
  impl->numPromises.store(promises.size(), std::memory_order_release);
}

// Copies the pending (entity, interface) pairs under the lock; the declaring dialect is left out.
std::vector<std::pair<TypeID, TypeID>> OZRELContext::getUnresolvedPromisedInterfaces() {
  std::lock_guard<std::mutex> lock(impl->promisedMutex);
  std::vector<std::pair<TypeID, TypeID>> result;
  for (const auto &promise : impl->promises)
    result.emplace_back(promise.entityID, promise.interfaceID);
  return result;
}

//===- Registered type and attribute classes -------------------------------===//

AbstractType *OZRELContext::lookupAbstractType(TypeID typeID) {
  // Lookups share the lock, and only registration excludes them. The returned pointer stays valid
  // after unlocking: a rehash moves the unique_ptr, not the description it owns.
  std::shared_lock<std::shared_mutex> lock(impl->abstractMutex);
  auto it = impl->abstractTypes.find(typeID);
  return it == impl->abstractTypes.end() ? nullptr : it->second.get();
}

AbstractAttribute *OZRELContext::lookupAbstractAttribute(TypeID typeID) {
  std::shared_lock<std::shared_mutex> lock(impl->abstractMutex);
  auto it = impl->abstractAttributes.find(typeID);
  return it == impl->abstractAttributes.end() ? nullptr : it->second.get();
}

void OZRELContext::registerAbstractType(TypeID typeID, AbstractType &&info) {
  std::unique_lock<std::shared_mutex> lock(impl->abstractMutex);
  // operator[] adds an empty slot for a new id, so a single search serves both the check for a
  // duplicate and the insertion.
  auto &slot = impl->abstractTypes[typeID];
  if (slot)
    brenvo::report_fatal_error("a type class is registered twice (by dialect '" +
                               info.getDialect().getNamespace().str() + "')");
  slot = std::make_unique<AbstractType>(std::move(info));
}

void OZRELContext::registerAbstractAttribute(TypeID typeID, AbstractAttribute &&info) {
  std::unique_lock<std::shared_mutex> lock(impl->abstractMutex);
  // As for types, a filled slot means that the class was registered before. The error text reads
  // info, which is moved from only afterwards.
  auto &slot = impl->abstractAttributes[typeID];
  if (slot)
    brenvo::report_fatal_error("an attribute class is registered twice (by dialect '" +
                               info.getDialect().getNamespace().str() + "')");
  slot = std::make_unique<AbstractAttribute>(std::move(info));
}

// For callers that need the class to be registered: a miss ends the program, so they get a
// reference and have no null to check. lookupOrNull reports a miss as null instead.
const AbstractType &AbstractType::lookup(TypeID typeID, OZRELContext *context) {
  if (const AbstractType *info = context->lookupAbstractType(typeID))
    return *info;
  brenvo::report_fatal_error(
      "a type is created whose class no loaded dialect registered (missing addTypes<> "
      "or dialect not loaded)");
}

const AbstractType *AbstractType::lookupOrNull(TypeID typeID, OZRELContext *context) {
  return context->lookupAbstractType(typeID);
}

const AbstractAttribute &AbstractAttribute::lookup(TypeID typeID, OZRELContext *context) {
  if (const AbstractAttribute *info = context->lookupAbstractAttribute(typeID))
    return *info;
  brenvo::report_fatal_error(
      "an attribute is created whose class no loaded dialect registered (missing "
      "addAttributes<> or dialect not loaded)");
}

const AbstractAttribute *AbstractAttribute::lookupOrNull(TypeID typeID, OZRELContext *context) {
  return context->lookupAbstractAttribute(typeID);
}

namespace detail {
StorageUniquer &getTypeUniquer(OZRELContext *ctx) {
  return ctx->getTypeUniquer();
}

StorageUniquer &getAttributeUniquer(OZRELContext *ctx) {
  return ctx->getAttributeUniquer();
}

// Unlike AbstractType::lookup this gives a mutable description, so that interfaces can be attached
// to a class after its registration. The class has to be registered first, or the call is fatal.
AbstractType &getMutableAbstractType(TypeID typeID, OZRELContext *ctx) {
  if (AbstractType *info = ctx->lookupAbstractType(typeID))
    return *info;
  brenvo::report_fatal_error("an interface is attached to an unregistered type class");
}

// The counterpart for attribute classes, with the same requirement that registration comes first.
AbstractAttribute &getMutableAbstractAttribute(TypeID typeID, OZRELContext *ctx) {
  if (AbstractAttribute *info = ctx->lookupAbstractAttribute(typeID))
    return *info;
  brenvo::report_fatal_error("an interface is attached to an unregistered attribute class");
}
} // namespace detail

DiagnosticEngine &getDiagEngineOf(OZRELContext *ctx) {
  return ctx->getDiagEngine();
}

} // namespace ozrel
