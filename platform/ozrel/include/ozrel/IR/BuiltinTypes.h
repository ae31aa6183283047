#ifndef OZREL_IR_BUILTINTYPES_H
#define OZREL_IR_BUILTINTYPES_H

#include "ozrel/IR/BuiltinTypeInterfaces.h"
#include "ozrel/IR/TypeRange.h"
#include "ozrel/IR/Types.h"

#include <optional>

namespace ozrel {
class Operation;
}

namespace ozrel {

class InFlightDiagnostic;

namespace detail {
struct IntegerTypeStorage;
struct ComplexTypeStorage;
struct RankedTensorTypeStorage;
struct UnrankedTensorTypeStorage;
struct VectorTypeStorage;
struct FunctionTypeStorage;

/// What the builtin scalar element types share: being dense element types.
class ScalarElementTypeBase : public Type {
public:
  using Type::Type;
  /// Wraps any type without checking.
  ScalarElementTypeBase(Type type) : Type(type) {}
  /// The width of one element in bits.
  size_t getDenseElementBitSize() const;
  /// The integer or float attribute of the element stored in `rawData`.
  Attribute convertToAttribute(ArrayRef<char> rawData) const;
  /// Appends the bytes of an integer or float attribute of this type.
  LogicalResult convertFromAttribute(Attribute attr, SmallVectorImpl<char> &result) const;
};
} // namespace detail

//===- Integer and index types ---------------------------------------------===//

/// An integer type of a fixed width: `i32` (signless), `si8`, `ui16`.
class IntegerType : public Type::TypeBase<IntegerType, detail::ScalarElementTypeBase,
                                          detail::IntegerTypeStorage, DenseElementType::Trait> {
public:
  using Base::Base;
  /// The registered name.
  static constexpr const char *name = "builtin.integer";

  /// Whether values are signless, signed or unsigned.
  enum SignednessSemantics : uint32_t { Signless, Signed, Unsigned };

  /// The widest integer type.
  static constexpr unsigned kMaxWidth = (1u << 24) - 1;

  /// The integer type of `width` bits; the width must not exceed kMaxWidth.
  static IntegerType get(OZRELContext *context, unsigned width,
                         SignednessSemantics signedness = Signless);
  /// Like get, reporting an invalid width through `emitError` and giving null.
  static IntegerType getChecked(function_ref<InFlightDiagnostic()> emitError, OZRELContext *context,
                                unsigned width, SignednessSemantics signedness = Signless);
  /// Checks the width: "integer bitwidth is limited to 16777215 bits".
  static LogicalResult verify(function_ref<InFlightDiagnostic()> emitError, unsigned width,
                              SignednessSemantics signedness);

  /// The width in bits.
  unsigned getWidth() const;
  /// The signedness.
  SignednessSemantics getSignedness() const;
  /// True for `iN`.
  bool isSignless() const { return getSignedness() == Signless; }
  /// True for `siN`.
  bool isSigned() const { return getSignedness() == Signed; }
  /// True for `uiN`.
  bool isUnsigned() const { return getSignedness() == Unsigned; }
  /// The same signedness with another width.
  IntegerType scaleElementBitwidth(unsigned scale) const;
};

/// The target-sized integer type `index`; dense data stores it in 64 bits.
class IndexType : public Type::TypeBase<IndexType, detail::ScalarElementTypeBase, TypeStorage,
                                        DenseElementType::Trait> {
public:
  using Base::Base;
  /// The registered name.
  static constexpr const char *name = "builtin.index";
  /// The width used for index values in attributes.
  static constexpr unsigned kInternalStorageBitWidth = 64;
  /// The context's index type.
  static IndexType get(OZRELContext *context);
};

//===- Float types ---------------------------------------------------------===//

#define OZREL_DECLARE_FLOAT_TYPE(CLASS, NAME)                                                      \
  class CLASS : public Type::TypeBase<CLASS, detail::ScalarElementTypeBase, TypeStorage,           \
                                      FloatType::Trait, DenseElementType::Trait> {                 \
  public:                                                                                          \
    using Base::Base;                                                                              \
    /** The registered name. */                                                                    \
    static constexpr const char *name = NAME;                                                      \
    /** The context's instance. */                                                                 \
    static CLASS get(OZRELContext *context);                                                       \
    /** The format of the type's values. */                                                        \
    const fltSemantics &getFloatSemantics() const;                                                 \
    /** The width in bits. */                                                                      \
    unsigned getWidth() const;                                                                     \
  };

/// IEEE half precision, `f16`.
OZREL_DECLARE_FLOAT_TYPE(Float16Type, "builtin.f16")
/// Brain float, `bf16`.
OZREL_DECLARE_FLOAT_TYPE(BFloat16Type, "builtin.bf16")
/// IEEE single precision, `f32`.
OZREL_DECLARE_FLOAT_TYPE(Float32Type, "builtin.f32")
/// IEEE double precision, `f64`.
OZREL_DECLARE_FLOAT_TYPE(Float64Type, "builtin.f64")
/// 8-bit float with 4 exponent and 3 mantissa bits, finite with NaN, `f8E4M3FN`.
OZREL_DECLARE_FLOAT_TYPE(Float8E4M3FNType, "builtin.f8E4M3FN")
/// 8-bit float with 5 exponent and 2 mantissa bits, IEEE-like, `f8E5M2`.
OZREL_DECLARE_FLOAT_TYPE(Float8E5M2Type, "builtin.f8E5M2")
/// 8-bit unsigned exponent-only scale, `f8E8M0FNU`.
OZREL_DECLARE_FLOAT_TYPE(Float8E8M0FNUType, "builtin.f8E8M0FNU")
/// 6-bit finite float with 2 exponent and 3 mantissa bits, `f6E2M3FN`.
OZREL_DECLARE_FLOAT_TYPE(Float6E2M3FNType, "builtin.f6E2M3FN")
/// 6-bit finite float with 3 exponent and 2 mantissa bits, `f6E3M2FN`.
OZREL_DECLARE_FLOAT_TYPE(Float6E3M2FNType, "builtin.f6E3M2FN")
/// 4-bit finite float with 2 exponent and 1 mantissa bits, `f4E2M1FN`.
OZREL_DECLARE_FLOAT_TYPE(Float4E2M1FNType, "builtin.f4E2M1FN")

#undef OZREL_DECLARE_FLOAT_TYPE

//===- Other scalar types --------------------------------------------------===//

/// The unit type `none`.
class NoneType : public Type::TypeBase<NoneType, Type, TypeStorage> {
public:
  using Base::Base;
  /// The registered name.
  static constexpr const char *name = "builtin.none";
  /// The context's none type.
  static NoneType get(OZRELContext *context);
};

/// A complex number type over an integer or float element type, `complex<f32>`.
class ComplexType : public Type::TypeBase<ComplexType, Type, detail::ComplexTypeStorage> {
public:
  using Base::Base;
  /// The registered name.
  static constexpr const char *name = "builtin.complex";
  /// The complex type over `elementType`.
  static ComplexType get(Type elementType);
  /// Like get, reporting a bad element type and giving null.
  static ComplexType getChecked(function_ref<InFlightDiagnostic()> emitError, Type elementType);
  /// Checks the element type: "invalid element type for complex".
  static LogicalResult verify(function_ref<InFlightDiagnostic()> emitError, Type elementType);
  /// The element type.
  Type getElementType() const;
};

//===- Shaped types --------------------------------------------------------===//

class RankedTensorType;

/// A tensor type, ranked or unranked.
class TensorType : public Type {
public:
  using Type::Type;
  /// Wraps any type without checking.
  TensorType(Type type) : Type(type) {}

