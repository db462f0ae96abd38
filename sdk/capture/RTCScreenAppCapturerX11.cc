/*
 * Runs X11 screen grabs on a dedicated thread and passes each picture to the capture delegate.
 * startCapture marks the capturer active and spawns run, which opens the display, reports the
 * start after its first good grab and then loops. stopCapture and the destructor raise
 * stopRequested_, wake the thread and join it. mutex_ guards the thread handle, sizes, delegates
 * and stop flag, while the atomic state_ decides, by its swap to 0, which side reports the end.
 */
#include "sdk/capture/RTCScreenAppCapturerX11.h"

#include <chrono>

#include "platform/media/media_time.h"
#include "platform/media/screen_capture_x11.h"
#include "sdk/MirelRtcRoom/common/RTCExtensionFactory.h"
#include "sdk/util/RTCLogging.h"

namespace {

std::mutex g_displayMutex;
std::string g_display;

int32_t ErrorCode(platform::media::X11ScreenCapture::Error error) {
  using Error = platform::media::X11ScreenCapture::Error;
  switch (error) {
    case Error::kNoSharedMemory:
      return RTCScreenAppCapturerX11::kErrorNoSharedMemory;
    case Error::kUnsupportedFormat:
      return RTCScreenAppCapturerX11::kErrorUnsupportedScreen;
    default:
      return RTCScreenAppCapturerX11::kErrorNoDisplay;
  }
}

}  // namespace

void RTCScreenAppCapturerX11::registerPlugin() {
  RTCExtensionRegistry::shared().registerClass<RTCScreenAppCapturerX11>(kRtcExtScreenAppCapturer);
}

void RTCScreenAppCapturerX11::unregisterPlugin() {
  RTCExtensionRegistry::shared().unregisterClass(kRtcExtScreenAppCapturer);
}

// startCapture copies the name, so a change also reaches existing instances at their next start
// and leaves a running capture alone.
void RTCScreenAppCapturerX11::setDisplayName(const std::string& display) {
  std::lock_guard<std::mutex> lock(g_displayMutex);
  g_display = display;
}

RTCScreenAppCapturerX11::RTCScreenAppCapturerX11() : clock_(platform::dispatch::CurrentClock()) {}

RTCScreenAppCapturerX11::~RTCScreenAppCapturerX11() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopRequested_ = true;
  }
  wake_.notify_all();
  joinThread();
}

void RTCScreenAppCapturerX11::didCreateCaptureDelegate(const std::shared_ptr<MirelMediaCapturerDelegate>& delegate) {
  // A delegate of another kind is ignored and the previous one stays.
  auto video = std::dynamic_pointer_cast<MirelVideoCapturerDelegate>(delegate);
  if (!video) return;
  std::lock_guard<std::mutex> lock(mutex_);
  captureDelegate_ = video;
}

std::shared_ptr<MirelVideoCapturerDelegate> RTCScreenAppCapturerX11::captureDelegate() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return captureDelegate_.lock();
}

void RTCScreenAppCapturerX11::setDelegate(std::weak_ptr<RTCScreenVideoCapturerDelegate> delegate) {
  std::lock_guard<std::mutex> lock(mutex_);
  delegate_ = std::move(delegate);
}

std::shared_ptr<RTCScreenVideoCapturerDelegate> RTCScreenAppCapturerX11::delegate() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return delegate_.lock();
}

platform::media::CaptureSize RTCScreenAppCapturerX11::resolution() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return resolution_;
}

void RTCScreenAppCapturerX11::setResolution(CaptureSize resolution) {
  std::lock_guard<std::mutex> lock(mutex_);
  resolution_ = resolution;
}

platform::media::CaptureSize RTCScreenAppCapturerX11::outputCropSize() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return outputCropSize_;
}

void RTCScreenAppCapturerX11::setOutputCropSize(CaptureSize size) {
  std::lock_guard<std::mutex> lock(mutex_);
  outputCropSize_ = size;
}

void RTCScreenAppCapturerX11::updateScreenShareParams(const MRTCScreenShareParams& params) {
  MRTCScreenShareParams copy = params;
  const auto& video = copy.videoCaptureParams();
  // Zero means unset: 1280 by 0 leaves the size as it was, and a zero rate keeps the current fps.
  if (video.videoFps != 0) setFps(video.videoFps);
  if (video.videoWidth != 0 && video.videoHeight != 0) setResolution({double(video.videoWidth), double(video.videoHeight)});
}

// The handle is moved out under the lock and joined after its release, because run takes mutex_ in
// its loop; joining with it held would deadlock.
void RTCScreenAppCapturerX11::joinThread() {
  std::thread thread;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!thread_.joinable()) return;
    if (thread_.get_id() == std::this_thread::get_id()) {
      thread_.detach();  // a stop from inside the capture thread: it ends by itself
      return;
    }
    thread = std::move(thread_);
  }
  thread.join();
}

