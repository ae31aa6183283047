#ifndef TOSA_TOSADIALECT_H
#define TOSA_TOSADIALECT_H

// The `tosa` dialect object: registers the dialect's types, operations,
// attributes and interfaces, and reads and writes its attribute and type text.

#include "ozrel/IR/Dialect.h"
#include "tosa/TosaAttributes.h"
#include "tosa/TosaEnums.h"
#include "tosa/TosaTypes.h"

namespace ozrel {
namespace tosa {
class TosaDialect;
} // namespace tosa
} // namespace ozrel

OZREL_DECLARE_EXPLICIT_TYPE_ID(ozrel::tosa::TosaDialect)

namespace ozrel {
namespace tosa {

/// The dialect of namespace "tosa"; it holds no data of its own.
class TosaDialect : public Dialect {
public:
  /// Loads "tensor" and "quant", then registers everything of the dialect.
  explicit TosaDialect(OZRELContext *context);
  ~TosaDialect() override;

  /// "tosa".
  static brenvo::StringRef getDialectNamespace() { return "tosa"; }

  /// Reads the text of a `#tosa.` attribute after the prefix.
  Attribute parseAttribute(DialectAsmParser &parser, Type type) const override;
  /// Writes the text of one of the dialect's attributes after `#tosa.`.
  void printAttribute(Attribute attr, DialectAsmPrinter &printer) const override;
  /// Reads the text of a `!tosa.` type after the prefix.
  Type parseType(DialectAsmParser &parser) const override;
  /// Writes the text of one of the dialect's types after `!tosa.`.
  void printType(Type type, DialectAsmPrinter &printer) const override;
  /// Makes a tosa.const_shape for dense integers of shape type, a tosa.const
  /// for any other elements value, and nothing otherwise.
  Operation *materializeConstant(OpBuilder &builder, Attribute value, Type type,
                                 Location loc) override;

private:
  void initialize();
};

} // namespace tosa
} // namespace ozrel

#endif // TOSA_TOSADIALECT_H
