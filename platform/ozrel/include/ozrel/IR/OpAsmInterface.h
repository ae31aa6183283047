#ifndef OZREL_IR_OPASMINTERFACE_H
#define OZREL_IR_OPASMINTERFACE_H

// How an operation class shapes its own text beyond its print hook: names for
// its results and block arguments, and the dialect whose prefix may be left
// out of the operations nested in its regions.

#include "brenvo/STLFunctionalExtras.h"
#include "brenvo/StringRef.h"
#include "ozrel/IR/OpDefinition.h"
#include "ozrel/IR/Value.h"

namespace ozrel {

class Region;

/// The callback that receives a suggested name for a value (without `%`).
using OpAsmSetValueNameFn = brenvo::function_ref<void(Value, brenvo::StringRef)>;

namespace detail {
/// Concept and model of OpAsmOpInterface; every member of the class is optional.
struct OpAsmOpInterfaceTraits {
  /// The class-independent table.
  struct Concept {
    /// Suggests names for the results of an operation.
    void (*getAsmResultNames)(Operation *op, OpAsmSetValueNameFn setNameFn);
    /// Suggests names for the arguments of the entry block of a region.
    void (*getAsmBlockArgumentNames)(Operation *op, Region &region, OpAsmSetValueNameFn setNameFn);
    /// The dialect namespace implied inside the operation's regions, or empty.
    brenvo::StringRef (*getDefaultDialect)(Operation *op);
  };

  /// The table filled from ConcreteOp's members, defaults where it has none.
  template <typename ConcreteOp>
  struct Model : Concept {
    Model() : Concept{resultNames, blockArgumentNames, defaultDialect} {}

    static void resultNames(Operation *op, OpAsmSetValueNameFn setNameFn) {
      if constexpr (requires(ConcreteOp concrete) { concrete.getAsmResultNames(setNameFn); })
        ConcreteOp(op).getAsmResultNames(setNameFn);
    }
    static void blockArgumentNames(Operation *op, Region &region, OpAsmSetValueNameFn setNameFn) {
      if constexpr (requires(ConcreteOp concrete) {
                      concrete.getAsmBlockArgumentNames(region, setNameFn);
                    })
        ConcreteOp(op).getAsmBlockArgumentNames(region, setNameFn);
    }
    static brenvo::StringRef defaultDialect(Operation *op) {
      if constexpr (requires { brenvo::StringRef(ConcreteOp::getDefaultDialect()); }) {
        (void)op;
        return ConcreteOp::getDefaultDialect();
      } else if constexpr (requires(ConcreteOp concrete) {
                             brenvo::StringRef(concrete.getDefaultDialect());
                           }) {
        return ConcreteOp(op).getDefaultDialect();
      } else {
        (void)op;
        return {};
      }
    }
  };
};
} // namespace detail

/// Lets an operation class suggest value names and a default dialect to the printer
/// (and the default dialect to the parser).
class OpAsmOpInterface : public OpInterface<OpAsmOpInterface, detail::OpAsmOpInterfaceTraits> {
public:
  using OpInterface<OpAsmOpInterface, detail::OpAsmOpInterfaceTraits>::OpInterface;

  /// Hands suggested result names to `setNameFn`.
  void getAsmResultNames(OpAsmSetValueNameFn setNameFn) const {
    getImpl()->getAsmResultNames(getOperation(), setNameFn);
  }
  /// Hands suggested names of `region`'s entry-block arguments to `setNameFn`.
  void getAsmBlockArgumentNames(Region &region, OpAsmSetValueNameFn setNameFn) const {
    getImpl()->getAsmBlockArgumentNames(getOperation(), region, setNameFn);
  }
  /// The dialect whose prefix nested operations may omit, or empty.
  brenvo::StringRef getDefaultDialect() const {
    return getImpl()->getDefaultDialect(getOperation());
  }
};

} // namespace ozrel

#endif // OZREL_IR_OPASMINTERFACE_H
