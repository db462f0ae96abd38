/*
 * Connects the negotiated SDP of one video section to a send stream and a receive stream, and both
 * to an RTP transport. Negotiation picks a common codec, builds each stream at most once and
 * starts a repeating task on the network thread that drives them. Incoming packets go from the
 * transport's callbacks to the streams, and outgoing ones return through a small adapter that
 * moves them to the network thread. The mutex guards the stream pointers and the settings kept for
 * streams made later; most calls copy a pointer under it and then work on the stream unlocked.
 * Callbacks and tasks hold the channel weakly, so it must be owned by a shared_ptr.
 */
#include "engine/media/engine/video_media_channel.h"

#include <strings.h>

#include <cstdlib>

#include "engine/media/engine/video_legacy_stats.h"
#include "engine/rtc_base/logging.h"
#include "engine/rtc_base/thread.h"
#include "engine/rtc_base/time_utils.h"

namespace cricket {
namespace {

// The pause between two rounds of the streams' periodic work. The streams apply their own longer
// intervals inside, so this only bounds how late a timer of theirs can fire.
constexpr int64_t kProcessIntervalMs = 5;

// The codecs of the channel's kind both sections carry, in the local section's order (the
// answer's order when we answer): the first receivable codec name of the local section, and
// every payload type of that name. For H.264 the send codec is the first with packetization
// mode 1 if any.
std::vector<const Codec*> CommonCodecs(const MediaSection& local, const MediaSection& remote) {
  // These point at codecs of the remote section, so they are usable only while that section lives
  // and is not modified.
  std::vector<const Codec*> out;
  std::string name;
  for (const auto& c : local.codecs) {
    // Sections are matched by payload type number. Entries such as rtx fail the name test and are
    // looked up separately by RtxFor.
    if (!VideoMediaChannel::ReceivesCodec(c.name) || !remote.FindCodec(c.id)) continue;
    // The first match fixes the name for the rest. With local H265 96, H264 97 and H264 98 all
    // present on the remote side, only 96 is returned.
    if (name.empty()) name = c.name;
    if (strcasecmp(c.name.c_str(), name.c_str()) == 0) out.push_back(remote.FindCodec(c.id));
  }
  return out;
}

// Codecs other than H264 are taken as soon as they are met, so for them list order decides. With
// H264 102 in mode 0 and 104 in mode 1 the result is 104; with 102 alone the loop finds nothing
// and the fallback returns 102. An empty list gives null.
const Codec* PickCodec(const std::vector<const Codec*>& codecs) {
  for (const Codec* c : codecs) {
    // A missing packetization-mode parameter counts as mode 0.
    if (!c->Is("H264") || c->GetParam("packetization-mode").value_or("0") == "1") return c;
  }
  return codecs.empty() ? nullptr : codecs.front();
}

// Finds the retransmission payload type whose apt parameter names pt. For pt 96, an rtx codec 97
// with "apt=96" gives 97; without such an entry the result is empty and retransmission stays off
// for that format.
std::optional<int> RtxFor(const MediaSection& section, int pt) {
  for (const auto& c : section.codecs) {
    if (c.Is("rtx") && c.GetParam("apt") == std::to_string(pt)) return c.id;
  }
  return std::nullopt;
}

// The media SSRC and its RTX partner (a=ssrc-group:FID).
std::pair<std::optional<uint32_t>, std::optional<uint32_t>> StreamSsrcs(const MediaSection& s) {
  for (const auto& g : s.ssrc_groups) {
    // Within the group the order carries the meaning: media first, retransmission second.
    if (g.semantics == "FID" && g.ssrcs.size() == 2) return {g.ssrcs[0], g.ssrcs[1]};
  }
  // Without a pair only the first SSRC is used, and no retransmission partner is assumed.
  auto ssrcs = s.Ssrcs();
  if (ssrcs.empty()) return {std::nullopt, std::nullopt};
  return {ssrcs[0], std::nullopt};
}

webrtc::SdpVideoFormat FormatOf(const Codec& c) {
  webrtc::SdpVideoFormat f{c.name, {}};
  for (const auto& [k, v] : c.params) {
    // Parameters with an empty key are left out, since the format's map finds a value by its key.
    if (!k.empty()) f.parameters[k] = v;
  }
  return f;
}

// The direction is read from the section owner's point of view. The caller therefore tests the
// local section for sending and the remote section for receiving.
bool Sends(MediaDirection d) {
  return d == MediaDirection::kSendRecv || d == MediaDirection::kSendOnly;
}

}  // namespace

// Hands the streams' packets to the RTP transport on the network thread.
// Sends are posted to the network thread holding the object weakly, so a channel that goes while
// packets are under way (the encoder runs on a thread of its own) leaves nothing dangling.
class VideoMediaChannel::PostingTransport : public webrtc::Transport,
                                            public std::enable_shared_from_this<PostingTransport> {
 public:
  PostingTransport(rtc::Thread* network) : network_(network) {}
  // SendNow holds the same mutex for the whole send. Once this returns, no send is still using the
  // previous transport, and the owner may destroy it.
  void SetTransport(webrtc::RtpPacketTransport* t) {
    std::lock_guard<std::mutex> lock(mutex_);
    transport_ = t;
  }
  // No more sending: the channel goes.
  void Close() { SetTransport(nullptr); }
  // The bytes are copied because the caller's span need not outlive the call, while the packet may
  // wait in the network thread's queue.
  bool SendRtp(std::span<const uint8_t> p, const webrtc::PacketOptions&) override {
    return Send(std::vector<uint8_t>(p.begin(), p.end()), false);
  }
  bool SendRtcp(std::span<const uint8_t> p) override {
    return Send(std::vector<uint8_t>(p.begin(), p.end()), true);
  }

 private:
  void SendNow(std::vector<uint8_t> packet, bool rtcp) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Packets made before the transport is ready, or after it was taken away, are dropped and
    // counted; nothing queues them for later.
    if (!transport_ || !transport_->IsReadyToSend()) {
      ++not_ready_;
      return;
    }
    const bool ok = rtcp ? transport_->SendRtcpPacket(std::move(packet)) : transport_->SendRtpPacket(std::move(packet));
    // Logs failure 1, 101, 201 and so on, so a broken link does not flood the log.
    if (!ok && failed_++ % 100 == 0) RTC_LOG(LS_WARNING) << "Video packet not sent, rtcp " << rtcp;
  }
  bool Send(std::vector<uint8_t> packet, bool rtcp) {
    // On the network thread the packet goes out at once; from another thread it is posted there.
    if (network_->IsCurrent()) {
      SendNow(std::move(packet), rtcp);
    } else {
      std::weak_ptr<PostingTransport> weak = weak_from_this();
      network_->PostTask([weak, packet = std::move(packet), rtcp]() mutable {
        if (auto self = weak.lock()) self->SendNow(std::move(packet), rtcp);
      });
    }
    // True means the packet was taken over, not that it was sent. A failure shows only in the
    // counters and the log.
    return true;
  }
  rtc::Thread* network_;
  std::mutex mutex_;
  webrtc::RtpPacketTransport* transport_ = nullptr;
  uint64_t failed_ = 0;

