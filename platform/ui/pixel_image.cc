/*
 * Converts a YUV frame to RGBA with libyuv, then mirrors and turns it when asked, each step
 * writing into a fresh image. A failed first allocation or conversion gives nullptr.
 */
#include "platform/ui/pixel_image.h"

#include <libyuv/convert_argb.h>
#include <libyuv/planar_functions.h>
#include <libyuv/rotate_argb.h>

namespace platform::ui {

std::shared_ptr<Image> ImageFromPixelBuffer(const media::PixelBuffer& buffer, int rotation,
                                            bool mirrored) {
  int w = buffer.width(), h = buffer.height();
  auto upright = Image::Create(w, h);
  if (!upright) return nullptr;
  int rc;
  if (buffer.format() == media::PixelFormat::kNV12) {
    // libyuv names formats by the little-endian word, so its ABGR is R, G, B, A in memory.
    rc = libyuv::NV12ToABGR(buffer.planeData(0), buffer.planeStride(0), buffer.planeData(1),
                            buffer.planeStride(1), upright->data(), upright->stride(), w, h);
  } else {
    rc = libyuv::I420ToABGR(buffer.planeData(0), buffer.planeStride(0), buffer.planeData(1),
                            buffer.planeStride(1), buffer.planeData(2), buffer.planeStride(2),
                            upright->data(), upright->stride(), w, h);
  }
  if (rc != 0) return nullptr;
  // The mirror applies to the content before the turn, as a layer's scale-then-rotate transform.
  std::shared_ptr<Image> out = upright;
  if (mirrored) {
    auto m = Image::Create(w, h);
    // The ARGB calls move whole four-byte pixels, so they serve this channel order as well.
    libyuv::ARGBMirror(out->data(), out->stride(), m->data(), m->stride(), w, h);
    out = m;
  }
  libyuv::RotationMode mode = libyuv::kRotate0;
  if (rotation == 90) mode = libyuv::kRotate90;
  if (rotation == 180) mode = libyuv::kRotate180;
  if (rotation == 270) mode = libyuv::kRotate270;
  if (mode != libyuv::kRotate0) {
    bool swap = mode == libyuv::kRotate90 || mode == libyuv::kRotate270;
    // A 640 by 480 frame turned by 90 or 270 needs a 480 by 640 target, while ARGBRotate still
    // takes the source's width and height.
    auto turned = Image::Create(swap ? h : w, swap ? w : h);
    libyuv::ARGBRotate(out->data(), out->stride(), turned->data(), turned->stride(), w, h, mode);
    out = turned;
  }
  return out;
}

}  // namespace platform::ui
