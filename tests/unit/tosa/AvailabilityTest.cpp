// The availability table: every row checked against an independent copy of
// the standard's listing, and the operation classes checked to answer from it.

#include "tosa/Availability.h"

#include "ozrel/IR/Builders.h"
#include "ozrel/IR/OZRELContext.h"
#include "ozrel/IR/Operation.h"
#include "ozrel/IR/OperationSupport.h"
#include "tosa/TosaDialect.h"
#include "tosa/TosaInterfaces.h"
#include "tosa/TosaOps.h"

#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <vector>

using namespace ozrel;
using namespace ozrel::tosa;

namespace {

// The listing as published: mnemonic, class, profiles, extensions; (empty)
// marks no list.
constexpr const char *kListing = R"(
| `tosa.abs` | `AbsOp` | pro_int, pro_fp | bf16, int64 |
| `tosa.add` | `AddOp` | pro_int, pro_fp | bf16, int64 |
| `tosa.add_shape` | `AddShapeOp` | pro_int, pro_fp | shape |
| `tosa.apply_scale` | `ApplyScaleOp` | (empty) | (empty) |
| `tosa.argmax` | `ArgMaxOp` | pro_int, pro_fp | int16, fp8e4m3, fp8e5m2, bf16, int64 |
| `tosa.arithmetic_right_shift` | `ArithmeticRightShiftOp` | pro_int | int64 |
| `tosa.assert_equal_shape` | `AssertEqualShapeOp` | pro_int, pro_fp | shape |
| `tosa.avg_pool2d` | `AvgPool2dOp` | pro_int, pro_fp | int16, fp8e4m3, fp8e5m2, bf16 |
| `tosa.avg_pool2d_adaptive` | `AvgPool2dAdaptiveOp` | pro_int, pro_fp | int16, fp8e4m3, fp8e5m2, bf16 |
| `tosa.bitwise_and` | `BitwiseAndOp` | pro_int | int64 |
| `tosa.bitwise_not` | `BitwiseNotOp` | pro_int | int64 |
| `tosa.bitwise_or` | `BitwiseOrOp` | pro_int | int64 |
| `tosa.bitwise_xor` | `BitwiseXorOp` | pro_int | int64 |
| `tosa.cast` | `CastOp` | pro_int, pro_fp | fp8e4m3, fp8e5m2, bf16, int64 |
| `tosa.cast_from_block_scaled` | `CastFromBlockScaledOp` | pro_fp | bf16, mxfp |
| `tosa.cast_to_block_scaled` | `CastToBlockScaledOp` | pro_fp | bf16, mxfp |
| `tosa.ceil` | `CeilOp` | pro_fp | bf16 |
| `tosa.clamp` | `ClampOp` | pro_int, pro_fp | int16, bf16 |
| `tosa.clz` | `ClzOp` | pro_int | int64 |
| `tosa.concat` | `ConcatOp` | pro_int, pro_fp | fp8e4m3, fp8e5m2, bf16, int16, int64 |
| `tosa.concat_shape` | `ConcatShapeOp` | pro_int, pro_fp | shape |
| `tosa.cond_if` | `IfOp` | (empty) | controlflow |
| `tosa.const` | `ConstOp` | pro_int, pro_fp | int4, int16, fp8e4m3, fp8e5m2, bf16, mxfp, int64 |
| `tosa.const_shape` | `ConstShapeOp` | pro_int, pro_fp | (empty) |
| `tosa.conv2d` | `Conv2DOp` | pro_int, pro_fp | int4, int16, fp8e4m3, fp8e5m2, bf16 |
| `tosa.conv2d_block_scaled` | `Conv2DBlockScaledOp` | pro_fp | mxfp_conv |
| `tosa.conv3d` | `Conv3DOp` | pro_int, pro_fp | int4, int16, fp8e4m3, fp8e5m2, bf16 |
| `tosa.cos` | `CosOp` | pro_fp | bf16 |
| `tosa.custom` | `CustomOp` | pro_int, pro_fp | (empty) |
| `tosa.depthwise_conv2d` | `DepthwiseConv2DOp` | pro_int, pro_fp | int4, int16, fp8e4m3, fp8e5m2, bf16 |
| `tosa.dim` | `DimOp` | pro_int, pro_fp | shape, fp8e4m3, fp8e5m2, bf16, mxfp, int64 |
| `tosa.div_ceil_shape` | `DivCeilShapeOp` | pro_int, pro_fp | shape |
| `tosa.div_floor_shape` | `DivFloorShapeOp` | pro_int, pro_fp | shape |
| `tosa.equal` | `EqualOp` | pro_int, pro_fp | bf16, int64 |
| `tosa.erf` | `ErfOp` | pro_fp | bf16 |
| `tosa.exp` | `ExpOp` | pro_fp | bf16 |
| `tosa.exp2_shape` | `Exp2ShapeOp` | pro_int, pro_fp | shape |
| `tosa.fft2d` | `FFT2dOp` | (empty) | fft |
| `tosa.floor` | `FloorOp` | pro_fp | bf16 |
| `tosa.gather` | `GatherOp` | pro_int, pro_fp | fp8e4m3, fp8e5m2, bf16, int64 |
| `tosa.greater` | `GreaterOp` | pro_int, pro_fp | bf16, int64 |
| `tosa.greater_equal` | `GreaterEqualOp` | pro_int, pro_fp | bf16, int64 |
| `tosa.identity` | `IdentityOp` | pro_int, pro_fp | int4, int16, fp8e4m3, fp8e5m2, bf16, int64 |
| `tosa.intdiv` | `IntDivOp` | pro_int, pro_fp | int64 |
| `tosa.log` | `LogOp` | pro_fp | bf16 |
| `tosa.log2_ceil_shape` | `Log2CeilShapeOp` | pro_int, pro_fp | shape |
| `tosa.log2_floor_shape` | `Log2FloorShapeOp` | pro_int, pro_fp | shape |
| `tosa.logical_and` | `LogicalAndOp` | pro_int, pro_fp | (empty) |
| `tosa.logical_left_shift` | `LogicalLeftShiftOp` | pro_int, pro_fp | int64 |
| `tosa.logical_not` | `LogicalNotOp` | pro_int, pro_fp | (empty) |
| `tosa.logical_or` | `LogicalOrOp` | pro_int, pro_fp | (empty) |
| `tosa.logical_right_shift` | `LogicalRightShiftOp` | pro_int, pro_fp | int64 |
| `tosa.logical_xor` | `LogicalXorOp` | pro_int, pro_fp | (empty) |
| `tosa.matmul` | `MatMulOp` | pro_int, pro_fp | int16, fp8e4m3, fp8e5m2, bf16 |
| `tosa.matmul_t_block_scaled` | `MatmulTBlockScaledOp` | pro_fp | mxfp |
| `tosa.max_pool2d` | `MaxPool2dOp` | pro_int, pro_fp | int16, fp8e4m3, fp8e5m2, bf16 |
| `tosa.max_pool2d_adaptive` | `MaxPool2dAdaptiveOp` | pro_int, pro_fp | int16, fp8e4m3, fp8e5m2, bf16 |
| `tosa.max_shape` | `MaxShapeOp` | pro_int, pro_fp | shape |
| `tosa.maximum` | `MaximumOp` | pro_int, pro_fp | bf16, int64 |
| `tosa.min_shape` | `MinShapeOp` | pro_int, pro_fp | shape |
| `tosa.minimum` | `MinimumOp` | pro_int, pro_fp | bf16, int64 |
| `tosa.mod_shape` | `ModShapeOp` | pro_int, pro_fp | shape |
| `tosa.mul` | `MulOp` | pro_int, pro_fp | bf16, int64 |
| `tosa.mul_shape` | `MulShapeOp` | pro_int, pro_fp | shape |
| `tosa.negate` | `NegateOp` | pro_int, pro_fp | bf16, int64 |
| `tosa.pad` | `PadOp` | pro_int, pro_fp | fp8e4m3, fp8e5m2, bf16, int64 |
| `tosa.pow` | `PowOp` | pro_fp | bf16 |
| `tosa.reciprocal` | `ReciprocalOp` | pro_fp | bf16 |
| `tosa.reduce_all` | `ReduceAllOp` | pro_int, pro_fp | (empty) |
| `tosa.reduce_any` | `ReduceAnyOp` | pro_int, pro_fp | (empty) |
| `tosa.reduce_max` | `ReduceMaxOp` | pro_int, pro_fp | bf16, int64 |
| `tosa.reduce_min` | `ReduceMinOp` | pro_int, pro_fp | bf16, int64 |
| `tosa.reduce_product` | `ReduceProductOp` | pro_fp | bf16 |
| `tosa.reduce_sum` | `ReduceSumOp` | pro_int, pro_fp | bf16, int64 |
| `tosa.rescale` | `RescaleOp` | pro_int | int16 |
| `tosa.reshape` | `ReshapeOp` | pro_int, pro_fp | fp8e4m3, fp8e5m2, bf16, int64 |
| `tosa.reshape_block_scaled` | `ReshapeBlockScaledOp` | pro_int, pro_fp | (empty) |
| `tosa.resize` | `ResizeOp` | pro_int, pro_fp | int16, bf16 |
| `tosa.reverse` | `ReverseOp` | pro_int, pro_fp | fp8e4m3, fp8e5m2, bf16, int64 |
| `tosa.rfft2d` | `RFFT2dOp` | (empty) | fft |
| `tosa.row_gather` | `RowGatherOp` | pro_int, pro_fp | fp8e4m3, fp8e5m2, bf16, int64 |
| `tosa.row_gather_block_scaled` | `RowGatherBlockScaledOp` | pro_int, pro_fp | fp8e4m3, fp8e5m2, bf16, mxfp, int64 |
| `tosa.rsqrt` | `RsqrtOp` | pro_fp | bf16 |
| `tosa.scatter` | `ScatterOp` | pro_int, pro_fp | fp8e4m3, fp8e5m2, bf16, int64 |
| `tosa.select` | `SelectOp` | pro_int, pro_fp | bf16, int64 |
| `tosa.sigmoid` | `SigmoidOp` | pro_fp | bf16 |
| `tosa.sin` | `SinOp` | pro_fp | bf16 |
| `tosa.slice` | `SliceOp` | pro_int, pro_fp | fp8e4m3, fp8e5m2, bf16, int64 |
| `tosa.slice_shape` | `SliceShapeOp` | pro_int, pro_fp | shape |
| `tosa.sub` | `SubOp` | pro_int, pro_fp | bf16, int64 |
| `tosa.sub_shape` | `SubShapeOp` | pro_int, pro_fp | shape |
| `tosa.table` | `TableOp` | pro_int | int16 |
| `tosa.tanh` | `TanhOp` | pro_fp | bf16 |
| `tosa.tile` | `TileOp` | pro_int, pro_fp | fp8e4m3, fp8e5m2, bf16, int64 |
| `tosa.transpose` | `TransposeOp` | pro_int, pro_fp | fp8e4m3, fp8e5m2, bf16, int64 |
| `tosa.transpose_conv2d` | `TransposeConv2DOp` | pro_int, pro_fp | int4, int16, fp8e4m3, fp8e5m2, bf16 |
| `tosa.variable` | `VariableOp` | pro_int, pro_fp | variable |
| `tosa.variable_read` | `VariableReadOp` | pro_int, pro_fp | variable |
| `tosa.variable_write` | `VariableWriteOp` | pro_int, pro_fp | variable |
| `tosa.while_loop` | `WhileOp` | (empty) | controlflow |
| `tosa.yield` | `YieldOp` | (empty) | (empty) |
)";

