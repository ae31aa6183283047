#ifndef OZREL_IR_DIALECT_H
#define OZREL_IR_DIALECT_H

#include "ozrel/IR/Attributes.h"
#include "ozrel/IR/DialectInterface.h"
#include "ozrel/IR/DialectRegistry.h"
#include "ozrel/IR/Location.h"
#include "ozrel/IR/Types.h"

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace ozrel {

class DialectAsmParser;
class DialectAsmPrinter;
class NamedAttribute;
class OpBuilder;
class Operation;
class OZRELContext;
class RewritePatternSet;

/// A namespace of operations, types and attributes, loaded into one
/// context. A concrete dialect derives from this, provides `static StringRef
/// getDialectNamespace()`, and registers its classes in its constructor.
class Dialect {
public:
  virtual ~Dialect();

  /// Adds the dialect's own canonicalization patterns (those not rooted at
  /// one operation); the default adds none.
  virtual void getCanonicalizationPatterns(RewritePatternSet &results) const;

  /// The namespace ("tosa", "func", "builtin").
  StringRef getNamespace() const { return StringRef(name); }
  /// The owning context.
  OZRELContext *getContext() const { return context; }
  /// The identity of the concrete dialect class.
  TypeID getTypeID() const { return dialectID; }

  /// True for names made of letters, digits, `_` and `$` (not starting with
  /// a digit), or empty.
  static bool isValidNamespace(StringRef str);

  /// True when operations of this namespace that are not registered are accepted.
  bool allowsUnknownOperations() const { return unknownOpsAllowed; }
  /// True when types and attributes of this namespace without a class are accepted.
  bool allowsUnknownTypes() const { return unknownTypesAllowed; }

  /// Parses the body of a `#ns.` attribute (the parser has consumed the
  /// prefix); `type` is the type that follows, or null. The default reports
  /// that the dialect has no attribute syntax and returns null.
  virtual Attribute parseAttribute(DialectAsmParser &parser, Type type) const;
  /// Writes the body of one of the dialect's attributes after `#ns.`.
  virtual void printAttribute(Attribute attr, DialectAsmPrinter &printer) const;
  /// Parses the body of a `!ns.` type; the default reports and returns null.
  virtual Type parseType(DialectAsmParser &parser) const;
  /// Writes the body of one of the dialect's types after `!ns.`.
  virtual void printType(Type type, DialectAsmPrinter &printer) const;

  /// Makes an operation of this dialect holding constant `value` of `type`
  /// (used by folding); the default makes none and returns null.
  virtual Operation *materializeConstant(OpBuilder &builder, Attribute value, Type type,
                                         Location loc);

  /// Checks a discardable attribute named with this dialect's prefix on `op`.
  virtual LogicalResult verifyOperationAttribute(Operation *op, NamedAttribute attribute);
  /// Checks an attribute of this dialect on a region argument.
  virtual LogicalResult verifyRegionArgAttribute(Operation *op, unsigned regionIndex,
                                                 unsigned argIndex, NamedAttribute attribute);
  /// Checks an attribute of this dialect on a region result.
  virtual LogicalResult verifyRegionResultAttribute(Operation *op, unsigned regionIndex,
                                                    unsigned resultIndex, NamedAttribute attribute);

  /// The dialect interface of identity `interfaceID`, or null.
  DialectInterface *getRegisteredInterface(TypeID interfaceID);
  /// The dialect interface of identity `interfaceID`, or null.
  const DialectInterface *getRegisteredInterface(TypeID interfaceID) const;
  /// The dialect interface of class I, or null.
  template <typename I>
  I *getRegisteredInterface() {
    return static_cast<I *>(getRegisteredInterface(I::getInterfaceID()));
  }
  /// The dialect interface of class I, or null.
  template <typename I>
  const I *getRegisteredInterface() const {
    return static_cast<const I *>(getRegisteredInterface(I::getInterfaceID()));
  }

  /// Adds a dialect interface; one of the same identity already present is
  /// kept and the new one dropped.
  void addInterface(std::unique_ptr<DialectInterface> interface);
  /// Adds dialect interfaces, each constructed from this dialect.
  template <typename... Ifaces>
  void addInterfaces() {
    (addInterface(std::make_unique<Ifaces>(this)), ...);
  }
  /// Adds one dialect interface constructed from this dialect and `args`.
  template <typename Iface, typename... Args>
  Iface &addInterface(Args &&...args) {
    auto owned = std::make_unique<Iface>(this, std::forward<Args>(args)...);
    Iface &ref = *owned;
    addInterface(std::move(owned));
    return ref;
  }

  /// Records that interface Iface will be implemented for each of
  /// `Entities` (operation, type or attribute classes; the dialect itself
  /// when none is given) by a library loaded later.
  template <typename Iface, typename... Entities>
  void declarePromisedInterface() {
    if constexpr (sizeof...(Entities) == 0)
      declarePromisedInterface(getTypeID(), TypeID::get<Iface>());
    else
      (declarePromisedInterface(TypeID::get<Entities>(), TypeID::get<Iface>()), ...);
  }
  /// Records interface `interfaceID` as promised for `entityID`.
  void declarePromisedInterface(TypeID entityID, TypeID interfaceID);
  /// Declares one promised interface for each of several entities.
  template <typename Iface, typename... Entities>
  void declarePromisedInterfaces() {
    declarePromisedInterface<Iface, Entities...>();
  }
  /// True when `interfaceID` was promised for `entityID` and not yet provided.
  bool hasPromisedInterface(TypeID entityID, TypeID interfaceID) const;
  /// Marks a promised interface as provided.
  void resolvePromisedInterface(TypeID entityID, TypeID interfaceID);

protected:
  /// Makes a dialect named `name` in `context`; `id` is the concrete class's identity.
  Dialect(StringRef name, OZRELContext *context, TypeID id);

  /// Registers type classes.
  template <typename... Ts>
  void addTypes() {
    (addType(Ts::getTypeID(), AbstractType::get<Ts>(*this)), ...);
  }
  /// Registers one type class.
  template <typename T>
  void addType() {
    addType(T::getTypeID(), AbstractType::get<T>(*this));
  }
  /// Registers one type class by its description.
  void addType(TypeID typeID, AbstractType &&typeInfo);

  /// Registers attribute classes.
  template <typename... As>
  void addAttributes() {
    (addAttribute(As::getTypeID(), AbstractAttribute::get<As>(*this)), ...);
  }
  /// Registers one attribute class.
  template <typename A>
  void addAttribute() {
    addAttribute(A::getTypeID(), AbstractAttribute::get<A>(*this));
  }
  /// Registers one attribute class by its description.
  void addAttribute(TypeID typeID, AbstractAttribute &&attrInfo);

  /// Registers operation classes (defined by the operation side, in
  /// OpDefinition.h).
  template <typename... Ops>
  void addOperations();

  /// Accepts unregistered operations of this namespace.
  void allowUnknownOperations(bool allow = true) { unknownOpsAllowed = allow; }
  /// Accepts unknown types and attributes of this namespace.
  void allowUnknownTypes(bool allow = true) { unknownTypesAllowed = allow; }

private:
  Dialect(const Dialect &) = delete;
  Dialect &operator=(const Dialect &) = delete;

  std::string name;
  TypeID dialectID;
  OZRELContext *context;
  bool unknownOpsAllowed = false;
  bool unknownTypesAllowed = false;
  std::vector<std::unique_ptr<DialectInterface>> interfaces;
};

} // namespace ozrel

#endif // OZREL_IR_DIALECT_H