  /// True for ranked and unranked tensor types.
  static bool classof(Type type);
  /// True for types a tensor may hold: integers, index, floats, complex,
  /// vectors, and any type outside the builtin dialect.
  static bool isValidElementType(Type type);

  /// The element type.
  Type getElementType() const;
  /// True for a ranked tensor.
  bool hasRank() const;
  /// The dimensions; empty for an unranked tensor.
  ArrayRef<int64_t> getShape() const;
  /// The number of dimensions (ranked only).
  int64_t getRank() const { return static_cast<int64_t>(getShape().size()); }
  /// The number of elements (static shape only).
  int64_t getNumElements() const { return ShapedType::getNumElements(getShape()); }
  /// True when ranked with every dimension known.
  bool hasStaticShape() const { return hasRank() && ShapedType::isStaticShape(getShape()); }
  /// The size of dimension `idx`.
  int64_t getDimSize(unsigned idx) const { return getShape()[idx]; }
  /// True when dimension `idx` is dynamic.
  bool isDynamicDim(unsigned idx) const { return ShapedType::isDynamic(getDimSize(idx)); }
  /// The number of dynamic dimensions.
  int64_t getNumDynamicDims() const;
  /// A tensor of `shape` (unranked when absent) and `elementType`; a ranked
  /// source keeps its encoding.
  TensorType cloneWith(std::optional<ArrayRef<int64_t>> shape, Type elementType) const;
  /// A ranked tensor of `shape` and `elementType`.
  RankedTensorType clone(ArrayRef<int64_t> shape, Type elementType) const;
  /// A ranked tensor of `shape` and the same element type.
  RankedTensorType clone(ArrayRef<int64_t> shape) const;
  /// The same shape (or unrankedness) with `elementType`.
  TensorType clone(Type elementType) const;
};

/// A tensor of known rank, `tensor<2x?xf32>`, with an optional encoding attribute.
class RankedTensorType : public Type::TypeBase<RankedTensorType, TensorType,
                                               detail::RankedTensorTypeStorage, ShapedType::Trait> {
public:
  using Base::Base;
  /// The registered name.
  static constexpr const char *name = "builtin.tensor";
  /// The tensor of `shape` and `elementType` (and `encoding`, may be null).
  static RankedTensorType get(ArrayRef<int64_t> shape, Type elementType,
                              Attribute encoding = Attribute());
  /// Like get, reporting bad parameters and giving null.
  static RankedTensorType getChecked(function_ref<InFlightDiagnostic()> emitError,
                                     ArrayRef<int64_t> shape, Type elementType,
                                     Attribute encoding = Attribute());
  /// Checks dimensions ("invalid tensor dimension size") and the element
  /// type ("invalid tensor element type").
  static LogicalResult verify(function_ref<InFlightDiagnostic()> emitError, ArrayRef<int64_t> shape,
                              Type elementType, Attribute encoding);
  /// The dimensions.
  ArrayRef<int64_t> getShape() const;
  /// The element type.
  Type getElementType() const;
  /// The encoding, or null.
  Attribute getEncoding() const;
  /// Always true.
  bool hasRank() const { return true; }
};

/// A tensor of unknown rank, `tensor<*xf32>`.
class UnrankedTensorType
    : public Type::TypeBase<UnrankedTensorType, TensorType, detail::UnrankedTensorTypeStorage,
                            ShapedType::Trait> {
public:
  using Base::Base;
  /// The registered name.
  static constexpr const char *name = "builtin.unranked_tensor";
  /// The unranked tensor of `elementType`.
  static UnrankedTensorType get(Type elementType);
  /// Like get, reporting a bad element type and giving null.
  static UnrankedTensorType getChecked(function_ref<InFlightDiagnostic()> emitError,
                                       Type elementType);
  /// Checks the element type ("invalid tensor element type").
  static LogicalResult verify(function_ref<InFlightDiagnostic()> emitError, Type elementType);
  /// Empty: there is no shape.
  ArrayRef<int64_t> getShape() const { return ArrayRef<int64_t>(); }
  /// The element type.
  Type getElementType() const;
  /// Always false.
  bool hasRank() const { return false; }
};

/// A fixed-size vector of scalars, `vector<4xi8>`.
class VectorType
    : public Type::TypeBase<VectorType, Type, detail::VectorTypeStorage, ShapedType::Trait> {
public:
  using Base::Base;
  /// The registered name.
  static constexpr const char *name = "builtin.vector";
  /// The vector of `shape` and `elementType`.
  static VectorType get(ArrayRef<int64_t> shape, Type elementType);
  /// Like get, reporting bad parameters and giving null.
  static VectorType getChecked(function_ref<InFlightDiagnostic()> emitError,
                               ArrayRef<int64_t> shape, Type elementType);
  /// Checks dimensions ("vector types must have positive constant sizes")
  /// and the element type ("vector elements must be int/index/float type").
  static LogicalResult verify(function_ref<InFlightDiagnostic()> emitError, ArrayRef<int64_t> shape,
                              Type elementType);
  /// True for types a vector may hold: integers, index, floats.
  static bool isValidElementType(Type type);
  /// The dimensions.
  ArrayRef<int64_t> getShape() const;
  /// The element type.
  Type getElementType() const;
  /// Always true.
  bool hasRank() const { return true; }
  /// The number of dimensions.
  int64_t getRank() const { return static_cast<int64_t>(getShape().size()); }
  /// The number of elements.
  int64_t getNumElements() const { return ShapedType::getNumElements(getShape()); }
  /// The size of dimension `idx`.
  int64_t getDimSize(unsigned idx) const { return getShape()[idx]; }
  /// A vector of `shape` (a shape is required) and `elementType`.
  VectorType cloneWith(std::optional<ArrayRef<int64_t>> shape, Type elementType) const;
};

//===- Function type -------------------------------------------------------===//

/// The type of a function, `(T, T) -> T`.
class FunctionType : public Type::TypeBase<FunctionType, Type, detail::FunctionTypeStorage> {
public:
  using Base::Base;
  /// The registered name.
  static constexpr const char *name = "builtin.function";
  /// The function type from `inputs` to `results`.
  static FunctionType get(OZRELContext *context, TypeRange inputs, TypeRange results);
  /// The argument types.
  ArrayRef<Type> getInputs() const;
  /// The result types.
  ArrayRef<Type> getResults() const;
  /// The number of arguments.
  unsigned getNumInputs() const;
  /// The number of results.
  unsigned getNumResults() const;
  /// The i-th argument type.
  Type getInput(unsigned i) const { return getInputs()[i]; }
  /// The i-th result type.
  Type getResult(unsigned i) const { return getResults()[i]; }
  /// A function type of the same context with other inputs and results.
  FunctionType clone(TypeRange inputs, TypeRange results) const;
};

//===- Helpers -------------------------------------------------------------===//

/// The element type of a shaped type, or `type` itself.
Type getElementTypeOrSelf(Type type);
/// The element type of a typed attribute's type, or that type itself; null
/// for an untyped attribute.
Type getElementTypeOrSelf(Attribute attr);

/// Succeeds when two shapes can describe the same value: equal ranks and
/// equal sizes wherever both are known.
LogicalResult verifyCompatibleShape(ArrayRef<int64_t> shape1, ArrayRef<int64_t> shape2);
/// Succeeds when two types' shapes are compatible; non-shaped types only
/// match non-shaped types, and unranked matches any shaped type.
LogicalResult verifyCompatibleShape(Type type1, Type type2);
/// Succeeds when every pair of `types` has compatible shapes.
LogicalResult verifyCompatibleShapes(TypeRange types);
/// Succeeds when two type lists have equal lengths and pairwise compatible shapes.
LogicalResult verifyCompatibleShapes(TypeRange types1, TypeRange types2);
/// Succeeds when the ranked types among `types` all have one rank.
LogicalResult verifyRanksMatch(TypeRange types);
/// Succeeds when `lhs` and `rhs` have one rank or either is unranked; otherwise reports on `op`
/// that the two named values must have the same rank.
LogicalResult verifyRanksMatch(Operation *op, ShapedType lhs, ShapedType rhs, StringRef lhsName,
                               StringRef rhsName);

} // namespace ozrel

#endif // OZREL_IR_BUILTINTYPES_H
