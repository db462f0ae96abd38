#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/api/peer_connection_interface.h"
#include "engine/pc/data_channel_proxy.h"
#include "engine/pc/jsep_transport.h"
#include "engine/pc/media_session.h"
#include "engine/pc/rtp_transceiver.h"

namespace rtc {
class Thread;
}

namespace cricket {
class MediaEngine;
}

namespace webrtc {

class RtpDemuxer;

class QlvStandardSignaling;

struct PeerConnectionDependencies {
  PeerConnectionObserver* observer = nullptr;  // must outlive the connection or its Close()
  KeyExchange key_exchange = KeyExchange::kDtls;
  bool data = false;  // the legacy "data" constraint: always offer a data section
  // Where the voice and video channels of negotiated sections come from; without one, channels are
  // only those the application plugs into the transceivers.
  std::shared_ptr<cricket::MediaEngine> media_engine;
};

struct RtpTransceiverInit {
  RtpTransceiverDirection direction = RtpTransceiverDirection::kSendRecv;
  std::vector<std::string> stream_ids;
  std::vector<RtpEncodingParameters> send_encodings;
};

// A JSEP peer connection (unified plan, everything on one bundled transport). Public methods may be
// called from any thread; they run on the signaling thread, where all its state lives and where the
// observer and the completions are called (always later, never inside the call). The transport
// lives on the network thread. The local description is reported with every gathered candidate in it.
class PeerConnection : public std::enable_shared_from_this<PeerConnection> {
 public:
  using SignalingState = PeerConnectionInterface::SignalingState;
  using IceConnectionState = PeerConnectionInterface::IceConnectionState;
  using IceGatheringState = PeerConnectionInterface::IceGatheringState;
  using PeerConnectionState = PeerConnectionInterface::PeerConnectionState;

  static std::shared_ptr<PeerConnection> Create(const PeerConnectionInterface::RTCConfiguration& config,
                                                PeerConnectionDependencies deps, rtc::Thread* signaling,
                                                rtc::Thread* network);
  ~PeerConnection();

  void CreateOffer(const PeerConnectionInterface::RTCOfferAnswerOptions& options,
                   CreateSessionDescriptionCallback done);
  void CreateAnswer(const PeerConnectionInterface::RTCOfferAnswerOptions& options,
                    CreateSessionDescriptionCallback done);
  void SetLocalDescription(std::unique_ptr<SessionDescriptionInterface> desc, SetSessionDescriptionCallback done);
  void SetRemoteDescription(std::unique_ptr<SessionDescriptionInterface> desc, SetSessionDescriptionCallback done);
  bool AddIceCandidate(const IceCandidateInterface* candidate);

  std::unique_ptr<SessionDescriptionInterface> local_description() const;
  std::unique_ptr<SessionDescriptionInterface> remote_description() const;

  std::shared_ptr<RtpTransceiver> AddTransceiver(const std::string& kind, const RtpTransceiverInit& init = {});
  std::shared_ptr<RtpTransceiver> AddTransceiver(std::shared_ptr<MediaStreamTrackInterface> track,
                                                 const RtpTransceiverInit& init = {});
  std::shared_ptr<RtpSender> AddTrack(std::shared_ptr<MediaStreamTrackInterface> track,
                                      const std::vector<std::string>& stream_ids);
  bool RemoveTrack(const std::shared_ptr<RtpSender>& sender);
  std::vector<std::shared_ptr<RtpTransceiver>> GetTransceivers() const;
  std::vector<std::shared_ptr<RtpSender>> GetSenders() const;
  std::vector<std::shared_ptr<RtpReceiver>> GetReceivers() const;

  // Null when the configuration is invalid or the key-exchange mode carries no data channels.
  std::shared_ptr<DataChannelProxy> CreateDataChannel(const std::string& label, const DataChannelInit& init);

  // The transport's reports and the legacy "ssrc" and "VideoBwe" reports of the media channels.
  void GetStats(StatsCallback done);
  // The bundled RTP path for the media channels; null before the transport exists.
  RtpPacketTransport* rtp_transport() const;

  SignalingState signaling_state() const;
  IceConnectionState ice_connection_state() const;
  IceGatheringState ice_gathering_state() const;
  PeerConnectionState peer_connection_state() const;
  const PeerConnectionInterface::RTCConfiguration& configuration() const { return config_; }
  KeyExchange key_exchange() const { return deps_.key_exchange; }

  // Whether the audio device records for this connection.
  void SetAudioRecording(bool recording);
  bool audio_recording() const;
  void Close();
  // No observer call happens after this returns (also for events already queued).
  void ClearObserver();

