/*
 * Runs two KCP sessions from the installed factory against each other, with queues in place of a
 * network and a counter in place of a clock. Each session's output fills the queue that the other
 * takes as input, so loss and timing repeat exactly.
 */
#include "sdk/MirelRtcRoom/MirelRtcRoomApiKcpSession.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

namespace {

// Two conversations made by the installed factory, joined by an in-memory link that loses every
// third datagram: messages still arrive whole and in order.
TEST(MirelRtcRoomApiKcpSessionTest, InstalledFactoryCarriesMessagesOverALossyLink) {
  MirelRtcRoomApiKcpSession::install();
  std::deque<std::vector<uint8_t>> toB, toA;
  int sent = 0;
  auto lossy = [&sent](std::deque<std::vector<uint8_t>>& q) {
    return [&q, &sent](const uint8_t* d, int n) {
      // The count is shared by both directions, so datagrams 3, 6, 9 and so on are lost whichever
      // side sent them.
      if (++sent % 3 != 0) q.emplace_back(d, d + n);
      return 0;
    };
  };
  // Both ends need the same conversation number, as KCP rejects datagrams of another one.
  auto a = MCloudRTCCreateKcpSession(7, lossy(toB));
  auto b = MCloudRTCCreateKcpSession(7, lossy(toA));
  ASSERT_TRUE(a && b);
  for (auto* s : {a.get(), b.get()}) s->SetNoDelay(1, 10, 2, 1);

  // The 3000 bytes exceed KCP's default segment size, so this message has to be split and
  // rejoined.
  std::vector<std::string> messages = {"first", std::string(3000, 'x'), "third"};
  for (const auto& m : messages) {
    ASSERT_EQ(a->Send(reinterpret_cast<const uint8_t*>(m.data()), static_cast<int>(m.size())), 0);
  }
  std::vector<std::string> received;
  // Time advances in simulated 10 ms steps; the bound ends the loop if a message never arrives.
  for (uint32_t now = 0; now < 20000 && received.size() < messages.size(); now += 10) {
    a->Update(now);
    b->Update(now);
    while (!toB.empty()) {
      b->Input(toB.front().data(), toB.front().size());
      toB.pop_front();
    }
    while (!toA.empty()) {
      a->Input(toA.front().data(), toA.front().size());
      toA.pop_front();
    }
    while (b->PeekSize() > 0) {
      std::vector<uint8_t> buf(b->PeekSize());
      int n = b->Recv(buf.data(), static_cast<int>(buf.size()));
      ASSERT_GT(n, 0);
      received.emplace_back(buf.begin(), buf.begin() + n);
    }
  }
  EXPECT_EQ(received, messages);
}

}  // namespace
