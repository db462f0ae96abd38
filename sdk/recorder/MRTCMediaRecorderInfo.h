#pragma once

#include <cstdint>
#include <string>

// Periodic information about a running recording.
struct MRTCMediaRecorderInfo {
  std::string recorderFileName;  // the full save path
  int64_t durationMs = 0;
  float fileSize = 0;  // estimated kilobytes
};
