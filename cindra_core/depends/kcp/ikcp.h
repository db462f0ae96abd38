#pragma once

// KCP: reliable, ordered delivery of messages over an unreliable datagram path (ARQ with selective
// and cumulative acknowledgements, fast resend, window probing). A pure protocol core: it owns no
// socket and no clock; datagrams come in through ikcp_input, leave through the output callback, and
// the caller passes the current time (milliseconds, wrapping 32-bit) to ikcp_update.
//
// Segment on the wire (all fields little-endian), several segments may share one datagram:
//
//    0               4       5       6               8
//   +---------------+-------+-------+---------------+
//   |     conv      |  cmd  |  frg  |      wnd      |
//   +---------------+-------+-------+---------------+
//   |      ts       |      sn       |      una      |   (4 bytes each, offsets 8, 12, 16)
//   +---------------+---------------+---------------+
//   |      len      |  data (len bytes) ...             (offset 20, header is 24 bytes)
//   +---------------+-------------------------------
//
// cmd: 81 push (data), 82 ack, 83 window probe (ask), 84 window size (tell).
// frg: fragments of the same message still to come after this one (0 = last).
// wnd: the sender's free receive window, in segments. una: the next sn the sender expects.
//
// A control block is used from one thread at a time.

#include <cstddef>
#include <cstdint>

struct IKCPCB;
typedef struct IKCPCB ikcpcb;

enum : uint32_t {
  IKCP_CMD_PUSH = 81,
  IKCP_CMD_ACK = 82,
  IKCP_CMD_WASK = 83,
  IKCP_CMD_WINS = 84,
  IKCP_OVERHEAD = 24,
};

// conv must be the same at both ends. user is handed back to the output callback.
ikcpcb* ikcp_create(uint32_t conv, void* user);
void ikcp_release(ikcpcb* kcp);

// Called from ikcp_update/ikcp_flush (on the caller's thread) with one datagram; must not call back
// into the same control block.
void ikcp_setoutput(ikcpcb* kcp, int (*output)(const char* buf, int len, ikcpcb* kcp, void* user));

// Takes one whole message. 0, or -1 for a bad argument, -2 for a message of too many fragments,
// -3 when memory runs out.
int ikcp_send(ikcpcb* kcp, const char* buffer, int len);
// Copies out the next whole message. Its length, or -1 when none is ready, -3 when len is too small.
int ikcp_recv(ikcpcb* kcp, char* buffer, int len);
// Length of the next whole message, -1 when none is ready.
int ikcp_peeksize(const ikcpcb* kcp);

// One received datagram. 0, or -1 too short / another conversation, -2 a length past the datagram,
// -3 an unknown command. Segments before a bad one have been taken.
int ikcp_input(ikcpcb* kcp, const char* data, long size);

// Call every few ms with the current time; flushes when the interval has passed.
void ikcp_update(ikcpcb* kcp, uint32_t current);
// When ikcp_update next needs calling, given no input or send meanwhile.
uint32_t ikcp_check(const ikcpcb* kcp, uint32_t current);
// Sends pending acks, probes, new and due segments now.
void ikcp_flush(ikcpcb* kcp);

int ikcp_setmtu(ikcpcb* kcp, int mtu);
int ikcp_wndsize(ikcpcb* kcp, int sndwnd, int rcvwnd);
// Segments waiting to be sent or acknowledged.
int ikcp_waitsnd(const ikcpcb* kcp);
// nodelay 0/1 (min RTO 100 or 30 ms, gentler back-off), interval 10..5000 ms, resend: fast resend
// after that many later acks (0 off), nc 1: no congestion window. A negative value keeps the setting.
int ikcp_nodelay(ikcpcb* kcp, int nodelay, int interval, int resend, int nc);
// -1 once a segment has been sent dead_link times without acknowledgement.
int ikcp_state(const ikcpcb* kcp);
// Total retransmissions so far (timeouts and fast resends).
uint32_t ikcp_retransmissions(const ikcpcb* kcp);

// Memory of every later control block and segment; set before the first ikcp_create.
void ikcp_allocator(void* (*new_malloc)(size_t), void (*new_free)(void*));

// Conversation id of a datagram (first four bytes), 0 when shorter.
uint32_t ikcp_getconv(const void* data, long size);
