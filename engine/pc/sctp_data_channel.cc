/*
 * Runs one data channel over a shared SCTP transport, from the opening handshake through queued
 * sending to the stream reset. OnTransportReady drives progress: it adds the stream, sends the
 * pending handshake message, opens the channel and flushes the queue, and can be called again to
 * resume where a blocked send stopped it. Close lets queued messages drain before the stream is
 * removed, whereas a transport failure drops them. State and queue have no lock, so calls need to
 * be serialized, and observer callbacks run inside them.
 */
#include "engine/pc/sctp_data_channel.h"

#include "engine/pc/sctp_utils.h"

namespace webrtc {

SctpDataChannel::SctpDataChannel(SctpDataChannelControllerInterface* controller, std::string label,
                                 const DataChannelInit& config, bool remote_opened)
    : controller_(controller), label_(std::move(label)), config_(config) {
  // A negotiated channel exchanges no handshake messages; otherwise the side that opened it sends
  // the open and the other side the ack.
  if (config_.negotiated) {
    handshake_ = Handshake::kNone;
  } else {
    handshake_ = remote_opened ? Handshake::kSendAck : Handshake::kSendOpen;
  }
}

SctpDataChannel::~SctpDataChannel() = default;

void SctpDataChannel::SetState(DataState state) {
  if (state_ == state) return;
  // Stored before the callback, so an observer that reads the state or calls back in sees the new
  // value.
  state_ = state;
  if (observer_) observer_->OnStateChange();
}

void SctpDataChannel::DetachController() {
  OnTransportClosed();
  controller_ = nullptr;
}

void SctpDataChannel::OnTransportReady() {
  if (!controller_ || state_ == DataState::kClosed || closing_started_) return;
  // A negative id means no stream is assigned yet; a later call picks the work up.
  if (config_.id < 0 || !controller_->ReadyToSendData()) return;
  if (!stream_added_) {
    if (!controller_->AddSctpDataStream(config_.id)) {
      SetState(DataState::kClosed);
      return;
    }
    // Remembered so that a retry after a blocked handshake message does not add the stream twice.
    stream_added_ = true;
  }
  if (handshake_ == Handshake::kSendOpen) {
    std::vector<uint8_t> open;
    if (!WriteDataChannelOpenMessage(label_, config_, &open)) {
      SetState(DataState::kClosed);
      return;
    }
    if (!SendControl(open)) return;  // retried when the transport is ready again
    handshake_ = Handshake::kWaitingForAck;
  } else if (handshake_ == Handshake::kSendAck) {
    if (!SendControl(WriteDataChannelOpenAckMessage())) return;
    handshake_ = Handshake::kDone;
  }
  // Opens without waiting for the ack; SendNow keeps messages ordered until it arrives.
  if (state_ == DataState::kConnecting) SetState(DataState::kOpen);
  FlushQueue();
}

bool SctpDataChannel::SendControl(const std::vector<uint8_t>& message) {
  cricket::SendDataParams params;
  params.sid = config_.id;
  params.type = cricket::DataMessageType::kControl;
  params.ordered = true;  // DCEP messages are always reliable and ordered (RFC 8832 section 6)
  return controller_->SendData(params, message) == cricket::SDR_SUCCESS;
}

bool SctpDataChannel::Send(const DataBuffer& buffer) {
  if (!controller_ || state_ != DataState::kOpen) return false;
  if (buffer.size() > controller_->MaxMessageSize()) return false;
  // Sent directly just when nothing is queued, or the message would overtake earlier ones.
  if (queued_.empty() && SendNow(buffer)) return true;
  if (state_ != DataState::kOpen) return false;  // the send failed for good
  // Reached when the transport is blocked, so true means accepted, not necessarily sent.
  queued_.push_back(buffer);
  buffered_amount_ += buffer.size();
  return true;
}

bool SctpDataChannel::SendNow(const DataBuffer& buffer) {
  cricket::SendDataParams params;
  params.sid = config_.id;
  params.type = buffer.binary ? cricket::DataMessageType::kBinary : cricket::DataMessageType::kText;
  // Until the peer acknowledged the open, user data stays ordered behind it (RFC 8832 section 6).
  params.ordered = config_.ordered || handshake_ == Handshake::kWaitingForAck;
  params.max_rtx_count = config_.maxRetransmits;
  params.max_rtx_ms = config_.maxRetransmitTime;
  cricket::SendDataResult result = controller_->SendData(params, buffer.data);
  if (result == cricket::SDR_SUCCESS) {
    ++messages_sent_;
    bytes_sent_ += buffer.size();
    return true;
  }
  if (result == cricket::SDR_ERROR) {
    // The stream is gone or the association failed: close the channel.
    queued_.clear();
    buffered_amount_ = 0;
    // The queue must be empty by now, as MaybeFinishClosing waits for one that is not.
    Close();
  }
  return false;
}

bool SctpDataChannel::FlushQueue() {
  while (!queued_.empty() && state_ != DataState::kClosed) {
    DataBuffer& front = queued_.front();
    // On failure SendNow may have cleared the queue and left `front` dangling, hence the immediate
    // return.
    if (!SendNow(front)) return false;
    uint64_t size = front.size();
    buffered_amount_ -= size;
    // Removed before the callback, so an observer calling Send finds the queue consistent. With
    // 100 and 50 bytes queued, the first callback reports 100 while buffered_amount_ is already
    // 50.
    queued_.pop_front();
    if (observer_) observer_->OnBufferedAmountChange(size);
  }
  // Completes a Close that was waiting for these messages.
  if (state_ == DataState::kClosing) MaybeFinishClosing();
  return queued_.empty();
}

void SctpDataChannel::Close() {
  if (state_ == DataState::kClosed || state_ == DataState::kClosing) return;
  SetState(DataState::kClosing);
  MaybeFinishClosing();
}

void SctpDataChannel::MaybeFinishClosing() {
  if (closing_started_ || !queued_.empty()) return;
  closing_started_ = true;
  // With a stream in place, kClosed follows later through OnClosingProcedureComplete; without one
  // there is nothing to reset and the channel closes at once.
  if (stream_added_ && controller_) {
    controller_->RemoveSctpDataStream(config_.id);
  } else {
    SetState(DataState::kClosed);
  }
}

void SctpDataChannel::OnDataReceived(cricket::DataMessageType type, std::vector<uint8_t> payload) {
  // Control messages end here and are neither counted nor shown to the observer.
  if (type == cricket::DataMessageType::kControl) {
    if (handshake_ == Handshake::kWaitingForAck && IsDataChannelOpenAckMessage(payload.data(), payload.size()))
      handshake_ = Handshake::kDone;
    return;
  }
  // Data from the peer implies it saw our open.
  if (handshake_ == Handshake::kWaitingForAck) handshake_ = Handshake::kDone;
  // Data arriving before the channel opens or once it is closing is dropped uncounted.
  if (state_ != DataState::kOpen) return;
  ++messages_received_;
  bytes_received_ += payload.size();
  if (observer_) observer_->OnMessage(DataBuffer(std::move(payload), type == cricket::DataMessageType::kBinary));
}

void SctpDataChannel::OnClosingProcedureStartedRemotely() {
  // The transport resets our outgoing stream in turn; nothing more is sent.
  closing_started_ = true;
  queued_.clear();
  buffered_amount_ = 0;
  if (state_ != DataState::kClosed) SetState(DataState::kClosing);
}

void SctpDataChannel::OnClosingProcedureComplete() { SetState(DataState::kClosed); }

void SctpDataChannel::OnTransportClosed() {
  queued_.clear();
  buffered_amount_ = 0;
  SetState(DataState::kClosed);
}

}  // namespace webrtc
