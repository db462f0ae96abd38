/*
 * The KCP engine is tested without sockets or real time: output callbacks keep datagrams in
 * memory, the test feeds them to ikcp_input itself, and the time is a number passed to
 * ikcp_update. Some tests join two control blocks through a simulated link, while others compare
 * raw bytes or feed hand-made segments. The usual round is send, update, deliver, receive, and the
 * time moves on only between rounds.
 */
#include "cindra_core/depends/kcp/ikcp.h"

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

// Two control blocks joined by a simulated datagram link with loss, delay jitter (reordering) and
// duplication; time is simulated in 10 ms steps.
struct LinkCase {
  const char* name;
  // loss and duplicate are probabilities from 0 to 1, drawn for each datagram.
  double loss;
  uint32_t delay_ms;
  uint32_t jitter_ms;  // > 0 reorders datagrams
  double duplicate;
  int messages;
  int max_size;
};

// Datagrams wait in a map ordered by arrival time. The generator has a fixed seed, so a case meets
// the same random sequence on each run.
class Link {
 public:
  Link(const LinkCase& c, uint32_t seed) : c_(c), rng_(seed) {}
  void Send(int to, const char* buf, int len, uint32_t now) {
    std::uniform_real_distribution<double> u(0, 1);
    if (u(rng_) < c_.loss) return;
    int copies = u(rng_) < c_.duplicate ? 2 : 1;
    for (int i = 0; i < copies; ++i) {
      // Each copy draws its own jitter. With a delay of 10 and a jitter of 40 a datagram arrives
      // 10 to 49 ms after sending, so one sent 10 ms later can overtake it.
      uint32_t at = now + c_.delay_ms + (c_.jitter_ms ? rng_() % c_.jitter_ms : 0);
      // The running number breaks ties: datagrams due at the same time come out in the order they
      // were sent.
      pending_.insert({{at, seq_++}, {to, std::string(buf, len)}});
    }
  }
  template <class F>
  void Deliver(uint32_t now, F&& f) {
    while (!pending_.empty() && pending_.begin()->first.first <= now) {
      auto v = pending_.begin()->second;
      // The entry is copied and removed before f runs, so f may put new datagrams on the link. The
      // loop then looks at the front of the map afresh.
      pending_.erase(pending_.begin());
      f(v.first, v.second);
    }
  }

 private:
  LinkCase c_;
  std::mt19937 rng_;
  uint64_t seq_ = 0;
  std::multimap<std::pair<uint32_t, uint64_t>, std::pair<int, std::string>> pending_;
};

// Passed to KCP as the user pointer, which is how Output() finds the link, the receiving end and
// the time. now points to the test's own variable, so it follows each step.
struct Endpoint {
  ikcpcb* kcp = nullptr;
  Link* link = nullptr;
  int peer = 0;
  uint32_t* now = nullptr;
};

int Output(const char* buf, int len, ikcpcb*, void* user) {
  auto* e = static_cast<Endpoint*>(user);
  e->link->Send(e->peer, buf, len, *e->now);
  return 0;
}

// Sizes run from 1 to max_size. Bytes depend on index and position, for example index 2 at
// position 5 gives (262 + 35) & 0xff = 41. The index is then copied over the first bytes, cut
// short if the message is under four bytes, so that swapped messages are noticed.
std::string Message(std::mt19937& rng, int index, int max_size) {
  int size = 1 + static_cast<int>(rng() % max_size);
  std::string s(size, '\0');
  for (int i = 0; i < size; ++i) s[i] = static_cast<char>((index * 131 + i * 7) & 0xff);
  std::memcpy(s.data(), &index, std::min<size_t>(sizeof(index), s.size()));
  return s;
}

class IkcpLinkTest : public ::testing::TestWithParam<LinkCase> {};

