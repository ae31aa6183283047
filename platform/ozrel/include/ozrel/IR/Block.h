#ifndef OZREL_IR_BLOCK_H
#define OZREL_IR_BLOCK_H

// A block: a list of operations with typed arguments, held by a region.

#include "brenvo/ArrayRef.h"
#include "brenvo/SmallVector.h"
#include "ozrel/IR/BlockSupport.h"
#include "ozrel/IR/Location.h"
#include "ozrel/IR/TypeRange.h"
#include "ozrel/IR/Value.h"
#include "ozrel/IR/ValueRange.h"
#include "ozrel/IR/Visitors.h"

#include <type_traits>

namespace ozrel {

class Block;
class Operation;
class Region;

/// Operations entering and leaving a block keep their parent pointer and the
/// block's order numbering in step.
template <>
struct IRListTraits<Operation> {
  static void addedToList(Block *block, Operation *op);
  static void removedFromList(Block *block, Operation *op);
  static void destroy(Operation *op);
};

/// A sequence of operations with arguments.
class Block : public detail::IRListNode<Block, Region> {
public:
  /// The list type of the block's operations.
  using OpListType = IRList<Operation, Block>;
  /// Iterator over the operations.
  using iterator = OpListType::iterator;
  /// Reverse iterator over the operations.
  using reverse_iterator = OpListType::reverse_iterator;
  /// The argument list.
  using BlockArgListType = brenvo::MutableArrayRef<BlockArgument>;

  Block();
  ~Block();

  /// The region holding the block, or null.
  Region *getParent() const { return getListParent(); }
  /// The operation owning the region that holds the block, or null.
  Operation *getParentOp() const;
  /// True when this is the first block of its region.
  bool isEntryBlock() const;
  /// Links the block at the end of `parent`.
  void insertBefore(Block *block);
  /// Links the block after `block`.
  void insertAfter(Block *block);
  /// Moves the block before `block`, possibly into another region.
  void moveBefore(Block *block);
  /// Unlinks the block from its region without destroying it.
  void remove();
  /// Unlinks and destroys the block.
  void erase();

  // Arguments.
  /// The arguments.
  BlockArgListType getArguments() { return arguments; }
  /// The argument types.
  TypeRange getArgumentTypes() { return ValueRange(getArguments()); }
  /// Argument `i`.
  BlockArgument getArgument(unsigned i) { return arguments[i]; }
  /// Number of arguments.
  unsigned getNumArguments() { return static_cast<unsigned>(arguments.size()); }
  /// True when the block has no arguments.
  bool args_empty() { return arguments.empty(); }
  /// First argument.
  BlockArgument *args_begin() { return arguments.begin(); }
  /// One past the last argument.
  BlockArgument *args_end() { return arguments.end(); }
  /// Appends an argument.
  BlockArgument addArgument(Type type, Location loc);
  /// Inserts an argument at `index`; later arguments are renumbered.
  BlockArgument insertArgument(unsigned index, Type type, Location loc);
  /// Appends arguments, one location per type.
  void addArguments(TypeRange types, brenvo::ArrayRef<Location> locs);
  /// Erases an unused argument.
  void eraseArgument(unsigned index);
  /// Erases `num` unused arguments from `start`.
  void eraseArguments(unsigned start, unsigned num);
  /// Erases every argument (all must be unused).
  void eraseArguments() { eraseArguments(0, getNumArguments()); }

  // Operations.
  /// The operation list.
  OpListType &getOperations() { return operations; }
  /// First operation.
  iterator begin() { return operations.begin(); }
  /// One past the last operation.
  iterator end() { return operations.end(); }
  /// Last-to-first.
  reverse_iterator rbegin() { return operations.rbegin(); }
  /// End of last-to-first.
  reverse_iterator rend() { return operations.rend(); }
  /// True when the block holds no operation.
  bool empty() { return operations.empty(); }
  /// First operation.
  Operation &front() { return operations.front(); }
  /// Last operation.
  Operation &back() { return operations.back(); }
  /// Appends an operation.
  void push_back(Operation *op) { operations.push_back(op); }
  /// Prepends an operation.
  void push_front(Operation *op) { operations.push_front(op); }
  /// Inserts an operation before `pos`.
  iterator insert(iterator pos, Operation *op) { return operations.insert(pos, op); }
  /// Inserts an operation before `before`.
  iterator insert(Operation *before, Operation *op) { return operations.insert(before, op); }
  /// The last operation when it is a terminator (or might be one), else null.
  Operation *getTerminator();
  /// True when the last operation is known or might be a terminator.
  bool mightHaveTerminator();
  /// The operations except a trailing terminator.
  IteratorRange<iterator> without_terminator();
  /// The operations of class OpT, in order.
  template <typename OpT>
  std::vector<OpT> getOps();
  /// The operation of `op`'s ancestors that lies directly in this block, or null.
  Operation *findAncestorOpInBlock(Operation &op);
  /// Drops every use held by the operations of the block (before erasing them).
  void dropAllReferences();
  /// Drops every use of the arguments and of the operations' results.
  void dropAllDefinedValueUses();
  /// Moves the operations [first, end) of this block to a new block inserted
  /// after this one, and returns it.
  Block *splitBlock(iterator splitBefore);
  /// Moves every operation of `other` to the end of this block.
  void takeOperations(Block &other) { operations.splice(end(), other.operations); }

  /// True when the order numbers of the operations are current.
  bool isOpOrderValid() const { return orderValid; }
  /// Marks the order numbers stale.
  void invalidateOpOrder() { orderValid = false; }
  /// Renumbers the operations (makes isBeforeInBlock cheap and read-only).
  void recomputeOpOrder();

  /// Walks the operations of the block and everything nested in them.
  template <WalkOrder Order = WalkOrder::PostOrder, typename FnT>
  auto walk(FnT &&callback);

  /// Prints the block (defined by the printer).
  void print(brenvo::raw_ostream &os);
  /// Prints the block to the error stream.
  void dump();

private:
  friend struct IRListTraits<Operation>;
  OpListType operations;
  brenvo::SmallVector<BlockArgument, 4> arguments;
  bool orderValid = true;
};

/// Blocks entering and leaving a region keep their parent pointer in step.
template <>
struct IRListTraits<Block> {
  static void addedToList(Region *, Block *) {}
  static void removedFromList(Region *, Block *) {}
  static void destroy(Block *block) { delete block; }
};

} // namespace ozrel

#include "ozrel/IR/Region.h"

#endif // OZREL_IR_BLOCK_H
