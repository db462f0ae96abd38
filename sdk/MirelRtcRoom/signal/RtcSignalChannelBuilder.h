#pragma once

#include <memory>

#include "sdk/MirelRtcRoom/signal/RtcSignalChannel.h"

// Makes the program's signal channels.
class RtcSignalChannelBuilder {
 public:
  // Always a new RtcSignalChannelMS.
  static std::shared_ptr<RtcSignalChannel> buildSignalChanelInstance();
};
