/*
 * Adapts one KCP control block to the engine's session interface. Received packets go in through
 * Input and come out as whole messages from Recv; Send queues data, which Flush and Update turn
 * into packets that leave through OnOutput and the output callback.
 */
#include "sdk/MirelRtcRoom/MirelRtcRoomApiKcpSession.h"

#include <memory>
#include <utility>

MirelRtcRoomApiKcpSession::MirelRtcRoomApiKcpSession(uint32_t conv, Output output)
    : output_(std::move(output)), kcp_(ikcp_create(conv, this)) {
  ikcp_setoutput(kcp_, &MirelRtcRoomApiKcpSession::OnOutput);
}

MirelRtcRoomApiKcpSession::~MirelRtcRoomApiKcpSession() {
  ikcp_release(kcp_);
}

void MirelRtcRoomApiKcpSession::install() {
  MCloudRTCSetKcpSessionFactory([](uint32_t conv, Output output) -> std::unique_ptr<MCloudRTCKcpSession> {
    return std::make_unique<MirelRtcRoomApiKcpSession>(conv, std::move(output));
  });
}

int MirelRtcRoomApiKcpSession::OnOutput(const char* buf, int len, ikcpcb*, void* user) {
  auto* self = static_cast<MirelRtcRoomApiKcpSession*>(user);
  // An empty callback yields -1 instead of the exception that calling an empty std::function would
  // throw.
  if (!self->output_) return -1;
  return self->output_(reinterpret_cast<const uint8_t*>(buf), len);
}

int MirelRtcRoomApiKcpSession::Input(const uint8_t* data, size_t size) {
  return ikcp_input(kcp_, reinterpret_cast<const char*>(data), static_cast<long>(size));
}

int MirelRtcRoomApiKcpSession::Send(const uint8_t* data, int size) {
  return ikcp_send(kcp_, reinterpret_cast<const char*>(data), size);
}

int MirelRtcRoomApiKcpSession::Recv(uint8_t* buffer, int capacity) {
  return ikcp_recv(kcp_, reinterpret_cast<char*>(buffer), capacity);
}

// Negative when no complete message is waiting; otherwise the size that Recv's buffer must hold.
int MirelRtcRoomApiKcpSession::PeekSize() const {
  return ikcp_peeksize(kcp_);
}

void MirelRtcRoomApiKcpSession::Flush() {
  ikcp_flush(kcp_);
}

void MirelRtcRoomApiKcpSession::Update(uint32_t now_ms) {
  ikcp_update(kcp_, now_ms);
}

void MirelRtcRoomApiKcpSession::SetNoDelay(int nodelay, int interval_ms, int resend,
                                           int no_congestion_control) {
  ikcp_nodelay(kcp_, nodelay, interval_ms, resend, no_congestion_control);
}

void MirelRtcRoomApiKcpSession::SetWindowSize(int send_window, int receive_window) {
  ikcp_wndsize(kcp_, send_window, receive_window);
}

void MirelRtcRoomApiKcpSession::SetMtu(int mtu) {
  ikcp_setmtu(kcp_, mtu);
}
