#ifndef OZREL_IR_OPFOLDRESULT_H
#define OZREL_IR_OPFOLDRESULT_H

// What a fold gives for one result: a constant attribute, an existing value,
// or nothing. Casting works on it as on a union of the two handles:
// isa<Attribute>(r), dyn_cast<IntegerAttr>(r), cast<Value>(r).

#include "brenvo/Casting.h"
#include "brenvo/Hashing.h"
#include "brenvo/raw_ostream.h"
#include "ozrel/IR/Attributes.h"
#include "ozrel/IR/Value.h"

#include <cstddef>
#include <type_traits>

namespace ozrel {

/// An attribute or a value, or null.
class OpFoldResult {
public:
  /// The null result (no fold).
  OpFoldResult() = default;
  /// The null result (no fold).
  OpFoldResult(std::nullptr_t) {}
  /// A constant (null stays null).
  OpFoldResult(Attribute attr) : attr(attr) {}
  /// An existing value (null stays null).
  OpFoldResult(Value value) : value(value) {}

  /// True when it holds an attribute or a value.
  explicit operator bool() const { return attr || value; }
  /// True when it holds nothing.
  bool isNull() const { return !*this; }
  /// True when it holds an attribute.
  bool isAttribute() const { return static_cast<bool>(attr); }
  /// True when it holds a value.
  bool isValue() const { return static_cast<bool>(value); }

  /// The attribute, or null.
  Attribute getAttribute() const { return attr; }
  /// The value, or null.
  Value getValue() const { return value; }

  /// True when it holds a T (an attribute or value class).
  template <typename T>
  bool is() const {
    if constexpr (std::is_base_of_v<Attribute, T>)
      return attr && brenvo::isa<T>(attr);
    else
      return value && brenvo::isa<T>(value);
  }
  /// The held T; it must be one.
  template <typename T>
  T get() const {
    if constexpr (std::is_base_of_v<Attribute, T>)
      return brenvo::cast<T>(attr);
    else
      return brenvo::cast<T>(value);
  }
  /// The held T, or a null T.
  template <typename T>
  T dyn_cast() const {
    return is<T>() ? get<T>() : T();
  }

  /// An opaque word identifying the content (null for nothing).
  const void *getOpaqueValue() const {
    return attr ? attr.getAsOpaquePointer() : static_cast<const void *>(value.getImpl());
  }

  bool operator==(const OpFoldResult &other) const {
    return attr == other.attr && value == other.value;
  }
  bool operator!=(const OpFoldResult &other) const { return !(*this == other); }

  /// Writes the attribute, or the value's type prefixed by "value of type ", or "<<null>>".
  void print(brenvo::raw_ostream &os) const;

private:
  Attribute attr;
  Value value;
};

/// Writes a fold result.
inline brenvo::raw_ostream &operator<<(brenvo::raw_ostream &os, const OpFoldResult &ofr) {
  ofr.print(os);
  return os;
}

/// Hash of a fold result (its content's identity).
inline brenvo::hash_code hash_value(const OpFoldResult &ofr) {
  return brenvo::hash_value(ofr.getOpaqueValue());
}

/// The attribute of each fold result that holds one, null for the others.
brenvo::SmallVector<Attribute> getAsAttributes(brenvo::ArrayRef<OpFoldResult> results);

} // namespace ozrel

namespace brenvo {
/// Casts out of a fold result: to an attribute class or a value class.
template <typename To>
struct CastInfo<To, ozrel::OpFoldResult, void> {
  using CastResultType = To;
  /// True when the fold result holds a `To`.
  static bool isPossible(const ozrel::OpFoldResult &x) { return x.template is<To>(); }
  /// The held `To`.
  static To doCast(const ozrel::OpFoldResult &x) { return x.template get<To>(); }
  /// A null `To`.
  static To castFailed() { return To(); }
};
} // namespace brenvo

#endif // OZREL_IR_OPFOLDRESULT_H
