#pragma once

#include "engine/api/rtp_parameters.h"
#include "engine/api/stats_types.h"
#include "engine/pc/rtp_packet_transport.h"
#include "engine/pc/session_description.h"

namespace cricket {

// The media path of one transceiver (send and receive streams of one m= section). The voice and video
// engines implement it; the peer connection hands it the negotiated sections and its section's RTP
// transport (the bundled one seen through the demuxer), and the sender its parameters. Called on the
// network thread.
class MediaChannel {
 public:
  virtual ~MediaChannel() = default;
  virtual void SetRtpTransport(webrtc::RtpPacketTransport* transport) = 0;
  // The local and remote sections once an answer is applied.
  virtual bool SetNegotiatedContent(const MediaSection& local, const MediaSection& remote) = 0;
  virtual bool SetSendParameters(const webrtc::RtpParameters& parameters) = 0;
  // No track on the sender: nothing of the capture is sent.
  virtual void SetSendMuted(bool muted) {}
  // The sender's video source is screen content (its is_screencast); video channels only.
  virtual void SetScreencast(bool screencast) {}
  // At teardown, before the transport is taken away.
  virtual void SendRtcpBye() {}
  // The legacy "ssrc" (and "VideoBwe") reports of its streams.
  virtual webrtc::StatsReports GetLegacyStats(double now_ms) const { return {}; }
};

}  // namespace cricket
