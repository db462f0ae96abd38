/*
 * Turns process and device counters from ProcessInfo into whole-number figures, grades network
 * quality and formats the local time. The two CPU figures are differences between readings: each
 * of those functions keeps its last reading in statics under its own mutex, so all callers share
 * it and every completed measurement sets the starting point of the next. The other functions keep
 * no state.
 */
#include "sdk/util/RtcDeviceUtils.h"

#include <time.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <mutex>
#include <thread>

#include "platform/dispatch/clock.h"
#include "platform/foundation/console.h"
#include "platform/foundation/process_info.h"

using platform::foundation::ProcessInfo;

namespace {

using SteadyTime = std::chrono::steady_clock::time_point;

constexpr auto kMinInterval = std::chrono::milliseconds(100);
constexpr auto kMaxInterval = std::chrono::seconds(5);
constexpr auto kWindow = std::chrono::milliseconds(100);

// Keyed by thread id, so that two readings can be matched whatever the order of their lists.
std::map<int, int64_t> ByThread(const std::vector<ProcessInfo::ThreadCpuTime>& threads) {
  std::map<int, int64_t> out;
  for (const auto& t : threads) out[t.tid] = t.cpu_ns;
  return out;
}

}  // namespace

int RtcDeviceUtils::GetCpuUsagePercentage() {
  static std::mutex mutex;
  static std::map<int, int64_t> previous;
  static SteadyTime previous_at;
  static bool have_previous = false;

  auto current = ProcessInfo::threadCpuTimes();
  if (!current) return -1;
  if (current->empty()) return 0;
  SteadyTime now = std::chrono::steady_clock::now();

  std::lock_guard<std::mutex> lock(mutex);
  std::map<int, int64_t> base;
  SteadyTime base_at;
  // The reading was taken before the lock, so another caller may have stored a later one
  // meanwhile; the interval is then negative and falls to the other branch.
  if (have_previous && now - previous_at >= kMinInterval && now - previous_at <= kMaxInterval) {
    base = previous;
    base_at = previous_at;
  } else {
    base = ByThread(*current);
    base_at = now;
    // Sleeps with the lock held: concurrent callers wait and then find a fresh reading.
    std::this_thread::sleep_for(kWindow);
    current = ProcessInfo::threadCpuTimes();
    if (!current) return -1;
    now = std::chrono::steady_clock::now();
  }
  const double window_ns = std::chrono::duration<double, std::nano>(now - base_at).count();
  double percent = 0;
  for (const auto& t : *current) {
    auto it = base.find(t.tid);
    // A thread missing from the base started since, so all its time counts. A thread that has
    // ended is not in the current list and adds nothing.
    int64_t used = t.cpu_ns - (it == base.end() ? 0 : it->second);
    if (used <= 0 || window_ns <= 0) continue;
    // The thread's usage on the kernel's scale of 1000, as the report has always counted it.
    long usage = std::lround(std::min(1.0, used / window_ns) * 1000);
    // 30 ms of CPU in a 100 ms window is 300 of 1000, so 30 percent; two such threads give 60.
    percent += usage * 100.0 / 1000;
  }
  previous = ByThread(*current);
  previous_at = now;
  have_previous = true;
  return static_cast<int>(std::lround(percent));
}

int RtcDeviceUtils::GetMemUsagePercent() {
  auto resident = ProcessInfo::residentBytes();
  uint64_t physical = ProcessInfo::physicalMemory();
  if (!resident || physical == 0) return 0;
  // 512 MiB resident of 4096 MiB is 12.5, rounded to 13.
  return static_cast<int>(std::lround(static_cast<double>(*resident) * 100 / physical));
}

int RtcDeviceUtils::GetSysCpuUsagePercentage() {
  static std::mutex mutex;
  static ProcessInfo::HostCpuTicks previous;
  auto ticks = ProcessInfo::hostCpuTicks();
  if (!ticks) return 0;
  std::lock_guard<std::mutex> lock(mutex);
  // The counters are unsigned, so a reading below the previous one must count as 0 instead of
  // wrapping to a huge number.
  auto grown = [](uint64_t now, uint64_t before) {
    return now > before ? static_cast<double>(now - before) : 0.0;
  };
  double busy = grown(ticks->user, previous.user) + grown(ticks->system, previous.system) +
                grown(ticks->nice, previous.nice);
  double total = busy + grown(ticks->idle, previous.idle);
  previous = *ticks;
  if (total <= 0) return 0;
  // 50 busy and 150 idle ticks on 4 processors give 50 * 100 * 4 / 200 = 100.
  double value = busy * 100 * ProcessInfo::processorCount() / total;
  platform::foundation::ConsoleWritef("sys CPU in use (in bytes): %f", value);
  return static_cast<int>(std::lround(value));
}

int RtcDeviceUtils::GetSysMemUsagePercentage() {
  auto memory = ProcessInfo::hostMemory();
  if (!memory) return 0;
  double value = static_cast<double>((memory->free_bytes >> 20) + (memory->inactive_bytes >> 20));
  platform::foundation::ConsoleWritef("sys Memory in use (in bytes): %f", value);
  return static_cast<int>(std::lround(value));
}

int RtcDeviceUtils::GetQosFromLossRateRttJitter(int lossRate, int rtt, int jitter) {
  // 64-bit products so that out-of-range inputs cannot overflow; divisions truncate toward zero.
  int64_t s = int64_t{lossRate} * 600000 / 35000 + int64_t{rtt} * 200000 / 1500000 +
              int64_t{jitter} * 200000 / 400000;
  // Loss 20, rtt 300 and jitter 20 give 342 + 40 + 10 = 392, grade 3; with loss 5 the sum is 85 +
  // 40 + 10 = 135, grade 1.
  if (s < 0) return 0;
  if (s < 170) return 1;
  if (s < 360) return 2;
  if (s < 590) return 3;
  if (s < 1000) return 4;
  return 5;
}

std::string RtcDeviceUtils::GetCurrentDateStr() {
  int64_t ms = platform::dispatch::CurrentClock()->WallTimeMillis();
  time_t seconds = static_cast<time_t>(ms / 1000);
  tm local{};
  localtime_r(&seconds, &local);
  char text[64];
  // tm counts years from 1900 and months from 0. The last field drops the final millisecond digit:
  // 987 ms prints as 98.
  std::snprintf(text, sizeof(text), "%04d/%02d/%02d %02d:%02d:%02d %02d ", local.tm_year + 1900,
                local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
                static_cast<int>(ms % 1000 / 10));
  return text;
}
