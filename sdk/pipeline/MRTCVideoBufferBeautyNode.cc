/*
 * Sends frames to a plug-in and emits its results when they come back. inputVideoFrame completes
 * the configuration from a frame's size when needed and submits the picture; the plug-in answers
 * through mrtcBeautyManager, which restores the rotation and passes the frame on. mutex_ guards
 * config_ and rotation_.
 */
#include "sdk/pipeline/MRTCVideoBufferBeautyNode.h"

#include "sdk/pipeline/RTCVideoBufferSample.h"

void MRTCVideoBufferBeautyNode::setBeautyManager(const std::shared_ptr<MirelRtcBeautyManager>& manager) {
  beautyManager_ = manager;
  // weak_from_this yields an empty pointer unless a shared_ptr already owns the node.
  if (manager) manager->setProcessListener(weak_from_this());
}

void MRTCVideoBufferBeautyNode::setConfig(const RtcBeautyConfig& config) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    config_ = config;
  }
  // Called after the lock is released, so a plug-in that calls straight back into the node does
  // not block on mutex_.
  if (auto manager = beautyManager_.lock()) manager->setupWithConfig(config);
}

RtcBeautyConfig MRTCVideoBufferBeautyNode::config() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return config_;
}

uint64_t MRTCVideoBufferBeautyNode::rotation() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return rotation_;
}

void MRTCVideoBufferBeautyNode::inputVideoFrame(const std::shared_ptr<RtcVideoFrame>& frame,
                                                RTCVideoBufferOutput*) {
  if (!frame) return;
  auto manager = beautyManager_.lock();
  const auto& pixelBuffer = frame->pixelBuffer();
  bool configure = false;
  RtcBeautyConfig config;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // The plug-in learns the picture size and orientation from the first frame only.
    if ((config_.dimensions.width == 0 || config_.dimensions.height == 0) && pixelBuffer) {
      config_.dimensions = {pixelBuffer->width(), pixelBuffer->height()};
      rotation_ = frame->rotation();
      // 90 and 270 count as landscape, 0 and 180 do not.
      config_.landscapeLeft = rotation_ != 0 && rotation_ != 180;
      configure = true;
      config = config_;
    }
  }
  if (!manager) return;
  if (configure) manager->setupWithConfig(config);
  manager->processSampleBuffer(RTCSampleBufferFromPixelBuffer(pixelBuffer, frame->time()));
}

void MRTCVideoBufferBeautyNode::mrtcBeautyManager(
    MirelRtcBeautyManager*, const std::shared_ptr<platform::media::CaptureSampleBuffer>& sampleBuffer) {
  auto frame = RTCVideoFrameFromSampleBuffer(sampleBuffer);
  if (!frame) return;
  // The sample was built from pixels and time alone, so the stored rotation is put back here.
  frame->setRotation(rotation());
  outputVideoFrame(frame);
}

bool MRTCVideoBufferBeautyNode::needCopyBuffer() const {
  auto manager = beautyManager_.lock();
  return manager && manager->beautyEnabled();
}
