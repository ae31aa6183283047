#ifndef OZREL_INTERFACES_INFERTYPEOPINTERFACE_H
#define OZREL_INTERFACES_INFERTYPEOPINTERFACE_H

// Result-type inference. InferTypeOpInterface infers whole result types;
// InferShapedTypeOpInterface infers the components of shaped results (rank,
// dimensions, element type, encoding) from what is known of the operands'
// shapes. The verifier compares inferred with actual result types for every
// operation with InferTypeOpInterface, after the operation's own checks.

#include "brenvo/ArrayRef.h"
#include "brenvo/LogicalResult.h"
#include "brenvo/STLFunctionalExtras.h"
#include "brenvo/SmallVector.h"
#include "ozrel/IR/Attributes.h"
#include "ozrel/IR/BuiltinAttributes.h"
#include "ozrel/IR/BuiltinTypeInterfaces.h"
#include "ozrel/IR/BuiltinTypes.h"
#include "ozrel/IR/Location.h"
#include "ozrel/IR/OpDefinition.h"
#include "ozrel/IR/OperationSupport.h"
#include "ozrel/IR/TypeRange.h"
#include "ozrel/IR/Types.h"
#include "ozrel/IR/ValueRange.h"

#include <cstdint>
#include <optional>
#include <type_traits>

namespace ozrel {

class OpBuilder;
class ShapedTypeComponents;

/// A read-only view of a shape: a shaped type, a rank-1 integer elements
/// attribute whose values are the dimensions, or inferred components. A null
/// adaptor (for a value that is not shaped) answers as unranked.
class ShapeAdaptor {
public:
  /// The null adaptor.
  ShapeAdaptor() = default;
  /// The shape of `type` (null when it is not a shaped type).
  ShapeAdaptor(Type type);
  /// The shape of a shaped type.
  ShapeAdaptor(ShapedType type) : ShapeAdaptor(static_cast<Type>(type)) {}
  /// The shape held as values of a rank-1 integer elements attribute (null otherwise).
  ShapeAdaptor(Attribute attr);
  /// The shape of inferred components (which must outlive the adaptor).
  ShapeAdaptor(const ShapedTypeComponents *components) : components(components) {}
  /// The shape of inferred components (which must outlive the adaptor).
  ShapeAdaptor(const ShapedTypeComponents &components) : components(&components) {}

  /// True when the adaptor views something.
  explicit operator bool() const { return type || attr || components; }

  /// True when the rank is known.
  bool hasRank() const;
  /// The element type (null for attribute shapes and components without one).
  Type getElementType() const;
  /// The rank; the shape must be ranked.
  int64_t getRank() const;
  /// The size of dimension `index` (ShapedType::kDynamic when unknown).
  int64_t getDimSize(int index) const;
  /// True when dimension `index` is dynamic.
  bool isDynamicDim(int index) const { return ShapedType::isDynamic(getDimSize(index)); }
  /// Appends the dimensions; the shape must be ranked.
  void getDims(brenvo::SmallVectorImpl<int64_t> &res) const;
  /// Sets `res` to this shape's rank and dimensions (unranked when unknown).
  void getDims(ShapedTypeComponents &res) const;
  /// True when ranked and no dimension is dynamic.
  bool hasStaticShape() const;
  /// The product of the dimensions; the shape must be static.
  int64_t getNumElements() const;

  /// Writes "[2, ?, 3]", "*" for unranked, "<<null>>" for the null adaptor.
  void print(brenvo::raw_ostream &os) const;
  /// Writes to the error stream.
  void dump() const;

