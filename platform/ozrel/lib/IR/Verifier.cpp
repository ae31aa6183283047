#include "ozrel/IR/Verifier.h"

#include "ozrel/IR/Diagnostics.h"
#include "ozrel/IR/Dialect.h"
#include "ozrel/IR/OZRELContext.h"
#include "ozrel/IR/OpDefinition.h"
#include "ozrel/IR/Operation.h"

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace ozrel {

namespace {

// Read for every check: the library is loaded with the program, so its static TLS block serves.
__attribute__((
    tls_model("initial-exec"))) thread_local detail::VerifiedConstraintMemo *currentMemo = nullptr;

/// Installs a memo for the verification this thread runs, until the scope ends.
class ScopedMemo {
public:
  ScopedMemo() : saved(currentMemo) { currentMemo = &memo; }
  ~ScopedMemo() { currentMemo = saved; }
  ScopedMemo(const ScopedMemo &) = delete;
  ScopedMemo &operator=(const ScopedMemo &) = delete;

private:
  detail::VerifiedConstraintMemo memo;
  detail::VerifiedConstraintMemo *saved;
};

/// Walks operations top down. For each operation: structure (operands,
/// dominance, discardable attributes, terminators), then the class's
/// invariants (traits in order, its own verify), then the nested
/// operations, then the region-level checks. An operation reports at most
/// one error of its own; nested operations are verified regardless.
class OperationVerifier {
public:
  explicit OperationVerifier(bool recursive) : recursive(recursive) {}

  /// Verifies `op` (and what it contains when recursive).
  /// Workers verify without spawning threads of their own (`allowParallel`).
  brenvo::LogicalResult verifyOperation(Operation &op, bool allowParallel);

private:
  brenvo::LogicalResult verifyStructure(Operation &op);
  brenvo::LogicalResult verifyDominance(Operation &op);
  brenvo::LogicalResult verifyNested(Operation &op, bool allowParallel);
  brenvo::LogicalResult verifyBlockOps(Block &block, bool allowParallel);
  brenvo::LogicalResult verifyOpsInParallel(Block::iterator begin, Block::iterator end,
                                            unsigned numThreads);

  bool recursive;
};

brenvo::LogicalResult OperationVerifier::verifyOperation(Operation &op, bool allowParallel) {
  bool ownFailure = failed(verifyStructure(op));
  std::optional<RegisteredOperationName> info = op.getRegisteredInfo();
  if (!ownFailure && info)
    ownFailure = failed(info->verifyInvariants(&op));
  bool nestedFailure = recursive && failed(verifyNested(op, allowParallel));
  if (!ownFailure && info)
    ownFailure = failed(info->verifyRegionInvariants(&op));
  return brenvo::failure(ownFailure || nestedFailure);
}

brenvo::LogicalResult OperationVerifier::verifyStructure(Operation &op) {
  for (unsigned i = 0, e = op.getNumOperands(); i != e; ++i)
    if (!op.getOperand(i))
      return op.emitOpError() << "operand #" << i << " is null";
  if (failed(verifyDominance(op)))
    return brenvo::failure();

  // Discardable attributes named after a dialect are that dialect's to check.
  for (const NamedAttribute &attr : op.getDiscardableAttrs()) {
    brenvo::StringRef ns = attr.getNameDialect();
    if (ns.empty())
      continue;
    if (Dialect *dialect = op.getContext()->getLoadedDialect(ns))
      if (failed(dialect->verifyOperationAttribute(&op, attr)))
        return brenvo::failure();
  }

  // Blocks of registered operations end with a terminator unless the class
  // says they need none.
  // Single-block classes check their terminator through their own traits.
  if (op.getNumRegions() == 0 || !op.isRegistered() || op.hasTrait<OpTrait::NoTerminator>() ||
      op.hasTrait<OpTrait::SingleBlock>())
    return brenvo::success();
  for (Region &region : op.getRegions()) {
    for (Block &block : region) {
      if (block.empty())
        return op.emitOpError("empty block: expect at least a terminator");
      Operation &last = block.back();
      if (!last.mightHaveTrait<OpTrait::IsTerminator>())
        return last.emitError() << "block with no terminator, has '"
                                << last.getName().getStringRef() << "'";
    }
  }
  return brenvo::success();
}

brenvo::LogicalResult OperationVerifier::verifyDominance(Operation &op) {
  Block *opBlock = op.getBlock();
  for (unsigned i = 0, e = op.getNumOperands(); i != e; ++i) {
    Value value = op.getOperand(i);
    // Most operands are defined earlier in the same block, or are its arguments.
    if (opBlock) {
      if (auto result = brenvo::dyn_cast<OpResult>(value)) {
        Operation *owner = result.getOwner();
        if (owner->getBlock() == opBlock && owner != &op && owner->isBeforeInBlock(&op))
          continue;
      } else if (brenvo::cast<BlockArgument>(value).getOwner() == opBlock) {
        continue;
      }
    }
    Block *defBlock = value.getParentBlock();
    Operation *defOp = value.getDefiningOp();
    Operation *ancestor = defBlock ? defBlock->findAncestorOpInBlock(op) : nullptr;
    bool dominates = ancestor != nullptr;
    if (dominates && defOp)
      dominates = defOp != ancestor && defOp->isBeforeInBlock(ancestor);
    if (!dominates) {
      InFlightDiagnostic diag = op.emitOpError();
      diag << "operand #" << i << " does not dominate this use";
      if (defOp)
        diag.attachNote(defOp->getLoc()) << "operand defined here";
      return diag;
    }
  }
  return brenvo::success();
}

brenvo::LogicalResult OperationVerifier::verifyNested(Operation &op, bool allowParallel) {
  bool failedAny = false;
  for (Region &region : op.getRegions())
    for (Block &block : region)
      failedAny |= failed(verifyBlockOps(block, allowParallel));
  return brenvo::failure(failedAny);
}

brenvo::LogicalResult OperationVerifier::verifyBlockOps(Block &block, bool allowParallel) {
  // Make isBeforeInBlock read-only for everything verified below.
  if (!block.isOpOrderValid())
    block.recomputeOpOrder();

  unsigned numThreads = 1;
  Operation *parent = block.getParentOp();
  OZRELContext *ctx = parent ? parent->getContext() : nullptr;
  if (allowParallel && ctx && ctx->isMultithreadingEnabled()) {
    numThreads = ctx->getNumThreads();
    if (numThreads == 0)
      numThreads = std::max(1u, std::thread::hardware_concurrency());
  }

  // From the first of two or more isolated operations on, the operations are verified in
  // parallel; a block without them is walked once.
  auto isIsolated = [](Operation &op) {
    return op.getNumRegions() != 0 && op.hasTrait<OpTrait::IsIsolatedFromAbove>();
  };
  bool failedAny = false;
  for (Block::iterator it = block.begin(), e = block.end(); it != e; ++it) {
    if (numThreads > 1 && isIsolated(*it) &&
        std::any_of(std::next(it), e, [&](Operation &op) { return isIsolated(op); }))
      return brenvo::failure(failed(verifyOpsInParallel(it, e, numThreads)) || failedAny);
    failedAny |= failed(verifyOperation(*it, allowParallel));
  }
  return brenvo::failure(failedAny);
}

/// Where the diagnostics of the operation a thread is verifying go while a block is verified in
/// parallel; each thread writes only its own, so routing a diagnostic takes no lock.
struct DiagnosticSink {
  const void *owner = nullptr;
  std::vector<Diagnostic> *diagnostics = nullptr;
};
thread_local DiagnosticSink currentSink;

brenvo::LogicalResult OperationVerifier::verifyOpsInParallel(Block::iterator begin,
                                                             Block::iterator end,
                                                             unsigned numThreads) {
  std::vector<Operation *> ops;
  for (Block::iterator it = begin; it != end; ++it)
    ops.push_back(&*it);

  // Diagnostics of each operation are held back, then reported in IR order. A diagnostic
  // emitted by a thread outside this verification goes on to the older handlers.
  std::vector<std::vector<Diagnostic>> buffered(ops.size());
  std::vector<char> results(ops.size(), 0);
  const void *owner = &buffered;

  OZRELContext *ctx = ops.front()->getContext();
  DiagnosticEngine &engine = ctx->getDiagEngine();
  DiagnosticEngine::HandlerID handler =
      engine.registerHandler(DiagnosticEngine::HandlerTy([owner](Diagnostic &diag) {
        if (currentSink.owner != owner)
          return brenvo::failure();
        currentSink.diagnostics->push_back(std::move(diag));
        return brenvo::success();
      }));

  std::atomic<size_t> next{0};
  auto worker = [&] {
    ScopedMemo memo;
    DiagnosticSink saved = currentSink;
    while (true) {
      size_t task = next.fetch_add(1, std::memory_order_relaxed);
      if (task >= ops.size())
        break;
      currentSink = DiagnosticSink{owner, &buffered[task]};
      // Written only on failure: neighbouring flags belong to other threads' tasks.
      if (failed(verifyOperation(*ops[task], /*allowParallel=*/false)))
        results[task] = 1;
    }
    currentSink = saved;
  };

  unsigned count = std::min<unsigned>(numThreads, static_cast<unsigned>(ops.size()));
  std::vector<std::thread> threads;
  threads.reserve(count - 1);
  for (unsigned i = 1; i < count; ++i)
    threads.emplace_back(worker);
  worker();
  for (std::thread &thread : threads)
    thread.join();
  engine.eraseHandler(handler);

  bool failedAny = false;
  for (size_t i = 0; i != ops.size(); ++i) {
    for (Diagnostic &diag : buffered[i])
      engine.emit(std::move(diag));
    failedAny |= results[i] != 0;
  }
  return brenvo::failure(failedAny);
}

} // namespace

detail::VerifiedConstraintMemo *detail::getVerifiedConstraintMemo() {
  return currentMemo;
}

brenvo::LogicalResult verify(Operation *op, bool verifyRecursively) {
  ScopedMemo memo;
  OperationVerifier verifier(verifyRecursively);
  return verifier.verifyOperation(*op, /*allowParallel=*/true);
}

} // namespace ozrel
