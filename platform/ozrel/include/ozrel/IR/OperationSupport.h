#ifndef OZREL_IR_OPERATIONSUPPORT_H
#define OZREL_IR_OPERATIONSUPPORT_H

// What an operation is made from: its interned name with the hook table of a
// registered class, the properties record behind a type-erased pointer, the
// list of named attributes, and the state a builder fills before creation.

#include "brenvo/ArrayRef.h"
#include "brenvo/Hashing.h"
#include "brenvo/LogicalResult.h"
#include "brenvo/STLFunctionalExtras.h"
#include "brenvo/SmallVector.h"
#include "brenvo/StringRef.h"
#include "brenvo/raw_ostream.h"
#include "ozrel/IR/Attributes.h"
#include "ozrel/IR/BuiltinAttributes.h"
#include "ozrel/IR/Diagnostics.h"
#include "ozrel/IR/InterfaceSupport.h"
#include "ozrel/IR/Location.h"
#include "ozrel/IR/TypeID.h"
#include "ozrel/IR/TypeRange.h"
#include "ozrel/IR/ValueRange.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <vector>

namespace ozrel {

class Block;
class Dialect;
class NamedAttrList;
class OpAsmParser;
class OpAsmPrinter;
class OpFoldResult;
class Operation;
class OperationName;
class OperationState;
class OZRELContext;
class Region;
class RegisteredOperationName;
class RewritePatternSet;

/// A type-erased pointer to a properties record; the operation's registered
/// name knows the record's type.
class OpaqueProperties {
public:
  OpaqueProperties(std::nullptr_t = nullptr) : ptr(nullptr) {}
  /// Wraps a pointer to a record.
  OpaqueProperties(void *ptr) : ptr(ptr) {}
  /// The record as a T; the caller knows its type.
  template <typename T>
  T as() const {
    static_assert(std::is_pointer_v<T>, "as<T*>() takes a pointer type");
    return static_cast<T>(ptr);
  }
  /// The raw pointer.
  void *get() const { return ptr; }
  /// True when a record is present.
  explicit operator bool() const { return ptr != nullptr; }

private:
  void *ptr;
};

/// The properties reference handed to hooks that work without an operation.
using PropertyRef = OpaqueProperties;

/// The properties record of operations without inherent attributes.
struct EmptyProperties {
  bool operator==(const EmptyProperties &) const { return true; }
  bool operator!=(const EmptyProperties &) const { return false; }
};

namespace detail {

class OperationNameTable;

} // namespace detail

/// The interned name of an operation kind, registered or not. Registered names
/// carry the hook table of their operation class.
class OperationName {
public:
  /// The hook table behind a name. Unregistered names get default hooks; a
  /// registered operation class gets a model built from its static members.
  class Impl {
  public:
    /// A table for `name`; `typeID` is the class's id (or the unregistered id).
    Impl(StringAttr name, Dialect *dialect, TypeID typeID, detail::InterfaceMap interfaceMap,
         bool registered);
    virtual ~Impl();
    Impl(const Impl &) = delete;
    Impl &operator=(const Impl &) = delete;

    /// Folds `op` given one constant (or null) per operand.
    virtual brenvo::LogicalResult foldHook(Operation *op, brenvo::ArrayRef<Attribute> operands,
                                           brenvo::SmallVectorImpl<OpFoldResult> &results) = 0;
    /// Adds the class's canonicalization patterns.
    virtual void getCanonicalizationPatterns(RewritePatternSet &patterns, OZRELContext *ctx) = 0;
    /// True when the class has the trait with this id.
    virtual bool hasTrait(TypeID traitID) = 0;
    /// True when the class has its own parse and print.
    virtual bool hasCustomAssembly() = 0;
    /// Parses the custom form into `state`.
    virtual brenvo::ParseResult parseAssembly(OpAsmParser &parser, OperationState &state) = 0;
    /// Prints the custom form of `op` (the printer has written results and name).
    virtual void printAssembly(Operation *op, OpAsmPrinter &printer,
                               brenvo::StringRef defaultDialect) = 0;
    /// False when the custom form cannot write `op` faithfully; the printer
    /// then writes the generic form.
    virtual bool canPrintCustomForm(Operation *op) {
      (void)op;
      return true;
    }
    /// Adds default values of discardable attributes.
    virtual void populateDefaultAttrs(const OperationName &name, NamedAttrList &attrs) = 0;
    /// Traits in order, then the class's own verify.
    virtual brenvo::LogicalResult verifyInvariants(Operation *op) = 0;
    /// Region-level trait checks and the class's verifyRegions, after nested ops.
    virtual brenvo::LogicalResult verifyRegionInvariants(Operation *op) = 0;

