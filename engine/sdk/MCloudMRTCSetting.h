#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The platform face of the engine's native settings. Class operations, callable from any thread.
class MCloudMRTCSetting {
 public:
  static std::string getGitVersion();
  // One SNTP exchange (see webrtc::SyncNtpTimeOffset); blocks the caller, so call it on a
  // background queue.
  static void syncNTPTime();
  // Only the low 32 bits of the value are the SSRC.
  static void clearVideoTransport(int64_t ssrc);
  static void destroyVideoTransport();
  static std::vector<std::string> getFeatureList();
};
