#include "ozrel/IR/Verifier.h"

#include "brenvo/OpenHashMap.h"
#include "brenvo/STLFunctionalExtras.h"
#include "ozrel/IR/Diagnostics.h"
#include "ozrel/IR/Dialect.h"
#include "ozrel/IR/OZRELContext.h"
#include "ozrel/IR/OpDefinition.h"
#include "ozrel/IR/Operation.h"
#include "ozrel/IR/SymbolTable.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <pthread.h>
#include <thread>
#include <utility>
#include <vector>

namespace ozrel {

namespace {

// Read for every check: the library is loaded with the program, so its static TLS block serves.
__attribute__((
    tls_model("initial-exec"))) thread_local detail::VerifiedConstraintMemo *currentMemo = nullptr;

/// What the verification running on this thread has learnt beyond the checks themselves.
struct VerificationState {
  // Operands the structure check did not find defined in their user's own block (or did not
  // look at, after a failure).
  size_t nonLocalOperands = 0;
  // The operation whose region checks run now, when none of its operands is non-local.
  Operation *isolated = nullptr;
  // The operation whose region checks run now, when its symbols' names are all distinct.
  Operation *uniqueSymbols = nullptr;
};
__attribute__((tls_model("initial-exec"))) thread_local VerificationState *currentState = nullptr;

/// Installs a memo and a state for the verification this thread runs, until the scope ends.
class ScopedVerification {
public:
  ScopedVerification() : savedMemo(currentMemo), savedState(currentState) {
    currentMemo = &memo;
    currentState = &state;
  }
  ~ScopedVerification() {
    currentMemo = savedMemo;
    currentState = savedState;
  }
  ScopedVerification(const ScopedVerification &) = delete;
  ScopedVerification &operator=(const ScopedVerification &) = delete;

  VerificationState state;

private:
  detail::VerifiedConstraintMemo memo;
  detail::VerifiedConstraintMemo *savedMemo;
  VerificationState *savedState;
};

/// The names of the symbols in a symbol table's block, read while each operation is verified
/// (its lines are at hand then), so that the table's own check need not walk the block again.
class SymbolNames {
public:
  void add(Operation &op) {
    if (StringAttr name = SymbolTable::getSymbolName(&op))
      names.push_back(name.getValue());
  }
  void append(SymbolNames &&other) {
    names.insert(names.end(), other.names.begin(), other.names.end());
  }
  /// True when no name comes twice; the order of the names does not matter.
  bool allDistinct() const {
    brenvo::OpenHashMap<std::string_view, bool> seen;
    seen.reserve(names.size());
    for (brenvo::StringRef name : names)
      if (!seen.insert(name, true).second)
        return false;
    return true;
  }

private:
  std::vector<brenvo::StringRef> names;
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
  brenvo::LogicalResult verifyNested(Operation &op, bool allowParallel, SymbolNames *names);
  brenvo::LogicalResult verifyBlockOps(Block &block, bool allowParallel, SymbolNames *names);
  brenvo::LogicalResult verifyOpsInParallel(Operation &first, unsigned numThreads,
                                            SymbolNames *names);

