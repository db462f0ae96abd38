// Requests of RtcSignalChannelMS that this build does not carry yet: the pruned join. It logs and
// does nothing; it does not pretend to have succeeded.

#include "sdk/MirelRtcRoom/signal/RtcSignalChannelMS.h"
#include "sdk/util/RTCLogging.h"

void RtcSignalChannelMS::notYetBuilt(const char* what) {
  RTCLogWarning("signal channel: %s is not available in this build; nothing was sent", what);
}

void RtcSignalChannelMS::processJoinedMessage(const Json::Value&) { notYetBuilt("the pruned join reply"); }

void RtcSignalChannelMS::joinRtcRoomV4(const Json::Value&, const Json::Value&, int64_t, const std::vector<uint32_t>&,
                                       const std::vector<uint32_t>&, const std::vector<uint32_t>&, bool) {
  notYetBuilt("joinRtcRoomV4");
}
