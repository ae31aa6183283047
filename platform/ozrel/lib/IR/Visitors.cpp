#include "ozrel/IR/Visitors.h"

#include "ozrel/IR/Block.h"
#include "ozrel/IR/Operation.h"
#include "ozrel/IR/Region.h"

namespace ozrel {
namespace detail {

// Iteration keeps the next element before calling back, so the callback may
// erase the element it is given (in post-order).

void walk(Operation *op, brenvo::function_ref<void(Operation *)> callback, WalkOrder order) {
  if (order == WalkOrder::PreOrder)
    callback(op);
  for (Region &region : op->getRegions()) {
    for (Block *block = region.empty() ? nullptr : &region.front(); block;) {
      Block *nextBlock = block->getNextInList();
      for (Operation *nested = block->empty() ? nullptr : &block->front(); nested;) {
        Operation *next = nested->getNextInList();
        walk(nested, callback, order);
        nested = next;
      }
      block = nextBlock;
    }
  }
  if (order == WalkOrder::PostOrder)
    callback(op);
}

void walk(Operation *op, brenvo::function_ref<void(Block *)> callback, WalkOrder order) {
  for (Region &region : op->getRegions()) {
    for (Block *block = region.empty() ? nullptr : &region.front(); block;) {
      Block *nextBlock = block->getNextInList();
      if (order == WalkOrder::PreOrder)
        callback(block);
      for (Operation *nested = block->empty() ? nullptr : &block->front(); nested;) {
        Operation *next = nested->getNextInList();
        walk(nested, callback, order);
        nested = next;
      }
      if (order == WalkOrder::PostOrder)
        callback(block);
      block = nextBlock;
    }
  }
}

void walk(Operation *op, brenvo::function_ref<void(Region *)> callback, WalkOrder order) {
  for (Region &region : op->getRegions()) {
    if (order == WalkOrder::PreOrder)
      callback(&region);
    for (Block *block = region.empty() ? nullptr : &region.front(); block;) {
      Block *nextBlock = block->getNextInList();
      for (Operation *nested = block->empty() ? nullptr : &block->front(); nested;) {
        Operation *next = nested->getNextInList();
        walk(nested, callback, order);
        nested = next;
      }
      block = nextBlock;
    }
    if (order == WalkOrder::PostOrder)
      callback(&region);
  }
}

WalkResult walk(Operation *op, brenvo::function_ref<WalkResult(Operation *)> callback,
                WalkOrder order) {
  if (order == WalkOrder::PreOrder) {
    WalkResult result = callback(op);
    if (result.wasSkipped())
      return WalkResult::advance();
    if (result.wasInterrupted())
      return result;
  }
  for (Region &region : op->getRegions()) {
    for (Block *block = region.empty() ? nullptr : &region.front(); block;) {
      Block *nextBlock = block->getNextInList();
      for (Operation *nested = block->empty() ? nullptr : &block->front(); nested;) {
        Operation *next = nested->getNextInList();
        if (walk(nested, callback, order).wasInterrupted())
          return WalkResult::interrupt();
        nested = next;
      }
      block = nextBlock;
    }
  }
  if (order == WalkOrder::PostOrder) {
    WalkResult result = callback(op);
    if (result.wasInterrupted())
      return result;
  }
  return WalkResult::advance();
}

WalkResult walk(Operation *op, brenvo::function_ref<WalkResult(Block *)> callback,
                WalkOrder order) {
  for (Region &region : op->getRegions()) {
    for (Block *block = region.empty() ? nullptr : &region.front(); block;) {
      Block *nextBlock = block->getNextInList();
      if (order == WalkOrder::PreOrder) {
        WalkResult result = callback(block);
        if (result.wasInterrupted())
          return result;
        if (result.wasSkipped()) {
          block = nextBlock;
          continue;
        }
      }
      for (Operation *nested = block->empty() ? nullptr : &block->front(); nested;) {
        Operation *next = nested->getNextInList();
        if (walk(nested, callback, order).wasInterrupted())
          return WalkResult::interrupt();
        nested = next;
      }
      if (order == WalkOrder::PostOrder && callback(block).wasInterrupted())
        return WalkResult::interrupt();
      block = nextBlock;
    }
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
    for (Block *block = region.empty() ? nullptr : &region.front(); block;) {
      Block *nextBlock = block->getNextInList();
      for (Operation *nested = block->empty() ? nullptr : &block->front(); nested;) {
        Operation *next = nested->getNextInList();
        if (walk(nested, callback, order).wasInterrupted())
          return WalkResult::interrupt();
        nested = next;
      }
      block = nextBlock;
    }
    if (order == WalkOrder::PostOrder && callback(&region).wasInterrupted())
      return WalkResult::interrupt();
  }
  return WalkResult::advance();
}

} // namespace detail
} // namespace ozrel
