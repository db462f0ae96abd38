#pragma once

#include <cerrno>
#include <string>
#include <utility>

#include "engine/p2p/base/packet_transport_internal.h"

namespace rtc {

// In-memory packet transport for tests: two of them joined with
// SetDestination deliver each other's packets synchronously, on the caller's
// thread. Not thread-safe; both ends belong to one thread.
class FakePacketTransport : public PacketTransportInternal {
 public:
  explicit FakePacketTransport(std::string name) : name_(std::move(name)) {}
  ~FakePacketTransport() override {
    if (dest_ && dest_->dest_ == this) dest_->dest_ = nullptr;
  }

  // Joins both ends and makes them writable.
  void SetDestination(FakePacketTransport* dest) {
    dest_ = dest;
    if (dest && dest->dest_ != this) dest->SetDestination(this);
    SetWritable(dest != nullptr);
  }
  void SetWritable(bool writable) {
    if (writable_ == writable) return;
    writable_ = writable;
    NotifyWritableState();
  }
  // While set, sent packets vanish (still reported as sent).
  void set_drop_packets(bool drop) { drop_ = drop; }

  const std::string& transport_name() const override { return name_; }
  bool writable() const override { return writable_; }
  bool receiving() const override { return dest_ != nullptr; }
  int SendPacket(const char* data, size_t len, int /*flags*/) override {
    if (!dest_) {
      error_ = ENOTCONN;
      return -1;
    }
    if (!drop_) dest_->NotifyPacketReceived(data, len, -1, 0);
    return static_cast<int>(len);
  }
  int GetError() override { return error_; }

 private:
  std::string name_;
  FakePacketTransport* dest_ = nullptr;
  bool writable_ = false;
  bool drop_ = false;
  int error_ = 0;
};

}  // namespace rtc
