// Builtin types: kinds, float formats, shaped types, checked construction
// and type interfaces, including one implemented by a dialect type.

#include "ozrel/IR/BuiltinAttributes.h"
#include "ozrel/IR/BuiltinTypes.h"
#include "ozrel/IR/Diagnostics.h"
#include "ozrel/IR/Dialect.h"
#include "ozrel/IR/OZRELContext.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace ozrel;

namespace {

/// A parameterless dialect type that is not a builtin one.
class OpaqueWordType : public Type::TypeBase<OpaqueWordType, Type, TypeStorage> {
public:
  using Base::Base;
  // There are no parameters to pass on, so repeated calls with one context yield equal types,
  // which the dialect test relies on.
  static OpaqueWordType get(OZRELContext *ctx) { return Base::get(ctx); }
};

class TypeTestDialect : public Dialect {
public:
  // Registering the type here means the dialect has to be loaded into a context before
  // OpaqueWordType::get is called with it.
  explicit TypeTestDialect(OZRELContext *ctx)
      : Dialect(getDialectNamespace(), ctx, TypeID::get<TypeTestDialect>()) {
    addTypes<OpaqueWordType>();
  }
  static StringRef getDialectNamespace() { return "type_test"; }
};

class TypeTest : public ::testing::Test {
protected:
  // googletest builds a new fixture object for each test, so dialects loaded and types created in
  // one test do not reach another.
  OZRELContext ctx;
};

// Type handles are passed by value, so a derived class may not add fields of its own: that would
// lose data when it is converted to Type. A default-constructed handle is null and tests false.
TEST_F(TypeTest, HandlesArePointerSized) {
  EXPECT_EQ(sizeof(Type), sizeof(void *));
  EXPECT_EQ(sizeof(IntegerType), sizeof(void *));
  EXPECT_EQ(sizeof(RankedTensorType), sizeof(void *));
  EXPECT_FALSE(static_cast<bool>(Type()));
}

// The expected flags are written out per row, not computed from the signedness, so an error in the
// queries cannot repeat itself in the expectations. Widths include odd ones such as 3 and 200.
TEST_F(TypeTest, IntegerKindsAndQueries) {
  struct Case {
    unsigned width;
    IntegerType::SignednessSemantics signedness;
    bool signless, isSigned, isUnsigned;
  };
  const Case cases[] = {
      {1, IntegerType::Signless, true, false, false},
      {3, IntegerType::Signless, true, false, false},
      {48, IntegerType::Signless, true, false, false},
      {8, IntegerType::Signed, false, true, false},
      {16, IntegerType::Unsigned, false, false, true},
      {200, IntegerType::Unsigned, false, false, true},
  };
  for (const Case &c : cases) {
    // Adds the width to a failure message, since the checks in the loop share the same source
    // lines for every row.
    SCOPED_TRACE(c.width);
    IntegerType t = IntegerType::get(&ctx, c.width, c.signedness);
    EXPECT_EQ(t.getWidth(), c.width);
    EXPECT_EQ(t.getSignedness(), c.signedness);
    EXPECT_TRUE(t.isInteger());
    EXPECT_TRUE(t.isInteger(c.width));
    // A query with a width must compare it: for the 8-bit row, isInteger(9) has to be false even
    // though isInteger() is true.
    EXPECT_FALSE(t.isInteger(c.width + 1));
    EXPECT_EQ(t.isSignlessInteger(), c.signless);
    EXPECT_EQ(t.isSignlessInteger(c.width), c.signless);
    EXPECT_EQ(t.isSignedInteger(c.width), c.isSigned);
    EXPECT_EQ(t.isUnsignedInteger(c.width), c.isUnsigned);
    // Signed and unsigned integers are excluded here, so the expected answer equals the signless
    // flag.
    EXPECT_EQ(t.isSignlessIntOrIndex(), c.signless);
    EXPECT_TRUE(t.isIntOrIndexOrFloat());
    EXPECT_FALSE(t.isIndex());
    EXPECT_EQ(t.getIntOrFloatBitWidth(), c.width);
    EXPECT_TRUE(isa<IntegerType>(t));
    EXPECT_FALSE(isa<FloatType>(Type(t)));
  }
  // Index is grouped with signless integers in the "OrIndex" queries, yet it is no integer type
  // and has no declared width. That is why isInteger and isIntOrFloat are false.
  Type index = IndexType::get(&ctx);
  EXPECT_TRUE(index.isIndex());
  EXPECT_TRUE(index.isIntOrIndex());
  EXPECT_TRUE(index.isSignlessIntOrIndex());
  EXPECT_FALSE(index.isInteger());
  EXPECT_FALSE(index.isIntOrFloat());
  EXPECT_FALSE(Type(NoneType::get(&ctx)).isIntOrIndexOrFloat());
}

// Each row ties a type to its semantics object, its width and the one query that should recognize
// it. The query is stored as a pointer to member, so the inner loop can apply every row's query to
// every type.
TEST_F(TypeTest, FloatTypesMapToTheirFormats) {
  struct Case {
    Type type;
    const fltSemantics *sem;
    unsigned width;
    bool (Type::*query)() const;
  };
  const Case cases[] = {
      {Float16Type::get(&ctx), &APFloat::IEEEhalf(), 16, &Type::isF16},
      {BFloat16Type::get(&ctx), &APFloat::BFloat(), 16, &Type::isBF16},
      {Float32Type::get(&ctx), &APFloat::IEEEsingle(), 32, &Type::isF32},
      {Float64Type::get(&ctx), &APFloat::IEEEdouble(), 64, &Type::isF64},
      {Float8E4M3FNType::get(&ctx), &APFloat::Float8E4M3FN(), 8, &Type::isFloat8E4M3FN},
      {Float8E5M2Type::get(&ctx), &APFloat::Float8E5M2(), 8, &Type::isFloat8E5M2},
      {Float8E8M0FNUType::get(&ctx), &APFloat::Float8E8M0FNU(), 8, &Type::isFloat8E8M0FNU},
      {Float6E2M3FNType::get(&ctx), &APFloat::Float6E2M3FN(), 6, &Type::isFloat6E2M3FN},
      {Float6E3M2FNType::get(&ctx), &APFloat::Float6E3M2FN(), 6, &Type::isFloat6E3M2FN},
      {Float4E2M1FNType::get(&ctx), &APFloat::Float4E2M1FN(), 4, &Type::isFloat4E2M1FN},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case &c = cases[i];
    SCOPED_TRACE(i);
    // Asserted, not just expected, because the cast on the next line requires it.
    ASSERT_TRUE(isa<FloatType>(c.type));
    FloatType ft = cast<FloatType>(c.type);
    // The addresses are compared: each APFloat format is represented by a single semantics object,
    // so identity is the test for the same format.
    EXPECT_EQ(&ft.getFloatSemantics(), c.sem);
    EXPECT_EQ(ft.getWidth(), c.width);
    EXPECT_EQ(c.type.getIntOrFloatBitWidth(), c.width);
    EXPECT_TRUE(c.type.isIntOrFloat());
    EXPECT_FALSE(c.type.isInteger());
    // Exactly one kind query answers true.
    for (size_t j = 0; j < std::size(cases); ++j)
      EXPECT_EQ((c.type.*cases[j].query)(), i == j) << "query " << j;
    EXPECT_TRUE(isa<DenseElementType>(c.type));
    // Dense storage size equals the bit width even for the narrow formats; the 6-bit types answer
    // 6 and are not rounded up to 8.
    EXPECT_EQ(cast<DenseElementType>(c.type).getDenseElementBitSize(), c.width);
  }
}

TEST_F(TypeTest, ShapedTypesThroughTheInterface) {
  Type f32 = Float32Type::get(&ctx);
  const int64_t dyn = ShapedType::kDynamic;
  // The marker for an unknown size is the smallest int64_t, not just any negative number. A size
  // such as -3 is therefore invalid and not dynamic.
  EXPECT_EQ(dyn, INT64_MIN);
  int64_t shape[] = {2, dyn, 3};
  RankedTensorType ranked = RankedTensorType::get(shape, f32);
  UnrankedTensorType unranked = UnrankedTensorType::get(f32);
  int64_t vshape[] = {4, 2};
  VectorType vector = VectorType::get(vshape, IntegerType::get(&ctx, 8));

  // Converting to ShapedType goes through the interface, so the queries below are answered by the
  // ranked tensor's implementation.
  ShapedType s = ranked;
  EXPECT_TRUE(s.hasRank());
  EXPECT_EQ(s.getRank(), 3);
  EXPECT_EQ(s.getElementType(), f32);
  EXPECT_TRUE(s.isDynamicDim(1));
  EXPECT_FALSE(s.isDynamicDim(0));
  EXPECT_EQ(s.getNumDynamicDims(), 1);
  // The answer counts the dynamic dimensions ahead of position 2. In 2x?x3 only dimension 1 is
  // dynamic, which gives 1.
  EXPECT_EQ(s.getDynamicDimIndex(2), 1u);
  EXPECT_FALSE(s.hasStaticShape());
  EXPECT_EQ(s.getDimSize(2), 3);

  ShapedType u = unranked;
  EXPECT_FALSE(u.hasRank());
  // An unranked type reports an empty shape, and so does a rank 0 type. Code must ask hasRank
  // first to tell them apart.
  EXPECT_TRUE(u.getShape().empty());
  EXPECT_FALSE(u.hasStaticShape());

  ShapedType v = vector;
  EXPECT_TRUE(v.hasStaticShape());
  // The count is the product of the sizes, 4 * 2 = 8, and needs a static shape.
  EXPECT_EQ(v.getNumElements(), 8);
  int64_t exact[] = {4, 2};
  EXPECT_TRUE(v.hasStaticShape(exact));

  // Rank 0 holds one element.
  RankedTensorType scalar = RankedTensorType::get({}, f32);
  EXPECT_EQ(cast<ShapedType>(Type(scalar)).getNumElements(), 1);
  EXPECT_EQ(scalar.getRank(), 0);

  EXPECT_TRUE(isa<TensorType>(Type(ranked)));
  EXPECT_TRUE(isa<TensorType>(Type(unranked)));
  // A vector has a shape but is not a tensor, so the two families have to be told apart by kind
  // and not by having a shape.
  EXPECT_FALSE(isa<TensorType>(Type(vector)));
  EXPECT_FALSE(isa<ShapedType>(f32));
  EXPECT_TRUE(isa<ShapedType>(Type(vector)));
}

TEST_F(TypeTest, CloneKeepsKindAndEncoding) {
  Type f32 = Float32Type::get(&ctx);
  Type i8 = IntegerType::get(&ctx, 8);
  Attribute encoding = StringAttr::get(&ctx, "layout");
  RankedTensorType ranked = RankedTensorType::get({2, 3}, f32, encoding);

  // Changing only the element type must keep the shape and the encoding. The encoding is easy to
  // lose, because it is not part of the ShapedType view.
  ShapedType cloned = ShapedType(ranked).clone(i8);
  ASSERT_TRUE(isa<RankedTensorType>(Type(cloned)));
  EXPECT_EQ(cast<RankedTensorType>(Type(cloned)).getEncoding(), encoding);
  EXPECT_EQ(cloned.getShape(), ranked.getShape());
  EXPECT_EQ(cloned.getElementType(), i8);

  // Passing only a shape keeps the element type. Here 2x3 becomes a single dimension of 6.
  ShapedType reshaped = ShapedType(ranked).clone({6});
  EXPECT_EQ(reshaped.getRank(), 1);
  EXPECT_EQ(reshaped.getElementType(), f32);

  // A missing shape, as opposed to an empty one, asks for the unranked form. An empty shape would
  // mean rank 0.
  ShapedType toUnranked = ShapedType(ranked).cloneWith(std::nullopt, f32);
  EXPECT_EQ(Type(toUnranked), Type(UnrankedTensorType::get(f32)));
  // Giving a shape to an unranked tensor moves it to the ranked kind; the result equals a type
  // built directly.
  ShapedType fromUnranked = ShapedType(UnrankedTensorType::get(f32)).clone({5}, i8);
  EXPECT_EQ(Type(fromUnranked), Type(RankedTensorType::get({5}, i8)));

  // The same operations are reached through the TensorType base. Cloning makes a new type, so the
  // original still counts 2 * 3 = 6 elements.
  TensorType tensor = ranked;
  EXPECT_EQ(tensor.clone({1}).getShape().size(), 1u);
  EXPECT_EQ(tensor.getNumElements(), 6);
  VectorType vec = VectorType::get({4}, f32);
  EXPECT_EQ(Type(ShapedType(vec).clone(i8)), Type(VectorType::get({4}, i8)));
}

// Checked getters call the emitter and return a null type on bad input. Three of the seven calls
// are valid and must stay silent, which leaves four messages in call order.
TEST_F(TypeTest, CheckedGettersReportAndGiveNull) {
  std::vector<std::string> messages;
  ScopedDiagnosticHandler handler(&ctx, [&](Diagnostic &diag) { messages.push_back(diag.str()); });
  Location loc = UnknownLoc::get(&ctx);
  // A fresh diagnostic is started on each call, so the getters decide whether anything is emitted.
  auto emitErr = [&] { return emitError(loc); };
  Type f32 = Float32Type::get(&ctx);

  // Both sides of the limit are tried: 16777215 is accepted and 16777216 is refused.
  EXPECT_TRUE(IntegerType::getChecked(emitErr, &ctx, IntegerType::kMaxWidth));
  EXPECT_FALSE(IntegerType::getChecked(emitErr, &ctx, IntegerType::kMaxWidth + 1));
  EXPECT_FALSE(RankedTensorType::getChecked(emitErr, {2, -3}, f32));
  // An unknown size and a size of zero are fine for tensors, while the next line shows that a
  // vector rejects zero.
  EXPECT_TRUE(RankedTensorType::getChecked(emitErr, {ShapedType::kDynamic, 0}, f32));
  EXPECT_FALSE(VectorType::getChecked(emitErr, {0}, f32));
  EXPECT_FALSE(ComplexType::getChecked(emitErr, IndexType::get(&ctx)));
  EXPECT_TRUE(ComplexType::getChecked(emitErr, f32));

  // Asserted because the lines below index the list directly.
  ASSERT_EQ(messages.size(), 4u);
  EXPECT_EQ(messages[0], "integer bitwidth is limited to 16777215 bits");
  EXPECT_EQ(messages[1], "invalid tensor dimension size");
  EXPECT_EQ(messages[2], "vector types must have positive constant sizes");
  EXPECT_EQ(messages[3], "invalid element type for complex");
}

// The two unequal function types further down both read i32, f32, f32 when inputs and results are
// joined. Only the split between the lists separates them, so the split must be part of the type's
// key.
TEST_F(TypeTest, FunctionTypesAndElementTypeOrSelf) {
  Type i32 = IntegerType::get(&ctx, 32), f32 = Float32Type::get(&ctx);
  FunctionType fn = FunctionType::get(&ctx, {i32, f32}, {f32});
  EXPECT_EQ(fn.getNumInputs(), 2u);
  EXPECT_EQ(fn.getNumResults(), 1u);
  EXPECT_EQ(fn.getInput(1), f32);
  EXPECT_EQ(fn.getResult(0), f32);
  // Inputs and results are not interchangeable parts of the key.
  EXPECT_NE(FunctionType::get(&ctx, {i32}, {f32, f32}), FunctionType::get(&ctx, {i32, f32}, {f32}));
  FunctionType empty = FunctionType::get(&ctx, {}, {});
  EXPECT_TRUE(empty.getInputs().empty());
  EXPECT_TRUE(empty.getResults().empty());
  // Both lists are replaced, not extended: two inputs become one.
  EXPECT_EQ(fn.clone({f32}, {}).getNumInputs(), 1u);

  // Shaped types answer with their element type and other types with themselves. Attributes go
  // through their type, so an attribute without one, such as a unit attribute, gives null.
  EXPECT_EQ(getElementTypeOrSelf(Type(RankedTensorType::get({3}, i32))), i32);
  EXPECT_EQ(getElementTypeOrSelf(f32), f32);
  EXPECT_EQ(getElementTypeOrSelf(Attribute(IntegerAttr::get(i32, 3))), i32);
  EXPECT_FALSE(getElementTypeOrSelf(Attribute(UnitAttr::get(&ctx))));
}

// Sizes must agree position by position, and a dynamic size matches any size. Ranks must agree
// first, so {2} and {2, 1} fail although both hold two elements.
TEST_F(TypeTest, CompatibleShapes) {
  const int64_t dyn = ShapedType::kDynamic;
  Type f32 = Float32Type::get(&ctx);
  struct Case {
    std::vector<int64_t> a, b;
    bool compatible;
  };
  const Case cases[] = {
      {{2, 3}, {2, 3}, true},  {{2, dyn}, {2, 7}, true}, {{dyn}, {dyn}, true},
      {{2, 3}, {3, 2}, false}, {{2}, {2, 1}, false},     {{}, {}, true},
  };
  for (const Case &c : cases) {
    // Each row runs through the overload for bare shapes and the one for types, which must give
    // the same answer.
    EXPECT_EQ(succeeded(verifyCompatibleShape(c.a, c.b)), c.compatible);
    EXPECT_EQ(succeeded(verifyCompatibleShape(Type(RankedTensorType::get(c.a, f32)),
                                              Type(RankedTensorType::get(c.b, f32)))),
              c.compatible);
  }
  Type unranked = UnrankedTensorType::get(f32);
  // An unranked tensor fits any ranked one, but a shaped type never fits a scalar. Two scalars
  // pass even when they differ, since there is no shape to compare.
  EXPECT_TRUE(succeeded(verifyCompatibleShape(unranked, Type(RankedTensorType::get({4}, f32)))));
  EXPECT_TRUE(failed(verifyCompatibleShape(unranked, f32)));
  EXPECT_TRUE(succeeded(verifyCompatibleShape(f32, Type(IntegerType::get(&ctx, 1)))));
  EXPECT_TRUE(failed(verifyRanksMatch(
      {Type(RankedTensorType::get({4}, f32)), Type(RankedTensorType::get({4, 1}, f32))})));
  // Unranked types take no part in the rank comparison, so one ranked type beside them passes.
  EXPECT_TRUE(succeeded(verifyRanksMatch({Type(RankedTensorType::get({4}, f32)), unranked})));
}

TEST_F(TypeTest, DialectTypesAndValidElements) {
  // The argument is evaluated first, so the dialect is loaded and its type registered before the
  // type is requested.
  Type word = OpaqueWordType::get(ctx.getOrLoadDialect<TypeTestDialect>()->getContext());
  EXPECT_EQ(word.getDialect().getNamespace(), "type_test");
  EXPECT_EQ(word.getTypeID(), TypeID::get<OpaqueWordType>());
  // Asking again with the same context must return an equal handle.
  EXPECT_EQ(word, Type(OpaqueWordType::get(&ctx)));
  // Dialect types may be tensor elements; builtin non-value types may not.
  EXPECT_TRUE(TensorType::isValidElementType(word));
  EXPECT_FALSE(TensorType::isValidElementType(FunctionType::get(&ctx, {}, {})));
  // Vectors are stricter than tensors: the dialect type accepted as a tensor element is refused
  // here.
  EXPECT_FALSE(VectorType::isValidElementType(word));
  EXPECT_FALSE(isa<DenseElementType>(word));
  EXPECT_TRUE(isa<DenseElementType>(Type(IndexType::get(&ctx))));
  // Index has no declared width, yet dense storage needs one, so each element takes 64 bits.
  EXPECT_EQ(cast<DenseElementType>(Type(IndexType::get(&ctx))).getDenseElementBitSize(), 64u);
}

} // namespace
