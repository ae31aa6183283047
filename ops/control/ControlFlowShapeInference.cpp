// Result-shape inference of tosa.cond_if and tosa.while_loop: a result's
// shape is what every yield of the examined graphs agrees on.
#include "ozrel/IR/Block.h"
#include "ozrel/IR/BuiltinTypes.h"
#include "ozrel/IR/Region.h"
#include "tosa/TosaOps.h"
#include "tosa/ValueKnowledge.h"

using namespace ozrel;
using namespace ozrel::tosa;
using brenvo::LogicalResult;

ValueKnowledge ValueKnowledge::getKnowledgeFromType(Type type) {
  ValueKnowledge result;
  auto shaped = dyn_cast_or_null<ShapedType>(type);
  if (!shaped)
    return result;
  if (shaped.hasRank()) {
    result.hasRank = true;
    brenvo::ArrayRef<int64_t> shape = shaped.getShape();
    result.dims.assign(shape.begin(), shape.end());
  }
  result.elementType = shaped.getElementType();
  return result;
}

ValueKnowledge ValueKnowledge::meet(const ValueKnowledge &lhs, const ValueKnowledge &rhs) {
  ValueKnowledge result;
  result.hasError = true;
  if (lhs.hasError || rhs.hasError || lhs.elementType != rhs.elementType)
    return result;
  result.hasError = false;
  result.elementType = lhs.elementType;
  if (!lhs.hasRank || !rhs.hasRank || lhs.dims.size() != rhs.dims.size())
    return result;
  result.hasRank = true;
  result.dims.assign(lhs.dims.size(), ShapedType::kDynamic);
  for (size_t i = 0, e = lhs.dims.size(); i != e; ++i)
    if (lhs.dims[i] == rhs.dims[i])
      result.dims[i] = lhs.dims[i];
  return result;
}

namespace {
using YieldList = brenvo::SmallVector<YieldOp, 6>;

/// Appends the tosa.yield that ends each block of `region`.
void collectYields(Region &region, YieldList &yields) {
  for (Block &block : region) {
    // A block without operations has no last one to look at.
    if (block.empty())
      continue;
    if (auto yield = dyn_cast<YieldOp>(&block.back()))
      yields.push_back(yield);
  }
}

/// One component per yielded position, from what the yields ending the
/// blocks of `regions` agree on.
LogicalResult inferFromYields(RegionRange regions,
                              brenvo::SmallVectorImpl<ShapedTypeComponents> &components) {
  YieldList yields;
  for (Region *region : regions)
    collectYields(*region, yields);
  if (yields.empty())
    return brenvo::failure();
  brenvo::SmallVector<ValueKnowledge, 1> knowledge;
  for (Value value : yields.front().getInputs())
    knowledge.push_back(ValueKnowledge::getKnowledgeFromType(value.getType()));
  for (YieldOp yield : yields) {
    if (yield->getNumOperands() != knowledge.size())
      return brenvo::failure();
    for (size_t i = 0, e = knowledge.size(); i != e; ++i) {
      ValueKnowledge met = ValueKnowledge::meet(
          knowledge[i], ValueKnowledge::getKnowledgeFromType(yield->getOperand(i).getType()));
      // A conflicting element type leaves what the position knew before.
      if (!met.hasError)
        knowledge[i] = std::move(met);
    }
  }
  for (const ValueKnowledge &entry : knowledge) {
    if (entry.hasRank)
      components.emplace_back(brenvo::ArrayRef<int64_t>(entry.dims));
    else
      components.emplace_back();
  }
  return brenvo::success();
}
} // namespace

//===- tosa.cond_if --------------------------------------------------------===//

LogicalResult IfOp::inferReturnTypeComponents(
    OZRELContext *context, std::optional<Location> location, Adaptor adaptor,
    brenvo::SmallVectorImpl<ShapedTypeComponents> &inferredReturnShapes) {
  (void)context;
  (void)location;
  RegionRange regions = adaptor.getRegions();
  if (regions.empty())
    return brenvo::failure();
  return inferFromYields(regions, inferredReturnShapes);
}

//===- tosa.while_loop -----------------------------------------------------===//

LogicalResult WhileOp::inferReturnTypeComponents(
    OZRELContext *context, std::optional<Location> location, Adaptor adaptor,
    brenvo::SmallVectorImpl<ShapedTypeComponents> &inferredReturnShapes) {
  (void)context;
  (void)location;
  RegionRange regions = adaptor.getRegions();
  // Only the body's yields count; an adaptor without it has nothing to offer.
  if (regions.size() < 2)
    return brenvo::failure();
  return inferFromYields(regions.slice(1, 1), inferredReturnShapes);
}
