#ifndef OZREL_REWRITE_MATCHERS_H
#define OZREL_REWRITE_MATCHERS_H

// Constant matching: a value is constant when its producer has the
// constant-like trait and folds, without operands, to an attribute. The
// binders check the attribute's kind and hand it over.
//
//   DenseIntElementsAttr padding;
//   if (matchPattern(op.getPadding(), m_Constant(&padding))) ...

#include "brenvo/APFloat.h"
#include "brenvo/APInt.h"
#include "brenvo/Casting.h"
#include "brenvo/SmallVector.h"
#include "ozrel/IR/Attributes.h"
#include "ozrel/IR/BuiltinAttributes.h"
#include "ozrel/IR/OpDefinition.h"
#include "ozrel/IR/Operation.h"
#include "ozrel/IR/Value.h"
#include "ozrel/Rewrite/OpFoldResult.h"

#include <optional>

namespace ozrel {

namespace detail {

/// The attribute a constant-like `op` folds to without operands, or null.
Attribute foldConstantOp(Operation *op);

/// The integer of a constant integer attribute, or of a splat of integers.
std::optional<brenvo::APInt> getConstantIntOrSplat(Attribute attr);
/// The float of a constant float attribute, or of a splat of floats.
std::optional<brenvo::APFloat> getConstantFloatOrSplat(Attribute attr);

/// Matches a constant-like operation, whatever its value.
struct constant_op_matcher {
  /// True when `op` is constant-like.
  bool match(Operation *op) const { return op->hasTrait<OpTrait::ConstantLike>(); }
};

/// Matches a constant-like operation whose folded value is an AttrT, and binds it.
template <typename AttrT>
struct constant_op_binder {
  /// Where the matched attribute goes (may be null).
  AttrT *bind_value;

  /// Binds into `bind_value` (may be null).
  constant_op_binder(AttrT *bind_value) : bind_value(bind_value) {}

