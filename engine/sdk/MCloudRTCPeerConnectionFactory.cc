#include "engine/sdk/MCloudRTCPeerConnectionFactory.h"

#include "engine/sdk/base/mcloud_rtc_logging.h"

MCloudRTCPeerConnectionFactory::MCloudRTCPeerConnectionFactory() : native_(webrtc::PeerConnectionFactory::Create()) {}

MCloudRTCPeerConnectionFactory::MCloudRTCPeerConnectionFactory(
    std::shared_ptr<MCloudRTCVideoEncoderFactory> encoderFactory,
    std::shared_ptr<MCloudRTCVideoDecoderFactory> decoderFactory)
    : native_(webrtc::PeerConnectionFactory::Create()),
      encoder_factory_(std::move(encoderFactory)),
      decoder_factory_(std::move(decoderFactory)) {}

MCloudRTCPeerConnectionFactory::~MCloudRTCPeerConnectionFactory() {
  adm_.reset();
  MCloudRTCLogEx(MCloudRTCLoggingSeverityInfo, std::string("(") + __FILE_NAME__ + ":" + std::to_string(__LINE__) +
                                                   " " + __func__ + "): RTCPeerConnectionFactory. dealloc");
}

void MCloudRTCPeerConnectionFactory::setOptions(const MCloudRTCPeerConnectionFactoryOptions& options) {
  options_ = options;
  webrtc::PeerConnectionFactory::Options o;
  o.disable_encryption = options.disableEncryption;
  native_->SetOptions(o);
}

std::shared_ptr<MCloudRTCPeerConnection> MCloudRTCPeerConnectionFactory::peerConnectionWithConfiguration(
    const MCloudRTCConfiguration& configuration, const MCloudRTCMediaConstraints& constraints,
    std::weak_ptr<MCloudRTCPeerConnectionDelegate> delegate) {
  return MCloudRTCPeerConnection::Create(*native_, configuration, constraints, std::move(delegate),
                                         options_.disableEncryption);
}

std::shared_ptr<MCloudRTCAudioSource> MCloudRTCPeerConnectionFactory::audioSourceWithConstraints(
    const MCloudRTCMediaConstraints*) {
  return std::make_shared<MCloudRTCAudioSource>(std::make_shared<webrtc::AudioSourceInterface>());
}

std::shared_ptr<MCloudRTCAudioTrack> MCloudRTCPeerConnectionFactory::audioTrackWithSource(
    const std::shared_ptr<MCloudRTCAudioSource>& source, const std::string& trackId) {
  if (!source) return nullptr;
  return std::make_shared<MCloudRTCAudioTrack>(native_->CreateAudioTrack(trackId, source->nativeSource()));
}

std::shared_ptr<MCloudRTCVideoSource> MCloudRTCPeerConnectionFactory::videoSource() {
  return std::make_shared<MCloudRTCVideoSource>();
}

std::shared_ptr<MCloudRTCVideoTrack> MCloudRTCPeerConnectionFactory::videoTrackWithSource(
    const std::shared_ptr<MCloudRTCVideoSource>& source, const std::string& trackId) {
  if (!source) return nullptr;
  return std::make_shared<MCloudRTCVideoTrack>(native_->CreateVideoTrack(trackId, source->nativeSource()), source);
}
