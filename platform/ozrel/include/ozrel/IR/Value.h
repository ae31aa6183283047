#ifndef OZREL_IR_VALUE_H
#define OZREL_IR_VALUE_H

// SSA values and their intrusive use lists. A value is either the result of an
// operation or an argument of a block; every use is an OpOperand threaded onto
// the value's list, so walking the uses never allocates.

#include "brenvo/Hashing.h"
#include "brenvo/STLFunctionalExtras.h"
#include "ozrel/IR/Location.h"
#include "ozrel/IR/Types.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <iterator>

namespace ozrel {

class Block;
class BlockArgument;
class OpOperand;
class OpResult;
class Operation;
class OZRELContext;
class Region;
class Value;

namespace detail {

/// Storage shared by every value: its type and the head of its use list.
class ValueImpl {
public:
  /// Distinguishes results from block arguments.
  enum class Kind : uint32_t { OpResult, BlockArgument };

  ValueImpl(Type type, Kind kind, uint32_t index) : type(type), index(index), kind(kind) {}
  ValueImpl(const ValueImpl &) = delete;
  ValueImpl &operator=(const ValueImpl &) = delete;

  /// The value's type.
  Type type;
  /// The first use, or null when the value is unused.
  OpOperand *firstUse = nullptr;
  /// The result number or the argument number.
  uint32_t index;
  /// What kind of value this is.
  Kind kind;
};

/// A result of an operation. Results sit just before their operation in its
/// allocation, in reverse order, so the owner is found by pointer arithmetic.
class OpResultImpl : public ValueImpl {
public:
  OpResultImpl(Type type, uint32_t resultNo) : ValueImpl(type, Kind::OpResult, resultNo) {}

  /// The operation that defines this result.
  Operation *getOwner() const {
    return reinterpret_cast<Operation *>(const_cast<OpResultImpl *>(this) + index + 1);
  }
  /// The result `offset` positions after this one.
  OpResultImpl *getNextResultAtOffset(intptr_t offset) { return this - offset; }
};

/// An argument of a block; owned by the block.
class BlockArgumentImpl : public ValueImpl {
public:
  BlockArgumentImpl(Type type, Block *owner, uint32_t index, Location loc)
      : ValueImpl(type, Kind::BlockArgument, index), owner(owner), loc(loc) {}

  /// The block that has this argument.
  Block *owner;
  /// Where the argument was declared.
  Location loc;
};

} // namespace detail

/// Iterates over the uses (OpOperand&) of a value.
class ValueUseIterator {
public:
  using iterator_category = std::forward_iterator_tag;
  using value_type = OpOperand;
  using difference_type = std::ptrdiff_t;
  using pointer = OpOperand *;
  using reference = OpOperand &;

  explicit ValueUseIterator(OpOperand *use = nullptr) : current(use) {}
  /// The use at this position.
  OpOperand &operator*() const { return *current; }
  /// The use at this position.
  OpOperand *operator->() const { return current; }
  /// Steps to the next use.
  inline ValueUseIterator &operator++();
  /// Steps to the next use.
  ValueUseIterator operator++(int) {
    ValueUseIterator tmp = *this;
    ++*this;
    return tmp;
  }
  /// The operation that owns the current use.
  inline Operation *getUser() const;
  bool operator==(const ValueUseIterator &other) const { return current == other.current; }
  bool operator!=(const ValueUseIterator &other) const { return current != other.current; }

private:
  OpOperand *current;
};

/// Iterates over the users (Operation*) of a value, once per use.
class ValueUserIterator {
public:
  using iterator_category = std::forward_iterator_tag;
  using value_type = Operation *;
  using difference_type = std::ptrdiff_t;
  using pointer = Operation **;
  using reference = Operation *;

  explicit ValueUserIterator(ValueUseIterator it = ValueUseIterator()) : it(it) {}
  /// The operation of the current use.
  Operation *operator*() const { return it.getUser(); }
  /// Steps to the next use.
  ValueUserIterator &operator++() {
    ++it;
    return *this;
  }
  /// Steps to the next use.
  ValueUserIterator operator++(int) {
    ValueUserIterator tmp = *this;
    ++it;
    return tmp;
  }
  bool operator==(const ValueUserIterator &other) const { return it == other.it; }
  bool operator!=(const ValueUserIterator &other) const { return it != other.it; }

private:
  ValueUseIterator it;
};

/// A begin/end pair usable in range-for.
template <typename IteratorT>
class IteratorRange {
public:
  IteratorRange(IteratorT begin, IteratorT end) : first(begin), last(end) {}
  /// The first position.
  IteratorT begin() const { return first; }
  /// One past the last position.
  IteratorT end() const { return last; }
  /// True when the range holds nothing.
  bool empty() const { return first == last; }

private:
  IteratorT first, last;
};

/// A handle to an SSA value: a pointer to its storage, cheap to copy.
class Value {
public:
  /// Iterator over the uses of the value.
  using use_iterator = ValueUseIterator;
  /// Range of the uses of the value.
  using use_range = IteratorRange<ValueUseIterator>;
  /// Iterator over the users of the value.
  using user_iterator = ValueUserIterator;
  /// Range of the users of the value.
  using user_range = IteratorRange<ValueUserIterator>;

