/*
 * Backs operation names with shared hook tables and collects the parts an operation is built from.
 * An OperationName is a handle to one table: building it from text goes through the context's
 * OperationNameTable, which returns the table known for that text or creates an unregistered one.
 * Registration adds a class's table and redirects later lookups to it. NamedAttrList keeps
 * attributes in insertion order, sorting and building a dictionary on demand. OperationState
 * gathers operands, types, attributes, successors and regions, plus properties that setProperties
 * later hands to the finished operation.
 */
#include "ozrel/IR/OperationSupport.h"

#include "brenvo/ErrorHandling.h"
#include "ozrel/IR/Dialect.h"
#include "ozrel/IR/OZRELContext.h"
#include "ozrel/IR/Operation.h"
#include "ozrel/IR/Region.h"

#include <algorithm>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <unordered_map>

namespace ozrel {

namespace {

/// The hooks of a name no class registered. Such operations keep their
/// properties as one attribute, so the generic form's `<{...}>` survives a
/// round trip.
class UnregisteredOpModel final : public OperationName::Impl {
public:
  // The dialect is null here, so OperationName::getDialect falls back to the prefix of the name.
  // Every unregistered name shares this one TypeID, and only the name tells them apart.
  UnregisteredOpModel(StringAttr name, OZRELContext *)
      : Impl(name, nullptr, TypeID::get<UnregisteredOpModel>(), detail::InterfaceMap(),
             /*registered=*/false) {}

  // Failure means "not folded", so the operation stays as it is.
  brenvo::LogicalResult foldHook(Operation *, brenvo::ArrayRef<Attribute>,
                                 brenvo::SmallVectorImpl<OpFoldResult> &) final {
    return brenvo::failure();
  }
  void getCanonicalizationPatterns(RewritePatternSet &, OZRELContext *) final {}
  bool hasTrait(TypeID) final { return false; }
  bool hasCustomAssembly() final { return false; }
  brenvo::ParseResult parseAssembly(OpAsmParser &, OperationState &) final {
    return brenvo::failure();
  }
  void printAssembly(Operation *, OpAsmPrinter &, brenvo::StringRef) final {}
  void populateDefaultAttrs(const OperationName &, NamedAttrList &) final {}
  brenvo::LogicalResult verifyInvariants(Operation *) final { return brenvo::success(); }
  brenvo::LogicalResult verifyRegionInvariants(Operation *) final { return brenvo::success(); }

