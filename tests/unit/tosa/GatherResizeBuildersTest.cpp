// Gather, scatter, the row gathers and resize built through each of their
// builders and verified; and their shape inference on operations that do not
// verify, which inference may meet first.

#include "OpTestSupport.h"

#include "ozrel/IR/ImplicitLocOpBuilder.h"
#include "ozrel/Interfaces/InferTypeOpInterface.h"

#include <gtest/gtest.h>

using namespace ozrel;
using namespace ozrel::tosa;
using namespace tosatest;

namespace {

/// A function whose arguments are the operands the tests need, with the
/// builder placed before its return.
struct GatherFixture : OpFixture {
  // The module is parsed in the initializer list, using the context inherited from the base, which
  // is constructed before any member. The values are 2 batches of 10 rows with 8 channels, and the
  // indices pick 3 rows per batch.
  GatherFixture()
      : module(parse("func.func @f(%v: tensor<2x10x8xf32>, %i: tensor<2x3xi32>,"
                     " %in: tensor<2x3x8xf32>, %rc: tensor<1xi32>,"
                     " %d: tensor<2x10x64xf8E4M3FN>, %s: tensor<2x10x2xf8E8M0FNU>,"
                     " %x: tensor<1x4x4x3xf32>) { return }")),
        b(&ctx), loc(FileLineColLoc::get(&ctx, "gather.ir", 1, 1)) {
    // The parsed text holds exactly one function, so the first operation of the module body is
    // that function.
    auto func = cast<func::FuncOp>(&module->getBody()->front());
    Block &body = func.getBody().front();
    // The last operation of the block is the return. Inserting before it keeps the terminator last
    // and places each new operation after the ones whose results it uses.
    b.setInsertionPoint(&body.back());
    for (BlockArgument arg : body.getArguments())
      args.push_back(arg);
  }

  // These accessors index args by position, so their numbers must follow the parameter order in
  // the parsed signature; inserting a parameter there shifts the ones after it.
  Value values() { return args[0]; }
  Value indices() { return args[1]; }
  Value input() { return args[2]; }
  Value rowCountArg() { return args[3]; }
  Value data() { return args[4]; }
  Value scales() { return args[5]; }
  Value image() { return args[6]; }

  Type f32(ArrayRef<int64_t> shape) { return RankedTensorType::get(shape, b.getF32Type()); }

  /// A tosa.const of one i32 element.
  Value rowCount(int32_t value) {
    auto type = RankedTensorType::get({1}, b.getI32Type());
    // The cast through uint32_t stops sign extension to 64 bits. A count of -1 becomes 4294967295,
    // which fits in 32 bits and still reads back as -1 when taken as signed.
    auto attr = DenseElementsAttr::get(type, ArrayRef<APInt>{APInt(32, uint64_t(uint32_t(value)))});
    return ConstOp::create(b, loc, type, attr).getOutput();
  }

  /// A tosa.const_shape of `values`.
  Value shape(ArrayRef<int64_t> values) { return makeConstShape(b, loc, values); }

