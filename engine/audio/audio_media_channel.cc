/*
 * Connects one negotiated audio section to the RTP transport, the mixer and the capture side.
 * SetNegotiatedContent chooses the codecs and builds the streams, SetRtpTransport installs the
 * callbacks that feed OnRtp and OnRtcp, and a task that reschedules itself sends the reports.
 * mutex_ guards the channel's state; outgoing packets take only the lock of send_target_. Where
 * both are held, mutex_ is taken first. The reports start only if a shared_ptr owns the channel.
 */
#include "engine/audio/audio_media_channel.h"

#include <chrono>

#include "engine/audio/audio_legacy_stats.h"
#include "engine/audio/rtp_audio_level_extension.h"
#include "engine/modules/rtp_rtcp/source/rtcp_packet/bye.h"
#include "engine/modules/rtp_rtcp/source/rtcp_packet/receiver_report.h"
#include "engine/modules/rtp_rtcp/source/rtcp_packet/rtcp_common.h"
#include "engine/modules/rtp_rtcp/source/rtcp_packet/sdes.h"
#include "engine/modules/rtp_rtcp/source/rtcp_packet/sender_report.h"
#include "engine/modules/rtp_rtcp/source/rtp_packet.h"
#include "engine/rtc_base/field_trial.h"
#include "engine/rtc_base/logging.h"
#include "engine/rtc_base/sntp_packet.h"
#include "engine/rtc_base/time_utils.h"

namespace webrtc {
namespace {

constexpr int kReceiverReportIntervalMs = 1000;

// A codec without a channel count is taken as mono, and parameters with an empty name are dropped.
SdpAudioFormat ToFormat(const cricket::Codec& c) {
  SdpAudioFormat f(c.name, c.clockrate, c.channels > 0 ? size_t(c.channels) : 1);
  for (const auto& [k, v] : c.params) {
    if (!k.empty()) f.parameters[k] = v;
  }
  return f;
}

// Zero means the extension was not negotiated; valid RTP header extension ids start at 1.
int ExtensionId(const cricket::MediaSection& s, const char* uri) {
  for (const auto& e : s.extensions) {
    if (e.uri == uri) return e.id;
  }
  return 0;
}

}  // namespace

// Both trials are read once per channel, before a stream exists, so the RTT flag is already in the
// config that CreateReceiveStream hands over.
AudioMediaChannel::AudioMediaChannel(Dependencies deps) : deps_(std::move(deps)) {
  if (field_trial::IsEnabled("MRTC.Player.SilentStart")) default_output_volume_ = 0.0;
  receive_config_.receiver_rtt = field_trial::IsEnabled("WebRTC-Audio-ReceiverRTT");
  if (receive_config_.receiver_rtt) RTC_LOG(LS_INFO) << "WebRTC Audio Receiver support RTT.";
}

void AudioMediaChannel::SetDefaultOutputVolume(double volume) {
  std::lock_guard<std::mutex> lock(mutex_);
  default_output_volume_ = volume;
  // Only a stream adopted in OnRtp follows the default; one with a signalled SSRC keeps its own
  // gain.
  if (receive_ && receive_unsignalled_) receive_->SetGain(float(volume));
}

bool AudioMediaChannel::SetOutputVolume(uint32_t ssrc, double volume) {
  std::lock_guard<std::mutex> lock(mutex_);
  // SSRC 0 succeeds even with no stream yet, because OnRtp applies the stored volume when it
  // creates one.
  if (ssrc == 0) {
    default_output_volume_ = volume;
    if (receive_ && receive_unsignalled_) receive_->SetGain(float(volume));
    return true;
  }
  if (!receive_ || receive_->Ssrc() != ssrc) return false;
  receive_->SetGain(float(volume));
  return true;
}

double AudioMediaChannel::default_output_volume() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return default_output_volume_;
}

AudioMediaChannel::~AudioMediaChannel() {
  // The flag is cleared first, as the transport callbacks and the posted packets test it before
  // they do anything. Taking the target's lock next waits for a packet that is being sent at this
  // moment, and later ones find no transport.
  alive_->store(false);
  {
    std::lock_guard<std::mutex> lock(send_target_->mutex);
    send_target_->transport = nullptr;
  }
  std::lock_guard<std::mutex> lock(mutex_);
  if (send_ && deps_.audio_transport) deps_.audio_transport->RemoveSendStream(send_.get());
  if (receive_ && deps_.mixer) deps_.mixer->RemoveSource(receive_.get());
  // The counts are changes, not totals: a channel with only a receive stream passes 0 and -1.
  if (deps_.streams_changed && (send_ || receive_)) deps_.streams_changed(send_ ? -1 : 0, receive_ ? -1 : 0);
}

