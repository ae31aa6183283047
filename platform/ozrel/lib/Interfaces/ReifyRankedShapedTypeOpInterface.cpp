/*
 * Asks an operation to describe its result shapes through its interface, then checks the lists it
 * appended against the result types.
 */
#include "ozrel/Interfaces/ReifyRankedShapedTypeOpInterface.h"

#include "ozrel/IR/BuiltinTypeInterfaces.h"
#include "ozrel/IR/Operation.h"

namespace ozrel {

brenvo::LogicalResult reifyResultShapes(OpBuilder &builder, Operation *op,
                                        ReifiedRankedShapedTypeDims &shapes) {
  auto iface = brenvo::dyn_cast<ReifyRankedShapedTypeOpInterface>(op);
  if (!iface)
    return brenvo::failure();
  // The list may already hold entries, so only those from this index on are checked. On failure
  // the appended ones stay in it.
  size_t first = shapes.size();
  if (brenvo::failed(iface.reifyResultShapes(builder, shapes)))
    return brenvo::failure();
  // One list per shaped result, one size per dimension.
  size_t next = first;
  for (Value result : op->getResults()) {
    auto shaped = brenvo::dyn_cast<ShapedType>(result.getType());
    if (!shaped)
      continue;
    if (next >= shapes.size() || !shaped.hasRank() ||
        shapes[next].size() != static_cast<size_t>(shaped.getRank()))
      return brenvo::failure();
    ++next;
  }
  return brenvo::success(next == shapes.size());
}

} // namespace ozrel
