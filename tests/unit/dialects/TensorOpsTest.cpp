// The tensor operations: cast compatibility and the folding of cast
// chains, and the dimension-size operation's builder and fold.

#include "DialectTestSupport.h"

#include "ozrel/IR/BuiltinAttributes.h"
#include "ozrel/IR/BuiltinTypes.h"
#include "ozrel/Parser/Parser.h"

#include <cstdint>
#include <optional>
#include <string>

using namespace ozrel;
using namespace ozrel::tensor;

namespace {

// Builds small functions of tensor casts and dimension queries, then calls their fold hooks
// directly instead of running a pass, so each result can be inspected on its own. Types are
// written as text and parsed, which keeps the tables readable. A test first calls makeFunction for
// a block whose arguments act as unknown values, then creates operations through the shared
// builder, and folds last. The final test covers the dialect itself: what it loads with it and how
// it turns a folded attribute back into an operation.
class TensorOpsTest : public dialect_test::DialectTest {
protected:
  Location loc = UnknownLoc::get(&ctx);

  Type type(const char *text) {
    Type parsed = parseType(text, &ctx);
    // EXPECT is used because the ASSERT macros return without a value and so do not compile in a
    // function that returns a Type. After a parse error the test carries on with a null type.
    EXPECT_TRUE(parsed) << text;
    return parsed;
  }
};

TEST_F(TensorOpsTest, CastCompatibility) {
  struct Case {
    const char *a, *b;
    bool compatible;
  };
  // Two tensors are compatible when their element types are equal and no dimension known on both
  // sides differs; an unranked tensor matches any rank. Equal types are not enough on their own,
  // as the f32 pair shows, because both sides must be tensors.
  const Case cases[] = {
      {"tensor<?xf32>", "tensor<4xf32>", true},
      {"tensor<4xf32>", "tensor<4xf32>", true},
      {"tensor<*xf32>", "tensor<2x?x3xf32>", true},
      {"tensor<*xi8>", "tensor<*xi8>", true},
      {"tensor<f32>", "tensor<*xf32>", true},
      {"tensor<4xf32>", "tensor<5xf32>", false},
      {"tensor<2xf32>", "tensor<2x1xf32>", false},
      {"tensor<4xf32>", "tensor<4xf16>", false},
      {"tensor<*xf32>", "tensor<2xi32>", false},
      {"tensor<4xf32>", "vector<4xf32>", false},
      {"f32", "f32", false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.a) + " to " + c.b);
    EXPECT_EQ(CastOp::areCastCompatible(type(c.a), type(c.b)), c.compatible);
    // The same answer is required with the operands swapped, so each row checks both directions.
    EXPECT_EQ(CastOp::areCastCompatible(type(c.b), type(c.a)), c.compatible);
  }
}

TEST_F(TensorOpsTest, CastChainsFoldWhenTheMiddleTypeAssertsNothing) {
  // ToOrigin means the fold returns the value that entered the chain. InPlace means the second
  // cast stays but now reads that value directly. Nothing means a null result and an unchanged
  // operation.
  enum Expect { ToOrigin, InPlace, Nothing };
  struct Case {
    const char *origin, *middle, *result;
    Expect expect;
  };
  // Going from * through ?x3 to 2x3 may skip the middle, since the result still states the 3.
  // Going from ? through 4 to ? may not, since dropping the middle would lose the claim that the
  // size is 4. In the last row each cast is valid alone, but a direct cast from 2 to 3 would not
  // be.
  const Case cases[] = {
      // The middle type knows less than the outer ones.
      {"tensor<4xf32>", "tensor<?xf32>", "tensor<4xf32>", ToOrigin},
      {"tensor<*xf32>", "tensor<?x3xf32>", "tensor<2x3xf32>", InPlace},
      {"tensor<2x?xf32>", "tensor<*xf32>", "tensor<?x3xf32>", InPlace},
      {"tensor<2x?xf32>", "tensor<2x?xf32>", "tensor<2x3xf32>", InPlace},
      // The middle type asserts a size or a rank nobody else does.
      {"tensor<?xf32>", "tensor<4xf32>", "tensor<?xf32>", Nothing},
      {"tensor<*xf32>", "tensor<2x?xf32>", "tensor<?x3xf32>", Nothing},
      {"tensor<*xf32>", "tensor<?xf32>", "tensor<*xf32>", Nothing},
      // The outer types do not match each other.
      {"tensor<2xf32>", "tensor<*xf32>", "tensor<3xf32>", Nothing},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.origin) + " -> " + c.middle + " -> " + c.result);
    Block *entry = makeFunction({type(c.origin)});
    Value origin = entry->getArgument(0);
    auto first = CastOp::create(builder, loc, type(c.middle), origin);
    auto second = CastOp::create(builder, loc, type(c.result), first.getResult());
    OpFoldResult folded = second.fold({});
    switch (c.expect) {
    case ToOrigin:
      EXPECT_EQ(folded.getValue(), origin);
      break;
    case InPlace:
      // An in-place fold reports itself by returning the operation's own result, so the rewired
      // source has to be checked separately.
      EXPECT_EQ(folded.getValue(), second.getResult());
      EXPECT_EQ(second.getSource(), origin);
      EXPECT_EQ(second.getType(), type(c.result));
      break;
    case Nothing:
      EXPECT_TRUE(folded.isNull());
      // The source must still be the first cast, which shows that a fold that gives up leaves the
      // operation as it was.
      EXPECT_EQ(second.getSource(), first.getResult());
      break;
    }
  }

  // A cast to its own type folds to its source.
  Block *entry = makeFunction({type("tensor<2xf32>")});
  auto identity = CastOp::create(builder, loc, type("tensor<2xf32>"), entry->getArgument(0));
  EXPECT_EQ(identity.fold({}).getValue(), entry->getArgument(0));
}

