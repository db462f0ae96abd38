/*
 * Implements a view, made of an offset and a size, onto a reference-counted Buffer. Copies and
 * slices share the Buffer, and writers call Unshare() or replace the Buffer before touching bytes
 * another view can see. size_ is the true length of the view; the Buffer's own size may be larger
 * until Unshare() brings them together.
 */
#include "engine/rtc_base/copy_on_write_buffer.h"

#include <algorithm>
#include <cstring>

#include "engine/rtc_base/checks.h"

namespace rtc {

// Size 0 allocates nothing, so a null buffer_ is a normal empty state the other methods handle.
CopyOnWriteBuffer::CopyOnWriteBuffer(size_t size)
    : buffer_(size ? std::make_shared<Buffer>(size) : nullptr), size_(size) {}

CopyOnWriteBuffer::CopyOnWriteBuffer(const void* data, size_t size)
    : buffer_(size ? std::make_shared<Buffer>(static_cast<const uint8_t*>(data), size) : nullptr),
      size_(size) {}

CopyOnWriteBuffer::CopyOnWriteBuffer(CopyOnWriteBuffer&& o) noexcept
    : buffer_(std::move(o.buffer_)), offset_(o.offset_), size_(o.size_) {
  o.offset_ = o.size_ = 0;
}

CopyOnWriteBuffer& CopyOnWriteBuffer::operator=(CopyOnWriteBuffer&& o) noexcept {
  buffer_ = std::move(o.buffer_);
  offset_ = o.offset_;
  size_ = o.size_;
  o.offset_ = o.size_ = 0;
  return *this;
}

void CopyOnWriteBuffer::Unshare(size_t capacity) {
  if (buffer_ && buffer_.use_count() == 1 && offset_ == 0) {
    // A view shortened while shared leaves the Buffer longer than size_. If 10 bytes were cut to 4
    // and the other copies are gone, this sets the Buffer to 4, so that an append lands at index 4
    // and not 10.
    buffer_->SetSize(size_);
    buffer_->EnsureCapacity(capacity);
    return;
  }
  // Copies just the visible bytes, so a small slice does not carry the whole block along.
  auto fresh = std::make_shared<Buffer>(0, std::max(capacity, size_));
  if (size_) fresh->SetData(cdata(), size_);
  buffer_ = std::move(fresh);
  offset_ = 0;
}

uint8_t* CopyOnWriteBuffer::MutableData() {
  if (!buffer_) return nullptr;
  Unshare(size_);
  return buffer_->data();
}

void CopyOnWriteBuffer::SetData(const void* data, size_t size) {
  // A sole owner at offset 0 reuses its storage; otherwise a new Buffer is made and other views
  // keep the old bytes.
  if (buffer_ && buffer_.use_count() == 1 && offset_ == 0) {
    buffer_->SetData(static_cast<const uint8_t*>(data), size);
  } else {
    buffer_ = size ? std::make_shared<Buffer>(static_cast<const uint8_t*>(data), size) : nullptr;
    offset_ = 0;
  }
  size_ = size;
}

void CopyOnWriteBuffer::AppendData(const void* data, size_t size) {
  if (size == 0) return;
  if (!buffer_) {
    SetData(data, size);
    return;
  }
  // Reserving the final size here spares the append a second allocation.
  Unshare(size_ + size);
  buffer_->AppendData(static_cast<const uint8_t*>(data), size);
  size_ += size;
}

void CopyOnWriteBuffer::SetSize(size_t size) {
  if (size == size_) return;
  if (!buffer_) {
    *this = CopyOnWriteBuffer(size);
    return;
  }
  if (size < size_ && buffer_.use_count() > 1) {
    size_ = size;  // a shorter view needs no copy
    return;
  }
  Unshare(size);
  buffer_->SetSize(size);
  size_ = size;
}

void CopyOnWriteBuffer::Clear() {
  if (buffer_ && buffer_.use_count() == 1 && offset_ == 0) {
    buffer_->Clear();
  } else {
    buffer_.reset();
    offset_ = 0;
  }
  size_ = 0;
}

CopyOnWriteBuffer CopyOnWriteBuffer::Slice(size_t offset, size_t length) const {
  // Written as a subtraction so that offset + length cannot overflow. The check also runs in
  // release builds.
  RTC_CHECK(offset <= size_ && length <= size_ - offset);
  CopyOnWriteBuffer slice(*this);
  // Offsets add up: a slice at 2 of a slice at 3 starts at byte 5 of the shared block.
  slice.offset_ = offset_ + offset;
  slice.size_ = length;
  return slice;
}

bool CopyOnWriteBuffer::operator==(const CopyOnWriteBuffer& o) const {
  return size_ == o.size_ && (size_ == 0 || std::memcmp(cdata(), o.cdata(), size_) == 0);
}

}  // namespace rtc
