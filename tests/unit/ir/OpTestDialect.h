/*
 * Defines six small operations whose checks can be made to fail by hand, and a fixture that turns
 * the resulting diagnostics into strings a test can compare. A test constructs the fixture, which
 * loads the dialects into its context, then builds operations and sets marker attributes such as
 * "fail_a" on them. When the verifier runs, the trait and class hooks look for those markers and
 * emit short fixed messages. The fixture's handler appends each message to one shared list, so
 * both the choice of checks and their order become visible. The dialect must be loaded before its
 * operations are built.
 */
#ifndef TESTS_UNIT_IR_OPTESTDIALECT_H
#define TESTS_UNIT_IR_OPTESTDIALECT_H

// A small dialect of operations used by the operation-side unit tests.

#include "ozrel/Dialect/Func/FuncOps.h"
#include "ozrel/IR/BuiltinOps.h"
#include "ozrel/IR/Diagnostics.h"
#include "ozrel/IR/OZRELContext.h"
#include "ozrel/IR/OpDefinition.h"
#include "ozrel/IR/PropertiesSupport.h"

#include <string>
#include <vector>

namespace optest {

using namespace ozrel;

// Traits that fail on demand, so tests can see which check runs first.
template <typename ConcreteType>
class FailsOnA : public OpTrait::TraitBase<ConcreteType, FailsOnA> {
public:
  // Only the presence of the attribute matters, not its value. The marker is discardable, so it
  // can be put on an operation without touching its inherent attributes. Returning the emitted
  // error yields the failing result together with the message.
  static LogicalResult verifyTrait(Operation *op) {
    if (op->getDiscardableAttr("fail_a"))
      return op->emitOpError("trait a");
    return success();
  }
};

template <typename ConcreteType>
class FailsOnB : public OpTrait::TraitBase<ConcreteType, FailsOnB> {
public:
  // Belongs to the checks made on the operation itself, before its nested operations are verified.
  // It has its own marker, so a test can choose between this stage and the region stage below.
  static LogicalResult verifyTrait(Operation *op) {
    if (op->getDiscardableAttr("fail_b"))
      return op->emitOpError("trait b");
    return success();
  }
  // Belongs to the later stage, reached after the nested operations have been verified and only
  // when the operation's own checks passed. On an operation without regions, such as AddOp, the
  // tests leave this marker unset.
  static LogicalResult verifyRegionTrait(Operation *op) {
    if (op->getDiscardableAttr("fail_region_trait"))
      return op->emitOpError("region trait b");
    return success();
  }
};

// An interface with one query, to check models, classof and attachment.
namespace detail {
// Concept is a table of function pointers and Model fills it for one concrete operation class.
// Callers go through the table, so they need not know the class behind the operation.
struct WidthInterfaceTraits {
  struct Concept {
    unsigned (*getWidth)(Operation *);
  };
  template <typename ConcreteOp>
  struct Model : Concept {
    Model() : Concept{&getWidthImpl} {}
    // The table holds plain functions taking an Operation pointer, so the concrete wrapper is
    // rebuilt here before its getWidth is called.
    static unsigned getWidthImpl(Operation *op) { return ConcreteOp(op).getWidth(); }
  };
};
} // namespace detail

class WidthInterface : public OpInterface<WidthInterface, detail::WidthInterfaceTraits> {
public:
  using OpInterface::OpInterface;
  // getImpl yields the Concept table for the wrapped operation. The operation has to be passed
  // along explicitly, because the table itself holds no instance.
  unsigned getWidth() { return getImpl()->getWidth(getOperation()); }
};

/// test.add: two operands, one result of the lhs type.
class AddOp : public Op<AddOp, OpTrait::ZeroRegions, OpTrait::OneResult,
                        OpTrait::OneTypedResult<Type>::Impl, OpTrait::ZeroSuccessors,
                        OpTrait::NOperands<2>::Impl, FailsOnA, FailsOnB,
                        OpTrait::SameOperandsAndResultType, WidthInterface::Trait> {
public:
  using Op::Op;
  static StringRef getOperationName() { return "test.add"; }
  // The result type is taken from lhs alone. A rhs of another type is not rejected here;
  // SameOperandsAndResultType reports it during verification.
  static void build(OpBuilder &, OperationState &state, Value lhs, Value rhs) {
    state.addOperands({lhs, rhs});
    state.addType(lhs.getType());
  }
  // The width comes from the result type: two i32 constants added give an i32 result and therefore
  // 32.
  unsigned getWidth() { return getType().getIntOrFloatBitWidth(); }
  // Runs after the traits in the class's list, so its message appears only when the operand count,
  // both failing traits and the type check have passed.
  LogicalResult verify() {
    if (getOperation()->getDiscardableAttr("fail_verify"))
      return emitOpError("own verify");
    return success();
  }
};

/// test.const: no operands, one result, an inherent `value` attribute.
class ConstOp
    : public Op<ConstOp, OpTrait::ZeroRegions, OpTrait::OneResult, OpTrait::ZeroSuccessors,
                OpTrait::ZeroOperands, OpTrait::OpInvariants, OpTrait::ConstantLike> {
public:
  using Op::Op;
  struct Properties {
    IntegerAttr value;
    bool operator==(const Properties &) const = default;
  };
  static StringRef getOperationName() { return "test.const"; }
  // The array is static because the returned ArrayRef only points at it; a local array would be
  // gone once the function returned.
  static ArrayRef<StringRef> getAttributeNames() {
    static const StringRef names[] = {"value"};
    return names;
  }
  // Attribute and result type are both i32 and are set separately. No check in this class ties
  // them together, so a test can later change the result type without making the constant itself
  // fail.
  static void build(OpBuilder &builder, OperationState &state, int64_t value) {
    state.getOrAddProperties<Properties>().value =
        builder.getIntegerAttr(builder.getI32Type(), value);
    state.addType(builder.getI32Type());
  }
  IntegerAttr getValueAttr() { return getProperties().value; }
  // The field is null when the operation was made without build or when a setter cleared it, and
  // that is the case reported here.
  LogicalResult verifyInvariantsImpl() {
    if (!getProperties().value)
      return emitOpError("requires attribute 'value'");
    return success();
  }

  // Each row gives a field's name, a getter, a setter and the wording for its expected kind. The
  // property hooks below all work from this table, so name lookup, conversion, hashing and
  // checking stay in agreement.
  static const ozrel::detail::PropertyField<Properties> *fields() {
    static const ozrel::detail::PropertyField<Properties> table[] = {
        {"value", [](const Properties &p) -> Attribute { return p.value; },
         [](Properties &p, Attribute v) {
           // A null attribute clears the field and counts as success. An attribute of another
           // kind, say a string, also leaves the field null but returns false, so the caller can
           // tell a removal from a mismatch.
           p.value = dyn_cast_or_null<IntegerAttr>(v);
           return !v || p.value;
         },
         "integer attribute"}};
    return table;
  }
  // The length 1 must equal the number of rows in the table. A second row would be ignored until
  // this count is raised too.
  static ArrayRef<ozrel::detail::PropertyField<Properties>> fieldList() {
    return ArrayRef<ozrel::detail::PropertyField<Properties>>(fields(), 1);
  }
  static LogicalResult setPropertiesFromAttr(Properties &p, Attribute attr,
                                             function_ref<InFlightDiagnostic()> emitError) {
    return ozrel::detail::setPropertiesFromDictionary(fieldList(), p, attr, emitError);
  }
  static Attribute getPropertiesAsAttr(OZRELContext *ctx, const Properties &p) {
    return ozrel::detail::getPropertiesDictionary(fieldList(), ctx, p);
  }
  static std::optional<Attribute> getInherentAttr(OZRELContext *, const Properties &p,
                                                  StringRef name) {
    return ozrel::detail::getPropertyField(fieldList(), p, name);
  }
  static void setInherentAttr(Properties &p, StringRef name, Attribute value) {
    ozrel::detail::setPropertyField(fieldList(), p, name, value);
  }
  static void populateInherentAttrs(OZRELContext *ctx, const Properties &p, NamedAttrList &attrs) {
    ozrel::detail::populatePropertyFields(fieldList(), ctx, p, attrs);
  }
  static LogicalResult verifyInherentAttrs(OperationName, NamedAttrList &attrs,
                                           function_ref<InFlightDiagnostic()> emitError) {
    return ozrel::detail::verifyPropertyFields(fieldList(), attrs, emitError);
  }
  static hash_code computePropertiesHash(const Properties &p) {
    return ozrel::detail::hashPropertyFields(fieldList(), p);
  }
};

/// test.yield: the terminator of test.body regions.
class YieldOp
    : public Op<YieldOp, OpTrait::ZeroRegions, OpTrait::ZeroResults, OpTrait::ZeroSuccessors,
                OpTrait::VariadicOperands, OpTrait::IsTerminator> {
public:
  using Op::Op;
  static StringRef getOperationName() { return "test.yield"; }
  static void build(OpBuilder &, OperationState &state, ValueRange values = {}) {
    state.addOperands(values);
  }
};

/// test.body: one single-block region ended by test.yield.
class BodyOp : public Op<BodyOp, OpTrait::OneRegion, OpTrait::ZeroResults, OpTrait::ZeroSuccessors,
                         OpTrait::ZeroOperands, OpTrait::SingleBlock,
                         OpTrait::SingleBlockImplicitTerminator<YieldOp>::Impl, FailsOnB> {
public:
  using Op::Op;
  static StringRef getOperationName() { return "test.body"; }
  // The region starts with no block, and neither a block nor a yield is added here. Tests push the
  // block themselves, which lets them verify the incomplete stages as well.
  static void build(OpBuilder &, OperationState &state) { state.addRegion(); }
  // Reached after the nested operations and after the region traits, so a failing FailsOnB region
  // check hides this message.
  LogicalResult verifyRegions() {
    if (getOperation()->getDiscardableAttr("fail_regions"))
      return emitOpError("own region verify");
    return success();
  }
};

/// test.isolated: an isolated single-region container, like a function.
class IsolatedOp
    : public Op<IsolatedOp, OpTrait::OneRegion, OpTrait::ZeroResults, OpTrait::ZeroSuccessors,
                OpTrait::ZeroOperands, OpTrait::NoTerminator, OpTrait::IsIsolatedFromAbove> {
public:
  using Op::Op;
  static StringRef getOperationName() { return "test.isolated"; }
  // Unlike BodyOp, the region gets its block at once, so callers may use front() right after
  // creation. The raw pointer is handed over to the region and is not deleted here.
  static void build(OpBuilder &, OperationState &state) {
    state.addRegion()->push_back(new Block());
  }
};

/// test.symbol: a symbol with an optional result count (for the symbol rules).
class SymbolOp
    : public Op<SymbolOp, OpTrait::ZeroRegions, OpTrait::VariadicResults, OpTrait::ZeroSuccessors,
                OpTrait::ZeroOperands, SymbolOpInterface::Trait> {
public:
  using Op::Op;
  static StringRef getOperationName() { return "test.symbol"; }
  // The name goes in as the plain attribute "sym_name". Results are accepted so that a test can
  // build a symbol that breaks the rule against them.
  static void build(OpBuilder &builder, OperationState &state, StringRef name,
                    TypeRange results = {}) {
    state.addAttribute("sym_name", builder.getStringAttr(name));
    state.addTypes(results);
  }
};

/// The dialect holding the operations above.
class TestDialect : public Dialect {
public:
  explicit TestDialect(OZRELContext *ctx) : Dialect("test", ctx, TypeID::get<TestDialect>()) {
    addOperations<AddOp, ConstOp, YieldOp, BodyOp, IsolatedOp, SymbolOp>();
  }
  static StringRef getDialectNamespace() { return "test"; }
};

/// A context with the test and func dialects, capturing every diagnostic.
struct OpTestFixture {
  // The handler captures this, so the fixture must stay at one address while it lives. Loading
  // both dialects here lets derived fixtures build operations in their own constructors.
  OpTestFixture() : ctx(), handler(&ctx, [this](Diagnostic &diag) { record(diag); }) {
    ctx.getOrLoadDialect<TestDialect>();
    ctx.getOrLoadDialect<func::FuncDialect>();
  }

  // Notes are folded into the text of their parent, so one diagnostic gives exactly one entry, for
  // example "redefinition of symbol named 'dup' [note: see existing symbol definition here]".
  void record(Diagnostic &diag) {
    std::string text = diag.str();
    for (const Diagnostic &note : diag.getNotes())
      text += " [note: " + note.str() + "]";
    messages.push_back(text);
  }

  // Declared first so that it is built before the handler that takes its address and destroyed
  // after it.
  OZRELContext ctx;
  ScopedDiagnosticHandler handler;
  std::vector<std::string> messages;
};

} // namespace optest

#endif // TESTS_UNIT_IR_OPTESTDIALECT_H
