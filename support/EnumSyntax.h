#ifndef TOSA_SUPPORT_ENUMSYNTAX_H
#define TOSA_SUPPORT_ENUMSYNTAX_H

// The textual form shared by the operations that carry one enumeration
// attribute: operands, an attribute dictionary in which that attribute's
// value may be a bare keyword, ":" and the functional type.

#include "brenvo/LogicalResult.h"
#include "ozrel/IR/OpImplementation.h"
#include "ozrel/IR/OperationSupport.h"
#include "tosa/TosaEnums.h"

namespace ozrel::tosa {

/// Reads the shared form for an operation whose enumeration E is written
/// under `enumKey`.
template <typename E>
brenvo::ParseResult parseWithEnumHandling(OpAsmParser &parser, OperationState &result,
                                          brenvo::StringRef enumKey);

/// Writes the shared form with the value under `enumKey` bare, leaving out
/// the entry named `elided` (none when empty).
void printWithEnumHandling(OpAsmPrinter &printer, Operation *op, brenvo::StringRef enumKey,
                           brenvo::StringRef elided = {});

/// As above, with the operation's attributes in name order given as `attrs`
/// (what getAttrs() holds) so that no dictionary is built to print them.
void printWithEnumHandling(OpAsmPrinter &printer, Operation *op, brenvo::StringRef enumKey,
                           brenvo::ArrayRef<NamedAttribute> attrs, brenvo::StringRef elided);

/// Writes one dictionary entry; an enumeration value under `enumKey` is bare.
void printNamedAttr(OpAsmPrinter &printer, NamedAttribute attr, brenvo::StringRef enumKey);

extern template brenvo::ParseResult
parseWithEnumHandling<RoundingMode>(OpAsmParser &, OperationState &, brenvo::StringRef);
extern template brenvo::ParseResult
parseWithEnumHandling<NanPropagationMode>(OpAsmParser &, OperationState &, brenvo::StringRef);
extern template brenvo::ParseResult
parseWithEnumHandling<BlockSize>(OpAsmParser &, OperationState &, brenvo::StringRef);
extern template brenvo::ParseResult
parseWithEnumHandling<ResizeMode>(OpAsmParser &, OperationState &, brenvo::StringRef);

} // namespace ozrel::tosa

#endif // TOSA_SUPPORT_ENUMSYNTAX_H
