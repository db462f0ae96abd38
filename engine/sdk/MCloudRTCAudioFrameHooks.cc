/*
 * Routes recorded and played PCM blocks to the session's callback according to its frame type.
 * Outside mixing, a block is delivered within the call, a recorded one after conversion to the
 * record format. When mixing, played blocks are converted and gathered in playoutBuffer_, recorded
 * ones in recordBuffer_, and the recorded side drives the output: it takes a frame from each ring,
 * mixes them and posts the result to the main queue. The two threads meet only in the rings and
 * the atomic mix format.
 */
#include "engine/sdk/MCloudRTCAudioFrameHooks.h"

#include <cstring>

#include "engine/sdk/MCloudRTCAudioSession.h"
#include "platform/dispatch/dispatch_queue.h"

// Counts samples over all channels: 48000 Hz stereo gives 48000 * 2 * 0.2 = 19200.
size_t MCloudRTCAudioFrameHooks::RingLimit(const MCloudRTCAudioSession& session) {
  // 200 ms of output-side samples.
  return size_t(session.sampleRate() * session.outputNumberOfChannels() * 200.0 / 1000.0);
}

void MCloudRTCAudioFrameHooks::getRecordedData(MCloudRTCAudioSession& session, const int16_t* data,
                                               uint32_t dataSize, uint32_t sampleRate, uint32_t numOfChannels,
                                               uint32_t bitDepth, uint64_t timeStamp) {
  const int type = session.audioFrameType();
  const auto* bytes = reinterpret_cast<const uint8_t*>(data);
  if (type == kMCloudRTCAudioFrameRecord || type == kMCloudRTCAudioFrameRecordAndPlayout) {
    uint32_t recordSample = 0, recordChannel = 0;
    session.recordFormat(&recordSample, &recordChannel);
    if (recordSample == 0) {
      // No record format (the session was not configured for the engine, as with external
      // devices): the block goes out as it is rather than as an empty frame.
      recordSample = sampleRate;
      recordChannel = numOfChannels;
    }
    std::vector<uint8_t> frame;
    if (sampleRate == recordSample && numOfChannels == recordChannel) {
      frame.assign(bytes, bytes + dataSize);
    } else {
      // A byte count scaled by the rates: 960 bytes from 48000 to 16000 Hz become 320, or 160
      // samples. The product is taken in 64 bits because it can exceed 32.
      uint32_t n = sampleRate ? uint32_t(uint64_t(recordSample) * dataSize / sampleRate) : 0;
      n &= ~1u;  // whole samples
      record_buffer_resample_.assign(n / 2, 0);
      if (dataSize && n && data &&
          pushResampler_record_.InitializeIfNeeded(int(sampleRate), int(recordSample), numOfChannels, dataSize / 2,
                                                   n / 2)) {
        size_t out = pushResampler_record_.Resample(data, dataSize / 2, record_buffer_resample_.data(), n / 2);
        if (out) {
          const auto* r = reinterpret_cast<const uint8_t*>(record_buffer_resample_.data());
          frame.assign(r, r + n);
        }
      }
    }
    // If resampling yields nothing, the callback still comes, with an empty frame.
    session.callbackAudioData(frame, int(recordSample), int(recordChannel), int(bitDepth), timeStamp,
                              kMCloudRTCAudioFrameRecord);
    return;
  }
  if (type != kMCloudRTCAudioFrameMix) return;
  // Skips only the case of playing without recording, where getPlayoutData delivers the played
  // blocks directly.
  if (!(session.isRecording() || !session.isPlaying())) return;
  // Tells the playout thread which format toMixFormat must produce for the blocks to be mixable.
  mixRate_.store(sampleRate);
  mixChannels_.store(numOfChannels);
  recordBuffer_.append(data, dataSize / 2, RingLimit(session));
  // Waits for two frames but takes one, so at least 1024 samples stay behind as a cushion. With
  // 480-sample blocks and room in the ring, the fifth call reaches 2400, sends a frame and leaves
  // 1376.
  if (!recordBuffer_.enough(2 * kMixFrameSamples)) return;
  std::vector<int16_t> recorded(kMixFrameSamples);
  if (!recordBuffer_.fetch(recorded.data(), kMixFrameSamples)) return;
  std::vector<uint8_t> frame(kMixFrameSamples * 2);
  std::vector<int16_t> played(kMixFrameSamples);
  // With less than a full played frame the recording goes out alone, and the played samples stay
  // in the ring for a later frame.
  if (playoutBuffer_.fetch(played.data(), kMixFrameSamples)) {
    if (!mixedBuffer_) mixedBuffer_ = std::make_unique<int16_t[]>(kMixFrameSamples);
    std::memset(mixedBuffer_.get(), 0, kMixFrameSamples * 2);
    MCloudRTCMixAudio(recorded.data(), played.data(), mixedBuffer_.get(), int(kMixFrameSamples));
    std::memcpy(frame.data(), mixedBuffer_.get(), frame.size());
  } else {
    std::memcpy(frame.data(), recorded.data(), frame.size());
  }
  MCloudRTCAudioSession* target = &session;  // the shared session lives for the process
  // The frame is moved into the closure, so it does not depend on the capture thread's buffers,
  // which the next block reuses.
  platform::dispatch::DispatchQueue::Main()->Async(
      [target, frame = std::move(frame), sampleRate, numOfChannels, bitDepth, timeStamp] {
        target->callbackAudioData(frame, int(sampleRate), int(numOfChannels), int(bitDepth), timeStamp,
                                  kMCloudRTCAudioFrameRecord);
      });
}

