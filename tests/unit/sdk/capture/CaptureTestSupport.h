#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "engine/sdk/video/MCloudRTCVideoSource.h"
#include "sdk/capture/MirelCameraController.h"
#include "sdk/capture/MirelVideoCapturer.h"
#include "sdk/pipeline/MirelRtcBeautyManager.h"
#include "sdk/pipeline/MirelRtcVideoProcessManager.h"
#include "sdk/pipeline/RTCVideoBufferInput.h"

namespace capture_test {

// What reached the engine's video source.
class RecordingSink : public webrtc::VideoSinkInterface {
 public:
  void OnFrame(const webrtc::VideoFrame& frame) override {
    std::lock_guard<std::mutex> lock(mutex);
    frames.push_back(frame);
  }
  // Returns a copy made under the lock, so a test can walk the list while more frames arrive.
  std::vector<webrtc::VideoFrame> Frames() {
    std::lock_guard<std::mutex> lock(mutex);
    return frames;
  }
  // Guards frames. The list is public, so code that reads it directly during delivery has to take
  // this lock itself.
  std::mutex mutex;
  std::vector<webrtc::VideoFrame> frames;
};

class RecordingInput : public RTCVideoBufferInput {
 public:
  // Keeps the shared pointer, so a test can check that the very same frame object came through.
  // The output argument is ignored.
  void inputVideoFrame(const std::shared_ptr<RtcVideoFrame>& frame, RTCVideoBufferOutput*) override {
    std::lock_guard<std::mutex> lock(mutex);
    frames.push_back(frame);
  }
  size_t Count() {
    std::lock_guard<std::mutex> lock(mutex);
    return frames.size();
  }
  std::mutex mutex;
  std::vector<std::shared_ptr<RtcVideoFrame>> frames;
};

// A capturer that only emits what the test pushes.
class PushCapturer : public MirelVideoCapturer {
 public:
  void didCreateCaptureDelegate(const std::shared_ptr<MirelMediaCapturerDelegate>& d) override {
    // A delegate that is not a video delegate casts to null, after which Push delivers nothing.
    delegate = std::dynamic_pointer_cast<MirelVideoCapturerDelegate>(d);
  }
  void startCapture() override { ++starts; }
  void stopCapture() override { ++stops; }
  int32_t fps() const override { return fps_; }
  void setFps(int32_t fps) override { fps_ = fps; }
  CaptureSize resolution() const override { return resolution_; }
  void setResolution(CaptureSize r) override { resolution_ = r; }
  CaptureSize outputCropSize() const override { return crop_; }
  void setOutputCropSize(CaptureSize s) override { crop_ = s; }

  // Calls the delegate on the caller's thread, so its direct effects are visible when Push
  // returns. The locked pointer keeps the delegate alive during the call; if it is gone or was
  // never set, the frame is dropped silently.
  void Push(const std::shared_ptr<RtcVideoFrame>& frame) {
    if (auto d = delegate.lock()) d->capturer(this, frame);
  }

  std::weak_ptr<MirelVideoCapturerDelegate> delegate;
  // Counts calls only: a second start without a stop raises it again.
  int starts = 0;
  int stops = 0;
  int32_t fps_ = 15;
  CaptureSize resolution_;
  CaptureSize crop_;
};

// The same, seen as a camera.
class PushCamera : public PushCapturer, public MirelCameraController {
 public:
  // The camera calls do nothing and leave the starts and stops counters alone; only startCapture
  // and stopCapture move those.
  void startCamera() override {}
  void stopCamera() override {}
  void switchCamera() override {}
  void setCameraPosition(bool) override {}
  // Fixed answer, as with the orientation getters below: the setters do not change what is
  // reported.
  bool usingFrontCamera() const override { return true; }
  void setCameraFocusPoint(CapturePoint) override {}
  void setCameraExposurePoint(CapturePoint) override {}
  void setTorchOn(bool) override {}
  void setOutputVideoMirrored(bool) override {}
  bool enableAutoUpdateOrientation() const override { return true; }
  void setEnableAutoUpdateOrientation(bool) override {}
  int64_t outputOrientation() const override { return 1; }
  void setOutputOrientation(int64_t) override {}
};

// Plug-ins that answer synchronously, on the caller's thread.
class FakeBeautyManager : public MirelRtcBeautyManager {
 public:
  bool beautyEnabled() const override { return enabled; }
  // Appended rather than overwritten, so a test can see how often and in what order it was
  // configured.
  void setupWithConfig(const RtcBeautyConfig& config) override { configs.push_back(config); }
  void setBeautyEnabled(bool e) override { enabled = e; }
  void setBeautyFeature(uint64_t, double) override {}
  void setHumanSegEnabled(bool, const MRTCEffectParams&) override {}
  // Counts the sample and passes the same object to the listener before returning, whether or not
  // beauty is enabled. The caller must not hold a non-recursive lock that the listener also takes,
  // or the thread would block on itself.
  void processSampleBuffer(const std::shared_ptr<platform::media::CaptureSampleBuffer>& sample) override {
    ++processed;
    if (auto l = listener.lock()) l->mrtcBeautyManager(this, sample);
  }
  void setProcessListener(std::weak_ptr<MirelRtcBeautyProcessListener> l) override { listener = l; }

  bool enabled = false;
  int processed = 0;
  std::vector<RtcBeautyConfig> configs;
  std::weak_ptr<MirelRtcBeautyProcessListener> listener;
};

// Works like the beauty fake but also keeps the samples, which therefore stay alive as long as
// this object does. The mixing calls are accepted and have no effect.
class FakeVideoProcessManager : public MirelRtcVideoProcessManager {
 public:
  void setupWithConfig(const MRTCVideoProcessConfig& config) override { configs.push_back(config); }
  void processSampleBuffer(const std::shared_ptr<platform::media::CaptureSampleBuffer>& sample) override {
    samples.push_back(sample);
    if (auto l = listener.lock()) l->mrtcVideoProcessManager(this, sample);
  }
  void setProcessListener(std::weak_ptr<MirelRtcVideoProcessManagerListener> l) override { listener = l; }
  void enableWatermark(bool e, const MRTCWatermarkParams&) override { watermark = e; }
  bool watermarkEnabled() const override { return watermark; }
  void enableVideoStreamMix(bool, const std::shared_ptr<MRTCVideoRecordParams>&) override {}
  void setStreamMixBufferListener(std::weak_ptr<MirelRtcVideoStreamMixBufferListener>) override {}
  void updateVideoFrame(const std::shared_ptr<RtcVideoFrame>&, uint64_t) override {}
  void updateVideoFrames(const std::vector<std::shared_ptr<RtcVideoFrame>>&, const std::vector<MRTCRect>&) override {}

  bool watermark = false;
  std::vector<MRTCVideoProcessConfig> configs;
  std::vector<std::shared_ptr<platform::media::CaptureSampleBuffer>> samples;
  std::weak_ptr<MirelRtcVideoProcessManagerListener> listener;
};

// Builds an NV12 frame stamped in microseconds. Adding 0.5 before the cast rounds to nearest for
// times from zero up: 1.0 / 15 s gives 66667, not 66666. The size must be one that
// PixelBuffer::Create accepts, as its result is passed on unchecked.
inline std::shared_ptr<RtcVideoFrame> FrameAt(int width, int height, double seconds) {
  return RtcVideoFrame::frameWithPixelBuffer(
      platform::media::PixelBuffer::Create(platform::media::PixelFormat::kNV12, width, height),
      platform::media::MediaTime::Make(static_cast<int64_t>(seconds * 1000000 + 0.5), 1000000));
}

}  // namespace capture_test
