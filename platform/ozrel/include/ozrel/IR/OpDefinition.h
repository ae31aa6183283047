#ifndef OZREL_IR_OPDEFINITION_H
#define OZREL_IR_OPDEFINITION_H

// Typed operation classes over Operation*: the Op<> template, traits with
// their verifiers, operation interfaces, and the registration that turns a
// class's static members into the hook table of its name.

#include "brenvo/ArrayRef.h"
#include "brenvo/LogicalResult.h"
#include "brenvo/STLFunctionalExtras.h"
#include "brenvo/SmallVector.h"
#include "brenvo/StringRef.h"
#include "brenvo/raw_ostream.h"
#include "ozrel/IR/Attributes.h"
#include "ozrel/IR/Builders.h"
#include "ozrel/IR/BuiltinAttributes.h"
#include "ozrel/IR/Diagnostics.h"
#include "ozrel/IR/Dialect.h"
#include "ozrel/IR/ImplicitLocOpBuilder.h"
#include "ozrel/IR/Location.h"
#include "ozrel/IR/Operation.h"
#include "ozrel/IR/OperationSupport.h"
#include "ozrel/IR/TypeID.h"
#include "ozrel/IR/Value.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

namespace ozrel {

class OpAsmParser;
class OpAsmPrinter;
class OpFoldResult;
class PatternRewriter;
class RewritePatternSet;

/// The state every typed operation handle holds: the operation pointer.
class OpState {
public:
  /// The operation behind the handle.
  Operation *getOperation() const { return state; }
  /// The operation behind the handle.
  operator Operation *() const { return state; }
  /// The operation behind the handle.
  Operation *operator->() const { return state; }
  /// True for a non-null handle.
  explicit operator bool() const { return state != nullptr; }

  /// The operation's location.
  Location getLoc() const { return state->getLoc(); }
  /// The operation's context.
  OZRELContext *getContext() const { return state->getContext(); }
  /// An error at the operation's location.
  InFlightDiagnostic emitError(brenvo::StringRef message = {}) const {
    return state->emitError(message);
  }
  /// An error opened with "'NAME' op ".
  InFlightDiagnostic emitOpError(brenvo::StringRef message = {}) const {
    return state->emitOpError(message);
  }
  /// A warning at the operation's location.
  InFlightDiagnostic emitWarning(brenvo::StringRef message = {}) const {
    return state->emitWarning(message);
  }
  /// A remark at the operation's location.
  InFlightDiagnostic emitRemark(brenvo::StringRef message = {}) const {
    return state->emitRemark(message);
  }
  /// Prints the operation.
  void print(brenvo::raw_ostream &os, const OpPrintingFlags &flags = OpPrintingFlags()) const {
    state->print(os, flags);
  }
  /// Prints the operation to the error stream.
  void dump() const { state->dump(); }
  /// Erases the operation.
  void erase() { state->erase(); }
  /// Walks the operation and everything nested in it.
  template <WalkOrder Order = WalkOrder::PostOrder, typename FnT>
  auto walk(FnT &&callback) {
    return state->walk<Order>(std::forward<FnT>(callback));
  }

  bool operator==(const OpState &other) const { return state == other.state; }
  bool operator!=(const OpState &other) const { return state != other.state; }

protected:
  explicit OpState(Operation *state) : state(state) {}

private:
  Operation *state;
};

/// Hash of an operation handle (its identity).
inline brenvo::hash_code hash_value(const OpState &op) {
  return brenvo::hash_value(static_cast<const void *>(op.getOperation()));
}

namespace detail {

/// Checks that passed during the verification running on this thread. A check is named by a
/// tag (the address of an object of its own) and by up to four subjects: the uniqued, immutable
/// storage of the types and attributes its answer depends on alone. Those outlive a
/// verification, so an answer holds until it ends; a slot taken by another check is simply
/// forgotten.
class VerifiedConstraintMemo {
public:
  /// True when the check `tag` passed for these subjects earlier in this verification.
  bool contains(const void *tag, const void *a, const void *b = nullptr, const void *c = nullptr,
                const void *d = nullptr) const {
    Entry key{tag, a, b, c, d};
    uint64_t hash = hashOf(key);
    return entries[first(hash)] == key || entries[second(hash)] == key;
  }
  /// Records that the check `tag` passed for these subjects, in the first of its two slots
  /// unless that one holds an answer and the second is free.
  void insert(const void *tag, const void *a, const void *b = nullptr, const void *c = nullptr,
              const void *d = nullptr) {
    Entry key{tag, a, b, c, d};
    uint64_t hash = hashOf(key);
    Entry &slot = entries[first(hash)];
    Entry &other = entries[second(hash)];
    (slot.tag && !other.tag ? other : slot) = key;
  }