 public:
  uint64_t not_ready_ = 0;
};

// Wraps factories that do not care about the format into ones that accept and ignore it, so the
// rest of the channel knows a single factory form.
std::shared_ptr<VideoMediaChannel> VideoMediaChannel::Create(rtc::Thread* network,
                                                             EncoderFactory encoders,
                                                             DecoderFactory decoders,
                                                             webrtc::VideoSinkInterface* renderer) {
  return Create(
      network, [encoders = std::move(encoders)](const webrtc::SdpVideoFormat&) { return encoders(); },
      [decoders = std::move(decoders)](const webrtc::SdpVideoFormat&) { return decoders(); }, renderer);
}

std::shared_ptr<VideoMediaChannel> VideoMediaChannel::Create(rtc::Thread* network,
                                                             FormatEncoderFactory encoders,
                                                             FormatDecoderFactory decoders,
                                                             webrtc::VideoSinkInterface* renderer) {
  // The constructor is private so that every channel starts out in a shared_ptr; weak_from_this in
  // the callbacks and tasks depends on that.
  return std::shared_ptr<VideoMediaChannel>(
      new VideoMediaChannel(network, std::move(encoders), std::move(decoders), renderer));
}

VideoMediaChannel::VideoMediaChannel(rtc::Thread* network, FormatEncoderFactory encoders,
                                     FormatDecoderFactory decoders, webrtc::VideoSinkInterface* renderer)
    : network_(network),
      encoders_(std::move(encoders)),
      decoders_(std::move(decoders)),
      renderer_(renderer),
      transport_(std::make_shared<PostingTransport>(network)) {}

// Detaches the adapter first, so a stream that is still sending during teardown finds no transport
// and its packets are dropped.
VideoMediaChannel::~VideoMediaChannel() { transport_->Close(); }

bool VideoMediaChannel::ReceivesCodec(const std::string& name) {
  return strcasecmp(name.c_str(), "H264") == 0 || strcasecmp(name.c_str(), "H265") == 0 ||
         strcasecmp(name.c_str(), "H263") == 0 || strcasecmp(name.c_str(), "JPEG") == 0;
}

