/*
 * Routes each frame either straight to the output or through the plug-in, depending on whether its
 * watermark is enabled. On the plug-in path inputVideoFrame wraps or copies the picture, sends the
 * configuration when the size changes, and submits the sample; the result comes back through
 * mrtcVideoProcessManager, which restores the rotation and emits it. mutex_ guards config_ and
 * rotation_.
 */
#include "sdk/pipeline/MRTCVideoBufferWatermarkNode.h"

#include <algorithm>
#include <cstring>

#include "sdk/pipeline/RTCVideoBufferSample.h"

void MRTCVideoBufferWatermarkNode::setProcessManager(const std::shared_ptr<MirelRtcVideoProcessManager>& manager) {
  // Passing null clears the plug-in, after which frames take the pass-through path.
  processManager_ = manager;
  if (manager) manager->setProcessListener(weak_from_this());
}

// Stores only: the plug-in gets the configuration from inputVideoFrame, when a frame's size
// differs from the stored resolution.
void MRTCVideoBufferWatermarkNode::setConfig(const MRTCVideoProcessConfig& config) {
  std::lock_guard<std::mutex> lock(mutex_);
  config_ = config;
}

MRTCVideoProcessConfig MRTCVideoBufferWatermarkNode::config() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return config_;
}

uint64_t MRTCVideoBufferWatermarkNode::rotation() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return rotation_;
}

std::shared_ptr<platform::media::PixelBuffer> MRTCVideoBufferWatermarkNode::copyPixelBuffer(
    const platform::media::PixelBuffer& source) {
  auto copy = platform::media::PixelBuffer::Create(source.format(), source.width(), source.height());
  if (!copy) return nullptr;
  for (size_t plane = 0; plane < source.planeCount(); ++plane) {
    const int rows = source.planeHeight(plane);
    const int srcStride = source.planeStride(plane);
    const int dstStride = copy->planeStride(plane);
    // Strides may differ between the buffers, so rows are copied one by one, limited to the
    // shorter stride: 1920 against 1984 copies 1920 bytes and starts the next target row at 1984.
    const size_t rowBytes = static_cast<size_t>(std::min(srcStride, dstStride));
    for (int row = 0; row < rows; ++row) {
      std::memcpy(copy->planeData(plane) + static_cast<size_t>(row) * dstStride,
                  source.planeData(plane) + static_cast<size_t>(row) * srcStride, rowBytes);
    }
  }
  return copy;
}

void MRTCVideoBufferWatermarkNode::inputVideoFrame(const std::shared_ptr<RtcVideoFrame>& frame,
                                                   RTCVideoBufferOutput* fromOutput) {
  if (!frame) return;
  auto manager = processManager_.lock();
  if (!manager || !manager->watermarkEnabled()) {
    outputVideoFrame(frame);
    return;
  }
  const auto& pixelBuffer = frame->pixelBuffer();
  std::shared_ptr<platform::media::CaptureSampleBuffer> sample;
  if (fromOutput && fromOutput->needCopyBuffer()) {
    // The sender's buffers are not ours to keep: the plug-in gets a copy.
    if (pixelBuffer) {
      if (auto copy = copyPixelBuffer(*pixelBuffer)) sample = RTCSampleBufferFromPixelBuffer(copy, frame->time());
    }
  } else {
    sample = RTCSampleBufferFromPixelBuffer(pixelBuffer, frame->time());
  }
  bool configure = false;
  MRTCVideoProcessConfig config;
  if (pixelBuffer) {
    std::lock_guard<std::mutex> lock(mutex_);
    MRTCDimensions size{pixelBuffer->width(), pixelBuffer->height()};
    // A change from 1280x720 to 720x1280 reconfigures; further frames of that size do not.
    if (!(config_.resolution == size)) {
      config_.resolution = size;
      rotation_ = frame->rotation();
      configure = true;
      config = config_;
    }
  }
  // Setup goes out before the sample, so the plug-in knows the new size when the picture arrives.
  if (configure) manager->setupWithConfig(config);
  manager->processSampleBuffer(sample);
}

void MRTCVideoBufferWatermarkNode::mrtcVideoProcessManager(
    MirelRtcVideoProcessManager*, const std::shared_ptr<platform::media::CaptureSampleBuffer>& sampleBuffer) {
  auto frame = RTCVideoFrameFromSampleBuffer(sampleBuffer);
  if (!frame) return;
  frame->setRotation(rotation());
  outputVideoFrame(frame);
}