  /// True when `op` is constant-like and folds to an AttrT.
  bool match(Operation *op) const {
    if (!op->hasTrait<OpTrait::ConstantLike>())
      return false;
    Attribute folded = foldConstantOp(op);
    if (!folded || !brenvo::isa<AttrT>(folded))
      return false;
    if (bind_value)
      *bind_value = brenvo::cast<AttrT>(folded);
    return true;
  }
};

/// Matches a constant integer (or splat of integers) and binds its value.
struct constant_int_value_binder {
  /// Where the integer goes (may be null).
  brenvo::APInt *bind_value;
  /// True when `op` is a constant integer or splat of integers.
  bool match(Operation *op) const {
    Attribute attr;
    if (!constant_op_binder<Attribute>(&attr).match(op))
      return false;
    std::optional<brenvo::APInt> value = getConstantIntOrSplat(attr);
    if (!value)
      return false;
    if (bind_value)
      *bind_value = *value;
    return true;
  }
};

/// Matches a constant integer (or splat) equal to a given value.
struct constant_int_predicate_matcher {
  /// The value to compare with (sign-extended to the constant's width).
  int64_t expected;
  /// True when `op` is a constant integer equal to `expected`.
  bool match(Operation *op) const {
    brenvo::APInt value;
    if (!constant_int_value_binder{&value}.match(op))
      return false;
    return value == brenvo::APInt(value.getBitWidth(), static_cast<uint64_t>(expected),
                                  /*isSigned=*/true);
  }
};

/// Matches a constant float (or splat of floats) and binds its value.
struct constant_float_value_binder {
  /// Where the float goes (may be null).
  brenvo::APFloat *bind_value;
  /// True when `op` is a constant float or splat of floats.
  bool match(Operation *op) const {
    Attribute attr;
    if (!constant_op_binder<Attribute>(&attr).match(op))
      return false;
    std::optional<brenvo::APFloat> value = getConstantFloatOrSplat(attr);
    if (!value)
      return false;
    if (bind_value)
      *bind_value = *value;
    return true;
  }
};

/// Matches a constant float (or splat) for which a predicate holds.
struct constant_float_predicate_matcher {
  /// The predicate.
  bool (*predicate)(const brenvo::APFloat &);
  /// True when `op` is a constant float satisfying the predicate.
  bool match(Operation *op) const {
    Attribute attr;
    if (!constant_op_binder<Attribute>(&attr).match(op))
      return false;
    std::optional<brenvo::APFloat> value = getConstantFloatOrSplat(attr);
    return value && predicate(*value);
  }
};

/// Matches an operation of class OpT.
template <typename OpT>
struct op_matcher {
  /// True when `op` is an OpT.
  bool match(Operation *op) const { return OpT::classof(op); }
};

/// True for +0.0.
bool isPositiveZero(const brenvo::APFloat &value);
/// True for -0.0.
bool isNegativeZero(const brenvo::APFloat &value);
/// True for either zero.
bool isAnyZero(const brenvo::APFloat &value);
/// True for exactly 1.0.
bool isOne(const brenvo::APFloat &value);

} // namespace detail

/// True when the producer of `value` matches `pattern` (false for block arguments).
template <typename Pattern>
inline bool matchPattern(Value value, const Pattern &pattern) {
  if (!value)
    return false;
  if (Operation *op = value.getDefiningOp())
    return pattern.match(op);
  return false;
}

/// True when `op` matches `pattern`.
template <typename Pattern>
inline bool matchPattern(Operation *op, const Pattern &pattern) {
  return op && pattern.match(op);
}

/// Matches any constant-like operation.
inline detail::constant_op_matcher m_Constant() {
  return detail::constant_op_matcher();
}

/// Matches a constant whose value is an AttrT and binds it into `bind_value`.
template <typename AttrT>
inline detail::constant_op_binder<AttrT> m_Constant(AttrT *bind_value) {
  return detail::constant_op_binder<AttrT>(bind_value);
}

/// Matches a constant integer or splat of integers and binds its value.
inline detail::constant_int_value_binder m_ConstantInt(brenvo::APInt *bind_value) {
  return detail::constant_int_value_binder{bind_value};
}
/// Matches a constant float or splat of floats and binds its value.
inline detail::constant_float_value_binder m_ConstantFloat(brenvo::APFloat *bind_value) {
  return detail::constant_float_value_binder{bind_value};
}
/// Matches the integer 0 (or a splat of it).
inline detail::constant_int_predicate_matcher m_Zero() {
  return detail::constant_int_predicate_matcher{0};
}
/// Matches the integer 1 (or a splat of it).
inline detail::constant_int_predicate_matcher m_One() {
  return detail::constant_int_predicate_matcher{1};
}
/// Matches an integer of all ones, -1 (or a splat of it).
inline detail::constant_int_predicate_matcher m_AllOnes() {
  return detail::constant_int_predicate_matcher{-1};
}
/// Matches +0.0 (or a splat of it).
inline detail::constant_float_predicate_matcher m_PosZeroFloat() {
  return detail::constant_float_predicate_matcher{&detail::isPositiveZero};
}
/// Matches -0.0 (or a splat of it).
inline detail::constant_float_predicate_matcher m_NegZeroFloat() {
  return detail::constant_float_predicate_matcher{&detail::isNegativeZero};
}
/// Matches +0.0 or -0.0 (or a splat of either).
inline detail::constant_float_predicate_matcher m_AnyZeroFloat() {
  return detail::constant_float_predicate_matcher{&detail::isAnyZero};
}
/// Matches 1.0 (or a splat of it).
inline detail::constant_float_predicate_matcher m_OneFloat() {
  return detail::constant_float_predicate_matcher{&detail::isOne};
}
/// Matches an operation of class OpT.
template <typename OpT>
inline detail::op_matcher<OpT> m_Op() {
  return detail::op_matcher<OpT>();
}

} // namespace ozrel

#endif // OZREL_REWRITE_MATCHERS_H
