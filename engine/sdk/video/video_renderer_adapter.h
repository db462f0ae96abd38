#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include "engine/api/video/video_frame.h"
#include "engine/modules/audio_device/task_queue.h"

class MCloudRTCVideoRendererAdapter;

namespace webrtc {

// The native sink behind MCloudRTCVideoRendererAdapter: converts each decoded frame for the
// platform renderer and measures rendering: the first frame, pauses (no frame for more than
// 600 ms), stalls (gaps of 200 ms or more) and frames per period of just over 2 s. OnFrame runs
// on the thread that delivers decoded frames; a monitor runs every 30 ms on its own task queue
// "videoPauseMonitorQueue". The stall state, shared by both, is under one lock. A monitor run
// holds the owner, so the owner may be let go anywhere, also during a run: the last release
// then happens on the monitor's own queue, which lets that run finish.
class VideoRendererAdapter : public VideoSinkInterface {
 public:
  static constexpr int64_t kMonitorIntervalMs = 30;
  static constexpr int64_t kPauseMs = 600;
  static constexpr int64_t kStallMs = 200;
  static constexpr int64_t kStatsPeriodMs = 2000;

  // `clock` in ms (the engine's clock when empty); `start_monitor` false leaves CheckPlayPause
  // to the caller (tests).
  VideoRendererAdapter(std::weak_ptr<MCloudRTCVideoRendererAdapter> owner, std::function<int64_t()> clock = {},
                       bool start_monitor = true);
  ~VideoRendererAdapter() override;

  void OnFrame(const VideoFrame& frame) override;
  // One monitor run.
  void CheckPlayPause();

 private:
  int64_t Now() const;
  void ScheduleCheck();

  std::weak_ptr<MCloudRTCVideoRendererAdapter> owner_;
  double current_width_ = 0;
  double current_height_ = 0;
  bool first_frame_reported_ = false;
  std::function<int64_t()> clock_;
  int64_t frame_count_ = 0;
  int64_t player_stall_duration_ = 0;
  int64_t period_start_ = 0;
  int64_t last_render_time_ = 0;
  int64_t previous_render_time_ = 0;
  int64_t stall_start_ = 0;
  std::atomic<int32_t> last_interval_{0};
  bool stall_open_ = false;
  int64_t creation_time_ = 0;
  std::atomic<int32_t> newest_frame_time_{0};
  std::shared_ptr<PendingTaskSafetyFlag> alive_ = PendingTaskSafetyFlag::Create();
  std::unique_ptr<TaskQueue> task_queue_;
  bool pause_open_ = false;
  std::mutex stall_mutex_;
};

}  // namespace webrtc