  constexpr Value(std::nullptr_t = nullptr) : impl(nullptr) {}
  /// Wraps existing storage.
  constexpr Value(detail::ValueImpl *impl) : impl(impl) {}

  /// True for a non-null value.
  explicit operator bool() const { return impl != nullptr; }
  bool operator==(const Value &other) const { return impl == other.impl; }
  bool operator!=(const Value &other) const { return impl != other.impl; }
  bool operator!() const { return impl == nullptr; }

  /// The value's type.
  Type getType() const { return impl->type; }
  /// Changes the value's type in place; the caller keeps the IR valid.
  void setType(Type type) { impl->type = type; }
  /// The context the value's type lives in.
  OZRELContext *getContext() const { return getType().getContext(); }

  /// The operation defining this value, or null for a block argument.
  Operation *getDefiningOp() const;
  /// The defining operation when it is of class OpTy, else a null OpTy.
  template <typename OpTy>
  OpTy getDefiningOp() const {
    Operation *op = getDefiningOp();
    if (op && OpTy::classof(op))
      return OpTy(op);
    return OpTy();
  }

  /// The location of the defining operation or of the block argument.
  Location getLoc() const;
  /// Sets the location of a block argument, or of the defining operation.
  void setLoc(Location loc);
  /// The region that contains the definition.
  Region *getParentRegion() const;
  /// The block that contains the definition.
  Block *getParentBlock() const;

  /// Uses of the value, most recent first.
  use_iterator use_begin() const { return use_iterator(impl->firstUse); }
  /// End of the uses.
  use_iterator use_end() const { return use_iterator(); }
  /// All uses of the value.
  use_range getUses() const { return {use_begin(), use_end()}; }
  /// Users of the value, once per use.
  user_iterator user_begin() const { return user_iterator(use_begin()); }
  /// End of the users.
  user_iterator user_end() const { return user_iterator(); }
  /// All users of the value, once per use.
  user_range getUsers() const { return {user_begin(), user_end()}; }
  /// True when nothing uses the value.
  bool use_empty() const { return impl->firstUse == nullptr; }
  /// True when exactly one operand uses the value.
  inline bool hasOneUse() const;
  /// True when every use sits in `block` itself (not in nested regions).
  bool isUsedOutsideOfBlock(Block *block) const;

  /// Drops every use, leaving the operands null.
  void dropAllUses();
  /// Makes every use of this value use `newValue` instead.
  void replaceAllUsesWith(Value newValue);
  /// As replaceAllUsesWith, but leaves the uses by `exceptedUser` alone.
  void replaceAllUsesExcept(Value newValue, Operation *exceptedUser);
  /// Replaces the uses for which `shouldReplace` answers true.
  void replaceUsesWithIf(Value newValue, brenvo::function_ref<bool(OpOperand &)> shouldReplace);

  /// The storage behind the handle.
  detail::ValueImpl *getImpl() const { return impl; }
  /// The handle as an opaque pointer, for hashing and maps.
  void *getAsOpaquePointer() const { return impl; }
  /// Rebuilds a handle from getAsOpaquePointer().
  static Value getFromOpaquePointer(const void *ptr) {
    return Value(static_cast<detail::ValueImpl *>(const_cast<void *>(ptr)));
  }

  /// Every handle is a value; this lets isa<Value> compile.
  static bool classof(Value) { return true; }

protected:
  detail::ValueImpl *impl;
};

/// The element type of the value's type when it is shaped, else its type.
Type getElementTypeOrSelf(Value value);

/// The hash of a value handle (its identity).
inline brenvo::hash_code hash_value(Value value) {
  return brenvo::hash_value(static_cast<const void *>(value.getImpl()));
}

/// A use of a value by an operation: an element of the operation's operand
/// list and a node of the value's use list.
class OpOperand {
public:
  /// Creates an operand of `owner` using `value` (which may be null).
  OpOperand(Operation *owner, Value value) : value(value), owner(owner) { insertIntoCurrent(); }
  OpOperand(const OpOperand &) = delete;
  OpOperand &operator=(const OpOperand &) = delete;
  ~OpOperand() { removeFromCurrent(); }

