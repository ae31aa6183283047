#ifndef TOSA_TOSAATTRIBUTES_H
#define TOSA_TOSAATTRIBUTES_H

// The dialect's 13 attributes: four records of zero points, eight holders of
// one enumeration value each, and the target environment. All are uniqued by
// their parameters in the context and written `#tosa.MNEMONIC<...>`.

#include "brenvo/ArrayRef.h"
#include "brenvo/Hashing.h"
#include "ozrel/IR/AttributeSupport.h"
#include "ozrel/IR/Attributes.h"
#include "tosa/TosaEnums.h"

#include <cstdint>
#include <tuple>

namespace ozrel {
namespace tosa {
class UnaryOpQuantizationAttr;
class ConvOpQuantizationAttr;
class MatMulOpQuantizationAttr;
class PadOpQuantizationAttr;
class ProfileAttr;
class ExtensionAttr;
class LevelAttr;
class SpecificationVersionAttr;
class TargetEnvAttr;
class ResizeModeAttr;
class NanPropagationModeAttr;
class RoundingModeAttr;
class BlockSizeAttr;
} // namespace tosa
} // namespace ozrel

OZREL_DECLARE_EXPLICIT_TYPE_ID(ozrel::tosa::UnaryOpQuantizationAttr)
OZREL_DECLARE_EXPLICIT_TYPE_ID(ozrel::tosa::ConvOpQuantizationAttr)
OZREL_DECLARE_EXPLICIT_TYPE_ID(ozrel::tosa::MatMulOpQuantizationAttr)
OZREL_DECLARE_EXPLICIT_TYPE_ID(ozrel::tosa::PadOpQuantizationAttr)
OZREL_DECLARE_EXPLICIT_TYPE_ID(ozrel::tosa::ProfileAttr)
OZREL_DECLARE_EXPLICIT_TYPE_ID(ozrel::tosa::ExtensionAttr)
OZREL_DECLARE_EXPLICIT_TYPE_ID(ozrel::tosa::LevelAttr)
OZREL_DECLARE_EXPLICIT_TYPE_ID(ozrel::tosa::SpecificationVersionAttr)
OZREL_DECLARE_EXPLICIT_TYPE_ID(ozrel::tosa::TargetEnvAttr)
OZREL_DECLARE_EXPLICIT_TYPE_ID(ozrel::tosa::ResizeModeAttr)
OZREL_DECLARE_EXPLICIT_TYPE_ID(ozrel::tosa::NanPropagationModeAttr)
OZREL_DECLARE_EXPLICIT_TYPE_ID(ozrel::tosa::RoundingModeAttr)
OZREL_DECLARE_EXPLICIT_TYPE_ID(ozrel::tosa::BlockSizeAttr)

