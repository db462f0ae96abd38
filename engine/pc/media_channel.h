#pragma once

#include "engine/api/rtp_parameters.h"
#include "engine/pc/rtp_packet_transport.h"
#include "engine/pc/session_description.h"

namespace cricket {

// The media path of one transceiver (send and receive streams of one m= section). The voice and video
// engines implement it; the peer connection hands it the negotiated sections and the bundled RTP
// transport, and the sender its parameters. Called on the network thread.
class MediaChannel {
 public:
  virtual ~MediaChannel() = default;
  virtual void SetRtpTransport(webrtc::RtpPacketTransport* transport) = 0;
  // The local and remote sections once an answer is applied.
  virtual bool SetNegotiatedContent(const MediaSection& local, const MediaSection& remote) = 0;
  virtual bool SetSendParameters(const webrtc::RtpParameters& parameters) = 0;
};

}  // namespace cricket
