/*
 * Supplies the default behaviour of a dialect and the registry that maps namespaces to dialect
 * allocators. The dialect keeps its own interfaces, but hands types, attributes and interface
 * promises to its context, so that state lives there and not in the dialect. Hooks that a dialect
 * does not override either accept, do nothing, return null or report that support is absent. The
 * registry ties each namespace to one type ID and can be merged into another registry under the
 * same check.
 */
#include "ozrel/IR/Dialect.h"

#include "OZRELContextImpl.h"
#include "ozrel/IR/DialectInterface.h"
#include "ozrel/IR/DialectRegistry.h"
#include "ozrel/IR/OpImplementation.h"

#include "brenvo/ErrorHandling.h"

#include <cctype>

namespace ozrel {

//===- Dialect -------------------------------------------------------------===//

Dialect::Dialect(StringRef name, OZRELContext *context, TypeID id)
    : name(name.str()), dialectID(id), context(context) {
  // A bad namespace ends the program here, so a dialect object that finishes construction has a
  // valid one.
  if (!isValidNamespace(name))
    brenvo::report_fatal_error("invalid dialect namespace '" + name.str() + "'");
}

Dialect::~Dialect() = default;

void Dialect::getCanonicalizationPatterns(RewritePatternSet &) const {}

// Accepts the empty string, or letters, digits, '_' and '$' with no digit in front. So "my_ops2"
// passes, while "2ops" and "my.ops" fail.
bool Dialect::isValidNamespace(StringRef str) {
  if (str.empty())
    return true;
  // The cast matters because the character functions have undefined behaviour for negative values
  // other than EOF, which a plain char above 127 can produce.
  if (std::isdigit(static_cast<unsigned char>(str.front())))
    return false;
  for (char c : str)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '$')
      return false;
  return true;
}

// Reports the error at the parser's name location and returns a null attribute as the failure
// result. A dialect with its own attribute syntax must override this.
Attribute Dialect::parseAttribute(DialectAsmParser &parser, Type) const {
  parser.emitError(parser.getNameLoc())
      << "dialect '" << getNamespace() << "' provides no attribute parsing hook";
  return Attribute();
}

// Unlike the parsing hook, this one has no result through which to signal failure, so a missing
// override is fatal.
void Dialect::printAttribute(Attribute, DialectAsmPrinter &) const {
  brenvo::report_fatal_error("dialect '" + name + "' provides no attribute printing hook");
}

Type Dialect::parseType(DialectAsmParser &parser) const {
  parser.emitError(parser.getNameLoc())
      << "dialect '" << getNamespace() << "' provides no type parsing hook";
  return Type();
}

void Dialect::printType(Type, DialectAsmPrinter &) const {
  brenvo::report_fatal_error("dialect '" + name + "' provides no type printing hook");
}

// Null tells the caller that no constant operation was created.
Operation *Dialect::materializeConstant(OpBuilder &, Attribute, Type, Location) {
  return nullptr;
}

// The three verify hooks accept everything by default; a dialect overrides them to restrict its
// attributes.
LogicalResult Dialect::verifyOperationAttribute(Operation *, NamedAttribute) {
  return success();
}

LogicalResult Dialect::verifyRegionArgAttribute(Operation *, unsigned, unsigned, NamedAttribute) {
  return success();
}

LogicalResult Dialect::verifyRegionResultAttribute(Operation *, unsigned, unsigned,
                                                   NamedAttribute) {
  return success();
}

// Linear search by interface ID. The dialect keeps ownership of the result, and null means that no
// such interface was added.
DialectInterface *Dialect::getRegisteredInterface(TypeID interfaceID) {
  for (auto &interface : interfaces)
    if (interface->getID() == interfaceID)
      return interface.get();
  return nullptr;
}

const DialectInterface *Dialect::getRegisteredInterface(TypeID interfaceID) const {
  for (const auto &interface : interfaces)
    if (interface->getID() == interfaceID)
      return interface.get();
  return nullptr;
}

void Dialect::addInterface(std::unique_ptr<DialectInterface> interface) {
  // The first interface with a given ID wins. A later duplicate is destroyed on return and leaves
  // existing pointers to the first one intact.
  if (getRegisteredInterface(interface->getID()))
    return;
  // The ID is read before the move, because the pointer is null afterwards.
  TypeID id = interface->getID();
  interfaces.push_back(std::move(interface));
  // An interface that was promised is now provided.
  context->resolvePromisedInterface(getTypeID(), id);
}

// The dialect's own type ID is passed along with the promise, whereas querying and resolving use
// only the entity and interface IDs.
void Dialect::declarePromisedInterface(TypeID entityID, TypeID interfaceID) {
  context->declarePromisedInterface(getTypeID(), entityID, interfaceID);
}

bool Dialect::hasPromisedInterface(TypeID entityID, TypeID interfaceID) const {
  return context->hasPromisedInterface(entityID, interfaceID);
}

void Dialect::resolvePromisedInterface(TypeID entityID, TypeID interfaceID) {
  context->resolvePromisedInterface(entityID, interfaceID);
}

void Dialect::addType(TypeID typeID, AbstractType &&typeInfo) {
  context->registerAbstractType(typeID, std::move(typeInfo));
}

void Dialect::addAttribute(TypeID typeID, AbstractAttribute &&attrInfo) {
  context->registerAbstractAttribute(typeID, std::move(attrInfo));
}

//===- DialectInterface ----------------------------------------------------===//

DialectInterface::~DialectInterface() = default;

OZRELContext *DialectInterface::getContext() const {
  return dialect->getContext();
}

//===- DialectRegistry -----------------------------------------------------===//

void DialectRegistry::insert(TypeID typeID, StringRef name,
                             const DialectAllocatorFunction &allocator) {
  auto it = registry.find(std::string_view(name));
  if (it != registry.end()) {
    // Inserting the same dialect twice is harmless and keeps the first allocator. The same
    // namespace with another type ID is a fatal conflict.
    if (it->second.first != typeID)
      brenvo::report_fatal_error("two different dialects are registered with namespace '" +
                                 name.str() + "'");
    return;
  }
  registry.emplace(name.str(), std::make_pair(typeID, allocator));
}

// Returns a pointer into the registry entry, not a copy, so it must not be used after the registry
// is gone. Null means the namespace is unknown.
const DialectAllocatorFunction *DialectRegistry::getDialectAllocator(StringRef name) const {
  auto it = registry.find(std::string_view(name));
  return it == registry.end() ? nullptr : &it->second.second;
}

std::vector<StringRef> DialectRegistry::getDialectNames() const {
  std::vector<StringRef> names;
  names.reserve(registry.size());
  // Iterating by reference is required: the returned names are views of the stored keys, and a
  // copied entry would leave them dangling. For the same reason they must not outlive the
  // registry.
  for (const auto &entry : registry)
    names.push_back(StringRef(entry.first));
  return names;
}

void DialectRegistry::appendTo(DialectRegistry &destination) const {
  // Going through insert() applies the conflict check, so dialects already in the destination keep
  // their allocator and a clash of type IDs is fatal.
  for (const auto &entry : registry)
    destination.insert(entry.second.first, StringRef(entry.first), entry.second.second);
  // Extensions are added behind those the destination already holds, in their existing order.
  for (const auto &extension : extensions)
    destination.extensions.push_back(extension);
}

} // namespace ozrel
