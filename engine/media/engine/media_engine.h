#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "engine/api/audio_codecs/audio_encoder_factory.h"
#include "engine/api/video_codecs/sdp_video_format.h"
#include "engine/api/video/video_frame.h"
#include "engine/api/video_codecs/video_encoder.h"
#include "engine/audio/audio_transport_impl.h"
#include "engine/modules/audio_device/include/audio_device.h"
#include "engine/modules/audio_mixer/audio_mixer.h"
#include "engine/pc/media_channel.h"

namespace rtc {
class Thread;
}

namespace cricket {

// The voice and video engines of a peer-connection factory: the codec factories, the one audio
// device with its mixer and capture fan-out, and the media channels made from them. The device plays
// out while any receive stream exists and records while any send stream exists (and recording is
// on). Thread-safe; every channel it makes keeps it alive.
class MediaEngine : public std::enable_shared_from_this<MediaEngine> {
 public:
  // Given the negotiated format (name and fmtp parameters).
  using VideoEncoderFactory = std::function<std::unique_ptr<webrtc::VideoEncoder>(const webrtc::SdpVideoFormat&)>;
  using VideoDecoderFactory = std::function<std::unique_ptr<webrtc::VideoDecoder>(const webrtc::SdpVideoFormat&)>;

  // The capture processing the voice engine applies (its default audio options, then the platform
  // rule that leaves echo cancellation and gain control to the device's voice processing).
  struct AudioOptions {
    bool echo_cancellation = false;
    bool gain_control = false;
    bool noise_suppression = false;  // "MRTC.Soft.NS.Enable"
    bool high_pass_filter = false;
    bool stereo_swapping = false;
    int audio_jitter_buffer_max_packets = 400;
    bool audio_jitter_buffer_fast_accelerate = false;
    int audio_jitter_buffer_min_delay_ms = 0;
    bool audio_jitter_buffer_enable_rtx_handling = false;
    bool typing_detection = false;
    bool experimental_agc = false;
    bool experimental_ns = false;
    bool residual_echo_detector = true;
  };
  // What a peer connection's configuration sets over the default audio options; unset: the default.
  struct VoiceChannelOptions {
    std::optional<int> audio_jitter_buffer_max_packets;
    std::optional<bool> audio_jitter_buffer_fast_accelerate;
  };
  // Read from the field trials at creation.
  static AudioOptions DefaultAudioOptions();

  struct Config {
    std::shared_ptr<webrtc::AudioEncoderFactory> audio_encoder_factory;
    std::shared_ptr<webrtc::AudioDecoderFactory> audio_decoder_factory;
    std::shared_ptr<webrtc::AudioDeviceModule> audio_device;  // null: the streams run, no device I/O
    VideoEncoderFactory video_encoder_factory;                // null (either): no video channels
    VideoDecoderFactory video_decoder_factory;
    // What the two video factories advertise; both empty: the offer's defaults.
    std::vector<webrtc::SdpVideoFormat> video_encoder_formats;
    std::vector<webrtc::SdpVideoFormat> video_decoder_formats;
    bool enable_audio_processing = true;
  };

  static std::shared_ptr<MediaEngine> Create(Config config);
  ~MediaEngine();

  // Null when the engine has no codecs of the kind. The video channel renders into `renderer`, which
  // `renderer_owner` (when given) keeps alive as long as the channel.
  std::shared_ptr<MediaChannel> CreateVoiceChannel(rtc::Thread* network, const VoiceChannelOptions& options = {});
  const AudioOptions& audio_options() const { return audio_options_; }
  std::shared_ptr<MediaChannel> CreateVideoChannel(rtc::Thread* network, webrtc::VideoSinkInterface* renderer,
                                                   std::shared_ptr<void> renderer_owner = nullptr);

  // The video codecs of offers and answers: the decoder factory's formats that the encoder
  // factory also makes (by name), in the decoder's order; empty without advertised formats.
  std::vector<cricket::Codec> VideoCodecs() const;

  // Whether the device records for the send streams (on by default).
  void SetRecording(bool enabled);
  bool recording() const;
  webrtc::AudioDeviceModule* audio_device() const { return config_.audio_device.get(); }
  const std::shared_ptr<webrtc::AudioMixer>& mixer() const { return mixer_; }

 private:
  explicit MediaEngine(Config config);
  void OnStreamsChanged(int send, int receive);
  void UpdateDevice();  // under mutex_

  const Config config_;
  const AudioOptions audio_options_;
  const std::shared_ptr<webrtc::AudioMixer> mixer_ = std::make_shared<webrtc::AudioMixer>();
  webrtc::AudioTransportImpl audio_transport_{mixer_};
  mutable std::mutex mutex_;
  bool device_initialized_ = false;
  bool recording_enabled_ = true;
  int send_streams_ = 0;
  int receive_streams_ = 0;
};

}  // namespace cricket
