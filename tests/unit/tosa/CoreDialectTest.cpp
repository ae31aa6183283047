// Loading and registration of the dialect, its interfaces, and the check of
// shape operands.

#include "tosa/TosaDialect.h"
#include "tosa/TosaOps.h"

#include "brenvo/raw_ostream.h"
#include "ozrel/Bytecode/BytecodeImplementation.h"
#include "ozrel/Bytecode/BytecodeReader.h"
#include "ozrel/Bytecode/BytecodeWriter.h"
#include "ozrel/Dialect/Func/FuncOps.h"
#include "ozrel/IR/BuiltinOps.h"
#include "ozrel/IR/Diagnostics.h"
#include "ozrel/IR/IRMapping.h"
#include "ozrel/IR/OZRELContext.h"
#include "ozrel/IR/OperationSupport.h"
#include "ozrel/IR/Verifier.h"
#include "ozrel/Interfaces/InlinerInterface.h"
#include "ozrel/Interfaces/ShardingInterface.h"
#include "ozrel/Parser/Parser.h"
#include "ozrel/Printer/AsmState.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace ozrel::tosa {
// Operations named by the promise of the sharding interface.
class MatMulOp;
// Declarations are enough, because the tests use these classes only as keys for TypeID::get.
class AddOp;
class SelectOp;
// This class and the three after it serve the opposite check: the test expects no sharding promise
// for them.
class TableOp;
class ErfOp;
class CosOp;
class SinOp;
} // namespace ozrel::tosa

using namespace ozrel;
using namespace ozrel::tosa;

