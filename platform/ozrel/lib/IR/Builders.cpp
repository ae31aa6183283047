/*
 * Makes types, attributes and operations for one context. The Builder methods forward to the
 * uniquing getters with the stored context, and the array helpers build on the scalar ones.
 * OpBuilder adds an insertion point and an optional listener: operations it creates or clones go
 * through insert, which links them into the current block and then tells the listener. Creating a
 * block moves the insertion point into it, while cloning a region leaves the insertion point
 * alone.
 */
#include "ozrel/IR/Builders.h"

#include "ozrel/IR/BuiltinTypeInterfaces.h"
#include "ozrel/IR/IRMapping.h"
#include "ozrel/IR/OpDefinition.h"

namespace ozrel {

//===--- Builder: locations and types ---===//

Location Builder::getUnknownLoc() {
  return UnknownLoc::get(context);
}

Location Builder::getFileLineColLoc(brenvo::StringRef filename, unsigned line, unsigned column) {
  return FileLineColLoc::get(context, filename, line, column);
}

Location Builder::getFusedLoc(brenvo::ArrayRef<Location> locs, Attribute metadata) {
  return FusedLoc::get(context, locs, metadata);
}

FloatType Builder::getBF16Type() {
  return brenvo::cast<FloatType>(BFloat16Type::get(context));
}
FloatType Builder::getF16Type() {
  return brenvo::cast<FloatType>(Float16Type::get(context));
}
FloatType Builder::getF32Type() {
  return brenvo::cast<FloatType>(Float32Type::get(context));
}
FloatType Builder::getF64Type() {
  return brenvo::cast<FloatType>(Float64Type::get(context));
}
IndexType Builder::getIndexType() {
  return IndexType::get(context);
}
IntegerType Builder::getI1Type() {
  return IntegerType::get(context, 1);
}
IntegerType Builder::getI2Type() {
  return IntegerType::get(context, 2);
}
IntegerType Builder::getI4Type() {
  return IntegerType::get(context, 4);
}
IntegerType Builder::getI8Type() {
  return IntegerType::get(context, 8);
}
IntegerType Builder::getI16Type() {
  return IntegerType::get(context, 16);
}
IntegerType Builder::getI32Type() {
  return IntegerType::get(context, 32);
}
IntegerType Builder::getI64Type() {
  return IntegerType::get(context, 64);
}
IntegerType Builder::getIntegerType(unsigned width) {
  return IntegerType::get(context, width);
}
// The result is explicitly signed or unsigned and so differs from the type the width-only overload
// gives, even at the same width.
IntegerType Builder::getIntegerType(unsigned width, bool isSigned) {
  return IntegerType::get(context, width, isSigned ? IntegerType::Signed : IntegerType::Unsigned);
}
FunctionType Builder::getFunctionType(TypeRange inputs, TypeRange results) {
  return FunctionType::get(context, inputs, results);
}
NoneType Builder::getNoneType() {
  return NoneType::get(context);
}

//===--- Builder: attributes ---===//

NamedAttribute Builder::getNamedAttr(brenvo::StringRef name, Attribute value) {
  return NamedAttribute(getStringAttr(name), value);
}
UnitAttr Builder::getUnitAttr() {
  return UnitAttr::get(context);
}
BoolAttr Builder::getBoolAttr(bool value) {
  return BoolAttr::get(context, value);
}
DictionaryAttr Builder::getDictionaryAttr(brenvo::ArrayRef<NamedAttribute> value) {
  return DictionaryAttr::get(context, value);
}
IntegerAttr Builder::getIntegerAttr(Type type, int64_t value) {
  return IntegerAttr::get(type, value);
}
IntegerAttr Builder::getIntegerAttr(Type type, const brenvo::APInt &value) {
  return IntegerAttr::get(type, value);
}
FloatAttr Builder::getFloatAttr(Type type, double value) {
  return FloatAttr::get(type, value);
}
FloatAttr Builder::getFloatAttr(Type type, const brenvo::APFloat &value) {
  return FloatAttr::get(type, value);
}
StringAttr Builder::getStringAttr(brenvo::StringRef bytes) {
  return StringAttr::get(context, bytes);
}
ArrayAttr Builder::getArrayAttr(brenvo::ArrayRef<Attribute> value) {
  return ArrayAttr::get(context, value);
}
TypeAttr Builder::getTypeAttr(Type type) {
  return TypeAttr::get(type);
}
FlatSymbolRefAttr Builder::getSymbolRefAttr(brenvo::StringRef name) {
  return FlatSymbolRefAttr::get(context, name);
}
// A one-bit value with the one-bit type lets the integer getter return the context's cached true
// or false.
IntegerAttr Builder::getI1IntegerAttr(bool value) {
  return IntegerAttr::get(getI1Type(), brenvo::APInt(1, value ? 1 : 0));
}
IntegerAttr Builder::getI8IntegerAttr(int8_t value) {
  // Casting a negative value to 64 bits copies its sign upward, so -1 becomes 64 one bits; the
  // last argument marks those upper bits as sign, not as data that fails to fit.
  return IntegerAttr::get(getI8Type(), brenvo::APInt(8, static_cast<uint64_t>(value), true));
}
IntegerAttr Builder::getI16IntegerAttr(int16_t value) {
  return IntegerAttr::get(getI16Type(), brenvo::APInt(16, static_cast<uint64_t>(value), true));
}
IntegerAttr Builder::getI32IntegerAttr(int32_t value) {
  return IntegerAttr::get(getI32Type(), brenvo::APInt(32, static_cast<uint64_t>(value), true));
}
IntegerAttr Builder::getI64IntegerAttr(int64_t value) {
  return IntegerAttr::get(getI64Type(), brenvo::APInt(64, static_cast<uint64_t>(value), true));
}
// The 64-bit value is brought to the fixed storage width of index by the integer getter.
IntegerAttr Builder::getIndexAttr(int64_t value) {
  return IntegerAttr::get(getIndexType(), value);
}
IntegerAttr Builder::getSI32IntegerAttr(int32_t value) {
  return IntegerAttr::get(getIntegerType(32, true),
                          brenvo::APInt(32, static_cast<uint64_t>(value), true));
}
IntegerAttr Builder::getUI32IntegerAttr(uint32_t value) {
  // The value is widened with zeros, so 0xFFFFFFFF stays 4294967295 and is not taken for -1.
  return IntegerAttr::get(getIntegerType(32, false), brenvo::APInt(32, value, false));
}
FloatAttr Builder::getF16FloatAttr(float value) {
  // Going from float to double is exact, so rounding happens just once, in the conversion to half.
  // A tie goes to the even neighbour: 2049.0 lies between 2048 and 2050 and becomes 2048.
  brenvo::APFloat converted(static_cast<double>(value));
  bool losesInfo = false;
  converted.convert(brenvo::APFloat::IEEEhalf(), brenvo::APFloat::rmNearestTiesToEven, &losesInfo);
  return FloatAttr::get(getF16Type(), converted);
}
FloatAttr Builder::getF32FloatAttr(float value) {
  return FloatAttr::get(getF32Type(), brenvo::APFloat(value));
}
FloatAttr Builder::getF64FloatAttr(double value) {
  return FloatAttr::get(getF64Type(), brenvo::APFloat(value));
}
DenseI8ArrayAttr Builder::getDenseI8ArrayAttr(brenvo::ArrayRef<int8_t> values) {
  return DenseI8ArrayAttr::get(context, values);
}
DenseI16ArrayAttr Builder::getDenseI16ArrayAttr(brenvo::ArrayRef<int16_t> values) {
  return DenseI16ArrayAttr::get(context, values);
}
DenseI32ArrayAttr Builder::getDenseI32ArrayAttr(brenvo::ArrayRef<int32_t> values) {
  return DenseI32ArrayAttr::get(context, values);
}
DenseI64ArrayAttr Builder::getDenseI64ArrayAttr(brenvo::ArrayRef<int64_t> values) {
  return DenseI64ArrayAttr::get(context, values);
}
DenseBoolArrayAttr Builder::getDenseBoolArrayAttr(brenvo::ArrayRef<bool> values) {
  return DenseBoolArrayAttr::get(context, values);
}
DenseF32ArrayAttr Builder::getDenseF32ArrayAttr(brenvo::ArrayRef<float> values) {
  return DenseF32ArrayAttr::get(context, values);
}
DenseF64ArrayAttr Builder::getDenseF64ArrayAttr(brenvo::ArrayRef<double> values) {
  return DenseF64ArrayAttr::get(context, values);
}
// Every element becomes an attribute of its own, unlike the dense array getters, which keep the
// values as raw bytes under a single attribute.
ArrayAttr Builder::getI32ArrayAttr(brenvo::ArrayRef<int32_t> values) {
  brenvo::SmallVector<Attribute, 8> attrs;
  for (int32_t value : values)
    attrs.push_back(getI32IntegerAttr(value));
  return getArrayAttr(attrs);
}
ArrayAttr Builder::getI64ArrayAttr(brenvo::ArrayRef<int64_t> values) {
  brenvo::SmallVector<Attribute, 8> attrs;
  for (int64_t value : values)
    attrs.push_back(getI64IntegerAttr(value));
  return getArrayAttr(attrs);
}
ArrayAttr Builder::getStrArrayAttr(brenvo::ArrayRef<brenvo::StringRef> values) {
  brenvo::SmallVector<Attribute, 8> attrs;
  for (brenvo::StringRef value : values)
    attrs.push_back(getStringAttr(value));
  return getArrayAttr(attrs);
}
ArrayAttr Builder::getTypeArrayAttr(TypeRange values) {
  // Types are wrapped in type attributes because an array attribute can hold only attributes.
  brenvo::SmallVector<Attribute, 8> attrs;
  for (Type value : values)
    attrs.push_back(getTypeAttr(value));
  return getArrayAttr(attrs);
}

namespace {
// The scalar attribute `value` (0 or 1) of an integer, index or float type.
Attribute getScalarConstant(Builder &builder, Type type, int64_t value) {
  if (auto floatType = brenvo::dyn_cast<FloatType>(type)) {
    // Zero and one start out as doubles and are converted to the target format, so that the
    // attribute's bits have the width the type expects.
    brenvo::APFloat converted(static_cast<double>(value));
    bool losesInfo = false;
    converted.convert(floatType.getFloatSemantics(), brenvo::APFloat::rmNearestTiesToEven,
                      &losesInfo);
    return FloatAttr::get(type, converted);
  }
  if (brenvo::isa<IntegerType>(type) || brenvo::isa<IndexType>(type))
    return builder.getIntegerAttr(type, value);
  // Any other type has no zero or one here, and the null result is passed on to the callers.
  return Attribute();
}

// For a shaped type, builds the constant of the element type and spreads it over the shape; for
// other types gives the scalar itself. A dynamic shape gives null because dense elements need a
// known element count.
Attribute getConstant(Builder &builder, Type type, int64_t value) {
  if (auto shaped = brenvo::dyn_cast<ShapedType>(type)) {
    Attribute element = getScalarConstant(builder, shaped.getElementType(), value);
    if (!element || !shaped.hasStaticShape())
      return Attribute();
    // One value is accepted for any element count and stored as a splat, so a 1000-element zero
    // keeps a single element.
    return DenseElementsAttr::get(shaped, brenvo::ArrayRef<Attribute>(element));
  }
  return getScalarConstant(builder, type, value);
}
} // namespace

// Gives a null attribute for types without a scalar constant, so callers must test the result.
Attribute Builder::getZeroAttr(Type type) {
  return getConstant(*this, type, 0);
}

Attribute Builder::getOneAttr(Type type) {
  return getConstant(*this, type, 1);
}

//===--- OpBuilder ---===//

OpBuilder::OpBuilder(Region *region, Listener *listener)
    : Builder(region->getContext()), listener(listener) {
  // An empty region has no front block to point at, so no insertion point is set and the caller
  // has to choose one before inserting.
  if (!region->empty())
    setInsertionPointToStart(&region->front());
}

OpBuilder::OpBuilder(Block *block, Block::iterator insertPoint, Listener *listener)
    : Builder(block->getParentOp() ? block->getParentOp()->getContext() : nullptr),
      listener(listener) {
  setInsertionPoint(block, insertPoint);
}

// New operations go in front of the terminator, which therefore stays last; a block without one is
// filled from its end.
OpBuilder OpBuilder::atBlockTerminator(Block *block, Listener *listener) {
  if (Operation *terminator = block->getTerminator())
    return OpBuilder(block, Block::iterator(terminator, &block->getOperations()), listener);
  return atBlockEnd(block, listener);
}

void OpBuilder::setInsertionPointAfterValue(Value value) {
  // A value made by an operation is usable only after that operation, whereas a block argument is
  // usable from the start of its block.
  if (Operation *op = value.getDefiningOp())
    return setInsertionPointAfter(op);
  setInsertionPointToStart(BlockArgument(value).getOwner());
}

Block *OpBuilder::createBlock(Region *parent, Region::iterator insertPt, TypeRange argTypes,
                              brenvo::ArrayRef<Location> locs) {
  Block *newBlock = new Block();
  // Locations may be fewer than types: with three types and one location, the second and third
  // arguments get the unknown location.
  for (size_t i = 0, e = argTypes.size(); i != e; ++i)
    newBlock->addArgument(argTypes[i], i < locs.size() ? locs[i] : getUnknownLoc());
  parent->getBlocks().insert(insertPt, newBlock);
  // The builder is left at the end of the new block and the old insertion point is not restored; a
  // caller that still needs it must save it first.
  setInsertionPointToEnd(newBlock);
  if (listener)
    listener->notifyBlockInserted(newBlock, nullptr, Region::iterator());
  return newBlock;
}

Block *OpBuilder::createBlock(Block *insertBefore, TypeRange argTypes,
                              brenvo::ArrayRef<Location> locs) {
  Region *parent = insertBefore->getParent();
  return createBlock(parent, Region::iterator(insertBefore, &parent->getBlocks()), argTypes, locs);
}

// Without a current block the operation stays detached and the caller must place or destroy it,
// yet the listener is still told. The insertion point itself does not move, so a run of inserts
// ends up in call order.
Operation *OpBuilder::insert(Operation *op) {
  if (block)
    block->getOperations().insert(insertPoint, op);
  if (listener)
    listener->notifyOperationInserted(op, InsertPoint());
  return op;
}

Operation *OpBuilder::create(OperationState &state) {
  return insert(Operation::create(state));
}

Operation *OpBuilder::create(Location loc, StringAttr opName, ValueRange operands, TypeRange types,
                             brenvo::ArrayRef<NamedAttribute> attributes,
                             brenvo::MutableArrayRef<std::unique_ptr<Region>> regions) {
  // The operation name is looked up in the context of the location, not in the builder's, so both
  // should belong to the same context.
  OperationState state(loc, OperationName(opName.getValue(), loc.getContext()), operands, types,
                       attributes, regions);
  return create(state);
}

// The mapper is shared with the caller, so operands already mapped there are replaced in the
// clone. The listener hears from here about the top operation only, not about what its regions
// contain.
Operation *OpBuilder::clone(Operation &op, IRMapping &mapper) {
  Operation *newOp = op.clone(mapper);
  insert(newOp);
  return newOp;
}

Operation *OpBuilder::clone(Operation &op) {
  // A fresh mapper holds no replacements, so values defined outside the operation stay as they
  // are.
  IRMapping mapper;
  return clone(op, mapper);
}

Operation *OpBuilder::cloneWithoutRegions(Operation &op) {
  return insert(op.cloneWithoutRegions());
}

void OpBuilder::cloneRegionBefore(Region &region, Region &parent, Region::iterator before,
                                  IRMapping &mapping) {
  // The whole region is cloned before anything is reported, and this call fills the mapping that
  // the loop below uses to find each block's copy.
  region.cloneInto(&parent, before, mapping);
  if (!listener)
    return;
  for (Block &block : region) {
    Block *newBlock = mapping.lookup(&block);
    listener->notifyBlockInserted(newBlock, nullptr, Region::iterator());
    // Reports the operations directly in the block; those inside their nested regions are not
    // visited.
    for (Operation &nested : *newBlock)
      listener->notifyOperationInserted(&nested, InsertPoint());
  }
}

void OpBuilder::cloneRegionBefore(Region &region, Block *before) {
  IRMapping mapping;
  Region *parent = before->getParent();
  cloneRegionBefore(region, *parent, Region::iterator(before, &parent->getBlocks()), mapping);
}

} // namespace ozrel
