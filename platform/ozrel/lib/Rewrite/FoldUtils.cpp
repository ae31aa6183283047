/*
 * Connects SSA values with the constant attributes behind them and wraps an operation's fold hook.
 * Constants are found by matching m_Constant, so a value without one gives a null attribute, the
 * value itself or nullopt, depending on the helper. foldOperation gathers the constant operands,
 * calls the hook and checks the number of results; a caller can then hand each attribute result to
 * materializeConstant to get an operation that produces it.
 */
#include "ozrel/Rewrite/FoldUtils.h"

#include "ozrel/IR/Builders.h"
#include "ozrel/IR/BuiltinAttributes.h"
#include "ozrel/IR/BuiltinTypes.h"
#include "ozrel/IR/Dialect.h"
#include "ozrel/IR/Operation.h"
#include "ozrel/Rewrite/Matchers.h"
#include "ozrel/Rewrite/PatternMatch.h"

namespace ozrel {

//===--- Constant matching ---===//

namespace detail {

// Folds with an empty operand list, so it suits operations whose value depends on their attributes
// alone. A fold that fails, gives more than one result or yields a Value ends in a null attribute.
Attribute foldConstantOp(Operation *op) {
  brenvo::SmallVector<OpFoldResult, 1> folded;
  if (brenvo::failed(op->fold(brenvo::ArrayRef<Attribute>(), folded)) || folded.size() != 1)
    return Attribute();
  return folded.front().getAttribute();
}

std::optional<brenvo::APInt> getConstantIntOrSplat(Attribute attr) {
  if (auto integer = brenvo::dyn_cast<IntegerAttr>(attr))
    return integer.getValue();
  if (auto dense = brenvo::dyn_cast<DenseIntElementsAttr>(attr))
    if (dense.isSplat())
      return dense.getSplatValue<brenvo::APInt>();
  return std::nullopt;
}

std::optional<brenvo::APFloat> getConstantFloatOrSplat(Attribute attr) {
  if (auto fp = brenvo::dyn_cast<FloatAttr>(attr))
    return fp.getValue();
  if (auto dense = brenvo::dyn_cast<DenseFPElementsAttr>(attr))
    if (dense.isSplat())
      return dense.getSplatValue<brenvo::APFloat>();
  return std::nullopt;
}

// The sign matters to folds: x + -0.0 is x for every x, while -0.0 + +0.0 is +0.0, so the two
// zeros are not interchangeable.
bool isPositiveZero(const brenvo::APFloat &value) {
  return value.isPosZero();
}
bool isNegativeZero(const brenvo::APFloat &value) {
  return value.isNegZero();
}
bool isAnyZero(const brenvo::APFloat &value) {
  return value.isZero();
}
bool isOne(const brenvo::APFloat &value) {
  // Built in the semantics of `value`, since APFloat compares only numbers of the same format. NaN
  // compares unordered and therefore is not one.
  brenvo::APFloat one(value.getSemantics(), 1);
  return value.compare(one) == brenvo::APFloat::cmpEqual;
}

} // namespace detail

//===--- Folding ---===//

brenvo::SmallVector<Attribute, 4> getConstantOperands(Operation *op) {
  // Entry i belongs to operand i. A non-constant operand leaves a null entry rather than being
  // skipped, so that a fold hook can index by operand number.
  brenvo::SmallVector<Attribute, 4> constants;
  constants.reserve(op->getNumOperands());
  for (Value operand : op->getOperands()) {
    Attribute attr;
    if (!matchPattern(operand, m_Constant(&attr)))
      attr = Attribute();
    constants.push_back(attr);
  }
  return constants;
}

OpFoldResult getAsOpFoldResult(Value value) {
  Attribute attr;
  if (matchPattern(value, m_Constant(&attr)))
    return attr;
  return value;
}

brenvo::SmallVector<OpFoldResult> getAsOpFoldResult(ValueRange values) {
  brenvo::SmallVector<OpFoldResult> results;
  results.reserve(values.size());
  for (Value value : values)
    results.push_back(getAsOpFoldResult(value));
  return results;
}

std::optional<int64_t> getConstantIntValue(OpFoldResult ofr) {
  Attribute attr = ofr.getAttribute();
  if (!attr && ofr.getValue())
    matchPattern(ofr.getValue(), m_Constant(&attr));
  // The bits are sign-extended: an 8-bit 255 reads as -1, and so does a 1-bit true.
  if (auto integer = brenvo::dyn_cast_or_null<IntegerAttr>(attr))
    return integer.getValue().getSExtValue();
  return std::nullopt;
}

// On success, empty `results` means `op` itself was updated; otherwise results[i] stands for
// result i of `op`.
brenvo::LogicalResult foldOperation(Operation *op, brenvo::SmallVectorImpl<OpFoldResult> &results) {
  brenvo::SmallVector<Attribute, 4> constants = getConstantOperands(op);
  results.clear();
  if (brenvo::failed(op->fold(constants, results)))
    return brenvo::failure();
  // Anything but one entry per result, or none (in place), breaks the protocol.
  if (!results.empty() && results.size() != op->getNumResults()) {
    results.clear();
    return brenvo::failure();
  }
  return brenvo::success();
}

Operation *materializeConstant(Dialect *dialect, RewriterBase &rewriter, Attribute value, Type type,
                               Location loc) {
  if (!dialect || !value)
    return nullptr;
  Operation *constant = dialect->materializeConstant(rewriter, value, type, loc);
  if (!constant)
    return nullptr;
  // Users of the folded result expect exactly `type`, so any other constant is refused, and erased
  // if nothing uses it yet.
  if (constant->getNumResults() != 1 || constant->getResult(0).getType() != type) {
    // Through the rewriter, so that a listener forgets it again.
    if (constant->use_empty())
      rewriter.eraseOp(constant);
    return nullptr;
  }
  return constant;
}

} // namespace ozrel
