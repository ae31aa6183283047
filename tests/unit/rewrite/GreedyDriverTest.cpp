// The greedy driver over the test dialect: folding to constants and in place,
// constant placement, dead-code removal, pattern order, non-convergence, and
// what a listener hears.

#include "RewriteTestSupport.h"

#include "ozrel/Rewrite/Canonicalize.h"
#include "ozrel/Rewrite/FrozenRewritePatternSet.h"
#include "ozrel/Rewrite/GreedyPatternRewriteDriver.h"

#include <string>
#include <vector>

using namespace ozrel;
using namespace rwt;

namespace {

/// Writes the `chosen` attribute of a rwt.pick once.
class ChooseOp : public OpRewritePattern<PickOp> {
public:
  ChooseOp(OZRELContext *ctx, PatternBenefit benefit, StringRef choice)
      : OpRewritePattern(ctx, benefit), choice(choice.str()) {}
  LogicalResult matchAndRewrite(PickOp op, PatternRewriter &rewriter) const override {
    if (op->getAttr("chosen"))
      return failure();
    rewriter.modifyOpInPlace(op, [&] { op->setAttr("chosen", rewriter.getStringAttr(choice)); });
    return success();
  }

private:
  std::string choice;
};

/// Never matches, and says why.
class RefuseWithNote : public OpRewritePattern<PickOp> {
public:
  RefuseWithNote(OZRELContext *ctx) : OpRewritePattern(ctx, /*benefit=*/5) {}
  LogicalResult matchAndRewrite(PickOp op, PatternRewriter &rewriter) const override {
    return rewriter.notifyMatchFailure(op, "pick refused: no reason");
  }
};

/// Flips an attribute through the rewriter on every match: never converges.
class FlipForever : public OpRewritePattern<ToggleOp> {
public:
  using OpRewritePattern::OpRewritePattern;
  LogicalResult matchAndRewrite(ToggleOp op, PatternRewriter &rewriter) const override {
    rewriter.modifyOpInPlace(op, [&] {
      bool on = static_cast<bool>(op->getAttr("on"));
      if (on)
        op->removeAttr("on");
      else
        op->setAttr("on", rewriter.getUnitAttr());
    });
    return success();
  }
};

/// Changes the operation without telling the rewriter, and claims success:
/// the driver only notices on its next scan, every scan.
class BumpSilently : public OpRewritePattern<ToggleOp> {
public:
  using OpRewritePattern::OpRewritePattern;
  LogicalResult matchAndRewrite(ToggleOp op, PatternRewriter &) const override {
    auto count = op->getAttrOfType<IntegerAttr>("count");
    int64_t next = count ? count.getInt() + 1 : 1;
    op->setAttr("count", IntegerAttr::get(IntegerType::get(op->getContext(), 64), next));
    return success();
  }
};

/// Tags any operation it sees once (a pattern without a root).
class TagAnyOp : public RewritePattern {
public:
  TagAnyOp(OZRELContext *ctx) : RewritePattern(MatchAnyOpTypeTag(), 1, ctx) {}
  LogicalResult matchAndRewrite(Operation *op, PatternRewriter &rewriter) const override {
    if (op->getAttr("seen") || isa<func::FuncOp, func::ReturnOp>(op))
      return failure();
    rewriter.modifyOpInPlace(op, [&] { op->setAttr("seen", rewriter.getUnitAttr()); });
    return success();
  }
};

/// Tags the operations implementing shaped-type inference.
class TagInferring : public OpInterfaceRewritePattern<InferShapedTypeOpInterface> {
public:
  using OpInterfaceRewritePattern::OpInterfaceRewritePattern;
  LogicalResult matchAndRewrite(InferShapedTypeOpInterface op,
                                PatternRewriter &rewriter) const override {
    if (op->getAttr("infers"))
      return failure();
    rewriter.modifyOpInPlace(op, [&] { op->setAttr("infers", rewriter.getUnitAttr()); });
    return success();
  }
};

/// Records what the driver tells its listener.
struct RecordingListener : public RewriterBase::Listener {
  void notifyOperationInserted(Operation *op, OpBuilder::InsertPoint) override {
    events.push_back("insert " + op->getName().getStringRef().str());
  }
  void notifyOperationErased(Operation *op) override {
    events.push_back("erase " + op->getName().getStringRef().str());
  }
  void notifyOperationReplaced(Operation *op, ValueRange) override {
    events.push_back("replace " + op->getName().getStringRef().str());
  }
  void notifyMatchFailure(Location, function_ref<void(Diagnostic &)> reason) override {
    Diagnostic note(UnknownLoc::get(context), DiagnosticSeverity::Note);
    reason(note);
    notes.push_back(note.str());
  }
  OZRELContext *context = nullptr;
  std::vector<std::string> events;
  std::vector<std::string> notes;
};

class GreedyDriverTest : public RewriteTest {
protected:
  /// Runs the driver on the first function of `module` with `patterns`.
  GreedyRewriteStats run(ModuleOp module, RewritePatternSet &&patterns,
                         const GreedyRewriteConfig &config = GreedyRewriteConfig()) {
    FrozenRewritePatternSet frozen(std::move(patterns));
    return runGreedyRewrite(firstFunction(module).getBody(), frozen, config);
  }
  GreedyRewriteStats run(ModuleOp module, const GreedyRewriteConfig &config = {}) {
    return run(module, RewritePatternSet(&ctx), config);
  }
};

TEST_F(GreedyDriverTest, FoldsToConstantsPlacedBeforeTheFoldedOp) {
  // Both traversal orders reach the same fixed point.
  for (bool topDown : {true, false}) {
    SCOPED_TRACE(topDown ? "top-down" : "bottom-up");
    auto module = parse(R"(
func.func @f(%arg0: i32) -> i32 {
  %0 = "rwt.constant"() {value = 1 : i32} : () -> i32
  %1 = "rwt.constant"() {value = 2 : i32} : () -> i32
  "rwt.use"(%arg0) : (i32) -> ()
  %2 = "rwt.add"(%0, %1) : (i32, i32) -> i32
  %3 = "rwt.neg"(%2) : (i32) -> i32
  %4 = "rwt.add"(%arg0, %3) : (i32, i32) -> i32
  return %4 : i32
})");
    GreedyRewriteConfig config;
    config.useTopDownTraversal = topDown;
    GreedyRewriteStats stats = run(*module, config);
    EXPECT_TRUE(stats.converged);
    EXPECT_TRUE(stats.changed);
    // 1 + 2 = 3 and -3 become constants where the folded operations were
    // (after the use, not at the top of the block); the inputs die.
    EXPECT_EQ(print(*module), R"(module {
  func.func @f(%arg0: i32) -> i32 {
    "rwt.use"(%arg0) : (i32) -> ()
    %0 = "rwt.constant"() {value = -3 : i32} : () -> i32
    %1 = "rwt.add"(%arg0, %0) : (i32, i32) -> i32
    return %1 : i32
  }
}
)");
  }
}

