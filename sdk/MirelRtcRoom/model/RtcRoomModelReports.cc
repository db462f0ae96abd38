// The report envelope and the report builders of the room model.
#include <algorithm>

#include "platform/foundation/device_info.h"
#include "sdk/MirelRtcRoom/common/MirelRtcRTCStatsBuilder.h"
#include "sdk/MirelRtcRoom/common/RtcRoomClientData.h"
#include "sdk/MirelRtcRoom/message/RtcLogInfoReporter.h"
#include "sdk/MirelRtcRoom/model/RtcRoomConstraints.h"
#include "sdk/MirelRtcRoom/model/RtcRoomModel.h"
#include "sdk/util/RTCBitrateTracker.h"
#include "sdk/util/RTCLogging.h"
#include "sdk/util/RTCRoomUtils.h"
#include "sdk/util/RTCUtilities.h"

namespace {

// An absent value leaves the key out instead of writing an empty or zero one.
void SetText(Json::Value& dict, const char* key, const RTCStatsText& text) {
  if (text) dict[key] = *text;
}

// kbps of a bit-rate text ("1.50Mbps", "800Kbps", ...).
int64_t Kbps(const RTCStatsText& text) {
  // A text without a usable value counts as 0, and the integer division drops the remainder: 1999
  // gives 1.
  return RTCBitrateTracker::bitrateStringToInt(text).value_or(0) / 1000;
}

// Limits before the cast, as a negative number would otherwise wrap: -3 gives 0 and 70000 gives
// 65535.
Json::UInt ClampUInt16(int64_t v) {
  return static_cast<Json::UInt>(std::clamp<int64_t>(v, 0, 65535));
}

// A missing side is written as 0, so unknown dimensions read "0*0" and the key is still sent.
std::string Resolution(const RTCStatsText& width, const RTCStatsText& height) {
  return width.value_or("0") + "*" + height.value_or("0");
}

}  // namespace

// Callers that return on false may use clientData afterwards without a null check.
bool RtcRoomModel::reportsOn() const { return clientData && clientData->isEnableStatsReportServer; }

// Builds the common envelope around a message and sends or queues it; the report builders below
// end here.
void RtcRoomModel::reportMessage(const Json::Value& message, int type, const Json::Value& extDict) {
  // Only an object or a non-empty text is reported, so an error with an empty message is dropped.
  const bool isText = message.isString() && !message.asString().empty();
  if (!isText && !message.isObject()) return;
  std::optional<int64_t> room = roomId();
  // Error reports wait for the room id instead of being lost; other reports need it, but SLI.
  const bool waitForRoom = !room && type == 4;
  if (!room && type != 3 && !waitForRoom) return;
  RTCLogInfo("reportMessage type: %d, message:%s", type,
             isText ? message.asString().c_str() : jsonStr(message).c_str());

  Json::Value envelope(Json::objectValue);
  envelope["env"] = clientData ? clientData->qualityMonitorEnv : "";
  envelope["appId"] = clientData ? clientData->appId : "";
  // The device report is dated to the start of the join, the others to the moment they are built.
  // A queued error report therefore keeps the time of the error, not that of its sending.
  envelope["timestamp"] =
      Json::UInt64(type == 0 ? roomData->startJoinTime : RTCRoomUtils::currentTime());
  envelope["userId"] = Json::Int64(clientData ? clientData->userId : 0);
  envelope["message"] = message;
  if (room) envelope["roomId"] = Json::Int64(*room);
  if (type == 3) envelope["version"] = "v1";
  if (extDict.isObject()) {
    // Extra members are written last and replace envelope members of the same name.
    for (const auto& key : extDict.getMemberNames()) envelope[key] = extDict[key];
  }
  if (waitForRoom) {
    std::lock_guard<std::mutex> lock(reportMutex_);
    // The id is read again under the lock that setRoomId uses. Had it been set since the first
    // read, its flush could already be over and this report would stay in the queue. Now either
    // the id is seen here, or the later flush finds the report.
    if (!roomId_) {
      // When the queue is full the new report is dropped and the earlier ones are kept.
      if (pendingErrorReports_.size() < kMaxPendingErrorReports)
        pendingErrorReports_.push_back(std::move(envelope));
      return;
    }
    envelope["roomId"] = Json::Int64(*roomId_);  // it arrived meanwhile
  }
  // Runs outside the lock above, because deliver takes the same mutex.
  deliver(std::move(envelope), type);
}

