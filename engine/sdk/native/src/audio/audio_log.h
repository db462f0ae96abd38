/*
 * Builds a log line in two stack buffers and hands it to MCloudRTCLogEx, without heap allocation
 * in the macro itself. The arguments are evaluated only when the severity is enabled, so they must
 * not carry side effects the program needs. Text is cut at 511 characters plus the terminator: a
 * 600-character message loses its last 89. The second buffer adds 128 bytes for the prefix.
 */
#pragma once

#include <cstdio>
#include <string>

#include "engine/sdk/base/mcloud_rtc_logging.h"

// The platform layer's log call with its "(file:line function): " prefix; printf-style text.
#define MRTC_AUDIO_LOG(severity, ...)                                                      \
  do {                                                                                     \
    if (MCloudRTCLogIsEnabled(severity)) {                                                 \
      char mrtc_text_[512];                                                                \
      std::snprintf(mrtc_text_, sizeof(mrtc_text_), __VA_ARGS__);                          \
      char mrtc_line_[640];                                                                \
      const char* mrtc_file_ = __FILE__;                                                   \
      for (const char* p = __FILE__; *p; ++p)                                              \
        if (*p == '/') mrtc_file_ = p + 1;                                                 \
      std::snprintf(mrtc_line_, sizeof(mrtc_line_), "(%s:%d %s): %s", mrtc_file_, __LINE__, \
                    __func__, mrtc_text_);                                                 \
      MCloudRTCLogEx(severity, mrtc_line_);                                                \
    }                                                                                      \
  } while (0)

// These wrappers are macros, not functions, so that __FILE__, __LINE__ and __func__ resolve to the
// place of the log call.
#define MRTC_AUDIO_INFO(...) MRTC_AUDIO_LOG(MCloudRTCLoggingSeverityInfo, __VA_ARGS__)
#define MRTC_AUDIO_WARNING(...) MRTC_AUDIO_LOG(MCloudRTCLoggingSeverityWarning, __VA_ARGS__)
#define MRTC_AUDIO_ERROR(...) MRTC_AUDIO_LOG(MCloudRTCLoggingSeverityError, __VA_ARGS__)
