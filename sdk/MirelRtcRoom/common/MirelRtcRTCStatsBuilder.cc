/*
 * Turns WebRTC's legacy statistics reports into connection, send and receive figures, and presents
 * them as a display text, a snapshot structure and a JSON array per subscribed feed.
 * parseStatsArray sends each report to a parser by type and id; receive figures go into records
 * and bitrate trackers kept by ssrc. subscribeStream ties a feed id to its video and audio ssrc,
 * and getRecvStat follows that link back to the records. Loss rates for sending need genSample to
 * run between parses, since they work on differences. streamMutex_ covers the feed table alone, so
 * callers must keep parsing and reading of the other fields from overlapping.
 */
#include "sdk/MirelRtcRoom/common/MirelRtcRTCStatsBuilder.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "sdk/util/RTCLogging.h"
#include "sdk/util/RTCRoomUtils.h"
#include "sdk/util/RtcDeviceUtils.h"

namespace {

// Allocated once and not destroyed, so that it can still be used while the process's other static
// objects are being torn down.
std::mutex& VolumeMutex() {
  static auto* m = new std::mutex;
  return *m;
}
// Touch it only with VolumeMutex held. It is kept for the whole process, like the mutex, and
// shared by all builders.
std::function<float()>& VolumeProvider() {
  static auto* p = new std::function<float()>;
  return *p;
}
// The provider runs with the mutex held, so it must not call setOutputVolumeProvider, which would
// deadlock. Without a provider the volume counts as full, 1.0, and getRecvStat reports no mute.
float OutputVolume() {
  std::lock_guard<std::mutex> lock(VolumeMutex());
  return VolumeProvider() ? VolumeProvider()() : 1.0f;
}

bool Contains(const std::string& text, std::string_view part) {
  return text.find(part) != std::string::npos;
}

// Limits instead of wrapping: 3000000000 becomes 2147483647, where a plain cast would give a
// negative number.
int32_t ClampInt32(int64_t v) {
  return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

// "address:port" split at ":"; only exactly two parts yield the address.
std::optional<std::string> AddressPart(const std::string& address) {
  // "host:5000" gives "host". Text with no colon, or with several as in an IPv6 address, gives
  // nothing, and the callers then keep the address they had.
  auto colon = address.find(':');
  if (colon == std::string::npos || address.find(':', colon + 1) != std::string::npos)
    return std::nullopt;
  return address.substr(0, colon);
}

// The pointer is borrowed from the optional's string, so use it before that field is assigned
// again.
const char* Text(const RTCStatsText& text) { return text ? text->c_str() : ""; }

std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Formats in two passes: the first measures the length, the second writes. The measuring pass uses
// a copy because vsnprintf consumes its argument list. A formatting error or empty result gives an
// empty string.
std::string Format(const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list copy;
  va_copy(copy, args);
  int n = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  std::string out(n > 0 ? static_cast<size_t>(n) : 0, '\0');
  // The extra byte is for the terminator, which lands on the string's own closing null.
  if (n > 0) std::vsnprintf(out.data(), out.size() + 1, format, args);
  va_end(args);
  return out;
}

}  // namespace

// Missing or non-numeric text gives 0, and parsing stops at the first character that is not a
// digit, so "12.7" gives 12.
int64_t RTCStatsInt64Value(const RTCStatsText& text) {
  if (!text) return 0;
  long long v = std::strtoll(text->c_str(), nullptr, 10);
  return v;  // strtoll saturates at the 64-bit bounds
}

// Goes through 64 bits and is then limited, so a counter beyond the 32-bit range stays at the
// bound instead of changing sign.
int32_t RTCStatsIntValue(const RTCStatsText& text) { return ClampInt32(RTCStatsInt64Value(text)); }

// The text "nan" parses to a real NaN, so callers that convert the result to an integer must deal
// with it first.
double RTCStatsDoubleValue(const RTCStatsText& text) {
  if (!text) return 0;
  return std::strtod(text->c_str(), nullptr);
}

// The position is the step index that setRenderStepTs takes, and statsString tests positions 1 and
// 7 directly, so a reordering must change both.
const char* const MirelRtcRTCStatsBuilder::kRenderStepNames[kRenderStepCount] = {
    "init", "opened", "userjoined", "subscribe", "rsdp", "lsdp", "webrtcup", "render"};

MirelRtcRTCStatsBuilder::MirelRtcRTCStatsBuilder() : tsEnterBegin(RTCRoomUtils::currentTime()) {
  // -1 marks a step that has not been reported; statsString leaves such steps out. 0 cannot serve
  // for this, as it is the result that gets a time printed.
  deltaResult.fill(-1);
}

// The new builder has seen just this one set, so there is no earlier set for differences such as
// the average QP to refer to.
std::shared_ptr<MirelRtcRTCStatsBuilder> MirelRtcRTCStatsBuilder::builderWithArray(
    const Reports& reports) {
  auto builder = std::make_shared<MirelRtcRTCStatsBuilder>();
  builder->parseStatsArray(reports);
  return builder;
}

// The id is used in log lines and copied into new feed records, where a missing one becomes 0.
std::shared_ptr<MirelRtcRTCStatsBuilder> MirelRtcRTCStatsBuilder::initWithHandleId(
    std::optional<int64_t> handleId) {
  auto builder = std::make_shared<MirelRtcRTCStatsBuilder>();
  builder->handleId = handleId;
  return builder;
}

// Takes effect for all builders. An empty function brings back the full-volume default.
void MirelRtcRTCStatsBuilder::setOutputVolumeProvider(std::function<float()> provider) {
  std::lock_guard<std::mutex> lock(VolumeMutex());
  VolumeProvider() = std::move(provider);
}

void MirelRtcRTCStatsBuilder::parseStatsArray(const Reports& reports) {
  // Decided over the whole set before any report is parsed, because the bandwidth report needs the
  // answer and may come before the ssrc reports. One sending ssrc is enough to make the set a
  // publisher's.
  bool isPublisher = std::any_of(reports.begin(), reports.end(), [](const auto& r) {
    return r.type == "ssrc" && Contains(r.reportId, "ssrc") && Contains(r.reportId, "send");
  });
  for (const auto& report : reports) parseStatsReport(report, isPublisher);
}

void MirelRtcRTCStatsBuilder::parseStatsReport(const MCloudRTCLegacyStatsReport& report,
                                               bool isPublisher) {
  if (report.type == "ssrc" && Contains(report.reportId, "ssrc")) {
    if (Contains(report.reportId, "send")) {
      // The kind of sender is told by which key is present, video being tried first. A sending
      // report with neither key is ignored.
      if (report.values.count("googFrameRateSent")) {
        parseVideoSender(report);
      } else if (report.values.count("audioInputLevel")) {
        parseAudioSender(report);
      }
    }
    if (Contains(report.reportId, "recv")) {
      // Receivers are told apart by their mediaType; a report without it is dropped.
      auto type = report.values.find("mediaType");
      if (type != report.values.end() && type->second == "video") parseVideoReceiver(report);
      if (type != report.values.end() && type->second == "audio") parseAudioReceiver(report);
    }
  } else if (report.type == "VideoBwe") {
    parseBandwidth(report, isPublisher);
  } else if (report.type == "googCandidatePair") {
    // Only the pair in use is parsed. Idle pairs write the same fields and would overwrite the
    // live connection's addresses, round-trip time and bitrates.
    auto active = report.values.find("googActiveConnection");
    if (active != report.values.end() && active->second == "true") parseCandidatePair(report);
  }
}

void MirelRtcRTCStatsBuilder::parseBandwidth(const MCloudRTCLegacyStatsReport& report,
                                             bool isPublisher) {
  for (const auto& [key, value] : report.values) {
    // Taken from publisher and subscriber sets alike, and kept as raw text until
    // getSendPacketsLostRate converts it.
    if (key == "googSendLostRatio") {
      sendLostRatio = value;
      continue;
    }
    RTCStatsText* field = nullptr;
    // Holds for the send and encoder figures, which are ignored in a set without a sending ssrc.
    // The receive bandwidth clears the flag and is accepted from either kind.
    bool publishOnly = true;
    if (key == "googAvailableSendBandwidth") {
      field = &availableSendBw;
    } else if (key == "googAvailableReceiveBandwidth") {
      field = &availableRecvBw;
      publishOnly = false;
    } else if (key == "googActualEncBitrate") {
      field = &actualEncBitrate;
    } else if (key == "googTargetEncBitrate") {
      field = &targetEncBitrate;
    }
    if (!field || (publishOnly && !isPublisher)) continue;
    double bitrate = RTCStatsDoubleValue(value);
    // A zero or missing estimate leaves the last text standing: after 500000 and then 0, the field
    // still shows the text made for 500000.
    if (bitrate > 0.01) *field = RTCBitrateTracker::bitrateStringForBitrate(bitrate);
  }
}

void MirelRtcRTCStatsBuilder::parseCandidatePair(const MCloudRTCLegacyStatsReport& report) {
  for (const auto& [key, value] : report.values) {
    if (key == "googRtt") {
      connRtt = value;
    } else if (key == "googLocalCandidateType") {
      localCandType = value;
    } else if (key == "googRemoteCandidateType") {
      remoteCandType = value;
    } else if (key == "googTransportType") {
      transportType = value;
    } else if (key == "bytesReceived") {
      // The tracker gets the running byte total together with the report id, and its text is read
      // right after the update so that it belongs to this report.
      connRecvBitrateTracker.updateBitrateWithCurrentByteCount(report.reportId,
                                                               RTCStatsInt64Value(value));
      connRecvBitrate = connRecvBitrateTracker.bitrateString();
    } else if (key == "bytesSent") {
      connSendBitrateTracker.updateBitrateWithCurrentByteCount(report.reportId,
                                                               RTCStatsInt64Value(value));
      connSendBitrate = connSendBitrateTracker.bitrateString();
    } else if (key == "googLocalAddress") {
      googLocalAddress = value;
      // Replaced only when the address splits cleanly; the full text in googLocalAddress is
      // updated either way.
      if (auto ip = AddressPart(value)) clientIp = ip;
    } else if (key == "googRemoteAddress") {
      googServerAddress = value;
      if (auto ip = AddressPart(value)) serverIp = ip;
    }
  }
}

// Unlike the video parsers, this one does not refresh the snapshot. Audio figures reach it with
// the next video report or statsString call.
void MirelRtcRTCStatsBuilder::parseAudioSender(const MCloudRTCLegacyStatsReport& report) {
  for (const auto& [key, value] : report.values) {
    if (key == "googCodecName") {
      audioSendCodec = value;
    } else if (key == "bytesSent") {
      audioSendBitrateTracker.updateBitrateWithCurrentByteCount(report.reportId,
                                                                RTCStatsInt64Value(value));
      audioSendBitrate = audioSendBitrateTracker.bitrateString();
    } else if (key == "googJitterReceived") {
      audioJitterMs = RTCStatsIntValue(value);
    } else if (key == "audioInputLevel") {
      audioLevel = RTCStatsIntValue(value);
    } else if (key == "totalAudioEnergy") {
      double energy = RTCStatsDoubleValue(value);
      // NaN and values outside the 32-bit range are handled before the cast, because converting
      // them to an integer is undefined. The fraction is cut off, so 0.9 becomes 0.
      if (std::isnan(energy)) energy = 0;
      audioEnergy = energy >= INT32_MAX   ? INT32_MAX
                    : energy <= INT32_MIN ? INT32_MIN
                                          : static_cast<int32_t>(energy);
    } else if (key == "packetsLost") {
      // A negative count is raised to 0 first; cast to unsigned, -1 would become an enormous loss.
      audioPacketLost = static_cast<uint64_t>(std::max<int64_t>(0, RTCStatsInt64Value(value)));
    } else if (key == "packetsSent") {
      audioPacketSend = static_cast<uint64_t>(std::max<int64_t>(0, RTCStatsInt64Value(value)));
    }
  }
}

void MirelRtcRTCStatsBuilder::parseVideoSender(const MCloudRTCLegacyStatsReport& report) {
  // Maps report keys to the fields that store their text unchanged. A new plain-text figure needs
  // one entry here; figures that need calculation belong in the branches below.
  static const std::map<std::string, RTCStatsText MirelRtcRTCStatsBuilder::*> kTexts = {
      {"googCodecName", &MirelRtcRTCStatsBuilder::videoSendCodec},
      {"googFrameHeightInput", &MirelRtcRTCStatsBuilder::videoInputHeight},
      {"googFrameWidthInput", &MirelRtcRTCStatsBuilder::videoInputWidth},
      {"googFrameRateInput", &MirelRtcRTCStatsBuilder::videoInputFps},
      {"googFrameHeightSent", &MirelRtcRTCStatsBuilder::videoSendHeight},
      {"googFrameWidthSent", &MirelRtcRTCStatsBuilder::videoSendWidth},
      {"googFrameRateSent", &MirelRtcRTCStatsBuilder::videoSendFps},
      {"googAvgEncodeMs", &MirelRtcRTCStatsBuilder::videoEncodeMs},
      {"packetsSent", &MirelRtcRTCStatsBuilder::videoPacketSend},
      {"packetsLost", &MirelRtcRTCStatsBuilder::videoSendPacketsLost},
  };
  for (const auto& [key, value] : report.values) {
    if (auto it = kTexts.find(key); it != kTexts.end()) {
      this->*(it->second) = value;
    } else if (key == "bytesSent") {
      videoSendBitrateTracker.updateBitrateWithCurrentByteCount(report.reportId,
                                                                RTCStatsInt64Value(value));
      videoSendBitrate = videoSendBitrateTracker.bitrateString();
    } else if (key == "qpSum") {
      // The current total moves to the old field before it is replaced, as statsString needs both
      // to work out an average. The frame count below must move in the same way, or the two
      // differences would cover different spans.
      oldVideoQPSum = videoQPSum;
      videoQPSum = RTCStatsIntValue(value);
    } else if (key == "framesEncoded") {
      oldFramesEncoded = framesEncoded;
      framesEncoded = RTCStatsIntValue(value);
    }
  }
  refreshStatsInfo();
}

void MirelRtcRTCStatsBuilder::parseVideoReceiver(const MCloudRTCLegacyStatsReport& report) {
  auto ssrcIt = report.values.find("ssrc");
  if (ssrcIt == report.values.end()) return;  // records are keyed by it
  const std::string& ssrc = ssrcIt->second;
  // Records are created on first sight and reused, so a key absent from a later report keeps its
  // last value.
  auto& record = statsRecvVideoDic[ssrc];
  if (!record) record = std::make_shared<RTCStatsRecvVideo>();
  // One tracker for each ssrc, since mixing the byte totals of two streams would give meaningless
  // rates.
  auto& tracker = videoRecvBitrateTrackerDic[ssrc];
  if (!tracker) tracker = std::make_shared<RTCBitrateTracker>();

  static const std::map<std::string, RTCStatsText RTCStatsRecvVideo::*> kTexts = {
      {"googFrameHeightReceived", &RTCStatsRecvVideo::pVideoRecvHeight},
      {"googFrameWidthReceived", &RTCStatsRecvVideo::pVideoRecvWidth},
      {"googFrameRateReceived", &RTCStatsRecvVideo::pVideoRecvFps},
      {"googFrameRateDecoded", &RTCStatsRecvVideo::pVideoDecodedFps},
      {"googFrameRateOutput", &RTCStatsRecvVideo::pVideoOutputFps},
      {"googDecodeMs", &RTCStatsRecvVideo::pVideoDecodeMs},
      {"packetsReceived", &RTCStatsRecvVideo::pVideoRecvPacket},
      {"packetsLost", &RTCStatsRecvVideo::pVideoRecvPacketLost},
      {"googEndToEndTime", &RTCStatsRecvVideo::pVideoRecvEndToEndDelay},
      {"googVideoFrameAssembleDelay", &RTCStatsRecvVideo::pVideoRecvFrameAssembleDelay},
      {"googVideoFrameRenderDelay", &RTCStatsRecvVideo::pVideoRecvFrameRenderDelay},
      {"googVideoFrameInterDelay", &RTCStatsRecvVideo::pVideoRecvFrameInterDelay},
      {"googVideoFrameInterRelDelay", &RTCStatsRecvVideo::pVideoRecvFrameInterRelDelay},
      {"googVideoFrameFrozenPercent", &RTCStatsRecvVideo::pVideoRecvFrameFrozenPercent},
      {"watchSource", &RTCStatsRecvVideo::pWatchSource},
      {"watchFfPlay", &RTCStatsRecvVideo::pWatchFfPlay},
      {"watchJoinCost", &RTCStatsRecvVideo::pWatchJoinCost},
      {"watchCpuPercent", &RTCStatsRecvVideo::pWatchCpuPercent},
      {"watchMemPercent", &RTCStatsRecvVideo::pWatchMemPercent},
      {"watchEncodeCost", &RTCStatsRecvVideo::pWatchEncodeCost},
      {"watchEtoS1Rtt", &RTCStatsRecvVideo::pWatchEtoS1Rtt},
      {"watchS1toS2Rtt", &RTCStatsRecvVideo::pWatchS1toS2Rtt},
      {"watchS2toERtt", &RTCStatsRecvVideo::pWatchS2toERtt},
      {"phoneEncodeCost", &RTCStatsRecvVideo::pPhoneEncodeCost},
      {"phoneEtoS1Rtt", &RTCStatsRecvVideo::pPhoneEtoS1Rtt},
      {"phoneS1toS2Rtt", &RTCStatsRecvVideo::pPhoneS1toS2Rtt},
      {"phoneS2toERtt", &RTCStatsRecvVideo::pPhoneS2toERtt},
  };
  for (const auto& [key, value] : report.values) {
    if (auto it = kTexts.find(key); it != kTexts.end()) {
      (*record).*(it->second) = value;
    } else if (key == "bytesReceived") {
      tracker->updateBitrateWithCurrentByteCount(report.reportId, RTCStatsInt64Value(value));
      record->pVideoRecvBitrate = tracker->bitrateString();
    }
  }
  // The raw number is in hundredths of a percent: 1250 becomes 12.5. This field and the ones below
  // belong to the builder, not to a stream, so with several video receivers the one parsed last is
  // shown.
  recvVideoFrozenRate =
      static_cast<float>(RTCStatsInt64Value(record->pVideoRecvFrameFrozenPercent) / 100.0f);
  recvVideoRenderMs = RTCStatsInt64Value(record->pVideoRecvFrameRenderDelay);
  // Frame rates are taken only while receiving is marked as started, and a zero does not replace
  // an earlier positive rate.
  if (isStartRecvStats) {
    if (int v = RTCStatsIntValue(record->pVideoOutputFps); v > 0) videoRenderFps = v;
    if (int v = RTCStatsIntValue(record->pVideoDecodedFps); v > 0) videoDecodeFps = v;
    if (int v = RTCStatsIntValue(record->pVideoRecvFps); v > 0) videoNetworkFps = v;
  }
  // Loss is per thousand received packets: 5 lost with 1000 received gives 5, which statsString
  // prints as 0.5%. The divisor is the received count, so heavy loss can exceed 1000. With nothing
  // received yet the earlier rate stays, which also avoids dividing by zero.
  int64_t received = RTCStatsInt64Value(record->pVideoRecvPacket);
  if (received > 0) {
    // 64-bit: lost × 1000 of a long session does not fit 32 bits.
    int64_t lost = std::max<int64_t>(0, RTCStatsInt64Value(record->pVideoRecvPacketLost));
    recvVideoPacketsLostRate =
        ClampInt32(lost > INT64_MAX / 1000 ? INT32_MAX : lost * 1000 / received);
  }
  refreshStatsInfo();
}

void MirelRtcRTCStatsBuilder::parseAudioReceiver(const MCloudRTCLegacyStatsReport& report) {
  auto ssrcIt = report.values.find("ssrc");
  if (ssrcIt == report.values.end()) return;
  const std::string& ssrc = ssrcIt->second;
  auto& record = statsRecvAudioDic[ssrc];
  if (!record) record = std::make_shared<RTCStatsRecvAudio>();
  auto& tracker = audioRecvBitrateTrackerDic[ssrc];
  if (!tracker) tracker = std::make_shared<RTCBitrateTracker>();
  for (const auto& [key, value] : report.values) {
    if (key == "googCodecName") {
      // Each figure goes to the stream's record and to the builder. The builder's copy shows the
      // stream parsed last, while getRecvStat reads the records.
      audioRecvCodec = record->pAudioRecvCodec = value;
    } else if (key == "bytesReceived") {
      tracker->updateBitrateWithCurrentByteCount(report.reportId, RTCStatsInt64Value(value));
      audioRecvBitrate = record->pAudioRecvBitrate = tracker->bitrateString();
    } else if (key == "googSpeechExpandRate") {
      audioExpandRate = record->pAudioRecvExpandBitrate = value;
    } else if (key == "googCurrentDelayMs") {
      audioCurrentDelay = record->pAudioRecvDelay = value;
    } else if (key == "packetsLost") {
      record->pAudioRecvPacketLost = value;
    } else if (key == "audioOutputLevel") {
      record->pAudioRecvLevel = value;
    } else if (key == "ssrc") {
      record->pAudioRecvSsrc = value;
    }
  }
}

RTCStatsInfo& MirelRtcRTCStatsBuilder::statsInfo() {
  // Made on first use and then reused, so per-ssrc copies and their remembered counts carry over
  // from one refresh to the next.
  if (!statsInfo_) statsInfo_ = std::make_unique<RTCStatsInfo>();
  return *statsInfo_;
}

void MirelRtcRTCStatsBuilder::refreshStatsInfo() {
  RTCStatsInfo& s = statsInfo();
  s.pConnRecvBitrate = connRecvBitrate;
  s.pConnRtt = connRtt;
  s.pConnSendBitrate = connSendBitrate;
  s.pLocalCandType = localCandType;
  s.pRemoteCandType = remoteCandType;
  s.pTransportType = transportType;
  s.pLocalAddress = googLocalAddress;
  s.pClientIp = clientIp;
  s.pServerIp = serverIp;
  s.pActualEncBitrate = actualEncBitrate;
  s.pAvailableRecvBw = availableRecvBw;
  s.pAvailableSendBw = availableSendBw;
  s.pTargetEncBitrate = targetEncBitrate;
  s.pVideoEncodeMs = videoEncodeMs;
  s.pVideoInputFps = videoInputFps;
  s.pVideoInputHeight = videoInputHeight;
  s.pVideoInputWidth = videoInputWidth;
  s.pVideoSendCodec = videoSendCodec;
  s.pVideoSendBitrate = videoSendBitrate;
  s.pVideoSendFps = videoSendFps;
  s.pVideoSendHeight = videoSendHeight;
  s.pVideoSendWidth = videoSendWidth;
  s.pVideoSendPacketsLost = videoSendPacketsLost;
  s.pVideoSendPacket = videoPacketSend;
  // Each record is copied into a separate object, so later parsing does not alter the snapshot
  // until the next refresh. Entries are added or updated here but not removed.
  for (const auto& [ssrc, record] : statsRecvVideoDic) {
    auto& copy = s.statsRecvVideoDic[ssrc];
    if (!copy) copy = std::make_shared<RTCStatsRecvVideo>();
    // The remembered loss count belongs to whoever reads the snapshot. getRecvStat moves the count
    // in the builder's own record, and copying that over would spoil the snapshot's next
    // difference.
    RTCStatsText keep = copy->videoLostPacket;
    *copy = *record;
    copy->videoLostPacket = keep;
  }
  s.iVideoQPSum = videoQPSum;
  s.iFramesEncoded = framesEncoded;
  s.iOldVideoQPSum = oldVideoQPSum;
  s.iOldFramesEncoded = oldFramesEncoded;
  s.pAudioSendBitrate = audioSendBitrate;
  s.pAudioSendCodec = audioSendCodec;
  s.audioJitterMs = audioJitterMs;
  s.audioLevel = audioLevel;
  s.audioEnergy = audioEnergy;
  s.audioPacketLost = audioPacketLost;
  s.pAudioCurrentDelay = audioCurrentDelay;
  s.pAudioExpandRate = audioExpandRate;
  s.pAudioRecvBitrate = audioRecvBitrate;
  s.pAudioRecvCodec = audioRecvCodec;
}

std::string MirelRtcRTCStatsBuilder::statsString() {
  std::string out;
  out += Format("CPU: %ld%%\n", static_cast<long>(RtcDeviceUtils::GetCpuUsagePercentage()));
  uint64_t now = RTCRoomUtils::currentTime();
  // Guards against a clock that was set back, where the unsigned subtraction would wrap. The age
  // is in milliseconds: 125000 prints as 2:5, minutes and seconds without padding.
  uint64_t age = now > tsEnterBegin ? now - tsEnterBegin : 0;
  out += Format(
      "接收:(%llu:%llu), frozen(%.1f%%), lost:(%.1f%%), rdelay:%dms, nfps:%d, dfps:%d, rfps:%d\n",
      static_cast<unsigned long long>(age / 60000),
      static_cast<unsigned long long>((age / 1000) % 60), recvVideoFrozenRate,
      recvVideoPacketsLostRate / 10.0, static_cast<int>(recvVideoRenderMs), videoNetworkFps,
      videoDecodeFps, videoRenderFps);
  out += Format("延时: %sms | %s->%s/%s | (s)%s | (r)%s\n", Text(connRtt), Text(localCandType),
                Text(remoteCandType), Text(transportType), Text(connSendBitrate),
                Text(connRecvBitrate));
  int32_t n = framesEncoded - oldFramesEncoded;
  // Average over the frames encoded between the last two reports: a QP sum going from 3000 to 3600
  // while frames go from 100 to 120 gives 600 / 20 = 30. With no new frames it is 0 instead of a
  // division by zero.
  int32_t avgQp = n != 0 ? (videoQPSum - oldVideoQPSum) / n : 0;
  out += Format(
      "视频采集：%sx%s@%sfps (sent) %sx%s@%sfps\n视频编码：%s/%s \n视频发送:%s/%s | %sms | "
      "%s\nAvgQP (past %d encoded frames) = %d\n",
      Text(videoInputWidth), Text(videoInputHeight), Text(videoInputFps), Text(videoSendWidth),
      Text(videoSendHeight), Text(videoSendFps), Text(actualEncBitrate), Text(targetEncBitrate),
      Text(videoSendBitrate), Text(availableSendBw), Text(videoEncodeMs), Text(videoSendCodec),
      n / 2, avgQp);
  // The step line appears once the "render" or the "opened" step has a non-zero time; until then
  // it is left out entirely.
  if (deltaStateMs[7] != 0 || deltaStateMs[1] != 0) {
    for (int i = 1; i < kRenderStepCount; ++i) {
      if (deltaResult[i] == -1) continue;
      out += Format("%s:", kRenderStepNames[i]);
      // A step with result 0 prints its time, as in "opened:120ms ". Any other reported result
      // prints the bare name, which marks where the sequence went wrong.
      if (deltaResult[i] == 0) out += Format("%lldms ", static_cast<long long>(deltaStateMs[i]));
    }
    out += "\n";
  }
  if (networkDemoteState) out += *networkDemoteState + "\n";
  out += Format("音频输出: %s | %s\n", Text(audioSendBitrate), Text(audioSendCodec));
  out += Format("音频接收: %s | %s | %sms | (expandrate)%s", Text(audioRecvBitrate),
                Text(audioRecvCodec), Text(audioCurrentDelay), Text(audioExpandRate));
  // Brings the snapshot level with the text just made, including audio figures that were parsed
  // since the last video report.
  refreshStatsInfo();
  return out;
}

// Reading changes state: each call moves the remembered loss counts forward, so a second call with
// no parse in between reports zero loss. Use one regular caller, or the callers will split the
// losses between them.
Json::Value MirelRtcRTCStatsBuilder::getRecvStat() {
  // Taken before streamMutex_ is locked, so the volume provider does not run under it. It
  // describes the device's output, so every feed in the result gets the same value.
  const int mute = OutputVolume() < 0.02f ? 1 : 0;
  Json::Value result(Json::arrayValue);
  std::lock_guard<std::mutex> lock(streamMutex_);
  for (auto& [feedId, stream] : statsRecvStreamDic_) {
    RTCLogInfo("video ssrc:%llu, audio ssrc:%llu, feedId:%llu",
               static_cast<unsigned long long>(stream.videoSsrc),
               static_cast<unsigned long long>(stream.audioSsrc),
               static_cast<unsigned long long>(stream.feedId));
    const std::string videoKey = std::to_string(stream.videoSsrc);
    const std::string audioKey = std::to_string(stream.audioSsrc);
    // Looks up without inserting; indexing the tables would leave empty records behind for feeds
    // whose reports have not arrived.
    auto find = [](auto& table, const std::string& key) {
      auto it = table.find(key);
      return it == table.end() ? nullptr : it->second;
    };
    auto video = find(statsRecvVideoDic, videoKey);
    auto videoTracker = find(videoRecvBitrateTrackerDic, videoKey);
    auto audio = find(statsRecvAudioDic, audioKey);
    auto audioTracker = find(audioRecvBitrateTrackerDic, audioKey);
    // A feed that is subscribed but has no parsed data yet is left out of the array rather than
    // reported as zeros.
    if (!video && !videoTracker && !audio && !audioTracker) continue;

    // A count below the remembered one (a restarted receiver) counts as no new loss.
    auto lostDelta = [](const RTCStatsText& now, RTCStatsText& remembered) -> int64_t {
      if (!now) return 0;
      // Counts 40, 45 and 3 on successive calls give 40, 5 and 0: nothing is remembered at first,
      // so the whole count is new, and the drop to 3 becomes the next starting point. A missing
      // count returns earlier and leaves the remembered one alone.
      int64_t delta = RTCStatsInt64Value(now) - RTCStatsInt64Value(remembered);
      remembered = now;
      return std::max<int64_t>(0, delta);
    };
    int64_t videoLost = video ? lostDelta(video->pVideoRecvPacketLost, video->videoLostPacket) : 0;
    int64_t audioLost = audio ? lostDelta(audio->pAudioRecvPacketLost, audio->audioLostPacket) : 0;

    Json::Value summary(Json::objectValue);
    summary["feedId"] = Json::UInt64(stream.feedId);
    // The tracker's value is divided by 1000 and cut to a whole number, so a rate below 1000 shows
    // as 0.
    summary["bitrate"] = videoTracker ? static_cast<int>(videoTracker->bitrate() / 1000) : 0;
    summary["mute"] = mute;
    summary["abps"] = audioTracker ? static_cast<int>(audioTracker->bitrate() / 1000) : 0;
    summary["audioEnergy"] = 0;
    // Goes out as text with "0" as the default, while the neighbouring figures are numbers;
    // readers of the JSON depend on that type.
    summary["audioLevel"] = audio && audio->pAudioRecvLevel ? *audio->pAudioRecvLevel : "0";
    summary["packetloss"] = Json::Int64(videoLost);
    summary["aLostRate"] = Json::Int64(audioLost);
    summary["vstuck"] = Json::UInt64(stream.videoStuck);
    summary["astuck"] = Json::UInt64(stream.audioStuck);
    summary["fps"] = video ? RTCStatsIntValue(video->pVideoRecvFps) : 0;
    std::string width = video && video->pVideoRecvWidth ? *video->pVideoRecvWidth : "0";
    std::string height = video && video->pVideoRecvHeight ? *video->pVideoRecvHeight : "0";
    // Reads like "640*480", and "0*0" while the size is unknown.
    summary["resolution"] = width + "*" + height;
    result.append(summary);
  }
  return result;
}

// Called once for each media type of a feed. The first call creates the record and the next fills
// in the other ssrc, so both kinds end up under one feed id in either order.
void MirelRtcRTCStatsBuilder::subscribeStream(const std::string& ssrc, const std::string& type,
                                              uint64_t feedId) {
  RTCLogInfo("subscribeStream handleId:%s, ssrc:%s, type:%s, feedId:%llu",
             handleId ? std::to_string(*handleId).c_str() : "(null)", ssrc.c_str(), type.c_str(),
             static_cast<unsigned long long>(feedId));
  std::lock_guard<std::mutex> lock(streamMutex_);
  auto it = statsRecvStreamDic_.find(feedId);
  if (it == statsRecvStreamDic_.end()) {
    RTCStatsRecvStream stream;
    stream.feedId = feedId;
    stream.handleId = handleId ? static_cast<uint64_t>(*handleId) : 0;
    it = statsRecvStreamDic_.emplace(feedId, stream).first;
  }
  // Kept as a number and turned back into text by getRecvStat to find the record, so the ssrc must
  // be plain decimal as in the reports. 64 bits hold the full unsigned 32-bit ssrc range; text
  // that is not a number gives 0.
  uint64_t value = static_cast<uint64_t>(RTCStatsInt64Value(ssrc));
  // A type other than these two still creates the record but sets no ssrc.
  if (type == "video") it->second.videoSsrc = value;
  if (type == "audio") it->second.audioSsrc = value;
}

// Removes only the feed's link. The records and trackers kept by ssrc stay, and an unknown feed id
// does nothing.
void MirelRtcRTCStatsBuilder::ubSubscribeStream(uint64_t feedId) {
  RTCLogInfo("unSubscribeStream feedId:%llu", static_cast<unsigned long long>(feedId));
  std::lock_guard<std::mutex> lock(streamMutex_);
  statsRecvStreamDic_.erase(feedId);
}

std::optional<RTCStatsRecvStream> MirelRtcRTCStatsBuilder::streamRecord(uint64_t feedId) const {
  std::lock_guard<std::mutex> lock(streamMutex_);
  auto it = statsRecvStreamDic_.find(feedId);
  if (it == statsRecvStreamDic_.end()) return std::nullopt;
  // A copy, so the caller holds nothing that points into the table once the lock is released.
  return it->second;
}

// Turns lists of stall times into the share of the period spent stalled, in whole percent. For a
// duration of 2000, stalls of 100, -5 and 200 add up to 300 and give 15. A feed that is not
// subscribed is ignored.
void MirelRtcRTCStatsBuilder::updateStreamStuck(uint64_t feedId, int64_t duration,
                                                const std::vector<int64_t>& vstuck,
                                                const std::vector<int64_t>& astuck) {
  std::lock_guard<std::mutex> lock(streamMutex_);
  auto it = statsRecvStreamDic_.find(feedId);
  if (it == statsRecvStreamDic_.end()) return;
  auto percent = [duration](const std::vector<int64_t>& stalls) -> uint64_t {
    // An empty or negative period has no meaningful share and would otherwise divide by zero.
    if (duration <= 0) return 0;
    int64_t sum = 0;
    // Negative stalls count as 0, and the running total is held at INT32_MAX. The result may pass
    // 100 when the stalls add up to more than the duration.
    for (int64_t d : stalls) sum = std::min<int64_t>(sum + std::max<int64_t>(0, d), INT32_MAX);
    float p = static_cast<float>(sum) * 100.0f / static_cast<float>(duration);
    return static_cast<uint64_t>(std::min(p, 1e12f));
  };
  it->second.videoStuck = percent(vstuck);
  it->second.audioStuck = percent(astuck);
}

// Hands the running totals to the four sample holders, whose differences the video and audio loss
// getters use. Those two rates change only when this runs, and they cover the span between
// samples, not the whole session.
void MirelRtcRTCStatsBuilder::genSample() {
  videoSendSamples.updateValue(
      static_cast<uint64_t>(std::max<int64_t>(0, RTCStatsInt64Value(videoPacketSend))));
  videoLostSamples.updateValue(
      static_cast<uint64_t>(std::max<int64_t>(0, RTCStatsInt64Value(videoSendPacketsLost))));
  audioSendSamples.updateValue(audioPacketSend);
  audioLostSamples.updateValue(audioPacketLost);
}

namespace {
// 5 lost against 200 sent in the same span gives 25 per thousand. It is 0 when nothing was sent,
// which avoids the division. The sum is done in double so that the product cannot overflow, and
// the result is limited before the cast.
int32_t PerMille(const RTCStatsSamples& sent, const RTCStatsSamples& lost) {
  uint64_t s = sent.deltaValue, l = lost.deltaValue;
  if (s == 0 || l == 0) return 0;
  double rate = static_cast<double>(l) * 1000.0 / static_cast<double>(s);
  return rate >= INT32_MAX ? INT32_MAX : static_cast<int32_t>(rate);
}
}  // namespace

int32_t MirelRtcRTCStatsBuilder::getVideoPacketsLostRate() const {
  return PerMille(videoSendSamples, videoLostSamples);
}

int32_t MirelRtcRTCStatsBuilder::getAudioPacketsLostRate() const {
  return PerMille(audioSendSamples, audioLostSamples);
}

// Based on the last bandwidth report instead of the samples, so genSample does not affect it.
// Whole-number division drops the remainder: 257 gives 25, and anything under 10 gives 0.
int32_t MirelRtcRTCStatsBuilder::getSendPacketsLostRate() const {
  return RTCStatsIntValue(sendLostRatio) / 10;
}

// Works from the given reports alone and stores nothing in the builder. The handler is called in
// the order of the reports, on the calling thread, once for each receiving video report.
void MirelRtcRTCStatsBuilder::parseNetworkDownState(const Reports& reports,
                                                    const NetworkDownHandler& handler) {
  for (const auto& report : reports) {
    if (report.type != "ssrc" || !Contains(report.reportId, "ssrc") ||
        !Contains(report.reportId, "recv"))
      continue;
    auto value = [&](const char* key) -> RTCStatsText {
      auto it = report.values.find(key);
      if (it == report.values.end()) return std::nullopt;
      return it->second;
    };
    // A report without the level reads as 0 and is still handed on, so the handler cannot tell a
    // missing level from a real 0.
    int level = RTCStatsIntValue(value("networkDownLevel"));
    auto ssrc = value("ssrc");
    if (value("mediaType") == std::optional<std::string>("video") && handler)
      handler(ssrc.value_or(""), level);
  }
}

void MirelRtcRTCStatsBuilder::setRenderStepTs(int32_t index, int32_t result, uint64_t time) {
  // Step 0 is the starting point and is not recorded; other indexes outside the arrays are ignored
  // rather than written past their ends. Reporting a step again overwrites it.
  if (index < 1 || index >= kRenderStepCount) return;
  deltaResult[index] = result;
  deltaStateMs[index] = time;
  RTCLogInfo("[ff:][%s]:%lld", kRenderStepNames[index], static_cast<long long>(time));
}

// Also closes the gate in parseVideoReceiver, so the three rates stay 0 until isStartRecvStats is
// set again. The frozen and loss rates are not cleared.
void MirelRtcRTCStatsBuilder::resetRecvStats() {
  videoRenderFps = videoDecodeFps = videoNetworkFps = 0;
  isStartRecvStats = false;
}