    /// The inherent attribute `name`: absent (nullopt), or present and maybe null.
    virtual std::optional<Attribute> getInherentAttr(Operation *op, brenvo::StringRef name) = 0;
    /// Stores an inherent attribute; names that are not inherent are ignored.
    virtual void setInherentAttr(Operation *op, StringAttr name, Attribute value) = 0;
    /// Appends the set inherent attributes of `op`.
    virtual void populateInherentAttrs(Operation *op, NamedAttrList &attrs) = 0;
    /// Checks the inherent attributes found in `attrs` before an operation exists.
    virtual brenvo::LogicalResult
    verifyInherentAttrs(OperationName name, NamedAttrList &attrs,
                        brenvo::function_ref<InFlightDiagnostic()> emitError) = 0;
    /// Size of the properties record in bytes (0 when there is none).
    virtual int getOpPropertyByteSize() = 0;
    /// Constructs a record in `storage`, copying `init` when given.
    virtual void initProperties(OperationName name, OpaqueProperties storage,
                                OpaqueProperties init) = 0;
    /// Destroys the record in `storage`.
    virtual void deleteProperties(OpaqueProperties storage) = 0;
    /// Stores default values into a fresh record.
    virtual void populateDefaultProperties(OperationName name, OpaqueProperties storage) = 0;
    /// Fills the record from a dictionary; reports through `emitError` when given.
    virtual brenvo::LogicalResult
    setPropertiesFromAttr(OperationName name, OpaqueProperties storage, Attribute attr,
                          brenvo::function_ref<InFlightDiagnostic()> emitError) = 0;
    /// The record of `op` as a dictionary, or null when nothing is set.
    virtual Attribute getPropertiesAsAttr(Operation *op) = 0;
    /// Copies one record onto another.
    virtual void copyProperties(OpaqueProperties dst, OpaqueProperties src) = 0;
    /// True when two records hold the same handles.
    virtual bool compareProperties(OpaqueProperties lhs, OpaqueProperties rhs) = 0;
    /// Hash of a record; equal records hash equal.
    virtual brenvo::hash_code hashProperties(OpaqueProperties props) = 0;

    /// The interned full name.
    StringAttr getName() const { return name; }
    /// The dialect that registered the class (null when unregistered).
    Dialect *getDialect() const { return dialect; }
    /// The class's id.
    TypeID getTypeID() const { return typeID; }
    /// True for a registered operation class.
    bool isRegistered() const { return registered; }
    /// The interface models of the class.
    detail::InterfaceMap &getInterfaceMap() { return interfaceMap; }
    /// The sorted, interned inherent attribute names.
    brenvo::ArrayRef<StringAttr> getAttributeNames() const { return attributeNames; }

  private:
    friend class RegisteredOperationName;
    StringAttr name;
    Dialect *dialect;
    TypeID typeID;
    detail::InterfaceMap interfaceMap;
    std::vector<StringAttr> attributeNames;
    bool registered;
  };

  /// Interns `name` in `context` (unregistered unless a class registered it).
  OperationName(brenvo::StringRef name, OZRELContext *context);
  /// Wraps a hook table.
  explicit OperationName(Impl *impl) : impl(impl) {}

  /// The full name, "dialect.op".
  brenvo::StringRef getStringRef() const;
  /// The full name as an interned attribute.
  StringAttr getIdentifier() const { return impl->getName(); }
  /// The text before the first '.', or empty.
  brenvo::StringRef getDialectNamespace() const;
  /// The registering dialect, or the loaded dialect of the namespace, or null.
  Dialect *getDialect() const;
  /// The context of the name.
  OZRELContext *getContext() const;
  /// True when an operation class registered this name.
  bool isRegistered() const { return impl->isRegistered(); }
  /// The registered view of the name, if registered.
  std::optional<RegisteredOperationName> getRegisteredInfo() const;
  /// The class's id; unregistered names share one id.
  TypeID getTypeID() const { return impl->getTypeID(); }