  bool operator==(const ShapeAdaptor &other) const;
  bool operator!=(const ShapeAdaptor &other) const { return !(*this == other); }

private:
  Type type;
  Attribute attr;
  const ShapedTypeComponents *components = nullptr;
};

/// One inferred shaped result: ranked with dimensions or unranked, and
/// optionally an element type and an attribute (a tensor encoding).
class ShapedTypeComponents {
public:
  /// Unranked, without element type.
  ShapedTypeComponents() = default;
  /// Unranked, with element type `elementType`.
  ShapedTypeComponents(Type elementType) : elementType(elementType) {}
  /// The rank, dimensions, element type and encoding of `shapedType`.
  ShapedTypeComponents(ShapedType shapedType);
  /// For a concrete type class: the components of a shaped type (a tensor or
  /// vector type), else unranked with the type as element type. A tensor
  /// type passed by its own class thus never becomes an element type.
  template <typename T>
  requires(std::is_base_of_v<Type, T> && !std::is_same_v<T, Type> && !std::is_same_v<T, ShapedType>)
      ShapedTypeComponents(T type) {
    if (type && brenvo::isa<ShapedType>(static_cast<Type>(type)))
      *this = ShapedTypeComponents(brenvo::cast<ShapedType>(static_cast<Type>(type)));
    else
      elementType = type;
  }
  /// The shape (and element type) viewed by `adaptor`.
  ShapedTypeComponents(ShapeAdaptor adaptor);
  /// Ranked with `dims`, optionally an element type and an attribute.
  ShapedTypeComponents(brenvo::ArrayRef<int64_t> dims, Type elementType = Type(),
                       Attribute attr = Attribute())
      : dims(dims.begin(), dims.end()), elementType(elementType), attr(attr), ranked(true) {}
  /// Ranked with `dims` (for braced lists).
  ShapedTypeComponents(std::initializer_list<int64_t> dims, Type elementType = Type(),
                       Attribute attr = Attribute())
      : ShapedTypeComponents(brenvo::ArrayRef<int64_t>(dims), elementType, attr) {}
  /// Ranked with the dimensions in a small vector.
  template <unsigned N>
  ShapedTypeComponents(const brenvo::SmallVector<int64_t, N> &dims, Type elementType = Type(),
                       Attribute attr = Attribute())
      : ShapedTypeComponents(brenvo::ArrayRef<int64_t>(dims), elementType, attr) {}

  /// True when the rank is known.
  bool hasRank() const { return ranked; }
  /// The element type, or null.
  Type getElementType() const { return elementType; }
  /// The attribute (encoding), or null.
  Attribute getAttribute() const { return attr; }
  /// The dimensions (empty when unranked).
  brenvo::ArrayRef<int64_t> getDims() const { return dims; }

  bool operator==(const ShapedTypeComponents &other) const {
    return ranked == other.ranked && elementType == other.elementType && attr == other.attr &&
           brenvo::ArrayRef<int64_t>(dims) == brenvo::ArrayRef<int64_t>(other.dims);
  }
  bool operator!=(const ShapedTypeComponents &other) const { return !(*this == other); }

private:
  friend class ShapeAdaptor;
  brenvo::SmallVector<int64_t, 4> dims;
  Type elementType;
  Attribute attr;
  bool ranked = false;
};

/// The operands as shape inference sees them: the values, plus optional
/// knowledge a driver may have beyond their declared types (a refined shape
/// per value, and a shape held as a value's contents).
class ValueShapeRange : public ValueRange {
public:
  /// A lookup from a value to what is known of it.
  using ShapeLookup = brenvo::function_ref<ShapeAdaptor(Value)>;

  /// The values, with nothing known beyond their types.
  ValueShapeRange(ValueRange values, ShapeLookup operandShape = nullptr,
                  ShapeLookup valueToShape = nullptr)
      : ValueRange(values), operandShape(operandShape), valueToShape(valueToShape) {}
  /// Views operands.
  ValueShapeRange(OperandRange values) : ValueShapeRange(ValueRange(values)) {}
  /// Views results.
  ValueShapeRange(ResultRange values) : ValueShapeRange(ValueRange(values)) {}
  /// Views a braced list (valid for the full expression only).
  ValueShapeRange(std::initializer_list<Value> values) : ValueShapeRange(ValueRange(values)) {}

  /// Sets the lookup of refined operand shapes.
  void setOperandShapeMapping(ShapeLookup fn) { operandShape = fn; }
  /// Sets the lookup of shapes held as value contents.
  void setValueToShapeMapping(ShapeLookup fn) { valueToShape = fn; }

  /// The values.
  ValueRange getValues() const { return ValueRange(*this); }

