#ifndef OZREL_PARSER_PARSER_H
#define OZREL_PARSER_PARSER_H

// Entry points that read the textual IR. Errors are reported through the
// context's diagnostic engine at the file, line and column of the offending
// token; the first error ends the parse and the result is then null.

#include "brenvo/StringRef.h"
#include "ozrel/IR/Attributes.h"
#include "ozrel/IR/BuiltinOps.h"
#include "ozrel/IR/OwningOpRef.h"
#include "ozrel/IR/Types.h"

#include <cstddef>

namespace ozrel {

class OZRELContext;

/// Parses a module from `text`. Top-level operations other than a single
/// module are wrapped in an implicit module. `firstLine` numbers the text's
/// first line (for a case cut out of a larger file).
OwningOpRef<ModuleOp> parseSourceString(brenvo::StringRef text, OZRELContext *context,
                                        brenvo::StringRef bufferName = "<string>",
                                        unsigned firstLine = 1);

/// Parses a module from the file at `path` (`-` reads standard input); the
/// path names the buffer in locations.
OwningOpRef<ModuleOp> parseSourceFile(brenvo::StringRef path, OZRELContext *context);

/// Parses one attribute from `text`. With `numRead` the text may continue
/// after the attribute and the length read is stored; without it the whole
/// text must be the attribute. `type` is the type of a literal written without one.
Attribute parseAttribute(brenvo::StringRef text, OZRELContext *context, Type type = {},
                         size_t *numRead = nullptr);

/// Parses one type from `text`, with `numRead` as for parseAttribute.
Type parseType(brenvo::StringRef text, OZRELContext *context, size_t *numRead = nullptr);

} // namespace ozrel

#endif // OZREL_PARSER_PARSER_H
