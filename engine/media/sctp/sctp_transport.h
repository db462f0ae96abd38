#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <sys/types.h>
#include <vector>

#include "engine/media/sctp/kcp_session.h"
#include "engine/media/sctp/sctp_transport_internal.h"
#include "engine/media/sctp/sdes_aes_codec.h"

struct socket;

namespace rtc {
class PacketTransportInternal;
class Thread;
}
struct sctp_rcvinfo;

namespace cricket {

// One SCTP association over usrsctp's AF_CONN interface: packets leave through the packet sender (the
// DTLS transport) and come in through OnPacketRead. Created, used and destroyed on the network
// sequence; usrsctp's own threads only ever post tasks to it through `post_task`. The observer is
// called on the network sequence.
class SctpTransport : public SctpTransportInternal {
 public:
  using TaskPoster = std::function<void(std::function<void()> task)>;
  using DelayedTaskPoster = std::function<void(std::function<void()> task, int64_t delay_ms)>;
  using PacketSender = std::function<void(const uint8_t* data, size_t size)>;

  static constexpr int kKcpHeaderSize = 24;

  // `post_task` runs a task later on the network sequence; it must accept tasks from any thread.
  // `post_delayed` does the same after a delay (the KCP mode's timer); without it KCP only moves on
  // input and send.
  explicit SctpTransport(TaskPoster post_task, DelayedTaskPoster post_delayed = nullptr);
  // Posts to `network_thread`, which must outlive the transport.
  explicit SctpTransport(rtc::Thread* network_thread);
  ~SctpTransport() override;
  SctpTransport(const SctpTransport&) = delete;
  SctpTransport& operator=(const SctpTransport&) = delete;

  // Where outgoing SCTP packets go (in place of the DTLS transport); may be set before Start.
  void SetPacketSender(PacketSender sender) { packet_sender_ = std::move(sender); }
  // Sends and receives through a DTLS transport (application data), which must outlive this object.
  void SetDtlsTransport(rtc::PacketTransportInternal* transport);

  void SetObserver(SctpTransportObserver* observer) override { observer_ = observer; }
  bool Start(int local_port, int remote_port, int max_message_size) override;
  bool OpenStream(int sid) override;
  bool OpenStream(int sid, int kcp_conv, int kcp_role) override;
  void SetSdesKeys(const std::string& send_key, const std::string& recv_key) override;
  bool ResetStream(int sid) override;
  SendDataResult SendData(const SendDataParams& params, const std::vector<uint8_t>& payload) override;
  bool ReadyToSendData() const override { return ready_to_send_; }
  int max_message_size() const override { return max_message_size_; }
  std::optional<int> max_outbound_streams() const override { return max_outbound_streams_; }
  std::optional<int> max_inbound_streams() const override { return max_inbound_streams_; }

  // A datagram from the DTLS transport (decrypted SCTP packet).
  void OnPacketRead(const uint8_t* data, size_t size);

  // Called by the usrsctp output callback, on any thread, under the transport map's lock. 0, or the
  // stack's error code when the packet is dropped (SCTP retransmits it).
  int OnOutboundPacketFromSctp(const uint8_t* data, size_t size);
  // KCP's output, on the network sequence, under the transport map's lock.
  int OnKcpOutput(const uint8_t* data, int size);

  bool kcp_active() const { return kcp_ != nullptr; }
  // A datagram of this transport's KCP conversation (told apart from SRTP by its first four bytes).
  bool IsKcpPacket(const uint8_t* data, size_t size) const { return IsKcpDatagram(data, size); }
  int kcp_conv() const { return kcp_conv_; }
  // Called by the socket callbacks, on any thread, under the transport map's lock.
  void OnInboundFromSctp(std::vector<uint8_t> data, uint16_t sid, uint32_t ppid, uint32_t ssn, uint32_t tsn,
                         int flags);
  void OnSendSpaceFromSctp();

 private:
  struct StreamState {
    bool closure_initiated = false;
    bool outgoing_reset_done = false;
    bool incoming_reset_done = false;
  };
  struct PendingSend {
    SendDataParams params;
    uint32_t ppid = 0;
    std::vector<uint8_t> data;
    size_t offset = 0;
  };

  // What usrsctp's output callback returns for a packet it should retransmit later (EINVAL).
  static constexpr int kOutputError = 22;
  // Encrypted packets are built in buffers of this size (an SCTP packet is at most 1191 bytes).
  static constexpr int kCodecBufferSize = 2048;

  struct KcpRecord {
    std::unique_ptr<KcpSession> session;
    uintptr_t transport_id = 0;
    uint8_t role = 0;
  };

  void PostToNetwork(std::function<void(SctpTransport&)> task);
  void CreateKcp(int conv, int role);
  void FreeKcp();
  void ScheduleKcpTimer();
  bool IsKcpDatagram(const uint8_t* data, size_t size) const;
  void KcpInput(const uint8_t* data, size_t size);
  // Keyed: restores the clear datagram. False when the datagram is not KCP.
  bool KcpInputEncrypted(const uint8_t* data, size_t size);
  void KcpRecvLoop();
  void DeliverKcpMessage(std::vector<uint8_t> body);
  const char* KcpTag() const;
  // SDES was asked for: from then on nothing goes out or comes in as clear SCTP.
  bool SdesRequested() const { return sdes_requested_.load(); }
  bool ConfigureSocket();
  void HandleData(std::vector<uint8_t> data, uint16_t sid, uint32_t ppid, uint32_t ssn, uint32_t tsn,
                  int flags);
  void HandleNotification(const std::vector<uint8_t>& data);
  void HandleStreamResetEvent(const uint8_t* data, size_t size);
  void DeliverMessage(uint16_t sid, uint32_t ppid, uint32_t ssn, uint32_t tsn, std::vector<uint8_t> payload);
  void SetReadyToSend();
  // Sends what is left of a message usrsctp took only in part; true when none is left.
  bool ContinuePendingSend();
  void SendQueuedStreamResets();
  void CompleteClosureIfDone(int sid);
  ssize_t SendChunk(const SendDataParams& params, uint32_t ppid, const uint8_t* data, size_t size);

  TaskPoster post_task_;
  DelayedTaskPoster post_delayed_;
  PacketSender packet_sender_;
  SctpTransportObserver* observer_ = nullptr;
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
  uintptr_t id_ = 0;
  struct socket* sock_ = nullptr;
  int local_port_ = kSctpDefaultPort;
  int remote_port_ = kSctpDefaultPort;
  int max_message_size_ = kSctpSendBufferSize;
  bool ready_to_send_ = false;
  std::optional<int> max_outbound_streams_;
  std::optional<int> max_inbound_streams_;

  std::map<int, StreamState> streams_;
  std::set<int> queued_resets_;
  std::set<int> resets_in_flight_;
  std::optional<PendingSend> pending_send_;

  // Thread-safe on its own: usrsctp's threads encrypt outbound packets through it.
  const std::unique_ptr<SdesAesCodec> codec_ = std::make_unique<SdesAesCodec>();
  std::atomic<bool> sdes_requested_{false};
  std::unique_ptr<KcpRecord> kcp_;
  int32_t kcp_conv_ = 0;

  // A message usrsctp hands over in pieces (no MSG_EOR yet).
  std::vector<uint8_t> partial_incoming_;
  std::optional<uint16_t> partial_sid_;
};

}  // namespace cricket
