#include "engine/audio/audio_media_channel.h"

#include "engine/audio/rtp_audio_level_extension.h"
#include "engine/modules/rtp_rtcp/source/rtp_packet.h"
#include "engine/rtc_base/logging.h"
#include "engine/rtc_base/time_utils.h"

namespace webrtc {
namespace {

SdpAudioFormat ToFormat(const cricket::Codec& c) {
  SdpAudioFormat f(c.name, c.clockrate, c.channels > 0 ? size_t(c.channels) : 1);
  for (const auto& [k, v] : c.params) {
    if (!k.empty()) f.parameters[k] = v;
  }
  return f;
}

int ExtensionId(const cricket::MediaSection& s, const char* uri) {
  for (const auto& e : s.extensions) {
    if (e.uri == uri) return e.id;
  }
  return 0;
}

}  // namespace

AudioMediaChannel::AudioMediaChannel(Dependencies deps) : deps_(std::move(deps)) {}

AudioMediaChannel::~AudioMediaChannel() {
  alive_->store(false);
  std::lock_guard<std::mutex> lock(mutex_);
  if (send_ && deps_.audio_transport) deps_.audio_transport->RemoveSendStream(send_.get());
  if (receive_ && deps_.mixer) deps_.mixer->RemoveSource(receive_.get());
}

void AudioMediaChannel::SetRtpTransport(RtpPacketTransport* transport) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (transport_ == transport) return;
  transport_ = transport;
  if (transport_) {
    std::weak_ptr<std::atomic<bool>> alive = alive_;
    transport_->SetRtpReceiver([this, alive](std::vector<uint8_t> packet) {
      auto a = alive.lock();
      if (a && a->load()) OnRtp(std::move(packet));
    });
  }
}

bool AudioMediaChannel::SetNegotiatedContent(const cricket::MediaSection& local, const cricket::MediaSection& remote) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (negotiated_) return true;
  // Decoders for every remote codec we can decode; the first one we can encode is what we send.
  std::optional<std::pair<int, SdpAudioFormat>> send_codec;
  for (const auto& c : remote.codecs) {
    SdpAudioFormat f = ToFormat(c);
    if (deps_.decoder_factory->IsSupportedDecoder(f)) receive_config_.decoder_map[c.id] = f;
    if (!send_codec && deps_.encoder_factory->QueryAudioEncoder(f)) send_codec = std::make_pair(c.id, f);
  }
  if (!send_codec) return false;
  receive_config_.audio_level_extension_id = ExtensionId(remote, kAudioLevelUri);
  if (!remote.ssrcs.empty()) receive_config_.remote_ssrc = remote.ssrcs.front().ssrc;
  if (receive_config_.remote_ssrc != 0) {
    receive_ = std::make_shared<AudioReceiveStream>(receive_config_, deps_.decoder_factory);
    deps_.mixer->AddSource(receive_);
  }
  uint32_t local_ssrc = local.ssrcs.empty() ? 0 : local.ssrcs.front().ssrc;
  if (local_ssrc != 0 && transport_) {
    AudioSendStream::Config config;
    config.ssrc = local_ssrc;
    config.payload_type = send_codec->first;
    config.format = send_codec->second;
    config.audio_level_extension_id = ExtensionId(local, kAudioLevelUri);
    config.enable_audio_processing = deps_.enable_audio_processing;
    RtpPacketTransport* transport = transport_;
    std::weak_ptr<std::atomic<bool>> alive = alive_;
    auto post = deps_.post_to_network;
    config.send_transport = [transport, alive, post](std::vector<uint8_t> packet) {
      post([transport, alive, packet = std::move(packet)]() mutable {
        auto a = alive.lock();
        if (a && a->load() && transport->IsReadyToSend()) transport->SendRtpPacket(std::move(packet));
      });
    };
    send_ = std::make_shared<AudioSendStream>(config, deps_.encoder_factory);
    if (deps_.audio_transport) deps_.audio_transport->AddSendStream(send_);
  }
  negotiated_ = true;
  RTC_LOG(LS_INFO) << "audio channel: send " << send_codec->second.name << " pt " << send_codec->first
                   << " ssrc " << local_ssrc << ", receive ssrc " << receive_config_.remote_ssrc;
  return true;
}

void AudioMediaChannel::OnRtp(std::vector<uint8_t> packet) {
  std::shared_ptr<AudioReceiveStream> receive;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!negotiated_) return;
    if (!receive_) {
      // No SSRC signalled: the first stream that arrives is the one.
      RtpPacket parsed;
      if (!parsed.Parse(packet) || receive_config_.decoder_map.count(parsed.PayloadType()) == 0) return;
      receive_config_.remote_ssrc = parsed.Ssrc();
      receive_ = std::make_shared<AudioReceiveStream>(receive_config_, deps_.decoder_factory);
      deps_.mixer->AddSource(receive_);
    }
    receive = receive_;
  }
  receive->DeliverRtp(packet, rtc::TimeMillis());
}

std::shared_ptr<AudioSendStream> AudioMediaChannel::send_stream() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return send_;
}

std::shared_ptr<AudioReceiveStream> AudioMediaChannel::receive_stream() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return receive_;
}

}  // namespace webrtc
