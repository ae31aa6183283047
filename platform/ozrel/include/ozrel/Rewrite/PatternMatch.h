#ifndef OZREL_REWRITE_PATTERNMATCH_H
#define OZREL_REWRITE_PATTERNMATCH_H

// Rewrite patterns, the sets that collect them, and the rewriters through
// which patterns change IR. Every change a pattern makes goes through the
// rewriter so that its listener (the greedy driver, a test) hears of it.

#include "brenvo/ArrayRef.h"
#include "brenvo/LogicalResult.h"
#include "brenvo/STLFunctionalExtras.h"
#include "brenvo/SmallVector.h"
#include "brenvo/StringRef.h"
#include "ozrel/IR/Builders.h"
#include "ozrel/IR/Diagnostics.h"
#include "ozrel/IR/OpDefinition.h"
#include "ozrel/IR/Operation.h"
#include "ozrel/IR/OperationSupport.h"
#include "ozrel/IR/TypeID.h"
#include "ozrel/Rewrite/OpFoldResult.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace ozrel {

class PatternRewriter;
class RewriterBase;

namespace detail {
/// The spelled name of type T, as the compiler writes it (e.g. "ClampIsNoOp",
/// "{anonymous}::Fold<ozrel::tosa::Conv2DOp>"); names patterns that were given none.
template <typename T>
constexpr std::string_view getTypeName() {
  std::string_view pretty = __PRETTY_FUNCTION__;
  std::string_view marker = "T = ";
  size_t start = pretty.find(marker);
  if (start == std::string_view::npos)
    return pretty;
  start += marker.size();
  size_t end = pretty.find(';', start);
  if (end == std::string_view::npos)
    end = pretty.rfind(']');
  if (end == std::string_view::npos || end < start)
    end = pretty.size();
  return pretty.substr(start, end - start);
}
} // namespace detail

/// How much a pattern is worth when several match: higher first. A pattern
/// that can never match is dropped when the set is frozen.
class PatternBenefit {
  static constexpr unsigned short kImpossible = 0xFFFF;

public:
  /// The benefit 0.
  PatternBenefit() = default;
  /// A benefit of `benefit` (below 65535).
  PatternBenefit(unsigned benefit);
  /// The benefit of a pattern that never matches.
  static PatternBenefit impossibleToMatch() {
    PatternBenefit b;
    b.value = kImpossible;
    return b;
  }
  /// True for impossibleToMatch().
  bool isImpossibleToMatch() const { return value == kImpossible; }
  /// The benefit as a number.
  unsigned short getBenefit() const { return value; }

  bool operator==(const PatternBenefit &rhs) const { return value == rhs.value; }
  bool operator!=(const PatternBenefit &rhs) const { return value != rhs.value; }
  bool operator<(const PatternBenefit &rhs) const { return value < rhs.value; }
  bool operator>(const PatternBenefit &rhs) const { return rhs < *this; }
  bool operator<=(const PatternBenefit &rhs) const { return !(rhs < *this); }
  bool operator>=(const PatternBenefit &rhs) const { return !(*this < rhs); }

private:
  unsigned short value = 0;
};

/// What a pattern applies to, how much it is worth, and what it may create.
class Pattern {
public:
  /// What the pattern's root is.
  enum class RootMatch { OperationName, Interface, Trait, Any };

  /// What kind of root the pattern has.
  RootMatch getRootMatch() const { return rootMatch; }
  /// The root operation name, for patterns rooted at one.
  std::optional<OperationName> getRootKind() const { return rootName; }
  /// The interface every root implements, for interface-rooted patterns.
  std::optional<TypeID> getRootInterfaceID() const {
    if (rootMatch == RootMatch::Interface)
      return rootID;
    return std::nullopt;
  }
  /// The trait every root has, for trait-rooted patterns.
  std::optional<TypeID> getRootTraitID() const {
    if (rootMatch == RootMatch::Trait)
      return rootID;
    return std::nullopt;
  }
  /// The operations the rewrite may create.
  brenvo::ArrayRef<OperationName> getGeneratedOps() const { return generatedOps; }
  /// The pattern's benefit.
  PatternBenefit getBenefit() const { return benefit; }
  /// The context the pattern was made in.
  OZRELContext *getContext() const { return context; }

