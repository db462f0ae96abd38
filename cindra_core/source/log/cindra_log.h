#pragma once

#include <cstdarg>
#include <functional>
#include <string>

// The signalling-support library's logger. Levels are bits, most detailed first.
enum CindraLogLevel : int {
  CINDRA_LOG_TRACE = 1,
  CINDRA_LOG_INFO = 2,
  CINDRA_LOG_NOTICE = 4,
  CINDRA_LOG_WARN = 8,
  CINDRA_LOG_ERROR = 16,
};

// Lines below the process-wide threshold (1 at start) are dropped. Safe from any thread.
void cindra_log_at(int level, const char* file, int line, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
void cindra_log(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));
void cindra_log_sink(int level, const char* line);
void cindra_set_log_threshold(int threshold);
int cindra_log_threshold();
// Writes one entry to the system log.
void cindra_nslog(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Where finished lines go instead of the system log (tests, embedding applications); empty restores it.
using CindraLogOutput = std::function<void(const std::string& line)>;
void cindra_set_log_output(CindraLogOutput output);

#define CINDRA_LOG(level, ...) cindra_log_at((level), __FILE__, __LINE__, __VA_ARGS__)
