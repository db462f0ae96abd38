/*
 * Holds a heap array with separate size and capacity, so that it can shrink and refill without
 * allocating again. Setting, appending and resizing go through EnsureCapacityWithHeadroom(), which
 * grows by at least half, while EnsureCapacity() allocates exactly what is asked. Growth moves the
 * elements to new storage, so pointers from data() or begin() are stale after it.
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <type_traits>
#include <utility>

#include "engine/rtc_base/checks.h"

namespace rtc {

// A growable, owned array of trivially copyable elements. Moving leaves the
// source empty. Not thread-safe.
template <typename T>
class BufferT {
  // Elements are moved with memcpy and compared with memcmp, and neither runs constructors or
  // assignment operators.
  static_assert(std::is_trivially_copyable_v<T>, "BufferT holds plain bytes");

 public:
  using value_type = T;

  BufferT() = default;
  explicit BufferT(size_t size) : BufferT(size, size) {}
  // A capacity below size is raised to size. The array is default-initialised, so plain bytes
  // start with indeterminate values.
  BufferT(size_t size, size_t capacity)
      : size_(size), capacity_(capacity < size ? size : capacity),
        data_(capacity_ ? new T[capacity_] : nullptr) {}
  // Accepts another element type of the same width, such as char for a uint8_t buffer; the size
  // counts elements, not bytes.
  template <typename U, typename = std::enable_if_t<sizeof(U) == sizeof(T)>>
  BufferT(const U* data, size_t size) : BufferT(size) {
    if (size) std::memcpy(data_.get(), data, size * sizeof(T));
  }
  BufferT(const BufferT&) = delete;
  BufferT& operator=(const BufferT&) = delete;
  BufferT(BufferT&& o) noexcept
      : size_(o.size_), capacity_(o.capacity_), data_(std::move(o.data_)) {
    // Moving data_ empties the source pointer but not its counters, which would otherwise describe
    // storage it no longer has.
    o.size_ = o.capacity_ = 0;
  }
  BufferT& operator=(BufferT&& o) noexcept {
    size_ = o.size_;
    capacity_ = o.capacity_;
    data_ = std::move(o.data_);
    o.size_ = o.capacity_ = 0;
    return *this;
  }

  T* data() { return data_.get(); }
  const T* data() const { return data_.get(); }
  size_t size() const { return size_; }
  size_t capacity() const { return capacity_; }
  bool empty() const { return size_ == 0; }
  T* begin() { return data(); }
  T* end() { return data() + size_; }
  const T* begin() const { return data(); }
  const T* end() const { return data() + size_; }
  T& operator[](size_t i) {
    RTC_DCHECK(i < size_);
    return data_[i];
  }
  const T& operator[](size_t i) const {
    RTC_DCHECK(i < size_);
    return data_[i];
  }
  bool operator==(const BufferT& o) const {
    // The size test keeps memcmp away from the null pointers of empty buffers.
    return size_ == o.size_ && (size_ == 0 || std::memcmp(data(), o.data(), size_ * sizeof(T)) == 0);
  }
  bool operator!=(const BufferT& o) const { return !(*this == o); }

  template <typename U, typename = std::enable_if_t<sizeof(U) == sizeof(T)>>
  void SetData(const U* data, size_t size) {
    // Dropping the size first makes the append start at element 0 and reuse the present storage.
    size_ = 0;
    AppendData(data, size);
  }
  template <typename U, typename = std::enable_if_t<sizeof(U) == sizeof(T)>>
  void AppendData(const U* data, size_t size) {
    if (size == 0) return;
    EnsureCapacityWithHeadroom(size_ + size);
    std::memcpy(data_.get() + size_, data, size * sizeof(T));
    size_ += size;
  }
  void AppendData(const T& item) { AppendData(&item, 1); }

  // New elements are left uninitialised.
  void SetSize(size_t size) {
    // Shrinking changes just the size; the storage and its capacity stay.
    EnsureCapacityWithHeadroom(size);
    size_ = size;
  }
  void EnsureCapacity(size_t capacity) {
    if (capacity <= capacity_) return;
    std::unique_ptr<T[]> grown(new T[capacity]);
    if (size_) std::memcpy(grown.get(), data_.get(), size_ * sizeof(T));
    data_ = std::move(grown);
    capacity_ = capacity;
  }
  void Clear() { size_ = 0; }

 private:
  void EnsureCapacityWithHeadroom(size_t capacity) {
    if (capacity <= capacity_) return;
    // Growing by half keeps repeated small appends cheap. From capacity 100, a need of 101
    // allocates 150, while a need of 400 allocates 400.
    size_t grown = capacity_ + capacity_ / 2;
    EnsureCapacity(grown > capacity ? grown : capacity);
  }

  // The order of these fields matters: the constructor allocates data_ from capacity_, so
  // capacity_ must be initialised first.
  size_t size_ = 0;
  size_t capacity_ = 0;
  std::unique_ptr<T[]> data_;
};

using Buffer = BufferT<uint8_t>;

}  // namespace rtc
