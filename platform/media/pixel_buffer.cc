/*
 * Lays a frame's planes out one after another in a single zeroed byte vector and hands out
 * pointers into it. The constructor works out each plane's offset, stride and size once, and the
 * accessors and Fill then rely on that table. Asking for a plane the format lacks gives null or 0
 * rather than an error.
 */
#include "platform/media/pixel_buffer.h"

#include <cstring>

namespace platform::media {

namespace {
constexpr int kMaxSide = 16384;
// Rows start on 16-byte boundaries, which the SIMD paths of the converters like.
int AlignedStride(int bytes) { return (bytes + 15) & ~15; }
}  // namespace

std::shared_ptr<PixelBuffer> PixelBuffer::Create(PixelFormat format, int width, int height) {
  if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide) return nullptr;
  // std::make_shared could not reach the private constructor.
  return std::shared_ptr<PixelBuffer>(new PixelBuffer(format, width, height));
}

PixelBuffer::PixelBuffer(PixelFormat format, int width, int height)
    : format_(format), width_(width), height_(height) {
  // Rounding up gives the last odd column or row its own chroma sample: a width of 5 has 3 chroma
  // columns.
  const int cw = (width + 1) / 2;
  const int ch = (height + 1) / 2;
  size_t offset = 0;
  auto add = [&](int w, int h, int bytes_per_sample) {
    Plane p;
    p.offset = offset;
    // A 642-byte row is padded to 656, so readers must step by the stride, not by the width.
    p.stride = AlignedStride(w * bytes_per_sample);
    p.width = w;
    p.height = h;
    offset += static_cast<size_t>(p.stride) * h;
    planes_.push_back(p);
  };
  if (format == PixelFormat::kBGRA) {
    add(width, height, 4);
    data_.assign(offset, 0);
    return;
  }
  add(width, height, 1);
  if (format == PixelFormat::kNV12) {
    add(cw, ch, 2);
  } else {
    add(cw, ch, 1);
    add(cw, ch, 1);
  }
  // Storage comes last because offset has grown to the total size by now.
  data_.assign(offset, 0);
}

uint8_t* PixelBuffer::planeData(size_t plane) {
  return plane < planes_.size() ? data_.data() + planes_[plane].offset : nullptr;
}

const uint8_t* PixelBuffer::planeData(size_t plane) const {
  return plane < planes_.size() ? data_.data() + planes_[plane].offset : nullptr;
}

int PixelBuffer::planeStride(size_t plane) const {
  return plane < planes_.size() ? planes_[plane].stride : 0;
}

int PixelBuffer::planeWidth(size_t plane) const {
  return plane < planes_.size() ? planes_[plane].width : 0;
}

int PixelBuffer::planeHeight(size_t plane) const {
  return plane < planes_.size() ? planes_[plane].height : 0;
}

void PixelBuffer::Fill(uint8_t y, uint8_t u, uint8_t v) {
  const Plane& luma = planes_[0];
  // Covers the row padding too; for BGRA this plane is the entire image.
  std::memset(data_.data() + luma.offset, y, static_cast<size_t>(luma.stride) * luma.height);
  if (format_ == PixelFormat::kBGRA) return;
  if (format_ == PixelFormat::kNV12) {
    const Plane& uv = planes_[1];
    // u and v alternate here, so one memset cannot do it; the padding keeps its old bytes.
    for (int row = 0; row < uv.height; ++row) {
      uint8_t* p = data_.data() + uv.offset + static_cast<size_t>(row) * uv.stride;
      for (int col = 0; col < uv.width; ++col) {
        p[2 * col] = u;
        p[2 * col + 1] = v;
      }
    }
  } else {
    std::memset(data_.data() + planes_[1].offset, u,
                static_cast<size_t>(planes_[1].stride) * planes_[1].height);
    std::memset(data_.data() + planes_[2].offset, v,
                static_cast<size_t>(planes_[2].stride) * planes_[2].height);
  }
}

}  // namespace platform::media
