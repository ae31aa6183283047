#include "tosa/TosaDialect.h"

#include "TosaDialectInterfaces.h"

#include "ozrel/Dialect/Quant/QuantDialect.h"
#include "ozrel/Dialect/Tensor/TensorOps.h"
#include "ozrel/IR/Diagnostics.h"
#include "ozrel/IR/OZRELContext.h"
#include "ozrel/IR/OpDefinition.h"
#include "ozrel/IR/OpImplementation.h"
#include "ozrel/Interfaces/ShardingInterface.h"

#include "tosa/TosaAttributes.h"
#include "tosa/TosaOpsRegistration.h"
#include "tosa/TosaTypes.h"

#include <array>

OZREL_DEFINE_EXPLICIT_TYPE_ID(ozrel::tosa::TosaDialect)

namespace ozrel {
namespace tosa {

namespace {
/// A list of attribute classes.
template <typename... As>
struct AttrClasses {
  static constexpr size_t size = sizeof...(As);
};

/// Every attribute class of the dialect, in registration order: registered,
/// parsed and printed from this one list.
using AllAttrClasses =
    AttrClasses<UnaryOpQuantizationAttr, ConvOpQuantizationAttr, MatMulOpQuantizationAttr,
                PadOpQuantizationAttr, ProfileAttr, ExtensionAttr, LevelAttr,
                SpecificationVersionAttr, TargetEnvAttr, ResizeModeAttr, NanPropagationModeAttr,
                RoundingModeAttr, BlockSizeAttr>;
} // namespace

TosaDialect::TosaDialect(OZRELContext *context)
    : Dialect(getDialectNamespace(), context, TypeID::get<TosaDialect>()) {
  // A dialect whose load is already under way further up the call chain
  // finishes there; loading it again here would recurse.
  if (!context->isDialectLoading(tensor::TensorDialect::getDialectNamespace()))
    context->getOrLoadDialect<tensor::TensorDialect>();
  if (!context->isDialectLoading(quant::QuantDialect::getDialectNamespace()))
    context->getOrLoadDialect<quant::QuantDialect>();
  initialize();
}

TosaDialect::~TosaDialect() = default;

void TosaDialect::initialize() {
  addType<mxint8Type>();
  addType<shapeType>();
  // The generated list of every operation class, in byte order of the names;
  // each family's source instantiates the models of its own classes.
  registerOperations<
#include "tosa/TosaOpsList.inc"
      >(*this);
  [this]<typename... As>(AttrClasses<As...>) { addAttributes<As...>(); }(AllAttrClasses{});
  addTosaDialectInterfaces(*this);
  declarePromisedInterfaces<shard::ShardingInterface, TOSA_PROMISED_SHARDINGINTERFACE>();
}

//===--- Types ---===//

Type TosaDialect::parseType(DialectAsmParser &parser) const {
  SMLoc loc = parser.getCurrentLocation();
  StringRef mnemonic;
  if (failed(parser.parseOptionalKeyword(&mnemonic)))
    return Type();
  if (mnemonic.empty()) {
    const StringRef mnemonics[] = {mxint8Type::getMnemonic(), shapeType::getMnemonic()};
    parser.codeCompleteExpectedTokens(mnemonics);
  }
  if (mnemonic == mxint8Type::getMnemonic())
    return mxint8Type::get(getContext());
  if (mnemonic == shapeType::getMnemonic())
    return shapeType::parse(parser);
  parser.emitError(loc) << "unknown  type `" << mnemonic << "` in dialect `" << getNamespace()
                        << "`";
  return Type();
}

void TosaDialect::printType(Type type, DialectAsmPrinter &printer) const {
  if (isa<mxint8Type>(type)) {
    printer.getStream() << mxint8Type::getMnemonic();
    return;
  }
  if (auto shape = dyn_cast<shapeType>(type)) {
    printer.getStream() << shapeType::getMnemonic();
    shape.print(printer);
  }
}

//===--- Attributes ---===//

namespace {

/// One row of the attribute syntax table: a class's mnemonic and parser.
struct AttrSyntaxEntry {
  const char *mnemonic;
  Attribute (*parse)(AsmParser &, Type);
};

template <typename... As>
std::array<AttrSyntaxEntry, sizeof...(As)> syntaxTable(AttrClasses<As...>) {
  return {{{As::getMnemonic(), &As::parse}...}};
}

const std::array<AttrSyntaxEntry, AllAttrClasses::size> kAttrSyntax = syntaxTable(AllAttrClasses{});

/// Writes the mnemonic and body when `attr` is of class AttrT.
template <typename AttrT>
bool printIf(Attribute attr, DialectAsmPrinter &printer) {
  auto typed = dyn_cast<AttrT>(attr);
  if (!typed)
    return false;
  printer.getStream() << AttrT::getMnemonic();
  typed.print(printer);
  return true;
}

} // namespace

Attribute TosaDialect::parseAttribute(DialectAsmParser &parser, Type type) const {
  SMLoc loc = parser.getCurrentLocation();
  StringRef mnemonic;
  if (failed(parser.parseOptionalKeyword(&mnemonic)))
    return Attribute();
  if (mnemonic.empty()) {
    brenvo::SmallVector<StringRef, AllAttrClasses::size> mnemonics;
    for (const AttrSyntaxEntry &entry : kAttrSyntax)
      mnemonics.push_back(entry.mnemonic);
    parser.codeCompleteExpectedTokens(mnemonics);
  }
  for (const AttrSyntaxEntry &entry : kAttrSyntax)
    if (mnemonic == StringRef(entry.mnemonic))
      return entry.parse(parser, type);
  parser.emitError(loc) << "unknown attribute `" << mnemonic << "` in dialect `" << getNamespace()
                        << "`";
  return Attribute();
}

void TosaDialect::printAttribute(Attribute attr, DialectAsmPrinter &printer) const {
  [&]<typename... As>(AttrClasses<As...>) {
    (void)(printIf<As>(attr, printer) || ...);
  }(AllAttrClasses{});
}

} // namespace tosa
} // namespace ozrel
