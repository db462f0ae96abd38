#include "sdk/util/RtcDeviceUtils.h"

#include <gtest/gtest.h>

#include <atomic>
#include <regex>
#include <thread>

#include "platform/dispatch/simulated_clock.h"
#include "platform/foundation/console.h"

namespace {

using namespace std::chrono_literals;

TEST(RtcDeviceUtils, CpuUsageOfAProcessBurningOneCoreIsAbout100) {
  std::atomic<bool> stop{false};
  std::thread burner([&] {
    volatile uint64_t x = 0;
    while (!stop.load(std::memory_order_relaxed)) x = x + 1;
  });
  std::this_thread::sleep_for(50ms);
  int fresh_window = RtcDeviceUtils::GetCpuUsagePercentage();
  std::this_thread::sleep_for(500ms);
  int since_previous = RtcDeviceUtils::GetCpuUsagePercentage();
  stop = true;
  burner.join();
  // The machine is shared: only the order of magnitude is certain.
  EXPECT_GE(fresh_window, 60);
  EXPECT_LE(fresh_window, 140);
  EXPECT_GE(since_previous, 60);
  EXPECT_LE(since_previous, 140);
  std::this_thread::sleep_for(200ms);
  EXPECT_LT(RtcDeviceUtils::GetCpuUsagePercentage(), 60);  // idle again
}

TEST(RtcDeviceUtils, MemoryAndSystemLoadReadSaneValues) {
  std::vector<std::string> lines;
  platform::foundation::SetConsoleSink([&](const std::string& l) { lines.push_back(l); });
  int mem = RtcDeviceUtils::GetMemUsagePercent();
  EXPECT_GE(mem, 0);
  EXPECT_LE(mem, 100);
  RtcDeviceUtils::GetSysCpuUsagePercentage();  // since boot
  std::this_thread::sleep_for(50ms);
  int sys_cpu = RtcDeviceUtils::GetSysCpuUsagePercentage();
  EXPECT_GE(sys_cpu, 0);
  EXPECT_LE(sys_cpu, 100 * static_cast<int>(std::thread::hardware_concurrency()) + 1);
  int free_mib = RtcDeviceUtils::GetSysMemUsagePercentage();
  EXPECT_GT(free_mib, 0);  // free plus inactive MiB
  platform::foundation::SetConsoleSink(nullptr);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "sys Memory in use (in bytes): " + std::to_string(free_mib) + ".000000");
  EXPECT_EQ(lines.front().rfind("sys CPU in use (in bytes): ", 0), 0u);
}

TEST(RtcDeviceUtils, QualityGradeTable) {
  struct Case {
    int loss, rtt, jitter, grade;
  } cases[] = {{0, 0, 0, 1},   {10, 0, 0, 2}, {0, 1500, 0, 2},    {0, 0, 2000, 5},
               {-10, 0, 0, 0}, {9, 0, 0, 1},  {21, 0, 0, 3},      {35, 0, 0, 4},
               {59, 0, 0, 5},  {20, 0, 0, 2}, {1000000, 0, 0, 5}, {0, 0, 1180, 4}};
  for (const auto& c : cases) {
    EXPECT_EQ(RtcDeviceUtils::GetQosFromLossRateRttJitter(c.loss, c.rtt, c.jitter), c.grade)
        << c.loss << " " << c.rtt << " " << c.jitter;
  }
}

TEST(RtcDeviceUtils, DateTextUsesCalendarYearAnd24Hours) {
  // 2026-12-31 23:59:58.765 UTC: a week-based year would already say 2027.
  auto clock =
      std::make_shared<platform::dispatch::SimulatedClock>(std::chrono::hours(1), 1798761598765);
  platform::dispatch::ScopedClock scoped(clock);
  setenv("TZ", "UTC", 1);
  tzset();
  EXPECT_EQ(RtcDeviceUtils::GetCurrentDateStr(), "2026/12/31 23:59:58 76 ");
  unsetenv("TZ");
  tzset();
  EXPECT_TRUE(std::regex_match(RtcDeviceUtils::GetCurrentDateStr(),
                               std::regex(R"(\d{4}/\d\d/\d\d \d\d:\d\d:\d\d \d\d )")));
}

}  // namespace
