/*
 * Wraps an engine receiver and ties its video track handle to the remote source for as long as the
 * wrapper lives. The constructor resolves the track handle once and registers it as a sink; the
 * destructor takes it off again. For a track that is not video the casts give null and both steps
 * are skipped.
 */
#pragma once

#include <memory>
#include <string>

#include "engine/pc/rtp_receiver.h"
#include "engine/sdk/MCloudRTCMediaStreamTrack.h"
#include "engine/sdk/MCloudRTCRtpParameters.h"
#include "engine/sdk/video/MCloudRTCVideoTrack.h"

// The platform handle of a receiver. Its track is one handle for the receiver's life: renderers
// added to a remote video track get the frames the receive stream decodes.
class MCloudRTCRtpReceiver {
 public:
  // `native` must not be null, as its track is read at once.
  explicit MCloudRTCRtpReceiver(std::shared_ptr<webrtc::RtpReceiver> native)
      : native_(std::move(native)), track_(MCloudRTCMediaStreamTrackForNative(native_->track())) {
    if (auto v = std::dynamic_pointer_cast<MCloudRTCVideoTrack>(track_)) {
      if (auto source = RemoteSource()) source->AddSink(v.get());
    }
  }
  ~MCloudRTCRtpReceiver() {
    if (auto v = std::dynamic_pointer_cast<MCloudRTCVideoTrack>(track_)) {
      if (auto source = RemoteSource()) source->RemoveSink(v.get());
    }
  }
  // A copy would share the track handle, and the first of the two to be destroyed would detach the
  // sink the other still needs.
  MCloudRTCRtpReceiver(const MCloudRTCRtpReceiver&) = delete;
  MCloudRTCRtpReceiver& operator=(const MCloudRTCRtpReceiver&) = delete;

  const std::string& receiverId() const { return native_->id(); }
  MCloudRTCRtpParameters parameters() const { return MCloudRTCRtpParameters::FromNative(native_->GetParameters()); }
  const std::shared_ptr<MCloudRTCMediaStreamTrack>& track() const { return track_; }
  std::vector<std::string> streamIds() const { return native_->stream_ids(); }
  const std::shared_ptr<webrtc::RtpReceiver>& nativeRtpReceiver() const { return native_; }

 private:
  // Null unless the engine's track is a video track with a source, so callers test it. The pointer
  // does not own the source.
  webrtc::VideoTrackSourceInterface* RemoteSource() const {
    auto v = std::dynamic_pointer_cast<webrtc::VideoTrackInterface>(native_->track());
    return v ? v->GetSource().get() : nullptr;
  }

  // Must stay declared before track_: members initialise in this order, and track_ is built from
  // native_.
  std::shared_ptr<webrtc::RtpReceiver> native_;
  std::shared_ptr<MCloudRTCMediaStreamTrack> track_;
};