void AudioMediaChannel::SetRtpTransport(RtpPacketTransport* transport) {
  std::lock_guard<std::mutex> lock(mutex_);
  {
    std::lock_guard<std::mutex> target(send_target_->mutex);
    // Packets already queued look up the transport when they run, so from here on they use the new
    // one, or are dropped if it is null.
    send_target_->transport = transport;
  }
  if (transport_ == transport) return;
  // The old callbacks capture this channel, so they are removed before the new transport takes
  // over.
  if (transport_) {
    transport_->SetRtpReceiver(nullptr);
    transport_->SetRtcpReceiver(nullptr);
  }
  transport_ = transport;
  if (transport_) {
    // The callbacks capture a raw this, so they check the flag first. Once the channel is gone the
    // weak pointer no longer locks, and this is not touched.
    std::weak_ptr<std::atomic<bool>> alive = alive_;
    transport_->SetRtpReceiver([this, alive](std::vector<uint8_t> packet) {
      auto a = alive.lock();
      if (a && a->load()) OnRtp(std::move(packet));
    });
    transport_->SetRtcpReceiver([this, alive](std::vector<uint8_t> packet) {
      auto a = alive.lock();
      if (a && a->load()) OnRtcp(std::move(packet));
    });
  }
}

// Completes receive_config_ from the dependencies and builds the stream from a copy of it, so the
// SSRC, the decoder map and the extension id must be set before this call. Later changes to
// receive_config_ do not reach the stream. A packet limit below 1 becomes 1.
void AudioMediaChannel::CreateReceiveStream() {
  receive_config_.jitter_buffer_max_packets = size_t(std::max(1, deps_.jitter_buffer_max_packets));
  receive_config_.jitter_buffer_fast_accelerate = deps_.jitter_buffer_fast_accelerate;
  receive_config_.jitter_buffer_min_delay_ms = deps_.jitter_buffer_min_delay_ms;
  receive_config_.jitter_buffer_enable_rtx_handling = deps_.jitter_buffer_enable_rtx_handling;
  receive_ = std::make_shared<AudioReceiveStream>(receive_config_, deps_.decoder_factory);
  deps_.mixer->AddSource(receive_);
  if (deps_.streams_changed) deps_.streams_changed(0, 1);
  StartReports();
}

// The task holds a weak pointer, so waiting reports do not keep the channel alive, and the chain
// ends at the first run after its destruction. The next run is scheduled after the report is sent,
// even when that report was skipped.
void AudioMediaChannel::ScheduleReceiverReport() {
  std::weak_ptr<AudioMediaChannel> weak = weak_from_this();
  deps_.post_delayed_to_network(
      [weak] {
        if (auto self = weak.lock()) {
          self->SendReceiverReport();
          self->ScheduleReceiverReport();
        }
      },
      kReceiverReportIntervalMs);
}

