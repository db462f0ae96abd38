/*
 * Builds the room facade, stores its settings and takes it through login, logout and destruction.
 * The setters mostly write to clientData_ and settings_, which createRtcClient hands to each new
 * session. A login releases a live session, then sets up field trials, audio and the network
 * monitor before it creates and connects the next one. Login, logout and destroy raise
 * loginGeneration, which makes reconnection attempts scheduled earlier stale. Logout stops capture
 * before it releases the session, and destroy goes through logout when a session still exists.
 */
#include "sdk/MirelRtcRoom/MirelRtcRoomApiCore.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>

#include "cindra_core/source/core/cindra_core.h"
#include "cindra_core/source/httppost/CindraHttpPostLog.h"
#include "cindra_core/source/httppost/mrtc_http_post.h"
#include "engine/sdk/MCloudMRTCSetting.h"
#include "engine/sdk/MCloudRTCAudioSessionConfiguration.h"
#include "engine/sdk/MCloudRTCCallbackLogger.h"
#include "engine/sdk/MCloudRTCFieldTrials.h"
#include "engine/sdk/MCloudRTCFileLogger.h"
#include "engine/sdk/MCloudRTCSSLAdapter.h"
#include "platform/dispatch/clock.h"
#include "platform/foundation/directories.h"
#include "platform/foundation/process_info.h"
#include "platform/net/url.h"
#include "sdk/MirelRtcRoom/MirelRtcRoomApiKcpSession.h"
#include "sdk/MirelRtcRoom/MirelRtcRoomApiLocalMedia.h"
#include "sdk/MirelRtcRoom/videoview/RTCVideoViewLocalMedia.h"
#include "sdk/MirelRtcRoom/signal/CindraQUICCarrier.h"
#include "sdk/MirelRtcRoom/common/RTCExtensionFactory.h"
#include "sdk/MirelRtcRoom/common/RTCSettingContext.h"
#include "sdk/MirelRtcRoom/common/RtcDispatcherQ.h"
#include "sdk/MirelRtcRoom/common/RtcRoomClientData.h"
#include "sdk/MirelRtcRoom/message/RtcLogInfoReporter.h"
#include "sdk/MirelRtcRoom/model/RTCStreamInfo2.h"
#include "sdk/MirelRtcRoom/model/RtcRoomApiData.h"
#include "sdk/MirelRtcRoom/model/RtcRoomConstraints.h"
#include "sdk/util/RTCLogging.h"

namespace {

// make copies this flag into the new facade and picks the log levels from it, so a later change
// affects only facades made afterwards.
std::atomic<bool> gVerbose{false};

constexpr uint64_t kLogFileMaxSize = 4194304;

struct AudioProfile {
  int32_t sampleRate;
  int32_t bitrate;
  int64_t channelTransport;
};
// Built on first use and shared from then on. Profile 4, for example, gives 48000, 96 and
// transport 1, while 5 and 6 differ only in the transport value. A profile that has no row is left
// to the caller to handle.
const std::map<int64_t, AudioProfile>& AudioProfileTable() {
  static const std::map<int64_t, AudioProfile> table = {
      {0, {48000, 12, 0}}, {1, {8000, 12, 0}},   {2, {16000, 32, 0}},  {3, {48000, 48, 0}},
      {4, {48000, 96, 1}}, {5, {48000, 128, 0}}, {6, {48000, 128, 1}},
  };
  return table;
}

// This is a reading of the dispatch clock, so a duration that starts from startConnTS has to be
// measured against the same clock.
uint64_t EngineMillis() {
  return static_cast<uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(platform::dispatch::CurrentClock()->Now())
          .count());
}

const char* Yes(bool value) {
  return value ? "YES" : "NO";
}

}  // namespace

bool MirelRtcRoomApiCore::verbose() {
  return gVerbose.load();
}

void MirelRtcRoomApiCore::setVerbose(bool verbose) {
  gVerbose.store(verbose);
}

