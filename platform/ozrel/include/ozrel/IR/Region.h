#ifndef OZREL_IR_REGION_H
#define OZREL_IR_REGION_H

// A region: the list of blocks an operation holds.

#include "ozrel/IR/Block.h"
#include "ozrel/IR/BlockSupport.h"
#include "ozrel/IR/Location.h"
#include "ozrel/IR/Visitors.h"

#include <vector>

namespace ozrel {

class IRMapping;
class Operation;
class OZRELContext;

/// A list of blocks inside an operation.
class Region {
public:
  /// The list type of the region's blocks.
  using BlockListType = IRList<Block, Region>;
  /// Iterator over the blocks.
  using iterator = BlockListType::iterator;
  /// Reverse iterator over the blocks.
  using reverse_iterator = BlockListType::reverse_iterator;

  /// A region not attached to any operation (for builders).
  Region();
  /// A region of `container`.
  explicit Region(Operation *container);
  ~Region();
  Region(const Region &) = delete;
  Region &operator=(const Region &) = delete;

  /// The context of the owning operation.
  OZRELContext *getContext();
  /// The location of the owning operation.
  Location getLoc();
  /// The operation owning the region, or null.
  Operation *getParentOp() const { return container; }
  /// The region enclosing the owning operation, or null.
  Region *getParentRegion();
  /// The position of the region among its owner's regions.
  unsigned getRegionNumber();
  /// True when `other` is this region or nested inside it.
  bool isAncestor(Region *other);
  /// True when `other` is nested inside this region.
  bool isProperAncestor(Region *other) { return this != other && isAncestor(other); }

  /// The block list.
  BlockListType &getBlocks() { return blocks; }
  /// First block.
  iterator begin() { return blocks.begin(); }
  /// One past the last block.
  iterator end() { return blocks.end(); }
  /// Last-to-first.
  reverse_iterator rbegin() { return blocks.rbegin(); }
  /// End of last-to-first.
  reverse_iterator rend() { return blocks.rend(); }
  /// True when the region has no block.
  bool empty() { return blocks.empty(); }
  /// Number of blocks.
  size_t getNumBlocks() { return blocks.size(); }
  /// First block.
  Block &front() { return blocks.front(); }
  /// Last block.
  Block &back() { return blocks.back(); }
  /// Appends a block, taking ownership.
  void push_back(Block *block) { blocks.push_back(block); }
  /// Prepends a block, taking ownership.
  void push_front(Block *block) { blocks.push_front(block); }
  /// Appends a new empty block and returns it.
  Block &emplaceBlock();
  /// True when the region has exactly one block.
  bool hasOneBlock() { return !empty() && &front() == &back(); }

  /// The arguments of the entry block.
  Block::BlockArgListType getArguments() { return front().getArguments(); }
  /// The argument types of the entry block.
  TypeRange getArgumentTypes() { return front().getArgumentTypes(); }
  /// Argument `i` of the entry block.
  BlockArgument getArgument(unsigned i) { return front().getArgument(i); }
  /// Number of arguments of the entry block.
  unsigned getNumArguments() { return empty() ? 0 : front().getNumArguments(); }
  /// Appends an argument to the entry block.
  BlockArgument addArgument(Type type, Location loc) { return front().addArgument(type, loc); }

  /// The operations of class OpT in the region's blocks (not nested), in order.
  template <typename OpT>
  std::vector<OpT> getOps();
  /// The ancestor of `op` that lies directly in this region's blocks, or null.
  Operation *findAncestorOpInRegion(Operation &op);
  /// The ancestor of `block` that lies directly in this region, or null.
  Block *findAncestorBlockInRegion(Block &block);

  /// Moves every block of `other` into this region, dropping this one's blocks.
  void takeBody(Region &other);
  /// Destroys every block (drops references first, so order does not matter).
  void dropAllReferences();
  /// Clones the blocks of this region into `dest` before `destPos`, mapping
  /// values through `mapper`.
  void cloneInto(Region *dest, Region::iterator destPos, IRMapping &mapper);
  /// Clones the blocks of this region at the end of `dest`.
  void cloneInto(Region *dest, IRMapping &mapper);

  /// Walks the operations in the region and everything nested in them.
  template <WalkOrder Order = WalkOrder::PostOrder, typename FnT>
  auto walk(FnT &&callback);

private:
  friend class Operation;
  BlockListType blocks;
  Operation *container = nullptr;
};

} // namespace ozrel

#include "ozrel/IR/Operation.h"

#endif // OZREL_IR_REGION_H
