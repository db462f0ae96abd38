#pragma once

#include <string>

#include "platform/media/audio_hardware.h"

typedef struct _snd_pcm snd_pcm_t;

namespace platform::media {

// Hardware over an ALSA PCM device ("default" unless named); reads and writes block, which paces
// the I/O thread. Capture and playout are separate PCM handles.
class AlsaAudioHardware : public AudioHardware {
 public:
  explicit AlsaAudioHardware(std::string device = "default");
  ~AlsaAudioHardware() override;
  bool Open(const Config& config) override;
  void Close() override;
  bool WaitForPeriod() override { return capture_ || playback_; }
  bool Read(int16_t* samples, int frames) override;
  bool Write(const int16_t* samples, int frames) override;

 private:
  std::string device_;
  Config config_;
  snd_pcm_t* capture_ = nullptr;
  snd_pcm_t* playback_ = nullptr;
};

}  // namespace platform::media
