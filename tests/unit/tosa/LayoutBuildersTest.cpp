// The layout operators built through each of their builders and create
// functions, the pad builder's pad value, the inference of result types by
// the builders that take none, transpose's result-shape reification, the
// rewrite patterns' refusal notes, and the hooks on operations that have not
// been verified.

#include "OpTestSupport.h"

#include "ozrel/Dialect/Tensor/TensorOps.h"
#include "ozrel/IR/ImplicitLocOpBuilder.h"
#include "ozrel/Rewrite/FrozenRewritePatternSet.h"
#include "ozrel/Rewrite/GreedyPatternRewriteDriver.h"
#include "ozrel/Rewrite/PatternMatch.h"
#include "tosa/ConversionUtils.h"
#include "tosa/LayoutUtils.h"

#include <gtest/gtest.h>

using namespace ozrel;
using namespace ozrel::tosa;
using namespace tosatest;

namespace {

/// A function whose arguments have the given types, and a builder placed
/// before its return.
struct LayoutFixture : OpFixture {
  // The module is parsed in the body rather than the initializer list because the tensor dialect
  // has to be loaded into the context first. The argument types must parse, as the function is
  // read from the module straight away.
  explicit LayoutFixture(const std::string &argTypes) : b(&ctx), loc(UnknownLoc::get(&ctx)) {
    // Reifying transpose's result shape creates tensor.dim operations, which need this dialect.
    ctx.getOrLoadDialect<tensor::TensorDialect>();
    module = parse("func.func @f(" + argList(argTypes) + ") {\n  return\n}\n");
    // The ASSERT macros return from the enclosing function and cannot be used in a constructor, so
    // this one only records the failure along with the parser's messages.
    EXPECT_TRUE(module) << testing::PrintToString(take());
    func = cast<func::FuncOp>(&module->getBody()->front());
    b.setInsertionPoint(&func.getBody().front().back());
  }

  // Names the types %a0, %a1 and so on, splitting at commas outside angle brackets. Tracking the
  // depth keeps the comma inside "!quant.uniform<i8:f32, 0.5:-128>" from cutting that type in two.
  // An empty string still yields "%a0: ", so callers pass at least one type.
  static std::string argList(const std::string &types) {
    std::string out;
    size_t start = 0;
    int index = 0;
    int depth = 0;
    // Runs one step past the last character so that the final type, which no comma follows, is
    // also emitted. For that step the bounds test has to come before each read of types[i].
    for (size_t i = 0; i <= types.size(); ++i) {
      if (i < types.size() && types[i] == '<')
        ++depth;
      if (i < types.size() && types[i] == '>')
        --depth;
      if (i == types.size() || (types[i] == ',' && depth == 0)) {
        if (!out.empty())
          out += ", ";
        // The piece keeps the space that followed the comma, which leaves two spaces after the
        // colon; the parser does not mind.
        out += "%a" + std::to_string(index++) + ": " + types.substr(start, i - start);
        start = i + 1;
      }
    }
    return out;
  }

  Value arg(unsigned i) { return func.getBody().front().getArgument(i); }

  /// A tosa.const_shape of `values`.
  Value shape(ArrayRef<int64_t> values) {
    ImplicitLocOpBuilder ib(loc, b);
    return getTosaConstShape(ib, values);
  }

  Type tensor(ArrayRef<int64_t> shape, Type element) {
    return RankedTensorType::get(shape, element);
  }