// A null transport only stops sending and installs no receivers. The callbacks lock a weak
// pointer, so a packet that arrives after the channel is gone is ignored.
void VideoMediaChannel::SetRtpTransport(webrtc::RtpPacketTransport* transport) {
  transport_->SetTransport(transport);
  if (!transport) return;
  std::weak_ptr<VideoMediaChannel> weak = weak_from_this();
  transport->SetRtpReceiver([weak](std::vector<uint8_t> p) {
    if (auto self = weak.lock()) self->OnRtp(std::move(p));
  });
  transport->SetRtcpReceiver([weak](std::vector<uint8_t> p) {
    if (auto self = weak.lock()) self->OnRtcp(std::move(p));
  });
}

// May be called again for a renegotiation. A stream that already exists is kept as it is, with its
// old codec and SSRC; only a missing one is added. Returns false, with nothing changed, when no
// common codec is found.
bool VideoMediaChannel::SetNegotiatedContent(const MediaSection& local,
                                             const MediaSection& remote) {
  const auto common = CommonCodecs(local, remote);
  const Codec* codec = PickCodec(common);
  if (!codec) {
    RTC_LOG(LS_WARNING) << "No codec we receive in the negotiated video section";
    return false;
  }
  // Going to the codec type and back gives the streams one spelling of the name, whatever letter
  // case the SDP used.
  const std::string codec_name = webrtc::CodecTypeToPayloadString(webrtc::PayloadStringToCodecType(codec->name));
  webrtc::RtpHeaderExtensionMap extensions;
  for (const auto& e : remote.extensions) extensions.RegisterByUri(e.id, e.uri);
  const auto clock = [] { return rtc::TimeMillis(); };
  const auto rtx_pt = RtxFor(remote, codec->id);
  // Held to the end, so the encoder and decoder factories run under it and must not call back into
  // this channel.
  std::lock_guard<std::mutex> lock(mutex_);
  auto [local_ssrc, local_rtx] = StreamSsrcs(local);
  if (Sends(local.GetDirection()) && local_ssrc && !send_stream_) {
    webrtc::VideoSendStream::Config c;
    c.ssrc = *local_ssrc;
    // Retransmission needs both a payload type and an SSRC of its own. If either is missing,
    // neither is set.
    if (rtx_pt && local_rtx) {
      c.rtx_ssrc = local_rtx;
      c.rtx_payload_type = static_cast<uint8_t>(*rtx_pt);
    }
    c.payload_type = static_cast<uint8_t>(codec->id);
    c.codec_name = codec_name;
    c.mid = local.mid;
    c.packetization_mode = codec->GetParam("packetization-mode").value_or("0") == "1"
                               ? webrtc::H264PacketizationMode::NonInterleaved
                               : webrtc::H264PacketizationMode::SingleNalUnit;
    c.extensions = extensions;
    c.transport = transport_.get();
    c.clock = clock;
    c.degradation_preference = degradation_preference_;
    if (auto cname = local.SsrcAttribute(*local_ssrc, "cname")) c.cname = *cname;
    auto encoder = encoders_(FormatOf(*codec));
    // The stream is made even without an encoder, so its state and statistics still exist.
    if (!encoder) RTC_LOG(LS_ERROR) << "No " << codec_name << " encoder could be made: the stream sends no video";
    send_stream_ = std::make_shared<webrtc::VideoSendStream>(std::move(c), std::move(encoder));
    // The screencast flag may have been set before there was a stream, so the stored value is
    // handed over now.
    send_stream_->SetScreencast(screencast_);
  }
  auto [remote_ssrc, remote_rtx] = StreamSsrcs(remote);
  if (Sends(remote.GetDirection()) && remote_ssrc && !receive_stream_) {
    webrtc::VideoReceiveStream::Config c;
    c.remote_ssrc = *remote_ssrc;
    c.rtx_ssrc = remote_rtx;
    // The sender may use any of the formats of that codec both sides accepted.
    for (const Codec* format : common) {
      // With formats 102 and 104 and their rtx types 103 and 105, the accepted set is {102, 104}
      // and the rtx map is 103 to 102 and 105 to 104.
      c.payload_types.insert(static_cast<uint8_t>(format->id));
      if (auto rtx = RtxFor(remote, format->id)) {
        c.rtx_associated_payload_types[static_cast<uint8_t>(*rtx)] = static_cast<uint8_t>(format->id);
      }
    }
    c.codec_name = codec_name;
    // RTCP feedback needs a sender SSRC even when we send no video, so 1 stands in if the local
    // section names none.
    c.local_ssrc = local_ssrc.value_or(1);
    c.payload_type = static_cast<uint8_t>(codec->id);
    c.extensions = extensions;
    c.transport = transport_.get();
    c.renderer = renderer_;
    c.clock = clock;
    auto decoder = decoders_(FormatOf(*codec));
    if (!decoder) RTC_LOG(LS_ERROR) << "No " << codec_name << " decoder could be made: the stream shows no video";
    receive_stream_ = std::make_shared<webrtc::VideoReceiveStream>(std::move(c), std::move(decoder));
    if (audio_sync_) receive_stream_->SetAudioSyncSource(audio_sync_);
  }
  RTC_LOG(LS_INFO) << "Video channel negotiated: send " << (send_stream_ != nullptr)
                   << ", receive " << (receive_stream_ != nullptr) << ", pt " << codec->id;
  // The task reposts itself, so it is started once; without the flag each renegotiation would add
  // another chain.
  if (!processing_) {
    processing_ = true;
    ScheduleProcess();
  }
  return true;
}