TEST_F(GreedyDriverTest, FoldsToExistingValuesAndInPlace) {
  auto module = parse(R"(
func.func @f(%arg0: i32, %arg1: i32) {
  %c0 = "rwt.constant"() {value = 0 : i32} : () -> i32
  %c5 = "rwt.constant"() {value = 5 : i32} : () -> i32
  %0 = "rwt.add"(%arg0, %c0) : (i32, i32) -> i32
  %1 = "rwt.neg"(%arg1) : (i32) -> i32
  %2 = "rwt.neg"(%1) : (i32) -> i32
  %3 = "rwt.add"(%c5, %arg0) : (i32, i32) -> i32
  %4 = "rwt.countdown"(%arg0) {n = 3 : i32} : (i32) -> i32
  "rwt.use"(%0, %2, %3, %4) : (i32, i32, i32, i32) -> ()
  return
})");
  GreedyRewriteStats stats = run(*module);
  EXPECT_TRUE(stats.converged);
  // x + 0 is x; neg(neg(y)) is y; the commutative fold moves the constant
  // right in place; the countdown folds in place until n reaches 0.
  EXPECT_EQ(print(*module), R"(module {
  func.func @f(%arg0: i32, %arg1: i32) {
    %0 = "rwt.constant"() {value = 5 : i32} : () -> i32
    %1 = "rwt.add"(%arg0, %0) : (i32, i32) -> i32
    %2 = "rwt.countdown"(%arg0) {n = 0 : i32} : (i32) -> i32
    "rwt.use"(%arg0, %arg1, %1, %2) : (i32, i32, i32, i32) -> ()
    return
  }
}
)");
  EXPECT_EQ(stats.numRewrites, 6);
}

