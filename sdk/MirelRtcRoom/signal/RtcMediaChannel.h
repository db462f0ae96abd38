#pragma once

#include <json/value.h>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "cindra_core/source/core/cindra_core.h"
#include "cindra_core/source/datachannel_handler/cindra_message.h"
#include "cindra_core/source/datachannel_handler/cindra_message_delegate.h"
#include "platform/dispatch/dispatch_queue.h"
#include "sdk/MirelRtcRoom/common/RTCSettingContext.h"
#include "sdk/MirelRtcRoom/common/RtcRoomClientData.h"
#include "sdk/MirelRtcRoom/signal/RtcDataChannelSender.h"
#include "sdk/MirelRtcRoom/signal/RtcMediaChannelDelegate.h"
#include "sdk/MirelRtcRoom/signal/RtcSdpParserResult.h"
#include "sdk/MirelRtcRoom/signal/RtcSignalChannel.h"
#include "sdk/util/RTCSDPUtils.h"

// The session side of the pruned signalling mode, one per login: the SDP summaries and the join,
// the remote-SDP synthesis, the receive slots of the subscriber connection and the data-channel
// room protocol. Owned by the session, which calls it from its queues and the main queue; received
// texts and CindraMessage's reports run on one process-wide serial queue. The tables sit behind one
// lock, never held while calling the delegate, the signal channel or CindraMessage.
class RtcMediaChannel : public CindraMessageDelegate, public std::enable_shared_from_this<RtcMediaChannel> {
 public:
  // Slot mids in numeric order ("2" before "10").
  struct MidLess {
    bool operator()(const std::string& a, const std::string& b) const {
      return a.size() != b.size() ? a.size() < b.size() : a < b;
    }
  };
  template <typename T>
  using MidTable = std::map<std::string, T, MidLess>;

  static std::shared_ptr<RtcMediaChannel> create();
  ~RtcMediaChannel() override;

  // Set-up and the summaries.
  void setupChannel(std::weak_ptr<RtcMediaChannelDelegate> delegate, std::shared_ptr<RtcRoomClientData> clientData,
                    std::shared_ptr<RTCSettingContext> settings);
  void setSignalChannel(std::weak_ptr<RtcSignalChannel> signalChannel);
  // Where outgoing data-channel texts go besides the delegate's onSendMessage (see sendOut).
  void setDataChannelSender(std::weak_ptr<RtcDataChannelSender> sender);
  void addVideoTrack(const RtcMediaTrack& track, const std::string& mid);
  void addAudioTrack(const RtcMediaTrack& track, const std::string& mid);
  // kind 0 publisher offer, 3 subscriber SDP; other kinds do nothing.
  void synopsSdp(int kind, const std::string& sdp);
  void requestJoinRtcRoom();
  bool checkIsSDPComplete();
  static std::shared_ptr<RtcSdpParserResult> createSdpParserResult(const std::optional<std::string>& json,
                                                                   bool isPublisher);
  // kind 1 publisher answer, 2 subscriber local answer, 3 subscriber remote offer.
  std::optional<std::string> syntheSdp(int kind, const SyntheSdpParams& params);
  std::optional<RTCSDPUtils::SessionDescription> mockSubscriberAnswerSdp(const std::string& ip, int port);
  void releaseChannel();
  static uint32_t randomSsrc();

  // Data channels (RtcMediaChannel+Events.cc).
  void processMessage(const std::string& text);
  void setRoomBaseData(int64_t roomId, int64_t publisherId, int64_t subscriberId);
  void broadcastEvent(int64_t type);
  void broadcastUserState(const std::string& broadcastInfo);
  void configPublishState(bool sending, bool configAudio, bool configVideo);
  void sendUserCustomMessage(const std::string& message, int64_t fromUserId, int64_t toUserId, bool reliable);

  // CindraMessageDelegate.
  void onSendMessage(int64_t direction, int64_t type, const std::string& message) override;
  void onRemotePublisherList(const std::vector<NSPublisherInfo>& publishers) override;
  void onRemotePublishingStream(const NSPublisherInfo& publisher) override;
  void onRemotePublishStreamAuto(int64_t handleId, const std::string& mid, const std::string& type,
                                 const std::string& feedMid, int32_t feedId) override;
  void onReceiveUserEvent(const NSUserEvent& event) override;
  void onRemoteUserLeaved(int64_t userId, const std::string& display) override;
  void onRemoteUserJoined(const NSPublisherInfo& publisher) override;
  void onReceiveUserBroadcastState(const NSUserState& state) override;
  void onAudioVolumeIndication(const std::vector<NSAudioLevel>& levels) override;
  void onReceiveUserCustomMessage(int64_t fromUserId, int64_t toUserId, const std::string& message,
                                  bool broadcast) override;
  void onMRtcUp(int64_t handleId, const std::string& clientIp) override;
  void onSlowLink(int64_t handleId, bool uplink, const std::string& mid, const std::string& type,
                  int32_t nacks) override;
  void onShutdown(int64_t handleId, int32_t code) override;

