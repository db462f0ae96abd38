#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace webrtc {

// The engine's process-wide settings: the SSRCs whose receive packet buffer is to be cleared
// once, and the SNTP clock offset. One instance, never destroyed; every method is thread-safe.
class NativeSetting {
 public:
  static NativeSetting* GetInstance();

  void ClearVideoTransport(uint32_t ssrc);
  // Removes the first entry of `ssrc`; whether there was one.
  bool TakeClearVideoTransport(uint32_t ssrc);
  void DestroyVideoTransport();

  // One SNTP exchange unless an earlier one succeeded; blocks the caller for up to the socket
  // time-outs, but never the clear-list calls of the media path.
  void SyncNtpTime();
  static const char* GetGitVersion();

 private:
  NativeSetting() = default;

  std::mutex mutex_;
  std::vector<uint32_t> clear_list_;
};

// The time server (a deployment setting; host name or address and UDP port). Changing it
// forgets the resolved address.
inline constexpr const char* kDefaultNtpServerHost = "127.0.0.1";
inline constexpr uint16_t kDefaultNtpServerPort = 123;
void SetNtpServer(const std::string& host, uint16_t port);

// The exchange: returns the offset in ms (server minus local wall clock), or -1. After one
// success it returns the stored offset without asking again.
int64_t SyncNtpTimeOffset();
// The stored offset, -1 until an exchange has succeeded. Lock-free.
int64_t GetNtpTimeOffsetMs();
// Back to "never synchronised" (tests).
void ResetNtpTimeOffsetForTesting();
void SetNtpTimeOffsetForTesting(int64_t offset_ms);

}  // namespace webrtc
