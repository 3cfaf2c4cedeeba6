// ScrollOffset.h - turning a shared scroll position (a double) into whole pixels.
#pragma once

#include <climits>
#include <cmath>
#include <cstdint>

// The position truncated toward zero; INT_MIN for a value outside the int32 range or NaN, so
// no conversion is ever undefined.
inline int32_t TruncateScrollPosition(double position) {
  const double truncated = std::trunc(position);
  if (!(truncated >= static_cast<double>(INT32_MIN) &&
        truncated <= static_cast<double>(INT32_MAX))) {
    return INT32_MIN;
  }
  return static_cast<int32_t>(truncated);
}
