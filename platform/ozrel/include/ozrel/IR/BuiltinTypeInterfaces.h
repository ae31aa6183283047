#ifndef OZREL_IR_BUILTINTYPEINTERFACES_H
#define OZREL_IR_BUILTINTYPEINTERFACES_H

#include "ozrel/IR/Attributes.h"
#include "ozrel/IR/Types.h"

#include <climits>
#include <cstdint>
#include <optional>

namespace ozrel {

class ShapedType;

namespace detail {
/// Concept and model of ShapedType.
struct ShapedTypeInterfaceTraits {
  /// The table of the interface's functions.
  struct Concept {
    Type (*getElementType)(Type);
    bool (*hasRank)(Type);
    ArrayRef<int64_t> (*getShape)(Type);
    Type (*cloneWith)(Type, std::optional<ArrayRef<int64_t>>, Type);
  };
  /// The table filled with class ConcreteT's members.
  template <typename ConcreteT>
  struct Model : Concept {
    Model() : Concept{&getElementTypeImpl, &hasRankImpl, &getShapeImpl, &cloneWithImpl} {}
    static Type getElementTypeImpl(Type t) { return cast<ConcreteT>(t).getElementType(); }
    static bool hasRankImpl(Type t) { return cast<ConcreteT>(t).hasRank(); }
    static ArrayRef<int64_t> getShapeImpl(Type t) { return cast<ConcreteT>(t).getShape(); }
    static Type cloneWithImpl(Type t, std::optional<ArrayRef<int64_t>> shape, Type elementType) {
      return cast<ConcreteT>(t).cloneWith(shape, elementType);
    }
  };
};

/// Concept and model of FloatType.
struct FloatTypeInterfaceTraits {
  /// The table of the interface's functions.
  struct Concept {
    const fltSemantics &(*getFloatSemantics)(Type);
  };
  /// The table filled with class ConcreteT's members.
  template <typename ConcreteT>
  struct Model : Concept {
    Model() : Concept{&getFloatSemanticsImpl} {}
    static const fltSemantics &getFloatSemanticsImpl(Type t) {
      return cast<ConcreteT>(t).getFloatSemantics();
    }
  };
};

/// Concept and model of DenseElementType.
struct DenseElementTypeInterfaceTraits {
  /// The table of the interface's functions.
  struct Concept {
    size_t (*getDenseElementBitSize)(Type);
    Attribute (*convertToAttribute)(Type, ArrayRef<char>);
    LogicalResult (*convertFromAttribute)(Type, Attribute, SmallVectorImpl<char> &);
  };
  /// The table filled with class ConcreteT's members.
  template <typename ConcreteT>
  struct Model : Concept {
    Model()
        : Concept{&getDenseElementBitSizeImpl, &convertToAttributeImpl, &convertFromAttributeImpl} {
    }
    static size_t getDenseElementBitSizeImpl(Type t) {
      return cast<ConcreteT>(t).getDenseElementBitSize();
    }
    static Attribute convertToAttributeImpl(Type t, ArrayRef<char> raw) {
      return cast<ConcreteT>(t).convertToAttribute(raw);
    }
    static LogicalResult convertFromAttributeImpl(Type t, Attribute attr,
                                                  SmallVectorImpl<char> &out) {
      return cast<ConcreteT>(t).convertFromAttribute(attr, out);
    }
  };
};
} // namespace detail

/// A type with a shape and an element type: ranked and unranked tensors,
/// vectors. Dynamic dimensions hold kDynamic.
class ShapedType : public TypeInterface<ShapedType, detail::ShapedTypeInterfaceTraits> {
public:
  using Base::Base;

  /// The marker of a dynamic dimension (`?` in text).
  static constexpr int64_t kDynamic = INT64_MIN;
  /// True when `dimSize` is the dynamic marker.
  static constexpr bool isDynamic(int64_t dimSize) { return dimSize == kDynamic; }
  /// True when `dimSize` is a known size.
  static constexpr bool isStatic(int64_t dimSize) { return !isDynamic(dimSize); }
  /// True when some dimension of `shape` is dynamic.
  static bool isDynamicShape(ArrayRef<int64_t> shape);
  /// True when every dimension of `shape` is known.
  static bool isStaticShape(ArrayRef<int64_t> shape) { return !isDynamicShape(shape); }
  /// The product of the dimensions of a static shape (1 for rank 0).
  static int64_t getNumElements(ArrayRef<int64_t> shape);

