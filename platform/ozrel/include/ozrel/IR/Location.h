#ifndef OZREL_IR_LOCATION_H
#define OZREL_IR_LOCATION_H

#include "ozrel/IR/Attributes.h"

#include <optional>

namespace ozrel {

class StringAttr;

namespace detail {
struct FileLineColLocStorage;
struct NameLocStorage;
struct FusedLocStorage;
} // namespace detail

/// The base of the location attributes: where in the source a piece of IR
/// comes from.
class LocationAttr : public Attribute {
public:
  using Attribute::Attribute;
  /// A null location attribute.
  LocationAttr() = default;
  /// Wraps any attribute without checking (casts check first).
  LocationAttr(Attribute attr) : Attribute(attr) {}

  /// True for the builtin location kinds.
  static bool classof(Attribute attr);
};

/// A non-null location: a thin wrapper of a LocationAttr, passed by value
/// wherever IR records its origin.
class Location {
public:
  /// A null location, only a placeholder until a real one is assigned.
  Location() = default;
  /// Wraps a location attribute.
  Location(LocationAttr loc) : impl(loc) {}
  /// Wraps location storage.
  Location(const LocationAttr::ImplType *storage) : impl(storage) {}

  /// The attribute form.
  operator LocationAttr() const { return impl; }
  /// Access to the attribute's members.
  const LocationAttr *operator->() const { return &impl; }

  /// True unless built from a null attribute.
  explicit operator bool() const { return static_cast<bool>(impl); }
  /// The context that owns the location.
  OZRELContext *getContext() const { return impl.getContext(); }

  /// Member form of isa.
  template <typename... Tys>
  bool isa() const {
    return brenvo::isa<Tys...>(impl);
  }
  /// Member form of cast.
  template <typename U>
  U cast() const {
    return brenvo::cast<U>(impl);
  }
  /// Member form of dyn_cast.
  template <typename U>
  U dyn_cast() const {
    return brenvo::dyn_cast<U>(impl);
  }

  /// Identity comparison.
  friend bool operator==(Location a, Location b) { return a.impl == b.impl; }
  /// Identity comparison.
  friend bool operator!=(Location a, Location b) { return a.impl != b.impl; }

  /// Writes the location's text, `loc(...)` (defined by the printer).
  void print(raw_ostream &os) const;
  /// Writes the text and a newline to the error stream.
  void dump() const;

  /// The storage pointer, for maps and bytecode.
  const void *getAsOpaquePointer() const { return impl.getAsOpaquePointer(); }
  /// Rebuilds a location from getAsOpaquePointer().
  static Location getFromOpaquePointer(const void *ptr) {
    return Location(static_cast<const LocationAttr::ImplType *>(ptr));
  }

private:
  LocationAttr impl;
};

/// Writes the location's text.
inline raw_ostream &operator<<(raw_ostream &os, Location loc) {
  loc.print(os);
  return os;
}

/// Hash of a location (its identity).
inline hash_code hash_value(Location loc) {
  return brenvo::hash_value(loc.getAsOpaquePointer());
}

/// An unknown origin; one per context.
class UnknownLoc : public Attribute::AttrBase<UnknownLoc, LocationAttr, AttributeStorage> {
public:
  using Base::Base;
  /// The registered name.
  static constexpr const char *name = "builtin.unknown_loc";
  /// The context's unknown location.
  static UnknownLoc get(OZRELContext *context);
};

/// A file, line and column (both 1-based); the parser gives one to every operation.
class FileLineColLoc
    : public Attribute::AttrBase<FileLineColLoc, LocationAttr, detail::FileLineColLocStorage> {
public:
  using Base::Base;
  /// The registered name.
  static constexpr const char *name = "builtin.file_line_loc";
  /// The location `filename:line:column`.
  static FileLineColLoc get(StringAttr filename, unsigned line, unsigned column);
  /// The location `filename:line:column`, interning the file name.
  static FileLineColLoc get(OZRELContext *context, StringRef filename, unsigned line,
                            unsigned column);
  /// The file name.
  StringAttr getFilename() const;
  /// The line.
  unsigned getLine() const;
  /// The column.
  unsigned getColumn() const;
};

/// A named location, optionally wrapping the location it names.
class NameLoc : public Attribute::AttrBase<NameLoc, LocationAttr, detail::NameLocStorage> {
public:
  using Base::Base;
  /// The registered name.
  static constexpr const char *name = "builtin.name_loc";
  /// A name wrapping `childLoc`.
  static NameLoc get(StringAttr name, Location childLoc);
  /// A name wrapping an unknown location.
  static NameLoc get(StringAttr name);
  /// The name.
  StringAttr getName() const;
  /// The wrapped location.
  Location getChildLoc() const;
};

/// Several locations fused into one, with optional metadata.
class FusedLoc : public Attribute::AttrBase<FusedLoc, LocationAttr, detail::FusedLocStorage> {
public:
  using Base::Base;
  /// The registered name.
  static constexpr const char *name = "builtin.fused_loc";
  /// Fuses `locs`: nested fusions without metadata are flattened, duplicates
  /// and unknown locations dropped; one remaining location is returned as
  /// is, none gives the unknown location.
  static Location get(OZRELContext *context, ArrayRef<Location> locs,
                      Attribute metadata = Attribute());
  /// Fuses exactly `locs` with `metadata`, without simplification.
  static FusedLoc getUnchecked(OZRELContext *context, ArrayRef<Location> locs,
                               Attribute metadata = Attribute());
  /// The fused locations.
  ArrayRef<Location> getLocations() const;
  /// The metadata, or null.
  Attribute getMetadata() const;
};

} // namespace ozrel

#endif // OZREL_IR_LOCATION_H
