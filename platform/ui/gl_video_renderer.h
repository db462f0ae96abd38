#pragma once

#include <cstdint>
#include <memory>

#include "platform/media/pixel_buffer.h"

namespace platform::ui {

// Half-extents of the quad a picture is drawn on, in the view's GL unit square (1 reaches the
// view's edge; larger is cropped by the view).
struct GlQuadExtent {
  double x = 1;
  double y = 1;
};

// The quad for a picture of frame aspect frameWidth / frameHeight in a view of viewWidth x
// viewHeight under a content mode: 2 fill (cropped), 1 fit (bars), anything else stretched.
GlQuadExtent GlVideoQuadExtent(int contentMode, double viewWidth, double viewHeight, double frameWidth,
                               double frameHeight);

// Draws NV12 pictures (a luma and an interleaved chroma texture) and I420 pictures (three planes)
// with OpenGL 2.1 shaders, full-range BT.601, into the current context's viewport. Its GL objects
// are made on first use in the context current then; every call must come with that context
// current (the owner's thread). Leaves the GL state it changes as it found it.
class GlVideoRenderer {
 public:
  // Resolves a GL function by name (the windowing library's loader).
  using ProcAddress = void* (*)(const char* name);
  explicit GlVideoRenderer(ProcAddress load);
  ~GlVideoRenderer();
  GlVideoRenderer(const GlVideoRenderer&) = delete;
  GlVideoRenderer& operator=(const GlVideoRenderer&) = delete;

  // A rectangle of the framebuffer in GL's pixel coordinates (origin bottom-left).
  struct Box {
    int x = 0, y = 0, width = 0, height = 0;
  };
  // The picture turned clockwise by `rotation` degrees and mirrored horizontally when asked, laid
  // into `view` by the content mode and cut to `clip`. False when GL is unusable here or the
  // picture is not NV12 or I420.
  bool draw(const media::PixelBuffer& picture, int rotation, bool mirrored, int contentMode, Box view, Box clip);

  // Pictures drawn by every renderer of the process.
  static uint64_t drawCount();

 private:
  struct Gl;
  bool setUp();

  std::unique_ptr<Gl> gl_;
};

}  // namespace platform::ui
