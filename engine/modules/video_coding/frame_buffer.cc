/*
 * Orders assembled frames by id and hands them to the decoder when they are due. InsertFrame feeds
 * arrival times to the shared timing and stores the frame. NextFrame has FindNextFrame pick a
 * decodable frame and RenderTime date it, then GetNextFrame releases it and feeds jitter and delay
 * back into the same timing, so a release shapes the render times of later frames. Statistics
 * gather on both paths and are published when a key frame is inserted.
 */
#include "engine/modules/video_coding/frame_buffer.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>

#include "engine/modules/audio_coding/neteq/playout_values.h"
#include "engine/rtc_base/field_trial.h"
#include "engine/rtc_base/logging.h"
#include "platform/dispatch/clock.h"

namespace webrtc::video_coding {
namespace {

constexpr int64_t kNackLogIntervalMs = 3000;
constexpr int64_t kFrozenGapMs = 500;
constexpr int64_t kFrameIntervalMs = 66;
// One log clock for every frame buffer of the process.
std::atomic<int64_t> g_last_nack_log_ms{0};

}  // namespace

FrameBuffer::FrameBuffer(VCMTiming* timing, std::function<int64_t()> wall_clock)
    : timing_(timing),
      wall_clock_(std::move(wall_clock)),
      retransmission_jitter_enabled_(field_trial::IsEnabled("MRTC.Jitter.Retransmission")),
      smooth_render_forced_(field_trial::IsEnabled("MRTC.Instance.Player")),
      nack_threshold_(smooth_render_forced_ ? 2 : 3) {}

int64_t FrameBuffer::WallNow() const {
  return wall_clock_ ? wall_clock_() : platform::dispatch::RealClock()->WallTimeMillis();
}

// Compares the spacing of arrivals with that of RTP timestamps, measured from the newest frame
// released so far. With 3000 ticks (33 ms) between frames and 50 ms between arrivals, the frame
// delay is 17 ms.
void FrameBuffer::UpdateJitter(const AssembledFrame& f, bool delayed_by_retransmission) {
  if (last_arrival_) {
    // Casting the unsigned difference to signed survives the wrap of the 32-bit timestamp; 90
    // ticks make one millisecond.
    const int64_t rtp_ms = static_cast<int32_t>(f.timestamp - last_arrival_->first) / 90;
    const int64_t arrival_ms = f.last_receive_time_ms - last_arrival_->second;
    if (rtp_ms > 0) {
      const int64_t frame_delay = arrival_ms - rtp_ms;
      period_max_relative_delay_ms_ = std::max(period_max_relative_delay_ms_, frame_delay);
      // Frames late because of resends say little about the network's jitter.
      if (!delayed_by_retransmission || retransmission_jitter_enabled_) jitter_.UpdateEstimate(frame_delay);
    }
  }
  if (!last_arrival_ || static_cast<int32_t>(f.timestamp - last_arrival_->first) > 0) {
    last_arrival_ = {f.timestamp, f.last_receive_time_ms};
  }
}

// Runs for every frame offered, including those InsertFrame then drops. A key frame closes the
// period: the sums become averages in stats_ and start again from zero.
void FrameBuffer::UpdateInsertStatistics(const AssembledFrame& f, int64_t now) {
  if (!period_started_) {
    period_started_ = true;
    first_insert_ms_ = now;
    RTC_LOG(LS_INFO) << "assembled timestamp ms: " << WallNow();
  } else {
    const int64_t interval = now - last_insert_ms_;
    if (interval > period_max_insert_interval_ms_) {
      period_max_insert_interval_ms_ = interval;
      RTC_LOG(LS_VERBOSE) << "[jb] insert interval:" << interval
                          << " recv diff:" << f.first_receive_time_ms - last_insert_receive_ms_
                          << " ts diff:" << static_cast<int32_t>(f.timestamp - last_insert_rtp_) / 90
                          << " packet span:" << f.last_receive_time_ms - f.first_receive_time_ms;
    }
  }
  last_insert_ms_ = now;
  last_insert_rtp_ = f.timestamp;
  last_insert_receive_ms_ = f.first_receive_time_ms;
  period_packets_ += static_cast<int64_t>(f.packets.size());
  period_nacked_packets_ += f.nacked_packets;
  if (!f.is_key_frame) return;
  if (stats_.first_key_frame_time_ms == 0) stats_.first_key_frame_time_ms = WallNow();
  stats_.nack_info = f.nack_info;
  stats_.gop_stats = f.gop_stats;
  const int64_t released = std::max<int64_t>(period_released_, 1);
  stats_.avg_render_delay_ms = period_render_delay_sum_ / released;
  stats_.avg_assemble_delay_ms = period_assemble_delay_sum_ / released;
  stats_.max_insert_interval_ms = period_max_insert_interval_ms_;
  stats_.max_relative_delay_ms = period_max_relative_delay_ms_;
  // Counted since the first insert, not per period: 500 ms frozen within 10000 ms gives 500.
  stats_.frozen_ratio = frozen_ms_ * 10000 / std::max<int64_t>(now - first_insert_ms_, 1);
  stats_.av_pts_delta_ms = av_pts_delta_ms_;
  period_max_insert_interval_ms_ = period_max_relative_delay_ms_ = 0;
  period_render_delay_sum_ = period_assemble_delay_sum_ = period_released_ = 0;
  period_packets_ = period_nacked_packets_ = 0;
}

// Either leaves the render time alone or replaces it with now plus a step between 40 and 200 ms.
// The first call just starts the pacing clock, and a frame already paced is left alone.
void FrameBuffer::UpdateSmoothRender(const AssembledFrame& f, int64_t* render_ms, int64_t now, size_t buffered) {
  const int64_t r = *render_ms;
  last_render_time_ms_ = r;
  if (f.id == last_smoothed_frame_id_) return;
  const int64_t wait = timing_->MaxWaitingTime(r, now);
  const int64_t audio_pts = AudioPlayoutPtsMs().load();
  const bool sync = f.has_flv_timestamps && audio_pts >= 1 && f.flv_pts_ms >= 1;
  // Positive when audio is ahead of this frame; 0 when either side has no usable timestamp yet.
  const int64_t pts_delta = sync ? audio_pts - f.flv_dts_ms : 0;
  if (sync) av_pts_delta_ms_ = pts_delta;
  int64_t since = now - last_smooth_time_ms_;
  if (last_smooth_time_ms_ == 0) {
    last_smooth_time_ms_ = now;
    since = 0;
  }
  if (since < 1) return;
  if (wait >= -199 && wait <= 0) return;
  const int64_t frames = static_cast<int64_t>(buffered);
  const int64_t full = timing_->current_delay_ms() / kFrameIntervalMs;
  auto done = [&] {
    last_smoothed_frame_id_ = f.id;
    last_smooth_time_ms_ = now;
  };
  // Steady flow keeps its time: wait 50 and since 66 add up to 116, below 200, so nothing changes
  // if fewer than 20 frames wait and any audio offset is under 200 ms.
  if (wait >= 0 && wait + since < 200 && frames < 20 && !(sync && std::llabs(pts_delta) >= 200)) return done();
  if (full < frames && frames <= 2 && wait < 200) {
    RTC_LOG(LS_WARNING) << "[jb] smooth video scale  with frames: " << frames << " full_decode_frames : " << full;
    return done();
  }
  int64_t step;
  // A frame over 200 ms late gets a short step to catch up. Otherwise the step is 200 ms when
  // fewer frames wait than the delay covers, or follows the wait within 66 to 200 ms. After a gap
  // above 200 ms it is 66.
  if (wait < -200) {
    step = 40;
  } else if (since <= 200) {
    step = full > frames ? 200 : std::clamp<int64_t>(wait, kFrameIntervalMs, 200);
  } else {
    step = kFrameIntervalMs;
  }
  *render_ms = now + step;
  // A large audio offset overrides the step. With audio 500 ms ahead and more than 10 frames
  // waiting, the step is 40 ms; with audio 500 ms behind, it is 160 ms. Offsets of 3000 ms or more
  // are ignored.
  if (sync) {
    if (pts_delta >= 201 && pts_delta <= 2999) {
      if (frames > 10) {
        *render_ms = now + 40;
        if (now - last_av_sync_log_ms_ > 1000) {
          RTC_LOG(LS_WARNING) << "[jb] pts strong sync video accele with pts delta " << pts_delta;
          last_av_sync_log_ms_ = now;
        }
      }
    } else if (pts_delta >= -2999 && pts_delta <= -201) {
      *render_ms = now + 160;
      if (now - last_av_sync_log_ms_ > 1000) {
        RTC_LOG(LS_WARNING) << "[jb] pts strong sync video reduce with pts delta " << pts_delta;
        last_av_sync_log_ms_ = now;
      }
    }
  }
  done();
}

// A delta frame without references is refused, as is one that comes before anything was decoded.
// Ids pruned from decoded_ids_ count as not decoded.
bool FrameBuffer::IsDecodable(const AssembledFrame& f) const {
  if (f.is_key_frame) return true;
  if (!last_decoded_id_ || f.references.empty()) return false;
  return std::all_of(f.references.begin(), f.references.end(),
                     [&](int64_t ref) { return decoded_ids_.count(ref) > 0; });
}

// Computed once per entry and cached until a timing reset, so repeated polls do not update the
// delay or pace the frame again.
int64_t FrameBuffer::RenderTime(Entry& e, int64_t now) {
  if (e.render_time_ms) return *e.render_time_ms;
  timing_->UpdateCurrentDelay(e.frame.timestamp);
  int64_t render = timing_->RenderTimeMs(e.frame.timestamp, now);
  if (std::llabs(render - now) > kMaxVideoDelayMs) {
    // The sender's clock jumped (or ours did): start the timing over from this frame.
    RTC_LOG(LS_WARNING) << "[jb] render time " << render - now << " ms from now, timing reset";
    timing_->Reset();
    timing_->IncomingTimestamp(e.frame.timestamp, now);
    // Times cached for the waiting frames came from the old timing and have to be computed again.
    for (auto& [id, other] : frames_) other.render_time_ms.reset();
    render = timing_->RenderTimeMs(e.frame.timestamp, now);
  }
  if (smooth_render_enabled()) UpdateSmoothRender(e.frame, &render, now, frames_.size());
  e.render_time_ms = render;
  return render;
}

std::map<int64_t, FrameBuffer::Entry>::iterator FrameBuffer::FindNextFrame(int64_t now, int64_t* wait_ms) {
  for (auto it = frames_.begin(); it != frames_.end(); ++it) {
    if (!IsDecodable(it->second.frame)) continue;
    const int64_t render = RenderTime(it->second, now);
    const int64_t wait = timing_->MaxWaitingTime(render, now);
    // A frame 250 ms late is passed over if a later one can be decoded already; without such a
    // frame it is returned, late as it is.
    if (wait < -kMaxAllowedFrameDelayMs &&
        std::any_of(std::next(it), frames_.end(), [&](const auto& e) { return IsDecodable(e.second.frame); })) {
      RTC_LOG(LS_VERBOSE) << "[jb] wait frame minus:" << it->first << ", " << wait;
      continue;
    }
    *wait_ms = wait;
    return it;
  }
  return frames_.end();
}

// `it` must come from FindNextFrame, which has set the render time read here. This frame and those
// before it leave the map.
FrameBuffer::Decodable FrameBuffer::GetNextFrame(std::map<int64_t, Entry>::iterator it, int64_t now) {
  AssembledFrame& f = it->second.frame;
  const int64_t render = *it->second.render_time_ms;
  const auto removed = static_cast<uint32_t>(std::distance(frames_.begin(), it));
  for (auto before = frames_.begin(); before != it; ++before) {
    RTC_LOG(LS_WARNING) << "[jb] remove undecoded frames:" << removed << ", drop (seq:" << before->first
                        << "), curr ( seq:" << f.id << " key: " << f.is_key_frame << ")";
  }
  frames_dropped_ += removed;
  // Retransmission awareness: a frame that needed more resends than usual counts as delayed.
  const int n = f.nacked_packets;
  // A running average seeded by the first frame: an average of 2 and an n of 10 give 2.4.
  avg_nack_count_ = avg_nack_count_ < 0 ? n : n * 0.05 + avg_nack_count_ * 0.95;
  // Both bounds must be met: with threshold 3 and average 5.7, cut to 5, a frame with 5 is delayed
  // and one with 4 is not.
  const bool delayed = n >= nack_threshold_ && n >= static_cast<int>(avg_nack_count_);
  smooth_render_auto_ = !retransmission_jitter_enabled_ && avg_nack_count_ > nack_threshold_;
  int64_t last_log = g_last_nack_log_ms.load();
  if (now - last_log >= kNackLogIntervalMs && g_last_nack_log_ms.compare_exchange_strong(last_log, now)) {
    RTC_LOG(LS_INFO) << "[jb] frame nack times, curr:" << n << ", avg:" << avg_nack_count_
                     << " rtt:" << f.nack_info.max_nack_interval_ms << " frames:" << frames_.size()
                     << " enable_smooth_render:" << smooth_render_enabled()
                     << " delayed_by_retransmission: " << (n > 0) << " superframe_delayed_by_retransmission: " << delayed
                     << " enable_retransmission_jitter_delay: " << retransmission_jitter_enabled_
                     << " frames_to_decode_: " << 1 << " av sync delta: " << av_pts_delta_ms_;
  }
  UpdateJitter(f, delayed);
  // A frame held up by resends leaves the target delay alone, unless the field trial lets resends
  // count.
  if (!delayed || retransmission_jitter_enabled_) {
    timing_->SetJitterDelay(jitter_.GetJitterEstimate());
    timing_->UpdateCurrentDelay(render, now);
  }
  // The gap is between render times of released frames: 40 ms passes, while 600 ms adds the full
  // 600 to frozen_ms_.
  if (last_released_render_ms_ > 0 && render - last_released_render_ms_ >= kFrozenGapMs) {
    frozen_ms_ += render - last_released_render_ms_;
    RTC_LOG(LS_WARNING) << "[jb] buffer frozen seqid:" << f.id << ", duration:" << render - last_released_render_ms_;
  }
  last_released_render_ms_ = render;
  period_render_delay_sum_ += render - f.first_receive_time_ms;
  period_assemble_delay_sum_ += now - f.first_receive_time_ms;
  ++period_released_;
  last_decoded_id_ = f.id;
  // InsertFrame refuses ids at or below the last one released, so ids grow and pruning from the
  // front drops the oldest.
  decoded_ids_.insert(f.id);
  while (decoded_ids_.size() > kMaxFramesBuffered) decoded_ids_.erase(decoded_ids_.begin());
  // f refers into the map, so it must be moved out before the erase.
  Decodable d{std::move(f), render};
  frames_.erase(frames_.begin(), std::next(it));
  return d;
}

std::optional<FrameBuffer::Decodable> FrameBuffer::NextFrame(int64_t now, int64_t* wait_out) {
  int64_t wait = -1;
  auto it = FindNextFrame(now, &wait);
  if (it == frames_.end()) {
    // An empty buffer is not a stall. The stall clock starts when frames wait with none decodable,
    // and keeps its first value across calls.
    if (frames_.empty()) {
      waiting_since_ms_ = -1;
    } else if (waiting_since_ms_ < 0) {
      waiting_since_ms_ = now;
    }
    if (wait_out) *wait_out = -1;
    return std::nullopt;
  }
  waiting_since_ms_ = -1;
  if (wait > 0) {
    if (wait_out) *wait_out = wait;
    return std::nullopt;
  }
  if (wait_out) *wait_out = 0;
  return GetNextFrame(it, now);
}

// Dropping last_arrival_ keeps the pause around a restart out of the jitter estimate, which itself
// carries on.
void FrameBuffer::Clear() {
  frames_dropped_ += static_cast<uint32_t>(frames_.size());
  frames_.clear();
  last_decoded_id_.reset();
  decoded_ids_.clear();
  waiting_since_ms_ = -1;
  last_arrival_.reset();
}

// Statistics come first, before the frame is moved away and even if it is dropped below. A
// duplicate id keeps the entry already stored.
void FrameBuffer::InsertFrame(AssembledFrame frame, int64_t now_ms) {
  UpdateInsertStatistics(frame, now_ms);
  if (last_decoded_id_ && frame.id <= *last_decoded_id_) return;  // too late: its turn has passed
  if (frames_.count(frame.id)) return;
  // A full buffer refuses delta frames, but a key frame needs none of the waiting ones and so
  // replaces them all.
  if (frames_.size() >= kMaxFramesBuffered) {
    if (!frame.is_key_frame) {
      ++frames_dropped_;
      return;
    }
    frames_dropped_ += static_cast<uint32_t>(frames_.size());
    frames_.clear();
  }
  // Resent frames arrive late: they would pull the sender's clock off the network's pace.
  if (frame.nacked_packets == 0) {
    timing_->IncomingTimestamp(frame.timestamp, frame.last_receive_time_ms > 0 ? frame.last_receive_time_ms : now_ms);
  }
  const int64_t id = frame.id;
  frames_.emplace(id, Entry{std::move(frame), std::nullopt});
}

}  // namespace webrtc::video_coding
