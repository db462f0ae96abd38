#include "engine/sdk/base/mcloud_rtc_logging.h"

#include <atomic>
#include <cstdio>
#include <memory>
#include <mutex>

namespace {

std::atomic<int> min_severity{MCloudRTCLoggingSeverityError};

std::mutex& SinkMutex() {
  static auto* mutex = new std::mutex;
  return *mutex;
}
std::shared_ptr<const MCloudRTCLogSink>& SinkSlot() {
  static auto* slot = new std::shared_ptr<const MCloudRTCLogSink>;
  return *slot;
}

void WriteToStderr(const std::string& line) {
  std::fwrite(line.data(), 1, line.size(), stderr);
  if (line.empty() || line.back() != '\n') std::fputc('\n', stderr);
}

}  // namespace

void MCloudRTCLogEx(MCloudRTCLoggingSeverity severity, const std::string& log_string) {
  if (!MCloudRTCLogIsEnabled(severity)) return;
  std::shared_ptr<const MCloudRTCLogSink> sink;
  {
    std::lock_guard<std::mutex> lock(SinkMutex());
    sink = SinkSlot();
  }
  if (sink) {
    (*sink)(severity, log_string);
  } else {
    WriteToStderr(log_string);
  }
}

void MCloudRTCSetMinDebugLogLevel(MCloudRTCLoggingSeverity severity) { min_severity = severity; }

MCloudRTCLoggingSeverity MCloudRTCGetMinDebugLogLevel() {
  return static_cast<MCloudRTCLoggingSeverity>(min_severity.load());
}

bool MCloudRTCLogIsEnabled(MCloudRTCLoggingSeverity severity) {
  return severity >= min_severity.load() && severity < MCloudRTCLoggingSeverityNone;
}

void MCloudRTCSetLogSink(MCloudRTCLogSink sink) {
  auto next = sink ? std::make_shared<const MCloudRTCLogSink>(std::move(sink)) : nullptr;
  std::lock_guard<std::mutex> lock(SinkMutex());
  SinkSlot() = std::move(next);
}
