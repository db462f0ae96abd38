/*
 * Runs a camera session and passes its frames to a capture delegate. Starting, stopping, switching
 * and turning are posted to the capture-session queue, while frames arrive on frameQueue_, so the
 * two sides share the device, format, last frame and repeat timer under mutex_. A start picks
 * device, format and rate, locks the device, swaps the session input, then applies orientation and
 * format before running. While the system interrupts the session, a timer on the frame queue can
 * stand in for the camera with black or repeated pictures. Queued blocks and observers hold the
 * capturer weakly.
 */
#include "sdk/capture/MirelRtcRTCCameraVideoCapturer.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <utility>

#include "engine/sdk/MCloudRTCDispatcher.h"
#include "platform/media/capture_device_discovery.h"
#include "platform/media/capture_device_orientation.h"
#include "sdk/pipeline/MRTCVideoBufferWatermarkNode.h"
#include "sdk/util/RTCLogging.h"

namespace {

using platform::media::CaptureDevicePosition;
using platform::media::CaptureSampleBuffer;
using platform::media::PixelBuffer;
using platform::media::PixelFormat;

// The block runs after the caller has returned, which is why the callers capture a weak pointer
// and lock it again inside.
void OnCaptureSessionQueue(std::function<void()> block) {
  MCloudRTCDispatcher::dispatchAsyncOnType(MCloudRTCDispatcherTypeCaptureSession, std::move(block));
}

// Takes the highest byte first: 0x34323066 becomes "420f".
std::string FourCCText(uint32_t code) {
  std::string s(4, ' ');
  for (int i = 0; i < 4; ++i) s[i] = static_cast<char>((code >> (24 - 8 * i)) & 0xff);
  return s;
}

std::string FormatText(const std::optional<platform::media::CaptureDeviceFormat>& format) {
  if (!format) return "(null)";
  return "<'" + FourCCText(format->mediaSubType) + "' " + std::to_string(format->width) + "x" +
         std::to_string(format->height) + ">";
}

}  // namespace

std::shared_ptr<MirelRtcRTCCameraVideoCapturer> MirelRtcRTCCameraVideoCapturer::init() {
  return initWithCaptureSession(std::make_shared<platform::media::CaptureSession>());
}

// Construction has two stages because weak_from_this() yields nothing inside a constructor, and
// both the output's delegate and the observers need it. Returns null for a null session or when
// the session refuses the output; observers are registered only after setup succeeds.
std::shared_ptr<MirelRtcRTCCameraVideoCapturer> MirelRtcRTCCameraVideoCapturer::initWithCaptureSession(
    std::shared_ptr<platform::media::CaptureSession> captureSession) {
  if (!captureSession) return nullptr;
  std::shared_ptr<MirelRtcRTCCameraVideoCapturer> capturer(new MirelRtcRTCCameraVideoCapturer(std::move(captureSession)));
  if (!capturer->setupCaptureSession()) return nullptr;
  capturer->registerObservers();
  return capturer;
}

MirelRtcRTCCameraVideoCapturer::MirelRtcRTCCameraVideoCapturer(std::shared_ptr<platform::media::CaptureSession> session)
    : captureSession_(std::move(session)),
      videoDataOutput_(std::make_shared<platform::media::CaptureVideoDataOutput>()),
      frameQueue_(platform::dispatch::DispatchQueue::CreateSerial("com.mirelrtc.capture.camera.frames")),
      clock_(platform::dispatch::CurrentClock()) {}

// The timer is moved out under the lock and cancelled after it, so no foreign code runs with
// mutex_ held.
MirelRtcRTCCameraVideoCapturer::~MirelRtcRTCCameraVideoCapturer() {
  auto& center = platform::foundation::NotificationCenter::defaultCenter();
  for (auto token : observers_) center.removeObserver(token);
  std::shared_ptr<platform::dispatch::TimerSource> timer;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    timer = std::move(repeatTimer_);
  }
  if (timer) timer->Cancel();
  RTCLogInfo("[Capture] RTCCameraVideoCapturer dealloc!");
}

