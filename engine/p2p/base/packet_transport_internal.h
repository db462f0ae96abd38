#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>

namespace rtc {

// Flags for SendPacket.
enum PacketFlags : int {
  PF_NORMAL = 0x00,
};

// A datagram transport seen from the layer above it (DTLS, SRTP, SCTP).
// Implementations live on one thread (the network thread); every method is
// called there and every callback fires there. Callbacks may call
// SendPacket from inside, but must not destroy the transport.
class PacketTransportInternal {
 public:
  // `packet_time_us` is the receive time in rtc::TimeMicros(), or -1.
  using ReceivedPacketCallback = std::function<void(
      PacketTransportInternal* transport, const char* data, size_t len,
      int64_t packet_time_us, int flags)>;
  using StateCallback = std::function<void(PacketTransportInternal* transport)>;

  virtual ~PacketTransportInternal() = default;

  virtual const std::string& transport_name() const = 0;

  // True while packets can be sent to the remote end.
  virtual bool writable() const = 0;
  // True while packets arrive from the remote end.
  virtual bool receiving() const = 0;

  // Returns the number of bytes sent, or -1 (GetError() says why).
  virtual int SendPacket(const char* data, size_t len, int flags) = 0;
  virtual int GetError() = 0;

  void SetReceivedPacketCallback(ReceivedPacketCallback cb) {
    received_packet_ = std::move(cb);
  }
  void SetWritableStateCallback(StateCallback cb) {
    writable_state_ = std::move(cb);
  }
  void SetReceivingStateCallback(StateCallback cb) {
    receiving_state_ = std::move(cb);
  }
  // Fired when a send that failed with EWOULDBLOCK may be retried.
  void SetReadyToSendCallback(StateCallback cb) { ready_to_send_ = std::move(cb); }

 protected:
  void NotifyPacketReceived(const char* data, size_t len,
                            int64_t packet_time_us, int flags) {
    if (received_packet_) received_packet_(this, data, len, packet_time_us, flags);
  }
  void NotifyWritableState() {
    if (writable_state_) writable_state_(this);
  }
  void NotifyReceivingState() {
    if (receiving_state_) receiving_state_(this);
  }
  void NotifyReadyToSend() {
    if (ready_to_send_) ready_to_send_(this);
  }

 private:
  ReceivedPacketCallback received_packet_;
  StateCallback writable_state_;
  StateCallback receiving_state_;
  StateCallback ready_to_send_;
};

}  // namespace rtc
