/*
 * Reads shapes through one view, whether they come from a type, a constant or inferred components,
 * and uses them to infer and verify the result types of operations. ShapeAdaptor is that view,
 * ShapedTypeComponents holds a shape on its own, and ValueShapeRange lets callbacks refine what is
 * known about operands. Verification first looks for an operation of the same signature that
 * already passed, then infers quietly, and infers again with a location only when the quiet run
 * fails or disagrees.
 */
#include "ozrel/Interfaces/InferTypeOpInterface.h"

#include "brenvo/ErrorHandling.h"
#include "brenvo/raw_ostream.h"
#include "ozrel/IR/Diagnostics.h"
#include "ozrel/IR/OZRELContext.h"
#include "ozrel/IR/OpDefinition.h"
#include "ozrel/IR/Operation.h"
#include "ozrel/Rewrite/Matchers.h"

#include <string>
#include <thread>

namespace ozrel {

//===--- ShapeAdaptor ---===//

ShapeAdaptor::ShapeAdaptor(Type t) {
  // Any other type leaves `type` unset, so the casts to ShapedType in the methods below cannot
  // fail.
  if (t && brenvo::isa<ShapedType>(t))
    type = t;
}

ShapeAdaptor::ShapeAdaptor(Attribute a) {
  auto dense = brenvo::dyn_cast_or_null<DenseIntElementsAttr>(a);
  // The elements of the constant are read as dimension sizes, which only makes sense for a flat
  // list. A constant [2, 3] gives rank 2, with getDimSize(0) == 2 and getDimSize(1) == 3.
  if (dense && dense.getType().hasRank() && dense.getType().getRank() == 1)
    attr = a;
}

bool ShapeAdaptor::hasRank() const {
  if (type)
    return brenvo::cast<ShapedType>(type).hasRank();
  if (attr)
    return true;
  if (components)
    return components->hasRank();
  return false;
}

// A shape taken from a constant has no element type and yields a null Type. Callers that build a
// type must check for it, as inferReturnTensorTypes does.
Type ShapeAdaptor::getElementType() const {
  if (type)
    return brenvo::cast<ShapedType>(type).getElementType();
  if (components)
    return components->getElementType();
  return Type();
}

// The 0 at the end stands for no shape at all, while a real rank-0 shape also answers 0. Ask
// hasRank() first to tell them apart.
int64_t ShapeAdaptor::getRank() const {
  if (type)
    return brenvo::cast<ShapedType>(type).getRank();
  if (attr)
    return brenvo::cast<DenseIntElementsAttr>(attr).getNumElements();
  if (components)
    return static_cast<int64_t>(components->getDims().size());
  return 0;
}

// `index` must lie in [0, getRank()). A negative one turns into a huge size_t in the lookups
// below.
int64_t ShapeAdaptor::getDimSize(int index) const {
  if (type)
    return brenvo::cast<ShapedType>(type).getDimSize(static_cast<unsigned>(index));
  if (attr) {
    auto dense = brenvo::cast<DenseIntElementsAttr>(attr);
    // Sign extension keeps a 32-bit element of -1 as -1 instead of 4294967295.
    return dense.getValues<brenvo::APInt>()[static_cast<size_t>(index)].getSExtValue();
  }
  if (components)
    return components->getDims()[static_cast<size_t>(index)];
  return ShapedType::kDynamic;
}

// Appends to `res` without clearing it, and appends nothing when there is no rank.
void ShapeAdaptor::getDims(brenvo::SmallVectorImpl<int64_t> &res) const {
  int64_t rank = hasRank() ? getRank() : 0;
  res.reserve(res.size() + static_cast<size_t>(rank));
  for (int64_t i = 0; i != rank; ++i)
    res.push_back(getDimSize(static_cast<int>(i)));
}

// Replaces only the dimensions and the ranked flag. The element type and attribute of `res` stay
// as they were.
void ShapeAdaptor::getDims(ShapedTypeComponents &res) const {
  res.dims.clear();
  res.ranked = hasRank();
  if (res.ranked)
    getDims(res.dims);
}

// An unranked shape is not static, but a rank-0 shape is, since the loop finds no dynamic
// dimension in it.
bool ShapeAdaptor::hasStaticShape() const {
  if (!hasRank())
    return false;
  for (int64_t i = 0, e = getRank(); i != e; ++i)
    if (isDynamicDim(static_cast<int>(i)))
      return false;
  return true;
}

// Multiplies the sizes, so [2, 3, 4] gives 24 and rank 0 gives 1. Check hasStaticShape() first,
// because the marker for a dynamic size would be multiplied in like any other number.
int64_t ShapeAdaptor::getNumElements() const {
  int64_t count = 1;
  for (int64_t i = 0, e = getRank(); i != e; ++i)
    count *= getDimSize(static_cast<int>(i));
  return count;
}

// Sizes 2, dynamic and 4 print as "[2, ?, 4]", and a rank-0 shape prints as "[]".
void ShapeAdaptor::print(brenvo::raw_ostream &os) const {
  if (!*this) {
    os << "<<null>>";
    return;
  }
  if (!hasRank()) {
    os << "*";
    return;
  }
  os << "[";
  for (int64_t i = 0, e = getRank(); i != e; ++i) {
    if (i)
      os << ", ";
    int64_t dim = getDimSize(static_cast<int>(i));
    if (ShapedType::isDynamic(dim))
      os << "?";
    else
      os << dim;
  }
  os << "]";
}

void ShapeAdaptor::dump() const {
  print(brenvo::errs());
  brenvo::errs() << "\n";
}

// Compares shapes only, not element types or the kind of source. A 2x3 tensor type equals a
// constant [2, 3], two unranked shapes are equal, and so are two null adaptors.
bool ShapeAdaptor::operator==(const ShapeAdaptor &other) const {
  if (!*this || !other)
    return !*this && !other;
  if (hasRank() != other.hasRank())
    return false;
  if (!hasRank())
    return true;
  if (getRank() != other.getRank())
    return false;
  for (int64_t i = 0, e = getRank(); i != e; ++i)
    if (getDimSize(static_cast<int>(i)) != other.getDimSize(static_cast<int>(i)))
      return false;
  return true;
}

//===--- ShapedTypeComponents ---===//

ShapedTypeComponents::ShapedTypeComponents(ShapedType shapedType)
    : elementType(shapedType.getElementType()), ranked(shapedType.hasRank()) {
  if (ranked) {
    brenvo::ArrayRef<int64_t> shape = shapedType.getShape();
    dims.assign(shape.begin(), shape.end());
    // The local `ranked` hides the member of the same name inside this statement. Other ranked
    // shaped types have their dimensions copied but leave `attr` unset.
    if (auto ranked = brenvo::dyn_cast<RankedTensorType>(static_cast<Type>(shapedType)))
      attr = ranked.getEncoding();
  }
}

ShapedTypeComponents::ShapedTypeComponents(ShapeAdaptor adaptor)
    : elementType(adaptor.getElementType()) {
  adaptor.getDims(*this);
  // The encoding only survives when the adaptor views a ranked tensor type.
}

//===--- ValueShapeRange ---===//

ShapeAdaptor ValueShapeRange::getShape(Value value) const {
  // A null answer from the callback means it knows nothing better, so the value's own type
  // decides.
  if (operandShape)
    if (ShapeAdaptor refined = operandShape(value))
      return refined;
  return ShapeAdaptor(value.getType());
}

// An index out of range gives a null adaptor, so callers can ask about a trailing operand that may
// be absent.
ShapeAdaptor ValueShapeRange::getShape(int index) const {
  if (index < 0 || static_cast<size_t>(index) >= size())
    return ShapeAdaptor();
  return getShape((*this)[static_cast<size_t>(index)]);
}

// Reads the contents of the operand as a shape, where getShape reads its type. For a constant
// operand [4, 5] this gives the shape [4, 5], while its type alone has the shape [2].
ShapeAdaptor ValueShapeRange::getValueAsShape(int index) const {
  if (index < 0 || static_cast<size_t>(index) >= size())
    return ShapeAdaptor();
  Value value = (*this)[static_cast<size_t>(index)];
  if (valueToShape)
    if (ShapeAdaptor known = valueToShape(value))
      return known;
  DenseIntElementsAttr attr;
  // Only constants can be read here. One that is not of rank 1 still ends as a null adaptor,
  // through the check in the Attribute constructor.
  if (!matchPattern(value, m_Constant(&attr)))
    return ShapeAdaptor();
  return ShapeAdaptor(static_cast<Attribute>(attr));
}

//===--- Inference helpers ---===//

brenvo::LogicalResult InferShapedTypeOpInterface::inferReturnTypeComponents(
    brenvo::SmallVectorImpl<ShapedTypeComponents> &components) const {
  // Feeds inference from the existing operation but passes none of its current result types, so
  // the answer can be compared with them.
  Operation *op = getOperation();
  return inferReturnTypeComponents(
      op->getContext(), op->getLoc(), ValueShapeRange(op->getOperands()),
      op->getDiscardableAttrDictionary(), op->getPropertiesStorage(), op->getRegions(), components);
}

namespace detail {

// Turns each inferred component into a tensor type and appends it. On failure the types appended
// so far stay in `inferredReturnTypes`, so callers should not use the list then.
brenvo::LogicalResult inferReturnTensorTypes(InferShapedTypeComponentsFn componentTypeFn,
                                             OZRELContext *context,
                                             std::optional<Location> location, ValueRange operands,
                                             DictionaryAttr attributes, PropertyRef properties,
                                             RegionRange regions,
                                             brenvo::SmallVectorImpl<Type> &inferredReturnTypes) {
  brenvo::SmallVector<ShapedTypeComponents, 2> components;
  if (brenvo::failed(componentTypeFn(context, location, ValueShapeRange(operands), attributes,
                                     properties, regions, components)))
    return brenvo::failure();
  for (const ShapedTypeComponents &component : components) {
    Type elementType = component.getElementType();
    // A tensor needs an element type; inference that gives none cannot name one.
    if (!elementType)
      return brenvo::failure();
    // A rank-0 component takes this branch and gives a ranked tensor with an empty shape. The
    // unranked branch has no place for the attribute and drops it.
    if (component.hasRank())
      inferredReturnTypes.push_back(
          RankedTensorType::get(component.getDims(), elementType, component.getAttribute()));
    else
      inferredReturnTypes.push_back(UnrankedTensorType::get(elementType));
  }
  return brenvo::success();
}

namespace {
brenvo::LogicalResult verifyInferredResultTypesUncached(Operation *op);

// Whether inference would see the same for `op` as for `other`, an operation of the same
// signature. Inference reads operand values only through constants, so operands that differ must
// both come from elsewhere.
bool haveSameInferenceInputs(Operation *op, Operation *other) {
  // Indexing `other` with the operand count of `op` relies on the two having the same signature.
  for (unsigned i = 0, e = op->getNumOperands(); i != e; ++i) {
    Value value = op->getOperand(i), otherValue = other->getOperand(i);
    if (value == otherValue)
      continue;
    // One constant on either side is enough to refuse, since its value may decide the result
    // shape. Block arguments have no defining operation and pass.
    for (Value operand : {value, otherValue})
      if (Operation *producer = operand.getDefiningOp())
        if (producer->mightHaveTrait<OpTrait::ConstantLike>())
          return false;
  }
  return true;
}
} // namespace

brenvo::LogicalResult verifyInferredResultTypes(Operation *op) {
  // An operation that infers from what one already verified infers the same.
  static constexpr char tag = 0;
  // The address of `tag`, not its value, identifies this check among the recorded signatures.
  if (Operation *seen = findVerifiedSignature(op, &tag))
    if (haveSameInferenceInputs(op, seen))
      return brenvo::success();
  if (brenvo::failed(verifyInferredResultTypesUncached(op)))
    return brenvo::failure();
  // Only a success is recorded, so every later operation with the same mistake is still checked
  // and gets its own error.
  recordVerifiedSignature(op, &tag);
  return brenvo::success();
}

namespace {
brenvo::LogicalResult verifyInferredResultTypesUncached(Operation *op) {
  auto iface = brenvo::cast<InferTypeOpInterface>(op);
  brenvo::SmallVector<Type, 4> inferred;

  // Inference without a location reports nothing: when it succeeds and agrees, no handler is
  // needed to tell its own errors apart. Otherwise it runs again below, where errors count.
  if (brenvo::succeeded(iface.inferReturnTypes(
          op->getContext(), std::nullopt, op->getOperands(), op->getDiscardableAttrDictionary(),
          op->getPropertiesStorage(), op->getRegions(), inferred)) &&
      iface.isCompatibleReturnTypes(inferred, op->getResultTypes()))
    return brenvo::success();
  // The first run may have left types here, and a second run that appends would double the list.
  inferred.clear();

  // Inference may explain its own failure; only a silent failure gets a
  // message here. Other threads may be verifying too: only this thread's
  // errors count.
  bool reported = false;
  brenvo::LogicalResult result = brenvo::success();
  {
    // The handler lives only in this block, so the errors emitted below do not pass through it.
    // `result` is declared outside to outlive it.
    std::thread::id self = std::this_thread::get_id();
    ScopedDiagnosticHandler watch(op->getContext(), [&](Diagnostic &diag) {
      if (diag.getSeverity() == DiagnosticSeverity::Error && std::this_thread::get_id() == self)
        reported = true;
      return brenvo::failure();
    });
    result = iface.inferReturnTypes(op->getContext(), op->getLoc(), op->getOperands(),
                                    op->getDiscardableAttrDictionary(), op->getPropertiesStorage(),
                                    op->getRegions(), inferred);
  }
  if (brenvo::failed(result)) {
    if (!reported)
      op->emitOpError("failed to infer returned types");
    return brenvo::failure();
  }

  // A mismatch in the quiet run comes back to this point, for example an inferred 2-element tensor
  // against a declared 3-element one, and the message names both lists.
  if (!iface.isCompatibleReturnTypes(inferred, op->getResultTypes()))
    return op->emitOpError("inferred type(s) ")
           << inferred << " are incompatible with return type(s) of operation "
           << op->getResultTypes();
  return brenvo::success();
}
} // namespace

// Works from the OperationState because no operation exists yet to attach a diagnostic to. The
// text lists the operand types in order and adds the attributes only when there are some.
void reportFatalInferReturnTypesError(OperationState &state) {
  std::string text;
  brenvo::raw_string_ostream os(text);
  os << "Failed to infer result type(s) of '" << state.name.getStringRef()
     << "' from operand types (";
  for (size_t i = 0; i != state.operands.size(); ++i) {
    if (i)
      os << ", ";
    state.operands[i].getType().print(os);
  }
  os << ")";
  if (!state.attributes.empty()) {
    os << " and attributes ";
    state.attributes.getDictionary(state.getContext()).print(os);
  }
  // `text` is read directly on the next line, so buffered output has to reach it first.
  os.flush();
  brenvo::report_fatal_error(text);
}

} // namespace detail

} // namespace ozrel
