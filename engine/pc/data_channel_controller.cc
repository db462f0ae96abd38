#include "engine/pc/data_channel_controller.h"

#include "engine/pc/sctp_utils.h"

namespace webrtc {

DataChannelController::DataChannelController(cricket::SctpTransportInternal* transport)
    : transport_(transport) {
  transport_->SetObserver(this);
}

DataChannelController::~DataChannelController() {
  transport_->SetObserver(nullptr);
  for (auto& [sid, channel] : channels_) channel->DetachController();
  for (auto& channel : pending_sid_) channel->DetachController();
}

std::optional<int> DataChannelController::AllocateSid() const {
  if (!role_) return std::nullopt;
  int limit = transport_->max_outbound_streams().value_or(cricket::SctpTransportInternal::kMaxSctpStreams);
  for (int sid = *role_ == rtc::SSL_CLIENT ? 0 : 1; sid < limit; sid += 2) {
    if (!channels_.count(sid)) return sid;
  }
  return std::nullopt;
}

void DataChannelController::SetSslRole(rtc::SSLRole role) {
  role_ = role;
  auto pending = std::move(pending_sid_);
  pending_sid_.clear();
  for (auto& channel : pending) {
    auto sid = AllocateSid();
    if (!sid) {
      channel->OnTransportClosed();
      continue;
    }
    channel->SetSctpSid(*sid);
    channels_[*sid] = channel;
    channel->OnTransportReady();
  }
}

std::shared_ptr<SctpDataChannel> DataChannelController::CreateDataChannel(const std::string& label,
                                                                          const DataChannelInit& config) {
  if (config.maxRetransmits && config.maxRetransmitTime) return nullptr;
  if ((config.maxRetransmits && *config.maxRetransmits < 0) ||
      (config.maxRetransmitTime && *config.maxRetransmitTime < 0)) {
    return nullptr;
  }
  if (label.size() > 0xffff || config.protocol.size() > 0xffff) return nullptr;
  DataChannelInit c = config;
  if (c.negotiated && c.id < 0) return nullptr;
  if (c.id >= cricket::SctpTransportInternal::kMaxSctpStreams) return nullptr;
  if (c.id >= 0 && channels_.count(c.id)) return nullptr;
  auto channel = std::make_shared<SctpDataChannel>(this, label, c, false);
  if (c.id < 0) {
    auto sid = AllocateSid();
    if (!sid) {
      if (role_) return nullptr;  // no stream id left
      pending_sid_.push_back(channel);
      return channel;
    }
    channel->SetSctpSid(*sid);
  }
  channels_[channel->id()] = channel;
  channel->OnTransportReady();
  return channel;
}

void DataChannelController::OnAssociationUp() {}

void DataChannelController::OnReadyToSend() {
  // Copy: channels may close and leave the map while we walk it.
  auto channels = channels_;
  for (auto& [sid, channel] : channels) channel->OnTransportReady();
}

void DataChannelController::OnDataReceived(const cricket::ReceiveDataParams& params,
                                           std::vector<uint8_t> payload) {
  auto it = channels_.find(params.sid);
  if (params.type == cricket::DataMessageType::kControl &&
      IsDataChannelOpenMessage(payload.data(), payload.size())) {
    if (it == channels_.end()) HandleOpenMessage(params.sid, payload);
    return;  // an OPEN for a stream in use is a protocol error; ignore it
  }
  if (it == channels_.end()) return;
  auto channel = it->second;
  channel->OnDataReceived(params.type, std::move(payload));
}

void DataChannelController::HandleOpenMessage(int sid, const std::vector<uint8_t>& payload) {
  auto open = ParseDataChannelOpenMessage(payload.data(), payload.size());
  if (!open || sid >= cricket::SctpTransportInternal::kMaxSctpStreams) return;
  // A peer using our parity for its ids would collide with our own channels.
  if (role_ && (sid % 2 == 0) == (*role_ == rtc::SSL_CLIENT)) return;
  DataChannelInit config = open->config;
  config.id = sid;
  config.negotiated = false;
  auto channel = std::make_shared<SctpDataChannel>(this, open->label, config, true);
  channels_[sid] = channel;
  channel->OnTransportReady();
  if (on_data_channel_) on_data_channel_(channel);
}

void DataChannelController::OnClosingProcedureStartedRemotely(int sid) {
  auto it = channels_.find(sid);
  if (it != channels_.end()) it->second->OnClosingProcedureStartedRemotely();
}

void DataChannelController::OnClosingProcedureComplete(int sid) {
  auto it = channels_.find(sid);
  if (it == channels_.end()) return;
  auto channel = it->second;
  channels_.erase(it);  // the id is free again
  channel->OnClosingProcedureComplete();
}

void DataChannelController::OnClosedAbruptly() {
  auto channels = std::move(channels_);
  channels_.clear();
  for (auto& [sid, channel] : channels) channel->OnTransportClosed();
}

cricket::SendDataResult DataChannelController::SendData(const cricket::SendDataParams& params,
                                                        const std::vector<uint8_t>& payload) {
  return transport_->SendData(params, payload);
}

bool DataChannelController::AddSctpDataStream(int sid) {
  // The role only tags the transport's KCP log lines.
  return transport_->OpenStream(sid, kcp_conv_, role_ && *role_ == rtc::SSL_CLIENT ? 1 : 0);
}

void DataChannelController::RemoveSctpDataStream(int sid) { transport_->ResetStream(sid); }

bool DataChannelController::ReadyToSendData() const { return transport_->ReadyToSendData(); }

size_t DataChannelController::MaxMessageSize() const {
  return static_cast<size_t>(transport_->max_message_size());
}

}  // namespace webrtc
