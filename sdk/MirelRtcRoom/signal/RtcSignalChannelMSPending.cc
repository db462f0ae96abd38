// The warning for requests of RtcSignalChannelMS that this build does not carry.

#include "sdk/MirelRtcRoom/signal/RtcSignalChannelMS.h"
#include "sdk/util/RTCLogging.h"

void RtcSignalChannelMS::notYetBuilt(const char* what) {
  RTCLogWarning("signal channel: %s is not available in this build; nothing was sent", what);
}

