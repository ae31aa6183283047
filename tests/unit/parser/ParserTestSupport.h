#ifndef TESTS_UNIT_PARSER_PARSERTESTSUPPORT_H
#define TESTS_UNIT_PARSER_PARSERTESTSUPPORT_H

#include "ozrel/IR/Diagnostics.h"
#include "ozrel/IR/Location.h"
#include "ozrel/IR/OZRELContext.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace parser_test {

/// One reported diagnostic, flattened for comparison.
struct Reported {
  std::string message;
  unsigned line = 0;
  unsigned column = 0;
};

/// Collects every diagnostic reported in a context while alive.
class DiagnosticCollector {
public:
  explicit DiagnosticCollector(ozrel::OZRELContext *ctx)
      : handler(ctx, [this](ozrel::Diagnostic &diag) {
          Reported r;
          r.message = diag.str();
          if (auto loc = diag.getLocation().dyn_cast<ozrel::FileLineColLoc>()) {
            r.line = loc.getLine();
            r.column = loc.getColumn();
          }
          reported.push_back(r);
        }) {}

  /// Everything reported so far, oldest first.
  std::vector<Reported> reported;

  /// The first report, or an empty one when there is none.
  Reported first() const { return reported.empty() ? Reported() : reported.front(); }

private:
  ozrel::ScopedDiagnosticHandler handler;
};

} // namespace parser_test

#endif // TESTS_UNIT_PARSER_PARSERTESTSUPPORT_H
