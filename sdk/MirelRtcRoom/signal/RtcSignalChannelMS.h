#pragma once

#include <json/value.h>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/dispatch/dispatch_queue.h"
#include "sdk/MirelRtcRoom/common/RTCTimerProxy.h"
#include "sdk/MirelRtcRoom/signal/RtcJanusTransaction.h"
#include "sdk/MirelRtcRoom/signal/RtcSignalChannel.h"
#include "sdk/MirelRtcRoom/signal/RtcSignalChannelTransport.h"
#include "sdk/MirelRtcRoom/signal/RtcSignalChannelTransportDelegate.h"

// The signal channel of one login, in the video-room dialect. Owned by the session, which calls it
// from the main queue and its own queues; the transport is made, opened and closed on the main
// queue and its events arrive on the carrier's thread (main, or the QUIC thread). All state (ids,
// tables, lists, counters, timer, transport) sits behind one lock, never held while calling the
// delegate or the transport. State changes, the login report and the errors named below reach
// the delegate on the main queue; the description reports and most reader errors come on the
// transport's thread.
class RtcSignalChannelMS : public RtcSignalChannel,
                           public RtcSignalChannelTransportDelegate,
                           public std::enable_shared_from_this<RtcSignalChannelMS> {
 public:
  using TransportMaker = std::function<std::shared_ptr<RtcSignalChannelTransport>(const RtcSignalOptions&)>;

  static constexpr double kKeepAliveInterval = 10.0;
  // How long the login "setup" may go unanswered before the login counts as failed (203).
  static constexpr double kLoginAnswerTimeout = 10.0;
  // Reported (onSignalError) when the login or the pruned join is never answered.
  static constexpr int64_t kLoginAnswerTimeoutCode = 408;
  static constexpr const char* kVideoRoomPlugin = "janus.plugin.videoroom";

  static std::shared_ptr<RtcSignalChannelMS> create();
  ~RtcSignalChannelMS() override;

  // Error names for the codes reported through onSignalError; "unknow error" for the rest.
  static std::string signallingErrorName(int64_t code);
  // The code reported for a refused login event's "error_code".
  static int64_t loginErrorCode(const Json::Value& errorCode);

  // RtcSignalChannel.
  void setupWithURL(const RtcServerUrl& url, std::weak_ptr<RtcSignalChannelDelegate> delegate,
                    std::shared_ptr<RtcRoomClientData> clientData,
                    std::shared_ptr<RTCSettingContext> settings) override;
  void publisherCreateOffer(std::optional<int64_t> handleId, std::shared_ptr<RtcSubscribingStreamInfoMS> streamInfo,
                            const std::string& sdp) override;
  void joinRtcRoomV4(const Json::Value& pubResult, const Json::Value& subResult, int64_t subscribeMode,
                     const std::vector<uint32_t>& videoSsrcs, const std::vector<uint32_t>& audioSsrcs,
                     const std::vector<uint32_t>& flexfecSsrcs, bool screenShareing) override;
  void detachHandle(std::optional<int64_t> handleId) override;
  void subscriberCreateAnswer(std::optional<int64_t> handleId, const std::string& sdp, bool partialAnswer) override;
  void trickleCandidate(std::optional<int64_t> handleId, const Json::Value& candidate) override;
  void trickleCandidateComplete(std::optional<int64_t> handleId) override;
  void setupSignaleChannel() override;
  void leaveRoom() override;
  void destroySignalingChannel() override;
  void disConnect() override;
  std::optional<std::string> getStreamDescByMidID(const std::string& mid) override;
  std::optional<std::string> getStreamSsrcByMidID(const std::string& mid) override;
  std::optional<int64_t> getUserIDByMidID(const std::string& mid) override;
  std::optional<int64_t> getHandleIDByUserID(std::optional<int64_t> userId) override;
  std::optional<int64_t> getUserIDBySSRC(const std::string& ssrc) override;
  std::vector<int64_t> getUserIDSubscribed() override;
  std::vector<int64_t> getUserIDUnSubscribed() override;
  std::shared_ptr<RtcRoomUserInfo> getUserWithID(std::optional<int64_t> userId) override;
  // The first feed whose streamId equals the id.
  std::shared_ptr<RtcSubscribingStreamInfoMS> remoteFeedWithStreamId(std::optional<int64_t> feedId);
  std::shared_ptr<RtcRoomUserInfo> setUserStreamState(bool state, std::optional<int64_t> userId) override;
  std::shared_ptr<RtcRoomUserInfo> setUserStreamState(bool state, std::optional<int64_t> userId,
                                                      const std::optional<std::string>& streamType) override;
  void removeUserInfo(const std::shared_ptr<RtcRoomUserInfo>& user) override;
  std::optional<int64_t> getRoomID() override;
  std::optional<int64_t> getSessionID() override;
  void setSubscribeState(bool subscribe, bool audioState, bool videoState, const std::vector<int64_t>& userIds) override;
  void unpublishWithHandleId(std::optional<int64_t> handleId) override;
  void setRemoteStreamPlayState(bool videoState, bool audioStats, int64_t userId) override;
  int sendData(const std::string& data, bool internal) override;
  int sendDataWithUserId(const std::string& data, int64_t userId, bool internal) override;
  void setAttribute(const std::string& attribute) override;
  int getAttribute(int64_t userId) override;
  void startLiveServerStreaming(const std::string& url, bool isMix, bool isRecording, const std::string& mixTemplate,
                                int64_t transferMode) override;
  void stopLiveServerStreaming(int64_t transferMode) override;
  void signalShutupUser(int64_t userId, bool isDisable) override;
  void signalKickoffUser(int64_t userId) override;
  void signalDisbandRoom() override;
  void startRoomMediaRelay(const std::string& roomName, int64_t userId, const std::string& token) override;
  void stopRoomMediaRelay(const std::string& roomName, int64_t userId) override;
  void stopRoomMediaRelayAll() override;
  bool addRoomUserInfo(int64_t userId, const std::string& userName, bool isRemote, int streamType,
                       bool isStreaming) override;
  std::shared_ptr<RtcRoomUserInfo> allocRoomUserInfo(std::optional<int64_t> userId, const std::string& userName,
                                                     bool isRemote, bool isStreaming) override;
  void onRemoteUserStreaming(const std::shared_ptr<RtcRoomUserInfo>& user, int streamType) override;
  void triggerUserJoined(int64_t userId, const std::string& userName,
                         const std::optional<std::string>& attribute) override;
  std::shared_ptr<RtcSignalChannelDelegate> delegate() const override;
  void setDelegate(std::weak_ptr<RtcSignalChannelDelegate> delegate) override;
  int64_t signalChannelStates() const override;
  void setSignalChannelStates(int64_t state) override;
  UserList rtcRoomUserList() const override;
  void setRtcRoomUserList(UserList list) override;
  FeedList remoteUserInfoList() const override;
  void setRemoteUserInfoList(FeedList list) override;

  // RtcSignalChannelTransportDelegate; onMessage is the reader.
  void onMessage(const std::string& message) override;
  void onOpen() override;
  void onClosedWithCode(int64_t code, const std::string& reason) override;
  void onFailed(const platform::Error& error) override;
  void onConnectTimeout() override;
  void onIdleTimeout() override;

  // The two send paths: direct (state 202 in every mode) and general (skipped in pruned mode).
  // false when not sent; a carrier's refusal also fills *refusal when given.
  bool sendMessage(const std::shared_ptr<RtcJanusTransaction>& transaction, const Json::Value& body,
                   const Json::Value& info, platform::Error* refusal = nullptr);
  bool sendRequest(const std::shared_ptr<RtcJanusTransaction>& transaction, const Json::Value& body,
                   const Json::Value& info);
  // Compact JSON; logged with the token masked when debug logging is on.
  std::string jsonMessage(const Json::Value& dict);

  // The publisher login "setup" and one keep-alive tick.
  void joinRtcRoom();
  void keepAlive();

  // Pending transactions (tests and the request writers).
  std::shared_ptr<RtcJanusTransaction> transaction(const std::string& tid) const;
  void registerTransaction(const std::shared_ptr<RtcJanusTransaction>& transaction);
  size_t pendingTransactionCount() const;
  void addTwiceUse(const std::string& tid);

  // Tests: replaces the transport maker (the default makes RtcSignalChannelTransport).
  void setTransportMaker(TransportMaker maker);
  std::shared_ptr<RtcSignalChannelTransport> transport() const;
  bool hasKeepAliveTimer() const;

 private:
  RtcSignalChannelMS();

  bool isPruned() const;
  bool debugLog() const;
  void updateChannelState(int64_t state);
  void notifyDelegate(std::function<void(const std::shared_ptr<RtcSignalChannelDelegate>&)> block);
  void createTransport(const RtcSignalOptions& options);
  void stopKeepAliveTimer();
  // The login (or the pruned join) of this transaction fails unless answered in time.
  void startLoginTimer(const std::string& tid);
  void stopLoginTimer();
  void loginAnswerTimeout();
  // The carrier did not take a request: it fails now, with its error.
  void requestNotSent(const std::shared_ptr<RtcJanusTransaction>& transaction, const platform::Error& error);
  void refuseLogin(const char* why);

  // Reader (RtcSignalChannelMSReader.cc).
  void readStandard(const std::string& kind, const Json::Value& message);
  void readPruned(const std::string& kind, const Json::Value& message);
  void handleWssError(const Json::Value& wssMessage);
  void runAnswer(const Json::Value& message, bool keepTwiceUse);
  void processPublisherSetuped(const Json::Value& data);
  void processSubscriberSetuped(const Json::Value& message, const Json::Value& data);
  void processPluginEvent(const Json::Value& message);
  void processHangup(const Json::Value& message);
  void processWebrtcUp(const Json::Value& message);
  void reportSignalError(int64_t code);

  static void notYetBuilt(const char* what);

 public:
  // The pruned join reply (RtcSignalChannelMS+Join.cc), called by the reader for "mrtc_joined".
  void processJoinedMessage(const Json::Value& message);
  // kind 1 publisher, 3 subscriber: 0 when the delegate was asked to synthesise, -1 when refused.
  int mockRemoteSdp(int64_t kind, int64_t handleId, const Json::Value& server, const Json::Value& sdpInfo);

 private:

 public:
  // Publisher lists and room events (RtcSignalChannelMS+Events.cc); called by the reader.
  void processSessionEventMessage(const Json::Value& message);
  void processPublisherArray(const Json::Value& publishers);
  void processStreamEvent(const std::string& part, const Json::Value& data);
  bool wantsRemoteStream(const MidInfo& info) const;
  // Subscriptions (RtcSignalChannelMS+Subscribe.cc).
  void subscriberJoinRoom(const std::vector<Json::Value>& feeds);
  void subscribeStream(const std::vector<Json::Value>& feeds);
  void unsubscribeFeeds(const std::vector<Json::Value>& feeds);
  void unsubscribeFeed(int64_t feedId, const Json::Value& mids);
  void flushPendingRequests();
  void updateFeedStreams(const Json::Value& streams);
  void parseRemoteSsrcs(const Json::Value& jsep);
  // 3 handle, 2 setup under way, 1 a change in flight, 0 none.
  int subscriberState() const;
  // Tests: the waiting requests and the flags.
  std::vector<Json::Value> pendingSubscribeRequests() const;
  std::vector<int64_t> pendingUnsubscribeIds() const;
  bool isSubscribing() const;
  bool isUnSubscribing() const;

 private:
  void subscribeUsers(const std::vector<int64_t>& userIds, bool audio, bool video);
  // Subscribes the wished users whose streams of a wished kind are known now.
  void subscribeWantedUsers();
  void forgetWantedSubscription(int64_t userId);
  void unsubscribeUsers(const std::vector<int64_t>& userIds, bool audio, bool video);
  void flushPendingSubscribes();
  void flushPendingUnsubscribes();
  void noteRequestIds(const std::vector<Json::Value>& feeds, bool unsubscribe);
  void rotateRefLists(bool unsubscribe);
  void dispatchSubscribeBatch(std::vector<Json::Value> batch);
  void takeWaitingForSetup(std::vector<Json::Value>& batch);
  void configureReceive(bool video, const std::string& videoMid, bool audio, const std::string& audioMid,
                        int64_t userId);
  bool canSubscribeUser(int64_t userId);
  void processPublisherEvent(const Json::Value& data);
  void processReceivedData(const Json::Value& recvdata);
  void mergeAddedStreams(const std::shared_ptr<RtcSubscribingStreamInfoMS>& feed);
  void removeStreams(const std::shared_ptr<RtcSubscribingStreamInfoMS>& feed);
  std::shared_ptr<RtcSubscribingStreamInfoMS> feedLocked(std::optional<int64_t> feedId) const;

  std::shared_ptr<RtcRoomUserInfo> userWithIDLocked(std::optional<int64_t> userId) const;

  mutable std::recursive_mutex mutex_;
  std::string attribute_;
  std::map<std::string, std::shared_ptr<RtcJanusTransaction>> transDict_;
  std::vector<std::string> twiceUseArray_;
  bool isSubscribeJoining_ = false;
  bool isSubscribing_ = false;
  bool isUnSubscribing_ = false;
  int32_t keepAliveTimes_ = 0;
  int32_t keepAliveAckTimes_ = 0;
  std::weak_ptr<RtcSignalChannelDelegate> delegate_;
  int64_t signalChannelStates_ = 0;
  UserList rtcRoomUserList_;
  FeedList remoteUserInfoList_;
  std::shared_ptr<RtcSignalChannelTransport> socket_;
  std::shared_ptr<RtcRoomClientData> clientData_;
  std::optional<int64_t> roomId_;
  std::optional<int64_t> sessionId_;
  std::optional<int64_t> handleIdPublisher_;
  std::optional<int64_t> handleIdSubScriber_;
  std::vector<Json::Value> pendingSubscriberList_;  // feed requests {"id", "mids"}
  // Manual subscriptions asked for before the user's streams of that kind were known: user id to
  // the kinds (audio, video) still wanted; carried out when the streams arrive.
  std::map<int64_t, std::pair<bool, bool>> wantedSubscriptions_;
  std::vector<int64_t> pendingUnSubscriberList_;
  std::vector<int64_t> refFeedListCur_, refFeedListNext_;
  std::vector<int64_t> refFeedListUnScribeCur_, refFeedListUnscribeNext_;
  std::shared_ptr<RTCSettingContext> settings_;
  std::shared_ptr<RTCTimerProxy> keepAliveTimer_;
  std::shared_ptr<RTCTimerProxy> loginTimer_;
  std::string loginTid_;
  std::shared_ptr<platform::dispatch::DispatchQueue> rtcSignalQueue_;
  TransportMaker transportMaker_;
};
