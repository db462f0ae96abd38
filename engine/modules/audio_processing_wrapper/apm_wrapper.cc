// The one translation unit that sees the audio-processing library's headers.
#include "engine/modules/audio_processing_wrapper/apm_wrapper.h"

#include <webrtc/modules/audio_processing/include/audio_processing.h>

#include <mutex>
#include <vector>

namespace mrtc_apm {
namespace {

webrtc::AudioProcessing::ChannelLayout Layout(size_t channels) {
  return channels == 2 ? webrtc::AudioProcessing::kStereo : webrtc::AudioProcessing::kMono;
}

// The frame count is per channel and must be exactly 10 ms: 480 at 48000, whether mono or stereo.
bool ValidFormat(size_t frames, int rate, size_t channels) {
  return (rate == 8000 || rate == 16000 || rate == 32000 || rate == 48000) && frames == size_t(rate / 100) &&
         (channels == 1 || channels == 2);
}

// Owns the library object and guards it, the buffers and the settings with one mutex, because
// capture and render share them. Samples go from interleaved integers to planar floats, through
// the library and back.
class CaptureProcessorImpl : public CaptureProcessor {
 public:
  explicit CaptureProcessorImpl(webrtc::AudioProcessing* apm) : apm_(apm) {}
  ~CaptureProcessorImpl() override { delete apm_; }

  // Arguments are checked before any state is touched. Samples are written back only on success,
  // so after an error the caller's buffer is unchanged and voice_ keeps its earlier value.
  int ProcessCapture(int16_t* audio, size_t frames, int rate, size_t channels) override {
    if (!audio || !ValidFormat(frames, rate, channels)) return webrtc::AudioProcessing::kBadParameterError;
    std::lock_guard<std::mutex> lock(mutex_);
    Deinterleave(audio, frames, channels, &capture_);
    // For mono the second pointer is one past the end; the mono layout means only the first is
    // used.
    float* ptrs[2] = {capture_.data(), capture_.data() + frames};
    apm_->set_stream_delay_ms(delay_ms_);
    apm_->gain_control()->set_stream_analog_level(analog_level_);
    int r = apm_->ProcessStream(ptrs, frames, rate, Layout(channels), rate, Layout(channels), ptrs);
    // Read back even after a failed call, so that the next block starts from the library's current
    // level.
    analog_level_ = apm_->gain_control()->stream_analog_level();
    if (r != 0) return r;
    voice_ = apm_->voice_detection()->stream_has_voice();
    for (size_t f = 0; f < frames; ++f) {
      for (size_t c = 0; c < channels; ++c) {
        // A sample of 1.0 scales to 32768, one above the 16-bit range, hence the clamp before the
        // cast.
        float v = ptrs[c][f] * 32768.0f;
        v = v > 32767.0f ? 32767.0f : v < -32768.0f ? -32768.0f : v;
        audio[f * channels + c] = int16_t(v);
      }
    }
    return 0;
  }

  int AnalyzeRender(const int16_t* audio, size_t frames, int rate, size_t channels) override {
    if (!audio || !ValidFormat(frames, rate, channels)) return webrtc::AudioProcessing::kBadParameterError;
    std::lock_guard<std::mutex> lock(mutex_);
    Deinterleave(audio, frames, channels, &render_);
    const float* ptrs[2] = {render_.data(), render_.data() + frames};
    return apm_->AnalyzeReverseStream(ptrs, frames, rate, Layout(channels));
  }

  void SetStreamDelayMs(int delay_ms) override {
    std::lock_guard<std::mutex> lock(mutex_);
    // Kept within 0..500, so 900 is stored as 500; the library gets it with the next capture
    // block.
    delay_ms_ = delay_ms < 0 ? 0 : delay_ms > 500 ? 500 : delay_ms;
  }

  bool LastCaptureHadVoice() const override {
    std::lock_guard<std::mutex> lock(mutex_);
    return voice_;
  }

 private:
  // Writes one channel after the other: with 480 stereo frames, left fills 0..479 and right
  // 480..959. Dividing by 32768 maps -32768 to -1.0.
  static void Deinterleave(const int16_t* in, size_t frames, size_t channels, std::vector<float>* out) {
    out->resize(frames * channels);
    for (size_t f = 0; f < frames; ++f) {
      for (size_t c = 0; c < channels; ++c) (*out)[c * frames + f] = in[f * channels + c] / 32768.0f;
    }
  }

  webrtc::AudioProcessing* const apm_;
  mutable std::mutex mutex_;
  std::vector<float> capture_;
  std::vector<float> render_;
  int delay_ms_ = 0;
  int analog_level_ = 128;
  bool voice_ = false;
};

}  // namespace

std::unique_ptr<CaptureProcessor> CaptureProcessor::Create(const Config& config) {
  webrtc::Config lib_config;
  webrtc::AudioProcessing* apm = webrtc::AudioProcessing::Create(lib_config);
  if (!apm) return nullptr;
  // The chain stops at the first call that fails, and the half-configured object is deleted below.
  // Voice detection is enabled whatever the config says, because ProcessCapture reads its result
  // after each processed block.
  bool ok = apm->echo_cancellation()->Enable(config.echo_cancellation) == 0 &&
            apm->echo_cancellation()->enable_drift_compensation(false) == 0 &&
            apm->noise_suppression()->set_level(webrtc::NoiseSuppression::kModerate) == 0 &&
            apm->noise_suppression()->Enable(config.noise_suppression) == 0 &&
            apm->gain_control()->set_analog_level_limits(0, 255) == 0 &&
            apm->gain_control()->set_mode(webrtc::GainControl::kAdaptiveDigital) == 0 &&
            apm->gain_control()->Enable(config.gain_control) == 0 &&
            apm->high_pass_filter()->Enable(config.high_pass_filter) == 0 &&
            apm->voice_detection()->Enable(true) == 0;
  if (!ok) {
    delete apm;
    return nullptr;
  }
  return std::make_unique<CaptureProcessorImpl>(apm);
}

}  // namespace mrtc_apm
