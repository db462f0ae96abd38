/*
 * Builds shared byte buffers, either zero-filled or copied from the caller's bytes.
 */
#include "platform/media/block_buffer.h"

#include <algorithm>

namespace platform::media {

std::shared_ptr<BlockBuffer> BlockBuffer::Create(size_t length) {
  // The constructor is private, so std::make_shared could not call it.
  return std::shared_ptr<BlockBuffer>(new BlockBuffer(length));
}

std::shared_ptr<BlockBuffer> BlockBuffer::CreateWithCopy(std::span<const uint8_t> bytes) {
  auto block = Create(bytes.size());
  std::copy(bytes.begin(), bytes.end(), block->data());
  return block;
}

}  // namespace platform::media
