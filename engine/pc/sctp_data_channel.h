#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "engine/media/sctp/sctp_transport_internal.h"
#include "engine/pc/data_channel_interface.h"

namespace webrtc {

// What a channel needs of its controller: the SCTP streams and the send path.
class SctpDataChannelControllerInterface {
 public:
  virtual ~SctpDataChannelControllerInterface() = default;
  virtual cricket::SendDataResult SendData(const cricket::SendDataParams& params,
                                           const std::vector<uint8_t>& payload) = 0;
  virtual bool AddSctpDataStream(int sid) = 0;
  virtual void RemoveSctpDataStream(int sid) = 0;
  virtual bool ReadyToSendData() const = 0;
  virtual size_t MaxMessageSize() const = 0;
};

// One data channel (RFC 8831) on an SCTP stream pair. Created by the DataChannelController, lives on
// the network sequence; observer calls happen there. Messages the transport cannot take yet wait in
// order in the channel (buffered_amount).
class SctpDataChannel {
 public:
  SctpDataChannel(SctpDataChannelControllerInterface* controller, std::string label,
                  const DataChannelInit& config, bool remote_opened);
  ~SctpDataChannel();

  void RegisterObserver(DataChannelObserver* observer) { observer_ = observer; }
  void UnregisterObserver() { observer_ = nullptr; }

  const std::string& label() const { return label_; }
  const std::string& protocol() const { return config_.protocol; }
  int id() const { return config_.id; }
  bool ordered() const { return config_.ordered; }
  std::optional<int> maxRetransmits() const { return config_.maxRetransmits; }
  std::optional<int> maxPacketLifeTime() const { return config_.maxRetransmitTime; }
  bool negotiated() const { return config_.negotiated; }
  DataState state() const { return state_; }
  uint64_t buffered_amount() const { return buffered_amount_; }
  uint32_t messages_sent() const { return messages_sent_; }
  uint32_t messages_received() const { return messages_received_; }
  uint64_t bytes_sent() const { return bytes_sent_; }
  uint64_t bytes_received() const { return bytes_received_; }

  // False when the channel is not open or the message is larger than the peer accepts.
  bool Send(const DataBuffer& buffer);
  // Closing handshake: the outgoing stream is reset after what is queued has been sent.
  void Close();

  // From the controller.
  void SetSctpSid(int sid) { config_.id = sid; }
  void OnTransportReady();
  void OnDataReceived(cricket::DataMessageType type, std::vector<uint8_t> payload);
  void OnClosingProcedureStartedRemotely();
  void OnClosingProcedureComplete();
  void OnTransportClosed();
  // The controller is going away: the channel closes and never calls it again.
  void DetachController();

 private:
  enum class Handshake { kNone, kSendOpen, kWaitingForAck, kSendAck, kDone };

  bool SendControl(const std::vector<uint8_t>& message);
  // Sends queued messages in order; true when the queue is empty.
  bool FlushQueue();
  // False when the transport blocked (the message stays queued).
  bool SendNow(const DataBuffer& buffer);
  void MaybeFinishClosing();
  void SetState(DataState state);

  SctpDataChannelControllerInterface* controller_;
  std::string label_;
  DataChannelInit config_;
  DataChannelObserver* observer_ = nullptr;
  DataState state_ = DataState::kConnecting;
  Handshake handshake_;
  bool stream_added_ = false;
  bool closing_started_ = false;
  std::deque<DataBuffer> queued_;
  uint64_t buffered_amount_ = 0;
  uint32_t messages_sent_ = 0;
  uint32_t messages_received_ = 0;
  uint64_t bytes_sent_ = 0;
  uint64_t bytes_received_ = 0;
};

}  // namespace webrtc
