#ifndef OZREL_IR_BUILDERS_H
#define OZREL_IR_BUILDERS_H

// Builders: Builder makes types and attributes in a context; OpBuilder also
// creates operations at an insertion point and tells a listener about them.

#include "brenvo/APFloat.h"
#include "brenvo/APInt.h"
#include "brenvo/ArrayRef.h"
#include "brenvo/StringRef.h"
#include "ozrel/IR/Attributes.h"
#include "ozrel/IR/Block.h"
#include "ozrel/IR/BuiltinAttributes.h"
#include "ozrel/IR/BuiltinTypes.h"
#include "ozrel/IR/Location.h"
#include "ozrel/IR/Operation.h"
#include "ozrel/IR/OperationSupport.h"
#include "ozrel/IR/Region.h"
#include "ozrel/IR/TypeRange.h"
#include "ozrel/IR/Types.h"
#include "ozrel/IR/ValueRange.h"

#include <cstdint>
#include <utility>

namespace ozrel {

class IRMapping;
class OZRELContext;

/// Makes types, attributes and locations in one context.
class Builder {
public:
  /// A builder over `context`.
  explicit Builder(OZRELContext *context) : context(context) {}
  /// A builder over `op`'s context.
  explicit Builder(Operation *op) : Builder(op->getContext()) {}

  /// The context.
  OZRELContext *getContext() const { return context; }

  // Locations.
  /// The unknown location.
  Location getUnknownLoc();
  /// A file, line and column location.
  Location getFileLineColLoc(brenvo::StringRef filename, unsigned line, unsigned column);
  /// A location fused from several.
  Location getFusedLoc(brenvo::ArrayRef<Location> locs, Attribute metadata = Attribute());

  // Types.
  /// bf16.
  FloatType getBF16Type();
  /// f16.
  FloatType getF16Type();
  /// f32.
  FloatType getF32Type();
  /// f64.
  FloatType getF64Type();
  /// index.
  IndexType getIndexType();
  /// i1.
  IntegerType getI1Type();
  /// i2.
  IntegerType getI2Type();
  /// i4.
  IntegerType getI4Type();
  /// i8.
  IntegerType getI8Type();
  /// i16.
  IntegerType getI16Type();
  /// i32.
  IntegerType getI32Type();
  /// i64.
  IntegerType getI64Type();
  /// A signless integer type of `width` bits.
  IntegerType getIntegerType(unsigned width);
  /// A signed (si) or unsigned (ui) integer type of `width` bits.
  IntegerType getIntegerType(unsigned width, bool isSigned);
  /// (inputs) -> results.
  FunctionType getFunctionType(TypeRange inputs, TypeRange results);
  /// none.
  NoneType getNoneType();