  /// The value recorded for the check `tag` and these subjects, or null.
  const void *lookup(const void *tag, const void *a, const void *b, const void *c) const {
    Entry key{tag, a, b, c, nullptr};
    uint64_t hash = hashOf(key);
    for (const Entry *entry : {&entries[first(hash)], &entries[second(hash)]})
      if (entry->tag == tag && entry->a == a && entry->b == b && entry->c == c)
        return entry->d;
    return nullptr;
  }
  /// True when `op` is the operation last found to have the signature of `representative`: the
  /// checks of one operation ask in turn, and the comparison need not run again for each.
  bool isKnownMatch(const void *op, const void *representative) const {
    return lastOp == op && lastRepresentative == representative;
  }
  /// Remembers that `op` has the signature of `representative`.
  void rememberMatch(const void *op, const void *representative) {
    lastOp = op;
    lastRepresentative = representative;
  }
  /// Records `value` for the check `tag` and these subjects.
  void record(const void *tag, const void *a, const void *b, const void *c, const void *value) {
    Entry key{tag, a, b, c, nullptr};
    uint64_t hash = hashOf(key);
    Entry &slot = entries[first(hash)];
    Entry &other = entries[second(hash)];
    (slot.tag && !other.tag ? other : slot) = Entry{tag, a, b, c, value};
  }

private:
  static constexpr unsigned kSlotBits = 8;
  struct Entry {
    const void *tag = nullptr;
    const void *a = nullptr;
    const void *b = nullptr;
    const void *c = nullptr;
    const void *d = nullptr;
    bool operator==(const Entry &other) const {
      return tag == other.tag && a == other.a && b == other.b && c == other.c && d == other.d;
    }
  };
  static uint64_t hashOf(const Entry &entry) {
    auto bits = [](const void *p) { return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(p)); };
    uint64_t key = bits(entry.tag);
    key = (key ^ bits(entry.a)) * 0x9E3779B97F4A7C15ull;
    key = (key ^ bits(entry.b)) * 0xD6E8FEB86659FD93ull;
    key = (key ^ bits(entry.c)) * 0x9E3779B97F4A7C15ull;
    key = (key ^ bits(entry.d)) * 0xD6E8FEB86659FD93ull;
    return key ^ (key >> 29);
  }
  static unsigned first(uint64_t hash) { return static_cast<unsigned>(hash >> (64 - kSlotBits)); }
  static unsigned second(uint64_t hash) {
    return static_cast<unsigned>(hash >> (64 - 2 * kSlotBits)) & ((1u << kSlotBits) - 1);
  }
  Entry entries[1u << kSlotBits];
  const void *lastOp = nullptr;
  const void *lastRepresentative = nullptr;
};

/// The memo of the verification running on this thread; null outside verification, where every
/// check runs in full.
VerifiedConstraintMemo *getVerifiedConstraintMemo();

/// True when the verification running on this thread saw every operand inside `op` defined in
/// the block of its user, so the isolation walk of `op` would find nothing.
bool isIsolationEstablished(Operation *op);
/// True when the verification running on this thread read the names of the symbols in the
/// block of `op` as it verified them and found no name twice.
bool areSymbolNamesEstablishedUnique(Operation *op);

/// True when `op` and `other` have the same class, operand and result types, discardable
/// attributes and properties, and neither has regions.
bool haveSameSignature(Operation *op, Operation *other);

/// Where the memo looks for an operation of the signature of `op`: its first operand's type, and
/// its first result's type mixed with its last operand's, so that operations that differ in
/// either do not take each other's place.
inline std::pair<const void *, const void *> signatureKey(Operation *op) {
  auto typeOf = [](Value value) {
    return value ? reinterpret_cast<uintptr_t>(value.getType().getAsOpaquePointer()) : 0;
  };
  unsigned numOperands = op->getNumOperands();
  uintptr_t first = numOperands ? typeOf(op->getOperand(0)) : 0;
  uintptr_t last = numOperands ? typeOf(op->getOperand(numOperands - 1)) : 0;
  uintptr_t result = op->getNumResults() ? typeOf(op->getResult(0)) : 0;
  return {reinterpret_cast<const void *>(first),
          reinterpret_cast<const void *>(result ^ (last * 0x9E3779B97F4A7C15ull))};
}

/// An operation of the same signature as `op` (see haveSameSignature) for which the checks `tag`
/// passed earlier in this verification, or null; `settled`, when given, tells whether the record
/// said nothing beyond the signature is left to check.
inline Operation *findVerifiedSignature(Operation *op, const void *tag, bool *settled = nullptr) {
  VerifiedConstraintMemo *memo = getVerifiedConstraintMemo();
  if (!memo || op->getNumRegions())
    return nullptr;
  auto [first, second] = signatureKey(op);
  auto value = reinterpret_cast<uintptr_t>(
      memo->lookup(tag, op->getName().getAsOpaquePointer(), first, second));
  // Operations are aligned, so the low bit of the record is free for the mark.
  auto *seen = reinterpret_cast<Operation *>(value & ~uintptr_t(1));
  if (!seen)
    return nullptr;
  if (!memo->isKnownMatch(op, seen)) {
    if (!haveSameSignature(op, seen))
      return nullptr;
    memo->rememberMatch(op, seen);
  }
  if (settled)
    *settled = value & 1;
  return seen;
}

/// Records that the checks `tag` passed for `op`, which stands for its signature until the
/// verification ends; `settled` marks that nothing beyond the signature is left to check for
/// operations of that signature.
inline void recordVerifiedSignature(Operation *op, const void *tag, bool settled = false) {
  VerifiedConstraintMemo *memo = getVerifiedConstraintMemo();
  if (!memo || op->getNumRegions())
    return;
  auto [first, second] = signatureKey(op);
  memo->record(tag, op->getName().getAsOpaquePointer(), first, second,
               reinterpret_cast<const void *>(reinterpret_cast<uintptr_t>(op) | settled));
}

/// Runs `check` unless the check `tag` passed for the same subjects earlier in this
/// verification, and records a pass. Only for checks whose answer depends on the subjects alone.
template <typename CheckT>
brenvo::LogicalResult checkOncePerVerification(const void *tag, const void *a, const void *b,
                                               const void *c, const void *d, CheckT &&check) {
  VerifiedConstraintMemo *memo = getVerifiedConstraintMemo();
  if (memo && memo->contains(tag, a, b, c, d))
    return brenvo::success();
  if (brenvo::failed(check()))
    return brenvo::failure();
  if (memo)
    memo->insert(tag, a, b, c, d);
  return brenvo::success();
}

/// checkOncePerVerification for an operation of one operand and one result, on their types and
/// the subjects `c` and `d`; an operation of another shape always runs `check`.
template <typename CheckT>
brenvo::LogicalResult checkUnaryOncePerVerification(const void *tag, Operation *op, const void *c,
                                                    const void *d, CheckT &&check) {
  if (op->getNumOperands() != 1 || op->getNumResults() != 1)
    return check();
  return checkOncePerVerification(tag, op->getOperand(0).getType().getAsOpaquePointer(),
                                  op->getResult(0).getType().getAsOpaquePointer(), c, d,
                                  std::forward<CheckT>(check));
}

} // namespace detail

