// Diagnostics: handler order and declining, inactive diagnostics, notes,
// and the text that streaming produces.

#include "ozrel/IR/BuiltinAttributes.h"
#include "ozrel/IR/BuiltinTypes.h"
#include "ozrel/IR/Diagnostics.h"
#include "ozrel/IR/OZRELContext.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <thread>
#include <vector>

using namespace ozrel;

namespace {

// Checks how diagnostics travel from emission to handlers. A test emits at the shared location,
// usually through a temporary InFlightDiagnostic that reports when it is destroyed, so
// expectations come after the statement or scope that ends it. Handlers belong to the context's
// engine and are tried from newest to oldest until one accepts. Collector gathers what arrived for
// later comparison. The tests of streamed text build a Diagnostic directly and read str(), with no
// handler involved.
class DiagnosticTest : public ::testing::Test {
protected:
  // Declared before loc, whose initializer already needs the context.
  OZRELContext ctx;
  Location loc = FileLineColLoc::get(&ctx, "f.ir", 2, 5);

  /// Collects every diagnostic's severity and text while alive.
  struct Collector {
    // Must precede handler: the callback writes here, so the vector has to exist before
    // registration and outlive the handler at destruction.
    std::vector<std::pair<DiagnosticSeverity, std::string>> seen;
    ScopedDiagnosticHandler handler;
    // The callback captures this, so a collector has to stay at the address where it was
    // constructed.
    explicit Collector(OZRELContext *ctx)
        : handler(ctx,
                  [this](Diagnostic &diag) { seen.emplace_back(diag.getSeverity(), diag.str()); }) {
    }
  };
};

TEST_F(DiagnosticTest, NewestHandlerFirstAndDecliningPassesOn) {
  DiagnosticEngine &engine = ctx.getDiagEngine();
  std::vector<std::string> order;
  auto first = engine.registerHandler([&](Diagnostic &) -> LogicalResult {
    order.push_back("first");
    return success();
  });
  // Returning failure passes the diagnostic to the next older handler, while success ends the
  // search. This handler declines errors only.
  auto declining = engine.registerHandler([&](Diagnostic &diag) -> LogicalResult {
    order.push_back("declining");
    return diag.getSeverity() == DiagnosticSeverity::Error ? failure() : success();
  });
  auto newest = engine.registerHandler([&](Diagnostic &diag) -> LogicalResult {
    order.push_back("newest:" + diag.str());
    return failure();
  });

  emitError(loc) << "e";
  EXPECT_EQ(order, (std::vector<std::string>{"newest:e", "declining", "first"}));
  order.clear();
  // A warning is accepted by the middle handler, so "first" is not reached this time.
  emitWarning(loc) << "w";
  EXPECT_EQ(order, (std::vector<std::string>{"newest:w", "declining"}));

  order.clear();
  // Handlers leave by id in any order; removing the two newer ones exposes the oldest again.
  engine.eraseHandler(newest);
  engine.eraseHandler(declining);
  engine.eraseHandler(declining); // unknown ids are ignored
  emitRemark(loc, "r");
  EXPECT_EQ(order, (std::vector<std::string>{"first"}));
  // The lambda refers to the local vector, while the context lives on until the fixture is
  // destroyed.
  engine.eraseHandler(first);
}

TEST_F(DiagnosticTest, ScopedHandlerUnregistersAndNestsInOrder) {
  std::vector<std::string> outer;
  ScopedDiagnosticHandler outerHandler(&ctx,
                                       [&](Diagnostic &diag) { outer.push_back(diag.str()); });
  {
    // Registered later, so it is asked first. Its callback returns nothing, which counts as
    // accepting, and outer therefore stays empty.
    Collector inner(&ctx);
    emitError(loc) << "inside";
    ASSERT_EQ(inner.seen.size(), 1u);
    EXPECT_EQ(inner.seen[0].second, "inside");
  }
  EXPECT_TRUE(outer.empty());
  emitError(loc) << "outside";
  EXPECT_EQ(outer, (std::vector<std::string>{"outside"}));
}

TEST_F(DiagnosticTest, InactiveDiagnosticsReportNothing) {
  Collector c(&ctx);
  {
    // Default construction holds no diagnostic. Streaming and attaching notes must still be
    // harmless, and the conversion must still yield failure.
    InFlightDiagnostic empty;
    EXPECT_FALSE(empty.isActive());
    empty << "ignored" << 3;
    empty.attachNote() << "dropped note";
    EXPECT_TRUE(failed(LogicalResult(empty)));
  }
  {
    InFlightDiagnostic diag = emitError(loc);
    diag << "abandoned";
    // Abandoning discards the pending error, so neither the earlier text nor the later "after"
    // reaches the collector.
    diag.abandon();
    EXPECT_FALSE(diag.isActive());
    diag << "after";
  }
  {
    InFlightDiagnostic diag = emitError(loc, "reported once");
    // Delivery happens here. Text streamed afterwards is lost, and neither the second report() nor
    // the destructor delivers again.
    diag.report();
    diag << " more";
    diag.report();
  }
  {
    InFlightDiagnostic source = emitError(loc, "moved");
    // The move hands over the duty to report. If source stayed active, "moved" would arrive twice.
    InFlightDiagnostic target = std::move(source);
    EXPECT_FALSE(source.isActive());
    EXPECT_TRUE(target.isActive());
  }
  // A null location gives an inactive diagnostic rather than a crash.
  EXPECT_FALSE(emitError(Location()).isActive());
  ASSERT_EQ(c.seen.size(), 2u);
  EXPECT_EQ(c.seen[0].second, "reported once");
  EXPECT_EQ(c.seen[1].second, "moved");
}

TEST_F(DiagnosticTest, ConversionsToFailure) {
  Collector c(&ctx);
  // The temporary is converted to the return type and then destroyed, so each lambda both returns
  // failure and reports.
  auto asLogical = [&]() -> LogicalResult { return emitError(loc) << "a"; };
  auto asParse = [&]() -> ParseResult { return emitError(loc) << "b"; };
  auto asFailureOr = [&]() -> FailureOr<int> { return emitError(loc) << "c"; };
  EXPECT_TRUE(failed(asLogical()));
  // A ParseResult is true on failure, the reverse of a usual success flag.
  EXPECT_TRUE(static_cast<bool>(asParse()));
  EXPECT_TRUE(failed(asFailureOr()));
  EXPECT_EQ(c.seen.size(), 3u);
}

TEST_F(DiagnosticTest, NotesAndSeverities) {
  std::vector<Diagnostic> kept;
  // Moving the diagnostic out keeps its notes and location available after emission has ended.
  ScopedDiagnosticHandler handler(&ctx, [&](Diagnostic &diag) { kept.push_back(std::move(diag)); });
  Location other = FileLineColLoc::get(&ctx, "f.ir", 9, 1);
  {
    // A named variable delays the report to the end of the scope, leaving time to attach notes.
    InFlightDiagnostic diag = emitError(loc) << "main";
    // Without a location of its own, the note takes that of its parent.
    diag.attachNote() << "same place";
    diag.attachNote(other) << "elsewhere " << 42;
  }
  emitWarning(loc, "careful");
  emitRemark(loc, "fyi");
  // Notes travel inside their parent: one error with two notes, a warning and a remark make three
  // deliveries, not five.
  ASSERT_EQ(kept.size(), 3u);
  EXPECT_EQ(kept[0].getSeverity(), DiagnosticSeverity::Error);
  EXPECT_EQ(kept[0].getLocation(), loc);
  ASSERT_EQ(kept[0].getNumNotes(), 2u);
  EXPECT_EQ(kept[0].getNote(0).getSeverity(), DiagnosticSeverity::Note);
  EXPECT_EQ(kept[0].getNote(0).getLocation(), loc);
  EXPECT_EQ(kept[0].getNote(1).getLocation(), other);
  std::vector<std::string> noteTexts;
  for (const Diagnostic &note : kept[0].getNotes())
    noteTexts.push_back(note.str());
  EXPECT_EQ(noteTexts, (std::vector<std::string>{"same place", "elsewhere 42"}));
  EXPECT_EQ(kept[1].getSeverity(), DiagnosticSeverity::Warning);
  EXPECT_EQ(kept[2].getSeverity(), DiagnosticSeverity::Remark);
  EXPECT_EQ(getSeverityName(DiagnosticSeverity::Error), "error");
  EXPECT_EQ(getSeverityName(DiagnosticSeverity::Note), "note");
  EXPECT_EQ(getSeverityName(DiagnosticSeverity::Warning), "warning");
  EXPECT_EQ(getSeverityName(DiagnosticSeverity::Remark), "remark");
}

TEST_F(DiagnosticTest, StreamingIntegersAndLists) {
  Diagnostic diag(loc, DiagnosticSeverity::Error);
  // The 8-bit integers must print as numbers, although their types are usually character types;
  // only a plain char prints as a character.
  diag << "i64 " << std::numeric_limits<int64_t>::min() << "; u64 "
       << std::numeric_limits<uint64_t>::max() << "; i8 " << int8_t(-5) << "; u8 " << uint8_t(200)
       << "; c " << 'x' << "; ";
  std::vector<int64_t> dims = {2, -1, 3};
  // Elements are joined with ", ", and an empty list adds nothing, so "; " is followed directly by
  // "|".
  diag << dims << "; " << ArrayRef<int64_t>() << "|" << std::vector<std::string>{"a", "b"};
  EXPECT_EQ(diag.str(), "i64 -9223372036854775808; u64 18446744073709551615; i8 -5; u8 200; c x; "
                        "2, -1, 3; |a, b");
  Diagnostic big(loc, DiagnosticSeverity::Error);
  // Eight one bits read as -1 when signed and 255 when unsigned. A plain APInt streams as signed.
  big << APInt(8, 255) << " " << APSInt(APInt(8, 255), /*isUnsigned=*/true);
  EXPECT_EQ(big.str(), "-1 255");
}

TEST_F(DiagnosticTest, TypesAndAttributesStreamAsText) {
  Type i32 = IntegerType::get(&ctx, 32);
  Type tensor = RankedTensorType::get({2, ShapedType::kDynamic}, Float32Type::get(&ctx));
  Diagnostic diag(loc, DiagnosticSeverity::Error);
  diag << "type " << i32 << ", " << cast<RankedTensorType>(tensor) << "; attr "
       << IntegerAttr::get(i32, 7) << "; list " << std::vector<Type>{i32, i32};
  EXPECT_EQ(diag.str(), "type i32, tensor<2x?xf32>; attr 7 : i32; list i32, i32");
}

TEST_F(DiagnosticTest, EmittingFromSeveralThreads) {
  // Atomic because the handler is triggered from six threads; 6 threads times 200 errors gives
  // 1200.
  std::atomic<int> count{0};
  ScopedDiagnosticHandler handler(&ctx, [&](Diagnostic &) { count.fetch_add(1); });
  std::vector<std::thread> threads;
  for (int t = 0; t < 6; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 200; ++i)
        emitError(loc) << "n " << i;
    });
  // All threads must finish before the count is read and before the handler and counter go out of
  // scope.
  for (std::thread &thread : threads)
    thread.join();
  EXPECT_EQ(count.load(), 1200);
}

} // namespace
