#include "sdk/MirelRtcRoom/common/RtcStateLog.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

std::string RtcStateFormat(const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list copy;
  va_copy(copy, args);
  int n = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  std::string out;
  if (n > 0) {
    std::vector<char> buf(static_cast<size_t>(n) + 1);
    std::vsnprintf(buf.data(), buf.size(), format, args);
    out.assign(buf.data(), static_cast<size_t>(n));
  }
  va_end(args);
  return out;
}

void RtcStateConsole(const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); }

void RtcStateLogInfo(const char* file, int line, const char* func, const std::string& text) {
  std::fprintf(stderr, "(%s:%d %s): %s\n", file, line, func, text.c_str());
}

void RtcStateLogError(const char* file, int line, const char* func, const std::string& text) {
  std::fprintf(stderr, "(%s:%d %s): %s\n", file, line, func, text.c_str());
}
