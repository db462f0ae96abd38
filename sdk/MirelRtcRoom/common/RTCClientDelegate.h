#pragma once

#include <json/value.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/sdk/MCloudRTCLegacyStatsReport.h"
#include "engine/sdk/MCloudRTCMediaStreamTrack.h"
#include "sdk/MirelRtcRoom/model/RtcRoomEventRecords.h"

class RTCClient;
// Capture types of the local-media layer; the session only passes them through (see
// RTCClientCaptureHooks for how it makes and configures them).
class MirelMediaCapturer;
class MirelVideoCapturer;
class RTCCaptureController;

// How a session reports to the layer above it (the facade). The session holds it weakly and reads
// it at each report; a report with no delegate is dropped. Every method names the thread it comes
// on; the facade must not assume the main queue for methods 2, 6, 8, 29, 30, 31, 32, nor for 3/4
// from the "pub" queue, nor for 9/13 in the QUIC signalling mode.
class RTCClientDelegate {
 public:
  virtual ~RTCClientDelegate() = default;

  // 1. Signal-channel state: 100 connecting, 101 open, 102 login refused, 103 closed, 104 lost. Main.
  virtual void didChangeSignalChannelState(RTCClient* client, int64_t state) = 0;
  // 2. ICE connection state of a connection (0 new ... 6 closed); uplink for the publisher's.
  // Engine signalling thread.
  virtual void didChangeMediaChannelState(RTCClient* client, int64_t state, bool uplink) = 0;
  // 3. The application's capturer of "video" or "video_screen", or null. Queue of the operation
  // that makes the capturer (main, or "pub").
  virtual std::shared_ptr<MirelMediaCapturer> getCustomCapturerForMediaTarget(RTCClient* client,
                                                                             const std::string& mediaTarget) = 0;
  // 4. A capturer and its capture controller exist. As method 3.
  virtual void didCreateCapturer(RTCClient* client, std::shared_ptr<MirelVideoCapturer> capturer,
                                 std::shared_ptr<RTCCaptureController> captureController,
                                 const std::string& mediaTarget) = 0;
  // 5. A remote video track with its stream description. Main.
  virtual void didReceiveRemoteVideoTrack(RTCClient* client, std::shared_ptr<MCloudRTCVideoTrack> track,
                                          const std::string& desc, std::optional<int64_t> userId,
                                          const std::string& mid) = 0;
  // 6. The media channel's remote publish result. Media-channel queue.
  virtual void didRemotePublishStream(RTCClient* client, bool result, std::optional<int64_t> userId) = 0;
  // 7. A remote audio track. Main.
  virtual void didReceiveRemoteAudioTrack(RTCClient* client, std::shared_ptr<MCloudRTCAudioTrack> track,
                                          std::optional<int64_t> userId, const std::string& mid) = 0;
  // 8. A remote user's tracks are gone. Calling thread.
  virtual void didRemoveRemoteVideoAudioTrackWithStreamID(RTCClient* client, const std::string& streamId,
                                                          std::optional<int64_t> userId) = 0;
  // 9. 502 signalling error ({"code": n}), 507 SDP failure (extInfo null). Main (or the QUIC thread).
  virtual void didError(RTCClient* client, int64_t code, const std::string& msg, const Json::Value& extInfo) = 0;
  // 10. 700 duplicate subscribe/unsubscribe ({"code": 480|481, "uid", "name"}). Main.
  virtual void didWarn(RTCClient* client, int64_t code, const std::string& msg, const Json::Value& extInfo) = 0;
  // 11. Network quality of a user (0 = local). Main.
  virtual void onNetworkQuality(RTCClient* client, uint64_t userId, uint64_t txQuality, uint64_t rxQuality) = 0;
  // 12. A statistics sample. Main.
  virtual void didGetStats(RTCClient* client, const std::vector<MCloudRTCLegacyStatsReport>& stats) = 0;
  // 13. Reason 2 keep-alive time-out, 7 user exists; true: the facade reconnects. Signal channel's thread.
  virtual bool reConnect(RTCClient* client, int32_t reason) = 0;
  // 14. The login is complete. Main.
  virtual void didLogin(RTCClient* client, std::optional<int64_t> roomId) = 0;
  // 15-18. Room notices. Main.
  virtual void onUserDisShutUp(RTCClient* client, int64_t userId) = 0;
  virtual void onUserShutUp(RTCClient* client, int64_t userId) = 0;
  virtual void onRoomDisbanded(RTCClient* client, std::optional<int64_t> roomId) = 0;
  virtual void onUserKickOff(RTCClient* client, int64_t userId) = 0;
  // 19-20. Main.
  virtual void onUserJoined(RTCClient* client, int64_t userId, const std::string& userName,
                            const std::optional<std::string>& attr) = 0;
  virtual void onUserLeaved(RTCClient* client, int64_t userId, const std::string& userName) = 0;
  // 21. Whether local media is being sent (type 0 video, else audio). Main.
  virtual void onMediaStreamingEvent(RTCClient* client, int64_t mediaType, bool sending) = 0;
  // 22. The server hung up; the argument is always null. Main.
  virtual void onHangup(RTCClient* client, const void* reserved) = 0;
  // 23. Network-down demotion (demote 0 level report, 1 video dropped, 2 video pulled again). Main.
  virtual void onPullRemoteState(RTCClient* client, int64_t userId, int32_t netState, int32_t demoteState) = 0;
  // 24-25. Main.
  virtual void onLivePublishState(RTCClient* client, int64_t kind, const std::string& url, int64_t state) = 0;
  virtual void onMediaRelayState(RTCClient* client, int64_t type, int64_t state) = 0;
  // 26. Subscribed streams start (1) or stop (2); media type 1 video, 2 audio. Main.
  virtual void onStreamChangeState(RTCClient* client, int64_t userId, const std::string& name,
                                   const std::string& desc, int64_t state, int64_t mediaType) = 0;
  // 27-28. Main.
  virtual void didNotifyMessageArrivalFromSignalChannel(RTCClient* client, const RtcMessageInfo& message) = 0;
  virtual void didNotifyMessageAttribute(RTCClient* client, std::optional<int64_t> userId,
                                         const std::string& attribute) = 0;
  // 29. A media connection is up (true for the local publisher's). Main, or the media-channel queue.
  virtual void didWebRtcUp(RTCClient* client, bool isPublisher) = 0;
  // 30. A remote user stopped publishing a medium. Calling thread.
  virtual void updateSubscribedUsers(RTCClient* client, std::optional<int64_t> userId) = 0;

