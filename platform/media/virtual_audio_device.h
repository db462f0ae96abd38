#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/media/audio_hardware.h"
#include "platform/media/wav_file.h"

namespace platform::media {

// Where the virtual device's capture comes from and where its playout goes. Shared by every
// hardware instance made from it, so that a unit that is stopped and started again keeps writing
// the same output file. Thread-safe.
class VirtualAudioEndpoint {
 public:
  struct Options {
    std::string input_wav;        // looped; empty: a tone or silence
    double tone_hz = 0;           // 0: silence (when no WAV)
    double tone_amplitude = 0.3;  // of full scale
    std::string output_wav;       // empty: playout goes nowhere
    int output_sample_rate = 48000;
    int output_channels = 1;
    // Bursts: the tone sounds for burst_ms out of every burst_period_ms (0: continuous).
    int burst_ms = 0;
    int burst_period_ms = 0;
  };

  explicit VirtualAudioEndpoint(Options options);
  ~VirtualAudioEndpoint();

  bool ok() const { return ok_; }
  // Capture: `frames` frames at `rate` with `channels` channels (the WAV is resampled crudely by
  // nearest sample when its rate differs; tests use matching rates).
  void Capture(int16_t* out, int frames, int channels, double rate);
  void Play(const int16_t* in, int frames, int channels);
  int64_t frames_played() const;
  // Wall-clock times (ns since the epoch) at which captured bursts began, as the capture thread
  // read them.
  std::vector<int64_t> burst_starts() const;
  // Finishes the output file's header; further playout is dropped.
  void Finish();

  // Makes hardware instances over `endpoint`, paced by the wall clock; they keep it alive.
  static AudioHardwareFactory Factory(std::shared_ptr<VirtualAudioEndpoint> endpoint);

 private:
  const Options options_;
  bool ok_ = true;
  mutable std::mutex mutex_;
  std::vector<int16_t> input_;  // mono
  int input_rate_ = 48000;
  double input_pos_ = 0;
  double phase_ = 0;
  int64_t captured_frames_ = 0;
  std::vector<int64_t> burst_starts_;
  std::unique_ptr<WavWriter> writer_;
  int64_t frames_played_ = 0;
};

// Hardware over a VirtualAudioEndpoint: each period starts at a wall-clock deadline.
class VirtualAudioHardware : public AudioHardware {
 public:
  explicit VirtualAudioHardware(std::shared_ptr<VirtualAudioEndpoint> endpoint);
  bool Open(const Config& config) override;
  void Close() override;
  bool WaitForPeriod() override;
  bool Read(int16_t* samples, int frames) override;
  bool Write(const int16_t* samples, int frames) override;

 private:
  std::shared_ptr<VirtualAudioEndpoint> endpoint_;
  Config config_;
  bool open_ = false;
  std::chrono::steady_clock::time_point next_;
  std::chrono::nanoseconds period_{0};
};

}  // namespace platform::media
