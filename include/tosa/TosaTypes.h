#ifndef TOSA_TOSATYPES_H
#define TOSA_TOSATYPES_H

// The dialect's two types: the type of a compile-time shape value
// (!tosa.shape<N>) and the 8-bit element type of block-scaled data
// (!tosa.mxint8).

#include "brenvo/ArrayRef.h"
#include "brenvo/LogicalResult.h"
#include "brenvo/STLFunctionalExtras.h"
#include "brenvo/SmallVector.h"
#include "ozrel/IR/Attributes.h"
#include "ozrel/IR/BuiltinTypeInterfaces.h"
#include "ozrel/IR/TypeSupport.h"
#include "ozrel/IR/Types.h"

namespace ozrel {
namespace tosa {
class mxint8Type;
class shapeType;
} // namespace tosa
} // namespace ozrel

OZREL_DECLARE_EXPLICIT_TYPE_ID(ozrel::tosa::mxint8Type)
OZREL_DECLARE_EXPLICIT_TYPE_ID(ozrel::tosa::shapeType)

namespace ozrel {

class AsmParser;
class AsmPrinter;
class InFlightDiagnostic;
class Operation;

namespace tosa {

namespace detail {
/// The storage of a shape type: its rank.
struct shapeTypeStorage : public TypeStorage {
  /// The rank.
  using KeyTy = int;
  explicit shapeTypeStorage(int rank) : rank(rank) {}
  /// Equal ranks are the same type.
  bool operator==(const KeyTy &key) const { return rank == key; }
  /// Hash of a rank.
  static hash_code hashKey(const KeyTy &key) { return brenvo::hash_value(key); }
  /// Makes the storage in the context's allocator.
  static shapeTypeStorage *construct(StorageUniquer::StorageAllocator &allocator,
                                     const KeyTy &key) {
    return new (allocator.allocate<shapeTypeStorage>()) shapeTypeStorage(key);
  }
  int rank;
};
} // namespace detail

/// The 8-bit integer element type of block-scaled data; dense constants store
/// it like a signless 8-bit integer.
class mxint8Type : public Type::TypeBase<mxint8Type, Type, TypeStorage, DenseElementType::Trait> {
public:
  using Base::Base;
  /// The registered name.
  static constexpr const char *name = "tosa.mxint8";
  /// The mnemonic after `!tosa.`.
  static constexpr const char *getMnemonic() { return "mxint8"; }

  /// The one instance of the context.
  static mxint8Type get(OZRELContext *context);

  /// 8 bits per element.
  size_t getDenseElementBitSize() const;
  /// The element whose raw byte is `rawData`, as the signless i8 type reads it.
  Attribute convertToAttribute(brenvo::ArrayRef<char> rawData) const;
  /// Appends the byte of an i8 integer attribute; fails for any other attribute.
  brenvo::LogicalResult convertFromAttribute(Attribute attr,
                                             brenvo::SmallVectorImpl<char> &result) const;
};

/// The type of a compile-time shape value of `rank` elements.
class shapeType : public Type::TypeBase<shapeType, Type, detail::shapeTypeStorage> {
public:
  using Base::Base;
  /// The registered name.
  static constexpr const char *name = "tosa.shape";
  /// The mnemonic after `!tosa.`.
  static constexpr const char *getMnemonic() { return "shape"; }

  /// The shape type of `rank`; the rank is not checked.
  static shapeType get(OZRELContext *context, int rank);
  /// Like get after verify; null when the rank is invalid.
  static shapeType getChecked(brenvo::function_ref<InFlightDiagnostic()> emitError,
                              OZRELContext *context, int rank);
  /// Checks that the rank is not negative.
  static brenvo::LogicalResult verify(brenvo::function_ref<InFlightDiagnostic()> emitError,
                                      int rank);

  /// The number of elements of the shape value.
  int getRank() const;

  /// Reads `<RANK>` after the mnemonic; null after reporting.
  static Type parse(AsmParser &parser);
  /// Writes `<RANK>`.
  void print(AsmPrinter &printer) const;
  /// The full text, as for any type.
  using Type::print;
};

/// True when `type` is a shape type.
bool isa_tosa_shape_type(Type type);

/// The bit width of an element type: 8 for mxint8, else the integer or float width.
unsigned getBitWidth(Type type);

} // namespace tosa
} // namespace ozrel

#endif // TOSA_TOSATYPES_H
