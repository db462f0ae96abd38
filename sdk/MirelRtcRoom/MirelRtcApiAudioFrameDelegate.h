#pragma once

#include <cstdint>
#include <vector>

// Receives the call's PCM frames (10 ms blocks of interleaved 16-bit samples unless mixed) on
// the audio device's threads, or on the main queue for mixed frames. Must return quickly.
class MirelRtcApiAudioFrameDelegate {
 public:
  virtual ~MirelRtcApiAudioFrameDelegate() = default;
  // `bitDepth` is in bytes per sample, `timeStamp` in ms, `type` 1000 recorded (or mixed), 1001
  // played.
  virtual void onAudioFrame(const std::vector<uint8_t>& data, int sampleRate, int numOfChannels, int bitDepth,
                            uint64_t timeStamp, uint32_t type) {}
};
