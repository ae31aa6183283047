#ifndef OZREL_IR_BUILTINDIALECT_H
#define OZREL_IR_BUILTINDIALECT_H

// The builtin dialect: the module operation and the builtin types and
// attributes. Every context loads it.

#include "brenvo/StringRef.h"
#include "ozrel/IR/Dialect.h"

namespace ozrel {

class OZRELContext;

/// The dialect of namespace "builtin".
class BuiltinDialect : public Dialect {
public:
  /// Registers the builtin types, attributes and operations.
  explicit BuiltinDialect(OZRELContext *context);
  ~BuiltinDialect() override;

  /// "builtin".
  static brenvo::StringRef getDialectNamespace() { return "builtin"; }

  /// Registers the builtin types (defined with them).
  void registerTypes();
  /// Registers the builtin attributes (defined with them).
  void registerAttributes();
};

} // namespace ozrel

#endif // OZREL_IR_BUILTINDIALECT_H
