#include "cindra_core/source/log/cindra_log.h"

#include <syslog.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>

namespace {

constexpr size_t kLineBufferSize = 1024;

std::atomic<int> g_threshold{CINDRA_LOG_TRACE};

std::mutex& OutputMutex() {
  static std::mutex m;
  return m;
}
CindraLogOutput& Output() {
  static CindraLogOutput output;
  return output;
}

const char* LastPathComponent(const char* path) {
  if (!path) return "";
  const char* slash = std::strrchr(path, '/');
  return slash ? slash + 1 : path;
}

// Formats into the stack buffer at `offset`; a message that does not fit is formatted alone on the heap.
void FormatAndSink(int level, char* buffer, size_t offset, const char* format, va_list args) {
  va_list copy;
  va_copy(copy, args);
  int n = std::vsnprintf(buffer + offset, kLineBufferSize - offset, format, args);
  if (n < 0) {
    va_end(copy);
    return;
  }
  if (static_cast<size_t>(n) < kLineBufferSize - offset) {
    cindra_log_sink(level, buffer);
  } else {
    auto heap = std::make_unique<char[]>(static_cast<size_t>(n) + 1);
    std::vsnprintf(heap.get(), static_cast<size_t>(n) + 1, format, copy);
    cindra_log_sink(level, heap.get());
  }
  va_end(copy);
}

}  // namespace

void cindra_log_at(int level, const char* file, int line, const char* format, ...) {
  if (level < g_threshold.load(std::memory_order_relaxed)) return;
  char buffer[kLineBufferSize] = {};
  int prefix = std::snprintf(buffer, sizeof(buffer), "(%s:%d): ", LastPathComponent(file), line);
  if (prefix < 0 || static_cast<size_t>(prefix) >= sizeof(buffer)) return;
  va_list args;
  va_start(args, format);
  va_list copy;
  va_copy(copy, args);
  int n = std::vsnprintf(buffer + prefix, sizeof(buffer) - prefix, format, args);
  if (n >= 0 && static_cast<size_t>(n) < sizeof(buffer) - prefix) {
    cindra_log_sink(level, buffer);
  } else if (n >= 0) {
    // Too long for the stack buffer: the message alone, without the prefix.
    FormatAndSink(level, buffer, 0, format, copy);
  }
  va_end(copy);
  va_end(args);
}

void cindra_log(int level, const char* format, ...) {
  if (level < g_threshold.load(std::memory_order_relaxed)) return;
  char buffer[kLineBufferSize] = {};
  va_list args;
  va_start(args, format);
  FormatAndSink(level, buffer, 0, format, args);
  va_end(args);
}

void cindra_log_sink(int level, const char* line) {
  if (level < g_threshold.load(std::memory_order_relaxed)) return;
  cindra_nslog("%s", line);
}

void cindra_set_log_threshold(int threshold) { g_threshold.store(threshold, std::memory_order_relaxed); }

int cindra_log_threshold() { return g_threshold.load(std::memory_order_relaxed); }

void cindra_nslog(const char* format, ...) {
  char buffer[kLineBufferSize];
  va_list args;
  va_start(args, format);
  va_list copy;
  va_copy(copy, args);
  int n = std::vsnprintf(buffer, sizeof(buffer), format, args);
  va_end(args);
  std::string text;
  if (n >= 0 && static_cast<size_t>(n) < sizeof(buffer)) {
    text.assign(buffer, static_cast<size_t>(n));
  } else if (n >= 0) {
    text.resize(static_cast<size_t>(n));
    std::vsnprintf(text.data(), text.size() + 1, format, copy);
  }
  va_end(copy);
  {
    std::lock_guard<std::mutex> lock(OutputMutex());
    if (Output()) {
      Output()(text);
      return;
    }
  }
  syslog(LOG_NOTICE, "%s", text.c_str());
}

void cindra_set_log_output(CindraLogOutput output) {
  std::lock_guard<std::mutex> lock(OutputMutex());
  Output() = std::move(output);
}
