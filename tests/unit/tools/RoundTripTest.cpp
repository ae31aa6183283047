/*
 * Runs checkRoundTrip over module texts: it must fail when a valid module does not come back the
 * same from its printed text or does not survive bytecode, and succeed on input that does not
 * parse. Two operations made to break, drift.op here and bct.mislabel from the bytecode tests,
 * show that both kinds of damage are caught. The last test then applies the check to the saved
 * fuzz inputs and IR test cases of the repository. Each test starts from a fresh makeRegistry, so
 * the broken dialects stay out of that last run.
 */
#include "ozrel/Tools/RoundTripCheck.h"

#include "../bytecode/BytecodeTestDialect.h"

#include "ozrel/IR/BuiltinAttributes.h"
#include "ozrel/IR/Dialect.h"
#include "ozrel/IR/OZRELContext.h"
#include "ozrel/IR/OpDefinition.h"
#include "ozrel/IR/OpImplementation.h"
#include "ozrel/Tools/OptMain.h"

#ifdef OZREL_HAVE_TOSA
#include "tosa/TosaDialect.h"
#endif

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using namespace ozrel;

namespace {

namespace fs = std::filesystem;

// The repository root, found from this file's own path.
fs::path sourceRoot() {
  // The first step drops the file name and leaves tests/unit/tools; three more lead to the root.
  // Moving this file to another depth changes the number of steps needed.
  return fs::path(__FILE__).parent_path().parent_path().parent_path().parent_path();
}

std::string readFile(const fs::path &path) {
  // Binary mode keeps carriage returns and other bytes as they are, so the check sees the exact
  // input.
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// An empty extension takes every regular file. A directory that does not exist gives an empty
// list, where the iterator would throw.
std::vector<fs::path> filesUnder(const fs::path &dir, const std::string &extension) {
  std::vector<fs::path> files;
  if (!fs::exists(dir))
    return files;
  for (const fs::directory_entry &entry : fs::recursive_directory_iterator(dir))
    if (entry.is_regular_file() && (extension.empty() || entry.path().extension() == extension))
      files.push_back(entry.path());
  // Directory iteration has no fixed order; sorting makes runs and their failures come in the same
  // order everywhere.
  std::sort(files.begin(), files.end());
  return files;
}

// A custom form that drifts: every printing counts one more generation than it read, so a
// printed module never prints back the same.
class DriftOp : public Op<DriftOp, OpTrait::ZeroRegions, OpTrait::ZeroResults,
                          OpTrait::ZeroSuccessors, OpTrait::ZeroOperands> {
public:
  using Op::Op;
  static brenvo::StringRef getOperationName() { return "drift.op"; }
  static brenvo::ParseResult parse(OpAsmParser &parser, OperationState &state) {
    return parser.parseOptionalAttrDict(state.attributes);
  }
  // A missing gen counts as 0. So a bare drift.op prints gen = 1, and reading that back prints gen
  // = 2: the two texts can never agree.
  void print(OpAsmPrinter &printer) {
    int64_t generation = 0;
    if (auto attr = (*this)->getAttrOfType<IntegerAttr>("gen"))
      generation = attr.getInt();
    printer.getStream() << " {gen = " << (generation + 1) << "}";
  }
};

class DriftDialect : public Dialect {
public:
  explicit DriftDialect(OZRELContext *context)
      : Dialect(getDialectNamespace(), context, TypeID::get<DriftDialect>()) {
    addOperations<DriftOp>();
  }
  static brenvo::StringRef getDialectNamespace() { return "drift"; }
};

// The dialects tosa-opt knows.
DialectRegistry makeRegistry() {
  DialectRegistry registry;
  registerPlatformDialects(registry);
#ifdef OZREL_HAVE_TOSA
  registry.insert<tosa::TosaDialect>();
#endif
  return registry;
}

TEST(RoundTrip, CatchesWhatBreaksAndIgnoresInvalidInput) {
  DialectRegistry registry = makeRegistry();
  registry.insert<DriftDialect>();
  std::string problem;
  EXPECT_TRUE(brenvo::succeeded(checkRoundTrip(registry, "func.func @f(", problem)));
  EXPECT_TRUE(brenvo::succeeded(checkRoundTrip(
      registry, "func.func @f(%arg0: i32) -> i32 {\n  return %arg0 : i32\n}\n", problem)))
      << problem;
  // Neither success may leave text in problem, not even the one for the unfinished function above.
  EXPECT_EQ(problem, "");

  EXPECT_TRUE(brenvo::failed(checkRoundTrip(registry, "drift.op\n", problem)));
  EXPECT_NE(problem.find("custom form does not print back the same"), std::string::npos) << problem;
  // The report must show the second printing, the one that differs from the first with its gen =
  // 1.
  EXPECT_NE(problem.find("{gen = 2}"), std::string::npos) << problem;
}

// bct.mislabel writes its label where its count belongs: its text prints back, but its
// bytecode does not read.
TEST(RoundTrip, CatchesWhatBytecodeBreaks) {
  DialectRegistry registry = makeRegistry();
  registry.insert<bctest::BctDialect>();
  std::string problem;
  EXPECT_TRUE(brenvo::failed(checkRoundTrip(
      registry, "\"bct.mislabel\"() <{count = 1 : i32, label = \"z\"}> : () -> ()\n", problem)));
  EXPECT_NE(problem.find("a valid module does not survive bytecode:\nexpected ozrel::IntegerAttr, "
                         "but got: \"z\""),
            std::string::npos)
      << problem;
}

// Every input the fuzzer once crashed on, and every case of every IR test, must parse or fail
// cleanly, and what parses must print back to itself in both forms.
TEST(RoundTrip, SavedFuzzInputsAndIRTestCases) {
  DialectRegistry registry = makeRegistry();
  fs::path root = sourceRoot();
  // A wrong root would give empty file lists and a test that passes without checking anything, so
  // it stops here.
  ASSERT_TRUE(fs::exists(root / "tests" / "ir")) << root;

  for (const fs::path &file : filesUnder(root / "fuzz" / "regressions", "")) {
    std::string problem;
    EXPECT_TRUE(brenvo::succeeded(checkRoundTrip(registry, readFile(file), problem)))
        << file << ": " << problem;
  }
  for (const fs::path &file : filesUnder(root / "tests" / "ir", ".ir")) {
    std::string text = readFile(file);
    // A file may hold several cases between marker lines. Each is checked as a module of its own,
    // so one that does not parse cannot hide the others.
    for (const InputCase &input : splitInputCases(text)) {
      std::string problem;
      EXPECT_TRUE(brenvo::succeeded(checkRoundTrip(registry, input.text, problem)))
          << file << " (case at line " << input.firstLine << "): " << problem;
    }
  }
}

} // namespace