// A plain substring search over every argument, so a path that merely contains "appex" makes the
// result false. With no arguments the result is true. Login passes it on when the field trials are
// built.
bool MirelRtcRoomApiCore::checkIsHostApp() {
  for (const auto& argument : platform::foundation::ProcessInfo::arguments()) {
    if (argument.find("appex") != std::string::npos) return false;
  }
  return true;
}

std::shared_ptr<MirelRtcRoomApiCore> MirelRtcRoomApiCore::make(
    const std::string& appId, const std::optional<std::string>& tokenStr,
    std::shared_ptr<MirelRtcRoomDelegate> delegate) {
  // The signalling carriers: QUIC for signalling mode 1, KCP for the data channels' KCP mode.
  static std::once_flag carriers;
  // The carriers are installed once per process, however many facades are made and from whichever
  // threads.
  std::call_once(carriers, [] {
    CindraQUICCarrier::install();
    MirelRtcRoomApiKcpSession::install();
  });
  // The constructor is private, so make_shared cannot reach it. The steps that hand out weak
  // pointers to the facade run here and not in the constructor, because shared_from_this works
  // only once a shared_ptr owns the object.
  std::shared_ptr<MirelRtcRoomApiCore> core(new MirelRtcRoomApiCore);
  core->clientData_ = RtcRoomClientData::initSDKWithAppID(appId, tokenStr);
  core->delegate_ = delegate;
  core->settings_ = std::make_shared<RTCSettingContext>();
  core->apiData_ = std::make_shared<RtcRoomApiData>();
  core->apiData_->setDelegate(delegate);
  core->clientData_->isEnableDebugLog = gVerbose.load();
  if (core->clientData_->isEnableDebugLog) {
    MCloudRTCSetMinDebugLogLevel(MCloudRTCLoggingSeverityVerbose);
    CindraCore::setLogLevel(0);
    auto logger = std::make_shared<MCloudRTCCallbackLogger>();
    logger->severity = MCloudRTCLoggingSeverityVerbose;
    logger->start([](const std::string& message) { fprintf(stderr, "%s\n", message.c_str()); });
    core->apiData_->rtcCallbackLogger = logger;
    // The file sink is created only in verbose mode. logoutRtcRoom tests for it, so without
    // verbose mode a logout has no log to post.
    core->logSink_ = std::make_unique<MCloudRTCFileLogger>(
        platform::foundation::documentsDirectory() + "/mrtclog", kLogFileMaxSize);
    core->logSink_->severity = MCloudRTCLoggingSeverityVerbose;
    core->logSink_->start();
  } else {
    MCloudRTCSetMinDebugLogLevel(MCloudRTCLoggingSeverityError);
    CindraCore::setLogLevel(2);
  }
  MCloudRTCInitializeSSL();
  // A count of one lets a single holder at a time into the remote-stream table.
  core->remoteStreamInfoDictSemaphore_ = std::make_unique<platform::dispatch::Semaphore>(1);
  core->clientData_->setSignalUrl(RtcRoomClientData::defaultWebSocketSignalUrl());
  RTCVideoViewLocalMedia::installIfNone();
  core->localMedia_ = MirelRtcRoomApiLocalMedia::make();
  core->localMedia_->setFacade(core);
  // Has to follow the creation of localMedia_, which registerAudioSession asks for a second
  // audio-session delegate.
  core->registerAudioSession();
  std::string features;
  for (const auto& feature : MCloudMRTCSetting::getFeatureList()) {
    // The comma goes before every entry but the first: "a" and "b" become "a,b".
    features += (features.empty() ? "" : ",") + feature;
  }
  RTCLogInfo("MirelRtcRoomApi init, version:%s, features:%s", RtcRoomConstraints::version().c_str(),
             features.c_str());
  return core;
}

MirelRtcRoomApiCore::~MirelRtcRoomApiCore() {
  destroy();
}