namespace {

/// Collects the messages of every diagnostic of a context.
class CapturedDiagnostics {
public:
  // The handler captures this, so the object must stay where it was created and must be destroyed
  // before the context.
  explicit CapturedDiagnostics(OZRELContext &ctx) : ctx(ctx) {
    id = ctx.getDiagEngine().registerHandler([this](Diagnostic &diag) {
      messages.push_back(diag.str());
      return success();
    });
  }
  // Without this the context would keep a handler that writes into a destroyed vector.
  ~CapturedDiagnostics() { ctx.getDiagEngine().eraseHandler(id); }
  // Public so that tests can read it and also clear it between steps.
  std::vector<std::string> messages;

private:
  OZRELContext &ctx;
  uint64_t id;
};

// Prints with default flags. Two modules can then be compared by their text, which is needed when
// they are separate objects with equal content.
std::string printOp(Operation *op) {
  std::string out;
  brenvo::raw_string_ostream os(out);
  op->print(os, OpPrintingFlags());
  os.flush();
  return out;
}

TEST(CoreDialect, LoadingLoadsTensorThenQuant) {
  OZRELContext ctx;
  // getLoadedDialect only looks a dialect up and does not load it, so null here proves that the
  // later presence of both comes from loading tosa.
  EXPECT_EQ(ctx.getLoadedDialect("tensor"), nullptr);
  EXPECT_EQ(ctx.getLoadedDialect("quant"), nullptr);
  TosaDialect *dialect = ctx.getOrLoadDialect<TosaDialect>();
  ASSERT_NE(dialect, nullptr);
  EXPECT_EQ(dialect->getNamespace(), "tosa");
  EXPECT_EQ(dialect->getTypeID(), TypeID::get<TosaDialect>());
  EXPECT_NE(ctx.getLoadedDialect("tensor"), nullptr);
  EXPECT_NE(ctx.getLoadedDialect("quant"), nullptr);
  // Loading again returns the same object.
  EXPECT_EQ(ctx.getOrLoadDialect("tosa"), dialect);
}

/// Stands in for "quant" and loads "tosa" while it is itself being loaded.
class LoadsTosaWhileLoading : public Dialect {
public:
  explicit LoadsTosaWhileLoading(OZRELContext *ctx)
      : Dialect(getDialectNamespace(), ctx, TypeID::get<LoadsTosaWhileLoading>()) {
    // Runs inside the constructor, so the context is still in the middle of loading "quant" when
    // tosa asks for its own dependencies.
    ctx->getOrLoadDialect<TosaDialect>();
  }
  static brenvo::StringRef getDialectNamespace() { return "quant"; }
};

TEST(CoreDialect, SkipsADependencyWhoseLoadIsUnderWay) {
  OZRELContext ctx;
  ctx.getOrLoadDialect<LoadsTosaWhileLoading>();
  EXPECT_NE(ctx.getLoadedDialect("tosa"), nullptr);
  EXPECT_NE(ctx.getLoadedDialect("tensor"), nullptr);
  // The "quant" in progress stays the only one.
  Dialect *quant = ctx.getLoadedDialect("quant");
  ASSERT_NE(quant, nullptr);
  // A second load under the same name would show up as another TypeID.
  EXPECT_EQ(quant->getTypeID(), TypeID::get<LoadsTosaWhileLoading>());
}

TEST(CoreDialect, LoadsByNamespaceFromARegistry) {
  DialectRegistry registry;
  // Inserting only records how to create the dialect; the check after the context is built
  // confirms that nothing is loaded yet.
  registry.insert<TosaDialect>();
  OZRELContext ctx(registry);
  EXPECT_EQ(ctx.getLoadedDialect("tosa"), nullptr);
  CapturedDiagnostics diags(ctx);
  // The first attribute of the namespace loads the dialect.
  Attribute attr = parseAttribute("#tosa.nan_mode<IGNORE>", &ctx);
  ASSERT_TRUE(attr);
  EXPECT_NE(ctx.getLoadedDialect("tosa"), nullptr);
  EXPECT_EQ(cast<NanPropagationModeAttr>(attr).getValue(), NanPropagationMode::IGNORE);
}

// Looks each class up by TypeID and checks the name and the owning dialect, which together tie a
// C++ class to its textual name.
TEST(CoreDialect, RegistersTwoTypesAndThirteenAttributes) {
  OZRELContext ctx;
  TosaDialect *dialect = ctx.getOrLoadDialect<TosaDialect>();
  const std::pair<TypeID, const char *> types[] = {
      {TypeID::get<mxint8Type>(), "tosa.mxint8"},
      {TypeID::get<shapeType>(), "tosa.shape"},
  };
  for (auto &[id, name] : types) {
    // lookupOrNull yields null for an unregistered class, so a missing registration is reported by
    // name and does not abort the program.
    const AbstractType *info = AbstractType::lookupOrNull(id, &ctx);
    ASSERT_NE(info, nullptr) << name;
    EXPECT_EQ(info->getName(), name);
    // Compared by address: the owner must be this very dialect object, not merely one with the
    // same namespace.
    EXPECT_EQ(&info->getDialect(), dialect);
  }
  // Interfaces are looked up on the registered type information, so no instance of the type has to
  // be created.
  EXPECT_TRUE(AbstractType::lookup(TypeID::get<mxint8Type>(), &ctx)
                  .hasInterface(DenseElementType::getInterfaceID()));
  // The counterpart of the check above: the shape type must not offer ShapedType.
  EXPECT_FALSE(AbstractType::lookup(TypeID::get<shapeType>(), &ctx)
                   .hasInterface(ShapedType::getInterfaceID()));

  const std::pair<TypeID, const char *> attrs[] = {
      {TypeID::get<UnaryOpQuantizationAttr>(), "tosa.unary_quant"},
      {TypeID::get<ConvOpQuantizationAttr>(), "tosa.conv_quant"},
      {TypeID::get<MatMulOpQuantizationAttr>(), "tosa.matmul_quant"},
      {TypeID::get<PadOpQuantizationAttr>(), "tosa.pad_quant"},
      {TypeID::get<ProfileAttr>(), "tosa.prof"},
      {TypeID::get<ExtensionAttr>(), "tosa.ext"},
      {TypeID::get<LevelAttr>(), "tosa.level"},
      {TypeID::get<SpecificationVersionAttr>(), "tosa.specification_version"},
      {TypeID::get<TargetEnvAttr>(), "tosa.target_env"},
      {TypeID::get<ResizeModeAttr>(), "tosa.resize_mode"},
      {TypeID::get<NanPropagationModeAttr>(), "tosa.nan_mode"},
      {TypeID::get<RoundingModeAttr>(), "tosa.rounding_mode"},
      {TypeID::get<BlockSizeAttr>(), "tosa.block_size"},
  };
  for (auto &[id, name] : attrs) {
    const AbstractAttribute *info = AbstractAttribute::lookupOrNull(id, &ctx);
    ASSERT_NE(info, nullptr) << name;
    EXPECT_EQ(info->getName(), name);
    EXPECT_EQ(&info->getDialect(), dialect);
  }
}

// The operations of the dialect and their sorted inherent attribute names.
const std::map<std::string, std::vector<std::string>> &operationTable() {
  // Built once, on the first call, and shared afterwards. The map orders its keys, so the order of
  // the entries below does not matter, but the names inside each vector must be sorted because
  // they are compared position by position.
  static const std::map<std::string, std::vector<std::string>> table = {
      {"tosa.abs", {}},
      {"tosa.add", {}},
      {"tosa.add_shape", {}},
      {"tosa.apply_scale", {"rounding_mode"}},
      {"tosa.argmax", {"axis", "nan_mode"}},
      {"tosa.arithmetic_right_shift", {"round"}},
      {"tosa.assert_equal_shape", {"allow_broadcast"}},
      {"tosa.avg_pool2d_adaptive", {"acc_type"}},
      {"tosa.avg_pool2d", {"acc_type", "kernel", "pad", "stride"}},
      {"tosa.bitwise_and", {}},
      {"tosa.bitwise_not", {}},
      {"tosa.bitwise_or", {}},
      {"tosa.bitwise_xor", {}},
      {"tosa.cast_from_block_scaled", {"block_size"}},
      {"tosa.cast", {}},
      {"tosa.cast_to_block_scaled", {"block_size"}},
      {"tosa.ceil", {}},
      {"tosa.clamp", {"max_val", "min_val", "nan_mode"}},
      {"tosa.clz", {}},
      {"tosa.concat", {"axis"}},
      {"tosa.concat_shape", {}},
      {"tosa.const", {"values"}},
      {"tosa.const_shape", {"values"}},
      {"tosa.conv2d_block_scaled", {"block_size"}},
      {"tosa.conv2d", {"acc_type", "dilation", "local_bound", "pad", "stride"}},
      {"tosa.conv3d", {"acc_type", "dilation", "local_bound", "pad", "stride"}},
      {"tosa.cos", {}},
      {"tosa.custom", {"domain_name", "implementation_attrs", "operator_name"}},
      {"tosa.depthwise_conv2d", {"acc_type", "dilation", "local_bound", "pad", "stride"}},
      {"tosa.dim", {"axis"}},
      {"tosa.div_ceil_shape", {}},
      {"tosa.div_floor_shape", {}},
      {"tosa.equal", {}},
      {"tosa.erf", {}},
      {"tosa.exp2_shape", {}},
      {"tosa.exp", {}},
      {"tosa.fft2d", {"inverse", "local_bound"}},
      {"tosa.floor", {}},
      {"tosa.gather", {}},
      {"tosa.greater_equal", {}},
      {"tosa.greater", {}},
      {"tosa.identity", {}},
      {"tosa.cond_if", {}},
      {"tosa.intdiv", {}},
      {"tosa.log2_ceil_shape", {}},
      {"tosa.log2_floor_shape", {}},
      {"tosa.log", {}},
      {"tosa.logical_and", {}},
      {"tosa.logical_left_shift", {}},
      {"tosa.logical_not", {}},
      {"tosa.logical_or", {}},
      {"tosa.logical_right_shift", {}},
      {"tosa.logical_xor", {}},
      {"tosa.matmul", {}},
      {"tosa.matmul_t_block_scaled", {"block_size"}},
      {"tosa.max_pool2d_adaptive", {"nan_mode"}},
      {"tosa.max_pool2d", {"kernel", "nan_mode", "pad", "stride"}},
      {"tosa.max_shape", {}},
      {"tosa.maximum", {"nan_mode"}},
      {"tosa.min_shape", {}},
      {"tosa.minimum", {"nan_mode"}},
      {"tosa.mod_shape", {}},
      {"tosa.mul", {}},
      {"tosa.mul_shape", {}},
      {"tosa.negate", {}},
      {"tosa.pad", {}},
      {"tosa.pow", {}},
      {"tosa.rfft2d", {"local_bound"}},
      {"tosa.reciprocal", {}},
      {"tosa.reduce_all", {"axis"}},
      {"tosa.reduce_any", {"axis"}},
      {"tosa.reduce_max", {"axis", "nan_mode"}},
      {"tosa.reduce_min", {"axis", "nan_mode"}},
      {"tosa.reduce_product", {"axis"}},
      {"tosa.reduce_sum", {"axis"}},
      {"tosa.rescale",
       {"input_unsigned", "output_unsigned", "per_channel", "rounding_mode", "scale32"}},
      {"tosa.reshape_block_scaled", {"block_size"}},
      {"tosa.reshape", {}},
      {"tosa.resize", {"mode"}},
      {"tosa.reverse", {"axis"}},
      {"tosa.row_gather_block_scaled", {"block_size"}},
      {"tosa.row_gather", {}},
      {"tosa.rsqrt", {}},
      {"tosa.scatter", {}},
      {"tosa.select", {}},
      {"tosa.sigmoid", {}},
      {"tosa.sin", {}},
      {"tosa.slice", {}},
      {"tosa.slice_shape", {}},
      {"tosa.sub", {}},
      {"tosa.sub_shape", {}},
      {"tosa.table", {}},
      {"tosa.tanh", {}},
      {"tosa.tile", {}},
      {"tosa.transpose_conv2d", {"acc_type", "local_bound", "out_pad", "stride"}},
      {"tosa.transpose", {"perms"}},
      {"tosa.variable", {"initial_value", "sym_name", "type", "var_shape"}},
      {"tosa.variable_read", {"name"}},
      {"tosa.variable_write", {"name"}},
      {"tosa.while_loop", {}},
      {"tosa.yield", {}},
  };
  return table;
}

TEST(CoreDialect, RegisteredOperationsAreThoseOfTheDialect) {
  // A name entered twice would collapse into one key and lower the size, so this also guards the
  // table against duplicates.
  ASSERT_EQ(operationTable().size(), 101u);
  OZRELContext ctx;
  TosaDialect *dialect = ctx.getOrLoadDialect<TosaDialect>();
  size_t registered = 0;
  // The context also holds operations of other dialects, such as those loaded as dependencies, so
  // the loop keeps only names starting with "tosa.".
  for (RegisteredOperationName name : ctx.getRegisteredOperations()) {
    if (!name.getStringRef().starts_with("tosa."))
      continue;
    ++registered;
    auto it = operationTable().find(name.getStringRef().str());
    // Has to be an assertion, because it is dereferenced below and must not be the end iterator.
    ASSERT_NE(it, operationTable().end()) << name.getStringRef().str();
    EXPECT_EQ(&name.getDialect(), dialect);
    std::vector<std::string> attrNames;
    for (StringAttr attrName : name.getAttributeNames())
      attrNames.push_back(attrName.str());
    // An order-sensitive comparison: for clamp the registered names must be exactly max_val,
    // min_val, nan_mode.
    EXPECT_EQ(attrNames, it->second) << it->first;
  }
  // Every counted name was found in the table and registered names are unique, so equal counts
  // mean the two sets are the same.
  EXPECT_EQ(registered, operationTable().size());
}

// A promise says that an operation will get an interface whose implementation is attached
// separately. The test samples three operations that have it and five that do not, then checks the
// total.
TEST(CoreDialect, PromisesShardingForThe35Operators) {
  OZRELContext ctx;
  ctx.getOrLoadDialect<TosaDialect>();
  TypeID sharding = TypeID::get<shard::ShardingInterface>();
  EXPECT_TRUE(ctx.hasPromisedInterface(TypeID::get<MatMulOp>(), sharding));
  EXPECT_TRUE(ctx.hasPromisedInterface(TypeID::get<AddOp>(), sharding));
  EXPECT_TRUE(ctx.hasPromisedInterface(TypeID::get<SelectOp>(), sharding));
  for (TypeID notPromised : {TypeID::get<TableOp>(), TypeID::get<ErfOp>(), TypeID::get<CosOp>(),
                             TypeID::get<SinOp>(), TypeID::get<ConstOp>()})
    EXPECT_FALSE(ctx.hasPromisedInterface(notPromised, sharding));
  size_t count = 0;
  // The list covers promises for every interface, so only pairs naming the sharding interface are
  // counted; the comparison adds 1 or 0.
  for (auto &[entity, iface] : ctx.getUnresolvedPromisedInterfaces())
    count += iface == sharding;
  // Nothing in this test attaches an implementation, so all the promises are still unresolved and
  // can be counted here.
  EXPECT_EQ(count, 35u);
}

TEST(CoreDialect, InterfacesAndOperationAttributes) {
  OZRELContext ctx;
  // The parsed source uses func.func and return, which need the func dialect.
  ctx.loadDialect<func::FuncDialect>();
  TosaDialect *dialect = ctx.getOrLoadDialect<TosaDialect>();
  // Needed for the dialect's attributes and types to go through bytecode, which a later test
  // exercises.
  EXPECT_NE(dialect->getRegisteredInterface<BytecodeDialectInterface>(), nullptr);
  auto *inliner = dialect->getRegisteredInterface<DialectInlinerInterface>();
  ASSERT_NE(inliner, nullptr);

  CapturedDiagnostics diags(ctx);
  // The operation is written in generic form: inherent attributes go between <{ and }>, while
  // tosa.target_env in the plain braces is a discardable attribute.
  OwningOpRef<ModuleOp> module = parseSourceString(R"(
    func.func @f() {
      %0 = "tosa.const_shape"() <{values = dense<[1, 2]> : tensor<2xindex>}> {tosa.target_env = #tosa.target_env<specification_version = "1.0", level = none, profiles = [], extensions = []>} : () -> !tosa.shape<2>
      return
    }
  )",
                                                   &ctx);
  ASSERT_TRUE(module) << (diags.messages.empty() ? "" : diags.messages[0]);
  auto fn = cast<func::FuncOp>(&module->getBody()->front());
  // The first operation of the function's entry block, which is the const_shape above.
  Operation *constShape = &fn.getBody().front().front();
  IRMapping mapping;
  // Any operation of the dialect may move into any region; regions may move
  // only into the control-flow operations.
  EXPECT_TRUE(inliner->isLegalToInline(constShape, &fn.getBody(), false, mapping));
  // This overload takes a source region instead of an operation. The destination is the function
  // body, whose parent func.func is not one of the control-flow operations, so the answer is no.
  EXPECT_FALSE(inliner->isLegalToInline(&fn.getBody(), &fn.getBody(), false, mapping));
  // A discardable "tosa." attribute on an operation passes the dialect's check.
  EXPECT_TRUE(succeeded(verify(module->getOperation())));
  // The streamed operand is evaluated only when the check fails, so messages[0] is not touched
  // while the list is empty.
  EXPECT_TRUE(diags.messages.empty()) << diags.messages[0];
}

// Writes a module to bytecode, reads it back in the same context and compares the printed forms.
TEST(CoreDialect, AttributesAndTypesSurviveBytecodeAsText) {
  OZRELContext ctx;
  ctx.loadDialect<func::FuncDialect>();
  ctx.getOrLoadDialect<TosaDialect>();
  CapturedDiagnostics diags(ctx);
  // Covers both dialect types, an enumeration, a quantization attribute, a target environment with
  // filled lists, and a dense constant with mxint8 elements.
  const char *source = R"(
    func.func @f(%arg0: !tosa.shape<3>, %arg1: tensor<2x!tosa.mxint8>) attributes {a = #tosa.nan_mode<IGNORE>, b = #tosa.unary_quant<input_zp = -1, output_zp = 2>, c = #tosa.target_env<specification_version = "1.1.draft", level = "8k", profiles = [pro_fp], extensions = [int16, shape]>, d = dense<[1, -2]> : tensor<2x!tosa.mxint8>} {
      return
    }
  )";
  OwningOpRef<ModuleOp> module = parseSourceString(source, &ctx);
  ASSERT_TRUE(module);
  std::string bytes;
  brenvo::raw_string_ostream os(bytes);
  ASSERT_TRUE(succeeded(writeBytecodeToFile(module->getOperation(), os)));
  // The reader below takes the string directly, so all output has to be in it first.
  os.flush();
  OwningOpRef<ModuleOp> back = readBytecodeModule(bytes, &ctx);
  ASSERT_TRUE(back) << (diags.messages.empty() ? "" : diags.messages[0]);
  // The two modules are different operations, so they are compared as text and not by identity.
  EXPECT_EQ(printOp(back->getOperation()), printOp(module->getOperation()));
}

