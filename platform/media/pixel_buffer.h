#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace platform::media {

enum class PixelFormat {
  kNV12,  // Y plane, then one interleaved CbCr plane at half resolution
  kI420,  // Y, Cb and Cr planes, the chroma planes at half resolution
  kBGRA,  // one plane of packed 8-bit B, G, R, A (for external rendering; not a codec input)
};

// A frame of planar YUV pixels in memory owned by the buffer. Shared between threads by
// std::shared_ptr; the pixels are not synchronised, so whoever writes must own the buffer.
class PixelBuffer {
 public:
  // nullptr unless both sides are in 1..16384. Odd sizes round the chroma planes up.
  static std::shared_ptr<PixelBuffer> Create(PixelFormat format, int width, int height);

  PixelFormat format() const { return format_; }
  int width() const { return width_; }
  int height() const { return height_; }

  size_t planeCount() const { return planes_.size(); }
  uint8_t* planeData(size_t plane);
  const uint8_t* planeData(size_t plane) const;
  // Bytes per row; 0 for a plane that does not exist.
  int planeStride(size_t plane) const;
  // Size of a plane in samples (for the NV12 chroma plane: CbCr pairs per row).
  int planeWidth(size_t plane) const;
  int planeHeight(size_t plane) const;

  // Fills the luma plane with y and every chroma sample with u and v (BGRA: every byte with y).
  void Fill(uint8_t y, uint8_t u, uint8_t v);

 private:
  struct Plane {
    size_t offset = 0;
    int stride = 0;
    int width = 0;
    int height = 0;
  };

  PixelBuffer(PixelFormat format, int width, int height);

  PixelFormat format_;
  int width_;
  int height_;
  std::vector<Plane> planes_;
  std::vector<uint8_t> data_;
};

}  // namespace platform::media
