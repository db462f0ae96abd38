#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "engine/modules/audio_coding/include/audio_frame.h"

namespace webrtc {

// Mixes the 10 ms frames of several remote streams into one. Sources are added and removed from
// any thread; Mix runs on the playout thread and holds the lock while it pulls the sources.
class AudioMixer {
 public:
  class Source {
   public:
    enum class AudioFrameInfo { kNormal, kMuted, kError };
    virtual ~Source() = default;
    virtual AudioFrameInfo GetAudioFrameWithInfo(int sample_rate_hz, AudioFrame* frame) = 0;
    virtual uint32_t Ssrc() const = 0;
  };

  bool AddSource(std::shared_ptr<Source> source);
  void RemoveSource(const Source* source);
  size_t NumSources() const;
  // Sums every source that produced audio, saturating at the 16-bit range; silence when none did.
  void Mix(int sample_rate_hz, size_t channels, AudioFrame* out);

 private:
  mutable std::mutex mutex_;
  std::vector<std::shared_ptr<Source>> sources_;
  AudioFrame scratch_;
};

}  // namespace webrtc