namespace OpTrait {

/// Base of every trait: the op-level and region-level verifiers default to
/// success.
template <typename ConcreteType, template <typename> class TraitType>
class TraitBase {
public:
  /// Checked with the operation, in trait order.
  static brenvo::LogicalResult verifyTrait(Operation *) { return brenvo::success(); }
  /// Checked after the operations nested in the regions.
  static brenvo::LogicalResult verifyRegionTrait(Operation *) { return brenvo::success(); }

protected:
  /// The operation behind the concrete handle.
  Operation *getOperation() { return static_cast<ConcreteType *>(this)->getOperation(); }
};

namespace impl {
brenvo::LogicalResult verifyZeroRegions(Operation *op);
brenvo::LogicalResult verifyOneRegion(Operation *op);
brenvo::LogicalResult verifyNRegions(Operation *op, unsigned numRegions);
brenvo::LogicalResult verifyAtLeastNRegions(Operation *op, unsigned numRegions);
brenvo::LogicalResult verifyZeroResults(Operation *op);
brenvo::LogicalResult verifyOneResult(Operation *op);
brenvo::LogicalResult verifyNResults(Operation *op, unsigned numResults);
brenvo::LogicalResult verifyAtLeastNResults(Operation *op, unsigned numResults);
brenvo::LogicalResult verifyZeroSuccessors(Operation *op);
brenvo::LogicalResult verifyZeroOperands(Operation *op);
brenvo::LogicalResult verifyOneOperand(Operation *op);
brenvo::LogicalResult verifyNOperands(Operation *op, unsigned numOperands);
brenvo::LogicalResult verifyAtLeastNOperands(Operation *op, unsigned numOperands);
brenvo::LogicalResult verifySameOperandsShape(Operation *op);
brenvo::LogicalResult verifySameOperandsAndResultShape(Operation *op);
brenvo::LogicalResult verifySameOperandsElementType(Operation *op);
brenvo::LogicalResult verifySameOperandsAndResultElementType(Operation *op);
brenvo::LogicalResult verifySameOperandsAndResultRank(Operation *op);
brenvo::LogicalResult verifySameOperandsAndResultType(Operation *op);
brenvo::LogicalResult verifyCompatibleOperandBroadcast(Operation *op);
brenvo::LogicalResult verifyResultsAreFloatLike(Operation *op);
brenvo::LogicalResult verifyIsTerminator(Operation *op);
brenvo::LogicalResult verifyNoTerminatorRegions(Operation *op);
brenvo::LogicalResult verifyIsIsolatedFromAbove(Operation *op);
brenvo::LogicalResult verifySingleBlock(Operation *op);
brenvo::LogicalResult verifySingleBlockImplicitTerminator(Operation *op,
                                                          brenvo::StringRef terminatorName);
brenvo::LogicalResult verifyHasParent(Operation *op, brenvo::ArrayRef<brenvo::StringRef> names,
                                      brenvo::ArrayRef<TypeID> ids);
brenvo::LogicalResult verifySymbolTable(Operation *op);
brenvo::LogicalResult verifySymbol(Operation *op);
/// Moves a constant first operand of a commutative operation to the end.
brenvo::LogicalResult foldCommutative(Operation *op, brenvo::ArrayRef<Attribute> operands,
                                      brenvo::SmallVectorImpl<OpFoldResult> &results);
} // namespace impl

/// No regions.
template <typename ConcreteType>
class ZeroRegions : public TraitBase<ConcreteType, ZeroRegions> {
public:
  static brenvo::LogicalResult verifyTrait(Operation *op) { return impl::verifyZeroRegions(op); }
};

/// Exactly one region.
template <typename ConcreteType>
class OneRegion : public TraitBase<ConcreteType, OneRegion> {
public:
  static brenvo::LogicalResult verifyTrait(Operation *op) { return impl::verifyOneRegion(op); }
  /// The region.
  Region &getRegion() { return this->getOperation()->getRegion(0); }
};

/// Exactly N regions.
template <unsigned N>
class NRegions {
public:
  template <typename ConcreteType>
  class Impl : public TraitBase<ConcreteType, NRegions<N>::Impl> {
  public:
    static brenvo::LogicalResult verifyTrait(Operation *op) { return impl::verifyNRegions(op, N); }
  };
};

/// At least N regions.
template <unsigned N>
class AtLeastNRegions {
public:
  template <typename ConcreteType>
  class Impl : public TraitBase<ConcreteType, AtLeastNRegions<N>::Impl> {
  public:
    static brenvo::LogicalResult verifyTrait(Operation *op) {
      return impl::verifyAtLeastNRegions(op, N);
    }
  };
};

/// Any number of regions.
template <typename ConcreteType>
class VariadicRegions : public TraitBase<ConcreteType, VariadicRegions> {};

/// No results.
template <typename ConcreteType>
class ZeroResults : public TraitBase<ConcreteType, ZeroResults> {
public:
  static brenvo::LogicalResult verifyTrait(Operation *op) { return impl::verifyZeroResults(op); }
};

/// Exactly one result.
template <typename ConcreteType>
class OneResult : public TraitBase<ConcreteType, OneResult> {
public:
  static brenvo::LogicalResult verifyTrait(Operation *op) { return impl::verifyOneResult(op); }
  /// The result.
  Value getResult() { return this->getOperation()->getResult(0); }
  /// The result.
  operator Value() { return getResult(); }
  /// Replaces every use of the result.
  void replaceAllUsesWith(Value newValue) { getResult().replaceAllUsesWith(newValue); }
};

/// The single result has type class ResultType (gives a typed getType()).
template <typename ResultType>
class OneTypedResult {
public:
  template <typename ConcreteType>
  class Impl : public TraitBase<ConcreteType, OneTypedResult<ResultType>::Impl> {
  public:
    /// The result's type, as ResultType.
    ResultType getType() {
      Type type = this->getOperation()->getResult(0).getType();
      return ResultType(type);
    }
  };
};

/// Exactly N results.
template <unsigned N>
class NResults {
public:
  template <typename ConcreteType>
  class Impl : public TraitBase<ConcreteType, NResults<N>::Impl> {
  public:
    static brenvo::LogicalResult verifyTrait(Operation *op) { return impl::verifyNResults(op, N); }
  };
};

/// At least N results.
template <unsigned N>
class AtLeastNResults {
public:
  template <typename ConcreteType>
  class Impl : public TraitBase<ConcreteType, AtLeastNResults<N>::Impl> {
  public:
    static brenvo::LogicalResult verifyTrait(Operation *op) {
      return impl::verifyAtLeastNResults(op, N);
    }
  };
};

/// Any number of results.
template <typename ConcreteType>
class VariadicResults : public TraitBase<ConcreteType, VariadicResults> {};

/// No successors (operations here never have any).
template <typename ConcreteType>
class ZeroSuccessors : public TraitBase<ConcreteType, ZeroSuccessors> {
public:
  static brenvo::LogicalResult verifyTrait(Operation *op) { return impl::verifyZeroSuccessors(op); }
};

/// No operands.
template <typename ConcreteType>
class ZeroOperands : public TraitBase<ConcreteType, ZeroOperands> {
public:
  static brenvo::LogicalResult verifyTrait(Operation *op) { return impl::verifyZeroOperands(op); }
};

/// Exactly one operand.
template <typename ConcreteType>
class OneOperand : public TraitBase<ConcreteType, OneOperand> {
public:
  static brenvo::LogicalResult verifyTrait(Operation *op) { return impl::verifyOneOperand(op); }
  /// The operand.
  Value getOperand() { return this->getOperation()->getOperand(0); }
  /// Replaces the operand.
  void setOperand(Value value) { this->getOperation()->setOperand(0, value); }
};

/// Exactly N operands.
template <unsigned N>
class NOperands {
public:
  template <typename ConcreteType>
  class Impl : public TraitBase<ConcreteType, NOperands<N>::Impl> {
  public:
    static brenvo::LogicalResult verifyTrait(Operation *op) { return impl::verifyNOperands(op, N); }
  };
};

/// At least N operands.
template <unsigned N>
class AtLeastNOperands {
public:
  template <typename ConcreteType>
  class Impl : public TraitBase<ConcreteType, AtLeastNOperands<N>::Impl> {
  public:
    static brenvo::LogicalResult verifyTrait(Operation *op) {
      return impl::verifyAtLeastNOperands(op, N);
    }
  };
};

/// Any number of operands.
template <typename ConcreteType>
class VariadicOperands : public TraitBase<ConcreteType, VariadicOperands> {};

/// Runs the class's generated invariant check, verifyInvariantsImpl().
template <typename ConcreteType>
class OpInvariants : public TraitBase<ConcreteType, OpInvariants> {
public:
  static brenvo::LogicalResult verifyTrait(Operation *op) {
    return ConcreteType(op).verifyInvariantsImpl();
  }
};

/// All operands have the same shape.
template <typename ConcreteType>
class SameOperandsShape : public TraitBase<ConcreteType, SameOperandsShape> {
public:
  static brenvo::LogicalResult verifyTrait(Operation *op) {
    return impl::verifySameOperandsShape(op);
  }
};

/// All operands and results have the same shape.
template <typename ConcreteType>
class SameOperandsAndResultShape : public TraitBase<ConcreteType, SameOperandsAndResultShape> {
public:
  static brenvo::LogicalResult verifyTrait(Operation *op) {
    return impl::verifySameOperandsAndResultShape(op);
  }
};

/// All operands have the same element type.
template <typename ConcreteType>
class SameOperandsElementType : public TraitBase<ConcreteType, SameOperandsElementType> {
public:
  static brenvo::LogicalResult verifyTrait(Operation *op) {
    return impl::verifySameOperandsElementType(op);
  }
};

/// All operands and results have the same element type.
template <typename ConcreteType>
class SameOperandsAndResultElementType
    : public TraitBase<ConcreteType, SameOperandsAndResultElementType> {
public:
  static brenvo::LogicalResult verifyTrait(Operation *op) {
    return impl::verifySameOperandsAndResultElementType(op);
  }
};

/// All ranked operands and results have the same rank.
template <typename ConcreteType>
class SameOperandsAndResultRank : public TraitBase<ConcreteType, SameOperandsAndResultRank> {
public:
  static brenvo::LogicalResult verifyTrait(Operation *op) {
    return impl::verifySameOperandsAndResultRank(op);
  }
};

/// All operands and results have the same type.
template <typename ConcreteType>
class SameOperandsAndResultType : public TraitBase<ConcreteType, SameOperandsAndResultType> {
public:
  static brenvo::LogicalResult verifyTrait(Operation *op) {
    return impl::verifySameOperandsAndResultType(op);
  }
};

/// The operand shapes broadcast to a shape compatible with the results'.
template <typename ConcreteType>
class ResultsBroadcastableShape : public TraitBase<ConcreteType, ResultsBroadcastableShape> {
public:
  static brenvo::LogicalResult verifyTrait(Operation *op) {
    return impl::verifyCompatibleOperandBroadcast(op);
  }
};

/// Every result is a float or a shaped value of floats.
template <typename ConcreteType>
class ResultsAreFloatLike : public TraitBase<ConcreteType, ResultsAreFloatLike> {
public:
  static brenvo::LogicalResult verifyTrait(Operation *op) {
    return impl::verifyResultsAreFloatLike(op);
  }
};

/// The operands may be swapped; folding moves a constant first operand last.
template <typename ConcreteType>
class IsCommutative : public TraitBase<ConcreteType, IsCommutative> {
public:
  /// Runs when the class's own fold did not apply.
  static brenvo::LogicalResult foldTrait(Operation *op, brenvo::ArrayRef<Attribute> operands,
                                         brenvo::SmallVectorImpl<OpFoldResult> &results) {
    return impl::foldCommutative(op, operands, results);
  }
};

/// The operation produces a constant (its fold gives an attribute).
template <typename ConcreteType>
class ConstantLike : public TraitBase<ConcreteType, ConstantLike> {};

/// The operation ends its block.
template <typename ConcreteType>
class IsTerminator : public TraitBase<ConcreteType, IsTerminator> {
public:
  static brenvo::LogicalResult verifyTrait(Operation *op) { return impl::verifyIsTerminator(op); }
};

/// The blocks of the operation's regions need no terminator.
template <typename ConcreteType>
class NoTerminator : public TraitBase<ConcreteType, NoTerminator> {};

/// Nothing inside the regions uses a value defined outside them.
template <typename ConcreteType>
class IsIsolatedFromAbove : public TraitBase<ConcreteType, IsIsolatedFromAbove> {
public:
  static brenvo::LogicalResult verifyRegionTrait(Operation *op) {
    return impl::verifyIsIsolatedFromAbove(op);
  }
};

/// Each region has at most one block.
template <typename ConcreteType>
class SingleBlock : public TraitBase<ConcreteType, SingleBlock> {
public:
  static brenvo::LogicalResult verifyTrait(Operation *op) { return impl::verifySingleBlock(op); }
  /// The block of region `idx`.
  Block *getBody(unsigned idx = 0) {
    Region &region = this->getOperation()->getRegion(idx);
    return &region.front();
  }
  /// The region `idx`.
  Region &getBodyRegion(unsigned idx = 0) { return this->getOperation()->getRegion(idx); }
  /// Appends an operation to the block of region 0.
  void push_back(Operation *op) { getBody()->push_back(op); }
  /// Inserts an operation into the block of region 0.
  void insert(Block::iterator pos, Operation *op) { getBody()->insert(pos, op); }
};

/// Each non-empty single-block region ends with an OpT (checked, not inserted).
template <typename TerminatorOpType>
class SingleBlockImplicitTerminator {
public:
  template <typename ConcreteType>
  class Impl
      : public TraitBase<ConcreteType, SingleBlockImplicitTerminator<TerminatorOpType>::Impl> {
  public:
    static brenvo::LogicalResult verifyRegionTrait(Operation *op) {
      return impl::verifySingleBlockImplicitTerminator(op, TerminatorOpType::getOperationName());
    }
    /// The name of the terminator the syntax leaves implicit.
    static brenvo::StringRef getImplicitTerminatorName() {
      return TerminatorOpType::getOperationName();
    }
  };
};

/// The operation's parent is one of ParentOpTypes.
template <typename... ParentOpTypes>
class HasParent {
public:
  template <typename ConcreteType>
  class Impl : public TraitBase<ConcreteType, HasParent<ParentOpTypes...>::Impl> {
  public:
    static brenvo::LogicalResult verifyTrait(Operation *op) {
      brenvo::StringRef names[] = {ParentOpTypes::getOperationName()...};
      TypeID ids[] = {TypeID::get<ParentOpTypes>()...};
      return impl::verifyHasParent(op, names, ids);
    }
    /// The parent, as the first listed class.
    auto getParentOp() {
      using First = std::tuple_element_t<0, std::tuple<ParentOpTypes...>>;
      return First(this->getOperation()->getParentOp());
    }
  };
};

/// The operation's region holds a table of uniquely named symbols.
template <typename ConcreteType>
class SymbolTable : public TraitBase<ConcreteType, SymbolTable> {
public:
  static brenvo::LogicalResult verifyRegionTrait(Operation *op) {
    return impl::verifySymbolTable(op);
  }
};

/// The operation is a symbol (checked by the symbol rules).
template <typename ConcreteType>
class Symbol : public TraitBase<ConcreteType, Symbol> {
public:
  static brenvo::LogicalResult verifyTrait(Operation *op) { return impl::verifySymbol(op); }
};

/// The operation can always be executed speculatively.
template <typename ConcreteType>
class AlwaysSpeculatableImplTrait : public TraitBase<ConcreteType, AlwaysSpeculatableImplTrait> {};

/// The operation's effects are those of the operations in its regions.
template <typename ConcreteType>
class HasRecursiveMemoryEffects : public TraitBase<ConcreteType, HasRecursiveMemoryEffects> {};

/// Alias used by some definitions.
template <typename ConcreteType>
using RecursiveMemoryEffects = HasRecursiveMemoryEffects<ConcreteType>;

/// Element-wise operation over same-shaped operands.
template <typename ConcreteType>
class Elementwise : public TraitBase<ConcreteType, Elementwise> {};
/// An element-wise operation that applies to scalars.
template <typename ConcreteType>
class Scalarizable : public TraitBase<ConcreteType, Scalarizable> {};
/// An element-wise operation that applies to vectors.
template <typename ConcreteType>
class Vectorizable : public TraitBase<ConcreteType, Vectorizable> {};
/// An element-wise operation that applies to tensors.
template <typename ConcreteType>
class Tensorizable : public TraitBase<ConcreteType, Tensorizable> {};

} // namespace OpTrait