  // Slots (RtcMediaChannel+Slots.cc).
  std::optional<int64_t> getUserIDBySSRC(const std::string& ssrc);
  void setSubscribeState(bool subscribe, bool audioState, bool videoState, const std::vector<int64_t>& userIds);
  void setRemoteAudioPlayState(bool receive, int64_t userId);
  void setRemoteVideoPlayState(bool receive, int64_t userId);
  void setRemoteAudioPlayVolume(float volume);
  static int toNSStreamType(const std::string& type);
  bool checkSubscribeable(int type) const;
  bool isAutoSubscribe(int type) const;
  bool checkPublishedStreamState(const std::string& type, const std::shared_ptr<RtcRoomUserInfo>& user);
  void manualSubscribeTrack(int64_t userId, const std::string& feedMid, int type);
  void subscribeTrack(int64_t userId, int type);
  void saveUserInfo(int64_t userId, const std::string& type, const std::string& feedMid, const std::string& display);
  static void updateRemoteSubscribing(const std::shared_ptr<RtcRoomUserInfo>& user, const std::string& type,
                                      bool isSubscribing);
  static void updateRemoteStreaming(const std::shared_ptr<RtcRoomUserInfo>& user, const std::string& type,
                                    bool isPushing);
  bool onSubscribedUsers(int64_t userId, bool added, bool removed);
  void removeUsedTrack(int type, int64_t userId);
  void onSubscribeResponse(const NSSignalStreamResponse& stream, bool isSubscribe);
  void onConfigureResponse(const NSSignalStreamResponse& stream, bool isSubscribe);

  // Read-only views for the session and tests.
  std::map<std::string, std::string, MidLess> midSsrcDict() const;
  MidTable<int64_t> subscribedVideoTrackDict() const;
  MidTable<int64_t> subscribedAudioTrackDict() const;
  std::vector<int64_t> subscribedUsers() const;
  std::vector<uint32_t> nsAudioSsrcs() const;
  std::vector<uint32_t> nsVideoSsrcs() const;
  std::vector<uint32_t> flexfecSsrcs() const;
  std::optional<std::string> offerSdpJson() const;
  std::optional<std::string> answerSdpJson() const;
  bool isScreenSharing() const;
  std::shared_ptr<CindraMessage> jsonProxy() const;
  // The process-wide serial queue (made by the first setupChannel).
  static std::shared_ptr<platform::dispatch::DispatchQueue> serialQueue();

 private:
  RtcMediaChannel() = default;
  std::shared_ptr<RtcMediaChannelDelegate> delegate() const;
  std::shared_ptr<RtcSignalChannel> signalChannel() const;
  int64_t subscribeMode() const;
  void sendOut(int64_t direction, int64_t type, const std::string& message);
  void removeRemoteUser(int64_t userId, const std::string& nickName);
  void reportJoinedIfNew(bool isNew, int64_t userId, const std::string& display);
  std::optional<std::string> getSubscribedMid(int type, int64_t userId) const;
  std::optional<std::string> displayName(int64_t userId) const;
  void configureRemoteStream(bool receive, int64_t userId, int type);
  std::optional<std::string> onResponseInfo(const NSSignalStreamResponse& stream, const std::string& tag,
                                            bool isStreaming, std::shared_ptr<RtcRoomUserInfo>* user);

  mutable std::recursive_mutex mutex_;
  std::shared_ptr<RtcRoomClientData> clientData_;
  std::shared_ptr<RTCSettingContext> settings_;
  std::shared_ptr<CindraMessage> jsonProxy_;
  std::shared_ptr<CindraCore> sdpProxy_;
  MidTable<RtcMediaTrack> allocatedVideoTrackDict_;
  MidTable<RtcMediaTrack> allocatedAudioTrackDict_;
  MidTable<int64_t> subscribedVideoTrackDict_;
  MidTable<int64_t> subscribedAudioTrackDict_;
  std::map<std::string, std::string, MidLess> midSsrcDict_;
  std::map<int64_t, std::string> videoFeedMidDict_;
  std::map<int64_t, std::string> audioFeedMidDict_;
  std::map<int64_t, std::string> userDisplayDict_;
  std::vector<int64_t> subscribedUsers_;
  std::vector<uint32_t> nsAudioSsrcs_, nsVideoSsrcs_, flexfecSsrcs_;
  std::optional<std::string> offerSdpJson_;
  std::optional<std::string> answerSdpJson_;
  bool isScreenSharing_ = false;
  std::weak_ptr<RtcSignalChannel> signalChannel_;
  std::weak_ptr<RtcMediaChannelDelegate> delegate_;
  std::weak_ptr<RtcDataChannelSender> sender_;
};
