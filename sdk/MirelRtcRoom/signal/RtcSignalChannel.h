/*
 * Abstract contract between the session and signalling: the session drives the room through these
 * calls and hears back through the delegate it passes to setupWithURL. Setup has to come first,
 * since a join without client data and settings is dropped. The join takes the local SDP
 * summaries, and its reply supplies the room, session and handle ids. Those ids, like several
 * lookups, are optionals because they may not be known yet. User and feed lists hold shared
 * records, so a record obtained here can be the one the channel goes on updating.
 */
#pragma once

#include <json/value.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sdk/MirelRtcRoom/common/RTCSettingContext.h"
#include "sdk/MirelRtcRoom/common/RtcRoomClientData.h"
#include "sdk/MirelRtcRoom/common/RtcServerUrl.h"
#include "sdk/MirelRtcRoom/model/RtcRoomUserInfo.h"
#include "sdk/MirelRtcRoom/signal/RtcSignalChannelDelegate.h"
#include "sdk/MirelRtcRoom/signal/RtcSubscribingStreamInfoMS.h"

// The session's only way into signalling. One channel per login.
class RtcSignalChannel {
 public:
  using UserList = std::vector<std::shared_ptr<RtcRoomUserInfo>>;
  using FeedList = std::vector<std::shared_ptr<RtcSubscribingStreamInfoMS>>;

  // Channel states.
  static constexpr int64_t kStateClosed = 200;
  // The numeric values are passed to the delegate as plain integers through
  // onChannelEstablishWithState, so they are part of the contract with the session.
  static constexpr int64_t kStateConnecting = 201;
  // A join that cannot be sent outside this state is not treated as a failure; the room state is
  // left as it was.
  static constexpr int64_t kStateOpen = 202;
  // Also set when the carrier refuses a join for a reason other than its size and no session id is
  // held yet.
  static constexpr int64_t kStateFailed = 203;
  // Set when the join is too large for the carrier, or when the reply has no usable media address
  // or lacks the key its exchange method needs.
  static constexpr int64_t kStateRefused = 204;

  virtual ~RtcSignalChannel() = default;