namespace detail {
/// Stops with a fatal error when `interfaceID` was promised for `op`'s class
/// but no model was attached.
void checkInterfaceNotPromised(Operation *op, TypeID interfaceID, brenvo::StringRef name);

/// Adds a static canonicalize function as a pattern; dependent so that the
/// pattern set need only be complete where a class uses it.
template <typename OpT, typename PatternSetT>
void addCanonicalizeFunction(PatternSetT &patterns) {
  patterns.add(&OpT::canonicalize);
}
} // namespace detail

/// Base of operation interfaces. Traits provides `Concept` (what the
/// operation-independent code calls) and `Model<ConcreteOp>` (a Concept
/// filled from the class); `Trait` attaches the model to an operation class.
template <typename ConcreteType, typename Traits>
class OpInterface : public OpState {
public:
  /// The operation-independent table of the interface.
  using Concept = typename Traits::Concept;
  /// The table of the interface filled from one class.
  template <typename ConcreteOp>
  using Model = typename Traits::template Model<ConcreteOp>;
  /// This base, for derived interfaces' using-declarations.
  using InterfaceBase = OpInterface;

  OpInterface() : OpState(nullptr), impl(nullptr) {}
  OpInterface(std::nullptr_t) : OpInterface() {}
  /// Views `op` through the interface (a null handle when it lacks it).
  explicit OpInterface(Operation *op)
      : OpState(op && getInterfaceFor(op) ? op : nullptr),
        impl(op ? getInterfaceFor(op) : nullptr) {}
  /// Views an operation class that implements the interface.
  template <typename OpT>
  requires std::is_base_of_v<OpState, OpT> &&
      (!std::is_base_of_v<OpInterface, OpT>)OpInterface(OpT op)
      : OpInterface(op.getOperation()) {}

