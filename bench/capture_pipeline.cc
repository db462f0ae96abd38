// The local video hot paths: a frame from the capture controller through three pass-through
// nodes and a tap into the engine's video source, and the external renderer's NV12 -> BGRA
// conversion, at 720p.
#include <benchmark/benchmark.h>

#include <memory>

#include "engine/sdk/video/MCloudRTCVideoSource.h"
#include "platform/media/pixel_buffer.h"
#include "sdk/MirelRtcRoom/videoview/RtcExternalVideoRender.h"
#include "sdk/capture/MirelCameraController.h"
#include "sdk/capture/RTCCaptureController.h"

namespace {

// Stands in for a camera without touching hardware: starting and stopping do nothing, and the
// getters return fixed values such as 1280x720 at 30 fps. It implements both interfaces, so the
// controller can treat one object as capturer and as camera. No frame originates here; the
// benchmark loop pushes them.
class BenchCamera : public MirelVideoCapturer, public MirelCameraController {
 public:
  void didCreateCaptureDelegate(const std::shared_ptr<MirelMediaCapturerDelegate>&) override {}
  void startCapture() override {}
  void stopCapture() override {}
  int32_t fps() const override { return 30; }
  void setFps(int32_t) override {}
  CaptureSize resolution() const override { return {1280, 720}; }
  void setResolution(CaptureSize) override {}
  CaptureSize outputCropSize() const override { return {}; }
  void setOutputCropSize(CaptureSize) override {}
  void startCamera() override {}
  void stopCamera() override {}
  void switchCamera() override {}
  void setCameraPosition(bool) override {}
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

// Ends the preview branch and discards the frame, so the benchmark pays for the tap but not for
// drawing.
class NullInput : public RTCVideoBufferInput {
 public:
  void inputVideoFrame(const std::shared_ptr<RtcVideoFrame>&, RTCVideoBufferOutput*) override {}
};

void BM_CaptureChainToVideoSource(benchmark::State& state) {
  auto source = std::make_shared<MCloudRTCVideoSource>();
  auto camera = std::make_shared<BenchCamera>();
  auto controller = RTCCaptureController::initWithCapturer(camera, source);
  controller->setCustomProcessor(std::make_shared<RTCVideoBufferNode>());
  controller->setPreview(std::make_shared<NullInput>());
  controller->startCapture();
  // One buffer serves all iterations, so allocating pixels is not timed, while wrapping the buffer
  // in a new RtcVideoFrame is.
  auto buffer = platform::media::PixelBuffer::Create(platform::media::PixelFormat::kNV12, 1280, 720);
  int64_t n = 0;
  for (auto _ : state) {
    // The timestamps advance as in a 30 fps stream: the third frame has n = 2 and so the time 2/30
    // s.
    auto frame = RtcVideoFrame::frameWithPixelBuffer(buffer, platform::media::MediaTime::Make(n++, 30));
    // Plays the camera's part by calling the controller's frame callback directly, with the camera
    // as the sender.
    controller->capturer(camera.get(), frame);
  }
  controller->stopCapture();
  // One item is one frame, so the reported rate reads as frames per second.
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CaptureChainToVideoSource);

// Both buffers are created and the source is filled before the loop, leaving only the conversion
// in the timing. Each iteration turns 1280 x 720 x 1.5 = 1,382,400 bytes of NV12 picture data into
// 3,686,400 bytes of BGRA.
void BM_ExternalRenderNv12ToBgra720p(benchmark::State& state) {
  auto nv12 = platform::media::PixelBuffer::Create(platform::media::PixelFormat::kNV12, 1280, 720);
  nv12->Fill(100, 90, 160);
  auto bgra = platform::media::PixelBuffer::Create(platform::media::PixelFormat::kBGRA, 1280, 720);
  for (auto _ : state) {
    benchmark::DoNotOptimize(RtcExternalVideoRender::convertToBGRA(nv12.get(), bgra.get()));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ExternalRenderNv12ToBgra720p);

}  // namespace

BENCHMARK_MAIN();
