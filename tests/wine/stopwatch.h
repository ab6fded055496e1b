// Moments and the milliseconds between them, for the "[ timing ]" figures
// that the Wine tests print (never a pass or fail on speed).
#pragma once

#include <chrono>

namespace wt {

using Moment = std::chrono::steady_clock::time_point;

inline Moment Now() { return std::chrono::steady_clock::now(); }
inline double MsBetween(Moment from, Moment to) {
  return std::chrono::duration<double, std::milli>(to - from).count();
}
inline double MsSince(Moment from) { return MsBetween(from, Now()); }

}  // namespace wt