// Stores the preference for a stream made later and also applies it to a present one, after the
// lock is released. The call succeeds with or without a stream.
bool VideoMediaChannel::SetSendParameters(const webrtc::RtpParameters& parameters) {
  std::shared_ptr<webrtc::VideoSendStream> send;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    degradation_preference_ = parameters.degradation_preference;
    send = send_stream_;
  }
  if (send) send->SetDegradationPreference(parameters.degradation_preference);
  return true;
}

void VideoMediaChannel::SetScreencast(bool screencast) {
  std::shared_ptr<webrtc::VideoSendStream> send;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    screencast_ = screencast;
    send = send_stream_;
  }
  if (send) send->SetScreencast(screencast);
}

// Posts one round of work, which posts the next when it is done. The chain ends by itself once the
// weak pointer can no longer be locked.
void VideoMediaChannel::ScheduleProcess() {
  std::weak_ptr<VideoMediaChannel> weak = weak_from_this();
  network_->PostDelayedTask(
      [weak] {
        auto self = weak.lock();
        if (!self) return;
        std::shared_ptr<webrtc::VideoSendStream> send;
        std::shared_ptr<webrtc::VideoReceiveStream> recv;
        {
          std::lock_guard<std::mutex> lock(self->mutex_);
          send = self->send_stream_;
          recv = self->receive_stream_;
        }
        // Run on copied shared pointers without the channel's lock, so OnFrame and the other calls
        // are not blocked by a stream's periodic work.
        if (send) send->Process();
        if (recv) recv->Process();
        self->ScheduleProcess();
      },
      kProcessIntervalMs);
}

void VideoMediaChannel::SetAudioSyncSource(webrtc::VideoReceiveStream::SyncSource source) {
  std::shared_ptr<webrtc::VideoReceiveStream> recv;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Copied here because the source is still needed below for a stream that already exists.
    audio_sync_ = source;
    recv = receive_stream_;
  }
  if (recv) recv->SetAudioSyncSource(std::move(source));
}

// Packets that arrive before negotiation has made a receive stream are dropped.
void VideoMediaChannel::OnRtp(std::vector<uint8_t> packet) {
  std::shared_ptr<webrtc::VideoReceiveStream> recv;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    recv = receive_stream_;
  }
  if (recv) recv->DeliverRtp(packet);
}

void VideoMediaChannel::OnRtcp(std::vector<uint8_t> packet) {
  std::shared_ptr<webrtc::VideoSendStream> send;
  std::shared_ptr<webrtc::VideoReceiveStream> recv;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    send = send_stream_;
    recv = receive_stream_;
  }
  // Both streams get the whole packet, as one compound may hold reports for either; the receive
  // stream picks out the blocks that match its SSRCs.
  if (send) send->DeliverRtcp(packet);
  if (recv) recv->DeliverRtcp(packet);
}

void VideoMediaChannel::OnFrame(const webrtc::VideoFrame& frame) {
  std::shared_ptr<webrtc::VideoSendStream> send;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    send = send_stream_;
  }
  if (send) send->OnFrame(frame);
}

// Empty until a send stream exists. The stream's own GetStats runs under the channel's lock here,
// so a stream must not call into the channel while it holds its own lock.
std::optional<webrtc::VideoSendStream::Stats> VideoMediaChannel::GetSendStats() const {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!send_stream_) return std::nullopt;
  return send_stream_->GetStats();
}

std::optional<webrtc::VideoReceiveStream::Stats> VideoMediaChannel::GetReceiveStats() const {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!receive_stream_) return std::nullopt;
  return receive_stream_->GetStats();
}

// The two snapshots are taken one after the other, so they may differ slightly in time although
// both carry now_ms. Without any stream the list is empty.
webrtc::StatsReports VideoMediaChannel::GetLegacyStats(double now_ms) const {
  webrtc::StatsReports out;
  if (auto s = GetSendStats()) {
    out.push_back(webrtc::MakeVideoSenderReport(*s, now_ms));
    out.push_back(webrtc::MakeVideoBweReport(*s, now_ms));
  }
  if (auto r = GetReceiveStats()) out.push_back(webrtc::MakeVideoReceiverReport(*r, now_ms));
  return out;
}

}  // namespace cricket
