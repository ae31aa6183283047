/*
 * Checks the verifier that compares announcements such as expect-error, written in the comments of
 * an input, with the diagnostics produced for it. A verifier is built from a file name, a text and
 * the number of its first line; process then takes the diagnostics one by one, and finish writes
 * out every mismatch and fails if there was one. The table tests of malformed and unmatched input
 * go through verifyText, which folds that sequence into a single string. The last test feeds the
 * verifier from a context's diagnostic engine instead.
 */
#include "ozrel/Tools/DiagnosticVerifier.h"

#include "ozrel/IR/Diagnostics.h"
#include "ozrel/IR/Location.h"
#include "ozrel/IR/OZRELContext.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace ozrel;

namespace {

struct Produced {
  DiagnosticSeverity severity;
  unsigned line;
  const char *message;
};

// Runs the verifier over `text` (starting at `firstLine`) and the produced diagnostics; returns
// what it reports, or "ok" when everything matched.
std::string verifyText(const char *text, std::vector<Produced> produced, unsigned firstLine = 1) {
  DiagnosticVerifier verifier("f.ir", text, firstLine);
  for (const Produced &p : produced)
    verifier.process(p.severity, p.line, p.message);
  std::string report;
  brenvo::raw_string_ostream os(report);
  bool ok = brenvo::succeeded(verifier.finish(os));
  // The stream may hold text back, so it is flushed before the string behind it is read.
  os.flush();
  // Result and report must agree: success with an empty report, failure with a reason. That lets
  // callers compare one string and still check both.
  if (ok) {
    EXPECT_EQ(report, "");
    return "ok";
  }
  EXPECT_NE(report, "") << "a failed check must say why";
  return report;
}

constexpr auto Error = DiagnosticSeverity::Error;
constexpr auto Warning = DiagnosticSeverity::Warning;
constexpr auto Note = DiagnosticSeverity::Note;
constexpr auto Remark = DiagnosticSeverity::Remark;

TEST(DiagnosticVerifier, ReadsAnnouncements) {
  struct Case {
    const char *text;
    unsigned firstLine;
    std::vector<ExpectedDiagnostic> expected;
  };
  const Case cases[] = {
      {"x // expect-error {{bad thing}}", 1, {{Error, 1, 1, "bad thing"}}},
      {"a\n// expect-warning@+2 {{w}}\nb\nc", 1, {{Warning, 4, 2, "w"}}},
      {"a\nb\n// expect-note@-2 {{n}}", 1, {{Note, 1, 3, "n"}}},
      {"// expect-remark@unknown {{r}}", 1, {{Remark, 0, 1, "r"}}},
      // Lines count from where the case starts in its file.
      {"\n// expect-error@-1 {{e}}", 10, {{Error, 10, 11, "e"}}},
      // Several on one line, an empty text, and a text holding braces and quotes.
      {"// expect-error {{a}} expect-note@+1 {{}}\n// expect-error {{'{' \"q\"}}",
       1,
       {{Error, 1, 1, "a"}, {Note, 2, 1, ""}, {Error, 2, 2, "'{' \"q\""}}},
      // Neither prose nor code outside a comment announces anything.
      {"// we never unexpect-error {{x}}; expect-errors {{y}}\n\"expect-error {{z}}\"", 1, {}},
  };
  for (const Case &c : cases) {
    DiagnosticVerifier verifier("f.ir", c.text, c.firstLine);
    const std::vector<ExpectedDiagnostic> &got = verifier.getExpected();
    // Stops the test on a wrong count, as the loop below indexes both lists.
    ASSERT_EQ(got.size(), c.expected.size()) << c.text;
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].severity, c.expected[i].severity) << c.text;
      EXPECT_EQ(got[i].line, c.expected[i].line) << c.text;
      EXPECT_EQ(got[i].announcedAt, c.expected[i].announcedAt) << c.text;
      EXPECT_EQ(got[i].text, c.expected[i].text) << c.text;
    }
  }
}