void RtcRoomModel::reportDeviceInfo() {
  if (!reportsOn()) return;
  Json::Value info(Json::objectValue);
  info["sdkVersion"] = RtcRoomConstraints::version();
  info["networkType"] = RtcLogInfoReporter::networkStatusString();
  info["device"] = RtcLogInfoReporter::deviceName();
  info["soc"] = RtcLogInfoReporter::deviceModel();
  info["osVer"] = platform::foundation::DeviceInfo::systemVersion();
  // Uses what the send builder last parsed; an address that is unknown or empty is left out.
  const RTCStatsInfo& stats = statsBuilder->statsInfo();
  if (stats.pClientIp && !stats.pClientIp->empty()) info["clientIp"] = *stats.pClientIp;
  if (stats.pServerIp && !stats.pServerIp->empty()) info["serverIp"] = *stats.pServerIp;
  Json::Value message(Json::objectValue);
  message["deviceInfo"] = info;
  reportMessage(message, 0, Json::Value());
}

void RtcRoomModel::reportRoomEventInfo(const std::optional<std::string>& eventDescription) {
  if (!reportsOn()) return;
  Json::Value event(Json::objectValue);
  event["userName"] = clientData->nickName;
  // A missing description is sent as an empty text, so the key is present either way.
  event["eventDescription"] = eventDescription.value_or("");
  Json::Value message(Json::objectValue);
  message["roomEvent"] = event;
  reportMessage(message, 1, Json::Value());
}

void RtcRoomModel::reportErrorInfoToServer(std::optional<int64_t> feedId,
                                           std::optional<int64_t> handleId,
                                           std::optional<int64_t> sessionId,
                                           std::optional<int64_t> code, const std::string& message,
                                           std::optional<int64_t> value) {
  // Error reports have their own switch and do not depend on reportsOn.
  if (!roomData->isEnableErrorInfoReport) return;
  // These members land at the top level of the envelope, beside the message text.
  Json::Value extra(Json::objectValue);
  extra["version"] = RtcRoomConstraints::version();
  extra["device"] = RtcLogInfoReporter::deviceName();
  {
    // Guards against setLocalIp and setMediaServerIp on other threads; the scope closes before the
    // report is passed on.
    std::lock_guard<std::mutex> lock(addressMutex_);
    if (roomData->localIp) extra["clientIp"] = *roomData->localIp;
    if (handleId && roomData->mediaServerIpDict) {
      auto it = roomData->mediaServerIpDict->find(*handleId);
      if (it != roomData->mediaServerIpDict->end()) extra["serverIp"] = it->second;
    }
  }
  auto setNumber = [&](const char* key, const std::optional<int64_t>& v) {
    // An absent number is omitted, while 0 is sent as a real value.
    if (v) extra[key] = Json::Int64(*v);
  };
  setNumber("feedId", feedId);
  setNumber("sessionId", sessionId);
  setNumber("handleId", handleId);
  setNumber("code", code);
  setNumber("value", value);
  reportMessage(Json::Value(message), 4, extra);
}

void RtcRoomModel::setLocalIp(const std::string& ip) {
  std::lock_guard<std::mutex> lock(addressMutex_);
  roomData->localIp = ip;
}

void RtcRoomModel::setMediaServerIp(int64_t handleId, const std::string& ip) {
  std::lock_guard<std::mutex> lock(addressMutex_);
  // Without an existing table the address is ignored; the table is not created here.
  if (roomData->mediaServerIpDict) (*roomData->mediaServerIpDict)[handleId] = ip;
}