void RTCScreenAppCapturerX11::startCapture() {
  if (state_.load() != 0) return;
  // A failure leaves thread_ joinable, and assigning over a joinable std::thread terminates the
  // process.
  joinThread();  // the thread of a capture that failed
  std::string display;
  {
    std::lock_guard<std::mutex> lock(g_displayMutex);
    display = g_display;
  }
  std::lock_guard<std::mutex> lock(mutex_);
  stopRequested_ = false;
  // Set before the thread exists, so that an immediate failure finds 1 in its exchange and is
  // reported.
  state_.store(1);
  thread_ = std::thread(&RTCScreenAppCapturerX11::run, weak_from_this(), display);
}

void RTCScreenAppCapturerX11::stopCapture() {
  {
    // Changing the flag under mutex_ keeps the wake-up from falling between the thread's check and
    // its sleep.
    std::lock_guard<std::mutex> lock(mutex_);
    stopRequested_ = true;
  }
  wake_.notify_all();
  joinThread();
  // Only a running capture reports its stop; after a failure it was reported already.
  if (state_.exchange(0) == 0) return;
  if (log_.load()) RTCLogInfo("[Screen] capture stopped");
  // Called without mutex_ held, so the receiver can use the accessors that lock it.
  if (auto d = delegate()) d->rtcScreenVideoCapturerDidStopped(*this, std::nullopt);
}

// The capture thread: open, report the start, then grab and deliver at the frame rate until stopped.
// Each step holds the capturer; once the last owner let go it ends without touching it.
void RTCScreenAppCapturerX11::run(std::weak_ptr<RTCScreenAppCapturerX11> weak, std::string display) {
  using platform::media::X11ScreenCapture;
  X11ScreenCapture::Error error = X11ScreenCapture::Error::kNone;
  std::string description;
  auto capture = X11ScreenCapture::Open(display, &error, &description);
  // A failure before the first frame is a failed start, a later one a stop with an error.
  auto fail = [](RTCScreenAppCapturerX11& self, int32_t code, const std::string& text, bool started) {
    RTCLogError("[Screen] capture failed: %d %s", code, text.c_str());
    // A stop that raced the failure has the last word.
    if (self.state_.exchange(0) == 0) return;
    auto d = self.delegate();
    if (!d) return;
    if (started) {
      d->rtcScreenVideoCapturerDidStopped(self, RTCScreenCaptureError{code, text});
    } else {
      d->rtcScreenVideoCapturerDidStartCompleted(self, RTCScreenCaptureError{code, text});
    }
  };
  if (!capture) {
    if (auto self = weak.lock()) fail(*self, ErrorCode(error), description, false);
    return;
  }
  bool started = false;
  // A deadline of now lets the first grab run without waiting a frame interval.
  auto next = std::chrono::steady_clock::now();
  for (;;) {
    // If the owners let go during this pass, this is the last reference and the destructor runs on
    // this thread, where joinThread detaches instead of joining itself.
    auto self = weak.lock();
    if (!self) return;
    {
      std::unique_lock<std::mutex> lock(self->mutex_);
      if (self->wake_.wait_until(lock, next, [&] { return self->stopRequested_; })) return;
    }
    const int32_t wanted = self->fps_.load();
    const int32_t fps = wanted > 0 ? std::min(wanted, 60) : kDefaultFps;
    // Advancing from the previous deadline keeps grab time out of the interval: 15 fps gives 66666
    // microseconds, and a wanted 90 is capped at 60, giving 16666.
    next += std::chrono::microseconds(1000000 / fps);
    const auto now = std::chrono::steady_clock::now();
    if (next < now) next = now;  // a slow grab: no burst to catch up
    auto buffer = capture->Grab(self->resolution());
    if (!buffer) {
      fail(*self, kErrorDisplayLost, "the screen can no longer be read", started);
      return;
    }
    // The start counts only once a picture was read, so success is reported just before the first
    // frame is delivered.
    if (!started) {
      started = true;
      if (self->log_.load()) RTCLogInfo("[Screen] capturing %dx%d", capture->width(), capture->height());
      if (auto d = self->delegate()) d->rtcScreenVideoCapturerDidStartCompleted(*self, std::nullopt);
    }
    // The clock's count is taken as nanoseconds, hence the scale of 1000000000, and is read after
    // the grab.
    const auto time = platform::media::MediaTime::Make(self->clock_->Now().count(), 1000000000);
    auto frame = RtcVideoFrame::frameWithPixelBuffer(std::move(buffer), time);
    if (auto sink = self->captureDelegate(); sink && frame) sink->capturer(self.get(), frame);
  }
}
