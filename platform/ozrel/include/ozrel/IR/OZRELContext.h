#ifndef OZREL_IR_OZRELCONTEXT_H
#define OZREL_IR_OZRELCONTEXT_H

#include "ozrel/IR/Dialect.h"
#include "ozrel/IR/DialectRegistry.h"
#include "ozrel/IR/StorageUniquer.h"
#include "ozrel/IR/TypeID.h"

#include <memory>
#include <utility>
#include <vector>

namespace ozrel {

class DiagnosticEngine;
class RegisteredOperationName;

namespace detail {
struct OZRELContextImpl;
/// The operation-name table (defined by the operation side).
class OperationNameTable;
} // namespace detail

/// Owns everything IR is made of except operations: loaded dialects, the
/// operation-name table, uniqued types and attributes, the diagnostic engine.
/// Types and attributes may be created from several threads at once;
/// dialects should be loaded before threads start, though loading is
/// guarded too.
class OZRELContext {
public:
  /// Whether the context may use threads (the verifier's parallel mode).
  enum class Threading { DISABLED, ENABLED };

  /// A context with the builtin dialect loaded.
  explicit OZRELContext(Threading threading = Threading::ENABLED);
  /// A context that loads the dialects of `registry` on first use.
  explicit OZRELContext(const DialectRegistry &registry, Threading threading = Threading::ENABLED);
  ~OZRELContext();
  OZRELContext(const OZRELContext &) = delete;
  OZRELContext &operator=(const OZRELContext &) = delete;

  /// The loaded dialects, sorted by namespace.
  std::vector<Dialect *> getLoadedDialects();
  /// The registry of dialects that may load on demand.
  const DialectRegistry &getDialectRegistry();
  /// Adds dialects (and extensions) that may load on demand.
  void appendDialectRegistry(const DialectRegistry &registry);
  /// The namespaces of all loaded and loadable dialects, sorted.
  std::vector<StringRef> getAvailableDialects();

  /// The loaded dialect of namespace `ns`, or null (never loads).
  Dialect *getLoadedDialect(StringRef ns);
  /// The loaded dialect of class T, or null.
  template <typename T>
  T *getLoadedDialect() {
    return static_cast<T *>(getLoadedDialect(T::getDialectNamespace()));
  }
  /// The dialect of class T, loading it when needed.
  template <typename T>
  T *getOrLoadDialect() {
    return static_cast<T *>(getOrLoadDialect(
        T::getDialectNamespace(), TypeID::get<T>(),
        [this]() -> std::unique_ptr<Dialect> { return std::make_unique<T>(this); }));
  }
  /// The dialect of namespace `ns`, loading it from the registry when
  /// needed; null when `ns` is neither loaded nor registered.
  Dialect *getOrLoadDialect(StringRef ns);
  /// Loads dialect classes.
  template <typename... Ts>
  void loadDialect() {
    (getOrLoadDialect<Ts>(), ...);
  }
  /// Loads every dialect of the registry.
  void loadAllAvailableDialects();
  /// True while the dialect of namespace `ns` is being constructed.
  bool isDialectLoading(StringRef ns);

  /// True when operations, types and attributes of unknown dialects are accepted.
  bool allowsUnregisteredDialects();
  /// Accepts (or rejects) unknown dialects.
  void allowUnregisteredDialects(bool allow = true);

  /// True when the context may use threads.
  bool isMultithreadingEnabled() const;
  /// Forbids (or allows again) the use of threads.
  void disableMultithreading(bool disable = true);
  /// Allows (or forbids) the use of threads.
  void enableMultithreading(bool enable = true) { disableMultithreading(!enable); }
  /// How many threads parallel work may use: 1 when multithreading is off,
  /// else the count set (0 means the machine's count).
  unsigned getNumThreads() const;
  /// Sets how many threads parallel work may use (0: the machine's count).
  void setNumThreads(unsigned count);

  /// The diagnostic engine.
  DiagnosticEngine &getDiagEngine();

  /// The uniquer of type storage.
  StorageUniquer &getTypeUniquer();
  /// The uniquer of attribute storage.
  StorageUniquer &getAttributeUniquer();

  /// Records that `interfaceID` is promised for `entityID` (a dialect,
  /// operation, type or attribute class) by dialect `dialectID`.
  void declarePromisedInterface(TypeID dialectID, TypeID entityID, TypeID interfaceID);
  /// True when `interfaceID` was promised for `entityID` and not yet provided.
  bool hasPromisedInterface(TypeID entityID, TypeID interfaceID);
  /// Marks a promised interface as provided.
  void resolvePromisedInterface(TypeID entityID, TypeID interfaceID);
  /// The promised (entity, interface) pairs not yet provided, in order of declaration.
  std::vector<std::pair<TypeID, TypeID>> getUnresolvedPromisedInterfaces();

  /// The table of operation names, registered or not.
  detail::OperationNameTable &getOperationNameTable();
  /// The registered operations, sorted by name (defined by the ops side).
  std::vector<RegisteredOperationName> getRegisteredOperations();

  /// Internal: the registered type description of `typeID`, or null.
  AbstractType *lookupAbstractType(TypeID typeID);
  /// Internal: the registered attribute description of `typeID`, or null.
  AbstractAttribute *lookupAbstractAttribute(TypeID typeID);
  /// Internal: the implementation (for the builtin classes' caches).
  detail::OZRELContextImpl &getImpl() { return *impl; }

  /// The dialect of namespace `ns` and class identity `dialectID`, made by
  /// `ctor` when not loaded yet; a dialect of another class already loaded
  /// under `ns` is a fatal error.
  Dialect *getOrLoadDialect(StringRef ns, TypeID dialectID,
                            function_ref<std::unique_ptr<Dialect>()> ctor);

private:
  friend class Dialect;
  void registerAbstractType(TypeID typeID, AbstractType &&info);
  void registerAbstractAttribute(TypeID typeID, AbstractAttribute &&info);

  std::unique_ptr<detail::OZRELContextImpl> impl;
};

template <typename DialectT>
void DialectRegistry::insertOne() {
  insert(TypeID::get<DialectT>(), DialectT::getDialectNamespace(),
         [](OZRELContext *ctx) -> Dialect * { return ctx->getOrLoadDialect<DialectT>(); });
}

} // namespace ozrel

#endif // OZREL_IR_OZRELCONTEXT_H
