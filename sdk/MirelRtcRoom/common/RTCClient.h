#pragma once

#include <json/value.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/sdk/MCloudRTCLegacyStatsReport.h"
#include "engine/sdk/MCloudRTCMediaStreamTrack.h"
#include "engine/sdk/MCloudRTCPeerConnection.h"
#include "engine/sdk/MCloudRTCRtpSender.h"
#include "engine/sdk/MCloudRTCRtpTransceiver.h"
#include "engine/sdk/components/video_codec/MCloudRTCVideoCodecSEIProtocol.h"
#include "sdk/MirelRtcRoom/common/RTCClientDelegate.h"
#include "sdk/MirelRtcRoom/model/RTCNetworkDownState.h"
#include "sdk/MirelRtcRoom/model/RtcRoomEventRecords.h"
#include "sdk/MirelRtcRoom/model/RtcRoomUserInfo.h"
#include "sdk/MirelRtcRoom/signal/MidInfo.h"
#include "sdk/MirelRtcRoom/signal/RtcConnectionDelegate.h"
#include "sdk/MirelRtcRoom/signal/RtcMediaChannelDelegate.h"
#include "sdk/MirelRtcRoom/signal/RtcSignalChannelDelegate.h"

class MCloudRTCDefaultVideoDecoderFactory;
class MCloudRTCDefaultVideoEncoderFactory;
class MCloudRTCPeerConnectionFactory;
class MCloudRTCVideoSource;
class RTCSDPUtils;
class RTCSettingContext;
class RtcDispatcherQ;
class RtcJanusConnection;
class RtcMediaChannel;
class RtcRoomClientData;
class RtcRoomModel;
class RtcSeiMessageCtr;
class RtcSignalChannel;

// How the session makes and sets up capturers and capture controllers. The local-media layer
// installs these once (RTCClient::setCaptureHooks); a hook left empty makes the step do nothing.
struct RTCClientCaptureHooks {
  // The application capturer as a video capturer, null when it does not conform to MirelVideoCapturer.
  std::function<std::shared_ptr<MirelVideoCapturer>(const std::shared_ptr<MirelMediaCapturer>&)> asVideoCapturer;
  // A new camera capturer (MirelRtcRTCCameraVideoCapturer) with its background push mode.
  std::function<std::shared_ptr<MirelVideoCapturer>(int64_t videoBgPushMode)> makeCameraCapturer;
  // setFps: and setResolution: of the capturer.
  std::function<void(const std::shared_ptr<MirelVideoCapturer>&, int fps, int width, int height)> setFpsAndResolution;
  // When the capturer conforms to MirelCameraController: switchCamera when not using the front
  // camera, then its output orientation and automatic orientation update.
  std::function<void(const std::shared_ptr<MirelVideoCapturer>&, bool usingFrontCamera, int64_t outputOrientation,
                     bool autoUpdateOrientation)>
      configureCameraController;
  // RTCCaptureController initWithCapturer:outputDelegate:.
  std::function<std::shared_ptr<RTCCaptureController>(const std::shared_ptr<MirelVideoCapturer>&,
                                                      const std::shared_ptr<MCloudRTCVideoSource>&)>
      makeCaptureController;
};

