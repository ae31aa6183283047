/*
 * Implements a region as a list of blocks with an optional containing operation, and the walks,
 * moves and copies over that nesting. The upward searches alternate between a region and its
 * containing operation until they meet this region or run out of parents. Cloning records
 * old-to-new pairs in an IRMapping, which the later steps use to redirect references to the
 * copies.
 */
#include "ozrel/IR/Region.h"

#include "ozrel/IR/IRMapping.h"
#include "ozrel/IR/Operation.h"

namespace ozrel {

Region::Region() : blocks(this) {}

Region::Region(Operation *container) : blocks(this), container(container) {}

Region::~Region() {
  blocks.clear();
}

// Needs a containing operation, as do getLoc and getRegionNumber; getParentRegion alone accepts a
// region without one.
OZRELContext *Region::getContext() {
  return container->getContext();
}

Location Region::getLoc() {
  return container->getLoc();
}

Region *Region::getParentRegion() {
  return container ? container->getParentRegion() : nullptr;
}

// The index is the distance from the start of the container's region array, so the third region
// gives 2. This holds only for a region stored in that array.
unsigned Region::getRegionNumber() {
  return static_cast<unsigned>(this - container->getRegions().data());
}

// A region counts as its own ancestor. A null argument gives false.
bool Region::isAncestor(Region *other) {
  while (other) {
    if (other == this)
      return true;
    other = other->getParentRegion();
  }
  return false;
}

Block &Region::emplaceBlock() {
  Block *block = new Block();
  push_back(block);
  return *block;
}

// Returns op itself if it sits directly in this region, otherwise the enclosing operation that
// does. The result is null if the walk ends at a detached operation or region first.
Operation *Region::findAncestorOpInRegion(Operation &op) {
  Operation *current = &op;
  while (current) {
    Region *parent = current->getParentRegion();
    if (parent == this)
      return current;
    current = parent ? parent->getParentOp() : nullptr;
  }
  return nullptr;
}

Block *Region::findAncestorBlockInRegion(Block &block) {
  Block *current = &block;
  while (current) {
    Region *parent = current->getParent();
    if (parent == this)
      return current;
    Operation *op = parent ? parent->getParentOp() : nullptr;
    current = op ? op->getBlock() : nullptr;
  }
  return nullptr;
}

// Drops this region's current blocks, then relinks those of other without copying them, which
// leaves other empty.
void Region::takeBody(Region &other) {
  blocks.clear();
  blocks.splice(blocks.end(), other.blocks);
}

void Region::dropAllReferences() {
  for (Block &block : *this)
    block.dropAllReferences();
}

void Region::cloneInto(Region *dest, IRMapping &mapper) {
  cloneInto(dest, dest->end(), mapper);
}

void Region::cloneInto(Region *dest, Region::iterator destPos, IRMapping &mapper) {
  if (empty())
    return;
  // Blocks and their arguments first, so operations can refer to any block.
  brenvo::SmallVector<Block *, 4> newBlocks;
  for (Block &block : *this) {
    Block *newBlock = new Block();
    for (BlockArgument arg : block.getArguments())
      mapper.map(arg, newBlock->addArgument(arg.getType(), arg.getLoc()));
    mapper.map(&block, newBlock);
    // Each insert goes before the same position, so the copies keep the source order.
    dest->getBlocks().insert(destPos, newBlock);
    newBlocks.push_back(newBlock);
  }
  // The copies are paired by index through newBlocks, because dest may hold other blocks as well.
  size_t index = 0;
  for (Block &block : *this) {
    Block *newBlock = newBlocks[index++];
    for (Operation &op : block)
      newBlock->push_back(op.clone(mapper));
  }
  // Uses that precede their definition (graph regions) were cloned unmapped.
  for (Block *newBlock : newBlocks)
    for (Operation &op : *newBlock)
      for (OpOperand &operand : op.getOpOperands())
        if (Value mapped = mapper.lookupOrNull(operand.get()))
          operand.set(mapped);
}

} // namespace ozrel
