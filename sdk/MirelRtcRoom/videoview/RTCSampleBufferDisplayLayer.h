#pragma once

#include <atomic>
#include <memory>
#include <mutex>

#include "platform/media/media_time.h"
#include "platform/media/pixel_buffer.h"
#include "platform/ui/image.h"
#include "platform/ui/video_layer_view.h"
#include "sdk/pipeline/RTCVideoBufferInput.h"

class RtcVideoFrame;

// The display layer of the local preview. Frames arrive on the capture thread and are shown
// without a copy; rotation and mirroring become the layer's transform, applied on the main queue.
class RTCSampleBufferDisplayLayer : public platform::ui::VideoLayerView, public RTCVideoBufferInput {
 public:
  enum class Status { kUnknown, kRendering, kFailed };

  // The layer's picture: a pixel buffer and its presentation time.
  struct SampleBuffer {
    std::shared_ptr<platform::media::PixelBuffer> pixelBuffer;
    platform::media::MediaTime presentationTime;
  };

  RTCSampleBufferDisplayLayer() = default;
  ~RTCSampleBufferDisplayLayer() override;

  // Any thread (the pipeline's).
  void inputVideoFrame(const std::shared_ptr<RtcVideoFrame>& frame,
                       RTCVideoBufferOutput* fromOutput = nullptr) override;

  uint64_t rotation() const { return rotation_; }
  void setRotation(uint64_t rotation);
  bool mirrored() const { return mirrored_; }
  void setMirrored(bool mirrored);
  bool shouldUpdateTransform() const { return shouldUpdateTransform_; }

  Status status() const { return status_; }
  // The layer fails when it is given a frame it cannot show; the next frame flushes it.
  void setStatus(Status status) { status_ = status; }
  bool isReadyForMoreMediaData() const { return readyForMoreMediaData_; }
  void setReadyForMoreMediaData(bool ready) { readyForMoreMediaData_ = ready; }
  uint64_t flushCount() const { return flushes_; }

  std::shared_ptr<SampleBuffer> buffer() const;
  // An image of the last sample buffer, null when there is none.
  std::shared_ptr<platform::ui::Image> snapshot() const;

 private:
  void scheduleTransformUpdate();

  mutable std::mutex mutex_;
  std::shared_ptr<SampleBuffer> buffer_;
  std::atomic<uint64_t> rotation_{0};
  std::atomic<bool> mirrored_{false};
  std::atomic<bool> shouldUpdateTransform_{false};
  std::atomic<Status> status_{Status::kUnknown};
  std::atomic<bool> readyForMoreMediaData_{true};
  std::atomic<uint64_t> flushes_{0};
};