void MirelRtcRoomApiCore::destroy() {
  // The destructor calls destroy again after the owner has done so, and this flag turns the second
  // call into a no-op. The owner's call matters because weak pointers to the facade can no longer
  // be locked once its destructor runs.
  if (destroyed_) return;
  // A facade that goes while logged in (or previewing) leaves the room first.
  if (rtcClient()) logoutRtcRoom();
  destroyed_ = true;
  // Repeated here because the logout above is skipped when there is no session, and a reconnection
  // that is still scheduled must become stale in that case too.
  apiData_->isDestroy = true;
  ++apiData_->loginGeneration;
  if (extFactory_) extFactory_->destroyAllInstances();
  extFactory_.reset();
  localMedia_->resetExternalRenders();
  {
    bool locked = lockStreams();
    remoteStreamInfoDict_.clear();
    unlockStreams(locked);
  }
  reachability_.reset();
  if (auto session = rtcClient()) session->clearDelegate();
  setRtcClient(nullptr);
  // Balances MCloudRTCInitializeSSL in make; the destroyed_ check keeps it to one cleanup for each
  // facade.
  MCloudRTCCleanupSSL();
  RtcLogInfoReporter::deInitialize();
  RTCLogInfo("MirelRtcRoomApi dealloc!");
}

// Returns a shared pointer taken under the lock, so a caller on an engine thread keeps its session
// alive even if the main thread replaces it meanwhile.
std::shared_ptr<MirelRtcRoomApiSession> MirelRtcRoomApiCore::rtcClient() const {
  std::lock_guard<std::mutex> lock(sessionMutex_);
  return rtcClient_;
}

void MirelRtcRoomApiCore::setRtcClient(std::shared_ptr<MirelRtcRoomApiSession> session) {
  std::shared_ptr<MirelRtcRoomApiSession> previous;
  {
    std::lock_guard<std::mutex> lock(sessionMutex_);
    previous = std::move(rtcClient_);
    rtcClient_ = std::move(session);
  }
  // The previous one goes outside the lock: its destruction may join engine threads.
}

void MirelRtcRoomApiCore::registerAudioSession() {
  auto& session = MCloudRTCAudioSession::sharedInstance();
  // Registered weakly, so the shared audio session, which may outlive this facade, does not keep
  // it alive.
  session.addDelegate(std::weak_ptr<MCloudRTCAudioSessionDelegate>(shared_from_this()));
  if (auto device = localMedia_->mediaDeviceAudioSessionDelegate()) session.addDelegate(device);
  // The audio session is shared across the process, so these flags may still hold what an earlier
  // facade left in them.
  session.setIsAudioEnabled(false);
  session.setDisableAudioLocalCapture(false);
  session.setIsMicphoneMute(false);
}

// --- settings ---

void MirelRtcRoomApiCore::setParamSettings(std::shared_ptr<RtcParameterSettings> settings,
                                           int paramType) {
  if (!settings) return;
  // Type 0 copies the encode parameters and returns before the object is kept, so getParamSettings
  // still gives the previous one. Types other than 0 and 1 are ignored.
  if (paramType == 0) {
    RtcRoomClientData::setupEncodeParams(*settings, *settings_);
    return;
  }
  if (paramType != 1) return;
  // Kept by pointer, not copied: changes the caller makes to the object later are seen by the next
  // login, and setAudioProfile writes into this same object.
  rtcParamSettings_ = settings;
  clientData_->updateRtcParamsSettings(*settings, *settings_);
  auto& session = MCloudRTCAudioSession::sharedInstance();
  if (settings->isEnableExternalAudioDevice) {
    session.setExternalAudioDelegate(
        std::weak_ptr<MCloudRTCAudioSessionExternalAudioDeleagte>(shared_from_this()));
  }
  // The condition covers the same three flags that are tested below, so each use of extFactory_
  // finds it set. A new kind of extension needs its flag added here as well, or its build call
  // would go through a null pointer.
  if (!extFactory_ && (settings->enableAudioProcess || settings->enableVideoProcess ||
                       settings->enableBeauty)) {
    extFactory_ = std::make_shared<RTCExtensionFactory>();
  }
  if (settings->enableAudioProcess) {
    extFactory_->buildInstanceForExtType(kRtcExtAudioProcessManager);
    session.setExternalAudioProcessDelegate(
        std::weak_ptr<MCloudRTCAudioSessionExternalAudioProcessDeleagte>(shared_from_this()));
  }
  if (settings->enableVideoProcess) extFactory_->buildInstanceForExtType(kRtcExtVideoProcessManager);
  if (settings->enableBeauty) extFactory_->buildInstanceForExtType(kRtcExtBeautyManager);
}

