/*
 * Runs one KCP conversation over a UDP connection, driven by repeated skcp_poll calls.
 * skcp_connect hangs a holder on the record and starts connecting, the resolve event marks the
 * record, and the next poll builds the session. From then on a poll updates KCP first and runs the
 * manager second: incoming datagrams pass through Handler, skcp_input and skcp_recv to the message
 * callback, and outgoing ones leave through Output. Record, holder and session refer to each other
 * by plain pointers, so uninit_context has to take them apart in a fixed order.
 */
#include "cindra_core/depends/kcp/skcp.h"

#include <stdlib.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cindra_core/source/kcp/skcp_envelope.h"
#include "cindra_core/source/log/cindra_log.h"

namespace {

constexpr int kMtu = 548;
constexpr int kWindow = 2048;

// The clock is cut to 32 bits and may wrap, so times are compared by unsigned subtraction: with
// last_recv 4294967290 and now 10, now - last_recv is 16.
uint32_t Now(SkcpHolder* holder) { return static_cast<uint32_t>(holder->mgr.clock()); }

const char* SegmentName(unsigned char cmd) {
  switch (cmd) {
    case IKCP_CMD_PUSH: return "psh";
    case IKCP_CMD_ACK: return "ack";
    case IKCP_CMD_WASK: return "ask";
    case IKCP_CMD_WINS: return "tell";
    default: return "";
  }
}

const char* HeaderName(unsigned char header) {
  switch (header & 0x0f) {
    case 0:
    case SKCP_CMD_DATA: return "data";
    case SKCP_CMD_PING: return "ping";
    case SKCP_CMD_PONG: return "pong";
    case SKCP_CMD_CLOSE: return "close";
    case SKCP_CMD_FAIL: return "fail";
    default: return "";
  }
}

// A KCP segment header is 24 bytes with the command at offset 4, so both callers check the length
// first. Byte 24 is read only at length 25, which is one segment carrying a one-byte message such
// as SendCommand makes.
void LogDatagram(const char* format, const char* buf, size_t len) {
  const char* header = len == 25 ? HeaderName(static_cast<unsigned char>(buf[24])) : "";
  CINDRA_LOG(CINDRA_LOG_INFO, format, static_cast<int>(len), SegmentName(static_cast<unsigned char>(buf[4])),
             header);
}

int Output(const char* buf, int len, ikcpcb*, void* user) {
  auto* s = static_cast<SkcpSession*>(user);
  if (!s->connection || len <= 23) return -1;
  mg_send(s->connection, buf, static_cast<size_t>(len));
  LogDatagram("skcp s(%d) %s %s", buf, static_cast<size_t>(len));
  return 0;
}

// Token and other query values stay out of the log.
std::string Masked(const char* url) {
  std::string s(url ? url : "");
  size_t q = s.find('?');
  return q == std::string::npos ? s : s.substr(0, q) + "?...";
}

void Handler(mg_connection* c, int ev, void* ev_data, void* fn_data) {
  auto* record = static_cast<FRTCConnection*>(fn_data);
  // uninit_context sets closing before it deletes the session, so events raised while the
  // connection closes and the manager is freed stop here.
  if (!record || !record->holder || record->holder->closing) return;
  switch (ev) {
    case MG_EV_ERROR:
      CINDRA_LOG(CINDRA_LOG_INFO, "[skcp] ev error");
      skcp_report(record, SKCP_EV_FAIL, 1, "");
      break;
    case MG_EV_RESOLVE:
      if (!record->resolved) {
        CINDRA_LOG(CINDRA_LOG_INFO, "[skcp] ev resolve");
        record->resolved = true;
      }
      break;
    case MG_EV_READ: {
      SkcpSession* s = skcp_session(record);
      if (s && !c->recv.empty()) {
        std::vector<unsigned char> datagram;
        // Moving the bytes into a local vector keeps them valid through the callbacks that
        // skcp_input can run. Data that arrives before there is a session is dropped.
        datagram.swap(c->recv);
        skcp_input(s, reinterpret_cast<const char*>(datagram.data()), datagram.size());
      } else {
        c->recv.clear();
      }
      break;
    }
    default:
      break;
  }
}

void StartSession(FRTCConnection* record) {
  record->resolved = true;
  // Set before anything can fail, so there is one attempt: if ikcp_create fails, userdata stays
  // null and later polls only run the manager.
  record->started = true;
  SkcpHolder* holder = record->holder;
  mg_iobuf_resize(record->connection, kSkcpStackBuffer);
  auto* s = new SkcpSession();
  s->conv = static_cast<uint32_t>(record->conversation_id);
  CINDRA_LOG(CINDRA_LOG_INFO, "skcp alloc(%d)", record->conversation_id);
  s->last_recv = Now(holder);
  s->connection = record->connection;
  s->holder = holder;
  s->owner_record = record;
  s->message_callback = &onRTCMessage;
  s->event_callback = record->event_callback;
  s->kcp = ikcp_create(s->conv, s);
  if (!s->kcp) {
    delete s;
    skcp_report(record, SKCP_EV_FAIL, 1, "");
    return;
  }
  ikcp_setoutput(s->kcp, Output);
  ikcp_wndsize(s->kcp, kWindow, kWindow);
  ikcp_nodelay(s->kcp, 1, 20, 2, 1);
  ikcp_setmtu(s->kcp, kMtu);
  s->connected = false;
  s->client = true;
  // Stored before the open event, so the owner's callback can already find the session through
  // skcp_session.
  holder->mgr.userdata = s;
  // Open as soon as the server's address is known, before it has answered.
  skcp_report(record, SKCP_EV_OPEN, 0, "");
}

void SendCommand(SkcpSession* s, uint8_t cmd) {
  char byte = static_cast<char>(cmd);
  ikcp_send(s->kcp, &byte, 1);
}

}  // namespace

