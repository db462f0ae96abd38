#pragma once

#include <json/value.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "engine/sdk/MCloudRTCFieldTrials.h"
#include "sdk/MirelRtcRoom/common/RtcServerUrl.h"
#include "sdk/MirelRtcRoom/model/LiveServerInfo.h"

struct RtcParameterSettings;
class RTCSettingContext;

// The login and room configuration of one facade. The facade owns one (std::shared_ptr), writes
// it on the main queue and hands every session a copy() taken at login, which the session shares
// with its signal channel, media channel, connection wrappers and room model. After the copy only
// roomState (signal channel), subscribeCount (media channel) and signalUrl (URL builder) are
// written, so those three are safe to use from any thread; the rest is read-only by then.
class RtcRoomClientData {
 public:
  // tokenStr nullopt becomes "notoken"; an empty token is kept.
  static std::shared_ptr<RtcRoomClientData> initSDKWithAppID(
      const std::string& appId, const std::optional<std::string>& tokenStr);

  void initDefaultValues();
  void updateToken(const std::string& tokenStr) { this->tokenStr = tokenStr; }
  void updateUserId(int64_t userId, const std::string& nickName, const std::string& roomName);

  // Every property copied except enableRecord (NO in a copy); the live-push targets are shared.
  std::shared_ptr<RtcRoomClientData> copy() const;

  // The encode parameters of the settings into the context ("video" and "video_screen").
  static void setupEncodeParams(const RtcParameterSettings& settings, RTCSettingContext& context);
  void updateRtcParamsSettings(const RtcParameterSettings& settings, RTCSettingContext& context);

  // The URL the signalling socket connects and logs in with; nullopt when it is not a valid URL.
  // In QUIC and UDP modes it first replaces signalUrl by the mode's default unless it already has
  // the mode's scheme. The logged text carries a mask in place of the token.
  std::optional<RtcServerUrl> buildServerUrl(bool compulsive);
  // "scheme://host[:port]" of signalUrl, nullopt when it is not a valid URL.
  std::optional<std::string> serverUrlToUri() const;
  // The third part of the first usable "c=" line of dict["sdp"], nullopt when there is none.
  static std::optional<std::string> parseMediaServerIp(const Json::Value& dict);

  MCloudRTCFieldTrialDictionary buildFieldTrialDictionary(const RTCSettingContext& context,
                                                          bool isHostApp) const;

  std::string signalUrl() const;
  void setSignalUrl(const std::string& url);

  // Deployment settings: the operator's signalling hosts. The WebSocket default is
  // "wss://<host>/janus", QUIC "quic://<udp host>:8201", UDP "udp://<udp host>:8202".
  static void setDefaultSignalHosts(const std::string& webSocketHost, const std::string& udpHost);
  static std::string defaultWebSocketSignalUrl();
  static std::string defaultQuicSignalUrl();
  static std::string defaultUdpSignalUrl();

  // Stands in for the token in logged text.
  static constexpr const char* kTokenMask = "******";

  // Properties in declaration order; values before initDefaultValues are zero, NO or empty.
  int64_t userId = 0;
  std::string nickName;
  std::string roomName;
  std::string appId;
  std::string tokenStr;
  bool isEnableDataChannel = false;
  bool enablePruneSignal = false;
  bool enableFlexfec = false;
  bool enableBeauty = false;
  bool enableAudioProcess = false;
  bool enableVideoProcess = false;
  bool shouldGetStats = false;
  bool isEnableNetworkQuality = false;
  bool isEnableStatsReportServer = false;
  bool isEnableErrorInfoReportConfirm = false;
  std::string qualityMonitorEnv;
  bool isEnableDebugLog = false;
  bool isEnableMicphone = false;
  bool isEnableCamera = false;
  bool isEnableAGC = false;
  bool isEnableANS = false;
  bool isEnableHighProfile = false;
  bool isEnableVBR = false;
  bool isIgnoreUnknownSEI = false;
  bool isEnableMultiStream = false;
  bool isEnableFixedResolution = false;
  bool isEnableJitterRetransmission = false;
  bool isEnableReportWatchSli = false;
  bool isVideoFramingEnhance = false;
  bool isSoftNSEnabel = false;
  bool isEnableFec = false;
  bool enableLogPost = false;
  bool enableAutoReconnect = false;
  bool enableRecord = false;
  bool enablePlayStereo = false;
  bool disableAudioMixWithOthers = false;
  int32_t audioSampleRate = 0;
  int32_t audioBitrate = 0;
  int32_t palyoutDealyAudioOnly = 0;
  int32_t audioCodeComplex = 0;
  int64_t audioBitrateMode = 0;
  int64_t audioChannelTransport = 0;
  int64_t systemScreenShareUserId = 0;
  int64_t currentSystemScreenUid = 0;
  bool isHostApp = false;
  int32_t netEqMaxDelay = 0;
  std::string degradationPreference;
  int64_t networkDetectionMode = 0;
  int32_t audioJitterBufferSize = 0;
  int64_t keyExchangeMethod = 0;
  int32_t kcpChannelConv = 0;
  std::shared_ptr<LiveServerInfo> roomTransInfo;
  std::shared_ptr<LiveServerInfo> anchorTransInfo;
  std::string mixLayoutPositionIndex;
  bool audioLevelEnable = false;
  int32_t audioLevelTopCount = 0;
  std::string mediaServerIp;
  // The ten envelope keys of the KCP signalling carrier, shared with the server (secret).
  std::vector<std::string> kcpEnvelopeKeys;
  // Base address (scheme, host, port) of the quality-report collector; empty: the reporter's
  // process-wide one.
  std::string collectorUrl;
  // The log-upload endpoint "http://host:port"; empty: the uploader's process-wide one.
  std::string logUploadUrl;
  // signalUrl: accessors above.
  int64_t signalChannelMode = 0;
  int64_t subscribeMode = 0;
  std::atomic<int32_t> subscribeCount{0};
  std::atomic<int64_t> roomState{0};

 private:
  RtcRoomClientData() = default;

  mutable std::mutex signalUrlMutex_;
  std::string signalUrl_;
};
