/*
 * Checks the structural rules behind operation traits, folds commutative operand lists and
 * computes broadcast shapes. A trait verifier reads an operation's counts, types, regions or
 * symbols and returns either success or the diagnostic it emitted. The count checks go through one
 * helper, while the shape, element-type and rank checks first try a shortcut for operations whose
 * values share one tensor type and then fall back to a full walk. The broadcast verifier builds
 * its expected shape with the utilities near the end, which align shapes from the last dimension.
 * Apart from the commutative fold, which reorders operands in place, the functions leave the
 * operation unchanged.
 */
#include "ozrel/IR/OpDefinition.h"

#include "brenvo/ErrorHandling.h"
#include "brenvo/OpenHashMap.h"

#include "ozrel/IR/BuiltinTypeInterfaces.h"
#include "ozrel/IR/BuiltinTypes.h"
#include "ozrel/IR/OZRELContext.h"
#include "ozrel/IR/SymbolTable.h"
#include "ozrel/IR/Traits.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace ozrel {

// Returns quietly unless the context still holds a promise for this pair of operation type and
// interface. An open promise ends the process, since carrying on would treat the interface as
// merely absent. An operation name without a dialect is reported under '?'.
void detail::checkInterfaceNotPromised(Operation *op, TypeID interfaceID, brenvo::StringRef name) {
  OperationName opName = op->getName();
  if (!op->getContext()->hasPromisedInterface(opName.getTypeID(), interfaceID))
    return;
  Dialect *dialect = opName.getDialect();
  std::string dialectName = dialect ? dialect->getNamespace().str() : std::string("?");
  brenvo::report_fatal_error("interface '" + name.str() + "' was promised by dialect '" +
                             dialectName + "' for '" + opName.getStringRef().str() +
                             "' but no library attached it; register the extension that "
                             "implements it");
}

// Two operations match when name, counts, discardable attributes, operand and result types and
// properties agree; the operand values themselves may differ. An operation with regions never
// matches, not even itself, because region bodies are not compared.
bool detail::haveSameSignature(Operation *op, Operation *other) {
  if (op->getName() != other->getName() || op->getNumRegions() || other->getNumRegions() ||
      op->getNumOperands() != other->getNumOperands() ||
      op->getNumResults() != other->getNumResults() ||
      op->getDiscardableAttrDictionary() != other->getDiscardableAttrDictionary() ||
      op->getPropertiesStorageSize() != other->getPropertiesStorageSize())
    return false;
  for (unsigned i = 0, e = op->getNumOperands(); i != e; ++i) {
    Value value = op->getOperand(i), otherValue = other->getOperand(i);
    // The same non-null value needs no type comparison. Two null operands fall through to the next
    // test and count as a mismatch, because a null value has no type to ask for.
    if (value == otherValue && value)
      continue;
    if (!value || !otherValue || value.getType() != otherValue.getType())
      return false;
  }
  for (unsigned i = 0, e = op->getNumResults(); i != e; ++i)
    if (op->getResult(i).getType() != other->getResult(i).getType())
      return false;
  // The sizes were found equal above, so one zero size means neither side has a record and the
  // compare hook is not called.
  return op->getPropertiesStorageSize() == 0 ||
         op->getName().compareOpProperties(op->getPropertiesStorage(),
                                           other->getPropertiesStorage());
}

