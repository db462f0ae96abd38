#include "engine/common_video/bitstream_log.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <utility>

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

const char* SeverityName(BitstreamLogSeverity severity) {
  switch (severity) {
    case BitstreamLogSeverity::kInfo:
      return "INFO";
    case BitstreamLogSeverity::kWarning:
      return "WARNING";
    case BitstreamLogSeverity::kError:
      return "ERROR";
  }
  return "";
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
  } else {
    std::fprintf(stderr, "(%s) %s: %s\n", file_, SeverityName(severity_), text.c_str());
  }
}

void BitstreamCheckFailed(const char* file, int line, const char* condition) {
  std::fprintf(stderr, "Check failed at %s:%d: %s\n", file, line, condition);
  std::abort();
}

}  // namespace webrtc