TEST_F(GreedyDriverTest, AFoldTheDialectCannotMaterializeIsUndone) {
  auto module = parse(R"(
func.func @f() {
  %0 = "rwt.str"() : () -> i32
  "rwt.use"(%0) : (i32) -> ()
  return
})");
  GreedyRewriteStats stats = run(*module);
  EXPECT_TRUE(stats.converged);
  EXPECT_FALSE(stats.changed);
  EXPECT_EQ(opNames(firstFunction(*module).getBody()),
            (std::vector<std::string>{"rwt.str", "rwt.use", "func.return"}));
}

TEST_F(GreedyDriverTest, ErasesDeadOperationsOnly) {
  auto module = parse(R"(
func.func @f(%arg0: i32) {
  %0 = "rwt.neg"(%arg0) : (i32) -> i32
  %1 = "rwt.neg"(%0) : (i32) -> i32
  %2 = "rwt.countdown"(%1) : (i32) -> i32
  %3 = "rwt.alloc"() : () -> i32
  %4 = "rwt.alloc"() {writes} : () -> i32
  "rwt.toggle"() : () -> ()
  %5 = "rwt.region"() ({
    %6 = "rwt.neg"(%arg0) : (i32) -> i32
  }) : () -> i32
  %7 = "rwt.region"() ({
    "rwt.use"(%arg0) : (i32) -> ()
  }) : () -> i32
  return
})");
  // No patterns and no folds: only dead-code removal acts. The chain of
  // pure operations goes, as do a private allocation and a region of pure
  // operations; a writer, an operation of unknown effects and a region
  // holding one stay.
  GreedyRewriteConfig config;
  config.fold = false;
  GreedyRewriteStats stats = run(*module, config);
  EXPECT_TRUE(stats.converged);
  EXPECT_EQ(opNames(firstFunction(*module).getBody()),
            (std::vector<std::string>{"rwt.alloc", "rwt.toggle", "rwt.region", "func.return"}));
}

TEST_F(GreedyDriverTest, PatternsRunByBenefitThenOrderAdded) {
  auto module = parse(R"(
func.func @f() {
  "rwt.pick"() : () -> ()
  return
})");
  RewritePatternSet patterns(&ctx);
  patterns.add<ChooseOp>(&ctx, 1, "low");
  patterns.add<ChooseOp>(&ctx, 2, "first of two");
  patterns.add<ChooseOp>(&ctx, 2, "second of two");
  patterns.add<RefuseWithNote>(&ctx);
  RecordingListener listener;
  listener.context = &ctx;
  GreedyRewriteConfig config;
  config.listener = &listener;
  GreedyRewriteStats stats = run(*module, std::move(patterns), config);
  EXPECT_TRUE(stats.converged);

  Operation *pick = &firstFunction(*module).getBody().front().front();
  EXPECT_EQ(pick->getAttrOfType<StringAttr>("chosen").getValue(), "first of two");
  // The refusing pattern ran first each time; its note reached the listener
  // and nothing reached the diagnostics.
  EXPECT_GE(listener.notes.size(), 1u);
  for (const std::string &note : listener.notes)
    EXPECT_EQ(note, "pick refused: no reason");
  EXPECT_TRUE(diagnostics.empty());
}

TEST_F(GreedyDriverTest, CanonicalizeUsesRegisteredPatternsAndFunctions) {
  auto module = parse(R"(
func.func @f(%arg0: i32) -> i32 {
  %0 = "rwt.double"(%arg0) : (i32) -> i32
  "rwt.drop"(%0) : (i32) -> ()
  %1 = "rwt.double"(%0) : (i32) -> i32
  return %1 : i32
}
module @inner {
  func.func @g() {
    "rwt.pick"() : () -> ()
    return
  }
})");
  ASSERT_TRUE(succeeded(canonicalize(*module)));
  // DoubleToAdd (a pattern class) replaced both doubles; DropOp::canonicalize
  // (a static function) erased the drop; the dialect's own pattern reached the
  // function of the nested module.
  EXPECT_EQ(print(*module), R"(module {
  func.func @f(%arg0: i32) -> i32 {
    %0 = "rwt.add"(%arg0, %arg0) : (i32, i32) -> i32
    %1 = "rwt.add"(%0, %0) : (i32, i32) -> i32
    return %1 : i32
  }
  module @inner {
    func.func @g() {
      "rwt.pick"() {chosen = "dialect"} : () -> ()
      return
    }
  }
}
)");
  EXPECT_TRUE(diagnostics.empty());
}