  /// True when the class has trait T.
  template <template <typename> class Trait>
  bool hasTrait() const {
    return hasTrait(TypeID::get<Trait>());
  }
  /// True when the class has the trait with this id.
  bool hasTrait(TypeID traitID) const { return impl->hasTrait(traitID); }
  /// True unless the name is registered and lacks trait T (unknown ops might have it).
  template <template <typename> class Trait>
  bool mightHaveTrait() const {
    return !isRegistered() || hasTrait<Trait>();
  }
  /// True when the class has a model of interface T.
  template <typename T>
  bool hasInterface() const {
    return impl->getInterfaceMap().contains(T::getInterfaceID());
  }
  /// True when the class has a model of the interface with this id.
  bool hasInterface(TypeID interfaceID) const {
    return impl->getInterfaceMap().contains(interfaceID);
  }
  /// The model of interface T, or null.
  template <typename T>
  typename T::Concept *getInterface() const {
    return impl->getInterfaceMap().lookup<T>();
  }
  /// The sorted, interned inherent attribute names.
  brenvo::ArrayRef<StringAttr> getAttributeNames() const { return impl->getAttributeNames(); }

  /// Forwarders to the hook table.
  brenvo::LogicalResult foldHook(Operation *op, brenvo::ArrayRef<Attribute> operands,
                                 brenvo::SmallVectorImpl<OpFoldResult> &results) const {
    return impl->foldHook(op, operands, results);
  }
  /// Adds the class's canonicalization patterns.
  void getCanonicalizationPatterns(RewritePatternSet &patterns, OZRELContext *ctx) const {
    impl->getCanonicalizationPatterns(patterns, ctx);
  }
  /// True when the class has its own parse and print.
  bool hasCustomAssembly() const { return impl->hasCustomAssembly(); }
  /// Adds default values of discardable attributes.
  void populateDefaultAttrs(NamedAttrList &attrs) const {
    impl->populateDefaultAttrs(*this, attrs);
  }
  /// Checks inherent attributes in a list before an operation exists.
  brenvo::LogicalResult
  verifyInherentAttrs(NamedAttrList &attrs,
                      brenvo::function_ref<InFlightDiagnostic()> emitError) const {
    return impl->verifyInherentAttrs(*this, attrs, emitError);
  }
  /// Size of the properties record in bytes (0 when there is none).
  int getOpPropertyByteSize() const { return impl->getOpPropertyByteSize(); }
  /// Constructs a record in `storage`, copying `init` when given, then defaults.
  void initOpProperties(OpaqueProperties storage, OpaqueProperties init) const {
    impl->initProperties(*this, storage, init);
  }
  /// Destroys the record in `storage`.
  void destroyOpProperties(OpaqueProperties storage) const { impl->deleteProperties(storage); }
  /// Stores default values into a record.
  void populateDefaultProperties(OpaqueProperties storage) const {
    impl->populateDefaultProperties(*this, storage);
  }
  /// Fills a record from a dictionary attribute.
  brenvo::LogicalResult
  setOpPropertiesFromAttribute(OpaqueProperties storage, Attribute attr,
                               brenvo::function_ref<InFlightDiagnostic()> emitError) const {
    return impl->setPropertiesFromAttr(*this, storage, attr, emitError);
  }
  /// Copies one record onto another.
  void copyOpProperties(OpaqueProperties dst, OpaqueProperties src) const {
    impl->copyProperties(dst, src);
  }
  /// True when two records hold the same handles.
  bool compareOpProperties(OpaqueProperties lhs, OpaqueProperties rhs) const {
    return impl->compareProperties(lhs, rhs);
  }
  /// Hash of a record.
  brenvo::hash_code hashOpProperties(OpaqueProperties props) const {
    return impl->hashProperties(props);
  }

  /// Writes the full name.
  void print(brenvo::raw_ostream &os) const;
  /// Writes the full name to the error stream.
  void dump() const;

  /// The hook table.
  Impl *getImpl() const { return impl; }
  /// The handle as an opaque pointer.
  void *getAsOpaquePointer() const { return impl; }
  /// Rebuilds a handle from getAsOpaquePointer().
  static OperationName getFromOpaquePointer(const void *ptr) {
    return OperationName(static_cast<Impl *>(const_cast<void *>(ptr)));
  }