std::shared_ptr<RtcParameterSettings> MirelRtcRoomApiCore::getParamSettings() const {
  return rtcParamSettings_;
}

int MirelRtcRoomApiCore::setAudioProfile(int64_t profile, int64_t scenrio) {
  if (rtcParamSettings_) {
    rtcParamSettings_->audioProfileType = profile;
    rtcParamSettings_->audioScenario = scenrio;
  }
  // Scenario 2 turns recording off and stereo playback on, and 3 turns on only stereo playback.
  // Other values leave both flags as they are.
  if (scenrio == 2) {
    clientData_->enableRecord = false;
    clientData_->enablePlayStereo = true;
  } else if (scenrio == 3) {
    clientData_->enablePlayStereo = true;
  }
  applyAudioProfile(profile);
  return 0;
}

void MirelRtcRoomApiCore::applyAudioProfile(int64_t profile) {
  auto it = AudioProfileTable().find(profile);
  // An unknown profile, such as 7, keeps the sample rate, bitrate and transport that were set
  // before.
  if (it == AudioProfileTable().end()) return;
  clientData_->audioSampleRate = it->second.sampleRate;
  clientData_->audioBitrate = it->second.bitrate;
  clientData_->audioChannelTransport = it->second.channelTransport;
}

void MirelRtcRoomApiCore::setEngineStateStatistics(bool enable) {
  clientData_->shouldGetStats = enable;
}

void MirelRtcRoomApiCore::enableStatsToServer(bool enable, const std::string& qualityMonitorEnv) {
  clientData_->isEnableStatsReportServer = enable;
  clientData_->qualityMonitorEnv = qualityMonitorEnv;
}

void MirelRtcRoomApiCore::enableErrorInfoReprot(bool enable) {
  clientData_->isEnableErrorInfoReportConfirm = enable;
}

void MirelRtcRoomApiCore::setSignalServerWithUrl(const std::string& url) {
  // The network monitor follows this URL as well, but only from the next login, when
  // updateReachabilityMonitor takes the host from it.
  clientData_->setSignalUrl(url);
}

void MirelRtcRoomApiCore::setMediaServerIp(const std::string& ip) {
  clientData_->mediaServerIp = ip;
}

void MirelRtcRoomApiCore::setKcpEnvelopeKeys(const std::vector<std::string>& keys) {
  clientData_->kcpEnvelopeKeys = keys;
}

bool MirelRtcRoomApiCore::setCollectorServerWithUrl(const std::string& url) {
  auto base = RtcLogInfoReporter::normalizedCollectorURL(url);
  // A refused URL leaves the previous collector in place.
  if (!base) {
    RTCLogError("collector url refused: %s", url.c_str());
    return false;
  }
  clientData_->collectorUrl = *base;
  return true;
}

bool MirelRtcRoomApiCore::setLogUploadServerWithUrl(const std::string& url) {
  auto endpoint = mrtc_http_post_endpoint(url);
  // As with the collector, a refused URL changes nothing. The stored endpoint is the one
  // logoutRtcRoom posts the log to.
  if (!endpoint) return false;
  clientData_->logUploadUrl = *endpoint;
  return true;
}

void MirelRtcRoomApiCore::setRemoteMediainfo(const std::string& mediaInfo) {
  // Empty text is ignored, so this call cannot clear information that was set earlier.
  if (mediaInfo.empty()) return;
  apiData_->remoteMediaInfo = mediaInfo;
  settings_->setMediaInfo(mediaInfo);
}

std::string MirelRtcRoomApiCore::getRemoteMediainfo() const {
  return apiData_->remoteMediaInfo;
}

bool MirelRtcRoomApiCore::resetAudioDeviceConfigure() {
  MCloudRTCAudioSession::sharedInstance().resetAudioUnit();
  return true;
}

