#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "engine/pc/media_channel.h"
#include "engine/pc/rtp_receiver.h"
#include "engine/pc/rtp_sender.h"
#include "engine/pc/session_description.h"

namespace webrtc {

using RtpTransceiverDirection = cricket::MediaDirection;

// One m= section of unified plan: a sender, a receiver, the direction the application wants and the
// one negotiation settled on. Owned by the peer connection (shared with the application);
// thread-safe. The media channel slot is where the voice or video channel plugs in.
class RtpTransceiver {
 public:
  RtpTransceiver(std::shared_ptr<RtpSender> sender, std::shared_ptr<RtpReceiver> receiver,
                 RtpTransceiverDirection direction);

  const std::string& media_type() const { return sender_->media_type(); }
  std::optional<std::string> mid() const;
  void set_mid(const std::string& mid);
  const std::shared_ptr<RtpSender>& sender() const { return sender_; }
  const std::shared_ptr<RtpReceiver>& receiver() const { return receiver_; }
  RtpTransceiverDirection direction() const;
  void SetDirection(RtpTransceiverDirection direction);
  std::optional<RtpTransceiverDirection> current_direction() const;
  void set_current_direction(RtpTransceiverDirection d);
  bool stopped() const;
  // Also calls the stop hook (once, outside the lock).
  void Stop();
  // The owner's hook that takes the media channel away when the transceiver stops.
  void SetStopHook(std::function<void()> hook);
  std::vector<cricket::Codec> codec_preferences() const;
  void SetCodecPreferences(std::vector<cricket::Codec> codecs);

  std::shared_ptr<cricket::MediaChannel> media_channel() const;
  void SetMediaChannel(std::shared_ptr<cricket::MediaChannel> channel);

 private:
  std::shared_ptr<RtpSender> sender_;
  std::shared_ptr<RtpReceiver> receiver_;
  mutable std::mutex mu_;
  std::optional<std::string> mid_;
  RtpTransceiverDirection direction_;
  std::optional<RtpTransceiverDirection> current_direction_;
  bool stopped_ = false;
  std::vector<cricket::Codec> codec_preferences_;
  std::shared_ptr<cricket::MediaChannel> channel_;
  std::function<void()> stop_hook_;
};

}  // namespace webrtc
