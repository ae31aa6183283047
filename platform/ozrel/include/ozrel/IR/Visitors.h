#ifndef OZREL_IR_VISITORS_H
#define OZREL_IR_VISITORS_H

// Walking nested IR: the order, the result a callback may give to stop or to
// skip a subtree, and the dispatch on the callback's argument type.

#include "brenvo/LogicalResult.h"
#include "brenvo/STLFunctionalExtras.h"

#include <type_traits>
#include <utility>

namespace ozrel {

class Block;
class Operation;
class Region;

/// Whether a walk visits an operation before or after what it contains.
enum class WalkOrder { PreOrder, PostOrder };

/// What a walk callback asks for next.
class WalkResult {
public:
  /// The three answers.
  enum ResultEnum { Interrupt, Advance, Skip };

  WalkResult(ResultEnum result = Advance) : result(result) {}
  /// A failure interrupts, a success advances.
  WalkResult(brenvo::LogicalResult result) : result(result.failed() ? Interrupt : Advance) {}

  /// Stops the whole walk.
  static WalkResult interrupt() { return {Interrupt}; }
  /// Goes on.
  static WalkResult advance() { return {Advance}; }
  /// Does not enter what the current operation contains (pre-order only).
  static WalkResult skip() { return {Skip}; }

  /// True when the walk was stopped.
  bool wasInterrupted() const { return result == Interrupt; }
  /// True when a subtree was skipped.
  bool wasSkipped() const { return result == Skip; }
  bool operator==(const WalkResult &other) const { return result == other.result; }
  bool operator!=(const WalkResult &other) const { return result != other.result; }

private:
  ResultEnum result;
};

namespace detail {

/// The walk primitives over the regions nested in an operation (the operation
/// itself included for the operation forms).
void walk(Operation *op, brenvo::function_ref<void(Operation *)> callback, WalkOrder order);
void walk(Operation *op, brenvo::function_ref<void(Block *)> callback, WalkOrder order);
void walk(Operation *op, brenvo::function_ref<void(Region *)> callback, WalkOrder order);
WalkResult walk(Operation *op, brenvo::function_ref<WalkResult(Operation *)> callback,
                WalkOrder order);
WalkResult walk(Operation *op, brenvo::function_ref<WalkResult(Block *)> callback, WalkOrder order);
WalkResult walk(Operation *op, brenvo::function_ref<WalkResult(Region *)> callback,
                WalkOrder order);

/// The first argument type of a callable.
template <typename F>
struct FirstArgument : FirstArgument<decltype(&std::remove_cvref_t<F>::operator())> {};
template <typename C, typename R, typename A, typename... Rest>
struct FirstArgument<R (C::*)(A, Rest...) const> {
  using type = A;
};
template <typename C, typename R, typename A, typename... Rest>
struct FirstArgument<R (C::*)(A, Rest...)> {
  using type = A;
};
template <typename R, typename A, typename... Rest>
struct FirstArgument<R (*)(A, Rest...)> {
  using type = A;
};
template <typename R, typename A, typename... Rest>
struct FirstArgument<R (&)(A, Rest...)> {
  using type = A;
};

/// Walks from `op` calling `callback` on operations, blocks, regions, or only
/// on operations of the class the callback takes; returns a WalkResult when
/// the callback does, else nothing.
template <WalkOrder Order, typename FnT>
auto walkDispatch(Operation *op, FnT &&callback) {
  using ArgT = typename FirstArgument<FnT>::type;
  using RetT = decltype(callback(std::declval<ArgT>()));
  constexpr bool isWalkResult = std::is_same_v<RetT, WalkResult>;
  if constexpr (std::is_same_v<ArgT, Operation *> || std::is_same_v<ArgT, Block *> ||
                std::is_same_v<ArgT, Region *>) {
    using Ref = std::conditional_t<isWalkResult, WalkResult(ArgT), void(ArgT)>;
    return walk(op, brenvo::function_ref<Ref>(callback), Order);
  } else if constexpr (isWalkResult) {
    using OpT = std::remove_cvref_t<ArgT>;
    auto filter = [&](Operation *nested) -> WalkResult {
      if (OpT::classof(nested))
        return callback(OpT(nested));
      return WalkResult::advance();
    };
    return walk(op, brenvo::function_ref<WalkResult(Operation *)>(filter), Order);
  } else {
    using OpT = std::remove_cvref_t<ArgT>;
    auto filter = [&](Operation *nested) {
      if (OpT::classof(nested))
        callback(OpT(nested));
    };
    return walk(op, brenvo::function_ref<void(Operation *)>(filter), Order);
  }
}

} // namespace detail
} // namespace ozrel

#endif // OZREL_IR_VISITORS_H
