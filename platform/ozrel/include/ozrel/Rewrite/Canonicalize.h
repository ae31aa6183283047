#ifndef OZREL_REWRITE_CANONICALIZE_H
#define OZREL_REWRITE_CANONICALIZE_H

// Canonicalization of a whole module: every registered operation's
// canonicalization patterns and fold hooks (plus each loaded dialect's own
// patterns) run through the greedy driver on every function, then the
// module is verified again.

#include "brenvo/LogicalResult.h"
#include "ozrel/Rewrite/FrozenRewritePatternSet.h"
#include "ozrel/Rewrite/GreedyPatternRewriteDriver.h"

namespace ozrel {

class OZRELContext;
class Operation;

/// The canonicalization patterns of every registered operation of `ctx`, then
/// those of every loaded dialect.
RewritePatternSet collectCanonicalizationPatterns(OZRELContext *ctx);

/// Canonicalizes `module`: the greedy driver runs on the body of each
/// function (each operation isolated from above that is not a module) and on
/// the other operations of the module bodies, then `module` is verified
/// again. A function whose rewriting hits the driver's bound gets the warning
/// "canonicalization did not converge within N iterations" (or "... within N
/// rewrites") and keeps what was done. Failure only when verification fails.
brenvo::LogicalResult canonicalize(Operation *module,
                                   GreedyRewriteConfig config = GreedyRewriteConfig());

/// As above with an already frozen pattern set.
brenvo::LogicalResult canonicalize(Operation *module, const FrozenRewritePatternSet &patterns,
                                   GreedyRewriteConfig config = GreedyRewriteConfig());

} // namespace ozrel

#endif // OZREL_REWRITE_CANONICALIZE_H
