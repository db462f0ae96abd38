/*
 * Ties a platform renderer to the native sink that feeds it and relays the sink's render events to
 * a stats delegate. The sink refers back only weakly, so the pair forms no ownership cycle. Event
 * methods take a strong reference through delegate() and make the call with the mutex already
 * released. With no delegate set, or one that has gone, the event is dropped.
 */
#include "engine/sdk/video/MCloudRTCVideoRendererAdapter.h"

std::shared_ptr<MCloudRTCVideoRendererAdapter> MCloudRTCVideoRendererAdapter::initWithNativeRenderer(
    std::shared_ptr<MCloudRTCVideoRenderer> renderer, std::function<int64_t()> clock, bool start_monitor) {
  std::shared_ptr<MCloudRTCVideoRendererAdapter> adapter(new MCloudRTCVideoRendererAdapter(std::move(renderer)));
  // Built once the adapter is held by a shared_ptr, since the sink needs a weak reference to it.
  // With start_monitor, its queue starts here.
  adapter->_adapter = std::make_unique<webrtc::VideoRendererAdapter>(adapter, std::move(clock), start_monitor);
  return adapter;
}

MCloudRTCVideoRendererAdapter::MCloudRTCVideoRendererAdapter(std::shared_ptr<MCloudRTCVideoRenderer> renderer)
    : _videoRenderer(std::move(renderer)) {}

// By now the sink's weak reference has expired, so neither frames nor monitor runs can reach the
// members through it.
MCloudRTCVideoRendererAdapter::~MCloudRTCVideoRendererAdapter() = default;

void MCloudRTCVideoRendererAdapter::setReceivedVideoStatsDelegate(std::weak_ptr<RTCReceivedVideoStatsDelegate> delegate,
                                                                  int64_t userId) {
  std::lock_guard<std::mutex> lock(mutex_);
  _receivedVideoStatsDelegate = std::move(delegate);
  _userId = userId;
}

std::shared_ptr<RTCReceivedVideoStatsDelegate> MCloudRTCVideoRendererAdapter::delegate() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return _receivedVideoStatsDelegate.lock();
}

void MCloudRTCVideoRendererAdapter::onFirstFrameReceived(int32_t width, int32_t height) {
  if (auto d = delegate()) d->onFirstFrameReceived(_userId, width, height);
}
void MCloudRTCVideoRendererAdapter::didVideoPlayPauseStart() {
  if (auto d = delegate()) d->onVideoPauseStart(_userId);
}
void MCloudRTCVideoRendererAdapter::didVideoPlayPauseStop() {
  if (auto d = delegate()) d->onVideoPauseStop(_userId);
}
void MCloudRTCVideoRendererAdapter::onJitterBufferStart() {
  if (auto d = delegate()) d->onJitterBufferStart(_userId);
}
void MCloudRTCVideoRendererAdapter::onJitterBufferEnd(int64_t duration) {
  if (auto d = delegate()) d->onJitterBufferEnd(_userId, duration);
}
void MCloudRTCVideoRendererAdapter::onPeriodRenderStatis(int64_t count) {
  if (auto d = delegate()) d->onPeriodRenderStatis(count);
}
