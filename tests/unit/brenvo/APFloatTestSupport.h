#ifndef TESTS_UNIT_BRENVO_APFLOATTESTSUPPORT_H
#define TESTS_UNIT_BRENVO_APFLOATTESTSUPPORT_H

// What the APFloat tests share: the machine's rounding modes beside ours, and
// bit-level comparison and display of machine values against APFloat values.

#include "brenvo/APFloat.h"

#include <cfenv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

namespace apfloat_test {

/// A rounding mode of the machine and the same mode of APFloat.
struct MachineMode {
  int fe;
  brenvo::RoundingMode rm;
  const char *name;
};

/// Every rounding mode the machine offers.
inline constexpr MachineMode kModes[] = {
    {FE_TONEAREST, brenvo::RoundingMode::NearestTiesToEven, "nearest-even"},
    {FE_UPWARD, brenvo::RoundingMode::TowardPositive, "upward"},
    {FE_DOWNWARD, brenvo::RoundingMode::TowardNegative, "downward"},
    {FE_TOWARDZERO, brenvo::RoundingMode::TowardZero, "toward-zero"},
};

/// The machine's mode for `rm` (nearest-even for a mode it lacks).
inline int machineMode(brenvo::RoundingMode rm) {
  for (const MachineMode &mode : kModes)
    if (mode.rm == rm)
      return mode.fe;
  return FE_TONEAREST;
}

/// The machine's exception flags as APFloat status bits.
inline brenvo::APFloat::opStatus machineStatus(int flags) {
  unsigned s = 0;
  if (flags & FE_INVALID)
    s |= brenvo::APFloat::opInvalidOp;
  if (flags & FE_DIVBYZERO)
    s |= brenvo::APFloat::opDivByZero;
  if (flags & FE_OVERFLOW)
    s |= brenvo::APFloat::opOverflow;
  if (flags & FE_UNDERFLOW)
    s |= brenvo::APFloat::opUnderflow;
  if (flags & FE_INEXACT)
    s |= brenvo::APFloat::opInexact;
  return brenvo::APFloat::opStatus(s);
}

/// The bits of `v` reinterpreted as a To of the same size.
template <class To, class From>
To bitCast(From v) {
  static_assert(sizeof(To) == sizeof(From));
  To t;
  std::memcpy(&t, &v, sizeof t);
  return t;
}

/// The encoding of an APFloat, zero-extended.
inline uint64_t apBits(const brenvo::APFloat &f) {
  return f.bitcastToAPInt().getZExtValue();
}

/// The encoding of a machine value, zero-extended.
template <class T>
uint64_t machineBits(T v) {
  uint64_t bits = 0;
  std::memcpy(&bits, &v, sizeof v);
  return bits;
}

/// A NaN matches any NaN; everything else must match bit for bit.
template <class T>
bool sameValue(T machine, const brenvo::APFloat &mine) {
  if (machine != machine)
    return mine.isNaN();
  return !mine.isNaN() && machineBits(machine) == apBits(mine);
}

/// A machine value as its encoding and its decimal value, for messages.
template <class T>
std::string show(T v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%#llx (%.17g)", (unsigned long long)machineBits(v), double(v));
  return buf;
}

} // namespace apfloat_test

#endif // TESTS_UNIT_BRENVO_APFLOATTESTSUPPORT_H
