#pragma once

#include <cstdint>
#include <memory>
#include <mutex>

#include "engine/sdk/video/MCloudRTCVideoRenderer.h"
#include "engine/sdk/video/RTCReceivedVideoStatsDelegate.h"
#include "engine/sdk/video/video_renderer_adapter.h"

// Wraps one renderer attached to a video track: owns the native sink the track feeds and passes
// its render events to the stats delegate with the user id. The forwarding methods run on the
// native sink's threads and call the delegate at once, on that thread.
class MCloudRTCVideoRendererAdapter : public std::enable_shared_from_this<MCloudRTCVideoRendererAdapter> {
 public:
  static std::shared_ptr<MCloudRTCVideoRendererAdapter> initWithNativeRenderer(
      std::shared_ptr<MCloudRTCVideoRenderer> renderer, std::function<int64_t()> clock = {}, bool start_monitor = true);
  ~MCloudRTCVideoRendererAdapter();

  void setReceivedVideoStatsDelegate(std::weak_ptr<RTCReceivedVideoStatsDelegate> delegate, int64_t userId);

  const std::shared_ptr<MCloudRTCVideoRenderer>& videoRenderer() const { return _videoRenderer; }
  webrtc::VideoRendererAdapter* nativeVideoRenderer() const { return _adapter.get(); }

  void onFirstFrameReceived(int32_t width, int32_t height);
  void didVideoPlayPauseStart();
  void didVideoPlayPauseStop();
  void onJitterBufferStart();
  void onJitterBufferEnd(int64_t duration);
  void onPeriodRenderStatis(int64_t count);

 private:
  explicit MCloudRTCVideoRendererAdapter(std::shared_ptr<MCloudRTCVideoRenderer> renderer);
  std::shared_ptr<RTCReceivedVideoStatsDelegate> delegate() const;

  std::unique_ptr<webrtc::VideoRendererAdapter> _adapter;
  mutable std::mutex mutex_;
  std::weak_ptr<RTCReceivedVideoStatsDelegate> _receivedVideoStatsDelegate;
  int64_t _userId = 0;
  std::shared_ptr<MCloudRTCVideoRenderer> _videoRenderer;
};