bool MirelRtcRTCCameraVideoCapturer::setupCaptureSession() {
  // The device's active format decides the size.
  captureSession_->setSessionPreset("InputPriority");
  captureSession_->setUsesApplicationAudioSession(false);
  videoDataOutput_->setVideoPixelFormat(platform::media::kCapturePixelFormat420f);
  // Frames that come while captureOutput is still busy are kept for delivery, so slow work in the
  // delegate delays the frames behind it.
  videoDataOutput_->setAlwaysDiscardsLateVideoFrames(false);
  // Camera frames use the same serial queue as the repeat timer, so a captured and a repeated
  // frame are not delivered at the same time.
  videoDataOutput_->setSampleBufferDelegate(weak_from_this(), frameQueue_);
  if (!captureSession_->canAddOutput(videoDataOutput_)) {
    RTCLogError("Video data output unsupported.");
    return false;
  }
  captureSession_->addOutput(videoDataOutput_);
  return true;
}

// Session notifications are filtered by this session's address, so another session in the process
// does not trigger them; orientation and application events are taken from any sender. The wrapper
// locks the weak pointer before calling the handler, which therefore gets a live capturer.
void MirelRtcRTCCameraVideoCapturer::registerObservers() {
  auto& center = platform::foundation::NotificationCenter::defaultCenter();
  std::weak_ptr<MirelRtcRTCCameraVideoCapturer> weak = weak_from_this();
  const void* session = captureSession_.get();
  auto observe = [&](const char* name, const void* object,
                     std::function<void(MirelRtcRTCCameraVideoCapturer&, const platform::foundation::Notification&)> fn) {
    observers_.push_back(center.addObserverForName(name, object, nullptr, [weak, fn](const auto& n) {
      if (auto self = weak.lock()) fn(*self, n);
    }));
  };
  observe(platform::media::kDeviceOrientationDidChangeNotification, nullptr, [](auto& self, const auto&) {
    if (self.enableAutoUpdateOrientation_) self.queueOrientationUpdate();
  });
  observe(platform::media::kCaptureSessionWasInterruptedNotification, session,
          [](auto& self, const auto& n) { self.handleInterruption(n); });
  observe(platform::media::kCaptureSessionInterruptionEndedNotification, session,
          [](auto& self, const auto&) { self.handleInterruptionEnded(); });
  observe(platform::media::kCaptureSessionRuntimeErrorNotification, session,
          [](auto& self, const auto& n) { self.handleRuntimeError(n); });
  // A session that really started earns a new recovery attempt: this clears the flag that makes
  // handleFatalError give up.
  observe(platform::media::kCaptureSessionDidStartRunningNotification, session, [weak](auto&, const auto&) {
    RTCLogInfo("Capture session started.");
    OnCaptureSessionQueue([weak] {
      if (auto self = weak.lock()) self->hasRetriedOnFatalError_ = false;
    });
  });
  observe(platform::media::kCaptureSessionDidStopRunningNotification, session,
          [](auto&, const auto&) { RTCLogInfo("Capture session stopped."); });
  observe(platform::media::kApplicationDidBecomeActiveNotification, nullptr, [weak](auto&, const auto&) {
    OnCaptureSessionQueue([weak] {
      auto self = weak.lock();
      // isRunning_ is what the user asked for, the session's isRunning() what is actually the
      // case. Only a capture that was wanted but has halted is restarted; one stopped on purpose
      // stays stopped.
      if (self && self->isRunning_ && !self->captureSession_->isRunning()) {
        RTCLogInfo("Restarting capture session on active.");
        self->captureSession_->startRunning();
      }
    });
  });
}

std::vector<std::shared_ptr<platform::media::CaptureDevice>> MirelRtcRTCCameraVideoCapturer::captureDevices() {
  return platform::media::CaptureDeviceDiscovery::videoDevices();
}

// A null device gives an empty list, which lets chooseCapture go through without a camera and end
// with no format.
std::vector<platform::media::CaptureDeviceFormat> MirelRtcRTCCameraVideoCapturer::supportedFormatsForDevice(
    const std::shared_ptr<CaptureDevice>& device) {
  return device ? device->formats() : std::vector<CaptureDeviceFormat>{};
}

// Formats in this list go to the output unchanged; updateVideoDataOutputPixelFormat replaces
// others with the preferred one.
const std::vector<uint32_t>& MirelRtcRTCCameraVideoCapturer::supportedPixelFormats() {
  static const std::vector<uint32_t> formats{platform::media::kCapturePixelFormat420f,
                                             platform::media::kCapturePixelFormat420v};
  return formats;
}

