/*
 * Sets up the builtin dialect and gives the module operation its building, checking, parsing and
 * printing. Both building and parsing leave a module with one region that holds at least one
 * block, and an optional symbol name goes into the op's properties. Printing writes the parts in
 * the order parsing reads them: name, attribute dictionary, body.
 */
#include "ozrel/IR/BuiltinOps.h"

#include "ozrel/IR/OpImplementation.h"
#include "ozrel/IR/PropertiesSupport.h"

namespace ozrel {

//===--- BuiltinDialect ---===//

BuiltinDialect::BuiltinDialect(OZRELContext *context)
    : Dialect(getDialectNamespace(), context, TypeID::get<BuiltinDialect>()) {
  registerTypes();
  registerAttributes();
  addOperations<ModuleOp>();
}

BuiltinDialect::~BuiltinDialect() = default;

//===--- ModuleOp ---===//

namespace {
using ModuleProps = ModuleOp::Properties;

// Ties each property name to its member pointer. The same names are written out again in
// getAttributeNames, so a new property needs an entry in both places.
const detail::PropertyField<ModuleProps> kModuleFields[] = {
    detail::attrField<ModuleProps, StringAttr, &ModuleProps::sym_name>("sym_name",
                                                                       "string attribute"),
    detail::attrField<ModuleProps, StringAttr, &ModuleProps::sym_visibility>("sym_visibility",
                                                                             "string attribute"),
};
} // namespace

brenvo::ArrayRef<brenvo::StringRef> ModuleOp::getAttributeNames() {
  // Static, so the returned reference still points at live names after the call.
  static const brenvo::StringRef names[] = {"sym_name", "sym_visibility"};
  return names;
}

void ModuleOp::build(OpBuilder &builder, OperationState &state,
                     std::optional<brenvo::StringRef> name) {
  state.addRegion()->push_back(new Block());
  if (name)
    state.getOrAddProperties<Properties>().sym_name = builder.getStringAttr(*name);
}

ModuleOp ModuleOp::create(Location loc, std::optional<brenvo::StringRef> name) {
  OpBuilder builder(loc.getContext());
  OperationState state(loc, getOperationName());
  build(builder, state, name);
  return ModuleOp(Operation::create(state));
}

std::optional<brenvo::StringRef> ModuleOp::getName() {
  if (StringAttr name = getSymNameAttr())
    return name.getValue();
  return std::nullopt;
}

brenvo::LogicalResult ModuleOp::verify() {
  // The custom form has no place for entry block arguments, and nothing could supply them.
  Region &body = getBodyRegion();
  if (!body.empty() && body.front().getNumArguments() != 0)
    return emitOpError("expects region #0 to have 0 arguments");
  return brenvo::success();
}

brenvo::ParseResult ModuleOp::parse(OpAsmParser &parser, OperationState &state) {
  StringAttr name;
  // A missing name is no error: the property stays unset and getName then yields nullopt.
  if (succeeded(parser.parseOptionalSymbolName(name)))
    state.getOrAddProperties<Properties>().sym_name = name;
  if (parser.parseOptionalAttrDictWithKeyword(state.attributes))
    return brenvo::failure();
  Region *body = state.addRegion();
  if (parser.parseRegion(*body))
    return brenvo::failure();
  // A body that parses to no blocks still gets one, matching what build creates.
  if (body->empty())
    body->push_back(new Block());
  return brenvo::success();
}

void ModuleOp::print(OpAsmPrinter &printer) {
  if (StringAttr name = getSymNameAttr()) {
    printer << " ";
    printer.printSymbolName(name.getValue());
  }
  // The name is already printed as a symbol, so it is kept out of the dictionary.
  printer.printOptionalAttrDictWithKeyword(getOperation()->getAttrs(), {"sym_name"});
  printer << " ";
  // Nothing is lost by hiding entry arguments, since verify rejects a body that has them.
  printer.printRegion(getBodyRegion(), /*printEntryBlockArgs=*/false,
                      /*printBlockTerminators=*/false);
}

brenvo::ArrayRef<detail::PropertyField<ModuleOp::Properties>> ModuleOp::getPropertyFields() {
  return kModuleFields;
}

} // namespace ozrel
