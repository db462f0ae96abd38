#include "engine/pc/peer_connection_factory.h"

#include "engine/media/engine/media_engine.h"
#include "engine/rtc_base/thread.h"

namespace webrtc {

std::shared_ptr<PeerConnectionFactory> PeerConnectionFactory::Create() {
  return std::shared_ptr<PeerConnectionFactory>(new PeerConnectionFactory());
}

std::shared_ptr<PeerConnectionFactory> PeerConnectionFactory::Create(std::shared_ptr<cricket::MediaEngine> media_engine) {
  auto f = Create();
  f->media_engine_ = std::move(media_engine);
  return f;
}

PeerConnectionFactory::PeerConnectionFactory()
    : signaling_(rtc::Thread::Create()), network_(rtc::Thread::CreateWithSocketServer()) {
  signaling_->SetName("signaling_thread");
  network_->SetName("network_thread");
  signaling_->Start();
  network_->Start();
}

PeerConnectionFactory::~PeerConnectionFactory() {
  signaling_->Stop();
  network_->Stop();
  media_engine_.reset();  // after the threads: no channel task still runs
}

std::shared_ptr<PeerConnection> PeerConnectionFactory::CreatePeerConnection(
    const PeerConnectionInterface::RTCConfiguration& config, PeerConnectionObserver* observer,
    bool dtls_srtp_key_agreement, bool data) {
  PeerConnectionDependencies deps;
  deps.observer = observer;
  deps.data = data;
  deps.media_engine = media_engine_;
  deps.key_exchange = options_.disable_encryption ? KeyExchange::kNone
                      : dtls_srtp_key_agreement   ? KeyExchange::kDtls
                                                  : KeyExchange::kSdes;
  return PeerConnection::Create(config, deps, signaling_.get(), network_.get());
}

std::shared_ptr<AudioTrackInterface> PeerConnectionFactory::CreateAudioTrack(
    const std::string& id, std::shared_ptr<AudioSourceInterface> source) {
  return std::make_shared<AudioTrackInterface>(id, std::move(source));
}

std::shared_ptr<VideoTrackInterface> PeerConnectionFactory::CreateVideoTrack(
    const std::string& id, std::shared_ptr<VideoTrackSourceInterface> source) {
  return std::make_shared<VideoTrackInterface>(id, std::move(source));
}

}  // namespace webrtc
