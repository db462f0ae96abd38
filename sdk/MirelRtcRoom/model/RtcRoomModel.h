#pragma once

#include <json/value.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "engine/sdk/MCloudRTCLegacyStatsReport.h"
#include "sdk/MirelRtcRoom/common/SLIStreamInfo.h"
#include "sdk/MirelRtcRoom/model/MRtcRoomData.h"

class MirelRtcRTCStatsBuilder;
class RTCNetworkDownState;
class RTCSettingContext;
class RTCTimerProxy;
class RtcRoomClientData;

// The per-session room state: server-given ids, every session timer, the statistics builders and
// service-level trackers, the network-down states and the runtime data, with the report builders
// that post to the operator's collector. One per session, created with the session's copy of the
// client configuration and the shared settings context, destroyed by releaseClient. Used on the
// main queue; the report routines may be called from the session's queues too, and the render
// hooks from any thread.
class RtcRoomModel : public SLIStreamInfoReporter,
                     public std::enable_shared_from_this<RtcRoomModel> {
 public:
  using Reports = std::vector<MCloudRTCLegacyStatsReport>;
  using TimerTable = std::map<int64_t, std::shared_ptr<RTCTimerProxy>>;
  using BuilderTable = std::map<int64_t, std::shared_ptr<MirelRtcRTCStatsBuilder>>;
  // Where finished envelopes go; by default a block on the global queue that hands them to
  // RtcLogInfoReporter::deliveryDict.
  using ReportSink = std::function<void(const Json::Value& envelope, int type)>;
  // Reports error 508 with its message to the session delegate's onSwitchRole callback.
  using SwitchRoleErrorHandler = std::function<void(int code, const std::string& message)>;

  static constexpr size_t kMaxPendingErrorReports = 64;

  static std::shared_ptr<RtcRoomModel> init(std::shared_ptr<RtcRoomClientData> clientData,
                                            std::shared_ptr<RTCSettingContext> settings);
  ~RtcRoomModel() override;

  void destroy();
  static void releaseTimer(const std::shared_ptr<RTCTimerProxy>& timer);
  static void releaseTimerInDict(const std::optional<TimerTable>& table, int64_t key);
  void releaseAudioLevelTimers();

  bool checkMaybeSwitchRole(int64_t roleType, const SwitchRoleErrorHandler& onError) const;
  int getRecvLostRate() const;

  // Room id: error reports made before it is known wait for it (and go out without it at
  // destroy); setting it sends them.
  std::optional<int64_t> roomId() const;
  void setRoomId(std::optional<int64_t> roomId);

  // Reports (type 0 device, 1 room event, 2 quality, 3 SLI, 4 error, 5 weak network).
  void reportMessage(const Json::Value& message, int type, const Json::Value& extDict);
  void reportDeviceInfo();
  void reportRoomEventInfo(const std::optional<std::string>& eventDescription);
  void reportCommunicaitonQualityInfo(const Reports& reports);
  void reportAntiWeakInfo(const Reports& reports);
  void reportErrorInfoToServer(std::optional<int64_t> feedId, std::optional<int64_t> handleId,
                               std::optional<int64_t> sessionId, std::optional<int64_t> code,
                               const std::string& message, std::optional<int64_t> value);
  void setReportSink(ReportSink sink);
  // Addresses that the reports read from any thread; set through these only.
  void setLocalIp(const std::string& ip);
  void setMediaServerIp(int64_t handleId, const std::string& ip);

  // Service-level records.
  void initSLI();
  void onSubscribeStart(int64_t userId);
  void onSubscribeStop(int64_t userId);
  void sliStreamInfo(SLIStreamInfo& info, int64_t code, const std::string& message,
                     std::optional<int64_t> value) override;
  void sliStreamInfo(SLIStreamInfo& info, const std::optional<std::string>& event) override;
  using StallList = std::optional<std::vector<int64_t>>;
  void reportSLI(int64_t userId, const std::optional<std::string>& loginEvent,
                 const StallList& aStuck, const StallList& vStuck, std::optional<int64_t> e2eDelay,
                 std::optional<int64_t> ffDelay);
  void reportSLI(int64_t userId, const std::optional<std::string>& loginEvent,
                 const StallList& aStuck, const StallList& vStuck, std::optional<int64_t> e2eDelay,
                 std::optional<int64_t> ffDelay, const std::shared_ptr<RTCWatchSli>& watch);
  void reportSLI(int64_t userId, const std::optional<std::string>& loginEvent,
                 const StallList& aStuck, const StallList& vStuck, std::optional<int64_t> e2eDelay,
                 std::optional<int64_t> ffDelay, const RTCSli* watchSli);
  void reportSLILoginFailed(int64_t userId);

  // Render and playout hooks: callable from any thread; the work runs on the main queue.
  void isFirstFrameReceived(int64_t userId, int width, int height);
  void isVideoReceivedPauseStart(int64_t userId);
  void isVideoReceivedPauseStop(int64_t userId);
  void isAudioPlayPauseStart();
  void isAudioPlayPauseStop();

  // Properties (main queue).
  std::shared_ptr<RtcRoomClientData> clientData;
  std::shared_ptr<RTCSettingContext> settings;
  std::optional<int64_t> sessionId;
  std::optional<int64_t> publisherHandleId;
  std::optional<int64_t> subscriberHandleId;
  std::shared_ptr<SLIStreamInfo> statsSLIPush;
  std::map<int64_t, std::shared_ptr<SLIStreamInfo>> statsSLIRemote;
  std::shared_ptr<RTCTimerProxy> timerProxyE2EDelay;
  std::shared_ptr<MirelRtcRTCStatsBuilder> statsBuilder;
  std::shared_ptr<RTCTimerProxy> statsTimerQISend;
  std::optional<BuilderTable> statsBuilderRecvDict;
  std::optional<TimerTable> statsTimerQIRecvDict;
  std::optional<TimerTable> timerDownStateRecvDict;
  std::shared_ptr<RTCTimerProxy> statsTimerDI;
  std::optional<TimerTable> audioLevelTimer;
  std::shared_ptr<RTCTimerProxy> audioVITimer;
  std::optional<std::map<int64_t, std::shared_ptr<RTCNetworkDownState>>> userIdNetDownStateMap;
  std::shared_ptr<MRtcRoomData> roomData;

 private:
  RtcRoomModel() = default;
  bool reportsOn() const;
  std::shared_ptr<SLIStreamInfo> newTracker(int64_t userId);
  std::optional<int64_t> remoteHandleId(int64_t userId) const;
  void deliver(Json::Value envelope, int type);
  void flushPendingErrorReports();
  // Queues `work` on the main queue with the model held weakly.
  void onMain(std::function<void(RtcRoomModel&)> work);

  mutable std::mutex reportMutex_;
  mutable std::mutex addressMutex_;  // roomData's localIp and mediaServerIpDict
  std::optional<int64_t> roomId_;
  std::vector<Json::Value> pendingErrorReports_;
  ReportSink sink_;
};
