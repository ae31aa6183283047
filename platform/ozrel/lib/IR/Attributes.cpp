/*
 * Reads an attribute's context through its dialect and orders named attributes by the text of
 * their names, so order never depends on handle addresses.
 */
#include "ozrel/IR/Attributes.h"

#include "ozrel/IR/BuiltinAttributes.h"
#include "ozrel/IR/Dialect.h"

namespace ozrel {

OZRELContext *Attribute::getContext() const {
  return getDialect().getContext();
}

NamedAttribute::NamedAttribute(StringAttr name, Attribute value) : name(name), value(value) {}

StringAttr NamedAttribute::getName() const {
  return StringAttr(name);
}

StringRef NamedAttribute::getNameStr() const {
  return StringAttr(name).getValue();
}

StringRef NamedAttribute::getNameDialect() const {
  StringRef text = getNameStr();
  size_t dot = text.find('.');
  // The prefix ends at the first dot: "a.b.c" gives "a", while a name without a dot gives an empty
  // string.
  return dot == StringRef::npos ? StringRef() : text.take_front(dot);
}

void NamedAttribute::setName(StringAttr newName) {
  name = newName;
}

bool NamedAttribute::operator<(const NamedAttribute &rhs) const {
  return getNameStr().compare(rhs.getNameStr()) < 0;
}

bool NamedAttribute::operator<(StringRef rhs) const {
  return getNameStr().compare(rhs) < 0;
}

} // namespace ozrel
