#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/api/media_stream_interface.h"
#include "engine/api/rtc_error.h"
#include "engine/api/rtp_parameters.h"
#include "engine/pc/media_channel.h"

namespace webrtc {

// The sending half of a transceiver: its track, stream ids, SSRCs and RTP parameters. Thread-safe;
// a media channel, once plugged in, gets every accepted parameter change, and the track's media: a
// video track's source feeds the channel's send stream, an audio channel is muted without a track.
class RtpSender {
 public:
  RtpSender(std::string kind, std::string id, uint32_t ssrc, uint32_t rtx_ssrc);

  const std::string& id() const { return id_; }
  const std::string& media_type() const { return kind_; }
  uint32_t ssrc() const { return ssrc_; }
  uint32_t rtx_ssrc() const { return rtx_ssrc_; }

  std::shared_ptr<MediaStreamTrackInterface> track() const;
  bool SetTrack(std::shared_ptr<MediaStreamTrackInterface> track);
  std::vector<std::string> stream_ids() const;
  void SetStreams(std::vector<std::string> stream_ids);

  RtpParameters GetParameters() const;
  // Rejects changes of what is not the application's to change (SSRCs, the number of encodings,
  // codecs) and negative or inverted bit rates.
  RTCError SetParameters(const RtpParameters& parameters);

  void SetMediaChannel(std::shared_ptr<cricket::MediaChannel> channel);
  std::shared_ptr<cricket::MediaChannel> media_channel() const;
  // From negotiation: the codecs and extensions in use, mid.
  void SetNegotiated(const std::string& mid, std::vector<RtpCodecParameters> codecs,
                     std::vector<RtpHeaderExtensionParameters> extensions, bool reduced_size);

 private:
  // Moves the video source's feed from the old track or channel to the new ones (outside mu_).
  void Rewire(const std::shared_ptr<MediaStreamTrackInterface>& old_track,
              const std::shared_ptr<cricket::MediaChannel>& old_channel,
              const std::shared_ptr<MediaStreamTrackInterface>& track,
              const std::shared_ptr<cricket::MediaChannel>& channel);

  const std::string kind_;
  const std::string id_;
  const uint32_t ssrc_;
  const uint32_t rtx_ssrc_;
  mutable std::mutex mu_;
  std::shared_ptr<MediaStreamTrackInterface> track_;
  std::vector<std::string> stream_ids_;
  RtpParameters parameters_;
  uint64_t transaction_ = 0;
  std::shared_ptr<cricket::MediaChannel> channel_;
  std::mutex wiring_mu_;  // orders Rewire calls
  // Mutes the channel while the track is disabled; replaced with the track.
  std::shared_ptr<MediaStreamTrackInterface::EnabledObserver> enabled_observer_;
};

}  // namespace webrtc
