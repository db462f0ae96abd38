#pragma once

#include <cstdint>
#include <vector>

// Receiver of PCM frames (set with the facade's setAudioFrameDelegate). Called by the media device
// on the audio device's threads, or on the main queue for mixed audio; one 10 ms frame per call.
class MirelRtcApiAudioFrameDelegate {
 public:
  virtual ~MirelRtcApiAudioFrameDelegate() = default;
  // type 1000 captured, 1001 played out, 1003 captured mixed with playout.
  virtual void onAudioFrame(const std::vector<uint8_t>& data, int sampleRate, int numOfChannels,
                            int bitDepth, uint64_t timeStamp, uint32_t type) {}
};
