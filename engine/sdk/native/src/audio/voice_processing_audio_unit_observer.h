#pragma once

#include <cstdint>

#include "platform/media/audio_toolbox.h"

namespace webrtc {

// The audio device's side of its units: called on the unit's real-time I/O thread (or the
// application's thread for external devices). Must not block.
class VoiceProcessingAudioUnitObserver {
 public:
  virtual ~VoiceProcessingAudioUnitObserver() = default;
  virtual platform::media::OSStatus OnDeliverRecordedData(
      platform::media::AudioUnitRenderActionFlags* flags, const platform::media::AudioTimeStamp* time_stamp,
      uint32_t bus_number, uint32_t num_frames, platform::media::AudioBufferList* io_data) = 0;
  virtual platform::media::OSStatus OnGetPlayoutData(
      platform::media::AudioUnitRenderActionFlags* flags, const platform::media::AudioTimeStamp* time_stamp,
      uint32_t bus_number, uint32_t num_frames, platform::media::AudioBufferList* io_data) = 0;
};

}  // namespace webrtc
