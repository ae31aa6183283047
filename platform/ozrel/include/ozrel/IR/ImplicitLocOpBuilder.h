#ifndef OZREL_IR_IMPLICITLOCOPBUILDER_H
#define OZREL_IR_IMPLICITLOCOPBUILDER_H

// An OpBuilder that carries a location, so create() calls need none.

#include "ozrel/IR/Builders.h"

#include <utility>

namespace ozrel {

/// An OpBuilder with a current location used by every create().
class ImplicitLocOpBuilder : public OpBuilder {
public:
  /// A builder at `loc`, built from any OpBuilder constructor arguments.
  template <typename... Args>
  explicit ImplicitLocOpBuilder(Location loc, Args &&...args)
      : OpBuilder(std::forward<Args>(args)...), curLoc(loc) {}
  /// A builder at `loc` with the insertion point and listener of `builder`.
  ImplicitLocOpBuilder(Location loc, const OpBuilder &builder) : OpBuilder(builder), curLoc(loc) {}

  /// A builder at `loc` inserting at the start of `block`.
  static ImplicitLocOpBuilder atBlockBegin(Location loc, Block *block,
                                           Listener *listener = nullptr) {
    return ImplicitLocOpBuilder(loc, block, block->begin(), listener);
  }
  /// A builder at `loc` inserting at the end of `block`.
  static ImplicitLocOpBuilder atBlockEnd(Location loc, Block *block, Listener *listener = nullptr) {
    return ImplicitLocOpBuilder(loc, block, block->end(), listener);
  }

  /// The current location.
  Location getLoc() const { return curLoc; }
  /// Changes the current location.
  void setLoc(Location loc) { curLoc = loc; }

  /// Creates an operation of class OpTy at the current location.
  template <typename OpTy, typename... Args>
  OpTy create(Args &&...args) {
    return OpBuilder::create<OpTy>(curLoc, std::forward<Args>(args)...);
  }
  /// Creates an operation from `state` and inserts it.
  Operation *create(OperationState &state) { return OpBuilder::create(state); }

private:
  Location curLoc;
};

} // namespace ozrel

#endif // OZREL_IR_IMPLICITLOCOPBUILDER_H
