#include "engine/sdk/MCloudRTCPeerConnectionFactory.h"

#include "engine/api/audio_codecs/builtin_audio_codec_factories.h"
#include "engine/media/engine/media_engine.h"
#include "engine/sdk/MCloudRTCAudioDeviceModule.h"
#include "engine/sdk/base/mcloud_rtc_logging.h"
#include "engine/sdk/components/video_codec/MCloudRTCDefaultVideoDecoderFactory.h"
#include "engine/sdk/components/video_codec/MCloudRTCDefaultVideoEncoderFactory.h"
#include "engine/sdk/components/video_codec/MCloudRTCVideoCodecFactoryAdapters.h"
#include "engine/sdk/native/src/audio/audio_device_module_ios.h"

MCloudRTCPeerConnectionFactory::MCloudRTCPeerConnectionFactory() {
  Build(std::make_shared<MCloudRTCDefaultVideoEncoderFactory>(), std::make_shared<MCloudRTCDefaultVideoDecoderFactory>());
}

MCloudRTCPeerConnectionFactory::MCloudRTCPeerConnectionFactory(
    std::shared_ptr<MCloudRTCVideoEncoderFactory> encoderFactory,
    std::shared_ptr<MCloudRTCVideoDecoderFactory> decoderFactory)
    : encoder_factory_(std::move(encoderFactory)), decoder_factory_(std::move(decoderFactory)) {
  Build(encoder_factory_, decoder_factory_);
}

std::shared_ptr<MCloudRTCVideoEncoderFactoryAdapter> MCloudRTCPeerConnectionFactory::CreateBuiltinVideoEncoderFactory() {
  return std::make_shared<MCloudRTCVideoEncoderFactoryAdapter>(std::make_shared<MCloudRTCDefaultVideoEncoderFactory>());
}

std::shared_ptr<MCloudRTCVideoDecoderFactoryAdapter> MCloudRTCPeerConnectionFactory::CreateBuiltinVideoDecoderFactory() {
  return std::make_shared<MCloudRTCVideoDecoderFactoryAdapter>(std::make_shared<MCloudRTCDefaultVideoDecoderFactory>());
}

void MCloudRTCPeerConnectionFactory::Build(std::shared_ptr<MCloudRTCVideoEncoderFactory> encoders,
                                           std::shared_ptr<MCloudRTCVideoDecoderFactory> decoders) {
  cricket::MediaEngine::Config config;
  config.audio_encoder_factory = webrtc::CreateBuiltinAudioEncoderFactory();
  config.audio_decoder_factory = webrtc::CreateBuiltinAudioDecoderFactory();
  audioDeviceModule();
  config.audio_device = native_adm_;
  if (encoders && decoders) {
    auto encoder_adapter = std::make_shared<MCloudRTCVideoEncoderFactoryAdapter>(encoders);
    auto decoder_adapter = std::make_shared<MCloudRTCVideoDecoderFactoryAdapter>(decoders);
    config.video_encoder_factory = [encoder_adapter](const webrtc::SdpVideoFormat& format) {
      return encoder_adapter->CreateVideoEncoder(format);
    };
    config.video_decoder_factory = [decoder_adapter](const webrtc::SdpVideoFormat& format) {
      return decoder_adapter->CreateVideoDecoder(format);
    };
    config.video_encoder_formats = encoder_adapter->GetSupportedFormats();
    config.video_decoder_formats = decoder_adapter->GetSupportedFormats();
  }
  native_ = webrtc::PeerConnectionFactory::Create(cricket::MediaEngine::Create(std::move(config)));
}

MCloudRTCPeerConnectionFactory::~MCloudRTCPeerConnectionFactory() {
  adm_.reset();
  MCloudRTCLogEx(MCloudRTCLoggingSeverityInfo, std::string("(") + __FILE_NAME__ + ":" + std::to_string(__LINE__) +
                                                   " " + __func__ + "): RTCPeerConnectionFactory. dealloc");
}

webrtc::AudioDeviceModule* MCloudRTCPeerConnectionFactory::audioDeviceModule() {
  if (!native_adm_) {
    native_adm_ = std::make_shared<webrtc::AudioDeviceModuleIOS>();
    adm_ = std::make_shared<MCloudRTCAudioDeviceModule>(native_adm_.get());
  }
  return native_adm_.get();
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
