/*
 * Implements the builtin types: how they are stored, built, checked and queried. A get call forms
 * a key, and the context's uniquer hashes and compares it against existing storage, constructing a
 * new object just when none matches, so equal types share one storage. The getChecked variants run
 * verify first and return a null type on failure instead of going on to get. Accessors read the
 * shared storage through getImpl. The rest are predicates on Type, shape helpers that treat a
 * dynamic dimension as matching any size, conversions between raw element bytes and attributes,
 * and the registration list.
 */
#include "ozrel/IR/BuiltinTypes.h"

#include "OZRELContextImpl.h"
#include "ozrel/IR/BuiltinAttributes.h"
#include "ozrel/IR/BuiltinDialect.h"
#include "ozrel/IR/Diagnostics.h"
#include "ozrel/IR/Dialect.h"

#include "brenvo/ErrorHandling.h"

#include <cstring>

namespace ozrel {

//===- Storage -------------------------------------------------------------===//

namespace detail {

// The storage structs here follow one protocol: KeyTy identifies the type, operator== and hashKey
// must cover the same fields so that equal keys hash alike, and construct places the object in the
// uniquer's allocator. Storage is shared by every handle to the type, so its fields must not
// change after construction. Signedness is part of this key, which makes signless, signed and
// unsigned 32-bit integers three distinct types.
struct IntegerTypeStorage : public TypeStorage {
  using KeyTy = std::pair<unsigned, IntegerType::SignednessSemantics>;
  IntegerTypeStorage(unsigned width, IntegerType::SignednessSemantics signedness)
      : width(width), signedness(signedness) {}
  bool operator==(const KeyTy &key) const { return key.first == width && key.second == signedness; }
  static hash_code hashKey(const KeyTy &key) {
    return detail::hashKeyParts(key.first, static_cast<unsigned>(key.second));
  }
  static IntegerTypeStorage *construct(StorageUniquer::StorageAllocator &allocator,
                                       const KeyTy &key) {
    return new (allocator.allocate<IntegerTypeStorage>()) IntegerTypeStorage(key.first, key.second);
  }
  unsigned width;
  IntegerType::SignednessSemantics signedness;
};

struct ComplexTypeStorage : public TypeStorage {
  using KeyTy = Type;
  explicit ComplexTypeStorage(Type elementType) : elementType(elementType) {}
  bool operator==(const KeyTy &key) const { return key == elementType; }
  static hash_code hashKey(const KeyTy &key) { return hashKeyParts(key.getAsOpaquePointer()); }
  static ComplexTypeStorage *construct(StorageUniquer::StorageAllocator &allocator,
                                       const KeyTy &key) {
    return new (allocator.allocate<ComplexTypeStorage>()) ComplexTypeStorage(key);
  }
  Type elementType;
};

// Keyed on shape, element type and encoding together, so two tensors that differ just in encoding
// are different types. The encoding may be null, as it is when TensorType::cloneWith starts from
// an unranked tensor.
struct RankedTensorTypeStorage : public TypeStorage {
  using KeyTy = std::tuple<ArrayRef<int64_t>, Type, Attribute>;
  RankedTensorTypeStorage(ArrayRef<int64_t> shape, Type elementType, Attribute encoding)
      : shape(shape), elementType(elementType), encoding(encoding) {}
  bool operator==(const KeyTy &key) const {
    return std::get<0>(key) == shape && std::get<1>(key) == elementType &&
           std::get<2>(key) == encoding;
  }
  static hash_code hashKey(const KeyTy &key) {
    const ArrayRef<int64_t> &shape = std::get<0>(key);
    // The shape is hashed by content, not by address, because the key and the stored copy keep
    // their dimensions in different memory.
    return hashKeyParts(hashKeyBytes(shape.data(), shape.size() * sizeof(int64_t)),
                        std::get<1>(key).getAsOpaquePointer(),
                        std::get<2>(key).getAsOpaquePointer());
  }
  static RankedTensorTypeStorage *construct(StorageUniquer::StorageAllocator &allocator,
                                            const KeyTy &key) {
    // The key's shape points into the caller's memory, which may be gone once get returns. The
    // storage lives on, so it needs its own copy in the allocator.
    ArrayRef<int64_t> shape = allocator.copyInto(std::get<0>(key));
    return new (allocator.allocate<RankedTensorTypeStorage>())
        RankedTensorTypeStorage(shape, std::get<1>(key), std::get<2>(key));
  }
  ArrayRef<int64_t> shape;
  Type elementType;
  Attribute encoding;
};

struct UnrankedTensorTypeStorage : public TypeStorage {
  using KeyTy = Type;
  explicit UnrankedTensorTypeStorage(Type elementType) : elementType(elementType) {}
  bool operator==(const KeyTy &key) const { return key == elementType; }
  static hash_code hashKey(const KeyTy &key) { return hashKeyParts(key.getAsOpaquePointer()); }
  static UnrankedTensorTypeStorage *construct(StorageUniquer::StorageAllocator &allocator,
                                              const KeyTy &key) {
    return new (allocator.allocate<UnrankedTensorTypeStorage>()) UnrankedTensorTypeStorage(key);
  }
  Type elementType;
};

struct VectorTypeStorage : public TypeStorage {
  using KeyTy = std::pair<ArrayRef<int64_t>, Type>;
  VectorTypeStorage(ArrayRef<int64_t> shape, Type elementType)
      : shape(shape), elementType(elementType) {}
  bool operator==(const KeyTy &key) const {
    return key.first == shape && key.second == elementType;
  }
  static hash_code hashKey(const KeyTy &key) {
    return hashKeyParts(hashKeyBytes(key.first.data(), key.first.size() * sizeof(int64_t)),
                        key.second.getAsOpaquePointer());
  }
  static VectorTypeStorage *construct(StorageUniquer::StorageAllocator &allocator,
                                      const KeyTy &key) {
    // Copied for the same reason as a tensor's shape: the stored array must outlive the caller's.
    ArrayRef<int64_t> shape = allocator.copyInto(key.first);
    return new (allocator.allocate<VectorTypeStorage>()) VectorTypeStorage(shape, key.second);
  }
  ArrayRef<int64_t> shape;
  Type elementType;
};

// Keeps both type lists in one array, inputs first, with two counts to split it. With two inputs
// and one result, getInputs covers slots 0 and 1 and getResults starts at slot 2.
struct FunctionTypeStorage : public TypeStorage {
  using KeyTy = std::pair<ArrayRef<Type>, ArrayRef<Type>>;
  FunctionTypeStorage(const Type *types, unsigned numInputs, unsigned numResults)
      : types(types), numInputs(numInputs), numResults(numResults) {}
  ArrayRef<Type> getInputs() const { return ArrayRef<Type>(types, numInputs); }
  ArrayRef<Type> getResults() const { return ArrayRef<Type>(types + numInputs, numResults); }
  bool operator==(const KeyTy &key) const {
    // Comparing the lists separately keeps (a, b) -> () apart from (a) -> (b), though both store
    // the same array.
    return key.first == getInputs() && key.second == getResults();
  }
  static hash_code hashKey(const KeyTy &key) {
    // Types are hashed by their raw bytes, which agrees with operator== only as long as equal Type
    // handles have identical bytes.
    return hashKeyParts(hashKeyBytes(key.first.data(), key.first.size() * sizeof(Type)),
                        hashKeyBytes(key.second.data(), key.second.size() * sizeof(Type)),
                        key.first.size());
  }
  static FunctionTypeStorage *construct(StorageUniquer::StorageAllocator &allocator,
                                        const KeyTy &key) {
    // Inputs and results share one array.
    size_t total = key.first.size() + key.second.size();
    // Stays null for a function with no inputs and no results; both counts are then zero, so the
    // pointer is not read.
    Type *types = nullptr;
    if (total) {
      types = static_cast<Type *>(allocator.allocate(sizeof(Type) * total, alignof(Type)));
      // The allocator hands back raw memory, so the elements are constructed in place rather than
      // assigned.
      std::uninitialized_copy(key.first.begin(), key.first.end(), types);
      std::uninitialized_copy(key.second.begin(), key.second.end(), types + key.first.size());
    }
    return new (allocator.allocate<FunctionTypeStorage>()) FunctionTypeStorage(
        types, static_cast<unsigned>(key.first.size()), static_cast<unsigned>(key.second.size()));
  }
  const Type *types;
  unsigned numInputs;
  unsigned numResults;
};

} // namespace detail

//===- Type ----------------------------------------------------------------===//

OZRELContext *Type::getContext() const {
  // The context is reached through the dialect, so this needs a non-null type.
  return getDialect().getContext();
}

bool Type::isIndex() const {
  return isa<IndexType>(*this);
}
bool Type::isBF16() const {
  return isa<BFloat16Type>(*this);
}
bool Type::isF16() const {
  return isa<Float16Type>(*this);
}
bool Type::isF32() const {
  return isa<Float32Type>(*this);
}
bool Type::isF64() const {
  return isa<Float64Type>(*this);
}
bool Type::isFloat8E4M3FN() const {
  return isa<Float8E4M3FNType>(*this);
}
bool Type::isFloat8E5M2() const {
  return isa<Float8E5M2Type>(*this);
}
bool Type::isFloat8E8M0FNU() const {
  return isa<Float8E8M0FNUType>(*this);
}
bool Type::isFloat6E2M3FN() const {
  return isa<Float6E2M3FNType>(*this);
}
bool Type::isFloat6E3M2FN() const {
  return isa<Float6E3M2FNType>(*this);
}
bool Type::isFloat4E2M1FN() const {
  return isa<Float4E2M1FNType>(*this);
}

bool Type::isInteger() const {
  return isa<IntegerType>(*this);
}

// Matches on width alone: signless, signed and unsigned integers of that width all pass. Use the
// isSignless, isSigned and isUnsigned variants where signedness matters.
bool Type::isInteger(unsigned width) const {
  auto intTy = dyn_cast<IntegerType>(*this);
  return intTy && intTy.getWidth() == width;
}

bool Type::isSignlessInteger() const {
  auto intTy = dyn_cast<IntegerType>(*this);
  return intTy && intTy.isSignless();
}

bool Type::isSignlessInteger(unsigned width) const {
  auto intTy = dyn_cast<IntegerType>(*this);
  return intTy && intTy.isSignless() && intTy.getWidth() == width;
}

bool Type::isSignedInteger() const {
  auto intTy = dyn_cast<IntegerType>(*this);
  return intTy && intTy.isSigned();
}

bool Type::isSignedInteger(unsigned width) const {
  auto intTy = dyn_cast<IntegerType>(*this);
  return intTy && intTy.isSigned() && intTy.getWidth() == width;
}

bool Type::isUnsignedInteger() const {
  auto intTy = dyn_cast<IntegerType>(*this);
  return intTy && intTy.isUnsigned();
}

bool Type::isUnsignedInteger(unsigned width) const {
  auto intTy = dyn_cast<IntegerType>(*this);
  return intTy && intTy.isUnsigned() && intTy.getWidth() == width;
}

// The signless predicates reject signed and unsigned integers, while isIntOrIndex, isIntOrFloat
// and isIntOrIndexOrFloat further down accept every signedness. Swapping one family for the other
// changes which types a caller lets through.
bool Type::isSignlessIntOrIndex() const {
  return isSignlessInteger() || isIndex();
}

bool Type::isSignlessIntOrIndexOrFloat() const {
  return isSignlessInteger() || isIndex() || isa<FloatType>(*this);
}

bool Type::isSignlessIntOrFloat() const {
  return isSignlessInteger() || isa<FloatType>(*this);
}

bool Type::isIntOrIndex() const {
  return isInteger() || isIndex();
}

bool Type::isIntOrFloat() const {
  return isInteger() || isa<FloatType>(*this);
}

bool Type::isIntOrIndexOrFloat() const {
  return isIntOrFloat() || isIndex();
}

// Callers must know the type is an integer or float, for instance through isIntOrFloat. Anything
// else, index and vector types included, ends in a fatal error rather than a zero width.
unsigned Type::getIntOrFloatBitWidth() const {
  if (auto intTy = dyn_cast<IntegerType>(*this))
    return intTy.getWidth();
  if (auto floatTy = dyn_cast<FloatType>(*this))
    return floatTy.getWidth();
  brenvo::report_fatal_error("getIntOrFloatBitWidth of a type that is neither integer nor float");
}

//===- Interfaces ----------------------------------------------------------===//

bool ShapedType::isDynamicShape(ArrayRef<int64_t> shape) {
  // An empty shape, that of a rank-0 value, has no dimensions to test and so counts as static.
  for (int64_t dim : shape)
    if (isDynamic(dim))
      return true;
  return false;
}

// Multiplies the dimensions as they stand, so the shape must be static; a dynamic entry would put
// its marker value into the product. Shape [2, 3, 4] gives 24, and a zero dimension makes the
// result 0.
int64_t ShapedType::getNumElements(ArrayRef<int64_t> shape) {
  // Starting at 1 gives an empty shape one element, which is right for a rank-0 value.
  int64_t count = 1;
  for (int64_t dim : shape)
    count *= dim;
  return count;
}

int64_t ShapedType::getNumDynamicDims() const {
  int64_t count = 0;
  for (int64_t dim : getShape())
    count += isDynamic(dim) ? 1 : 0;
  return count;
}

// Turns a dimension index into a position among the dynamic dimensions by counting the dynamic
// ones before it. For [?, 4, ?] and idx 2, dimension 0 counts and dimension 1 does not, so the
// result is 1. Whether idx itself is dynamic is not checked, and idx must not exceed the rank.
unsigned ShapedType::getDynamicDimIndex(unsigned idx) const {
  unsigned count = 0;
  ArrayRef<int64_t> shape = getShape();
  for (unsigned i = 0; i < idx; ++i)
    count += isDynamic(shape[i]) ? 1 : 0;
  return count;
}

unsigned FloatType::getWidth() const {
  return APFloat::semanticsSizeInBits(getFloatSemantics());
}

unsigned FloatType::getFPMantissaWidth() const {
  return APFloat::semanticsPrecision(getFloatSemantics());
}

//===- Scalar element types ------------------------------------------------===//

namespace detail {

size_t ScalarElementTypeBase::getDenseElementBitSize() const {
  // Index has no width of its own and would hit the fatal error in getIntOrFloatBitWidth, so it is
  // handled first with a fixed storage width.
  if (isa<IndexType>(*this))
    return IndexType::kInternalStorageBitWidth;
  return getIntOrFloatBitWidth();
}

// Rebuilds one element from its raw bytes. They are copied into zeroed 64-bit words, wrapped as an
// APInt of the element's width, and turned into a float or integer attribute of this type. It is
// the counterpart of convertFromAttribute.
Attribute ScalarElementTypeBase::convertToAttribute(ArrayRef<char> rawData) const {
  size_t bits = getDenseElementBitSize();
  // Rounds up to whole words: 65 bits give (65 + 63) / 64 = 2. A zero-width integer gives 0, so
  // the vector below is forced to at least one word.
  size_t numWords = (bits + 63) / 64;
  SmallVector<uint64_t, 2> words(numWords ? numWords : 1, 0);
  // Takes no more than the element needs, rounded up to bytes, and no more than the buffer holds.
  // A 24-bit element uses 3 bytes; any byte the buffer lacks stays zero.
  size_t bytes = std::min(rawData.size(), (bits + 7) / 8);
  std::memcpy(words.data(), rawData.data(), bytes);
  APInt value(static_cast<unsigned>(bits), ArrayRef<uint64_t>(words.data(), words.size()));
  // The bits are reinterpreted in the float's format, not converted as a number.
  if (auto floatTy = dyn_cast<FloatType>(Type(*this)))
    return FloatAttr::get(*this, APFloat(floatTy.getFloatSemantics(), value));
  return IntegerAttr::get(*this, value);
}

// Appends the element's bytes to result, leaving what is already there. The attribute's type must
// equal this type exactly, with no widening or conversion. All checks come before the first
// push_back, so a failure leaves result unchanged.
LogicalResult ScalarElementTypeBase::convertFromAttribute(Attribute attr,
                                                          SmallVectorImpl<char> &result) const {
  APInt bits;
  if (auto intAttr = dyn_cast<IntegerAttr>(attr)) {
    if (intAttr.getType() != Type(*this))
      return failure();
    bits = intAttr.getValue();
  } else if (auto floatAttr = dyn_cast<FloatAttr>(attr)) {
    if (floatAttr.getType() != Type(*this))
      return failure();
    // Takes the bit pattern of the float, which convertToAttribute can read back unchanged.
    bits = floatAttr.getValue().bitcastToAPInt();
  } else {
    return failure();
  }
  size_t bytes = (getDenseElementBitSize() + 7) / 8;
  const char *raw = reinterpret_cast<const char *>(bits.getRawData());
  // APInt stores whole 64-bit words, so this is a multiple of 8 and often more than the element
  // needs. The loop writes just the needed bytes, 3 of 8 for a 24-bit integer, and pads with zeros
  // if the value has fewer.
  size_t available = bits.getNumWords() * 8;
  for (size_t i = 0; i < bytes; ++i)
    result.push_back(i < available ? raw[i] : 0);
  return success();
}

} // namespace detail

//===- IntegerType ---------------------------------------------------------===//

IntegerType IntegerType::get(OZRELContext *context, unsigned width,
                             SignednessSemantics signedness) {
  // The context keeps ready-made signless integers of common widths, which saves a uniquer lookup.
  // Signed and unsigned types must skip this step, or they would come back as signless.
  if (signedness == Signless) {
    detail::OZRELContextImpl &state = context->getImpl();
    IntegerType cached;
    switch (width) {
    case 1:
      cached = state.int1Ty;
      break;
    case 8:
      cached = state.int8Ty;
      break;
    case 16:
      cached = state.int16Ty;
      break;
    case 32:
      cached = state.int32Ty;
      break;
    case 64:
      cached = state.int64Ty;
      break;
    default:
      break;
    }
    // An unfilled slot is null and falls through to the uniquer, as do other widths.
    if (cached)
      return cached;
  }
  // Exceeding the limit is fatal here. Code handling widths from user input should call
  // getChecked, which reports a diagnostic and returns a null type.
  if (width > kMaxWidth)
    brenvo::report_fatal_error("integer bitwidth is limited to 16777215 bits");
  return Base::get(context, width, signedness);
}

IntegerType IntegerType::getChecked(function_ref<InFlightDiagnostic()> emitError,
                                    OZRELContext *context, unsigned width,
                                    SignednessSemantics signedness) {
  if (failed(verify(emitError, width, signedness)))
    return IntegerType();
  return get(context, width, signedness);
}

// Only the upper bound is tested, so width 0 is accepted; signedness plays no part, hence the
// unnamed parameter.
LogicalResult IntegerType::verify(function_ref<InFlightDiagnostic()> emitError, unsigned width,
                                  SignednessSemantics) {
  if (width > kMaxWidth)
    return emitError() << "integer bitwidth is limited to " << kMaxWidth << " bits";
  return success();
}

unsigned IntegerType::getWidth() const {
  return getImpl()->width;
}

IntegerType::SignednessSemantics IntegerType::getSignedness() const {
  return getImpl()->signedness;
}

// Keeps the signedness and goes back through get, so scaling a signed 16-bit integer by 2 yields
// the same type as asking for a signed 32-bit one.
IntegerType IntegerType::scaleElementBitwidth(unsigned scale) const {
  return get(getContext(), getWidth() * scale, getSignedness());
}

//===- IndexType, NoneType -------------------------------------------------===//

IndexType IndexType::get(OZRELContext *context) {
  // Uses the context's cached instance when it is set and otherwise asks the uniquer; NoneType
  // does the same.
  if (IndexType cached = context->getImpl().indexTy)
    return cached;
  return Base::get(context);
}

NoneType NoneType::get(OZRELContext *context) {
  if (NoneType cached = context->getImpl().noneTy)
    return cached;
  return Base::get(context);
}

//===- Float types ---------------------------------------------------------===//

#define OZREL_DEFINE_FLOAT_TYPE(CLASS, SEMANTICS, CACHE)                                           \
  CLASS CLASS::get(OZRELContext *context) {                                                        \
    CACHE;                                                                                         \
    return Base::get(context);                                                                     \
  }                                                                                                \
  const fltSemantics &CLASS::getFloatSemantics() const {                                           \
    return SEMANTICS();                                                                            \
  }                                                                                                \
  unsigned CLASS::getWidth() const {                                                               \
    return APFloat::semanticsSizeInBits(SEMANTICS());                                              \
  }

// Stands in for the cache lookup of float types that have no slot in the context. It expands to a
// statement with no effect, so their get goes straight to the uniquer.
#define OZREL_NO_CACHE (void)0
// Each line defines get, getFloatSemantics and getWidth for one class. The width is computed from
// the APFloat semantics, so it can't drift from the format. The third argument is pasted in as a
// statement ahead of the uniquer call and must not contain a bare comma, which the preprocessor
// would take as a new argument.
OZREL_DEFINE_FLOAT_TYPE(Float16Type, APFloat::IEEEhalf,
                        if (auto c = context->getImpl().f16Ty) return c)
OZREL_DEFINE_FLOAT_TYPE(BFloat16Type, APFloat::BFloat,
                        if (auto c = context->getImpl().bf16Ty) return c)
OZREL_DEFINE_FLOAT_TYPE(Float32Type, APFloat::IEEEsingle,
                        if (auto c = context->getImpl().f32Ty) return c)
OZREL_DEFINE_FLOAT_TYPE(Float64Type, APFloat::IEEEdouble,
                        if (auto c = context->getImpl().f64Ty) return c)
OZREL_DEFINE_FLOAT_TYPE(Float8E4M3FNType, APFloat::Float8E4M3FN, OZREL_NO_CACHE)
OZREL_DEFINE_FLOAT_TYPE(Float8E5M2Type, APFloat::Float8E5M2, OZREL_NO_CACHE)
OZREL_DEFINE_FLOAT_TYPE(Float8E8M0FNUType, APFloat::Float8E8M0FNU, OZREL_NO_CACHE)
OZREL_DEFINE_FLOAT_TYPE(Float6E2M3FNType, APFloat::Float6E2M3FN, OZREL_NO_CACHE)
OZREL_DEFINE_FLOAT_TYPE(Float6E3M2FNType, APFloat::Float6E3M2FN, OZREL_NO_CACHE)
OZREL_DEFINE_FLOAT_TYPE(Float4E2M1FNType, APFloat::Float4E2M1FN, OZREL_NO_CACHE)
#undef OZREL_NO_CACHE
#undef OZREL_DEFINE_FLOAT_TYPE

//===- ComplexType ---------------------------------------------------------===//

ComplexType ComplexType::get(Type elementType) {
  // The context comes from the element type, so a null element must be caught beforehand;
  // getChecked does that by verifying first.
  return Base::get(elementType.getContext(), elementType);
}

ComplexType ComplexType::getChecked(function_ref<InFlightDiagnostic()> emitError,
                                    Type elementType) {
  if (failed(verify(emitError, elementType)))
    return ComplexType();
  return get(elementType);
}

// Accepts integers of any signedness and floats. Index is rejected, though vectors and tensors
// allow it.
LogicalResult ComplexType::verify(function_ref<InFlightDiagnostic()> emitError, Type elementType) {
  if (!elementType || !(isa<IntegerType>(elementType) || isa<FloatType>(elementType)))
    return emitError() << "invalid element type for complex";
  return success();
}

Type ComplexType::getElementType() const {
  return getImpl()->elementType;
}

//===- TensorType ----------------------------------------------------------===//

bool TensorType::classof(Type type) {
  return isa<RankedTensorType, UnrankedTensorType>(type);
}

bool TensorType::isValidElementType(Type type) {
  if (!type)
    return false;
  // Vectors may be tensor elements, but tensors may not: they miss this list and, being builtin,
  // also fail the namespace test below. None and function types are turned away the same way.
  if (isa<ComplexType, FloatType, IntegerType, IndexType, VectorType>(type))
    return true;
  // Types of other dialects are allowed; builtin ones that are not values are not.
  return type.getDialect().getNamespace() != "builtin";
}

Type TensorType::getElementType() const {
  if (auto ranked = dyn_cast<RankedTensorType>(*this))
    return ranked.getElementType();
  return cast<UnrankedTensorType>(*this).getElementType();
}

bool TensorType::hasRank() const {
  return isa<RankedTensorType>(*this);
}

// An unranked tensor yields an empty shape, just like a rank-0 one, so callers that need to tell
// them apart must ask hasRank first. For the same reason getNumDynamicDims returns 0 for an
// unranked tensor.
ArrayRef<int64_t> TensorType::getShape() const {
  if (auto ranked = dyn_cast<RankedTensorType>(*this))
    return ranked.getShape();
  return ArrayRef<int64_t>();
}

int64_t TensorType::getNumDynamicDims() const {
  int64_t count = 0;
  for (int64_t dim : getShape())
    count += ShapedType::isDynamic(dim) ? 1 : 0;
  return count;
}

// No shape means an unranked result, and any encoding is dropped. With a shape the result is
// ranked and carries over this tensor's encoding, or a null one if this tensor is unranked.
TensorType TensorType::cloneWith(std::optional<ArrayRef<int64_t>> shape, Type elementType) const {
  if (!shape)
    return UnrankedTensorType::get(elementType);
  Attribute encoding;
  if (auto ranked = dyn_cast<RankedTensorType>(*this))
    encoding = ranked.getEncoding();
  return RankedTensorType::get(*shape, elementType, encoding);
}

RankedTensorType TensorType::clone(ArrayRef<int64_t> shape, Type elementType) const {
  // The cast holds because cloneWith returns a ranked tensor whenever it is given a shape.
  return cast<RankedTensorType>(cloneWith(shape, elementType));
}

RankedTensorType TensorType::clone(ArrayRef<int64_t> shape) const {
  return clone(shape, getElementType());
}

TensorType TensorType::clone(Type elementType) const {
  // An unranked tensor has to pass nullopt; passing its empty getShape() would turn it into a
  // rank-0 tensor.
  return cloneWith(hasRank() ? std::optional<ArrayRef<int64_t>>(getShape()) : std::nullopt,
                   elementType);
}

//===- RankedTensorType ----------------------------------------------------===//

RankedTensorType RankedTensorType::get(ArrayRef<int64_t> shape, Type elementType,
                                       Attribute encoding) {
  return Base::get(elementType.getContext(), shape, elementType, encoding);
}

RankedTensorType RankedTensorType::getChecked(function_ref<InFlightDiagnostic()> emitError,
                                              ArrayRef<int64_t> shape, Type elementType,
                                              Attribute encoding) {
  if (failed(verify(emitError, shape, elementType, encoding)))
    return RankedTensorType();
  return get(shape, elementType, encoding);
}

LogicalResult RankedTensorType::verify(function_ref<InFlightDiagnostic()> emitError,
                                       ArrayRef<int64_t> shape, Type elementType, Attribute) {
  // Zero is a legal tensor size. A negative value is allowed only if it is the dynamic marker. The
  // encoding is not examined.
  for (int64_t dim : shape)
    if (dim < 0 && !ShapedType::isDynamic(dim))
      return emitError() << "invalid tensor dimension size";
  if (!TensorType::isValidElementType(elementType))
    return emitError() << "invalid tensor element type: " << elementType;
  return success();
}

ArrayRef<int64_t> RankedTensorType::getShape() const {
  return getImpl()->shape;
}

Type RankedTensorType::getElementType() const {
  return getImpl()->elementType;
}

Attribute RankedTensorType::getEncoding() const {
  return getImpl()->encoding;
}

//===- UnrankedTensorType --------------------------------------------------===//

UnrankedTensorType UnrankedTensorType::get(Type elementType) {
  return Base::get(elementType.getContext(), elementType);
}

UnrankedTensorType UnrankedTensorType::getChecked(function_ref<InFlightDiagnostic()> emitError,
                                                  Type elementType) {
  if (failed(verify(emitError, elementType)))
    return UnrankedTensorType();
  return get(elementType);
}

LogicalResult UnrankedTensorType::verify(function_ref<InFlightDiagnostic()> emitError,
                                         Type elementType) {
  if (!TensorType::isValidElementType(elementType))
    return emitError() << "invalid tensor element type: " << elementType;
  return success();
}

Type UnrankedTensorType::getElementType() const {
  return getImpl()->elementType;
}

//===- VectorType ----------------------------------------------------------===//

VectorType VectorType::get(ArrayRef<int64_t> shape, Type elementType) {
  return Base::get(elementType.getContext(), shape, elementType);
}

VectorType VectorType::getChecked(function_ref<InFlightDiagnostic()> emitError,
                                  ArrayRef<int64_t> shape, Type elementType) {
  if (failed(verify(emitError, shape, elementType)))
    return VectorType();
  return get(shape, elementType);
}

LogicalResult VectorType::verify(function_ref<InFlightDiagnostic()> emitError,
                                 ArrayRef<int64_t> shape, Type elementType) {
  if (!isValidElementType(elementType))
    return emitError() << "vector elements must be int/index/float type but got " << elementType;
  // Stricter than tensors: a zero size is refused too. An empty shape passes, since there is no
  // dimension to reject.
  for (int64_t dim : shape)
    if (dim <= 0)
      return emitError() << "vector types must have positive constant sizes";
  return success();
}

bool VectorType::isValidElementType(Type type) {
  return type && (isa<IntegerType, IndexType>(type) || isa<FloatType>(type));
}

ArrayRef<int64_t> VectorType::getShape() const {
  return getImpl()->shape;
}

Type VectorType::getElementType() const {
  return getImpl()->elementType;
}

// Here a missing shape means keeping the current one, unlike TensorType::cloneWith, where it asks
// for an unranked type.
VectorType VectorType::cloneWith(std::optional<ArrayRef<int64_t>> shape, Type elementType) const {
  return get(shape ? *shape : getShape(), elementType);
}

//===- FunctionType --------------------------------------------------------===//

FunctionType FunctionType::get(OZRELContext *context, TypeRange inputs, TypeRange results) {
  // The key needs contiguous arrays, so both ranges are gathered into local vectors first. These
  // may die when get returns, because FunctionTypeStorage::construct copies the elements into the
  // allocator.
  SmallVector<Type, 8> inputTypes(inputs.begin(), inputs.end());
  SmallVector<Type, 4> resultTypes(results.begin(), results.end());
  return Base::get(context,
                   std::make_pair(ArrayRef<Type>(inputTypes), ArrayRef<Type>(resultTypes)));
}

ArrayRef<Type> FunctionType::getInputs() const {
  return getImpl()->getInputs();
}

ArrayRef<Type> FunctionType::getResults() const {
  return getImpl()->getResults();
}

unsigned FunctionType::getNumInputs() const {
  return getImpl()->numInputs;
}

unsigned FunctionType::getNumResults() const {
  return getImpl()->numResults;
}

FunctionType FunctionType::clone(TypeRange inputs, TypeRange results) const {
  return get(getContext(), inputs, results);
}

//===- Helpers -------------------------------------------------------------===//

Type getElementTypeOrSelf(Type type) {
  if (auto shaped = dyn_cast_or_null<ShapedType>(type))
    return shaped.getElementType();
  return type;
}

// Gives a null type for a null attribute or one that carries no type, so callers must test the
// result.
Type getElementTypeOrSelf(Attribute attr) {
  if (auto typed = dyn_cast_or_null<TypedAttr>(attr))
    return getElementTypeOrSelf(typed.getType());
  return Type();
}

// Ranks must be equal, and sizes must agree wherever both are static. [?, 4] fits [8, 4], while
// [2, 4] against [8, 4] fails on the first dimension.
LogicalResult verifyCompatibleShape(ArrayRef<int64_t> shape1, ArrayRef<int64_t> shape2) {
  if (shape1.size() != shape2.size())
    return failure();
  for (size_t i = 0, e = shape1.size(); i < e; ++i) {
    int64_t a = shape1[i], b = shape2[i];
    if (!ShapedType::isDynamic(a) && !ShapedType::isDynamic(b) && a != b)
      return failure();
  }
  return success();
}

// Compares shapes, never element types. Two non-shaped types are compatible whatever they are, a
// shaped and a non-shaped one are not, and an unranked type goes with any shaped type.
LogicalResult verifyCompatibleShape(Type type1, Type type2) {
  auto shaped1 = dyn_cast<ShapedType>(type1);
  auto shaped2 = dyn_cast<ShapedType>(type2);
  if (!shaped1 && !shaped2)
    return success();
  if (!shaped1 || !shaped2)
    return failure();
  if (!shaped1.hasRank() || !shaped2.hasRank())
    return success();
  return verifyCompatibleShape(shaped1.getShape(), shaped2.getShape());
}

// Checks every pair, because compatibility does not carry over from neighbour to neighbour: [2]
// fits [?] and [?] fits [3], yet [2] and [3] clash. Lists of zero or one type succeed.
LogicalResult verifyCompatibleShapes(TypeRange types) {
  for (size_t i = 0, e = types.size(); i < e; ++i)
    for (size_t j = i + 1; j < e; ++j)
      if (failed(verifyCompatibleShape(types[i], types[j])))
        return failure();
  return success();
}

// Compares the two lists position by position and requires equal length; types within one list are
// not checked against each other.
LogicalResult verifyCompatibleShapes(TypeRange types1, TypeRange types2) {
  if (types1.size() != types2.size())
    return failure();
  for (size_t i = 0, e = types1.size(); i < e; ++i)
    if (failed(verifyCompatibleShape(types1[i], types2[i])))
      return failure();
  return success();
}

// Compares ranks only, not sizes. Non-shaped and unranked types are skipped, so a list without any
// ranked type succeeds.
LogicalResult verifyRanksMatch(TypeRange types) {
  std::optional<int64_t> rank;
  for (Type type : types) {
    auto shaped = dyn_cast<ShapedType>(type);
    if (!shaped || !shaped.hasRank())
      continue;
    // The first ranked type sets the reference. Later ones must equal it, so the assignment below
    // never changes a rank already set.
    if (rank && *rank != shaped.getRank())
      return failure();
    rank = shaped.getRank();
  }
  return success();
}

//===- Registration --------------------------------------------------------===//

void BuiltinDialect::registerTypes() {
  // Lists the concrete types whose get functions are defined above; a new one needs an entry here.
  // TensorType, ShapedType and FloatType are absent because they only group these types and have
  // no storage of their own here.
  addTypes<IntegerType, IndexType, NoneType, ComplexType, Float16Type, BFloat16Type, Float32Type,
           Float64Type, Float8E4M3FNType, Float8E5M2Type, Float8E8M0FNUType, Float6E2M3FNType,
           Float6E3M2FNType, Float4E2M1FNType, RankedTensorType, UnrankedTensorType, VectorType,
           FunctionType>();
}

} // namespace ozrel
