/*
 * Builds voice and video channels from the configured codec factories and runs the one audio
 * device from stream counts. A voice channel reports stream changes through a callback that holds
 * the engine; the changes are added to counters under mutex_. Each such change, like each use of
 * the recording switch, ends in UpdateDevice, which starts or stops playout and recording to
 * match. The device is set up only when first needed, and the destructor stops it.
 */
#include "engine/media/engine/media_engine.h"

#include <algorithm>

#include "engine/audio/audio_media_channel.h"
#include "engine/media/engine/video_media_channel.h"
#include "engine/pc/media_session.h"
#include "engine/rtc_base/field_trial.h"
#include "engine/rtc_base/logging.h"
#include "engine/rtc_base/thread.h"

namespace cricket {

std::shared_ptr<MediaEngine> MediaEngine::Create(Config config) {
  // The constructor is private, so std::make_shared cannot reach it. A shared_ptr must own the
  // engine before channels are made, because both channel factories call shared_from_this.
  return std::shared_ptr<MediaEngine>(new MediaEngine(std::move(config)));
}

MediaEngine::AudioOptions MediaEngine::DefaultAudioOptions() {
  AudioOptions o;
  o.echo_cancellation = true;
  o.gain_control = true;
  o.noise_suppression = false;
  o.high_pass_filter = false;
  o.stereo_swapping = false;
  o.audio_jitter_buffer_max_packets = 400;
  o.audio_jitter_buffer_fast_accelerate = false;
  o.audio_jitter_buffer_min_delay_ms = 0;
  o.audio_jitter_buffer_enable_rtx_handling = false;
  o.typing_detection = false;
  o.experimental_agc = false;
  o.experimental_ns = false;
  o.residual_echo_detector = true;
  if (webrtc::field_trial::IsEnabled("MRTC.Soft.NS.Enable")) {
    RTC_LOG(LS_INFO) << "Force enable webrtc NS";
    o.noise_suppression = true;
  }
  // The device's voice-processing unit cancels echo and controls gain.
  o.echo_cancellation = false;
  o.gain_control = false;
  return o;
}

MediaEngine::MediaEngine(Config config) : config_(std::move(config)), audio_options_(DefaultAudioOptions()) {}

MediaEngine::~MediaEngine() {
  if (auto* adm = config_.audio_device.get(); adm && device_initialized_) {
    // Both directions stop before the callback is cleared. The device is shared and may outlive
    // the engine, while the callback points at audio_transport_, a member destroyed right after
    // this body.
    adm->StopRecording();
    adm->StopPlayout();
    adm->RegisterAudioCallback(nullptr);
  }
}

std::shared_ptr<MediaChannel> MediaEngine::CreateVoiceChannel(rtc::Thread* network, const VoiceChannelOptions& options) {
  if (!config_.audio_encoder_factory || !config_.audio_decoder_factory) return nullptr;
  webrtc::AudioMediaChannel::Dependencies deps;
  deps.encoder_factory = config_.audio_encoder_factory;
  deps.decoder_factory = config_.audio_decoder_factory;
  deps.mixer = mixer_;
  deps.audio_transport = &audio_transport_;
  // This lambda and the next keep the bare thread pointer, so the thread must outlive every use
  // the channel makes of them.
  deps.post_to_network = [network](std::function<void()> f) { network->PostTask(std::move(f)); };
  deps.post_delayed_to_network = [network](std::function<void()> f, int delay_ms) {
    network->PostDelayedTask(std::move(f), delay_ms);
  };
  // A value set for this connection wins, even 0 or false; only an unset one falls back to the
  // engine's default, here 400 packets.
  deps.jitter_buffer_max_packets =
      options.audio_jitter_buffer_max_packets.value_or(audio_options_.audio_jitter_buffer_max_packets);
  deps.jitter_buffer_fast_accelerate =
      options.audio_jitter_buffer_fast_accelerate.value_or(audio_options_.audio_jitter_buffer_fast_accelerate);
  deps.jitter_buffer_min_delay_ms = audio_options_.audio_jitter_buffer_min_delay_ms;
  deps.jitter_buffer_enable_rtx_handling = audio_options_.audio_jitter_buffer_enable_rtx_handling;
  deps.enable_audio_processing = config_.enable_audio_processing;
  deps.echo_cancellation = audio_options_.echo_cancellation;
  deps.noise_suppression = audio_options_.noise_suppression;
  deps.gain_control = audio_options_.gain_control;
  deps.high_pass_filter = audio_options_.high_pass_filter;
  // The channel holds the engine: its streams are registered with the engine's mixer and transport.
  deps.streams_changed = [self = shared_from_this()](int send, int receive) { self->OnStreamsChanged(send, receive); };
  return std::make_shared<webrtc::AudioMediaChannel>(std::move(deps));
}

namespace {

// Keeps the engine and the renderer alive as long as the video channel is.
struct VideoChannelHolder {
  // Members are destroyed in reverse order: the holder drops the channel first, while the renderer
  // and the engine it may still use are alive. Keep the channel last.
  std::shared_ptr<MediaEngine> engine;
  std::shared_ptr<void> renderer_owner;
  std::shared_ptr<VideoMediaChannel> channel;
};

}  // namespace

std::shared_ptr<MediaChannel> MediaEngine::CreateVideoChannel(rtc::Thread* network,
                                                              webrtc::VideoSinkInterface* renderer,
                                                              std::shared_ptr<void> renderer_owner) {
  if (!config_.video_encoder_factory || !config_.video_decoder_factory) return nullptr;
  auto channel = VideoMediaChannel::Create(network, config_.video_encoder_factory, config_.video_decoder_factory,
                                           renderer);
  auto holder = std::make_shared<VideoChannelHolder>(VideoChannelHolder{shared_from_this(), std::move(renderer_owner), channel});
  // The aliasing constructor returns a pointer to the channel that shares ownership of the holder,
  // so the caller's last reference releases all three members.
  return std::shared_ptr<VideoMediaChannel>(holder, holder->channel.get());
}

std::vector<cricket::Codec> MediaEngine::VideoCodecs() const {
  std::vector<webrtc::SdpVideoFormat> formats;
  for (const auto& f : config_.video_decoder_formats) {
    // Only names are compared, exactly and with case; two formats of one name with different
    // parameters both pass if the encoder lists that name once.
    const bool sendable = std::any_of(config_.video_encoder_formats.begin(), config_.video_encoder_formats.end(),
                                      [&](const webrtc::SdpVideoFormat& e) { return e.name == f.name; });
    if (sendable) formats.push_back(f);
  }
  if (formats.empty()) return {};
  return webrtc::MediaSessionDescriptionFactory::VideoCodecsForFormats(formats);
}

void MediaEngine::SetRecording(bool enabled) {
  std::lock_guard<std::mutex> lock(mutex_);
  recording_enabled_ = enabled;
  UpdateDevice();
}

bool MediaEngine::recording() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return recording_enabled_;
}