TEST_P(IkcpLinkTest, MessagesArriveWholeAndInOrderBothWays) {
  const LinkCase& c = GetParam();
  // The wrap is 256 ms away, so it comes on the 26th step of 10 ms.
  uint32_t now = 0xffffff00u;  // crosses the 32-bit wrap on the way
  Link link(c, 7);
  Endpoint ends[2];
  for (int i = 0; i < 2; ++i) {
    // The address of the array element is handed to KCP before the element is filled, which works
    // because the array does not move. 1 - i makes each end the other's peer.
    ends[i] = {ikcp_create(0x11223344, &ends[i]), &link, 1 - i, &now};
    ikcp_setoutput(ends[i].kcp, Output);
    ikcp_wndsize(ends[i].kcp, 256, 256);
    ikcp_nodelay(ends[i].kcp, 1, 20, 2, 1);
    // 548 less the 24-byte header leaves 524 bytes of data, so a 6000-byte message travels as 12
    // fragments.
    ikcp_setmtu(ends[i].kcp, 548);
  }
  std::mt19937 rng(42);
  std::vector<std::string> sent[2];
  for (int d = 0; d < 2; ++d) {
    for (int i = 0; i < c.messages; ++i) sent[d].push_back(Message(rng, i, c.max_size));
  }
  size_t next_send[2] = {0, 0};
  std::vector<std::string> got[2];
  std::vector<char> buf(1 << 17);
  // At most 600 s of simulated time. The comparison is crosswise, as got[0] holds what end 1 sent.
  // If the limit is reached first, the size checks below fail.
  for (int step = 0; step < 60000 && (got[0].size() < sent[1].size() || got[1].size() < sent[0].size());
       ++step) {
    for (int d = 0; d < 2; ++d) {
      // Keep the sender a little ahead of the link, as an application would.
      while (next_send[d] < sent[d].size() && ikcp_waitsnd(ends[d].kcp) < 400) {
        const std::string& m = sent[d][next_send[d]++];
        ASSERT_EQ(ikcp_send(ends[d].kcp, m.data(), static_cast<int>(m.size())), 0);
      }
      ikcp_update(ends[d].kcp, now);
    }
    link.Deliver(now, [&](int to, const std::string& dgram) {
      EXPECT_EQ(ikcp_input(ends[to].kcp, dgram.data(), static_cast<long>(dgram.size())), 0);
    });
    for (int d = 0; d < 2; ++d) {
      int n;
      while ((n = ikcp_recv(ends[d].kcp, buf.data(), static_cast<int>(buf.size()))) >= 0)
        got[d].emplace_back(buf.data(), n);
    }
    now += 10;
  }
  ASSERT_EQ(got[1].size(), sent[0].size());
  ASSERT_EQ(got[0].size(), sent[1].size());
  for (size_t i = 0; i < sent[0].size(); ++i) {
    ASSERT_EQ(got[1][i], sent[0][i]) << "message " << i;
  }
  for (size_t i = 0; i < sent[1].size(); ++i) {
    ASSERT_EQ(got[0][i], sent[1][i]) << "message " << i;
  }
  if (c.loss > 0) {
    // Shows that the lossy link really forced resends, so the case did not pass on an easy run.
    EXPECT_GT(ikcp_retransmissions(ends[0].kcp), 0u);
  }
  for (auto& e : ends) ikcp_release(e.kcp);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, IkcpLinkTest,
    ::testing::Values(LinkCase{"clean", 0, 5, 0, 0, 300, 6000}, LinkCase{"loss10", 0.10, 10, 0, 0, 300, 6000},
                      LinkCase{"loss30", 0.30, 10, 0, 0, 150, 3000},
                      LinkCase{"reorder", 0, 10, 40, 0, 300, 6000},
                      LinkCase{"loss10_reorder_dup", 0.10, 10, 30, 0.05, 300, 6000},
                      LinkCase{"tiny_messages_loss20", 0.20, 5, 10, 0, 1000, 8}),
    [](const ::testing::TestParamInfo<LinkCase>& i) { return std::string(i.param.name); });

