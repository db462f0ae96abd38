/*
 * Converts pictures between NV12, I420 and BGRA pixel buffers through libyuv. Each conversion
 * first passes Fits, which checks formats and sizes, and only then touches pixel memory. The
 * picture size comes from the source's plane 0, and each plane brings its own stride, so the two
 * buffers may pad their rows differently. libyuv returns 0 on success, hence the comparisons.
 */
#include "engine/sdk/components/video_codec/MCloudRTCCVPixelBuffer.h"

#include <libyuv.h>

namespace {

using platform::media::PixelBuffer;
using platform::media::PixelFormat;

// Both given, in the expected formats, and the destination's planes hold the source's picture.
bool Fits(const PixelBuffer* source, PixelFormat from, const PixelBuffer* destination, PixelFormat to) {
  // The null tests must come first, as the rest reads through both pointers. The format tests also
  // settle which planes the callers may index.
  if (!source || !destination || source->format() != from || destination->format() != to) return false;
  const int w = source->planeWidth(0), h = source->planeHeight(0);
  if (destination->width() < w || destination->height() < h) return false;
  // Walks the destination's planes, so a larger destination passes and the picture lands in its
  // top left corner.
  for (size_t p = 0; p < destination->planeCount(); ++p) {
    // Chroma planes are half the luma plane, rounded up.
    const int pw = p == 0 ? w : (w + 1) / 2;
    const int ph = p == 0 ? h : (h + 1) / 2;
    if (destination->planeWidth(p) < pw || destination->planeHeight(p) < ph) return false;
  }
  return true;
}

}  // namespace

// The JPEG constants read luma as full range, 0 to 255; limited-range constants would change
// contrast and colours.
bool MCloudRTCCVPixelBuffer::NV12ToBGRA(const PixelBuffer* source, PixelBuffer* destination) {
  if (!Fits(source, PixelFormat::kNV12, destination, PixelFormat::kBGRA)) return false;
  // libyuv's "ARGB" is B, G, R, A in memory.
  return libyuv::NV12ToARGBMatrix(source->planeData(0), source->planeStride(0), source->planeData(1),
                                  source->planeStride(1), destination->planeData(0), destination->planeStride(0),
                                  &libyuv::kYuvJPEGConstants, source->planeWidth(0), source->planeHeight(0)) == 0;
}

// Uses the same matrix as NV12ToBGRA, so a picture has the same colours whichever layout it
// arrives in. The two must be changed together.
bool MCloudRTCCVPixelBuffer::I420ToBGRA(const PixelBuffer* source, PixelBuffer* destination) {
  if (!Fits(source, PixelFormat::kI420, destination, PixelFormat::kBGRA)) return false;
  return libyuv::I420ToARGBMatrix(source->planeData(0), source->planeStride(0), source->planeData(1),
                                  source->planeStride(1), source->planeData(2), source->planeStride(2),
                                  destination->planeData(0), destination->planeStride(0), &libyuv::kYuvJPEGConstants,
                                  source->planeWidth(0), source->planeHeight(0)) == 0;
}

// Only the layout changes: luma is copied and the interleaved chroma plane is split into planes 1
// and 2. No colour matrix is involved.
bool MCloudRTCCVPixelBuffer::NV12ToI420(const PixelBuffer* source, PixelBuffer* destination) {
  if (!Fits(source, PixelFormat::kNV12, destination, PixelFormat::kI420)) return false;
  return libyuv::NV12ToI420(source->planeData(0), source->planeStride(0), source->planeData(1), source->planeStride(1),
                            destination->planeData(0), destination->planeStride(0), destination->planeData(1),
                            destination->planeStride(1), destination->planeData(2), destination->planeStride(2),
                            source->planeWidth(0), source->planeHeight(0)) == 0;
}

// The reverse of NV12ToI420: planes 1 and 2 are woven into one. Samples are moved and not
// recomputed, so a round trip loses nothing.
bool MCloudRTCCVPixelBuffer::I420ToNV12(const PixelBuffer* source, PixelBuffer* destination) {
  if (!Fits(source, PixelFormat::kI420, destination, PixelFormat::kNV12)) return false;
  return libyuv::I420ToNV12(source->planeData(0), source->planeStride(0), source->planeData(1), source->planeStride(1),
                            source->planeData(2), source->planeStride(2), destination->planeData(0),
                            destination->planeStride(0), destination->planeData(1), destination->planeStride(1),
                            source->planeWidth(0), source->planeHeight(0)) == 0;
}
