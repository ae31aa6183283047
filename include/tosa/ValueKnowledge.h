#ifndef TOSA_VALUEKNOWLEDGE_H
#define TOSA_VALUEKNOWLEDGE_H

// What result-shape inference knows about one value's type, and how the
// knowledge of values that meet at one place (the yields of the region
// operators) combines.

#include "brenvo/SmallVector.h"
#include "ozrel/IR/Types.h"

#include <cstdint>

namespace ozrel {
namespace tosa {

/// The known rank, dimensions and element type of one value.
struct ValueKnowledge {
  /// The record is the outcome of a combination that failed.
  bool hasError = false;
  /// The rank is known and `dims` holds one entry per dimension.
  bool hasRank = false;
  /// The dimensions, a dynamic one as ShapedType::kDynamic; empty without a rank.
  brenvo::SmallVector<int64_t, 6> dims;
  /// The element type; null for a type that is not shaped.
  Type elementType;

  /// What `type` tells: its rank and dimensions when ranked, its element
  /// type when shaped, nothing else.
  static ValueKnowledge getKnowledgeFromType(Type type);

  /// What two records agree on: an error when either is one or their element
  /// types differ; unranked when either is unranked or the ranks differ;
  /// otherwise each dimension where both agree and dynamic where they do not.
  static ValueKnowledge meet(const ValueKnowledge &lhs, const ValueKnowledge &rhs);
};

} // namespace tosa
} // namespace ozrel

#endif // TOSA_VALUEKNOWLEDGE_H
