/*
 * Draws each NV12 frame from its counter alone, so the same number and size give the same picture,
 * then stamps the counter over the top rows. DrawCounter and ReadCounter are static and share only
 * the block layout, so a frame can be read without the camera that made it.
 */
#include "platform/media/synthetic_camera.h"

#include <cstring>

namespace platform::media {

std::optional<SyntheticCamera> SyntheticCamera::Create(int width, int height) {
  if (width < kCounterBits * kBlock || height < 2 * kBlock || width > 4096 || height > 4096) {
    return std::nullopt;
  }
  return SyntheticCamera(width, height);
}

SyntheticCamera::SyntheticCamera(int width, int height)
    : width_(width),
      height_(height),
      pool_(std::make_shared<PixelBufferPool>(PixelFormat::kNV12, width, height, 16)) {}

std::shared_ptr<PixelBuffer> SyntheticCamera::NextFrame() {
  auto frame = pool_->CreatePixelBuffer();
  // With all 16 pooled buffers still in use, a frame outside the pool is made, so a slow consumer
  // does not stall the pattern.
  if (!frame) frame = PixelBuffer::Create(PixelFormat::kNV12, width_, height_);
  const uint32_t n = counter_++;
  // Diagonal gradient bands that move a few pixels per frame, and a bouncing square.
  uint8_t* y = frame->planeData(0);
  const int ys = frame->planeStride(0);
  for (int row = 0; row < height_; ++row) {
    for (int col = 0; col < width_; ++col) {
      // Halving and adding 64 keeps luma in 64..191.
      y[row * ys + col] = static_cast<uint8_t>(((col + row + 4 * n) & 0xFF) / 2 + 64);
    }
  }
  const int side = height_ / 4;
  const int span_x = width_ - side, span_y = height_ - side - 2 * kBlock;
  // The position runs over twice the span and its second half is mirrored: at 640x480 the span is
  // 520, so frame 100 gives 700, drawn at 1040 - 700 = 340.
  const int px = static_cast<int>((n * 7) % (2 * span_x));
  const int py = static_cast<int>((n * 5) % (2 * span_y));
  const int sx = px < span_x ? px : 2 * span_x - px;
  const int sy = 2 * kBlock + (py < span_y ? py : 2 * span_y - py);
  for (int row = sy; row < sy + side; ++row) std::memset(y + row * ys + sx, 235, side);
  uint8_t* uv = frame->planeData(1);
  const int uvs = frame->planeStride(1);
  for (int row = 0; row < frame->planeHeight(1); ++row) {
    for (int col = 0; col < frame->planeWidth(1); ++col) {
      uv[row * uvs + 2 * col] = static_cast<uint8_t>(128 + ((col + n) & 63) - 32);
      uv[row * uvs + 2 * col + 1] = static_cast<uint8_t>(128 + ((row + n) & 63) - 32);
    }
  }
  DrawCounter(frame.get(), n);
  return frame;
}

void SyntheticCamera::DrawCounter(PixelBuffer* frame, uint32_t counter) {
  uint8_t* y = frame->planeData(0);
  const int ys = frame->planeStride(0);
  for (int bit = 0; bit < kCounterBits; ++bit) {
    // The leftmost block takes the counter's top bit, so counter 1 makes only the rightmost block
    // white.
    const bool one = (counter >> (kCounterBits - 1 - bit)) & 1;
    for (int row = 0; row < kBlock; ++row) {
      std::memset(y + row * ys + bit * kBlock, one ? 235 : 16, kBlock);
    }
  }
  // Neutral chroma under the row.
  uint8_t* uv = frame->planeData(1);
  const int uvs = frame->planeStride(1);
  // Eight chroma rows of 256 CbCr pairs, 512 bytes each, cover the 16 luma rows of 512 pixels.
  for (int row = 0; row < kBlock / 2; ++row) std::memset(uv + row * uvs, 128, kCounterBits * kBlock);
}

std::optional<uint32_t> SyntheticCamera::ReadCounter(const PixelBuffer& frame) {
  if (frame.width() < kCounterBits * kBlock || frame.height() < kBlock) return std::nullopt;
  const uint8_t* y = frame.planeData(0);
  const int ys = frame.planeStride(0);
  uint32_t value = 0;
  for (int bit = 0; bit < kCounterBits; ++bit) {
    // The block's centre, away from edge ringing.
    int sum = 0;
    for (int row = 4; row < 12; ++row) {
      for (int col = 4; col < 12; ++col) sum += y[row * ys + bit * kBlock + col];
    }
    const int mean = sum / 64;
    // A mean of 91..159 is neither clearly black (16) nor white (235), and one such block rejects
    // the entire row rather than yield a wrong number.
    if (mean > 90 && mean < 160) return std::nullopt;
    value = (value << 1) | (mean >= 160 ? 1u : 0u);
  }
  return value;
}

}  // namespace platform::media