TEST_F(TensorOpsTest, DimBuilderMakesAnIndexConstantFirst) {
  Block *entry = makeFunction({type("tensor<?x3xf32>")});
  // The int64_t cast selects the overload that takes a plain number and creates the index constant
  // itself, rather than the one that takes an index value.
  auto dim = DimOp::create(builder, loc, entry->getArgument(0), int64_t(1));
  ASSERT_TRUE(dim);
  auto index = dim.getIndex().getDefiningOp<arith::ConstantOp>();
  ASSERT_TRUE(index);
  EXPECT_EQ(index->getBlock(), entry);
  // The constant is an operand of the dimension operation, so it must come earlier in the block to
  // be defined before its use.
  EXPECT_TRUE(index->isBeforeInBlock(dim));
  EXPECT_EQ(index.getValue(), builder.getIndexAttr(1));
  EXPECT_TRUE(dim.getResult().getType().isIndex());
  EXPECT_EQ(dim.getConstantIndex(), std::optional<int64_t>(1));

  // An index that is not a constant has no constant value.
  Block *other = makeFunction({type("tensor<?x3xf32>"), builder.getIndexType()});
  // A block argument has no defining operation, so there is no constant to look up.
  auto dynamic = DimOp::create(builder, loc, other->getArgument(0), other->getArgument(1));
  EXPECT_EQ(dynamic.getConstantIndex(), std::nullopt);
}

TEST_F(TensorOpsTest, DimFoldsKnownSizes) {
  struct Case {
    const char *tensor;
    int64_t index;
    std::optional<int64_t> size;
  };
  // An index outside the rank, 3 or -1 here, gives no fold rather than an error or a made-up size.
  // A size of 0 is a real answer and must stay distinct from std::nullopt.
  const Case cases[] = {
      {"tensor<2x?x4xf32>", 0, 2},
      {"tensor<2x?x4xf32>", 1, std::nullopt},
      {"tensor<2x?x4xf32>", 2, 4},
      {"tensor<2x?x4xf32>", 3, std::nullopt},
      {"tensor<2x?x4xf32>", -1, std::nullopt},
      {"tensor<*xf32>", 0, std::nullopt},
      {"tensor<0xi8>", 0, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.tensor) + " at " + std::to_string(c.index));
    Block *entry = makeFunction({type(c.tensor), builder.getIndexType()});
    auto dim = DimOp::create(builder, loc, entry->getArgument(0), entry->getArgument(1));
    // The index operand is a block argument, so the constant reaches the fold only through this
    // list. Its entries follow operand order, with a null attribute for the unknown tensor.
    OpFoldResult folded = dim.fold({Attribute(), builder.getIndexAttr(c.index)});
    if (!c.size) {
      EXPECT_TRUE(folded.isNull());
      continue;
    }
    EXPECT_EQ(folded.getAttribute(), builder.getIndexAttr(*c.size));
  }
  // Without a constant index there is nothing to fold.
  Block *entry = makeFunction({type("tensor<2xf32>"), builder.getIndexType()});
  auto dim = DimOp::create(builder, loc, entry->getArgument(0), entry->getArgument(1));
  EXPECT_TRUE(dim.fold({Attribute(), Attribute()}).isNull());
}

TEST_F(TensorOpsTest, LoadingTensorLoadsArithWhichMaterializesItsConstants) {
  // A new context is used so that the arith dialect can only have been loaded as a consequence of
  // loading the tensor dialect.
  OZRELContext fresh;
  Dialect *tensorDialect = fresh.getOrLoadDialect<TensorDialect>();
  ASSERT_TRUE(tensorDialect);
  EXPECT_TRUE(fresh.getLoadedDialect("arith"));

  Block *entry = makeFunction({});
  Dialect *local = ctx.getLoadedDialect("tensor");
  Operation *op =
      local->materializeConstant(builder, builder.getIndexAttr(7), builder.getIndexType(), loc);
  // The tensor dialect has an arith constant built for it, placed in the block where the builder
  // is inserting.
  ASSERT_TRUE(op);
  EXPECT_TRUE(isa<arith::ConstantOp>(op));
  EXPECT_EQ(op->getBlock(), entry);
  // An index attribute does not match a requested i32 type, so the result is null instead of a
  // constant of the wrong type.
  EXPECT_FALSE(
      local->materializeConstant(builder, builder.getIndexAttr(7), builder.getI32Type(), loc));
}

} // namespace
