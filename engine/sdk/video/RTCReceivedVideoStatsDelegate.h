#pragma once

#include <cstdint>
#include <optional>

// Render events of one received video stream, with the user id given when the renderer was
// attached. Called on the decoder's output thread or on the adapter's monitor queue, never on
// the main thread.
class RTCReceivedVideoStatsDelegate {
 public:
  virtual ~RTCReceivedVideoStatsDelegate() = default;
  virtual void onFirstFrameReceived(int64_t userId, int32_t width, int32_t height) = 0;
  virtual void onVideoPauseStart(int64_t userId) = 0;
  virtual void onVideoPauseStop(int64_t userId) = 0;
  virtual void onJitterBufferStart(int64_t userId) = 0;
  virtual void onJitterBufferEnd(int64_t userId, int64_t duration) = 0;
  // Not part of the protocol: frames rendered in the last period. Empty when not handled.
  virtual std::optional<bool> onPeriodRenderStatis(int64_t count) {
    (void)count;
    return std::nullopt;
  }
};
