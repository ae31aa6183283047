#ifndef TESTS_UNIT_DIALECTS_DIALECTTESTSUPPORT_H
#define TESTS_UNIT_DIALECTS_DIALECTTESTSUPPORT_H

// A context with the tensor, arith, quant and func dialects, a record of
// the diagnostics it reports, and text helpers.

#include "ozrel/Dialect/Arith/ArithOps.h"
#include "ozrel/Dialect/Func/FuncOps.h"
#include "ozrel/Dialect/Quant/QuantDialect.h"
#include "ozrel/Dialect/Tensor/TensorOps.h"
#include "ozrel/IR/Builders.h"
#include "ozrel/IR/Diagnostics.h"
#include "ozrel/IR/Location.h"
#include "ozrel/IR/OZRELContext.h"
#include "ozrel/IR/OwningOpRef.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace dialect_test {

/// One reported diagnostic, flattened.
struct Reported {
  std::string message;
  unsigned line = 0;
  unsigned column = 0;
};

/// The fixture: the dialects are loaded and every diagnostic is recorded.
class DialectTest : public ::testing::Test {
protected:
  DialectTest() {
    ctx.loadDialect<ozrel::func::FuncDialect, ozrel::tensor::TensorDialect,
                    ozrel::arith::ArithDialect, ozrel::quant::QuantDialect>();
  }

  /// The text of a type.
  static std::string str(ozrel::Type type) {
    std::string text;
    brenvo::raw_string_ostream os(text);
    type.print(os);
    return os.str();
  }

  /// The text of an attribute.
  static std::string str(ozrel::Attribute attr) {
    std::string text;
    brenvo::raw_string_ostream os(text);
    attr.print(os);
    return os.str();
  }

  /// A function with arguments of `argTypes` (and no results) whose entry
  /// block `builder` appends to; the function is erased with the fixture.
  ozrel::Block *makeFunction(brenvo::ArrayRef<ozrel::Type> argTypes) {
    ozrel::Location loc = ozrel::UnknownLoc::get(&ctx);
    function = ozrel::func::FuncOp::create(
        loc, "f", ozrel::FunctionType::get(&ctx, ozrel::TypeRange(argTypes), {}));
    ozrel::Block *entry = function->addEntryBlock();
    builder.setInsertionPointToEnd(entry);
    return entry;
  }

  /// The messages reported so far, oldest first.
  std::vector<std::string> messages() const {
    std::vector<std::string> result;
    for (const Reported &r : reported)
      result.push_back(r.message);
    return result;
  }

  ozrel::OZRELContext ctx;
  ozrel::OpBuilder builder{&ctx};
  ozrel::OwningOpRef<ozrel::func::FuncOp> function;
  std::vector<Reported> reported;
  ozrel::ScopedDiagnosticHandler handler{
      &ctx, [this](ozrel::Diagnostic &diag) {
        Reported r;
        r.message = diag.str();
        if (auto loc = diag.getLocation().dyn_cast<ozrel::FileLineColLoc>()) {
          r.line = loc.getLine();
          r.column = loc.getColumn();
        }
        reported.push_back(r);
      }};
};

} // namespace dialect_test

#endif // TESTS_UNIT_DIALECTS_DIALECTTESTSUPPORT_H
