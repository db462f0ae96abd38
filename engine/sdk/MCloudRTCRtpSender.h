/*
 * Platform handle of an engine sender. It keeps no state besides the shared native pointer, so
 * each getter asks the engine anew. To change parameters, take parameters(), edit the result and
 * hand it to setParameters().
 */
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/pc/rtp_sender.h"
#include "engine/sdk/MCloudRTCMediaStreamTrack.h"
#include "engine/sdk/MCloudRTCRtpParameters.h"

class MCloudRTCRtpSender {
 public:
  explicit MCloudRTCRtpSender(std::shared_ptr<webrtc::RtpSender> native) : native_(std::move(native)) {}
  const std::string& senderId() const { return native_->id(); }
  MCloudRTCRtpParameters parameters() const { return MCloudRTCRtpParameters::FromNative(native_->GetParameters()); }
  // False (and nothing changes) when the engine refuses them.
  bool setParameters(const MCloudRTCRtpParameters& parameters);
  // Looked up on each call because setTrack can change it, unlike the receiver's handle, which is
  // fixed at construction.
  std::shared_ptr<MCloudRTCMediaStreamTrack> track() const { return MCloudRTCMediaStreamTrackForNative(native_->track()); }
  void setTrack(const std::shared_ptr<MCloudRTCMediaStreamTrack>& track) {
    // A null handle passes a null track to the engine instead of being dereferenced.
    native_->SetTrack(track ? track->nativeTrack() : nullptr);
  }
  std::vector<std::string> streamIds() const { return native_->stream_ids(); }
  const std::shared_ptr<webrtc::RtpSender>& nativeRtpSender() const { return native_; }

 private:
  std::shared_ptr<webrtc::RtpSender> native_;
};
