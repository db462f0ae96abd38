/*
 * Drives a recorder with synthetic video and a test tone, and logs what it reports back. FeedMedia
 * pushes the media in on the calling thread and takes its audio from ToneBlock; the delegates
 * collect callbacks under a mutex, so these may arrive on another thread while a test waits or
 * copies. Timestamps come from counters, not from a clock, so feeding does not wait for real time.
 */
#pragma once

#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/media/synthetic_camera.h"
#include "sdk/MirelRtcRoom/model/RtcVideoFrame.h"
#include "sdk/recorder/MRTCMediaRecorder.h"

namespace recorder_test {

// Records every state report and information update; waits for a state.
class RecordingDelegate : public MRTCMediaRecorderDelegate {
 public:
  void mrtcMediaRecorder(MRTCMediaRecorder&, int state, int error) override {
    std::lock_guard<std::mutex> lock(mutex_);
    states.push_back({state, error});
    cv_.notify_all();
  }
  void mrtcMediaRecorder(MRTCMediaRecorder&, const MRTCMediaRecorderInfo& info) override {
    std::lock_guard<std::mutex> lock(mutex_);
    infos.push_back(info);
  }
  // Searches the whole history: a state reported before the call returns true at once, and a
  // second wait for the same state does not need a new report. On timeout the result is that of
  // one last search.
  bool waitForState(int state, int ms = 10000) {
    std::unique_lock<std::mutex> lock(mutex_);
    return cv_.wait_for(lock, std::chrono::milliseconds(ms), [&] {
      for (auto& s : states) {
        if (s.first == state) return true;
      }
      return false;
    });
  }
  std::vector<std::pair<int, int>> statesCopy() {
    std::lock_guard<std::mutex> lock(mutex_);
    return states;
  }
  std::vector<MRTCMediaRecorderInfo> infosCopy() {
    std::lock_guard<std::mutex> lock(mutex_);
    return infos;
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  std::vector<std::pair<int, int>> states;
  std::vector<MRTCMediaRecorderInfo> infos;
};

class ExportDelegate : public MRTCMediaRecorderAudioSessionDelegate {
 public:
  void enableExportAudioRecord(bool enable, bool mixRemote) override {
    std::lock_guard<std::mutex> lock(mutex_);
    calls.push_back({enable, mixRemote});
  }
  std::vector<std::pair<bool, bool>> callsCopy() {
    std::lock_guard<std::mutex> lock(mutex_);
    return calls;
  }

 private:
  std::mutex mutex_;
  std::vector<std::pair<bool, bool>> calls;
};

inline MRTCMediaRecordParam MakeParam(int type, const std::string& path, int width = 320, int height = 240,
                                      int fps = 25) {
  MRTCMediaRecordParam p;
  p.type = type;
  p.savePath = path;
  p.audioParam = std::make_shared<MRTCAudioRecordParam>();
  p.videoParam = std::make_shared<MRTCVideoRecordParam>();
  p.videoParam->videoWidth = width;
  p.videoParam->videoHeight = height;
  p.videoParam->videoFps = fps;
  return p;
}

// 10 ms of a 440 Hz tone at 48 kHz mono, block `index` of a continuous signal.
inline std::vector<uint8_t> ToneBlock(int index, int rate = 48000) {
  const int n = rate / 100;
  std::vector<uint8_t> bytes(size_t(n) * 2);
  for (int i = 0; i < n; ++i) {
    // Counting samples from the start of the signal keeps the phase continuous. A block holds 4.4
    // periods of 440 Hz, so restarting the sine in each block would leave a jump at the joint.
    double t = double(index * n + i) / rate;
    auto s = int16_t(std::lround(8000 * std::sin(2 * M_PI * 440 * t)));
    bytes[2 * i] = uint8_t(s & 0xff);
    bytes[2 * i + 1] = uint8_t((s >> 8) & 0xff);
  }
  return bytes;
}

// Feeds `seconds` of 25 fps video (moving pattern) and 10 ms audio blocks, interleaved by time.
inline void FeedMedia(MRTCMediaRecorder& recorder, double seconds, bool video = true, bool audio = true,
                      int fps = 25) {
  auto camera = platform::media::SyntheticCamera::Create(640, 360);
  // Each call starts again at 5000 ms, so a second call on one recorder repeats the timestamps.
  const int64_t base_ms = 5000;
  // Fractions are cut off: 0.5 seconds at 25 fps gives 12 frames but 50 audio blocks.
  int frames = int(seconds * fps);
  int blocks = int(seconds * 100);
  int f = 0, b = 0;
  while (f < frames || b < blocks) {
    int64_t frame_ms = int64_t(f) * 1000 / fps;
    int64_t block_ms = int64_t(b) * 10;
    // On equal times video goes first. At 25 fps, frame 0 precedes block 0, then the blocks at 0,
    // 10, 20 and 30 ms follow before frame 1 at 40 ms.
    if (video && f < frames && (!audio || b >= blocks || frame_ms <= block_ms)) {
      auto frame = RtcVideoFrame::frameWithPixelBuffer(camera->NextFrame(),
                                                       platform::media::MediaTime::Make(base_ms + frame_ms, 1000));
      recorder.inputVideoFrame(frame, static_cast<RTCVideoBufferOutput*>(nullptr));
      ++f;
    } else if (audio && b < blocks) {
      recorder.onAudioFrame(ToneBlock(b), 48000, 1, 2, uint64_t(base_ms + block_ms), 1000);
      ++b;
    } else {
      // the other kind is off: skip its slot
      if (!video) f = frames;
      if (!audio) b = blocks;
    }
  }
}

}  // namespace recorder_test