  /// The element type.
  Type getElementType() const { return getConcept()->getElementType(*this); }
  /// The element type's integer or float width.
  unsigned getElementTypeBitWidth() const { return getElementType().getIntOrFloatBitWidth(); }
  /// True for ranked types.
  bool hasRank() const { return getConcept()->hasRank(*this); }
  /// The dimensions; empty for an unranked type.
  ArrayRef<int64_t> getShape() const { return getConcept()->getShape(*this); }
  /// The number of dimensions; the type must be ranked.
  int64_t getRank() const { return static_cast<int64_t>(getShape().size()); }
  /// The number of elements; the shape must be static.
  int64_t getNumElements() const { return getNumElements(getShape()); }
  /// The number of dynamic dimensions.
  int64_t getNumDynamicDims() const;
  /// True when ranked with every dimension known.
  bool hasStaticShape() const { return hasRank() && isStaticShape(getShape()); }
  /// True when the type has exactly `shape`, all known.
  bool hasStaticShape(ArrayRef<int64_t> shape) const {
    return hasStaticShape() && getShape() == shape;
  }
  /// The size of dimension `idx`.
  int64_t getDimSize(unsigned idx) const { return getShape()[idx]; }
  /// True when dimension `idx` is dynamic.
  bool isDynamicDim(unsigned idx) const { return isDynamic(getDimSize(idx)); }
  /// The position of dynamic dimension `idx` among the dynamic dimensions.
  unsigned getDynamicDimIndex(unsigned idx) const;

  /// The same kind of type with `shape` (unranked when absent) and `elementType`.
  ShapedType cloneWith(std::optional<ArrayRef<int64_t>> shape, Type elementType) const {
    return ShapedType(getConcept()->cloneWith(*this, shape, elementType));
  }
  /// The same kind of type, ranked with `shape`, with `elementType`.
  ShapedType clone(ArrayRef<int64_t> shape, Type elementType) const {
    return cloneWith(shape, elementType);
  }
  /// The same kind of type and element type with `shape`.
  ShapedType clone(ArrayRef<int64_t> shape) const { return cloneWith(shape, getElementType()); }
  /// The same shape with `elementType`.
  ShapedType clone(Type elementType) const {
    return cloneWith(hasRank() ? std::optional<ArrayRef<int64_t>>(getShape()) : std::nullopt,
                     elementType);
  }
};

/// A floating-point type; its values follow one of brenvo::APFloat's formats.
class FloatType : public TypeInterface<FloatType, detail::FloatTypeInterfaceTraits> {
public:
  using Base::Base;

  /// The format of the type's values.
  const fltSemantics &getFloatSemantics() const { return getConcept()->getFloatSemantics(*this); }
  /// The width in bits.
  unsigned getWidth() const;
  /// The number of significand bits, the implicit one included.
  unsigned getFPMantissaWidth() const;
};

/// An element type that dense elements attributes can hold. Each element
/// takes ceil(getDenseElementBitSize() / 8) bytes of the raw data, little-endian.
class DenseElementType
    : public TypeInterface<DenseElementType, detail::DenseElementTypeInterfaceTraits> {
public:
  using Base::Base;

  /// The width of one element in bits.
  size_t getDenseElementBitSize() const { return getConcept()->getDenseElementBitSize(*this); }
  /// The attribute holding the element whose raw bytes are `rawData`.
  Attribute convertToAttribute(ArrayRef<char> rawData) const {
    return getConcept()->convertToAttribute(*this, rawData);
  }
  /// Appends the raw bytes of element `attr` to `result`; fails (appending
  /// nothing) when `attr` is not a value of this type.
  LogicalResult convertFromAttribute(Attribute attr, SmallVectorImpl<char> &result) const {
    return getConcept()->convertFromAttribute(*this, attr, result);
  }
};

} // namespace ozrel

#endif // OZREL_IR_BUILTINTYPEINTERFACES_H
