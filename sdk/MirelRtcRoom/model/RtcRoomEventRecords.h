#pragma once

#include <cstdint>
#include <optional>
#include <string>

// Event records that the SDK fills and hands to the application's delegate.

// One entry of an audio-level indication.
struct RtcRoomAudioLevel {
  std::optional<int64_t> userID;
  std::string userName;
  int64_t volumeLevel = 0;
};

// One user's network quality, grades 1 (best) to 5 (worst).
struct RtcNetworkStats {
  std::optional<int64_t> nsUserId;
  uint64_t txQuality = 0;
  uint64_t rxQuality = 0;
};

// One received text message.
struct RtcMessageInfo {
  std::optional<int64_t> userId;  // the sender when known
  int type = 0;                   // every message the SDK reports carries 0
  std::string message;
};