// Falls back to the first device when none has the wanted position, so asking for the front on a
// device with only a back camera yields the back one. The loop does not stop at a match: with
// several at that position the last one wins.
std::shared_ptr<platform::media::CaptureDevice> MirelRtcRTCCameraVideoCapturer::deviceForPosition(
    const std::vector<std::shared_ptr<CaptureDevice>>& devices, CaptureDevicePosition position) {
  if (devices.empty()) {
    RTCLogError("[Capture] available device not found !");
    return nullptr;
  }
  auto chosen = devices.front();
  for (const auto& device : devices) {
    if (device && device->position() == position) chosen = device;
  }
  RTCLogInfo("[Capture] use device: %s", chosen ? chosen->localizedName().c_str() : "(null)");
  return chosen;
}

// Picks the format with the smallest sum of width and height differences. The longer side is taken
// as the width, so 720x1280 and 1280x720 ask for the same thing. For 1280x720, 640x480 is 640 +
// 240 = 880 away and 1920x1080 is 640 + 360 = 1000 away, so the smaller one is chosen. On a tie
// the preferred pixel format takes over, otherwise the earlier entry stays. An empty list gives
// nullopt.
std::optional<platform::media::CaptureDeviceFormat> MirelRtcRTCCameraVideoCapturer::formatForResolution(
    const std::vector<CaptureDeviceFormat>& formats, CaptureSize resolution) {
  const int w = static_cast<int>(std::max(resolution.width, resolution.height));
  const int h = static_cast<int>(std::min(resolution.width, resolution.height));
  RTCLogInfo("[Capture] target width:%d, height:%d", w, h);
  std::optional<CaptureDeviceFormat> best;
  int bestDistance = 0;
  for (const auto& format : formats) {
    const int distance = std::abs(w - format.width) + std::abs(h - format.height);
    if (!best || distance < bestDistance ||
        (distance == bestDistance && format.mediaSubType == preferredOutputPixelFormat())) {
      best = format;
      bestDistance = distance;
    }
  }
  return best;
}

// The fraction is cut off, so a maximum of 29.97 counts as 29.
int MirelRtcRTCCameraVideoCapturer::frameRateForFormat(const CaptureDeviceFormat& format) {
  return static_cast<int>(platform::media::CaptureMaxFrameRate(format));
}

// A delegate of another type is ignored and leaves the one already set in place.
void MirelRtcRTCCameraVideoCapturer::didCreateCaptureDelegate(const std::shared_ptr<MirelMediaCapturerDelegate>& delegate) {
  auto videoDelegate = std::dynamic_pointer_cast<MirelVideoCapturerDelegate>(delegate);
  if (!videoDelegate) return;
  std::lock_guard<std::mutex> lock(mutex_);
  captureDelegate_ = videoDelegate;
}

MirelVideoCapturer::CaptureSize MirelRtcRTCCameraVideoCapturer::resolution() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return resolution_;
}

void MirelRtcRTCCameraVideoCapturer::setResolution(CaptureSize resolution) {
  std::lock_guard<std::mutex> lock(mutex_);
  resolution_ = resolution;
}

MirelVideoCapturer::CaptureSize MirelRtcRTCCameraVideoCapturer::outputCropSize() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return outputCropSize_;
}

void MirelRtcRTCCameraVideoCapturer::setOutputCropSize(CaptureSize size) {
  std::lock_guard<std::mutex> lock(mutex_);
  outputCropSize_ = size;
}

// Hands out a shared pointer, so the caller's device outlives a stop that resets the member. Null
// before the first start and after a stop.
std::shared_ptr<platform::media::CaptureDevice> MirelRtcRTCCameraVideoCapturer::currentDevice() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return currentDevice_;
}

// The frame is shared, not copied: repeatLastFrame moves its time forward during an interruption.
std::shared_ptr<RtcVideoFrame> MirelRtcRTCCameraVideoCapturer::lastFrame() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return lastFrame_;
}

std::optional<platform::media::CaptureDeviceFormat> MirelRtcRTCCameraVideoCapturer::format() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return format_;
}

