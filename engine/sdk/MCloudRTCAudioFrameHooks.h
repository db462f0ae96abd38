#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/modules/audio_device/push_resampler.h"
#include "engine/sdk/MCloudRTCAudioFrameRing.h"

class MCloudRTCAudioSession;

// The shared audio session's PCM hooks: by the session's frame type, recorded blocks are
// converted to the record format and delivered (1000, 1002), played blocks delivered (1001, 1002),
// or the two gathered and mixed into 1024-sample frames delivered on the main queue (1003).
// Recorded blocks come on the capture thread, played ones on the playout thread. Played blocks
// waiting for the mix are first converted to the rate and channels of the recorded blocks (the
// record format until one was seen), so that a stereo or differently clocked playout mixes right.
class MCloudRTCAudioFrameHooks {
 public:
  static constexpr size_t kMixFrameSamples = 1024;

  void getRecordedData(MCloudRTCAudioSession& session, const int16_t* data, uint32_t dataSize, uint32_t sampleRate,
                       uint32_t numOfChannels, uint32_t bitDepth, uint64_t timeStamp);
  void getPlayoutData(MCloudRTCAudioSession& session, const int16_t* data, uint32_t dataSize, uint32_t sampleRate,
                      uint32_t numOfChannels, uint32_t bitDepth, uint64_t timeStamp);
  // Empties both rings (recording starts).
  void resetRecording();

  const MCloudRTCAudioFrameRing& recordBuffer() const { return recordBuffer_; }
  const MCloudRTCAudioFrameRing& playoutBuffer() const { return playoutBuffer_; }

 private:
  static size_t RingLimit(const MCloudRTCAudioSession& session);
  // The played block in the mix's format; empty when it cannot be converted. Playout thread.
  const std::vector<int16_t>& toMixFormat(MCloudRTCAudioSession& session, const int16_t* data, size_t samples,
                                          uint32_t sampleRate, uint32_t numOfChannels);

  std::vector<int16_t> record_buffer_resample_;  // capture thread
  webrtc::pcm::PushResampler pushResampler_record_;   // capture thread
  MCloudRTCAudioFrameRing recordBuffer_;
  MCloudRTCAudioFrameRing playoutBuffer_;
  std::unique_ptr<int16_t[]> mixedBuffer_;  // 2048 bytes once used; capture thread
  // Format of the recorded blocks, 0 before the first (written on the capture thread).
  std::atomic<uint32_t> mixRate_{0};
  std::atomic<uint32_t> mixChannels_{0};
  // Playout thread.
  std::vector<int16_t> playout_channels_;
  std::vector<int16_t> playout_resampled_;
  webrtc::pcm::PushResampler pushResampler_playout_;
};
