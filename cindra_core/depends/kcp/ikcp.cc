#include "cindra_core/depends/kcp/ikcp.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <new>
#include <vector>

namespace {

void* (*g_malloc)(size_t) = &std::malloc;
void (*g_free)(void*) = &std::free;

template <class T>
struct HookAllocator {
  using value_type = T;
  HookAllocator() = default;
  template <class U>
  HookAllocator(const HookAllocator<U>&) {}
  T* allocate(size_t n) {
    void* p = g_malloc(n * sizeof(T));
    if (!p) throw std::bad_alloc();
    return static_cast<T*>(p);
  }
  void deallocate(T* p, size_t) { g_free(p); }
  template <class U>
  bool operator==(const HookAllocator<U>&) const { return true; }
};

constexpr uint32_t kRtoNoDelayMin = 30;
constexpr uint32_t kRtoMin = 100;
constexpr uint32_t kRtoDefault = 200;
constexpr uint32_t kRtoMax = 60000;
constexpr uint32_t kAskSend = 1;  // we must send a window probe
constexpr uint32_t kAskTell = 2;  // we must announce our window
constexpr uint32_t kProbeInit = 7000;
constexpr uint32_t kProbeLimit = 120000;
constexpr uint32_t kThreshInit = 2;
constexpr uint32_t kThreshMin = 2;
constexpr uint32_t kDeadLink = 20;
constexpr uint32_t kFastAckLimit = 5;
constexpr uint32_t kMaxFragments = 128;  // the smallest receive window a peer keeps

inline int32_t Diff(uint32_t later, uint32_t earlier) { return static_cast<int32_t>(later - earlier); }

inline void Put32(char* p, uint32_t v) {
  p[0] = static_cast<char>(v);
  p[1] = static_cast<char>(v >> 8);
  p[2] = static_cast<char>(v >> 16);
  p[3] = static_cast<char>(v >> 24);
}
inline void Put16(char* p, uint16_t v) {
  p[0] = static_cast<char>(v);
  p[1] = static_cast<char>(v >> 8);
}
inline uint32_t Get32(const char* p) {
  const auto* u = reinterpret_cast<const unsigned char*>(p);
  return u[0] | (u[1] << 8) | (u[2] << 16) | (static_cast<uint32_t>(u[3]) << 24);
}
inline uint16_t Get16(const char* p) {
  const auto* u = reinterpret_cast<const unsigned char*>(p);
  return static_cast<uint16_t>(u[0] | (u[1] << 8));
}

struct Segment {
  uint32_t cmd = 0, frg = 0, wnd = 0, ts = 0, sn = 0, una = 0;
  uint32_t resendts = 0, rto = 0, fastack = 0, xmit = 0;
  std::vector<char, HookAllocator<char>> data;
};

using SegmentQueue = std::deque<Segment, HookAllocator<Segment>>;

}  // namespace

struct IKCPCB {
  uint32_t conv = 0;
  void* user = nullptr;
  int (*output)(const char*, int, ikcpcb*, void*) = nullptr;

  uint32_t mtu = 1400, mss = 1400 - IKCP_OVERHEAD;
  int32_t state = 0;
  uint32_t snd_una = 0, snd_nxt = 0, rcv_nxt = 0;
  uint32_t ssthresh = kThreshInit;
  int32_t rx_rttval = 0, rx_srtt = 0;
  uint32_t rx_rto = kRtoDefault, rx_minrto = kRtoMin;
  uint32_t snd_wnd = 32, rcv_wnd = 128, rmt_wnd = 128, cwnd = 1, incr = 1400 - IKCP_OVERHEAD;
  uint32_t probe = 0, ts_probe = 0, probe_wait = 0;
  uint32_t current = 0, interval = 100, ts_flush = 100;
  bool updated = false;
  uint32_t nodelay = 0, fastresend = 0;
  bool nocwnd = false;
  uint32_t dead_link = kDeadLink;
  uint32_t retransmissions = 0;

  SegmentQueue snd_queue, snd_buf, rcv_queue, rcv_buf;
  std::vector<uint32_t, HookAllocator<uint32_t>> acks;  // sn, ts pairs
  std::vector<char, HookAllocator<char>> buffer;