void AudioMediaChannel::SendReceiverReport() {
  std::lock_guard<std::mutex> lock(mutex_);
  // Without a stream or a ready transport this round is skipped; the next one tries again.
  if ((!receive_ && !send_) || !transport_ || !transport_->IsReadyToSend()) return;
  const int64_t now = rtc::TimeMillis();
  const AudioSendStreamStats sent = send_ ? send_->GetStats() : AudioSendStreamStats{};
  std::vector<uint8_t> report;
  // A send stream that has sent nothing yet has no timing to report, so a receive stream, if
  // present, gets a plain receiver report instead.
  if (send_ && sent.packets_sent > 0 && sent.last_send_ms >= 0) {
    // We sent since the last report: a sender report (RFC 3550 6.4.1) with the block about what we
    // receive, its RTP time that of the newest captured sample moved on to now.
    rtcp::SenderReport sr;
    sr.sender_ssrc = local_ssrc_;
    const int64_t wall_ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                                std::chrono::system_clock::now().time_since_epoch())
                                .count() +
                            kNtpToUnixEpochMs;
    // NTP time has whole seconds in the upper 32 bits and a binary fraction in the lower: 250 ms
    // gives 250 * 2^32 / 1000 = 1073741824, a quarter of 2^32.
    sr.ntp = (uint64_t(wall_ms / 1000) << 32) | uint64_t((wall_ms % 1000) * 4294967296LL / 1000);
    // With the newest sample captured 20 ms ago at 48000 Hz, 960 is added. The unsigned sum wraps
    // just as RTP timestamps do.
    sr.rtp_timestamp = sent.capture_end_rtp_timestamp +
                       uint32_t((now - sent.capture_end_ms) * int64_t(sent.rtp_clock_rate_hz) / 1000);
    // These report fields are 32 bits wide, so larger totals wrap.
    sr.sender_packet_count = uint32_t(sent.packets_sent);
    sr.sender_octet_count = uint32_t(sent.payload_bytes_sent);
    if (receive_) {
      if (auto block = receive_->CreateReportBlock(now)) sr.report_blocks.push_back(*block);
    }
    sr.Build(&report);
    // The SDES goes into the same buffer behind the report, because RFC 3550 wants a CNAME in a
    // compound packet.
    rtcp::Sdes sdes;
    sdes.chunks.push_back({local_ssrc_, "mrtc-audio"});
    sdes.Build(&report);
  } else if (receive_) {
    // A receive-only section has no SSRC of its own: any fixed non-zero one serves as the reporter.
    report = receive_->CreateReceiverReport(local_ssrc_ ? local_ssrc_ : 1, "mrtc-audio-recv", now);
  }
  // The report stays empty while nothing has been received, and then nothing is sent.
  if (!report.empty()) transport_->SendRtcpPacket(std::move(report));
}

// Both stream kinds call this, and reporting_ keeps the second call from starting a second chain.
// Without a shared owner the weak pointer in ScheduleReceiverReport could never be locked, so no
// chain is started.
void AudioMediaChannel::StartReports() {
  if (!reporting_ && deps_.post_delayed_to_network && !weak_from_this().expired()) {
    reporting_ = true;
    ScheduleReceiverReport();
  }
}

// Takes effect once: after a success, later calls return true without looking at the sections.
// When no remote codec can be encoded it returns false before a stream is made, and OnRtp goes on
// dropping packets because negotiated_ is still false.
bool AudioMediaChannel::SetNegotiatedContent(const cricket::MediaSection& local, const cricket::MediaSection& remote) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (negotiated_) return true;
  // Decoders for every remote codec we can decode; the first one we can encode is what we send.
  std::optional<std::pair<int, SdpAudioFormat>> send_codec;
  for (const auto& c : remote.codecs) {
    SdpAudioFormat f = ToFormat(c);
    if (deps_.decoder_factory->IsSupportedDecoder(f)) {
      receive_config_.decoder_map[c.id] = f;
      if (receive_codec_name_.empty()) receive_codec_name_ = c.name;
    }
    // The remote order decides: if the list is opus, PCMU and both can be encoded, opus is sent,
    // while both payload types can be received if they have decoders.
    if (!send_codec && deps_.encoder_factory->QueryAudioEncoder(f)) send_codec = std::make_pair(c.id, f);
  }
  if (!send_codec) return false;
  receive_config_.audio_level_extension_id = ExtensionId(remote, kAudioLevelUri);
  // If no SSRC is signalled, remote_ssrc stays 0 and OnRtp creates the stream from the first
  // packet with a known payload type.
  if (cricket::DirectionHasSend(remote.GetDirection()) && !remote.ssrcs.empty())
    receive_config_.remote_ssrc = remote.ssrcs.front().ssrc;
  if (receive_config_.remote_ssrc != 0) CreateReceiveStream();
  // Kept even when this side does not send, since the receiver reports use it as the reporter's
  // SSRC.
  local_ssrc_ = local.ssrcs.empty() ? 0 : local.ssrcs.front().ssrc;
  if (local_ssrc_ != 0 && cricket::DirectionHasSend(local.GetDirection())) {
    AudioSendStream::Config config;
    config.ssrc = local_ssrc_;
    config.payload_type = send_codec->first;
    config.format = send_codec->second;
    config.audio_level_extension_id = ExtensionId(local, kAudioLevelUri);
    config.enable_audio_processing = deps_.enable_audio_processing;
    config.echo_cancellation = deps_.echo_cancellation;
    config.noise_suppression = deps_.noise_suppression;
    config.gain_control = deps_.gain_control;
    config.high_pass_filter = deps_.high_pass_filter;
    std::weak_ptr<std::atomic<bool>> alive = alive_;
    std::weak_ptr<SendTarget> target = send_target_;
    auto post = deps_.post_to_network;
    // A packet may still be queued when the channel is destroyed, so the task holds weak pointers
    // and the callback its own copy of the post function, never this. Holding the target's lock
    // during the send keeps the transport from being detached halfway.
    config.send_transport = [target, alive, post](std::vector<uint8_t> packet) {
      post([target, alive, packet = std::move(packet)]() mutable {
        auto a = alive.lock();
        auto t = target.lock();
        if (!a || !a->load() || !t) return;
        std::lock_guard<std::mutex> lock(t->mutex);
        if (t->transport && t->transport->IsReadyToSend()) t->transport->SendRtpPacket(std::move(packet));
      });
    };
    send_ = std::make_shared<AudioSendStream>(config, deps_.encoder_factory);
    // A mute requested before negotiation is applied before the stream is handed to the audio
    // transport, so captured audio does not reach it unmuted.
    send_->SetMuted(muted_);
    send_codec_name_ = send_codec->second.name;
    // GetLegacyStats divides by this rate, so it must not be zero.
    send_clock_rate_ = send_codec->second.clockrate_hz > 0 ? send_codec->second.clockrate_hz : 48000;
    if (deps_.audio_transport) deps_.audio_transport->AddSendStream(send_);
    if (deps_.streams_changed) deps_.streams_changed(1, 0);
    StartReports();
  }
  negotiated_ = true;
  RTC_LOG(LS_INFO) << "audio channel: send " << send_codec->second.name << " pt " << send_codec->first << " ssrc "
                   << (send_ ? local_ssrc_ : 0) << ", receive ssrc " << receive_config_.remote_ssrc;
  return true;
}

