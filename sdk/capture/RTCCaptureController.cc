/*
 * Feeds a capturer's frames through a chain of processing nodes and hands the result, paced, to
 * the engine's video source. A frame enters by capturer(), leaves through outputVideoFrame(), and
 * comes back from the chain's exit into inputVideoFrame() of the same object. The setters collect
 * nodes and taps, and setupPipeline wires them together when capture starts. mutex_ guards the
 * size, rate, rotation, pacing and log fields and is released before calls into the source; the
 * node and pipeline members are not covered by it.
 */
#include "sdk/capture/RTCCaptureController.h"

#include <algorithm>
#include <cmath>

#include "sdk/capture/MirelCameraController.h"
#include "sdk/pipeline/MRTCVideoBufferBeautyNode.h"
#include "sdk/pipeline/MRTCVideoBufferWatermarkNode.h"
#include "sdk/pipeline/RTCPluginProtocols.h"
#include "sdk/util/RTCLogging.h"

std::shared_ptr<RTCCaptureController> RTCCaptureController::initWithCapturer(
    std::shared_ptr<MirelVideoCapturer> capturer, std::weak_ptr<MCloudRTCVideoSource> outputDelegate) {
  std::shared_ptr<RTCCaptureController> controller(
      new RTCCaptureController(std::move(capturer), std::move(outputDelegate)));
  // The capturer gets the controller as a shared_ptr, so this has to wait until construction is
  // over; shared_from_this() inside the constructor would throw.
  if (controller->capturer_) controller->capturer_->didCreateCaptureDelegate(controller);
  return controller;
}

RTCCaptureController::RTCCaptureController(std::shared_ptr<MirelVideoCapturer> capturer,
                                           std::weak_ptr<MCloudRTCVideoSource> outputDelegate)
    : clock_(platform::dispatch::CurrentClock()),
      capturer_(std::move(capturer)),
      outputDelegate_(std::move(outputDelegate)),
      rtcCapturer_(std::make_shared<MCloudRTCVideoCapturer>(nullptr)) {
  RTCRegisterPluginProtocols();
}

RTCCaptureController::~RTCCaptureController() = default;

// Wall time serves the log figures only; pacing uses the frames' own timestamps, so a clock change
// cannot drop frames.
double RTCCaptureController::nowMs() const { return static_cast<double>(clock_->WallTimeMillis()); }

void RTCCaptureController::startCapture() {
  // The chain must stand before the capturer starts, because the first picture may arrive on the
  // capturer's thread at once.
  setupPipeline();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    lastRecordTime_ = nowMs();
  }
  if (capturer_) capturer_->startCapture();
}

void RTCCaptureController::stopCapture() {
  if (capturer_) capturer_->stopCapture();
  if (pipeline_) {
    pipeline_->destroyPipeline();
    pipeline_.reset();
  }
  if (pipelineExit_) {
    // The exit holds this controller as its output target, so dropping the target releases that
    // reference.
    pipelineExit_->removeAllOutputTargets();
    pipelineExit_.reset();
  }
}

void RTCCaptureController::enableLog(bool enable) {
  std::lock_guard<std::mutex> lock(mutex_);
  isEnableLog_ = enable;
}

void RTCCaptureController::setExtFactory(std::shared_ptr<RTCExtensionFactory> factory) {
  extFactory_ = std::move(factory);
  // Each loader returns at once while its flag is off. Running both here lets the factory and the
  // enable flags be set in either order: a flag set first finds no factory, and this call then
  // loads the node.
  loadBeautyNode();
  loadVideoProcessNode();
}

void RTCCaptureController::setEnableBeauty(bool enable) {
  enableBeauty_ = enable;
  loadBeautyNode();
}

void RTCCaptureController::setEnableVideoprocess(bool enable) {
  enableVideoprocess_ = enable;
  loadVideoProcessNode();
}