  // The delegate is taken weakly, so its owner must keep it alive; client data and settings are
  // shared with the caller.
  virtual void setupWithURL(const RtcServerUrl& url, std::weak_ptr<RtcSignalChannelDelegate> delegate,
                            std::shared_ptr<RtcRoomClientData> clientData,
                            std::shared_ptr<RTCSettingContext> settings) = 0;
  virtual void publisherCreateOffer(std::optional<int64_t> handleId,
                                    std::shared_ptr<RtcSubscribingStreamInfoMS> streamInfo,
                                    const std::string& sdp) = 0;
  // A summary that is not a JSON object leaves its participant out of the join, so null means "do
  // not publish" or "do not subscribe". Receive slots are pre-created by index, and their number
  // is the length of the shorter of videoSsrcs and audioSsrcs.
  virtual void joinRtcRoomV4(const Json::Value& pubResult, const Json::Value& subResult, int64_t subscribeMode,
                             const std::vector<uint32_t>& videoSsrcs, const std::vector<uint32_t>& audioSsrcs,
                             const std::vector<uint32_t>& flexfecSsrcs, bool screenShareing) = 0;
  virtual void detachHandle(std::optional<int64_t> handleId) = 0;
  virtual void subscriberCreateAnswer(std::optional<int64_t> handleId, const std::string& sdp,
                                      bool partialAnswer) = 0;
  virtual void trickleCandidate(std::optional<int64_t> handleId, const Json::Value& candidate) = 0;
  virtual void trickleCandidateComplete(std::optional<int64_t> handleId) = 0;
  virtual void setupSignaleChannel() = 0;
  virtual void leaveRoom() = 0;
  virtual void destroySignalingChannel() = 0;
  virtual void disConnect() = 0;
  virtual std::optional<std::string> getStreamDescByMidID(const std::string& mid) = 0;
  virtual std::optional<std::string> getStreamSsrcByMidID(const std::string& mid) = 0;
  virtual std::optional<int64_t> getUserIDByMidID(const std::string& mid) = 0;
  virtual std::optional<int64_t> getHandleIDByUserID(std::optional<int64_t> userId) = 0;
  virtual std::optional<int64_t> getUserIDBySSRC(const std::string& ssrc) = 0;
  virtual std::vector<int64_t> getUserIDSubscribed() = 0;
  virtual std::vector<int64_t> getUserIDUnSubscribed() = 0;
  virtual std::shared_ptr<RtcRoomUserInfo> getUserWithID(std::optional<int64_t> userId) = 0;
  virtual std::shared_ptr<RtcRoomUserInfo> setUserStreamState(bool state, std::optional<int64_t> userId) = 0;
  // This overload also names a stream type, which may be absent.
  virtual std::shared_ptr<RtcRoomUserInfo> setUserStreamState(bool state, std::optional<int64_t> userId,
                                                              const std::optional<std::string>& streamType) = 0;
  // Takes the record itself, not an id; look it up with getUserWithID first.
  virtual void removeUserInfo(const std::shared_ptr<RtcRoomUserInfo>& user) = 0;
  virtual std::optional<int64_t> getRoomID() = 0;
  virtual std::optional<int64_t> getSessionID() = 0;
  virtual void setSubscribeState(bool subscribe, bool audioState, bool videoState,
                                 const std::vector<int64_t>& userIds) = 0;
  virtual void unpublishWithHandleId(std::optional<int64_t> handleId) = 0;
  virtual void setRemoteStreamPlayState(bool videoState, bool audioStats, int64_t userId) = 0;
  virtual int sendData(const std::string& data, bool internal) = 0;
  virtual int sendDataWithUserId(const std::string& data, int64_t userId, bool internal) = 0;
  virtual void setAttribute(const std::string& attribute) = 0;
  virtual int getAttribute(int64_t userId) = 0;
  virtual void startLiveServerStreaming(const std::string& url, bool isMix, bool isRecording,
                                        const std::string& mixTemplate, int64_t transferMode) = 0;
  virtual void stopLiveServerStreaming(int64_t transferMode) = 0;
  virtual void signalShutupUser(int64_t userId, bool isDisable) = 0;
  virtual void signalKickoffUser(int64_t userId) = 0;
  virtual void signalDisbandRoom() = 0;
  virtual void startRoomMediaRelay(const std::string& roomName, int64_t userId, const std::string& token) = 0;
  virtual void stopRoomMediaRelay(const std::string& roomName, int64_t userId) = 0;
  virtual void stopRoomMediaRelayAll() = 0;
  virtual bool addRoomUserInfo(int64_t userId, const std::string& userName, bool isRemote, int streamType,
                               bool isStreaming) = 0;
  // The join reply uses this with isRemote false to record the local user.
  virtual std::shared_ptr<RtcRoomUserInfo> allocRoomUserInfo(std::optional<int64_t> userId,
                                                             const std::string& userName, bool isRemote,
                                                             bool isStreaming) = 0;
  virtual void onRemoteUserStreaming(const std::shared_ptr<RtcRoomUserInfo>& user, int streamType) = 0;
  // The attribute is absent when the server's event carries none, which differs from an empty
  // text.
  virtual void triggerUserJoined(int64_t userId, const std::string& userName,
                                 const std::optional<std::string>& attribute) = 0;
  // Can be null once the owner is gone, so test the result before each use.
  virtual std::shared_ptr<RtcSignalChannelDelegate> delegate() const = 0;
  virtual void setDelegate(std::weak_ptr<RtcSignalChannelDelegate> delegate) = 0;
  virtual int64_t signalChannelStates() const = 0;
  virtual void setSignalChannelStates(int64_t state) = 0;
  // The vector is returned by value: adding to it or erasing from it does not alter the channel's
  // list, but the records in it are shared pointers.
  virtual UserList rtcRoomUserList() const = 0;
  virtual void setRtcRoomUserList(UserList list) = 0;
  virtual FeedList remoteUserInfoList() const = 0;
  virtual void setRemoteUserInfoList(FeedList list) = 0;
};
