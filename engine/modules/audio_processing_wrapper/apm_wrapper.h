#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

// Capture processing (echo cancellation, noise suppression, gain control, high-pass filter) over
// the system's audio-processing library, whose classes live in a namespace that clashes with the
// engine's; this is the only door to it. One instance per capture stream; ProcessCapture and
// AnalyzeRender may come from different threads (it locks).
namespace mrtc_apm {

struct Config {
  bool echo_cancellation = true;
  bool noise_suppression = true;
  bool gain_control = true;
  bool high_pass_filter = true;
};

class CaptureProcessor {
 public:
  // Null when the library cannot be set up.
  static std::unique_ptr<CaptureProcessor> Create(const Config& config);
  virtual ~CaptureProcessor() = default;

  // 10 ms of interleaved audio at 8, 16, 32 or 48 kHz, processed in place. 0 or a library error.
  virtual int ProcessCapture(int16_t* audio, size_t frames, int sample_rate_hz, size_t channels) = 0;
  // 10 ms of what is played (the echo reference).
  virtual int AnalyzeRender(const int16_t* audio, size_t frames, int sample_rate_hz, size_t channels) = 0;
  virtual void SetStreamDelayMs(int delay_ms) = 0;
  // Speech probability of the last capture block as the library's voice detector saw it.
  virtual bool LastCaptureHadVoice() const = 0;
};

}  // namespace mrtc_apm
