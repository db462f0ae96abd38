/*
 * Connects one camera to one output and decides when the camera streams. Changes to the input,
 * running or interruption state update fields under mutex_, and restartStreamLocked then starts or
 * stops the device from them. Frames bypass the session: the device's handler calls deliver on the
 * output, which turns the picture and passes it to the delegate's queue. Notifications are posted
 * after mutex_ is released, so an observer waiting for another thread that uses the session does
 * not block it.
 */
#include "platform/media/capture_session.h"

#include <libyuv.h>

#include <algorithm>

#include "platform/foundation/notification_center.h"

namespace platform::media {

namespace {

// The device's picture turned for the connection's orientation, as NV12.
std::shared_ptr<PixelBuffer> Orient(const PixelBuffer& in, int64_t orientation) {
  // Returns nullptr when no turn is needed as well as on failure; deliver then passes on the
  // device's own picture.
  libyuv::RotationMode mode = libyuv::kRotate0;
  if (orientation == 1) mode = libyuv::kRotate90;
  if (orientation == 2) mode = libyuv::kRotate270;
  if (mode == libyuv::kRotate0 || in.format() != PixelFormat::kNV12) return nullptr;
  // Both turns are quarter turns, so the sides swap: 1280x720 becomes 720x1280. The rotation
  // writes I420, which is then packed back into NV12.
  const int w = in.height();
  const int h = in.width();
  auto i420 = PixelBuffer::Create(PixelFormat::kI420, w, h);
  auto out = PixelBuffer::Create(PixelFormat::kNV12, w, h);
  if (!i420 || !out) return nullptr;
  libyuv::NV12ToI420Rotate(in.planeData(0), in.planeStride(0), in.planeData(1), in.planeStride(1),
                           i420->planeData(0), i420->planeStride(0), i420->planeData(1), i420->planeStride(1),
                           i420->planeData(2), i420->planeStride(2), in.width(), in.height(), mode);
  libyuv::I420ToNV12(i420->planeData(0), i420->planeStride(0), i420->planeData(1), i420->planeStride(1),
                     i420->planeData(2), i420->planeStride(2), out->planeData(0), out->planeStride(0),
                     out->planeData(1), out->planeStride(1), w, h);
  return out;
}

}  // namespace

void CaptureVideoDataOutput::setSampleBufferDelegate(
    std::weak_ptr<CaptureVideoDataOutputSampleBufferDelegate> delegate,
    std::shared_ptr<dispatch::DispatchQueue> queue) {
  // Both are replaced under one lock, so deliver never pairs an old delegate with a new queue.
  std::lock_guard<std::mutex> lock(mutex_);
  delegate_ = std::move(delegate);
  queue_ = std::move(queue);
}

void CaptureVideoDataOutput::deliver(const CaptureDeviceFrame& frame) {
  std::weak_ptr<CaptureVideoDataOutputSampleBufferDelegate> delegate;
  std::shared_ptr<dispatch::DispatchQueue> queue;
  {
    // Copying lets the lock go before the slow rotation, so changing the delegate does not wait
    // for it.
    std::lock_guard<std::mutex> lock(mutex_);
    delegate = delegate_;
    queue = queue_;
  }
  if (!queue || !frame.buffer) return;
  auto buffer = Orient(*frame.buffer, connection_.videoOrientation());
  if (!buffer) buffer = frame.buffer;
  auto format = ImageFormatDescription::CreateForImageBuffer(buffer.get());
  auto sample = CaptureSampleBuffer::CreateReadyWithImageBuffer(buffer, format, frame.presentation_time);
  queue->Async([this, delegate, sample] {
    // The weak reference is resolved only when the task runs; if the delegate has gone by then,
    // the sample is dropped.
    if (auto d = delegate.lock()) d->captureOutput(this, sample);
  });
}

std::shared_ptr<CaptureDeviceInput> CaptureDeviceInput::deviceInputWithDevice(std::shared_ptr<CaptureDevice> device,
                                                                              std::string* error) {
  if (!device) {
    if (error) *error = "no device";
    return nullptr;
  }
  return std::shared_ptr<CaptureDeviceInput>(new CaptureDeviceInput(std::move(device)));
}

CaptureSession::~CaptureSession() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  stopStreamLocked();
}

bool CaptureSession::canAddOutput(const std::shared_ptr<CaptureVideoDataOutput>& output) const {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return output && !output_;
}

