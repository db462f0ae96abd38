#pragma once

#include <cstdint>

#include "cindra_core/depends/kcp/ikcp.h"
#include "engine/sdk/MCloudRTCKcpSession.h"

// The data channels' KCP conversation over the support library's KCP core. The facade installs
// the factory at start-up. Used on the one thread of its transport.
class MirelRtcRoomApiKcpSession : public MCloudRTCKcpSession {
 public:
  MirelRtcRoomApiKcpSession(uint32_t conv, Output output);
  ~MirelRtcRoomApiKcpSession() override;
  MirelRtcRoomApiKcpSession(const MirelRtcRoomApiKcpSession&) = delete;
  MirelRtcRoomApiKcpSession& operator=(const MirelRtcRoomApiKcpSession&) = delete;

  // Makes this class the engine's KCP session factory (idempotent).
  static void install();

  int Input(const uint8_t* data, size_t size) override;
  int Send(const uint8_t* data, int size) override;
  int Recv(uint8_t* buffer, int capacity) override;
  int PeekSize() const override;
  void Flush() override;
  void Update(uint32_t now_ms) override;
  void SetNoDelay(int nodelay, int interval_ms, int resend, int no_congestion_control) override;
  void SetWindowSize(int send_window, int receive_window) override;
  void SetMtu(int mtu) override;

 private:
  static int OnOutput(const char* buf, int len, ikcpcb* kcp, void* user);

  Output output_;
  ikcpcb* kcp_;
};
