#pragma once

#include <string>

// Fire-and-forget upload of the debug log after a session. Uploads run one at a time on the
// uploader's own serial queue, never on the caller's thread.
class CindraHttpPostLog {
 public:
  static void postLog(const std::string& appId, const std::string& roomName, const std::string& userId,
                      const std::string& module);
  // To the endpoint "http://host[:port]" given (empty: the process-wide one).
  static void postLog(const std::string& appId, const std::string& roomName, const std::string& userId,
                      const std::string& module, const std::string& endpoint);
  // Blocks until every upload queued before the call has finished (tests, shutdown).
  static void drain();
};
