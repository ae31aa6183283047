#ifndef TOSA_TOSAINTERFACES_H
#define TOSA_TOSAINTERFACES_H

// The operation interfaces every operation of the dialect carries: the
// dialect marker and the profile and extension availability queries.

#include "brenvo/ArrayRef.h"
#include "brenvo/SmallVector.h"
#include "ozrel/IR/OpDefinition.h"
#include "tosa/TosaEnums.h"

namespace ozrel::tosa {

namespace detail {
/// Concept and model of TosaOp: no methods, a marker of the dialect's operations.
struct TosaOpInterfaceTraits {
  /// The class-independent table (empty).
  struct Concept {};
  /// The table of one class (empty).
  template <typename ConcreteOp>
  struct Model : Concept {};
};

/// Concept and model of QueryProfileInterface.
struct QueryProfileInterfaceTraits {
  /// The class-independent table.
  struct Concept {
    /// The profile lists under which the operation is listed.
    brenvo::SmallVector<brenvo::ArrayRef<Profile>, 1> (*getProfiles)(Operation *op);
  };
  /// The table filled from the class's static getProfiles().
  template <typename ConcreteOp>
  struct Model : Concept {
    Model() : Concept{&profilesOf} {}
    static brenvo::SmallVector<brenvo::ArrayRef<Profile>, 1> profilesOf(Operation *) {
      return ConcreteOp::getProfiles();
    }
  };
};

/// Concept and model of QueryExtensionInterface.
struct QueryExtensionInterfaceTraits {
  /// The class-independent table.
  struct Concept {
    /// The extension lists under which the operation is listed.
    brenvo::SmallVector<brenvo::ArrayRef<Extension>, 1> (*getExtensions)(Operation *op);
  };
  /// The table filled from the class's static getExtensions().
  template <typename ConcreteOp>
  struct Model : Concept {
    Model() : Concept{&extensionsOf} {}
    static brenvo::SmallVector<brenvo::ArrayRef<Extension>, 1> extensionsOf(Operation *) {
      return ConcreteOp::getExtensions();
    }
  };
};
} // namespace detail

/// Marks an operation as one of the dialect's.
class TosaOp : public OpInterface<TosaOp, detail::TosaOpInterfaceTraits> {
public:
  using OpInterface<TosaOp, detail::TosaOpInterfaceTraits>::OpInterface;
};

/// Answers the profiles an operation is listed under.
class QueryProfileInterface
    : public OpInterface<QueryProfileInterface, detail::QueryProfileInterfaceTraits> {
public:
  using OpInterface<QueryProfileInterface, detail::QueryProfileInterfaceTraits>::OpInterface;

  /// Empty, or one non-empty list of profiles.
  brenvo::SmallVector<brenvo::ArrayRef<Profile>, 1> getProfiles() const {
    return getImpl()->getProfiles(getOperation());
  }
};

/// Answers the extensions an operation is listed under.
class QueryExtensionInterface
    : public OpInterface<QueryExtensionInterface, detail::QueryExtensionInterfaceTraits> {
public:
  using OpInterface<QueryExtensionInterface, detail::QueryExtensionInterfaceTraits>::OpInterface;

  /// Empty, or one non-empty list of extensions.
  brenvo::SmallVector<brenvo::ArrayRef<Extension>, 1> getExtensions() const {
    return getImpl()->getExtensions(getOperation());
  }
};

} // namespace ozrel::tosa

#endif // TOSA_TOSAINTERFACES_H
