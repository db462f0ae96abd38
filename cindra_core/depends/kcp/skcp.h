#pragma once

// The KCP signalling session: one KCP conversation over one UDP connection of a connection manager.
// Every KCP message starts with one header byte, version (high nibble, 0) and command (low nibble):
//   0/1 data (the rest is an envelope), 10 ping, 11 pong, 12 close, 13 fail.
// The session pings once at the start and fails when no datagram of its conversation arrives within
// 8000 ms. All of it runs on the thread that polls (the socket's queue); time is the manager's clock.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

#include "cindra_core/depends/kcp/ikcp.h"
#include "cindra_core/source/mg/mg_mgr.h"

// Events reported to the owner: 0 open, 2 closed, 3 failed (code 1 time-out or resolve/manager
// error, code 3 a foreign datagram or the peer's close/fail), 4 released, 100 message (code = length).
enum SkcpEvent : uint32_t {
  SKCP_EV_OPEN = 0,
  SKCP_EV_CLOSED = 2,
  SKCP_EV_FAIL = 3,
  SKCP_EV_RELEASED = 4,
  SKCP_EV_MESSAGE = 100,
};

enum SkcpCommand : uint8_t {
  SKCP_CMD_DATA = 1,
  SKCP_CMD_PING = 10,
  SKCP_CMD_PONG = 11,
  SKCP_CMD_CLOSE = 12,
  SKCP_CMD_FAIL = 13,
};

constexpr uint32_t kSkcpStartTimeoutMs = 8000;
constexpr size_t kSkcpStackBuffer = 2048;

using SkcpEventCallback = void (*)(uint32_t event, uint32_t code, const char* text, void* owner);

struct SkcpSession;

struct SkcpHolder {
  int32_t closing = 0;
  mg_mgr mgr;  // userdata: the session once it exists
};

struct FRTCConnection {
  struct {
    FRTCConnection* record = nullptr;
    mg_event_handler_t handler = nullptr;
  } mirelrtc_user_data;
  SkcpHolder* holder = nullptr;
  mg_connection* connection = nullptr;
  std::shared_ptr<void> owner;  // the socket, kept alive from connect until release
  SkcpEventCallback event_callback = nullptr;
  bool resolved = false;
  bool started = false;
  int32_t conversation_id = 0;
  bool failed = false;  // a failure has been reported; later ones are not
};

struct SkcpSession {
  uint32_t conv = 0;
  ikcpcb* kcp = nullptr;
  mg_connection* connection = nullptr;
  SkcpHolder* holder = nullptr;
  FRTCConnection* owner_record = nullptr;
  void (*message_callback)(FRTCConnection*, const char*, size_t) = nullptr;
  SkcpEventCallback event_callback = nullptr;
  uint32_t last_recv = 0;
  uint32_t last_ping = 0;
  bool pinged = false;
  bool connected = false;
  bool client = true;
  int32_t failed = 0;
};

// Random conversation id: 10000000 plus the low 27 bits of a random number.
int32_t skcp_new_conversation_id();

// clock: the manager's clock for this connection (mg_millis when empty).
int skcp_connect(FRTCConnection* record, const char* url, SkcpEventCallback callback,
                 std::shared_ptr<void> owner, std::function<int64_t()> clock = {});
// One poll step: start the session once resolved, else update it and poll the manager (no wait).
void skcp_poll(FRTCConnection* record);
void skcp_update(SkcpSession* session);
void skcp_recv(SkcpSession* session);
void skcp_input(SkcpSession* session, const char* data, size_t len);
int skcp_send_raw(SkcpSession* session, bool data, const char* bytes, size_t len);
// Sends close, frees the session, the manager and the holder, then drops the owner (event 4).
void uninit_context(FRTCConnection* record);
// Session of a started connection, or null.
SkcpSession* skcp_session(FRTCConnection* record);
// Reports an event to the owner of a record (failures once only).
void skcp_report(FRTCConnection* record, uint32_t event, uint32_t code, const char* text);
