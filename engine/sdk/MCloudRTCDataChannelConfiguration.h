#pragma once

#include <string>

// A default configuration is reliable: ordered, no retransmission limit (-1: unset).
struct MCloudRTCDataChannelConfiguration {
  bool isOrdered = true;
  int maxPacketLifeTime = -1;  // ms
  int maxRetransmits = -1;
  bool isNegotiated = false;
  int channelId = -1;
  std::string protocol;
};
