/*
 * Implements patterns, pattern sets and the rewriters through which patterns change the IR. Every
 * mutation here pairs the change with a listener notification, which lets a driver keep its own
 * records in step. Larger edits are built from smaller ones: replaceOp redirects uses and then
 * erases, and mergeBlocks goes through inlineBlockBefore, which ends in eraseBlock. Misuse that
 * would leave broken IR, such as mismatched counts or erasing a value still in use, ends in a
 * fatal error.
 */
#include "ozrel/Rewrite/PatternMatch.h"

#include "brenvo/ErrorHandling.h"
#include "ozrel/IR/Block.h"
#include "ozrel/IR/Operation.h"
#include "ozrel/IR/Region.h"

#include <string>

namespace ozrel {

//===--- Fold results ---===//

void OpFoldResult::print(brenvo::raw_ostream &os) const {
  if (attr) {
    attr.print(os);
  } else if (value) {
    os << "value of type ";
    value.getType().print(os);
  } else {
    os << "<<null>>";
  }
}

// Keeps one entry per result; those that hold a Value come out as null attributes.
brenvo::SmallVector<Attribute> getAsAttributes(brenvo::ArrayRef<OpFoldResult> results) {
  brenvo::SmallVector<Attribute> attrs;
  attrs.reserve(results.size());
  for (const OpFoldResult &result : results)
    attrs.push_back(result.getAttribute());
  return attrs;
}

//===--- Patterns ---===//

PatternBenefit::PatternBenefit(unsigned benefit) {
  // kImpossible is reserved as the marker that FrozenRewritePatternSet filters on, so it cannot be
  // given as an ordinary benefit. Testing before the cast also keeps a large number from wrapping:
  // 65537 would become 1 in an unsigned short of 16 bits.
  if (benefit >= kImpossible)
    brenvo::report_fatal_error("pattern benefit is too large; the largest is 65534");
  value = static_cast<unsigned short>(benefit);
}

// The four constructors differ in how the root is recorded: here as an operation name, below as
// nothing, an interface ID or a trait ID. FrozenRewritePatternSet files the pattern by that
// choice.
Pattern::Pattern(brenvo::StringRef rootName, PatternBenefit benefit, OZRELContext *context,
                 brenvo::ArrayRef<brenvo::StringRef> generatedNames)
    : rootMatch(RootMatch::OperationName), rootName(OperationName(rootName, context)),
      benefit(benefit), context(context) {
  setGeneratedNames(generatedNames);
}

Pattern::Pattern(MatchAnyOpTypeTag, PatternBenefit benefit, OZRELContext *context,
                 brenvo::ArrayRef<brenvo::StringRef> generatedNames)
    : rootMatch(RootMatch::Any), benefit(benefit), context(context) {
  setGeneratedNames(generatedNames);
}

Pattern::Pattern(MatchInterfaceOpTypeTag, TypeID interfaceID, PatternBenefit benefit,
                 OZRELContext *context, brenvo::ArrayRef<brenvo::StringRef> generatedNames)
    : rootMatch(RootMatch::Interface), rootID(interfaceID), benefit(benefit), context(context) {
  setGeneratedNames(generatedNames);
}

Pattern::Pattern(MatchTraitOpTypeTag, TypeID traitID, PatternBenefit benefit, OZRELContext *context,
                 brenvo::ArrayRef<brenvo::StringRef> generatedNames)
    : rootMatch(RootMatch::Trait), rootID(traitID), benefit(benefit), context(context) {
  setGeneratedNames(generatedNames);
}

// Reads `context`, so it is called from the constructor bodies, once the members are set.
void Pattern::setGeneratedNames(brenvo::ArrayRef<brenvo::StringRef> names) {
  generatedOps.reserve(names.size());
  for (brenvo::StringRef name : names)
    generatedOps.push_back(OperationName(name, context));
}

void Pattern::addDebugLabels(brenvo::ArrayRef<brenvo::StringRef> labels) {
  // Copied into owned strings, so the caller's label text need not outlive the call.
  for (brenvo::StringRef label : labels)
    debugLabels.push_back(label.str());
}

void RewritePattern::anchor() {}

//===--- Pattern sets ---===//

RewritePatternSet::RewritePatternSet(std::unique_ptr<RewritePattern> pattern)
    : context(pattern->getContext()) {
  nativePatterns.emplace_back(std::move(pattern));
}

// A null pattern is ignored. Returning the set allows calls to be chained.
RewritePatternSet &RewritePatternSet::add(std::unique_ptr<RewritePattern> pattern) {
  if (pattern)
    nativePatterns.emplace_back(std::move(pattern));
  return *this;
}

//===--- Listeners ---===//

void RewriterBase::Listener::notifyOperationReplaced(Operation *op, Operation *replacement) {
  notifyOperationReplaced(op, ValueRange(replacement->getResults()));
}

// The wrapped listener may be a plain builder listener, which knows only insertions. This gives
// null for such a one, and for no listener, so the rewriter-only notifications are dropped.
RewriterBase::Listener *RewriterBase::ForwardingListener::rewriterListener() const {
  return brenvo::dyn_cast_or_null<RewriterBase::Listener>(listener);
}

void RewriterBase::ForwardingListener::notifyOperationInserted(Operation *op,
                                                               InsertPoint previous) {
  if (listener)
    listener->notifyOperationInserted(op, previous);
}
void RewriterBase::ForwardingListener::notifyBlockInserted(Block *block, Region *previous,
                                                           Region::iterator previousIt) {
  if (listener)
    listener->notifyBlockInserted(block, previous, previousIt);
}
void RewriterBase::ForwardingListener::notifyBlockErased(Block *block) {
  if (Listener *l = rewriterListener())
    l->notifyBlockErased(block);
}
void RewriterBase::ForwardingListener::notifyOperationModified(Operation *op) {
  if (Listener *l = rewriterListener())
    l->notifyOperationModified(op);
}
void RewriterBase::ForwardingListener::notifyOperationReplaced(Operation *op, Operation *newOp) {
  if (Listener *l = rewriterListener())
    l->notifyOperationReplaced(op, newOp);
}
void RewriterBase::ForwardingListener::notifyOperationReplaced(Operation *op,
                                                               ValueRange replacement) {
  if (Listener *l = rewriterListener())
    l->notifyOperationReplaced(op, replacement);
}
void RewriterBase::ForwardingListener::notifyOperationErased(Operation *op) {
  if (Listener *l = rewriterListener())
    l->notifyOperationErased(op);
}
void RewriterBase::ForwardingListener::notifyPatternBegin(const Pattern &pattern, Operation *op) {
  if (Listener *l = rewriterListener())
    l->notifyPatternBegin(pattern, op);
}
void RewriterBase::ForwardingListener::notifyPatternEnd(const Pattern &pattern,
                                                        brenvo::LogicalResult status) {
  if (Listener *l = rewriterListener())
    l->notifyPatternEnd(pattern, status);
}
void RewriterBase::ForwardingListener::notifyMatchFailure(
    Location loc, brenvo::function_ref<void(Diagnostic &)> reasonCallback) {
  if (Listener *l = rewriterListener())
    l->notifyMatchFailure(loc, reasonCallback);
}

//===--- Rewriters ---===//

RewriterBase::~RewriterBase() = default;
PatternRewriter::~PatternRewriter() = default;
IRRewriter::~IRRewriter() = default;

// Null when there is no listener or when it is a plain builder listener without the rewriter
// hooks.
RewriterBase::Listener *RewriterBase::getRewriterListener() const {
  return brenvo::dyn_cast_or_null<Listener>(listener);
}

void RewriterBase::replaceOp(Operation *op, ValueRange newValues) {
  if (op->getNumResults() != newValues.size())
    brenvo::report_fatal_error("replaceOp: " + std::to_string(newValues.size()) +
                               " replacement values for an operation with " +
                               std::to_string(op->getNumResults()) + " results");
  // Sent before any use is redirected, so the listener can still see who uses the old results.
  if (Listener *l = getRewriterListener())
    l->notifyOperationReplaced(op, newValues);
  // Result i is replaced by value i. Once all uses have moved, eraseOp accepts the operation; a
  // new value that is one of its own results would leave uses behind and be fatal there.
  for (unsigned i = 0, e = op->getNumResults(); i != e; ++i)
    replaceAllUsesWith(op->getResult(i), newValues[i]);
  eraseOp(op);
}

void RewriterBase::replaceOp(Operation *op, Operation *newOp) {
  if (op->getNumResults() != newOp->getNumResults())
    brenvo::report_fatal_error("replaceOp: the replacement operation has " +
                               std::to_string(newOp->getNumResults()) + " results, not " +
                               std::to_string(op->getNumResults()));
  // The listener gets the operation form here, so that it can tell a one-to-one replacement from a
  // list of values.
  if (Listener *l = getRewriterListener())
    l->notifyOperationReplaced(op, newOp);
  for (unsigned i = 0, e = op->getNumResults(); i != e; ++i)
    replaceAllUsesWith(op->getResult(i), newOp->getResult(i));
  eraseOp(op);
}

// Must run before the erasure itself, while the operations can still be inspected.
void RewriterBase::notifyErasure(Operation *op) {
  Listener *l = getRewriterListener();
  if (!l)
    return;
  // Nested operations first, innermost first, so that a listener never sees
  // an operation whose regions still hold operations it was not told about.
  op->walk([&](Operation *nested) { l->notifyOperationErased(nested); });
}

void RewriterBase::eraseOp(Operation *op) {
  // Erasing a definition that still has users would leave them with dangling operands, so this
  // check is fatal rather than silent.
  if (!op->use_empty())
    brenvo::report_fatal_error("eraseOp: the results of '" + op->getName().getStringRef().str() +
                               "' still have uses");
  notifyErasure(op);
  op->erase();
}

void RewriterBase::eraseBlock(Block *block) {
  // All arguments are checked before the first operation is erased.
  for (BlockArgument arg : block->getArguments())
    if (!arg.use_empty())
      brenvo::report_fatal_error("eraseBlock: a block argument still has uses");
  // Operations from the back, so that uses go before their definitions.
  while (!block->empty()) {
    Operation &op = block->back();
    // Uses elsewhere, in other blocks for example, would make eraseOp abort, so they are dropped
    // first.
    op.dropAllUses();
    eraseOp(&op);
  }
  // The block is empty by now but still exists, so the listener may look at it.
  if (Listener *l = getRewriterListener())
    l->notifyBlockErased(block);
  block->erase();
}

// To be called after a direct change to `op`; without it a driver that relies on notifications
// does not learn that the operation is worth another visit.
void RewriterBase::finalizeOpModification(Operation *op) {
  if (Listener *l = getRewriterListener())
    l->notifyOperationModified(op);
}

void RewriterBase::replaceAllUsesWith(Value from, Value to) {
  // Without this, users would be reported as modified although nothing changed.
  if (from == to)
    return;
  // The uses are collected first, because set() takes an operand out of the use list being walked.
  brenvo::SmallVector<OpOperand *, 8> uses;
  for (OpOperand &use : from.getUses())
    uses.push_back(&use);
  // Goes by operand, not by user: an operation that uses `from` twice is updated in two steps.
  for (OpOperand *use : uses)
    modifyOpInPlace(use->getOwner(), [&] { use->set(to); });
}

void RewriterBase::replaceAllUsesWith(ValueRange from, ValueRange to) {
  if (from.size() != to.size())
    brenvo::report_fatal_error("replaceAllUsesWith: the value counts differ");
  for (size_t i = 0, e = from.size(); i != e; ++i)
    replaceAllUsesWith(from[i], to[i]);
}

void RewriterBase::replaceUsesWithIf(Value from, Value to,
                                     brenvo::function_ref<bool(OpOperand &)> functor,
                                     bool *allUsesReplaced) {
  // Stays true when `from` has no uses at all.
  bool all = true;
  brenvo::SmallVector<OpOperand *, 8> uses;
  for (OpOperand &use : from.getUses())
    uses.push_back(&use);
  for (OpOperand *use : uses) {
    // The predicate is asked just before each replacement, so it sees the uses earlier in the list
    // already redirected.
    if (functor(*use))
      modifyOpInPlace(use->getOwner(), [&] { use->set(to); });
    else
      all = false;
  }
  if (allUsesReplaced)
    *allUsesReplaced = all;
}

void RewriterBase::replaceAllUsesExcept(Value from, Value to, Operation *exceptedUser) {
  // Lets `to` be computed from `from`: the operation that does so keeps its operand instead of
  // coming to use its own result.
  replaceUsesWithIf(from, to, [&](OpOperand &use) { return use.getOwner() != exceptedUser; });
}

void RewriterBase::replaceAllOpUsesWith(Operation *from, ValueRange to) {
  if (Listener *l = getRewriterListener())
    l->notifyOperationReplaced(from, to);
  replaceAllUsesWith(ValueRange(from->getResults()), to);
}

// Moves the operations of `source` in front of `before` and erases the emptied block. `source` and
// `dest` must differ, because the loop ends only when `source` is empty.
void RewriterBase::inlineBlockBefore(Block *source, Block *dest, Block::iterator before,
                                     ValueRange argValues) {
  if (argValues.size() != source->getNumArguments())
    brenvo::report_fatal_error("inlineBlockBefore: expected one value per block argument");
  // Arguments are replaced while the operations are still in `source`. eraseBlock below insists
  // that no argument has uses left.
  for (unsigned i = 0, e = source->getNumArguments(); i != e; ++i)
    replaceAllUsesWith(source->getArgument(i), argValues[i]);

  Listener *l = getRewriterListener();
  while (!source->empty()) {
    Operation *op = &source->front();
    // The position after `op` must be taken before the move, since afterwards its neighbour is one
    // in `dest`. It tells the listener where `op` came from.
    Block::iterator next(op, &source->getOperations());
    ++next;
    InsertPoint previous(source, next);
    // `before` stays put and each operation lands right in front of it, so the order is kept: a, b
    // moved before x give a, b, x.
    op->moveBefore(dest, before);
    if (l)
      l->notifyOperationInserted(op, previous);
  }
  eraseBlock(source);
}

void RewriterBase::inlineBlockBefore(Block *source, Operation *op, ValueRange argValues) {
  // `op` must be in a block, as its block becomes the destination.
  inlineBlockBefore(source, op->getBlock(), Block::iterator(op, &op->getBlock()->getOperations()),
                    argValues);
}

void RewriterBase::mergeBlocks(Block *source, Block *dest, ValueRange argValues) {
  inlineBlockBefore(source, dest, dest->end(), argValues);
}

// Moves the blocks one at a time from the front, which keeps their order before `before`. The two
// regions must differ, because the loop ends only when `region` is empty.
void RewriterBase::inlineRegionBefore(Region &region, Region &parent, Region::iterator before) {
  while (!region.empty()) {
    Block *block = &region.front();
    // Advanced past `block` before the removal, while the block is still linked into `region`.
    Region::iterator previousIt(block, &region.getBlocks());
    ++previousIt;
    region.getBlocks().remove(block);
    parent.getBlocks().insert(before, block);
    if (listener)
      listener->notifyBlockInserted(block, &region, previousIt);
  }
}

void RewriterBase::inlineRegionBefore(Region &region, Block *before) {
  Region *parent = before->getParent();
  inlineRegionBefore(region, *parent, Region::iterator(before, &parent->getBlocks()));
}

void RewriterBase::moveOpBefore(Operation *op, Operation *existingOp) {
  Block *block = op->getBlock();
  // Stays at its default when `op` was in no block, which marks a fresh insertion rather than a
  // move.
  InsertPoint previous;
  if (block) {
    Block::iterator next(op, &block->getOperations());
    ++next;
    previous = InsertPoint(block, next);
  }
  op->moveBefore(existingOp);
  // A move is reported as an insertion with the former position attached.
  if (listener)
    listener->notifyOperationInserted(op, previous);
}

void RewriterBase::moveOpAfter(Operation *op, Operation *existingOp) {
  Block *block = op->getBlock();
  InsertPoint previous;
  // The old position is recorded first, as moving relinks `op` into another place.
  if (block) {
    Block::iterator next(op, &block->getOperations());
    ++next;
    previous = InsertPoint(block, next);
  }
  op->moveAfter(existingOp);
  if (listener)
    listener->notifyOperationInserted(op, previous);
}

brenvo::LogicalResult
RewriterBase::notifyMatchFailure(Location loc, brenvo::function_ref<void(Diagnostic &)> reason) {
  if (Listener *l = getRewriterListener())
    l->notifyMatchFailure(loc, reason);
  // Returning failure lets a pattern report the reason and give up in a single return statement.
  return brenvo::failure();
}

brenvo::LogicalResult RewriterBase::notifyMatchFailure(Location loc, brenvo::StringRef message) {
  // The text is only copied into a note when a listener wants one.
  if (Listener *l = getRewriterListener())
    l->notifyMatchFailure(loc, [&](Diagnostic &diag) { diag << message; });
  return brenvo::failure();
}

} // namespace ozrel