// --- login and logout ---

bool MirelRtcRoomApiCore::loginRtcRoomWithRoomName(const std::string& roomName, int64_t userID,
                                                   const std::string& displayName) {
  LoginOptions options;
  options.isCompulsive = false;
  return loginRtcRoomWithRoomName(roomName, userID, displayName, options);
}

bool MirelRtcRoomApiCore::loginRtcRoomWithRoomName(const std::string& roomName, int64_t userID,
                                                   const std::string& displayName,
                                                   LoginOptions options) {
  // A room named "0" is refused just like an empty name, and user ids start at 1. Both refusals
  // return before any state changes, so a rejected login leaves a live session running.
  if (roomName.empty() || roomName == "0" || userID <= 0) {
    apiData_->sendError(501, "login params error", Json::Value());
    return false;
  }
  // Without kept settings this gives false and mode 0, which passes the next check.
  const bool pruned = rtcParamSettings_ && rtcParamSettings_->enablePruneSignal;
  const int64_t mode = rtcParamSettings_ ? rtcParamSettings_->signalChannelMode : 0;
  if (!pruned && mode == 2) {
    apiData_->sendError(501, "login params error, mrtc_v2 use udp mode", Json::Value());
    return false;
  }
  // Mode 2 with pruned signalling is always compulsive, whatever the caller asked for. options is
  // a by-value copy, so the caller's own object is not changed.
  if (pruned && mode == 2) options.isCompulsive = true;
  // A live session (a login, or a preview's) is released before the new one: otherwise its user
  // stays in the room on the server and its connections and timers run on.
  if (rtcClient()) {
    RTCLogInfo("login: releasing the previous session first");
    // A logged-in session gets the full teardown. One that only served a preview is just released,
    // without the calls that stop the camera, the screen share and the recorder.
    if (sessionConnected_) {
      logoutRtcRoomInternal();
    } else {
      releaseRtcClient();
    }
  }
  // A new login starts a new life for automatic reconnection: attempts scheduled before it are
  // stale.
  apiData_->isDestroy = false;
  ++apiData_->loginGeneration;
  // The back-off starts over, so the first retry after this login waits 0.8 s again.
  apiData_->reconnectCount = 0;
  apiData_->setReStatus(kRtcReconnectIdle);
  retryPending_ = false;
  settings_->setRoleType(options.roleType);
  settings_->setSwitchRoleIng(false);
  loginRtcRoomWithRoomNameInternal(roomName, userID, displayName, options);
  // True says only that the parameters passed the checks; the outcome of the login arrives later
  // through the session's reports, such as didLogin.
  return true;
}

