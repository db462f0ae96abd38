/*
 * Gives recorder tests a video mix whose pixels and calls can be checked without a real plug-in. A
 * full update replaces the stored frames and rectangles, a single update replaces one frame, and
 * both then compose a picture and hand it to the listener before they return. For a picture to
 * come out, the configuration, the listener and a full update with layouts have to be in place
 * first. One mutex guards the state, but it is released before the listener is called.
 */
#pragma once

#include <algorithm>
#include <memory>
#include <mutex>
#include <vector>

#include "sdk/pipeline/MirelRtcVideoProcessManager.h"
#include "sdk/pipeline/RTCVideoBufferSample.h"
#include "sdk/recorder/MRTCMediaRecordParam.h"

namespace recorder_test {

// A stand-in for the video-process plug-in: composes the mix synchronously, nearest-sample
// scaling each I420 frame into its rectangle of an I420 picture of the configured size, and
// answers on the calling thread. Records the calls it gets.
class FakeStreamMixer : public MirelRtcVideoProcessManager {
 public:
  void setupWithConfig(const MRTCVideoProcessConfig& config) override {
    std::lock_guard<std::mutex> lock(mutex_);
    config_ = config;
  }
  void processSampleBuffer(const std::shared_ptr<platform::media::CaptureSampleBuffer>&) override {}
  void setProcessListener(std::weak_ptr<MirelRtcVideoProcessManagerListener>) override {}
  void enableWatermark(bool, const MRTCWatermarkParams&) override {}
  bool watermarkEnabled() const override { return false; }
  void enableVideoStreamMix(bool enable, const std::shared_ptr<MRTCVideoRecordParams>& videoParam) override {
    std::lock_guard<std::mutex> lock(mutex_);
    mixEnabled = enable;
    mixSwitches.push_back(enable);
    // Only recorded for tests: the size of the composed picture comes from config_, and switching
    // the mix off keeps the last value.
    if (enable && videoParam) mixSize = {videoParam->videoWidth, videoParam->videoHeight};
  }
  void setStreamMixBufferListener(std::weak_ptr<MirelRtcVideoStreamMixBufferListener> listener) override {
    std::lock_guard<std::mutex> lock(mutex_);
    listener_ = std::move(listener);
  }
  void updateVideoFrame(const std::shared_ptr<RtcVideoFrame>& frame, uint64_t index) override {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      ++singleUpdates;
      lastIndex = index;
      // An index beyond the last full update is counted but not stored; the old frames are then
      // composed again with the new frame's time.
      if (index < frames_.size()) frames_[index] = frame;
    }
    // compose locks mutex_ itself, so the block above has to release it first.
    compose(frame->time());
  }
  void updateVideoFrames(const std::vector<std::shared_ptr<RtcVideoFrame>>& frames,
                         const std::vector<MRTCRect>& layouts) override {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      ++fullUpdates;
      frames_ = frames;
      layouts_ = layouts;
      lastLayouts = layouts;
    }
    // An empty list clears the stored frames and sends no picture; otherwise the mix carries the
    // time of the last frame in the list.
    if (!frames.empty()) compose(frames.back()->time());
  }

  // The methods that write the fields below hold this lock, so a test reading them while another
  // thread feeds frames must hold it too.
  std::mutex mutex_;
  bool mixEnabled = false;
  std::vector<bool> mixSwitches;
  MRTCDimensions mixSize;
  int fullUpdates = 0;
  int singleUpdates = 0;
  uint64_t lastIndex = 0;
  std::vector<MRTCRect> lastLayouts;

 private:
  void compose(platform::media::MediaTime time) {
    std::shared_ptr<MirelRtcVideoStreamMixBufferListener> listener;
    std::shared_ptr<platform::media::PixelBuffer> out;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // The strong reference keeps the listener alive until the callback at the end has returned.
      listener = listener_.lock();
      int w = config_.resolution.width, h = config_.resolution.height;
      if (!listener || w <= 0 || h <= 0) return;
      out = platform::media::PixelBuffer::Create(platform::media::PixelFormat::kI420, w, h);
      // Video-range black, which stays visible wherever no rectangle covers the picture.
      out->Fill(16, 128, 128);
      // Frames are drawn in list order, so a later one covers an earlier one where rectangles
      // overlap.
      for (size_t i = 0; i < frames_.size() && i < layouts_.size(); ++i) {
        const auto& src = frames_[i]->pixelBuffer();
        if (!src || src->format() != platform::media::PixelFormat::kI420) continue;
        const MRTCRect& r = layouts_[i];
        for (size_t p = 0; p < 3; ++p) {
          int pw = out->planeWidth(p), ph = out->planeHeight(p);
          // Rectangles are fractions of the picture, so one rectangle fits luma and the smaller
          // chroma planes alike. With x = 0.5 and width = 0.5 in a 320-wide picture, luma fills
          // columns 160 to 319 and chroma 80 to 159.
          int x0 = std::max(0, int(r.x * pw + 0.5)), y0 = std::max(0, int(r.y * ph + 0.5));
          int x1 = std::min(pw, int((r.x + r.width) * pw + 0.5)), y1 = std::min(ph, int((r.y + r.height) * ph + 0.5));
          for (int y = y0; y < y1; ++y) {
            for (int x = x0; x < x1; ++x) {
              // Scales by integer division: a 160-wide source in an 80-wide rectangle takes source
              // column 20 for the 10th column after x0.
              int sx = (x - x0) * src->planeWidth(p) / std::max(1, x1 - x0);
              int sy = (y - y0) * src->planeHeight(p) / std::max(1, y1 - y0);
              out->planeData(p)[y * out->planeStride(p) + x] = src->planeData(p)[sy * src->planeStride(p) + sx];
            }
          }
        }
      }
    }
    // Called without mutex_, so the listener may call back into the mixer without a deadlock.
    listener->streamMixBufferCompleted(this, RTCSampleBufferFromPixelBuffer(out, time));
  }

  MRTCVideoProcessConfig config_;
  std::weak_ptr<MirelRtcVideoStreamMixBufferListener> listener_;
  std::vector<std::shared_ptr<RtcVideoFrame>> frames_;
  std::vector<MRTCRect> layouts_;
};

// A frame of one flat colour (I420).
inline std::shared_ptr<RtcVideoFrame> SolidFrame(uint8_t y, int64_t ms, int w = 160, int h = 120) {
  auto buffer = platform::media::PixelBuffer::Create(platform::media::PixelFormat::kI420, w, h);
  // Neutral chroma makes the picture grey, so y alone tells one source from another in the mix.
  buffer->Fill(y, 128, 128);
  // Milliseconds over a timescale of 1000: 1040 means 1.04 s.
  return RtcVideoFrame::frameWithPixelBuffer(buffer, platform::media::MediaTime::Make(ms, 1000));
}

}  // namespace recorder_test