  // UDP signalling mode (udp_signaling_mode.cc).
  void SetStreamUrl(const std::string& url);
  void OnConnectSessionCreated(const std::string& text);
  void OnConnectCheckMtu(bool passed);

 private:
  PeerConnection(const PeerConnectionInterface::RTCConfiguration& config, PeerConnectionDependencies deps,
                 rtc::Thread* signaling, rtc::Thread* network);
  void Initialize();
  // UDP signalling mode (udp_signaling_mode.cc), signaling thread.
  void InitializeQlvSignaling();
  void SendOfferOverQlv(const std::string& sdp);
  void OnLocalDescriptionSet(const SessionDescriptionInterface& desc);
  void OnQlvAnswerSdp(const std::string& sdp);
  void StampRemoteCandidate(cricket::Candidate* candidate) const;

  // Signaling thread.
  void WhenGathered(std::function<void()> f);
  MediaSessionOptions BuildOptions(bool offer, const PeerConnectionInterface::RTCOfferAnswerOptions& o);
  void SetSignalingState(SignalingState s);
  RTCError ApplyLocal(const SessionDescriptionInterface& desc);
  RTCError ApplyRemote(const SessionDescriptionInterface& desc);
  RTCError ApplyNegotiated(const cricket::SessionDescription& local, const cricket::SessionDescription& remote,
                           bool local_is_answer);
  void UpdateRemoteTrack(const std::shared_ptr<RtpTransceiver>& tr, const cricket::MediaSection& m);
  void OnIceState(cricket::IceTransportState s);
  void OnDtlsState(DtlsTransportState s);
  void UpdateConnectionState();
  std::shared_ptr<RtpTransceiver> NewTransceiver(const std::string& kind, RtpTransceiverDirection d);
  // Media channels (peer_connection_media.cc), signaling thread.
  void ConnectChannel(const std::shared_ptr<RtpTransceiver>& tr, const cricket::MediaSection& local,
                      const cricket::MediaSection& remote, const cricket::MediaSection& answer);
  void DestroyChannel(const std::shared_ptr<RtpTransceiver>& tr);
  // Pairs the audio and video each remote stream (msid) sends, for lip sync.
  void UpdateLipSync(const cricket::SessionDescription& remote);
  void DetachAllChannels();  // network thread
  StatsReports ChannelStats(double now_ms) const;  // network thread
  void Post(std::function<void(PeerConnection&)> f);

  PeerConnectionInterface::RTCConfiguration config_;
  PeerConnectionDependencies deps_;
  rtc::Thread* signaling_;
  rtc::Thread* network_;
  std::unique_ptr<JsepTransport> transport_;  // network thread
  std::unique_ptr<RtpDemuxer> demuxer_;        // network thread, over transport_
  // An offer's transport parameters wait for our answer: ICE starts once signalling is settled.
  std::optional<JsepTransport::RemoteParameters> deferred_remote_;

  cricket::IceParameters local_ice_;
  std::string fingerprint_algorithm_;
  std::string fingerprint_;
  std::vector<cricket::CryptoParams> sdes_cryptos_;
  std::string session_id_;
  uint64_t session_version_ = 1;
  std::string cname_;

  std::vector<std::shared_ptr<RtpTransceiver>> transceivers_;
  std::vector<std::shared_ptr<DataChannelProxy>> data_channels_;
  std::optional<std::string> data_mid_;
  std::vector<std::string> mline_mids_;  // m= order once negotiated
  int next_mid_ = 0;

  std::unique_ptr<SessionDescriptionInterface> current_local_, current_remote_;
  std::unique_ptr<SessionDescriptionInterface> pending_local_, pending_remote_;
  std::optional<std::string> negotiated_setup_;

  SignalingState signaling_state_ = PeerConnectionInterface::kStable;
  IceConnectionState ice_state_ = PeerConnectionInterface::kIceConnectionNew;
  IceGatheringState gathering_state_ = PeerConnectionInterface::kIceGatheringNew;
  PeerConnectionState connection_state_ = PeerConnectionState::kNew;
  std::optional<DtlsTransportState> dtls_state_;
  bool gathered_ = false;
  std::vector<cricket::Candidate> local_candidates_;
  std::vector<std::function<void()>> gather_waiters_;
  bool audio_recording_ = true;
  bool closed_ = false;
  std::string stream_url_;
  std::unique_ptr<QlvStandardSignaling> qlv_signaling_;
};

}  // namespace webrtc
