#pragma once

#include <memory>
#include <string>

#include "engine/pc/rtp_receiver.h"
#include "engine/sdk/MCloudRTCMediaStreamTrack.h"
#include "engine/sdk/MCloudRTCRtpParameters.h"

class MCloudRTCRtpReceiver {
 public:
  explicit MCloudRTCRtpReceiver(std::shared_ptr<webrtc::RtpReceiver> native) : native_(std::move(native)) {}
  const std::string& receiverId() const { return native_->id(); }
  MCloudRTCRtpParameters parameters() const { return MCloudRTCRtpParameters::FromNative(native_->GetParameters()); }
  std::shared_ptr<MCloudRTCMediaStreamTrack> track() const { return MCloudRTCMediaStreamTrackForNative(native_->track()); }
  std::vector<std::string> streamIds() const { return native_->stream_ids(); }
  const std::shared_ptr<webrtc::RtpReceiver>& nativeRtpReceiver() const { return native_; }

 private:
  std::shared_ptr<webrtc::RtpReceiver> native_;
};
