#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/api/jsep.h"
#include "engine/api/media_stream_interface.h"
#include "engine/api/rtc_error.h"
#include "engine/api/stats_types.h"
#include "engine/rtc_base/socket_address.h"

namespace webrtc {

class DataChannelProxy;
class RtpReceiver;
class RtpSender;
class RtpTransceiver;

enum class SdpSemantics { kPlanB, kUnifiedPlan };

struct PeerConnectionInterface {
  enum SignalingState { kStable, kHaveLocalOffer, kHaveLocalPrAnswer, kHaveRemoteOffer, kHaveRemotePrAnswer, kClosed };
  enum IceGatheringState { kIceGatheringNew, kIceGatheringGathering, kIceGatheringComplete };
  enum IceConnectionState {
    kIceConnectionNew,
    kIceConnectionChecking,
    kIceConnectionConnected,
    kIceConnectionCompleted,
    kIceConnectionFailed,
    kIceConnectionDisconnected,
    kIceConnectionClosed,
    kIceConnectionMax,
  };
  enum class PeerConnectionState { kNew, kConnecting, kConnected, kDisconnected, kFailed, kClosed };
  enum BundlePolicy { kBundlePolicyBalanced, kBundlePolicyMaxBundle, kBundlePolicyMaxCompat };
  enum RtcpMuxPolicy { kRtcpMuxPolicyNegotiate, kRtcpMuxPolicyRequire };

  struct IceServer {
    std::vector<std::string> urls;
    std::string username;
    std::string password;  // secret
  };

  struct RTCConfiguration {
    std::vector<IceServer> servers;
    SdpSemantics sdp_semantics = SdpSemantics::kUnifiedPlan;
    BundlePolicy bundle_policy = kBundlePolicyMaxBundle;
    RtcpMuxPolicy rtcp_mux_policy = kRtcpMuxPolicyRequire;
    int audio_jitter_buffer_max_packets = 50;
    bool audio_jitter_buffer_fast_accelerate = false;
    // UDP signalling mode of the connection (0: off).
    int qlv_signaling_mode = 0;
    // KCP conversation id of the data channels' KCP mode, from the optional constraint
    // "kcpChannelConv"; absent or below 1: data channels run on SCTP alone.
    std::optional<int> kcp_channel_conv;
    // The local addresses the port allocator binds; empty: every interface.
    std::vector<rtc::SocketAddress> local_addresses;
  };

  struct RTCOfferAnswerOptions {
    static constexpr int kUndefined = -1;
    int offer_to_receive_video = kUndefined;
    int offer_to_receive_audio = kUndefined;
    bool ice_restart = false;
    bool use_rtp_mux = true;
  };
};

const char* IceConnectionStateName(PeerConnectionInterface::IceConnectionState state);
const char* SignalingStateName(PeerConnectionInterface::SignalingState state);

// Events of one peer connection. Every method is called on the signaling thread, never from inside
// a call into the peer connection; they may call the peer connection.
class PeerConnectionObserver {
 public:
  virtual ~PeerConnectionObserver() = default;
  virtual void OnSignalingChange(PeerConnectionInterface::SignalingState) {}
  virtual void OnDataChannel(std::shared_ptr<DataChannelProxy>) {}
  virtual void OnRenegotiationNeeded() {}
  virtual void OnIceConnectionChange(PeerConnectionInterface::IceConnectionState) {}
  virtual void OnStandardizedIceConnectionChange(PeerConnectionInterface::IceConnectionState) {}
  virtual void OnConnectionChange(PeerConnectionInterface::PeerConnectionState) {}
  virtual void OnIceGatheringChange(PeerConnectionInterface::IceGatheringState) {}
  virtual void OnIceCandidate(const IceCandidateInterface*) {}
  virtual void OnIceSelectedCandidatePairChanged(const cricket::SdpCandidate& /*local*/,
                                                 const cricket::SdpCandidate& /*remote*/) {}
  virtual void OnAddTrack(std::shared_ptr<RtpReceiver>, const std::vector<std::shared_ptr<MediaStreamInterface>>&) {}
  virtual void OnTrack(std::shared_ptr<RtpTransceiver>) {}
  virtual void OnRemoveTrack(std::shared_ptr<RtpReceiver>) {}
};

using CreateSessionDescriptionCallback =
    std::function<void(std::unique_ptr<SessionDescriptionInterface> desc, RTCError error)>;
using SetSessionDescriptionCallback = std::function<void(RTCError error)>;
using StatsCallback = std::function<void(const StatsReports& reports)>;

}  // namespace webrtc
