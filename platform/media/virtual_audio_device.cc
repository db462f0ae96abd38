/*
 * Stands in for a sound card: capture is synthesised or read from a looped WAV, and playout goes
 * to a WAV file or is dropped. VirtualAudioHardware keeps the pace, with WaitForPeriod sleeping
 * until each deadline, while Read and Write pass samples to the shared endpoint. The endpoint
 * holds the signal position, counters and writer under one mutex, so they carry on when one
 * hardware instance is replaced by another.
 */
#include "platform/media/virtual_audio_device.h"

#include <chrono>
#include <cmath>
#include <thread>

namespace platform::media {

VirtualAudioEndpoint::VirtualAudioEndpoint(Options options) : options_(std::move(options)) {
  if (!options_.input_wav.empty()) {
    auto wav = ReadWavFile(options_.input_wav);
    if (!wav || wav->samples.empty()) {
      ok_ = false;
    } else {
      input_rate_ = wav->sample_rate;
      input_.reserve(wav->samples.size() / wav->channels);
      for (size_t i = 0; i + wav->channels <= wav->samples.size(); i += wav->channels) {
        input_.push_back(wav->samples[i]);
      }
    }
  }
  if (!options_.output_wav.empty()) {
    writer_ = std::make_unique<WavWriter>(options_.output_wav, options_.output_sample_rate,
                                          options_.output_channels);
    if (!writer_->ok()) ok_ = false;
  }
}

VirtualAudioEndpoint::~VirtualAudioEndpoint() { Finish(); }

void VirtualAudioEndpoint::Capture(int16_t* out, int frames, int channels, double rate) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (int f = 0; f < frames; ++f) {
    int16_t s = 0;
    if (!input_.empty()) {
      // The fraction is cut off to pick a sample; a 44100 Hz file captured at 48000 Hz advances
      // 0.91875 per frame, so some samples repeat.
      s = input_[size_t(input_pos_) % input_.size()];
      input_pos_ += input_rate_ / rate;
      if (input_pos_ >= double(input_.size())) input_pos_ -= double(input_.size());
    } else if (options_.tone_hz > 0) {
      bool on = true;
      if (options_.burst_ms > 0 && options_.burst_period_ms > 0) {
        // Time is counted in captured frames, not read from a clock: with 200 ms bursts every 1000
        // ms at 48000 Hz, frames 0..9599 sound and frame 48000 starts the next burst.
        int64_t ms = captured_frames_ * 1000 / int64_t(rate);
        on = ms % options_.burst_period_ms < options_.burst_ms;
        int64_t period_frames = int64_t(rate) * options_.burst_period_ms / 1000;
        if (period_frames > 0 && captured_frames_ % period_frames == 0) {
          // The frame's offset within this buffer is added to the clock: f = 240 at 48000 Hz adds
          // 5 ms.
          burst_starts_.push_back(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                      std::chrono::system_clock::now().time_since_epoch())
                                      .count() +
                                  int64_t(f) * 1000000000 / int64_t(rate));
        }
      }
      ++captured_frames_;
      s = on ? int16_t(std::lround(options_.tone_amplitude * 32767.0 * std::sin(phase_))) : 0;
      phase_ += 2 * M_PI * options_.tone_hz / rate;
      if (phase_ > 2 * M_PI) phase_ -= 2 * M_PI;
    }
    for (int c = 0; c < channels; ++c) out[f * channels + c] = s;
  }
}

void VirtualAudioEndpoint::Play(const int16_t* in, int frames, int channels) {
  std::lock_guard<std::mutex> lock(mutex_);
  frames_played_ += frames;
  if (!writer_) return;
  const int want = options_.output_channels;
  if (channels == want) {
    writer_->Write(in, size_t(frames) * channels);
    return;
  }
  std::vector<int16_t> conv(size_t(frames) * want);
  for (int f = 0; f < frames; ++f) {
    // Channels the input lacks repeat channel 0, and surplus ones are left out: mono to stereo
    // doubles the sample, stereo to mono keeps channel 0.
    for (int c = 0; c < want; ++c) conv[f * want + c] = in[f * channels + (c < channels ? c : 0)];
  }
  writer_->Write(conv.data(), conv.size());
}

int64_t VirtualAudioEndpoint::frames_played() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return frames_played_;
}

std::vector<int64_t> VirtualAudioEndpoint::burst_starts() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return burst_starts_;
}

void VirtualAudioEndpoint::Finish() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (writer_) writer_->Close();
  // Without a writer, later Play calls only count frames, and a second Finish, as from the
  // destructor, does nothing.
  writer_.reset();
}

AudioHardwareFactory VirtualAudioEndpoint::Factory(std::shared_ptr<VirtualAudioEndpoint> endpoint) {
  return [endpoint] { return std::make_unique<VirtualAudioHardware>(endpoint); };
}

VirtualAudioHardware::VirtualAudioHardware(std::shared_ptr<VirtualAudioEndpoint> endpoint)
    : endpoint_(std::move(endpoint)) {}

bool VirtualAudioHardware::Open(const Config& config) {
  if (config.sample_rate <= 0 || config.frames_per_period <= 0) return false;
  config_ = config;
  period_ = std::chrono::nanoseconds(
      int64_t(std::llround(1e9 * config.frames_per_period / config.sample_rate)));
  // Makes the first WaitForPeriod return at once.
  next_ = std::chrono::steady_clock::now();
  open_ = true;
  return true;
}

void VirtualAudioHardware::Close() { open_ = false; }

bool VirtualAudioHardware::WaitForPeriod() {
  if (!open_) return false;
  std::this_thread::sleep_until(next_);
  // Each deadline follows from the previous one, not from the current time, so late wake-ups do
  // not add up.
  next_ += period_;
  // After a long stall (a debugger, an overloaded machine) catch up instead of bursting.
  auto now = std::chrono::steady_clock::now();
  // With 10 ms periods, a lag of up to 100 ms is made up by waits that return at once; a longer
  // one is forgotten.
  if (now - next_ > 10 * period_) next_ = now;
  return true;
}

bool VirtualAudioHardware::Read(int16_t* samples, int frames) {
  if (!open_ || config_.input_channels <= 0) return false;
  endpoint_->Capture(samples, frames, config_.input_channels, config_.sample_rate);
  return true;
}

bool VirtualAudioHardware::Write(const int16_t* samples, int frames) {
  if (!open_ || config_.output_channels <= 0) return false;
  endpoint_->Play(samples, frames, config_.output_channels);
  return true;
}

}  // namespace platform::media