// One row of the copied listing, kept as plain strings so that the expected values do not lean on
// the enums under test. An empty vector means that the row has no such list.
struct ListedOp {
  std::string mnemonic;
  std::string className;
  std::vector<std::string> profiles;
  std::vector<std::string> extensions;
};

// Strips blanks and backquotes from both ends, so a cell holding `tosa.abs` between blanks becomes
// tosa.abs. If nothing else is in the cell, the first search finds no position and the result is
// empty; otherwise both searches succeed and the length e - b + 1 is at least 1.
std::string trim(const std::string &s) {
  size_t b = s.find_first_not_of(" `"), e = s.find_last_not_of(" `");
  return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

// Turns a cell into its names in the order listed, so "pro_int, pro_fp" gives two entries. Just
// the mark "(empty)" means no list: a cell of blanks would give one empty name, which then fails
// the comparison with the table instead of passing as no list.
std::vector<std::string> splitList(const std::string &cell) {
  std::vector<std::string> out;
  if (trim(cell) == "(empty)")
    return out;
  std::stringstream in(cell);
  for (std::string item; std::getline(in, item, ',');)
    out.push_back(trim(item));
  return out;
}

// Reads the listing line by line into rows, keeping their order, because the table is later
// compared with it index by index.
std::vector<ListedOp> parseListing() {
  std::vector<ListedOp> ops;
  std::stringstream in(kListing);
  for (std::string line; std::getline(in, line);) {
    // The raw string begins with a line break right after its opening parenthesis, so the first
    // line read is empty.
    if (line.empty())
      continue;
    std::vector<std::string> cells;
    std::stringstream row(line);
    // The text after the last bar is empty and the stream has ended there, so getline gives no
    // sixth piece.
    for (std::string cell; std::getline(row, cell, '|');)
      cells.push_back(cell);
    // "| a | b | c | d |" splits into "", a, b, c, d.
    EXPECT_EQ(cells.size(), 5u) << line;
    // The check above already records the failure, and ASSERT cannot be used in a function that
    // returns a value. Skipping the row keeps the indexing below in range, and the missing row
    // then shows up in the count of the table test.
    if (cells.size() != 5)
      continue;
    ops.push_back({trim(cells[1]), trim(cells[2]), splitList(cells[3]), splitList(cells[4])});
  }
  return ops;
}

// Turns a list of enum values into names, with the matching stringify function passed in. Both
// arguments must agree on T, so one helper serves profiles and extensions alike.
template <typename T>
std::vector<std::string> names(brenvo::ArrayRef<T> values, brenvo::StringRef (*stringify)(T)) {
  std::vector<std::string> out;
  for (T v : values)
    out.push_back(stringify(v).str());
  return out;
}

TEST(AvailabilityTable, EveryRowMatchesTheListing) {
  std::vector<ListedOp> listed = parseListing();
  // Catches a listing that lost or gained a row before any row is compared. The check of the
  // table's size that follows makes table[i] valid for each index of the loop.
  ASSERT_EQ(listed.size(), 101u);
  brenvo::ArrayRef<OpAvailability> table = getOpAvailabilityTable();
  ASSERT_EQ(table.size(), listed.size());

  for (size_t i = 0; i < listed.size(); ++i) {
    const ListedOp &want = listed[i];
    SCOPED_TRACE(want.mnemonic);
    // Same rows in the same order.
    EXPECT_EQ(table[i].opName.str(), want.mnemonic);
    // Vectors compare in order, so a list with the right names in another order fails. The order
    // differs between rows: tosa.argmax has int16 first, while tosa.concat has it after bf16. A
    // new row must therefore copy its own order and not follow a general one.
    EXPECT_EQ(names(table[i].profiles, stringifyProfile), want.profiles);
    EXPECT_EQ(names(table[i].extensions, stringifyExtension), want.extensions);

    // The per-name answers: no list, or one list equal to the listing's.
    const OpAvailability *row = lookupOpAvailability(want.mnemonic);
    ASSERT_NE(row, nullptr);
    // Comparing addresses shows that the lookup returns the table's own entry and not a copy, and
    // that the name leads to this very row.
    EXPECT_EQ(row, &table[i]);
    auto profs = getOpProfiles(want.mnemonic);
    auto exts = getOpExtensions(want.mnemonic);
    // The answers are lists of lists. The outer one is empty when the operation has no list and
    // otherwise holds exactly one. For tosa.cond_if this means no profile list and one extension
    // list, holding controlflow.
    ASSERT_EQ(profs.size(), want.profiles.empty() ? 0u : 1u);
    ASSERT_EQ(exts.size(), want.extensions.empty() ? 0u : 1u);
    // The first inner list exists only if the outer one is not empty, so it is read only then.
    if (!profs.empty()) {
      EXPECT_EQ(names(profs[0], stringifyProfile), want.profiles);
    }
    if (!exts.empty()) {
      EXPECT_EQ(names(exts[0], stringifyExtension), want.extensions);
    }
  }
}

// Collects the operations that have no profile list and those that have no extension list, and
// compares both sets by name. A slip in an "(empty)" cell then fails here by naming the operation,
// whatever the table says. Two operations, tosa.apply_scale and tosa.yield, belong to both sets.
TEST(AvailabilityTable, ListingCopyAgreesWithItsCounts) {
  // The published counts guard the pasted listing against a slip in copying.
  std::set<std::string> noProfiles, noExtensions;
  for (const ListedOp &op : parseListing()) {
    if (op.profiles.empty())
      noProfiles.insert(op.mnemonic);
    if (op.extensions.empty())
      noExtensions.insert(op.mnemonic);
    // The listing marks a missing list with "(empty)". A cell saying "none" would be read as a
    // list with one entry of that name, so the word must not occur.
    for (const std::string &p : op.profiles)
      EXPECT_NE(p, "none") << op.mnemonic;
    for (const std::string &e : op.extensions)
      EXPECT_NE(e, "none") << op.mnemonic;
  }
  EXPECT_EQ(noProfiles, (std::set<std::string>{"tosa.apply_scale", "tosa.cond_if", "tosa.fft2d",
                                               "tosa.rfft2d", "tosa.while_loop", "tosa.yield"}));
  EXPECT_EQ(noExtensions,
            (std::set<std::string>{"tosa.apply_scale", "tosa.const_shape", "tosa.custom",
                                   "tosa.logical_and", "tosa.logical_not", "tosa.logical_or",
                                   "tosa.logical_xor", "tosa.reduce_all", "tosa.reduce_any",
                                   "tosa.reshape_block_scaled", "tosa.yield"}));
}

TEST(AvailabilityTable, UnknownNamesHaveNoRow) {
  // Near misses of real names: cut short, one letter too long, another case, no prefix, a trailing
  // blank. Others would sort before the first row, after the last, or just behind tosa.add_shape,
  // so a search that stops at a neighbouring row without comparing the whole name is caught.
  for (const char *name : {"", "tosa", "tosa.", "tosa.ab", "tosa.abss", "tosa.Abs", "abs",
                           "tosa.yield ", "tosa.zzz", "func.func", "tosa.add_shape_"}) {
    EXPECT_EQ(lookupOpAvailability(name), nullptr) << '"' << name << '"';
    // An unknown name gives the same empty answers as a known operation without lists, such as
    // tosa.yield. Only the lookup tells the two apart, by returning null for the unknown one.
    EXPECT_TRUE(getOpProfiles(name).empty()) << name;
    EXPECT_TRUE(getOpExtensions(name).empty()) << name;
  }
}

TEST(AvailabilityTable, AnswersViewConstantData) {
  // Two answers view the same array; nothing is copied per call.
  auto a = getOpExtensions("tosa.argmax");
  auto b = getOpExtensions("tosa.argmax");
  // Both answers must hold a list before their first entries are compared.
  ASSERT_EQ(a.size(), 1u);
  ASSERT_EQ(b.size(), 1u);
  EXPECT_EQ(a[0].data(), b[0].data());
  // The inner list views the array of the table's row, so its data does not belong to the answer
  // that delivered it.
  EXPECT_EQ(a[0].data(), lookupOpAvailability("tosa.argmax")->extensions.data());
}

/// Every registered operation of the dialect answers through its interfaces
/// exactly what the table holds for its name.
TEST(AvailabilityTable, RegisteredOperationsAnswerFromTheTable) {
  OZRELContext ctx;
  // The dialect's operations are registered by loading it; without this the loop would meet none
  // of them and the count at the end would fail.
  ctx.getOrLoadDialect<TosaDialect>();
  Location loc = UnknownLoc::get(&ctx);
  size_t checked = 0;
  for (RegisteredOperationName name : ctx.getRegisteredOperations()) {
    // The context can hold operations of other dialects, which have no row in this table.
    if (name.getDialectNamespace() != "tosa")
      continue;
    SCOPED_TRACE(name.getStringRef().str());
    const OpAvailability *row = lookupOpAvailability(name.getStringRef());
    // An operation added to the dialect without a row in the table stops the test here. The
    // opposite is not checked: a row whose operation is not registered goes unnoticed by this
    // loop.
    ASSERT_NE(row, nullptr);

    // The operation gets a name and a location but no operands, attributes or regions. That is
    // enough, as it is never verified and the interfaces are asked only for what depends on its
    // kind.
    OperationState state(loc, name.getStringRef());
    Operation *op = Operation::create(state);
    // The casts give a null interface if the operation's class does not implement it, which the
    // checks below turn into a failure before any method is called through it.
    auto profIface = brenvo::dyn_cast<QueryProfileInterface>(op);
    auto extIface = brenvo::dyn_cast<QueryExtensionInterface>(op);
    ASSERT_TRUE(profIface);
    ASSERT_TRUE(extIface);
    auto profs = profIface.getProfiles();
    auto exts = extIface.getExtensions();
    EXPECT_EQ(profs.size(), row->profiles.empty() ? 0u : 1u);
    EXPECT_EQ(exts.size(), row->extensions.empty() ? 0u : 1u);
    if (profs.size() == 1) {
      // Compares the elements and their order, not the addresses, so this test does not require
      // the interface to hand out the table's own array.
      EXPECT_TRUE(profs[0].equals(row->profiles));
    }
    if (exts.size() == 1) {
      EXPECT_TRUE(exts[0].equals(row->extensions));
    }
    // The operation was never put into a block, so nothing else owns it and it has to be destroyed
    // by hand.
    op->destroy();
    ++checked;
  }
  // Without this, a loop that skipped every operation would pass as if all had agreed.
  EXPECT_GT(checked, 0u);
}

TEST(AvailabilityTable, ClassMembersAnswerTheSame) {
  // The shape operators stand for every class: members and table agree.
  auto same = [](auto profs, auto exts, brenvo::StringRef name) {
    auto wantProfs = getOpProfiles(name);
    auto wantExts = getOpExtensions(name);
    // The sizes must agree before the loops index both sides. A failing ASSERT leaves only this
    // lambda, so the calls for the other classes still run.
    ASSERT_EQ(profs.size(), wantProfs.size()) << name.str();
    ASSERT_EQ(exts.size(), wantExts.size()) << name.str();
    for (size_t i = 0; i < profs.size(); ++i)
      EXPECT_TRUE(profs[i].equals(wantProfs[i])) << name.str();
    for (size_t i = 0; i < exts.size(); ++i)
      EXPECT_TRUE(exts[i].equals(wantExts[i])) << name.str();
  };
  // The members are static and are called without creating an operation, unlike the interface
  // methods in the test above.
  same(ConstOp::getProfiles(), ConstOp::getExtensions(), ConstOp::getOperationName());
  same(ConstShapeOp::getProfiles(), ConstShapeOp::getExtensions(),
       ConstShapeOp::getOperationName());
  same(DimOp::getProfiles(), DimOp::getExtensions(), DimOp::getOperationName());
  // Holds the member to a fixed answer and not just to the table: if both wrongly listed an
  // extension for tosa.const_shape, the comparison above would still pass.
  EXPECT_TRUE(ConstShapeOp::getExtensions().empty());
}

} // namespace
