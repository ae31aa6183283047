#ifndef OZREL_IR_VERIFIER_H
#define OZREL_IR_VERIFIER_H

// Checking IR: structure, then each operation's invariants, its nested
// operations, then its region-level rules.

#include "brenvo/LogicalResult.h"

namespace ozrel {

class Operation;

/// Verifies `op` and, when `verifyRecursively`, everything nested in it. Each
/// failing operation reports one error; verification goes on with the next
/// operation. Operations isolated from above that share a block may be
/// verified on several threads (when the context allows); their diagnostics
/// are still reported in IR order.
brenvo::LogicalResult verify(Operation *op, bool verifyRecursively = true);

} // namespace ozrel

#endif // OZREL_IR_VERIFIER_H
