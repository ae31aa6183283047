#ifndef OZREL_IR_PROPERTIESSUPPORT_H
#define OZREL_IR_PROPERTIESSUPPORT_H

// Helpers for hand-written operation classes whose properties record is a set
// of attribute handles: each hook is a loop over a table of fields.

#include "brenvo/ArrayRef.h"
#include "brenvo/Hashing.h"
#include "brenvo/LogicalResult.h"
#include "brenvo/STLFunctionalExtras.h"
#include "brenvo/StringRef.h"
#include "ozrel/IR/Attributes.h"
#include "ozrel/IR/BuiltinAttributes.h"
#include "ozrel/IR/Diagnostics.h"
#include "ozrel/IR/OperationSupport.h"

#include <optional>
#include <type_traits>

namespace ozrel {
namespace detail {

/// One field of a record: its attribute name, a getter, a setter that stores
/// the value when it has the field's kind (clearing the field and answering
/// false otherwise), and the kind's summary for messages.
template <typename Props>
struct PropertyField {
  brenvo::StringRef name;
  Attribute (*get)(const Props &);
  bool (*set)(Props &, Attribute);
  brenvo::StringRef summary;
};

/// Fills the record from a dictionary; entries naming no field are ignored.
template <typename Props>
brenvo::LogicalResult
setPropertiesFromDictionary(brenvo::ArrayRef<PropertyField<Props>> fields, Props &props,
                            Attribute attr, brenvo::function_ref<InFlightDiagnostic()> emitError) {
  auto dict = brenvo::dyn_cast_or_null<DictionaryAttr>(attr);
  if (!dict) {
    if (emitError)
      emitError() << "expected DictionaryAttr to set properties";
    return brenvo::failure();
  }
  for (const PropertyField<Props> &field : fields) {
    Attribute value = dict.get(field.name);
    if (!value)
      continue;
    // A value of the wrong kind leaves the field as it was.
    Props candidate = props;
    if (field.set(candidate, value)) {
      props = candidate;
    } else {
      if (emitError)
        emitError() << "Invalid attribute `" << field.name << "` in property conversion: " << value;
      return brenvo::failure();
    }
  }
  return brenvo::success();
}

/// The set fields as a dictionary, or null when none is set.
template <typename Props>
Attribute getPropertiesDictionary(brenvo::ArrayRef<PropertyField<Props>> fields, OZRELContext *ctx,
                                  const Props &props) {
  brenvo::SmallVector<NamedAttribute, 8> entries;
  for (const PropertyField<Props> &field : fields)
    if (Attribute value = field.get(props))
      entries.push_back(NamedAttribute(StringAttr::get(ctx, field.name), value));
  if (entries.empty())
    return Attribute();
  return DictionaryAttr::get(ctx, entries);
}

/// Hash of the fields' handle identities in field order.
template <typename Props>
brenvo::hash_code hashPropertyFields(brenvo::ArrayRef<PropertyField<Props>> fields,
                                     const Props &props) {
  brenvo::hash_code hash = brenvo::hash_value(fields.size());
  for (const PropertyField<Props> &field : fields)
    hash = brenvo::hash_combine(hash, field.get(props).getAsOpaquePointer());
  return hash;
}

/// The field named `name` (present, maybe null), or nothing.
template <typename Props>
std::optional<Attribute> getPropertyField(brenvo::ArrayRef<PropertyField<Props>> fields,
                                          const Props &props, brenvo::StringRef name) {
  for (const PropertyField<Props> &field : fields)
    if (field.name == name)
      return field.get(props);
  return std::nullopt;
}

/// Stores `value` in the field named `name` (cleared for a wrong kind).
template <typename Props>
void setPropertyField(brenvo::ArrayRef<PropertyField<Props>> fields, Props &props,
                      brenvo::StringRef name, Attribute value) {
  for (const PropertyField<Props> &field : fields)
    if (field.name == name)
      field.set(props, value);
}

/// Appends the set fields to `attrs`.
template <typename Props>
void populatePropertyFields(brenvo::ArrayRef<PropertyField<Props>> fields, OZRELContext *ctx,
                            const Props &props, NamedAttrList &attrs) {
  for (const PropertyField<Props> &field : fields)
    if (Attribute value = field.get(props))
      attrs.append(StringAttr::get(ctx, field.name), value);
}

/// Checks the kind of each field's entry present in `attrs`.
template <typename Props>
brenvo::LogicalResult verifyPropertyFields(brenvo::ArrayRef<PropertyField<Props>> fields,
                                           NamedAttrList &attrs,
                                           brenvo::function_ref<InFlightDiagnostic()> emitError) {
  for (const PropertyField<Props> &field : fields) {
    Attribute value = attrs.get(field.name);
    if (!value)
      continue;
    Props scratch{};
    if (!field.set(scratch, value)) {
      if (emitError)
        emitError() << "attribute '" << field.name
                    << "' failed to satisfy constraint: " << field.summary;
      return brenvo::failure();
    }
  }
  return brenvo::success();
}

/// The field named `name` held in member `Member` of kind AttrT (any
/// attribute when AttrT is Attribute itself).
template <typename Props, typename AttrT, AttrT Props::*Member>
constexpr PropertyField<Props> attrField(brenvo::StringRef name, brenvo::StringRef summary) {
  return {name, [](const Props &props) -> Attribute { return props.*Member; },
          [](Props &props, Attribute value) {
            if constexpr (std::is_same_v<AttrT, Attribute>) {
              props.*Member = value;
              return true;
            } else {
              props.*Member = brenvo::dyn_cast_or_null<AttrT>(value);
              return !value || static_cast<bool>(props.*Member);
            }
          },
          summary};
}

/// The property hooks of an operation class whose record is a table of
/// attribute fields. The class derives from this and defines
/// `static ArrayRef<PropertyField<Properties>> getPropertyFields()`; the
/// hooks are templates because the record is not complete at the base.
template <typename ConcreteOp>
class FieldTableProperties {
public:
  /// Fills the record from a dictionary.
  template <typename Props>
  static brenvo::LogicalResult
  setPropertiesFromAttr(Props &props, Attribute attr,
                        brenvo::function_ref<InFlightDiagnostic()> emitError) {
    return setPropertiesFromDictionary<Props>(ConcreteOp::getPropertyFields(), props, attr,
                                              emitError);
  }
  /// The set fields as a dictionary, or null.
  template <typename Props>
  static Attribute getPropertiesAsAttr(OZRELContext *ctx, const Props &props) {
    return getPropertiesDictionary<Props>(ConcreteOp::getPropertyFields(), ctx, props);
  }
  /// Hash of the fields.
  template <typename Props>
  static brenvo::hash_code computePropertiesHash(const Props &props) {
    return hashPropertyFields<Props>(ConcreteOp::getPropertyFields(), props);
  }
  /// The field named `name`, or nothing.
  template <typename Props>
  static std::optional<Attribute> getInherentAttr(OZRELContext *, const Props &props,
                                                  brenvo::StringRef name) {
    return getPropertyField<Props>(ConcreteOp::getPropertyFields(), props, name);
  }
  /// Stores `value` in the field named `name`.
  template <typename Props>
  static void setInherentAttr(Props &props, brenvo::StringRef name, Attribute value) {
    setPropertyField<Props>(ConcreteOp::getPropertyFields(), props, name, value);
  }
  /// Appends the set fields to `attrs`.
  template <typename Props>
  static void populateInherentAttrs(OZRELContext *ctx, const Props &props, NamedAttrList &attrs) {
    populatePropertyFields<Props>(ConcreteOp::getPropertyFields(), ctx, props, attrs);
  }
  /// Checks the kinds of the fields' entries in `attrs`.
  static brenvo::LogicalResult
  verifyInherentAttrs(OperationName, NamedAttrList &attrs,
                      brenvo::function_ref<InFlightDiagnostic()> emitError) {
    using Props = typename ConcreteOp::Properties;
    return verifyPropertyFields<Props>(ConcreteOp::getPropertyFields(), attrs, emitError);
  }
};

} // namespace detail
} // namespace ozrel

#endif // OZREL_IR_PROPERTIESSUPPORT_H