namespace OpTrait {
namespace impl {

namespace {
// The one check behind the count traits: `found` must equal `expected`, or
// reach it when `atLeast`. The zero and one forms have words of their own.
brenvo::LogicalResult checkCount(Operation *op, unsigned found, unsigned expected, bool atLeast,
                                 brenvo::StringRef what, const char *fixedMessage = nullptr) {
  // With `atLeast`, `expected` is a lower bound: 3 found against 2 passes, while the exact form
  // rejects it.
  if (atLeast ? found >= expected : found == expected)
    return brenvo::success();
  if (fixedMessage)
    return op->emitOpError(fixedMessage);
  InFlightDiagnostic diag = op->emitOpError();
  // For a minimum of 2 regions and 1 found, this reads "expected 2 or more regions, but found 1";
  // the exact form drops "or more".
  diag << "expected " << expected << (atLeast ? " or more " : " ") << what << ", but found "
       << found;
  return diag;
}

// The types of the operands followed by those of the results.
brenvo::SmallVector<Type, 8> operandAndResultTypes(Operation *op) {
  // The caller owns this list and must keep it alive while a TypeRange views it.
  brenvo::SmallVector<Type, 8> types;
  for (Type type : op->getOperandTypes())
    types.push_back(type);
  for (Type type : op->getResultTypes())
    types.push_back(type);
  return types;
}

// Whether every type seen has the element type (or is the type) of the first. Types are
// uniqued, so a type equal to the one before it is not looked at again: the operands and
// results of most operations share one type.
class SameElementType {
public:
  // Callers must stop at the first false. A mismatching type is still stored in `previous`, so
  // adding it a second time would return true. For tensor<4xf32>, f32, tensor<4xi32> the answers
  // are true, true, false.
  bool add(Type type) {
    if (seenAny && type == previous)
      return true;
    Type element = getElementTypeOrSelf(type);
    if (!seenAny)
      first = element;
    seenAny = true;
    previous = type;
    return element == first;
  }

private:
  // Until this is set, `previous` and `first` hold no type that was seen, so neither may be
  // compared against.
  bool seenAny = false;
  Type previous, first;
};

// Whether the operands (and the results, with `withResults`) all have one tensor type, the
// common case of the shape, element-type and rank traits, which all hold then.
bool haveOneTensorType(Operation *op, bool withResults) {
  unsigned numOperands = op->getNumOperands();
  unsigned numResults = withResults ? op->getNumResults() : 0;
  // Without values there is no type to share, so the caller goes on to its full check.
  if (numOperands + numResults == 0)
    return false;
  // The sum above is not zero, so when there are no operands at least one result exists.
  Type first = numOperands ? op->getOperand(0).getType() : op->getResult(0).getType();
  // Only tensors take the shortcut. Operands that all have type f32, for instance, still go
  // through the caller's full check.
  if (!brenvo::isa<RankedTensorType, UnrankedTensorType>(first))
    return false;
  for (unsigned i = 1; i < numOperands; ++i)
    if (op->getOperand(i).getType() != first)
      return false;
  // This starts at 0 because `first` usually comes from an operand; when it came from result 0,
  // that result is just compared with itself.
  for (unsigned i = 0; i < numResults; ++i)
    if (op->getResult(i).getType() != first)
      return false;
  return true;
}

// An empty range has no mismatch and gives true.
bool haveSameElementType(TypeRange types) {
  SameElementType same;
  for (Type type : types)
    if (!same.add(type))
      return false;
  return true;
}
} // namespace

// This and the count verifiers below differ in the count they read, the bound, and whether the
// bound is exact or a minimum. Where a fixed message is given it replaces the built one, so the
// noun passed beside it is not printed.
brenvo::LogicalResult verifyZeroRegions(Operation *op) {
  return checkCount(op, op->getNumRegions(), 0, false, "regions", "requires zero regions");
}

brenvo::LogicalResult verifyOneRegion(Operation *op) {
  return checkCount(op, op->getNumRegions(), 1, false, "regions", "requires one region");
}

brenvo::LogicalResult verifyNRegions(Operation *op, unsigned numRegions) {
  return checkCount(op, op->getNumRegions(), numRegions, false, "regions");
}

brenvo::LogicalResult verifyAtLeastNRegions(Operation *op, unsigned numRegions) {
  return checkCount(op, op->getNumRegions(), numRegions, true, "regions");
}

brenvo::LogicalResult verifyZeroResults(Operation *op) {
  return checkCount(op, op->getNumResults(), 0, false, "results", "requires zero results");
}

brenvo::LogicalResult verifyOneResult(Operation *op) {
  return checkCount(op, op->getNumResults(), 1, false, "results", "requires one result");
}

brenvo::LogicalResult verifyNResults(Operation *op, unsigned numResults) {
  return checkCount(op, op->getNumResults(), numResults, false, "results");
}

brenvo::LogicalResult verifyAtLeastNResults(Operation *op, unsigned numResults) {
  return checkCount(op, op->getNumResults(), numResults, true, "results");
}

brenvo::LogicalResult verifyZeroSuccessors(Operation *op) {
  return checkCount(op, op->getNumSuccessors(), 0, false, "successors", "requires zero successors");
}

brenvo::LogicalResult verifyZeroOperands(Operation *op) {
  return checkCount(op, op->getNumOperands(), 0, false, "operands", "requires zero operands");
}

brenvo::LogicalResult verifyOneOperand(Operation *op) {
  return checkCount(op, op->getNumOperands(), 1, false, "operands", "requires a single operand");
}

brenvo::LogicalResult verifyNOperands(Operation *op, unsigned numOperands) {
  return checkCount(op, op->getNumOperands(), numOperands, false, "operands");
}

brenvo::LogicalResult verifyAtLeastNOperands(Operation *op, unsigned numOperands) {
  return checkCount(op, op->getNumOperands(), numOperands, true, "operands");
}

// Results play no part here, so an operation whose result shape differs from its operands still
// passes.
brenvo::LogicalResult verifySameOperandsShape(Operation *op) {
  if (haveOneTensorType(op, /*withResults=*/false))
    return brenvo::success();
  if (failed(verifyCompatibleShapes(op->getOperandTypes())))
    return op->emitOpError("requires the same shape for all operands");
  return brenvo::success();
}

brenvo::LogicalResult verifySameOperandsAndResultShape(Operation *op) {
  if (haveOneTensorType(op, /*withResults=*/true))
    return brenvo::success();
  // Operands and results go into one list because the shape check takes a single range; two
  // separate calls would never compare an operand with a result.
  brenvo::SmallVector<Type, 8> types = operandAndResultTypes(op);
  if (failed(verifyCompatibleShapes(TypeRange(types))))
    return op->emitOpError("requires the same shape for all operands and results");
  return brenvo::success();
}

brenvo::LogicalResult verifySameOperandsElementType(Operation *op) {
  if (haveOneTensorType(op, /*withResults=*/false))
    return brenvo::success();
  if (!haveSameElementType(op->getOperandTypes()))
    return op->emitOpError("requires the same element type for all operands");
  return brenvo::success();
}

brenvo::LogicalResult verifySameOperandsAndResultElementType(Operation *op) {
  if (haveOneTensorType(op, /*withResults=*/true))
    return brenvo::success();
  // One checker spans both loops, so results are held to the element type of the first operand.
  // Once `ok` is false the `&&` stops further calls to `add`, as that class requires.
  SameElementType same;
  bool ok = true;
  for (Type type : op->getOperandTypes())
    ok = ok && same.add(type);
  for (Type type : op->getResultTypes())
    ok = ok && same.add(type);
  if (!ok)
    return op->emitOpError("requires the same element type for all operands and results");
  return brenvo::success();
}

brenvo::LogicalResult verifySameOperandsAndResultRank(Operation *op) {
  if (haveOneTensorType(op, /*withResults=*/true))
    return brenvo::success();
  // Stays empty until the first ranked shaped type sets it. Types without a shape or a rank are
  // skipped, so tensor<2x3xf32>, f32 and tensor<4x5xf32> pass with rank 2, and a further
  // tensor<7xf32> fails with rank 1.
  std::optional<int64_t> rank;
  Type previous;
  auto sameRank = [&](Type type) {
    // A repeated type has the rank already checked.
    if (type == previous)
      return true;
    // This is stored before the rank is compared, so a repeat of a failing type would pass. The
    // loops below prevent that by making no further calls once `ok` is false.
    previous = type;
    auto shaped = brenvo::dyn_cast<ShapedType>(type);
    if (!shaped || !shaped.hasRank())
      return true;
    if (!rank)
      rank = shaped.getRank();
    return *rank == shaped.getRank();
  };
  bool ok = true;
  for (Type type : op->getOperandTypes())
    ok = ok && sameRank(type);
  for (Type type : op->getResultTypes())
    ok = ok && sameRank(type);
  if (!ok)
    return op->emitOpError("requires the same rank for all operands and results");
  return brenvo::success();
}

// This asks for less than identical types: the element types must be equal, but the shapes need
// only satisfy verifyCompatibleShapes.
brenvo::LogicalResult verifySameOperandsAndResultType(Operation *op) {
  if (haveOneTensorType(op, /*withResults=*/true))
    return brenvo::success();
  brenvo::SmallVector<Type, 8> types = operandAndResultTypes(op);
  if (!haveSameElementType(types) || failed(verifyCompatibleShapes(TypeRange(types))))
    return op->emitOpError("requires the same type for all operands and results");
  return brenvo::success();
}

// Tensor results are judged by their element type and other results by the type itself. An
// operation without results passes.
brenvo::LogicalResult verifyResultsAreFloatLike(Operation *op) {
  for (Type type : op->getResultTypes())
    if (!brenvo::isa<FloatType>(getElementTypeOrSelf(type)))
      return op->emitOpError("requires a floating point type for all results");
  return brenvo::success();
}

// Folds the operand shapes from left to right into one broadcast shape and holds each ranked
// result to it. Operands of shape 4x1 and 3 give 4x3, so a result of 4x3 or ?x3 passes, while 4x4
// (wrong size) and 3 (wrong rank) fail.
brenvo::LogicalResult verifyCompatibleOperandBroadcast(Operation *op) {
  if (haveOneTensorType(op, /*withResults=*/true))
    return brenvo::success();
  // Unranked operands say nothing about the result shape.
  brenvo::SmallVector<int64_t, 6> broadcast, next;
  // The broadcast shape so far; while one operand type has been seen, that type's own shape.
  brenvo::ArrayRef<int64_t> shape;
  bool first = true;
  Type previous;
  // The operands' one shaped type, while no other has been seen.
  Type onlyType;
  for (Type type : op->getOperandTypes()) {
    // Broadcasting again with the shape just broadcast changes nothing.
    if (!first && type == previous)
      continue;
    previous = type;
    auto shaped = brenvo::dyn_cast<ShapedType>(type);
    if (!shaped)
      continue;
    // One unranked operand settles the whole check: later operands and the results are not looked
    // at, though a clash among earlier operands has already been reported.
    if (!shaped.hasRank())
      return brenvo::success();
    if (first) {
      // This views the type's own dimensions, so nothing is copied while only one shaped type has
      // been seen.
      shape = shaped.getShape();
      onlyType = type;
      first = false;
      continue;
    }
    // With a second shaped type in play, equality with one operand type no longer proves that a
    // result has the broadcast shape, so each ranked result must be compared by dimensions.
    onlyType = Type();
    // The output must be `next`, because `shape` may view `broadcast` and getBroadcastedShape
    // clears its output before it reads its inputs.
    if (!util::getBroadcastedShape(shape, shaped.getShape(), next))
      return op->emitOpError("operands don't have broadcast-compatible shapes");
    // After the swap `shape` must be pointed at `broadcast` again, since its old view no longer
    // shows the newest shape.
    std::swap(broadcast, next);
    shape = broadcast;
  }
  // No operand had a shape, so there is nothing to hold the results to.
  if (first)
    return brenvo::success();
  for (Type type : op->getResultTypes()) {
    // A result of the operands' one type has their shape.
    if (onlyType && type == onlyType)
      continue;
    auto shaped = brenvo::dyn_cast<ShapedType>(type);
    if (!shaped || !shaped.hasRank())
      continue;
    brenvo::ArrayRef<int64_t> resultShape = shaped.getShape();
    // Results get no implied leading dimensions: their rank must equal the broadcast rank exactly.
    bool compatible = resultShape.size() == shape.size();
    for (size_t i = 0; compatible && i < shape.size(); ++i) {
      int64_t expected = shape[i], actual = resultShape[i];
      // A dynamic size on either side could turn out equal at run time, so it is accepted. A
      // static 1 gets no such leniency: a result size of 1 against an expected 4 fails.
      if (ShapedType::isDynamic(expected) || ShapedType::isDynamic(actual))
        continue;
      compatible = expected == actual;
    }
    if (!compatible)
      return op->emitOpError() << "result type " << type
                               << " not broadcast compatible with broadcasted operands's shapes";
  }
  return brenvo::success();
}

// An operation outside a block fails as well. The null test comes first, and a block that holds
// `op` is not empty, so `back()` has an element to return.
brenvo::LogicalResult verifyIsTerminator(Operation *op) {
  Block *block = op->getBlock();
  if (!block || &block->back() != op)
    return op->emitOpError("must be the last operation in the parent block");
  return brenvo::success();
}

brenvo::LogicalResult verifyNoTerminatorRegions(Operation *) {
  return brenvo::success();
}

// Walks the regions with a work list instead of recursion, so deep nesting does not use up the
// call stack. It stops at the first operand defined outside the operation's own regions.
brenvo::LogicalResult verifyIsIsolatedFromAbove(Operation *isolatedOp) {
  if (detail::isIsolationEstablished(isolatedOp))
    return brenvo::success();
  // Every operand inside must be defined inside; nested isolated operations
  // check their own regions.
  brenvo::SmallVector<Region *, 8> pending;
  for (Region &region : isolatedOp->getRegions())
    pending.push_back(&region);
  // Most operands come from the region of the one before them, already found inside.
  Region *knownInside = nullptr;
  while (!pending.empty()) {
    // Regions found during the walk wait until the current one is finished, and the last one added
    // is taken next, so the first error reported need not be the first in textual order.
    Region *region = pending.pop_back_val();
    for (Block &block : *region) {
      for (Operation &op : block) {
        for (OpOperand &operand : op.getOpOperands()) {
          Value value = operand.get();
          // A null operand refers to no definition, so it cannot break isolation.
          if (!value)
            continue;
          Block *defBlock = nullptr;
          if (auto result = brenvo::dyn_cast<OpResult>(value))
            defBlock = result.getOwner()->getBlock();
          else
            defBlock = brenvo::cast<BlockArgument>(value).getOwner();
          // A definition that sits in no block or no region has a null region here and is treated
          // as outside.
          Region *defRegion = defBlock ? defBlock->getParent() : nullptr;
          // The null test matters: without it a definition with no region would equal the initial
          // null `knownInside` and slip through.
          if (defRegion && defRegion == knownInside)
            continue;
          // Any region of the isolated operation will do, so a value defined in one of its regions
          // and used in another passes this check.
          bool inside = false;
          for (Region &own : isolatedOp->getRegions())
            if (defRegion && own.isAncestor(defRegion))
              inside = true;
          if (!inside) {
            InFlightDiagnostic diag = op.emitOpError("using value defined outside the region");
            diag.attachNote(isolatedOp->getLoc()) << "required by region isolation constraints";
            return diag;
          }
          knownInside = defRegion;
        }
        if (op.getNumRegions() && !op.hasTrait<OpTrait::IsIsolatedFromAbove>())
          for (Region &nested : op.getRegions())
            pending.push_back(&nested);
      }
    }
  }
  return brenvo::success();
}

brenvo::LogicalResult verifySingleBlock(Operation *op) {
  for (unsigned i = 0, e = op->getNumRegions(); i != e; ++i) {
    Region &region = op->getRegion(i);
    if (region.empty())
      continue;
    if (!region.hasOneBlock())
      return op->emitOpError() << "expects region #" << i << " to have 0 or 1 blocks";
  }
  return brenvo::success();
}

// Each region that has blocks must have exactly one, and that block must end with the named
// operation. Empty regions are accepted, and the first violation ends the check.
brenvo::LogicalResult verifySingleBlockImplicitTerminator(Operation *op,
                                                          brenvo::StringRef terminatorName) {
  for (unsigned i = 0, e = op->getNumRegions(); i != e; ++i) {
    Region &region = op->getRegion(i);
    if (region.empty())
      continue;
    if (!region.hasOneBlock())
      return op->emitOpError() << "expects region #" << i << " to have 0 or 1 blocks";
    Block &block = region.front();
    // This has to come before `back()`, which needs at least one operation in the block.
    if (block.empty())
      return op->emitOpError("expects a non-empty block");
    Operation &terminator = block.back();
    // The names are compared as text, because the caller supplies a string and not a type
    // identifier.
    if (terminator.getName().getStringRef() == terminatorName)
      continue;
    InFlightDiagnostic diag = op->emitOpError();
    diag << "expects regions to end with '" << terminatorName << "', found '"
         << terminator.getName().getStringRef() << "'";
    diag.attachNote(std::nullopt) << "in custom textual format, the absence of terminator implies '"
                                  << terminatorName << "'";
    return diag;
  }
  return brenvo::success();
}

// The decision rests on `ids` alone, while `names` only feeds the message, so both lists should
// describe the same operations. Names a and b print as "expects parent op to be one of 'a', 'b'".
// An operation without a parent fails too.
brenvo::LogicalResult verifyHasParent(Operation *op, brenvo::ArrayRef<brenvo::StringRef> names,
                                      brenvo::ArrayRef<TypeID> ids) {
  Operation *parent = op->getParentOp();
  if (parent)
    for (TypeID id : ids)
      if (parent->getName().getTypeID() == id)
        return brenvo::success();
  InFlightDiagnostic diag = op->emitOpError();
  diag << "expects parent op ";
  if (names.size() != 1)
    diag << "to be one of ";
  for (size_t i = 0; i != names.size(); ++i) {
    if (i)
      diag << ", ";
    diag << "'" << names[i] << "'";
  }
  return diag;
}

brenvo::LogicalResult verifySymbolTable(Operation *op) {
  // The uniqueness walk below calls `front()` on region 0, which this test makes valid.
  if (op->getNumRegions() != 1 || !op->getRegion(0).hasOneBlock())
    return op->emitOpError("symbol tables must have one region with exactly one block");
  if (detail::areSymbolNamesEstablishedUnique(op))
    return brenvo::success();
  // The names stay in their uniqued storage: a module of many functions is checked without an
  // allocation per symbol.
  brenvo::OpenHashMap<std::string_view, Operation *> seen;
  // Only direct children are compared; names inside nested operations are not looked at here.
  for (Operation &nested : op->getRegion(0).front()) {
    StringAttr name = ozrel::SymbolTable::getSymbolName(&nested);
    if (!name)
      continue;
    // A failed insert leaves the earlier entry in place. For symbols a, b, a the error lands on
    // the third operation and the note points to the first.
    auto [existing, added] = seen.insert(name.getValue(), &nested);
    if (added)
      continue;
    InFlightDiagnostic diag = nested.emitError();
    diag << "redefinition of symbol named '" << name.getValue() << "'";
    diag.attachNote((*existing)->getLoc()) << "see existing symbol definition here";
    return diag;
  }
  return brenvo::success();
}

brenvo::LogicalResult verifySymbol(Operation *op) {
  Attribute name = op->getAttr(ozrel::SymbolTable::getSymbolAttrName());
  // An operation that lacks the symbol interface cannot declare itself optional, so it must carry
  // a name.
  bool optional = false;
  if (auto symbol = brenvo::dyn_cast<SymbolOpInterface>(op))
    optional = symbol.isOptionalSymbol();
  if (!name) {
    if (!optional)
      return op->emitOpError("requires string attribute 'sym_name'");
  } else if (!brenvo::isa<StringAttr>(name)) {
    return op->emitOpError("requires string attribute 'sym_name'");
  }
  // A missing visibility attribute is accepted; one that is present must be one of the three
  // strings.
  if (Attribute visibility = op->getAttr(ozrel::SymbolTable::getVisibilityAttrName())) {
    auto text = brenvo::dyn_cast<StringAttr>(visibility);
    if (!text || (text.getValue() != "public" && text.getValue() != "private" &&
                  text.getValue() != "nested"))
      return op->emitOpError() << "visibility expected to be one of [\"public\", \"private\", "
                                  "\"nested\"], but got "
                               << visibility;
  }
  if (op->getNumResults() != 0)
    return op->emitOpError("symbols must not have results");
  Operation *parent = op->getParentOp();
  // A symbol without a parent passes, so it can be verified before it is inserted anywhere.
  if (parent && !parent->hasTrait<OpTrait::SymbolTable>())
    return op->emitOpError("symbol's parent must have the SymbolTable trait");
  return brenvo::success();
}

// A non-null entry in `operands` marks that operand as constant. With c1, x, c2, y, where c1 and
// c2 are constants, the new order is x, y, c1, c2. Success with no results pushed means the
// operation was changed in place.
brenvo::LogicalResult foldCommutative(Operation *op, brenvo::ArrayRef<Attribute> operands,
                                      brenvo::SmallVectorImpl<OpFoldResult> &) {
  // Constants go last, keeping the relative order within each group.
  unsigned n = op->getNumOperands();
  if (n < 2 || operands.size() != n)
    return brenvo::failure();
  brenvo::SmallVector<Value, 4> nonConstant, constant;
  for (unsigned i = 0; i != n; ++i)
    (operands[i] ? constant : nonConstant).push_back(op->getOperand(i));
  brenvo::SmallVector<Value, 4> reordered(nonConstant.begin(), nonConstant.end());
  reordered.append(constant.begin(), constant.end());
  bool changed = false;
  for (unsigned i = 0; i != n; ++i)
    changed |= reordered[i] != op->getOperand(i);
  // Failure here means there was nothing to do. Returning success for an order that is already
  // right would let a driver that folds until nothing changes run forever.
  if (!changed)
    return brenvo::failure();
  op->setOperands(reordered);
  return brenvo::success();
}

} // namespace impl

//===--- Broadcast utilities ---===//

namespace util {

// Aligns the shapes at their last dimension and combines them pair by pair: 8x1x3 with 5x3 gives
// 8x5x3. `resultShape` must not share storage with an input, because it is cleared first. It is
// left empty on failure.
bool getBroadcastedShape(brenvo::ArrayRef<int64_t> shape1, brenvo::ArrayRef<int64_t> shape2,
                         brenvo::SmallVectorImpl<int64_t> &resultShape) {
  resultShape.clear();
  size_t rank = std::max(shape1.size(), shape2.size());
  resultShape.resize(rank);
  for (size_t i = 0; i != rank; ++i) {
    // Missing leading dimensions act as 1.
    int64_t dim1 = i < rank - shape1.size() ? 1 : shape1[i - (rank - shape1.size())];
    int64_t dim2 = i < rank - shape2.size() ? 1 : shape2[i - (rank - shape2.size())];
    int64_t &out = resultShape[i];
    // The tests for 1 come before those for dynamic sizes, so 1 with ? stays ?.
    if (dim1 == 1) {
      out = dim2;
    } else if (dim2 == 1) {
      // A dynamic size against a static size other than 1 takes the static one: ? with 4 gives 4,
      // since at run time the ? can only be 1 or 4. Two dynamic sizes stay dynamic.
      out = dim1;
    } else if (ShapedType::isDynamic(dim1)) {
      out = dim2;
    } else if (ShapedType::isDynamic(dim2)) {
      out = dim1;
    } else if (dim1 == dim2) {
      out = dim1;
    } else {
      resultShape.clear();
      return false;
    }
  }
  return true;
}

bool staticallyKnownBroadcastable(brenvo::ArrayRef<int64_t> shape1,
                                  brenvo::ArrayRef<int64_t> shape2) {
  brenvo::SmallVector<int64_t, 6> a(shape1.begin(), shape1.end());
  brenvo::SmallVector<int64_t, 6> b(shape2.begin(), shape2.end());
  brenvo::SmallVector<int64_t, 6> shapes[] = {a, b};
  // Spelling out the ArrayRef type selects the list overload below.
  return staticallyKnownBroadcastable(brenvo::ArrayRef<brenvo::SmallVector<int64_t, 6>>(shapes));
}

// Answers true only when static sizes alone prove the broadcast. Shapes 4x1 and 4x3 pass, while
// ?x3 with 1x3 gives false because a dynamic size proves nothing here. An empty list gives true.
bool staticallyKnownBroadcastable(brenvo::ArrayRef<brenvo::SmallVector<int64_t, 6>> shapes) {
  size_t rank = 0;
  for (const auto &shape : shapes)
    rank = std::max(rank, shape.size());
  for (size_t i = 0; i != rank; ++i) {
    // Per aligned dimension: all non-1 sizes must be the same static size.
    std::optional<int64_t> seen;
    for (const auto &shape : shapes) {
      // `rank` is the largest size in the list, so the subtraction cannot wrap. Shapes too short
      // to reach this dimension are skipped, which equals treating them as 1.
      if (i < rank - shape.size())
        continue;
      int64_t dim = shape[i - (rank - shape.size())];
      if (dim == 1)
        continue;
      if (ShapedType::isDynamic(dim))
        return false;
      if (seen && *seen != dim)
        return false;
      seen = dim;
    }
  }
  return true;
}

// Returns a null type when the shapes clash, or when no element type was given and the two inputs
// disagree on theirs. A given `elementType` is used as is, without comparing it to the inputs.
Type getBroadcastedType(Type type1, Type type2, Type elementType) {
  if (!elementType) {
    elementType = getElementTypeOrSelf(type1);
    if (getElementTypeOrSelf(type2) != elementType)
      return Type();
  }
  auto shaped1 = brenvo::dyn_cast<ShapedType>(type1);
  auto shaped2 = brenvo::dyn_cast<ShapedType>(type2);
  // Two types without a shape broadcast to the bare element type.
  if (!shaped1 && !shaped2)
    return elementType;
  // One unranked side makes the whole result unranked, whatever shape the other side has.
  if ((shaped1 && !shaped1.hasRank()) || (shaped2 && !shaped2.hasRank()))
    return UnrankedTensorType::get(elementType);
  // A type without a shape counts as rank 0, so f32 with tensor<2x3xf32> takes the shape 2x3.
  brenvo::ArrayRef<int64_t> shape1 = shaped1 ? shaped1.getShape() : brenvo::ArrayRef<int64_t>();
  brenvo::ArrayRef<int64_t> shape2 = shaped2 ? shaped2.getShape() : brenvo::ArrayRef<int64_t>();
  brenvo::SmallVector<int64_t, 6> shape;
  if (!getBroadcastedShape(shape1, shape2, shape))
    return Type();
  // The first type that has a shape serves as the pattern for the result, so the order of the
  // arguments can matter when the two are of different kinds.
  ShapedType base = shaped1 ? shaped1 : shaped2;
  return base.clone(shape, elementType);
}

} // namespace util
} // namespace OpTrait
} // namespace ozrel
