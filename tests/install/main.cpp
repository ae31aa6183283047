// Loads the dialect, builds a tosa.add with the C++ builders, parses a module, verifies both and
// prints them. Exits 1 on any failure.
#include "brenvo/raw_ostream.h"
#include "ozrel/Dialect/Func/FuncOps.h"
#include "ozrel/IR/Builders.h"
#include "ozrel/IR/BuiltinOps.h"
#include "ozrel/IR/OZRELContext.h"
#include "ozrel/IR/Verifier.h"
#include "ozrel/Parser/Parser.h"
#include "tosa/TosaDialect.h"
#include "tosa/TosaOps.h"

using namespace ozrel;

int main() {
  OZRELContext ctx;
  // Both dialects are loaded before any of their operations is created or parsed, as the C++
  // builders and the text below use tosa and func operations.
  ctx.getOrLoadDialect<tosa::TosaDialect>();
  ctx.getOrLoadDialect<func::FuncDialect>();

  // Built in C++: func.func @add(%a, %b) { tosa.add; return }.
  OpBuilder b(&ctx);
  Location loc = UnknownLoc::get(&ctx);
  OwningOpRef<ModuleOp> built(ModuleOp::create(loc));
  Type t = RankedTensorType::get({2, 3}, b.getF32Type());
  auto fn = func::FuncOp::create(loc, "add", b.getFunctionType({t, t}, {t}));
  // The function joins the module before its body is filled, so the verification and printing of
  // the module below cover it.
  built->getBody()->push_back(fn);
  Block *entry = fn.addEntryBlock();
  // Operations are added at the end of the block in creation order, which leaves the return last,
  // as the block's terminator.
  b.setInsertionPointToEnd(entry);
  auto add = tosa::AddOp::create(b, loc, t, entry->getArgument(0), entry->getArgument(1));
  func::ReturnOp::create(b, loc, ValueRange{add.getOutput()});
  if (failed(verify(*built)))
    return 1;
  built->getOperation()->print(brenvo::outs());
  brenvo::outs() << "\n";

  OwningOpRef<ModuleOp> parsed = parseSourceString(R"(
func.func @neg(%arg0: tensor<4xf32>) -> tensor<4xf32> {
  %0 = tosa.abs %arg0 : (tensor<4xf32>) -> tensor<4xf32>
  return %0 : tensor<4xf32>
}
)",
                                                   &ctx, "consumer.ir");
  // The null test must come first: a failed parse leaves nothing for *parsed to refer to.
  if (!parsed || failed(verify(*parsed)))
    return 1;
  parsed->getOperation()->print(brenvo::outs());
  brenvo::outs() << "\n";
  brenvo::outs().flush();
  return 0;
}
