#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/media/sctp/sctp_transport_internal.h"
#include "engine/pc/sctp_data_channel.h"
#include "engine/rtc_base/ssl_stream_adapter.h"

namespace webrtc {

// The data channels of one SCTP transport: stream ids by DTLS role, DCEP on both sides, routing of
// messages and stream resets. Lives on the network sequence with the transport, which must outlive it.
class DataChannelController : public cricket::SctpTransportObserver,
                              public SctpDataChannelControllerInterface {
 public:
  using DataChannelCallback = std::function<void(std::shared_ptr<SctpDataChannel>)>;

  explicit DataChannelController(cricket::SctpTransportInternal* transport);
  ~DataChannelController() override;

  // The DTLS role picks the stream ids: the client uses even ones, the server odd (RFC 8832 section 6).
  // Channels created before the role is known get their id here.
  void SetSslRole(rtc::SSLRole role);
  // Every stream opened from now on asks the transport for KCP mode with this conversation id.
  void SetKcpConversation(int conv) { kcp_conv_ = conv; }
  // Null when the configuration is invalid or its id is taken.
  std::shared_ptr<SctpDataChannel> CreateDataChannel(const std::string& label, const DataChannelInit& config);
  // Channels the peer opens through DCEP.
  void SetOnDataChannel(DataChannelCallback callback) { on_data_channel_ = std::move(callback); }

  // cricket::SctpTransportObserver
  void OnReadyToSend() override;
  void OnAssociationUp() override;
  void OnDataReceived(const cricket::ReceiveDataParams& params, std::vector<uint8_t> payload) override;
  void OnClosingProcedureStartedRemotely(int sid) override;
  void OnClosingProcedureComplete(int sid) override;
  void OnClosedAbruptly() override;

  // SctpDataChannelControllerInterface
  cricket::SendDataResult SendData(const cricket::SendDataParams& params,
                                   const std::vector<uint8_t>& payload) override;
  bool AddSctpDataStream(int sid) override;
  void RemoveSctpDataStream(int sid) override;
  bool ReadyToSendData() const override;
  size_t MaxMessageSize() const override;

 private:
  std::optional<int> AllocateSid() const;
  void HandleOpenMessage(int sid, const std::vector<uint8_t>& payload);

  cricket::SctpTransportInternal* transport_;
  int kcp_conv_ = 0;
  std::optional<rtc::SSLRole> role_;
  std::map<int, std::shared_ptr<SctpDataChannel>> channels_;
  std::vector<std::shared_ptr<SctpDataChannel>> pending_sid_;
  DataChannelCallback on_data_channel_;
};

}  // namespace webrtc