  bool operator==(const OperationName &other) const { return impl == other.impl; }
  bool operator!=(const OperationName &other) const { return impl != other.impl; }

protected:
  Impl *impl;
};

/// Writes the full name of an operation kind.
inline brenvo::raw_ostream &operator<<(brenvo::raw_ostream &os, OperationName name) {
  name.print(os);
  return os;
}
/// Hash of an operation name (its identity).
inline brenvo::hash_code hash_value(OperationName name) {
  return brenvo::hash_value(static_cast<const void *>(name.getAsOpaquePointer()));
}

/// The name of a registered operation class, with its hooks.
class RegisteredOperationName : public OperationName {
public:
  /// The hook table built from operation class T (defined in OpDefinition.h).
  template <typename T>
  class Model;

  /// The registered name `name`, if any class registered it in `ctx`.
  static std::optional<RegisteredOperationName> lookup(brenvo::StringRef name, OZRELContext *ctx);
  /// The registered name of the class with id `typeID`, if registered in `ctx`.
  static std::optional<RegisteredOperationName> lookup(TypeID typeID, OZRELContext *ctx);

  /// Registers operation class T with `dialect` (defined in OpDefinition.h).
  template <typename T>
  static void insert(Dialect &dialect);
  /// Registers a hook table; `attrNames` are the class's sorted inherent attribute
  /// names. Registering a name twice is a fatal error.
  static void insert(std::unique_ptr<OperationName::Impl> impl,
                     brenvo::ArrayRef<brenvo::StringRef> attrNames);

  /// The registering dialect.
  Dialect &getDialect() const { return *impl->getDialect(); }

  /// Attaches a model of an interface after registration (an external model).
  template <typename Interface, typename InterfaceModel>
  void attachInterface() {
    impl->getInterfaceMap().insertModel<Interface, InterfaceModel>();
    resolvePromise(Interface::getInterfaceID());
  }

  /// Parses the custom form into `state`.
  brenvo::ParseResult parseAssembly(OpAsmParser &parser, OperationState &state) const {
    return impl->parseAssembly(parser, state);
  }
  /// Prints the custom form of `op`.
  void printAssembly(Operation *op, OpAsmPrinter &printer, brenvo::StringRef defaultDialect) const {
    impl->printAssembly(op, printer, defaultDialect);
  }
  /// False when the custom form cannot write `op` faithfully.
  bool canPrintCustomForm(Operation *op) const { return impl->canPrintCustomForm(op); }
  /// Traits in order, then the class's own verify.
  brenvo::LogicalResult verifyInvariants(Operation *op) const { return impl->verifyInvariants(op); }
  /// Region-level checks, after the nested operations.
  brenvo::LogicalResult verifyRegionInvariants(Operation *op) const {
    return impl->verifyRegionInvariants(op);
  }

  /// Name order, for sorted listings.
  bool operator<(const RegisteredOperationName &other) const {
    return getStringRef() < other.getStringRef();
  }

private:
  friend class OperationName;
  friend class detail::OperationNameTable;
  explicit RegisteredOperationName(Impl *impl) : OperationName(impl) {}
  // Tells the dialect that a promised interface now has its model.
  void resolvePromise(TypeID interfaceID) const;
};

namespace detail {
/// The operation names of one context, registered and not; owned by the
/// context and safe to use from several threads.
class OperationNameTable {
public:
  OperationNameTable();
  ~OperationNameTable();
  OperationNameTable(const OperationNameTable &) = delete;
  OperationNameTable &operator=(const OperationNameTable &) = delete;

  /// The hook table of `name`, creating an unregistered one on first use.
  OperationName::Impl *getOrCreate(brenvo::StringRef name, OZRELContext *ctx);
  /// Adds a registered class; returns false when the name is already registered.
  bool insertRegistered(std::unique_ptr<OperationName::Impl> impl);
  /// The registered table of `name`, or null.
  OperationName::Impl *lookupRegistered(brenvo::StringRef name) const;
  /// The registered table of the class with id `typeID`, or null.
  OperationName::Impl *lookupRegistered(TypeID typeID) const;
  /// Every registered name, sorted by name.
  std::vector<RegisteredOperationName> getRegisteredOperations() const;

private:
  struct Storage;
  std::unique_ptr<Storage> storage;
};
} // namespace detail

/// A list of named attributes that sorts itself when a dictionary is asked of
/// it; the mutable form of an attribute dictionary.
class NamedAttrList {
public:
  /// Iterator over the entries.
  using iterator = NamedAttribute *;
  /// Iterator over the entries.
  using const_iterator = const NamedAttribute *;

