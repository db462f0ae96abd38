#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

// A first-in first-out ring of 16-bit samples waiting to be mixed. Its operations are serialised
// by its own lock (the playout ring is filled on the playout thread and emptied on the capture
// thread); the storage is kept when it empties.
class MCloudRTCAudioFrameRing {
 public:
  // Adds `count` samples at the end, then keeps only the newest `limit` (0: no limit).
  void append(const int16_t* data, size_t count, size_t limit);
  // Copies out and removes the oldest `count` samples; false, changing nothing, when fewer are
  // held or `data` is null.
  bool fetch(int16_t* data, size_t count);
  bool enough(size_t count) const;
  void reset();
  size_t size() const;
  // The samples held, oldest first (tests).
  std::vector<int16_t> contents() const;

 private:
  mutable std::mutex mutex_;
  std::vector<int16_t> buffer_;
  size_t size_ = 0;
};

// Mixes two blocks of `count` samples into `out` so that the sum stays within 16 bits:
// r = a + b -/+ a*b/32767 (plus when both are negative), truncated toward zero.
void MCloudRTCMixAudio(const int16_t* first, const int16_t* second, int16_t* out, int count);