  bool recursive;
};

brenvo::LogicalResult OperationVerifier::verifyOperation(Operation &op, bool allowParallel) {
  bool ownFailure = failed(verifyStructure(op));
  std::optional<RegisteredOperationName> info = op.getRegisteredInfo();
  if (!ownFailure && info)
    ownFailure = failed(info->verifyInvariants(&op));
  bool nestedFailure = false;
  // What the nested walk sees spares the region checks a walk of their own: the isolation
  // check when every operand inside was defined in its user's block, the symbol table's when
  // the names read on the way are distinct.
  bool isolated = false, uniqueSymbols = false;
  if (recursive && op.getNumRegions()) {
    VerificationState &state = *currentState;
    size_t nonLocalBefore = state.nonLocalOperands;
    bool symbolTable = op.getNumRegions() == 1 && op.getRegion(0).hasOneBlock() &&
                       op.hasTrait<OpTrait::SymbolTable>();
    SymbolNames names;
    nestedFailure = failed(verifyNested(op, allowParallel, symbolTable ? &names : nullptr));
    isolated = state.nonLocalOperands == nonLocalBefore;
    uniqueSymbols = symbolTable && names.allDistinct();
  }
  if (!ownFailure && info) {
    VerificationState &state = *currentState;
    state.isolated = isolated ? &op : nullptr;
    state.uniqueSymbols = uniqueSymbols ? &op : nullptr;
    ownFailure = failed(info->verifyRegionInvariants(&op));
    state.isolated = state.uniqueSymbols = nullptr;
  }
  return brenvo::failure(ownFailure || nestedFailure);
}

brenvo::LogicalResult OperationVerifier::verifyStructure(Operation &op) {
  for (unsigned i = 0, e = op.getNumOperands(); i != e; ++i)
    if (!op.getOperand(i)) {
      ++currentState->nonLocalOperands;
      return op.emitOpError() << "operand #" << i << " is null";
    }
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
    ++currentState->nonLocalOperands;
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

brenvo::LogicalResult OperationVerifier::verifyNested(Operation &op, bool allowParallel,
                                                      SymbolNames *names) {
  bool failedAny = false;
  for (Region &region : op.getRegions())
    for (Block &block : region)
      failedAny |= failed(verifyBlockOps(block, allowParallel, names));
  return brenvo::failure(failedAny);
}

brenvo::LogicalResult OperationVerifier::verifyBlockOps(Block &block, bool allowParallel,
                                                        SymbolNames *names) {
  // Make isBeforeInBlock read-only for everything verified below.
  if (!block.isOpOrderValid())
    block.recomputeOpOrder();

  Operation *parent = block.getParentOp();
  OZRELContext *ctx = parent ? parent->getContext() : nullptr;
  bool mayRunInParallel = allowParallel && ctx && ctx->isMultithreadingEnabled();
  // Asked for only once a second isolated operation is in sight: finding the number of cores
  // reads the system's files, which costs more than verifying a small module.
  unsigned numThreads = 0;

  // From the first of two or more isolated operations on, the operations are verified in
  // parallel; a block without them is walked once.
  auto isIsolated = [](Operation &op) {
    return op.getNumRegions() != 0 && op.hasTrait<OpTrait::IsIsolatedFromAbove>();
  };
  bool failedAny = false;
  for (Block::iterator it = block.begin(), e = block.end(); it != e; ++it) {
    if (mayRunInParallel && numThreads != 1 && isIsolated(*it) &&
        std::any_of(std::next(it), e, [&](Operation &op) { return isIsolated(op); })) {
      if (numThreads == 0)
        numThreads = std::max(1u, ctx->getNumThreads());
      if (numThreads > 1)
        return brenvo::failure(failed(verifyOpsInParallel(*it, numThreads, names)) || failedAny);
    }
    failedAny |= failed(verifyOperation(*it, allowParallel));
    if (names)
      names->add(*it);
  }
  return brenvo::failure(failedAny);
}

/// Threads kept for parallel verification. They start on first use and then wait for the next
/// block, so a verification pays neither thread start nor thread exit.
class WorkerPool {
public:
  /// The pool of this process, started on first use.
  static WorkerPool &get() {
    static std::once_flag forkHandler;
    std::call_once(forkHandler, [] {
      // A forked child has none of the parent's threads: it starts a pool of its own.
      pthread_atfork(nullptr, nullptr, [] { active.store(nullptr, std::memory_order_relaxed); });
    });
    if (WorkerPool *pool = active.load(std::memory_order_acquire))
      return *pool;
    static std::mutex creation;
    std::lock_guard<std::mutex> lock(creation);
    WorkerPool *pool = active.load(std::memory_order_relaxed);
    if (!pool) {
      // Kept to the end of the process: its threads wait on it until then.
      pool = new WorkerPool;
      active.store(pool, std::memory_order_release);
    }
    return *pool;
  }

  /// Runs `task(index)` for every index below `count`: index 0 on the calling thread, the others
  /// on kept threads. While another caller has the pool, the caller runs `task(0)` alone: tasks
  /// share out their work themselves, so one index alone does it all.
  void run(unsigned count, brenvo::function_ref<void(unsigned)> task) {
    std::unique_lock<std::mutex> lock(busy, std::try_to_lock);
    if (!lock.owns_lock() || count < 2) {
      task(0);
      return;
    }
    while (workers.size() + 1 < count)
      workers.push_back(std::make_unique<Worker>(*this));
    job = task;
    jobCount = count;
    remaining.store(count - 1, std::memory_order_relaxed);
    startChildren(0);
    task(0);
    waitUntil([&] { return remaining.load(std::memory_order_acquire) == 0; },
              [&] {
                unsigned left = remaining.load(std::memory_order_acquire);
                if (left)
                  remaining.wait(left, std::memory_order_acquire);
              });
  }

private:
  static void pause() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#else
    std::this_thread::yield();
#endif
  }

  // Waits on the processor for a while before sleeping: between the blocks of one verification,
  // or verifications run one after another, the wait is short, and waking a sleeping thread
  // costs more than the spin.
  template <typename DoneT, typename SleepT>
  static void waitUntil(DoneT done, SleepT sleep) {
    auto start = std::chrono::steady_clock::now();
    for (unsigned spin = 1;; ++spin) {
      if (done())
        return;
      pause();
      if (spin % 64 == 0 &&
          std::chrono::steady_clock::now() - start > std::chrono::microseconds(200))
        break;
    }
    while (!done())
      sleep();
  }

  // Threads wake each other in a tree, so that no one thread makes all the calls that wake them.
  void startChildren(unsigned index) {
    for (unsigned child = 2 * index + 1; child <= 2 * index + 2 && child < jobCount; ++child)
      workers[child - 1]->start(child);
  }

  static inline std::atomic<WorkerPool *> active{nullptr};

  struct alignas(64) Worker {
    explicit Worker(WorkerPool &pool) : thread([this, &pool] { loop(pool); }) { thread.detach(); }
    void start(unsigned taskIndex) {
      index = taskIndex;
      ticket.fetch_add(1, std::memory_order_release);
      ticket.notify_one();
    }
    void loop(WorkerPool &pool) {
      uint32_t seen = 0;
      while (true) {
        waitUntil([&] { return ticket.load(std::memory_order_acquire) != seen; },
                  [&] { ticket.wait(seen, std::memory_order_acquire); });
        seen = ticket.load(std::memory_order_acquire);
        pool.startChildren(index);
        pool.job(index);
        if (pool.remaining.fetch_sub(1, std::memory_order_acq_rel) == 1)
          pool.remaining.notify_one();
      }
    }

    std::atomic<uint32_t> ticket{0};
    unsigned index = 0;
    std::thread thread;
  };

  std::mutex busy;
  std::vector<std::unique_ptr<Worker>> workers;
  // The task of the current run, valid until run() returns.
  brenvo::function_ref<void(unsigned)> job;
  unsigned jobCount = 0;
  alignas(64) std::atomic<unsigned> remaining{0};
};

/// The operations of a block from one on, handed out one at a time in order to whichever
/// thread asks; the list is walked by the threads as they take operations, not ahead of them.
class OperationCursor {
public:
  explicit OperationCursor(Operation &first) : next(&first) {}

