/*
 * Converts each incoming frame, passes it to the owner's renderer and reports gaps in rendering.
 * OnFrame records when frames arrive; CheckPlayPause, repeated through ScheduleCheck, compares the
 * latest arrival with the clock and so notices when frames stop. Either can open or close a stall
 * through one flag under stall_mutex_, so a stall opened by one is not opened again by the other.
 * Stall callbacks are made after that lock is released.
 */
#include "engine/sdk/video/video_renderer_adapter.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>

#include "engine/rtc_base/field_trial.h"
#include "engine/rtc_base/logging.h"
#include "engine/rtc_base/time_utils.h"
#include "engine/sdk/video/MCloudRTCVideoRendererAdapter.h"

namespace webrtc {

VideoRendererAdapter::VideoRendererAdapter(std::weak_ptr<MCloudRTCVideoRendererAdapter> owner,
                                           std::function<int64_t()> clock, bool start_monitor)
    : owner_(std::move(owner)), clock_(std::move(clock)) {
  // Both times are set before the queue starts, because monitor runs measure from creation_time_.
  period_start_ = Now();
  creation_time_ = Now();
  if (!start_monitor) return;
  task_queue_ = std::make_unique<TaskQueue>("videoPauseMonitorQueue");
  ScheduleCheck();
}

VideoRendererAdapter::~VideoRendererAdapter() {
  // The queue goes first: no monitor run after this. From one of its own runs (the run held the
  // last reference to the owner) it lets that run end on its own.
  alive_->SetNotAlive();
  task_queue_.reset();
}

int64_t VideoRendererAdapter::Now() const { return clock_ ? clock_() : rtc::TimeMillis(); }

void VideoRendererAdapter::ScheduleCheck() {
  task_queue_->PostDelayedTask(
      [this, alive = alive_] {
        // Tested before this object is touched: a run posted earlier may come up after
        // destruction, when only the captured flag is still there.
        if (!alive->alive()) return;
        // Keeps this object for the run; its release may be the last one.
        auto owner = owner_.lock();
        CheckPlayPause();
        if (alive->alive()) ScheduleCheck();
      },
      kMonitorIntervalMs);
}

void VideoRendererAdapter::OnFrame(const VideoFrame& frame) {
  // 0 means "no frame yet": a frame in the creation's own millisecond counts as 1 ms later.
  newest_frame_time_.store(std::max<int32_t>(1, static_cast<int32_t>(Now() - creation_time_)),
                           std::memory_order_release);
  auto out = std::make_shared<MCloudRTCVideoFrame>();
  if (frame.buffer) out->buffer = std::make_shared<MCloudRTCCVPixelBuffer>(frame.buffer);
  out->rotation = frame.rotation;
  out->timeStampNs = frame.timestamp_us * 1000;
  out->timeStamp = static_cast<int32_t>(frame.timestamp_rtp);
  // A quarter turn swaps the sides: 1280x720 at 90 degrees is reported as 720x1280.
  const bool swap = (frame.rotation % 180) != 0;
  const int width = swap ? frame.height() : frame.width();
  const int height = swap ? frame.width() : frame.height();
  auto owner = owner_.lock();
  if (!first_frame_reported_) {
    if (owner) owner->onFirstFrameReceived(width, height);
    first_frame_reported_ = true;
  }
  const int64_t now = Now();
  ++frame_count_;
  // With this trial a stall's length is the sum of its late gaps. For frames at 1000, 1300 and
  // 1330 ms the monitor opens the stall near 1200 with duration 0, the second frame adds 300, and
  // the third, after a gap of 30, closes it and reports 300.
  if (field_trial::IsEnabled("MRTC.Instance.Player")) {
    const int64_t gap = now - last_render_time_;
    bool start = false, end = false;
    int64_t duration = 0;
    {
      std::lock_guard<std::mutex> lock(stall_mutex_);
      if (last_render_time_ >= 1 && gap >= kStallMs) {
        if (stall_open_) {
          player_stall_duration_ += gap;
        } else {
          stall_open_ = true;
          player_stall_duration_ = gap;
          start = true;
        }
        char line[160];
        std::snprintf(line, sizeof(line), "render frozen seqid:%u, duration:%lld, target:%lld, delta:%lld",
                      static_cast<unsigned>(static_cast<uint16_t>(frame.timestamp_rtp)), static_cast<long long>(gap),
                      static_cast<long long>(frame.render_time_ms - previous_render_time_), 0LL);
        RTC_LOG(LS_INFO) << line;
      } else if (stall_open_) {
        stall_open_ = false;
        end = true;
        duration = player_stall_duration_;
      }
    }
    if (owner && start) owner->onJitterBufferStart();
    if (owner && end) owner->onJitterBufferEnd(duration);
  } else if (last_render_time_ >= 1) {
    last_interval_.store(static_cast<int32_t>(now - last_render_time_), std::memory_order_release);
  }
  last_render_time_ = now;
  previous_render_time_ = frame.render_time_ms;
  // Tested only when a frame arrives, so a silent stretch reports nothing until the next one.
  // Frames every 33 ms from the period's start give a count of 61, at 2013 ms.
  if (now - period_start_ > kStatsPeriodMs) {
    if (owner) owner->onPeriodRenderStatis(frame_count_);
    frame_count_ = 0;
    period_start_ = now;
  }
  if (!owner) return;
  const auto& renderer = owner->videoRenderer();
  if (!renderer) return;
  if (width != current_width_ || height != current_height_) {
    current_width_ = width;
    current_height_ = height;
    renderer->setSize(width, height);
  }
  renderer->renderFrame(out);
}

void VideoRendererAdapter::CheckPlayPause() {
  const int32_t newest = newest_frame_time_.load(std::memory_order_acquire);
  // Before the first frame there is neither a pause nor a stall.
  if (newest == 0) return;
  auto owner = owner_.lock();
  const int64_t since = Now() - (creation_time_ + newest);
  // Both comparisons are strict, so at exactly 600 ms the state stays as it is. Only monitor runs
  // use pause_open_, hence no lock.
  if (since > kPauseMs && !pause_open_) {
    pause_open_ = true;
    if (owner) owner->didVideoPlayPauseStart();
  } else if (since < kPauseMs && pause_open_) {
    pause_open_ = false;
    if (owner) owner->didVideoPlayPauseStop();
  }
  const int32_t interval = last_interval_.load(std::memory_order_acquire);
  bool start = false, end = false;
  int64_t duration = 0;
  {
    std::lock_guard<std::mutex> lock(stall_mutex_);
    if (since >= kStallMs && !stall_open_) {
      stall_open_ = true;
      stall_start_ = newest;
      // Replaces the last short gap, say 33 ms, which would otherwise close the stall at the next
      // run although no frame had come.
      last_interval_.store(static_cast<int32_t>(since), std::memory_order_release);
      player_stall_duration_ = 0;
      start = true;
    } else if (stall_open_ && interval < kStallMs) {
      stall_open_ = false;
      end = true;
      // Newest minus interval is the arrival of the frame before the newest, the one that ended
      // the long gap. Arrivals at 1000, 1300 and 1330 give (1330 - 30) - 1000 = 300 ms.
      duration = (newest - interval) - stall_start_;
    }
  }
  if (owner && start) owner->onJitterBufferStart();
  if (owner && end) owner->onJitterBufferEnd(duration);
}

}  // namespace webrtc