// Takes mutex_ through resolution(), so it must not be called with the lock held.
void MirelRtcRTCCameraVideoCapturer::chooseCapture(std::shared_ptr<CaptureDevice>* device,
                                                   std::optional<CaptureDeviceFormat>* format, int64_t* fps) {
  *device = deviceForPosition(captureDevices(), cameraFace_ ? CaptureDevicePosition::kFront : CaptureDevicePosition::kBack);
  *format = formatForResolution(supportedFormatsForDevice(*device), resolution());
  // A rate below 1 means the highest the format offers: 0 with a 30 fps format gives 30, while 24
  // stays 24. Without a format the result is 0.
  const int wanted = fps_.load();
  *fps = wanted >= 1 ? wanted : (*format ? frameRateForFormat(**format) : 0);
}

// The choice is made on the calling thread. A missing camera is not caught here; the null device
// travels on and is reported by the queued block.
void MirelRtcRTCCameraVideoCapturer::startCapture() {
  std::shared_ptr<CaptureDevice> device;
  std::optional<CaptureDeviceFormat> format;
  int64_t fps = 0;
  chooseCapture(&device, &format, &fps);
  startCaptureWithDevice(device, format, fps);
}

void MirelRtcRTCCameraVideoCapturer::startCaptureWithDevice(std::shared_ptr<CaptureDevice> device,
                                                            std::optional<CaptureDeviceFormat> format, int64_t fps,
                                                            CompletionHandler completionHandler) {
  // The exchange lets one start through until a stop or a failed device lock clears the flag, even
  // if two threads call together.
  if (willBeRunning_.exchange(true)) {
    RTCLogWarning("[Capture] startCaptureWithDevice already running, %s @ %ld fps", FormatText(format).c_str(),
                  static_cast<long>(fps));
    return;
  }
  std::weak_ptr<MirelRtcRTCCameraVideoCapturer> weak = weak_from_this();
  OnCaptureSessionQueue([weak, device, format, fps, completionHandler] {
    auto self = weak.lock();
    if (!self) return;
    RTCLogInfo("[Capture] startCaptureWithDevice %s @ %ld fps", FormatText(format).c_str(), static_cast<long>(fps));
    // The exchange pairs each begin with the end in stopCaptureWithCompletionHandler, so a
    // repeated start does not leave notifications switched on.
    if (!self->generatingOrientationNotifications_.exchange(true)) {
      platform::dispatch::DispatchQueue::Main()->Async(
          [] { platform::media::CaptureDeviceOrientation::beginGeneratingNotifications(); });
    }
    {
      std::lock_guard<std::mutex> lock(self->mutex_);
      // Set before the configuration steps, because they read the device back through
      // currentDevice().
      self->currentDevice_ = device;
    }
    // This text is reported when there is no device at all, since the lock call is then skipped.
    std::string error = "no camera";
    if (!device || !device->lockForConfiguration(&error)) {
      RTCLogError("Failed to lock device %s. Error: %s", device ? device->localizedName().c_str() : "(null)",
                  error.c_str());
      if (completionHandler) completionHandler(error);
      // Without this reset a later start would be turned away as already running.
      self->willBeRunning_ = false;
      return;
    }
    // The input comes first: the connection joins input and output, so its orientation is set
    // again after the input was replaced.
    self->reconfigureCaptureSessionInput();
    self->updateOrientation();
    if (format) {
      self->updateDeviceCaptureFormat(*format, fps);
      self->updateVideoDataOutputPixelFormat(*format);
    }
    // The device stays locked until the session runs, so nobody else can change the format just
    // applied.
    self->captureSession_->startRunning();
    device->unlockForConfiguration();
    self->isRunning_ = true;
    if (completionHandler) completionHandler(std::nullopt);
  });
}

