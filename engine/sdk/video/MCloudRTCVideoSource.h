#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "engine/api/media_stream_interface.h"
#include "engine/api/video/video_frame.h"
#include "engine/sdk/components/video_codec/MCloudRTCVideoFrame.h"

class MCloudRTCVideoCapturer;

// The engine's side of a local source: carries whether its content is a screen.
class MCloudRTCLocalVideoTrackSource : public webrtc::VideoTrackSourceInterface {
 public:
  bool is_screencast() const override { return screencast_.load(); }
  void set_is_screencast(bool screencast) { screencast_.store(screencast); }

 private:
  std::atomic<bool> screencast_{false};
};

// Where a capturer delivers frames; fans them out to the engine's sinks (the send streams).
// Thread-safe: frames arrive on the capture thread.
class MCloudRTCVideoSource {
 public:
  // The capturer's delegate call.
  void capturer(MCloudRTCVideoCapturer* capturer, const MCloudRTCVideoFrame& frame);
  // The output size the source scales to; 0 keeps the captured size.
  void adaptOutputFormatToWidth(int width, int height, int fps);

  void AddSink(webrtc::VideoSinkInterface* sink);
  void RemoveSink(webrtc::VideoSinkInterface* sink);
  uint32_t framesDelivered() const;
  // Screen content (a screen share's source): the send streams encode it as such.
  void setIsScreencast(bool screencast) { native_->set_is_screencast(screencast); }
  bool isScreencast() const { return native_->is_screencast(); }
  // The engine's source object, for the tracks made on it.
  std::shared_ptr<webrtc::VideoTrackSourceInterface> nativeSource() const { return native_; }

 private:
  const std::shared_ptr<MCloudRTCLocalVideoTrackSource> native_ =
      std::make_shared<MCloudRTCLocalVideoTrackSource>();
  mutable std::mutex mutex_;
  // Held while frames go to the sinks: RemoveSink waits for a delivery under way, so a sink that
  // is removed (a track that goes) is never called afterwards. Recursive: a sink may remove
  // itself from its OnFrame.
  std::recursive_mutex deliveryMutex_;
  std::vector<webrtc::VideoSinkInterface*> sinks_;
  int width_ = 0;
  int height_ = 0;
  int fps_ = 0;
  int64_t last_frame_ns_ = -1;
  uint32_t delivered_ = 0;
};

// A frame producer (camera, file, the synthetic camera); holds its source's delegate.
class MCloudRTCVideoCapturer {
 public:
  explicit MCloudRTCVideoCapturer(std::shared_ptr<MCloudRTCVideoSource> delegate)
      : delegate_(std::move(delegate)) {}
  virtual ~MCloudRTCVideoCapturer() = default;
  const std::shared_ptr<MCloudRTCVideoSource>& delegate() const { return delegate_; }

 private:
  std::shared_ptr<MCloudRTCVideoSource> delegate_;
};
