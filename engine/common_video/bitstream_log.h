#pragma once

#include <functional>
#include <sstream>
#include <string>

// Log lines and fatal checks of the bitstream and payload-format code. They go to the engine's
// log (RTC_LOG) unless a test installs a sink of its own.
namespace webrtc {

enum class BitstreamLogSeverity { kInfo, kWarning, kError };

// Called on whichever thread logs; must not log back.
using BitstreamLogSink =
    std::function<void(BitstreamLogSeverity severity, const char* file, const std::string& text)>;

// Installs `sink` (an empty function restores the engine's log) and returns the previous one.
BitstreamLogSink SetBitstreamLogSink(BitstreamLogSink sink);

class BitstreamLogLine {
 public:
  BitstreamLogLine(BitstreamLogSeverity severity, const char* file)
      : severity_(severity), file_(file) {}
  ~BitstreamLogLine();
  std::ostream& stream() { return text_; }

 private:
  BitstreamLogSeverity severity_;
  const char* file_;
  std::ostringstream text_;
};

[[noreturn]] void BitstreamCheckFailed(const char* file, int line, const char* condition);

}  // namespace webrtc

#define BITSTREAM_LOG(sev) \
  ::webrtc::BitstreamLogLine(::webrtc::BitstreamLogSeverity::k##sev, __FILE__).stream()

#define BITSTREAM_CHECK(condition)                                      \
  do {                                                                  \
    if (!(condition)) ::webrtc::BitstreamCheckFailed(__FILE__, __LINE__, #condition); \
  } while (0)
