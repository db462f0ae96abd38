#pragma once

#include <sstream>
#include <string>

// The engine's log: RTC_LOG(LS_INFO) << "text";
// Lines go to stderr above the LogToDebug threshold and to every sink whose
// own threshold they reach. Sinks are called on the logging thread, under the
// log lock: a sink must not log from OnLogMessage.
namespace rtc {

enum LoggingSeverity {
  LS_VERBOSE,
  LS_INFO,
  LS_WARNING,
  LS_ERROR,
  LS_NONE,
};

class LogSink {
 public:
  virtual ~LogSink() = default;
  // `message` is the whole line, ending in '\n'.
  virtual void OnLogMessage(const std::string& message, LoggingSeverity severity) {
    (void)severity;
    OnLogMessage(message);
  }
  virtual void OnLogMessage(const std::string& message) = 0;
};

class LogMessage {
 public:
  LogMessage(const char* file, int line, LoggingSeverity severity);
  ~LogMessage();
  LogMessage(const LogMessage&) = delete;
  LogMessage& operator=(const LogMessage&) = delete;

  std::ostream& stream() { return stream_; }

  static void AddLogToStream(LogSink* sink, LoggingSeverity min_severity);
  static void RemoveLogToStream(LogSink* sink);
  // Threshold for stderr; LS_NONE silences it.
  static void LogToDebug(LoggingSeverity min_severity);
  static LoggingSeverity GetLogToDebug();
  static void LogTimestamps(bool on);
  // True when no output would take a line of this severity.
  static bool IsNoop(LoggingSeverity severity);
  // A finished line from another layer (it carries its own prefix) to stderr and the sinks.
  static void LogRaw(LoggingSeverity severity, const std::string& line);

 private:
  LoggingSeverity severity_;
  std::ostringstream stream_;
};

const char* SeverityName(LoggingSeverity severity);

}  // namespace rtc

#define RTC_LOG_V(sev)                                                  \
  for (bool rtc_log_on_ = !::rtc::LogMessage::IsNoop(sev); rtc_log_on_; \
       rtc_log_on_ = false)                                             \
  ::rtc::LogMessage(__FILE__, __LINE__, sev).stream()

#define RTC_LOG(sev) RTC_LOG_V(::rtc::sev)
