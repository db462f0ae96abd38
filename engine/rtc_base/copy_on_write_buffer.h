#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "engine/rtc_base/buffer.h"

namespace rtc {

// Bytes shared between copies until one of them writes. A copy is cheap (a
// reference count); MutableData() and the setters detach first. Each
// instance belongs to one thread at a time, but copies may live on others.
class CopyOnWriteBuffer {
 public:
  CopyOnWriteBuffer() = default;
  explicit CopyOnWriteBuffer(size_t size);
  CopyOnWriteBuffer(const void* data, size_t size);
  explicit CopyOnWriteBuffer(const std::string& s) : CopyOnWriteBuffer(s.data(), s.size()) {}
  CopyOnWriteBuffer(const CopyOnWriteBuffer&) = default;
  CopyOnWriteBuffer& operator=(const CopyOnWriteBuffer&) = default;
  CopyOnWriteBuffer(CopyOnWriteBuffer&& o) noexcept;
  CopyOnWriteBuffer& operator=(CopyOnWriteBuffer&& o) noexcept;

  const uint8_t* cdata() const { return buffer_ ? buffer_->data() + offset_ : nullptr; }
  const uint8_t* data() const { return cdata(); }
  uint8_t* MutableData();
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  const uint8_t* begin() const { return cdata(); }
  const uint8_t* end() const { return cdata() + size_; }
  uint8_t operator[](size_t i) const { return cdata()[i]; }

  void SetData(const void* data, size_t size);
  void AppendData(const void* data, size_t size);
  void SetSize(size_t size);
  void Clear();
  // A view of [offset, offset + length) sharing the same bytes.
  CopyOnWriteBuffer Slice(size_t offset, size_t length) const;

  bool operator==(const CopyOnWriteBuffer& o) const;
  bool operator!=(const CopyOnWriteBuffer& o) const { return !(*this == o); }

  // True while other copies share the bytes (tests).
  bool IsShared() const { return buffer_ && buffer_.use_count() > 1; }

 private:
  // Makes the bytes ours alone, with room for `capacity` bytes.
  void Unshare(size_t capacity);

  std::shared_ptr<Buffer> buffer_;
  size_t offset_ = 0;
  size_t size_ = 0;
};

}  // namespace rtc