// Wire layout of a push segment, byte for byte.
TEST(IkcpWire, PushSegmentLayout) {
  std::vector<std::string> out;
  auto* kcp = ikcp_create(0x01020304, &out);
  ikcp_setoutput(kcp, [](const char* b, int n, ikcpcb*, void* u) {
    static_cast<std::vector<std::string>*>(u)->emplace_back(b, n);
    return 0;
  });
  // The two windows differ on purpose: the 200 in the expected bytes can only be the receive
  // window, not the send window of 32.
  ikcp_wndsize(kcp, 32, 200);
  ASSERT_EQ(ikcp_send(kcp, "hey", 3), 0);
  ikcp_update(kcp, 0x0a0b0c0d);
  ASSERT_EQ(out.size(), 1u);
  // Numbers go out with the low byte first, so conv 0x01020304 starts with 0x04. The header is 24
  // bytes and the data 3, so the datagram has 27.
  const unsigned char expect[] = {0x04, 0x03, 0x02, 0x01,  // conv
                                  81,   0,                 // push, last fragment
                                  200,  0,                 // free receive window
                                  0x0d, 0x0c, 0x0b, 0x0a,  // ts
                                  0,    0,    0,    0,     // sn
                                  0,    0,    0,    0,     // una
                                  3,    0,    0,    0,     // len
                                  'h',  'e',  'y'};
  ASSERT_EQ(out[0].size(), sizeof(expect));
  EXPECT_EQ(0, std::memcmp(out[0].data(), expect, sizeof(expect)));
  ikcp_release(kcp);
}

TEST(IkcpInput, RejectsMalformedDatagrams) {
  auto* kcp = ikcp_create(7, nullptr);
  char seg[24] = {7, 0, 0, 0, 81};
  // One byte short of a full header.
  EXPECT_EQ(ikcp_input(kcp, seg, 23), -1);
  seg[0] = 8;
  EXPECT_EQ(ikcp_input(kcp, seg, 24), -1);  // other conversation
  seg[0] = 7;
  seg[20] = 1;
  EXPECT_EQ(ikcp_input(kcp, seg, 24), -2);  // length past the end
  seg[20] = 0;
  // KCP's commands are 81 to 84, so 85 is the first unknown one above them.
  seg[4] = 85;
  EXPECT_EQ(ikcp_input(kcp, seg, 24), -3);
  // None of the refused segments left a message behind.
  EXPECT_EQ(ikcp_peeksize(kcp), -1);
  ikcp_release(kcp);
}

// A peer's fragment numbers that never come down to the last fragment make no message: nothing is
// read past the queue.
TEST(IkcpInput, FragmentsWithoutALastOneAreNoMessage) {
  auto* kcp = ikcp_create(7, nullptr);
  for (uint8_t sn = 0; sn < 3; ++sn) {
    // conv 7, PUSH, frg 1, window 128, ts 0, sn, una 0, one byte of data
    char seg[25] = {7, 0, 0, 0, 81, 1, static_cast<char>(128), 0, 0, 0, 0, 0, static_cast<char>(sn), 0, 0, 0,
                    0, 0, 0, 0, 1, 0, 0, 0, 'x'};
    // Each segment is well formed and in sequence, so input accepts it. Its fragment number 1
    // promises one more fragment, and no segment with number 0 follows.
    EXPECT_EQ(ikcp_input(kcp, seg, sizeof seg), 0);
  }
  ikcp_update(kcp, 10);
  char buf[64];
  EXPECT_EQ(ikcp_peeksize(kcp), -1);
  EXPECT_EQ(ikcp_recv(kcp, buf, sizeof buf), -1);
  ikcp_release(kcp);
}