  /// True when the pattern may apply to what it produced without looping.
  bool hasBoundedRewriteRecursion() const { return boundedRecursion; }
  /// Marks the pattern as safe to apply to its own output.
  void setHasBoundedRewriteRecursion(bool bounded = true) { boundedRecursion = bounded; }

  /// The name used in debugging output (the class name unless set).
  brenvo::StringRef getDebugName() const { return debugName; }
  /// Sets the debugging name.
  void setDebugName(brenvo::StringRef name) { debugName = name.str(); }
  /// Labels by which pattern sets may enable or disable the pattern.
  brenvo::ArrayRef<std::string> getDebugLabels() const { return debugLabels; }
  /// Adds labels.
  void addDebugLabels(brenvo::ArrayRef<brenvo::StringRef> labels);
  /// Adds one label.
  void addDebugLabels(brenvo::StringRef label) { debugLabels.push_back(label.str()); }

protected:
  /// Tag of patterns that may match any operation.
  struct MatchAnyOpTypeTag {};
  /// Tag of patterns rooted at the operations implementing an interface.
  struct MatchInterfaceOpTypeTag {};
  /// Tag of patterns rooted at the operations with a trait.
  struct MatchTraitOpTypeTag {};

  /// Rooted at operation `rootName`.
  Pattern(brenvo::StringRef rootName, PatternBenefit benefit, OZRELContext *context,
          brenvo::ArrayRef<brenvo::StringRef> generatedNames = {});
  /// Rooted at any operation.
  Pattern(MatchAnyOpTypeTag, PatternBenefit benefit, OZRELContext *context,
          brenvo::ArrayRef<brenvo::StringRef> generatedNames = {});
  /// Rooted at the operations implementing interface `interfaceID`.
  Pattern(MatchInterfaceOpTypeTag, TypeID interfaceID, PatternBenefit benefit,
          OZRELContext *context, brenvo::ArrayRef<brenvo::StringRef> generatedNames = {});
  /// Rooted at the operations with trait `traitID`.
  Pattern(MatchTraitOpTypeTag, TypeID traitID, PatternBenefit benefit, OZRELContext *context,
          brenvo::ArrayRef<brenvo::StringRef> generatedNames = {});

private:
  void setGeneratedNames(brenvo::ArrayRef<brenvo::StringRef> names);

  RootMatch rootMatch;
  std::optional<OperationName> rootName;
  TypeID rootID;
  PatternBenefit benefit;
  OZRELContext *context;
  bool boundedRecursion = false;
  brenvo::SmallVector<OperationName, 2> generatedOps;
  std::string debugName;
  std::vector<std::string> debugLabels;
};

/// A pattern with its own C++ match-and-rewrite.
class RewritePattern : public Pattern {
public:
  virtual ~RewritePattern() = default;

  /// Matches `op` and rewrites it through `rewriter`: success when it changed
  /// the IR, failure (changing nothing) when it did not match.
  virtual brenvo::LogicalResult matchAndRewrite(Operation *op, PatternRewriter &rewriter) const = 0;

  /// Makes a pattern of class T, naming it after the class when it has no name.
  template <typename T, typename... Args>
  static std::unique_ptr<T> create(Args &&...args) {
    std::unique_ptr<T> pattern = std::make_unique<T>(std::forward<Args>(args)...);
    if (pattern->getDebugName().empty()) {
      std::string_view name = detail::getTypeName<T>();
      pattern->setDebugName(brenvo::StringRef(name.data(), name.size()));
    }
    return pattern;
  }

protected:
  using Pattern::Pattern;

private:
  // Keeps the class's table of virtual functions in one object file.
  virtual void anchor();
};

namespace detail {
/// The base of patterns typed on one operation class or interface: the
/// untyped matchAndRewrite casts the root and calls the typed one.
template <typename SourceOp>
class OpOrInterfaceRewritePatternBase : public RewritePattern {
public:
  using RewritePattern::RewritePattern;

