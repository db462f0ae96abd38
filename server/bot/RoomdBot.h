#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "server/media/RoomdSdp.h"

// The synthetic participant: a moving test pattern carrying its frame counter (H.264) and a
// 440 Hz tone (Opus), as RTP handed to a sink (the forwarding unit's input of one publisher).
// Runs on its own thread at 25 frames and 50 audio packets a second.
class RoomdBot {
 public:
  using RtpSink = std::function<void(std::vector<uint8_t> packet)>;
  static constexpr int kWidth = 640;
  static constexpr int kHeight = 360;
  static constexpr int kAudioPt = 111;
  static constexpr int kVideoPt = 102;

  RoomdBot();
  ~RoomdBot();

  // What the bot publishes, as the forwarding unit forwards it: audio on mid "0", video on "1".
  std::vector<roomd::PublishedTrack> tracks() const;
  // RTP to `sink`; a sender report of each stream every second to `rtcp`, when given.
  bool start(RtpSink sink, std::string* error, RtpSink rtcp = nullptr);
  void stop();
  uint64_t framesSent() const { return frames_; }
  // The next video frame is a key frame (IDR). Any thread.
  void requestKeyFrame() { keyFrameRequested_ = true; }
  uint64_t keyFramesSent() const { return keyFrames_; }

 private:
  void run(RtpSink sink, RtpSink rtcp);

  uint32_t audioSsrc_;
  uint32_t videoSsrc_;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::atomic<uint64_t> frames_{0};
  std::atomic<uint64_t> keyFrames_{0};
  std::atomic<bool> keyFrameRequested_{false};
  struct Encoders;
  std::unique_ptr<Encoders> encoders_;
};