  /// The shape of `value`: refined by the lookup when it knows one, else its type's.
  ShapeAdaptor getShape(Value value) const;
  /// The shape of operand `index`.
  ShapeAdaptor getShape(int index) const;
  /// The shape held as the contents of operand `index`: from the lookup, or
  /// from a constant integer elements attribute; null when unknown.
  ShapeAdaptor getValueAsShape(int index) const;

private:
  ShapeLookup operandShape;
  ShapeLookup valueToShape;
};

/// The signature of the framework form of shaped-type inference.
using InferShapedTypeComponentsFn = brenvo::function_ref<brenvo::LogicalResult(
    OZRELContext *, std::optional<Location>, ValueShapeRange, DictionaryAttr, PropertyRef,
    RegionRange, brenvo::SmallVectorImpl<ShapedTypeComponents> &)>;

namespace detail {

/// Turns the components inferred by `componentTypeFn` into tensor types:
/// ranked with the dimensions, element type and encoding when ranked, else
/// unranked. Fails when inference fails or a component has no element type.
brenvo::LogicalResult inferReturnTensorTypes(InferShapedTypeComponentsFn componentTypeFn,
                                             OZRELContext *context,
                                             std::optional<Location> location, ValueRange operands,
                                             DictionaryAttr attributes, PropertyRef properties,
                                             RegionRange regions,
                                             brenvo::SmallVectorImpl<Type> &inferredReturnTypes);

/// Infers the result types of `op` and compares them with the actual ones
/// through the class's isCompatibleReturnTypes; reports
/// "'NAME' op inferred type(s) T, T are incompatible with return type(s) of
/// operation T, T" on a mismatch, and "'NAME' op failed to infer returned
/// types" when inference fails without saying why.
brenvo::LogicalResult verifyInferredResultTypes(Operation *op);

/// Stops the program: inference of a builder's result types failed for the
/// operation described by `state`.
[[noreturn]] void reportFatalInferReturnTypesError(OperationState &state);

/// Builds ConcreteOp's adaptor from the pieces inference receives.
template <typename ConcreteOp>
auto makeInferenceAdaptor(ValueRange operands, DictionaryAttr attributes, PropertyRef properties,
                          RegionRange regions) {
  using Adaptor = typename ConcreteOp::Adaptor;
  using Properties = typename ConcreteOp::Properties;
  if constexpr (std::is_constructible_v<Adaptor, ValueRange, DictionaryAttr, const Properties &,
                                        RegionRange>) {
    // A missing record reads as an empty one.
    Properties record = properties ? *properties.as<const Properties *>() : Properties();
    return Adaptor(operands, attributes, record, regions);
  } else if constexpr (std::is_constructible_v<Adaptor, ValueRange, DictionaryAttr, PropertyRef,
                                               RegionRange>) {
    return Adaptor(operands, attributes, properties, regions);
  } else {
    (void)properties;
    return Adaptor(operands, attributes, regions);
  }
}

/// Calls the framework form of ConcreteOp's shaped-type inference: its own
/// static member when it has one, else the adaptor trait's wrapper.
template <typename ConcreteOp>
brenvo::LogicalResult
callInferReturnTypeComponents(OZRELContext *context, std::optional<Location> location,
                              ValueShapeRange operands, DictionaryAttr attributes,
                              PropertyRef properties, RegionRange regions,
                              brenvo::SmallVectorImpl<ShapedTypeComponents> &components);

/// Calls the framework form of ConcreteOp's type inference: its own static
/// member when it has one, else the adaptor trait's or the tensor trait's.
template <typename ConcreteOp>
brenvo::LogicalResult callInferReturnTypes(OZRELContext *context, std::optional<Location> location,
                                           ValueRange operands, DictionaryAttr attributes,
                                           PropertyRef properties, RegionRange regions,
                                           brenvo::SmallVectorImpl<Type> &inferredReturnTypes);

/// Concept and model of InferTypeOpInterface.
struct InferTypeOpInterfaceTraits {
  /// The class-independent table.
  struct Concept {
    /// Infers the result types.
    brenvo::LogicalResult (*inferReturnTypes)(OZRELContext *, std::optional<Location>, ValueRange,
                                              DictionaryAttr, PropertyRef, RegionRange,
                                              brenvo::SmallVectorImpl<Type> &);
    /// True when inferred types may stand for actual ones.
    bool (*isCompatibleReturnTypes)(TypeRange inferred, TypeRange actual);
  };
  /// The table filled from ConcreteOp's static members; without
  /// isCompatibleReturnTypes the types must be equal.
  template <typename ConcreteOp>
  struct Model : Concept {
    Model() : Concept{&callInferReturnTypes<ConcreteOp>, &compatible} {}
    static bool compatible(TypeRange inferred, TypeRange actual) {
      if constexpr (requires { ConcreteOp::isCompatibleReturnTypes(inferred, actual); })
        return ConcreteOp::isCompatibleReturnTypes(inferred, actual);
      else
        return inferred == actual;
    }
  };
};

/// Concept and model of InferShapedTypeOpInterface.
struct InferShapedTypeOpInterfaceTraits {
  /// The class-independent table.
  struct Concept {
    /// Infers the components of the shaped results.
    brenvo::LogicalResult (*inferReturnTypeComponents)(
        OZRELContext *, std::optional<Location>, ValueShapeRange, DictionaryAttr, PropertyRef,
        RegionRange, brenvo::SmallVectorImpl<ShapedTypeComponents> &);
    /// Builds the result shapes as values (failure when the class cannot).
    brenvo::LogicalResult (*reifyReturnTypeShapes)(Operation *, OpBuilder &, ValueRange,
                                                   brenvo::SmallVectorImpl<Value> &);
  };
  /// The table filled from ConcreteOp.
  template <typename ConcreteOp>
  struct Model : Concept {
    Model() : Concept{&callInferReturnTypeComponents<ConcreteOp>, &reify} {}
    static brenvo::LogicalResult reify(Operation *op, OpBuilder &builder, ValueRange operands,
                                       brenvo::SmallVectorImpl<Value> &shapes) {
      if constexpr (requires(ConcreteOp concrete) {
                      concrete.reifyReturnTypeShapes(builder, operands, shapes);
                    })
        return ConcreteOp(op).reifyReturnTypeShapes(builder, operands, shapes);
      else {
        (void)op;
        (void)builder;
        (void)operands;
        (void)shapes;
        return brenvo::failure();
      }
    }
  };
};

} // namespace detail

/// Operations whose result types follow from their operands, attributes,
/// properties and regions.
class InferTypeOpInterface
    : public OpInterface<InferTypeOpInterface, detail::InferTypeOpInterfaceTraits> {
public:
  using OpInterface<InferTypeOpInterface, detail::InferTypeOpInterfaceTraits>::OpInterface;

  /// Infers the result types of an operation described by the arguments.
  brenvo::LogicalResult inferReturnTypes(OZRELContext *context, std::optional<Location> location,
                                         ValueRange operands, DictionaryAttr attributes,
                                         PropertyRef properties, RegionRange regions,
                                         brenvo::SmallVectorImpl<Type> &inferredReturnTypes) const {
    return getImpl()->inferReturnTypes(context, location, operands, attributes, properties, regions,
                                       inferredReturnTypes);
  }
  /// True when `inferred` may stand for `actual`.
  bool isCompatibleReturnTypes(TypeRange inferred, TypeRange actual) const {
    return getImpl()->isCompatibleReturnTypes(inferred, actual);
  }

  /// The comparison of inferred and actual result types, after the
  /// operation's own verification and its regions.
  static brenvo::LogicalResult verifyRegionTrait(Operation *op) {
    return detail::verifyInferredResultTypes(op);
  }
};

/// Operations whose shaped results' components follow from their operands.
class InferShapedTypeOpInterface
    : public OpInterface<InferShapedTypeOpInterface, detail::InferShapedTypeOpInterfaceTraits> {
public:
  using OpInterface<InferShapedTypeOpInterface,
                    detail::InferShapedTypeOpInterfaceTraits>::OpInterface;

  /// Infers the components of the results of an operation described by the arguments.
  brenvo::LogicalResult
  inferReturnTypeComponents(OZRELContext *context, std::optional<Location> location,
                            ValueShapeRange operands, DictionaryAttr attributes,
                            PropertyRef properties, RegionRange regions,
                            brenvo::SmallVectorImpl<ShapedTypeComponents> &components) const {
    return getImpl()->inferReturnTypeComponents(context, location, operands, attributes, properties,
                                                regions, components);
  }
  /// Infers the components of this operation's results from its own operands.
  brenvo::LogicalResult
  inferReturnTypeComponents(brenvo::SmallVectorImpl<ShapedTypeComponents> &components) const;
  /// Builds values holding the result shapes (failure when the class cannot).
  brenvo::LogicalResult reifyReturnTypeShapes(OpBuilder &builder, ValueRange operands,
                                              brenvo::SmallVectorImpl<Value> &shapes) const {
    return getImpl()->reifyReturnTypeShapes(getOperation(), builder, operands, shapes);
  }
};

namespace OpTrait {

/// The class infers its shaped results from its adaptor: this trait gives it
/// the framework form of inferReturnTypeComponents, which builds the adaptor
/// from the operands, attributes, properties and regions and calls the
/// class's `inferReturnTypeComponents(ctx, loc, Adaptor, components)`.
template <typename ConcreteType>
class InferShapedTypeOpAdaptor : public TraitBase<ConcreteType, InferShapedTypeOpAdaptor> {
public:
  /// The framework form, forwarding to the adaptor form.
  static brenvo::LogicalResult
  inferReturnTypeComponents(OZRELContext *context, std::optional<Location> location,
                            ValueShapeRange operands, DictionaryAttr attributes,
                            PropertyRef properties, RegionRange regions,
                            brenvo::SmallVectorImpl<ShapedTypeComponents> &components) {
    auto adaptor = ozrel::detail::makeInferenceAdaptor<ConcreteType>(operands, attributes,
                                                                     properties, regions);
    return ConcreteType::inferReturnTypeComponents(context, location, adaptor, components);
  }
};

/// The class infers its result types from its adaptor: this trait gives it
/// the framework form of inferReturnTypes, calling the class's
/// `inferReturnTypes(ctx, loc, Adaptor, types)`.
template <typename ConcreteType>
class InferTypeOpAdaptor : public TraitBase<ConcreteType, InferTypeOpAdaptor> {
public:
  /// The framework form, forwarding to the adaptor form.
  static brenvo::LogicalResult
  inferReturnTypes(OZRELContext *context, std::optional<Location> location, ValueRange operands,
                   DictionaryAttr attributes, PropertyRef properties, RegionRange regions,
                   brenvo::SmallVectorImpl<Type> &inferredReturnTypes) {
    auto adaptor = ozrel::detail::makeInferenceAdaptor<ConcreteType>(operands, attributes,
                                                                     properties, regions);
    return ConcreteType::inferReturnTypes(context, location, adaptor, inferredReturnTypes);
  }
};

/// The class's result types are the tensor types its shaped-type inference
/// gives: this trait supplies inferReturnTypes over inferReturnTypeComponents.
template <typename ConcreteType>
class InferTensorType : public TraitBase<ConcreteType, InferTensorType> {
public:
  /// Tensor types from the inferred components.
  static brenvo::LogicalResult
  inferReturnTypes(OZRELContext *context, std::optional<Location> location, ValueRange operands,
                   DictionaryAttr attributes, PropertyRef properties, RegionRange regions,
                   brenvo::SmallVectorImpl<Type> &inferredReturnTypes) {
    return ozrel::detail::inferReturnTensorTypes(
        &ozrel::detail::callInferReturnTypeComponents<ConcreteType>, context, location, operands,
        attributes, properties, regions, inferredReturnTypes);
  }
};

} // namespace OpTrait

namespace detail {

template <typename ConcreteOp>
brenvo::LogicalResult
callInferReturnTypeComponents(OZRELContext *context, std::optional<Location> location,
                              ValueShapeRange operands, DictionaryAttr attributes,
                              PropertyRef properties, RegionRange regions,
                              brenvo::SmallVectorImpl<ShapedTypeComponents> &components) {
  if constexpr (requires {
                  ConcreteOp::inferReturnTypeComponents(context, location, operands, attributes,
                                                        properties, regions, components);
                })
    return ConcreteOp::inferReturnTypeComponents(context, location, operands, attributes,
                                                 properties, regions, components);
  else if constexpr (ConcreteOp::template hasTrait<OpTrait::InferShapedTypeOpAdaptor>())
    return OpTrait::InferShapedTypeOpAdaptor<ConcreteOp>::inferReturnTypeComponents(
        context, location, operands, attributes, properties, regions, components);
  else
    static_assert(sizeof(ConcreteOp) == 0,
                  "InferShapedTypeOpInterface needs inferReturnTypeComponents or the "
                  "InferShapedTypeOpAdaptor trait");
}

template <typename ConcreteOp>
brenvo::LogicalResult callInferReturnTypes(OZRELContext *context, std::optional<Location> location,
                                           ValueRange operands, DictionaryAttr attributes,
                                           PropertyRef properties, RegionRange regions,
                                           brenvo::SmallVectorImpl<Type> &inferredReturnTypes) {
  if constexpr (requires {
                  ConcreteOp::inferReturnTypes(context, location, operands, attributes, properties,
                                               regions, inferredReturnTypes);
                })
    return ConcreteOp::inferReturnTypes(context, location, operands, attributes, properties,
                                        regions, inferredReturnTypes);
  else if constexpr (ConcreteOp::template hasTrait<OpTrait::InferTypeOpAdaptor>())
    return OpTrait::InferTypeOpAdaptor<ConcreteOp>::inferReturnTypes(
        context, location, operands, attributes, properties, regions, inferredReturnTypes);
  else if constexpr (ConcreteOp::template hasTrait<OpTrait::InferTensorType>())
    return OpTrait::InferTensorType<ConcreteOp>::inferReturnTypes(
        context, location, operands, attributes, properties, regions, inferredReturnTypes);
  else
    static_assert(sizeof(ConcreteOp) == 0,
                  "InferTypeOpInterface needs inferReturnTypes or an inference trait");
}

} // namespace detail

} // namespace ozrel

#endif // OZREL_INTERFACES_INFERTYPEOPINTERFACE_H