  /// Casts `op` to SourceOp and calls the typed form.
  brenvo::LogicalResult matchAndRewrite(Operation *op, PatternRewriter &rewriter) const override {
    return matchAndRewrite(SourceOp(op), rewriter);
  }
  /// The pattern's own match and rewrite of a SourceOp.
  virtual brenvo::LogicalResult matchAndRewrite(SourceOp op, PatternRewriter &rewriter) const = 0;
};
} // namespace detail

/// A pattern rooted at operation class SourceOp.
template <typename SourceOp>
class OpRewritePattern : public detail::OpOrInterfaceRewritePatternBase<SourceOp> {
public:
  /// The typed base.
  using Base = OpRewritePattern;

  /// A pattern on SourceOp in `context`.
  OpRewritePattern(OZRELContext *context, PatternBenefit benefit = 1,
                   brenvo::ArrayRef<brenvo::StringRef> generatedNames = {})
      : detail::OpOrInterfaceRewritePatternBase<SourceOp>(SourceOp::getOperationName(), benefit,
                                                          context, generatedNames) {}
};

/// A pattern rooted at every operation implementing interface SourceOp.
template <typename SourceOp>
class OpInterfaceRewritePattern : public detail::OpOrInterfaceRewritePatternBase<SourceOp> {
public:
  /// The typed base.
  using Base = OpInterfaceRewritePattern;

  /// A pattern on the implementations of SourceOp in `context`.
  OpInterfaceRewritePattern(OZRELContext *context, PatternBenefit benefit = 1)
      : detail::OpOrInterfaceRewritePatternBase<SourceOp>(
            Pattern::MatchInterfaceOpTypeTag(), SourceOp::getInterfaceID(), benefit, context) {}
};

/// A pattern rooted at every operation with trait TraitType.
template <template <typename> class TraitType>
class OpTraitRewritePattern : public RewritePattern {
public:
  /// A pattern on the operations with TraitType in `context`.
  OpTraitRewritePattern(OZRELContext *context, PatternBenefit benefit = 1)
      : RewritePattern(Pattern::MatchTraitOpTypeTag(), TypeID::get<TraitType>(), benefit, context) {
  }
};

/// A collection of patterns, owned until frozen.
class RewritePatternSet {
public:
  /// The owned patterns.
  using NativePatternListT = std::vector<std::unique_ptr<RewritePattern>>;

  /// An empty set for `context`.
  explicit RewritePatternSet(OZRELContext *context) : context(context) {}
  /// A set holding one pattern.
  RewritePatternSet(std::unique_ptr<RewritePattern> pattern);
  RewritePatternSet(RewritePatternSet &&) = default;
  RewritePatternSet &operator=(RewritePatternSet &&) = default;
  RewritePatternSet(const RewritePatternSet &) = delete;
  RewritePatternSet &operator=(const RewritePatternSet &) = delete;

  /// The context.
  OZRELContext *getContext() const { return context; }
  /// The patterns, in the order they were added.
  NativePatternListT &getNativePatterns() { return nativePatterns; }
  /// Drops every pattern.
  void clear() { nativePatterns.clear(); }