  // Attributes.
  /// A named attribute with the name interned here.
  NamedAttribute getNamedAttr(brenvo::StringRef name, Attribute value);
  /// unit.
  UnitAttr getUnitAttr();
  /// true or false.
  BoolAttr getBoolAttr(bool value);
  /// A dictionary of the entries (sorted by name).
  DictionaryAttr getDictionaryAttr(brenvo::ArrayRef<NamedAttribute> value);
  /// An integer of `type` (an integer or index type).
  IntegerAttr getIntegerAttr(Type type, int64_t value);
  /// An integer of `type` from an APInt.
  IntegerAttr getIntegerAttr(Type type, const brenvo::APInt &value);
  /// A float of `type`.
  FloatAttr getFloatAttr(Type type, double value);
  /// A float of `type` from an APFloat.
  FloatAttr getFloatAttr(Type type, const brenvo::APFloat &value);
  /// A string.
  StringAttr getStringAttr(brenvo::StringRef bytes);
  /// An array of attributes.
  ArrayAttr getArrayAttr(brenvo::ArrayRef<Attribute> value);
  /// A type as an attribute.
  TypeAttr getTypeAttr(Type type);
  /// A reference to the symbol `name`.
  FlatSymbolRefAttr getSymbolRefAttr(brenvo::StringRef name);
  /// An i1 integer.
  IntegerAttr getI1IntegerAttr(bool value);
  /// An i8 integer.
  IntegerAttr getI8IntegerAttr(int8_t value);
  /// An i16 integer.
  IntegerAttr getI16IntegerAttr(int16_t value);
  /// An i32 integer.
  IntegerAttr getI32IntegerAttr(int32_t value);
  /// An i64 integer.
  IntegerAttr getI64IntegerAttr(int64_t value);
  /// An index integer.
  IntegerAttr getIndexAttr(int64_t value);
  /// An si32 integer.
  IntegerAttr getSI32IntegerAttr(int32_t value);
  /// A ui32 integer.
  IntegerAttr getUI32IntegerAttr(uint32_t value);
  /// An f16 float.
  FloatAttr getF16FloatAttr(float value);
  /// An f32 float.
  FloatAttr getF32FloatAttr(float value);
  /// An f64 float.
  FloatAttr getF64FloatAttr(double value);
  /// array<i8: ...>.
  DenseI8ArrayAttr getDenseI8ArrayAttr(brenvo::ArrayRef<int8_t> values);
  /// array<i16: ...>.
  DenseI16ArrayAttr getDenseI16ArrayAttr(brenvo::ArrayRef<int16_t> values);
  /// array<i32: ...>.
  DenseI32ArrayAttr getDenseI32ArrayAttr(brenvo::ArrayRef<int32_t> values);
  /// array<i64: ...>.
  DenseI64ArrayAttr getDenseI64ArrayAttr(brenvo::ArrayRef<int64_t> values);
  /// array<i1: ...>.
  DenseBoolArrayAttr getDenseBoolArrayAttr(brenvo::ArrayRef<bool> values);
  /// array<f32: ...>.
  DenseF32ArrayAttr getDenseF32ArrayAttr(brenvo::ArrayRef<float> values);
  /// array<f64: ...>.
  DenseF64ArrayAttr getDenseF64ArrayAttr(brenvo::ArrayRef<double> values);
  /// An array of i32 integers.
  ArrayAttr getI32ArrayAttr(brenvo::ArrayRef<int32_t> values);
  /// An array of i64 integers.
  ArrayAttr getI64ArrayAttr(brenvo::ArrayRef<int64_t> values);
  /// An array of strings.
  ArrayAttr getStrArrayAttr(brenvo::ArrayRef<brenvo::StringRef> values);
  /// An array of types.
  ArrayAttr getTypeArrayAttr(TypeRange values);
  /// The zero of an integer, index or float type, or a splat zero of a shaped
  /// type of those; null for other types.
  Attribute getZeroAttr(Type type);
  /// The one of an integer, index or float type, or a splat one (as above).
  Attribute getOneAttr(Type type);

protected:
  OZRELContext *context;
};

/// Creates operations at an insertion point.
class OpBuilder : public Builder {
public:
  /// A place to insert operations: a block and the position before which
  /// operations go (end() for the end of the block).
  class InsertPoint {
  public:
    /// No insertion point.
    InsertPoint() = default;
    /// Before `point` in `block`.
    InsertPoint(Block *block, Block::iterator point) : block(block), point(point) {}
    /// True when set.
    bool isSet() const { return block != nullptr; }
    /// The block.
    Block *getBlock() const { return block; }
    /// The position.
    Block::iterator getPoint() const { return point; }

  private:
    Block *block = nullptr;
    Block::iterator point;
  };

  /// Base of listeners, with a kind so that derived listeners can be told apart.
  struct ListenerBase {
    /// Who derives from the listener.
    enum class Kind { OpBuilderListener, RewriterBaseListener };
    /// The builder's insertion point, visible to derived listeners.
    using InsertPoint = OpBuilder::InsertPoint;
    /// The listener's kind.
    Kind getKind() const { return kind; }

  protected:
    explicit ListenerBase(Kind kind) : kind(kind) {}

  private:
    Kind kind;
  };

  /// Hears about operations and blocks the builder inserts.
  struct Listener : public ListenerBase {
    Listener() : ListenerBase(Kind::OpBuilderListener) {}
    virtual ~Listener() = default;
    /// `op` was inserted; `previous` is where it was before (unset if new).
    virtual void notifyOperationInserted(Operation *op, InsertPoint previous) {
      (void)op;
      (void)previous;
    }
    /// `block` was inserted; `previous` is the region it came from (null if new).
    virtual void notifyBlockInserted(Block *block, Region *previous, Region::iterator previousIt) {
      (void)block;
      (void)previous;
      (void)previousIt;
    }

  protected:
    explicit Listener(Kind kind) : ListenerBase(kind) {}
  };

  /// Saves the insertion point and restores it at scope exit.
  class InsertionGuard {
  public:
    explicit InsertionGuard(OpBuilder &builder)
        : builder(&builder), ip(builder.saveInsertionPoint()) {}
    ~InsertionGuard() {
      if (builder)
        builder->restoreInsertionPoint(ip);
    }
    InsertionGuard(const InsertionGuard &) = delete;
    InsertionGuard &operator=(const InsertionGuard &) = delete;
    InsertionGuard(InsertionGuard &&other) noexcept : builder(other.builder), ip(other.ip) {
      other.builder = nullptr;
    }
    InsertionGuard &operator=(InsertionGuard &&) = delete;

  private:
    OpBuilder *builder;
    InsertPoint ip;
  };

  /// A builder without an insertion point.
  explicit OpBuilder(OZRELContext *ctx, Listener *listener = nullptr)
      : Builder(ctx), listener(listener) {}
  /// A builder inserting at the start of `region`'s first block (if any).
  explicit OpBuilder(Region *region, Listener *listener = nullptr);
  /// A builder inserting at the start of `region`'s first block (if any).
  explicit OpBuilder(Region &region, Listener *listener = nullptr) : OpBuilder(&region, listener) {}
  /// A builder inserting before `op`.
  explicit OpBuilder(Operation *op, Listener *listener = nullptr)
      : OpBuilder(op->getContext(), listener) {
    setInsertionPoint(op);
  }
  /// A builder inserting before `insertPoint` in `block`.
  OpBuilder(Block *block, Block::iterator insertPoint, Listener *listener = nullptr);

