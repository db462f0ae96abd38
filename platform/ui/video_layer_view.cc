/*
 * Keeps the latest frame and its transform under a mutex, and draws them through the canvas's
 * video path or, when that declines, as a converted image. A new frame or transform raises a
 * generation number, which tells the drawing side that its cached image is stale. The cache itself
 * is used without the lock, so it must stay on the drawing thread.
 */
#include "platform/ui/video_layer_view.h"

#include "platform/ui/image_view.h"
#include "platform/ui/pixel_image.h"

namespace platform::ui {

void VideoLayerView::enqueue(std::shared_ptr<media::PixelBuffer> buffer) {
  std::lock_guard<std::mutex> lock(mutex_);
  buffer_ = std::move(buffer);
  ++generation_;
}

std::shared_ptr<media::PixelBuffer> VideoLayerView::currentPixelBuffer() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return buffer_;
}

void VideoLayerView::setTransform(int rotation, bool mirrored) {
  std::lock_guard<std::mutex> lock(mutex_);
  // An unchanged transform must not raise the generation, or the same frame would be converted
  // again.
  if (rotation == rotation_ && mirrored == mirrored_) return;
  rotation_ = rotation;
  mirrored_ = mirrored;
  ++generation_;
}

int VideoLayerView::transformRotation() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return rotation_;
}

bool VideoLayerView::transformMirrored() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return mirrored_;
}

std::shared_ptr<Image> VideoLayerView::currentImage() {
  std::shared_ptr<media::PixelBuffer> buffer;
  uint64_t generation;
  int rotation;
  bool mirrored;
  {
    // Copied under the lock and converted outside it, so enqueue on another thread does not wait
    // for the conversion.
    std::lock_guard<std::mutex> lock(mutex_);
    buffer = buffer_;
    generation = generation_;
    rotation = rotation_;
    mirrored = mirrored_;
  }
  if (generation != imageGeneration_) {
    // Recorded before converting, so a frame that fails is not tried again until a new frame or
    // transform arrives.
    imageGeneration_ = generation;
    image_ = buffer ? ImageFromPixelBuffer(*buffer, rotation, mirrored) : nullptr;
    if (image_) ++converted_;
  }
  return image_;
}

void VideoLayerView::drawContent(Canvas& canvas, const Rect& rect) {
  if (rect.isEmpty()) return;
  {
    std::shared_ptr<media::PixelBuffer> buffer;
    int rotation;
    bool mirrored;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      buffer = buffer_;
      rotation = rotation_;
      mirrored = mirrored_;
    }
    // An OpenGL backend takes the YUV picture as it is: no conversion on the CPU.
    if (buffer && canvas.drawVideo(rect, buffer, rotation, mirrored, contentMode())) return;
  }
  auto image = currentImage();
  if (!image || rect.isEmpty()) return;
  canvas.pushClip(rect);
  canvas.drawImage(ContentRect(contentMode(), image->size(), rect), *image);
  canvas.popClip();
}

}  // namespace platform::ui