/// Stands in for "tosa" in a writing context and records a dialect version.
class VersionedTosa : public Dialect {
public:
  // Takes the namespace "tosa" for itself, so it cannot share a context with the real dialect.
  explicit VersionedTosa(OZRELContext *ctx)
      : Dialect(getDialectNamespace(), ctx, TypeID::get<VersionedTosa>()) {
    // Lets "tosa.anything" parse even though this dialect registers no operations.
    allowUnknownOperations();
    // The bytecode writer asks a dialect for its version through this interface.
    addInterface(std::make_unique<WritesVersion>(this));
  }
  static brenvo::StringRef getDialectNamespace() { return "tosa"; }

private:
  struct WritesVersion : public BytecodeDialectInterface {
    explicit WritesVersion(Dialect *dialect) : BytecodeDialectInterface(dialect) {}
    // The version is a single variable-length integer, 1. Writing anything here is what makes the
    // bytecode carry a version entry for "tosa".
    void writeVersion(DialectBytecodeWriter &writer) const override { writer.writeVarInt(1); }
  };
};

TEST(CoreDialect, RefusesADialectVersionInBytecode) {
  // Declared outside the inner block because the bytes must outlive the writing context.
  std::string bytes;
  {
    // A separate context is required, since writer and reader each load a different class under
    // the same namespace. It is gone before reading starts.
    OZRELContext writing;
    writing.getOrLoadDialect<VersionedTosa>();
    writing.allowUnregisteredDialects();
    OwningOpRef<ModuleOp> module = parseSourceString(R"("tosa.anything"() : () -> ())", &writing);
    ASSERT_TRUE(module);
    brenvo::raw_string_ostream os(bytes);
    ASSERT_TRUE(succeeded(writeBytecodeToFile(module->getOperation(), os)));
    os.flush();
  }
  OZRELContext reading;
  reading.getOrLoadDialect<TosaDialect>();
  CapturedDiagnostics diags(reading);
  // A refused version makes the whole read fail, giving a null module.
  EXPECT_FALSE(readBytecodeModule(bytes, &reading));
  // Stops the test before messages[0] is read from an empty list.
  ASSERT_FALSE(diags.messages.empty());
  // Looks for the sentence anywhere in the message, so text around it does not matter.
  EXPECT_NE(diags.messages[0].find("Dialect does not support versioning"), std::string::npos)
      << diags.messages[0];
}

