/*
 * Sends real datagrams between two loopback sockets served by one thread object, and checks how
 * bind and send failures are reported. The test thread pumps that object itself through
 * ProcessMessages, so the callbacks run inside that call and may use the test's locals without
 * locking.
 */
#include "engine/rtc_base/async_udp_socket.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/rtc_base/thread.h"

namespace rtc {
namespace {

class AsyncUDPSocketTest : public ::testing::TestWithParam<int> {};

TEST_P(AsyncUDPSocketTest, ExchangesDatagramsOnLoopback) {
  auto thread = Thread::Create();
  // Port 0 lets the system pick a free port, which is why the real one is read back through
  // GetLocalAddress.
  const SocketAddress bind(GetLoopbackIP(GetParam()), 0);
  auto a = AsyncUDPSocket::Create(thread->physical_socketserver(), bind);
  auto b = AsyncUDPSocket::Create(thread->physical_socketserver(), bind);
  // Only a missing IPv6 loopback is excused; on IPv4 the assertion below fails instead.
  if (!a && GetParam() == AF_INET6) GTEST_SKIP() << "no IPv6 loopback";
  ASSERT_TRUE(a && b);
  EXPECT_NE(a->GetLocalAddress().port(), 0);
  std::string got;
  SocketAddress from;
  b->SetReadCallback([&](AsyncUDPSocket* s, const char* d, size_t n, const SocketAddress& f,
                         int64_t t) {
    got.assign(d, n);
    from = f;
    EXPECT_GT(t, 0);
    s->SendTo("back", 4, f);
  });
  std::string reply;
  a->SetReadCallback([&](AsyncUDPSocket*, const char* d, size_t n, const SocketAddress&, int64_t) {
    reply.assign(d, n);
    thread->Quit();
  });
  ASSERT_EQ(a->SendTo("hello", 5, b->GetLocalAddress()), 5);
  // Quit in the reply callback ends this early; 5000 ms is just the limit if a datagram is lost.
  thread->ProcessMessages(5000);
  EXPECT_EQ(got, "hello");
  EXPECT_EQ(from, a->GetLocalAddress());
  EXPECT_EQ(reply, "back");
}

INSTANTIATE_TEST_SUITE_P(Families, AsyncUDPSocketTest, ::testing::Values(AF_INET, AF_INET6));

TEST(AsyncUDPSocketErrorTest, ReportsBindAndSendFailures) {
  auto thread = Thread::Create();
  auto a = AsyncUDPSocket::Create(thread->physical_socketserver(),
                                  SocketAddress(GetLoopbackIP(AF_INET), 0));
  ASSERT_TRUE(a);
  // The same port twice.
  EXPECT_FALSE(AsyncUDPSocket::Create(thread->physical_socketserver(), a->GetLocalAddress()));
  EXPECT_FALSE(AsyncUDPSocket::Create(thread->physical_socketserver(), SocketAddress()));
  // A failed send returns -1 and leaves the reason in GetError.
  EXPECT_EQ(a->SendTo("x", 1, SocketAddress()), -1);
  EXPECT_NE(a->GetError(), 0);
}

}  // namespace
}  // namespace rtc
