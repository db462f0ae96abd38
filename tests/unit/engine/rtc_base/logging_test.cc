/*
 * Checks which log lines reach a registered sink and that a line nobody listens to costs nothing.
 * The debug threshold is process-wide state, so each test saves it first and restores it at the
 * end.
 */
#include "engine/rtc_base/logging.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace rtc {
namespace {

class Collector : public LogSink {
 public:
  // Only this overload records a severity; the check on severities[1] relies on log lines arriving
  // through it.
  void OnLogMessage(const std::string& m, LoggingSeverity s) override {
    lines.push_back(m);
    severities.push_back(s);
  }
  void OnLogMessage(const std::string& m) override { lines.push_back(m); }
  std::vector<std::string> lines;
  std::vector<LoggingSeverity> severities;
};

TEST(LoggingTest, SinksGetLinesAtOrAboveTheirThreshold) {
  const LoggingSeverity old = LogMessage::GetLogToDebug();
  LogMessage::LogToDebug(LS_NONE);
  Collector sink;
  LogMessage::AddLogToStream(&sink, LS_INFO);
  RTC_LOG(LS_VERBOSE) << "hidden";
  RTC_LOG(LS_INFO) << "shown " << 42;
  RTC_LOG(LS_ERROR) << "bad";
  RTC_LOG_V(LS_WARNING) << "variable";
  // INFO, ERROR and WARNING pass the LS_INFO threshold; VERBOSE lies below it.
  ASSERT_EQ(sink.lines.size(), 3u);
  EXPECT_NE(sink.lines[0].find("shown 42"), std::string::npos);
  EXPECT_NE(sink.lines[0].find("logging_test.cc"), std::string::npos);
  EXPECT_EQ(sink.lines[0].back(), '\n');
  EXPECT_EQ(sink.severities[1], LS_ERROR);
  // The sink is a local registered by address, so it has to be removed before the test returns.
  LogMessage::RemoveLogToStream(&sink);
  RTC_LOG(LS_ERROR) << "after removal";
  EXPECT_EQ(sink.lines.size(), 3u);
  LogMessage::LogToDebug(old);
}

TEST(LoggingTest, SkipsTheStreamWhenNobodyListens) {
  const LoggingSeverity old = LogMessage::GetLogToDebug();
  LogMessage::LogToDebug(LS_ERROR);
  int evaluated = 0;
  auto count = [&] { return ++evaluated; };
  // The streamed expressions are skipped together with the line, so code must not rely on side
  // effects inside a log statement.
  RTC_LOG(LS_INFO) << count();
  EXPECT_EQ(evaluated, 0);
  EXPECT_TRUE(LogMessage::IsNoop(LS_INFO));
  EXPECT_FALSE(LogMessage::IsNoop(LS_ERROR));
  LogMessage::LogToDebug(old);
}

}  // namespace
}  // namespace rtc
