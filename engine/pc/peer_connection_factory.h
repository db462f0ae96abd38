#pragma once

#include <memory>

#include "engine/pc/peer_connection.h"

namespace rtc {
class Thread;
}

namespace cricket {
class MediaEngine;
}

namespace webrtc {

// Owns the signaling and network threads every peer connection it makes runs on. The last reference
// must not be dropped on one of those threads.
class PeerConnectionFactory {
 public:
  struct Options {
    // No media encryption at all: plain RTP, no DTLS (and so no SCTP data channels).
    bool disable_encryption = false;
  };

  static std::shared_ptr<PeerConnectionFactory> Create();
  // Peer connections that make their own voice and video channels from `media_engine`.
  static std::shared_ptr<PeerConnectionFactory> Create(std::shared_ptr<cricket::MediaEngine> media_engine);
  ~PeerConnectionFactory();

  void SetOptions(const Options& options) { options_ = options; }
  const Options& options() const { return options_; }

  // `dtls_srtp_key_agreement` false selects SDES, unless encryption is disabled.
  std::shared_ptr<PeerConnection> CreatePeerConnection(const PeerConnectionInterface::RTCConfiguration& config,
                                                       PeerConnectionObserver* observer,
                                                       bool dtls_srtp_key_agreement = true, bool data = false);

  std::shared_ptr<AudioTrackInterface> CreateAudioTrack(const std::string& id,
                                                        std::shared_ptr<AudioSourceInterface> source);
  std::shared_ptr<VideoTrackInterface> CreateVideoTrack(const std::string& id,
                                                        std::shared_ptr<VideoTrackSourceInterface> source);

  rtc::Thread* signaling_thread() const { return signaling_.get(); }
  rtc::Thread* network_thread() const { return network_.get(); }
  const std::shared_ptr<cricket::MediaEngine>& media_engine() const { return media_engine_; }

 private:
  PeerConnectionFactory();
  std::unique_ptr<rtc::Thread> signaling_;
  std::unique_ptr<rtc::Thread> network_;
  Options options_;
  std::shared_ptr<cricket::MediaEngine> media_engine_;
};

}  // namespace webrtc
