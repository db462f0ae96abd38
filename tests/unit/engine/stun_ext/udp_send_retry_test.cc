#include <gtest/gtest.h>

#include <cerrno>

#include "engine/p2p/base/stun_send_retry.h"

#include <atomic>
#include <string>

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

class FailureLines : public rtc::LogSink {
 public:
  void OnLogMessage(const std::string& message) override {
    if (message.find("bytes failed with error") != std::string::npos) ++count;
  }
  std::atomic<int> count{0};
};

TEST(UdpSendRetry, SixFailuresInARowLogFiveLinesAndASuccessResumesLogging) {
  FailureLines lines;
  rtc::LogMessage::AddLogToStream(&lines, rtc::LS_ERROR);
  UdpSendRetry retry;
  for (int i = 0; i < 6; ++i) retry.Send("port", 10, [] { return -1; }, [] { return ENETDOWN; });
  EXPECT_EQ(lines.count, 5);
  EXPECT_EQ(retry.last_error(), ENETDOWN);
  retry.Send("port", 10, [] { return 10; }, [] { return 0; });
  retry.Send("port", 10, [] { return -1; }, [] { return ENETDOWN; });
  EXPECT_EQ(lines.count, 6);
  rtc::LogMessage::RemoveLogToStream(&lines);
}

}  // namespace
}  // namespace cricket