  /// The interface's identity.
  static TypeID getInterfaceID() { return TypeID::get<ConcreteType>(); }
  /// True when `op`'s class implements the interface.
  static bool classof(Operation *op) { return op && getInterfaceFor(op) != nullptr; }
  /// True when `op`'s class implements the interface.
  static bool classof(const Operation *op) { return classof(const_cast<Operation *>(op)); }
  /// The model of the viewed operation's class.
  Concept *getImpl() const { return impl; }

  /// Attaching this trait to an operation class registers its model.
  template <typename ConcreteOp>
  class Trait : public OpTrait::TraitBase<ConcreteOp, Trait> {
  public:
    /// The interface the trait attaches.
    using InterfaceT = ConcreteType;
    /// The model registered for the class.
    using ModelT = Model<ConcreteOp>;
    /// The interface's own check, when it declares one.
    static brenvo::LogicalResult verifyTrait(Operation *op) {
      if constexpr (requires { ConcreteType::verifyTrait(op); })
        return ConcreteType::verifyTrait(op);
      else
        return brenvo::success();
    }
    /// The interface's region-level check, when it declares one.
    static brenvo::LogicalResult verifyRegionTrait(Operation *op) {
      if constexpr (requires { ConcreteType::verifyRegionTrait(op); })
        return ConcreteType::verifyRegionTrait(op);
      else
        return brenvo::success();
    }
  };

protected:
  /// The model of `op`'s class, or null. An interface a dialect promised for
  /// the class but nobody attached is a fatal error, not an absence.
  static Concept *getInterfaceFor(Operation *op) {
    Concept *found = op->getName().getInterface<ConcreteType>();
    if (!found && op->isRegistered())
      detail::checkInterfaceNotPromised(op, getInterfaceID(), interfaceName());
    return found;
  }

private:
  static brenvo::StringRef interfaceName() {
    // The C++ name of ConcreteType, cut out of the function's signature.
    brenvo::StringRef signature = __PRETTY_FUNCTION__;
    size_t start = signature.find("ConcreteType = ");
    if (start == brenvo::StringRef::npos)
      return "an interface";
    signature = signature.drop_front(start + 15);
    return signature.take_front(signature.find_first_of(";]"));
  }

protected:
private:
  Concept *impl;
};