// The flag is cleared at once on the calling thread, so a start made right after the stop is
// accepted and its work is posted behind the stop. The completion handler is also called when the
// capturer no longer exists by the time the block runs.
void MirelRtcRTCCameraVideoCapturer::stopCaptureWithCompletionHandler(CompletionHandler completionHandler) {
  willBeRunning_ = false;
  std::weak_ptr<MirelRtcRTCCameraVideoCapturer> weak = weak_from_this();
  OnCaptureSessionQueue([weak, completionHandler] {
    auto self = weak.lock();
    if (!self) {
      if (completionHandler) completionHandler(std::nullopt);
      return;
    }
    RTCLogInfo("RTCCameraVideoCapturer Stop");
    std::shared_ptr<platform::dispatch::TimerSource> timer;
    {
      std::lock_guard<std::mutex> lock(self->mutex_);
      self->currentDevice_.reset();
      timer = std::move(self->repeatTimer_);  // no black or repeated frames after a stop
    }
    // Cancelled after mutex_ is released, like the other places that take the timer out.
    if (timer) timer->Cancel();
    for (const auto& input : self->captureSession_->inputs()) self->captureSession_->removeInput(input);
    self->captureSession_->stopRunning();
    if (self->generatingOrientationNotifications_.exchange(false)) {
      platform::dispatch::DispatchQueue::Main()->Async(
          [] { platform::media::CaptureDeviceOrientation::endGeneratingNotifications(); });
    }
    self->isRunning_ = false;
    if (completionHandler) completionHandler(std::nullopt);
  });
}

// Flips the face and, if a camera is in use, swaps the input within the existing session without
// stopping it. The device is chosen when the block runs, so it follows the face set by then, not
// the one at the time of the call.
void MirelRtcRTCCameraVideoCapturer::switchCamera() {
  cameraFace_ = !cameraFace_;
  if (!currentDevice()) return;  // the new face applies at the next start
  std::weak_ptr<MirelRtcRTCCameraVideoCapturer> weak = weak_from_this();
  OnCaptureSessionQueue([weak] {
    auto self = weak.lock();
    if (!self) return;
    // captureOutput drops the next three frames that fit the format, which covers the changeover
    // between the cameras. Frames of the wrong size are rejected earlier and do not count.
    self->skipFrames_ = 3;
    std::shared_ptr<CaptureDevice> device;
    std::optional<CaptureDeviceFormat> format;
    int64_t fps = 0;
    self->chooseCapture(&device, &format, &fps);
    {
      std::lock_guard<std::mutex> lock(self->mutex_);
      self->currentDevice_ = device;
    }
    std::string error;
    if (device && device->lockForConfiguration(&error)) {
      self->reconfigureCaptureSessionInput();
      self->updateOrientation();
      if (format) {
        self->updateDeviceCaptureFormat(*format, fps);
        self->updateVideoDataOutputPixelFormat(*format);
      }
      device->unlockForConfiguration();
    } else {
      RTCLogError("Failed to lock device %s", device ? device->localizedName().c_str() : "(null)");
      // Lets a later startCapture pass its guard and set up the camera again.
      self->willBeRunning_ = false;
    }
  });
}

// switchCamera is a toggle, so asking for the side already in use must do nothing, or it would
// turn to the other one.
void MirelRtcRTCCameraVideoCapturer::setCameraPosition(bool front) {
  if (front != cameraFace_.load()) switchCamera();
}

void MirelRtcRTCCameraVideoCapturer::setCameraFocusPoint(CapturePoint point) {
  auto device = currentDevice();
  if (!device || !device->lockForConfiguration(nullptr)) return;
  if (device->isFocusModeSupported(platform::media::CaptureFocusMode::kAutoFocus)) {
    // The point goes in before the mode, because setting the mode is what starts the focusing, and
    // it uses the point set by then.
    device->setFocusPointOfInterest(point);
    device->setFocusMode(platform::media::CaptureFocusMode::kAutoFocus);
  }
  device->unlockForConfiguration();
}

void MirelRtcRTCCameraVideoCapturer::setEnableAutoUpdateOrientation(bool enable) {
  // exchange returns the former value, so setting the same value again queues no work.
  if (enableAutoUpdateOrientation_.exchange(enable) == enable) return;
  queueOrientationUpdate();
}

// While automatic updating is on, the value is only remembered; updateOrientation uses it once
// that is switched off.
void MirelRtcRTCCameraVideoCapturer::setOutputOrientation(int64_t orientation) {
  if (outputOrientation_.exchange(orientation) == orientation) return;
  queueOrientationUpdate();
}

void MirelRtcRTCCameraVideoCapturer::queueOrientationUpdate() {
  std::weak_ptr<MirelRtcRTCCameraVideoCapturer> weak = weak_from_this();
  OnCaptureSessionQueue([weak] {
    if (auto self = weak.lock()) self->updateOrientation();
  });
}

