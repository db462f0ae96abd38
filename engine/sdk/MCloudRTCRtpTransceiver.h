/*
 * Joins one engine transceiver with the platform handles of its sender and receiver. Both handles
 * are made in the constructor and kept, so callers get the same objects each time, while
 * direction, mid and stopped state are read live from the engine. Directions cross over by plain
 * numeric casts, except Stopped, which is handled apart in both directions.
 */
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/pc/rtp_transceiver.h"
#include "engine/sdk/MCloudRTCRtpReceiver.h"
#include "engine/sdk/MCloudRTCRtpSender.h"

enum MCloudRTCRtpMediaType : int { MCloudRTCRtpMediaTypeAudio = 0, MCloudRTCRtpMediaTypeVideo = 1, MCloudRTCRtpMediaTypeData = 2 };

// The values are cast to and from webrtc::RtpTransceiverDirection, so their numbers must agree
// with the engine's; renumbering one here would silently change its meaning.
enum MCloudRTCRtpTransceiverDirection : int {
  MCloudRTCRtpTransceiverDirectionSendRecv = 0,
  MCloudRTCRtpTransceiverDirectionSendOnly = 1,
  MCloudRTCRtpTransceiverDirectionRecvOnly = 2,
  MCloudRTCRtpTransceiverDirectionInactive = 3,
  MCloudRTCRtpTransceiverDirectionStopped = 4,
};

struct MCloudRTCRtpTransceiverInit {
  MCloudRTCRtpTransceiverDirection direction = MCloudRTCRtpTransceiverDirectionSendRecv;
  std::vector<std::string> streamIds;
  std::vector<MCloudRTCRtpEncodingParameters> sendEncodings;
};

class MCloudRTCRtpTransceiver {
 public:
  // native_ must stay the first member, since the other two are built from it. Making the receiver
  // handle also attaches a video track to its remote source.
  explicit MCloudRTCRtpTransceiver(std::shared_ptr<webrtc::RtpTransceiver> native)
      : native_(std::move(native)),
        sender_(std::make_shared<MCloudRTCRtpSender>(native_->sender())),
        receiver_(std::make_shared<MCloudRTCRtpReceiver>(native_->receiver())) {}

  MCloudRTCRtpMediaType mediaType() const {
    // Whatever is not "audio" counts as video; the Data value is not returned here.
    return native_->media_type() == "audio" ? MCloudRTCRtpMediaTypeAudio : MCloudRTCRtpMediaTypeVideo;
  }
  // An empty string means the engine has no mid for it yet.
  std::string mid() const { return native_->mid().value_or(""); }
  const std::shared_ptr<MCloudRTCRtpSender>& sender() const { return sender_; }
  const std::shared_ptr<MCloudRTCRtpReceiver>& receiver() const { return receiver_; }
  bool isStopped() const { return native_->stopped(); }
  MCloudRTCRtpTransceiverDirection direction() const {
    // The stopped state is asked first, so it hides whatever direction the engine still holds.
    return isStopped() ? MCloudRTCRtpTransceiverDirectionStopped : static_cast<MCloudRTCRtpTransceiverDirection>(native_->direction());
  }
  void setDirection(MCloudRTCRtpTransceiverDirection d) {
    // Stopped is not sent as a direction: it calls Stop() on the transceiver.
    if (d == MCloudRTCRtpTransceiverDirectionStopped) return stopInternal();
    native_->SetDirection(static_cast<webrtc::RtpTransceiverDirection>(d));
  }
  // False before the first negotiation.
  bool currentDirection(MCloudRTCRtpTransceiverDirection* out) const {
    // When there is no current direction, `*out` is left as it was, so callers must check the
    // result before reading it.
    auto d = native_->current_direction();
    if (!d) return false;
    *out = static_cast<MCloudRTCRtpTransceiverDirection>(*d);
    return true;
  }
  void stopInternal() { native_->Stop(); }
  const std::shared_ptr<webrtc::RtpTransceiver>& nativeRtpTransceiver() const { return native_; }

 private:
  std::shared_ptr<webrtc::RtpTransceiver> native_;
  std::shared_ptr<MCloudRTCRtpSender> sender_;
  std::shared_ptr<MCloudRTCRtpReceiver> receiver_;
};