/// A typed handle over an operation of class ConcreteType with the given
/// traits (and interface traits), which verify in the order listed.
namespace detail {
/// Whether OpT has a build() taking these arguments after the builder and state. A named
/// concept (rather than a requires-expression inside the class) keeps the check valid on every
/// supported compiler while OpT is still being defined.
template <typename OpT, typename... Args>
concept HasBuild = requires(OpBuilder &b, OperationState &s, Args &&...args) {
  OpT::build(b, s, std::forward<Args>(args)...);
};
} // namespace detail

template <typename ConcreteType, template <typename T> class... Traits>
class Op : public OpState, public Traits<ConcreteType>... {
public:
  /// The concrete class.
  using ConcreteOpType = ConcreteType;
  /// Classes without inherent attributes keep this; others declare their own.
  using Properties = EmptyProperties;
  /// The operation behind the handle (the traits' own accessor is for them).
  using OpState::getOperation;

  Op() : OpState(nullptr) {}
  Op(std::nullptr_t) : OpState(nullptr) {}
  /// Wraps `op`, which must be of this class (use dyn_cast when unsure).
  explicit Op(Operation *op) : OpState(op) {}
  /// Wraps the operation of another handle.
  explicit Op(const void *ptr) : OpState(static_cast<Operation *>(const_cast<void *>(ptr))) {}

  /// True when `op` is of this class (by the registered class identity).
  static bool classof(const Operation *op) {
    return op && op->getName().getTypeID() == TypeID::get<ConcreteType>();
  }
  /// True when `op` is of this class.
  static bool classof(Operation *op) { return classof(static_cast<const Operation *>(op)); }

  /// True when the class has trait Trait.
  template <template <typename T> class Trait>
  static constexpr bool hasTrait() {
    return (std::is_same_v<Trait<ConcreteType>, Traits<ConcreteType>> || ...);
  }
  /// True when the class has the trait with this id.
  static bool hasTraitID(TypeID traitID) { return ((traitID == TypeID::get<Traits>()) || ...); }
  /// The interface models of the class's interface traits.
  static detail::InterfaceMap getInterfaceMap() {
    return detail::InterfaceMap::get<Traits<ConcreteType>...>();
  }
  /// The class's inherent attribute names (none unless the class declares them).
  static brenvo::ArrayRef<brenvo::StringRef> getAttributeNames() { return {}; }
  /// The registered name of this class in `ctx`.
  static OperationName getOperationNameIn(OZRELContext *ctx) {
    return OperationName(ConcreteType::getOperationName(), ctx);
  }

  /// The properties record of the operation.
  auto &getProperties() {
    using PropertiesT = typename ConcreteType::Properties;
    if constexpr (std::is_same_v<PropertiesT, EmptyProperties>) {
      static EmptyProperties empty;
      return empty;
    } else {
      return *this->getOperation()->getPropertiesStorage().template as<PropertiesT *>();
    }
  }

  /// Creates the operation at the builder's insertion point through the
  /// matching build(); a null handle when the result is not of this class.
  template <typename... Args>
  requires detail::HasBuild<ConcreteType, Args...>
  static ConcreteType create(OpBuilder &builder, Location location, Args &&...args) {
    OperationState state(location, getOperationNameIn(location.getContext()));
    ConcreteType::build(builder, state, std::forward<Args>(args)...);
    Operation *op = builder.create(state);
    return ConcreteType::classof(op) ? ConcreteType(op) : ConcreteType();
  }
  /// As above, at the builder's own location.
  template <typename... Args>
  requires detail::HasBuild<ConcreteType, Args...>
  static ConcreteType create(ImplicitLocOpBuilder &builder, Args &&...args) {
    return create(static_cast<OpBuilder &>(builder), builder.getLoc(), std::forward<Args>(args)...);
  }

