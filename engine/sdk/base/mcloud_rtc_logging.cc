/*
 * Filters SDK log lines by severity and routes each to the installed sink or, without one, to the
 * engine's log. The threshold is an atomic read without a lock; the sink sits behind a mutex held
 * just long enough to copy or swap its pointer.
 */
#include "engine/sdk/base/mcloud_rtc_logging.h"

#include <atomic>
#include <memory>
#include <mutex>

#include "engine/rtc_base/logging.h"

namespace {

std::atomic<int> min_severity{MCloudRTCLoggingSeverityError};

// Allocated once and never freed, so threads that log during process exit do not meet a destroyed
// mutex. The slot below is kept the same way.
std::mutex& SinkMutex() {
  static auto* mutex = new std::mutex;
  return *mutex;
}
std::shared_ptr<const MCloudRTCLogSink>& SinkSlot() {
  static auto* slot = new std::shared_ptr<const MCloudRTCLogSink>;
  return *slot;
}

// SDK lines join the engine's log, so its file and callback loggers see them too.
void WriteToEngineLog(MCloudRTCLoggingSeverity severity, const std::string& line) {
  rtc::LogMessage::LogRaw(static_cast<rtc::LoggingSeverity>(severity), line);
}

}  // namespace

void MCloudRTCLogEx(MCloudRTCLoggingSeverity severity, const std::string& log_string) {
  if (!MCloudRTCLogIsEnabled(severity)) return;
  std::shared_ptr<const MCloudRTCLogSink> sink;
  {
    // Only the pointer is copied under the lock. The call runs outside it, so a slow sink does not
    // block other threads, and the copy keeps a sink alive that is replaced meanwhile.
    std::lock_guard<std::mutex> lock(SinkMutex());
    sink = SinkSlot();
  }
  if (sink) {
    (*sink)(severity, log_string);
  } else {
    WriteToEngineLog(severity, log_string);
  }
}

void MCloudRTCSetMinDebugLogLevel(MCloudRTCLoggingSeverity severity) { min_severity = severity; }

MCloudRTCLoggingSeverity MCloudRTCGetMinDebugLogLevel() {
  return static_cast<MCloudRTCLoggingSeverity>(min_severity.load());
}

bool MCloudRTCLogIsEnabled(MCloudRTCLoggingSeverity severity) {
  // With the minimum at Warning (2), Error (3) passes and Info (1) does not. The second test drops
  // lines logged at None (4) itself, so a minimum of None silences everything.
  return severity >= min_severity.load() && severity < MCloudRTCLoggingSeverityNone;
}

void MCloudRTCSetLogSink(MCloudRTCLogSink sink) {
  // An empty function is stored as null, which is what MCloudRTCLogEx tests. After this returns,
  // another thread may still be inside a call to the previous sink.
  auto next = sink ? std::make_shared<const MCloudRTCLogSink>(std::move(sink)) : nullptr;
  std::lock_guard<std::mutex> lock(SinkMutex());
  SinkSlot() = std::move(next);
}
