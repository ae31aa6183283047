#ifndef TOSA_TESTS_OPTESTSUPPORT_H
#define TOSA_TESTS_OPTESTSUPPORT_H

// A context with the dialect loaded, the diagnostics it reports, and the
// text helpers the operation tests share.

#include "brenvo/raw_ostream.h"
#include "ozrel/Dialect/Func/FuncOps.h"
#include "ozrel/IR/Builders.h"
#include "ozrel/IR/BuiltinOps.h"
#include "ozrel/IR/Diagnostics.h"
#include "ozrel/IR/OZRELContext.h"
#include "ozrel/IR/Verifier.h"
#include "ozrel/Parser/Parser.h"
#include "tosa/TosaDialect.h"
#include "tosa/TosaOps.h"

#include <string>
#include <vector>

namespace tosatest {

/// A context with the tosa dialect, collecting every diagnostic's message.
struct OpFixture {
  OpFixture() : handler(&ctx, [this](ozrel::Diagnostic &d) { messages.push_back(d.str()); }) {
    ctx.getOrLoadDialect<ozrel::tosa::TosaDialect>();
    ctx.getOrLoadDialect<ozrel::func::FuncDialect>();
  }

  /// Parses `text` as a module (null after a reported error).
  ozrel::OwningOpRef<ozrel::ModuleOp> parse(brenvo::StringRef text) {
    return ozrel::parseSourceString(text, &ctx, "input.ir");
  }

  /// The messages reported so far, and forgets them.
  std::vector<std::string> take() {
    std::vector<std::string> out;
    out.swap(messages);
    return out;
  }

  /// The single message reported by verifying `op` (empty when it verifies).
  std::string verifyMessage(ozrel::Operation *op) {
    messages.clear();
    if (ozrel::succeeded(ozrel::verify(op)))
      return std::string();
    return messages.empty() ? std::string("<no message>") : messages.front();
  }

  ozrel::OZRELContext ctx;
  ozrel::ScopedDiagnosticHandler handler;
  std::vector<std::string> messages;
};

/// A tosa.const_shape of `values`, built at `b`'s insertion point.
inline ozrel::Value makeConstShape(ozrel::OpBuilder &b, ozrel::Location loc,
                                   brenvo::ArrayRef<int64_t> values) {
  auto type = ozrel::RankedTensorType::get({int64_t(values.size())}, b.getIndexType());
  brenvo::SmallVector<brenvo::APInt, 4> ints;
  for (int64_t v : values)
    ints.push_back(brenvo::APInt(64, uint64_t(v), true));
  auto attr = brenvo::cast<ozrel::DenseIntElementsAttr>(ozrel::DenseElementsAttr::get(type, ints));
  return ozrel::tosa::ConstShapeOp::create(
             b, loc, ozrel::tosa::shapeType::get(b.getContext(), int(values.size())), attr)
      .getOutput();
}

/// The text of `op` in its custom form.
inline std::string toText(ozrel::Operation *op) {
  std::string text;
  brenvo::raw_string_ostream os(text);
  op->print(os);
  os.flush();
  return text;
}

} // namespace tosatest

#endif // TOSA_TESTS_OPTESTSUPPORT_H
