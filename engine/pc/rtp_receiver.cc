/*
 * Holds the remote track of a transceiver together with what negotiation says about it: streams,
 * SSRCs, parameters and whether the remote side sends. The track is made once in the constructor
 * and read without the lock; the mutable state is guarded by one mutex, and the getters return
 * copies, so a caller never holds a reference into guarded data.
 */
#include "engine/pc/rtp_receiver.h"

namespace webrtc {

RtpReceiver::RtpReceiver(std::string kind, std::string id) : kind_(std::move(kind)), id_(std::move(id)) {
  // A kind other than audio yields a video track.
  if (kind_ == MediaStreamTrackInterface::kAudioKind) {
    track_ = std::make_shared<AudioTrackInterface>(id_, std::make_shared<AudioSourceInterface>());
  } else {
    track_ = std::make_shared<VideoTrackInterface>(id_, std::make_shared<VideoTrackSourceInterface>());
  }
}

std::vector<std::string> RtpReceiver::stream_ids() const {
  std::lock_guard<std::mutex> l(mu_);
  std::vector<std::string> ids;
  for (const auto& s : streams_) ids.push_back(s->id());
  return ids;
}

std::vector<std::shared_ptr<MediaStreamInterface>> RtpReceiver::streams() const {
  std::lock_guard<std::mutex> l(mu_);
  return streams_;
}

void RtpReceiver::SetStreams(const std::vector<std::string>& stream_ids) {
  std::lock_guard<std::mutex> l(mu_);
  // Streams are rebuilt on each call, even for unchanged ids, so pointers obtained earlier refer
  // to older objects. The one track is added to each new stream; an empty list leaves it in none.
  streams_.clear();
  for (const auto& id : stream_ids) {
    auto s = std::make_shared<MediaStreamInterface>(id);
    if (auto a = std::dynamic_pointer_cast<AudioTrackInterface>(track_)) s->AddTrack(a);
    if (auto v = std::dynamic_pointer_cast<VideoTrackInterface>(track_)) s->AddTrack(v);
    streams_.push_back(std::move(s));
  }
}

std::vector<uint32_t> RtpReceiver::ssrcs() const {
  std::lock_guard<std::mutex> l(mu_);
  return ssrcs_;
}

void RtpReceiver::SetSsrcs(std::vector<uint32_t> ssrcs) {
  std::lock_guard<std::mutex> l(mu_);
  ssrcs_ = std::move(ssrcs);
}

RtpParameters RtpReceiver::GetParameters() const {
  std::lock_guard<std::mutex> l(mu_);
  return parameters_;
}

void RtpReceiver::SetParameters(RtpParameters p) {
  std::lock_guard<std::mutex> l(mu_);
  parameters_ = std::move(p);
}

bool RtpReceiver::remote_sending() const {
  std::lock_guard<std::mutex> l(mu_);
  return remote_sending_;
}

void RtpReceiver::set_remote_sending(bool sending) {
  std::lock_guard<std::mutex> l(mu_);
  remote_sending_ = sending;
}

}  // namespace webrtc