  // Nullopt says that no attribute name is inherent, which is why the other inherent-attribute
  // hooks can do nothing.
  std::optional<Attribute> getInherentAttr(Operation *, brenvo::StringRef) final {
    return std::nullopt;
  }
  void setInherentAttr(Operation *, StringAttr, Attribute) final {}
  void populateInherentAttrs(Operation *, NamedAttrList &) final {}
  brenvo::LogicalResult verifyInherentAttrs(OperationName, NamedAttrList &,
                                            brenvo::function_ref<InFlightDiagnostic()>) final {
    return brenvo::success();
  }
  // The storage holds exactly one Attribute. The property hooks below cast to that type, so this
  // size and those casts must change together.
  int getOpPropertyByteSize() final { return int(sizeof(Attribute)); }
  // The storage is raw memory on entry, so the Attribute is constructed in place rather than
  // assigned. Without an init value it becomes a null attribute, which leaves
  // populateDefaultProperties nothing to fill in.
  void initProperties(OperationName, OpaqueProperties storage, OpaqueProperties init) final {
    if (init)
      new (storage.get()) Attribute(*init.as<const Attribute *>());
    else
      new (storage.get()) Attribute();
  }
  // Ends the Attribute's lifetime but does not free the memory it sits in.
  void deleteProperties(OpaqueProperties storage) final { storage.as<Attribute *>()->~Attribute(); }
  void populateDefaultProperties(OperationName, OpaqueProperties) final {}
  // Any attribute is accepted as it is, so this never fails and never calls the error callback.
  // The storage must already have been through initProperties, because this is an assignment.
  brenvo::LogicalResult setPropertiesFromAttr(OperationName, OpaqueProperties storage,
                                              Attribute attr,
                                              brenvo::function_ref<InFlightDiagnostic()>) final {
    *storage.as<Attribute *>() = attr;
    return brenvo::success();
  }
  Attribute getPropertiesAsAttr(Operation *op) final {
    return *op->getPropertiesStorage().as<Attribute *>();
  }
  void copyProperties(OpaqueProperties dst, OpaqueProperties src) final {
    *dst.as<Attribute *>() = *src.as<const Attribute *>();
  }
  bool compareProperties(OpaqueProperties lhs, OpaqueProperties rhs) final {
    return *lhs.as<Attribute *>() == *rhs.as<Attribute *>();
  }
  // Hashes the same Attribute that compareProperties compares, so equal properties hash alike.
  brenvo::hash_code hashProperties(OpaqueProperties props) final {
    return hash_value(*props.as<Attribute *>());
  }
};

} // namespace

//===--- OperationName ---===//

OperationName::Impl::Impl(StringAttr name, Dialect *dialect, TypeID typeID,
                          detail::InterfaceMap interfaceMap, bool registered)
    : name(name), dialect(dialect), typeID(typeID), interfaceMap(std::move(interfaceMap)),
      registered(registered) {}

OperationName::Impl::~Impl() = default;

// Never leaves impl null: a name not seen before gets a fresh unregistered table. Building a name
// may therefore take the table's write lock.
OperationName::OperationName(brenvo::StringRef name, OZRELContext *context)
    : impl(context->getOperationNameTable().getOrCreate(name, context)) {}

brenvo::StringRef OperationName::getStringRef() const {
  return impl->getName().getValue();
}

// Cuts at the first dot, so "a.b.c" gives "a". A name without a dot gives an empty string, and so
// does one that starts with a dot.
brenvo::StringRef OperationName::getDialectNamespace() const {
  brenvo::StringRef name = getStringRef();
  size_t dot = name.find('.');
  if (dot == brenvo::StringRef::npos)
    return brenvo::StringRef();
  return name.take_front(dot);
}

// A registered table can carry its dialect directly. Otherwise the prefix is looked up among the
// loaded dialects at each call, so the answer can change once a dialect is loaded.
Dialect *OperationName::getDialect() const {
  if (Dialect *dialect = impl->getDialect())
    return dialect;
  brenvo::StringRef ns = getDialectNamespace();
  if (ns.empty())
    return nullptr;
  return getContext()->getLoadedDialect(ns);
}

OZRELContext *OperationName::getContext() const {
  return impl->getName().getContext();
}

// Judges by the table this handle holds, not by the current state of the name. A handle made
// before the class was registered still yields nullopt afterwards.
std::optional<RegisteredOperationName> OperationName::getRegisteredInfo() const {
  if (!impl->isRegistered())
    return std::nullopt;
  return RegisteredOperationName(impl);
}

void OperationName::print(brenvo::raw_ostream &os) const {
  os << getStringRef();
}

void OperationName::dump() const {
  print(brenvo::errs());
  brenvo::errs() << "\n";
}

//===--- RegisteredOperationName ---===//

std::optional<RegisteredOperationName> RegisteredOperationName::lookup(brenvo::StringRef name,
                                                                       OZRELContext *ctx) {
  if (OperationName::Impl *impl = ctx->getOperationNameTable().lookupRegistered(name))
    return RegisteredOperationName(impl);
  return std::nullopt;
}

std::optional<RegisteredOperationName> RegisteredOperationName::lookup(TypeID typeID,
                                                                       OZRELContext *ctx) {
  if (OperationName::Impl *impl = ctx->getOperationNameTable().lookupRegistered(typeID))
    return RegisteredOperationName(impl);
  return std::nullopt;
}

// Takes ownership of the table and publishes it under its name and its TypeID. The attribute names
// keep the order of attrNames, so an index into one fits the other.
void RegisteredOperationName::insert(std::unique_ptr<OperationName::Impl> impl,
                                     brenvo::ArrayRef<brenvo::StringRef> attrNames) {
  // The attribute names are filled in before the table is published, since other threads can find
  // and read it from then on.
  OZRELContext *ctx = impl->getName().getContext();
  impl->attributeNames.reserve(attrNames.size());
  for (brenvo::StringRef attrName : attrNames)
    impl->attributeNames.push_back(StringAttr::get(ctx, attrName));
  // Copied now because impl is moved from by the time the error message needs the name.
  std::string name = impl->getName().getValue().str();
  if (!ctx->getOperationNameTable().insertRegistered(std::move(impl)))
    brenvo::report_fatal_error("operation '" + name + "' is already registered");
}

void RegisteredOperationName::resolvePromise(TypeID interfaceID) const {
  getDialect().resolvePromisedInterface(getTypeID(), interfaceID);
}

std::vector<RegisteredOperationName> OZRELContext::getRegisteredOperations() {
  return getOperationNameTable().getRegisteredOperations();
}

//===--- OperationNameTable ---===//

namespace detail {

// State behind the name table. The mutex guards all three containers, and owned keeps every table
// alive until the whole storage is destroyed, so the raw pointers in the maps and in OperationName
// handles stay valid even after a name is redirected.
struct OperationNameTable::Storage {
  mutable std::shared_mutex mutex;
  // The current table of each name: registered when a class registered it.
  std::unordered_map<std::string_view, OperationName::Impl *> byName;
  // Holds registered tables only; unregistered ones would collide on their common TypeID.
  std::unordered_map<TypeID, OperationName::Impl *> byType;
  std::vector<std::unique_ptr<OperationName::Impl>> owned;
};

OperationNameTable::OperationNameTable() : storage(std::make_unique<Storage>()) {}

OperationNameTable::~OperationNameTable() = default;

// Looks up under the shared lock first, so names already known do not block one another, and takes
// the exclusive lock only to add one.
OperationName::Impl *OperationNameTable::getOrCreate(brenvo::StringRef name, OZRELContext *ctx) {
  std::string_view key(name.data(), name.size());
  {
    std::shared_lock<std::shared_mutex> lock(storage->mutex);
    auto it = storage->byName.find(key);
    if (it != storage->byName.end())
      return it->second;
  }
  // Intern the name before taking the write lock: the attribute uniquer has
  // its own lock and never calls back here.
  StringAttr nameAttr = StringAttr::get(ctx, name);
  // Another thread may have added the name between the two locks, so the search is repeated.
  // Without it, two threads could each create a table for the same name.
  std::unique_lock<std::shared_mutex> lock(storage->mutex);
  // The map stores a view, not a copy. It must point at the interned text, because the caller's
  // buffer may be gone after this call.
  brenvo::StringRef interned = nameAttr.getValue();
  std::string_view internedKey(interned.data(), interned.size());
  auto it = storage->byName.find(internedKey);
  if (it != storage->byName.end())
    return it->second;
  auto impl = std::make_unique<UnregisteredOpModel>(nameAttr, ctx);
  OperationName::Impl *result = impl.get();
  // Ownership moves to the storage first; result keeps the raw pointer for the map and the caller.
  storage->owned.push_back(std::move(impl));
  storage->byName.emplace(internedKey, result);
  return result;
}

// Returns false, and destroys the given table, if the name already has a registered one. An
// unregistered entry does not count as a duplicate and is replaced in byName.
bool OperationNameTable::insertRegistered(std::unique_ptr<OperationName::Impl> impl) {
  std::unique_lock<std::shared_mutex> lock(storage->mutex);
  brenvo::StringRef name = impl->getName().getValue();
  std::string_view key(name.data(), name.size());
  auto it = storage->byName.find(key);
  if (it != storage->byName.end() && it->second->isRegistered())
    return false;
  OperationName::Impl *result = impl.get();
  storage->owned.push_back(std::move(impl));
  // Names interned before registration keep their unregistered table (ops
  // already made with it stay unregistered); new lookups see the class.
  storage->byName[key] = result;
  storage->byType[result->getTypeID()] = result;
  return true;
}

// The name map mixes both kinds of table, so a hit counts only if it is registered.
OperationName::Impl *OperationNameTable::lookupRegistered(brenvo::StringRef name) const {
  std::shared_lock<std::shared_mutex> lock(storage->mutex);
  auto it = storage->byName.find(std::string_view(name.data(), name.size()));
  if (it == storage->byName.end() || !it->second->isRegistered())
    return nullptr;
  return it->second;
}

OperationName::Impl *OperationNameTable::lookupRegistered(TypeID typeID) const {
  std::shared_lock<std::shared_mutex> lock(storage->mutex);
  auto it = storage->byType.find(typeID);
  return it == storage->byType.end() ? nullptr : it->second;
}

// Collects from byType, which has no unregistered entries. The hash map's iteration order is
// arbitrary, so the result is sorted; this works on a local copy and needs no lock.
std::vector<RegisteredOperationName> OperationNameTable::getRegisteredOperations() const {
  std::vector<RegisteredOperationName> result;
  {
    std::shared_lock<std::shared_mutex> lock(storage->mutex);
    for (auto &entry : storage->byType)
      result.push_back(RegisteredOperationName(entry.second));
  }
  std::sort(result.begin(), result.end());
  return result;
}

} // namespace detail

//===--- NamedAttrList ---===//

namespace {
// Orders by the text of the name; values play no part, so two entries with the same name are
// equivalent.
bool nameLess(const NamedAttribute &lhs, const NamedAttribute &rhs) {
  return lhs.getName().getValue() < rhs.getName().getValue();
}
} // namespace

NamedAttrList::NamedAttrList(brenvo::ArrayRef<NamedAttribute> attributes) {
  assign(attributes);
}

// A null dictionary gives an empty list. Otherwise the entries are taken as already in name order
// and the dictionary itself is cached, so getDictionary can return it without rebuilding until the
// list changes.
NamedAttrList::NamedAttrList(DictionaryAttr attributes) {
  if (!attributes)
    return;
  for (const NamedAttribute &attr : attributes.getValue())
    attrs.push_back(attr);
  sorted = true;
  cachedDictionary = attributes;
}

// Order counts: [a, b] and [b, a] compare unequal, and neither list is sorted first.
bool NamedAttrList::operator==(const NamedAttrList &other) const {
  if (attrs.size() != other.attrs.size())
    return false;
  for (size_t i = 0, e = attrs.size(); i != e; ++i)
    if (attrs[i].getName() != other.attrs[i].getName() ||
        attrs[i].getValue() != other.attrs[i].getValue())
      return false;
  return true;
}

// The context for interning the name comes from the attribute, so attr must not be null.
void NamedAttrList::append(brenvo::StringRef name, Attribute attr) {
  append(StringAttr::get(attr.getContext(), name), attr);
}

void NamedAttrList::append(StringAttr name, Attribute attr) {
  push_back(NamedAttribute(name, attr));
}

// Does not look for an existing entry, so duplicates can build up; set replaces instead. The
// sorted flag survives while names arrive in order: after "a", "c" it still holds, and adding "b"
// clears it. Only the last entry needs comparing, as the rest are already ordered.
void NamedAttrList::push_back(NamedAttribute attr) {
  if (sorted && !attrs.empty() && nameLess(attr, attrs.back()))
    sorted = false;
  cachedDictionary = DictionaryAttr();
  attrs.push_back(attr);
}

// The input must not point into this list, since the old entries are cleared before it is read.
void NamedAttrList::assign(brenvo::ArrayRef<NamedAttribute> attributes) {
  clear();
  for (const NamedAttribute &attr : attributes)
    push_back(attr);
}

void NamedAttrList::clear() {
  attrs.clear();
  sorted = true;
  cachedDictionary = DictionaryAttr();
}

// Const, yet it reorders the entries, so positions and iterators taken earlier no longer match.
// The sort is stable, which keeps entries with equal names in insertion order.
void NamedAttrList::sortInPlace() const {
  if (sorted)
    return;
  std::stable_sort(attrs.begin(), attrs.end(), nameLess);
  sorted = true;
}

// Sorting brings equal names next to each other, so comparing neighbours is enough. For [b, a, b]
// the order becomes a, b, b and the b that was added last is returned.
std::optional<NamedAttribute> NamedAttrList::findDuplicate() const {
  sortInPlace();
  for (size_t i = 1, e = attrs.size(); i < e; ++i)
    if (attrs[i - 1].getName() == attrs[i].getName())
      return attrs[i];
  return std::nullopt;
}

// The result is cached until the next change to the list, and on a cache hit ctx is ignored.
// Entries are sorted before the dictionary is built from them.
DictionaryAttr NamedAttrList::getDictionary(OZRELContext *ctx) const {
  if (cachedDictionary)
    return cachedDictionary;
  sortInPlace();
  // Without a context, one is borrowed from the first entry's name. An empty list has none to
  // offer, so the result is a null dictionary, and nothing is cached.
  if (!ctx) {
    if (attrs.empty())
      return DictionaryAttr();
    ctx = attrs.front().getName().getContext();
  }
  cachedDictionary = DictionaryAttr::get(ctx, brenvo::ArrayRef<NamedAttribute>(attrs));
  return cachedDictionary;
}

// A linear search that returns the first match, or a null attribute if there is none.
Attribute NamedAttrList::get(StringAttr name) const {
  for (const NamedAttribute &attr : attrs)
    if (attr.getName() == name)
      return attr.getValue();
  return Attribute();
}

// Compares text, so a name can be looked up without interning it first.
Attribute NamedAttrList::get(brenvo::StringRef name) const {
  for (const NamedAttribute &attr : attrs)
    if (attr.getName().getValue() == name)
      return attr.getValue();
  return Attribute();
}

std::optional<NamedAttribute> NamedAttrList::getNamed(brenvo::StringRef name) const {
  for (const NamedAttribute &attr : attrs)
    if (attr.getName().getValue() == name)
      return attr;
  return std::nullopt;
}

std::optional<NamedAttribute> NamedAttrList::getNamed(StringAttr name) const {
  for (const NamedAttribute &attr : attrs)
    if (attr.getName() == name)
      return attr;
  return std::nullopt;
}

// Returns the old value, or null if the name was new and got appended. With duplicates only the
// first match changes.
Attribute NamedAttrList::set(StringAttr name, Attribute value) {
  for (NamedAttribute &attr : attrs) {
    if (attr.getName() == name) {
      Attribute previous = attr.getValue();
      // Writing the same value again keeps the cached dictionary. A real change drops it, but the
      // sorted flag still holds because the entry keeps its name and place.
      if (previous != value) {
        attr = NamedAttribute(name, value);
        cachedDictionary = DictionaryAttr();
      }
      return previous;
    }
  }
  push_back(NamedAttribute(name, value));
  return Attribute();
}

// Reuses the name attribute of an existing entry, and interns the text only when the name is new.
// In that case the context comes from value, which must not be null.
Attribute NamedAttrList::set(brenvo::StringRef name, Attribute value) {
  for (NamedAttribute &attr : attrs)
    if (attr.getName().getValue() == name)
      return set(attr.getName(), value);
  return set(StringAttr::get(value.getContext(), name), value);
}

// Removes the first match only and returns its value, or null if nothing matched. The remaining
// entries keep their order, so the sorted flag needs no update.
Attribute NamedAttrList::erase(StringAttr name) {
  for (auto it = attrs.begin(), e = attrs.end(); it != e; ++it) {
    if (it->getName() == name) {
      Attribute previous = it->getValue();
      attrs.erase(it);
      cachedDictionary = DictionaryAttr();
      return previous;
    }
  }
  return Attribute();
}

Attribute NamedAttrList::erase(brenvo::StringRef name) {
  for (auto it = attrs.begin(), e = attrs.end(); it != e; ++it) {
    if (it->getName().getValue() == name) {
      Attribute previous = it->getValue();
      attrs.erase(it);
      cachedDictionary = DictionaryAttr();
      return previous;
    }
  }
  return Attribute();
}

//===--- OperationState ---===//

OperationState::OperationState(Location location, brenvo::StringRef name)
    : location(location), name(name, location.getContext()) {}

OperationState::OperationState(Location location, OperationName name)
    : location(location), name(name) {}

// The regions are moved out of the caller's array, whose pointers are null afterwards.
OperationState::OperationState(Location location, OperationName name, ValueRange operands,
                               TypeRange types, brenvo::ArrayRef<NamedAttribute> attributes,
                               brenvo::MutableArrayRef<std::unique_ptr<Region>> regions)
    : location(location), name(name) {
  addOperands(operands);
  addTypes(types);
  addAttributes(attributes);
  addRegions(regions);
}

OperationState::OperationState(OperationState &&other) noexcept
    : location(other.location), name(other.name), operands(std::move(other.operands)),
      types(std::move(other.types)), attributes(std::move(other.attributes)),
      successors(std::move(other.successors)), regions(std::move(other.regions)),
      propertiesAttr(other.propertiesAttr), properties(other.properties),
      propertiesId(other.propertiesId), propertiesDeleter(other.propertiesDeleter),
      propertiesCopier(other.propertiesCopier) {
  // The raw properties pointer now belongs to this object. If other kept it, both destructors
  // would delete the same storage.
  other.properties = nullptr;
  other.propertiesDeleter = nullptr;
  other.propertiesCopier = nullptr;
}

OperationState &OperationState::operator=(OperationState &&other) noexcept {
  // Without this check, a self-move would release the properties and then carry on with null
  // pointers.
  if (this == &other)
    return *this;
  // Must come before the fields are overwritten, as it needs the current pointer and its deleter.
  releaseProperties();
  location = other.location;
  name = other.name;
  operands = std::move(other.operands);
  types = std::move(other.types);
  attributes = std::move(other.attributes);
  successors = std::move(other.successors);
  regions = std::move(other.regions);
  propertiesAttr = other.propertiesAttr;
  properties = other.properties;
  propertiesId = other.propertiesId;
  propertiesDeleter = other.propertiesDeleter;
  propertiesCopier = other.propertiesCopier;
  other.properties = nullptr;
  other.propertiesDeleter = nullptr;
  other.propertiesCopier = nullptr;
  return *this;
}

OperationState::~OperationState() {
  releaseProperties();
}

// Deletes the properties if there are any and clears the pointers, so a second call does nothing.
void OperationState::releaseProperties() {
  if (properties && propertiesDeleter)
    propertiesDeleter(properties);
  properties = nullptr;
  propertiesDeleter = nullptr;
  propertiesCopier = nullptr;
}

OZRELContext *OperationState::getContext() const {
  return location.getContext();
}

// Ready-made properties take precedence over propertiesAttr, which is then ignored. With neither
// set, the operation keeps what it has and the call succeeds. Only the attribute path can fail or
// use emitError.
brenvo::LogicalResult
OperationState::setProperties(Operation *op,
                              brenvo::function_ref<InFlightDiagnostic()> emitError) const {
  if (properties) {
    // An operation without property storage has nowhere to copy to, so the step is skipped.
    if (op->getPropertiesStorageSize())
      op->copyProperties(properties);
    return brenvo::success();
  }
  if (propertiesAttr)
    return op->setPropertiesFromAttribute(propertiesAttr, emitError);
  return brenvo::success();
}

void OperationState::addOperands(ValueRange newOperands) {
  operands.reserve(operands.size() + newOperands.size());
  for (Value value : newOperands)
    operands.push_back(value);
}

void OperationState::addTypes(TypeRange newTypes) {
  types.reserve(types.size() + newTypes.size());
  for (Type type : newTypes)
    types.push_back(type);
}

// Appends without checking for the name, so adding it twice leaves two entries.
void OperationState::addAttribute(brenvo::StringRef attrName, Attribute attr) {
  attributes.append(StringAttr::get(getContext(), attrName), attr);
}

// The returned pointer stays owned by this state. It survives further additions, since the vector
// holds pointers and not the regions themselves.
Region *OperationState::addRegion() {
  regions.push_back(std::make_unique<Region>());
  return regions.back().get();
}

void OperationState::addRegion(std::unique_ptr<Region> &&region) {
  regions.push_back(std::move(region));
}

void OperationState::addRegions(brenvo::MutableArrayRef<std::unique_ptr<Region>> newRegions) {
  for (std::unique_ptr<Region> &region : newRegions)
    regions.push_back(std::move(region));
}

} // namespace ozrel
