// The dialect registers exactly its 101 operation classes, in byte order of
// the class names, each with its sorted inherent attribute names, and promises
// sharding for its 35 elementwise and matmul operators in declaration order.

#include "tosa/TosaDialect.h"
#include "tosa/TosaOps.h"

#include "ozrel/IR/OZRELContext.h"
#include "ozrel/IR/OperationSupport.h"
#include "ozrel/Interfaces/ShardingInterface.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

using namespace ozrel;
using namespace ozrel::tosa;

namespace {

// Row i here and element i of tableClassIDs() must describe the same class, since the tests pair
// the two lists purely by index. Adding an operation therefore means editing both lists at the
// same position, and the expected count of 101 with them.
struct OpRow {
  // Only printed in failure messages; no test compares this text with the name of the C++ class.
  const char *className;
  // The full name with its dialect prefix. It is both the lookup key for each row and the row's
  // entry in the set of expected names.
  const char *mnemonic;
  // Compared as a whole vector, so a different order fails just as a missing name does: clamp must
  // give max_val, min_val, nan_mode in that order.
  std::vector<std::string> attrs; // inherent attribute names, sorted
};

// Transcribed by hand from the dialect's registration table.
const std::vector<OpRow> &opRows() {
  // Built on the first call and kept for the whole run, so the returned reference stays valid.
  // Byte order puts digits before capitals and capitals before small letters: Log2CeilShapeOp
  // comes before LogOp, LogOp before LogicalAndOp, and RFFT2dOp before ReciprocalOp. The mnemonics
  // do not follow that order, as IfOp with tosa.cond_if shows.
  static const std::vector<OpRow> rows = {
    {"AbsOp", "tosa.abs", {}},
    {"AddOp", "tosa.add", {}},
    {"AddShapeOp", "tosa.add_shape", {}},
    {"ApplyScaleOp", "tosa.apply_scale", {"rounding_mode"}},
    {"ArgMaxOp", "tosa.argmax", {"axis", "nan_mode"}},
    {"ArithmeticRightShiftOp", "tosa.arithmetic_right_shift", {"round"}},
    {"AssertEqualShapeOp", "tosa.assert_equal_shape", {"allow_broadcast"}},
    {"AvgPool2dAdaptiveOp", "tosa.avg_pool2d_adaptive", {"acc_type"}},
    {"AvgPool2dOp", "tosa.avg_pool2d", {"acc_type", "kernel", "pad", "stride"}},
    {"BitwiseAndOp", "tosa.bitwise_and", {}},
    {"BitwiseNotOp", "tosa.bitwise_not", {}},
    {"BitwiseOrOp", "tosa.bitwise_or", {}},
    {"BitwiseXorOp", "tosa.bitwise_xor", {}},
    {"CastFromBlockScaledOp", "tosa.cast_from_block_scaled", {"block_size"}},
    {"CastOp", "tosa.cast", {}},
    {"CastToBlockScaledOp", "tosa.cast_to_block_scaled", {"block_size"}},
    {"CeilOp", "tosa.ceil", {}},
    {"ClampOp", "tosa.clamp", {"max_val", "min_val", "nan_mode"}},
    {"ClzOp", "tosa.clz", {}},
    {"ConcatOp", "tosa.concat", {"axis"}},
    {"ConcatShapeOp", "tosa.concat_shape", {}},
    {"ConstOp", "tosa.const", {"values"}},
    {"ConstShapeOp", "tosa.const_shape", {"values"}},
    {"Conv2DBlockScaledOp", "tosa.conv2d_block_scaled", {"block_size"}},
    {"Conv2DOp", "tosa.conv2d", {"acc_type", "dilation", "local_bound", "pad", "stride"}},
    {"Conv3DOp", "tosa.conv3d", {"acc_type", "dilation", "local_bound", "pad", "stride"}},
    {"CosOp", "tosa.cos", {}},
    {"CustomOp", "tosa.custom", {"domain_name", "implementation_attrs", "operator_name"}},
    {"DepthwiseConv2DOp", "tosa.depthwise_conv2d", {"acc_type", "dilation", "local_bound", "pad", "stride"}},
    {"DimOp", "tosa.dim", {"axis"}},
    {"DivCeilShapeOp", "tosa.div_ceil_shape", {}},
    {"DivFloorShapeOp", "tosa.div_floor_shape", {}},
    {"EqualOp", "tosa.equal", {}},
    {"ErfOp", "tosa.erf", {}},
    {"Exp2ShapeOp", "tosa.exp2_shape", {}},
    {"ExpOp", "tosa.exp", {}},
    {"FFT2dOp", "tosa.fft2d", {"inverse", "local_bound"}},
    {"FloorOp", "tosa.floor", {}},
    {"GatherOp", "tosa.gather", {}},
    {"GreaterEqualOp", "tosa.greater_equal", {}},
    {"GreaterOp", "tosa.greater", {}},
    {"IdentityOp", "tosa.identity", {}},
    {"IfOp", "tosa.cond_if", {}},
    {"IntDivOp", "tosa.intdiv", {}},
    {"Log2CeilShapeOp", "tosa.log2_ceil_shape", {}},
    {"Log2FloorShapeOp", "tosa.log2_floor_shape", {}},
    {"LogOp", "tosa.log", {}},
    {"LogicalAndOp", "tosa.logical_and", {}},
    {"LogicalLeftShiftOp", "tosa.logical_left_shift", {}},
    {"LogicalNotOp", "tosa.logical_not", {}},
    {"LogicalOrOp", "tosa.logical_or", {}},
    {"LogicalRightShiftOp", "tosa.logical_right_shift", {}},
    {"LogicalXorOp", "tosa.logical_xor", {}},
    {"MatMulOp", "tosa.matmul", {}},
    {"MatmulTBlockScaledOp", "tosa.matmul_t_block_scaled", {"block_size"}},
    {"MaxPool2dAdaptiveOp", "tosa.max_pool2d_adaptive", {"nan_mode"}},
    {"MaxPool2dOp", "tosa.max_pool2d", {"kernel", "nan_mode", "pad", "stride"}},
    {"MaxShapeOp", "tosa.max_shape", {}},
    {"MaximumOp", "tosa.maximum", {"nan_mode"}},
    {"MinShapeOp", "tosa.min_shape", {}},
    {"MinimumOp", "tosa.minimum", {"nan_mode"}},
    {"ModShapeOp", "tosa.mod_shape", {}},
    {"MulOp", "tosa.mul", {}},
    {"MulShapeOp", "tosa.mul_shape", {}},
    {"NegateOp", "tosa.negate", {}},
    {"PadOp", "tosa.pad", {}},
    {"PowOp", "tosa.pow", {}},
    {"RFFT2dOp", "tosa.rfft2d", {"local_bound"}},
    {"ReciprocalOp", "tosa.reciprocal", {}},
    {"ReduceAllOp", "tosa.reduce_all", {"axis"}},
    {"ReduceAnyOp", "tosa.reduce_any", {"axis"}},
    {"ReduceMaxOp", "tosa.reduce_max", {"axis", "nan_mode"}},
    {"ReduceMinOp", "tosa.reduce_min", {"axis", "nan_mode"}},
    {"ReduceProductOp", "tosa.reduce_product", {"axis"}},
    {"ReduceSumOp", "tosa.reduce_sum", {"axis"}},
    {"RescaleOp", "tosa.rescale", {"input_unsigned", "output_unsigned", "per_channel", "rounding_mode", "scale32"}},
    {"ReshapeBlockScaledOp", "tosa.reshape_block_scaled", {"block_size"}},
    {"ReshapeOp", "tosa.reshape", {}},
    {"ResizeOp", "tosa.resize", {"mode"}},
    {"ReverseOp", "tosa.reverse", {"axis"}},
    {"RowGatherBlockScaledOp", "tosa.row_gather_block_scaled", {"block_size"}},
    {"RowGatherOp", "tosa.row_gather", {}},
    {"RsqrtOp", "tosa.rsqrt", {}},
    {"ScatterOp", "tosa.scatter", {}},
    {"SelectOp", "tosa.select", {}},
    {"SigmoidOp", "tosa.sigmoid", {}},
    {"SinOp", "tosa.sin", {}},
    {"SliceOp", "tosa.slice", {}},
    {"SliceShapeOp", "tosa.slice_shape", {}},
    {"SubOp", "tosa.sub", {}},
    {"SubShapeOp", "tosa.sub_shape", {}},
    {"TableOp", "tosa.table", {}},
    {"TanhOp", "tosa.tanh", {}},
    {"TileOp", "tosa.tile", {}},
    {"TransposeConv2DOp", "tosa.transpose_conv2d", {"acc_type", "local_bound", "out_pad", "stride"}},
    {"TransposeOp", "tosa.transpose", {"perms"}},
    {"VariableOp", "tosa.variable", {"initial_value", "sym_name", "type", "var_shape"}},
    {"VariableReadOp", "tosa.variable_read", {"name"}},
    {"VariableWriteOp", "tosa.variable_write", {"name"}},
    {"WhileOp", "tosa.while_loop", {}},
    {"YieldOp", "tosa.yield", {}},
  };
  return rows;
}

// Turns a list of classes into their type identifiers by expanding the pack inside braces, which
// keeps the written order and any duplicates. That order is what lets the tests compare positions.
template <typename... Ops>
std::vector<TypeID> typeIDs() {
  return {TypeID::get<Ops>()...};
}

// The same classes, row by row, as C++ types.
std::vector<TypeID> tableClassIDs() {
  // Nothing at compile time ties this list to opRows(). A swapped or missing class shows up only
  // when the tests compare the sizes and look up each mnemonic's type identifier.
  return typeIDs<
    AbsOp, AddOp, AddShapeOp, ApplyScaleOp, ArgMaxOp, ArithmeticRightShiftOp,
    AssertEqualShapeOp, AvgPool2dAdaptiveOp, AvgPool2dOp, BitwiseAndOp, BitwiseNotOp,
    BitwiseOrOp, BitwiseXorOp, CastFromBlockScaledOp, CastOp, CastToBlockScaledOp, CeilOp,
    ClampOp, ClzOp, ConcatOp, ConcatShapeOp, ConstOp, ConstShapeOp, Conv2DBlockScaledOp,
    Conv2DOp, Conv3DOp, CosOp, CustomOp, DepthwiseConv2DOp, DimOp, DivCeilShapeOp,
    DivFloorShapeOp, EqualOp, ErfOp, Exp2ShapeOp, ExpOp, FFT2dOp, FloorOp, GatherOp,
    GreaterEqualOp, GreaterOp, IdentityOp, IfOp, IntDivOp, Log2CeilShapeOp, Log2FloorShapeOp,
    LogOp, LogicalAndOp, LogicalLeftShiftOp, LogicalNotOp, LogicalOrOp, LogicalRightShiftOp,
    LogicalXorOp, MatMulOp, MatmulTBlockScaledOp, MaxPool2dAdaptiveOp, MaxPool2dOp, MaxShapeOp,
    MaximumOp, MinShapeOp, MinimumOp, ModShapeOp, MulOp, MulShapeOp, NegateOp, PadOp, PowOp,
    RFFT2dOp, ReciprocalOp, ReduceAllOp, ReduceAnyOp, ReduceMaxOp, ReduceMinOp, ReduceProductOp,
    ReduceSumOp, RescaleOp, ReshapeBlockScaledOp, ReshapeOp, ResizeOp, ReverseOp,
    RowGatherBlockScaledOp, RowGatherOp, RsqrtOp, ScatterOp, SelectOp, SigmoidOp, SinOp,
    SliceOp, SliceShapeOp, SubOp, SubShapeOp, TableOp, TanhOp, TileOp, TransposeConv2DOp,
    TransposeOp, VariableOp, VariableReadOp, VariableWriteOp, WhileOp, YieldOp>();
}

// What the dialect hands to the registration, in its order.
std::vector<TypeID> registeredListIDs() {
  // The included text lands directly between the angle brackets, so it has to expand to
  // comma-separated class names without a trailing comma.
  return typeIDs<
#include "tosa/TosaOpsList.inc"
      >();
}

// Checks the registration in both directions: first each row is looked up by mnemonic and
// compared, then the set of registered names is compared with the set of expected ones, which
// catches operations that no row describes.
TEST(FoundationRegistration, OperationsAreExactlyTheTable) {
  // These size checks stop the test on failure because the loop uses one index for both lists;
  // with unequal sizes it could read past the end of ids.
  ASSERT_EQ(opRows().size(), 101u);
  std::vector<TypeID> ids = tableClassIDs();
  ASSERT_EQ(ids.size(), opRows().size());

  // The dialect is loaded before any name is built, because the lookups below expect its
  // operations to be registered in this context already.
  OZRELContext ctx;
  TosaDialect *dialect = ctx.getOrLoadDialect<TosaDialect>();
  for (size_t i = 0; i < opRows().size(); ++i) {
    const OpRow &row = opRows()[i];
    OperationName name(row.mnemonic, &ctx);
    // Ends the test at the first unknown name, since the identifier, dialect and attribute checks
    // that follow only make sense for a registered operation.
    ASSERT_TRUE(name.isRegistered()) << row.mnemonic;
    // Catches a mnemonic bound to the wrong class, which the comparison of names at the end could
    // not see.
    EXPECT_EQ(name.getTypeID(), ids[i]) << row.className << " is not " << row.mnemonic;
    EXPECT_EQ(name.getDialect(), dialect) << row.mnemonic;
    // The names are copied into plain strings so that the comparison is by text, length and order,
    // and a failure prints readable lists.
    std::vector<std::string> attrs;
    for (StringAttr attr : name.getAttributeNames())
      attrs.push_back(attr.getValue().str());
    EXPECT_EQ(attrs, row.attrs) << row.mnemonic;
  }

  // Nothing else is registered under the namespace.
  std::set<std::string> expected;
  for (const OpRow &row : opRows())
    expected.insert(row.mnemonic);
  std::set<std::string> registered;
  // The context can hold operations of other dialects too, so only names with the prefix are kept.
  // The dot is part of the prefix, which leaves out a namespace that merely begins with the same
  // letters.
  for (RegisteredOperationName name : ctx.getRegisteredOperations())
    if (name.getStringRef().starts_with("tosa."))
      registered.insert(name.getStringRef().str());
  EXPECT_EQ(registered, expected);
}

// Compares the list used for registration with the table position by position. The message counts
// from one, so a mismatch at index 0 is reported as position 1.
TEST(FoundationRegistration, OperationsRegisterInByteOrderOfClassNames) {
  std::vector<TypeID> table = tableClassIDs();
  std::vector<TypeID> listed = registeredListIDs();
  // Equal sizes are required first, because the loop indexes both lists and opRows() with the same
  // counter.
  ASSERT_EQ(listed.size(), table.size());
  for (size_t i = 0; i < table.size(); ++i)
    EXPECT_EQ(listed[i], table[i]) << "position " << i + 1 << ": expected "
                                   << opRows()[i].className;
}

// Collects the operations that still have an open promise of the sharding interface and compares
// them as a sequence. The expected order starts with clamp, sigmoid and tanh, so it differs from
// the byte order of class names used elsewhere in these tests.
TEST(FoundationRegistration, ShardingPromisedInDeclarationOrder) {
  std::vector<TypeID> expected =
      typeIDs<ClampOp, SigmoidOp, TanhOp, AddOp, ArithmeticRightShiftOp, BitwiseAndOp,
              BitwiseOrOp, BitwiseXorOp, IntDivOp, LogicalAndOp, LogicalLeftShiftOp,
              LogicalRightShiftOp, LogicalOrOp, LogicalXorOp, MaximumOp, MinimumOp, MulOp, PowOp,
              SubOp, AbsOp, BitwiseNotOp, CeilOp, ClzOp, ExpOp, FloorOp, LogOp, LogicalNotOp,
              NegateOp, ReciprocalOp, RsqrtOp, SelectOp, EqualOp, GreaterOp, GreaterEqualOp,
              MatMulOp>();
  // A context of its own keeps promises made or resolved elsewhere out of the result. The list is
  // read right after loading, before anything in the test could resolve a promise.
  OZRELContext ctx;
  ctx.getOrLoadDialect<TosaDialect>();
  TypeID sharding = TypeID::get<shard::ShardingInterface>();
  std::vector<TypeID> promised;
  // Each entry pairs an operation with a promised interface. Entries for other interfaces are
  // skipped, and the rest keep their iteration order, which the final comparison depends on.
  for (auto &[entity, iface] : ctx.getUnresolvedPromisedInterfaces())
    if (iface == sharding)
      promised.push_back(entity);
  EXPECT_EQ(promised, expected);
}

} // namespace