void AudioMediaChannel::SetSendMuted(bool muted) {
  std::lock_guard<std::mutex> lock(mutex_);
  muted_ = muted;
  if (send_) send_->SetMuted(muted);
}

void AudioMediaChannel::OnRtp(std::vector<uint8_t> packet) {
  std::shared_ptr<AudioReceiveStream> receive;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!negotiated_) return;
    if (!receive_) {
      // No SSRC signalled: the first stream that arrives is the one.
      RtpPacket parsed;
      // The choice of SSRC is final, as receive_ is not replaced later and the stream rejects
      // other SSRCs. A packet that cannot be parsed or has an unknown payload type must therefore
      // not decide it.
      if (!parsed.Parse(packet) || receive_config_.decoder_map.count(parsed.PayloadType()) == 0) return;
      receive_config_.remote_ssrc = parsed.Ssrc();
      CreateReceiveStream();
      receive_unsignalled_ = true;
      receive_->SetGain(float(default_output_volume_));
    }
    // The copy keeps the stream alive while it is used without the lock, so inserting a packet
    // does not hold up the other methods.
    receive = receive_;
  }
  if (receive->DeliverRtp(packet, rtc::TimeMillis())) {
    RtpPacket parsed;
    if (parsed.Parse(packet)) {
      std::lock_guard<std::mutex> lock(mutex_);
      // Only accepted packets count, and only their payload, without the RTP header.
      bytes_received_ += parsed.payload().size();
    }
  }
}

void AudioMediaChannel::OnRtcp(std::vector<uint8_t> packet) {
  std::shared_ptr<AudioReceiveStream> receive;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    receive = receive_;
  }
  if (receive) receive->DeliverRtcp(packet, rtc::TimeMillis());
  std::span<const uint8_t> rest(packet);
  std::vector<rtcp::ReportBlock> blocks;
  // A compound packet is walked one RTCP packet at a time, outside the lock. A malformed header
  // ends the walk, but blocks collected before it are still used.
  while (!rest.empty()) {
    auto header = rtcp::CommonHeader::Parse(rest);
    if (!header) break;
    if (header->type() == rtcp::SenderReport::kPacketType) {
      if (auto sr = rtcp::SenderReport::Parse(*header)) blocks.insert(blocks.end(), sr->report_blocks.begin(), sr->report_blocks.end());
    } else if (header->type() == rtcp::ReceiverReport::kPacketType) {
      if (auto rr = rtcp::ReceiverReport::Parse(*header)) blocks.insert(blocks.end(), rr->report_blocks.begin(), rr->report_blocks.end());
    }
    rest = rest.subspan(header->packet_size());
  }
  std::lock_guard<std::mutex> lock(mutex_);
  // The peer may report on several sources. Blocks about other SSRCs are skipped, and if several
  // match, the last one stands.
  for (const auto& b : blocks) {
    if (local_ssrc_ == 0 || b.source_ssrc != local_ssrc_) continue;
    remote_report_ = RemoteReport{b.cumulative_lost, b.fraction_lost, b.jitter};
  }
}

