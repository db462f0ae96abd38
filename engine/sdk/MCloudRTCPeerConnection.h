#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/pc/peer_connection.h"
#include "engine/pc/peer_connection_factory.h"
#include "engine/sdk/MCloudRTCConfiguration.h"
#include "engine/sdk/MCloudRTCDataChannel.h"
#include "engine/sdk/MCloudRTCDataChannelConfiguration.h"
#include "engine/sdk/MCloudRTCIceCandidate.h"
#include "engine/sdk/MCloudRTCLegacyStatsReport.h"
#include "engine/sdk/MCloudRTCMediaConstraints.h"
#include "engine/sdk/MCloudRTCRtpTransceiver.h"
#include "engine/sdk/MCloudRTCSessionDescription.h"

enum MCloudRTCSignalingState : int {
  MCloudRTCSignalingStateStable = 0,
  MCloudRTCSignalingStateHaveLocalOffer,
  MCloudRTCSignalingStateHaveLocalPrAnswer,
  MCloudRTCSignalingStateHaveRemoteOffer,
  MCloudRTCSignalingStateHaveRemotePrAnswer,
  MCloudRTCSignalingStateClosed,
};
enum MCloudRTCIceConnectionState : int {
  MCloudRTCIceConnectionStateNew = 0,
  MCloudRTCIceConnectionStateChecking,
  MCloudRTCIceConnectionStateConnected,
  MCloudRTCIceConnectionStateCompleted,
  MCloudRTCIceConnectionStateFailed,
  MCloudRTCIceConnectionStateDisconnected,
  MCloudRTCIceConnectionStateClosed,
  MCloudRTCIceConnectionStateCount,
};
enum MCloudRTCIceGatheringState : int {
  MCloudRTCIceGatheringStateNew = 0,
  MCloudRTCIceGatheringStateGathering,
  MCloudRTCIceGatheringStateComplete,
};
enum MCloudRTCPeerConnectionState : int {
  MCloudRTCPeerConnectionStateNew = 0,
  MCloudRTCPeerConnectionStateConnecting,
  MCloudRTCPeerConnectionStateConnected,
  MCloudRTCPeerConnectionStateDisconnected,
  MCloudRTCPeerConnectionStateFailed,
  MCloudRTCPeerConnectionStateClosed,
};

enum MCloudRTCStatsOutputLevel : int {
  MCloudRTCStatsOutputLevelStandard = 0,
  MCloudRTCStatsOutputLevelDebug = 1,
};

struct MCloudRTCError {
  int code = 0;
  std::string message;
};

class MCloudRTCPeerConnection;
class MCloudRTCMediaStream;

// Engine events, on the engine's signaling thread; they may call back into the connection. Every
// method has an empty body: a delegate overrides what it needs. The selectors sharing the first piece
// "peerConnection" are overloads; the standardized ICE state, whose argument type equals the ICE
// state's, keeps its own name.
class MCloudRTCPeerConnectionDelegate {
 public:
  virtual ~MCloudRTCPeerConnectionDelegate() = default;
  // didChangeSignalingState
  virtual void peerConnection(MCloudRTCPeerConnection*, MCloudRTCSignalingState) {}
  virtual void peerConnectionShouldNegotiate(MCloudRTCPeerConnection*) {}
  // didChangeIceConnectionState
  virtual void peerConnection(MCloudRTCPeerConnection*, MCloudRTCIceConnectionState) {}
  virtual void peerConnectionDidChangeStandardizedIceConnectionState(MCloudRTCPeerConnection*,
                                                                     MCloudRTCIceConnectionState) {}
  // didChangeConnectionState
  virtual void peerConnection(MCloudRTCPeerConnection*, MCloudRTCPeerConnectionState) {}
  // didChangeIceGatheringState
  virtual void peerConnection(MCloudRTCPeerConnection*, MCloudRTCIceGatheringState) {}
  // didGenerateIceCandidate
  virtual void peerConnection(MCloudRTCPeerConnection*, std::shared_ptr<MCloudRTCIceCandidate>) {}
  // didOpenDataChannel
  virtual void peerConnection(MCloudRTCPeerConnection*, std::shared_ptr<MCloudRTCDataChannel>) {}
  // didStartReceivingOnTransceiver
  virtual void peerConnection(MCloudRTCPeerConnection*, std::shared_ptr<MCloudRTCRtpTransceiver>) {}
  // didAddReceiver:streams: (the stream ids)
  virtual void peerConnection(MCloudRTCPeerConnection*, std::shared_ptr<MCloudRTCRtpReceiver>,
                              const std::vector<std::string>&) {}
  // didRemoveReceiver
  virtual void peerConnection(MCloudRTCPeerConnection*, std::shared_ptr<MCloudRTCRtpReceiver>) {}
};

using MCloudRTCCreateSessionDescriptionCompletionHandler =
    std::function<void(std::shared_ptr<MCloudRTCSessionDescription> sdp, std::shared_ptr<MCloudRTCError> error)>;
using MCloudRTCSetSessionDescriptionCompletionHandler = std::function<void(std::shared_ptr<MCloudRTCError> error)>;

