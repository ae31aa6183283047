#include "ozrel/Tools/OptMain.h"

#include "ozrel/IR/BuiltinAttributes.h"
#include "ozrel/IR/Location.h"
#include "ozrel/IR/OZRELContext.h"
#include "ozrel/Tools/SourceDiagnosticPrinter.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

using namespace ozrel;

namespace {

TEST(OptCommandLine, AcceptsEveryOptionForm) {
  std::vector<brenvo::StringRef> args = {"--print-generic",
                                         "--print-locations",
                                         "--split-input",
                                         "--check-diagnostics",
                                         "--allow-unregistered-dialect",
                                         "--timing",
                                         "--canonicalize",
                                         "--show-inferred-shapes",
                                         "--threads",
                                         "4",
                                         "-o",
                                         "out.ir",
                                         "in.ir"};
  OptOptions options;
  std::string error;
  ASSERT_TRUE(brenvo::succeeded(parseOptCommandLine(args, options, error))) << error;
  EXPECT_TRUE(options.printGeneric && options.printLocations && options.splitInput &&
              options.checkDiagnostics && options.allowUnregisteredDialects && options.timing &&
              options.canonicalize && options.showInferredShapes);
  EXPECT_FALSE(options.showHelp || options.emitBytecode);
  EXPECT_EQ(options.threads, 4u);
  EXPECT_EQ(options.outputFile, "out.ir");
  EXPECT_EQ(options.inputFile, "in.ir");

  struct Case {
    std::vector<brenvo::StringRef> args;
    const char *input;
    std::optional<unsigned> threads;
  };
  const Case cases[] = {
      {{}, "-", std::nullopt},
      {{"-"}, "-", std::nullopt},
      {{"--threads=0"}, "-", 0u},
      // After "--" everything is a file, even what looks like an option.
      {{"--", "--timing"}, "--timing", std::nullopt},
  };
  for (const Case &c : cases) {
    OptOptions o;
    ASSERT_TRUE(brenvo::succeeded(parseOptCommandLine(c.args, o, error))) << error;
    EXPECT_EQ(o.inputFile, c.input);
    EXPECT_EQ(o.threads, c.threads);
    EXPECT_FALSE(o.timing);
  }
}

TEST(OptCommandLine, RejectsUsageErrors) {
  struct Case {
    std::vector<brenvo::StringRef> args;
    const char *error;
  };
  const Case cases[] = {
      {{"--bogus"}, "unknown option '--bogus'"},
      {{"-x"}, "unknown option '-x'"},
      {{"a.ir", "b.ir"}, "more than one input file: 'a.ir' and 'b.ir'"},
      {{"--threads"}, "option '--threads' needs a value"},
      {{"-o"}, "option '-o' needs a value"},
      {{"--threads", "two"}, "invalid value 'two' for option '--threads' (expected 0 to 1024)"},
      {{"--threads=-1"}, "invalid value '-1' for option '--threads' (expected 0 to 1024)"},
      {{"--threads=99999999999"},
       "invalid value '99999999999' for option '--threads' (expected 0 to 1024)"},
      {{"--timing=yes"}, "option '--timing' takes no value"},
      {{"--emit-bytecode", "--split-input"},
       "option '--emit-bytecode' cannot be combined with '--split-input'"},
  };
  for (const Case &c : cases) {
    OptOptions options;
    std::string error;
    EXPECT_TRUE(brenvo::failed(parseOptCommandLine(c.args, options, error)));
    EXPECT_EQ(error, c.error);
  }
}

TEST(SplitInput, CutsAtMarkerLines) {
  struct Piece {
    const char *text;
    unsigned firstLine;
  };
  struct Case {
    const char *input;
    std::vector<Piece> cases;
  };
  const Case cases[] = {
      {"a\nb\n", {{"a\nb\n", 1}}},
      {"", {{"", 1}}},
      {"a\n// -----\nb\nc\n// -----\nd", {{"a\n", 1}, {"b\nc\n", 3}, {"d", 6}}},
      // Blanks and a carriage return around the marker still make a marker.
      {"a\n  // -----  \r\nb", {{"a\n", 1}, {"b", 3}}},
      {"// -----\nx\n// -----\n", {{"", 1}, {"x\n", 2}, {"", 4}}},
      // Only the exact marker counts: a longer rule or a marker inside a line does not.
      {"a\n// ------\nb // -----\n", {{"a\n// ------\nb // -----\n", 1}}},
  };
  for (const Case &c : cases) {
    auto got = splitInputCases(c.input);
    ASSERT_EQ(got.size(), c.cases.size()) << c.input;
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].text.str(), c.cases[i].text) << c.input;
      EXPECT_EQ(got[i].firstLine, c.cases[i].firstLine) << c.input;
    }
  }
}

TEST(PhaseTimes, ReportsEveryPhaseAndTheirSum) {
  PhaseTimes times;
  times.read = 0.5;
  times.parse = 1.25;
  times.verify = 2;
  times.canonicalize = 0.125;
  times.print = 4;
  times.teardown = 8;
  std::string text;
  brenvo::raw_string_ostream os(text);
  times.report(os);
  os.flush();
  EXPECT_EQ(text, "timing (wall clock):\n"
                  "  read       0.500000 s\n"
                  "  parse      1.250000 s\n"
                  "  verify     2.000000 s\n"
                  "  rewrite    0.125000 s\n"
                  "  print      4.000000 s\n"
                  "  teardown   8.000000 s\n"
                  "  total     15.875000 s\n");
}