  void* operator new(size_t n) {
    void* p = g_malloc(n);
    if (!p) throw std::bad_alloc();
    return p;
  }
  void operator delete(void* p) { g_free(p); }
};

namespace {

char* Encode(char* p, uint32_t conv, const Segment& s) {
  Put32(p, conv);
  p[4] = static_cast<char>(s.cmd);
  p[5] = static_cast<char>(s.frg);
  Put16(p + 6, static_cast<uint16_t>(s.wnd));
  Put32(p + 8, s.ts);
  Put32(p + 12, s.sn);
  Put32(p + 16, s.una);
  Put32(p + 20, static_cast<uint32_t>(s.data.size()));
  return p + IKCP_OVERHEAD;
}

uint32_t FreeReceiveWindow(const ikcpcb* kcp) {
  return kcp->rcv_queue.size() < kcp->rcv_wnd ? kcp->rcv_wnd - static_cast<uint32_t>(kcp->rcv_queue.size())
                                               : 0;
}

void SnapUna(ikcpcb* kcp) { kcp->snd_una = kcp->snd_buf.empty() ? kcp->snd_nxt : kcp->snd_buf.front().sn; }

// RFC 6298 estimator, with the update interval as the floor of the variance term.
void UpdateRtt(ikcpcb* kcp, int32_t rtt) {
  // The time stamp comes back from the peer: a far one must not overflow the estimator.
  rtt = std::min<int32_t>(rtt, static_cast<int32_t>(kRtoMax));
  if (kcp->rx_srtt == 0) {
    kcp->rx_srtt = rtt;
    kcp->rx_rttval = rtt / 2;
  } else {
    int32_t delta = rtt > kcp->rx_srtt ? rtt - kcp->rx_srtt : kcp->rx_srtt - rtt;
    kcp->rx_rttval = (3 * kcp->rx_rttval + delta) / 4;
    kcp->rx_srtt = (7 * kcp->rx_srtt + rtt) / 8;
    if (kcp->rx_srtt < 1) kcp->rx_srtt = 1;
  }
  uint32_t rto = static_cast<uint32_t>(kcp->rx_srtt) +
                 std::max<uint32_t>(kcp->interval, 4 * static_cast<uint32_t>(kcp->rx_rttval));
  kcp->rx_rto = std::clamp(rto, kcp->rx_minrto, kRtoMax);
}

void DropAcknowledged(ikcpcb* kcp, uint32_t una) {
  while (!kcp->snd_buf.empty() && Diff(una, kcp->snd_buf.front().sn) > 0) kcp->snd_buf.pop_front();
}

void DropOne(ikcpcb* kcp, uint32_t sn) {
  if (Diff(sn, kcp->snd_una) < 0 || Diff(sn, kcp->snd_nxt) >= 0) return;
  for (auto it = kcp->snd_buf.begin(); it != kcp->snd_buf.end(); ++it) {
    if (it->sn == sn) {
      kcp->snd_buf.erase(it);
      return;
    }
    if (Diff(sn, it->sn) < 0) return;
  }
}

// Every segment sent before the newest acknowledged one has been skipped once more.
void CountSkips(ikcpcb* kcp, uint32_t maxack, uint32_t ts) {
  if (Diff(maxack, kcp->snd_una) < 0 || Diff(maxack, kcp->snd_nxt) >= 0) return;
  for (auto& s : kcp->snd_buf) {
    if (Diff(maxack, s.sn) <= 0) break;
    if (Diff(ts, s.ts) >= 0) s.fastack++;
  }
}

void MoveReady(ikcpcb* kcp) {
  while (!kcp->rcv_buf.empty() && kcp->rcv_buf.front().sn == kcp->rcv_nxt &&
         kcp->rcv_queue.size() < kcp->rcv_wnd) {
    kcp->rcv_queue.push_back(std::move(kcp->rcv_buf.front()));
    kcp->rcv_buf.pop_front();
    kcp->rcv_nxt++;
  }
}

void StoreData(ikcpcb* kcp, Segment&& seg) {
  if (Diff(seg.sn, kcp->rcv_nxt + kcp->rcv_wnd) >= 0 || Diff(seg.sn, kcp->rcv_nxt) < 0) return;
  auto it = kcp->rcv_buf.end();
  while (it != kcp->rcv_buf.begin()) {
    auto prev = std::prev(it);
    if (prev->sn == seg.sn) return;  // duplicate
    if (Diff(seg.sn, prev->sn) > 0) break;
    it = prev;
  }
  kcp->rcv_buf.insert(it, std::move(seg));
  MoveReady(kcp);
}

void Emit(ikcpcb* kcp, char*& ptr) {
  int len = static_cast<int>(ptr - kcp->buffer.data());
  if (len > 0 && kcp->output) kcp->output(kcp->buffer.data(), len, kcp, kcp->user);
  ptr = kcp->buffer.data();
}

// Makes room for need bytes in the datagram being built.
void Reserve(ikcpcb* kcp, char*& ptr, size_t need) {
  size_t used = static_cast<size_t>(ptr - kcp->buffer.data());
  if (used + need > kcp->mtu) {
    Emit(kcp, ptr);
    used = 0;
  }
  if (need > kcp->buffer.size()) {  // a segment cut before an MTU change
    kcp->buffer.resize(need);
    ptr = kcp->buffer.data();
  }
}

}  // namespace