// The platform handle of one peer connection. Operations may be called from any queue; completions
// and delegate calls come on the engine's signaling thread. The delegate is held weakly.
class MCloudRTCPeerConnection : public std::enable_shared_from_this<MCloudRTCPeerConnection>,
                                private webrtc::PeerConnectionObserver {
 public:
  // Made by MCloudRTCPeerConnectionFactory.
  static std::shared_ptr<MCloudRTCPeerConnection> Create(webrtc::PeerConnectionFactory& factory,
                                                         const MCloudRTCConfiguration& configuration,
                                                         const MCloudRTCMediaConstraints& constraints,
                                                         std::weak_ptr<MCloudRTCPeerConnectionDelegate> delegate,
                                                         bool disableEncryption);
  ~MCloudRTCPeerConnection() override;

  std::shared_ptr<MCloudRTCPeerConnectionDelegate> delegate() const;
  void setDelegate(std::weak_ptr<MCloudRTCPeerConnectionDelegate> delegate);

  void offerForConstraints(const MCloudRTCMediaConstraints& constraints,
                           MCloudRTCCreateSessionDescriptionCompletionHandler completionHandler);
  void answerForConstraints(const MCloudRTCMediaConstraints& constraints,
                            MCloudRTCCreateSessionDescriptionCompletionHandler completionHandler);
  void setLocalDescription(std::shared_ptr<MCloudRTCSessionDescription> sdp,
                           MCloudRTCSetSessionDescriptionCompletionHandler completionHandler);
  void setRemoteDescription(std::shared_ptr<MCloudRTCSessionDescription> sdp,
                            MCloudRTCSetSessionDescriptionCompletionHandler completionHandler);
  bool addIceCandidate(const MCloudRTCIceCandidate& candidate);

  std::shared_ptr<MCloudRTCSessionDescription> localDescription() const;
  std::shared_ptr<MCloudRTCSessionDescription> remoteDescription() const;
  MCloudRTCSignalingState signalingState() const;
  MCloudRTCIceConnectionState iceConnectionState() const;
  MCloudRTCPeerConnectionState connectionState() const;
  MCloudRTCIceGatheringState iceGatheringState() const;

  std::shared_ptr<MCloudRTCDataChannel> dataChannelForLabel(const std::string& label,
                                                            const MCloudRTCDataChannelConfiguration& configuration);
  std::shared_ptr<MCloudRTCRtpSender> addTrack(std::shared_ptr<MCloudRTCMediaStreamTrack> track,
                                               const std::vector<std::string>& streamIds);
  bool removeTrack(const std::shared_ptr<MCloudRTCRtpSender>& sender);
  std::shared_ptr<MCloudRTCRtpTransceiver> addTransceiverWithTrack(std::shared_ptr<MCloudRTCMediaStreamTrack> track,
                                                                   const MCloudRTCRtpTransceiverInit& init = {});
  std::shared_ptr<MCloudRTCRtpTransceiver> addTransceiverOfType(MCloudRTCRtpMediaType mediaType,
                                                                const MCloudRTCRtpTransceiverInit& init = {});
  std::vector<std::shared_ptr<MCloudRTCRtpTransceiver>> transceivers() const;
  std::vector<std::shared_ptr<MCloudRTCRtpSender>> senders() const;
  std::vector<std::shared_ptr<MCloudRTCRtpReceiver>> receivers() const;

  // Legacy statistics: the transport and its candidate pairs, an "ssrc" report per send and receive
  // stream and the "VideoBwe" estimate. The completion runs on the engine's signaling thread.
  void statsWithCompletionHandler(std::function<void(std::vector<MCloudRTCLegacyStatsReport>)> completionHandler);
  // The same; with a track, only that track's "ssrc" reports (with every other report). Both output
  // levels give every value.
  void statsForTrack(const std::shared_ptr<MCloudRTCMediaStreamTrack>& mediaStreamTrack,
                     MCloudRTCStatsOutputLevel statsOutputLevel,
                     std::function<void(std::vector<MCloudRTCLegacyStatsReport>)> completionHandler);
  void setAudioRecording(bool recording);
  // The stream a UDP player connection plays: carried on remote candidates in signalling mode 2
  // and sent with the offer in mode 3; set it before the remote description or the offer.
  void setStreamUrl(const std::string& url);
  void close();

  const std::shared_ptr<webrtc::PeerConnection>& nativePeerConnection() const { return native_; }

 private:
  MCloudRTCPeerConnection() = default;
  std::shared_ptr<MCloudRTCRtpTransceiver> Wrap(const std::shared_ptr<webrtc::RtpTransceiver>& t) const;

  // webrtc::PeerConnectionObserver
  void OnSignalingChange(webrtc::PeerConnectionInterface::SignalingState) override;
  void OnDataChannel(std::shared_ptr<webrtc::DataChannelProxy>) override;
  void OnRenegotiationNeeded() override;
  void OnIceConnectionChange(webrtc::PeerConnectionInterface::IceConnectionState) override;
  void OnStandardizedIceConnectionChange(webrtc::PeerConnectionInterface::IceConnectionState) override;
  void OnConnectionChange(webrtc::PeerConnectionInterface::PeerConnectionState) override;
  void OnIceGatheringChange(webrtc::PeerConnectionInterface::IceGatheringState) override;
  void OnIceCandidate(const webrtc::IceCandidateInterface*) override;
  void OnAddTrack(std::shared_ptr<webrtc::RtpReceiver>,
                  const std::vector<std::shared_ptr<webrtc::MediaStreamInterface>>&) override;
  void OnTrack(std::shared_ptr<webrtc::RtpTransceiver>) override;
  void OnRemoveTrack(std::shared_ptr<webrtc::RtpReceiver>) override;

  std::shared_ptr<webrtc::PeerConnection> native_;
  mutable std::mutex mu_;
  std::weak_ptr<MCloudRTCPeerConnectionDelegate> delegate_;
  // Platform handles stay the same object for the same native one.
  mutable std::vector<std::shared_ptr<MCloudRTCRtpTransceiver>> transceivers_;
};
