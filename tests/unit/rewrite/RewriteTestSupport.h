#ifndef TESTS_UNIT_REWRITE_REWRITETESTSUPPORT_H
#define TESTS_UNIT_REWRITE_REWRITETESTSUPPORT_H

// A fixture with the test dialect loaded: parse a module, print it, collect
// the diagnostics emitted meanwhile.

#include "RewriteTestDialect.h"

#include "brenvo/raw_ostream.h"
#include "ozrel/IR/Diagnostics.h"
#include "ozrel/IR/OwningOpRef.h"
#include "ozrel/Parser/Parser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace rwt {

class RewriteTest : public ::testing::Test {
protected:
  RewriteTest() {
    ctx.getOrLoadDialect<RewriteTestDialect>();
    ctx.getOrLoadDialect<func::FuncDialect>();
    handler = ctx.getDiagEngine().registerHandler([this](Diagnostic &diag) {
      std::string text = diag.str();
      diagnostics.push_back(std::string(getSeverityName(diag.getSeverity()).str()) + ": " + text);
      return success();
    });
  }
  ~RewriteTest() override { ctx.getDiagEngine().eraseHandler(handler); }

  /// Parses `text`, failing the test when it does not parse.
  OwningOpRef<ModuleOp> parse(StringRef text) {
    OwningOpRef<ModuleOp> module = parseSourceString(text, &ctx, "test");
    EXPECT_TRUE(module) << "did not parse:\n" << text.str();
    return module;
  }

  /// The text of `op`, ending with a newline.
  static std::string print(Operation *op) {
    std::string text;
    brenvo::raw_string_ostream os(text);
    op->print(os);
    os << "\n";
    os.flush();
    return text;
  }

  /// The first function of `module`.
  static func::FuncOp firstFunction(ModuleOp module) {
    for (Operation &op : module.getBody()->getOperations())
      if (auto fn = dyn_cast<func::FuncOp>(&op))
        return fn;
    return func::FuncOp();
  }

  /// The names of the operations of the first block of `region`, in order.
  static std::vector<std::string> opNames(Region &region) {
    std::vector<std::string> names;
    for (Operation &op : region.front())
      names.push_back(op.getName().getStringRef().str());
    return names;
  }

  OZRELContext ctx;
  DiagnosticEngine::HandlerID handler;
  std::vector<std::string> diagnostics;
};

} // namespace rwt

#endif // TESTS_UNIT_REWRITE_REWRITETESTSUPPORT_H