// Builds one operation for each kind of shape operand and calls the check on it directly. An
// operand passes if it is defined by a tosa shape operation; a block argument or a result of
// another dialect's operation does not.
TEST(CoreDialect, ShapeOperandsMustComeFromShapeOperators) {
  OZRELContext ctx;
  ctx.loadDialect<func::FuncDialect>();
  ctx.getOrLoadDialect<TosaDialect>();
  // The "test." operations belong to no loaded dialect and would otherwise be rejected by the
  // parser.
  ctx.allowUnregisteredDialects();
  CapturedDiagnostics diags(ctx);
  // %0 and %1 come from tosa shape operations, %2 comes from a foreign one, and %arg0 has no
  // defining operation at all. The tensor %arg1 is not a shape, so the check must ignore it.
  OwningOpRef<ModuleOp> module = parseSourceString(R"(
    func.func @f(%arg0: !tosa.shape<2>, %arg1: tensor<2xi32>) {
      %0 = "tosa.const_shape"() <{values = dense<[1, 2]> : tensor<2xindex>}> : () -> !tosa.shape<2>
      %1 = "tosa.add_shape"(%0, %0) : (!tosa.shape<2>, !tosa.shape<2>) -> !tosa.shape<2>
      %2 = "test.make_shape"() : () -> !tosa.shape<2>
      "test.none"() : () -> ()
      "test.tensor_only"(%arg1) : (tensor<2xi32>) -> ()
      "test.from_const_shape"(%arg1, %0) : (tensor<2xi32>, !tosa.shape<2>) -> ()
      "test.from_add_shape"(%1) : (!tosa.shape<2>) -> ()
      "test.from_argument"(%0, %arg0) : (!tosa.shape<2>, !tosa.shape<2>) -> ()
      "test.from_other_dialect"(%2) : (!tosa.shape<2>) -> ()
      return
    }
  )",
                                                   &ctx);
  ASSERT_TRUE(module) << (diags.messages.empty() ? "" : diags.messages[0]);
  // Maps an operation's name to the expected verdict. An operation without operands, or with only
  // tensor operands, passes because there is nothing to resolve.
  std::map<std::string, bool> expectPass = {
      {"test.none", true},
      {"test.tensor_only", true},
      {"test.from_const_shape", true},
      {"test.from_add_shape", true},
      {"test.from_argument", false},
      {"test.from_other_dialect", false},
  };
  auto fn = cast<func::FuncOp>(&module->getBody()->front());
  size_t checked = 0;
  for (Operation &op : fn.getBody().front()) {
    auto it = expectPass.find(op.getName().getStringRef().str());
    // Skips the operations that only produce shapes, and the return.
    if (it == expectPass.end())
      continue;
    ++checked;
    // Cleared for each operation so that the count below covers this call alone.
    diags.messages.clear();
    // Called as a plain function because the test operations are unregistered and so carry no
    // traits that would run it during verification.
    bool passed = succeeded(OpTrait::tosa::verifyTosaResolvableShapeOperands(&op));
    EXPECT_EQ(passed, it->second) << it->first;
    if (it->second) {
      EXPECT_TRUE(diags.messages.empty()) << it->first;
    } else {
      // One message per failing operation. In test.from_argument the first operand, %0, is fine
      // and the second, %arg0, is not, so the check has to look beyond the first operand.
      ASSERT_EQ(diags.messages.size(), 1u) << it->first;
      EXPECT_EQ(diags.messages[0],
                "'" + it->first + "' op shape operand is not compile time resolvable");
    }
  }
  // Guards against a table entry whose operation was never met in the function, which would
  // otherwise go unnoticed.
  EXPECT_EQ(checked, expectPass.size());
}

} // namespace
