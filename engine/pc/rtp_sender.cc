/*
 * Ties a local track to a media channel and keeps the send parameters for both. Either end may
 * arrive first: SetTrack and SetMediaChannel each swap their half under mu_, then let Rewire
 * connect the pair with mu_ released. wiring_mu_ is held across swap and rewiring, and is taken
 * before mu_ wherever both are needed. Parameters take a separate path, in which SetParameters
 * checks the application's values against the negotiated ones and passes the accepted set to the
 * channel.
 */
#include "engine/pc/rtp_sender.h"

namespace webrtc {

RtpSender::RtpSender(std::string kind, std::string id, uint32_t ssrc, uint32_t rtx_ssrc)
    : kind_(std::move(kind)), id_(std::move(id)), ssrc_(ssrc), rtx_ssrc_(rtx_ssrc) {
  // The one encoding made here fixes the count, as SetParameters refuses a list of another size.
  RtpEncodingParameters e;
  e.ssrc = ssrc_;
  parameters_.encodings.push_back(e);
}

std::shared_ptr<MediaStreamTrackInterface> RtpSender::track() const {
  std::lock_guard<std::mutex> l(mu_);
  return track_;
}

bool RtpSender::SetTrack(std::shared_ptr<MediaStreamTrackInterface> track) {
  // Null is accepted and detaches the current track; a track of the other kind is refused before
  // anything changes.
  if (track && track->kind() != kind_) return false;
  // Keeps two concurrent calls from rewiring in a different order than they swapped, which could
  // leave the source feeding the wrong sink.
  std::lock_guard<std::mutex> w(wiring_mu_);
  std::shared_ptr<MediaStreamTrackInterface> old;
  std::shared_ptr<cricket::MediaChannel> channel;
  {
    std::lock_guard<std::mutex> l(mu_);
    old = std::move(track_);
    track_ = track;
    channel = channel_;
  }
  // The channel is the same on both sides here, so just the track's half of the wiring moves.
  Rewire(old, channel, track, channel);
  return true;
}

void RtpSender::Rewire(const std::shared_ptr<MediaStreamTrackInterface>& old_track,
                       const std::shared_ptr<cricket::MediaChannel>& old_channel,
                       const std::shared_ptr<MediaStreamTrackInterface>& track,
                       const std::shared_ptr<cricket::MediaChannel>& channel) {
  auto source_of = [](const std::shared_ptr<MediaStreamTrackInterface>& t) -> VideoTrackSourceInterface* {
    auto v = std::dynamic_pointer_cast<VideoTrackInterface>(t);
    return v ? v->GetSource().get() : nullptr;
  };
  // The cast gives null for a channel that takes no video frames, and the source steps below are
  // then skipped.
  auto old_sink = dynamic_cast<VideoSinkInterface*>(old_channel.get());
  auto sink = dynamic_cast<VideoSinkInterface*>(channel.get());
  VideoTrackSourceInterface* old_source = source_of(old_track);
  VideoTrackSourceInterface* source = source_of(track);
  // Detaches when either end of the pair changed; an unchanged pair keeps its feed without a gap.
  if (old_source && old_sink && (old_source != source || old_sink != sink)) old_source->RemoveSink(old_sink);
  if (source && sink) source->AddSink(sink);
  if (channel && source) channel->SetScreencast(source->is_screencast());
  if (channel) channel->SetSendMuted(track == nullptr || !track->enabled());
  // A change of channel alone keeps the observer, since it looks up channel_ each time it fires.
  if (track != old_track) {
    enabled_observer_.reset();
    if (track) {
      // Weakly held: a change racing with the sender's end finds nothing to mute.
      std::weak_ptr<MediaStreamTrackInterface> weak_track = track;
      enabled_observer_ = std::make_shared<MediaStreamTrackInterface::EnabledObserver>(
          [this, weak_track](bool enabled) {
            std::lock_guard<std::mutex> w(wiring_mu_);
            std::shared_ptr<cricket::MediaChannel> ch;
            {
              std::lock_guard<std::mutex> l(mu_);
              // A late notification from a replaced track must not alter the muting of the current
              // one.
              if (track_ != weak_track.lock()) return;
              ch = channel_;
            }
            if (ch) ch->SetSendMuted(!enabled);
          });
      track->AddEnabledObserver(enabled_observer_);
    }
  }
}

std::vector<std::string> RtpSender::stream_ids() const {
  std::lock_guard<std::mutex> l(mu_);
  return stream_ids_;
}

void RtpSender::SetStreams(std::vector<std::string> stream_ids) {
  std::lock_guard<std::mutex> l(mu_);
  stream_ids_ = std::move(stream_ids);
}

RtpParameters RtpSender::GetParameters() const {
  std::lock_guard<std::mutex> l(mu_);
  RtpParameters p = parameters_;
  // Stamped on the copy: "0" at first, then one higher after each accepted SetParameters.
  p.transaction_id = std::to_string(transaction_);
  return p;
}

RTCError RtpSender::SetParameters(const RtpParameters& p) {
  std::shared_ptr<cricket::MediaChannel> channel;
  RtpParameters accepted;
  {
    std::lock_guard<std::mutex> l(mu_);
    if (p.encodings.size() != parameters_.encodings.size())
      return RTCError(RTCErrorType::INVALID_MODIFICATION, "The number of encodings cannot change");
    if (p.codecs != parameters_.codecs || p.header_extensions != parameters_.header_extensions)
      return RTCError(RTCErrorType::INVALID_MODIFICATION, "Codecs and extensions are negotiated");
    // The checks finish before the first write, so a rejected call leaves the stored parameters
    // untouched.
    for (size_t i = 0; i < p.encodings.size(); ++i) {
      const auto& e = p.encodings[i];
      if (e.ssrc != parameters_.encodings[i].ssrc)
        return RTCError(RTCErrorType::INVALID_MODIFICATION, "SSRCs cannot change");
      if ((e.max_bitrate_bps && *e.max_bitrate_bps < 0) || (e.min_bitrate_bps && *e.min_bitrate_bps < 0) ||
          (e.max_framerate && *e.max_framerate < 0))
        return RTCError(RTCErrorType::INVALID_RANGE, "Negative limit");
      // Equal limits pass: 300000 for both is accepted, a minimum of 500000 with a maximum of
      // 300000 is not.
      if (e.max_bitrate_bps && e.min_bitrate_bps && *e.min_bitrate_bps > *e.max_bitrate_bps)
        return RTCError(RTCErrorType::INVALID_RANGE, "Minimum bit rate above the maximum");
    }
    // Just these two fields are taken over; a changed mid or RTCP setting in p is ignored without
    // an error.
    parameters_.encodings = p.encodings;
    parameters_.degradation_preference = p.degradation_preference;
    ++transaction_;
    accepted = parameters_;
    channel = channel_;
  }
  // Called on copies after mu_ is released, so the channel can use this sender's getters without
  // deadlocking.
  if (channel) channel->SetSendParameters(accepted);
  return RTCError::OK();
}

void RtpSender::SetMediaChannel(std::shared_ptr<cricket::MediaChannel> channel) {
  std::lock_guard<std::mutex> w(wiring_mu_);
  std::shared_ptr<MediaStreamTrackInterface> track;
  std::shared_ptr<cricket::MediaChannel> old;
  {
    std::lock_guard<std::mutex> l(mu_);
    old = std::move(channel_);
    channel_ = channel;
    track = track_;
  }
  // A null channel detaches the video source from the old one and leaves the track set for the
  // next.
  Rewire(track, old, track, channel);
}

std::shared_ptr<cricket::MediaChannel> RtpSender::media_channel() const {
  std::lock_guard<std::mutex> l(mu_);
  return channel_;
}

// Leaves the encodings and the transaction count alone, so the application's limits survive
// renegotiation.
void RtpSender::SetNegotiated(const std::string& mid, std::vector<RtpCodecParameters> codecs,
                              std::vector<RtpHeaderExtensionParameters> extensions, bool reduced_size) {
  std::lock_guard<std::mutex> l(mu_);
  parameters_.mid = mid;
  parameters_.codecs = std::move(codecs);
  parameters_.header_extensions = std::move(extensions);
  parameters_.rtcp.ssrc = ssrc_;
  parameters_.rtcp.reduced_size = reduced_size;
}

}  // namespace webrtc
