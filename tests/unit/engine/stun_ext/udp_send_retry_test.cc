#include <gtest/gtest.h>

#include <cerrno>

#include "engine/p2p/base/stun_send_retry.h"

namespace cricket {
namespace {

struct RetryCase {
  int error;
  int expected_calls;
};

TEST(UdpSendRetry, HostUnreachableIsTriedThreeTimesOtherErrorsOnce) {
  for (RetryCase c : {RetryCase{EHOSTUNREACH, 3}, RetryCase{ENETDOWN, 1}, RetryCase{0, 1}}) {
    UdpSendRetry retry;
    int calls = 0;
    int result = retry.Send("port", 100, [&] { ++calls; return c.error ? -1 : 100; },
                            [&] { return c.error; });
    EXPECT_EQ(calls, c.expected_calls) << c.error;
    EXPECT_EQ(result, c.error ? -1 : 100);
    // The next packet starts again with one attempt.
    calls = 0;
    retry.Send("port", 100, [&] { ++calls; return -1; }, [] { return ENETDOWN; });
    EXPECT_EQ(calls, 1);
  }
}

TEST(UdpSendRetry, RecoveryAfterTheFirstRetry) {
  UdpSendRetry retry;
  int calls = 0;
  int result = retry.Send("port", 10, [&] { return ++calls == 1 ? -1 : 10; },
                          [] { return EHOSTUNREACH; });
  EXPECT_EQ(calls, 2);  // Stops at the first success.
  EXPECT_EQ(result, 10);
}

}  // namespace
}  // namespace cricket