void RtcRoomModel::reportCommunicaitonQualityInfo(const Reports& reports) {
  // Before the room id is known the reports are not even parsed.
  if (!reportsOn() || !roomId()) return;
  MirelRtcRTCStatsBuilder& b = *statsBuilder;
  b.parseStatsArray(reports);
  // The device report is repeated once both addresses are known. The flag is cleared before the
  // call, so later rounds skip it until the flag is set again.
  if (b.serverIp && !b.serverIp->empty() && b.clientIp && !b.clientIp->empty() &&
      roomData->refeshDeviceInfo) {
    roomData->refeshDeviceInfo = false;
    reportDeviceInfo();
  }
  if (b.googLocalAddress) {
    const std::string& address = *b.googLocalAddress;
    // Exactly one colon is required: "host:5000" stores "host", while an address with more colons,
    // such as IPv6, leaves the stored one unchanged.
    auto colon = address.find(':');
    if (colon != std::string::npos && address.find(':', colon + 1) == std::string::npos)
      setLocalIp(address.substr(0, colon));
  }
  if (b.statsString().empty()) return;

  Json::Value receivers(Json::arrayValue);
  if (clientData->isEnableMultiStream && statsBuilderRecvDict) {
    for (const auto& [handle, builder] : *statsBuilderRecvDict) {
      // Each builder overwrites the list of the one before. The map is ordered by handle, so the
      // highest handle other than the publisher's decides, even if its list is empty.
      if (builder && !(publisherHandleId && handle == *publisherHandleId))
        receivers = builder->getRecvStat();  // the last one enumerated
    }
  }
  // Both a send bit rate and reports in this round are needed; a rate left in the builder is not
  // enough.
  const bool sending = b.connSendBitrate.has_value() && !reports.empty();
  if (!sending && receivers.empty()) return;

  Json::Value usage(Json::objectValue);
  usage["sysCpuUsage"] = Json::Int64(RtcLogInfoReporter::sysUsedCPURatio());
  usage["appCpuUsage"] = Json::Int64(RtcLogInfoReporter::appUsedCPURatio());
  usage["sysMem"] = Json::Int64(RtcLogInfoReporter::sysUsedMemRatio());
  usage["appMem"] = Json::Int64(RtcLogInfoReporter::appUsedMemRatio());

  // Placed behind the early returns, so a round with nothing to report takes no sample, and ahead
  // of the getters that fill the sender part.
  b.genSample();
  Json::Value sender(Json::objectValue);
  if (sending) {
    sender["bitrate"] = Json::Int64(Kbps(b.connSendBitrate));
    sender["abps"] = Json::Int64(Kbps(b.audioSendBitrate));
    sender["audioLevel"] = b.audioLevel;
    sender["audioEnergy"] = b.audioEnergy;
    sender["packetloss"] = ClampUInt16(b.getVideoPacketsLostRate());
    sender["aLostRate"] = ClampUInt16(b.getAudioPacketsLostRate());
    // The flag is inverted: an enabled microphone gives mute 0.
    sender["mute"] = clientData->isEnableMicphone ? 0 : 1;
    SetText(sender, "fps", b.videoInputFps);
    SetText(sender, "cfps", b.videoSendFps);
    sender["resolution"] = Resolution(b.videoSendWidth, b.videoSendHeight);
  }
  Json::Value quality(Json::objectValue);
  // A fixed value, not measured from the time between two calls.
  quality["duration"] = 5;
  quality["resourceUsageInfo"] = usage;
  // In a round that only receives, this is an empty object, whereas an empty receiver list is left
  // out altogether.
  quality["senderQualityInfo"] = sender;
  if (!receivers.empty()) quality["receiverQualityInfoList"] = receivers;
  Json::Value message(Json::objectValue);
  message["communicationQualityInfo"] = quality;
  reportMessage(message, 2, Json::Value());
}

