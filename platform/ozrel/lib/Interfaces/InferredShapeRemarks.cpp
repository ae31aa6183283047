/*
 * Emits remarks that show what shape inference computes for the operations under a root. The walk
 * asks each operation that supports component inference for its shapes, and describeInferredShape
 * turns each answer into text.
 */
#include "ozrel/Interfaces/InferredShapeRemarks.h"

#include "brenvo/raw_ostream.h"
#include "ozrel/IR/Diagnostics.h"
#include "ozrel/IR/Operation.h"
#include "ozrel/Interfaces/InferTypeOpInterface.h"

namespace ozrel {

std::string describeInferredShape(const ShapedTypeComponents &component) {
  std::string text;
  brenvo::raw_string_ostream os(text);
  if (component.hasRank()) {
    os << "[";
    bool first = true;
    for (int64_t dim : component.getDims()) {
      if (!first)
        os << ", ";
      first = false;
      if (ShapedType::isDynamic(dim))
        os << "?";
      else
        os << dim;
    }
    os << "]";
  } else {
    os << "unranked";
  }
  // A null element type is left out, so sizes 2 and dynamic give "[2, ?] f32" with one and "[2,
  // ?]" without.
  if (Type elementType = component.getElementType()) {
    os << " ";
    elementType.print(os);
  }
  if (Attribute attr = component.getAttribute()) {
    os << ", ";
    attr.print(os);
  }
  os.flush();
  return text;
}

void emitInferredShapeRemarks(Operation *root) {
  root->walk<WalkOrder::PreOrder>([](Operation *op) {
    auto iface = brenvo::dyn_cast<InferShapedTypeOpInterface>(op);
    if (!iface)
      return;
    brenvo::SmallVector<ShapedTypeComponents, 2> components;
    // Failure is reported as a remark rather than an error, and the walk goes on to the nested and
    // following operations.
    if (brenvo::failed(iface.inferReturnTypeComponents(components))) {
      op->emitRemark("inferred shape: failed");
      return;
    }
    // With two results the remarks start "result #0 inferred shape: " and "result #1 inferred
    // shape: ", while a single result needs no number.
    bool numbered = components.size() > 1;
    for (size_t i = 0; i != components.size(); ++i) {
      InFlightDiagnostic remark = op->emitRemark();
      if (numbered)
        remark << "result #" << i << " ";
      remark << "inferred shape: " << describeInferredShape(components[i]);
    }
  });
}

} // namespace ozrel
