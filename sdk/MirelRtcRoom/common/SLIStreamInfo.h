#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/sdk/MCloudRTCLegacyStatsReport.h"
#include "platform/dispatch/clock.h"

class MirelRtcRTCStatsBuilder;
class RTCTimerProxy;
class SLIStreamInfo;

// One latency split of the sender's service-level figures.
struct RTCSli {
  uint64_t source = 0;
  uint64_t ffPlay = 0;
  uint64_t joinRoomDelay = 0;
  uint64_t encodeCost = 0;
  uint64_t etoS1Rtt = 0;
  uint64_t s1toS2Rtt = 0;
  uint64_t s2toERtt = 0;
  uint64_t decodeCost = 0;
};

struct RTCWatchSli {
  uint64_t source = 0;
  std::shared_ptr<RTCSli> watch = std::make_shared<RTCSli>();
  std::shared_ptr<RTCSli> phone = std::make_shared<RTCSli>();
};

// Receives what a tracker measures: one error event, or the interval report (the event is
// always empty from the tracker; the reporter reads the tracker's fields). Called on the main
// thread.
class SLIStreamInfoReporter {
 public:
  virtual ~SLIStreamInfoReporter() = default;
  virtual void sliStreamInfo(SLIStreamInfo& info, int64_t code, const std::string& message,
                             std::optional<int64_t> value) = 0;
  virtual void sliStreamInfo(SLIStreamInfo& info, const std::optional<std::string>& event) = 0;
};

// Fetches the legacy statistics of the stream's connection (the session binds it to its peer
// connection); the handler may run on any thread.
using RTCLegacyStatsHandler = std::function<void(std::vector<MCloudRTCLegacyStatsReport>)>;
using RTCLegacyStatsFetcher = std::function<void(int outputLevel, RTCLegacyStatsHandler)>;

// The service-level tracker of one stream: entering, first frame, audio and video stalls and the
// end-to-end delay, closed into a report every 5 seconds. Created by the room model; lives and is
// used on the main thread. Times are milliseconds of the monotonic clock, so that a wall-clock
// step cannot stretch or shrink a stall.
class SLIStreamInfo : public std::enable_shared_from_this<SLIStreamInfo> {
 public:
  static constexpr uint64_t kVideoPauseMs = 600;
  static constexpr uint64_t kAudioPauseMs = 200;
  static constexpr double kIntervalSeconds = 5.0;

  static std::shared_ptr<SLIStreamInfo> initWithReporter(std::weak_ptr<SLIStreamInfoReporter> r);
  ~SLIStreamInfo();

  void initStatsTimer();
  void releaseInfo();
  // The interval close (the timer's work).
  void onStatsTimer();

  // Returns the time since entering began.
  int64_t recordFirstFrameReceived();
  void recordVideoPauseStart();
  void recordAudioPauseStart();
  // The length of the stall that ended, 0 when none was open.
  uint64_t recordVideoPauseStop();
  uint64_t recordAudioPauseStop();

  // Now, in the tracker's milliseconds.
  uint64_t nowMs() const;

  bool isPublish = false;
  int64_t userId = 0;
  std::optional<int64_t> handleId;
  int64_t e2eDelay = 0;
  uint64_t tsEnterBegin = 0;
  uint64_t tsEnterEnd = 0;
  uint64_t tsFirstFrameRec = 0;
  uint64_t vStuckTotalMs = 0;
  uint64_t aStuckTotalMs = 0;
  bool enterFailed = false;
  bool enterTimeOut = false;
  // Stall lengths of the current interval; absent until the first stall.
  std::optional<std::vector<int64_t>> aStuck;
  std::optional<std::vector<int64_t>> vStuck;
  uint64_t tsAudioPlayPauseStart = 0;
  uint64_t tsVidoePlayPauseStart = 0;
  uint64_t tsLastSend = 0;
  std::shared_ptr<RTCTimerProxy> statsTimer;
  std::shared_ptr<MirelRtcRTCStatsBuilder> statsBuilder;
  RTCLegacyStatsFetcher peerConnection;
  std::shared_ptr<RTCWatchSli> watchSli;
  uint64_t ffPlayMs = 0;
  bool multistream = false;
  std::weak_ptr<SLIStreamInfoReporter> reporter;

 private:
  SLIStreamInfo();
  void openStall(uint64_t& start, uint64_t minimum, const char* errorLine);
  uint64_t closeStall(uint64_t& start, uint64_t minimum, std::optional<std::vector<int64_t>>& list,
                      uint64_t& total, const char* errorLine);
  void closeIntervalOf(uint64_t& start, uint64_t minimum, std::optional<std::vector<int64_t>>& list,
                       uint64_t& total, const char* errorLine, int64_t code, const char* message);
  void onStats(const std::vector<MCloudRTCLegacyStatsReport>& reports);

  std::shared_ptr<platform::dispatch::Clock> clock_;
};
