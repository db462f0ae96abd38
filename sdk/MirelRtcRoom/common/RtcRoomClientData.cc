/*
 * Holds the login and room settings of a client and turns them into the signalling URL. A record
 * starts from defaults, takes the user's identity and a settings object, and is then duplicated by
 * copy(). Settings are split between this record and an RTCSettingContext, and the channel mode
 * chosen there decides which scheme buildServerUrl insists on. The current URL sits behind a
 * per-object mutex, while the default hosts are process-wide behind another, so changing the hosts
 * affects only URLs derived afterwards.
 */
#include "sdk/MirelRtcRoom/common/RtcRoomClientData.h"

#include <random>
#include <vector>

#include "engine/sdk/MCloudRTCAudioSession.h"
#include "sdk/MirelRtcRoom/common/RTCSettingContext.h"
#include "sdk/MirelRtcRoom/model/RtcParameterSettings.h"
#include "sdk/util/RTCLogging.h"
#include "sdk/util/RTCStringEncode.h"

namespace {

// Guards both host strings below. All three are allocated once and not freed, so code still
// running during static destruction at process exit can use them.
std::mutex& HostsMutex() {
  static std::mutex* mutex = new std::mutex();
  return *mutex;
}
std::string& WebSocketHost() {
  static auto* host = new std::string("127.0.0.1");
  return *host;
}
std::string& UdpHost() {
  static auto* host = new std::string("127.0.0.1");
  return *host;
}

bool HasPrefix(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

// The mask keeps 15 bits, so the result lies between 10000 and 42767 and the signed cast cannot
// overflow. A draw of 0x18001 leaves 1 and gives 10001.
int32_t DrawKcpConversation() {
  std::random_device random;
  uint32_t r = static_cast<uint32_t>(random());
  return static_cast<int32_t>((r & 0x7fff) + 10000);
}

}  // namespace

// The constructor is private, which rules out std::make_shared here. The defaults can be applied
// after the id and token because initDefaultValues touches neither.
std::shared_ptr<RtcRoomClientData> RtcRoomClientData::initSDKWithAppID(
    const std::string& appId, const std::optional<std::string>& tokenStr) {
  std::shared_ptr<RtcRoomClientData> data(new RtcRoomClientData());
  data->appId = appId;
  data->tokenStr = tokenStr.value_or("notoken");
  data->initDefaultValues();
  return data;
}

// Fields not assigned here keep whatever they held, which on a new object is the header's
// initializer. The signal URL is one of them, so it stays empty until something sets it. A
// repeated call would draw a new conversation number and put roomState back to 0.
void RtcRoomClientData::initDefaultValues() {
  audioSampleRate = 48000;
  audioBitrate = -1;
  audioBitrateMode = 1;
  audioChannelTransport = 0;
  audioJitterBufferSize = 300;
  palyoutDealyAudioOnly = -1;
  audioCodeComplex = -1;
  enableRecord = true;
  // Drawn once per initialisation; copy() carries the number over, so a record and its copies
  // agree on it.
  kcpChannelConv = DrawKcpConversation();
  roomState = 0;
  qualityMonitorEnv = "online";
  isEnableStatsReportServer = true;
  isEnableReportWatchSli = true;
  isEnableMultiStream = true;
  isEnableHighProfile = true;
  isEnableVBR = false;
  isIgnoreUnknownSEI = false;
  isEnableDebugLog = false;
  isEnableMicphone = true;
  isEnableCamera = true;
  isEnableAGC = true;
  isEnableANS = true;
  isEnableFec = true;
  enableFlexfec = true;
  isHostApp = true;
  enableLogPost = false;
  systemScreenShareUserId = 2147483647;
  currentSystemScreenUid = 0;
  subscribeCount = 4;
  isEnableNetworkQuality = false;
  signalChannelMode = 0;
  keyExchangeMethod = 1;
  degradationPreference = "MAINTAIN_FRAMERATE";
}

void RtcRoomClientData::updateUserId(int64_t userId, const std::string& nickName,
                                     const std::string& roomName) {
  this->userId = userId;
  this->nickName = nickName;
  this->roomName = roomName;
}

// Written out member by member because the mutex and the atomics make the class non-copyable. A
// field added to the header must be added here too, or copies will silently hold its initializer.
std::shared_ptr<RtcRoomClientData> RtcRoomClientData::copy() const {
  std::shared_ptr<RtcRoomClientData> c(new RtcRoomClientData());
  c->userId = userId;
  c->nickName = nickName;
  c->roomName = roomName;
  c->appId = appId;
  c->tokenStr = tokenStr;
  c->isEnableDataChannel = isEnableDataChannel;
  c->enablePruneSignal = enablePruneSignal;
  c->enableFlexfec = enableFlexfec;
  c->enableBeauty = enableBeauty;
  c->enableAudioProcess = enableAudioProcess;
  c->enableVideoProcess = enableVideoProcess;
  c->shouldGetStats = shouldGetStats;
  c->isEnableNetworkQuality = isEnableNetworkQuality;
  c->isEnableStatsReportServer = isEnableStatsReportServer;
  c->isEnableErrorInfoReportConfirm = isEnableErrorInfoReportConfirm;
  c->qualityMonitorEnv = qualityMonitorEnv;
  c->isEnableDebugLog = isEnableDebugLog;
  c->isEnableMicphone = isEnableMicphone;
  c->isEnableCamera = isEnableCamera;
  c->isEnableAGC = isEnableAGC;
  c->isEnableANS = isEnableANS;
  c->isEnableHighProfile = isEnableHighProfile;
  c->isEnableVBR = isEnableVBR;
  c->isIgnoreUnknownSEI = isIgnoreUnknownSEI;
  c->isEnableMultiStream = isEnableMultiStream;
  c->isEnableFixedResolution = isEnableFixedResolution;
  c->isEnableJitterRetransmission = isEnableJitterRetransmission;
  c->isEnableReportWatchSli = isEnableReportWatchSli;
  c->isVideoFramingEnhance = isVideoFramingEnhance;
  c->isSoftNSEnabel = isSoftNSEnabel;
  c->isEnableFec = isEnableFec;
  c->enableLogPost = enableLogPost;
  c->enableAutoReconnect = enableAutoReconnect;
  c->enableRecord = false;  // only the facade reads it, from its own record
  c->enablePlayStereo = enablePlayStereo;
  c->disableAudioMixWithOthers = disableAudioMixWithOthers;
  c->audioSampleRate = audioSampleRate;
  c->audioBitrate = audioBitrate;
  c->palyoutDealyAudioOnly = palyoutDealyAudioOnly;
  c->audioCodeComplex = audioCodeComplex;
  c->audioBitrateMode = audioBitrateMode;
  c->audioChannelTransport = audioChannelTransport;
  c->systemScreenShareUserId = systemScreenShareUserId;
  c->currentSystemScreenUid = currentSystemScreenUid;
  c->isHostApp = isHostApp;
  c->netEqMaxDelay = netEqMaxDelay;
  c->degradationPreference = degradationPreference;
  c->networkDetectionMode = networkDetectionMode;
  c->audioJitterBufferSize = audioJitterBufferSize;
  c->keyExchangeMethod = keyExchangeMethod;
  c->kcpChannelConv = kcpChannelConv;
  c->roomTransInfo = roomTransInfo;
  c->anchorTransInfo = anchorTransInfo;
  c->mixLayoutPositionIndex = mixLayoutPositionIndex;
  c->audioLevelEnable = audioLevelEnable;
  c->audioLevelTopCount = audioLevelTopCount;
  c->mediaServerIp = mediaServerIp;
  c->kcpEnvelopeKeys = kcpEnvelopeKeys;
  c->collectorUrl = collectorUrl;
  c->logUploadUrl = logUploadUrl;
  // The getter releases the source's lock before the setter takes the copy's, so the two mutexes
  // are not held together.
  c->setSignalUrl(signalUrl());
  c->signalChannelMode = signalChannelMode;
  c->subscribeMode = subscribeMode;
  c->subscribeCount = subscribeCount.load();
  c->roomState = roomState.load();
  return c;
}

// An absent target is passed on as nullopt rather than skipped, so parameters from an earlier
// update do not linger in the context.
void RtcRoomClientData::setupEncodeParams(const RtcParameterSettings& settings,
                                          RTCSettingContext& context) {
  auto video = settings.videoEncodeParams.find(kRtcMediaTargetVideo);
  context.setVideoEncodeParams(video == settings.videoEncodeParams.end()
                                   ? std::nullopt
                                   : std::optional<RtcVideoEncodeParams>(video->second));
  auto screen = settings.videoEncodeParams.find(kRtcMediaTargetVideoScreen);
  if (screen == settings.videoEncodeParams.end()) {
    context.setScreenEncodeParams(std::nullopt);
  } else {
    context.setScreenEncodeParams(screen->second);
    RTCLogInfo("setupEncodeParams add screen params");
  }
}

// Fills the context first, then this record, then picks the signal URL. The URL step comes last
// because it depends on the channel mode and the prune flag assigned further up.
void RtcRoomClientData::updateRtcParamsSettings(const RtcParameterSettings& settings,
                                                RTCSettingContext& context) {
  context.setHasAudio(settings.hasAudio);
  context.setHasRemoteAudio(settings.hasRemoteAudio);
  context.setHasVideo(settings.hasVideo);
  context.setHasRemoteVideo(settings.hasRemoteVideo);
  context.setVideoCaptureParams(settings.videoCaptureParams);
  context.setAudioCodecType(settings.audioCodecType);
  context.setIsVideoPullDemote(settings.isEnableVideoPullDemote);
  context.setIsAutoPublish(settings.isAutoPublish);
  context.setIsAutoSubscribe(settings.isAutoSubscribe);
  context.setEnablePruneSignal(settings.enablePruneSignal);
  context.setVideoBgPushMode(settings.videoBgPushMode);
  context.setLogQualityMonitor(settings.enableLogQualityMonitor);
  context.setLogWeakNetQualityReport(settings.enableLogWeakNetQuality);
  context.setIsOnlineMode(settings.isOnlineMode);
  setupEncodeParams(settings, context);

  enablePruneSignal = settings.enablePruneSignal;
  isEnableHighProfile = settings.isEnableHighProfile;
  isEnableVBR = settings.isEnableVBR;
  isIgnoreUnknownSEI = settings.isIgnoreUnknownSEI;
  isEnableFixedResolution = settings.isEnableFixedResolution;
  isEnableJitterRetransmission = settings.isEnableJitterRetransmission;
  isEnableReportWatchSli = settings.isEnableReportWatchSli;
  networkDetectionMode = settings.networkDetectionMode;
  netEqMaxDelay = settings.netEqMaxDelay;
  degradationPreference = settings.degradationPreference;
  enableBeauty = settings.enableBeauty;
  enableAudioProcess = settings.enableAudioProcess;
  enableVideoProcess = settings.enableVideoProcess;
  isEnableDataChannel = settings.hasData;
  disableAudioMixWithOthers = settings.disableAudioMixWithOthers;
  audioSampleRate = settings.audioSampleRate;
  audioBitrate = settings.audioBitrate;
  audioBitrateMode = settings.audioBitrateMode;
  audioChannelTransport = settings.audioChannelTransport;
  audioJitterBufferSize = settings.audioJitterBufferSize;
  palyoutDealyAudioOnly = settings.playoutDelayAudioOnly;
  isSoftNSEnabel = settings.isSoftNsEnable;
  audioCodeComplex = settings.audioCodeComplex;
  audioLevelEnable = settings.audioLevelEnable;
  audioLevelTopCount = settings.audioLevelTopCount;
  subscribeCount = settings.subscribeCount;
  subscribeMode = settings.subscribeMode;
  keyExchangeMethod = settings.keyExchangeMethod;
  signalChannelMode = settings.signalChannelMode;
  isEnableFec = settings.isEnableFec;
  enableAutoReconnect = settings.enableAutoReconnect;
  isEnableNetworkQuality = settings.isEnableNetworkQuality;
  isVideoFramingEnhance = settings.isVideoFramingEnhance;
  enableLogPost = settings.enableLogPost;

  // A missing or disabled target leaves the earlier one in place, so passing isEnable false does
  // not clear it. The same holds for the room target below. An enabled target is shared with the
  // settings object, not duplicated.
  if (settings.anchorTransInfo && settings.anchorTransInfo->isEnable) {
    anchorTransInfo = settings.anchorTransInfo;
  }
  if (settings.roomTransInfo && settings.roomTransInfo->isEnable) {
    roomTransInfo = settings.roomTransInfo;
  }
  // Zero and negative ids are ignored, which keeps the default or the last positive id.
  if (settings.systemScreenShareUserId > 0) {
    systemScreenShareUserId = settings.systemScreenShareUserId;
  }

  // The audio session is a shared instance, so these choices reach beyond this record. A false
  // flag makes no call and therefore does not undo an earlier one.
  MCloudRTCAudioSession& audioSession = MCloudRTCAudioSession::sharedInstance();
  if (settings.isExportAudioRecord) audioSession.setAudioFrameType(kMCloudRTCAudioFrameRecord);
  if (settings.isExportAudioPlayout) audioSession.setAudioFrameType(kMCloudRTCAudioFramePlayout);
  if (settings.isExportAudioRecordPlayoutMix) {
    audioSession.setAudioFrameType(kMCloudRTCAudioFrameMix);
  }

  // Prune signalling forces the data channel on, whatever hasData says. It has to follow the
  // assignment from hasData above, which would otherwise overwrite it: hasData false with pruning
  // true ends as true.
  if (context.enablePruneSignal()) isEnableDataChannel = true;

  std::string url = signalUrl();
  if (enablePruneSignal && signalChannelMode == 2 && !HasPrefix(url, "udp://")) {
    url = defaultUdpSignalUrl();
  }
  if (signalChannelMode == 1 && !HasPrefix(url, "quic://")) url = defaultQuicSignalUrl();
  setSignalUrl(url);
}

// Writes any replaced base back through setSignalUrl, so later readers such as serverUrlToUri see
// the address actually used. In other modes the stored URL is taken as it stands. The base must
// not carry a query, since "?appid=" is appended directly.
std::optional<RtcServerUrl> RtcRoomClientData::buildServerUrl(bool compulsive) {
  std::string base = signalUrl();
  if (signalChannelMode == 1 && !HasPrefix(base, "quic://")) {
    base = defaultQuicSignalUrl();
    setSignalUrl(base);
  } else if (signalChannelMode == 2 && !HasPrefix(base, "udp://")) {
    base = defaultUdpSignalUrl();
    setSignalUrl(base);
  }

  // The text is split around the token so that the real URL and the logged one share everything
  // else. Room r1 and user 7 give a head ending in "&roomname=r1&uid=7&token=".
  const std::string head = base + "?appid=" + encodeUrlComponent(appId) +
                           "&roomname=" + encodeUrlComponent(roomName) +
                           "&uid=" + std::to_string(userId) + "&token=";
  // The multistream flag is sent with either value; the parameters after it appear only when they
  // apply.
  std::string tail = std::string("&enable_multistream=") + (isEnableMultiStream ? "true" : "false");
  if (compulsive) tail += "&compulsive=true";
  if (enablePruneSignal) tail += "&enablePruneSignal=true";
  if (enablePruneSignal && signalChannelMode == 2) tail += "&shortlived=true";

  std::optional<RtcServerUrl> url = RtcServerUrl::Parse(head + encodeUrlComponent(tokenStr) + tail);
  const std::string logged = head + kTokenMask + tail;
  RTCLogInfo("signal server url: %s", url ? logged.c_str() : "(null)");
  if (!url) RTCLogError("signal server init error");
  return url;
}

std::optional<std::string> RtcRoomClientData::serverUrlToUri() const {
  std::optional<RtcServerUrl> url = RtcServerUrl::Parse(signalUrl());
  if (!url) {
    RTCLogError("signal server init error");
    return std::nullopt;
  }
  std::string uri = url->scheme + "://" + url->host;
  if (url->port) uri += ":" + std::to_string(*url->port);
  return uri;
}

std::optional<std::string> RtcRoomClientData::parseMediaServerIp(const Json::Value& dict) {
  if (!dict.isObject() || !dict.isMember("sdp") || !dict["sdp"].isString()) return std::nullopt;
  const std::string sdp = dict["sdp"].asString();
  size_t start = 0;
  // The bound includes the size itself, so an empty text or one ending in a line break yields a
  // final empty line, which matches nothing and ends the loop. Only "\r\n" separates lines; a lone
  // "\n" stays inside its line.
  while (start <= sdp.size()) {
    size_t end = sdp.find("\r\n", start);
    const std::string line =
        sdp.substr(start, end == std::string::npos ? std::string::npos : end - start);
    // "^c=(\S+) (\S+)", without regard to case.
    auto isSpace = [](char ch) {
      return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r' || ch == '\f' || ch == '\v';
    };
    bool matches = false;
    if (line.size() >= 2 && (line[0] == 'c' || line[0] == 'C') && line[1] == '=') {
      size_t i = 2;
      while (i < line.size() && !isSpace(line[i])) ++i;
      // Requires at least one character after "c=", then a plain space, then a non-space. "c= IP4"
      // fails the first test, and a tab as separator fails the second.
      if (i > 2 && i + 1 < line.size() && line[i] == ' ' && !isSpace(line[i + 1])) matches = true;
    }
    if (matches) {
      std::vector<std::string> parts;
      size_t from = 0;
      for (;;) {
        size_t sp = line.find(' ', from);
        parts.push_back(line.substr(from, sp == std::string::npos ? std::string::npos : sp - from));
        if (sp == std::string::npos) break;
        from = sp + 1;
      }
      // Every single space splits, so a doubled space adds an empty part and makes four. Lines
      // without exactly three parts are passed over and the search continues with the next one.
      if (parts.size() == 3) return parts[2];
    }
    if (end == std::string::npos) break;
    start = end + 2;
  }
  return std::nullopt;
}

std::string RtcRoomClientData::signalUrl() const {
  std::lock_guard<std::mutex> lock(signalUrlMutex_);
  return signalUrl_;
}

void RtcRoomClientData::setSignalUrl(const std::string& url) {
  std::lock_guard<std::mutex> lock(signalUrlMutex_);
  signalUrl_ = url;
}

// Both hosts change under one lock, so no reader sees one string half written. They are inserted
// into the URLs verbatim, so they should be bare host names without scheme or port.
void RtcRoomClientData::setDefaultSignalHosts(const std::string& webSocketHost,
                                              const std::string& udpHost) {
  std::lock_guard<std::mutex> lock(HostsMutex());
  WebSocketHost() = webSocketHost;
  UdpHost() = udpHost;
}

// Not a fallback in buildServerUrl, which substitutes defaults only for modes 1 and 2; a caller
// wanting this URL has to store it with setSignalUrl.
std::string RtcRoomClientData::defaultWebSocketSignalUrl() {
  std::lock_guard<std::mutex> lock(HostsMutex());
  return "wss://" + WebSocketHost() + "/janus";
}

// Uses the same host as the UDP default; only scheme and port tell the two apart.
std::string RtcRoomClientData::defaultQuicSignalUrl() {
  std::lock_guard<std::mutex> lock(HostsMutex());
  return "quic://" + UdpHost() + ":8201";
}

std::string RtcRoomClientData::defaultUdpSignalUrl() {
  std::lock_guard<std::mutex> lock(HostsMutex());
  return "udp://" + UdpHost() + ":8202";
}
