/*
 * Passes messages to syslog, opening the connection on the first write. One mutex guards the
 * opened flag and the identity, which is fixed from that first write on.
 */
#include "platform/foundation/system_log.h"

#include <syslog.h>

#include <mutex>

namespace platform::foundation {
namespace {

std::mutex& Mutex() {
  static auto* mutex = new std::mutex;
  return *mutex;
}
std::string& Identity() {
  static auto* identity = new std::string("mirelrtc");  // openlog keeps the pointer
  return *identity;
}
bool opened = false;

int Priority(SystemLog::Level level) {
  switch (level) {
    case SystemLog::kDebug:
      return LOG_DEBUG;
    case SystemLog::kInfo:
      return LOG_INFO;
    case SystemLog::kNotice:
      return LOG_NOTICE;
    case SystemLog::kWarning:
      return LOG_WARNING;
    case SystemLog::kError:
      return LOG_ERR;
  }
  // Reached only by a value outside the enumeration.
  return LOG_INFO;
}

}  // namespace

void SystemLog::write(Level level, const std::string& message) {
  {
    std::lock_guard<std::mutex> lock(Mutex());
    if (!opened) {
      openlog(Identity().c_str(), LOG_PID | LOG_NDELAY, LOG_USER);
      opened = true;
    }
  }
  // The message goes through "%s" so that a percent sign in it is not taken as a format.
  syslog(Priority(level), "%s", message.c_str());
}

void SystemLog::setIdentity(const std::string& identity) {
  std::lock_guard<std::mutex> lock(Mutex());
  // openlog still holds a pointer into the string, and assigning to it could move or overwrite its
  // buffer.
  if (opened) return;
  Identity() = identity;
}

}  // namespace platform::foundation