  /// Adds one pattern of each class Ts, each made from the same arguments
  /// (typically the context, maybe a benefit).
  template <typename... Ts, typename ConstructorArg, typename... ConstructorArgs>
  requires(sizeof...(Ts) > 0) RewritePatternSet &add(ConstructorArg &&arg,
                                                     ConstructorArgs &&...args) {
    (addImpl<Ts>(brenvo::ArrayRef<brenvo::StringRef>(), arg, args...), ...);
    return *this;
  }
  /// As add(), tagging each new pattern with `debugLabels`.
  template <typename... Ts, typename ConstructorArg, typename... ConstructorArgs>
  requires(sizeof...(Ts) >
           0) RewritePatternSet &addWithLabel(brenvo::ArrayRef<brenvo::StringRef> debugLabels,
                                              ConstructorArg &&arg, ConstructorArgs &&...args) {
    (addImpl<Ts>(debugLabels, arg, args...), ...);
    return *this;
  }
  /// Adds an already made pattern.
  RewritePatternSet &add(std::unique_ptr<RewritePattern> pattern);
  /// Adds a static function `LogicalResult fn(OpType, PatternRewriter&)` as a
  /// pattern rooted at OpType.
  template <typename OpType>
  RewritePatternSet &add(brenvo::LogicalResult (*implFn)(OpType, PatternRewriter &),
                         PatternBenefit benefit = 1,
                         brenvo::ArrayRef<brenvo::StringRef> generatedNames = {}) {
    class FnPattern final : public OpRewritePattern<OpType> {
    public:
      FnPattern(brenvo::LogicalResult (*fn)(OpType, PatternRewriter &), OZRELContext *ctx,
                PatternBenefit benefit, brenvo::ArrayRef<brenvo::StringRef> generatedNames)
          : OpRewritePattern<OpType>(ctx, benefit, generatedNames), fn(fn) {}
      brenvo::LogicalResult matchAndRewrite(OpType op, PatternRewriter &rewriter) const override {
        return fn(op, rewriter);
      }

    private:
      brenvo::LogicalResult (*fn)(OpType, PatternRewriter &);
    };
    return add(std::make_unique<FnPattern>(implFn, context, benefit, generatedNames));
  }
  /// The same as add().
  template <typename... Ts, typename... ConstructorArgs>
  RewritePatternSet &insert(ConstructorArgs &&...args) {
    return add<Ts...>(std::forward<ConstructorArgs>(args)...);
  }

private:
  template <typename T, typename... Args>
  void addImpl(brenvo::ArrayRef<brenvo::StringRef> debugLabels, Args &&...args) {
    static_assert(std::is_base_of_v<RewritePattern, T>, "patterns derive from RewritePattern");
    std::unique_ptr<T> pattern = RewritePattern::create<T>(std::forward<Args>(args)...);
    pattern->addDebugLabels(debugLabels);
    nativePatterns.emplace_back(std::move(pattern));
  }

  OZRELContext *context;
  NativePatternListT nativePatterns;
};

/// An OpBuilder through which every change to IR is announced to a listener.
class RewriterBase : public OpBuilder {
public:
  /// Hears about every change a rewriter makes. A listener of this kind is
  /// told apart from a plain builder listener by its kind (classof).
  struct Listener : public OpBuilder::Listener {
    Listener() : OpBuilder::Listener(ListenerBase::Kind::RewriterBaseListener) {}

    /// `block` is about to be erased.
    virtual void notifyBlockErased(Block *block) { (void)block; }
    /// `op` was changed in place (operands, attributes, properties...).
    virtual void notifyOperationModified(Operation *op) { (void)op; }
    /// The results of `op` are about to be replaced by those of `replacement`.
    virtual void notifyOperationReplaced(Operation *op, Operation *replacement);
    /// The results of `op` are about to be replaced by `replacement`.
    virtual void notifyOperationReplaced(Operation *op, ValueRange replacement) {
      (void)op;
      (void)replacement;
    }
    /// `op` is about to be erased (its nested operations are told first).
    virtual void notifyOperationErased(Operation *op) { (void)op; }
    /// Pattern `pattern` is about to be tried on `op`.
    virtual void notifyPatternBegin(const Pattern &pattern, Operation *op) {
      (void)pattern;
      (void)op;
    }
    /// The pattern begun last finished with `status`.
    virtual void notifyPatternEnd(const Pattern &pattern, brenvo::LogicalResult status) {
      (void)pattern;
      (void)status;
    }
    /// A pattern did not match at `loc`; `reasonCallback` writes why into a note.
    virtual void notifyMatchFailure(Location loc,
                                    brenvo::function_ref<void(Diagnostic &)> reasonCallback) {
      (void)loc;
      (void)reasonCallback;
    }

    /// True for listeners of this kind.
    static bool classof(const OpBuilder::Listener *base) {
      return base->getKind() == ListenerBase::Kind::RewriterBaseListener;
    }
  };

  /// A listener that passes every notification on to another one (which may
  /// be a plain builder listener or null); derive from it to observe and forward.
  struct ForwardingListener : public Listener {
    /// Forwards to `listener`.
    explicit ForwardingListener(OpBuilder::Listener *listener) : listener(listener) {}