void MirelRtcRoomApiCore::loginRtcRoomWithRoomNameInternal(const std::string& roomName,
                                                           int64_t userID,
                                                           const std::string& displayName,
                                                           const LoginOptions& options) {
  auto encode = settings_->videoEncodeParams();
  if (encode && encode->videoCodecType != 0) clientData_->isEnableFec = false;
  // An empty token keeps the one given to make or to an earlier login.
  if (!options.tokenStr.empty()) clientData_->updateToken(options.tokenStr);

  apiData_->sendMediaStreamStateChange(false, 0);
  apiData_->sendMediaStreamStateChange(true, 0);
  apiData_->sendConnectionStateChanged(2, 0);

  // The trials go in before the session creates its peer connection factory below, so that the
  // factory is built under them.
  auto trials = clientData_->buildFieldTrialDictionary(*settings_, checkIsHostApp());
  RTCInitFieldTrialDictionary(trials);
  RTCLogInfo("login version:%s, support library:%s, engine:%s",
             RtcRoomConstraints::version().c_str(), CindraCore::gitCommitId().c_str(),
             MCloudMRTCSetting::getGitVersion().c_str());

  // The flag keeps a repeated login from installing the notification handler and configuring the
  // audio session again while it is still set.
  if (!apiData_->isAudioSessionConfig) {
    configAudioSessionInternal();
    apiData_->isAudioSessionConfig = true;
  }
  updateReachabilityMonitor();
  clientData_->updateUserId(userID, displayName, roomName);

  std::string trialText;
  for (const auto& [key, value] : trials) trialText += key + "=" + value + ";";
  auto capture = settings_->videoCaptureParams();
  RTCLogInfo(
      "login room:%s, user:%lld, trials:%s, multiStream:%s, autoPublish:%s, autoSubscribe:%s, "
      "hasAudio:%s, hasVideo:%s, hasRemoteAudio:%s, hasRemoteVideo:%s, capture %dx%d@%d, encode "
      "%dx%d@%d %d kbps",
      roomName.c_str(), static_cast<long long>(userID), trialText.c_str(),
      Yes(clientData_->isEnableMultiStream), Yes(settings_->isAutoPublish()),
      Yes(settings_->isAutoSubscribe()), Yes(settings_->hasAudio()), Yes(settings_->hasVideo()),
      Yes(settings_->hasRemoteAudio()), Yes(settings_->hasRemoteVideo()),
      capture ? capture->videoWidth : 0, capture ? capture->videoHeight : 0,
      capture ? capture->videoFps : 0, encode ? encode->videoWidth : 0,
      encode ? encode->videoHeight : 0, encode ? encode->videoFps : 0,
      encode ? encode->videoBitrate : 0);

  if (clientData_->isEnableStatsReportServer) RtcLogInfoReporter::initializeReporter();
  // Both queues are kept across logins and handed to each new session.
  if (!publisherQ_) publisherQ_ = std::make_shared<RtcDispatcherQ>("pub");
  if (!subscriberQ_) subscriberQ_ = std::make_shared<RtcDispatcherQ>("sub");
  // Taken before the session exists, so a connection time measured from here includes the
  // session's own set-up.
  apiData_->startConnTS = EngineMillis();

  createRtcClient();
  if (auto session = rtcClient()) {
    // Set before connecting, so a login that follows takes the full teardown path even if the
    // server has not answered yet.
    sessionConnected_ = true;
    session->connectToRoom(options.isCompulsive);
    session->createPeerConnectionFactory();
    // Only pruned signalling prepares the peer connection this early, and it does so after the
    // factory has been created.
    if (settings_->enablePruneSignal()) session->preparePeerConnection();
    session->getStats();
  } else {
    RTCLogError("login without a session core");
  }
  if (apiData_->isExternalVideoRender) localMedia_->resetExternalRenders();
}

void MirelRtcRoomApiCore::createRtcClient() {
  settings_->setSwitchRoleIng(false);
  MirelRtcRoomApiSession::Params params;
  params.publisherQ = publisherQ_;
  params.subscriberQ = subscriberQ_;
  params.settings = settings_;
  params.clientData = clientData_;
  // Weak on purpose: the facade owns the session, so a strong pointer back would keep both alive
  // for good.
  params.events = std::weak_ptr<MirelRtcRoomApiSessionEvents>(shared_from_this());
  // The old session is released before the new one is made, so its reports and views do not mix
  // with those of its successor.
  if (rtcClient()) releaseRtcClient();
  setRtcClient(MirelRtcRoomApiSession::make(params));
}

void MirelRtcRoomApiCore::updateReachabilityMonitor() {
  // A monitor installed with setReachabilityMonitor stays, whatever the signalling host is.
  if (reachabilityFixed_ && reachability_) return;
  // The route that matters is the one to the signalling server: a server on loopback or on the
  // local link is reachable without a default route.
  std::string host;
  if (auto url = platform::net::Url::Parse(clientData_->signalUrl())) host = url->host;
  if (host.empty()) host = kReachabilityHost;
  // The same host keeps its monitor, and with it the last known networkStatus.
  if (reachability_ && host == reachabilityHost_) return;
  // Cut off first, so a late report from the old monitor is not taken for the route to the new
  // host.
  if (reachability_) reachability_->setDelegate({});
  auto monitor = MRTCReachability::reachabilityWithHostName(host);
  if (monitor) {
    monitor->setDelegate(std::weak_ptr<MRTCReachabilityDelegate>(shared_from_this()));
    monitor->startNotifier();
  }
  // This may be null if no monitor could be made. The check for an unchanged host then fails at
  // the next login, which tries again.
  reachability_ = monitor;
  reachabilityHost_ = host;
  apiData_->networkStatus = -1;  // the new monitor's first report is its starting point
}

