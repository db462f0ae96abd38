/*
 * Answers questions about the process and the host by reading a /proc file or asking the system
 * afresh on each call, with nothing cached. The /proc readers share ReadFile and pick their
 * numbers out of the text. Where the result is optional, an unreadable or unexpected file gives
 * null; the other methods fall back to an empty value, 0 or, for the processor count, 1.
 */
#include "platform/foundation/process_info.h"

#include <dirent.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace platform::foundation {
namespace {

// Reads to the end of the stream instead of asking for the size first, since /proc files report a
// size of 0. An empty file gives an empty string, not null.
std::optional<std::string> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// CPU time of one thread: schedstat (nanoseconds) when present, else utime + stime of stat.
std::optional<int64_t> ThreadCpuNs(const std::string& dir) {
  if (auto sched = ReadFile(dir + "/schedstat")) {
    char* end = nullptr;
    long long ns = std::strtoll(sched->c_str(), &end, 10);
    // No digits were consumed if end did not move; the stat file is tried then.
    if (end != sched->c_str()) return ns;
  }
  auto stat = ReadFile(dir + "/stat");
  if (!stat) return std::nullopt;
  // The command name may hold spaces and parentheses: fields start after the last ')'.
  auto close = stat->rfind(')');
  if (close == std::string::npos) return std::nullopt;
  std::istringstream fields(stat->substr(close + 1));
  std::string field;
  long long utime = 0, stime = 0;
  // Counting starts at 3 because the pid and the command name, fields 1 and 2, lie before the cut.
  // Fields 14 and 15 are utime and stime, in clock ticks.
  for (int index = 3; fields >> field; ++index) {
    if (index == 14) utime = std::atoll(field.c_str());
    if (index == 15) {
      stime = std::atoll(field.c_str());
      long hz = sysconf(_SC_CLK_TCK);
      if (hz <= 0) hz = 100;
      // At 100 ticks a second one tick is 10,000,000 ns, so 250 + 50 ticks give 3 s.
      return (utime + stime) * (1000000000LL / hz);
    }
  }
  return std::nullopt;
}

}  // namespace

int ProcessInfo::processIdentifier() { return static_cast<int>(getpid()); }

std::string ProcessInfo::processName() {
  // The kernel ends the name with a newline, stripped below, and cuts it to 15 characters.
  auto comm = ReadFile("/proc/self/comm").value_or("");
  while (!comm.empty() && comm.back() == '\n') comm.pop_back();
  return comm;
}

std::vector<std::string> ProcessInfo::arguments() {
  std::vector<std::string> args;
  auto cmdline = ReadFile("/proc/self/cmdline").value_or("");
  size_t start = 0;
  for (size_t i = 0; i < cmdline.size(); ++i) {
    // Each argument ends with a NUL, so an empty one survives: "a\0\0b\0" gives "a", "" and "b".
    if (cmdline[i] == '\0') {
      args.push_back(cmdline.substr(start, i - start));
      start = i + 1;
    }
  }
  // Keeps a last argument that has no closing NUL.
  if (start < cmdline.size()) args.push_back(cmdline.substr(start));
  return args;
}

std::string ProcessInfo::hostName() {
  utsname u{};
  return uname(&u) == 0 ? u.nodename : "";
}

int ProcessInfo::processorCount() {
  long n = sysconf(_SC_NPROCESSORS_ONLN);
  return n > 0 ? static_cast<int>(n) : 1;
}

uint64_t ProcessInfo::physicalMemory() {
  long pages = sysconf(_SC_PHYS_PAGES), size = sysconf(_SC_PAGESIZE);
  return pages > 0 && size > 0 ? static_cast<uint64_t>(pages) * static_cast<uint64_t>(size) : 0;
}

double ProcessInfo::systemUptime() {
  auto up = ReadFile("/proc/uptime");
  return up ? std::atof(up->c_str()) : 0;
}

std::optional<std::vector<ProcessInfo::ThreadCpuTime>> ProcessInfo::threadCpuTimes() {
  DIR* dir = opendir("/proc/self/task");
  if (!dir) return std::nullopt;
  std::vector<ThreadCpuTime> threads;
  while (dirent* entry = readdir(dir)) {
    // Passes over "." and ".."; the thread directories are named by their number.
    if (entry->d_name[0] < '0' || entry->d_name[0] > '9') continue;
    int tid = std::atoi(entry->d_name);
    if (auto ns = ThreadCpuNs(std::string("/proc/self/task/") + entry->d_name)) {
      threads.push_back({tid, *ns});
    }
  }
  closedir(dir);
  return threads;
}

std::optional<uint64_t> ProcessInfo::residentBytes() {
  auto status = ReadFile("/proc/self/status");
  if (!status) return std::nullopt;
  auto at = status->find("VmRSS:");
  if (at == std::string::npos) return std::nullopt;
  // Skips the 6 characters of "VmRSS:"; strtoull passes the blanks itself. The figure is in units
  // of 1024 bytes: 2048 kB gives 2097152.
  return std::strtoull(status->c_str() + at + 6, nullptr, 10) * 1024;
}

std::optional<ProcessInfo::HostCpuTicks> ProcessInfo::hostCpuTicks() {
  auto stat = ReadFile("/proc/stat");
  // The blank after "cpu" selects the total line, which comes first, and not a single processor's
  // such as "cpu0".
  if (!stat || stat->rfind("cpu ", 0) != 0) return std::nullopt;
  HostCpuTicks t;
  std::istringstream fields(stat->substr(4));
  if (!(fields >> t.user >> t.nice >> t.system >> t.idle)) return std::nullopt;
  return t;
}

std::optional<ProcessInfo::HostMemory> ProcessInfo::hostMemory() {
  auto meminfo = ReadFile("/proc/meminfo");
  if (!meminfo) return std::nullopt;
  auto read_kib = [&](const char* key, uint64_t* out) {
    auto at = meminfo->find(key);
    if (at == std::string::npos) return false;
    *out = std::strtoull(meminfo->c_str() + at + std::char_traits<char>::length(key), nullptr, 10) *
           1024;
    return true;
  };
  HostMemory m;
  if (!read_kib("MemTotal:", &m.total_bytes) || !read_kib("MemFree:", &m.free_bytes)) {
    return std::nullopt;
  }
  // The newline ties the match to the start of a line. This figure and the next are optional: a
  // missing one stays 0, while a missing total or free figure makes the whole result null.
  read_kib("\nInactive:", &m.inactive_bytes);
  read_kib("MemAvailable:", &m.available_bytes);
  return m;
}

}  // namespace platform::foundation
