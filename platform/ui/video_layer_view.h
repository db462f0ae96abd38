#pragma once

#include <memory>
#include <mutex>

#include "platform/media/pixel_buffer.h"
#include "platform/ui/image.h"
#include "platform/ui/view.h"

namespace platform::ui {

// A view that shows the last YUV frame given to it: drawn by OpenGL on a window that renders
// with it, else converted to an image once per frame. Frames may be given from any thread;
// drawing and the content mode belong to the main thread.
class VideoLayerView : public View {
 public:
  using View::View;

  // The frame to show from now on; nullptr shows nothing.
  void enqueue(std::shared_ptr<media::PixelBuffer> buffer);
  // Forgets the frame shown.
  void flush() { enqueue(nullptr); }
  std::shared_ptr<media::PixelBuffer> currentPixelBuffer() const;

  // Clockwise turn of the picture in degrees and horizontal mirroring (the layer's transform).
  void setTransform(int rotation, bool mirrored);
  int transformRotation() const;
  bool transformMirrored() const;

  // The picture as drawn now (turned and mirrored), nullptr before the first frame.
  std::shared_ptr<Image> currentImage();
  // Frames converted to an image so far (one per distinct frame drawn without OpenGL).
  uint64_t convertedFrames() const { return converted_; }

 protected:
  void drawContent(Canvas& canvas, const Rect& rect) override;

 private:
  mutable std::mutex mutex_;
  std::shared_ptr<media::PixelBuffer> buffer_;
  uint64_t generation_ = 0;
  int rotation_ = 0;
  bool mirrored_ = false;

  uint64_t imageGeneration_ = 0;
  std::shared_ptr<Image> image_;
  uint64_t converted_ = 0;
};

}  // namespace platform::ui