  NamedAttrList() = default;
  /// A list with the given entries.
  NamedAttrList(brenvo::ArrayRef<NamedAttribute> attributes);
  /// A list with the entries of a dictionary (null gives an empty list).
  NamedAttrList(DictionaryAttr attributes);
  /// A list with the entries of an iterator range.
  template <typename IteratorT>
  NamedAttrList(IteratorT first, IteratorT last) {
    append(first, last);
  }

  /// Element-wise equality.
  bool operator==(const NamedAttrList &other) const;
  bool operator!=(const NamedAttrList &other) const { return !(*this == other); }

  /// Appends an entry (the name is interned in the value's context).
  void append(brenvo::StringRef name, Attribute attr);
  /// Appends an entry.
  void append(StringAttr name, Attribute attr);
  /// Appends an entry.
  void append(NamedAttribute attr) { push_back(attr); }
  /// Appends the entries of an iterator range.
  template <typename IteratorT>
  void append(IteratorT first, IteratorT last) {
    for (; first != last; ++first)
      push_back(*first);
  }
  /// Appends the entries of a range.
  template <typename RangeT>
  requires requires(const RangeT &r) {
    std::begin(r);
    std::end(r);
  }
  void append(const RangeT &range) { append(std::begin(range), std::end(range)); }
  /// Appends an entry.
  void push_back(NamedAttribute attr);
  /// Replaces the entries.
  void assign(brenvo::ArrayRef<NamedAttribute> attributes);
  /// Replaces the entries with those of an iterator range.
  template <typename IteratorT>
  void assign(IteratorT first, IteratorT last) {
    clear();
    append(first, last);
  }
  /// Removes every entry.
  void clear();
  /// Reserves room for `n` entries.
  void reserve(size_t n) { attrs.reserve(n); }
  /// True when the list holds nothing.
  bool empty() const { return attrs.empty(); }
  /// Number of entries.
  size_t size() const { return attrs.size(); }

  /// An entry with a name that occurs twice, if any (sorts the list).
  std::optional<NamedAttribute> findDuplicate() const;
  /// The entries as a dictionary (sorts the list; null context gives the first
  /// entry's context, an empty list an empty dictionary when `ctx` is given).
  DictionaryAttr getDictionary(OZRELContext *ctx) const;
  /// The entries in their current order.
  brenvo::ArrayRef<NamedAttribute> getAttrs() const { return attrs; }

  /// The value of entry `name`, or null.
  Attribute get(StringAttr name) const;
  /// The value of entry `name`, or null.
  Attribute get(brenvo::StringRef name) const;
  /// The entry `name`, if present.
  std::optional<NamedAttribute> getNamed(brenvo::StringRef name) const;
  /// The entry `name`, if present.
  std::optional<NamedAttribute> getNamed(StringAttr name) const;
  /// Sets entry `name`, adding it if absent; returns the previous value or null.
  Attribute set(StringAttr name, Attribute value);
  /// Sets entry `name` (interned in the value's context).
  Attribute set(brenvo::StringRef name, Attribute value);
  /// Removes entry `name`; returns its value or null.
  Attribute erase(StringAttr name);
  /// Removes entry `name`; returns its value or null.
  Attribute erase(brenvo::StringRef name);

  /// First entry.
  iterator begin() { return attrs.data(); }
  /// One past the last entry.
  iterator end() { return attrs.data() + attrs.size(); }
  /// First entry.
  const_iterator begin() const { return attrs.data(); }
  /// One past the last entry.
  const_iterator end() const { return attrs.data() + attrs.size(); }

  /// The entries in their current order.
  operator brenvo::ArrayRef<NamedAttribute>() const { return attrs; }

private:
  void sortInPlace() const;

