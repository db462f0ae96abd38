/*
 * Keeps the negotiation state of one media section next to its sender and receiver, which are set
 * at construction and read without the lock. The other fields are guarded by one mutex. Stopping
 * is final: it pins the direction to inactive and runs the owner's hook, while a media channel set
 * here is also passed on to the sender.
 */
#include "engine/pc/rtp_transceiver.h"

namespace webrtc {

RtpTransceiver::RtpTransceiver(std::shared_ptr<RtpSender> sender, std::shared_ptr<RtpReceiver> receiver,
                               RtpTransceiverDirection direction)
    : sender_(std::move(sender)), receiver_(std::move(receiver)), direction_(direction) {}

std::optional<std::string> RtpTransceiver::mid() const {
  std::lock_guard<std::mutex> l(mu_);
  return mid_;
}
void RtpTransceiver::set_mid(const std::string& mid) {
  std::lock_guard<std::mutex> l(mu_);
  mid_ = mid;
}
RtpTransceiverDirection RtpTransceiver::direction() const {
  std::lock_guard<std::mutex> l(mu_);
  return direction_;
}
void RtpTransceiver::SetDirection(RtpTransceiverDirection d) {
  std::lock_guard<std::mutex> l(mu_);
  // Ignored after Stop, so a stopped transceiver cannot become active again.
  if (!stopped_) direction_ = d;
}
std::optional<RtpTransceiverDirection> RtpTransceiver::current_direction() const {
  std::lock_guard<std::mutex> l(mu_);
  return current_direction_;
}
void RtpTransceiver::set_current_direction(RtpTransceiverDirection d) {
  std::lock_guard<std::mutex> l(mu_);
  current_direction_ = d;
}
bool RtpTransceiver::stopped() const {
  std::lock_guard<std::mutex> l(mu_);
  return stopped_;
}
void RtpTransceiver::Stop() {
  std::function<void()> hook;
  {
    std::lock_guard<std::mutex> l(mu_);
    // The test on stopped_ lets a single call take the hook, even when two threads stop at once.
    if (!stopped_) hook = std::move(stop_hook_);
    stopped_ = true;
    direction_ = RtpTransceiverDirection::kInactive;
  }
  // Run unlocked because the hook may call SetMediaChannel, which takes the same non-recursive
  // mutex.
  if (hook) hook();
}

void RtpTransceiver::SetStopHook(std::function<void()> hook) {
  std::lock_guard<std::mutex> l(mu_);
  stop_hook_ = std::move(hook);
}
std::vector<cricket::Codec> RtpTransceiver::codec_preferences() const {
  std::lock_guard<std::mutex> l(mu_);
  return codec_preferences_;
}
void RtpTransceiver::SetCodecPreferences(std::vector<cricket::Codec> codecs) {
  std::lock_guard<std::mutex> l(mu_);
  codec_preferences_ = std::move(codecs);
}
std::shared_ptr<cricket::MediaChannel> RtpTransceiver::media_channel() const {
  std::lock_guard<std::mutex> l(mu_);
  return channel_;
}
void RtpTransceiver::SetMediaChannel(std::shared_ptr<cricket::MediaChannel> channel) {
  std::lock_guard<std::mutex> l(mu_);
  channel_ = channel;
  // mu_ is still held while the sender takes its own locks and rewires, so code reached from there
  // must not call this object's locking methods.
  sender_->SetMediaChannel(std::move(channel));
}

}  // namespace webrtc