// Belongs on the capture-session queue, where the start, the switch and queueOrientationUpdate run
// it.
void MirelRtcRTCCameraVideoCapturer::updateOrientation() {
  const int64_t o = enableAutoUpdateOrientation_ ? platform::media::CaptureDeviceOrientation::current()
                                                 : outputOrientation_.load();
  orientation_ = o;
  auto& connection = videoDataOutput_->connection();
  if (connection.isVideoOrientationSupported()) {
    // Only upside down and the two landscapes pass through; anything else becomes portrait, so 5
    // (face up) and 0 (unknown) both give 1. orientation_ keeps the unmapped value.
    connection.setVideoOrientation(o == 2 || o == 3 || o == 4 ? o : 1);
  }
}

void MirelRtcRTCCameraVideoCapturer::reconfigureCaptureSessionInput() {
  std::string error;
  // The new input is made before the old one is removed, so a failure here leaves the session as
  // it was.
  auto input = platform::media::CaptureDeviceInput::deviceInputWithDevice(currentDevice(), &error);
  if (!input) {
    RTCLogError("Failed to create front camera input: %s", error.c_str());
    return;
  }
  // Between begin and commit the removal and the addition count as one change. The old input must
  // go first, since a session may refuse a second camera beside it.
  captureSession_->beginConfiguration();
  for (const auto& old : captureSession_->inputs()) captureSession_->removeInput(old);
  if (captureSession_->canAddInput(input)) {
    captureSession_->addInput(input);
  } else {
    RTCLogError("Cannot add camera as an input to the session.");
  }
  captureSession_->commitConfiguration();
}

// The caller must hold the device's configuration lock. format_ is stored before the device
// changes over, and from then on captureOutput rejects frames that still have another size.
void MirelRtcRTCCameraVideoCapturer::updateDeviceCaptureFormat(const CaptureDeviceFormat& format, int64_t fps) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    format_ = format;
  }
  const int max = frameRateForFormat(format);
  // A rate above the format's limit is lowered, not refused: 60 on a 30 fps format becomes 30, a
  // shortest frame duration of 1/30 s.
  if (max < fps) {
    RTCLogWarning("[Capture] fps %ld exceed max range: %d", static_cast<long>(fps), max);
    fps = max;
  }
  auto device = currentDevice();
  if (!device) return;
  // The format is set before the duration, because a change of format resets the frame durations.
  // The fps check keeps a zero out of the denominator.
  const bool ok = device->setActiveFormat(format) &&
                  fps > 0 && device->setActiveVideoMinFrameDuration(platform::media::MediaTime::Make(1, static_cast<int32_t>(fps)));
  if (!ok) RTCLogError("Failed to set active format!\n User info:%s", FormatText(format).c_str());
}

void MirelRtcRTCCameraVideoCapturer::updateVideoDataOutputPixelFormat(const CaptureDeviceFormat& format) {
  const auto& supported = supportedPixelFormats();
  uint32_t pixelFormat = format.mediaSubType;
  if (std::find(supported.begin(), supported.end(), pixelFormat) == supported.end()) {
    pixelFormat = preferredOutputPixelFormat();
  }
  // The output is touched only when the pixel format really differs from the last one applied.
  if (outputPixelFormat_.exchange(pixelFormat) != pixelFormat) videoDataOutput_->setVideoPixelFormat(pixelFormat);
}