void MirelRtcRoomApiCore::configAudioSessionInternal() {
  // The handler is given to localMedia_, which this facade owns, so capturing a strong pointer
  // could form a cycle. Once the facade is gone the handler does nothing.
  std::weak_ptr<MirelRtcRoomApiCore> weak = weak_from_this();
  localMedia_->configAudioSessionNotificationWithHandler([weak](const std::string& name) {
    if (auto self = weak.lock()) self->handleAudioSessionNotification(name);
  });
  auto configuration = MCloudRTCAudioSessionConfiguration::webRTCConfiguration();
  // The same rate goes into the engine's configuration and into the call below, so the two agree
  // on what the hardware is asked for.
  configuration.sampleRate = clientData_->audioSampleRate;
  MCloudRTCAudioSessionConfiguration::setWebRTCConfiguration(configuration);
  localMedia_->configAudioSessionWithOverride(apiData_->portOverride, clientData_->enableRecord,
                                              clientData_->enablePlayStereo,
                                              !clientData_->disableAudioMixWithOthers,
                                              static_cast<double>(clientData_->audioSampleRate),
                                              nullptr);
}

bool MirelRtcRoomApiCore::logoutRtcRoom() {
  // These come first, so that no reconnection scheduled earlier can bring the room back while it
  // is being torn down.
  apiData_->isDestroy = true;
  ++apiData_->loginGeneration;
  retryPending_ = false;
  // Copied before the teardown, so the log is posted under the room and user being left, whatever
  // the teardown changes.
  const std::string appId = clientData_->appId;
  const std::string roomName = clientData_->roomName;
  const std::string userId = std::to_string(clientData_->userId);
  const bool enableLogPost = clientData_->enableLogPost;
  const std::string logUploadUrl = clientData_->logUploadUrl;
  logoutRtcRoomInternal();
  if (logSink_) {
    // Stopped before posting, so this sink adds nothing more to the log once the upload begins.
    logSink_->stop();
    logSink_.reset();
    if (enableLogPost) {
      CindraHttpPostLog::postLog(appId, roomName, userId, RtcLogInfoReporter::deviceName(), logUploadUrl);
    }
  }
  return true;
}

void MirelRtcRoomApiCore::logoutRtcRoomInternal() {
  // The capture sources stop while the session still exists, so they do not feed one that is
  // closing. These steps also run when there is no session, in which case releaseRtcClient returns
  // at once.
  localMedia_->stopCameraCapture();
  localMedia_->stopAllCaptureControllers();
  stopShareScreen();
  apiData_->reset();
  releaseRtcClient();
  localMedia_->destroyRecorder();
}

void MirelRtcRoomApiCore::releaseRtcClient() {
  // This local pointer keeps the session alive through the steps below, even after setRtcClient
  // has dropped the member.
  auto session = rtcClient();
  if (!session) return;
  session->releaseClient();
  unbindAllRemoteStreams();
  // Comes after releaseClient, so reports the session raises while it leaves can still reach the
  // facade.
  session->clearDelegate();
  setRtcClient(nullptr);
  sessionConnected_ = false;
}

void MirelRtcRoomApiCore::setReachabilityMonitor(std::shared_ptr<MRTCReachability> monitor) {
  // The monitor is only connected here, not started, unlike the ones made at login.
  if (monitor) monitor->setDelegate(std::weak_ptr<MRTCReachabilityDelegate>(shared_from_this()));
  reachability_ = std::move(monitor);
  // A monitor passed in is pinned against replacement at login. Null lifts the pin, so the next
  // login creates a monitor for the signalling host.
  reachabilityFixed_ = reachability_ != nullptr;
  reachabilityHost_.clear();
}

bool MirelRtcRoomApiCore::statsDelegateOn() const {
  return clientData_->isEnableStatsReportServer;
}
