/*
 * Builds a log line from a prefix of limited length and a body measured before it is written, and
 * hands it to MCloudRTCLogEx. RTCLogFormat does not test the severity itself; the RTCLogAt macro
 * does so before calling.
 */
#include "sdk/util/RTCLogging.h"

#include <algorithm>
#include <cstdio>

std::string RTCLogPrefixedV(const char* file, int line, const char* function, const char* format,
                            va_list args) {
  char prefix[512];
  int prefix_len = std::snprintf(prefix, sizeof(prefix), "(%s:%d %s): ", RTCLogFileName(file), line,
                                 function ? function : "");
  // snprintf returns the length before truncation, so 600 becomes 511, the most that prefix holds.
  std::string out(prefix, prefix_len < 0 ? 0 : std::min<size_t>(prefix_len, sizeof(prefix) - 1));
  va_list copy;
  va_copy(copy, args);
  // Measuring uses up the list, hence the copy; args stays unread for the second call.
  int body_len = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  if (body_len > 0) {
    size_t at = out.size();
    out.resize(at + body_len + 1);
    std::vsnprintf(out.data() + at, body_len + 1, format, args);
    out.resize(at + body_len);
  }
  return out;
}

std::string RTCLogPrefixed(const char* file, int line, const char* function, const char* format,
                           ...) {
  va_list args;
  va_start(args, format);
  std::string out = RTCLogPrefixedV(file, line, function, format, args);
  va_end(args);
  return out;
}

void RTCLogFormat(MCloudRTCLoggingSeverity severity, const char* file, int line,
                  const char* function, const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string out = RTCLogPrefixedV(file, line, function, format, args);
  va_end(args);
  MCloudRTCLogEx(severity, out);
}
