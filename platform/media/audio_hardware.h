#pragma once

#include <cstdint>
#include <functional>
#include <memory>

namespace platform::media {

// One opened audio endpoint that an I/O unit drives from its I/O thread: 16-bit interleaved
// samples, a fixed period. Owned by the unit's I/O thread; not thread-safe.
class AudioHardware {
 public:
  struct Config {
    double sample_rate = 48000;
    int input_channels = 0;   // 0: no capture
    int output_channels = 0;  // 0: no playout
    int frames_per_period = 480;
  };

  virtual ~AudioHardware() = default;
  virtual bool Open(const Config& config) = 0;
  virtual void Close() = 0;
  // Blocks until the next period is due (a real device is paced by its reads and writes).
  virtual bool WaitForPeriod() = 0;
  virtual bool Read(int16_t* samples, int frames) = 0;
  virtual bool Write(const int16_t* samples, int frames) = 0;
};

using AudioHardwareFactory = std::function<std::unique_ptr<AudioHardware>()>;

// The process-wide choice of hardware for I/O units opened from now on. The default is a virtual
// clocked device with a silent input and no output, or ALSA's "default" device when the
// environment sets MRTC_AUDIO_BACKEND=alsa. An empty factory restores the default.
void SetAudioHardwareFactory(AudioHardwareFactory factory);
std::unique_ptr<AudioHardware> CreateAudioHardware();

}  // namespace platform::media
