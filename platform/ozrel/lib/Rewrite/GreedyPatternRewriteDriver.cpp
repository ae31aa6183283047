/*
 * Applies folds and rewrite patterns to the operations of a region until nothing changes or a
 * limit is reached. GreedyDriver is both the driver and its rewriter's listener: insertions and
 * modifications made by a fold or pattern come back as notifications that queue the operation
 * again, and erasures withdraw it. Each iteration fills the worklist from the whole region and
 * drains it, erasing dead operations, then trying to fold, then trying patterns. A further
 * iteration runs only if the last one changed something. Notifications are also passed on to the
 * listener in the config, if there is one.
 */
#include "ozrel/Rewrite/GreedyPatternRewriteDriver.h"

#include "ozrel/IR/Block.h"
#include "ozrel/IR/Operation.h"
#include "ozrel/IR/Region.h"
#include "ozrel/Interfaces/SideEffectInterfaces.h"
#include "ozrel/Rewrite/FoldUtils.h"

#include "brenvo/OpenHashMap.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <unordered_set>
#include <vector>

namespace ozrel {

namespace {

/// Operations waiting to be processed: a stack without duplicates from which
/// any operation can be withdrawn in constant time.
class Worklist {
public:
  /// Adds `op` unless it is already waiting.
  void push(Operation *op) {
    // The index stored is the slot that push_back fills next, so positions[op] names the place of
    // `op` in `list`. If the operation is already waiting, neither container changes and it keeps
    // its old place.
    if (positions.insert(op, list.size()).second)
      list.push_back(op);
  }
  /// The most recently added operation still waiting, or null.
  Operation *pop() {
    while (!list.empty()) {
      Operation *op = list.back();
      list.pop_back();
      // Null slots are left by remove() and are skipped here.
      if (op) {
        positions.erase(op);
        return op;
      }
    }
    return nullptr;
  }
  /// Withdraws `op` if it is waiting.
  void remove(Operation *op) {
    size_t *position = positions.find(op);
    if (!position)
      return;
    // The slot is blanked rather than erased, since erasing it would shift later entries and
    // invalidate their stored positions. With A, B, C in slots 0, 1, 2, removing B blanks slot 1;
    // pop() then gives C, skips the blank and gives A.
    list[*position] = nullptr;
    positions.erase(op);
  }
  /// Withdraws everything.
  void clear() {
    list.clear();
    positions.clear();
  }
  /// Room for `n` operations.
  void reserve(size_t n) {
    list.reserve(n);
    positions.reserve(n);
  }

private:
  std::vector<Operation *> list;
  brenvo::OpenHashMap<Operation *, size_t> positions;
};

/// The driver: the rewriter's listener, so that it sees every change.
class GreedyDriver final : public RewriterBase::Listener {
public:
  // The rewriter gets `this` as its listener, which is how changes made by patterns reach the
  // worklist.
  GreedyDriver(Region &region, const FrozenRewritePatternSet &patterns,
               const GreedyRewriteConfig &config)
      : region(region), patterns(patterns), config(config), rewriter(region.getContext(), this) {}

  GreedyRewriteStats run();

  // Listener hooks.
  void notifyOperationInserted(Operation *op, OpBuilder::InsertPoint previous) override {
    if (config.listener)
      config.listener->notifyOperationInserted(op, previous);
    addToWorklist(op);
  }
  void notifyBlockInserted(Block *block, Region *previous, Region::iterator previousIt) override {
    if (config.listener)
      config.listener->notifyBlockInserted(block, previous, previousIt);
  }
  void notifyBlockErased(Block *block) override {
    if (config.listener)
      config.listener->notifyBlockErased(block);
  }
  void notifyOperationModified(Operation *op) override {
    if (config.listener)
      config.listener->notifyOperationModified(op);
    addToWorklist(op);
  }
  void notifyOperationReplaced(Operation *op, ValueRange replacement) override {
    if (config.listener)
      config.listener->notifyOperationReplaced(op, replacement);
  }
  void notifyOperationErased(Operation *op) override {
    if (config.listener)
      config.listener->notifyOperationErased(op);
    // The memory of `op` is about to go, so a pointer left in the worklist would dangle when
    // popped.
    worklist.remove(op);
    erasedSinceFlush.insert(op);
    // Producers of the operands may now be dead; they are queued once the
    // whole erasure is over, as some of them may be erased with it.
    for (Value operand : op->getOperands())
      if (Operation *def = operand ? operand.getDefiningOp() : nullptr)
        maybeDead.push_back(def);
  }
  void notifyPatternBegin(const Pattern &pattern, Operation *op) override {
    if (config.listener)
      config.listener->notifyPatternBegin(pattern, op);
  }
  void notifyPatternEnd(const Pattern &pattern, brenvo::LogicalResult status) override {
    if (config.listener)
      config.listener->notifyPatternEnd(pattern, status);
  }
  void notifyMatchFailure(Location loc,
                          brenvo::function_ref<void(Diagnostic &)> reasonCallback) override {
    if (config.listener)
      config.listener->notifyMatchFailure(loc, reasonCallback);
  }

private:
  // Patterns may touch operations outside the region being rewritten. Those, and operations that
  // are in no region, are not queued.
  bool inScope(Operation *op) {
    Region *parent = op->getParentRegion();
    return parent && region.isAncestor(parent);
  }
  void addToWorklist(Operation *op) {
    if (inScope(op))
      worklist.push(op);
  }
  // Queues the producers collected during erasures that survived them.
  void flushMaybeDead() {
    // The erased set is consulted before `def` is dereferenced, because a producer may have been
    // erased after it was collected. Duplicates are harmless, as the worklist drops them.
    for (Operation *def : maybeDead)
      if (!erasedSinceFlush.count(def))
        addToWorklist(def);
    maybeDead.clear();
    erasedSinceFlush.clear();
  }
  void populateWorklist();
  bool processWorklist();
  bool tryFold(Operation *op);
  bool tryPatterns(Operation *op);

