#ifndef OZREL_INTERFACES_SHARDINGINTERFACE_H
#define OZREL_INTERFACES_SHARDINGINTERFACE_H

// The interface by which a separate library describes how an operation is
// split across devices. This layer only names it: dialects promise it for
// their operations, and the library that implements it attaches the models.

#include "ozrel/IR/OpDefinition.h"

namespace ozrel {
namespace shard {

namespace detail {
/// Concept and model of ShardingInterface: the implementing library's
/// queries live in its own models; the table here is empty.
struct ShardingInterfaceTraits {
  /// The class-independent table.
  struct Concept {};
  /// The (empty) table for ConcreteOp.
  template <typename ConcreteOp>
  struct Model : Concept {};
};
} // namespace detail

/// How an operation is sharded; attached by another library.
class ShardingInterface : public OpInterface<ShardingInterface, detail::ShardingInterfaceTraits> {
public:
  using OpInterface<ShardingInterface, detail::ShardingInterfaceTraits>::OpInterface;
};

} // namespace shard
} // namespace ozrel

#endif // OZREL_INTERFACES_SHARDINGINTERFACE_H