namespace ozrel {

class AsmParser;
class AsmPrinter;
class Type;

namespace tosa {

namespace detail {

/// The storage of an attribute holding two zero points.
struct TwoZeroPointsAttrStorage : public AttributeStorage {
  /// The two zero points in parameter order.
  using KeyTy = std::tuple<int64_t, int64_t>;
  explicit TwoZeroPointsAttrStorage(const KeyTy &key)
      : first(std::get<0>(key)), second(std::get<1>(key)) {}
  /// Equal when both zero points are equal.
  bool operator==(const KeyTy &key) const { return KeyTy(first, second) == key; }
  /// The combined hash of the zero points in order.
  static hash_code hashKey(const KeyTy &key) {
    return brenvo::hash_combine(std::get<0>(key), std::get<1>(key));
  }
  /// Makes the storage in the context's allocator.
  static TwoZeroPointsAttrStorage *construct(StorageUniquer::StorageAllocator &allocator,
                                             const KeyTy &key) {
    return new (allocator.allocate<TwoZeroPointsAttrStorage>()) TwoZeroPointsAttrStorage(key);
  }
  int64_t first;
  int64_t second;
};

/// The storage of an attribute holding one zero point.
struct OneZeroPointAttrStorage : public AttributeStorage {
  /// The zero point.
  using KeyTy = std::tuple<int64_t>;
  explicit OneZeroPointAttrStorage(const KeyTy &key) : first(std::get<0>(key)) {}
  /// Equal when the zero points are equal.
  bool operator==(const KeyTy &key) const { return std::get<0>(key) == first; }
  /// The hash of the zero point.
  static hash_code hashKey(const KeyTy &key) { return brenvo::hash_combine(std::get<0>(key)); }
  /// Makes the storage in the context's allocator.
  static OneZeroPointAttrStorage *construct(StorageUniquer::StorageAllocator &allocator,
                                            const KeyTy &key) {
    return new (allocator.allocate<OneZeroPointAttrStorage>()) OneZeroPointAttrStorage(key);
  }
  int64_t first;
};

/// The storage of input_zp and output_zp.
using UnaryOpQuantizationAttrStorage = TwoZeroPointsAttrStorage;
/// The storage of input_zp and weight_zp.
using ConvOpQuantizationAttrStorage = TwoZeroPointsAttrStorage;
/// The storage of a_zp and b_zp.
using MatMulOpQuantizationAttrStorage = TwoZeroPointsAttrStorage;
/// The storage of input_zp.
using PadOpQuantizationAttrStorage = OneZeroPointAttrStorage;

/// The storage of an attribute holding one value of enumeration EnumT.
template <typename EnumT>
struct EnumAttrStorage : public AttributeStorage {
  /// The value's 32-bit representation.
  using KeyTy = uint32_t;
  explicit EnumAttrStorage(uint32_t value) : value(value) {}
  /// Equal values are the same attribute.
  bool operator==(const KeyTy &key) const { return value == key; }
  /// The hash of the value.
  static hash_code hashKey(const KeyTy &key) { return brenvo::hash_value(key); }
  /// Makes the storage in the context's allocator.
  static EnumAttrStorage *construct(StorageUniquer::StorageAllocator &allocator, const KeyTy &key) {
    return new (allocator.allocate<EnumAttrStorage>()) EnumAttrStorage(key);
  }
  uint32_t value;
};

/// The storage of ProfileAttr.
using ProfileAttrStorage = EnumAttrStorage<Profile>;
/// The storage of ExtensionAttr.
using ExtensionAttrStorage = EnumAttrStorage<Extension>;
/// The storage of LevelAttr.
using LevelAttrStorage = EnumAttrStorage<Level>;
/// The storage of SpecificationVersionAttr.
using SpecificationVersionAttrStorage = EnumAttrStorage<SpecificationVersion>;
/// The storage of ResizeModeAttr.
using ResizeModeAttrStorage = EnumAttrStorage<ResizeMode>;
/// The storage of NanPropagationModeAttr.
using NanPropagationModeAttrStorage = EnumAttrStorage<NanPropagationMode>;
/// The storage of RoundingModeAttr.
using RoundingModeAttrStorage = EnumAttrStorage<RoundingMode>;
/// The storage of BlockSizeAttr.
using BlockSizeAttrStorage = EnumAttrStorage<BlockSize>;

/// The storage of TargetEnvAttr; both lists are copied into the context.
struct TargetEnvAttrStorage : public AttributeStorage {
  /// Version, level, profiles, extensions, lists kept in the order given.
  using KeyTy = std::tuple<SpecificationVersion, Level, brenvo::ArrayRef<Profile>,
                           brenvo::ArrayRef<Extension>>;
  TargetEnvAttrStorage(SpecificationVersion version, Level level,
                       brenvo::ArrayRef<Profile> profiles, brenvo::ArrayRef<Extension> extensions)
      : version(version), level(level), profiles(profiles), extensions(extensions) {}
  /// Equal when all four parameters are equal, lists element by element.
  bool operator==(const KeyTy &key) const;
  /// The combined hash of the parameters and the bytes of both lists.
  static hash_code hashKey(const KeyTy &key);
  /// Makes the storage, copying the lists into the context's allocator.
  static TargetEnvAttrStorage *construct(StorageUniquer::StorageAllocator &allocator,
                                         const KeyTy &key);
  SpecificationVersion version;
  Level level;
  brenvo::ArrayRef<Profile> profiles;
  brenvo::ArrayRef<Extension> extensions;
};

} // namespace detail

//===--- Quantization attributes ---===//

/// The zero points of a unary operator's input and output.
class UnaryOpQuantizationAttr : public Attribute::AttrBase<UnaryOpQuantizationAttr, Attribute,
                                                           detail::UnaryOpQuantizationAttrStorage> {
public:
  using Base::Base;
  /// The registered name.
  static constexpr const char *name = "tosa.unary_quant";
  /// The mnemonic after `#tosa.`.
  static constexpr const char *getMnemonic() { return "unary_quant"; }
  /// The uniqued attribute of these zero points.
  static UnaryOpQuantizationAttr get(OZRELContext *context, int64_t inputZp, int64_t outputZp);
  /// The input zero point.
  int64_t getInputZp() const;
  /// The output zero point.
  int64_t getOutputZp() const;
  /// Reads `<input_zp = N, output_zp = N>` (keys in any order); null after reporting.
  static Attribute parse(AsmParser &parser, Type type);
  /// Writes `<input_zp = N, output_zp = N>`.
  void print(AsmPrinter &printer) const;
  /// The full text, as for any attribute.
  using Attribute::print;
};

/// The zero points of a convolution's input and weights.
class ConvOpQuantizationAttr : public Attribute::AttrBase<ConvOpQuantizationAttr, Attribute,
                                                          detail::ConvOpQuantizationAttrStorage> {
public:
  using Base::Base;
  /// The registered name.
  static constexpr const char *name = "tosa.conv_quant";
  /// The mnemonic after `#tosa.`.
  static constexpr const char *getMnemonic() { return "conv_quant"; }
  /// The uniqued attribute of these zero points.
  static ConvOpQuantizationAttr get(OZRELContext *context, int64_t inputZp, int64_t weightZp);
  /// The input zero point.
  int64_t getInputZp() const;
  /// The weight zero point.
  int64_t getWeightZp() const;
  /// Reads `<input_zp = N, weight_zp = N>` (keys in any order); null after reporting.
  static Attribute parse(AsmParser &parser, Type type);
  /// Writes `<input_zp = N, weight_zp = N>`.
  void print(AsmPrinter &printer) const;
  /// The full text, as for any attribute.
  using Attribute::print;
};

/// The zero points of a matmul's two operands.
class MatMulOpQuantizationAttr
    : public Attribute::AttrBase<MatMulOpQuantizationAttr, Attribute,
                                 detail::MatMulOpQuantizationAttrStorage> {
public:
  using Base::Base;
  /// The registered name.
  static constexpr const char *name = "tosa.matmul_quant";
  /// The mnemonic after `#tosa.`.
  static constexpr const char *getMnemonic() { return "matmul_quant"; }
  /// The uniqued attribute of these zero points.
  static MatMulOpQuantizationAttr get(OZRELContext *context, int64_t aZp, int64_t bZp);
  /// The zero point of operand a.
  int64_t getAZp() const;
  /// The zero point of operand b.
  int64_t getBZp() const;
  /// Reads `<a_zp = N, b_zp = N>` (keys in any order); null after reporting.
  static Attribute parse(AsmParser &parser, Type type);
  /// Writes `<a_zp = N, b_zp = N>`.
  void print(AsmPrinter &printer) const;
  /// The full text, as for any attribute.
  using Attribute::print;
};

/// The zero point of a pad's input.
class PadOpQuantizationAttr : public Attribute::AttrBase<PadOpQuantizationAttr, Attribute,
                                                         detail::PadOpQuantizationAttrStorage> {
public:
  using Base::Base;
  /// The registered name.
  static constexpr const char *name = "tosa.pad_quant";
  /// The mnemonic after `#tosa.`.
  static constexpr const char *getMnemonic() { return "pad_quant"; }
  /// The uniqued attribute of this zero point.
  static PadOpQuantizationAttr get(OZRELContext *context, int64_t inputZp);
  /// The input zero point.
  int64_t getInputZp() const;
  /// Reads `<input_zp = N>`; null after reporting.
  static Attribute parse(AsmParser &parser, Type type);
  /// Writes `<input_zp = N>`.
  void print(AsmPrinter &printer) const;
  /// The full text, as for any attribute.
  using Attribute::print;
};

//===--- Enumeration attributes ---===//

namespace detail {
/// The shared body of the eight attributes holding one enumeration value;
/// their parse and print are defined (and instantiated) in the library.
template <typename ConcreteT, typename EnumT>
class TosaEnumAttr
    : public Attribute::AttrBase<ConcreteT, Attribute, detail::EnumAttrStorage<EnumT>> {
  using AttrBaseT = Attribute::AttrBase<ConcreteT, Attribute, detail::EnumAttrStorage<EnumT>>;

public:
  using AttrBaseT::AttrBaseT;
  /// This class, for `using Base::Base;` in the concrete class.
  using Base = TosaEnumAttr;
  /// The enumeration held.
  using ValueType = EnumT;

  /// The uniqued attribute of `value`; the value is not checked.
  static ConcreteT get(OZRELContext *context, EnumT value) {
    return AttrBaseT::get(context, static_cast<uint32_t>(value));
  }
  /// The value held.
  EnumT getValue() const { return static_cast<EnumT>(this->getImpl()->value); }

  /// Reads `<VALUE>`, the value bare or quoted; null after reporting.
  static Attribute parse(AsmParser &parser, Type type);
  /// Writes `<VALUE>`.
  void print(AsmPrinter &printer) const;
  /// The full text, as for any attribute.
  using Attribute::print;
};
} // namespace detail

/// A TOSA profile as an attribute.
class ProfileAttr : public detail::TosaEnumAttr<ProfileAttr, Profile> {
public:
  using Base::Base;
  /// The registered name.
  static constexpr const char *name = "tosa.prof";
  /// The mnemonic after `#tosa.`.
  static constexpr const char *getMnemonic() { return "prof"; }
};

/// A TOSA extension as an attribute.
class ExtensionAttr : public detail::TosaEnumAttr<ExtensionAttr, Extension> {
public:
  using Base::Base;
  /// The registered name.
  static constexpr const char *name = "tosa.ext";
  /// The mnemonic after `#tosa.`.
  static constexpr const char *getMnemonic() { return "ext"; }
};

/// A TOSA level as an attribute; 8k prints quoted.
class LevelAttr : public detail::TosaEnumAttr<LevelAttr, Level> {
public:
  using Base::Base;
  /// The registered name.
  static constexpr const char *name = "tosa.level";
  /// The mnemonic after `#tosa.`.
  static constexpr const char *getMnemonic() { return "level"; }
};

/// A TOSA specification version as an attribute; it prints quoted.
class SpecificationVersionAttr
    : public detail::TosaEnumAttr<SpecificationVersionAttr, SpecificationVersion> {
public:
  using Base::Base;
  /// The registered name.
  static constexpr const char *name = "tosa.specification_version";
  /// The mnemonic after `#tosa.`.
  static constexpr const char *getMnemonic() { return "specification_version"; }
};

/// The interpolation mode of tosa.resize.
class ResizeModeAttr : public detail::TosaEnumAttr<ResizeModeAttr, ResizeMode> {
public:
  using Base::Base;
  /// The registered name.
  static constexpr const char *name = "tosa.resize_mode";
  /// The mnemonic after `#tosa.`.
  static constexpr const char *getMnemonic() { return "resize_mode"; }
};

/// The NaN propagation mode of an operator.
class NanPropagationModeAttr
    : public detail::TosaEnumAttr<NanPropagationModeAttr, NanPropagationMode> {
public:
  using Base::Base;
  /// The registered name.
  static constexpr const char *name = "tosa.nan_mode";
  /// The mnemonic after `#tosa.`.
  static constexpr const char *getMnemonic() { return "nan_mode"; }
};

/// The rounding mode of tosa.rescale and tosa.apply_scale.
class RoundingModeAttr : public detail::TosaEnumAttr<RoundingModeAttr, RoundingMode> {
public:
  using Base::Base;
  /// The registered name.
  static constexpr const char *name = "tosa.rounding_mode";
  /// The mnemonic after `#tosa.`.
  static constexpr const char *getMnemonic() { return "rounding_mode"; }
};

/// The block size of a block-scaled operator.
class BlockSizeAttr : public detail::TosaEnumAttr<BlockSizeAttr, BlockSize> {
public:
  using Base::Base;
  /// The registered name.
  static constexpr const char *name = "tosa.block_size";
  /// The mnemonic after `#tosa.`.
  static constexpr const char *getMnemonic() { return "block_size"; }
};

//===--- Target environment ---===//

/// A TOSA target environment: specification version, level, enabled
/// profiles and extensions (lists kept as given, unchecked).
class TargetEnvAttr
    : public Attribute::AttrBase<TargetEnvAttr, Attribute, detail::TargetEnvAttrStorage> {
public:
  using Base::Base;
  /// The registered name.
  static constexpr const char *name = "tosa.target_env";
  /// The mnemonic after `#tosa.`.
  static constexpr const char *getMnemonic() { return "target_env"; }
  /// The uniqued attribute of these parameters.
  static TargetEnvAttr get(OZRELContext *context, SpecificationVersion version, Level level,
                           brenvo::ArrayRef<Profile> profiles,
                           brenvo::ArrayRef<Extension> extensions);
  /// The specification version.
  SpecificationVersion getSpecificationVersion() const;
  /// The level.
  Level getLevel() const;
  /// The profiles, in the order given.
  brenvo::ArrayRef<Profile> getProfiles() const;
  /// The extensions, in the order given.
  brenvo::ArrayRef<Extension> getExtensions() const;
  /// Reads the four parameters in their fixed order; null after reporting.
  static Attribute parse(AsmParser &parser, Type type);
  /// Writes the four parameters.
  void print(AsmPrinter &printer) const;
  /// The full text, as for any attribute.
  using Attribute::print;
};

} // namespace tosa
} // namespace ozrel

#endif // TOSA_TOSAATTRIBUTES_H
