/*
 * Queues samples, oldest first, under a mutex, and mixes two blocks. The first size_ entries of
 * buffer_ are valid; storage grows on demand and is kept by fetch and reset.
 */
#include "engine/sdk/MCloudRTCAudioFrameRing.h"

#include <algorithm>
#include <cstring>

void MCloudRTCAudioFrameRing::append(const int16_t* data, size_t count, size_t limit) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (data && count) {
    if (buffer_.size() < size_ + count) buffer_.resize(size_ + count);
    std::memcpy(buffer_.data() + size_, data, count * sizeof(int16_t));
    size_ += count;
  }
  // Over the limit the oldest samples go: 1000 held with a limit of 800 loses the first 200. A
  // limit of 0 trims nothing.
  if (limit && size_ > limit) {
    std::memmove(buffer_.data(), buffer_.data() + (size_ - limit), limit * sizeof(int16_t));
    size_ = limit;
  }
}

bool MCloudRTCAudioFrameRing::fetch(int16_t* data, size_t count) {
  std::lock_guard<std::mutex> lock(mutex_);
  // All or nothing: a short ring is left untouched.
  if (!data || size_ < count) return false;
  std::memcpy(data, buffer_.data(), count * sizeof(int16_t));
  std::memmove(buffer_.data(), buffer_.data() + count, (size_ - count) * sizeof(int16_t));
  size_ -= count;
  return true;
}

bool MCloudRTCAudioFrameRing::enough(size_t count) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return size_ >= count;
}

void MCloudRTCAudioFrameRing::reset() {
  std::lock_guard<std::mutex> lock(mutex_);
  size_ = 0;
}

size_t MCloudRTCAudioFrameRing::size() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return size_;
}

std::vector<int16_t> MCloudRTCAudioFrameRing::contents() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return std::vector<int16_t>(buffer_.begin(), buffer_.begin() + long(size_));
}

// Subtracting the scaled product keeps loud sums within 16 bits without clipping: 16384 and 16384
// give 32768 - 8192.25, stored as 24575. For two negatives the product is added, giving -24575.
void MCloudRTCMixAudio(const int16_t* first, const int16_t* second, int16_t* out, int count) {
  for (int i = 0; i < count; ++i) {
    int a = first[i], b = second[i];
    double p = double(a) * double(b) / 32767.0;
    double r = (a < 0 && b < 0) ? a + b + p : a + b - p;
    out[i] = int16_t(long(r));  // truncated toward zero
  }
}