  /// A builder at the start of `block`.
  static OpBuilder atBlockBegin(Block *block, Listener *listener = nullptr) {
    return OpBuilder(block, block->begin(), listener);
  }
  /// A builder at the end of `block`.
  static OpBuilder atBlockEnd(Block *block, Listener *listener = nullptr) {
    return OpBuilder(block, block->end(), listener);
  }
  /// A builder before `block`'s terminator (or at its end).
  static OpBuilder atBlockTerminator(Block *block, Listener *listener = nullptr);

  /// Sets the listener (may be null).
  void setListener(Listener *newListener) { listener = newListener; }
  /// The listener, or null.
  Listener *getListener() const { return listener; }

  /// Forgets the insertion point.
  void clearInsertionPoint() {
    block = nullptr;
    insertPoint = Block::iterator();
  }
  /// The current insertion point.
  InsertPoint saveInsertionPoint() const { return InsertPoint(block, insertPoint); }
  /// Returns to a saved insertion point.
  void restoreInsertionPoint(InsertPoint ip) {
    if (ip.isSet())
      setInsertionPoint(ip.getBlock(), ip.getPoint());
    else
      clearInsertionPoint();
  }
  /// Inserts before `point` in `newBlock`.
  void setInsertionPoint(Block *newBlock, Block::iterator point) {
    block = newBlock;
    insertPoint = point;
  }
  /// Inserts before `op`.
  void setInsertionPoint(Operation *op) {
    setInsertionPoint(op->getBlock(), Block::iterator(op, &op->getBlock()->getOperations()));
  }
  /// Inserts after `op`.
  void setInsertionPointAfter(Operation *op) {
    Block::iterator it(op, &op->getBlock()->getOperations());
    setInsertionPoint(op->getBlock(), ++it);
  }
  /// Inserts after the definition of `value` (at the start of its block for an argument).
  void setInsertionPointAfterValue(Value value);
  /// Inserts at the start of `newBlock`.
  void setInsertionPointToStart(Block *newBlock) { setInsertionPoint(newBlock, newBlock->begin()); }
  /// Inserts at the end of `newBlock`.
  void setInsertionPointToEnd(Block *newBlock) { setInsertionPoint(newBlock, newBlock->end()); }
  /// The insertion block, or null.
  Block *getInsertionBlock() const { return block; }
  /// The insertion position.
  Block::iterator getInsertionPoint() const { return insertPoint; }
  /// The insertion block, or null.
  Block *getBlock() const { return block; }

  /// Creates a block in `parent` before `insertPt` (at the end by default),
  /// with arguments, and moves the insertion point to its end.
  Block *createBlock(Region *parent, Region::iterator insertPt = Region::iterator(),
                     TypeRange argTypes = std::nullopt, brenvo::ArrayRef<Location> locs = {});
  /// Creates a block before `insertBefore`, with arguments, and moves the
  /// insertion point to its end.
  Block *createBlock(Block *insertBefore, TypeRange argTypes = std::nullopt,
                     brenvo::ArrayRef<Location> locs = {});

  /// Inserts `op` at the insertion point (if set) and tells the listener.
  Operation *insert(Operation *op);
  /// Creates an operation from `state` and inserts it.
  Operation *create(OperationState &state);
  /// Creates an operation from its parts and inserts it.
  Operation *create(Location loc, StringAttr opName, ValueRange operands,
                    TypeRange types = std::nullopt,
                    brenvo::ArrayRef<NamedAttribute> attributes = {},
                    brenvo::MutableArrayRef<std::unique_ptr<Region>> regions = {});
  /// Creates an operation of class OpTy through its build() and inserts it; a
  /// null handle when the result is not an OpTy (class not registered).
  template <typename OpTy, typename... Args>
  OpTy create(Location location, Args &&...args) {
    OperationState state(location, OpTy::getOperationName());
    OpTy::build(*this, state, std::forward<Args>(args)...);
    Operation *op = create(state);
    return OpTy::classof(op) ? OpTy(op) : OpTy();
  }

  /// Clones `op` (mapping operands through `mapper`) and inserts the copy.
  Operation *clone(Operation &op, IRMapping &mapper);
  /// Clones `op` and inserts the copy.
  Operation *clone(Operation &op);
  /// Clones `op` without its regions and inserts the copy.
  Operation *cloneWithoutRegions(Operation &op);
  /// Clones the blocks of `region` into `parent` before `before`.
  void cloneRegionBefore(Region &region, Region &parent, Region::iterator before,
                         IRMapping &mapping);
  /// Clones the blocks of `region` before `before`.
  void cloneRegionBefore(Region &region, Block *before);

protected:
  Listener *listener = nullptr;

private:
  Block *block = nullptr;
  Block::iterator insertPoint;
};

} // namespace ozrel

#endif // OZREL_IR_BUILDERS_H