// The arguments are changes, not totals: (1, 0) adds a send stream and (0, -1) removes a receive
// stream. The counters sum over all voice channels of the engine.
void MediaEngine::OnStreamsChanged(int send, int receive) {
  std::lock_guard<std::mutex> lock(mutex_);
  send_streams_ += send;
  receive_streams_ += receive;
  UpdateDevice();
}

// Compares the wanted state with what the device reports and acts only on a difference, so
// repeated calls are harmless. The device is called with mutex_ held, and std::mutex is not
// recursive: nothing it runs synchronously may call back into SetRecording, recording or
// OnStreamsChanged.
void MediaEngine::UpdateDevice() {
  webrtc::AudioDeviceModule* adm = config_.audio_device.get();
  if (!adm) return;
  const bool play = receive_streams_ > 0;
  // With one send and one receive stream and recording switched off, play is true and record is
  // false; switching recording on later starts it without any stream change.
  const bool record = send_streams_ > 0 && recording_enabled_;
  if (!device_initialized_) {
    if (!play && !record) return;
    adm->RegisterAudioCallback(&audio_transport_);
    if (adm->Init() != 0) {
      RTC_LOG(LS_ERROR) << "Audio device init failed";
      // device_initialized_ stays false, so the next stream or recording change tries the whole
      // setup again.
      return;
    }
    device_initialized_ = true;
    // Stereo playout: seeded by the trial, the device's own answer wins.
    bool stereo = webrtc::field_trial::FindFullName("MRTC.AudioDevice.PlayStereo") == "Enabled";
    if (adm->StereoPlayoutIsAvailable(&stereo) != 0) RTC_LOG(LS_WARNING) << "Failed to query stereo playout.";
    if (adm->SetStereoPlayout(stereo) != 0) RTC_LOG(LS_WARNING) << "Failed to set stereo playout mode.";
  }
  if (play && !adm->Playing()) {
    // StartPlayout runs only if InitPlayout returned 0. A failure is just logged; a later call
    // tries again if the device still reports that it is not playing.
    if (adm->InitPlayout() != 0 || adm->StartPlayout() != 0) RTC_LOG(LS_ERROR) << "Audio playout did not start";
  } else if (!play && adm->Playing()) {
    adm->StopPlayout();
  }
  if (record && !adm->Recording()) {
    if (adm->InitRecording() != 0 || adm->StartRecording() != 0) RTC_LOG(LS_ERROR) << "Audio recording did not start";
  } else if (!record && adm->Recording()) {
    adm->StopRecording();
  }
}

}  // namespace cricket
