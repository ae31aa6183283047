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

/// Reads the shared form for an operation whose enumeration is E.
template <typename E>
brenvo::ParseResult parseWithEnumHandling(OpAsmParser &parser, OperationState &result);

/// Writes the shared form with the enumeration value bare.
void printWithEnumHandling(OpAsmPrinter &printer, Operation *op);

/// As printWithEnumHandling, leaving out nan_mode when it holds PROPAGATE.
void printWithNanPropagationHandling(OpAsmPrinter &printer, Operation *op);

/// Writes one dictionary entry; an enumeration value under `enumKey` is bare.
void printNamedAttr(OpAsmPrinter &printer, NamedAttribute attr, brenvo::StringRef enumKey);

extern template brenvo::ParseResult parseWithEnumHandling<RoundingMode>(OpAsmParser &,
                                                                        OperationState &);
extern template brenvo::ParseResult parseWithEnumHandling<NanPropagationMode>(OpAsmParser &,
                                                                              OperationState &);
extern template brenvo::ParseResult parseWithEnumHandling<BlockSize>(OpAsmParser &,
                                                                     OperationState &);
extern template brenvo::ParseResult parseWithEnumHandling<ResizeMode>(OpAsmParser &,
                                                                      OperationState &);

} // namespace ozrel::tosa

#endif // TOSA_SUPPORT_ENUMSYNTAX_H
