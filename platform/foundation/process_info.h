#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platform::foundation {

// Facts about this process and the machine, read from /proc, sysconf and uname.
// Stateless and callable from any thread.
class ProcessInfo {
 public:
  struct ThreadCpuTime {
    int tid = 0;
    int64_t cpu_ns = 0;  // CPU time the thread has used
  };
  struct HostCpuTicks {  // cumulative, over all processors
    uint64_t user = 0, nice = 0, system = 0, idle = 0;
  };
  struct HostMemory {
    uint64_t total_bytes = 0, free_bytes = 0, inactive_bytes = 0, available_bytes = 0;
  };

  static int processIdentifier();
  static std::string processName();
  static std::vector<std::string> arguments();
  static std::string hostName();
  static int processorCount();
  static uint64_t physicalMemory();
  static double systemUptime();  // seconds since boot

  // Null when the thread list cannot be read; threads that vanish meanwhile are skipped.
  static std::optional<std::vector<ThreadCpuTime>> threadCpuTimes();
  // Resident memory of this process, null when unreadable.
  static std::optional<uint64_t> residentBytes();
  static std::optional<HostCpuTicks> hostCpuTicks();
  static std::optional<HostMemory> hostMemory();
};

}  // namespace platform::foundation
