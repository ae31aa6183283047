#ifndef OZREL_INTERFACES_INFERREDSHAPEREMARKS_H
#define OZREL_INTERFACES_INFERREDSHAPEREMARKS_H

// Shape inference made visible, for tests: every operation with
// InferShapedTypeOpInterface gets one remark per inferred component, at its
// location, worded exactly as follows:
//
//   inferred shape: [2, ?, 3] f32     ranked; `?` marks a dynamic size
//   inferred shape: [] i32            rank 0
//   inferred shape: unranked f32      unknown rank
//   inferred shape: [4]               no element type inferred
//   inferred shape: failed            inference failed
//
// When inference gives more than one component, each remark starts with
// "result #N " (N from 0): "result #1 inferred shape: [2] f32". A component
// with an attribute (an encoding) ends with ", " and the attribute.

#include <string>

namespace ozrel {

class Operation;
class ShapedTypeComponents;

/// The text after "inferred shape: " for one component.
std::string describeInferredShape(const ShapedTypeComponents &component);

/// Emits the remarks above for `root` and every operation nested in it, in
/// program order.
void emitInferredShapeRemarks(Operation *root);

} // namespace ozrel

#endif // OZREL_INTERFACES_INFERREDSHAPEREMARKS_H
