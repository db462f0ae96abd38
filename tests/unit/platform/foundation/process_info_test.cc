/*
 * Checks process, host and device facts against what the running system can confirm. Exact values
 * are compared only where the test knows them, such as the pid and the os-release fixture; the
 * rest are tested for being present and plausible.
 */
#include "platform/foundation/process_info.h"

#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <thread>

#include "platform/foundation/device_info.h"
#include "platform/foundation/system_log.h"

namespace platform::foundation {
namespace {

TEST(ProcessInfo, DescribesThisProcess) {
  auto args = ProcessInfo::arguments();
  ASSERT_FALSE(args.empty());
  EXPECT_NE(args[0].find("unit_platform_tests"), std::string::npos);
  EXPECT_EQ(ProcessInfo::processIdentifier(), getpid());
  EXPECT_FALSE(ProcessInfo::processName().empty());
  EXPECT_GE(ProcessInfo::processorCount(), 1);
  EXPECT_GT(ProcessInfo::physicalMemory(), 0u);
  EXPECT_GT(ProcessInfo::systemUptime(), 0);
  // value_or(0) turns a missing reading into a failed comparison instead of an access to an empty
  // optional.
  EXPECT_GT(ProcessInfo::residentBytes().value_or(0), 0u);
  auto memory = ProcessInfo::hostMemory();
  ASSERT_TRUE(memory.has_value());
  EXPECT_GT(memory->total_bytes, memory->free_bytes);
  EXPECT_TRUE(ProcessInfo::hostCpuTicks().has_value());
}

TEST(ProcessInfo, ThreadCpuTimesListTheCallingThreadAndGrowWithWork) {
  // This is the kernel's thread id, the number by which the thread list is searched;
  // std::thread::id is a different, opaque value.
  int tid = static_cast<int>(syscall(SYS_gettid));
  auto cpu_of_self = [tid] {
    auto threads = ProcessInfo::threadCpuTimes();
    EXPECT_TRUE(threads.has_value());
    auto it = std::find_if(threads->begin(), threads->end(),
                           [tid](const ProcessInfo::ThreadCpuTime& t) { return t.tid == tid; });
    EXPECT_NE(it, threads->end());
    return it == threads->end() ? 0 : it->cpu_ns;
  };
  int64_t before = cpu_of_self();
  // volatile keeps the compiler from dropping the busy loop, which must burn real CPU time.
  volatile uint64_t x = 0;
  // Spinning for 30 ms, not sleeping, makes the thread's CPU time grow by enough to show even if
  // it is counted in coarse steps.
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(30);
  while (std::chrono::steady_clock::now() < until) x = x + 1;
  EXPECT_GT(cpu_of_self(), before);
}

TEST(DeviceInfo, ReadsOsReleaseAndUname) {
  // Passing a fixture path keeps the expected values independent of the host's own os-release.
  // NAME also shows that outer quotes are stripped and escaped inner ones kept.
  std::string path = std::string(MRTC_FIXTURES_DIR) + "/foundation/os-release";
  EXPECT_EQ(DeviceInfo::osReleaseValue("NAME", path), "Test OS \"Linux\"");
  EXPECT_EQ(DeviceInfo::osReleaseValue("VERSION_ID", path), "12.4");
  EXPECT_EQ(DeviceInfo::osReleaseValue("ID", path), "testos");
  EXPECT_EQ(DeviceInfo::osReleaseValue("MISSING", path), "");
  EXPECT_FALSE(DeviceInfo::machine().empty());
  EXPECT_FALSE(DeviceInfo::model().empty());
  EXPECT_FALSE(DeviceInfo::systemName().empty());
  EXPECT_FALSE(DeviceInfo::systemVersion().empty());
  SystemLog::write(SystemLog::kDebug, "device facts read");  // reaches syslog, never blocks
}

}  // namespace
}  // namespace platform::foundation
