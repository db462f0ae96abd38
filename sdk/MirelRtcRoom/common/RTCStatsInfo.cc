/*
 * Keeps the last two counter readings; from a zero total, the delta is the whole value.
 */
#include "sdk/MirelRtcRoom/common/RTCStatsInfo.h"

void RTCStatsSamples::updateValue(uint64_t value) {
  if (totalValue != 0) {
    lastValue = totalValue;
    totalValue = value;
    deltaValue = value >= lastValue ? value - lastValue : 0;
  } else {
    totalValue = value;
    deltaValue = value;
  }
}
