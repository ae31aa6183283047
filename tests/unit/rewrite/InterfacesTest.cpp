// The operation interfaces: the verifier's check of inferred result types,
// shape views, the inferred-shape remarks, memory effects and speculation,
// and the vector-unroll default.

#include "RewriteTestSupport.h"

#include "ozrel/IR/Verifier.h"
#include "ozrel/Interfaces/InferredShapeRemarks.h"
#include "ozrel/Interfaces/VectorUnrollOpInterface.h"
#include "ozrel/Rewrite/FoldUtils.h"

#include <optional>
#include <string>
#include <vector>

using namespace ozrel;
using namespace rwt;

namespace {

using InterfacesTest = RewriteTest;

// Puts the operations of `body` and a bare return into one function @f whose arguments are written
// out in `argTypes`, for example "%a: i32". The body can use those argument names but must not
// bring its own terminator. The tests parse the text and then find operations by position in the
// entry block, so the order of lines in a body matters, and the return is the last operation they
// meet.
std::string wrap(const std::string &argTypes, const std::string &body) {
  return "func.func @f(" + argTypes + ") {\n" + body + "\n  return\n}\n";
}

TEST_F(InterfacesTest, VerifierComparesInferredWithActualResultTypes) {
  struct Case {
    const char *what;
    const char *args;
    const char *op;
    // The full list of diagnostics in order. An empty list also means that verification must
    // succeed.
    std::vector<std::string> expected;
  };
  // Broadcasting 2x1 with 3 aligns the shapes from the right: 1 stretches to 3 and the missing
  // leading dimension takes 2, giving 2x3. A declared 3x3 then clashes in its first dimension,
  // while a declared 2x3 passes.
  const Case cases[] = {
      {"compatible",
       "%a: tensor<2x1xf32>, %b: tensor<3xf32>",
       R"(%0 = "rwt.broadcast"(%a, %b) : (tensor<2x1xf32>, tensor<3xf32>) -> tensor<2x3xf32>)",
       {}},
      {"unranked inferred and actual",
       "%a: tensor<*xf32>, %b: tensor<3xf32>",
       R"(%0 = "rwt.broadcast"(%a, %b) : (tensor<*xf32>, tensor<3xf32>) -> tensor<*xf32>)",
       {}},
      {"incompatible",
       "%a: tensor<2x1xf32>, %b: tensor<3xf32>",
       R"(%0 = "rwt.broadcast"(%a, %b) : (tensor<2x1xf32>, tensor<3xf32>) -> tensor<3x3xf32>)",
       {"error: 'rwt.broadcast' op inferred type(s) tensor<2x3xf32> are incompatible with "
        "return type(s) of operation tensor<3x3xf32>"}},
      // Inference that explains its failure is not explained again.
      {"inference reports",
       "%a: tensor<2xf32>, %b: tensor<3xf32>",
       R"(%0 = "rwt.broadcast"(%a, %b) : (tensor<2xf32>, tensor<3xf32>) -> tensor<2xf32>)",
       {"error: shapes do not broadcast"}},
      {"inference fails silently",
       "%a: i32, %b: i32",
       R"(%0 = "rwt.broadcast"(%a, %b) : (i32, i32) -> tensor<i32>)",
       {"error: 'rwt.broadcast' op failed to infer returned types"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // Parsing has to accept even the operations with wrong result types, since the mismatch is
    // expected from the verify call below.
    auto module = parse(wrap(c.args, std::string("  ") + c.op));
    ASSERT_TRUE(module);
    // Drops whatever the previous case or the parse reported, so that the comparison below sees
    // the messages of this verify call alone.
    diagnostics.clear();
    EXPECT_EQ(succeeded(verify(*module)), c.expected.empty());
    EXPECT_EQ(diagnostics, c.expected);
  }
}

// Calls the inference hook directly instead of going through the verifier, and expects exactly the
// result types written in the text, for a ranked and for an unranked result.
TEST_F(InterfacesTest, TensorTypesFromComponents) {
  auto module = parse(wrap("%a: tensor<2x1xf32>, %b: tensor<*xf32>", R"(
  %0 = "rwt.broadcast"(%a, %a) : (tensor<2x1xf32>, tensor<2x1xf32>) -> tensor<2x1xf32>
  %1 = "rwt.broadcast"(%b, %a) : (tensor<*xf32>, tensor<2x1xf32>) -> tensor<*xf32>)"));
  Block &body = firstFunction(*module).getBody().front();
  auto first = cast<InferTypeOpInterface>(&body.front());
  auto second = cast<InferTypeOpInterface>(body.front().getNextInList());
  // Both broadcasts are handled alike: %a with itself stays 2x1, and an unranked operand makes the
  // result unranked.
  for (InferTypeOpInterface op : {first, second}) {
    SmallVector<Type, 1> types;
    // The hook gets the operation's own operands, attributes, properties and regions, so it has
    // the same inputs as the operation whose declared types it is compared with.
    ASSERT_TRUE(succeeded(op.inferReturnTypes(
        &ctx, op->getLoc(), op->getOperands(), op->getDiscardableAttrDictionary(),
        op->getPropertiesStorage(), op->getRegions(), types)));
    EXPECT_EQ(TypeRange(types), op->getResultTypes());
  }

  // A component without an element type names no tensor type.
  auto noElementType = [](OZRELContext *, std::optional<Location>, ValueShapeRange, DictionaryAttr,
                          PropertyRef, RegionRange,
                          SmallVectorImpl<ShapedTypeComponents> &components) {
    // Shape [4] with no element type. The callback itself returns success, so the failure expected
    // below has to come from the conversion of components to tensor types.
    components.emplace_back(ArrayRef<int64_t>{4});
    return success();
  };
  SmallVector<Type, 1> types;
  EXPECT_TRUE(failed(ozrel::detail::inferReturnTensorTypes(noElementType, &ctx, std::nullopt,
                                                           ValueRange(), DictionaryAttr(),
                                                           PropertyRef(), RegionRange(), types)));
}

// Builds adaptors from types, from an attribute and from components, and asks each the same
// questions. Unranked and not shaped are different answers: an unranked type gives a valid adaptor
// without a rank, while f32 gives an invalid one.
TEST_F(InterfacesTest, ShapeAdaptorViews) {
  Builder b(&ctx);
  Type f32 = b.getF32Type();
  int64_t dyn = ShapedType::kDynamic;
  ShapedTypeComponents components(ArrayRef<int64_t>{5, dyn}, f32);
  // The adaptor reads this attribute's values as dimensions: the tensor has shape [3], but the
  // shape seen through the adaptor is [2, 3, 4].
  Attribute dims = DenseElementsAttr::get(RankedTensorType::get({3}, b.getIndexType()),
                                          ArrayRef<int64_t>{2, 3, 4});
  struct Case {
    const char *what;
    ShapeAdaptor adaptor;
    // `valid` is the adaptor's conversion to bool. One dynamic dimension is enough to make
    // `staticShape` false, as [2, ?] shows, and rank 0 counts as ranked and static.
    bool valid, ranked, staticShape;
    std::vector<int64_t> dims;
    const char *text;
  };
  const Case cases[] = {
      {"ranked type",
       ShapeAdaptor(RankedTensorType::get({2, dyn}, f32)),
       true,
       true,
       false,
       {2, dyn},
       "[2, ?]"},
      {"rank 0", ShapeAdaptor(RankedTensorType::get({}, f32)), true, true, true, {}, "[]"},
      {"unranked type", ShapeAdaptor(UnrankedTensorType::get(f32)), true, false, false, {}, "*"},
      {"not shaped", ShapeAdaptor(static_cast<Type>(f32)), false, false, false, {}, "<<null>>"},
      {"dimension values", ShapeAdaptor(dims), true, true, true, {2, 3, 4}, "[2, 3, 4]"},
      {"components", ShapeAdaptor(components), true, true, false, {5, dyn}, "[5, ?]"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(static_cast<bool>(c.adaptor), c.valid);
    EXPECT_EQ(c.adaptor.hasRank(), c.ranked);
    EXPECT_EQ(c.adaptor.hasStaticShape(), c.staticShape);
    SmallVector<int64_t, 4> got;
    // Rank and dimensions are read only from ranked adaptors. For the others `got` stays empty and
    // has to equal the empty `dims` of the row.
    if (c.ranked) {
      EXPECT_EQ(c.adaptor.getRank(), static_cast<int64_t>(c.dims.size()));
      c.adaptor.getDims(got);
    }
    EXPECT_EQ(std::vector<int64_t>(got.begin(), got.end()), c.dims);
    std::string text;
    brenvo::raw_string_ostream os(text);
    c.adaptor.print(os);
    // Flushes the stream so that `text` is complete before it is compared.
    os.flush();
    EXPECT_EQ(text, c.text);
  }
  // The product of the dimension values, 2 * 3 * 4 = 24, not the 3 elements the attribute itself
  // holds.
  EXPECT_EQ(ShapeAdaptor(dims).getNumElements(), 24);
  // Components made from a view keep its shape and element type.
  EXPECT_EQ(ShapedTypeComponents(ShapeAdaptor(RankedTensorType::get({2, dyn}, f32))),
            ShapedTypeComponents(ArrayRef<int64_t>{2, dyn}, f32));
  EXPECT_FALSE(ShapedTypeComponents(ShapeAdaptor(UnrankedTensorType::get(f32))).hasRank());
  // A tensor type given by its own class is a shape, a scalar type an element type.
  ShapedTypeComponents fromTensor(RankedTensorType::get({2, 3}, f32));
  EXPECT_TRUE(fromTensor.hasRank());
  EXPECT_EQ(fromTensor.getElementType(), f32);
  ShapedTypeComponents fromScalar(b.getF32Type());
  EXPECT_FALSE(fromScalar.hasRank());
  EXPECT_EQ(fromScalar.getElementType(), f32);
}

TEST_F(InterfacesTest, ValueShapeRangeLookups) {
  auto module = parse(wrap("%a: tensor<?x4xf32>, %b: tensor<2xindex>", R"(
  %0 = "rwt.constant"() {value = dense<[6, 7]> : tensor<2xindex>} : () -> tensor<2xindex>
  "rwt.use"(%a, %b, %0) : (tensor<?x4xf32>, tensor<2xindex>, tensor<2xindex>) -> ())"));
  // The constant comes first in the block, so the next operation is the rwt.use. Its operands are
  // %a, %b and the constant's result, at indices 0, 1 and 2.
  Operation *use = firstFunction(*module).getBody().front().front().getNextInList();
  Value a = use->getOperand(0);
  Value b = use->getOperand(1);
  Builder builder(&ctx);
  Type refinedType = RankedTensorType::get({3, 4}, builder.getF32Type());

  // Without callbacks, shapes come from the types of the values, and contents only from a defining
  // constant.
  ValueShapeRange plain(use->getOperands());
  EXPECT_EQ(plain.getShape(0), ShapeAdaptor(a.getType()));
  // There are three operands, so index 3 is out of range and gives a null adaptor.
  EXPECT_FALSE(plain.getShape(3));
  // Only a constant tells a value's contents.
  EXPECT_FALSE(plain.getValueAsShape(1));
  SmallVector<int64_t, 2> contents;
  // The constant holds [6, 7], which is read as a shape with dimensions 6 and 7.
  plain.getValueAsShape(2).getDims(contents);
  EXPECT_EQ(std::vector<int64_t>(contents.begin(), contents.end()), (std::vector<int64_t>{6, 7}));

  // A null adaptor from a callback means it has no answer for that value. `refine` answers for %a
  // alone, so the lookup of %b below falls back to its type.
  auto refine = [&](Value v) { return v == a ? ShapeAdaptor(refinedType) : ShapeAdaptor(); };
  // Supplies the contents of %b, a function argument with no constant behind it, as the shape [8,
  // 9]. Dimension 1 of that shape is the 9 expected below.
  auto known = [&](Value v) {
    return v == b ? ShapeAdaptor(RankedTensorType::get({8, 9}, builder.getF32Type()))
                  : ShapeAdaptor();
  };
  ValueShapeRange refined(use->getOperands(), refine, known);
  EXPECT_EQ(refined.getShape(0), ShapeAdaptor(refinedType));
  EXPECT_EQ(refined.getShape(1), ShapeAdaptor(b.getType()));
  EXPECT_EQ(refined.getValueAsShape(1).getDimSize(1), 9);
}

TEST_F(InterfacesTest, InferredShapeRemarks) {
  auto module = parse(wrap("%a: tensor<2x?x3xf32>, %b: tensor<*xi8>, %c: tensor<i32>", R"(
  %0 = "rwt.shape_of"(%a) : (tensor<2x?x3xf32>) -> tensor<2x?x3xf32>
  %1 = "rwt.shape_of"(%b) : (tensor<*xi8>) -> tensor<*xi8>
  %2 = "rwt.shape_of"(%c) : (tensor<i32>) -> tensor<i32>
  %3:2 = "rwt.shape_of"(%c, %a) : (tensor<i32>, tensor<2x?x3xf32>) -> (tensor<i32>, tensor<2x?x3xf32>)
  %4 = "rwt.shape_of"(%c) {fail} : (tensor<i32>) -> tensor<i32>
  "rwt.use"(%a) : (tensor<2x?x3xf32>) -> ())"));
  diagnostics.clear();
  // Remarks follow the order of operations. Results are numbered only where an operation has
  // several, so five rwt.shape_of operations give six remarks, and the rwt.use gives none.
  emitInferredShapeRemarks(*module);
  EXPECT_EQ(diagnostics, (std::vector<std::string>{
                             "remark: inferred shape: [2, ?, 3] f32",
                             "remark: inferred shape: unranked i8",
                             "remark: inferred shape: [] i32",
                             "remark: result #0 inferred shape: [] i32",
                             "remark: result #1 inferred shape: [2, ?, 3] f32",
                             "remark: inferred shape: failed",
                         }));
  // Without an element type the text is the shape alone, and components built with no arguments
  // count as unranked.
  EXPECT_EQ(describeInferredShape(ShapedTypeComponents(ArrayRef<int64_t>{4})), "[4]");
  EXPECT_EQ(describeInferredShape(ShapedTypeComponents()), "unranked");
}

TEST_F(InterfacesTest, MemoryEffectsAndSpeculation) {
  auto module = parse(wrap("%arg0: i32", R"(
  %0 = "rwt.constant"() {value = 1 : i32} : () -> i32
  "rwt.use"(%0) : (i32) -> ()
  %1 = "rwt.alloc"() : () -> i32
  %2 = "rwt.alloc"() {writes} : () -> i32
  "rwt.region"() ({
    %3 = "rwt.constant"() {value = 2 : i32} : () -> i32
  }) : () -> ()
  "rwt.region"() ({
    "rwt.use"(%arg0) : (i32) -> ()
  }) : () -> ()
  "rwt.region"() ({
    %4 = "rwt.alloc"() : () -> i32
  }) : () -> ())"));
  func::FuncOp fn = firstFunction(*module);
  // Collects the top level of the body only; operations nested in the regions are not added. The
  // seven operations in the text and the return make the eight asserted below, and the rows index
  // into this order.
  std::vector<Operation *> ops;
  for (Operation &op : fn.getBody().front())
    ops.push_back(&op);
  ASSERT_EQ(ops.size(), 8u);

  struct Row {
    const char *what;
    Operation *op;
    bool effectFree, wouldBeDead, speculatable;
    // Empty when the effects cannot be told, which is different from zero known effects. The
    // queries treat such an operation as neither effect free nor removable.
    std::optional<size_t> numEffects;
  };
  // A private allocation is the case that separates the columns: its one effect means it is not
  // effect free, yet it could still be removed if unused. Adding a write takes that away. A region
  // takes the answer of the operations inside it.
  const Row rows[] = {
      {"constant", ops[0], true, true, true, 0},
      {"unknown effects", ops[1], false, false, false, std::nullopt},
      {"private allocation", ops[2], false, true, false, 1},
      {"allocation and write", ops[3], false, false, false, 2},
      {"region of pure operations", ops[4], true, true, true, 0},
      {"region holding unknown effects", ops[5], false, false, false, std::nullopt},
      {"region holding an allocation", ops[6], false, true, false, 1},
      {"terminator", ops[7], false, false, false, std::nullopt},
      {"symbol", fn.getOperation(), false, false, false, std::nullopt},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(isMemoryEffectFree(row.op), row.effectFree);
    EXPECT_EQ(wouldOpBeTriviallyDead(row.op), row.wouldBeDead);
    EXPECT_EQ(isSpeculatable(row.op), row.speculatable);
    // Pure means both free of effects and speculatable, so the expected value is derived from the
    // two columns instead of having its own.
    EXPECT_EQ(isPure(row.op), row.effectFree && row.speculatable);
    auto effects = getEffectsRecursively(row.op);
    EXPECT_EQ(effects.has_value(), row.numEffects.has_value());
    // The counts can be compared only when both sides hold one; the line above already checks that
    // they agree on that.
    if (effects && row.numEffects) {
      EXPECT_EQ(effects->size(), *row.numEffects);
    }
  }
  // A used result keeps an otherwise dead operation.
  EXPECT_FALSE(isOpTriviallyDead(ops[0]));
  // wouldOpBeTriviallyDead ignores uses, while isOpTriviallyDead also needs the results to be
  // unused. The constant feeds the rwt.use, and nothing reads this allocation.
  EXPECT_TRUE(isOpTriviallyDead(ops[2]));

  // The allocation marked {writes} has two effects, Allocate and Write, so onlyHasEffect holds
  // when both are listed.
  auto alloc = cast<MemoryEffectOpInterface>(ops[3]);
  EXPECT_TRUE((alloc.hasEffect<MemoryEffects::Write>()));
  EXPECT_FALSE((alloc.hasEffect<MemoryEffects::Read, MemoryEffects::Free>()));
  EXPECT_TRUE((alloc.onlyHasEffect<MemoryEffects::Allocate, MemoryEffects::Write>()));
  SmallVector<MemoryEffects::EffectInstance, 2> onResult;
  // Filters by kind and by value: of the two effects, just the Allocate on result 0 is collected.
  alloc.getEffectsOnValue<MemoryEffects::Allocate>(ops[3]->getResult(0), onResult);
  ASSERT_EQ(onResult.size(), 1u);
  EXPECT_EQ(onResult[0].getResource(), SideEffects::DefaultResource::get());
  EXPECT_TRUE(isa<MemoryEffects::Effect>(onResult[0].getEffect()));
}

TEST_F(InterfacesTest, VectorUnrollShapeDefault) {
  auto module = parse(wrap("%v: vector<2x8xi32>, %t: tensor<4xi32>, %s: i32", R"(
  %0 = "rwt.elementwise"(%v) : (vector<2x8xi32>) -> vector<2x8xi32>
  %1 = "rwt.elementwise"(%t) : (tensor<4xi32>) -> tensor<4xi32>
  %2 = "rwt.elementwise"(%s) : (i32) -> i32)"));
  // One entry for each operation with the interface. An empty entry records that the operation was
  // asked but gave no shape.
  std::vector<std::optional<std::vector<int64_t>>> shapes;
  for (Operation &op : firstFunction(*module).getBody().front()) {
    auto unroll = dyn_cast<VectorUnrollOpInterface>(&op);
    // The loop also visits the return, which adds no entry; the count of three below depends on
    // this.
    if (!unroll)
      continue;
    auto shape = unroll.getShapeForUnroll();
    if (shape)
      shapes.emplace_back(std::vector<int64_t>(shape->begin(), shape->end()));
    else
      shapes.emplace_back(std::nullopt);
  }
  ASSERT_EQ(shapes.size(), 3u);
  // The default takes the shape from a vector result type, here 2x8. The tensor and the scalar
  // give none, although the tensor has a static shape.
  EXPECT_EQ(shapes[0], (std::vector<int64_t>{2, 8}));
  EXPECT_FALSE(shapes[1]);
  EXPECT_FALSE(shapes[2]);
}

TEST_F(InterfacesTest, LoopDefaultsAndReifiedSizes) {
  auto module = parse(wrap("%arg0: i32", R"(
  %0 = "rwt.neg"(%arg0) : (i32) -> i32
  "rwt.loop"() ({
  ^bb0(%iv: i32):
    %1 = "rwt.neg"(%0) : (i32) -> i32
    %2 = "rwt.neg"(%iv) : (i32) -> i32
  }) : () -> ()
  %3:2 = "rwt.sizes"() : () -> (tensor<2x3xf32>, tensor<4xi8>)
  %4 = "rwt.sizes"() {short} : () -> tensor<2x3xf32>)"));
  Block &body = firstFunction(*module).getBody().front();
  Operation *outside = &body.front();
  auto loop = cast<LoopLikeOpInterface>(outside->getNextInList());
  Block &loopBody = loop->getRegion(0).front();
  // Negates %0, which is defined before the loop, so it can move out. The operation after it uses
  // the loop's block argument and stays.
  Operation *invariant = &loopBody.front();

  EXPECT_EQ(loop.getLoopRegions().size(), 1u);
  // What counts is where a value is defined, not what it depends on: the function argument and %0
  // are outside, while the result of `invariant` is inside even though its operand comes from
  // outside.
  EXPECT_TRUE(loop.isDefinedOutsideOfLoop(body.getArgument(0)));
  EXPECT_TRUE(loop.isDefinedOutsideOfLoop(outside->getResult(0)));
  EXPECT_FALSE(loop.isDefinedOutsideOfLoop(loopBody.getArgument(0)));
  EXPECT_FALSE(loop.isDefinedOutsideOfLoop(invariant->getResult(0)));
  // The loop's block argument is not taken for an induction variable by default. With no induction
  // variables or bounds reported, promotion fails too.
  EXPECT_FALSE(loop.getLoopInductionVars());
  EXPECT_FALSE(loop.getSingleInductionVar());
  EXPECT_FALSE(loop.getLoopUpperBounds());
  IRRewriter rewriter(&ctx);
  EXPECT_TRUE(failed(loop.promoteIfSingleIteration(rewriter)));
  // Hoisting moves the operation just before the loop.
  loop.moveOutOfLoop(invariant);
  // The block now runs `outside`, `invariant`, loop, so %0 is still defined before its use and the
  // module verifies. The result that was inside the loop now counts as outside.
  EXPECT_EQ(invariant->getNextInList(), loop.getOperation());
  EXPECT_TRUE(loop.isDefinedOutsideOfLoop(invariant->getResult(0)));
  EXPECT_TRUE(succeeded(verify(*module)));

  Operation *sizes = loop->getNextInList();
  // One list for each result, with one entry for each dimension: tensor<2x3xf32> and tensor<4xi8>
  // give [2, 3] and [4], so shapes[0][1] is 3 and shapes[1][0] is 4.
  ReifiedRankedShapedTypeDims shapes;
  OpBuilder builder(&ctx);
  ASSERT_TRUE(succeeded(reifyResultShapes(builder, sizes, shapes)));
  ASSERT_EQ(shapes.size(), 2u);
  ASSERT_EQ(shapes[0].size(), 2u);
  EXPECT_EQ(getConstantIntValue(shapes[0][1]), 3);
  EXPECT_EQ(getConstantIntValue(shapes[1][0]), 4);
  // A class that gives a list of the wrong length is caught.
  ReifiedRankedShapedTypeDims wrong;
  EXPECT_TRUE(failed(reifyResultShapes(builder, sizes->getNextInList(), wrong)));
  // `outside` is an rwt.neg with an i32 result, so there are no dimensions to give, and the call
  // reports failure.
  EXPECT_TRUE(failed(reifyResultShapes(builder, outside, wrong)));
}

} // namespace