void CaptureSession::addOutput(const std::shared_ptr<CaptureVideoDataOutput>& output) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  // Adding an output does not start the stream by itself, so add it before startRunning or between
  // begin and commit.
  if (output && !output_) output_ = output;
}

bool CaptureSession::canAddInput(const std::shared_ptr<CaptureDeviceInput>& input) const {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return input && inputs_.empty();  // one camera at a time
}

void CaptureSession::addInput(const std::shared_ptr<CaptureDeviceInput>& input) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  // canAddInput locks mutex_ again, which works because the mutex is recursive.
  if (!canAddInput(input)) return;
  inputs_.push_back(input);
  if (configurationDepth_ == 0) restartStreamLocked();
}

void CaptureSession::removeInput(const std::shared_ptr<CaptureDeviceInput>& input) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  inputs_.erase(std::remove(inputs_.begin(), inputs_.end(), input), inputs_.end());
  // With the last input gone, the restart finds no device and just stops the stream.
  if (configurationDepth_ == 0) restartStreamLocked();
}

std::vector<std::shared_ptr<CaptureDeviceInput>> CaptureSession::inputs() const {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return inputs_;
}

void CaptureSession::beginConfiguration() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  ++configurationDepth_;
}

void CaptureSession::commitConfiguration() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  // Pairs nest: after two begins only the second commit restarts the stream. A commit without a
  // begin does nothing.
  if (configurationDepth_ > 0 && --configurationDepth_ == 0) restartStreamLocked();
}

void CaptureSession::startRunning() {
  {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (running_) return;
    // Must be set before the restart, which refuses to stream while running_ is false. It stays
    // set if the camera does not start, so a later restart can try again.
    running_ = true;
    restartStreamLocked();
    // A session whose camera does not stream has not started.
    if (!streaming_) return;
  }
  foundation::NotificationCenter::defaultCenter().postNotificationName(kCaptureSessionDidStartRunningNotification, this);
}

void CaptureSession::stopRunning() {
  {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (!running_) return;
    running_ = false;
    stopStreamLocked();
  }
  foundation::NotificationCenter::defaultCenter().postNotificationName(kCaptureSessionDidStopRunningNotification, this);
}

bool CaptureSession::isRunning() const {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return running_;
}

void CaptureSession::restartStreamLocked() {
  std::shared_ptr<CaptureDevice> device = inputs_.empty() ? nullptr : inputs_.front()->device();
  if (!running_ || interrupted_ || !device || !output_) {
    stopStreamLocked();
    return;
  }
  // The old stream ends before the new one starts, even on the same device, so two streams never
  // feed the output together.
  stopStreamLocked();
  // The handler holds the output weakly, so a streaming device does not keep it alive.
  std::weak_ptr<CaptureVideoDataOutput> output = output_;
  std::string error;
  if (device->startStreaming([output](const CaptureDeviceFrame& frame) {
        if (auto o = output.lock()) o->deliver(frame);
      }, &error)) {
    streaming_ = device;
  }
}

void CaptureSession::stopStreamLocked() {
  // streaming_ is the device that was actually started, so it is stopped correctly even after its
  // input has left inputs_.
  if (streaming_) streaming_->stopStreaming();
  streaming_.reset();
}

void CaptureSession::interrupt(int reason) {
  {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    // running_ is left alone: endInterruption resumes a session that was running, but not one
    // stopped in the meantime.
    interrupted_ = true;
    stopStreamLocked();
  }
  Json::Value info;
  info["reason"] = reason;
  foundation::NotificationCenter::defaultCenter().postNotificationName(kCaptureSessionWasInterruptedNotification,
                                                                       this, info);
}

void CaptureSession::endInterruption() {
  {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    interrupted_ = false;
    restartStreamLocked();
  }
  foundation::NotificationCenter::defaultCenter().postNotificationName(kCaptureSessionInterruptionEndedNotification,
                                                                       this);
}

void CaptureSession::reportRuntimeError(int code, const std::string& description) {
  {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    // Clearing running_ also lets the next startRunning get past its early return.
    running_ = false;  // the session stops on an error; the owner restarts it
    stopStreamLocked();
  }
  Json::Value info;
  info["code"] = code;
  info["description"] = description;
  foundation::NotificationCenter::defaultCenter().postNotificationName(kCaptureSessionRuntimeErrorNotification,
                                                                       this, info);
}

}  // namespace platform::media
