/*
 * Implements two tensor operations: one changes how much of a tensor's shape its type states, the
 * other reads the size of a dimension. Each is built or parsed into an operation state, checked
 * for operand and result types, and then checked for shape or index rules. Folding shortens chains
 * of casts and turns the size of a static dimension into a constant attribute. Constants are
 * created as arith operations, so the dialect loads arith before registering its own.
 */
#include "ozrel/Dialect/Tensor/TensorOps.h"

#include "ozrel/Dialect/Arith/ArithOps.h"
#include "ozrel/IR/OZRELContext.h"
#include "ozrel/IR/OpImplementation.h"
#include "ozrel/Rewrite/Matchers.h"

namespace ozrel {
namespace tensor {

//===--- TensorDialect ---===//

TensorDialect::TensorDialect(OZRELContext *context)
    : Dialect(getDialectNamespace(), context, TypeID::get<TensorDialect>()) {
  // Both materializeConstant and the DimOp builder with an integer index create arith constants,
  // which needs that dialect loaded in the context.
  context->getOrLoadDialect<arith::ArithDialect>();
  addOperations<CastOp, DimOp>();
}

TensorDialect::~TensorDialect() = default;

// An attribute such as the one DimOp::fold returns becomes an operation here. Null tells the
// caller that the value and type do not form an arith constant.
Operation *TensorDialect::materializeConstant(OpBuilder &builder, Attribute value, Type type,
                                              Location loc) {
  if (!arith::ConstantOp::isBuildableWith(value, type))
    return nullptr;
  return builder.create<arith::ConstantOp>(loc, type, value).getOperation();
}

//===--- CastOp ---===//

namespace {

// A tensor type that knows every dimension either of two compatible tensor
// types knows: its rank, or none, and a static size wherever one is static.
struct ShapeJoin {
  // False means that neither type has a rank, and shape is then empty. An empty shape with ranked
  // set is a rank-0 tensor.
  bool ranked = false;
  SmallVector<int64_t, 4> shape;
};

// The types must be compatible: the loop runs over the rank of a and indexes b with the same
// positions. Joining 4x? with ?x5 gives 4x5.
ShapeJoin joinShapes(TensorType a, TensorType b) {
  ShapeJoin join;
  if (!a.hasRank() && !b.hasRank())
    return join;
  join.ranked = true;
  if (!a.hasRank() || !b.hasRank()) {
    ArrayRef<int64_t> shape = a.hasRank() ? a.getShape() : b.getShape();
    join.shape.assign(shape.begin(), shape.end());
    return join;
  }
  for (size_t i = 0, e = a.getShape().size(); i != e; ++i) {
    int64_t dimA = a.getShape()[i];
    join.shape.push_back(ShapedType::isDynamic(dimA) ? b.getShape()[i] : dimA);
  }
  return join;
}

// True when `middle` tells nothing about the value that `outer` and `inner`
// (the types around it in a chain of casts) do not already tell.
bool addsNoInformation(TensorType inner, TensorType middle, TensorType outer) {
  if (!middle.hasRank())
    return true;
  ShapeJoin join = joinShapes(inner, outer);
  // A ranked middle type states at least its rank, so it can be dropped just when the join has
  // that same rank.
  if (!join.ranked || join.shape.size() != middle.getShape().size())
    return false;
  // A static size in the middle that neither neighbour knows would be lost: between two types of
  // shape ?, a middle of shape 4 has to stay.
  for (size_t i = 0, e = join.shape.size(); i != e; ++i)
    if (ShapedType::isStatic(middle.getShape()[i]) && ShapedType::isDynamic(join.shape[i]))
      return false;
  return true;
}

} // namespace

void CastOp::build(OpBuilder &, OperationState &state, Type resultType, Value source) {
  state.addOperand(source);
  state.addType(resultType);
}

// Null and non-tensor types give false instead of an error, so fold and verify can call this
// without checking first. Casts never change the element type.
bool CastOp::areCastCompatible(Type a, Type b) {
  auto tensorA = dyn_cast_or_null<TensorType>(a);
  auto tensorB = dyn_cast_or_null<TensorType>(b);
  if (!tensorA || !tensorB)
    return false;
  if (tensorA.getElementType() != tensorB.getElementType())
    return false;
  return succeeded(verifyCompatibleShape(a, b));
}

bool CastOp::areCastCompatible(TypeRange inputs, TypeRange outputs) {
  return inputs.size() == 1 && outputs.size() == 1 && areCastCompatible(inputs[0], outputs[0]);
}

// Tries three results in turn: the source when the cast changes nothing, the first value of a cast
// chain when its type is already the result type, or this cast rewired to skip the one before it.
OpFoldResult CastOp::fold(brenvo::ArrayRef<Attribute>) {
  Value source = getSource();
  Type resultType = getType();
  if (source.getType() == resultType)
    return source;
  auto producer = source.getDefiningOp<CastOp>();
  if (!producer)
    return {};
  Value origin = producer.getSource();
  Type originType = origin.getType();
  // Compatibility does not carry across a chain: 4 to ? and ? to 5 are each valid, but 4 to 5 is
  // not. The test also shows that both outer types are tensors, which the TensorType conversions
  // rely on.
  if (!areCastCompatible(originType, resultType) ||
      !addsNoInformation(TensorType(originType), TensorType(source.getType()),
                         TensorType(resultType)))
    return {};
  if (originType == resultType)
    return origin;
  // In 4x? to ?x? to ?x5, this cast now reads the 4x? value directly. Returning the operation's
  // own result reports a change made in place; the earlier cast is left for its other users.
  getOperation()->setOperand(0, origin);
  return getOperation()->getResult(0);
}

brenvo::ParseResult CastOp::parse(OpAsmParser &parser, OperationState &state) {
  OpAsmParser::UnresolvedOperand source;
  Type sourceType, resultType;
  // Reads the form "%t : tensor<4xf32> to tensor<?xf32>". The chain stops at the first failure,
  // and the operand is resolved last because its type comes after it in the text.
  if (parser.parseOperand(source) || parser.parseOptionalAttrDict(state.attributes) ||
      parser.parseColonType(sourceType) || parser.parseKeyword("to") ||
      parser.parseType(resultType) || parser.resolveOperand(source, sourceType, state.operands))
    return brenvo::failure();
  state.addType(resultType);
  return brenvo::success();
}

void CastOp::print(OpAsmPrinter &printer) {
  printer << " ";
  printer.printOperand(getSource());
  printer.printOptionalAttrDict(getOperation()->getAttrs());
  printer << " : " << getSource().getType() << " to " << getType();
}

brenvo::LogicalResult CastOp::verifyInvariantsImpl() {
  Type sourceType = getSource().getType();
  if (!isa<TensorType>(sourceType))
    return emitOpError() << "operand #0 must be tensor of any type values, but got " << sourceType;
  Type resultType = getOperation()->getResult(0).getType();
  if (!isa<TensorType>(resultType))
    return emitOpError() << "result #0 must be tensor of any type values, but got " << resultType;
  return brenvo::success();
}

// Shape and element type are compared here, whereas verifyInvariantsImpl just makes sure that both
// sides are tensors.
brenvo::LogicalResult CastOp::verify() {
  Type sourceType = getSource().getType();
  Type resultType = getType();
  if (!areCastCompatible(sourceType, resultType))
    return emitOpError() << "operand type " << sourceType << " and result type " << resultType
                         << " are cast incompatible";
  return brenvo::success();
}

//===--- DimOp ---===//

void DimOp::build(OpBuilder &builder, OperationState &state, Value source, Value index) {
  state.addOperand(source);
  state.addOperand(index);
  state.addType(builder.getIndexType());
}

void DimOp::build(OpBuilder &builder, OperationState &state, Value source, int64_t index) {
  // The constant is created through the same builder before the operation that uses it, so its
  // definition comes first.
  Value indexValue = arith::ConstantOp::createIndex(builder, state.location, index);
  build(builder, state, source, indexValue);
}

// Looks at the operation that defines the index, so it needs no folded operands; verify uses it
// for that reason. An index known only at run time gives nullopt.
std::optional<int64_t> DimOp::getConstantIndex() {
  IntegerAttr index;
  if (!matchPattern(getIndex(), m_Constant(&index)))
    return std::nullopt;
  return index.getInt();
}

// For tensor<4x?xf32>, index 0 folds to 4, while index 1 stays because that size is dynamic.
OpFoldResult DimOp::fold(brenvo::ArrayRef<Attribute> operands) {
  auto index = dyn_cast_or_null<IntegerAttr>(operands.size() > 1 ? operands[1] : Attribute());
  auto type = dyn_cast<TensorType>(getSource().getType());
  if (!index || !type || !type.hasRank())
    return {};
  int64_t position = index.getInt();
  // The range test must come before isDynamicDim and the narrowing to unsigned. An index out of
  // range is left unfolded, and verify reports it.
  if (position < 0 || position >= type.getRank() || type.isDynamicDim(unsigned(position)))
    return {};
  return IntegerAttr::get(IndexType::get(getContext()), type.getDimSize(unsigned(position)));
}

brenvo::ParseResult DimOp::parse(OpAsmParser &parser, OperationState &state) {
  OpAsmParser::UnresolvedOperand source, index;
  Type sourceType;
  Type indexType = parser.getBuilder().getIndexType();
  // The resolve calls append to the operand list, so their order makes the source operand 0 and
  // the index operand 1. The index type is not written in the text, as it is fixed.
  if (parser.parseOperand(source) || parser.parseComma() || parser.parseOperand(index) ||
      parser.parseOptionalAttrDict(state.attributes) || parser.parseColonType(sourceType) ||
      parser.resolveOperand(source, sourceType, state.operands) ||
      parser.resolveOperand(index, indexType, state.operands))
    return brenvo::failure();
  state.addType(indexType);
  return brenvo::success();
}

void DimOp::print(OpAsmPrinter &printer) {
  printer << " ";
  printer.printOperand(getSource());
  printer << ", ";
  printer.printOperand(getIndex());
  printer.printOptionalAttrDict(getOperation()->getAttrs());
  printer << " : " << getSource().getType();
}

brenvo::LogicalResult DimOp::verifyInvariantsImpl() {
  Type sourceType = getSource().getType();
  if (!isa<TensorType>(sourceType))
    return emitOpError() << "operand #0 must be tensor of any type values, but got " << sourceType;
  Type indexType = getIndex().getType();
  if (!indexType.isIndex())
    return emitOpError() << "operand #1 must be index, but got " << indexType;
  Type resultType = getOperation()->getResult(0).getType();
  if (!resultType.isIndex())
    return emitOpError() << "result #0 must be index, but got " << resultType;
  return brenvo::success();
}

brenvo::LogicalResult DimOp::verify() {
  std::optional<int64_t> index = getConstantIndex();
  // The conversion is not tested, so it depends on the tensor check in verifyInvariantsImpl. For a
  // rank-0 tensor, every constant index is out of range; with no rank or no constant index there
  // is nothing to compare.
  auto type = TensorType(getSource().getType());
  if (index && type.hasRank() && (*index < 0 || *index >= type.getRank()))
    return emitOpError("index is out of range");
  return brenvo::success();
}

} // namespace tensor
} // namespace ozrel
