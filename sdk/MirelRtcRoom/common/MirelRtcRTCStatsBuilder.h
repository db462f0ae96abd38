#pragma once

#include <json/value.h>

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "engine/sdk/MCloudRTCLegacyStatsReport.h"
#include "sdk/MirelRtcRoom/common/RTCStatsInfo.h"
#include "sdk/util/RTCBitrateTracker.h"

// Turns the legacy statistics reports of one peer connection into the statistics records. Every
// parse overwrites the values its reports carry and keeps the others, so the snapshot shows the
// latest value seen per key. Owned by the room model (one per connection) or by a service-level
// tracker; used on the main queue, except the stream table, which has its own lock so that the
// stream operations may come from any queue.
class MirelRtcRTCStatsBuilder {
 public:
  using Reports = std::vector<MCloudRTCLegacyStatsReport>;
  using NetworkDownHandler = std::function<void(const std::string& ssrc, int level)>;

  static constexpr int kRenderStepCount = 8;
  static const char* const kRenderStepNames[kRenderStepCount];

  MirelRtcRTCStatsBuilder();
  static std::shared_ptr<MirelRtcRTCStatsBuilder> builderWithArray(const Reports& reports);
  static std::shared_ptr<MirelRtcRTCStatsBuilder> initWithHandleId(std::optional<int64_t> handleId);

  // Publishing when any "ssrc" report has an id with both "ssrc" and "send"; then every report.
  void parseStatsArray(const Reports& reports);
  void parseStatsReport(const MCloudRTCLegacyStatsReport& report, bool isPublisher);

  RTCStatsInfo& statsInfo();
  // The multi-line debug text; refreshes the snapshot.
  std::string statsString();
  // One 12-key summary per subscribed stream that has a record or a tracker.
  Json::Value getRecvStat();

  void subscribeStream(const std::string& ssrc, const std::string& type, uint64_t feedId);
  void ubSubscribeStream(uint64_t feedId);
  void updateStreamStuck(uint64_t feedId, int64_t duration, const std::vector<int64_t>& vstuck,
                         const std::vector<int64_t>& astuck);
  std::optional<RTCStatsRecvStream> streamRecord(uint64_t feedId) const;

  void genSample();
  int32_t getVideoPacketsLostRate() const;
  int32_t getAudioPacketsLostRate() const;
  int32_t getSendPacketsLostRate() const;

  static void parseNetworkDownState(const Reports& reports, const NetworkDownHandler& handler);

  void setRenderStepTs(int32_t index, int32_t result, uint64_t time);
  void setNetworkDemoteState(const std::optional<std::string>& state) {
    networkDemoteState = state;
  }
  void startRecvStats() { isStartRecvStats = true; }
  void resetRecvStats();

  // The device's audio output volume (0..1) for the "mute" flag of the summaries. The audio
  // session has no volume of its own here; the default reports full volume.
  static void setOutputVolumeProvider(std::function<float()> provider);

  // Fields, in the engine's value text unless said otherwise.
  RTCStatsText connRecvBitrate, connRtt, connSendBitrate;
  RTCStatsText googLocalAddress, googServerAddress;
  RTCStatsText localCandType, remoteCandType, transportType;
  RTCStatsText clientIp, serverIp;
  RTCStatsText actualEncBitrate, availableRecvBw, availableSendBw, targetEncBitrate;
  RTCStatsText sendLostRatio;
  RTCStatsText videoEncodeMs, videoInputFps, videoInputHeight, videoInputWidth, videoSendCodec,
      videoSendBitrate, videoSendFps, videoSendHeight, videoSendWidth, videoSendPacketsLost,
      videoPacketSend;
  RTCStatsSamples videoSendSamples, videoLostSamples, audioSendSamples, audioLostSamples;
  int32_t videoQPSum = 0, framesEncoded = 0, oldVideoQPSum = 0, oldFramesEncoded = 0;
  RTCStatsText audioSendBitrate, audioSendCodec;
  int32_t audioJitterMs = 0, audioLevel = 0, audioEnergy = 0;
  uint64_t audioPacketLost = 0, audioPacketSend = 0;
  std::map<std::string, std::shared_ptr<RTCStatsRecvVideo>> statsRecvVideoDic;
  std::map<std::string, std::shared_ptr<RTCStatsRecvAudio>> statsRecvAudioDic;
  RTCStatsText audioCurrentDelay, audioExpandRate, audioRecvBitrate, audioRecvCodec;
  RTCBitrateTracker audioSendBitrateTracker, connRecvBitrateTracker, connSendBitrateTracker,
      videoSendBitrateTracker;
  std::map<std::string, std::shared_ptr<RTCBitrateTracker>> videoRecvBitrateTrackerDic;
  std::map<std::string, std::shared_ptr<RTCBitrateTracker>> audioRecvBitrateTrackerDic;
  float recvVideoFrozenRate = 0;
  int64_t recvVideoRenderMs = 0;
  int32_t recvVideoPacketsLostRate = 0;  // per mille
  int32_t videoRenderFps = 0, videoDecodeFps = 0, videoNetworkFps = 0;
  bool isStartRecvStats = false;
  uint64_t tsEnterBegin = 0;
  std::array<int32_t, kRenderStepCount> deltaResult;
  std::array<uint64_t, kRenderStepCount> deltaStateMs{};
  std::optional<std::string> networkDemoteState;
  std::optional<int64_t> handleId;

 private:
  void parseBandwidth(const MCloudRTCLegacyStatsReport& report, bool isPublisher);
  void parseCandidatePair(const MCloudRTCLegacyStatsReport& report);
  void parseAudioSender(const MCloudRTCLegacyStatsReport& report);
  void parseVideoSender(const MCloudRTCLegacyStatsReport& report);
  void parseVideoReceiver(const MCloudRTCLegacyStatsReport& report);
  void parseAudioReceiver(const MCloudRTCLegacyStatsReport& report);
  void refreshStatsInfo();

  std::unique_ptr<RTCStatsInfo> statsInfo_;
  mutable std::mutex streamMutex_;
  std::map<uint64_t, RTCStatsRecvStream> statsRecvStreamDic_;
};

// Lenient text-to-number conversions of report values: leading blanks, a sign and digits;
// anything else gives 0. Never throw.
int64_t RTCStatsInt64Value(const RTCStatsText& text);
int32_t RTCStatsIntValue(const RTCStatsText& text);
double RTCStatsDoubleValue(const RTCStatsText& text);
