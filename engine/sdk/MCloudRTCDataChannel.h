#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "engine/pc/data_channel_proxy.h"
#include "engine/sdk/MCloudRTCDataBuffer.h"

enum MCloudRTCDataChannelState : int {
  MCloudRTCDataChannelStateConnecting = 0,
  MCloudRTCDataChannelStateOpen = 1,
  MCloudRTCDataChannelStateClosing = 2,
  MCloudRTCDataChannelStateClosed = 3,
};

class MCloudRTCDataChannel;

// Called on the engine's signaling thread; may call back into the channel.
class MCloudRTCDataChannelDelegate {
 public:
  virtual ~MCloudRTCDataChannelDelegate() = default;
  virtual void dataChannelDidChangeState(MCloudRTCDataChannel* dataChannel) = 0;
  virtual void dataChannel(MCloudRTCDataChannel* dataChannel, const MCloudRTCDataBuffer& buffer) = 0;
  virtual void dataChannelDidChangeBufferedAmount(MCloudRTCDataChannel* dataChannel, uint64_t amount) {
    (void)dataChannel, (void)amount;
  }
};

// The platform handle of one data channel. The delegate is held weakly.
class MCloudRTCDataChannel : private webrtc::DataChannelObserver {
 public:
  explicit MCloudRTCDataChannel(std::shared_ptr<webrtc::DataChannelProxy> native);
  ~MCloudRTCDataChannel() override;

  const std::string& label() const { return native_->label(); }
  bool isOrdered() const { return native_->ordered(); }
  int maxRetransmits() const { return native_->maxRetransmits().value_or(-1); }
  int maxPacketLifeTime() const { return native_->maxRetransmitTime().value_or(-1); }
  const std::string& protocol() const { return native_->protocol(); }
  bool isNegotiated() const { return native_->negotiated(); }
  int channelId() const { return native_->id(); }
  MCloudRTCDataChannelState readyState() const { return static_cast<MCloudRTCDataChannelState>(native_->state()); }
  uint64_t bufferedAmount() const { return native_->buffered_amount(); }

  void setDelegate(std::weak_ptr<MCloudRTCDataChannelDelegate> delegate);
  std::shared_ptr<MCloudRTCDataChannelDelegate> delegate() const;
  // False when the channel is not open.
  bool sendData(const MCloudRTCDataBuffer& data);
  void close();
  const std::shared_ptr<webrtc::DataChannelProxy>& nativeDataChannel() const { return native_; }

  static const char* stringForState(MCloudRTCDataChannelState state);

 private:
  void OnStateChange() override;
  void OnMessage(const webrtc::DataBuffer& buffer) override;
  void OnBufferedAmountChange(uint64_t sent) override;

  std::shared_ptr<webrtc::DataChannelProxy> native_;
  mutable std::mutex mu_;
  std::weak_ptr<MCloudRTCDataChannelDelegate> delegate_;
};
