/*
 * Does arithmetic on rational times, a value counted in units of 1/timescale second, keeping
 * validity and rounding in flags and answering Invalid or 0.0 when there is no usable number.
 */
#include "platform/media/media_time.h"

#include <cmath>

namespace platform::media {

MediaTime MediaTime::Make(int64_t value, int32_t timescale) {
  MediaTime t;
  t.value = value;
  t.timescale = timescale;
  t.flags = timescale > 0 ? static_cast<uint32_t>(kValid) : 0u;
  return t;
}

MediaTime MediaTime::MakeWithSeconds(double seconds, int32_t preferred_timescale) {
  if (preferred_timescale <= 0 || !std::isfinite(seconds)) return Invalid();
  MediaTime t = Make(std::llround(seconds * preferred_timescale), preferred_timescale);
  if (static_cast<double>(t.value) != seconds * preferred_timescale) t.flags |= kHasBeenRounded;
  return t;
}

double MediaTime::Seconds() const {
  if (!IsNumeric()) return 0.0;
  return static_cast<double>(value) / timescale;
}

MediaTime MediaTime::ConvertScale(int32_t new_timescale) const {
  if (!IsNumeric() || new_timescale <= 0) return Invalid();
  __int128 scaled = static_cast<__int128>(value) * new_timescale;
  __int128 q = scaled / timescale;
  __int128 r = scaled % timescale;
  // Half rounds away from zero: 1/2 s at timescale 3 has q 1 and r 1, so q becomes 2; -1/2 gives
  // -2.
  if (2 * (r < 0 ? -r : r) >= timescale) q += (scaled < 0) ? -1 : 1;
  MediaTime t = Make(static_cast<int64_t>(q), new_timescale);
  t.epoch = epoch;
  if (r != 0) t.flags |= kHasBeenRounded;
  return t;
}

int CompareMediaTime(const MediaTime& a, const MediaTime& b) {
  if (a.epoch != b.epoch) return a.epoch < b.epoch ? -1 : 1;
  // Cross products compare without rounding: 1/2 against 2/3 is 3 < 4. 128 bits hold any
  // 64-by-32-bit product.
  __int128 lhs = static_cast<__int128>(a.value) * b.timescale;
  __int128 rhs = static_cast<__int128>(b.value) * a.timescale;
  return lhs < rhs ? -1 : (lhs > rhs ? 1 : 0);
}

}  // namespace platform::media