TEST(DiagnosticVerifier, ReportsMalformedAnnouncements) {
  struct Case {
    const char *text;
    unsigned firstLine;
    const char *report;
  };
  const Case cases[] = {
      {"x\n// expect-error bad", 1, "f.ir:2: expect-error needs its text in '{{' and '}}'\n"},
      {"// expect-note {{open", 1, "f.ir:1: expect-note has no '}}' closing its text\n"},
      {"// expect-error@3 {{x}}", 1,
       "f.ir:1: expect-error@ needs '+N', '-N' or 'unknown' after the '@'\n"},
      {"// expect-error@-1 {{x}}", 5,
       "f.ir:5: expect-error refers to a line before the start of the input\n"},
      {"// expect-error@+1 {{x}}", 1,
       "f.ir:1: expect-error refers to a line after the end of the input\n"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(verifyText(c.text, {}, c.firstLine), c.report) << c.text;
}

TEST(DiagnosticVerifier, MatchesProducedDiagnostics) {
  const char *text = "a // expect-error {{wrong type}}\n"
                     "b\n"
                     "// expect-warning@-1 {{odd}}\n"
                     "// expect-note@unknown {{see}}\n";
  struct Case {
    const char *name;
    std::vector<Produced> produced;
    const char *report;
  };
  const std::vector<Produced> all = {
      {Error, 1, "wrong type"}, {Warning, 2, "odd"}, {Note, 0, "see"}};
  const Case cases[] = {
      {"every announcement met once", all, "ok"},
      {"the order of production does not matter", {all[2], all[0], all[1]}, "ok"},
      {"nothing produced",
       {},
       "f.ir:1: expected error \"wrong type\" was not produced\n"
       "f.ir:2: expected warning \"odd\" was not produced\n"
       "f.ir:4: expected note \"see\" at an unknown location was not produced\n"},
      {"a right text on a wrong line",
       {{Error, 2, "wrong type"}, all[1], all[2]},
       "f.ir:1: expected error \"wrong type\" was not produced\n"
       "f.ir:2: unexpected error: wrong type\n"},
      {"a right text of a wrong kind",
       {{Warning, 1, "wrong type"}, all[1], all[2]},
       "f.ir:1: unexpected warning: wrong type\n"
       "f.ir:1: expected error \"wrong type\" was not produced\n"},
      {"an announcement is met once only",
       {all[0], all[0], all[1], all[2]},
       "f.ir:1: unexpected error: wrong type\n"},
      {"the text must be the whole message, not part of it",
       {{Error, 1, "operand has wrong type here"}, all[1], {Note, 0, "see above"}},
       "f.ir: unexpected note at an unknown location: see above\n"
       "f.ir:1: unexpected error: operand has wrong type here\n"
       "f.ir:1: expected error \"wrong type\" was not produced\n"
       "f.ir:4: expected note \"see\" at an unknown location was not produced\n"},
      {"nor a longer text than the message",
       {{Error, 1, "wrong"}, all[1], all[2]},
       "f.ir:1: unexpected error: wrong\n"
       "f.ir:1: expected error \"wrong type\" was not produced\n"},
      {"an unannounced diagnostic without a location",
       {all[0], all[1], all[2], {Remark, 0, "r"}},
       "f.ir: unexpected remark at an unknown location: r\n"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(verifyText(text, c.produced), c.report) << c.name;
}

// A whole message may end in a brace: the last two of a run of closing braces end the text.
TEST(DiagnosticVerifier, MessagesEndingInABrace) {
  const char *text = "a // expect-error {{got { 3 }}}\n";
  EXPECT_EQ(verifyText(text, {{Error, 1, "got { 3 }"}}), "ok");
  // This is what the text would be if the first two of the three braces closed it, so it must not
  // match.
  EXPECT_EQ(verifyText(text, {{Error, 1, "got { 3 "}}),
            "f.ir:1: unexpected error: got { 3 \n"
            "f.ir:1: expected error \"got { 3 }\" was not produced\n");
}

TEST(DiagnosticVerifier, ProcessesContextDiagnosticsWithNotes) {
  OZRELContext context;
  const char *text = "op // expect-error {{main}}\n"
                     "// expect-note@+1 {{located}}\n"
                     "other\n"
                     "// expect-note@-3 {{unlocated}}\n";
  DiagnosticVerifier verifier("f.ir", text);
  DiagnosticEngine::HandlerID id =
      context.getDiagEngine().registerHandler([&](Diagnostic &diag) -> brenvo::LogicalResult {
        verifier.process(diag);
        return brenvo::success();
      });
  {
    // The inner block ends the life of diag after both notes are attached and before the next
    // error is raised.
    InFlightDiagnostic diag = emitError(FileLineColLoc::get(&context, "f.ir", 1, 1)) << "main";
    diag.attachNote(FileLineColLoc::get(&context, "f.ir", 3, 2)) << "located";
    // A note without a place of its own belongs to the line of its diagnostic.
    diag.attachNote() << "unlocated";
  }
  // A position in another file is not a line of this input.
  emitError(FileLineColLoc::get(&context, "other.ir", 1, 1)) << "elsewhere";
  // The handler holds a reference to the verifier, so it is taken out once the last diagnostic has
  // been raised.
  context.getDiagEngine().eraseHandler(id);

  std::string report;
  brenvo::raw_string_ostream os(report);
  EXPECT_TRUE(brenvo::failed(verifier.finish(os)));
  os.flush();
  EXPECT_EQ(report, "f.ir: unexpected error at an unknown location: elsewhere\n");
}

} // namespace