// Runs on frameQueue_ for each camera buffer: checks its size, uses up pending skips, then hands
// the frame to the delegate and, if needed, keeps it for an interruption.
void MirelRtcRTCCameraVideoCapturer::captureOutput(platform::media::CaptureVideoDataOutput*,
                                                   const std::shared_ptr<CaptureSampleBuffer>& sampleBuffer) {
  if (!sampleBuffer || !sampleBuffer->IsUsable()) return;
  const auto& buffer = sampleBuffer->image_buffer;
  const auto format = this->format();
  // The connection turns the buffers: portrait output gives the format turned a quarter, landscape
  // output the format as it is. Anything else is left over from another format.
  const bool portrait = format && buffer->width() == format->height && buffer->height() == format->width;
  const bool landscape = format && buffer->width() == format->width && buffer->height() == format->height;
  // With a 1280x720 format, 720x1280 passes as portrait and 1280x720 as landscape, while 640x480
  // is dropped. Before a format is set, both tests fail and the frame is dropped too.
  if (!portrait && !landscape) {
    RTCLogWarning("didOutputSampleBuffer error pixelbuffer, size: current:[%zu, %zu], target:[%d, %d]",
                  static_cast<size_t>(buffer->width()), static_cast<size_t>(buffer->height()),
                  format ? format->width : 0, format ? format->height : 0);
    return;
  }
  int32_t skip = skipFrames_.load();
  // Counts down without going below zero, even if switchCamera writes a new 3 in between; a failed
  // exchange reloads skip and tries again. skip keeps the value before the decrement: 3, 2 and 1
  // each drop a frame, 0 lets it through.
  while (skip > 0 && !skipFrames_.compare_exchange_weak(skip, skip - 1)) {
  }
  if (skip > 0) return;

  const uint64_t nowMs = static_cast<uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(clock_->Now()).count());
  // Limits this log line to about one a second: after one at 5000 ms the next can come from 6001
  // ms.
  if (nowMs > lastTime_.load() + 1000) {
    lastTime_ = nowMs;
    RTCLogInfo("didOutputSampleBuffer width:%d, height:%d", buffer->width(), buffer->height());
  }
  auto delegate = captureDelegate();
  if (delegate) delegate->capturer(this, uint64_t{0});
  auto frame = RtcVideoFrame::frameWithPixelBuffer(buffer, sampleBuffer->presentation_time);
  // The connection has already turned the picture, so a further rotation would turn it twice.
  frame->setRotation(0);
  if (delegate) delegate->capturer(this, frame);
  if (videoBgPushMode_ != 0) {
    std::lock_guard<std::mutex> lock(mutex_);
    // A frame object of its own, because repeatLastFrame changes the time of the stored one while
    // the delegate may still hold the first. Mode 0 repeats nothing, so nothing is kept for it.
    lastFrame_ = RtcVideoFrame::frameWithPixelBuffer(buffer, frame->time());
  }
}

// In mode 0 the interruption is only logged. Otherwise a timer starts that calls repeatLastFrame
// at the capture rate until the interruption ends or the capture stops.
void MirelRtcRTCCameraVideoCapturer::handleInterruption(const platform::foundation::Notification& n) {
  const char* reason = "";
  switch (n.userInfo.get("reason", 0).asInt()) {
    case 1: reason = "VideoDeviceNotAvailableInBackground"; break;
    case 2: reason = "AudioDeviceInUseByAnotherClient"; break;
    case 3: reason = "VideoDeviceInUseByAnotherClient"; break;
    case 4: reason = "VideoDeviceNotAvailableWithMultipleForegroundApps"; break;
    default: break;
  }
  const int64_t mode = videoBgPushMode_.load();
  RTCLogInfo("Capture session interrupted: %s, mode:%d", reason, static_cast<int>(mode));
  if (mode == 0) return;
  interrupted_ = true;
  // Below 1 fps (capture at the format's rate) the repetition follows the applied rate.
  double rate = fps_.load();
  // A set rate wins, then the device's active rate, then 15. With fps_ at 0 and a device running
  // at 30 the interval is 1/30 s; without a device it is 1/15 s, or 66666667 ns after rounding.
  if (rate < 1) {
    auto device = currentDevice();
    rate = device ? device->activeFrameRate() : 0;
    if (rate < 1) rate = 15;
  }
  const double interval = 1.0 / rate;
  // A timer on the frame queue rather than a sleeping loop on the capture-session queue: a stop or
  // a switch during the interruption is not held up, and no thread is parked.
  auto timer = platform::dispatch::TimerSource::Create(frameQueue_);
  const auto step = std::chrono::nanoseconds(static_cast<int64_t>(std::llround(interval * 1e9)));
  timer->SetTimer(step, step);
  std::weak_ptr<MirelRtcRTCCameraVideoCapturer> weak = weak_from_this();
  timer->SetEventHandler([weak, interval] {
    auto self = weak.lock();
    // interrupted_ is tested again at each tick, since an event already due can still run after
    // the interruption has ended.
    if (self && self->interrupted_) self->repeatLastFrame(interval);
  });
  std::shared_ptr<platform::dispatch::TimerSource> previous;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // A second interruption without an end in between replaces the first timer; otherwise both
    // would push frames and the time would advance twice as fast.
    previous = std::exchange(repeatTimer_, timer);
  }
  if (previous) previous->Cancel();
  timer->Resume();
}

