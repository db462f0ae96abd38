#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <span>
#include <vector>

#include "engine/modules/audio_device/include/audio_device.h"

namespace webrtc {

// Carries 10 ms blocks between the platform device and the engine's AudioTransport. Owned by the
// audio device module. The record side is used on the capture thread, the playout side on the
// playout thread; formats are set while the matching side is stopped. The transport pointer is
// swapped under a lock so that registration from the worker thread is safe.
class AudioDeviceBuffer {
 public:
  AudioDeviceBuffer() = default;

  int32_t RegisterAudioCallback(AudioTransport* audio_callback);

  void SetRecordingSampleRate(uint32_t hz) { rec_sample_rate_.store(hz); }
  void SetPlayoutSampleRate(uint32_t hz) { play_sample_rate_.store(hz); }
  void SetRecordingChannels(size_t channels) { rec_channels_.store(channels); }
  void SetPlayoutChannels(size_t channels) { play_channels_.store(channels); }
  uint32_t RecordingSampleRate() const { return rec_sample_rate_.load(); }
  uint32_t PlayoutSampleRate() const { return play_sample_rate_.load(); }
  size_t RecordingChannels() const { return rec_channels_.load(); }
  size_t PlayoutChannels() const { return play_channels_.load(); }

  void SetVQEData(int play_delay_ms, int rec_delay_ms);

  // One 10 ms block of interleaved samples (frames per channel given).
  int32_t SetRecordedBuffer(const int16_t* audio_buffer, size_t samples_per_channel);
  int32_t DeliverRecordedData();

  // Asks the transport for `samples_per_channel` frames; returns the frames it got.
  int32_t RequestPlayoutData(size_t samples_per_channel);
  // Copies the block fetched by RequestPlayoutData; returns frames per channel.
  int32_t GetPlayoutData(int16_t* audio_buffer);

  int64_t recorded_blocks() const { return recorded_blocks_.load(); }
  int64_t played_blocks() const { return played_blocks_.load(); }

 private:
  std::mutex lock_;
  AudioTransport* audio_transport_ = nullptr;
  std::atomic<uint32_t> rec_sample_rate_{0};
  std::atomic<uint32_t> play_sample_rate_{0};
  std::atomic<size_t> rec_channels_{0};
  std::atomic<size_t> play_channels_{0};
  std::atomic<int> play_delay_ms_{0};
  std::atomic<int> rec_delay_ms_{0};
  std::vector<int16_t> rec_buffer_;   // capture thread
  std::vector<int16_t> play_buffer_;  // playout thread
  std::atomic<int64_t> recorded_blocks_{0};
  std::atomic<int64_t> played_blocks_{0};
};

}  // namespace webrtc
