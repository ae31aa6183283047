#ifndef OZREL_IR_IRMAPPING_H
#define OZREL_IR_IRMAPPING_H

// A map from original IR entities to their copies, filled while cloning.

#include "ozrel/IR/Value.h"
#include "ozrel/IR/ValueRange.h"

#include <unordered_map>

namespace ozrel {

class Block;
class Operation;

/// Maps values, blocks and operations to their replacements.
class IRMapping {
public:
  /// Maps `from` to `to`.
  void map(Value from, Value to) { valueMap[from] = to; }
  /// Maps values pairwise; the ranges have the same length.
  void map(ValueRange from, ValueRange to) {
    for (size_t i = 0, e = from.size(); i != e; ++i)
      valueMap[from[i]] = to[i];
  }
  /// Maps `from` to `to`.
  void map(Block *from, Block *to) { blockMap[from] = to; }
  /// Maps `from` to `to`.
  void map(Operation *from, Operation *to) { operationMap[from] = to; }

  /// The replacement of `from`, or null.
  Value lookupOrNull(Value from) const {
    auto it = valueMap.find(from);
    return it == valueMap.end() ? Value() : it->second;
  }
  /// The replacement of `from`, or `from` itself.
  Value lookupOrDefault(Value from) const {
    auto it = valueMap.find(from);
    return it == valueMap.end() ? from : it->second;
  }
  /// The replacement of `from`, which must exist.
  Value lookup(Value from) const { return valueMap.at(from); }
  /// The replacement of `from`, or null.
  Block *lookupOrNull(Block *from) const {
    auto it = blockMap.find(from);
    return it == blockMap.end() ? nullptr : it->second;
  }
  /// The replacement of `from`, or `from` itself.
  Block *lookupOrDefault(Block *from) const {
    Block *to = lookupOrNull(from);
    return to ? to : from;
  }
  /// The replacement of `from`, which must exist.
  Block *lookup(Block *from) const { return blockMap.at(from); }
  /// The replacement of `from`, or null.
  Operation *lookupOrNull(Operation *from) const {
    auto it = operationMap.find(from);
    return it == operationMap.end() ? nullptr : it->second;
  }
  /// The replacement of `from`, or `from` itself.
  Operation *lookupOrDefault(Operation *from) const {
    Operation *to = lookupOrNull(from);
    return to ? to : from;
  }
  /// The replacement of `from`, which must exist.
  Operation *lookup(Operation *from) const { return operationMap.at(from); }

  /// True when `from` has a replacement.
  bool contains(Value from) const { return valueMap.count(from) != 0; }
  /// True when `from` has a replacement.
  bool contains(Block *from) const { return blockMap.count(from) != 0; }
  /// True when `from` has a replacement.
  bool contains(Operation *from) const { return operationMap.count(from) != 0; }
  /// Forgets the replacement of `from`.
  void erase(Value from) { valueMap.erase(from); }
  /// Forgets the replacement of `from`.
  void erase(Block *from) { blockMap.erase(from); }
  /// Forgets the replacement of `from`.
  void erase(Operation *from) { operationMap.erase(from); }
  /// Forgets everything.
  void clear() {
    valueMap.clear();
    blockMap.clear();
    operationMap.clear();
  }

private:
  std::unordered_map<Value, Value> valueMap;
  std::unordered_map<Block *, Block *> blockMap;
  std::unordered_map<Operation *, Operation *> operationMap;
};

} // namespace ozrel

#endif // OZREL_IR_IRMAPPING_H