  mutable brenvo::SmallVector<NamedAttribute, 4> attrs;
  // The dictionary built from the current entries, reused until they change.
  mutable DictionaryAttr cachedDictionary;
  mutable bool sorted = true;
};

/// Everything needed to create an operation; builders fill it and
/// Operation::create consumes it.
class OperationState {
public:
  /// Where the operation comes from.
  Location location;
  /// The operation kind.
  OperationName name;
  /// The operands, in order.
  brenvo::SmallVector<Value, 4> operands;
  /// The result types, in order.
  brenvo::SmallVector<Type, 4> types;
  /// The attributes; inherent ones move into properties at creation.
  NamedAttrList attributes;
  /// Successor blocks (not supported by operations; must stay empty).
  brenvo::SmallVector<Block *, 1> successors;
  /// The regions, moved into the operation at creation.
  brenvo::SmallVector<std::unique_ptr<Region>, 1> regions;
  /// A properties dictionary (the generic form's `<{...}>`), applied at creation
  /// when no record is attached.
  Attribute propertiesAttr;

  /// A state for operation `name` at `location`.
  OperationState(Location location, brenvo::StringRef name);
  /// A state for operation `name` at `location`.
  OperationState(Location location, OperationName name);
  /// A state with operands, result types, attributes and regions given up front.
  OperationState(Location location, OperationName name, ValueRange operands, TypeRange types,
                 brenvo::ArrayRef<NamedAttribute> attributes = {},
                 brenvo::MutableArrayRef<std::unique_ptr<Region>> regions = {});
  OperationState(OperationState &&other) noexcept;
  OperationState &operator=(OperationState &&other) noexcept;
  OperationState(const OperationState &) = delete;
  OperationState &operator=(const OperationState &) = delete;
  ~OperationState();

  /// The context of the state.
  OZRELContext *getContext() const;

  /// The attached record of type T, attaching a fresh one (all null) if none.
  template <typename T>
  T &getOrAddProperties() {
    if (!properties) {
      properties = OpaqueProperties(new T());
      propertiesDeleter = [](OpaqueProperties p) { delete p.as<T *>(); };
      propertiesCopier = [](OpaqueProperties dst, OpaqueProperties src) {
        *dst.as<T *>() = *src.as<const T *>();
      };
      propertiesId = TypeID::get<T>();
    }
    return *properties.as<T *>();
  }
  /// Makes the state use the caller's record, copied when the operation is
  /// created; the record must outlive the creation.
  template <typename T>
  void useProperties(T &props) {
    releaseProperties();
    properties = OpaqueProperties(static_cast<void *>(&props));
    propertiesId = TypeID::get<T>();
  }
  /// Makes the state use the caller's record (see above).
  template <typename T>
  void useProperties(const T &props) {
    useProperties(const_cast<T &>(props));
  }
  /// The attached record, or null.
  OpaqueProperties getRawProperties() const { return properties; }
  /// The id of the attached record's type (meaningful when one is attached).
  TypeID getPropertiesTypeID() const { return propertiesId; }
  /// Copies the attached record, or applies propertiesAttr, into `op`.
  brenvo::LogicalResult setProperties(Operation *op,
                                      brenvo::function_ref<InFlightDiagnostic()> emitError) const;

  /// Appends operands.
  void addOperands(ValueRange newOperands);
  /// Appends one operand.
  void addOperand(Value operand) { operands.push_back(operand); }
  /// Appends result types.
  void addTypes(TypeRange newTypes);
  /// Appends one result type.
  void addType(Type type) { types.push_back(type); }
  /// Appends an attribute.
  void addAttribute(brenvo::StringRef attrName, Attribute attr);
  /// Appends an attribute.
  void addAttribute(StringAttr attrName, Attribute attr) { attributes.append(attrName, attr); }
  /// Appends attributes.
  void addAttributes(brenvo::ArrayRef<NamedAttribute> newAttributes) {
    attributes.append(newAttributes);
  }
  /// Adds an empty region and returns it.
  Region *addRegion();
  /// Adds a region, taking ownership.
  void addRegion(std::unique_ptr<Region> &&region);
  /// Adds regions, taking ownership.
  void addRegions(brenvo::MutableArrayRef<std::unique_ptr<Region>> newRegions);
  /// Adds a successor block (kept for completeness; operations have none).
  void addSuccessors(Block *successor) { successors.push_back(successor); }

private:
  void releaseProperties();

  OpaqueProperties properties;
  TypeID propertiesId;
  void (*propertiesDeleter)(OpaqueProperties) = nullptr;
  void (*propertiesCopier)(OpaqueProperties, OpaqueProperties) = nullptr;
};

} // namespace ozrel

#endif // OZREL_IR_OPERATIONSUPPORT_H
