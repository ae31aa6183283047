/*
 * Implements lightweight views over types, values, operands, results and regions. Most hold a base
 * pointer, often tagged with the kind of element behind it, and a count; moving the pointer or
 * reading an element switches on that tag. They own nothing, so the storage behind them must
 * outlive them. MutableOperandRange instead keeps an operation, a start and a length, sends its
 * edits through the operation and then adjusts its length to match.
 */
#include "ozrel/IR/ValueRange.h"

#include "ozrel/IR/Operation.h"
#include "ozrel/IR/Region.h"

#include <memory>

namespace ozrel {

//===--- TypeRange ---===//

TypeRange::TypeRange(ValueRange values) : TypeRange() {
  // The pointer carries over unchanged and only its tag is translated; dereferenceValue fetches
  // each type through the value when asked.
  const detail::ValueRangeBase &base = values.getBase();
  detail::TypeRangeBase::Kind kind = detail::TypeRangeBase::Kind::Values;
  switch (base.kind) {
  case detail::ValueRangeBase::Kind::Values:
    kind = detail::TypeRangeBase::Kind::Values;
    break;
  case detail::ValueRangeBase::Kind::Operands:
    kind = detail::TypeRangeBase::Kind::Operands;
    break;
  case detail::ValueRangeBase::Kind::Results:
    kind = detail::TypeRangeBase::Kind::Results;
    break;
  }
  this->base = detail::TypeRangeBase{base.ptr, kind};
  this->count = static_cast<ptrdiff_t>(values.size());
}

TypeRange::TypeRange(OperandRange values)
    : Base(detail::TypeRangeBase{values.getBase(), detail::TypeRangeBase::Kind::Operands},
           static_cast<ptrdiff_t>(values.size())) {}

TypeRange::TypeRange(ResultRange values)
    : Base(detail::TypeRangeBase{values.getBase(), detail::TypeRangeBase::Kind::Results},
           static_cast<ptrdiff_t>(values.size())) {}

detail::TypeRangeBase TypeRange::offsetBase(const detail::TypeRangeBase &base, ptrdiff_t index) {
  switch (base.kind) {
  case detail::TypeRangeBase::Kind::Types:
    return {static_cast<const Type *>(base.ptr) + index, base.kind};
  case detail::TypeRangeBase::Kind::Values:
    return {static_cast<const Value *>(base.ptr) + index, base.kind};
  case detail::TypeRangeBase::Kind::Operands:
    return {static_cast<const OpOperand *>(base.ptr) + index, base.kind};
  case detail::TypeRangeBase::Kind::Results:
    break;
  }
  // Arithmetic on a null pointer is undefined, so a range without a base is returned as it is.
  if (!base.ptr)
    return base;
  // Results lie in memory in reverse: the one at index 2 sits two elements before the base, at ptr
  // - 2.
  return {static_cast<const detail::OpResultImpl *>(base.ptr) - index, base.kind};
}

Type TypeRange::dereferenceValue(const detail::TypeRangeBase &base, ptrdiff_t index) {
  switch (base.kind) {
  case detail::TypeRangeBase::Kind::Types:
    return static_cast<const Type *>(base.ptr)[index];
  case detail::TypeRangeBase::Kind::Values:
    return static_cast<const Value *>(base.ptr)[index].getType();
  case detail::TypeRangeBase::Kind::Operands:
    return static_cast<const OpOperand *>(base.ptr)[index].get().getType();
  case detail::TypeRangeBase::Kind::Results:
    break;
  }
  return (static_cast<const detail::OpResultImpl *>(base.ptr) - index)->type;
}

brenvo::hash_code hash_value(TypeRange types) {
  // Starting from the size and folding types in order makes the hash depend on both length and
  // order.
  brenvo::hash_code hash = brenvo::hash_value(types.size());
  for (Type type : types)
    hash = brenvo::hash_combine(hash, type);
  return hash;
}

//===--- OperandRange / ResultRange / ValueRange ---===//

unsigned OperandRange::getBeginOperandIndex() const {
  return empty() ? 0 : base->getOperandNumber();
}

bool ResultRange::use_empty() const {
  for (OpResult result : *this)
    if (!result.use_empty())
      return false;
  return true;
}

void ResultRange::replaceAllUsesWith(ValueRange values) {
  // `values` needs at least size() entries; extra ones are ignored. Pairs run in index order, so
  // replacing (r0, r1) with (r1, x) moves the uses of r0 to r1 and then on to x.
  for (size_t i = 0, e = size(); i != e; ++i)
    (*this)[i].replaceAllUsesWith(values[i]);
}

void ResultRange::replaceAllUsesWith(Operation *op) {
  replaceAllUsesWith(op->getResults());
}

void ResultRange::replaceUsesWithIf(ValueRange values,
                                    brenvo::function_ref<bool(OpOperand &)> shouldReplace) {
  for (size_t i = 0, e = size(); i != e; ++i)
    (*this)[i].replaceUsesWithIf(values[i], shouldReplace);
}

std::vector<Operation *> ResultRange::getUsers() const {
  // Duplicates are kept: an operation using two of these results is listed under each.
  std::vector<Operation *> users;
  for (OpResult result : *this)
    for (Operation *user : result.getUsers())
      users.push_back(user);
  return users;
}

detail::ValueRangeBase ValueRange::offsetBase(const detail::ValueRangeBase &base, ptrdiff_t index) {
  switch (base.kind) {
  case detail::ValueRangeBase::Kind::Values:
    return {static_cast<const Value *>(base.ptr) + index, base.kind};
  case detail::ValueRangeBase::Kind::Operands:
    return {static_cast<const OpOperand *>(base.ptr) + index, base.kind};
  case detail::ValueRangeBase::Kind::Results:
    break;
  }
  if (!base.ptr)
    return base;
  return {static_cast<const detail::OpResultImpl *>(base.ptr) - index, base.kind};
}

//===--- MutableOperandRange ---===//

MutableOperandRange::MutableOperandRange(Operation *owner, unsigned start, unsigned length)
    : owner(owner), start(start), length(length) {}

MutableOperandRange::MutableOperandRange(Operation *owner)
    : MutableOperandRange(owner, 0, owner->getNumOperands()) {}

MutableOperandRange::MutableOperandRange(OpOperand &operand)
    : MutableOperandRange(operand.getOwner(), operand.getOperandNumber(), 1) {}

OpOperand &MutableOperandRange::operator[](unsigned index) const {
  return owner->getOpOperand(start + index);
}

OpOperand *MutableOperandRange::begin() const {
  return owner->getOpOperands().data() + start;
}

OperandRange MutableOperandRange::getAsOperandRange() const {
  return owner->getOperands().slice(start, length);
}

// `subStart` counts from this range's start: with start 2, a subStart of 1 begins at operand 3.
// The slice has its own length, so edits through it do not update this range.
MutableOperandRange MutableOperandRange::slice(unsigned subStart, unsigned subLen) const {
  return MutableOperandRange(owner, start + subStart, subLen);
}

void MutableOperandRange::assign(ValueRange values) {
  owner->setOperands(start, length, values);
  // With operands (a, b, c, d), start 1 and length 2, assigning (x) gives (a, x, d) and length 1.
  // A stale length of 2 would make the next edit take in d.
  length = static_cast<unsigned>(values.size());
}

void MutableOperandRange::assign(Value value) {
  assign(ValueRange(value));
}

void MutableOperandRange::append(ValueRange values) {
  if (values.empty())
    return;
  // The insertion point is just past the range, so it must be computed before length grows.
  owner->insertOperands(start + length, values);
  length += static_cast<unsigned>(values.size());
}

// `subStart` is relative to the range, and the caller keeps subStart + subLen within length.
void MutableOperandRange::erase(unsigned subStart, unsigned subLen) {
  if (subLen == 0)
    return;
  owner->eraseOperands(start + subStart, subLen);
  length -= subLen;
}

void MutableOperandRange::clear() {
  if (length == 0)
    return;
  owner->eraseOperands(start, length);
  // start is kept, so a later append puts its operands where the old ones began.
  length = 0;
}

//===--- RegionRange ---===//

Region *RegionRange::dereference(const detail::RegionRangeBase &base, ptrdiff_t index) {
  switch (base.kind) {
  case detail::RegionRangeBase::Kind::Regions:
    return const_cast<Region *>(static_cast<const Region *>(base.ptr) + index);
  case detail::RegionRangeBase::Kind::OwnedRegions:
    // The unique_ptr keeps ownership; callers get a borrowed pointer.
    return static_cast<const std::unique_ptr<Region> *>(base.ptr)[index].get();
  case detail::RegionRangeBase::Kind::RegionPointers:
    break;
  }
  return static_cast<Region *const *>(base.ptr)[index];
}

detail::RegionRangeBase RegionRange::offsetBase(const detail::RegionRangeBase &base,
                                                ptrdiff_t index) {
  // The cast sets the stride: one step is a whole Region in the first kind, but one pointer in the
  // last.
  switch (base.kind) {
  case detail::RegionRangeBase::Kind::Regions:
    return {static_cast<const Region *>(base.ptr) + index, base.kind};
  case detail::RegionRangeBase::Kind::OwnedRegions:
    return {static_cast<const std::unique_ptr<Region> *>(base.ptr) + index, base.kind};
  case detail::RegionRangeBase::Kind::RegionPointers:
    break;
  }
  return {static_cast<Region *const *>(base.ptr) + index, base.kind};
}

} // namespace ozrel
