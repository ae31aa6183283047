// The textual form of tosa.cond_if and tosa.while_loop, and the loop
// interface's one answer: the body is the loop region.
#include "ozrel/IR/Block.h"
#include "ozrel/IR/BuiltinTypes.h"
#include "ozrel/IR/OpImplementation.h"
#include "ozrel/IR/OperationSupport.h"
#include "ozrel/IR/Region.h"
#include "tosa/TosaOps.h"

using namespace ozrel;
using namespace ozrel::tosa;
using brenvo::ParseResult;

namespace {
using ArgumentList = brenvo::SmallVector<OpAsmParser::Argument, 4>;
using OperandList = brenvo::SmallVector<OpAsmParser::UnresolvedOperand, 4>;

/// Writes `PREFIX(%arg = %value, ...)`, one pair per block argument and value.
void printInitializationList(OpAsmPrinter &printer, Block::BlockArgListType blockArgs,
                             ValueRange initializers, brenvo::StringRef prefix) {
  // An empty list writes nothing at all, not even parentheses. IfOp::parse depends on that: an
  // absent list is what makes it read result types alone instead of a function type.
  if (initializers.empty())
    return;
  printer << prefix << "(";
  // The callers' canPrintCustomForm has already required equal counts; taking the smaller one
  // keeps both index expressions in range if print is called without that check.
  size_t count = std::min(blockArgs.size(), initializers.size());
  for (size_t i = 0; i != count; ++i) {
    if (i)
      printer << ", ";
    printer.printOperand(blockArgs[i]);
    printer << " = ";
    printer.printOperand(initializers[i]);
  }
  printer << ")";
}

/// True when `region` has an entry block whose arguments pair one to one
/// with `values`: the custom forms name the values through those arguments.
bool entryPairsWith(Region &region, ValueRange values) {
  // The emptiness test has to come first, because front() needs a block to return.
  return !region.empty() && region.front().getNumArguments() == values.size();
}

/// True unless `region` holds an entry block that is empty and has no
/// arguments: the custom form writes such a block as nothing at all.
bool keepsEntryBlock(Region &region) {
  // A region with no block at all passes, since there is no block to lose; for tosa.cond_if that
  // is the form without an else. A block with one argument and no operations also passes, because
  // its argument header is still written.
  return region.empty() || !region.front().empty() || region.front().getNumArguments() != 0;
}

/// Reports the mismatch between an assignment list and the input types.
ParseResult inputCountMismatch(OpAsmParser &parser, brenvo::SMLoc loc, size_t operands,
                               size_t types) {
  return parser.emitError(loc) << "expected as many input types as operands "
                               << "(expected " << static_cast<uint64_t>(operands) << " got "
                               << static_cast<uint64_t>(types) << ")";
}
} // namespace

//===- tosa.cond_if --------------------------------------------------------===//

ParseResult IfOp::parse(OpAsmParser &parser, OperationState &result) {
  // Both regions are added up front, in then, else order, so the operation has two even when no
  // else is written.
  Region *thenRegion = result.addRegion();
  Region *elseRegion = result.addRegion();

  OpAsmParser::UnresolvedOperand condition;
  if (parser.parseOperand(condition))
    return brenvo::failure();

  ArgumentList regionArgs;
  OperandList operands;
  // The result has three states: no value means no list was present, a value holding failure means
  // the list was malformed, and a value holding success means both vectors were filled in pairs.
  brenvo::OptionalParseResult listResult = parser.parseOptionalAssignmentList(regionArgs, operands);
  if (listResult.has_value() && failed(*listResult))
    return brenvo::failure();

  if (failed(parser.parseOptionalColon()))
    return parser.emitError(parser.getCurrentLocation(), "expected type for condition operand");
  Type conditionType;
  brenvo::OptionalParseResult typeResult = parser.parseOptionalType(conditionType);
  if (!typeResult.has_value())
    return parser.emitError(parser.getCurrentLocation(), "expected type for condition operand");
  if (failed(*typeResult))
    return brenvo::failure();
  // The condition is resolved before the inputs, which makes it operand 0. canPrintCustomForm and
  // print count on this when they treat any further operand as an input.
  if (parser.resolveOperand(condition, conditionType, result.operands))
    return brenvo::failure();

  // The list decides the type syntax. Without it only an arrow and the result types follow; with
  // it a whole function type follows, whose inputs type the listed operands.
  if (!listResult.has_value()) {
    if (parser.parseOptionalArrowTypeList(result.types))
      return brenvo::failure();
  } else {
    FunctionType functionType;
    if (failed(parser.parseType(functionType)))
      return parser.emitError(parser.getCurrentLocation())
             << "expected list of types for block arguments "
             << "followed by arrow type and list of return types";
    result.addTypes(functionType.getResults());
    // The counts are compared before resolving, so that each operand has a type. Two operands
    // against one input type report "expected 2 got 1".
    if (functionType.getNumInputs() != operands.size())
      return inputCountMismatch(parser, parser.getCurrentLocation(), operands.size(),
                                functionType.getNumInputs());
    if (parser.resolveOperands(operands, functionType.getInputs(), parser.getCurrentLocation(),
                               result.operands))
      return brenvo::failure();
  }

  // No arguments are handed in, because print writes the entry block's own header, with names and
  // types, inside the region.
  if (parser.parseRegion(*thenRegion, {}, false))
    return brenvo::failure();
  // Without the keyword, elseRegion stays without blocks, and print leaves the else out again for
  // such a region.
  if (succeeded(parser.parseOptionalKeyword("else")))
    if (parser.parseRegion(*elseRegion, {}, false))
      return brenvo::failure();
  return parser.parseOptionalAttrDict(result.attributes);
}

