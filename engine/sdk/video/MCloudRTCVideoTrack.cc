#include "engine/sdk/video/MCloudRTCVideoTrack.h"

#include <algorithm>

MCloudRTCVideoTrack::MCloudRTCVideoTrack(std::shared_ptr<webrtc::VideoTrackInterface> native,
                                         std::shared_ptr<MCloudRTCVideoSource> source)
    : MCloudRTCMediaStreamTrack(std::move(native)), source_(std::move(source)) {
  if (source_) source_->AddSink(this);
}

MCloudRTCVideoTrack::MCloudRTCVideoTrack(std::string trackId,
                                         std::shared_ptr<MCloudRTCVideoSource> source)
    : MCloudRTCVideoTrack(std::make_shared<webrtc::VideoTrackInterface>(
                              std::move(trackId), source ? source->nativeSource() : nullptr),
                          source) {}

MCloudRTCVideoTrack::~MCloudRTCVideoTrack() {
  if (source_) source_->RemoveSink(this);
}

void MCloudRTCVideoTrack::addRenderer(std::shared_ptr<MCloudRTCVideoRenderer> renderer) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (renderer && std::find(renderers_.begin(), renderers_.end(), renderer) == renderers_.end()) {
    renderers_.push_back(std::move(renderer));
  }
}

void MCloudRTCVideoTrack::removeRenderer(const std::shared_ptr<MCloudRTCVideoRenderer>& renderer) {
  std::lock_guard<std::mutex> lock(mutex_);
  renderers_.erase(std::remove(renderers_.begin(), renderers_.end(), renderer), renderers_.end());
}

void MCloudRTCVideoTrack::OnFrame(const webrtc::VideoFrame& frame) {
  std::vector<std::shared_ptr<MCloudRTCVideoRenderer>> renderers;
  bool size_changed;
  if (!isEnabled() || !frame.buffer) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    renderers = renderers_;
    size_changed = frame.width() != last_width_ || frame.height() != last_height_;
    last_width_ = frame.width();
    last_height_ = frame.height();
  }
  auto out = std::make_shared<MCloudRTCVideoFrame>();
  out->buffer = std::make_shared<MCloudRTCCVPixelBuffer>(frame.buffer);
  out->rotation = frame.rotation;
  out->timeStampNs = frame.timestamp_us * 1000;
  out->timeStamp = static_cast<int32_t>(frame.timestamp_rtp);
  for (auto& r : renderers) {
    if (size_changed) r->setSize(frame.width(), frame.height());
    r->renderFrame(out);
  }
}