  /// Traits in order, then the class's own verify(). A class whose traits depend on its
  /// signature alone runs them once per signature and verification; those that read operand
  /// producers run every time, so the first failure is the one the full run would report.
  static brenvo::LogicalResult verifyInvariantsOfOp(Operation *op) {
    brenvo::LogicalResult result = brenvo::success();
    if constexpr (requires { ConcreteType::kTraitsVerifyFromSignature; }) {
      static constexpr char tag = 0;
      bool settled = false;
      if (detail::findVerifiedSignature(op, &tag, &settled)) {
        if (!settled)
          (void)((result = verifyTraitBeyondSignature<Traits<ConcreteType>>(op),
                  result.succeeded()) &&
                 ...);
      } else {
        (void)((result = verifyOneTrait<Traits<ConcreteType>>(op), result.succeeded()) && ...);
        if (result.succeeded())
          detail::recordVerifiedSignature(
              op, &tag, !(traitReadsProducersOf<Traits<ConcreteType>>(op) || ...));
      }
    } else {
      (void)((result = verifyOneTrait<Traits<ConcreteType>>(op), result.succeeded()) && ...);
    }
    if (result.failed())
      return result;
    if constexpr (requires(ConcreteType concrete) { concrete.verify(); })
      return ConcreteType(op).verify();
    return brenvo::success();
  }
  /// Region-level trait checks in order, then the class's own verifyRegions().
  static brenvo::LogicalResult verifyRegionInvariantsOfOp(Operation *op) {
    brenvo::LogicalResult result = brenvo::success();
    (void)((result = verifyOneRegionTrait<Traits<ConcreteType>>(op), result.succeeded()) && ...);
    if (result.failed())
      return result;
    if constexpr (requires(ConcreteType concrete) { concrete.verifyRegions(); })
      return ConcreteType(op).verifyRegions();
    return brenvo::success();
  }
  /// The class's fold, then the traits' fold hooks.
  template <typename FoldResultT>
  static brenvo::LogicalResult foldOp(Operation *op, brenvo::ArrayRef<Attribute> operands,
                                      brenvo::SmallVectorImpl<FoldResultT> &results) {
    if (succeeded(foldConcrete(op, operands, results)))
      return brenvo::success();
    brenvo::LogicalResult result = brenvo::failure();
    (void)((result = foldOneTrait<Traits<ConcreteType>>(op, operands, results), result.failed()) &&
           ...);
    return result;
  }

private:
  template <typename TraitT>
  static brenvo::LogicalResult verifyOneTrait(Operation *op) {
    if constexpr (requires { TraitT::verifyTrait(op); })
      return TraitT::verifyTrait(op);
    else
      return brenvo::success();
  }
  template <typename TraitT>
  static brenvo::LogicalResult verifyTraitBeyondSignature(Operation *op) {
    if constexpr (requires { TraitT::kReadsOperandProducers; })
      return verifyOneTrait<TraitT>(op);
    else
      return brenvo::success();
  }
  // Whether the check of `TraitT` can depend on more than the signature of `op`: a trait that
  // reads operand producers may say for which signatures it does.
  template <typename TraitT>
  static bool traitReadsProducersOf(Operation *op) {
    if constexpr (!requires { TraitT::kReadsOperandProducers; })
      return false;
    else if constexpr (requires { TraitT::readsProducersOf(op); })
      return TraitT::readsProducersOf(op);
    else
      return true;
  }
  template <typename TraitT>
  static brenvo::LogicalResult verifyOneRegionTrait(Operation *op) {
    if constexpr (requires { TraitT::verifyRegionTrait(op); })
      return TraitT::verifyRegionTrait(op);
    else
      return brenvo::success();
  }
  template <typename TraitT, typename FoldResultT>
  static brenvo::LogicalResult foldOneTrait(Operation *op, brenvo::ArrayRef<Attribute> operands,
                                            brenvo::SmallVectorImpl<FoldResultT> &results) {
    if constexpr (requires { TraitT::foldTrait(op, operands, results); })
      return TraitT::foldTrait(op, operands, results);
    else
      return brenvo::failure();
  }
  template <typename FoldResultT>
  static brenvo::LogicalResult foldConcrete(Operation *op, brenvo::ArrayRef<Attribute> operands,
                                            brenvo::SmallVectorImpl<FoldResultT> &results) {
    ConcreteType concrete(op);
    if constexpr (requires { typename ConcreteType::FoldAdaptor; }) {
      using Adaptor = typename ConcreteType::FoldAdaptor;
      if constexpr (requires(Adaptor adaptor) {
                      { concrete.fold(adaptor) } -> std::convertible_to<FoldResultT>;
                    }) {
        auto folded = concrete.fold(Adaptor(operands, concrete));
        if (!folded)
          return brenvo::failure();
        results.push_back(folded);
        return brenvo::success();
      } else if constexpr (requires(Adaptor adaptor) { concrete.fold(adaptor, results); }) {
        return concrete.fold(Adaptor(operands, concrete), results);
      } else {
        return brenvo::failure();
      }
    } else if constexpr (requires { concrete.fold(operands); }) {
      auto folded = concrete.fold(operands);
      if (!folded)
        return brenvo::failure();
      results.push_back(folded);
      return brenvo::success();
    } else if constexpr (requires { concrete.fold(operands, results); }) {
      return concrete.fold(operands, results);
    } else {
      return brenvo::failure();
    }
  }
};

/// The hook table of operation class ConcreteOp, filled from its static
/// members; each hook falls back to a default when the class lacks it.
template <typename ConcreteOp>
class RegisteredOperationName::Model final : public OperationName::Impl {
  using Properties = typename ConcreteOp::Properties;
  static constexpr bool hasProperties = !std::is_same_v<Properties, EmptyProperties>;
  static_assert(alignof(Properties) <= 8, "properties records must be 8-byte aligned at most");

  static Properties &props(OpaqueProperties storage) { return *storage.as<Properties *>(); }
  static Properties &props(Operation *op) { return props(op->getPropertiesStorage()); }

public:
  /// The table for ConcreteOp registered by `dialect`.
  explicit Model(Dialect *dialect)
      : Impl(StringAttr::get(dialect->getContext(), ConcreteOp::getOperationName()), dialect,
             TypeID::get<ConcreteOp>(), ConcreteOp::getInterfaceMap(), /*registered=*/true) {}

