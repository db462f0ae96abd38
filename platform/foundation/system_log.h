#pragma once

#include <string>

namespace platform::foundation {

// The system log (syslog), the sink of the signalling-support library's logger and of anything
// that must outlive the console. Safe from any thread.
class SystemLog {
 public:
  enum Level { kDebug, kInfo, kNotice, kWarning, kError };
  static void write(Level level, const std::string& message);
  // The identity lines carry ("mirelrtc" until set); set it before the first write.
  static void setIdentity(const std::string& identity);
};

}  // namespace platform::foundation