    void notifyOperationInserted(Operation *op, InsertPoint previous) override;
    void notifyBlockInserted(Block *block, Region *previous, Region::iterator previousIt) override;
    void notifyBlockErased(Block *block) override;
    void notifyOperationModified(Operation *op) override;
    void notifyOperationReplaced(Operation *op, Operation *newOp) override;
    void notifyOperationReplaced(Operation *op, ValueRange replacement) override;
    void notifyOperationErased(Operation *op) override;
    void notifyPatternBegin(const Pattern &pattern, Operation *op) override;
    void notifyPatternEnd(const Pattern &pattern, brenvo::LogicalResult status) override;
    void notifyMatchFailure(Location loc,
                            brenvo::function_ref<void(Diagnostic &)> reasonCallback) override;

  private:
    Listener *rewriterListener() const;
    OpBuilder::Listener *listener;
  };

  /// Replaces the results of `op` by `newValues` (one per result) and erases `op`.
  void replaceOp(Operation *op, ValueRange newValues);
  /// Replaces the results of `op` by those of `newOp` and erases `op`.
  void replaceOp(Operation *op, Operation *newOp);
  /// Creates an OpTy at the insertion point and replaces `op` by it.
  template <typename OpTy, typename... Args>
  OpTy replaceOpWithNewOp(Operation *op, Args &&...args) {
    OpTy newOp = create<OpTy>(op->getLoc(), std::forward<Args>(args)...);
    replaceOp(op, newOp.getOperation());
    return newOp;
  }
  /// Erases `op`, whose results must be unused, and everything nested in it.
  virtual void eraseOp(Operation *op);
  /// Erases `block`, whose arguments must be unused, and its operations.
  virtual void eraseBlock(Block *block);

  /// Moves the operations of `source` before `before` in `dest`, replacing
  /// the arguments of `source` by `argValues`, then erases `source`.
  void inlineBlockBefore(Block *source, Block *dest, Block::iterator before,
                         ValueRange argValues = std::nullopt);
  /// As above, before operation `op`.
  void inlineBlockBefore(Block *source, Operation *op, ValueRange argValues = std::nullopt);
  /// Moves the operations of `source` to the end of `dest` (see inlineBlockBefore).
  void mergeBlocks(Block *source, Block *dest, ValueRange argValues = std::nullopt);
  /// Moves the blocks of `region` into `parent` before `before`.
  void inlineRegionBefore(Region &region, Region &parent, Region::iterator before);
  /// Moves the blocks of `region` before block `before`.
  void inlineRegionBefore(Region &region, Block *before);
  /// Moves `op` before `existingOp`.
  void moveOpBefore(Operation *op, Operation *existingOp);
  /// Moves `op` after `existingOp`.
  void moveOpAfter(Operation *op, Operation *existingOp);

  /// Announces that `op` is about to change in place.
  virtual void startOpModification(Operation *op) { (void)op; }
  /// Announces that the in-place change of `op` is complete.
  virtual void finalizeOpModification(Operation *op);
  /// Announces that the in-place change of `op` was abandoned (and undone).
  virtual void cancelOpModification(Operation *op) { (void)op; }
  /// Changes `root` in place by calling `callable`, announcing it.
  template <typename CallableT>
  void modifyOpInPlace(Operation *root, CallableT &&callable) {
    startOpModification(root);
    callable();
    finalizeOpModification(root);
  }

  /// Makes every use of `from` use `to`, announcing each changed user.
  void replaceAllUsesWith(Value from, Value to);
  /// Makes every use of from[i] use to[i].
  void replaceAllUsesWith(ValueRange from, ValueRange to);
  /// Makes the uses of `from` for which `functor` answers true use `to`;
  /// `allUsesReplaced` tells whether no use was left out.
  void replaceUsesWithIf(Value from, Value to, brenvo::function_ref<bool(OpOperand &)> functor,
                         bool *allUsesReplaced = nullptr);
  /// Makes every use of `from` outside `exceptedUser` use `to`.
  void replaceAllUsesExcept(Value from, Value to, Operation *exceptedUser);
  /// Replaces every use of the results of `from` (which stays) by `to`.
  void replaceAllOpUsesWith(Operation *from, ValueRange to);

