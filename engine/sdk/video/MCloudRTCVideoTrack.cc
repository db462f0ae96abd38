/*
 * Fans each frame out to one adapter per distinct renderer. With a source, the track is registered
 * as its sink from construction to destruction; without one, frames come from direct OnFrame
 * calls. mutex_ guards just the adapter list, and the adapters run outside it, so a renderer may
 * add or remove renderers while it draws.
 */
#include "engine/sdk/video/MCloudRTCVideoTrack.h"

#include <algorithm>

MCloudRTCVideoTrack::MCloudRTCVideoTrack(std::shared_ptr<webrtc::VideoTrackInterface> native,
                                         std::shared_ptr<MCloudRTCVideoSource> source)
    : MCloudRTCMediaStreamTrack(std::move(native)), source_(std::move(source)) {
  if (source_) source_->AddSink(this);
}

// The source is copied, not moved, because it is used twice and the order in which the arguments
// are evaluated is not fixed.
MCloudRTCVideoTrack::MCloudRTCVideoTrack(std::string trackId,
                                         std::shared_ptr<MCloudRTCVideoSource> source)
    : MCloudRTCVideoTrack(std::make_shared<webrtc::VideoTrackInterface>(
                              std::move(trackId), source ? source->nativeSource() : nullptr),
                          source) {}

MCloudRTCVideoTrack::~MCloudRTCVideoTrack() {
  // Waits for a frame being delivered on another thread, so the source cannot call OnFrame while
  // the members are destroyed.
  if (source_) source_->RemoveSink(this);
}

void MCloudRTCVideoTrack::addRenderer(std::shared_ptr<MCloudRTCVideoRenderer> renderer) {
  if (!renderer) return;
  std::lock_guard<std::mutex> lock(mutex_);
  for (const auto& a : adapters_) {
    if (a->videoRenderer() == renderer) return;
  }
  adapters_.push_back(MCloudRTCVideoRendererAdapter::initWithNativeRenderer(std::move(renderer)));
}

void MCloudRTCVideoTrack::addRendererWithDelegate(std::shared_ptr<MCloudRTCVideoRenderer> renderer,
                                                  std::weak_ptr<RTCReceivedVideoStatsDelegate> receivedVideoStatsDelegate,
                                                  int64_t userId) {
  addRenderer(renderer);
  // Locked only now, as addRenderer takes the same non-recursive mutex. A renderer already
  // attached keeps its adapter and just gets the new delegate and id.
  std::lock_guard<std::mutex> lock(mutex_);
  for (const auto& a : adapters_) {
    if (a->videoRenderer() == renderer) a->setReceivedVideoStatsDelegate(receivedVideoStatsDelegate, userId);
  }
}

void MCloudRTCVideoTrack::removeRenderer(const std::shared_ptr<MCloudRTCVideoRenderer>& renderer) {
  std::shared_ptr<MCloudRTCVideoRendererAdapter> removed;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = std::find_if(adapters_.begin(), adapters_.end(),
                           [&](const auto& a) { return a->videoRenderer() == renderer; });
    if (it == adapters_.end()) return;
    removed = std::move(*it);
    adapters_.erase(it);
  }
  // Let go outside the lock: its monitor queue is stopped (or, mid-run, ends after that run).
}

void MCloudRTCVideoTrack::OnFrame(const webrtc::VideoFrame& frame) {
  if (!isEnabled() || !frame.buffer) return;
  std::vector<std::shared_ptr<MCloudRTCVideoRendererAdapter>> adapters;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    adapters = adapters_;
  }
  // A renderer removed after the copy still gets this frame, its adapter kept alive by the copy.
  for (auto& a : adapters) a->nativeVideoRenderer()->OnFrame(frame);
}
