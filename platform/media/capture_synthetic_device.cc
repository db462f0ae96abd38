/*
 * Turns a repeating timer into a stream of camera frames. startStreaming settles format and rate,
 * builds the frame generator and arms the timer on the device's serial queue; each firing runs
 * produce(), which makes a frame under streamMutex_ and hands it over with the lock released.
 * stopStreaming cancels the timer and waits out a firing in progress, and a configuration change
 * restarts a running stream with the same handler.
 */
#include "platform/media/capture_synthetic_device.h"

#include <chrono>
#include <cmath>

namespace platform::media {

// The queue label reads the member uniqueID_, because the parameter has been moved from by then;
// uniqueID_ must therefore stay declared ahead of queue_.
SyntheticCaptureDevice::SyntheticCaptureDevice(std::string uniqueID, std::string name,
                                               CaptureDevicePosition position,
                                               std::vector<CaptureDeviceFormat> formats)
    : uniqueID_(std::move(uniqueID)),
      name_(std::move(name)),
      position_(position),
      formats_(std::move(formats)),
      queue_(dispatch::DispatchQueue::CreateSerial("capture.synthetic." + uniqueID_)) {}

// The timer's event handler holds a bare this, so the stream has to end before the members go.
SyntheticCaptureDevice::~SyntheticCaptureDevice() { stopStreaming(); }

std::vector<std::shared_ptr<CaptureDevice>> SyntheticCaptureDevice::DefaultDevices() {
  std::vector<CaptureDeviceFormat> formats;
  for (auto [w, h] : {std::pair{640, 480}, {960, 540}, {1280, 720}, {1920, 1080}}) {
    formats.push_back({kCapturePixelFormat420v, w, h, {{1, 30}}});
    formats.push_back({kCapturePixelFormat420f, w, h, {{1, 30}}});
  }
  return {std::make_shared<SyntheticCaptureDevice>("synthetic-front", "Synthetic Front Camera",
                                                   CaptureDevicePosition::kFront, formats),
          std::make_shared<SyntheticCaptureDevice>("synthetic-back", "Synthetic Back Camera",
                                                   CaptureDevicePosition::kBack, formats)};
}

bool SyntheticCaptureDevice::canLock(std::string* error) {
  if (!refusesLock_) return true;
  if (error) *error = "the device is in use by another client";
  return false;
}

bool SyntheticCaptureDevice::startStreaming(FrameHandler handler, std::string* error) {
  auto format = activeFormat();
  // With nothing selected, the first offered format is used, at its highest rate; an empty format
  // list ends in the error below.
  if (!format && !formats_.empty()) format = formats_.front();
  double rate = activeFrameRate();
  if (rate <= 0 && format) rate = CaptureMaxFrameRate(*format);
  if (!format || rate <= 0) {
    if (error) *error = "no active format";
    return false;
  }
  // Built before the old stream is stopped, so a format the generator refuses leaves a running
  // stream as it was.
  auto camera = SyntheticCamera::Create(format->width, format->height);
  if (!camera) {
    if (error) *error = "format too small for the synthetic camera";
    return false;
  }
  // Has to come before the lock below: stopStreaming takes streamMutex_ itself, and a std::mutex
  // cannot be locked twice by one thread.
  stopStreaming();
  std::lock_guard<std::mutex> lock(streamMutex_);
  camera_ = std::move(camera);
  handler_ = std::move(handler);
  clock_ = dispatch::CurrentClock();
  timer_ = dispatch::TimerSource::Create(queue_);
  // Frame interval rounded to whole nanoseconds: 30 fps gives 33333333.
  const auto interval = std::chrono::nanoseconds(static_cast<int64_t>(std::llround(1e9 / rate)));
  timer_->SetTimer(interval, interval);
  timer_->SetEventHandler([this] { produce(); });
  timer_->Resume();
  return true;
}

void SyntheticCaptureDevice::activeConfigurationChanged() {
  FrameHandler handler;
  {
    std::lock_guard<std::mutex> lock(streamMutex_);
    if (!timer_) return;
    // Copied out because the restart goes through stopStreaming, which clears handler_.
    handler = handler_;
  }
  startStreaming(std::move(handler), nullptr);
}

void SyntheticCaptureDevice::stopStreaming() {
  std::shared_ptr<dispatch::TimerSource> timer;
  {
    std::lock_guard<std::mutex> lock(streamMutex_);
    // Moving the pointer out leaves timer_ null, which makes a firing that takes the lock later
    // return early in produce().
    timer = std::move(timer_);
  }
  if (timer) timer->Cancel();
  // A firing already running finishes on the device queue; wait for it unless we are on it.
  if (dispatch::DispatchQueue::Current() != queue_.get()) queue_->Sync([] {});
  std::lock_guard<std::mutex> lock(streamMutex_);
  handler_ = nullptr;
}

void SyntheticCaptureDevice::produce() {
  FrameHandler handler;
  CaptureDeviceFrame frame;
  {
    std::lock_guard<std::mutex> lock(streamMutex_);
    if (!timer_ || !handler_ || !camera_) return;
    frame.buffer = camera_->NextFrame();
    frame.presentation_time = MediaTime::Make(clock_->Now().count(), 1000000000);
    // The handler runs from a copy after the lock is released, so it may itself call
    // stopStreaming, which locks streamMutex_.
    handler = handler_;
  }
  if (!frame.buffer) return;
  ++produced_;
  handler(frame);
}

}  // namespace platform::media
