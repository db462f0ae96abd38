#pragma once

#include <string>

// Log lines of the configuration records: plain console lines ("[Ext] ...", "setMediaInfo, ...")
// and SDK lines at info severity carrying the "(file:line func): " prefix.
void RtcStateConsole(const std::string& line);
void RtcStateLogInfo(const char* file, int line, const char* func, const std::string& text);
void RtcStateLogError(const char* file, int line, const char* func, const std::string& text);

// printf-style formatting into a std::string.
std::string RtcStateFormat(const char* format, ...) __attribute__((format(printf, 1, 2)));

#define RTC_STATE_LOG_INFO(...) \
  RtcStateLogInfo(__FILE__, __LINE__, __func__, RtcStateFormat(__VA_ARGS__))
#define RTC_STATE_LOG_ERROR(...) \
  RtcStateLogError(__FILE__, __LINE__, __func__, RtcStateFormat(__VA_ARGS__))
