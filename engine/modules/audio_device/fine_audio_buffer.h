#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <span>
#include <vector>

namespace webrtc {

class AudioDeviceBuffer;

// Adapts the platform's I/O buffer sizes to the engine's 10 ms blocks in both directions. The
// record side is used on the capture thread, the playout side on the playout thread; each side
// has its own lock because the device's start operations reset them from other threads.
class FineAudioBuffer {
 public:
  explicit FineAudioBuffer(AudioDeviceBuffer* audio_device_buffer);

  bool IsReadyForPlayout() const;
  bool IsReadyForRecord() const;
  uint32_t playout_sample_rate() const { return playout_rate_; }

  void ResetPlayout();
  void ResetRecord();

  // Fills `audio_buffer` (interleaved, any length) with playout, asking the device buffer for as
  // many 10 ms blocks as needed and keeping the rest for the next call.
  void GetPlayoutData(std::span<int16_t> audio_buffer, int playout_delay_ms);
  // Adds captured samples; every complete 10 ms block is delivered at once.
  void DeliverRecordedData(std::span<const int16_t> audio_buffer, int record_delay_ms);

 private:
  AudioDeviceBuffer* const audio_device_buffer_;
  const uint32_t playout_rate_;
  const size_t playout_samples_per_10ms_;
  const size_t record_samples_per_10ms_;
  const size_t playout_channels_;
  const size_t record_channels_;
  mutable std::mutex playout_mutex_;
  mutable std::mutex record_mutex_;
  std::vector<int16_t> playout_buffer_;
  std::vector<int16_t> record_buffer_;
  std::atomic<int> playout_delay_ms_{0};  // written on playout, read on capture
};

}  // namespace webrtc
