#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace platform::media {

// A run of bytes owned by the buffer (CoreMedia's block buffer, always contiguous here).
// Shared between the codec threads by std::shared_ptr; immutable once handed on.
class BlockBuffer {
 public:
  static std::shared_ptr<BlockBuffer> Create(size_t length);
  static std::shared_ptr<BlockBuffer> CreateWithCopy(std::span<const uint8_t> bytes);

  size_t length() const { return data_.size(); }
  uint8_t* data() { return data_.data(); }
  const uint8_t* data() const { return data_.data(); }
  std::span<const uint8_t> bytes() const { return data_; }
  bool IsContiguous() const { return true; }

 private:
  explicit BlockBuffer(size_t length) : data_(length) {}
  std::vector<uint8_t> data_;
};

}  // namespace platform::media
