/*
 * Hands out a newly created RtcSignalChannelMS behind the RtcSignalChannel interface.
 */
#include "sdk/MirelRtcRoom/signal/RtcSignalChannelBuilder.h"

#include "sdk/MirelRtcRoom/signal/RtcSignalChannelMS.h"

std::shared_ptr<RtcSignalChannel> RtcSignalChannelBuilder::buildSignalChanelInstance() {
  return RtcSignalChannelMS::create();
}
