#pragma once

#include <memory>
#include <string>

#include "engine/api/media_stream_interface.h"

extern const char kMCloudRTCMediaStreamTrackKindAudio[];
extern const char kMCloudRTCMediaStreamTrackKindVideo[];

// Platform handle of a track; audio and video tracks are the same handle over their native track.
class MCloudRTCMediaStreamTrack {
 public:
  explicit MCloudRTCMediaStreamTrack(std::shared_ptr<webrtc::MediaStreamTrackInterface> native)
      : native_(std::move(native)) {}
  virtual ~MCloudRTCMediaStreamTrack() = default;
  std::string kind() const { return native_->kind(); }
  const std::string& trackId() const { return native_->id(); }
  bool isEnabled() const { return native_->enabled(); }
  void setIsEnabled(bool enabled) { native_->set_enabled(enabled); }
  const std::shared_ptr<webrtc::MediaStreamTrackInterface>& nativeTrack() const { return native_; }

 private:
  std::shared_ptr<webrtc::MediaStreamTrackInterface> native_;
};

class MCloudRTCAudioSource {
 public:
  explicit MCloudRTCAudioSource(std::shared_ptr<webrtc::AudioSourceInterface> native) : native_(std::move(native)) {}
  double volume() const { return native_->volume(); }
  void setVolume(double v) { native_->SetVolume(v); }
  const std::shared_ptr<webrtc::AudioSourceInterface>& nativeSource() const { return native_; }

 private:
  std::shared_ptr<webrtc::AudioSourceInterface> native_;
};

class MCloudRTCAudioTrack : public MCloudRTCMediaStreamTrack {
 public:
  explicit MCloudRTCAudioTrack(std::shared_ptr<webrtc::AudioTrackInterface> native)
      : MCloudRTCMediaStreamTrack(native), audio_(std::move(native)) {}
  std::shared_ptr<MCloudRTCAudioSource> source() const {
    return std::make_shared<MCloudRTCAudioSource>(audio_->GetSource());
  }

 private:
  std::shared_ptr<webrtc::AudioTrackInterface> audio_;
};

// A track handle of the right class for a native track.
std::shared_ptr<MCloudRTCMediaStreamTrack> MCloudRTCMediaStreamTrackForNative(
    const std::shared_ptr<webrtc::MediaStreamTrackInterface>& native);

// The video source and track carry the video path (capture, renderers); they live beside it.
#include "engine/sdk/video/MCloudRTCVideoTrack.h"
