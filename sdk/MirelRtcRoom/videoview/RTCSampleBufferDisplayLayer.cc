/*
 * Shows each incoming frame on the layer and keeps the newest as the source for snapshots. Pixels
 * are enqueued on the calling thread, while rotation and mirroring only raise a flag that the next
 * frame turns into one transform update on the main queue. The mutex guards the sample buffer; the
 * other shared state is atomic.
 */
#include "sdk/MirelRtcRoom/videoview/RTCSampleBufferDisplayLayer.h"

#include "platform/dispatch/dispatch_queue.h"
#include "platform/ui/pixel_image.h"
#include "sdk/MirelRtcRoom/model/RtcVideoFrame.h"

RTCSampleBufferDisplayLayer::~RTCSampleBufferDisplayLayer() = default;

// Only a real change raises the flag: going from 0 to 90 does, a further 90 does not.
void RTCSampleBufferDisplayLayer::setRotation(uint64_t rotation) {
  if (rotation_.exchange(rotation) != rotation) shouldUpdateTransform_ = true;
}

void RTCSampleBufferDisplayLayer::setMirrored(bool mirrored) {
  if (mirrored_.exchange(mirrored) != mirrored) shouldUpdateTransform_ = true;
}

std::shared_ptr<RTCSampleBufferDisplayLayer::SampleBuffer> RTCSampleBufferDisplayLayer::buffer() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return buffer_;
}

void RTCSampleBufferDisplayLayer::inputVideoFrame(const std::shared_ptr<RtcVideoFrame>& frame,
                                                  RTCVideoBufferOutput*) {
  // No pixel buffer, no format description: the frame is dropped.
  if (!frame || !frame->pixelBuffer()) return;
  auto sample = std::make_shared<SampleBuffer>();
  sample->pixelBuffer = frame->pixelBuffer();
  sample->presentationTime = frame->time();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    buffer_ = sample;
  }
  setRotation(frame->rotation());
  // A failed layer is flushed before it gets the new frame, and its status is reset so that the
  // flush happens once per failure.
  if (status_ == Status::kFailed) {
    flush();
    ++flushes_;
    status_ = Status::kUnknown;
  }
  if (shouldUpdateTransform_.exchange(false)) scheduleTransformUpdate();
  // When the layer is not ready the frame is not shown, yet snapshot() can still return it.
  if (readyForMoreMediaData_) {
    enqueue(sample->pixelBuffer);
    status_ = Status::kRendering;
  }
}

void RTCSampleBufferDisplayLayer::scheduleTransformUpdate() {
  std::weak_ptr<RTCSampleBufferDisplayLayer> weak =
      std::static_pointer_cast<RTCSampleBufferDisplayLayer>(shared_from_this());
  // The values are read when the task runs, so the latest ones win. The weak reference lets the
  // layer go away before then.
  platform::dispatch::DispatchQueue::Main()->Async([weak] {
    if (auto self = weak.lock()) {
      self->setTransform(static_cast<int>(self->rotation_.load()), self->mirrored_.load());
    }
  });
}

std::shared_ptr<platform::ui::Image> RTCSampleBufferDisplayLayer::snapshot() const {
  auto sample = buffer();
  if (!sample || !sample->pixelBuffer) return nullptr;
  return platform::ui::ImageFromPixelBuffer(*sample->pixelBuffer, 0, false);
}
