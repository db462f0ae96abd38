/*
 * Writes each message to standard error as one line that starts with the local time.
 */
#include "app/DemoLog.h"

#include <cstdarg>
#include <cstdio>
#include <ctime>

#include <sys/time.h>

void DemoLog(const char* format, ...) {
  timeval tv{};
  gettimeofday(&tv, nullptr);
  tm local{};
  localtime_r(&tv.tv_sec, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%H:%M:%S", &local);
  // Microseconds become whole milliseconds, padded to three digits: 7300 prints as .007.
  std::fprintf(stderr, "%s.%03ld [demo] ", stamp, static_cast<long>(tv.tv_usec / 1000));
  va_list args;
  va_start(args, format);
  std::vfprintf(stderr, format, args);
  va_end(args);
  std::fputc('\n', stderr);
}
