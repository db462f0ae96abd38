// The peer connection's media channels: made from the media engine for each negotiated audio or
// video section, plugged into the demuxer of the bundled transport, torn down when the section is
// rejected, the transceiver stops or the connection closes.
#include "engine/audio/audio_media_channel.h"
#include "engine/media/engine/media_engine.h"
#include "engine/media/engine/video_media_channel.h"
#include "engine/media/engine/media_legacy_stats.h"
#include "engine/pc/peer_connection.h"
#include "engine/pc/rtp_demuxer.h"
#include "engine/rtc_base/thread.h"

namespace webrtc {
namespace {

// ConnectChannel looks this URI up in the remote section's extensions to learn which extension id
// carries the mid there.
constexpr char kSdesMidUri[] = "urn:ietf:params:rtp-hdrext:sdes:mid";

// The receive stream's output into the remote track's source, which fans it out to the renderers.
struct RemoteSourceFeed : VideoSinkInterface {
  explicit RemoteSourceFeed(std::shared_ptr<VideoTrackSourceInterface> s) : source(std::move(s)) {}
  void OnFrame(const VideoFrame& frame) override { source->DeliverFrame(frame); }
  // Shared ownership keeps the source alive for as long as the feed can still be handed a frame.
  std::shared_ptr<VideoTrackSourceInterface> source;
};

}  // namespace

// Makes a channel only when the transceiver has none, so a later negotiation keeps the channel and
// only refreshes its demuxer sink and content. Without a media engine there is nothing to make,
// and the call ends without registering a sink.
void PeerConnection::ConnectChannel(const std::shared_ptr<RtpTransceiver>& tr, const cricket::MediaSection& local,
                                    const cricket::MediaSection& remote, const cricket::MediaSection& answer) {
  if (tr->stopped()) return DestroyChannel(tr);
  std::shared_ptr<cricket::MediaChannel> ch = tr->media_channel();
  if (!ch && deps_.media_engine) {
    if (tr->media_type() == MediaStreamTrackInterface::kAudioKind) {
      // The connection's jitter-buffer settings go over the voice engine's default audio options.
      cricket::MediaEngine::VoiceChannelOptions options;
      options.audio_jitter_buffer_max_packets = config_.audio_jitter_buffer_max_packets;
      options.audio_jitter_buffer_fast_accelerate = config_.audio_jitter_buffer_fast_accelerate;
      ch = deps_.media_engine->CreateVoiceChannel(network_, options);
    } else {
      auto track = std::dynamic_pointer_cast<VideoTrackInterface>(tr->receiver()->track());
      std::shared_ptr<RemoteSourceFeed> feed;
      // Without a video track or a source the feed stays null, and the channel is created with no
      // sink.
      if (track && track->GetSource()) feed = std::make_shared<RemoteSourceFeed>(track->GetSource());
      ch = deps_.media_engine->CreateVideoChannel(network_, feed.get(), feed);
    }
    if (ch) tr->SetMediaChannel(ch);
  }
  if (!ch) return;
  RtpDemuxer::SinkCriteria c;
  c.mid = answer.mid;
  for (const auto& e : remote.extensions)
    if (e.uri == kSdesMidUri) c.mid_extension_id = e.id;
  // The remote SSRCs are used for routing only when the remote side sends; otherwise the list
  // stays empty.
  if (cricket::DirectionHasSend(remote.GetDirection())) c.remote_ssrcs = remote.Ssrcs();
  c.local_ssrcs = local.Ssrcs();
  for (const auto& codec : answer.codecs) c.payload_types.push_back(static_cast<uint8_t>(codec.id));
  // The lambda may capture locals by reference because the call blocks until it has run. demuxer_
  // is tested inside it, since DetachAllChannels may already have reset it.
  network_->BlockingCall([&] {
    if (!demuxer_) return;
    ch->SetRtpTransport(demuxer_->AddOrUpdateSink(c));
    ch->SetNegotiatedContent(local, remote);
  });
}

// Pairs audio and video by the first stream id of their remote sections. If a stream has two audio
// and two video sections, both videos follow the first audio in transceiver order and the second
// audio is left out.
void PeerConnection::UpdateLipSync(const cricket::SessionDescription& remote) {
  struct Group {
    std::shared_ptr<AudioMediaChannel> audio;
    std::vector<std::shared_ptr<cricket::VideoMediaChannel>> videos;
  };
  std::map<std::string, Group> groups;
  std::vector<std::shared_ptr<cricket::VideoMediaChannel>> unpaired;
  for (const auto& tr : transceivers_) {
    auto ch = tr->media_channel();
    if (!ch || !tr->mid()) continue;
    auto video = std::dynamic_pointer_cast<cricket::VideoMediaChannel>(ch);
    const cricket::MediaSection* rm = remote.FindSection(*tr->mid());
    // A video whose section is missing, rejected, not sending or without a stream has nothing to
    // sync to. An msid stream id of "-" means that the track belongs to no stream.
    if (!rm || rm->rejected() || !cricket::DirectionHasSend(rm->GetDirection()) || rm->msids.empty() ||
        rm->msids.front().stream_id.empty() || rm->msids.front().stream_id == "-") {
      if (video) unpaired.push_back(video);
      continue;
    }
    Group& g = groups[rm->msids.front().stream_id];
    if (video) {
      g.videos.push_back(video);
    } else if (auto audio = std::dynamic_pointer_cast<AudioMediaChannel>(ch); audio && !g.audio) {
      g.audio = audio;
    }
  }
  // An empty source clears the pairing that an earlier description may have set up.
  for (auto& v : unpaired) v->SetAudioSyncSource({});
  for (auto& [id, g] : groups) {
    for (auto& v : g.videos) {
      if (!g.audio) {
        v->SetAudioSyncSource({});
        continue;
      }
      // The video channel stores these callbacks, so they hold weak pointers and do not prolong
      // the life of the audio channel or engine. Once the audio is gone, info yields nothing and
      // set_minimum_delay does nothing.
      std::weak_ptr<AudioMediaChannel> weak = g.audio;
      std::weak_ptr<cricket::MediaEngine> weak_engine = deps_.media_engine;
      cricket::VideoMediaChannel::SyncSource source;
      source.info = [weak, weak_engine]() -> std::optional<StreamSyncInfo> {
        auto audio = weak.lock();
        auto stream = audio ? audio->receive_stream() : nullptr;
        auto info = stream ? stream->GetSyncInfo() : std::nullopt;
        // The audio plays out after the device's own delay as well.
        auto engine = weak_engine.lock();
        uint16_t device_ms = 0;
        // The device delay is added only when the device reports it with 0: a stream delay of 80
        // ms and a device delay of 40 ms give 120 ms.
        if (info && engine && engine->audio_device() && engine->audio_device()->PlayoutDelay(&device_ms) == 0) {
          info->current_delay_ms += device_ms;
        }
        return info;
      };
      source.set_minimum_delay = [weak](int ms) {
        auto audio = weak.lock();
        if (auto stream = audio ? audio->receive_stream() : nullptr) stream->SetMinimumPlayoutDelay(ms);
      };
      v->SetAudioSyncSource(std::move(source));
    }
  }
}

void PeerConnection::DestroyChannel(const std::shared_ptr<RtpTransceiver>& tr) {
  // This local reference keeps the channel alive through the network step after the transceiver
  // has dropped its own. A second call finds no channel and returns.
  std::shared_ptr<cricket::MediaChannel> ch = tr->media_channel();
  if (!ch) return;
  // The track stops feeding it first, then the network side lets go of it.
  tr->SetMediaChannel(nullptr);
  const std::optional<std::string> mid = tr->mid();
  network_->BlockingCall([&] {
    // The BYE has to go out while the channel still has its transport.
    ch->SendRtcpBye();
    ch->SetRtpTransport(nullptr);
    if (demuxer_ && mid) demuxer_->RemoveSink(*mid);
  });
}

// Makes its channel calls directly, without the BlockingCall that DestroyChannel uses, and leaves
// the channels set on their transceivers. The demuxer goes last, after each channel has let go of
// its transport.
void PeerConnection::DetachAllChannels() {
  for (auto& tr : transceivers_) {
    if (auto ch = tr->media_channel()) {
      ch->SendRtcpBye();
      ch->SetRtpTransport(nullptr);
    }
  }
  demuxer_.reset();
}

StatsReports PeerConnection::ChannelStats(double now_ms) const {
  StatsReports out;
  bool bwe = false;
  for (const auto& tr : transceivers_) {
    auto ch = tr->media_channel();
    if (!ch) continue;
    StatsReports reports = ch->GetLegacyStats(now_ms);
    if (auto video = std::dynamic_pointer_cast<cricket::VideoMediaChannel>(ch))
      cricket::AddVideoLegacyValues(*video, &reports);
    for (auto& r : reports) {
      // One estimate for the whole bundled transport.
      if (r.type == "VideoBwe") {
        // With two video channels that each report an estimate, the first one in transceiver order
        // is kept and the second is dropped.
        if (bwe) continue;
        bwe = true;
      }
      out.push_back(std::move(r));
    }
  }
  return out;
}

}  // namespace webrtc
