#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "platform/media/pixel_buffer.h"
#include "platform/media/pixel_buffer_pool.h"

namespace platform::media {

// Frames of a moving pattern that carry their own frame counter: a row of 32 black or white
// 16x16 blocks at the top (most significant bit first) that survives lossy coding, so that a
// receiver can tell which frame it shows. Single-threaded; frames are NV12.
class SyntheticCamera {
 public:
  static constexpr int kCounterBits = 32;
  static constexpr int kBlock = 16;

  // Width must hold the counter row (512 pixels); nullopt otherwise.
  static std::optional<SyntheticCamera> Create(int width, int height);

  // The next frame, its counter one above the previous one's (the first is 0).
  std::shared_ptr<PixelBuffer> NextFrame();
  uint32_t next_counter() const { return counter_; }

  // The counter a frame shows; nullopt when the row cannot be read.
  static std::optional<uint32_t> ReadCounter(const PixelBuffer& frame);
  // Writes `counter` into the counter row of `frame`.
  static void DrawCounter(PixelBuffer* frame, uint32_t counter);

 private:
  SyntheticCamera(int width, int height);

  int width_;
  int height_;
  uint32_t counter_ = 0;
  std::shared_ptr<PixelBufferPool> pool_;
};

}  // namespace platform::media
