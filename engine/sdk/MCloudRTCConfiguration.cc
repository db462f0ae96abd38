#include "engine/sdk/MCloudRTCConfiguration.h"

webrtc::PeerConnectionInterface::RTCConfiguration MCloudRTCConfiguration::createNativeConfiguration() const {
  webrtc::PeerConnectionInterface::RTCConfiguration c;
  for (const auto& s : iceServers) c.servers.push_back({s.urlStrings, s.username, s.credential});
  c.sdp_semantics = sdpSemantics == MCloudRTCSdpSemanticsPlanB ? webrtc::SdpSemantics::kPlanB
                                                               : webrtc::SdpSemantics::kUnifiedPlan;
  c.audio_jitter_buffer_max_packets = audioJitterBufferMaxPackets;
  c.audio_jitter_buffer_fast_accelerate = audioJitterBufferFastAccelerate;
  c.qlv_signaling_mode = qlv_signaling_mode;
  for (const auto& a : localAddresses) {
    if (auto s = rtc::SocketAddress::Parse(a.find(':') == std::string::npos ? a + ":0" : a)) c.local_addresses.push_back(*s);
  }
  return c;
}