void MCloudRTCAudioFrameHooks::getPlayoutData(MCloudRTCAudioSession& session, const int16_t* data, uint32_t dataSize,
                                              uint32_t sampleRate, uint32_t numOfChannels, uint32_t bitDepth,
                                              uint64_t timeStamp) {
  const int type = session.audioFrameType();
  // While recording, played blocks are only stored, since they reach the callback inside the mix.
  // Without recording, the code below delivers them as playout frames.
  if (type == kMCloudRTCAudioFrameMix && session.isRecording()) {
    const auto& block = toMixFormat(session, data, dataSize / 2, sampleRate, numOfChannels);
    if (!block.empty()) playoutBuffer_.append(block.data(), block.size(), RingLimit(session));
    return;
  }
  if (type != kMCloudRTCAudioFramePlayout && type != kMCloudRTCAudioFrameRecordAndPlayout &&
      type != kMCloudRTCAudioFrameMix) {
    return;
  }
  const auto* bytes = reinterpret_cast<const uint8_t*>(data);
  std::vector<uint8_t> frame(bytes, bytes + (data ? dataSize : 0));
  session.callbackAudioData(frame, int(sampleRate), int(numOfChannels), int(bitDepth), timeStamp,
                            kMCloudRTCAudioFramePlayout);
}

// Matches channels first and rate second, so the resampler works with the target channel count.
// The result refers to a member that the next call overwrites.
const std::vector<int16_t>& MCloudRTCAudioFrameHooks::toMixFormat(MCloudRTCAudioSession& session,
                                                                 const int16_t* data, size_t samples,
                                                                 uint32_t sampleRate, uint32_t numOfChannels) {
  uint32_t rate = mixRate_.load(), channels = mixChannels_.load();
  if (rate == 0 || channels == 0) session.recordFormat(&rate, &channels);
  if (rate == 0 || channels == 0) {
    rate = sampleRate;  // nothing known of the other side: as it is
    channels = numOfChannels;
  }
  playout_resampled_.clear();
  // More than two target channels are refused because the conversion below fills only one or two
  // slots per frame.
  if (!data || samples == 0 || numOfChannels == 0 || sampleRate == 0 || channels > 2) return playout_resampled_;
  // Channels: a down-mix to mono averages, mono to stereo doubles, more than two keep the first two.
  const size_t frames = samples / numOfChannels;
  const int16_t* source = data;
  if (numOfChannels != channels) {
    playout_channels_.resize(frames * channels);
    for (size_t f = 0; f < frames; ++f) {
      const int16_t* in = data + f * numOfChannels;
      if (channels == 1) {
        // The sum is 32 bits wide, as two samples can already exceed 16: 30000 and 20000 add up to
        // 50000 and average 25000.
        int32_t sum = 0;
        for (uint32_t c = 0; c < numOfChannels; ++c) sum += in[c];
        playout_channels_[f] = int16_t(sum / int32_t(numOfChannels));
      } else {
        playout_channels_[f * 2] = in[0];
        playout_channels_[f * 2 + 1] = numOfChannels > 1 ? in[1] : in[0];
      }
    }
    source = playout_channels_.data();
  }
  const size_t sourceSamples = frames * channels;
  if (rate == sampleRate) {
    playout_resampled_.assign(source, source + sourceSamples);
    return playout_resampled_;
  }
  // Counted in frames so that channels stay together: 441 stereo frames from 44100 to 48000 Hz
  // become 480 frames, or 960 samples.
  const size_t outFrames = size_t(uint64_t(frames) * rate / sampleRate);
  playout_resampled_.assign(outFrames * channels, 0);
  if (outFrames == 0 ||
      !pushResampler_playout_.InitializeIfNeeded(int(sampleRate), int(rate), channels, sourceSamples,
                                                 outFrames * channels) ||
      pushResampler_playout_.Resample(source, sourceSamples, playout_resampled_.data(), playout_resampled_.size()) == 0) {
    // Drops the zeros filled in above, so that a failed conversion does not enter the ring as
    // silence.
    playout_resampled_.clear();
  }
  return playout_resampled_;
}

// Removes samples left from an earlier recording, which would otherwise be mixed into the new one.
// The mix format is kept until the next recorded block replaces it.
void MCloudRTCAudioFrameHooks::resetRecording() {
  recordBuffer_.reset();
  playoutBuffer_.reset();
}