  Region &region;
  const FrozenRewritePatternSet &patterns;
  const GreedyRewriteConfig &config;
  PatternRewriter rewriter;
  Worklist worklist;
  // Defining operations of the operands of erased operations, held until flushMaybeDead().
  std::vector<Operation *> maybeDead;
  // Used only for comparing addresses; the operations behind these pointers are gone.
  std::unordered_set<Operation *> erasedSinceFlush;
  // Counts successful folds and pattern applications over all iterations. Erasing a dead operation
  // does not count.
  int64_t numRewrites = 0;
  int64_t maxNumRewrites = GreedyRewriteConfig::kNoLimit;
  bool hitRewriteBound = false;
};

void GreedyDriver::populateWorklist() {
  worklist.clear();
  std::vector<Operation *> ops;
  if (config.useTopDownTraversal)
    region.walk<WalkOrder::PreOrder>([&](Operation *op) { ops.push_back(op); });
  else
    region.walk<WalkOrder::PostOrder>([&](Operation *op) { ops.push_back(op); });
  worklist.reserve(ops.size());
  // The worklist pops its last entry first.
  if (config.useTopDownTraversal) {
    // Pushing in reverse makes pops follow the pre-order walk: for a walk giving A, B, C the
    // pushes are C, B, A and A is popped first.
    for (auto it = ops.rbegin(); it != ops.rend(); ++it)
      worklist.push(*it);
  } else {
    // Pushed in walk order, so the last operation of the post-order walk is popped first and users
    // tend to come before the producers above them.
    for (Operation *op : ops)
      worklist.push(op);
  }
}

bool GreedyDriver::tryFold(Operation *op) {
  // A constant folds to its own value; replacing it would never end.
  if (op->hasTrait<OpTrait::ConstantLike>())
    return false;

  brenvo::SmallVector<OpFoldResult, 4> results;
  if (brenvo::failed(foldOperation(op, results)))
    return false;

  bool allOwn = true, anyOwn = false;
  for (unsigned i = 0, e = static_cast<unsigned>(results.size()); i != e; ++i) {
    // A fold may return the operation's own result to say that this result stays as it is.
    bool own = results[i].isValue() && results[i].getValue() == op->getResult(i);
    allOwn &= own;
    anyOwn |= own;
  }
  if (results.empty() || allOwn) {
    // Updated in place.
    rewriter.finalizeOpModification(op);
    return true;
  }

  // Constants go just before the folded operation.
  rewriter.setInsertionPoint(op);
  brenvo::SmallVector<Value, 4> replacements;
  brenvo::SmallVector<Operation *, 4> created;
  for (unsigned i = 0, e = static_cast<unsigned>(results.size()); i != e; ++i) {
    if (results[i].isValue()) {
      replacements.push_back(results[i].getValue());
      continue;
    }
    // `op` is still untouched at this point: all replacements are collected before any use is
    // changed, so giving up halfway leaves its uses as they were.
    Operation *constant = materializeConstant(op->getDialect(), rewriter, results[i].getAttribute(),
                                              op->getResult(i).getType(), op->getLoc());
    if (!constant) {
      // The fold cannot be expressed: undo the constants made for it.
      for (Operation *made : created)
        if (made->use_empty())
          rewriter.eraseOp(made);
      return false;
    }
    created.push_back(constant);
    replacements.push_back(constant->getResult(0));
  }

  if (anyOwn) {
    // Some results stay: only the others are replaced.
    for (unsigned i = 0, e = static_cast<unsigned>(results.size()); i != e; ++i)
      if (replacements[i] != op->getResult(i))
        rewriter.replaceAllUsesWith(op->getResult(i), replacements[i]);
    addToWorklist(op);
    return true;
  }
  rewriter.replaceOp(op, replacements);
  return true;
}

bool GreedyDriver::tryPatterns(Operation *op) {
  for (const RewritePattern *pattern : patterns.getPatternsFor(op->getName())) {
    // Set anew for each pattern, as the previous one may have moved it.
    rewriter.setInsertionPoint(op);
    notifyPatternBegin(*pattern, op);
    brenvo::LogicalResult result = pattern->matchAndRewrite(op, rewriter);
    notifyPatternEnd(*pattern, result);
    // The pattern is over, so everything it erased is known and the surviving producers can be
    // queued.
    flushMaybeDead();
    // After a success `op` may have been erased, so no further pattern is tried on it.
    if (brenvo::succeeded(result))
      return true;
  }
  return false;
}

bool GreedyDriver::processWorklist() {
  bool changed = false;
  while (Operation *op = worklist.pop()) {
    // Tested only when another operation is waiting, so a run that drains its worklist exactly at
    // the limit has not hit the bound yet.
    if (maxNumRewrites != GreedyRewriteConfig::kNoLimit && numRewrites >= maxNumRewrites) {
      hitRewriteBound = true;
      return changed;
    }

    // Done before folding, so no constants are built for results that nobody uses. Erasing may
    // leave the producers of the operands dead in turn, which the flush queues.
    if (isOpTriviallyDead(op)) {
      rewriter.eraseOp(op);
      flushMaybeDead();
      changed = true;
      continue;
    }

    if (config.fold && tryFold(op)) {
      flushMaybeDead();
      ++numRewrites;
      changed = true;
      continue;
    }
    // A fold that gave up may have erased constants it had made, so the collected producers are
    // flushed here too.
    flushMaybeDead();

    if (tryPatterns(op)) {
      ++numRewrites;
      changed = true;
    }
  }
  return changed;
}

GreedyRewriteStats GreedyDriver::run() {
  GreedyRewriteStats stats;
  stats.maxIterations = config.maxIterations;
  maxNumRewrites = config.maxNumRewrites;
  if (maxNumRewrites == GreedyRewriteConfig::kNoLimit) {
    // A bound that only a rewrite that never converges reaches.
    int64_t count = 0;
    region.walk([&](Operation *) { ++count; });
    // For a region of 10 operations this gives 64 * 10 + 1024 = 1664 rewrites, shared by all
    // iterations.
    maxNumRewrites = 64 * count + 1024;
  }
  stats.maxNumRewrites = maxNumRewrites;

  bool changed = false;
  // The body runs at least once, whatever maxIterations is.
  do {
    ++stats.numIterations;
    populateWorklist();
    changed = processWorklist();
    stats.changed |= changed;
    if (hitRewriteBound)
      break;
  } while (changed && (config.maxIterations == GreedyRewriteConfig::kNoLimit ||
                       stats.numIterations < config.maxIterations));

  worklist.clear();
  stats.numRewrites = numRewrites;
  stats.hitRewriteBound = hitRewriteBound;
  // Convergence needs a final iteration that changed nothing. With maxIterations at 1, a run that
  // made any change is therefore reported as not converged.
  stats.converged = !changed && !hitRewriteBound;
  return stats;
}

} // namespace

GreedyRewriteStats runGreedyRewrite(Region &region, const FrozenRewritePatternSet &patterns,
                                    const GreedyRewriteConfig &config) {
  GreedyDriver driver(region, patterns, config);
  return driver.run();
}

// Success means convergence, not that something changed; `changed` may be null and tells the
// latter.
brenvo::LogicalResult applyPatternsGreedily(Region &region, const FrozenRewritePatternSet &patterns,
                                            GreedyRewriteConfig config, bool *changed) {
  GreedyRewriteStats stats = runGreedyRewrite(region, patterns, config);
  if (changed)
    *changed = stats.changed;
  return brenvo::success(stats.converged);
}

brenvo::LogicalResult applyPatternsGreedily(Operation *op, const FrozenRewritePatternSet &patterns,
                                            GreedyRewriteConfig config, bool *changed) {
  bool converged = true, anyChanged = false;
  for (Region &region : op->getRegions()) {
    bool regionChanged = false;
    // Each region gets a driver of its own, so the limits in `config` apply per region. The call
    // always runs, so a region that does not converge does not stop the ones after it.
    converged &= brenvo::succeeded(applyPatternsGreedily(region, patterns, config, &regionChanged));
    anyChanged |= regionChanged;
  }
  if (changed)
    *changed = anyChanged;
  return brenvo::success(converged);
}

} // namespace ozrel
