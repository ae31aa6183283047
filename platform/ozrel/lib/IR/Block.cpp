/*
 * Implements a block as an owner of two lists, its operations and its arguments, that is itself
 * linked into a region's block list. Placement goes through the parent region, while each
 * argument's implementation is allocated here and freed on erase or in the destructor. Editing the
 * arguments renumbers those that follow, so a stored index always equals the position in the list.
 */
#include "ozrel/IR/Block.h"

#include "ozrel/IR/OpDefinition.h"
#include "ozrel/IR/Operation.h"
#include "ozrel/IR/Region.h"

namespace ozrel {

Block::Block() : operations(this) {}

Block::~Block() {
  // Last to first, so users go before what they use; an operation destroyed
  // while still used leaves its users with null operands.
  operations.clear();
  // Uses still left here come from operations outside this block; they are cut before the
  // implementation is freed.
  for (BlockArgument arg : arguments) {
    arg.dropAllUses();
    delete arg.getArgImpl();
  }
}

Operation *Block::getParentOp() const {
  Region *parent = getParent();
  return parent ? parent->getParentOp() : nullptr;
}

bool Block::isEntryBlock() const {
  Region *parent = getParent();
  return parent && &parent->front() == this;
}

// The given block must already sit in a region, since its parent is dereferenced unchecked.
void Block::insertBefore(Block *block) {
  Region *parent = block->getParent();
  parent->getBlocks().insert(Region::iterator(block, &parent->getBlocks()), this);
}

void Block::insertAfter(Block *block) {
  Region *parent = block->getParent();
  Region::iterator it(block, &parent->getBlocks());
  parent->getBlocks().insert(++it, this);
}

void Block::moveBefore(Block *block) {
  // Unlinking comes first because a block can be in just one region's list at a time.
  remove();
  insertBefore(block);
}

// Unlinks without destroying, so the caller owns the block afterwards; a detached block is left as
// it is.
void Block::remove() {
  if (Region *parent = getParent())
    parent->getBlocks().remove(this);
}

void Block::erase() {
  if (Region *parent = getParent())
    parent->getBlocks().erase(this);
  else
    delete this;
}

BlockArgument Block::addArgument(Type type, Location loc) {
  auto *impl =
      new detail::BlockArgumentImpl(type, this, static_cast<uint32_t>(arguments.size()), loc);
  arguments.push_back(BlockArgument(impl));
  return arguments.back();
}

BlockArgument Block::insertArgument(unsigned index, Type type, Location loc) {
  auto *impl = new detail::BlockArgumentImpl(type, this, index, loc);
  arguments.insert(arguments.begin() + index, BlockArgument(impl));
  // The new argument already carries its index, so renumbering starts one later: inserting at 1
  // among three arguments turns old 1 and 2 into 2 and 3.
  for (unsigned i = index + 1, e = static_cast<unsigned>(arguments.size()); i != e; ++i)
    arguments[i].getArgImpl()->index = i;
  return arguments[index];
}

void Block::addArguments(TypeRange types, brenvo::ArrayRef<Location> locs) {
  for (size_t i = 0, e = types.size(); i != e; ++i)
    addArgument(types[i], locs[i]);
}

void Block::eraseArgument(unsigned index) {
  eraseArguments(index, 1);
}

void Block::eraseArguments(unsigned start, unsigned num) {
  for (unsigned i = start; i != start + num; ++i) {
    arguments[i].dropAllUses();
    delete arguments[i].getArgImpl();
  }
  arguments.erase(arguments.begin() + start, arguments.begin() + start + num);
  // Erasing two arguments from index 1 out of five leaves old 3 and 4 renumbered as 1 and 2.
  for (unsigned i = start, e = static_cast<unsigned>(arguments.size()); i != e; ++i)
    arguments[i].getArgImpl()->index = i;
}

Operation *Block::getTerminator() {
  if (empty())
    return nullptr;
  Operation &last = back();
  return last.mightHaveTrait<OpTrait::IsTerminator>() ? &last : nullptr;
}

bool Block::mightHaveTerminator() {
  return getTerminator() != nullptr;
}

IteratorRange<Block::iterator> Block::without_terminator() {
  if (Operation *terminator = getTerminator())
    return {begin(), iterator(terminator, &operations)};
  return {begin(), end()};
}

// Climbs from the operation through its parents until one lies directly in this block; gives the
// operation itself if it already does, and null if the climb runs out.
Operation *Block::findAncestorOpInBlock(Operation &op) {
  Operation *current = &op;
  while (current && current->getBlock() != this)
    current = current->getParentOp();
  return current;
}

void Block::dropAllReferences() {
  for (Operation &op : *this)
    op.dropAllReferences();
}

void Block::dropAllDefinedValueUses() {
  for (BlockArgument arg : arguments)
    arg.dropAllUses();
  for (Operation &op : *this)
    op.dropAllDefinedValueUses();
}

// Moves the operations from the split point on into a new block placed right after this one, which
// needs a parent region. No branch is added, so this block loses its terminator to the new one.
Block *Block::splitBlock(iterator splitBefore) {
  Block *newBlock = new Block();
  newBlock->insertAfter(this);
  newBlock->operations.splice(newBlock->end(), operations, splitBefore, end());
  return newBlock;
}

void Block::recomputeOpOrder() {
  unsigned index = 0;
  for (Operation &op : *this) {
    // Numbers run 16, 32, 48, leaving 15 unused values between neighbours.
    index += 16;
    op.orderIndex = index;
  }
  orderValid = true;
}

} // namespace ozrel
