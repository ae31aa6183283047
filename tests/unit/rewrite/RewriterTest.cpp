// The rewriter outside any driver: which listeners hear match failures,
// the order of erasure notices, block inlining and partial replacement.

#include "RewriteTestSupport.h"

#include <algorithm>
#include <string>
#include <vector>

using namespace ozrel;
using namespace rwt;

namespace {

// Being a builder listener only, it stands for the kind that a rewriter must not build
// match-failure notes for.
struct PlainListener : public OpBuilder::Listener {
  void notifyOperationInserted(Operation *op, OpBuilder::InsertPoint) override {
    inserted.push_back(op->getName().getStringRef().str());
  }
  std::vector<std::string> inserted;
};

// The hooks all write into one vector, so a test can check the order between erasures, changes and
// insertions and not just within one kind. Names are copied to strings during the callback,
// because an erased operation cannot be asked for its name afterwards.
struct EventListener : public RewriterBase::Listener {
  void notifyOperationErased(Operation *op) override {
    events.push_back("erase " + op->getName().getStringRef().str());
  }
  void notifyOperationModified(Operation *op) override {
    events.push_back("modify " + op->getName().getStringRef().str());
  }
  void notifyOperationInserted(Operation *op, OpBuilder::InsertPoint) override {
    events.push_back("insert " + op->getName().getStringRef().str());
  }
  void notifyBlockErased(Block *) override { events.push_back("erase block"); }
  // The reason is a callback that writes into the diagnostic made here, so the text comes into
  // being only when a listener asks for it. The location needs the context, which must be set
  // before a match failure is reported.
  void notifyMatchFailure(Location, function_ref<void(Diagnostic &)> reason) override {
    Diagnostic note(UnknownLoc::get(context), DiagnosticSeverity::Note);
    reason(note);
    events.push_back("note " + note.str());
  }
  OZRELContext *context = nullptr;
  std::vector<std::string> events;
};

using RewriterTest = RewriteTest;

TEST_F(RewriterTest, MatchFailureNotesReachOnlyRewriterListeners) {
  auto module = parse(R"(
func.func @f() {
  "rwt.pick"() : () -> ()
  return
})");
  Operation *pick = &firstFunction(*module).getBody().front().front();
  PlainListener plain;
  EventListener rewriterListener;
  rewriterListener.context = &ctx;

  struct Case {
    const char *what;
    OpBuilder::Listener *listener;
    bool hearsNote;
  };
  const Case cases[] = {
      {"no listener", nullptr, false},
      {"builder listener", &plain, false},
      {"rewriter listener", &rewriterListener, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // One listener serves the whole table, so what an earlier case left behind is dropped first.
    rewriterListener.events.clear();
    IRRewriter rewriter(&ctx, c.listener);
    // Turns true only if the rewriter runs the callback, which tells a note that was built and
    // dropped from one never built.
    bool built = false;
    LogicalResult byCallback = rewriter.notifyMatchFailure(pick, [&](Diagnostic &diag) {
      built = true;
      diag << "callback " << 42;
    });
    LogicalResult byText = rewriter.notifyMatchFailure(pick->getLoc(), "plain text");
    EXPECT_TRUE(failed(byCallback));
    EXPECT_TRUE(failed(byText));
    // The note is only built for a listener that takes it.
    EXPECT_EQ(built, c.hearsNote);
    if (c.hearsNote) {
      EXPECT_EQ(rewriterListener.events,
                (std::vector<std::string>{"note callback 42", "note plain text"}));
    }
  }
  EXPECT_TRUE(diagnostics.empty());
}

TEST_F(RewriterTest, ErasureTellsNestedOperationsFirst) {
  auto module = parse(R"(
func.func @f(%arg0: i32) {
  "rwt.region"() ({
    %0 = "rwt.neg"(%arg0) : (i32) -> i32
    "rwt.region"() ({
      "rwt.use"(%0) : (i32) -> ()
    }) : () -> ()
  }) : () -> ()
  return
})");
  Operation *outer = &firstFunction(*module).getBody().front().front();
  EventListener listener;
  IRRewriter rewriter(&ctx, &listener);
  rewriter.eraseOp(outer);
  // The inner region operation comes before the outer one, so the two equal entries are different
  // operations. Operations of a block go in forward order: rwt.neg is told before its user
  // rwt.use, and a listener cannot count on hearing of users first.
  EXPECT_EQ(listener.events, (std::vector<std::string>{"erase rwt.neg", "erase rwt.use",
                                                       "erase rwt.region", "erase rwt.region"}));
  EXPECT_EQ(opNames(firstFunction(*module).getBody()), (std::vector<std::string>{"func.return"}));
}

TEST_F(RewriterTest, InlineBlockReplacesArgumentsAndMovesOperations) {
  auto module = parse(R"(
func.func @f(%arg0: i32) {
  "rwt.region"() ({
  ^bb0(%x: i32):
    %0 = "rwt.neg"(%x) : (i32) -> i32
    "rwt.use"(%0, %x) : (i32, i32) -> ()
  }) : () -> ()
  "rwt.toggle"() : () -> ()
  return
})");
  Block &body = firstFunction(*module).getBody().front();
  Operation *region = &body.front();
  Operation *toggle = region->getNextInList();
  EventListener listener;
  IRRewriter rewriter(&ctx, &listener);
  // The value given last takes the place of the block's argument, so what used %x uses %arg0
  // afterwards.
  rewriter.inlineBlockBefore(&region->getRegion(0).front(), toggle, body.getArgument(0));

  EXPECT_TRUE(region->getRegion(0).empty());
  EXPECT_EQ(
      opNames(firstFunction(*module).getBody()),
      (std::vector<std::string>{"rwt.region", "rwt.neg", "rwt.use", "rwt.toggle", "func.return"}));
  Operation *use = toggle->getPrevInList();
  EXPECT_EQ(use->getOperand(1), body.getArgument(0));
  // Operand 0 of rwt.use must still lead to the moved rwt.neg, whose own operand was %x and is now
  // the function's argument.
  EXPECT_EQ(use->getOperand(0).getDefiningOp()->getOperand(0), body.getArgument(0));
  // Users of the argument are modified (in use-list order), then the
  // operations move in block order, then the empty block goes.
  ASSERT_EQ(listener.events.size(), 5u);
  // The order of the two modify events is left open, so just these are sorted; the inserts and the
  // block erasure must already stand in order. The size check above keeps begin() + 2 inside the
  // vector.
  std::sort(listener.events.begin(), listener.events.begin() + 2);
  EXPECT_EQ(listener.events,
            (std::vector<std::string>{"modify rwt.neg", "modify rwt.use", "insert rwt.neg",
                                      "insert rwt.use", "erase block"}));
}

TEST_F(RewriterTest, PartialReplacementReportsWhetherAllUsesWent) {
  auto module = parse(R"(
func.func @f(%arg0: i32, %arg1: i32) {
  "rwt.use"(%arg0) : (i32) -> ()
  "rwt.drop"(%arg0) : (i32) -> ()
  return
})");
  Block &body = firstFunction(*module).getBody().front();
  Operation *use = &body.front();
  Operation *drop = use->getNextInList();
  IRRewriter rewriter(&ctx);

  // Starts as true, so the false expected below must have been written by the call.
  bool all = true;
  rewriter.replaceUsesWithIf(
      body.getArgument(0), body.getArgument(1),
      [&](OpOperand &operand) { return operand.getOwner() == drop; }, &all);
  EXPECT_FALSE(all);
  EXPECT_EQ(use->getOperand(0), body.getArgument(0));
  EXPECT_EQ(drop->getOperand(0), body.getArgument(1));

  // %arg1 now has a single use, the one in drop, and drop is the exception, so this call must
  // change nothing.
  rewriter.replaceAllUsesExcept(body.getArgument(1), body.getArgument(0), drop);
  EXPECT_EQ(drop->getOperand(0), body.getArgument(1));
  // %arg0 has one use left, in rwt.use. A filter that accepts everything moves it, which empties
  // the use list and must turn the flag from false to true.
  rewriter.replaceUsesWithIf(
      body.getArgument(0), body.getArgument(1), [](OpOperand &) { return true; }, &all);
  EXPECT_TRUE(all);
  EXPECT_TRUE(body.getArgument(0).use_empty());
}

TEST_F(RewriterTest, MisuseIsFatal) {
  auto module = parse(R"(
func.func @f(%arg0: i32) {
  %0 = "rwt.neg"(%arg0) : (i32) -> i32
  "rwt.use"(%0) : (i32) -> ()
  return
})");
  Operation *neg = &firstFunction(*module).getBody().front().front();
  IRRewriter rewriter(&ctx);
  // EXPECT_DEATH runs its statement in a child process, so rwt.neg is still whole here for the
  // second check.
  EXPECT_DEATH(rewriter.eraseOp(neg), "eraseOp: the results of 'rwt.neg' still have uses");
  EXPECT_DEATH(rewriter.replaceOp(neg, ValueRange()),
               "replaceOp: 0 replacement values for an operation with 1 results");
}

} // namespace