  // Declared in the derived struct, so it is destroyed before the inherited context that its types
  // and operations live in. The values in args point into this module and are usable only while it
  // exists.
  OwningOpRef<ModuleOp> module;
  OpBuilder b;
  Location loc;
  SmallVector<Value, 8> args;
};

/// "[2, ?, 8]" for a ranked component, "unranked" otherwise.
std::string describe(const ShapedTypeComponents &component) {
  // The adaptor gives one view over the component whether or not it has a rank. A rank of zero
  // prints as "[]", which stays distinct from "unranked".
  ShapeAdaptor shape(component);
  if (!shape.hasRank())
    return "unranked";
  std::string text = "[";
  for (int64_t i = 0; i < shape.getRank(); ++i) {
    if (i)
      text += ", ";
    // The dynamic test comes first because the stored size of an unknown dimension is a marker,
    // not a size worth printing.
    text += shape.isDynamicDim(int(i)) ? "?" : std::to_string(shape.getDimSize(int(i)));
  }
  return text + "]";
}

/// The inferred components of `op`, described, or "failed".
std::vector<std::string> inferred(Operation *op) {
  // Goes through the interface rather than the concrete class, so one helper serves all the
  // operations here. The operation must implement the interface, as the cast requires it. Success
  // without components returns an empty list, which differs from the single entry "failed".
  SmallVector<ShapedTypeComponents, 2> components;
  if (cast<InferShapedTypeOpInterface>(op).inferReturnTypeComponents(components).failed())
    return {"failed"};
  std::vector<std::string> out;
  for (const ShapedTypeComponents &component : components)
    out.push_back(describe(component));
  return out;
}

using Strings = std::vector<std::string>;

// Each overload must produce the same operands and result type, and the same inferred shape. Batch
// and channels come from the values [2, 10, 8] and the row count from the indices [2, 3], giving
// [2, 3, 8].
TEST(GatherResizeBuilders, GatherAndScatter) {
  GatherFixture f;
  Type out = f.f32({2, 3, 8});
  Type valuesType = f.values().getType();
  Value v = f.values(), i = f.indices(), in = f.input();

  GatherOp g1 = GatherOp::create(f.b, f.loc, out, v, i);
  GatherOp g2 = GatherOp::create(f.b, f.loc, TypeRange{out}, v, i);
  // This form takes a flat operand list plus attributes. Gather has no inherent attributes, so
  // "tag" must end up among the discardable ones, which is checked after the loop.
  GatherOp g3 =
      GatherOp::create(f.b, f.loc, TypeRange{out}, ValueRange{v, i},
                       ArrayRef<NamedAttribute>{f.b.getNamedAttr("tag", f.b.getUnitAttr())});
  GatherOp g4 = GatherOp::create(f.b, f.loc, TypeRange{out}, ValueRange{v, i}, EmptyProperties{});
  // This builder carries the location itself, so its create form takes no location argument.
  ImplicitLocOpBuilder ib(f.loc, f.b);
  GatherOp g5 = GatherOp::create(ib, out, v, i);
  for (GatherOp g : {g1, g2, g3, g4, g5}) {
    EXPECT_EQ(g.getValues(), v);
    EXPECT_EQ(g.getIndices(), i);
    EXPECT_EQ(g.getOutput().getType(), out);
    EXPECT_EQ(f.verifyMessage(g), "");
    EXPECT_EQ(inferred(g), Strings{"[2, 3, 8]"});
  }
  EXPECT_TRUE(g3->getDiscardableAttr("tag"));

  // Scatter's result has the shape of the values it updates. Its 10 rows can only come from that
  // operand, since the indices and the input both have 3.
  ScatterOp s1 = ScatterOp::create(f.b, f.loc, valuesType, v, i, in);
  ScatterOp s2 = ScatterOp::create(f.b, f.loc, TypeRange{valuesType}, v, i, in);
  ScatterOp s3 = ScatterOp::create(f.b, f.loc, TypeRange{valuesType}, ValueRange{v, i, in});
  ScatterOp s4 =
      ScatterOp::create(f.b, f.loc, TypeRange{valuesType}, ValueRange{v, i, in}, EmptyProperties{});
  ScatterOp s5 = ScatterOp::create(ib, valuesType, v, i, in);
  for (ScatterOp s : {s1, s2, s3, s4, s5}) {
    EXPECT_EQ(s.getValuesIn(), v);
    EXPECT_EQ(s.getIndices(), i);
    EXPECT_EQ(s.getInput(), in);
    EXPECT_EQ(s.getValuesOut().getType(), valuesType);
    EXPECT_EQ(f.verifyMessage(s), "");
    EXPECT_EQ(inferred(s), Strings{"[2, 10, 8]"});
  }
}

TEST(GatherResizeBuilders, RowGathers) {
  GatherFixture f;
  // The row count is a constant so that inference can multiply by it: 3 indices times 4 rows each
  // give the 12 in the result type.
  Value v = f.values(), i = f.indices(), rc = f.rowCount(4);
  Type out = f.f32({2, 12, 8});

  ImplicitLocOpBuilder ib(f.loc, f.b);
  RowGatherOp r1 = RowGatherOp::create(f.b, f.loc, out, v, i, rc);
  RowGatherOp r2 = RowGatherOp::create(f.b, f.loc, TypeRange{out}, v, i, rc);
  RowGatherOp r3 = RowGatherOp::create(f.b, f.loc, TypeRange{out}, ValueRange{v, i, rc});
  RowGatherOp r4 =
      RowGatherOp::create(f.b, f.loc, TypeRange{out}, ValueRange{v, i, rc}, EmptyProperties{});
  RowGatherOp r5 = RowGatherOp::create(ib, out, v, i, rc);
  for (RowGatherOp r : {r1, r2, r3, r4, r5}) {
    EXPECT_EQ(r.getRowCount(), rc);
    EXPECT_EQ(r.getOutput().getType(), out);
    EXPECT_EQ(f.verifyMessage(r), "");
    EXPECT_EQ(inferred(r), Strings{"[2, 12, 8]"});
  }

  // Two values with their scales, block size 32, one row per index.
  Value one = f.rowCount(1);
  // Each index takes one row, so both results have 3 rows. The 64 data elements of a row need one
  // scale per block of 32, hence 64 / 32 = 2 in the last scale dimension.
  Type dataOut =
      RankedTensorType::get({2, 3, 64}, cast<ShapedType>(f.data().getType()).getElementType());
  Type scaleOut =
      RankedTensorType::get({2, 3, 2}, cast<ShapedType>(f.scales().getType()).getElementType());
  // Ranges over named storage: a braced list would not outlive the line.
  SmallVector<Type, 2> outTypes{dataOut, scaleOut};
  SmallVector<Value, 2> pairValues{f.data(), f.scales()};
  TypeRange outs(outTypes);
  ValueRange pair(pairValues);
  auto size32 = BlockSizeAttr::get(&f.ctx, BlockSize::BLOCK_SIZE_32);
  RowGatherBlockScaledOp::Properties props;
  props.block_size = size32;
  // The value list is passed as a separate range here, while the generic forms below expect one
  // flat list in the order values, indices, row count.
  RowGatherBlockScaledOp b1 =
      RowGatherBlockScaledOp::create(f.b, f.loc, outs, pair, i, one, size32);
  RowGatherBlockScaledOp b2 =
      RowGatherBlockScaledOp::create(f.b, f.loc, outs, pair, i, one, BlockSize::BLOCK_SIZE_32);
  RowGatherBlockScaledOp b3 = RowGatherBlockScaledOp::create(
      f.b, f.loc, outs, ValueRange{f.data(), f.scales(), i, one},
      ArrayRef<NamedAttribute>{f.b.getNamedAttr("block_size", size32)});
  RowGatherBlockScaledOp b4 = RowGatherBlockScaledOp::create(
      f.b, f.loc, outs, ValueRange{f.data(), f.scales(), i, one}, props);
  RowGatherBlockScaledOp b5 = RowGatherBlockScaledOp::create(ib, outs, pair, i, one, size32);
  for (RowGatherBlockScaledOp op : {b1, b2, b3, b4, b5}) {
    EXPECT_EQ(op.getValues().size(), 2u);
    EXPECT_EQ(op.getIndices(), i);
    EXPECT_EQ(op.getRowCount(), one);
    EXPECT_EQ(op.getBlockSizeAttr(), size32);
    // The enumerator's numeric value is the block size itself, so the cast gives 32 without a
    // lookup.
    EXPECT_EQ(uint32_t(op.getBlockSize()), 32u);
    EXPECT_EQ(f.verifyMessage(op), "");
    EXPECT_EQ(inferred(op), (Strings{"[2, 3, 64]", "[2, 3, 2]"}));
  }
  // Operand groups are addressed as start and length. The two values fill group 0 from position 0,
  // the indices are group 1 at position 2, and the row count is group 2 at position 3 with length
  // 1.
  EXPECT_EQ(b1.getVEKOperandIndexAndLength(0), std::make_pair(0u, 2u));
  EXPECT_EQ(b1.getVEKOperandIndexAndLength(2), std::make_pair(3u, 1u));

  // One value takes block size 1; the setter stores the attribute.
  RowGatherBlockScaledOp single = RowGatherBlockScaledOp::create(
      f.b, f.loc, TypeRange{f.f32({2, 3, 8})}, ValueRange{v}, i, one, BlockSize::BLOCK_SIZE_32);
  // Creation itself does not verify, so the bad combination of one value and block size 32 is
  // reported only here. The same operation passes once its attribute is changed.
  EXPECT_EQ(f.verifyMessage(single), "'tosa.row_gather_block_scaled' op requires block_size to be "
                                     "BLOCK_SIZE_1 when values tensor list length is 1");
  single.setBlockSize(BlockSize::BLOCK_SIZE_1);
  EXPECT_EQ(single.getBlockSizeAttr(), BlockSizeAttr::get(&f.ctx, BlockSize::BLOCK_SIZE_1));
  EXPECT_EQ(f.verifyMessage(single), "");
}

TEST(GatherResizeBuilders, Resize) {
  GatherFixture f;
  // The scale lists numerator and denominator for height, then for width. A side of 4 gives (4 -
  // 1) * 2 / 1 + 1 = 7, and the shared zero pair serves as both offset and border.
  Value x = f.image(), scale = f.shape({2, 1, 2, 1}), zero = f.shape({0, 0});
  Type out = f.f32({1, 7, 7, 3});
  auto bilinear = ResizeModeAttr::get(&f.ctx, ResizeMode::BILINEAR);
  ResizeOp::Properties props;
  props.mode = bilinear;

  ImplicitLocOpBuilder ib(f.loc, f.b);
  ResizeOp r1 = ResizeOp::create(f.b, f.loc, out, x, scale, zero, zero, bilinear);
  ResizeOp r2 = ResizeOp::create(f.b, f.loc, out, x, scale, zero, zero, ResizeMode::BILINEAR);
  ResizeOp r3 = ResizeOp::create(f.b, f.loc, TypeRange{out}, x, scale, zero, zero, bilinear);
  ResizeOp r4 =
      ResizeOp::create(f.b, f.loc, TypeRange{out}, x, scale, zero, zero, ResizeMode::BILINEAR);
  ResizeOp r5 = ResizeOp::create(f.b, f.loc, TypeRange{out}, ValueRange{x, scale, zero, zero},
                                 ArrayRef<NamedAttribute>{f.b.getNamedAttr("mode", bilinear)});
  ResizeOp r6 =
      ResizeOp::create(f.b, f.loc, TypeRange{out}, ValueRange{x, scale, zero, zero}, props);
  ResizeOp r7 = ResizeOp::create(ib, out, x, scale, zero, zero, ResizeMode::BILINEAR);
  for (ResizeOp r : {r1, r2, r3, r4, r5, r6, r7}) {
    EXPECT_EQ(r.getModeAttr(), bilinear);
    EXPECT_EQ(r.getMode(), ResizeMode::BILINEAR);
    EXPECT_EQ(r.getOutput().getType(), out);
    EXPECT_EQ(f.verifyMessage(r), "");
    EXPECT_EQ(inferred(r), Strings{"[1, 7, 7, 3]"});
  }
  // Done after the loop, which still expects the bilinear mode on each operation, r1 included.
  r1.setMode(ResizeMode::NEAREST_NEIGHBOR);
  EXPECT_EQ(r1.getModeAttr(), ResizeModeAttr::get(&f.ctx, ResizeMode::NEAREST_NEIGHBOR));

  // Built without a mode, the operation is rejected by its invariants.
  ResizeOp bare = ResizeOp::create(f.b, f.loc, TypeRange{out}, ValueRange{x, scale, zero, zero});
  EXPECT_EQ(f.verifyMessage(bare), "'tosa.resize' op requires attribute 'mode'");
}

// Inference runs on operations that verification would reject: the row
// count and denominators it divides or multiplies by may be anything.
TEST(GatherResizeBuilders, InferenceBeforeVerification) {
  GatherFixture f;
  Value v = f.values(), i = f.indices();
  // Used as the declared result type although the counts below do not produce 12 rows. Expecting
  // "?" then shows that inference works from the operands and does not copy the declared type.
  Type out = f.f32({2, 12, 8});

  // A row count of 0 or below gives no extent rather than 0 or a negative one.
  for (int32_t count : {0, -1, -5}) {
    RowGatherOp r = RowGatherOp::create(f.b, f.loc, out, v, i, f.rowCount(count));
    EXPECT_EQ(inferred(r), Strings{"[2, ?, 8]"}) << count;
    RowGatherBlockScaledOp scaled = RowGatherBlockScaledOp::create(
        f.b, f.loc, TypeRange{out}, ValueRange{v}, i, f.rowCount(count), BlockSize::BLOCK_SIZE_1);
    EXPECT_EQ(inferred(scaled), Strings{"[2, ?, 8]"}) << count;
  }

  // Operands of the wrong rank know nothing; nothing past their sizes is read.
  Value rank2 = f.shape({2, 3});
  Type flat = f.f32({6});
  Value flatValue =
      ConstOp::create(f.b, f.loc, flat, DenseElementsAttr::get(cast<ShapedType>(flat), 1.0f))
          .getOutput();
  // A one-dimensional tensor for both operands supplies neither batch, rows nor channels, so each
  // of the three result dimensions stays unknown.
  GatherOp g = GatherOp::create(f.b, f.loc, f.f32({2, 3, 8}), flatValue, flatValue);
  EXPECT_EQ(inferred(g), Strings{"[?, ?, ?]"});
  // The indices still have rank 2 and supply the batch size 2. Rows would come from the values and
  // channels from the values or the input, and those are flat, so both stay unknown.
  ScatterOp s = ScatterOp::create(f.b, f.loc, f.f32({2, 3, 8}), flatValue, i, flatValue);
  EXPECT_EQ(inferred(s), Strings{"[2, ?, ?]"});
  // The values give 2 and 8. The middle size would be the number of indices times 2, but the flat
  // index tensor offers no such number.
  RowGatherOp rg = RowGatherOp::create(f.b, f.loc, out, v, flatValue, f.rowCount(2));
  EXPECT_EQ(inferred(rg), Strings{"[2, ?, 8]"});
  ResizeOp flatResize = ResizeOp::create(f.b, f.loc, f.f32({1, 7, 7, 3}), flatValue, rank2, rank2,
                                         rank2, ResizeMode::BILINEAR);
  EXPECT_EQ(inferred(flatResize), Strings{"failed"});

  // Too few operands for the block-scaled list, and no block size.
  auto bs1 = BlockSizeAttr::get(&f.ctx, BlockSize::BLOCK_SIZE_1);
  // Both operands are taken by the indices and the row count, which leaves an empty value list.
  RowGatherBlockScaledOp none =
      RowGatherBlockScaledOp::create(f.b, f.loc, TypeRange{}, ValueRange{i, f.rowCount(1)},
                                     ArrayRef<NamedAttribute>{f.b.getNamedAttr("block_size", bs1)});
  EXPECT_EQ(inferred(none), Strings{"failed"});
  // One operand cannot even fill the two fixed positions after the value list, so the length of
  // that list has no valid value.
  RowGatherBlockScaledOp lone =
      RowGatherBlockScaledOp::create(f.b, f.loc, TypeRange{}, ValueRange{i},
                                     ArrayRef<NamedAttribute>{f.b.getNamedAttr("block_size", bs1)});
  EXPECT_EQ(inferred(lone), Strings{"failed"});
  // The data shape does not depend on the block size and is still inferred. Only the last scale
  // dimension needs 64 divided by the block size, so that one is unknown.
  RowGatherBlockScaledOp unsized = RowGatherBlockScaledOp::create(
      f.b, f.loc, TypeRange{}, ValueRange{f.data(), f.scales(), i, f.rowCount(1)});
  EXPECT_EQ(inferred(unsized), (Strings{"[2, 3, 64]", "[2, 3, ?]"}));

  // Resize: a zero or negative denominator gives no size, quietly; a
  // numerator that does not divide is truncated.
  Value zero = f.shape({0, 0});
  // For an image side of 4, a scale of 3/2 gives 3 * 3 / 2 = 4 after truncation, plus 1 is 5. In
  // the last case, height gives 3 * 1 / 3 + 1 = 2 and width gives 3 * 5 / 4 + 1 = 4.
  struct ResizeCase {
    std::vector<int64_t> scale;
    Strings expected;
  } cases[] = {
      {{2, 0, 2, 1}, {"failed"}},
      {{2, 1, 2, -1}, {"failed"}},
      {{3, 2, 3, 2}, {"[1, 5, 5, 3]"}},
      {{1, 3, 5, 4}, {"[1, 2, 4, 3]"}},
  };
  for (const ResizeCase &c : cases) {
    ResizeOp r = ResizeOp::create(f.b, f.loc, f.f32({1, 7, 7, 3}), f.image(), f.shape(c.scale),
                                  zero, zero, ResizeMode::BILINEAR);
    // Messages accumulate in the fixture, so they are cleared just before inference to make the
    // emptiness check apply to this call alone.
    f.messages.clear();
    EXPECT_EQ(inferred(r), c.expected) << c.scale[0] << "/" << c.scale[1];
    EXPECT_TRUE(f.messages.empty());
  }
}

// The hand-written checks, called on their own, also reject a value that is
// not a tensor (verification reports the invariant first).
TEST(GatherResizeBuilders, VerifyOnItsOwn) {
  GatherFixture f;
  // A shape value with three entries rather than a tensor. Both operations below misuse it, the
  // first as an operand and the second for its type alone.
  Value s = f.shape({2, 10, 8});
  RowGatherOp r = RowGatherOp::create(f.b, f.loc, f.f32({2, 12, 8}), s, f.indices(), f.rowCount(4));
  // Full verification reaches the operand type constraint before the handwritten check, so this
  // message differs from the one expected below.
  EXPECT_EQ(f.verifyMessage(r),
            "'tosa.row_gather' op operand #0 must be 3-d tosa-conformant tensor, but got "
            "!tosa.shape<3>");
  f.messages.clear();
  // Calling the method directly skips the operand constraints, and the handwritten check has to
  // cope with the wrong type itself.
  EXPECT_TRUE(r.verify().failed());
  EXPECT_EQ(f.take(), Strings{"'tosa.row_gather' op expect shaped tensor for input, got "
                              "!tosa.shape<3>"});

  // Here the result has the wrong type and the operands are valid, so the complaint names the
  // output. The previous take() has emptied the list, so exactly one message is expected.
  GatherOp g = GatherOp::create(f.b, f.loc, s.getType(), f.values(), f.indices());
  EXPECT_TRUE(g.verify().failed());
  EXPECT_EQ(f.take(), Strings{"'tosa.gather' op expect shaped tensor for output, got "
                              "!tosa.shape<3>"});
}

} // namespace