TEST_F(GreedyDriverTest, NonConvergenceStopsAtTheBoundAndIsReported) {
  struct Case {
    const char *name;
    bool flipThroughRewriter;
    const char *warning;
  };
  const Case cases[] = {
      // Re-queued after every change: the bound on rewrites ends it.
      {"in-place forever", true, "canonicalization did not converge within 1025 rewrites"},
      // Unnoticed changes: every scan changes something, until the bound on scans.
      {"silent change every scan", false, "canonicalization did not converge within 10 iterations"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    diagnostics.clear();
    auto module = parse(R"(
func.func @f() {
  "rwt.toggle"() : () -> ()
  return
})");
    auto makePatterns = [&] {
      RewritePatternSet patterns(&ctx);
      if (c.flipThroughRewriter)
        patterns.add<FlipForever>(&ctx);
      else
        patterns.add<BumpSilently>(&ctx);
      return patterns;
    };
    GreedyRewriteConfig config;
    config.maxNumRewrites = 1025;
    GreedyRewriteStats stats = run(*module, makePatterns(), config);
    EXPECT_FALSE(stats.converged);
    EXPECT_EQ(stats.hitRewriteBound, c.flipThroughRewriter);
    EXPECT_EQ(stats.numIterations, c.flipThroughRewriter ? 1 : 10);

    FrozenRewritePatternSet frozen(makePatterns());
    bool changed = false;
    EXPECT_TRUE(
        failed(applyPatternsGreedily(firstFunction(*module).getBody(), frozen, config, &changed)));
    EXPECT_TRUE(changed);

    ASSERT_TRUE(succeeded(canonicalize(*module, frozen, config)));
    ASSERT_EQ(diagnostics.size(), 1u);
    EXPECT_EQ(diagnostics[0], std::string("warning: ") + c.warning);
  }
}

TEST_F(GreedyDriverTest, RootlessAndInterfaceRootedPatterns) {
  auto module = parse(R"(
func.func @f(%arg0: tensor<2xf32>) {
  %0 = "rwt.shape_of"(%arg0) : (tensor<2xf32>) -> tensor<2xf32>
  "rwt.use"(%0) : (tensor<2xf32>) -> ()
  return
})");
  RewritePatternSet patterns(&ctx);
  patterns.add<TagAnyOp, TagInferring>(&ctx);
  GreedyRewriteStats stats = run(*module, std::move(patterns));
  EXPECT_TRUE(stats.converged);
  Block &body = firstFunction(*module).getBody().front();
  Operation *shapeOf = &body.front();
  Operation *use = shapeOf->getNextInList();
  EXPECT_TRUE(shapeOf->getAttr("seen"));
  EXPECT_TRUE(shapeOf->getAttr("infers"));
  EXPECT_TRUE(use->getAttr("seen"));
  EXPECT_FALSE(use->getAttr("infers"));
}

TEST_F(GreedyDriverTest, ListenerHearsReplacementsInsertionsAndErasures) {
  auto module = parse(R"(
func.func @f(%arg0: i32) -> i32 {
  %0 = "rwt.double"(%arg0) : (i32) -> i32
  return %0 : i32
})");
  RewritePatternSet patterns(&ctx);
  patterns.add<DoubleToAdd>(&ctx);
  RecordingListener listener;
  GreedyRewriteConfig config;
  config.listener = &listener;
  run(*module, std::move(patterns), config);
  EXPECT_EQ(listener.events,
            (std::vector<std::string>{"insert rwt.add", "replace rwt.double", "erase rwt.double"}));
}

TEST(PatternNamesTest, DebugNameIsTheClassNameUnlessGiven) {
  OZRELContext ctx;
  RewritePatternSet patterns(&ctx);
  patterns.add<DoubleToAdd>(&ctx);
  patterns.add(&DropOp::canonicalize);
  auto named = RewritePattern::create<DoubleToAdd>(&ctx);
  EXPECT_EQ(patterns.getNativePatterns()[0]->getDebugName(), "rwt::DoubleToAdd");
  EXPECT_EQ(patterns.getNativePatterns()[0]->getRootKind()->getStringRef(), "rwt.double");
  EXPECT_EQ(patterns.getNativePatterns()[1]->getRootKind()->getStringRef(), "rwt.drop");
  EXPECT_EQ(patterns.getNativePatterns()[1]->getBenefit().getBenefit(), 1);
  EXPECT_TRUE(patterns.getNativePatterns()[1]->getGeneratedOps().empty());
  named->setDebugName("mine");
  EXPECT_EQ(named->getDebugName(), "mine");
}

} // namespace