TEST(SourceDiagnosticPrinter, ShowsTheLineAndACaret) {
  OZRELContext context;
  brenvo::SourceMgr sourceMgr;
  std::string longLine(1000, 'y');
  longLine[600] = 'Z';
  std::string text = "first\n\tx = bad\n" + longLine + "\n";
  unsigned id = sourceMgr.addBuffer(text, "f.ir");

  struct Case {
    Location loc;
    DiagnosticSeverity severity;
    std::string expected;
  };
  std::string window(160, 'y');
  window[80] = 'Z';
  const Case cases[] = {
      {FileLineColLoc::get(&context, "f.ir", 1, 3), DiagnosticSeverity::Error,
       "f.ir:1:3: error: m\nfirst\n  ^\n"},
      // The tab before the column is kept so the caret lines up.
      {FileLineColLoc::get(&context, "f.ir", 2, 6), DiagnosticSeverity::Warning,
       "f.ir:2:6: warning: m\n\tx = bad\n\t    ^\n"},
      // A huge line shows only a window around the column.
      {FileLineColLoc::get(&context, "f.ir", 3, 601), DiagnosticSeverity::Note,
       "f.ir:3:601: note: m\n" + window + "\n" + std::string(80, ' ') + "^\n"},
      // Positions the buffer cannot show give just the message.
      {FileLineColLoc::get(&context, "other.ir", 1, 1), DiagnosticSeverity::Error,
       "other.ir:1:1: error: m\n"},
      {FileLineColLoc::get(&context, "f.ir", 99, 1), DiagnosticSeverity::Error,
       "f.ir:99:1: error: m\n"},
      {UnknownLoc::get(&context), DiagnosticSeverity::Remark, "<unknown>: remark: m\n"},
      // The first file position inside a name location is the one shown.
      {NameLoc::get(StringAttr::get(&context, "n"), FileLineColLoc::get(&context, "f.ir", 1, 1)),
       DiagnosticSeverity::Error, "f.ir:1:1: error: m\nfirst\n^\n"},
  };
  for (const Case &c : cases) {
    std::string out;
    brenvo::raw_string_ostream os(out);
    SourceDiagnosticPrinter printer(sourceMgr, id, os);
    printer.print(c.loc, c.severity, "m");
    os.flush();
    EXPECT_EQ(out, c.expected);
  }
}


// A large input file is read in place; what it prints and the positions its diagnostics give
// are those of the text itself, whatever its size against the page size.
TEST(OptMainFiles, LargeFilesPrintAndReportLikeSmallOnes) {
  std::string base = "/tmp/ozrel-optmain-" + std::to_string(::getpid());
  std::string input = base + ".ir", output = base + ".out";
  auto writeFile = [](const std::string &path, const std::string &text) {
    std::ofstream(path, std::ios::binary) << text;
  };
  auto readFile = [](const std::string &path) {
    std::ostringstream text;
    text << std::ifstream(path, std::ios::binary).rdbuf();
    return text.str();
  };
  // Already in printed form, so the output must equal the input.
  auto module = [](unsigned count, const std::string &last) {
    std::string text = "module {\n  func.func @f() -> i32 {\n";
    for (unsigned i = 0; i < count; ++i)
      text += "    %" + std::to_string(i) + " = arith.constant " + std::to_string(i) + " : i32\n";
    return text + last + "  }\n}\n";
  };
  DialectRegistry registry;
  registerPlatformDialects(registry);
  auto run = [&](std::vector<std::string> args) {
    std::vector<char *> argv;
    for (std::string &arg : args)
      argv.push_back(arg.data());
    return optMain(int(argv.size()), argv.data(), registry, "tosa-opt");
  };

  std::string text = module(3000, "    return %2999 : i32\n");
  ASSERT_GT(text.size(), size_t(64) << 10);
  // Trailing blanks pad the text to a whole number of pages: the mapping then ends with it.
  std::string paged = text;
  paged.insert(paged.size() - 2, 4096 - paged.size() % 4096, ' ');
  ASSERT_EQ(paged.size() % 4096, 0u);
  for (const std::string &source : {text, paged}) {
    writeFile(input, source);
    EXPECT_EQ(run({"tosa-opt", input, "-o", output}), 0);
    EXPECT_EQ(readFile(output), text);
  }

  // An error on the last line is placed on that line.
  writeFile(input, module(3000, "    return %nope : i32\n"));
  testing::internal::CaptureStderr();
  EXPECT_EQ(run({"tosa-opt", input}), 1);
  std::string diagnostics = testing::internal::GetCapturedStderr();
  EXPECT_EQ(diagnostics.substr(0, diagnostics.find('\n')),
            input + ":3003:12: error: use of undeclared SSA value name");
  std::remove(input.c_str());
  std::remove(output.c_str());
}

// A path that opens but is no file to read (a directory) is an error with the reason, not a
// crash or an empty module.
TEST(OptMainFiles, ADirectoryIsAReadError) {
  DialectRegistry registry;
  registerPlatformDialects(registry);
  std::string dir = "/tmp";
  std::vector<char *> argv = {const_cast<char *>("tosa-opt"), dir.data()};
  testing::internal::CaptureStderr();
  EXPECT_EQ(optMain(int(argv.size()), argv.data(), registry, "tosa-opt"), 1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "tosa-opt: cannot read input file '/tmp': " +
                                                        std::string(std::strerror(EISDIR)) + "\n");
}

} // namespace
