#ifndef OZREL_DIALECT_QUANT_QUANTDIALECT_H
#define OZREL_DIALECT_QUANT_QUANTDIALECT_H

// The quant dialect: the quantized element types and their text.

#include "brenvo/StringRef.h"
#include "ozrel/Dialect/Quant/QuantTypes.h"
#include "ozrel/IR/Dialect.h"

namespace ozrel {
namespace quant {

/// The dialect of namespace "quant".
class QuantDialect : public Dialect {
public:
  /// Registers the quantized types.
  explicit QuantDialect(OZRELContext *context);
  ~QuantDialect() override;
  /// "quant".
  static brenvo::StringRef getDialectNamespace() { return "quant"; }

  /// Reads the body of `!quant.uniform<...>`.
  Type parseType(DialectAsmParser &parser) const override;
  /// Writes the body of a quantized type.
  void printType(Type type, DialectAsmPrinter &printer) const override;
};

} // namespace quant
} // namespace ozrel

#endif // OZREL_DIALECT_QUANT_QUANTDIALECT_H