void AudioMediaChannel::SendRtcpBye() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!receive_) return;
  RTC_LOG(LS_INFO) << "SendRtcpBye ssrc " << receive_->Ssrc();
  RTC_LOG(LS_INFO) << "sent rtcp bye when disable encryption.";
  const AudioReceiveStreamStats s = receive_->GetStats();
  // RFC 3550 has a compound packet begin with a report, so the BYE cannot go alone.
  rtcp::ReceiverReport rr;
  rr.sender_ssrc = local_ssrc_ ? local_ssrc_ : 1;
  rtcp::ReportBlock block;
  block.source_ssrc = s.remote_ssrc;
  block.cumulative_lost = static_cast<int32_t>(s.packets_lost);
  rr.report_blocks.push_back(block);
  rtcp::Bye bye;
  bye.sender_ssrc = rr.sender_ssrc;
  std::vector<uint8_t> compound;
  rr.Build(&compound);
  bye.Build(&compound);
  // The checks run left to right, so the packet is moved only once a ready transport is known; a
  // failure is just logged.
  if (!transport_ || !transport_->IsReadyToSend() || !transport_->SendRtcpPacket(std::move(compound)))
    RTC_LOG(LS_INFO) << "Failed to send RTCP Bye.";
}

StatsReports AudioMediaChannel::GetLegacyStats(double now_ms) const {
  std::shared_ptr<AudioSendStream> send;
  std::shared_ptr<AudioReceiveStream> receive;
  std::string receive_codec;
  std::optional<RemoteReport> report;
  uint64_t bytes_received;
  int clock_rate;
  {
    // Copies what is needed and releases the lock, since each stream gathers its statistics under
    // locks of its own.
    std::lock_guard<std::mutex> lock(mutex_);
    send = send_;
    receive = receive_;
    receive_codec = receive_codec_name_;
    report = remote_report_;
    bytes_received = bytes_received_;
    clock_rate = send_clock_rate_;
  }
  StatsReports out;
  if (send) {
    auto s = send->GetStats();
    StatsReport r;
    r.id = "ssrc_" + std::to_string(s.ssrc) + "_send";
    r.type = "ssrc";
    r.timestamp_ms = now_ms;
    r.values = LegacyAudioSenderValues(s);
    // Values seen by the peer are absent until its first report block about our SSRC arrives.
    if (report) {
      r.values["packetsLost"] = std::to_string(report->cumulative_lost);
      // The fraction is in 1/256 steps: 64 means 0.25, a quarter of the packets.
      r.values["packetsLostFraction"] = std::to_string(report->fraction_lost / 256.0);
      // Converts RTP units to whole milliseconds: 480 units at 48000 Hz give 10.
      r.values["googJitterReceived"] = std::to_string(report->jitter * 1000 / static_cast<uint32_t>(clock_rate));
    }
    out.push_back(std::move(r));
  }
  if (receive) {
    auto s = receive->GetStats();
    StatsReport r;
    r.id = "ssrc_" + std::to_string(s.remote_ssrc) + "_recv";
    r.type = "ssrc";
    r.timestamp_ms = now_ms;
    r.values = LegacyAudioReceiverValues(s);
    if (!receive_codec.empty()) r.values["googCodecName"] = receive_codec;
    r.values["bytesReceived"] = std::to_string(bytes_received);
    // The share of output that was concealed, 480 of 48000 samples giving 0.01. It is left out
    // before the first sample to avoid dividing by zero.
    if (s.total_samples_received > 0)
      r.values["googSpeechExpandRate"] = std::to_string(double(s.concealed_samples) / double(s.total_samples_received));
    out.push_back(std::move(r));
  }
  return out;
}

// Null until negotiation sets up sending. The returned pointer shares ownership, so the stream can
// outlive the channel.
std::shared_ptr<AudioSendStream> AudioMediaChannel::send_stream() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return send_;
}

// Null until the remote SSRC is known, from signalling or from the first accepted packet.
std::shared_ptr<AudioReceiveStream> AudioMediaChannel::receive_stream() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return receive_;
}

}  // namespace webrtc
