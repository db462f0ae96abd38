#pragma once

#include <cstdarg>
#include <string>

#include "engine/sdk/base/mcloud_rtc_logging.h"

// The SDK's log lines: "(file:line function): message", the file being the last path component
// of the source file, at a severity of MCloudRTCLoggingSeverity, through MCloudRTCLogEx.

// The last path component of a path ("a/b/RTCClient.cc" -> "RTCClient.cc").
constexpr const char* RTCLogFileName(const char* path) {
  const char* name = path;
  for (const char* p = path; *p; ++p) {
    if (*p == '/') name = p + 1;
  }
  return name;
}

// "(file:line function): " followed by the formatted message.
std::string RTCLogPrefixed(const char* file, int line, const char* function, const char* format,
                           ...) __attribute__((format(printf, 4, 5)));
std::string RTCLogPrefixedV(const char* file, int line, const char* function, const char* format,
                            va_list args);

void RTCLogFormat(MCloudRTCLoggingSeverity severity, const char* file, int line,
                  const char* function, const char* format, ...)
    __attribute__((format(printf, 5, 6)));

#define RTCLogAt(severity, ...)                                                            \
  do {                                                                                     \
    if (MCloudRTCLogIsEnabled(severity))                                                   \
      RTCLogFormat((severity), RTCLogFileName(__FILE__), __LINE__, __func__, __VA_ARGS__); \
  } while (0)

#define RTCLogVerbose(...) RTCLogAt(MCloudRTCLoggingSeverityVerbose, __VA_ARGS__)
#define RTCLogInfo(...) RTCLogAt(MCloudRTCLoggingSeverityInfo, __VA_ARGS__)
#define RTCLogWarning(...) RTCLogAt(MCloudRTCLoggingSeverityWarning, __VA_ARGS__)
#define RTCLogError(...) RTCLogAt(MCloudRTCLoggingSeverityError, __VA_ARGS__)
