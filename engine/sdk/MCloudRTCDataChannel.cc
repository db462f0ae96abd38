#include "engine/sdk/MCloudRTCDataChannel.h"

MCloudRTCDataChannel::MCloudRTCDataChannel(std::shared_ptr<webrtc::DataChannelProxy> native)
    : native_(std::move(native)) {
  native_->RegisterObserver(this);
}

MCloudRTCDataChannel::~MCloudRTCDataChannel() { native_->UnregisterObserver(); }

void MCloudRTCDataChannel::setDelegate(std::weak_ptr<MCloudRTCDataChannelDelegate> delegate) {
  std::lock_guard<std::mutex> l(mu_);
  delegate_ = std::move(delegate);
}

std::shared_ptr<MCloudRTCDataChannelDelegate> MCloudRTCDataChannel::delegate() const {
  std::lock_guard<std::mutex> l(mu_);
  return delegate_.lock();
}

bool MCloudRTCDataChannel::sendData(const MCloudRTCDataBuffer& data) {
  return native_->Send(webrtc::DataBuffer(data.data, data.isBinary));
}

void MCloudRTCDataChannel::close() { native_->Close(); }

const char* MCloudRTCDataChannel::stringForState(MCloudRTCDataChannelState state) {
  switch (state) {
    case MCloudRTCDataChannelStateConnecting: return "Connecting";
    case MCloudRTCDataChannelStateOpen: return "Open";
    case MCloudRTCDataChannelStateClosing: return "Closing";
    case MCloudRTCDataChannelStateClosed: return "Closed";
  }
  return "";
}

void MCloudRTCDataChannel::OnStateChange() {
  if (auto d = delegate()) d->dataChannelDidChangeState(this);
}

void MCloudRTCDataChannel::OnMessage(const webrtc::DataBuffer& buffer) {
  if (auto d = delegate()) d->dataChannel(this, MCloudRTCDataBuffer(buffer.data, buffer.binary));
}

void MCloudRTCDataChannel::OnBufferedAmountChange(uint64_t) {
  if (auto d = delegate()) d->dataChannelDidChangeBufferedAmount(this, native_->buffered_amount());
}
