#ifndef OZREL_IR_DIALECTREGISTRY_H
#define OZREL_IR_DIALECTREGISTRY_H

#include "ozrel/IR/TypeID.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace ozrel {

class Dialect;
class OZRELContext;

/// Creates (loads) a dialect in a context and returns it.
using DialectAllocatorFunction = std::function<Dialect *(OZRELContext *)>;

/// Dialects known by namespace but not yet loaded: a context that gets the
/// registry loads one the first time its namespace is used. Also holds
/// extensions that run when a given dialect loads (to attach interfaces).
class DialectRegistry {
public:
  /// A hook run once after a dialect of the given identity loads.
  using ExtensionFn = std::function<void(OZRELContext *, Dialect *)>;

  DialectRegistry() = default;

  /// Adds dialect classes; each provides `static StringRef getDialectNamespace()`.
  template <typename... DialectTys>
  void insert() {
    (insertOne<DialectTys>(), ...);
  }
  /// Adds a dialect by identity, namespace and allocator; a namespace
  /// already present with the same identity is kept, with another identity
  /// it is a fatal error.
  void insert(TypeID typeID, StringRef name, const DialectAllocatorFunction &allocator);

  /// The allocator for `name`, or null.
  const DialectAllocatorFunction *getDialectAllocator(StringRef name) const;
  /// The namespaces known, sorted.
  std::vector<StringRef> getDialectNames() const;
  /// True when nothing is registered.
  bool empty() const { return registry.empty() && extensions.empty(); }

  /// Runs `fn` once `DialectT` is loaded in a context that has this registry
  /// (at once in contexts where it is already loaded when appended).
  template <typename DialectT>
  void addExtension(std::function<void(OZRELContext *, DialectT *)> fn) {
    extensions.emplace_back(TypeID::get<DialectT>(),
                            [fn = std::move(fn)](OZRELContext *ctx, Dialect *dialect) {
                              fn(ctx, static_cast<DialectT *>(dialect));
                            });
  }
  /// Adds an extension for the dialect of identity `dialectID`.
  void addExtension(TypeID dialectID, ExtensionFn fn) {
    extensions.emplace_back(dialectID, std::move(fn));
  }
  /// The extensions, in order of addition.
  const std::vector<std::pair<TypeID, ExtensionFn>> &getExtensions() const { return extensions; }

  /// Copies every dialect and extension of this registry into `destination`.
  void appendTo(DialectRegistry &destination) const;

private:
  template <typename DialectT>
  void insertOne();

  std::map<std::string, std::pair<TypeID, DialectAllocatorFunction>, std::less<>> registry;
  std::vector<std::pair<TypeID, ExtensionFn>> extensions;
};

} // namespace ozrel

#endif // OZREL_IR_DIALECTREGISTRY_H
