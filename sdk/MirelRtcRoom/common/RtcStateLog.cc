/*
 * Formats console lines and hands them to a replaceable sink, or to standard error when none is
 * set. The sink lives in one process-wide slot that is read and replaced under one mutex.
 */
#include "sdk/MirelRtcRoom/common/RtcStateLog.h"

#include <cstdarg>
#include <cstdio>
#include <memory>
#include <mutex>
#include <vector>

namespace {

using Sink = std::function<void(const std::string&)>;

// Never deleted, so lines can still be written while static objects are being destroyed.
std::mutex& SinkMutex() {
  static auto* mutex = new std::mutex();
  return *mutex;
}

std::shared_ptr<const Sink>& SinkSlot() {
  static auto* slot = new std::shared_ptr<const Sink>();
  return *slot;
}

}  // namespace

std::string RtcStateFormat(const char* format, ...) {
  va_list args;
  va_start(args, format);
  // The measuring pass consumes its va_list, so it gets a copy and args stays fresh for the real
  // pass.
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

void RtcStateConsole(const std::string& line) {
  std::shared_ptr<const Sink> sink;
  {
    // Only the pointer is copied under the lock; the copy keeps a sink alive while another thread
    // replaces it.
    std::lock_guard<std::mutex> lock(SinkMutex());
    sink = SinkSlot();
  }
  if (sink) {
    (*sink)(line);
  } else {
    std::fprintf(stderr, "%s\n", line.c_str());
  }
}

void RtcStateSetConsoleSink(std::function<void(const std::string& line)> sink) {
  auto next = sink ? std::make_shared<const Sink>(std::move(sink)) : nullptr;
  std::lock_guard<std::mutex> lock(SinkMutex());
  SinkSlot() = std::move(next);
}
