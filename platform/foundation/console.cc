#include "platform/foundation/console.h"

#include <cstdarg>
#include <cstdio>
#include <memory>
#include <mutex>

namespace platform::foundation {
namespace {

std::mutex& SinkMutex() {
  static auto* mutex = new std::mutex;
  return *mutex;
}
std::shared_ptr<const ConsoleSink>& SinkSlot() {
  static auto* slot = new std::shared_ptr<const ConsoleSink>;
  return *slot;
}

}  // namespace

void ConsoleWrite(const std::string& line) {
  std::shared_ptr<const ConsoleSink> sink;
  {
    std::lock_guard<std::mutex> lock(SinkMutex());
    sink = SinkSlot();
  }
  if (sink) {
    (*sink)(line);
    return;
  }
  std::string out = line;
  out.push_back('\n');
  std::fwrite(out.data(), 1, out.size(), stderr);
}

void ConsoleWritef(const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list copy;
  va_copy(copy, args);
  int len = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  std::string line;
  if (len > 0) {
    line.resize(len + 1);
    std::vsnprintf(line.data(), len + 1, format, args);
    line.resize(len);
  }
  va_end(args);
  ConsoleWrite(line);
}

void SetConsoleSink(ConsoleSink sink) {
  auto next = sink ? std::make_shared<const ConsoleSink>(std::move(sink)) : nullptr;
  std::lock_guard<std::mutex> lock(SinkMutex());
  SinkSlot() = std::move(next);
}

}  // namespace platform::foundation
