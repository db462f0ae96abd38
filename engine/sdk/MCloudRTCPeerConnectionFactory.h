#pragma once

#include <memory>
#include <string>

#include "engine/pc/peer_connection_factory.h"
#include "engine/sdk/MCloudRTCConfiguration.h"
#include "engine/sdk/MCloudRTCMediaConstraints.h"
#include "engine/sdk/MCloudRTCMediaStreamTrack.h"
#include "engine/sdk/MCloudRTCPeerConnection.h"
#include "engine/sdk/components/video_codec/MCloudRTCVideoDecoderFactory.h"
#include "engine/sdk/components/video_codec/MCloudRTCVideoEncoderFactory.h"

namespace webrtc {
class AudioDeviceModule;
}
class MCloudRTCAudioDeviceModule;
class MCloudRTCVideoEncoderFactoryAdapter;
class MCloudRTCVideoDecoderFactoryAdapter;

struct MCloudRTCPeerConnectionFactoryOptions {
  // No media encryption: plain RTP, no DTLS.
  bool disableEncryption = false;
  bool disableNetworkMonitor = false;
};

// Makes peer connections, tracks and sources; owns the engine's threads and its media engine: the
// builtin audio codecs, the audio device module and the video codec factories. Peer connections
// made here create their voice and video channels themselves. Drop the last reference off the
// engine's threads.
class MCloudRTCPeerConnectionFactory {
 public:
  MCloudRTCPeerConnectionFactory();
  MCloudRTCPeerConnectionFactory(std::shared_ptr<MCloudRTCVideoEncoderFactory> encoderFactory,
                                 std::shared_ptr<MCloudRTCVideoDecoderFactory> decoderFactory);
  static std::shared_ptr<MCloudRTCPeerConnectionFactory> init() { return std::make_shared<MCloudRTCPeerConnectionFactory>(); }
  static std::shared_ptr<MCloudRTCPeerConnectionFactory> initWithEncoderFactory(
      std::shared_ptr<MCloudRTCVideoEncoderFactory> encoderFactory,
      std::shared_ptr<MCloudRTCVideoDecoderFactory> decoderFactory) {
    return std::make_shared<MCloudRTCPeerConnectionFactory>(std::move(encoderFactory), std::move(decoderFactory));
  }
  ~MCloudRTCPeerConnectionFactory();

  void setOptions(const MCloudRTCPeerConnectionFactoryOptions& options);
  const MCloudRTCPeerConnectionFactoryOptions& options() const { return options_; }

  std::shared_ptr<MCloudRTCPeerConnection> peerConnectionWithConfiguration(
      const MCloudRTCConfiguration& configuration, const MCloudRTCMediaConstraints& constraints,
      std::weak_ptr<MCloudRTCPeerConnectionDelegate> delegate);

  std::shared_ptr<MCloudRTCAudioSource> audioSourceWithConstraints(const MCloudRTCMediaConstraints* constraints);
  std::shared_ptr<MCloudRTCAudioTrack> audioTrackWithSource(const std::shared_ptr<MCloudRTCAudioSource>& source,
                                                            const std::string& trackId);
  std::shared_ptr<MCloudRTCVideoSource> videoSource();
  std::shared_ptr<MCloudRTCVideoTrack> videoTrackWithSource(const std::shared_ptr<MCloudRTCVideoSource>& source,
                                                            const std::string& trackId);

  // Native factories over a new default platform encoder or decoder factory: what `init` uses.
  static std::shared_ptr<MCloudRTCVideoEncoderFactoryAdapter> CreateBuiltinVideoEncoderFactory();
  static std::shared_ptr<MCloudRTCVideoDecoderFactoryAdapter> CreateBuiltinVideoDecoderFactory();

  // Makes the engine's audio device module (once), keeps its platform wrapper in `adm` and returns
  // the native module.
  webrtc::AudioDeviceModule* audioDeviceModule();
  // The platform wrapper of the audio device module, once the audio path has made one; null until then.
  std::shared_ptr<MCloudRTCAudioDeviceModule> getAudioDeviceModule() const { return adm_; }
  const std::shared_ptr<MCloudRTCVideoEncoderFactory>& encoderFactory() const { return encoder_factory_; }
  const std::shared_ptr<MCloudRTCVideoDecoderFactory>& decoderFactory() const { return decoder_factory_; }
  const std::shared_ptr<webrtc::PeerConnectionFactory>& nativeFactory() const { return native_; }

 private:
  void Build(std::shared_ptr<MCloudRTCVideoEncoderFactory> encoders,
             std::shared_ptr<MCloudRTCVideoDecoderFactory> decoders);

  std::shared_ptr<webrtc::PeerConnectionFactory> native_;
  std::shared_ptr<webrtc::AudioDeviceModule> native_adm_;
  MCloudRTCPeerConnectionFactoryOptions options_;
  std::shared_ptr<MCloudRTCVideoEncoderFactory> encoder_factory_;
  std::shared_ptr<MCloudRTCVideoDecoderFactory> decoder_factory_;
  std::shared_ptr<MCloudRTCAudioDeviceModule> adm_;
};
