/*
 * Walks the IR nested under an operation and calls a callback on each operation, block or region,
 * before or after what it contains. Each walk overload handles one level and hands the nested
 * operations to walkOpsOf, which calls walk again with the same callback and so recurses. An
 * interrupt travels outward as true through forEachOp, walkOpsOf and forEachBlock until the
 * outermost walk returns it. The void overloads have no way to stop early.
 */
#include "ozrel/IR/Visitors.h"

#include "ozrel/IR/Block.h"
#include "ozrel/IR/Operation.h"
#include "ozrel/IR/Region.h"

#include <type_traits>

namespace ozrel {
namespace detail {

// Iteration keeps the next element before calling back, so the callback may
// erase the element it is given (in post-order).

namespace {
// Calls `fn` on each block of `region` until it answers true (interrupted).
template <typename Fn>
bool forEachBlock(Region &region, Fn fn) {
  // front() needs a non-empty list, so an empty region starts from null and the loop body never
  // runs.
  for (Block *block = region.empty() ? nullptr : &region.front(); block;) {
    Block *next = block->getNextInList();
    if (fn(block))
      return true;
    block = next;
  }
  return false;
}

// Calls `fn` on each operation of `block` until it answers true (interrupted).
template <typename Fn>
bool forEachOp(Block *block, Fn fn) {
  for (Operation *op = block->empty() ? nullptr : &block->front(); op;) {
    // An operation that the callback inserts right after `op` is not visited, because the
    // successor is already fixed. Erasing that successor would leave `next` dangling.
    Operation *next = op->getNextInList();
    if (fn(op))
      return true;
    op = next;
  }
  return false;
}

// Walks the operations nested in `block` with callback `callback`; true when
// the walk was interrupted.
template <typename Callback>
bool walkOpsOf(Block *block, Callback callback, WalkOrder order) {
  return forEachOp(block, [&](Operation *nested) {
    using Result = decltype(walk(nested, callback, order));
    // The callback's type picks the walk overload, and that overload's return type picks the
    // branch. Void walks answer false here, so a lambda that returns walkOpsOf cannot end them
    // early.
    if constexpr (std::is_same_v<Result, WalkResult>) {
      return walk(nested, callback, order).wasInterrupted();
    } else {
      walk(nested, callback, order);
      return false;
    }
  });
}
} // namespace

void walk(Operation *op, brenvo::function_ref<void(Operation *)> callback, WalkOrder order) {
  // The regions of `op` are read after this call, so a pre-order callback must leave `op` alive.
  if (order == WalkOrder::PreOrder)
    callback(op);
  for (Region &region : op->getRegions())
    forEachBlock(region, [&](Block *block) { return walkOpsOf(block, callback, order); });
  if (order == WalkOrder::PostOrder)
    callback(op);
}

void walk(Operation *op, brenvo::function_ref<void(Block *)> callback, WalkOrder order) {
  for (Region &region : op->getRegions()) {
    forEachBlock(region, [&](Block *block) {
      if (order == WalkOrder::PreOrder)
        callback(block);
      walkOpsOf(block, callback, order);
      if (order == WalkOrder::PostOrder)
        callback(block);
      return false;
    });
  }
}

void walk(Operation *op, brenvo::function_ref<void(Region *)> callback, WalkOrder order) {
  for (Region &region : op->getRegions()) {
    if (order == WalkOrder::PreOrder)
      callback(&region);
    forEachBlock(region, [&](Block *block) { return walkOpsOf(block, callback, order); });
    if (order == WalkOrder::PostOrder)
      callback(&region);
  }
}

WalkResult walk(Operation *op, brenvo::function_ref<WalkResult(Operation *)> callback,
                WalkOrder order) {
  if (order == WalkOrder::PreOrder) {
    WalkResult result = callback(op);
    // A skip passes over the regions of `op` and turns into an advance, so siblings still get
    // their turn. `op` is not touched again on this path, which lets a pre-order callback erase it
    // and answer skip.
    if (result.wasSkipped())
      return WalkResult::advance();
    if (result.wasInterrupted())
      return result;
  }
  for (Region &region : op->getRegions())
    if (forEachBlock(region, [&](Block *block) { return walkOpsOf(block, callback, order); }))
      return WalkResult::interrupt();
  if (order == WalkOrder::PostOrder) {
    // The nested operations are done by now, so a skip has nothing left to leave out and counts as
    // an advance.
    WalkResult result = callback(op);
    if (result.wasInterrupted())
      return result;
  }
  return WalkResult::advance();
}

WalkResult walk(Operation *op, brenvo::function_ref<WalkResult(Block *)> callback,
                WalkOrder order) {
  for (Region &region : op->getRegions()) {
    bool interrupted = forEachBlock(region, [&](Block *block) {
      if (order == WalkOrder::PreOrder) {
        WalkResult result = callback(block);
        if (result.wasInterrupted())
          return true;
        // False moves on to the next block without entering this one, while true would end the
        // whole walk.
        if (result.wasSkipped())
          return false;
      }
      if (walkOpsOf(block, callback, order))
        return true;
      // In pre-order this short-circuits to false, which keeps the callback from running twice on
      // one block.
      return order == WalkOrder::PostOrder && callback(block).wasInterrupted();
    });
    if (interrupted)
      return WalkResult::interrupt();
  }
  return WalkResult::advance();
}

WalkResult walk(Operation *op, brenvo::function_ref<WalkResult(Region *)> callback,
                WalkOrder order) {
  for (Region &region : op->getRegions()) {
    if (order == WalkOrder::PreOrder) {
      WalkResult result = callback(&region);
      if (result.wasInterrupted())
        return result;
      if (result.wasSkipped())
        continue;
    }
    if (forEachBlock(region, [&](Block *block) { return walkOpsOf(block, callback, order); }))
      return WalkResult::interrupt();
    if (order == WalkOrder::PostOrder && callback(&region).wasInterrupted())
      return WalkResult::interrupt();
  }
  return WalkResult::advance();
}

} // namespace detail
} // namespace ozrel
