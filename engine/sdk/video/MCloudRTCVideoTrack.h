#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/sdk/MCloudRTCMediaStreamTrack.h"
#include "engine/sdk/video/MCloudRTCVideoRenderer.h"
#include "engine/sdk/video/MCloudRTCVideoRendererAdapter.h"
#include "engine/sdk/video/MCloudRTCVideoSource.h"

// A video track: its source and the renderers that show its frames (local preview, or the
// remote frames the receive stream decodes). Thread-safe.
// A track without a source (a remote track) only renders what it is given.
class MCloudRTCVideoTrack : public MCloudRTCMediaStreamTrack, public webrtc::VideoSinkInterface {
 public:
  MCloudRTCVideoTrack(std::shared_ptr<webrtc::VideoTrackInterface> native,
                      std::shared_ptr<MCloudRTCVideoSource> source = nullptr);
  MCloudRTCVideoTrack(std::string trackId, std::shared_ptr<MCloudRTCVideoSource> source);
  ~MCloudRTCVideoTrack() override;

  const std::shared_ptr<MCloudRTCVideoSource>& source() const { return source_; }

  // Each renderer is wrapped in one adapter, which renders and reports render events.
  void addRenderer(std::shared_ptr<MCloudRTCVideoRenderer> renderer);
  // As addRenderer, then gives the renderer's adapter the stats delegate (may be null) and user id.
  void addRendererWithDelegate(std::shared_ptr<MCloudRTCVideoRenderer> renderer,
                               std::weak_ptr<RTCReceivedVideoStatsDelegate> receivedVideoStatsDelegate, int64_t userId);
  void removeRenderer(const std::shared_ptr<MCloudRTCVideoRenderer>& renderer);

  // Frames for the renderers (from the source or the receive stream).
  void OnFrame(const webrtc::VideoFrame& frame) override;

 private:
  const std::shared_ptr<MCloudRTCVideoSource> source_;
  mutable std::mutex mutex_;
  std::vector<std::shared_ptr<MCloudRTCVideoRendererAdapter>> adapters_;
};
