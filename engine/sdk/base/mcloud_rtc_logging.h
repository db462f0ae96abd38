#pragma once

#include <functional>
#include <string>

// The platform layer's log functions: the one door through which the room SDK writes log lines.
// Lines below the minimum severity are dropped; the rest go to the sink, or, until one is set, into
// the engine's log (its stderr output and its sinks, the file and callback loggers among them). Safe from any thread; the sink is called on the logging thread and must not log itself.

enum MCloudRTCLoggingSeverity : int {
  MCloudRTCLoggingSeverityVerbose = 0,
  MCloudRTCLoggingSeverityInfo = 1,
  MCloudRTCLoggingSeverityWarning = 2,
  MCloudRTCLoggingSeverityError = 3,
  MCloudRTCLoggingSeverityNone = 4,
};

void MCloudRTCLogEx(MCloudRTCLoggingSeverity severity, const std::string& log_string);

// Starts at error (no debug logging).
void MCloudRTCSetMinDebugLogLevel(MCloudRTCLoggingSeverity severity);
MCloudRTCLoggingSeverity MCloudRTCGetMinDebugLogLevel();
bool MCloudRTCLogIsEnabled(MCloudRTCLoggingSeverity severity);

using MCloudRTCLogSink =
    std::function<void(MCloudRTCLoggingSeverity severity, const std::string& line)>;
// An empty sink restores the engine's log.
void MCloudRTCSetLogSink(MCloudRTCLogSink sink);
