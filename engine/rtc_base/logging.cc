/*
 * Builds log lines and hands them to stderr and to the registered sinks. A LogMessage writes its
 * prefix on construction, collects the streamed text, and passes the result to LogRaw when it is
 * destroyed; other layers can call LogRaw directly. Thresholds and sinks sit in one process-wide
 * state: the sink list is guarded by a mutex, while the thresholds are atomics that can be read
 * without it.
 */
#include "engine/rtc_base/logging.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <utility>
#include <vector>

#include "engine/rtc_base/checks.h"
#include "engine/rtc_base/time_utils.h"

namespace rtc {
namespace {

struct LogState {
  std::mutex mutex;
  std::vector<std::pair<LogSink*, LoggingSeverity>> sinks;
  std::atomic<int> debug_min{LS_WARNING};
  // Lowest threshold over stderr and all sinks, for the IsNoop fast path.
  std::atomic<int> min_any{LS_WARNING};
  std::atomic<bool> timestamps{false};

  // The caller holds `mutex`, since this walks `sinks`. With stderr at LS_WARNING (2) and one sink
  // at LS_INFO (1), the result is 1: info lines pass IsNoop but reach only the sink.
  void Recompute() {
    int m = debug_min.load();
    for (auto& s : sinks) m = std::min(m, static_cast<int>(s.second));
    min_any.store(m);
  }
};

// Never deleted, so code that logs during static destruction still finds a live mutex and sink
// list.
LogState& State() {
  static LogState* state = new LogState();
  return *state;
}

const char* BaseName(const char* file) {
  const char* slash = std::strrchr(file, '/');
  return slash ? slash + 1 : file;
}

}  // namespace

const char* SeverityName(LoggingSeverity severity) {
  switch (severity) {
    case LS_VERBOSE: return "V";
    case LS_INFO: return "I";
    case LS_WARNING: return "W";
    case LS_ERROR: return "E";
    case LS_NONE: return "N";
  }
  return "?";
}

LogMessage::LogMessage(const char* file, int line, LoggingSeverity severity)
    : severity_(severity) {
  if (State().timestamps.load()) {
    stream_ << "[" << TimeMillis() << "] ";
  }
  stream_ << "(" << BaseName(file) << ":" << line << "): ";
}

LogMessage::~LogMessage() {
  stream_ << '\n';
  LogRaw(severity_, stream_.str());
}

void LogMessage::LogRaw(LoggingSeverity severity, const std::string& text) {
  if (IsNoop(severity)) return;
  const std::string line = !text.empty() && text.back() == '\n' ? text : text + '\n';
  LogState& st = State();
  // IsNoop has already turned LS_NONE away, so a threshold of LS_NONE is above any severity that
  // gets here and stderr stays silent.
  if (severity >= st.debug_min.load()) {
    std::fprintf(stderr, "%s %s", SeverityName(severity), line.c_str());
  }
  std::lock_guard<std::mutex> lock(st.mutex);
  for (auto& [sink, min] : st.sinks) {
    if (severity >= min) sink->OnLogMessage(line, severity);
  }
}

void LogMessage::AddLogToStream(LogSink* sink, LoggingSeverity min_severity) {
  LogState& st = State();
  std::lock_guard<std::mutex> lock(st.mutex);
  st.sinks.emplace_back(sink, min_severity);
  st.Recompute();
}

void LogMessage::RemoveLogToStream(LogSink* sink) {
  LogState& st = State();
  std::lock_guard<std::mutex> lock(st.mutex);
  // Drops all registrations of the sink. LogRaw delivers under the same lock, so no delivery to it
  // is still running on another thread once the lock is obtained.
  st.sinks.erase(std::remove_if(st.sinks.begin(), st.sinks.end(),
                                [sink](auto& s) { return s.first == sink; }),
                 st.sinks.end());
  st.Recompute();
}

void LogMessage::LogToDebug(LoggingSeverity min_severity) {
  LogState& st = State();
  std::lock_guard<std::mutex> lock(st.mutex);
  st.debug_min.store(min_severity);
  st.Recompute();
}

LoggingSeverity LogMessage::GetLogToDebug() {
  return static_cast<LoggingSeverity>(State().debug_min.load());
}

void LogMessage::LogTimestamps(bool on) { State().timestamps.store(on); }

bool LogMessage::IsNoop(LoggingSeverity severity) {
  return severity == LS_NONE || severity < State().min_any.load();
}

[[noreturn]] void FatalCheck(const char* file, int line, const char* expr) {
  std::fprintf(stderr, "Check failed at %s:%d: %s\n", BaseName(file), line, expr);
  std::abort();
}

}  // namespace rtc
