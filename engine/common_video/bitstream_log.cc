#include "engine/common_video/bitstream_log.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <utility>

#include "engine/rtc_base/logging.h"

namespace webrtc {
namespace {

std::mutex& SinkMutex() {
  static std::mutex mutex;
  return mutex;
}

BitstreamLogSink& Sink() {
  static BitstreamLogSink sink;
  return sink;
}

}  // namespace

BitstreamLogSink SetBitstreamLogSink(BitstreamLogSink sink) {
  std::lock_guard<std::mutex> lock(SinkMutex());
  return std::exchange(Sink(), std::move(sink));
}

// Paths as the engine tree names them ("common_video/h265/..."), not as the build saw them.
const char* EngineRelativePath(const char* file) {
  const char* best = file;
  for (const char* p = file; *p != '\0'; ++p) {
    if (std::strncmp(p, "engine/", 7) == 0) best = p + 7;
  }
  return best;
}

BitstreamLogLine::~BitstreamLogLine() {
  file_ = EngineRelativePath(file_);
  std::string text = text_.str();
  BitstreamLogSink sink;
  {
    std::lock_guard<std::mutex> lock(SinkMutex());
    sink = Sink();
  }
  if (sink) {
    sink(severity_, file_, text);
    return;
  }
  // Without a sink of its own the line goes to the engine's log.
  const rtc::LoggingSeverity severity = severity_ == BitstreamLogSeverity::kError     ? rtc::LS_ERROR
                                        : severity_ == BitstreamLogSeverity::kWarning ? rtc::LS_WARNING
                                                                                      : rtc::LS_INFO;
  if (!rtc::LogMessage::IsNoop(severity)) rtc::LogMessage(file_, 0, severity).stream() << text;
}

void BitstreamCheckFailed(const char* file, int line, const char* condition) {
  std::fprintf(stderr, "Check failed at %s:%d: %s\n", file, line, condition);
  std::abort();
}

}  // namespace webrtc