void MirelRtcRTCCameraVideoCapturer::handleInterruptionEnded() {
  RTCLogInfo("Capture session interruption ended.");
  if (videoBgPushMode_ == 0) return;
  // Cleared before the timer is cancelled, so a tick that is already due sends nothing.
  interrupted_ = false;
  std::shared_ptr<platform::dispatch::TimerSource> timer;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    timer = std::move(repeatTimer_);
  }
  if (timer) timer->Cancel();
}

void MirelRtcRTCCameraVideoCapturer::repeatLastFrame(double interval) {
  const int64_t mode = videoBgPushMode_.load();
  std::shared_ptr<RtcVideoFrame> last;
  platform::media::MediaTime time;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!lastFrame_ || !lastFrame_->pixelBuffer()) return;
    last = lastFrame_;
    // Each repeat builds on the time of the one before, so times keep rising: from 10.0 s at an
    // interval of 0.5 s come 10.5 and 11.0. The new time is stored back under the lock, while
    // copying and delivery happen outside it.
    time = platform::media::MediaTime::MakeWithSeconds(last->time().Seconds() + interval, 1000000000);
    lastFrame_->setTime(time);
  }
  const PixelBuffer& image = *last->pixelBuffer();
  std::shared_ptr<PixelBuffer> buffer;
  if (mode == 2) {
    // The receiver gets its own buffer, so the stored picture stays as it is for the next repeat.
    buffer = MRTCVideoBufferWatermarkNode::copyPixelBuffer(image);
  } else {
    buffer = PixelBuffer::Create(image.format(), image.width(), image.height());
    if (buffer) buffer->Fill(0, 128, 128);  // black in both 4:2:0 layouts
  }
  // The time has already moved on, so a failed allocation leaves a gap of one frame and the next
  // tick continues after it.
  if (!buffer) return;
  auto frame = RtcVideoFrame::frameWithPixelBuffer(buffer, time);
  frame->setRotation(last->rotation());
  if (auto delegate = captureDelegate()) delegate->capturer(this, frame);
}

// Sorts session errors on the capture-session queue, where the retry flag is also cleared. A reset
// of the media services leads to a restart each time; other errors go through the single retry of
// handleFatalError.
void MirelRtcRTCCameraVideoCapturer::handleRuntimeError(const platform::foundation::Notification& n) {
  const int code = n.userInfo.get("code", 0).asInt();
  RTCLogError("Capture session runtime error: %s, mode:%d", n.userInfo.get("description", "").asString().c_str(),
              static_cast<int>(videoBgPushMode_.load()));
  std::weak_ptr<MirelRtcRTCCameraVideoCapturer> weak = weak_from_this();
  OnCaptureSessionQueue([weak, code] {
    auto self = weak.lock();
    if (!self) return;
    if (code == platform::media::kCaptureErrorMediaServicesWereReset) {
      self->handleNonFatalError();
    } else {
      self->handleFatalError();
    }
  });
}

// Allows one restart per successful start. The first error restarts and sets the flag; another one
// before the session reports that it started is only logged. The observer for that report clears
// the flag again.
void MirelRtcRTCCameraVideoCapturer::handleFatalError() {
  if (hasRetriedOnFatalError_) {
    RTCLogError("Previous fatal error recovery failed.");
    return;
  }
  RTCLogWarning("Attempting to recover from fatal capture error.");
  handleNonFatalError();
  hasRetriedOnFatalError_ = true;
}

void MirelRtcRTCCameraVideoCapturer::handleNonFatalError() {
  std::weak_ptr<MirelRtcRTCCameraVideoCapturer> weak = weak_from_this();
  OnCaptureSessionQueue([weak] {
    auto self = weak.lock();
    if (!self) return;
    RTCLogInfo("Restarting capture session after error.");
    // Checked when the block runs, so a stop carried out in the meantime prevents the restart.
    // Input and format stay as configured; the session is only set running again.
    if (self->isRunning_) self->captureSession_->startRunning();
  });
}
