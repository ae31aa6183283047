#ifndef OZREL_IR_OWNINGOPREF_H
#define OZREL_IR_OWNINGOPREF_H

// Ownership of a top-level operation: erased when the owner goes away.

#include <cstddef>
#include <type_traits>
#include <utility>

namespace ozrel {

class Operation;

/// Owns an operation (an Operation* or a typed handle) and erases it on
/// destruction.
template <typename OpTy>
class OwningOpRef {
public:
  OwningOpRef(std::nullptr_t = nullptr) : op(nullptr) {}
  /// Takes ownership of `op`.
  OwningOpRef(OpTy op) : op(op) {}
  OwningOpRef(OwningOpRef &&other) noexcept : op(other.release()) {}
  OwningOpRef &operator=(OwningOpRef &&other) noexcept {
    if (this != &other) {
      reset();
      op = other.release();
    }
    return *this;
  }
  OwningOpRef(const OwningOpRef &) = delete;
  OwningOpRef &operator=(const OwningOpRef &) = delete;
  ~OwningOpRef() { reset(); }

  /// The owned operation.
  OpTy get() const { return op; }
  /// The owned operation.
  OpTy operator*() const { return op; }
  /// Member access on the owned operation.
  auto operator->() {
    if constexpr (std::is_pointer_v<OpTy>)
      return op;
    else
      return &op;
  }
  /// True when an operation is owned.
  explicit operator bool() const { return static_cast<bool>(op); }
  /// Gives up ownership and returns the operation.
  OpTy release() {
    OpTy released = op;
    op = nullptr;
    return released;
  }
  /// Erases the owned operation, if any.
  void reset() {
    if (op)
      op->erase();
    op = nullptr;
  }

private:
  OpTy op;
};

} // namespace ozrel

#endif // OZREL_IR_OWNINGOPREF_H
