/*
 * Gathers the canonicalization patterns of registered operations and loaded dialects and applies
 * them greedily, one function-like operation at a time. The overload without a pattern set builds
 * and freezes one, then forwards to the other, so a caller that already holds a frozen set can
 * skip that work. Missing convergence only produces a warning; the returned result comes from
 * verifying the whole module afterwards.
 */
#include "ozrel/Rewrite/Canonicalize.h"

#include "ozrel/IR/Diagnostics.h"
#include "ozrel/IR/OZRELContext.h"
#include "ozrel/IR/OpDefinition.h"
#include "ozrel/IR/Operation.h"
#include "ozrel/IR/Verifier.h"

#include <vector>

namespace ozrel {

namespace {

// Isolated operations that are also symbol tables are searched for functions instead of being
// rewritten as one.
bool isFunctionLike(Operation *op) {
  return op->hasTrait<OpTrait::IsIsolatedFromAbove>() && !op->hasTrait<OpTrait::SymbolTable>();
}

// The function-like operations under `op`, outermost only: a function's body
// is rewritten as a whole, nested functions included.
void collectFunctions(Operation *op, std::vector<Operation *> &functions) {
  for (Region &region : op->getRegions())
    for (Block &block : region)
      for (Operation &nested : block) {
        if (isFunctionLike(&nested))
          functions.push_back(&nested);
        else
          collectFunctions(&nested, functions);
      }
}

} // namespace

RewritePatternSet collectCanonicalizationPatterns(OZRELContext *ctx) {
  RewritePatternSet patterns(ctx);
  for (const RegisteredOperationName &name : ctx->getRegisteredOperations())
    name.getCanonicalizationPatterns(patterns, ctx);
  for (Dialect *dialect : ctx->getLoadedDialects())
    dialect->getCanonicalizationPatterns(patterns);
  return patterns;
}

brenvo::LogicalResult canonicalize(Operation *module, GreedyRewriteConfig config) {
  FrozenRewritePatternSet patterns(collectCanonicalizationPatterns(module->getContext()));
  return canonicalize(module, patterns, config);
}

brenvo::LogicalResult canonicalize(Operation *module, const FrozenRewritePatternSet &patterns,
                                   GreedyRewriteConfig config) {
  // The list is complete before rewriting starts, so the walk never iterates over blocks that are
  // being changed.
  std::vector<Operation *> functions;
  // collectFunctions looks only beneath its argument, so the root must be tested here.
  if (isFunctionLike(module))
    functions.push_back(module);
  else
    collectFunctions(module, functions);

  for (Operation *function : functions) {
    for (Region &region : function->getRegions()) {
      GreedyRewriteStats stats = runGreedyRewrite(region, patterns, config);
      if (stats.converged)
        continue;
      InFlightDiagnostic warning =
          function->emitWarning("canonicalization did not converge within ");
      if (stats.hitRewriteBound)
        warning << stats.maxNumRewrites << " rewrites";
      else
        warning << stats.maxIterations << " iterations";
      // Skips this function's remaining regions, giving at most one warning per function; the next
      // function is still processed.
      break;
    }
  }
  return verify(module);
}

} // namespace ozrel