// The session of one login: owns the room model, the peer-connection factory, the connection
// wrappers, the signal channel and (pruned signalling) the media channel, and reports to its
// delegate. Made by the facade with initWithParams, dropped after releaseClient; never reused.
// The facade calls in on the main queue; peer-connection work runs on the facade's "pub" and "sub"
// queues, engine events come on the engine's signalling thread, codec hooks on codec threads. The
// session's tables sit behind one lock that is never held while calling out.
class RTCClient : public RtcSignalChannelDelegate,
                  public RtcConnectionDelegate,
                  public RtcMediaChannelDelegate,
                  public MCloudRTCVideoCodecSEIProtocol,
                  public RTCNetworkDownStateDelegate,
                  public std::enable_shared_from_this<RTCClient> {
 public:
  // Media targets.
  static constexpr const char* kMediaTargetAudio = "audio";
  static constexpr const char* kMediaTargetVideo = "video";
  static constexpr const char* kMediaTargetAudioScreen = "audio_screen";
  static constexpr const char* kMediaTargetVideoScreen = "video_screen";
  static constexpr const char* kStreamId = "ARDAMS";

  using DelegateBlock = std::function<void(RTCClientDelegate& delegate)>;
  using Reports = std::vector<MCloudRTCLegacyStatsReport>;
  using ErrorCompletion = std::function<void(std::shared_ptr<MCloudRTCError> error)>;

  // --- Lifecycle ---
  // Keeps its own copy() of the client data and the delegate weakly.
  static std::shared_ptr<RTCClient> initWithParams(std::shared_ptr<RtcDispatcherQ> publisherQ,
                                                   std::shared_ptr<RtcDispatcherQ> subscriberQ,
                                                   std::shared_ptr<RTCSettingContext> settings,
                                                   const std::shared_ptr<RtcRoomClientData>& rtcRoomClientData,
                                                   std::weak_ptr<RTCClientDelegate> delegate);
  ~RTCClient() override;
  RTCClient(const RTCClient&) = delete;
  RTCClient& operator=(const RTCClient&) = delete;

  void connectToRoom(bool compulsive);
  void createPeerConnectionFactory();
  void preparePeerConnection();
  void getStats();
  void releaseClient();
  void notifyDelegateOnMain(DelegateBlock block);
  void reportRoomEventInfo(const std::string& text);

  // Properties.
  std::shared_ptr<RTCClientDelegate> delegate() const;
  void setDelegate(std::weak_ptr<RTCClientDelegate> delegate);
  std::shared_ptr<RtcRoomModel> roomModel() const;
  // The session's own copy of the client configuration (the facade writes isEnableMicphone,
  // isHostApp and currentSystemScreenUid into it).
  std::shared_ptr<RtcRoomClientData> clientData() const;
  std::shared_ptr<RtcSignalChannel> signalingChannel() const;
  std::shared_ptr<RtcMediaChannel> mediaChannel() const;
  std::shared_ptr<MCloudRTCPeerConnectionFactory> factory() const;
  std::shared_ptr<RtcJanusConnection> publisherJC() const;
  std::shared_ptr<RtcJanusConnection> subscriberJC() const;
  std::shared_ptr<RtcJanusConnection> connectionForHandleId(std::optional<int64_t> handleId) const;
  std::vector<RtcNetworkStats> networkQualityList() const;

  // Process-wide capture hooks (see RTCClientCaptureHooks).
  static void setCaptureHooks(RTCClientCaptureHooks hooks);

  // --- Local tracks, capturers and senders ---
  std::shared_ptr<MCloudRTCMediaStreamTrack> trackForMediaTarget(const std::string& mediaTarget) const;
  static std::string trackIdForMediaTarget(const std::string& mediaTarget);
  void enableMediaStreaming(bool enable, const std::string& mediaTarget);
  bool isMediaStreamingEnabledOfTarget(const std::string& mediaTarget) const;
  void createLocalTracks();
  std::shared_ptr<MCloudRTCVideoTrack> createVideoTrackForMediaTarget(const std::string& mediaTarget);
  std::shared_ptr<MCloudRTCAudioTrack> createAudioTrackForMediaTarget(const std::string& mediaTarget);
  void storeTrack(std::shared_ptr<MCloudRTCMediaStreamTrack> track, const std::string& mediaTarget);
  void createCameraCapturer();
  void createCameraCapturerWithSource(std::shared_ptr<MCloudRTCVideoSource> source);
  std::shared_ptr<MirelVideoCapturer> customCapturerForMediaTarget(const std::string& mediaTarget);
  void createScreenCapturer();
  void createScreenTransceivers();
  std::shared_ptr<MCloudRTCRtpTransceiver> createScreenTransceiverForTarget(const std::string& mediaTarget);
  void addLocalSenders();
  std::shared_ptr<MCloudRTCRtpSender> addSenderForMediaTarget(const std::string& mediaTarget);
  void removeMediaTarget(const std::string& mediaTarget);
  void applySenderBitrates();
  void setMinBitrate(int32_t minBitrate, int32_t maxBitrate, int32_t maxFramerate, const std::string& mediaTarget);
  // kind "audio", "video" or nullopt (every sender with a track).
  void setRtpSenderActive(bool active, const std::optional<std::string>& kind);

  // --- Publisher connection and offer ---
  void startPublishing();
  void createPublisherConnection();
  void bindPublisherConnection();
  void startAudioLevelTimerForConnection(std::shared_ptr<MCloudRTCPeerConnection> peerConnection,
                                         std::optional<int64_t> handleId);
  // While an earlier offer's answer is awaited the new offer waits for it.
  void createOfferWithCompletion(ErrorCompletion completion);
  MCloudRTCMediaConstraints publisherOfferConstraints() const;

  // --- Pruned-mode preparation and role switch ---
  void prepareConnectionAsPublisher(bool asPublisher);
  void createSubscriberOffer();
  void switchRole(int64_t role);
  void closeOfferPeerConnection();

  // --- Messages ---
  int32_t sendMessageByDataChannel(const std::string& message, std::optional<int64_t> toUserId, bool reliable);
  int sendMessageBySignalChannel(const std::string& message);
  int sendMessageWithUseIDBySignalChannel(const std::string& message, int64_t userId);
  void setUserAttribute(const std::string& attribute);
  int getUserAttribute(int64_t userId);

  // --- Remote playback and volume ---
  void setRemoteVideoPlayState(bool play, int64_t userId);
  void setRemoteAudioPlayState(bool play, int64_t userId);
  void setSubscribeState(bool subscribe, bool audioState, bool videoState, const std::vector<int64_t>& userIds);
  void setRemoteAudioPlayVolume(float volume, int64_t userId);
  void setRemoteAudioPlayVolume(float volume);
  void setLocalAudioCaptureVolume(float volume);
  void setLocalAudioExternalCaptureVolume(float volume);
  void setVolume(float volume, const std::shared_ptr<MCloudRTCAudioTrack>& audioTrack);
  void setInputGain(double gain);
  // Whether a remote user's video / audio is played (nullopt: no entry).
  std::optional<bool> remoteVideoPlayState(int64_t userId) const;
  std::optional<bool> remoteAudioPlayState(int64_t userId) const;

  // --- Received transceivers and receive statistics ---
  void startReceiveStatsForHandle(std::optional<int64_t> handleId, std::optional<int64_t> userId, uint32_t ssrc,
                                  const std::string& type);
  void stopReceiveStatsForHandle(std::optional<int64_t> handleId, std::optional<int64_t> userId);

  // --- SEI messages ---
  void sendSEIMsg(const std::vector<uint8_t>& data, int32_t repeatCount);

  // --- Publishing operations ---
  void publishStreaming();
  void stopPublishStreaming(bool close);
  void publishStreamingWithAudio(bool audio, bool video);
  void unpublishStreamingWithAudio(bool audio, bool video, bool isLeaving);
  void publishStreamingForMediaTarget(const std::string& mediaTarget);
  void stopPublishStreamingForMediaTargets(const std::vector<std::string>& mediaTargets);

  // --- Remote users ---
  std::vector<int64_t> getStreamUserListOfRoom() const;
  std::vector<std::shared_ptr<RtcRoomUserInfo>> getMessageUserListOfRoom() const;
  void removeRemoteUserState(std::optional<int64_t> handleId, std::optional<int64_t> userId, bool notify);

  // --- Subscriber SDP ---
  void processSubscriberHandleRemoteJsep(const std::shared_ptr<RtcJanusConnection>& connection,
                                         const Json::Value& jsep, bool subscribe, const StreamInfos& streams);
  void subscriberSetLocalAnswer(std::shared_ptr<MCloudRTCSessionDescription> answer,
                                const std::shared_ptr<RtcJanusConnection>& connection, bool partialAnswer,
                                bool subscribe, const StreamInfos& filteredStream);
  void reportStreamsStarted(bool started, const StreamInfos& streams);
  void reportStreamsStopped(bool stopped, const StreamInfos& streams);

  // --- Room control ---
  void shutupUser(int64_t userId, bool isDisable);
  void kickoffUser(int64_t userId);
  void disbandRtcRoom();
  void startLiveServerStreaming(const std::string& url, bool isMix, bool isRecording, const std::string& mixTemplate,
                                int64_t transferMode);
  void stopLiveServerStreaming(int64_t transferMode);
  void startRoomMediaRelay(const std::string& roomName, int64_t userId, const std::string& token);
  void stopRoomMediaRelay(const std::string& roomName, int64_t userId);
  void stopRoomMediaRelayAll();

  // --- Statistics, audio levels, network quality ---
  void startReceiveStatsTimers(const std::shared_ptr<RtcJanusConnection>& connection);
  void startSubscriberTimers(const std::shared_ptr<RtcJanusConnection>& connection);
  void startAudioLevelTimers();
  void handlePublisherStats(const std::optional<Reports>& stats);
  void updateNetworkQuality(const Reports& stats);
  void broadcastNetworkQualityTx(uint64_t tx, uint64_t rx);
  void parseReceiveStats(const Reports& stats, int64_t handleId);
  void updateAudioLevels(const Reports& stats, std::optional<int64_t> handleId);
  void enableAudioVolumeIndication(bool enable, int64_t interval);
  std::optional<std::vector<RtcRoomAudioLevel>> getRemoteAudioLevels() const;
  void notifyAudioLevels(const std::vector<RtcRoomAudioLevel>& levels);
  // The demotion feed of one subscriber connection's statistics.
  void parseNetworkDownState(const Reports& stats);
  std::map<int64_t, int64_t> audioLevels() const;

  // --- RtcSignalChannelDelegate (main queue, some on the transport's thread) ---
  void onChannelEstablishWithState(int64_t state) override;
  void onPublisherJoined(int64_t handleId, int64_t roomId, int64_t sessionId) override;
  void onPublisherRemoteJsep(int64_t handleId, const Json::Value& jsep) override;
  void unsubscriberHandleRemoteJsep(std::optional<int64_t> handleId, const Json::Value& jsep,
                                    const StreamInfos& streams) override;
  void subscriberHandleRemoteJsep(std::optional<int64_t> handleId, const Json::Value& jsep,
                                  const StreamInfos& streams) override;
  void onLeaving(std::optional<int64_t> handleId, int64_t feedId) override;
  void onSignalError(int64_t code, const std::string& msg) override;
  void onReceivedMessageFromSignalChannel(const Json::Value& message) override;
  void onReceivedMessageAttribute(int64_t userId, const std::string& attribute) override;
  void onSubscribeStart(int64_t value) override;
  void onMRtcUp(uint64_t handleId, const std::string& clientIp) override;
  void onUserDisShutUp(int64_t userId) override;
  void onUserShutUp(int64_t userId) override;
  void onRoomDisbanded(std::optional<int64_t> roomId) override;
  void onUserKickOff(int64_t userId) override;
  void onUserJoinedRoom(int64_t userId, const std::string& userName,
                        const std::optional<std::string>& attribute) override;
  void onUserLeavedRoom(int64_t userId, const std::string& userName) override;
  void onMediaStreamingEvent(int64_t kind, bool sending) override;
  void onHangup() override;
  void onLivePublishState(int64_t type, const std::string& url, int64_t state) override;
  void onMediaRelayState(int64_t type, int64_t state) override;
  void onSubscribeUserAbnormal(int64_t userId, bool subscribing) override;
  void onUnSubscribeUserAbnormal(int64_t userId, bool subscribing) override;
  void onTranceiverStatusChanged(int64_t userId, bool video, bool audio) override;
  bool enableSubscribeRemoteUserId(int64_t userId) override;
  void onMockRemoteSdp(int64_t type, int64_t handleId, int64_t roomId, int64_t sessionId,
                       const Json::Value& params) override;
  void onRemotePublishStateChange(int type, int64_t feedId, bool streaming) override;
  void onSetRoomBaseData(int64_t roomId, int64_t publisherId, int64_t subscriberId) override;
  void onDetached(int64_t handleId) override;

  // --- RtcConnectionDelegate (engine signalling thread) ---
  void rtcConnection(RtcJanusConnection* connection, int64_t state) override;
  void rtcConnection(RtcJanusConnection* connection, std::shared_ptr<MCloudRTCRtpTransceiver> transceiver) override;
  void rtcConnection(RtcJanusConnection* connection, MCloudRTCDataChannel* dataChannel,
                     const MCloudRTCDataBuffer& buffer) override;
  using RtcConnectionDelegate::rtcConnection;

  // --- RtcMediaChannelDelegate (media channel's queue) ---
  void onSendMessage(int64_t direction, int64_t type, const std::string& message) override;
  void didNotifyMessageArrival(const RtcMessageInfo& info) override;
  void onAudioVolumeIndication(const std::vector<NSAudioLevel>& levels) override;
  void onReceiveRemoteTrack(int64_t userId, int streamType, const std::string& nickName, const std::string& ssrc,
                            const std::string& mid, const RtcMediaTrack& track) override;
  void onRemoveRemoteUser(int64_t userId, const std::string& nickName, bool isSubscribed, bool isLeaving) override;
  void onLeaving(int64_t handleId, int64_t feedId) override;
  void onMRtcUp(int64_t handleId, const std::string& clientIp) override;
  bool onReceivedBroadcastMessage(const std::string& message) override;
  // Drops a departed user's network-quality entry.
  void forgetNetworkQuality(int64_t userId);
  // Whether the negotiated transceiver receives (its section was taken).
  static bool receivesOn(const MCloudRTCRtpTransceiver& transceiver);
  // The remote tracks held while the connection's answer was made: reported now if taken.
  void releaseHeldTransceivers(const std::shared_ptr<RtcJanusConnection>& connection);
  void setVolume(float volume, const RtcMediaTrack& audioTrack) override;
  void notifyRemotePublishResult(bool published, int64_t nsUserId) override;
  void onShutdown(int64_t handleId, int code) override;

  // --- MCloudRTCVideoCodecSEIProtocol (codec threads) ---
  bool respondsToVideoEncoderPacket() const override { return true; }
  bool respondsToVideoDecoderReceivedSEI() const override { return true; }
  int32_t onVideoEncoderPacket(std::span<uint8_t> buffer, const std::string& codecType, bool isKeyframe) override;
  void onVideoDecoderReceivedSEI(const std::string& codecType, std::span<const uint8_t> data, uint32_t ssrc) override;

  // --- RTCNetworkDownStateDelegate (main queue) ---
  void onNetworkDownStateChanged(std::optional<int64_t> userId, int32_t netDownState, int32_t demoteState) override;

  // The session's fields (RTCClient+State.h); opaque outside the session's sources.
  struct State;

 private:
  // The answer came (or could not be applied): the offers asked for meanwhile go out as one.
  void runDeferredOffers();
  RTCClient();

  void checkIfLoginSuccess(bool publisherJoined);
  void recordMediaServerIpForHandle(std::optional<int64_t> handleId, const Json::Value& jsep);
  void reportError(std::optional<int64_t> handleId, int64_t code, const std::string& message);
  // Error 507 with the text, on the main queue.
  void reportSdpError(const std::string& text);
  bool isPruned() const;
  bool isJoined() const;
  std::optional<int64_t> userIdBySsrc(const std::string& ssrc) const;
  void startVolumeIndicationTimer();
  void requestStats(const std::shared_ptr<MCloudRTCPeerConnection>& peerConnection,
                    std::function<void(const Reports&)> completion) const;
  void onMain(std::function<void(RTCClient& self)> block);

  std::unique_ptr<State> s_;
  mutable std::recursive_mutex mu_;
};
