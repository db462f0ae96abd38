#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace cricket {

// SCTP payload protocol identifiers of data channels (RFC 8831 section 8, RFC 8832 section 8.1).
enum class SctpPpid : uint32_t {
  kDcep = 50,
  kText = 51,
  kBinaryPartial = 52,  // deprecated
  kBinary = 53,
  kTextPartial = 54,  // deprecated
  kTextEmpty = 56,
  kBinaryEmpty = 57,
};

enum class DataMessageType { kText, kBinary, kControl };

enum SendDataResult { SDR_SUCCESS, SDR_ERROR, SDR_BLOCK };

struct SendDataParams {
  int sid = 0;
  DataMessageType type = DataMessageType::kText;
  bool ordered = true;
  // At most one of the two (partial reliability, RFC 3758).
  std::optional<int> max_rtx_count;
  std::optional<int> max_rtx_ms;
};

struct ReceiveDataParams {
  int sid = 0;
  DataMessageType type = DataMessageType::kText;
  uint32_t ssn = 0;
  uint32_t tsn = 0;
};

// Callbacks from an SCTP transport, all on its network sequence. They may call back into the transport.
class SctpTransportObserver {
 public:
  virtual ~SctpTransportObserver() = default;
  virtual void OnReadyToSend() {}
  virtual void OnAssociationUp() {}
  virtual void OnDataReceived(const ReceiveDataParams& params, std::vector<uint8_t> payload) = 0;
  // The peer reset its outgoing side of `sid`; the transport resets ours in turn.
  virtual void OnClosingProcedureStartedRemotely(int sid) {}
  // Both directions of `sid` are reset: the stream id may be used again.
  virtual void OnClosingProcedureComplete(int sid) {}
  virtual void OnClosedAbruptly() {}
};

// Data-channel transport: SCTP over DTLS (or, later, other carriers on the same datagram path).
class SctpTransportInternal {
 public:
  // The stack's send space; also the default and the upper limit of the maximum message size.
  static constexpr int kSctpSendBufferSize = 524288;
  static constexpr int kSctpDefaultPort = 5000;
  static constexpr int kMaxSctpStreams = 1024;

  // What to pass to Start for the peer's a=max-message-size (RFC 8841 section 6): 0 (any size) and
  // anything above our send space become the send space; absent means the 64 KiB default.
  static int ClampMaxMessageSize(std::optional<int> remote) {
    if (!remote) return 65536;
    if (*remote <= 0 || *remote > kSctpSendBufferSize) return kSctpSendBufferSize;
    return *remote;
  }

  virtual ~SctpTransportInternal() = default;

  virtual void SetObserver(SctpTransportObserver* observer) = 0;
  // Starts the association. `max_message_size` is the peer's a=max-message-size (RFC 8841).
  virtual bool Start(int local_port, int remote_port, int max_message_size) = 0;
  virtual bool OpenStream(int sid) = 0;
  // Opens `sid`; a conversation id of 1 or more also starts the transport's KCP mode (the first one
  // wins). `kcp_role` only selects the log tag.
  virtual bool OpenStream(int sid, int kcp_conv, int kcp_role) {
    (void)kcp_conv;
    (void)kcp_role;
    return OpenStream(sid);
  }
  // SDES keys (key then salt) of a session keyed without DTLS: from now on SCTP packets and KCP
  // payloads are encrypted. Never logged.
  virtual void SetSdesKeys(const std::string& send_key, const std::string& recv_key) {
    (void)send_key;
    (void)recv_key;
  }
  // Closes `sid` by resetting its outgoing stream (RFC 8831 section 6.7).
  virtual bool ResetStream(int sid) = 0;
  virtual SendDataResult SendData(const SendDataParams& params, const std::vector<uint8_t>& payload) = 0;
  virtual bool ReadyToSendData() const = 0;
  virtual int max_message_size() const = 0;
  virtual std::optional<int> max_outbound_streams() const = 0;
  virtual std::optional<int> max_inbound_streams() const = 0;
};

}  // namespace cricket