TEST(IkcpSend, FragmentsAndRefusals) {
  auto* kcp = ikcp_create(1, nullptr);
  ikcp_setmtu(kcp, 548);
  // With 524 bytes of data per segment this needs 129 fragments. One byte less fits the 128 that
  // are accepted.
  std::string big(524 * 128 + 1, 'x');
  EXPECT_EQ(ikcp_send(kcp, big.data(), static_cast<int>(big.size())), -2);
  EXPECT_EQ(ikcp_send(kcp, big.data(), 524 * 128), 0);
  // Counts segments, not messages: the one message accepted is 128 of them, and the refused one
  // queued none.
  EXPECT_EQ(ikcp_waitsnd(kcp), 128);
  EXPECT_EQ(ikcp_send(kcp, nullptr, -1), -1);
  ikcp_release(kcp);
}

// A receiver that stops reading closes its window; the sender probes until it opens again.
TEST(IkcpWindow, ZeroWindowIsProbedAndReopened) {
  uint32_t now = 0;
  LinkCase c{"w", 0, 5, 0, 0, 0, 0};
  Link link(c, 1);
  Endpoint ends[2];
  for (int i = 0; i < 2; ++i) {
    ends[i] = {ikcp_create(9, &ends[i]), &link, 1 - i, &now};
    ikcp_setoutput(ends[i].kcp, Output);
    ikcp_nodelay(ends[i].kcp, 1, 10, 2, 1);
  }
  // The second end can hold 128 unread segments. The 300 short messages take one segment each, so
  // they overfill it.
  ikcp_wndsize(ends[1].kcp, 32, 128);
  for (int i = 0; i < 300; ++i) ASSERT_EQ(ikcp_send(ends[0].kcp, "abcd", 4), 0);
  auto run = [&](int ms) {
    // Both ends read the time through a pointer to now, so advancing it here moves the whole
    // simulation. It carries on from one call to the next.
    for (int t = 0; t < ms; t += 10, now += 10) {
      ikcp_update(ends[0].kcp, now);
      ikcp_update(ends[1].kcp, now);
      link.Deliver(now, [&](int to, const std::string& d) {
        ikcp_input(ends[to].kcp, d.data(), static_cast<long>(d.size()));
      });
    }
  };
  run(2000);
  EXPECT_EQ(ikcp_waitsnd(ends[0].kcp), 300 - 128);  // the receive queue is full
  char buf[16];
  int read = 0;
  while (ikcp_recv(ends[1].kcp, buf, sizeof(buf)) == 4) ++read;
  EXPECT_EQ(read, 128);
  run(20000);
  while (ikcp_recv(ends[1].kcp, buf, sizeof(buf)) == 4) ++read;
  // The reader takes up to 128 messages per round, so 300 need three reads: 128, 128 and 44.
  run(2000);
  while (ikcp_recv(ends[1].kcp, buf, sizeof(buf)) == 4) ++read;
  EXPECT_EQ(read, 300);
  EXPECT_EQ(ikcp_waitsnd(ends[0].kcp), 0);
  for (auto& e : ends) ikcp_release(e.kcp);
}

// A global, since the allocation hook gets only a size and its lambda cannot capture anything.
int g_allocs = 0;
TEST(IkcpAllocator, HooksServeControlBlockAndSegments) {
  ikcp_allocator(
      [](size_t n) {
        ++g_allocs;
        return calloc(1, n);
      },
      free);
  auto* kcp = ikcp_create(1, nullptr);
  ikcp_send(kcp, "x", 1);
  ikcp_release(kcp);
  // The default allocator returns only after the release, so that memory from the hooks is also
  // freed by them.
  ikcp_allocator(nullptr, nullptr);
  EXPECT_GE(g_allocs, 3);
}

}  // namespace

