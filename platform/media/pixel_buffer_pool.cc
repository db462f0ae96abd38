/*
 * Lends out shared pointers and uses their reference count to tell when a buffer has come back, so
 * callers return one simply by dropping it.
 */
#include "platform/media/pixel_buffer_pool.h"

namespace platform::media {

PixelBufferPool::PixelBufferPool(PixelFormat format, int width, int height, size_t max_buffers)
    : format_(format), width_(width), height_(height), max_buffers_(max_buffers) {}

std::shared_ptr<PixelBuffer> PixelBufferPool::CreatePixelBuffer() {
  std::lock_guard<std::mutex> lock(mutex_);
  for (const auto& b : buffers_) {
    // A reused buffer still has its earlier pixels; only a new one is zeroed.
    if (b.use_count() == 1) return b;  // only the pool holds it
  }
  if (buffers_.size() >= max_buffers_) return nullptr;
  auto b = PixelBuffer::Create(format_, width_, height_);
  if (b) buffers_.push_back(b);
  return b;
}

}  // namespace platform::media
