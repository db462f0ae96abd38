#pragma once

#include <cstdint>

#include "platform/media/audio_toolbox.h"

namespace webrtc {

// What the external audio unit offers its clients: the application's devices push captured
// blocks in and pull blocks to play, on the application's threads.
class ExternalAudioUnitObserver {
 public:
  virtual ~ExternalAudioUnitObserver() = default;
  virtual platform::media::OSStatus OnDeliverRecordedData(platform::media::AudioUnitRenderActionFlags* flags,
                                                          const platform::media::AudioTimeStamp* time_stamp,
                                                          uint32_t bus_number, uint32_t num_frames,
                                                          platform::media::AudioBufferList* io_data) = 0;
  virtual platform::media::OSStatus OnGetPlayoutData(platform::media::AudioUnitRenderActionFlags* flags,
                                                     const platform::media::AudioTimeStamp* time_stamp,
                                                     uint32_t bus_number, uint32_t num_frames,
                                                     platform::media::AudioBufferList* io_data) = 0;
};

}  // namespace webrtc