namespace {

// Holds datagrams without passing them on. A test loses one simply by not feeding it to the other
// side.
struct Wire {
  std::vector<std::string> out;
};

int Capture(const char* b, int n, ikcpcb*, void* u) {
  static_cast<Wire*>(u)->out.emplace_back(b, n);
  return 0;
}

// The sequence number follows conv (4 bytes), command, fragment, window (2) and timestamp (4), so
// it starts at byte 12. memcpy avoids an unaligned read.
uint32_t SnOf(const std::string& d) {
  uint32_t sn;
  std::memcpy(&sn, d.data() + 12, 4);
  return sn;
}

// A lost segment is sent again as soon as two later ones are acknowledged, long before its timeout.
TEST(IkcpArq, FastResendAfterTwoLaterAcks) {
  Wire wa, wb;
  ikcpcb* a = ikcp_create(5, &wa);
  ikcpcb* b = ikcp_create(5, &wb);
  ikcp_setoutput(a, Capture);
  ikcp_setoutput(b, Capture);
  for (auto* k : {a, b}) {
    ikcp_nodelay(k, 0, 10, 2, 1);  // classic timeouts (at least 100 ms), fast resend after 2
    // A segment here takes 24 + 10 = 34 bytes, so two do not fit into 50. Each datagram can thus
    // be dropped on its own.
    ikcp_setmtu(k, 50);            // one segment per datagram
  }
  for (int i = 0; i < 4; ++i) ikcp_send(a, "0123456789", 10);
  ikcp_update(a, 1000);
  ikcp_update(b, 1000);
  ASSERT_EQ(wa.out.size(), 4u);
  // Starting at 1 loses segment 0. Segments 1 to 3 arrive and their acknowledgements make the gap
  // visible to the sender.
  for (size_t i = 1; i < wa.out.size(); ++i) ikcp_input(b, wa.out[i].data(), static_cast<long>(wa.out[i].size()));
  wa.out.clear();
  ikcp_update(b, 1010);
  for (const auto& d : wb.out) ikcp_input(a, d.data(), static_cast<long>(d.size()));
  // Only 10 ms after the first send, so a timeout of at least 100 ms cannot be what causes this
  // resend.
  ikcp_update(a, 1010);
  ASSERT_EQ(wa.out.size(), 1u);
  EXPECT_EQ(SnOf(wa.out[0]), 0u);
  EXPECT_EQ(ikcp_retransmissions(a), 1u);
  ikcp_input(b, wa.out[0].data(), static_cast<long>(wa.out[0].size()));
  char buf[16];
  // Nothing was readable in order while segment 0 was missing. Once it arrives, all four messages
  // come out.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(ikcp_recv(b, buf, sizeof(buf)), 10);
  ikcp_release(a);
  ikcp_release(b);
}

// Unacknowledged segments are resent on timeout with a growing interval, and a link that never
// answers ends dead.
TEST(IkcpArq, TimeoutBackoffAndDeadLink) {
  Wire w;
  ikcpcb* a = ikcp_create(6, &w);
  ikcp_setoutput(a, Capture);
  // The 0 turns fast resend off, so the timeout alone decides when the segment goes out again.
  ikcp_nodelay(a, 0, 10, 0, 1);
  ikcp_send(a, "x", 1);
  std::vector<uint32_t> sent_at;
  // Ends when KCP declares the link dead. The limit of 2000 s of simulated time only keeps a
  // failing test from running for ever.
  for (uint32_t t = 0; t < 2000000 && ikcp_state(a) == 0; t += 10) {
    size_t before = w.out.size();
    ikcp_update(a, t);
    if (w.out.size() > before) sent_at.push_back(t);
  }
  EXPECT_EQ(ikcp_state(a), -1);
  ASSERT_GE(sent_at.size(), 4u);
  EXPECT_GE(sent_at[1] - sent_at[0], 200u);
  // Compares each gap with the one before it. Equal gaps are allowed, so the interval may level
  // off but not shrink.
  for (size_t i = 2; i < sent_at.size(); ++i) EXPECT_GE(sent_at[i] - sent_at[i - 1], sent_at[i - 1] - sent_at[i - 2]);
  // ikcp_check gives the time of the next update needed, which may be no later than one 10 ms
  // interval ahead.
  EXPECT_LE(ikcp_check(a, sent_at.back()), sent_at.back() + 10);
  ikcp_release(a);
}

}  // namespace
