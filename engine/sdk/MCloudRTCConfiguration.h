#pragma once

#include <string>
#include <vector>

#include "engine/api/peer_connection_interface.h"

enum MCloudRTCSdpSemantics : int { MCloudRTCSdpSemanticsPlanB = 0, MCloudRTCSdpSemanticsUnifiedPlan = 1 };

struct MCloudRTCIceServer {
  std::vector<std::string> urlStrings;
  std::string username;
  std::string credential;  // secret
};

// The peer-connection configuration of the platform layer. A value record.
struct MCloudRTCConfiguration {
  std::vector<MCloudRTCIceServer> iceServers;
  MCloudRTCSdpSemantics sdpSemantics = MCloudRTCSdpSemanticsUnifiedPlan;
  int audioJitterBufferMaxPackets = 50;
  bool audioJitterBufferFastAccelerate = false;
  // UDP signalling mode of the peer connection (0: off).
  int qlv_signaling_mode = 0;
  // Local addresses the connection gathers on; empty: every interface.
  std::vector<std::string> localAddresses;

  // The native configuration, with `qlv_signaling_mode` copied into the native field of that name.
  webrtc::PeerConnectionInterface::RTCConfiguration createNativeConfiguration() const;
};
