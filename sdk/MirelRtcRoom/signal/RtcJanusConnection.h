#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "engine/sdk/MCloudRTCDataChannel.h"
#include "engine/sdk/MCloudRTCDataChannelConfiguration.h"
#include "engine/sdk/MCloudRTCMediaConstraints.h"
#include "engine/sdk/MCloudRTCPeerConnection.h"
#include "engine/sdk/MCloudRTCPeerConnectionFactory.h"
#include "engine/sdk/MCloudRTCRtpSender.h"
#include "engine/sdk/MCloudRTCSessionDescription.h"
#include "sdk/MirelRtcRoom/common/RtcDispatcherQ.h"
#include "sdk/MirelRtcRoom/common/RtcRoomClientData.h"
#include "sdk/MirelRtcRoom/signal/RtcConnectionDelegate.h"

// What the wrapper asks of the pruned-mode media channel (RtcMediaChannel::broadcastEvent has this
// signature): user event 0 when a publisher's remote data channel of a new label opens.
class RtcJanusMediaChannel {
 public:
  virtual ~RtcJanusMediaChannel() = default;
  virtual void broadcastEvent(int64_t type) = 0;
};

// One engine peer connection for one signalling handle (the publisher's or a subscriber's), with
// the data channels its role and mode ask for. Owned by the session (std::shared_ptr).
// Offers, answers and descriptions run on workQ and complete there; engine events arrive on the
// engine's signalling thread and reach the delegate on that thread. Any thread may call in.
class RtcJanusConnection : public MCloudRTCPeerConnectionDelegate,
                           public MCloudRTCDataChannelDelegate,
                           public std::enable_shared_from_this<RtcJanusConnection> {
 public:
  using DescriptionHandler = std::function<void(std::shared_ptr<MCloudRTCSessionDescription> sdp,
                                                std::shared_ptr<MCloudRTCError> error)>;
  using ErrorHandler = std::function<void(std::shared_ptr<MCloudRTCError> error)>;

  // Message types of direction 0 (see channelForType).
  static constexpr int kMessageTypeCount = 7;

  static std::shared_ptr<RtcJanusConnection> initWithParams(
      bool isPublisher, std::shared_ptr<RtcRoomClientData> clientData,
      std::weak_ptr<MCloudRTCPeerConnectionFactory> factory,
      std::weak_ptr<RtcJanusMediaChannel> mediaChannel, std::weak_ptr<RtcConnectionDelegate> delegate);
  ~RtcJanusConnection() override;

  void setDispatchQ(std::shared_ptr<RtcDispatcherQ> queue);
  std::shared_ptr<MCloudRTCPeerConnection> createPeerConnection();
  MCloudRTCMediaConstraints defaultPeerConnectionConstraints() const;
  void createDataChannels();
  std::shared_ptr<MCloudRTCDataChannel> createDataChannel(const std::string& label,
                                                          const MCloudRTCDataChannelConfiguration& config);
  // Type 0-5 of direction 0; null for any other type.
  std::shared_ptr<MCloudRTCDataChannel> findDataChannelByType(int type) const;
  void onSendMessage(int direction, int type, const std::string& message);
  // Whether a text of that direction and type has an open channel to go out on now.
  bool canSendMessage(int direction, int type) const;

  void offerForConstraints(const MCloudRTCMediaConstraints& constraints, DescriptionHandler completionHandler);
  void answerForConstraints(const MCloudRTCMediaConstraints& constraints, DescriptionHandler completionHandler);
  void setRemoteDescription(std::shared_ptr<MCloudRTCSessionDescription> sdp, ErrorHandler completionHandler);
  void setLocalDescription(std::shared_ptr<MCloudRTCSessionDescription> sdp, ErrorHandler completionHandler);

  // Queues closeConnectionInternal on workQ (runs at once when called from it).
  void closeConnection();
  void closeConnectionInternal();
  // Forgets the channels the remote side announced.
  void closeDataChannel();

  static std::optional<std::string> getIceStateString(int64_t state);
  static void setMinBitrate(int minBitrate, int maxBitrate, int maxFramerate,
                            const std::shared_ptr<MCloudRTCRtpSender>& sender);
  static void setMinBitrate2(int minBitrate, int maxBitrate, const std::shared_ptr<MCloudRTCRtpSender>& sender);

  // The payload of one text on a channel: in the UDP signalling mode 0x00 and the channel code first.
  static std::vector<uint8_t> framedPayload(int64_t signalChannelMode, int code, const std::string& message);
  static MCloudRTCDataChannelConfiguration reliableConfiguration();
  static MCloudRTCDataChannelConfiguration unreliableConfiguration();

  bool isPublisher() const { return isPublisher_; }
  int64_t handleId() const { return handleId_.load(); }
  void setHandleId(int64_t handleId) { handleId_.store(handleId); }
  std::shared_ptr<MCloudRTCPeerConnection> pc() const;
  int64_t peerConnecStates() const { return peerConnecStates_.load(); }
  std::shared_ptr<RtcConnectionDelegate> delegate() const;
  void setDelegate(std::weak_ptr<RtcConnectionDelegate> delegate);
  const std::shared_ptr<RtcRoomClientData>& clientData() const { return clientData_; }
  std::shared_ptr<RtcJanusMediaChannel> mediaChannel() const { return mediaChannel_.lock(); }
  std::shared_ptr<RtcDispatcherQ> workQ() const;
  // Remote-announced channels by label.
  std::map<std::string, std::shared_ptr<MCloudRTCDataChannel>> dataChannels() const;
  std::shared_ptr<MCloudRTCPeerConnectionFactory> factory() const { return factory_.lock(); }

  // The locally created channels, null when not created.
  std::shared_ptr<MCloudRTCDataChannel> dcPubClientP2P() const { return channel(&Channels::dcPubClientP2P); }
  std::shared_ptr<MCloudRTCDataChannel> dcPubClientBroadcast() const { return channel(&Channels::dcPubClientBroadcast); }
  std::shared_ptr<MCloudRTCDataChannel> dcPubClientUBroadcast() const { return channel(&Channels::dcPubClientUBroadcast); }
  std::shared_ptr<MCloudRTCDataChannel> dcPubInnerBroadcast() const { return channel(&Channels::dcPubInnerBroadcast); }
  std::shared_ptr<MCloudRTCDataChannel> dcPubInnerP2P() const { return channel(&Channels::dcPubInnerP2P); }
  std::shared_ptr<MCloudRTCDataChannel> dcPubInnerCtrl() const { return channel(&Channels::dcPubInnerCtrl); }
  std::shared_ptr<MCloudRTCDataChannel> dcSubInnerCtrl() const { return channel(&Channels::dcSubInnerCtrl); }
  std::shared_ptr<MCloudRTCDataChannel> dcSubClientUBroadcast() const { return channel(&Channels::dcSubClientUBroadcast); }
  std::shared_ptr<MCloudRTCDataChannel> dcSubInnerUBroadcast() const { return channel(&Channels::dcSubInnerUBroadcast); }

  // MCloudRTCPeerConnectionDelegate (engine signalling thread)
  // An ICE state that comes while the negotiation is unfinished is held and passed on once the
  // signalling state is stable again.
  void peerConnection(MCloudRTCPeerConnection* peerConnection, MCloudRTCIceConnectionState state) override;
  void peerConnection(MCloudRTCPeerConnection* peerConnection, MCloudRTCSignalingState state) override;
  void peerConnection(MCloudRTCPeerConnection* peerConnection, MCloudRTCIceGatheringState state) override;
  void peerConnection(MCloudRTCPeerConnection* peerConnection, std::shared_ptr<MCloudRTCDataChannel> dataChannel) override;
  void peerConnection(MCloudRTCPeerConnection* peerConnection,
                      std::shared_ptr<MCloudRTCRtpTransceiver> transceiver) override;
  void peerConnection(MCloudRTCPeerConnection* peerConnection, std::shared_ptr<MCloudRTCRtpReceiver> receiver,
                      const std::vector<std::string>& streamIds) override;
  using MCloudRTCPeerConnectionDelegate::peerConnection;
  // MCloudRTCDataChannelDelegate (engine signalling thread)
  void dataChannelDidChangeState(MCloudRTCDataChannel* dataChannel) override;
  void dataChannel(MCloudRTCDataChannel* dataChannel, const MCloudRTCDataBuffer& buffer) override;

 private:
  struct Channels {
    std::shared_ptr<MCloudRTCDataChannel> dcPubClientP2P, dcPubClientBroadcast, dcPubClientUBroadcast,
        dcPubInnerBroadcast, dcPubInnerP2P, dcPubInnerCtrl, dcSubInnerCtrl, dcSubClientUBroadcast,
        dcSubInnerUBroadcast;
  };
  using ChannelField = std::shared_ptr<MCloudRTCDataChannel> Channels::*;
  // The channel and code of a message type; nullopt when the type sends nothing.
  struct Route {
    ChannelField field;
    int code;
  };
  static std::optional<Route> routeFor(int direction, int type, int64_t signalChannelMode);

  RtcJanusConnection(bool isPublisher, std::shared_ptr<RtcRoomClientData> clientData,
                     std::weak_ptr<MCloudRTCPeerConnectionFactory> factory,
                     std::weak_ptr<RtcJanusMediaChannel> mediaChannel, std::weak_ptr<RtcConnectionDelegate> delegate);
  std::shared_ptr<MCloudRTCDataChannel> channel(ChannelField field) const;
  // Whether events of this engine connection are still ours (not closed or replaced).
  bool isCurrent(const MCloudRTCPeerConnection* peerConnection) const;
  // Runs `block` on workQ; without a queue the block is not run and false is returned.
  bool enqueue(std::function<void()> block);
  template <typename Handler, typename Start, typename... Failure>
  void queuedPeerCall(Handler completionHandler, Start start, Failure... failure);
  static std::shared_ptr<MCloudRTCError> noConnectionError();

  const bool isPublisher_;
  std::atomic<int64_t> handleId_{0};
  std::atomic<int64_t> peerConnecStates_{0};
  std::atomic<int64_t> heldIceState_{-1};  // -1: none held
  const std::shared_ptr<RtcRoomClientData> clientData_;
  const std::weak_ptr<MCloudRTCPeerConnectionFactory> factory_;
  const std::weak_ptr<RtcJanusMediaChannel> mediaChannel_;

  // Guards the fields below; never held while the engine or the delegate is called.
  mutable std::mutex mu_;
  std::weak_ptr<RtcConnectionDelegate> delegate_;
  std::shared_ptr<MCloudRTCPeerConnection> pc_;
  std::shared_ptr<RtcDispatcherQ> workQ_;
  std::map<std::string, std::shared_ptr<MCloudRTCDataChannel>> dataChannels_;
  // Remote channels under a label already in dataChannels_: kept alive (until closeDataChannel) so
  // that their messages still reach the delegate.
  std::vector<std::shared_ptr<MCloudRTCDataChannel>> sameLabelChannels_;
  Channels channels_;
};