// The mask gives 0 to 134217727, so ids run from 10000000 to 144217727 and stay positive as
// int32_t.
int32_t skcp_new_conversation_id() { return static_cast<int32_t>((arc4random() & 0x7ffffff) + 10000000); }

SkcpSession* skcp_session(FRTCConnection* record) {
  if (!record || !record->holder) return nullptr;
  return static_cast<SkcpSession*>(record->holder->mgr.userdata);
}

void skcp_report(FRTCConnection* record, uint32_t event, uint32_t code, const char* text) {
  if (!record || !record->event_callback) return;
  if (event == SKCP_EV_FAIL) {
    if (record->failed) return;
    // Marked before the callback runs, so a second failure raised from inside it is swallowed.
    record->failed = true;
  }
  record->event_callback(event, code, text, record->owner.get());
}

int skcp_connect(FRTCConnection* record, const char* url, SkcpEventCallback callback, std::shared_ptr<void> owner,
                 std::function<int64_t()> clock) {
  record->mirelrtc_user_data.record = record;
  record->mirelrtc_user_data.handler = Handler;
  auto* holder = new SkcpHolder();
  mg_mgr_init(&holder->mgr);
  if (clock) holder->mgr.clock = std::move(clock);
  record->holder = holder;
  record->owner = std::move(owner);
  record->event_callback = callback;
  CINDRA_LOG(CINDRA_LOG_INFO, "[skcp] connect url:%s", Masked(url).c_str());
  // Holder, owner and callback are filled in first because Handler and skcp_report need them for
  // an event raised during the connect. On failure the holder stays attached to the record until
  // uninit_context frees it.
  record->connection = mg_connect(&holder->mgr, url, Handler, record);
  if (!record->connection) {
    skcp_report(record, SKCP_EV_FAIL, 1, "");
    return -1;
  }
  return 0;
}

void skcp_poll(FRTCConnection* record) {
  if (!record || !record->holder) return;
  if (record->resolved && !record->started) {
    StartSession(record);
    return;
  }
  if (SkcpSession* s = skcp_session(record)) skcp_update(s);
  // The update can run the owner's callback, and uninit_context clears the holder, so it is tested
  // again here.
  if (record->holder) mg_mgr_poll(&record->holder->mgr, 0);
}

void skcp_update(SkcpSession* s) {
  uint32_t now = Now(s->holder);
  ikcp_update(s->kcp, now);
  skcp_recv(s);
  if (s->failed) return;
  if (!s->pinged) {
    s->pinged = true;
    s->last_recv = s->last_ping = now;
    SendCommand(s, SKCP_CMD_PING);
  } else if (!s->client && now - s->last_ping > 4000) {
    ikcp_flush(s->kcp);
    SendCommand(s, SKCP_CMD_PING);
    ikcp_flush(s->kcp);
    s->last_ping = now;
  }
  // The wait counts from the first update, which resets last_recv as it pings. If that was at
  // 1000, silence is accepted up to 9000 and fails at 9001.
  if (!s->connected && now - s->last_recv > kSkcpStartTimeoutMs) {
    CINDRA_LOG(CINDRA_LOG_INFO, "skcp connected(%d) not recv pong over %dms", 0, kSkcpStartTimeoutMs);
    s->failed = 1;
    skcp_report(s->owner_record, SKCP_EV_FAIL, 1, "");
  }
}

void skcp_input(SkcpSession* s, const char* data, size_t len) {
  // Any datagram of this conversation, not just a pong, counts as the peer's answer. A short or
  // foreign one is a failure only before that; afterwards it is ignored.
  if (len > 23 && ikcp_getconv(data, static_cast<long>(len)) == s->conv) {
    s->connected = true;
    ikcp_input(s->kcp, data, static_cast<long>(len));
    LogDatagram("skcp r(%d) %s %s", data, len);
    // Sends the acknowledgements queued by ikcp_input now instead of at the next update.
    ikcp_flush(s->kcp);
    skcp_recv(s);
    return;
  }
  if (!s->connected && !s->failed) {
    s->failed = 1;
    skcp_report(s->owner_record, SKCP_EV_FAIL, 3, "");
  }
}