  // Members are initialized in this order, so the builder and location come from the inherited
  // context while the module stays empty until the constructor body assigns it.
  OpBuilder b;
  Location loc;
  OwningOpRef<ModuleOp> module;
  // A handle into the module, valid only as long as the module above owns the function.
  func::FuncOp func;
};

/// The text of a type.
std::string str(Type type) {
  // The stream writes into this string and may buffer, so it is flushed before the string is
  // returned.
  std::string text;
  brenvo::raw_string_ostream os(text);
  type.print(os);
  os.flush();
  return text;
}

TEST(LayoutBuilders, Concat) {
  LayoutFixture f("tensor<2x3xf32>, tensor<4x3xf32>");
  Value a = f.arg(0), c = f.arg(1);
  // The inputs agree on dimension 1 and are joined along dimension 0, so 2 + 4 = 6 rows of 3.
  Type out = f.tensor({6, 3}, f.b.getF32Type());
  IntegerAttr axis = f.b.getI32IntegerAttr(0);
  NamedAttribute axisEntry(f.b.getStringAttr("axis"), axis);
  ConcatOp::Properties props;
  props.axis = axis;
  ImplicitLocOpBuilder ib(f.loc, f.b);

  // Each entry is a different overload, stored as a plain operation pointer so that one loop can
  // hold them all to the same result.
  std::vector<Operation *> built = {
      ConcatOp::create(f.b, f.loc, out, ValueRange{a, c}, axis),
      ConcatOp::create(f.b, f.loc, out, ValueRange{a, c}, 0u),
      ConcatOp::create(f.b, f.loc, TypeRange{out}, ValueRange{a, c}, axis),
      ConcatOp::create(f.b, f.loc, TypeRange{out}, ValueRange{a, c}, 0u),
      ConcatOp::create(f.b, f.loc, TypeRange{out}, ValueRange{a, c}, ArrayRef(axisEntry)),
      ConcatOp::create(f.b, f.loc, TypeRange{out}, ValueRange{a, c}, props),
      // The forms without result types infer them.
      ConcatOp::create(f.b, f.loc, ValueRange{a, c}, axis),
      ConcatOp::create(f.b, f.loc, ValueRange{a, c}, 0u),
      ConcatOp::create(f.b, f.loc, ValueRange{a, c}, ArrayRef(axisEntry)),
      ConcatOp::create(f.b, f.loc, ValueRange{a, c}, props, ArrayRef<NamedAttribute>()),
      ConcatOp::create(ib, ValueRange{a, c}, 0u),
  };
  for (Operation *op : built) {
    // Adds the operation's text to any failure in this iteration, which identifies the overload
    // that went wrong.
    SCOPED_TRACE(toText(op));
    EXPECT_EQ(f.verifyMessage(op), "");
    EXPECT_EQ(op->getResult(0).getType(), out);
    EXPECT_EQ(cast<ConcatOp>(op).getAxis(), 0u);
  }
}

TEST(LayoutBuilders, ConcatInferenceReportsAtItsLocationOnly) {
  // The inputs are joined along axis 0, so their sizes on dimension 1, here 3 and 5, would have to
  // match.
  LayoutFixture f("tensor<2x3xf32>, tensor<2x5xf32>");
  Value a = f.arg(0), c = f.arg(1);
  // The result type is given explicitly, so creation needs no inference and the mismatched
  // operation can exist for the direct calls below.
  auto op = ConcatOp::create(f.b, f.loc, f.tensor({4, 3}, f.b.getF32Type()), ValueRange{a, c}, 0u);
  SmallVector<ShapedTypeComponents, 1> components;
  ConcatOp::Adaptor adaptor(op);
  // Discards whatever was reported so far, so the next check sees only what the call without a
  // location emits.
  f.take();
  EXPECT_TRUE(
      failed(ConcatOp::inferReturnTypeComponents(&f.ctx, std::nullopt, adaptor, components)));
  EXPECT_TRUE(f.take().empty());
  // The same call with a location fails as before but now reports. Without one, the failure is
  // visible in the return value alone.
  EXPECT_TRUE(failed(ConcatOp::inferReturnTypeComponents(&f.ctx, f.loc, adaptor, components)));
  EXPECT_EQ(f.take(),
            std::vector<std::string>{
                "Cannot concat tensors with different sizes on the non-axis dimension 1"});

  // No input fails without a message.
  auto empty = ConcatOp::create(f.b, f.loc, f.tensor({4}, f.b.getF32Type()), ValueRange{}, 0u);
  EXPECT_TRUE(failed(
      ConcatOp::inferReturnTypeComponents(&f.ctx, f.loc, ConcatOp::Adaptor(empty), components)));
  EXPECT_TRUE(f.take().empty());
}

// Compatibility is looser than equality: an unknown size or a missing rank in the actual type fits
// [6, 3], while a known size that differs or another element type does not.
TEST(LayoutBuilders, ConcatCompatibleReturnTypes) {
  OpFixture f;
  Builder b(&f.ctx);
  Type f32 = b.getF32Type();
  Type inferred = RankedTensorType::get({6, 3}, f32);
  struct Case {
    Type actual;
    bool compatible;
  };
  const Case cases[] = {
      {RankedTensorType::get({ShapedType::kDynamic, 3}, f32), true},
      {UnrankedTensorType::get(f32), true},
      {RankedTensorType::get({6, 4}, f32), false},
      {RankedTensorType::get({6, 3}, b.getI32Type()), false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(str(c.actual));
    EXPECT_EQ(ConcatOp::isCompatibleReturnTypes(TypeRange{inferred}, TypeRange{c.actual}),
              c.compatible);
  }
  // The two lists match each other exactly, yet they are refused because concat has a single
  // result.
  EXPECT_FALSE(ConcatOp::isCompatibleReturnTypes(TypeRange{inferred, inferred},
                                                 TypeRange{inferred, inferred}));
}

TEST(LayoutBuilders, PadMakesItsPadValue) {
  LayoutFixture f("tensor<2x3xf32>, tensor<2x!quant.uniform<i8:f32, 0.5:-128>>, "
                  "tensor<2x!quant.uniform<u8:f32, 0.5:7>>");
  // Padding lists the amounts before and after each dimension in turn: 2 + 1 + 1 = 4 rows and 3 +
  // 0 + 2 = 5 columns.
  Value padding = f.shape({1, 1, 0, 2});
  // This form takes no pad value and creates a tosa.const for it. The following checks look that
  // constant up through the operand.
  auto pad = PadOp::create(f.b, f.loc, f.tensor({4, 5}, f.b.getF32Type()), f.arg(0), padding);
  EXPECT_EQ(f.verifyMessage(pad), "");
  auto padConst = pad.getPadConst().getDefiningOp<ConstOp>();
  // Stops here if the operand does not come from a tosa.const, since the reads below would use an
  // empty handle.
  ASSERT_TRUE(padConst);
  EXPECT_EQ(str(padConst.getType()), "tensor<1xf32>");
  auto value = cast<DenseElementsAttr>(padConst.getValuesAttr());
  EXPECT_TRUE(value.getSplatValue<APFloat>().isZero());

  // A quantized input pads with its zero point, stored in the storage type.
  Value qPadding = f.shape({1, 1});
  Type qType = f.arg(1).getType();
  // The result keeps the quantized element type of the input, with 2 + 1 + 1 = 4 elements.
  auto qPad = PadOp::create(f.b, f.loc, RankedTensorType::get({4}, getElementTypeOrSelf(qType)),
                            f.arg(1), qPadding);
  EXPECT_EQ(f.verifyMessage(qPad), "");
  auto qConst = qPad.getPadConst().getDefiningOp<ConstOp>();
  ASSERT_TRUE(qConst);
  EXPECT_EQ(str(qConst.getType()), "tensor<1x!quant.uniform<i8:f32, 0.5:-128>>");
  auto qValue = cast<DenseElementsAttr>(qConst.getValuesAttr());
  // The constant's own type stays quantized, while the stored elements are plain 8-bit integers.
  EXPECT_EQ(str(qValue.getElementType()), "i8");
  // Read with sign extension because the storage type is signed; zero extension would turn the
  // same bits into 128.
  EXPECT_EQ(qValue.getSplatValue<APInt>().getSExtValue(), -128);

  // An unsigned storage type becomes an unsigned integer of its width.
  Value u = createPadConstTensor(f.b, f.loc, f.arg(2), 7);
  // Calls the helper directly with an explicit pad value of 7, and checks the attribute's element
  // type rather than the constant's type, which would show the quantized form.
  auto uValue = cast<DenseElementsAttr>(u.getDefiningOp<ConstOp>().getValuesAttr());
  EXPECT_EQ(str(uValue.getElementType()), "ui8");
  EXPECT_EQ(uValue.getSplatValue<APInt>().getZExtValue(), 7u);

  // The generated forms take the pad value as given.
  Type out = f.tensor({4, 5}, f.b.getF32Type());
  // Reuses the constant made for the first pad. It sits earlier in the block, so it is defined
  // before each operation created below.
  Value c = pad.getPadConst();
  std::vector<Operation *> built = {
      PadOp::create(f.b, f.loc, out, f.arg(0), padding, c),
      PadOp::create(f.b, f.loc, TypeRange{out}, f.arg(0), padding, c),
      PadOp::create(f.b, f.loc, TypeRange{out}, ValueRange{f.arg(0), padding, c}),
      PadOp::create(f.b, f.loc, TypeRange{out}, ValueRange{f.arg(0), padding, c},
                    EmptyProperties{}),
  };
  for (Operation *op : built)
    EXPECT_EQ(f.verifyMessage(op), "") << toText(op);
}

TEST(LayoutBuilders, Reshape) {
  LayoutFixture f("tensor<2x3xf32>");
  Value a = f.arg(0);
  // The -1 stands for whatever size is left over: 6 elements divided by 2 give 3, so the result is
  // [3, 2].
  Value s = f.shape({-1, 2});
  Type out = f.tensor({3, 2}, f.b.getF32Type());
  ImplicitLocOpBuilder ib(f.loc, f.b);
  // The first five forms are given the result type, and the last three have to infer it. The loop
  // expects the same type from both groups.
  std::vector<Operation *> built = {
      ReshapeOp::create(f.b, f.loc, out, a, s),
      ReshapeOp::create(f.b, f.loc, TypeRange{out}, a, s),
      ReshapeOp::create(f.b, f.loc, TypeRange{out}, ValueRange{a, s}),
      ReshapeOp::create(f.b, f.loc, TypeRange{out}, ValueRange{a, s}, EmptyProperties{}),
      ReshapeOp::create(ib, out, a, s),
      ReshapeOp::create(f.b, f.loc, a, s),
      ReshapeOp::create(f.b, f.loc, ValueRange{a, s}),
      ReshapeOp::create(f.b, f.loc, ValueRange{a, s}, EmptyProperties{},
                        ArrayRef<NamedAttribute>()),
  };
  for (Operation *op : built) {
    SCOPED_TRACE(toText(op));
    EXPECT_EQ(f.verifyMessage(op), "");
    EXPECT_EQ(op->getResult(0).getType(), out);
  }
}

TEST(LayoutBuilders, ReshapeBlockScaled) {
  LayoutFixture f("tensor<4x64xf4E2M1FN>, tensor<4x2xf8E8M0FNU>, tensor<6xi8>");
  Value d = f.arg(0), s = f.arg(1);
  // One shape serves both results. It describes the data, 4 * 64 = 2 * 2 * 64 elements, and the
  // scale result replaces the last size with 64 / 32 = 2.
  Value n = f.shape({2, 2, 64});
  auto outData = RankedTensorType::get({2, 2, 64}, getElementTypeOrSelf(d.getType()));
  auto outScale = RankedTensorType::get({2, 2, 2}, getElementTypeOrSelf(s.getType()));
  BlockSizeAttr bs = BlockSizeAttr::get(&f.ctx, BlockSize::BLOCK_SIZE_32);
  NamedAttribute entry(f.b.getStringAttr("block_size"), bs);
  ReshapeBlockScaledOp::Properties props;
  props.block_size = bs;
  // The range created next only refers to its elements, so the types are kept in a named vector
  // that lives as long as the range is used.
  SmallVector<Type, 2> outTypes = {outData, outScale};
  TypeRange outs(outTypes);
  std::vector<Operation *> built = {
      ReshapeBlockScaledOp::create(f.b, f.loc, outs, ValueRange{d, s}, n, bs),
      ReshapeBlockScaledOp::create(f.b, f.loc, outs, ValueRange{d, s}, n, BlockSize::BLOCK_SIZE_32),
      ReshapeBlockScaledOp::create(f.b, f.loc, outs, ValueRange{d, s, n}, ArrayRef(entry)),
      ReshapeBlockScaledOp::create(f.b, f.loc, outs, ValueRange{d, s, n}, props),
      ReshapeBlockScaledOp::create(f.b, f.loc, ValueRange{d, s}, n, bs),
      ReshapeBlockScaledOp::create(f.b, f.loc, ValueRange{d, s}, n, BlockSize::BLOCK_SIZE_32),
      ReshapeBlockScaledOp::create(f.b, f.loc, ValueRange{d, s, n}, ArrayRef(entry)),
      ReshapeBlockScaledOp::create(f.b, f.loc, ValueRange{d, s, n}, props,
                                   ArrayRef<NamedAttribute>()),
  };
  for (Operation *op : built) {
    SCOPED_TRACE(toText(op));
    EXPECT_EQ(f.verifyMessage(op), "");
    // Required before the loop body indexes results 0 and 1, since an overload that inferred too
    // few would otherwise be read out of bounds.
    ASSERT_EQ(op->getNumResults(), 2u);
    EXPECT_EQ(op->getResult(0).getType(), Type(outData));
    EXPECT_EQ(op->getResult(1).getType(), Type(outScale));
    EXPECT_EQ(cast<ReshapeBlockScaledOp>(op).getBlockSize(), BlockSize::BLOCK_SIZE_32);
  }
  // One input: a plain reshape of block size 1.
  auto single = ReshapeBlockScaledOp::create(f.b, f.loc, ValueRange{f.arg(2)}, f.shape({2, 3}),
                                             BlockSize::BLOCK_SIZE_1);
  // The 6 elements become 2 by 3, and there is no scale result because there is no scale input.
  EXPECT_EQ(f.verifyMessage(single), "");
  EXPECT_EQ(str(single->getResult(0).getType()), "tensor<2x3xi8>");

  Type i8 = f.b.getIntegerType(8);
  Type i32 = f.b.getI32Type();
  Type t23 = RankedTensorType::get({2, 3}, i8);
  Type tDyn = RankedTensorType::get({ShapedType::kDynamic, ShapedType::kDynamic}, i8);
  // Unknown sizes in the actual type accept the inferred 2 and 3. The two checks after it show
  // that a different element type or a different number of results is refused.
  EXPECT_TRUE(ReshapeBlockScaledOp::isCompatibleReturnTypes(TypeRange{t23}, TypeRange{tDyn}));
  EXPECT_FALSE(ReshapeBlockScaledOp::isCompatibleReturnTypes(
      TypeRange{t23}, TypeRange{RankedTensorType::get({2, 3}, i32)}));
  EXPECT_FALSE(ReshapeBlockScaledOp::isCompatibleReturnTypes(TypeRange{t23, t23}, TypeRange{t23}));
}

TEST(LayoutBuilders, ReverseSliceTileTranspose) {
  LayoutFixture f("tensor<2x3xf32>");
  Value a = f.arg(0);
  Type f32 = f.b.getF32Type();
  Type same = f.tensor({2, 3}, f32);
  ImplicitLocOpBuilder ib(f.loc, f.b);

  IntegerAttr axis = f.b.getI32IntegerAttr(1);
  ReverseOp::Properties reverseProps;
  reverseProps.axis = axis;
  NamedAttribute axisEntry(f.b.getStringAttr("axis"), axis);
  // Starting at row 1 and column 0 with size [1, 3] selects the whole second row, hence the [1, 3]
  // result.
  Value start = f.shape({1, 0}), size = f.shape({1, 3});
  Type sliced = f.tensor({1, 3}, f32);
  // Each size is multiplied by its entry: 2 * 2 = 4 and 3 * 1 = 3.
  Value multiples = f.shape({2, 1});
  Type tiled = f.tensor({4, 3}, f32);
  // Result dimension i takes the size of input dimension perms[i], so [2, 3] becomes [3, 2].
  DenseI32ArrayAttr perms = f.b.getDenseI32ArrayAttr({1, 0});
  TransposeOp::Properties transposeProps;
  transposeProps.perms = perms;
  NamedAttribute permsEntry(f.b.getStringAttr("perms"), perms);
  Type transposed = f.tensor({3, 2}, f32);

  // The order matters beyond this list: seven reverses and five slices come first, so index 12
  // used below is the first tile. Inserting an entry before it means adjusting that index.
  std::vector<Operation *> built = {
      ReverseOp::create(f.b, f.loc, same, a, axis),
      ReverseOp::create(f.b, f.loc, same, a, 1u),
      ReverseOp::create(f.b, f.loc, TypeRange{same}, a, axis),
      ReverseOp::create(f.b, f.loc, TypeRange{same}, a, 1u),
      ReverseOp::create(f.b, f.loc, TypeRange{same}, ValueRange{a}, ArrayRef(axisEntry)),
      ReverseOp::create(f.b, f.loc, TypeRange{same}, ValueRange{a}, reverseProps),
      ReverseOp::create(ib, same, a, 1u),
      SliceOp::create(f.b, f.loc, sliced, a, start, size),
      SliceOp::create(f.b, f.loc, TypeRange{sliced}, a, start, size),
      SliceOp::create(f.b, f.loc, TypeRange{sliced}, ValueRange{a, start, size}),
      SliceOp::create(f.b, f.loc, TypeRange{sliced}, ValueRange{a, start, size}, EmptyProperties{}),
      SliceOp::create(ib, sliced, a, start, size),
      TileOp::create(f.b, f.loc, tiled, a, multiples),
      TileOp::create(f.b, f.loc, TypeRange{tiled}, a, multiples),
      TileOp::create(f.b, f.loc, TypeRange{tiled}, ValueRange{a, multiples}),
      TileOp::create(f.b, f.loc, TypeRange{tiled}, ValueRange{a, multiples}, EmptyProperties{}),
      TileOp::create(ib, tiled, a, multiples),
      TransposeOp::create(f.b, f.loc, transposed, a, perms),
      TransposeOp::create(f.b, f.loc, transposed, a, ArrayRef<int32_t>{1, 0}),
      TransposeOp::create(f.b, f.loc, TypeRange{transposed}, a, perms),
      TransposeOp::create(f.b, f.loc, TypeRange{transposed}, a, ArrayRef<int32_t>{1, 0}),
      TransposeOp::create(f.b, f.loc, TypeRange{transposed}, ValueRange{a}, ArrayRef(permsEntry)),
      TransposeOp::create(f.b, f.loc, TypeRange{transposed}, ValueRange{a}, transposeProps),
      TransposeOp::create(ib, transposed, a, perms),
  };
  for (Operation *op : built)
    EXPECT_EQ(f.verifyMessage(op), "") << toText(op);

  // Starts with a leftover entry to show that a successful read replaces the list instead of
  // appending to it.
  SmallVector<int64_t, 6> read = {99};
  auto tile = cast<TileOp>(built[12]);
  ASSERT_TRUE(succeeded(tile.getConstantMultiples(read)));
  EXPECT_EQ(read, (SmallVector<int64_t, 6>{2, 1}));
  // Multiples from another shape operator are not read; the list stays.
  auto other = TileOp::create(
      f.b, f.loc, tiled, a,
      ConcatShapeOp::create(f.b, f.loc, shapeType::get(&f.ctx, 2), ValueRange{multiples})
          .getOutput());
  // These multiples come from a concat_shape rather than a constant. The read fails and must leave
  // the caller's list as the previous call filled it.
  EXPECT_TRUE(failed(other.getConstantMultiples(read)));
  EXPECT_EQ(read, (SmallVector<int64_t, 6>{2, 1}));
}

TEST(LayoutBuilders, TransposeReifiesResultShapes) {
  LayoutFixture f("tensor<?x3xf32>, tensor<*xf32>");
  // The permutation swaps an unknown size and a known 3, so the result needs one size of each
  // kind: a constant for dimension 0 and a computed value for dimension 1.
  auto op = TransposeOp::create(f.b, f.loc, f.tensor({3, ShapedType::kDynamic}, f.b.getF32Type()),
                                f.arg(0), ArrayRef<int32_t>{1, 0});
  ReifiedRankedShapedTypeDims shapes;
  ASSERT_TRUE(succeeded(op.reifyResultShapes(f.b, shapes)));
  ASSERT_EQ(shapes.size(), 1u);
  ASSERT_EQ(shapes[0].size(), 2u);
  // Result dimension 0 is input dimension 1, whose size 3 is static, so it comes back as an index
  // attribute without any new operation.
  EXPECT_EQ(shapes[0][0].dyn_cast<Attribute>(), Attribute(f.b.getIndexAttr(3)));
  auto dim = dyn_cast_or_null<tensor::DimOp>(shapes[0][1].dyn_cast<Value>().getDefiningOp());
  ASSERT_TRUE(dim);
  EXPECT_EQ(dim.getSource(), f.arg(0));
  // Result dimension 1 takes input dimension perms[1] = 0, so the created tensor.dim has to ask
  // the source for dimension 0.
  EXPECT_EQ(dim.getConstantIndex(), std::optional<int64_t>(0));

  // An unranked input has no sizes to give.
  auto unranked =
      TransposeOp::create(f.b, f.loc, f.arg(1).getType(), f.arg(1), ArrayRef<int32_t>{1, 0});
  ReifiedRankedShapedTypeDims none;
  EXPECT_TRUE(failed(unranked.reifyResultShapes(f.b, none)));
}

/// Records the refusal notes of a canonicalization run.
struct NoteListener : public RewriterBase::Listener {
  // The reason arrives as a callback that writes into a diagnostic. It is run at once, because the
  // reference does not own the callable, and only the resulting text is kept.
  void notifyMatchFailure(Location, function_ref<void(Diagnostic &)> reason) override {
    Diagnostic note(UnknownLoc::get(context), DiagnosticSeverity::Note);
    reason(note);
    notes.push_back(note.str());
  }
  // Has to be set before the rewrite starts, as the location of each note is built from it.
  OZRELContext *context = nullptr;
  std::vector<std::string> notes;
};

/// The refusal notes of canonicalizing `text`'s single function.
std::vector<std::string> canonicalizationNotes(OpFixture &f, const std::string &text) {
  // The module is local and disappears on return; the notes are plain strings, so they outlive it.
  OwningOpRef<ModuleOp> module = f.parse(text);
  EXPECT_TRUE(module) << testing::PrintToString(f.take());
  // The failure is already recorded above. An explicit return is needed because an ASSERT macro
  // cannot be used in a function that returns a value.
  if (!module)
    return {};
  RewritePatternSet patterns(&f.ctx);
  ConcatOp::getCanonicalizationPatterns(patterns, &f.ctx);
  TransposeOp::getCanonicalizationPatterns(patterns, &f.ctx);
  SliceOp::getCanonicalizationPatterns(patterns, &f.ctx);
  NoteListener listener;
  listener.context = &f.ctx;
  GreedyRewriteConfig config;
  config.listener = &listener;
  // With folding off, the operations are changed only by the patterns, so a fold cannot remove one
  // before its patterns have given their notes.
  config.fold = false;
  FrozenRewritePatternSet frozen(std::move(patterns));
  auto func = cast<func::FuncOp>(&module->getBody()->front());
  (void)runGreedyRewrite(func.getBody(), frozen, config);
  return listener.notes;
}

/// The type after the last ':' of a body's return line.
std::string returnType(const std::string &body) {
  // For a body ending in " : tensor<2xf32>\n", adding 2 skips the colon and space, and the length
  // drops those two characters and the final newline. The body must therefore end in a newline,
  // and its return type may not contain a colon.
  size_t colon = body.rfind(':');
  return body.substr(colon + 2, body.size() - colon - 3);
}

TEST(LayoutRewrites, RefusalNotes) {
  // Each body returns its last value, so nothing is erased unused.
  struct Case {
    const char *body;
    std::vector<std::string> notes;
  };
  // Notes are compared in the order they were given, so these lists also fix the order in which
  // patterns are tried and the revisit after a rewrite.
  const Case cases[] = {
      {"%0 = tosa.concat %x, %x {axis = 0 : i32} : (tensor<1xf32>, tensor<1xf32>) -> "
       "tensor<2xf32>\nreturn %0 : tensor<2xf32>\n",
       {"No rewritable concat operand found."}},
      {"%0 = tosa.transpose %m {perms = array<i32: 1, 0>} : (tensor<2x3xf32>) -> "
       "tensor<3x2xf32>\nreturn %0 : tensor<3x2xf32>\n",
       {"input must be transpose operation", "Transpose changes memory layout."}},
      {"%0 = tosa.transpose %m {perms = array<i32: 1, 0>} : (tensor<2x3xf32>) -> "
       "tensor<3x2xf32>\n"
       "%1 = tosa.transpose %0 {perms = array<i32: 1, 0>} : (tensor<3x2xf32>) -> "
       "tensor<2x3xf32>\nreturn %1 : tensor<2x3xf32>\n",
       // The merged transpose then has no transpose to merge with.
       {"input must be transpose operation", "Dest is used by transpose, can compose transposes",
        "input must be transpose operation"}},
      {"%s = tosa.const_shape {values = dense<0> : tensor<1xindex>} : () -> !tosa.shape<1>\n"
       "%z = tosa.const_shape {values = dense<1> : tensor<1xindex>} : () -> !tosa.shape<1>\n"
       "%0 = tosa.slice %x, %s, %z : (tensor<1xf32>, !tosa.shape<1>, !tosa.shape<1>) -> "
       "tensor<1xf32>\nreturn %0 : tensor<1xf32>\n",
       {"slice input must be concat operation", "slice input must be a pad operation",
        "no dimension of size of slice is dynamic that resolves to static output shape"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.body);
    // A new context for each case keeps messages and state from carrying over to the next one.
    OpFixture f;
    // Both arguments are declared for each body, used or not, and the function's result type is
    // taken from the body's own return line.
    std::string text = "func.func @f(%x: tensor<1xf32>, %m: tensor<2x3xf32>) -> " +
                       returnType(c.body) + " {\n" + std::string(c.body) + "}\n";
    EXPECT_EQ(canonicalizationNotes(f, text), c.notes);
  }
}

TEST(LayoutRewrites, ConcatLimitNote) {
  // 33 + 33 operands exceed the 64 of level 8k.
  std::string operands, types;
  // Builds 33 copies of the operand and of its type. The separator is left out for the first entry
  // only, since 0 counts as false.
  for (int i = 0; i < 33; ++i) {
    operands += i ? ", %x" : "%x";
    types += i ? ", tensor<1xf32>" : "tensor<1xf32>";
  }
  // The limit comes from the target environment, so the module carries that attribute. Each concat
  // is within the limit alone; only merging the inner one into both operands of the outer one
  // would give 66.
  std::string text =
      "module attributes {tosa.target_env = #tosa.target_env<specification_version = \"1.0\", "
      "level = \"8k\", profiles = [pro_int, pro_fp], extensions = []>} {\n"
      "func.func @f(%x: tensor<1xf32>) -> tensor<66xf32> {\n"
      "%0 = tosa.concat " +
      operands + " {axis = 0 : i32} : (" + types +
      ") -> tensor<33xf32>\n"
      "%1 = tosa.concat %0, %0 {axis = 0 : i32} : (tensor<33xf32>, tensor<33xf32>) -> "
      "tensor<66xf32>\n"
      "return %1 : tensor<66xf32>\n}\n}\n";
  OpFixture f;
  // The first note belongs to a concat whose operands are function arguments, leaving nothing to
  // merge. The second belongs to the outer concat, which could be merged but for the limit.
  std::vector<std::string> expected = {
      "No rewritable concat operand found.",
      "Rewriting would exceed the maximum number of operands for the target environment level."};
  EXPECT_EQ(canonicalizationNotes(f, text), expected);
}

TEST(LayoutHooks, UnverifiedOperationsAreSafe) {
  // Operations the verifier rejects: inference and folds answer without
  // reading past shapes, lists or values.
  LayoutFixture f("tensor<2x3xf32>, tensor<6xf32>, tensor<*xf32>");
  Value a = f.arg(0);
  Type f32 = f.b.getF32Type();
  // Wrong in two ways: the inputs differ in rank, and axis 5 lies outside both of them. The
  // reverse and transpose after it likewise name dimensions 7 and 9 of a rank 2 tensor.
  auto concat = ConcatOp::create(f.b, f.loc, f.tensor({4, 3}, f32), ValueRange{a, f.arg(1)}, 5u);
  auto reverse = ReverseOp::create(f.b, f.loc, a.getType(), a, 7u);
  auto transpose = TransposeOp::create(f.b, f.loc, a.getType(), a, ArrayRef<int32_t>{0, 9});
  // The 0 makes the product of the known sizes zero, so the -1 beside it cannot be found by
  // dividing the 6 elements.
  auto reshape = ReshapeOp::create(f.b, f.loc, f.tensor({ShapedType::kDynamic, 6}, f32), f.arg(1),
                                   f.shape({0, -1}));
  // A rank 2 input needs four padding amounts and gets one, and the pad value has six elements
  // instead of one.
  auto pad = PadOp::create(f.b, f.loc, a.getType(), a, f.shape({1}), f.arg(1));
  // Start and size have one entry each for a rank 2 input, and the start of 9 is beyond either
  // dimension.
  auto slice = SliceOp::create(f.b, f.loc, f.tensor({1, 1}, f32), a, f.shape({9}), f.shape({1}));
  auto tile = TileOp::create(f.b, f.loc, a.getType(), a, f.shape({2}));
  // The new shape is empty although the data has rank 2, so there is no last dimension to divide
  // by the block size.
  auto block =
      ReshapeBlockScaledOp::create(f.b, f.loc, TypeRange{a.getType(), a.getType()},
                                   ValueRange{a, a}, f.shape({}), BlockSize::BLOCK_SIZE_32);

  // Records with the required attribute missing.
  auto noAxis =
      ReverseOp::create(f.b, f.loc, TypeRange{a.getType()}, ValueRange{a}, ReverseOp::Properties{});
  auto noPerms = TransposeOp::create(f.b, f.loc, TypeRange{a.getType()}, ValueRange{a},
                                     TransposeOp::Properties{});
  // Feeds one transpose without a permutation into another, so the pattern that composes
  // transposes meets the missing attribute on both sides.
  auto noPermsUser =
      TransposeOp::create(f.b, f.loc, TypeRange{a.getType()}, ValueRange{noPerms.getResult()},
                          TransposeOp::Properties{});
  // A concat without an axis whose first operand is itself a concat, which brings the merging
  // pattern to the missing attribute.
  auto noAxisConcat = ConcatOp::create(f.b, f.loc, TypeRange{a.getType()},
                                       ValueRange{concat.getResult(), a}, ConcatOp::Properties{});
  // Puts a slice on top of that concat, so the slice pattern that looks through a concat has to
  // cope with its missing axis as well.
  auto sliceOfConcat = SliceOp::create(f.b, f.loc, f.tensor({1, 1}, f32), noAxisConcat.getResult(),
                                       f.shape({0, 0}), f.shape({1, 1}));
  // Returning these results keeps their operations in use, so the rewrite at the end does not
  // simply erase them as dead. The new return goes in just before the old one.
  func::ReturnOp::create(f.b, f.loc,
                         ValueRange{noAxis.getResult(), noPermsUser.getResult(),
                                    sliceOfConcat.getResult(), concat.getResult(),
                                    transpose.getResult(), reverse.getResult()});
  // Removes the old return, leaving the new one as the only terminator. The builder's insertion
  // point was that old return, so nothing may be created through it afterwards.
  f.func.getBody().front().back().erase();
  // The function's declared results have to match the values it now returns, in number and in
  // order.
  f.func.setFunctionType(f.b.getFunctionType(f.func.getFunctionType().getInputs(),
                                             TypeRange{noAxis.getType(), noPermsUser.getType(),
                                                       sliceOfConcat.getType(), concat.getType(),
                                                       transpose.getType(), reverse.getType()}));

  // The operations left out of this list, the outer transpose, the concat without an axis and the
  // slice on it, are reached by the rewrite at the end.
  for (Operation *op :
       {concat.getOperation(), reverse.getOperation(), transpose.getOperation(),
        reshape.getOperation(), pad.getOperation(), slice.getOperation(), tile.getOperation(),
        block.getOperation(), noAxis.getOperation(), noPerms.getOperation()}) {
    SCOPED_TRACE(toText(op));
    auto iface = dyn_cast<InferShapedTypeOpInterface>(op);
    ASSERT_TRUE(iface);
    SmallVector<ShapedTypeComponents, 2> components;
    (void)iface.inferReturnTypeComponents(components);
    // One empty attribute per operand tells the fold that no operand is a known constant. The
    // outcomes of inference and folding are ignored, because returning at all is what is being
    // tested.
    SmallVector<Attribute, 3> constants(op->getNumOperands(), Attribute());
    SmallVector<OpFoldResult, 1> results;
    (void)op->fold(constants, results);
  }

  // The reshape's -1 beside a 0 stays unknown rather than dividing by zero.
  SmallVector<ShapedTypeComponents, 1> components;
  // Uses the static form with an adaptor over the existing operation. Inference has to succeed
  // here, keeping the 0 and marking the other size as unknown.
  ASSERT_TRUE(succeeded(ReshapeOp::inferReturnTypeComponents(
      &f.ctx, f.loc, ReshapeOp::Adaptor(reshape), components)));
  ASSERT_TRUE(components[0].hasRank());
  EXPECT_EQ(SmallVector<int64_t>(components[0].getDims().begin(), components[0].getDims().end()),
            (SmallVector<int64_t>{0, ShapedType::kDynamic}));
  // The whole family's folds and patterns run over them.
  RewritePatternSet patterns(&f.ctx);
  ConcatOp::getCanonicalizationPatterns(patterns, &f.ctx);
  TransposeOp::getCanonicalizationPatterns(patterns, &f.ctx);
  SliceOp::getCanonicalizationPatterns(patterns, &f.ctx);
  // The default configuration is used this time, so folding runs alongside the patterns. The
  // result is dropped, since invalid operations give no particular outcome to expect.
  FrozenRewritePatternSet frozen(std::move(patterns));
  (void)runGreedyRewrite(f.func.getBody(), frozen);
}

} // namespace