  /// The next operation, or null after the last.
  Operation *take() {
    Operation *op = next.load(std::memory_order_relaxed);
    while (op) {
      Operation *after = op->getNextInList();
      if (next.compare_exchange_weak(op, after, std::memory_order_relaxed)) {
        // The taker of `after` reads its link next.
        if (after)
          __builtin_prefetch(after);
        return op;
      }
    }
    return nullptr;
  }

private:
  alignas(64) std::atomic<Operation *> next;
};

/// Where the diagnostics of the operation a thread is verifying go while a block is verified in
/// parallel; each thread writes only its own list, so routing a diagnostic takes no lock.
struct DiagnosticSink {
  const void *owner = nullptr;
  Operation *op = nullptr;
  std::vector<std::pair<Operation *, Diagnostic>> *diagnostics = nullptr;
};
thread_local DiagnosticSink currentSink;

brenvo::LogicalResult OperationVerifier::verifyOpsInParallel(Operation &first, unsigned numThreads,
                                                             SymbolNames *names) {
  // Each thread keeps the diagnostics it caught with their operation; they are reported in IR
  // order once all are done. A diagnostic emitted by a thread outside this verification goes
  // on to the older handlers.
  struct alignas(64) Caught {
    std::vector<std::pair<Operation *, Diagnostic>> diagnostics;
    SymbolNames names;
    size_t nonLocalOperands = 0;
    bool failed = false;
  };
  std::vector<Caught> caught(numThreads);
  const void *owner = &caught;

  DiagnosticEngine &engine = first.getContext()->getDiagEngine();
  DiagnosticEngine::HandlerID handler =
      engine.registerHandler(DiagnosticEngine::HandlerTy([owner](Diagnostic &diag) {
        if (currentSink.owner != owner)
          return brenvo::failure();
        currentSink.diagnostics->emplace_back(currentSink.op, std::move(diag));
        return brenvo::success();
      }));

  OperationCursor cursor(first);
  WorkerPool::get().run(numThreads, [&](unsigned self) {
    ScopedVerification scope;
    DiagnosticSink saved = currentSink;
    Caught &mine = caught[self];
    currentSink = DiagnosticSink{owner, nullptr, &mine.diagnostics};
    while (Operation *op = cursor.take()) {
      currentSink.op = op;
      if (failed(verifyOperation(*op, /*allowParallel=*/false)))
        mine.failed = true;
      if (names)
        mine.names.add(*op);
    }
    currentSink = saved;
    mine.nonLocalOperands = scope.state.nonLocalOperands;
  });
  engine.eraseHandler(handler);

  bool failedAny = false;
  std::vector<std::pair<Operation *, Diagnostic>> all;
  for (Caught &one : caught) {
    failedAny |= one.failed;
    currentState->nonLocalOperands += one.nonLocalOperands;
    if (names)
      names->append(std::move(one.names));
    for (auto &entry : one.diagnostics)
      all.push_back(std::move(entry));
  }
  // Each operation is verified by one thread, which keeps its diagnostics in order.
  std::stable_sort(all.begin(), all.end(), [](const auto &a, const auto &b) {
    return a.first != b.first && a.first->isBeforeInBlock(b.first);
  });
  for (auto &entry : all)
    engine.emit(std::move(entry.second));
  return brenvo::failure(failedAny);
}

} // namespace

detail::VerifiedConstraintMemo *detail::getVerifiedConstraintMemo() {
  return currentMemo;
}

bool detail::isIsolationEstablished(Operation *op) {
  return currentState && currentState->isolated == op;
}

bool detail::areSymbolNamesEstablishedUnique(Operation *op) {
  return currentState && currentState->uniqueSymbols == op;
}

brenvo::LogicalResult verify(Operation *op, bool verifyRecursively) {
  ScopedVerification scope;
  OperationVerifier verifier(verifyRecursively);
  return verifier.verifyOperation(*op, /*allowParallel=*/true);
}

} // namespace ozrel