// Builds a fresh node when the flag is on and the factory supplies a manager. On failure an
// earlier beautyNode_ stays as it was. A new node joins the chain at the next setupPipeline.
bool RTCCaptureController::loadBeautyNode() {
  if (!enableBeauty_) return false;
  std::shared_ptr<MirelRtcBeautyManager> manager;
  if (extFactory_ && extFactory_->buildInstanceForExtType(kRtcExtBeautyManager)) {
    manager = extFactory_->getInstance<MirelRtcBeautyManager>(kRtcExtBeautyManager);
  }
  if (!manager) {
    RTCLogInfo("[Capture] extension not loaded: beauty.");
    return false;
  }
  RtcBeautyConfig config;
  // The rate is read once, at load time; a later setFps on the capturer is not passed on from
  // here.
  config.frameRate = capturer_ ? capturer_->fps() : 0;
  auto node = std::make_shared<MRTCVideoBufferBeautyNode>();
  node->setBeautyManager(manager);
  node->setConfig(config);
  beautyNode_ = std::move(node);
  RTCLogInfo("[Capture] extension loaded: beauty.");
  return true;
}

bool RTCCaptureController::loadVideoProcessNode() {
  if (!enableVideoprocess_) return false;
  std::shared_ptr<MirelRtcVideoProcessManager> manager;
  if (extFactory_ && extFactory_->buildInstanceForExtType(kRtcExtVideoProcessManager)) {
    manager = extFactory_->getInstance<MirelRtcVideoProcessManager>(kRtcExtVideoProcessManager);
  }
  if (!manager) {
    RTCLogInfo("[Capture] extension not loaded: VideoProcess.");
    return false;
  }
  auto node = std::make_shared<MRTCVideoBufferWatermarkNode>();
  node->setProcessManager(manager);
  node->setConfig(MRTCVideoProcessConfig{});
  watermarkNode_ = std::move(node);
  RTCLogInfo("[Capture] extension loaded: VideoProcess.");
  return true;
}

void RTCCaptureController::setCustomProcessor(std::shared_ptr<RTCVideoBufferNode> processor) {
  customProcessor_ = std::move(processor);
}

void RTCCaptureController::setPreview(std::weak_ptr<RTCVideoBufferInput> preview) {
  preview_ = std::move(preview);
}

void RTCCaptureController::setRecorder(const std::shared_ptr<RTCVideoBufferInput>& recorder) {
  auto current = recorder_.lock();
  // Setting the same recorder again must not add a second tap, which would deliver each frame to
  // it twice.
  if (current == recorder) return;
  auto tapPoint = pipeline_ ? pipeline_->outputNodeAtIndex(-1) : nullptr;
  if (tapPoint && current) tapPoint->removeOutputTarget(current.get());
  // Stored even without a pipeline; setupPipeline picks it up later. A null recorder just removes
  // the current tap.
  recorder_ = recorder;
  if (tapPoint && recorder) tapPoint->addOutputTarget(recorder);
}

void RTCCaptureController::setupPipeline() {
  if (!pipeline_) {
    pipelineExit_ = std::make_shared<RTCVideoBufferNode>();
    pipelineExit_->addOutputTarget(shared_from_this());
    pipeline_ = RTCVideoBufferPipeline::initWithEntrance(shared_from_this(), pipelineExit_);
  }
  pipeline_->removeAllNodes();
  // Only capturers with camera controls get nodes and taps here; for other sources the chain is
  // just entrance and exit.
  if (dynamic_cast<MirelCameraController*>(capturer_.get())) {
    pipeline_->addNode(beautyNode_);
    pipeline_->addNode(customProcessor_);
    pipeline_->addNode(watermarkNode_);
    // Asked for after the nodes are added, so that -1 means the last of them and the preview and
    // recorder see the processed picture.
    auto tapPoint = pipeline_->outputNodeAtIndex(-1);
    if (auto preview = preview_.lock()) tapPoint->addOutputTarget(preview);
    if (auto recorder = recorder_.lock()) tapPoint->addOutputTarget(recorder);
  }
  pipeline_->refreshPipeline();
}

void RTCCaptureController::capturer(MirelVideoCapturer*, const std::shared_ptr<RtcVideoFrame>& frame) {
  outputVideoFrame(frame);
}