  /// The value used.
  Value get() const { return value; }
  /// Makes this operand use `newValue`, moving it between use lists.
  void set(Value newValue) {
    removeFromCurrent();
    value = newValue;
    insertIntoCurrent();
  }
  /// True when this operand uses `other`.
  bool is(Value other) const { return value == other; }
  /// The operation that owns this operand.
  Operation *getOwner() const { return owner; }
  /// This operand's position among its owner's operands.
  unsigned getOperandNumber() const;
  /// Removes this use, leaving the operand null.
  void drop() {
    removeFromCurrent();
    value = nullptr;
  }
  /// The next use of the same value.
  OpOperand *getNextOperandUsingThisValue() const { return nextUse; }

private:
  friend class Operation;

  void insertIntoCurrent() {
    if (!value)
      return;
    detail::ValueImpl *impl = value.getImpl();
    nextUse = impl->firstUse;
    if (nextUse)
      nextUse->back = &nextUse;
    back = &impl->firstUse;
    impl->firstUse = this;
  }
  void removeFromCurrent() {
    if (!back)
      return;
    *back = nextUse;
    if (nextUse)
      nextUse->back = back;
    back = nullptr;
    nextUse = nullptr;
  }

  Value value;
  OpOperand *nextUse = nullptr;
  OpOperand **back = nullptr;
  Operation *owner;
};

inline ValueUseIterator &ValueUseIterator::operator++() {
  current = current->getNextOperandUsingThisValue();
  return *this;
}
inline Operation *ValueUseIterator::getUser() const {
  return current->getOwner();
}

inline bool Value::hasOneUse() const {
  return impl->firstUse && !impl->firstUse->getNextOperandUsingThisValue();
}

/// A value defined as a result of an operation.
class OpResult : public Value {
public:
  OpResult() = default;
  /// Wraps result storage.
  OpResult(detail::OpResultImpl *impl) : Value(impl) {}
  /// Reinterprets a value known to be a result (cast<OpResult> uses this).
  explicit OpResult(Value value) : Value(value) {}

  /// True when `value` is a result.
  static bool classof(Value value) {
    return value && value.getImpl()->kind == detail::ValueImpl::Kind::OpResult;
  }
  /// The operation that defines this result.
  Operation *getOwner() const { return getResultImpl()->getOwner(); }
  /// The result's position among its owner's results.
  unsigned getResultNumber() const { return impl->index; }

private:
  detail::OpResultImpl *getResultImpl() const { return static_cast<detail::OpResultImpl *>(impl); }
};

/// A value defined as an argument of a block.
class BlockArgument : public Value {
public:
  BlockArgument() = default;
  /// Wraps argument storage.
  BlockArgument(detail::BlockArgumentImpl *impl) : Value(impl) {}
  /// Reinterprets a value known to be a block argument.
  explicit BlockArgument(Value value) : Value(value) {}

  /// True when `value` is a block argument.
  static bool classof(Value value) {
    return value && value.getImpl()->kind == detail::ValueImpl::Kind::BlockArgument;
  }
  /// The block that has this argument.
  Block *getOwner() const { return getArgImpl()->owner; }
  /// The argument's position in its block.
  unsigned getArgNumber() const { return impl->index; }
  /// Where the argument was declared.
  Location getLoc() const { return getArgImpl()->loc; }
  /// Changes the argument's location.
  void setLoc(Location loc) { getArgImpl()->loc = loc; }

private:
  friend class Block;
  detail::BlockArgumentImpl *getArgImpl() const {
    return static_cast<detail::BlockArgumentImpl *>(impl);
  }
};

} // namespace ozrel

namespace std {
/// Values hash by identity in standard containers.
template <>
struct hash<ozrel::Value> {
  size_t operator()(ozrel::Value value) const {
    return std::hash<const void *>()(value.getAsOpaquePointer());
  }
};
/// Results hash by identity in standard containers.
template <>
struct hash<ozrel::OpResult> : hash<ozrel::Value> {};
/// Block arguments hash by identity in standard containers.
template <>
struct hash<ozrel::BlockArgument> : hash<ozrel::Value> {};
} // namespace std

#endif // OZREL_IR_VALUE_H
