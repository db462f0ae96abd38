#pragma once

#include <atomic>
#include <cstdint>

namespace webrtc {

// Process-wide values shared with the video path: the presentation time (ms) of the audio being
// played, written by every NetEq, and the flag the video receive stream raises at its first
// decoded frame. Read and written on different threads, hence atomics.
std::atomic<int64_t>& AudioPlayoutPtsMs();
std::atomic<bool>& FirstVideoFrameFlag();

}  // namespace webrtc
