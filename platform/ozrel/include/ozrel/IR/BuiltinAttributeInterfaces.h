#ifndef OZREL_IR_BUILTINATTRIBUTEINTERFACES_H
#define OZREL_IR_BUILTINATTRIBUTEINTERFACES_H

#include "ozrel/IR/Attributes.h"
#include "ozrel/IR/BuiltinTypeInterfaces.h"

#include <cstdint>

namespace ozrel {

namespace detail {
/// Concept and model of TypedAttr.
struct TypedAttrInterfaceTraits {
  /// The table of the interface's functions.
  struct Concept {
    Type (*getType)(Attribute);
  };
  /// The table filled with class ConcreteT's members.
  template <typename ConcreteT>
  struct Model : Concept {
    Model() : Concept{&getTypeImpl} {}
    static Type getTypeImpl(Attribute attr) { return cast<ConcreteT>(attr).getType(); }
  };
};

/// Concept and model of ElementsAttr.
struct ElementsAttrInterfaceTraits {
  /// The table of the interface's functions.
  struct Concept {
    Type (*getType)(Attribute);
    bool (*isSplat)(Attribute);
  };
  /// The table filled with class ConcreteT's members.
  template <typename ConcreteT>
  struct Model : Concept {
    Model() : Concept{&getTypeImpl, &isSplatImpl} {}
    static Type getTypeImpl(Attribute attr) { return cast<ConcreteT>(attr).getType(); }
    static bool isSplatImpl(Attribute attr) { return cast<ConcreteT>(attr).isSplat(); }
  };
};
} // namespace detail

/// An attribute that has a type (integers, floats, dense elements...).
class TypedAttr : public AttributeInterface<TypedAttr, detail::TypedAttrInterfaceTraits> {
public:
  using Base::Base;
  /// The attribute's type.
  Type getType() const { return getConcept()->getType(*this); }
};

/// A constant of shaped type holding one value per element (dense elements).
/// Value access goes through the dense elements class, the one implementation.
class ElementsAttr : public AttributeInterface<ElementsAttr, detail::ElementsAttrInterfaceTraits> {
public:
  using Base::Base;
  /// The shaped type.
  ShapedType getShapedType() const { return ShapedType(getConcept()->getType(*this)); }
  /// The shaped type.
  ShapedType getType() const { return getShapedType(); }
  /// The element type.
  Type getElementType() const { return getShapedType().getElementType(); }
  /// The number of elements.
  int64_t getNumElements() const { return getShapedType().getNumElements(); }
  /// The number of elements.
  int64_t size() const { return getNumElements(); }
  /// True without elements.
  bool empty() const { return getNumElements() == 0; }
  /// True when one value stands for every element.
  bool isSplat() const { return getConcept()->isSplat(*this); }

  /// The elements as T (see DenseElementsAttr::getValues).
  template <typename T>
  auto getValues() const;
  /// The iterator at the first element as T.
  template <typename T>
  auto value_begin() const;
  /// The splat value (or first element) as T.
  template <typename T>
  T getSplatValue() const;
};

} // namespace ozrel

#endif // OZREL_IR_BUILTINATTRIBUTEINTERFACES_H