  // Optional methods: empty by default. A delegate that implements one also answers true to its
  // respondsTo* query; the session asks that before it does the work of a report.
  // 31. A text over a data channel. Engine thread (standard) or media-channel queue (pruned).
  virtual void didNotifyMessageArrival(RTCClient* client, const RtcMessageInfo& message) {
    (void)client, (void)message;
  }
  // 32. An application SEI of a remote stream (user 0 when unknown). Decoder thread.
  virtual void didNotifySEIArrival(RTCClient* client, int64_t userId, const std::vector<uint8_t>& message) {
    (void)client, (void)userId, (void)message;
  }
  // 33. A role switch ended (0) or was refused (508). Main.
  virtual void onSwitchRole(RTCClient* client, int64_t code, const std::string& errMsg) {
    (void)client, (void)code, (void)errMsg;
  }
  // 34. Each volume-indication tick. Main.
  virtual void onAudioLevelIndication(RTCClient* client, const std::vector<RtcRoomAudioLevel>& levels) {
    (void)client, (void)levels;
  }
  // Whether the optional methods above are implemented (the session asks before sending).
  virtual bool respondsToDidNotifyMessageArrival() const { return false; }
  virtual bool respondsToDidNotifySEIArrival() const { return false; }
  virtual bool respondsToOnSwitchRole() const { return false; }
  virtual bool respondsToOnAudioLevelIndication() const { return false; }
};