  brenvo::LogicalResult foldHook(Operation *op, brenvo::ArrayRef<Attribute> operands,
                                 brenvo::SmallVectorImpl<OpFoldResult> &results) final {
    return ConcreteOp::foldOp(op, operands, results);
  }
  void getCanonicalizationPatterns(RewritePatternSet &patterns, OZRELContext *ctx) final {
    if constexpr (requires { ConcreteOp::getCanonicalizationPatterns(patterns, ctx); })
      ConcreteOp::getCanonicalizationPatterns(patterns, ctx);
    else if constexpr (requires { &ConcreteOp::canonicalize; })
      detail::addCanonicalizeFunction<ConcreteOp>(patterns);
  }
  bool hasTrait(TypeID traitID) final { return ConcreteOp::hasTraitID(traitID); }
  bool hasCustomAssembly() final {
    return requires(OpAsmParser & parser, OperationState & state, OpAsmPrinter & printer,
                    ConcreteOp concrete) {
      ConcreteOp::parse(parser, state);
      concrete.print(printer);
    };
  }
  brenvo::ParseResult parseAssembly(OpAsmParser &parser, OperationState &state) final {
    if constexpr (requires { ConcreteOp::parse(parser, state); })
      return ConcreteOp::parse(parser, state);
    else
      return brenvo::failure();
  }
  void printAssembly(Operation *op, OpAsmPrinter &printer, brenvo::StringRef) final {
    if constexpr (requires(ConcreteOp concrete) { concrete.print(printer); })
      ConcreteOp(op).print(printer);
  }
  bool canPrintCustomForm(Operation *op) final {
    if constexpr (requires(ConcreteOp concrete) { concrete.canPrintCustomForm(); })
      return ConcreteOp(op).canPrintCustomForm();
    else
      return (void)op, true;
  }
  void populateDefaultAttrs(const OperationName &name, NamedAttrList &attrs) final {
    if constexpr (requires { ConcreteOp::populateDefaultAttrs(name, attrs); })
      ConcreteOp::populateDefaultAttrs(name, attrs);
  }
  brenvo::LogicalResult verifyInvariants(Operation *op) final {
    return ConcreteOp::verifyInvariantsOfOp(op);
  }
  brenvo::LogicalResult verifyRegionInvariants(Operation *op) final {
    return ConcreteOp::verifyRegionInvariantsOfOp(op);
  }

  std::optional<Attribute> getInherentAttr(Operation *op, brenvo::StringRef name) final {
    if constexpr (hasProperties && requires(OZRELContext * ctx, const Properties &p) {
                    ConcreteOp::getInherentAttr(ctx, p, name);
                  })
      return ConcreteOp::getInherentAttr(op->getContext(), props(op), name);
    else
      return std::nullopt;
  }
  void setInherentAttr(Operation *op, StringAttr name, Attribute value) final {
    if constexpr (hasProperties && requires(Properties & p) {
                    ConcreteOp::setInherentAttr(p, name.getValue(), value);
                  })
      ConcreteOp::setInherentAttr(props(op), name.getValue(), value);
  }
  void populateInherentAttrs(Operation *op, NamedAttrList &attrs) final {
    if constexpr (hasProperties && requires(OZRELContext * ctx, const Properties &p) {
                    ConcreteOp::populateInherentAttrs(ctx, p, attrs);
                  })
      ConcreteOp::populateInherentAttrs(op->getContext(), props(op), attrs);
  }
  brenvo::LogicalResult
  verifyInherentAttrs(OperationName name, NamedAttrList &attrs,
                      brenvo::function_ref<InFlightDiagnostic()> emitError) final {
    if constexpr (requires { ConcreteOp::verifyInherentAttrs(name, attrs, emitError); })
      return ConcreteOp::verifyInherentAttrs(name, attrs, emitError);
    else
      return brenvo::success();
  }
  int getOpPropertyByteSize() final { return hasProperties ? int(sizeof(Properties)) : 0; }
  void initProperties(OperationName name, OpaqueProperties storage, OpaqueProperties init) final {
    if constexpr (hasProperties) {
      if (init)
        new (storage.get()) Properties(*init.as<const Properties *>());
      else
        new (storage.get()) Properties();
      populateDefaultProperties(name, storage);
    }
  }
  void deleteProperties(OpaqueProperties storage) final {
    if constexpr (hasProperties)
      props(storage).~Properties();
  }
  void populateDefaultProperties(OperationName name, OpaqueProperties storage) final {
    if constexpr (hasProperties &&
                  requires(Properties & p) { ConcreteOp::populateDefaultProperties(name, p); })
      ConcreteOp::populateDefaultProperties(name, props(storage));
  }
  brenvo::LogicalResult
  setPropertiesFromAttr(OperationName, OpaqueProperties storage, Attribute attr,
                        brenvo::function_ref<InFlightDiagnostic()> emitError) final {
    if constexpr (hasProperties) {
      return ConcreteOp::setPropertiesFromAttr(props(storage), attr, emitError);
    } else {
      // Nothing could hold what a given attribute carries, so it is refused, never dropped.
      (void)storage;
      if (!attr)
        return brenvo::success();
      if (emitError) {
        if (DictionaryAttr::classof(attr))
          emitError() << "this operation has empty properties";
        else
          emitError() << "expected DictionaryAttr to set properties";
      }
      return brenvo::failure();
    }
  }
  Attribute getPropertiesAsAttr(Operation *op) final {
    if constexpr (hasProperties)
      return ConcreteOp::getPropertiesAsAttr(op->getContext(), props(op));
    else
      return Attribute();
  }
  void copyProperties(OpaqueProperties dst, OpaqueProperties src) final {
    if constexpr (hasProperties)
      props(dst) = *src.as<const Properties *>();
  }
  bool compareProperties(OpaqueProperties lhs, OpaqueProperties rhs) final {
    if constexpr (hasProperties)
      return props(lhs) == props(rhs);
    else
      return true;
  }
  brenvo::hash_code hashProperties(OpaqueProperties storage) final {
    if constexpr (hasProperties &&
                  requires(const Properties &p) { ConcreteOp::computePropertiesHash(p); })
      return ConcreteOp::computePropertiesHash(props(storage));
    else
      return brenvo::hash_code(0);
  }
};

template <typename T>
void RegisteredOperationName::insert(Dialect &dialect) {
  insert(std::make_unique<Model<T>>(&dialect), T::getAttributeNames());
}

template <typename... Ops>
void Dialect::addOperations() {
  (RegisteredOperationName::insert<Ops>(*this), ...);
}

} // namespace ozrel

#endif // OZREL_IR_OPDEFINITION_H
