// Application messages carried in SEI NAL units of the local and remote video streams.
#include "sdk/MirelRtcRoom/common/RTCClient+State.h"
#include "sdk/util/RTCLogging.h"

// Carries application messages both ways: outgoing data is queued through the shared seiCtr, which
// is then given the encoder's packets, and received data is formatted and passed to the delegate.
// The seiCtr pointer is copied under mu_ and used outside it; without one, sending does nothing
// and the encoder hook returns 0.
void RTCClient::sendSEIMsg(const std::vector<uint8_t>& data, int32_t repeatCount) {
  std::shared_ptr<RtcSeiMessageCtr> sei;
  {
    std::lock_guard<std::recursive_mutex> lock(mu_);
    sei = s_->seiCtr;
  }
  if (sei) sei->addSei(data, repeatCount);
}

int32_t RTCClient::onVideoEncoderPacket(std::span<uint8_t> buffer, const std::string& codecType, bool isKeyframe) {
  std::shared_ptr<RtcSeiMessageCtr> sei;
  {
    std::lock_guard<std::recursive_mutex> lock(mu_);
    sei = s_->seiCtr;
  }
  return sei ? sei->onVideoEncoderPacket(buffer, codecType, isKeyframe) : 0;
}

void RTCClient::onVideoDecoderReceivedSEI(const std::string& codecType, std::span<const uint8_t> data, uint32_t ssrc) {
  auto d = delegate();
  if (!d || !d->respondsToDidNotifySEIArrival()) return;
  auto config = clientData();
  // The limit is inclusive: 16 bytes are dropped, 17 go on.
  if (config && config->isIgnoreUnknownSEI && data.size() <= 16) return;
  auto channel = signalingChannel();
  const std::optional<int64_t> userId = channel ? channel->getUserIDBySSRC(std::to_string(ssrc)) : std::nullopt;
  RTCLogInfo("onVideoDecoderReceivedSEI ssrc:%u, uid:%lld, data:%zu bytes", ssrc,
             static_cast<long long>(userId.value_or(0)), data.size());
  const std::optional<std::vector<uint8_t>> payload = RtcSeiMessageCtr::formatNSData(data, codecType);
  // An unknown sender is reported as user 0, and data that cannot be formatted as an empty
  // payload.
  d->didNotifySEIArrival(this, userId.value_or(0), payload.value_or(std::vector<uint8_t>{}));
}
