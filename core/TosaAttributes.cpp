/*
 * Turns the tosa dialect's attributes into text and back, and builds and reads their uniqued
 * storage. Three families share the work: zero-point records go through one key-driven reader and
 * writer, enumeration attributes share a template steered by a per-attribute syntax struct, and
 * the target environment has its own reader with a fixed field order. A parse method reports its
 * errors through the parser and returns a null attribute on failure; on success it ends in get,
 * which hands the values to the context. What print writes must be readable by the matching parse,
 * so a change to one side usually needs the same change on the other.
 */
#include "tosa/TosaAttributes.h"

#include "brenvo/SmallVector.h"
#include "ozrel/IR/Diagnostics.h"
#include "ozrel/IR/OpImplementation.h"

#include <optional>
#include <string>

// These stand outside the namespaces, hence the fully qualified names. There is one definition per
// attribute class, and an attribute added to this file needs its own line here.
OZREL_DEFINE_EXPLICIT_TYPE_ID(ozrel::tosa::UnaryOpQuantizationAttr)
OZREL_DEFINE_EXPLICIT_TYPE_ID(ozrel::tosa::ConvOpQuantizationAttr)
OZREL_DEFINE_EXPLICIT_TYPE_ID(ozrel::tosa::MatMulOpQuantizationAttr)
OZREL_DEFINE_EXPLICIT_TYPE_ID(ozrel::tosa::PadOpQuantizationAttr)
OZREL_DEFINE_EXPLICIT_TYPE_ID(ozrel::tosa::ProfileAttr)
OZREL_DEFINE_EXPLICIT_TYPE_ID(ozrel::tosa::ExtensionAttr)
OZREL_DEFINE_EXPLICIT_TYPE_ID(ozrel::tosa::LevelAttr)
OZREL_DEFINE_EXPLICIT_TYPE_ID(ozrel::tosa::SpecificationVersionAttr)
OZREL_DEFINE_EXPLICIT_TYPE_ID(ozrel::tosa::TargetEnvAttr)
OZREL_DEFINE_EXPLICIT_TYPE_ID(ozrel::tosa::ResizeModeAttr)
OZREL_DEFINE_EXPLICIT_TYPE_ID(ozrel::tosa::NanPropagationModeAttr)
OZREL_DEFINE_EXPLICIT_TYPE_ID(ozrel::tosa::RoundingModeAttr)
OZREL_DEFINE_EXPLICIT_TYPE_ID(ozrel::tosa::BlockSizeAttr)