ikcpcb* ikcp_create(uint32_t conv, void* user) {
  try {
    auto* kcp = new ikcpcb();
    kcp->conv = conv;
    kcp->user = user;
    kcp->buffer.resize(kcp->mtu);
    return kcp;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

void ikcp_release(ikcpcb* kcp) { delete kcp; }

void ikcp_setoutput(ikcpcb* kcp, int (*output)(const char*, int, ikcpcb*, void*)) { kcp->output = output; }

int ikcp_peeksize(const ikcpcb* kcp) {
  if (kcp->rcv_queue.empty()) return -1;
  const Segment& first = kcp->rcv_queue.front();
  if (first.frg == 0) return static_cast<int>(first.data.size());
  if (kcp->rcv_queue.size() < first.frg + 1) return -1;
  size_t total = 0;
  for (const auto& s : kcp->rcv_queue) {
    total += s.data.size();
    if (s.frg == 0) return static_cast<int>(total);
  }
  // The peer's fragment numbers never came down to the last fragment: no message yet.
  return -1;
}

int ikcp_recv(ikcpcb* kcp, char* buffer, int len) {
  if (kcp->rcv_queue.empty()) return -1;
  int size = ikcp_peeksize(kcp);
  if (size < 0) return -1;
  if (size > len || !buffer) return -3;
  bool was_full = kcp->rcv_queue.size() >= kcp->rcv_wnd;
  char* p = buffer;
  while (!kcp->rcv_queue.empty()) {
    Segment& s = kcp->rcv_queue.front();
    uint32_t frg = s.frg;
    if (!s.data.empty()) std::memcpy(p, s.data.data(), s.data.size());
    p += s.data.size();
    kcp->rcv_queue.pop_front();
    if (frg == 0) break;
  }
  MoveReady(kcp);
  // The peer stopped at our zero window; tell it the window is open again.
  if (was_full && kcp->rcv_queue.size() < kcp->rcv_wnd) kcp->probe |= kAskTell;
  return size;
}

int ikcp_send(ikcpcb* kcp, const char* buffer, int len) {
  if (len < 0 || (len > 0 && !buffer)) return -1;
  uint32_t count = len <= static_cast<int>(kcp->mss) ? 1 : (static_cast<uint32_t>(len) + kcp->mss - 1) / kcp->mss;
  if (count > kMaxFragments) return -2;
  const size_t queued = kcp->snd_queue.size();
  try {
    for (uint32_t i = 0; i < count; ++i) {
      size_t off = static_cast<size_t>(i) * kcp->mss;
      size_t n = std::min<size_t>(kcp->mss, static_cast<size_t>(len) - std::min<size_t>(off, len));
      Segment s;
      s.data.assign(buffer ? buffer + off : nullptr, buffer ? buffer + off + n : nullptr);
      s.frg = count - i - 1;
      kcp->snd_queue.push_back(std::move(s));
    }
  } catch (const std::bad_alloc&) {
    kcp->snd_queue.resize(queued);  // never half a message
    return -3;
  }
  return 0;
}

int ikcp_input(ikcpcb* kcp, const char* data, long size) {
  if (!data || size < static_cast<long>(IKCP_OVERHEAD)) return -1;
  uint32_t prev_una = kcp->snd_una;
  bool acked = false;
  uint32_t maxack = 0, maxack_ts = 0;
  int result = 0;
  try {
    while (size >= static_cast<long>(IKCP_OVERHEAD)) {
      if (Get32(data) != kcp->conv) {
        result = -1;
        break;
      }
      uint32_t cmd = static_cast<unsigned char>(data[4]);
      uint32_t frg = static_cast<unsigned char>(data[5]);
      uint32_t wnd = Get16(data + 6);
      uint32_t ts = Get32(data + 8);
      uint32_t sn = Get32(data + 12);
      uint32_t una = Get32(data + 16);
      uint32_t len = Get32(data + 20);
      data += IKCP_OVERHEAD;
      size -= IKCP_OVERHEAD;
      if (len > static_cast<uint64_t>(size)) {
        result = -2;
        break;
      }
      if (cmd < IKCP_CMD_PUSH || cmd > IKCP_CMD_WINS) {
        result = -3;
        break;
      }
      kcp->rmt_wnd = wnd;
      DropAcknowledged(kcp, una);
      SnapUna(kcp);
      if (cmd == IKCP_CMD_ACK) {
        if (Diff(kcp->current, ts) >= 0) UpdateRtt(kcp, Diff(kcp->current, ts));
        DropOne(kcp, sn);
        SnapUna(kcp);
        if (!acked || Diff(sn, maxack) > 0) {
          maxack = sn;
          maxack_ts = ts;
        }
        acked = true;
      } else if (cmd == IKCP_CMD_PUSH) {
        if (Diff(sn, kcp->rcv_nxt + kcp->rcv_wnd) < 0) {
          // Acknowledge even a repeat below rcv_nxt, so the sender stops resending it.
          kcp->acks.push_back(sn);
          kcp->acks.push_back(ts);
          if (Diff(sn, kcp->rcv_nxt) >= 0) {
            Segment s;
            s.cmd = cmd;
            s.frg = frg;
            s.wnd = wnd;
            s.ts = ts;
            s.sn = sn;
            s.una = una;
            s.data.assign(data, data + len);
            StoreData(kcp, std::move(s));
          }
        }
      } else if (cmd == IKCP_CMD_WASK) {
        kcp->probe |= kAskTell;
      }
      data += len;
      size -= len;
    }
  } catch (const std::bad_alloc&) {
    result = -3;
  }
  if (acked) CountSkips(kcp, maxack, maxack_ts);

  // Window growth: slow start below ssthresh, then about one segment per round trip.
  if (Diff(kcp->snd_una, prev_una) > 0 && kcp->cwnd < kcp->rmt_wnd) {
    uint32_t mss = kcp->mss;
    if (kcp->cwnd < kcp->ssthresh) {
      kcp->cwnd++;
      kcp->incr += mss;
    } else {
      if (kcp->incr < mss) kcp->incr = mss;
      kcp->incr += (mss * mss) / kcp->incr + mss / 16;
      if ((kcp->cwnd + 1) * mss <= kcp->incr) kcp->cwnd = (kcp->incr + mss - 1) / mss;
    }
    if (kcp->cwnd > kcp->rmt_wnd) {
      kcp->cwnd = kcp->rmt_wnd;
      kcp->incr = kcp->rmt_wnd * mss;
    }
  }
  return result;
}

void ikcp_flush(ikcpcb* kcp) {
  if (!kcp->updated) return;
  const uint32_t now = kcp->current;
  const uint32_t wnd = FreeReceiveWindow(kcp);
  char* ptr = kcp->buffer.data();

  Segment ctl;
  ctl.wnd = wnd;
  ctl.una = kcp->rcv_nxt;

  ctl.cmd = IKCP_CMD_ACK;
  for (size_t i = 0; i + 1 < kcp->acks.size(); i += 2) {
    Reserve(kcp, ptr, IKCP_OVERHEAD);
    ctl.sn = kcp->acks[i];
    ctl.ts = kcp->acks[i + 1];
    ptr = Encode(ptr, kcp->conv, ctl);
  }
  kcp->acks.clear();

  // A zero remote window: probe it, backing off up to two minutes.
  if (kcp->rmt_wnd == 0) {
    if (kcp->probe_wait == 0) {
      kcp->probe_wait = kProbeInit;
      kcp->ts_probe = now + kcp->probe_wait;
    } else if (Diff(now, kcp->ts_probe) >= 0) {
      kcp->probe_wait = std::max(kcp->probe_wait, kProbeInit);
      kcp->probe_wait = std::min(kcp->probe_wait + kcp->probe_wait / 2, kProbeLimit);
      kcp->ts_probe = now + kcp->probe_wait;
      kcp->probe |= kAskSend;
    }
  } else {
    kcp->ts_probe = 0;
    kcp->probe_wait = 0;
  }
  ctl.sn = 0;
  ctl.ts = 0;
  if (kcp->probe & kAskSend) {
    ctl.cmd = IKCP_CMD_WASK;
    Reserve(kcp, ptr, IKCP_OVERHEAD);
    ptr = Encode(ptr, kcp->conv, ctl);
  }
  if (kcp->probe & kAskTell) {
    ctl.cmd = IKCP_CMD_WINS;
    Reserve(kcp, ptr, IKCP_OVERHEAD);
    ptr = Encode(ptr, kcp->conv, ctl);
  }
  kcp->probe = 0;

  uint32_t cwnd = std::min(kcp->snd_wnd, kcp->rmt_wnd);
  if (!kcp->nocwnd) cwnd = std::min(kcp->cwnd, cwnd);
  while (!kcp->snd_queue.empty() && Diff(kcp->snd_nxt, kcp->snd_una + cwnd) < 0) {
    Segment s = std::move(kcp->snd_queue.front());
    kcp->snd_queue.pop_front();
    s.cmd = IKCP_CMD_PUSH;
    s.sn = kcp->snd_nxt++;
    s.xmit = 0;
    s.fastack = 0;
    kcp->snd_buf.push_back(std::move(s));
  }

  const uint32_t resend = kcp->fastresend > 0 ? kcp->fastresend : 0xffffffffu;
  const uint32_t rtomin = kcp->nodelay ? 0 : (kcp->rx_rto >> 3);
  bool lost = false, fast = false;
  for (auto& s : kcp->snd_buf) {
    bool send = false;
    if (s.xmit == 0) {
      send = true;
      s.rto = kcp->rx_rto;
      s.resendts = now + s.rto + rtomin;
    } else if (Diff(now, s.resendts) >= 0) {
      send = true;
      lost = true;
      kcp->retransmissions++;
      // Classic doubling; the no-delay mode backs off by half a timeout instead.
      s.rto += kcp->nodelay ? std::max(s.rto, kcp->rx_rto) / 2 : std::max(s.rto, kcp->rx_rto);
      s.rto = std::min(s.rto, kRtoMax);
      s.resendts = now + s.rto;
    } else if (s.fastack >= resend && s.xmit <= kFastAckLimit) {
      send = true;
      fast = true;
      kcp->retransmissions++;
      s.fastack = 0;
      s.resendts = now + s.rto;
    }
    if (!send) continue;
    s.xmit++;
    s.ts = now;
    s.wnd = wnd;
    s.una = kcp->rcv_nxt;
    Reserve(kcp, ptr, IKCP_OVERHEAD + s.data.size());
    ptr = Encode(ptr, kcp->conv, s);
    if (!s.data.empty()) {
      std::memcpy(ptr, s.data.data(), s.data.size());
      ptr += s.data.size();
    }
    if (s.xmit >= kcp->dead_link) kcp->state = -1;
  }
  Emit(kcp, ptr);

  if (fast) {
    uint32_t inflight = kcp->snd_nxt - kcp->snd_una;
    kcp->ssthresh = std::max(inflight / 2, kThreshMin);
    kcp->cwnd = kcp->ssthresh + resend;
    kcp->incr = kcp->cwnd * kcp->mss;
  }
  if (lost) {
    kcp->ssthresh = std::max(cwnd / 2, kThreshMin);
    kcp->cwnd = 1;
    kcp->incr = kcp->mss;
  }
  if (kcp->cwnd < 1) {
    kcp->cwnd = 1;
    kcp->incr = kcp->mss;
  }
}

void ikcp_update(ikcpcb* kcp, uint32_t current) {
  kcp->current = current;
  if (!kcp->updated) {
    kcp->updated = true;
    kcp->ts_flush = current;
  }
  int32_t slap = Diff(current, kcp->ts_flush);
  if (slap >= 10000 || slap < -10000) {  // the clock jumped
    kcp->ts_flush = current;
    slap = 0;
  }
  if (slap >= 0) {
    kcp->ts_flush += kcp->interval;
    if (Diff(current, kcp->ts_flush) >= 0) kcp->ts_flush = current + kcp->interval;
    ikcp_flush(kcp);
  }
}

uint32_t ikcp_check(const ikcpcb* kcp, uint32_t current) {
  if (!kcp->updated) return current;
  uint32_t ts_flush = kcp->ts_flush;
  if (Diff(current, ts_flush) >= 10000 || Diff(current, ts_flush) < -10000) ts_flush = current;
  if (Diff(current, ts_flush) >= 0) return current;
  int32_t least = Diff(ts_flush, current);
  for (const auto& s : kcp->snd_buf) {
    int32_t d = Diff(s.resendts, current);
    if (d <= 0) return current;
    least = std::min(least, d);
  }
  least = std::min<int32_t>(least, static_cast<int32_t>(kcp->interval));
  return current + static_cast<uint32_t>(least);
}

int ikcp_setmtu(ikcpcb* kcp, int mtu) {
  if (mtu < 50) return -1;
  try {
    kcp->buffer.resize(static_cast<size_t>(mtu));
  } catch (const std::bad_alloc&) {
    return -2;
  }
  kcp->mtu = static_cast<uint32_t>(mtu);
  kcp->mss = kcp->mtu - IKCP_OVERHEAD;
  return 0;
}

int ikcp_wndsize(ikcpcb* kcp, int sndwnd, int rcvwnd) {
  if (sndwnd > 0) kcp->snd_wnd = static_cast<uint32_t>(sndwnd);
  // Keep room for the largest message a peer may send; wnd is 16 bits on the wire.
  if (rcvwnd > 0) kcp->rcv_wnd = std::clamp<uint32_t>(static_cast<uint32_t>(rcvwnd), kMaxFragments, 0xffff);
  return 0;
}

int ikcp_waitsnd(const ikcpcb* kcp) { return static_cast<int>(kcp->snd_buf.size() + kcp->snd_queue.size()); }

int ikcp_nodelay(ikcpcb* kcp, int nodelay, int interval, int resend, int nc) {
  if (nodelay >= 0) {
    kcp->nodelay = static_cast<uint32_t>(nodelay);
    kcp->rx_minrto = nodelay ? kRtoNoDelayMin : kRtoMin;
  }
  if (interval >= 0) kcp->interval = std::clamp<uint32_t>(static_cast<uint32_t>(interval), 10, 5000);
  if (resend >= 0) kcp->fastresend = static_cast<uint32_t>(resend);
  if (nc >= 0) kcp->nocwnd = nc != 0;
  return 0;
}

int ikcp_state(const ikcpcb* kcp) { return kcp->state; }

uint32_t ikcp_retransmissions(const ikcpcb* kcp) { return kcp->retransmissions; }

void ikcp_allocator(void* (*new_malloc)(size_t), void (*new_free)(void*)) {
  g_malloc = new_malloc ? new_malloc : &std::malloc;
  g_free = new_free ? new_free : &std::free;
}

uint32_t ikcp_getconv(const void* data, long size) {
  if (!data || size < 4) return 0;
  return Get32(static_cast<const char*>(data));
}