void RTCCaptureController::capturer(MirelVideoCapturer*, uint64_t rotation) {
  std::lock_guard<std::mutex> lock(mutex_);
  rotation_ = rotation;
}

void RTCCaptureController::capturer(MirelVideoCapturer*, int width, int height, int fps) {
  RTCLogInfo("[Capture] adapt size: (%d, %d) fps: %d", width, height, fps);
  // A request below 50 in either dimension is ignored whole: nothing is stored and the source is
  // not told.
  if (width < 50 || height < 50) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    outputWidth_ = width;
    outputHeight_ = height;
    // A negative rate changes the size and keeps the pacing. At 30 fps the interval is 1/30/1.3,
    // about 25.6 ms: a 30 fps source with 33.3 ms gaps passes untouched, while a 60 fps source
    // with 16.7 ms gaps loses every second frame.
    if (fps >= 0) {
      fps_ = std::min(fps, 60);
      // 1.3: a source at the requested rate is never thinned, only one running >30% faster.
      if (fps <= 59) frameInterval_ = 1.0 / fps_ / 1.3;
    }
  }
  if (auto source = outputDelegate_.lock()) source->adaptOutputFormatToWidth(width, height, fps);
}

void RTCCaptureController::inputVideoFrame(const std::shared_ptr<RtcVideoFrame>& frame,
                                           RTCVideoBufferOutput*) {
  auto source = outputDelegate_.lock();
  if (!source || !frame || !frame->pixelBuffer()) return;
  const auto time = frame->time();
  uint64_t rotation;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Logged once per controller, since the flag is not reset by a restart.
    if (isEnableLog_ && !firstFrameRecorded_) {
      double duration = lastRecordTime_ == 0 ? 0 : nowMs() - lastRecordTime_;
      RTCLogInfo("[Capture] video capture first video frame duration: %.2f", duration);
      firstFrameRecorded_ = true;
    }
    // An interval of 0 means that no rate has been requested, so everything passes, as does the
    // first frame. A timestamp that repeats or steps back gives d <= 0 and passes too.
    if (frameInterval_ != 0 && previousEnqueueTime_.IsValid()) {
      double d = time.Seconds() - previousEnqueueTime_.Seconds();
      if (d > 0 && d < frameInterval_) return;
    }
    // Moves only for frames that pass. Were dropped frames counted, a steady source that is too
    // fast would never reach the interval again.
    previousEnqueueTime_ = time;
    rotation = rotation_;
  }

  // The engine source scales to the adapted size (forwarded with the adapt request), whole
  // picture, aspect not kept; the buffer itself is handed over uncopied.
  MCloudRTCVideoFrame out;
  out.buffer = std::make_shared<MCloudRTCCVPixelBuffer>(frame->pixelBuffer());
  // The rotation travels as metadata and the pixels stay unturned. The cast works because the
  // enum's values are the degrees themselves.
  out.rotation = static_cast<webrtc::VideoRotation>(rotation);
  out.timeStampNs = static_cast<int64_t>(std::trunc(time.Seconds() * 1e9));
  source->capturer(rtcCapturer_.get(), out);

  std::lock_guard<std::mutex> lock(mutex_);
  ++frameCount_;
  if (isEnableLog_) {
    double now = nowMs();
    double elapsed = now - lastRecordTime_;
    // Reports about every five seconds, counting frames after pacing: 150 frames in 5000 ms give
    // 150 / 5000 * 1000 = 30 fps.
    if (elapsed >= 5000) {
      lastRecordTime_ = now;
      RTCLogInfo("[Capture] video capture incoming %ld frames, fps: %.2f", static_cast<long>(frameCount_),
                 frameCount_ / elapsed * 1000);
      frameCount_ = 0;
    }
  }
}

int32_t RTCCaptureController::outputWidth() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return outputWidth_;
}
int32_t RTCCaptureController::outputHeight() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return outputHeight_;
}
int32_t RTCCaptureController::fps() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return fps_;
}
double RTCCaptureController::frameInterval() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return frameInterval_;
}
uint64_t RTCCaptureController::rotation() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return rotation_;
}
int64_t RTCCaptureController::frameCount() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return frameCount_;
}
