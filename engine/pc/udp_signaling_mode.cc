// The peer connection's UDP signalling mode: offers to a signalling server as minisdp (mode 3),
// stream URL on remote candidates (mode 2), and the network notifications of the ICE checks.
#include "engine/pc/peer_connection.h"
#include "engine/pc/qlv_standard_signaling.h"
#include "engine/rtc_base/logging.h"
#include "engine/rtc_base/thread.h"

namespace webrtc {

namespace {
constexpr int kQlvPlayMode = 2;
constexpr int kQlvOfferMode = 3;
}  // namespace

void PeerConnection::InitializeQlvSignaling() {
  if (config_.qlv_signaling_mode != kQlvOfferMode) return;
  // No signalling thread is handed to the client: its answers hop here holding only a weak handle,
  // so a late answer after destruction goes nowhere. The client's thread never holds the peer
  // connection itself: were the last reference dropped there, the client would join its own thread.
  qlv_signaling_ = std::make_unique<QlvStandardSignaling>(nullptr);
  qlv_signaling_->Init(config_.qlv_signaling_host, config_.qlv_signaling_port);
  std::weak_ptr<PeerConnection> weak = weak_from_this();
  rtc::Thread* signaling = signaling_;
  qlv_signaling_->SignalAnswerSdp = [weak, signaling](const std::string& sdp) {
    signaling->PostTask([weak, sdp] {
      if (auto pc = weak.lock()) pc->OnQlvAnswerSdp(sdp);
    });
  };
}

void PeerConnection::SetStreamUrl(const std::string& url) {
  signaling_->BlockingCall([&] { stream_url_ = url; });
}

void PeerConnection::SendOfferOverQlv(const std::string& sdp) {
  if (qlv_signaling_) qlv_signaling_->SendOfferSdpOverUdp(sdp, stream_url_);
}

void PeerConnection::OnLocalDescriptionSet(const SessionDescriptionInterface& desc) {
  if (config_.qlv_signaling_mode != kQlvOfferMode || desc.GetType() != SdpType::kOffer) return;
  std::string sdp = desc.ToString();
  SendOfferOverQlv(sdp);
  RTC_LOG(LS_INFO) << "qlv send sdp offer: " << sdp;
}

void PeerConnection::StampRemoteCandidate(cricket::Candidate* candidate) const {
  if (config_.qlv_signaling_mode != kQlvPlayMode) return;
  candidate->set_qlv_signaling_mode(kQlvPlayMode);
  candidate->set_stream_url(stream_url_);
  RTC_LOG(LS_INFO) << "rtc play only with udp signal stream url :" << stream_url_;
}

void PeerConnection::OnConnectSessionCreated(const std::string& text) {
  if (closed_ || !deps_.observer) return;
  deps_.observer->OnConnectSessionCreated(text);
}

void PeerConnection::OnConnectCheckMtu(bool passed) {
  if (closed_) return;
  if (passed) {
    RTC_LOG(LS_INFO) << "MTU size detect passed.";
    return;
  }
  if (deps_.observer) deps_.observer->OnConnectCheckMtu(false);
}

void PeerConnection::OnQlvAnswerSdp(const std::string& sdp) {
  if (closed_ || !deps_.observer) return;
  deps_.observer->OnQlvAnswerSdp(sdp);
}

}  // namespace webrtc
