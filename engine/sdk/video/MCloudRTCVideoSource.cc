/*
 * Thins captured frames to the requested rate, scales them if asked, and hands the result to the
 * registered sinks and then to the native source. mutex_ guards the settings, the sink list and
 * the counter, while deliveryMutex_ is held over the sink calls. No sink is called under mutex_,
 * so a sink may add or remove sinks from its OnFrame.
 */
#include "engine/sdk/video/MCloudRTCVideoSource.h"

#include <libyuv.h>

#include <algorithm>

void MCloudRTCVideoSource::adaptOutputFormatToWidth(int width, int height, int fps) {
  std::lock_guard<std::mutex> lock(mutex_);
  width_ = std::max(0, width);
  height_ = std::max(0, height);
  fps_ = std::max(0, fps);
}

void MCloudRTCVideoSource::AddSink(webrtc::VideoSinkInterface* sink) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (sink && std::find(sinks_.begin(), sinks_.end(), sink) == sinks_.end()) sinks_.push_back(sink);
}

void MCloudRTCVideoSource::RemoveSink(webrtc::VideoSinkInterface* sink) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    sinks_.erase(std::remove(sinks_.begin(), sinks_.end(), sink), sinks_.end());
  }
  // mutex_ is released before this wait: a delivery under way takes it for each sink, so holding
  // it here would deadlock.
  std::lock_guard<std::recursive_mutex> wait(deliveryMutex_);
}

uint32_t MCloudRTCVideoSource::framesDelivered() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return delivered_;
}

void MCloudRTCVideoSource::capturer(MCloudRTCVideoCapturer*, const MCloudRTCVideoFrame& frame) {
  if (!frame.buffer || !frame.buffer->pixelBuffer()) return;
  std::vector<webrtc::VideoSinkInterface*> sinks;
  int width, height;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Frames closer together than the adapted rate allows are dropped.
    if (fps_ > 0 && last_frame_ns_ >= 0 &&
        frame.timeStampNs - last_frame_ns_ < 1000000000LL / fps_ * 9 / 10) {
      return;
    }
    // Only kept frames move this mark. At 30 fps the limit is 29999999 ns, so of frames 16.7 ms
    // apart every second one passes; if dropped frames moved it too, none would pass after the
    // first.
    last_frame_ns_ = frame.timeStampNs;
    sinks = sinks_;
    width = width_;
    height = height_;
    ++delivered_;
  }
  webrtc::VideoFrame out;
  out.buffer = frame.buffer->pixelBuffer();
  const auto& in = *out.buffer;
  if (width > 0 && height > 0 && (width != in.width() || height != in.height()) &&
      in.format() == platform::media::PixelFormat::kNV12) {
    auto scaled = platform::media::PixelBuffer::Create(platform::media::PixelFormat::kNV12, width, height);
    if (scaled) {
      libyuv::NV12Scale(in.planeData(0), in.planeStride(0), in.planeData(1), in.planeStride(1),
                        in.width(), in.height(), scaled->planeData(0), scaled->planeStride(0),
                        scaled->planeData(1), scaled->planeStride(1), width, height,
                        libyuv::kFilterBilinear);
      out.buffer = scaled;
    }
  }
  out.rotation = frame.rotation;
  out.timestamp_us = frame.timeStampNs / 1000;
  out.render_time_ms = frame.timeStampNs / 1000000;
  // RTP video clock of 90 kHz: 1000 ms gives 90000, and the cast wraps modulo 2^32.
  out.timestamp_rtp = static_cast<uint32_t>(out.render_time_ms * 90);
  {
    std::lock_guard<std::recursive_mutex> delivering(deliveryMutex_);
    for (auto* sink : sinks) {
      bool current;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        // Looked up again because a sink may have been removed since the copy was taken, even by
        // an earlier sink of this frame.
        current = std::find(sinks_.begin(), sinks_.end(), sink) != sinks_.end();
      }
      if (current) sink->OnFrame(out);
    }
  }
  native_->DeliverFrame(out);  // the send streams of the tracks made on this source
}