void RtcRoomModel::reportAntiWeakInfo(const Reports& reports) {
  if (!reportsOn() || !roomId()) return;
  MirelRtcRTCStatsBuilder& b = *statsBuilder;
  // Parses into the same send builder as the quality report, so both routines change its state.
  b.parseStatsArray(reports);
  if (b.statsString().empty()) return;

  // "estBw" carries the target encoder rate and "sentTargetBitRate" the available send
  // bandwidth: the pairing the collector has always received.
  Json::Value sd(Json::objectValue);
  // Without reports sdInfo stays an empty object, so values from an earlier round are not sent as
  // current.
  if (!reports.empty()) {
    sd["estBw"] = RTCStatsIntValue(b.targetEncBitrate);
    sd["sentTargetBitRate"] = RTCStatsIntValue(b.availableSendBw);
    sd["sentRtt"] = RTCStatsIntValue(b.connRtt);
    sd["audioBps"] = RTCStatsIntValue(b.audioSendBitrate);
  }
  Json::Value recv(Json::arrayValue);
  if (statsBuilderRecvDict) {
    for (const auto& [handle, builder] : *statsBuilderRecvDict) {
      if (!builder || (publisherHandleId && handle == *publisherHandleId)) continue;
      // A builder that has parsed nothing yet, or has no receive rate, adds no entry.
      if (builder->statsString().empty() || !builder->connRecvBitrate) continue;
      for (const auto& [ssrc, v] : builder->statsInfo().statsRecvVideoDic) {
        int64_t received = RTCStatsInt64Value(v->pVideoRecvPacket);
        int64_t lost = std::max<int64_t>(0, RTCStatsInt64Value(v->pVideoRecvPacketLost));
        // Per mille, not percent as in getRecvLostRate, and limited: 5 lost of 200 received give
        // 25, and a loss equal to or above the received count gives 1000. Without received packets
        // it is 0, which also avoids the division by zero.
        int64_t perMille = received > 0 ? (lost >= received ? 1000 : lost * 1000 / received) : 0;
        Json::Value entry(Json::objectValue);
        entry["feedId"] = "";
        // The rate belongs to the whole connection, so several streams of one handle carry the
        // same number.
        entry["bitrate"] = Json::Int64(Kbps(builder->connRecvBitrate));
        entry["packetloss"] = ClampUInt16(perMille);
        SetText(entry, "fps", v->pVideoRecvFps);
        // Both stall values are constant in this report.
        entry["vStuck"] = 0.0;
        entry["aStuck"] = 0.0;
        // The key carries the render delay of the frames, and framingDelay below the time to
        // assemble them.
        SetText(entry, "downlinkDelay", v->pVideoRecvFrameRenderDelay);
        SetText(entry, "framingDelay", v->pVideoRecvFrameAssembleDelay);
        entry["resolution"] = Resolution(v->pVideoRecvWidth, v->pVideoRecvHeight);
        // Only the log line depends on the debug flag; the entry is the same either way. The
        // frozen share is kept in hundredths of a percent, so 250 prints as 2.5%.
        if (clientData->isEnableDebugLog) {
          RTCLogInfo("elapse:(%lld),frozen:(%.1f%%, %.1f%%),render:(%lld),inter:(%lld),fps:(%d,%d)",
                     static_cast<long long>(RTCStatsInt64Value(v->pVideoRecvEndToEndDelay)),
                     builder->recvVideoFrozenRate,
                     RTCStatsInt64Value(v->pVideoRecvFrameFrozenPercent) / 100.0,
                     static_cast<long long>(RTCStatsInt64Value(v->pVideoRecvFrameRenderDelay)),
                     static_cast<long long>(RTCStatsInt64Value(v->pVideoRecvFrameInterDelay)),
                     RTCStatsIntValue(v->pVideoRecvFps), RTCStatsIntValue(v->pVideoOutputFps));
        }
        recv.append(entry);
      }
    }
  }
  Json::Value sys(Json::objectValue);
  sys["gatewayRtt"] = roomData->mGatewayRtt;
  sys["wanRtt"] = roomData->mWanRtt;
  Json::Value message(Json::objectValue);
  message["sdInfo"] = sd;
  // The list is sent even when empty, unlike the receiver list of the quality report.
  message["recvInfo"] = recv;
  message["sysInfo"] = sys;
  // The check also saves turning the message into text when debug logging is off.
  if (clientData->isEnableDebugLog)
    RTCLogInfo("report anti weak info: %s", jsonStr(message).c_str());
  reportMessage(message, 5, Json::Value());
}
