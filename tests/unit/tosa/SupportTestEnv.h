#ifndef TOSA_TESTS_SUPPORTTESTENV_H
#define TOSA_TESTS_SUPPORTTESTENV_H

// A module to build into, and quick ways to make types, attributes,
// constants and opaque values from their text.

#include "OpTestSupport.h"

#include "ozrel/IR/Builders.h"
#include "ozrel/IR/BuiltinAttributes.h"
#include "ozrel/IR/BuiltinOps.h"
#include "ozrel/IR/BuiltinTypes.h"
#include "ozrel/IR/OperationSupport.h"
#include "ozrel/Parser/Parser.h"
#include "tosa/TosaOps.h"

#include <gtest/gtest.h>

namespace tosatest {

struct SupportEnv : OpFixture {
  SupportEnv() : builder(&ctx) {
    ctx.allowUnregisteredDialects(true);
    module = ozrel::ModuleOp::create(ozrel::UnknownLoc::get(&ctx));
    builder.setInsertionPointToEnd(module->getBody());
  }

  ozrel::Type type(brenvo::StringRef text) {
    ozrel::Type t = ozrel::parseType(text, &ctx);
    EXPECT_TRUE(t) << text.str();
    return t;
  }
  ozrel::Attribute attr(brenvo::StringRef text) {
    ozrel::Attribute a = ozrel::parseAttribute(text, &ctx);
    EXPECT_TRUE(a) << text.str();
    return a;
  }
  ozrel::DenseElementsAttr dense(brenvo::StringRef text) {
    return brenvo::cast<ozrel::DenseElementsAttr>(attr(text));
  }
  /// A tosa.const holding the dense attribute written `text`.
  ozrel::Value constant(brenvo::StringRef text) {
    ozrel::DenseElementsAttr value = dense(text);
    auto op = ozrel::tosa::ConstOp::create(builder, loc(), ozrel::Type(value.getType()),
                                           brenvo::cast<ozrel::ElementsAttr>(value));
    return op.getOutput();
  }
  /// The result of an opaque operation, which is not a constant.
  ozrel::Value opaque(brenvo::StringRef typeText) {
    ozrel::OperationState state(loc(), "test.opaque");
    state.addTypes({type(typeText)});
    return builder.create(state)->getResult(0);
  }
  ozrel::Location loc() { return ozrel::UnknownLoc::get(&ctx); }

  ozrel::OpBuilder builder;
  ozrel::OwningOpRef<ozrel::ModuleOp> module;
};

} // namespace tosatest

#endif // TOSA_TESTS_SUPPORTTESTENV_H
