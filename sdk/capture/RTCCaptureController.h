#pragma once

#include <cstdint>
#include <memory>
#include <mutex>

#include "engine/sdk/video/MCloudRTCVideoSource.h"
#include "platform/dispatch/clock.h"
#include "platform/media/media_time.h"
#include "sdk/MirelRtcRoom/common/RTCExtensionFactory.h"
#include "sdk/capture/MirelVideoCapturer.h"
#include "sdk/pipeline/RTCVideoBufferNode.h"
#include "sdk/pipeline/RTCVideoBufferPipeline.h"

class MRTCVideoBufferBeautyNode;
class MRTCVideoBufferWatermarkNode;

// One per video media target and session: the entrance and the final stage of the target's
// video-buffer pipeline. Frames from the capturer leave its output side, run through the
// processing nodes (beauty, custom, watermark), the preview and recorder taps, come back to its
// input side, are paced and handed to the engine's video source.
// Made by the session core, configured and started by the facade on the main queue. Frames,
// rotation and adapt calls arrive on the capturer's thread and run the whole chain there; the
// pacing fields are locked against an adapt request racing a frame.
// The controller owns its capturer, nodes and pipeline; preview, recorder and the engine source
// are held weakly. While started, the pipeline and the controller hold each other: stopCapture
// breaks the cycle.
class RTCCaptureController : public RTCVideoBufferNode,
                             public MirelVideoCapturerDelegate,
                             public std::enable_shared_from_this<RTCCaptureController> {
 public:
  // Stores both and offers itself to the capturer as its delegate.
  static std::shared_ptr<RTCCaptureController> initWithCapturer(
      std::shared_ptr<MirelVideoCapturer> capturer, std::weak_ptr<MCloudRTCVideoSource> outputDelegate);
  ~RTCCaptureController() override;

  // Builds the chain, then starts the capturer.
  void startCapture();
  // Stops the capturer and destroys the chain; a later start builds a new one.
  void stopCapture();
  void enableLog(bool enable);

  const std::shared_ptr<MirelVideoCapturer>& capturer() const { return capturer_; }

  // Stores the factory and runs the beauty and video-process loaders.
  void setExtFactory(std::shared_ptr<RTCExtensionFactory> factory);
  const std::shared_ptr<RTCExtensionFactory>& extFactory() const { return extFactory_; }
  // Store the flag and run the loader; turning a flag off removes nothing.
  void setEnableBeauty(bool enable);
  bool enableBeauty() const { return enableBeauty_; }
  void setEnableVideoprocess(bool enable);
  bool enableVideoprocess() const { return enableVideoprocess_; }
  // Take effect at the next setupPipeline.
  void setCustomProcessor(std::shared_ptr<RTCVideoBufferNode> processor);
  const std::shared_ptr<RTCVideoBufferNode>& customProcessor() const { return customProcessor_; }
  void setPreview(std::weak_ptr<RTCVideoBufferInput> preview);
  std::shared_ptr<RTCVideoBufferInput> preview() const { return preview_.lock(); }
  // Moves the recorder tap on a running chain (the last node, or the entrance without nodes).
  void setRecorder(const std::shared_ptr<RTCVideoBufferInput>& recorder);
  std::shared_ptr<RTCVideoBufferInput> recorder() const { return recorder_.lock(); }

  void setupPipeline();

  // MirelVideoCapturerDelegate, on the capturer's thread.
  void capturer(MirelVideoCapturer* capturer, int width, int height, int fps) override;
  void capturer(MirelVideoCapturer* capturer, uint64_t rotation) override;
  void capturer(MirelVideoCapturer* capturer, const std::shared_ptr<RtcVideoFrame>& frame) override;

  // Frames back from the chain's exit: paced and handed to the engine.
  void inputVideoFrame(const std::shared_ptr<RtcVideoFrame>& frame, RTCVideoBufferOutput* fromOutput) override;

  // State, for the facade's camera calls and for tests.
  const std::shared_ptr<RTCVideoBufferPipeline>& pipeline() const { return pipeline_; }
  const std::shared_ptr<MRTCVideoBufferBeautyNode>& beautyNode() const { return beautyNode_; }
  const std::shared_ptr<MRTCVideoBufferWatermarkNode>& watermarkNode() const { return watermarkNode_; }
  int32_t outputWidth() const;
  int32_t outputHeight() const;
  int32_t fps() const;
  double frameInterval() const;
  uint64_t rotation() const;
  int64_t frameCount() const;

 private:
  RTCCaptureController(std::shared_ptr<MirelVideoCapturer> capturer,
                       std::weak_ptr<MCloudRTCVideoSource> outputDelegate);
  bool loadBeautyNode();
  bool loadVideoProcessNode();
  double nowMs() const;

  const std::shared_ptr<platform::dispatch::Clock> clock_;
  const std::shared_ptr<MirelVideoCapturer> capturer_;
  const std::weak_ptr<MCloudRTCVideoSource> outputDelegate_;
  const std::shared_ptr<MCloudRTCVideoCapturer> rtcCapturer_;

  mutable std::mutex mutex_;  // the pacing, adapt and log fields below
  int64_t frameCount_ = 0;
  bool isEnableLog_ = false;
  double lastRecordTime_ = 0;
  bool firstFrameRecorded_ = false;
  platform::media::MediaTime previousEnqueueTime_ = platform::media::MediaTime::Invalid();
  int32_t outputWidth_ = 0;
  int32_t outputHeight_ = 0;
  int32_t fps_ = 0;
  uint64_t rotation_ = 0;
  double frameInterval_ = 0;

  bool enableBeauty_ = false;
  bool enableVideoprocess_ = false;
  std::shared_ptr<RTCExtensionFactory> extFactory_;
  std::shared_ptr<RTCVideoBufferNode> customProcessor_;
  std::weak_ptr<RTCVideoBufferInput> preview_;
  std::weak_ptr<RTCVideoBufferInput> recorder_;
  std::shared_ptr<RTCVideoBufferPipeline> pipeline_;
  std::shared_ptr<RTCVideoBufferNode> pipelineExit_;
  std::shared_ptr<MRTCVideoBufferBeautyNode> beautyNode_;
  std::shared_ptr<MRTCVideoBufferWatermarkNode> watermarkNode_;
};