namespace ozrel {
namespace tosa {

namespace {

//===--- Zero-point records ---===//

/// Reads `<KEY = INT, ...>` with every key of `keys` exactly once, in any
/// order, into `values` (indexed like `keys`). `className` names the
/// attribute in the value error.
ParseResult parseZeroPoints(AsmParser &parser, StringRef className, ArrayRef<StringRef> keys,
                            MutableArrayRef<int64_t> values) {
  // Parser calls follow the convention that a ParseResult tests true on failure, so each `if
  // (parser.parse...)` here is the error branch.
  if (parser.parseLess())
    return failure();
  // One flag per key. The loop below runs exactly once per key and refuses repeats, so finishing
  // it proves that every slot of `values` was written.
  brenvo::SmallVector<bool, 2> seen(keys.size(), false);
  for (size_t entry = 0; entry < keys.size(); ++entry) {
    StringRef key;
    if (parser.parseKeyword(&key))
      return parser.emitError(parser.getCurrentLocation(), "expected a parameter name in struct");
    if (parser.parseEqual())
      return failure();
    // `keys.size()` stands for "not found". A key that was already seen is skipped by the search
    // as well, so a duplicate and an unknown name end in the same error. For example, with keys
    // input_zp and output_zp, `<output_zp = 3, input_zp = -1>` finds index 1, then index 0, and
    // leaves values as {-1, 3}.
    size_t index = keys.size();
    for (size_t i = 0; i < keys.size(); ++i)
      if (keys[i] == key && !seen[i])
        index = i;
    if (index == keys.size())
      return parser.emitError(parser.getCurrentLocation())
             << "duplicate or unknown struct parameter name: " << key;
    seen[index] = true;
    // The number goes to the slot of its key, not to the slot of its position in the text; this is
    // what makes the order free.
    if (parser.parseInteger(values[index]))
      return parser.emitError(parser.getCurrentLocation())
             << "failed to parse " << className << " parameter '" << key
             << "' which is to be a `int64_t`";
    // A comma is demanded between entries but not after the last. A record that leaves out a key
    // therefore fails here: `<input_zp = 1>` meets `>` where the comma should be.
    if (entry + 1 < keys.size() && parser.parseComma())
      return failure();
  }
  // No comma is consumed after the last key, so a surplus entry or a trailing comma fails at this
  // check.
  return parser.parseGreater();
}

/// Writes `<KEY = INT, ...>`.
void printZeroPoints(AsmPrinter &printer, ArrayRef<StringRef> keys, ArrayRef<int64_t> values) {
  // Entries are written in table order, whatever order the source used, so `<output_zp = 3,
  // input_zp = -1>` is printed as `<input_zp = -1, output_zp = 3>`.
  raw_ostream &os = printer.getStream();
  os << "<";
  for (size_t i = 0; i < keys.size(); ++i) {
    if (i)
      os << ", ";
    os << keys[i] << " = " << static_cast<long long>(values[i]);
  }
  os << ">";
}

// The position of a key in these tables is the position of its value in the parse and print
// arrays, and from there the argument order of get. Reordering a table without its class's methods
// would swap the two zero points silently, since both are plain integers.
const StringRef kUnaryKeys[] = {"input_zp", "output_zp"};
const StringRef kConvKeys[] = {"input_zp", "weight_zp"};
const StringRef kMatMulKeys[] = {"a_zp", "b_zp"};
const StringRef kPadKeys[] = {"input_zp"};

//===--- Enumeration attributes ---===//

/// How one enumeration attribute reads and writes its value.
template <typename ConcreteT>
struct EnumAttrSyntax;

// An enumeration's keywords, in the order of its case table.
#define TOSA_ENUM_KEYWORD(NAME, VALUE, TEXT) TEXT,

// Each specialization supplies what TosaEnumAttr::parse and print need: `typeName` and `listed`
// for the error on an unknown case, `failedMessage` for the error that ends any failed value,
// symbolize and stringify for the two directions, and `quoted` to choose the printed form. The
// reader takes keywords and strings alike, so `quoted` matters only for output that must be read
// back.
template <>
struct EnumAttrSyntax<ProfileAttr> {
  static constexpr const char *typeName = "::ozrel::tosa::Profile";
  static constexpr const char *failedMessage = "failed to parse Tosa_ProfileAttr parameter 'value' "
                                               "which is to be a `::ozrel::tosa::Profile`";
  // The message lists "none" last, unlike the case table.
  static constexpr const char *listed[] = {"pro_int", "pro_fp", "none"};
  static std::optional<Profile> symbolize(StringRef s) { return symbolizeProfile(s); }
  static StringRef stringify(Profile v) { return stringifyProfile(v); }
  static bool quoted(Profile) { return false; }
};

template <>
struct EnumAttrSyntax<ExtensionAttr> {
  static constexpr const char *typeName = "::ozrel::tosa::Extension";
  static constexpr const char *failedMessage =
      "failed to parse Tosa_ExtensionAttr parameter "
      "'value' which is to be a `::ozrel::tosa::Extension`";
  // Expanding the case table with TOSA_ENUM_KEYWORD leaves just the texts, so this list follows
  // the table when a case is added.
  static constexpr const char *listed[] = {TOSA_EXTENSION_CASES(TOSA_ENUM_KEYWORD)};
  static std::optional<Extension> symbolize(StringRef s) { return symbolizeExtension(s); }
  static StringRef stringify(Extension v) { return stringifyExtension(v); }
  static bool quoted(Extension) { return false; }
};

template <>
struct EnumAttrSyntax<LevelAttr> {
  static constexpr const char *typeName = "::ozrel::tosa::Level";
  static constexpr const char *failedMessage =
      "failed to parse Tosa_LevelAttr parameter 'value' which is to be a `::ozrel::tosa::Level`";
  static constexpr const char *listed[] = {TOSA_LEVEL_CASES(TOSA_ENUM_KEYWORD)};
  static std::optional<Level> symbolize(StringRef s) { return symbolizeLevel(s); }
  static StringRef stringify(Level v) { return stringifyLevel(v); }
  // `8k` starts with a digit, so it is no bare keyword.
  static bool quoted(Level v) { return v == Level::eightK; }
};

template <>
struct EnumAttrSyntax<SpecificationVersionAttr> {
  static constexpr const char *typeName = "::ozrel::tosa::SpecificationVersion";
  static constexpr const char *failedMessage =
      "failed to parse Tosa_SpecificationVersion parameter 'value' which is to be a "
      "`::ozrel::tosa::SpecificationVersion`";
  static constexpr const char *listed[] = {TOSA_SPECIFICATIONVERSION_CASES(TOSA_ENUM_KEYWORD)};
  static std::optional<SpecificationVersion> symbolize(StringRef s) {
    return symbolizeSpecificationVersion(s);
  }
  static StringRef stringify(SpecificationVersion v) { return stringifySpecificationVersion(v); }
  // True for every value that has a named case. Version texts such as `1.0` start with a digit, so
  // they could not be read back as bare keywords.
  static bool quoted(SpecificationVersion v) {
    return symbolizeSpecificationVersion(static_cast<uint32_t>(v)).has_value();
  }
};

template <>
struct EnumAttrSyntax<ResizeModeAttr> {
  static constexpr const char *typeName = "::ozrel::tosa::ResizeMode";
  static constexpr const char *failedMessage =
      "failed to parse Tosa_ResizeModeAttr parameter "
      "'value' which is to be a `::ozrel::tosa::ResizeMode`";
  static constexpr const char *listed[] = {TOSA_RESIZEMODE_CASES(TOSA_ENUM_KEYWORD)};
  static std::optional<ResizeMode> symbolize(StringRef s) { return symbolizeResizeMode(s); }
  static StringRef stringify(ResizeMode v) { return stringifyResizeMode(v); }
  static bool quoted(ResizeMode) { return false; }
};

template <>
struct EnumAttrSyntax<NanPropagationModeAttr> {
  static constexpr const char *typeName = "::ozrel::tosa::NanPropagationMode";
  static constexpr const char *failedMessage =
      "failed to parse Tosa_NanPropagationModeAttr parameter 'value' which is to be a "
      "`::ozrel::tosa::NanPropagationMode`";
  static constexpr const char *listed[] = {TOSA_NANPROPAGATIONMODE_CASES(TOSA_ENUM_KEYWORD)};
  static std::optional<NanPropagationMode> symbolize(StringRef s) {
    return symbolizeNanPropagationMode(s);
  }
  static StringRef stringify(NanPropagationMode v) { return stringifyNanPropagationMode(v); }
  static bool quoted(NanPropagationMode) { return false; }
};

template <>
struct EnumAttrSyntax<RoundingModeAttr> {
  static constexpr const char *typeName = "::ozrel::tosa::RoundingMode";
  static constexpr const char *failedMessage =
      "failed to parse Tosa_RoundingModeAttr parameter 'value' which is to be a "
      "`::ozrel::tosa::RoundingMode`";
  static constexpr const char *listed[] = {TOSA_ROUNDINGMODE_CASES(TOSA_ENUM_KEYWORD)};
  static std::optional<RoundingMode> symbolize(StringRef s) { return symbolizeRoundingMode(s); }
  static StringRef stringify(RoundingMode v) { return stringifyRoundingMode(v); }
  static bool quoted(RoundingMode) { return false; }
};

template <>
struct EnumAttrSyntax<BlockSizeAttr> {
  static constexpr const char *typeName = "::ozrel::tosa::BlockSize";
  static constexpr const char *failedMessage =
      "failed to parse Tosa_BlockSizeAttr parameter "
      "'value' which is to be a `::ozrel::tosa::BlockSize`";
  static constexpr const char *listed[] = {TOSA_BLOCKSIZE_CASES(TOSA_ENUM_KEYWORD)};

#undef TOSA_ENUM_KEYWORD
  static std::optional<BlockSize> symbolize(StringRef s) {
    return symbolizeBlockSize(s);
  }
  static StringRef stringify(BlockSize v) {
    return stringifyBlockSize(v);
  }
  static bool quoted(BlockSize) {
    return false;
  }
};

//===--- Target environment fields ---===//

/// Reads one field of a target environment: a keyword or string naming a case.
template <typename EnumT>
ParseResult parseTargetEnvField(AsmParser &parser, EnumT &result,
                                std::optional<EnumT> (*symbolize)(StringRef),
                                StringRef expectedKeyword, StringRef expectedOneOf) {
  // Taken before the token is consumed, so that both errors below point at the offending word and
  // not at what follows it.
  SMLoc loc = parser.getCurrentLocation();
  std::string text;
  // The optional form is used so that a token that is neither keyword nor string gets the caller's
  // message. The two failures stay distinct: no word at all gives `expectedKeyword`, while a word
  // that names no case gives `expectedOneOf` followed by that word.
  if (failed(parser.parseOptionalKeywordOrString(&text)))
    return parser.emitError(loc, expectedKeyword);
  std::optional<EnumT> value = symbolize(text);
  if (!value)
    return parser.emitError(loc) << expectedOneOf << text;
  // Written only on success; after a failure the caller's variable keeps its earlier value.
  result = *value;
  return success();
}

ParseResult parseVersionField(AsmParser &parser, SpecificationVersion &result) {
  // symbolizeSpecificationVersion is overloaded for text and for integers; the function pointer
  // type of the parameter selects the text overload.
  return parseTargetEnvField<SpecificationVersion>(
      parser, result, &symbolizeSpecificationVersion,
      "expected keyword for TOSA specification version",
      "expected one of [\"1.0\"1.0, \"1.1.draft\"1.1.draft] for TOSA specification version, "
      "got: ");
}

ParseResult parseLevelField(AsmParser &parser, Level &result) {
  return parseTargetEnvField<Level>(
      parser, result, &symbolizeLevel, "expected keyword for supported TOSA levels",
      "expected one of [none, \"8k\"8k] for supported TOSA levels, got: ");
}

ParseResult parseProfileField(AsmParser &parser, Profile &result) {
  return parseTargetEnvField<Profile>(
      parser, result, &symbolizeProfile, "expected keyword for supported TOSA profiles",
      "expected one of [pro_int, pro_fp, none] for supported TOSA profiles, got: ");
}

ParseResult parseExtensionField(AsmParser &parser, Extension &result) {
  // The names in this message are spelled out by hand, unlike the `listed` table of ExtensionAttr,
  // so a new extension case has to be added to the text as well.
  return parseTargetEnvField<Extension>(
      parser, result, &symbolizeExtension, "expected keyword for supported TOSA extensions",
      "expected one of [none, int16, int4, bf16, fp8e4m3, fp8e5m2, fft, variable, controlflow, "
      "doubleround, inexactround, dynamic, mxfp, int64, mxfp_conv, shape] for supported TOSA "
      "extensions, got: ");
}

/// Reads `[FIELD, ...]`; an empty pair of brackets is an empty list. A
/// failing element reports `failedMessage` after its own error.
template <typename EnumT>
ParseResult parseTargetEnvList(AsmParser &parser, brenvo::SmallVectorImpl<EnumT> &result,
                               ParseResult (*parseField)(AsmParser &, EnumT &),
                               StringRef failedMessage) {
  if (parser.parseLSquare())
    return failure();
  // Handles `[]` before the element reader runs, which would otherwise take the closing bracket
  // for a missing keyword and report an error.
  if (succeeded(parser.parseOptionalRSquare()))
    return success();
  // Elements are appended in source order and repeats are kept; nothing here sorts or merges them.
  // A bad element gives two errors, first the one from `parseField` and then `failedMessage`,
  // whereas a missing closing bracket is reported by parseRSquare alone.
  if (parser.parseCommaSeparatedList([&]() -> ParseResult {
        EnumT value{};
        if (parseField(parser, value))
          return failure();
        result.push_back(value);
        return success();
      }))
    return parser.emitError(parser.getCurrentLocation(), failedMessage);
  return parser.parseRSquare();
}

} // namespace

//===--- Storage of the target environment ---===//

namespace detail {

// Lists are compared element by element, so order counts: environments with profiles `[pro_int,
// pro_fp]` and `[pro_fp, pro_int]` are different attributes.
bool TargetEnvAttrStorage::operator==(const KeyTy &key) const {
  return version == std::get<0>(key) && level == std::get<1>(key) && profiles == std::get<2>(key) &&
         extensions == std::get<3>(key);
}

// Must cover nothing that operator== ignores, or equal keys could hash apart and be stored twice.
// The lists are hashed by content, with the element count turned into a byte count, and not by the
// address of the array, because a lookup key usually points at a caller's temporary.
hash_code TargetEnvAttrStorage::hashKey(const KeyTy &key) {
  ArrayRef<Profile> profiles = std::get<2>(key);
  ArrayRef<Extension> extensions = std::get<3>(key);
  return brenvo::hash_combine(
      static_cast<uint32_t>(std::get<0>(key)), static_cast<uint32_t>(std::get<1>(key)),
      ozrel::detail::hashKeyBytes(profiles.data(), profiles.size() * sizeof(Profile)),
      ozrel::detail::hashKeyBytes(extensions.data(), extensions.size() * sizeof(Extension)));
}

TargetEnvAttrStorage *TargetEnvAttrStorage::construct(StorageUniquer::StorageAllocator &allocator,
                                                      const KeyTy &key) {
  // The lists in the key are views of memory the caller owns, such as the local vectors in
  // TargetEnvAttr::parse, which are gone once that returns. Copying them into the allocator lets
  // the storage, and the views getProfiles and getExtensions hand out, outlive the call.
  ArrayRef<Profile> profiles = allocator.copyInto(std::get<2>(key));
  ArrayRef<Extension> extensions = allocator.copyInto(std::get<3>(key));
  return new (allocator.allocate<TargetEnvAttrStorage>())
      TargetEnvAttrStorage(std::get<0>(key), std::get<1>(key), profiles, extensions);
}

//===--- Enumeration attributes ---===//

template <typename ConcreteT, typename EnumT>
Attribute TosaEnumAttr<ConcreteT, EnumT>::parse(AsmParser &parser, Type) {
  using Syntax = EnumAttrSyntax<ConcreteT>;
  if (parser.parseLess())
    return Attribute();
  // Remembered so that the list of valid cases is reported at the value itself; the closing
  // message further down uses the position reached by then.
  SMLoc valueLoc = parser.getCurrentLocation();
  std::string text;
  // Stays empty both when there is no keyword or string and when the word names no case, so the
  // two failures share the exit below. An unknown word such as `<foo>` yields the list of cases
  // and then `failedMessage`.
  std::optional<EnumT> value;
  if (succeeded(parser.parseKeywordOrString(&text))) {
    value = Syntax::symbolize(text);
    if (!value) {
      // Scoped to this block, so the diagnostic is finished before the next error is started.
      InFlightDiagnostic diag = parser.emitError(valueLoc);
      diag << "expected " << Syntax::typeName << " to be one of: ";
      bool first = true;
      for (const char *listed : Syntax::listed) {
        if (!first)
          diag << ", ";
        diag << listed;
        first = false;
      }
    }
  }
  if (!value) {
    parser.emitError(parser.getCurrentLocation(), Syntax::failedMessage);
    return Attribute();
  }
  if (parser.parseGreater())
    return Attribute();
  return ConcreteT::get(parser.getContext(), *value);
}

template <typename ConcreteT, typename EnumT>
void TosaEnumAttr<ConcreteT, EnumT>::print(AsmPrinter &printer) const {
  using Syntax = EnumAttrSyntax<ConcreteT>;
  raw_ostream &os = printer.getStream();
  EnumT value = getValue();
  os << "<";
  if (Syntax::quoted(value))
    os << "\"" << Syntax::stringify(value) << "\"";
  else
    os << Syntax::stringify(value);
  os << ">";
}

// The members of the template are defined in this source file, so other translation units can link
// to them only through these instantiations. They must come after the EnumAttrSyntax
// specializations, which parse and print use. A new enumeration attribute needs a specialization
// above and a line here.
template class TosaEnumAttr<ProfileAttr, Profile>;
template class TosaEnumAttr<ExtensionAttr, Extension>;
template class TosaEnumAttr<LevelAttr, Level>;
template class TosaEnumAttr<SpecificationVersionAttr, SpecificationVersion>;
template class TosaEnumAttr<ResizeModeAttr, ResizeMode>;
template class TosaEnumAttr<NanPropagationModeAttr, NanPropagationMode>;
template class TosaEnumAttr<RoundingModeAttr, RoundingMode>;
template class TosaEnumAttr<BlockSizeAttr, BlockSize>;

} // namespace detail

//===--- Quantization attributes ---===//

UnaryOpQuantizationAttr UnaryOpQuantizationAttr::get(OZRELContext *context, int64_t inputZp,
                                                     int64_t outputZp) {
  // The tuple is the uniquing key: asking twice for the same pair in one context gives the same
  // attribute. Its order fixes what `first` and `second` mean in the getters below.
  return Base::get(context, std::make_tuple(inputZp, outputZp));
}
int64_t UnaryOpQuantizationAttr::getInputZp() const {
  return getImpl()->first;
}
int64_t UnaryOpQuantizationAttr::getOutputZp() const {
  return getImpl()->second;
}
Attribute UnaryOpQuantizationAttr::parse(AsmParser &parser, Type) {
  // The zeros are not defaults for omitted keys: parseZeroPoints succeeds only when each key was
  // given, so both are overwritten before get is reached.
  int64_t values[2] = {0, 0};
  if (parseZeroPoints(parser, "Tosa_UnaryOpQuantizationAttr", kUnaryKeys, values))
    return Attribute();
  return get(parser.getContext(), values[0], values[1]);
}
void UnaryOpQuantizationAttr::print(AsmPrinter &printer) const {
  // Must list the values in the order of kUnaryKeys, since printZeroPoints pairs them by index.
  const int64_t values[] = {getInputZp(), getOutputZp()};
  printZeroPoints(printer, kUnaryKeys, values);
}

ConvOpQuantizationAttr ConvOpQuantizationAttr::get(OZRELContext *context, int64_t inputZp,
                                                   int64_t weightZp) {
  return Base::get(context, std::make_tuple(inputZp, weightZp));
}
int64_t ConvOpQuantizationAttr::getInputZp() const {
  return getImpl()->first;
}
int64_t ConvOpQuantizationAttr::getWeightZp() const {
  return getImpl()->second;
}
Attribute ConvOpQuantizationAttr::parse(AsmParser &parser, Type) {
  int64_t values[2] = {0, 0};
  if (parseZeroPoints(parser, "Tosa_ConvOpQuantizationAttr", kConvKeys, values))
    return Attribute();
  return get(parser.getContext(), values[0], values[1]);
}
void ConvOpQuantizationAttr::print(AsmPrinter &printer) const {
  // Same pairing by index, here with kConvKeys: the input zero point first, then the weight one.
  const int64_t values[] = {getInputZp(), getWeightZp()};
  printZeroPoints(printer, kConvKeys, values);
}

MatMulOpQuantizationAttr MatMulOpQuantizationAttr::get(OZRELContext *context, int64_t aZp,
                                                       int64_t bZp) {
  return Base::get(context, std::make_tuple(aZp, bZp));
}
int64_t MatMulOpQuantizationAttr::getAZp() const {
  return getImpl()->first;
}
int64_t MatMulOpQuantizationAttr::getBZp() const {
  return getImpl()->second;
}
Attribute MatMulOpQuantizationAttr::parse(AsmParser &parser, Type) {
  int64_t values[2] = {0, 0};
  if (parseZeroPoints(parser, "Tosa_MatMulOpQuantizationAttr", kMatMulKeys, values))
    return Attribute();
  return get(parser.getContext(), values[0], values[1]);
}
void MatMulOpQuantizationAttr::print(AsmPrinter &printer) const {
  const int64_t values[] = {getAZp(), getBZp()};
  printZeroPoints(printer, kMatMulKeys, values);
}

PadOpQuantizationAttr PadOpQuantizationAttr::get(OZRELContext *context, int64_t inputZp) {
  // A single value still travels as a one-element tuple, and is read back through `first` like the
  // first value of the pairs.
  return Base::get(context, std::make_tuple(inputZp));
}
int64_t PadOpQuantizationAttr::getInputZp() const {
  return getImpl()->first;
}
Attribute PadOpQuantizationAttr::parse(AsmParser &parser, Type) {
  int64_t values[1] = {0};
  if (parseZeroPoints(parser, "Tosa_PadOpQuantizationAttr", kPadKeys, values))
    return Attribute();
  return get(parser.getContext(), values[0]);
}
void PadOpQuantizationAttr::print(AsmPrinter &printer) const {
  const int64_t values[] = {getInputZp()};
  printZeroPoints(printer, kPadKeys, values);
}

//===--- Target environment ---===//

TargetEnvAttr TargetEnvAttr::get(OZRELContext *context, SpecificationVersion version, Level level,
                                 ArrayRef<Profile> profiles, ArrayRef<Extension> extensions) {
  // The key only borrows the two lists; TargetEnvAttrStorage::construct copies them if a new
  // storage is made. The caller's arrays therefore need to live no longer than this call.
  return Base::get(context, std::make_tuple(version, level, profiles, extensions));
}
SpecificationVersion TargetEnvAttr::getSpecificationVersion() const {
  return getImpl()->version;
}
Level TargetEnvAttr::getLevel() const {
  return getImpl()->level;
}
ArrayRef<Profile> TargetEnvAttr::getProfiles() const {
  // A view into the uniqued storage, not a copy, in the order in which the profiles were given to
  // get.
  return getImpl()->profiles;
}
ArrayRef<Extension> TargetEnvAttr::getExtensions() const {
  return getImpl()->extensions;
}

Attribute TargetEnvAttr::parse(AsmParser &parser, Type) {
  SpecificationVersion version{};
  Level level{};
  brenvo::SmallVector<Profile, 4> profiles;
  brenvo::SmallVector<Extension, 8> extensions;

  // Unlike the zero-point records, the four fields must all be present and in this order:
  // specification_version, level, profiles, extensions. The `||` chain stops at the first failure,
  // so later tokens are not touched after an error.
  if (parser.parseLess() || parser.parseKeyword("specification_version") || parser.parseEqual())
    return Attribute();
  // parseVersionField has already said what was wrong with the word; this second error names the
  // parameter it belongs to. The level field does the same, while for the two lists
  // parseTargetEnvList is given the message and emits it itself.
  if (parseVersionField(parser, version)) {
    parser.emitError(parser.getCurrentLocation(),
                     "failed to parse Tosa_TargetEnv parameter 'specification_version' which is "
                     "to be a `SpecificationVersion`");
    return Attribute();
  }
  if (parser.parseComma() || parser.parseKeyword("level") || parser.parseEqual())
    return Attribute();
  if (parseLevelField(parser, level)) {
    parser.emitError(parser.getCurrentLocation(),
                     "failed to parse Tosa_TargetEnv parameter 'level' which is to be a `Level`");
    return Attribute();
  }
  if (parser.parseComma() || parser.parseKeyword("profiles") || parser.parseEqual() ||
      parseTargetEnvList<Profile>(parser, profiles, &parseProfileField,
                                  "failed to parse Tosa_TargetEnv parameter 'profiles' which is "
                                  "to be a `::brenvo::ArrayRef<Profile>`"))
    return Attribute();
  if (parser.parseComma() || parser.parseKeyword("extensions") || parser.parseEqual() ||
      parseTargetEnvList<Extension>(parser, extensions, &parseExtensionField,
                                    "failed to parse Tosa_TargetEnv parameter 'extensions' which "
                                    "is to be a `::brenvo::ArrayRef<Extension>`"))
    return Attribute();
  if (parser.parseGreater())
    return Attribute();
  return get(parser.getContext(), version, level, profiles, extensions);
}

void TargetEnvAttr::print(AsmPrinter &printer) const {
  raw_ostream &os = printer.getStream();
  // The version is always written in quotes, for the same reason as in SpecificationVersionAttr. A
  // whole attribute body looks like `<specification_version = "1.0", level = "8k", profiles =
  // [pro_int, pro_fp], extensions = []>`.
  os << "<specification_version = \"" << stringifySpecificationVersion(getSpecificationVersion())
     << "\", level = ";
  Level level = getLevel();
  // Every level but `none` is quoted here, whereas LevelAttr quotes only `eightK`. A further level
  // with a plain keyword would print differently in the two places, though parseLevelField reads
  // either form.
  if (level == Level::none)
    os << "none";
  else
    os << "\"" << stringifyLevel(level) << "\"";
  os << ", profiles = [";
  bool first = true;
  for (Profile profile : getProfiles()) {
    if (!first)
      os << ", ";
    os << stringifyProfile(profile);
    first = false;
  }
  os << "], extensions = [";
  // Reset for the second list; otherwise its first extension would be preceded by a comma whenever
  // the profile list was not empty, and the text could not be parsed again.
  first = true;
  for (Extension extension : getExtensions()) {
    if (!first)
      os << ", ";
    os << stringifyExtension(extension);
    first = false;
  }
  os << "]>";
}

} // namespace tosa
} // namespace ozrel