void skcp_recv(SkcpSession* s) {
  int size = ikcp_peeksize(s->kcp);
  if (size < 0) return;
  char stack[kSkcpStackBuffer];
  char* buf = stack;
  std::vector<char> heap;
  size_t cap = sizeof(stack);
  // The buffer is sized by the first waiting message only. If 100 bytes are followed by 5000, the
  // 2048-byte stack buffer takes the first, ikcp_recv refuses the second with a negative result,
  // and the next call allocates 5004 bytes for it.
  if (static_cast<size_t>(size) > sizeof(stack)) {
    CINDRA_LOG(CINDRA_LOG_INFO, "skcp recvp(%d)", size);
    try {
      heap.assign(static_cast<size_t>(size) + 4, 0);
    } catch (const std::bad_alloc&) {
      CINDRA_LOG(CINDRA_LOG_INFO, "skcp recv malloc fail");
      return;
    }
    buf = heap.data();
    cap = heap.size();
  }
  for (;;) {
    int n = ikcp_recv(s->kcp, buf, static_cast<int>(cap));
    if (n < 0) break;
    if (n == 0) continue;  // no header byte: nothing to deliver
    unsigned char header = static_cast<unsigned char>(buf[0]);
    // A break from here on has already consumed its message; those behind it stay queued in KCP
    // for the next call.
    if (header > 15) {
      CINDRA_LOG(CINDRA_LOG_INFO, "skcp recv err ver(%d)", header >> 4);
      break;
    }
    unsigned char cmd = header & 0x0f;
    if (cmd == 0 || cmd == SKCP_CMD_DATA) {
      // The pointer leads into the local buffer, which the next message overwrites. The length is
      // 0 when only the header byte came.
      if (s->message_callback) s->message_callback(s->owner_record, buf + 1, static_cast<size_t>(n - 1));
      continue;
    }
    if (cmd == SKCP_CMD_PONG) {
      s->last_recv = Now(s->holder);
      CINDRA_LOG(CINDRA_LOG_INFO, "skcp pong");
      break;
    }
    if (cmd == SKCP_CMD_CLOSE || cmd == SKCP_CMD_FAIL) {
      CINDRA_LOG(CINDRA_LOG_INFO, cmd == SKCP_CMD_CLOSE ? "skcp recv cmd close" : "skcp recv cmd fail");
      if (s->event_callback) {
        s->connected = false;
        s->failed = 1;
        skcp_report(s->owner_record, SKCP_EV_FAIL, 3, "");
      }
      break;
    }
    CINDRA_LOG(CINDRA_LOG_INFO, "skcp recv err cmd(%d)", cmd);
    break;
  }
}

int skcp_send_raw(SkcpSession* s, bool data, const char* bytes, size_t len) {
  std::vector<char> message(len + 1);
  message[0] = data ? 1 : 0;
  if (len) std::memcpy(message.data() + 1, bytes, len);
  int rc = ikcp_send(s->kcp, message.data(), static_cast<int>(message.size()));
  if (!s->connected) {
    // Nothing has come back yet: send at once rather than at the next update.
    ikcp_update(s->kcp, Now(s->holder));
    // ikcp_flush does nothing until ikcp_update has run once, and ikcp_update flushes only when
    // its interval is due, so both calls are needed.
    ikcp_flush(s->kcp);
  }
  // Waiting messages are delivered here, so the message callback can run before the send returns.
  skcp_recv(s);
  return rc;
}

void uninit_context(FRTCConnection* record) {
  CINDRA_LOG(CINDRA_LOG_INFO, "[skcp] uninit_context");
  SkcpHolder* holder = record->holder;
  if (!holder) return;
  holder->closing = 1;
  auto* s = static_cast<SkcpSession*>(holder->mgr.userdata);
  if (s && s->kcp) {
    if (s->client) {
      // The first flush pushes out data already queued, the second the close command. KCP is
      // released right after, so a lost close is not resent.
      ikcp_flush(s->kcp);
      SendCommand(s, SKCP_CMD_CLOSE);
      ikcp_flush(s->kcp);
      s->connected = false;
    }
    ikcp_release(s->kcp);
  }
  delete s;
  holder->mgr.userdata = nullptr;
  if (record->connection) mg_close_conn(record->connection);
  mg_mgr_free(&holder->mgr);
  delete holder;
  record->holder = nullptr;
  record->connection = nullptr;
  // Event 4: the session lets go of its owner.
  auto owner = std::move(record->owner);
  // Called directly because skcp_report would pass the record's owner, which has just been moved
  // out. The local reference keeps the owner alive until the callback returns.
  if (record->event_callback) record->event_callback(SKCP_EV_RELEASED, 0, "", owner.get());
}