// Guards print, which reads the condition and the then graph's front block unconditionally. The
// operand count is tested first because the input list is what remains after the condition. The
// else graph's arguments need no pairing with the inputs, since its own header carries them.
bool IfOp::canPrintCustomForm() {
  return getOperation()->getNumOperands() != 0 && entryPairsWith(getThenGraph(), getInputList()) &&
         keepsEntryBlock(getThenGraph()) && keepsEntryBlock(getElseGraph());
}

void IfOp::print(OpAsmPrinter &p) {
  p << " ";
  p.printOperand(getCondition());
  printInitializationList(p, getThenGraph().front().getArguments(), getInputList(), " ");
  p << " : " << getCondition().getType();
  // More than one operand means there are inputs, the same case in which the initialization list
  // was written. With three operands, two types go in the parentheses, and together with the arrow
  // list below they form the function type that parse expects.
  if (getOperation()->getNumOperands() > 1) {
    p << " (";
    p.printTypeList(getInputList().getTypes());
    p << ")";
  }
  p << " ";
  p.printArrowTypeList(getOperation()->getResultTypes());
  p << " ";
  p.printRegion(getThenGraph(), /*printEntryBlockArgs=*/true, /*printBlockTerminators=*/true);
  if (!getElseGraph().empty()) {
    p << " else ";
    p.printRegion(getElseGraph(), /*printEntryBlockArgs=*/true, /*printBlockTerminators=*/true);
  }
  p.printOptionalAttrDict(getOperation()->getAttrs());
}

//===- tosa.while_loop -----------------------------------------------------===//

ParseResult WhileOp::parse(OpAsmParser &parser, OperationState &result) {
  Region *condRegion = result.addRegion();
  Region *bodyRegion = result.addRegion();

  ArgumentList regionArgs;
  OperandList operands;
  brenvo::OptionalParseResult listResult = parser.parseOptionalAssignmentList(regionArgs, operands);
  if (listResult.has_value() && failed(*listResult))
    return brenvo::failure();

  // Taken before the type is read, so a count mismatch is reported where the type starts and not
  // behind it.
  brenvo::SMLoc typeLoc = parser.getCurrentLocation();
  FunctionType functionType;
  // The function type is required even without a list. The operand list is then empty, so a type
  // with one input is rejected as "expected 0 got 1".
  if (parser.parseColonType(functionType))
    return brenvo::failure();
  result.addTypes(functionType.getResults());
  if (functionType.getNumInputs() != operands.size())
    return inputCountMismatch(parser, typeLoc, operands.size(), functionType.getNumInputs());
  if (parser.resolveOperands(operands, functionType.getInputs(), parser.getCurrentLocation(),
                             result.operands))
    return brenvo::failure();

  // The list gives names only, so each argument takes its type from the input at the same
  // position. The count check above keeps getInput in range, and the types must be set before the
  // cond region is parsed with these arguments.
  for (size_t i = 0, e = regionArgs.size(); i != e; ++i)
    regionArgs[i].type = functionType.getInput(i);
  if (parser.parseRegion(*condRegion, regionArgs, false))
    return brenvo::failure();
  if (parser.parseKeyword("do"))
    return brenvo::failure();
  // Unlike the cond region, the body declares its arguments in its own block header, so none are
  // passed.
  if (parser.parseRegion(*bodyRegion, {}, false))
    return brenvo::failure();
  return parser.parseOptionalAttrDictWithKeyword(result.attributes);
}

// The body's arguments are not compared with the inputs, because print writes them out in full.
bool WhileOp::canPrintCustomForm() {
  // The cond block's arguments are written only as the initialization list,
  // so they take the input types back when read.
  Region &cond = getCondGraph();
  // The pairing test runs first and also proves that the cond graph has a block, which
  // cond.front() in the next test needs.
  return entryPairsWith(cond, getInputList()) &&
         TypeRange(cond.front().getArgumentTypes()) == getInputList().getTypes() &&
         keepsEntryBlock(cond) && keepsEntryBlock(getBodyGraph());
}

void WhileOp::print(OpAsmPrinter &p) {
  printInitializationList(p, getCondGraph().front().getArguments(), getInputList(), " ");
  p << " : ";
  // Written even when there are no inputs, since parse accepts no shorter type form here.
  p.printFunctionalType(getInputList().getTypes(), getOperation()->getResultTypes());
  p << " ";
  // The header is left out because the initialization list already named these arguments; parse
  // hands them back to the region with the input types.
  p.printRegion(getCondGraph(), /*printEntryBlockArgs=*/false, /*printBlockTerminators=*/true);
  p << " do ";
  p.printRegion(getBodyGraph(), /*printEntryBlockArgs=*/true, /*printBlockTerminators=*/true);
  p.printOptionalAttrDictWithKeyword(getOperation()->getAttrs());
}

// The cond graph is not reported as a loop region. The pointer refers to a region the operation
// owns.
brenvo::SmallVector<Region *> WhileOp::getLoopRegions() {
  return {&getBodyGraph()};
}