  /// Tells a rewriter listener (only) why a pattern did not match at `loc`;
  /// always failure, so a pattern can `return rewriter.notifyMatchFailure(...)`.
  brenvo::LogicalResult notifyMatchFailure(Location loc,
                                           brenvo::function_ref<void(Diagnostic &)> reason);
  /// As above with a fixed text.
  brenvo::LogicalResult notifyMatchFailure(Location loc, brenvo::StringRef message);
  /// As above at the location of `op`.
  brenvo::LogicalResult notifyMatchFailure(Operation *op,
                                           brenvo::function_ref<void(Diagnostic &)> reason) {
    return notifyMatchFailure(op->getLoc(), reason);
  }
  /// As above at the location of `op`, with a fixed text.
  brenvo::LogicalResult notifyMatchFailure(Operation *op, brenvo::StringRef message) {
    return notifyMatchFailure(op->getLoc(), message);
  }
  /// As above with a text of any string kind.
  brenvo::LogicalResult notifyMatchFailure(Operation *op, const char *message) {
    return notifyMatchFailure(op->getLoc(), brenvo::StringRef(message));
  }
  /// As above with a text of any string kind.
  brenvo::LogicalResult notifyMatchFailure(Location loc, const char *message) {
    return notifyMatchFailure(loc, brenvo::StringRef(message));
  }
  /// As above with a text of any string kind.
  brenvo::LogicalResult notifyMatchFailure(Operation *op, const std::string &message) {
    return notifyMatchFailure(op->getLoc(), brenvo::StringRef(message));
  }
  /// As above with a text of any string kind.
  brenvo::LogicalResult notifyMatchFailure(Location loc, const std::string &message) {
    return notifyMatchFailure(loc, brenvo::StringRef(message));
  }

  /// The rewriter listener, when the listener is one; else null.
  Listener *getRewriterListener() const;

protected:
  /// A rewriter over `ctx` reporting to `listener`.
  explicit RewriterBase(OZRELContext *ctx, OpBuilder::Listener *listener = nullptr)
      : OpBuilder(ctx, listener) {}
  /// A rewriter with the insertion point and listener of `other`.
  explicit RewriterBase(const OpBuilder &other) : OpBuilder(other) {}
  /// A rewriter inserting before `op`.
  explicit RewriterBase(Operation *op, OpBuilder::Listener *listener = nullptr)
      : OpBuilder(op, listener) {}
  virtual ~RewriterBase();

private:
  void notifyErasure(Operation *op);
};

/// The rewriter handed to patterns by a driver.
class PatternRewriter : public RewriterBase {
public:
  /// A rewriter over `ctx` reporting to `listener`.
  explicit PatternRewriter(OZRELContext *ctx, OpBuilder::Listener *listener = nullptr)
      : RewriterBase(ctx, listener) {}
  /// A rewriter with the insertion point and listener of `other`.
  explicit PatternRewriter(const OpBuilder &other) : RewriterBase(other) {}
  ~PatternRewriter() override;

  /// True when a failed rewrite can be rolled back (never for this rewriter).
  virtual bool canRecoverFromRewriteFailure() const { return false; }
};

/// A rewriter for code outside pattern drivers.
class IRRewriter : public RewriterBase {
public:
  /// A rewriter over `ctx` reporting to `listener`.
  explicit IRRewriter(OZRELContext *ctx, OpBuilder::Listener *listener = nullptr)
      : RewriterBase(ctx, listener) {}
  /// A rewriter with the insertion point and listener of `builder`.
  explicit IRRewriter(const OpBuilder &builder) : RewriterBase(builder) {}
  /// A rewriter inserting before `op`.
  explicit IRRewriter(Operation *op, OpBuilder::Listener *listener = nullptr)
      : RewriterBase(op, listener) {}
  ~IRRewriter() override;
};

} // namespace ozrel

#endif // OZREL_REWRITE_PATTERNMATCH_H
