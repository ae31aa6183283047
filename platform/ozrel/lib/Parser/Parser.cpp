/*
 * Turns text into IR or into a single attribute or type. Each entry point builds a ParserState
 * over the text first and then a parser that works on it. parseSourceFile loads the input and
 * hands it to parseSourceString, which parses operations into a temporary block and moves them
 * into the module it returns. parseAttribute and parseType read one object and let
 * finishSingleParse decide about leftover text. Failure yields a null result.
 */
#include "ozrel/Parser/Parser.h"

#include "OperationParser.h"
#include "brenvo/SourceMgr.h"

#include <string>

namespace ozrel {

OwningOpRef<ModuleOp> parseSourceString(StringRef text, OZRELContext *context, StringRef bufferName,
                                        unsigned firstLine) {
  detail::ParserState state(text, bufferName, context, firstLine);
  Region topRegion;
  Block *topBlock = new Block();
  topRegion.push_back(topBlock);
  detail::OperationParser parser(state);
  if (parser.parseTopLevel(*topBlock)) {
    // Drop the partial IR's uses before the placeholders they may point at go.
    topRegion.dropAllReferences();
    parser.dropPlaceholders();
    return nullptr;
  }

  // A lone module is the result itself; anything else goes into an implicit one.
  if (!topBlock->empty() && &topBlock->front() == &topBlock->back()) {
    if (ModuleOp module = dyn_cast<ModuleOp>(&topBlock->front())) {
      // Unlink the module from topBlock before topRegion goes out of scope, so the returned op is
      // no longer tied to the temporary region.
      module->remove();
      return module;
    }
  }
  // Empty input, several operations or a lone non-module operation end up here. A firstLine of 0
  // counts as 1, the same reading ParserState uses.
  Location loc = FileLineColLoc::get(state.bufferName, firstLine == 0 ? 1 : firstLine, 1);
  ModuleOp module = ModuleOp::create(loc);
  module.getBody()->takeOperations(*topBlock);
  return module;
}

OwningOpRef<ModuleOp> parseSourceFile(StringRef path, OZRELContext *context) {
  std::string contents, error;
  bool openFailed = false;
  if (!brenvo::readFileOrStdin(path.str(), contents, error, &openFailed)) {
    if (openFailed)
      emitError(UnknownLoc::get(context)) << "could not open input file '" << path << "'";
    else
      emitError(UnknownLoc::get(context)) << error;
    return nullptr;
  }
  return parseSourceString(contents, context, path == "-" ? StringRef("<stdin>") : path);
}

namespace {
// Ends a single-object parse: the rest must be empty unless the caller takes the length.
bool finishSingleParse(detail::TextParser &parser, StringRef text, size_t *numRead) {
  // The length runs to the start of the first unconsumed token, so for "i32 foo" a parsed i32
  // gives 4, not 3.
  if (numRead) {
    *numRead = static_cast<size_t>(parser.getToken().getLoc().getPointer() - text.data());
    return true;
  }
  if (parser.getToken().isNot(Token::eof)) {
    parser.emitWrongTokenError("unexpected trailing characters");
    return false;
  }
  return true;
}
} // namespace

Attribute parseAttribute(StringRef text, OZRELContext *context, Type type, size_t *numRead) {
  detail::ParserState state(text, "<attribute>", context, 1);
  detail::TextParser parser(state);
  Attribute attr = parser.parseAttribute(type);
  if (!attr || !finishSingleParse(parser, text, numRead))
    return Attribute();
  return attr;
}

Type parseType(StringRef text, OZRELContext *context, size_t *numRead) {
  detail::ParserState state(text, "<type>", context, 1);
  detail::TextParser parser(state);
  Type type = parser.parseType();
  if (!type || !finishSingleParse(parser, text, numRead))
    return Type();
  return type;
}

} // namespace ozrel
