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

void FrameBuffer::UpdateJitter(const AssembledFrame& f) {
  if (last_arrival_) {
    const int64_t rtp_ms = static_cast<int32_t>(f.timestamp - last_arrival_->first) / 90;
    const int64_t arrival_ms = f.last_receive_time_ms - last_arrival_->second;
    if (rtp_ms > 0) {
      const int64_t frame_delay = arrival_ms - rtp_ms;
      period_max_relative_delay_ms_ = std::max(period_max_relative_delay_ms_, frame_delay);
      // Frames late because of resends say little about the network's jitter.
      if (!delayed_by_retransmission_ || retransmission_jitter_enabled_) jitter_.UpdateEstimate(frame_delay);
    }
  }
  if (!last_arrival_ || static_cast<int32_t>(f.timestamp - last_arrival_->first) > 0) {
    last_arrival_ = {f.timestamp, f.last_receive_time_ms};
  }
}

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
  stats_.frozen_ratio = frozen_ms_ * 10000 / std::max<int64_t>(now - first_insert_ms_, 1);
  stats_.av_pts_delta_ms = av_pts_delta_ms_;
  period_max_insert_interval_ms_ = period_max_relative_delay_ms_ = 0;
  period_render_delay_sum_ = period_assemble_delay_sum_ = period_released_ = 0;
  period_packets_ = period_nacked_packets_ = 0;
}

void FrameBuffer::UpdateSmoothRender(const AssembledFrame& f, int64_t* render_ms, int64_t now, size_t buffered) {
  const int64_t r = *render_ms;
  last_render_time_ms_ = r;
  if (f.first_seq_num == last_smoothed_frame_id_) return;
  const int64_t wait = timing_->MaxWaitingTime(r, now);
  const int64_t audio_pts = AudioPlayoutPtsMs().load();
  const bool sync = f.has_flv_timestamps && audio_pts >= 1 && f.flv_pts_ms >= 1;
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
    last_smoothed_frame_id_ = f.first_seq_num;
    last_smooth_time_ms_ = now;
  };
  if (wait >= 0 && wait + since < 200 && frames < 20 && !(sync && std::llabs(pts_delta) >= 200)) return done();
  if (full < frames && frames <= 2 && wait < 200) {
    RTC_LOG(LS_WARNING) << "[jb] smooth video scale  with frames: " << frames << " full_decode_frames : " << full;
    return done();
  }
  int64_t step;
  if (wait < -200) {
    step = 40;
  } else if (since <= 200) {
    step = full > frames ? 200 : std::clamp<int64_t>(wait, kFrameIntervalMs, 200);
  } else {
    step = kFrameIntervalMs;
  }
  *render_ms = now + step;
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

int64_t FrameBuffer::ReleaseFrame(const AssembledFrame& f, int64_t now, size_t buffered) {
  int64_t render = timing_->RenderTimeMs(f.timestamp, now);
  if (smooth_render_enabled()) UpdateSmoothRender(f, &render, now, buffered);
  if (!delayed_by_retransmission_ || retransmission_jitter_enabled_) timing_->UpdateCurrentDelay(render, now);
  if (last_released_render_ms_ > 0 && render - last_released_render_ms_ >= kFrozenGapMs) {
    frozen_ms_ += render - last_released_render_ms_;
    RTC_LOG(LS_WARNING) << "[jb] buffer frozen seqid:" << f.first_seq_num
                        << ", duration:" << render - last_released_render_ms_;
  }
  last_released_render_ms_ = render;
  period_render_delay_sum_ += render - f.first_receive_time_ms;
  period_assemble_delay_sum_ += now - f.first_receive_time_ms;
  ++period_released_;
  return render;
}

void FrameBuffer::Clear() {
  frames_dropped_ += static_cast<uint32_t>(pending_.size());
  pending_.clear();
  last_decoded_seq_.reset();
  waiting_since_ms_ = -1;
  last_arrival_.reset();
}

std::vector<FrameBuffer::Decodable> FrameBuffer::InsertFrame(AssembledFrame frame, int64_t now_ms) {
  std::vector<Decodable> out;
  UpdateInsertStatistics(frame, now_ms);
  if (last_decoded_seq_ && frame.last_seq_num <= *last_decoded_seq_) return out;  // too late
  // Retransmission awareness: a frame that needed more resends than usual counts as delayed.
  const int n = frame.nacked_packets;
  avg_nack_count_ = avg_nack_count_ < 0 ? n : n * 0.05 + avg_nack_count_ * 0.95;
  delayed_by_retransmission_ = n >= nack_threshold_ && n >= static_cast<int>(avg_nack_count_);
  smooth_render_auto_ = !retransmission_jitter_enabled_ && avg_nack_count_ > nack_threshold_;
  int64_t last_log = g_last_nack_log_ms.load();
  if (now_ms - last_log >= kNackLogIntervalMs && g_last_nack_log_ms.compare_exchange_strong(last_log, now_ms)) {
    RTC_LOG(LS_INFO) << "[jb] frame nack times, curr:" << n << ", avg:" << avg_nack_count_
                     << " rtt:" << frame.nack_info.max_nack_interval_ms << " frames:" << pending_.size()
                     << " enable_smooth_render:" << smooth_render_enabled()
                     << " delayed_by_retransmission: " << delayed_by_retransmission_
                     << " superframe_delayed_by_retransmission: " << delayed_by_retransmission_
                     << " enable_retransmission_jitter_delay: " << retransmission_jitter_enabled_
                     << " frames_to_decode_: " << 1 << " av sync delta: " << av_pts_delta_ms_;
  }
  UpdateJitter(frame);
  timing_->SetJitterDelay(jitter_.GetJitterEstimate());
  timing_->IncomingTimestamp(frame.timestamp, now_ms);
  if (frame.is_key_frame) {
    for (auto it = pending_.begin(); it != pending_.lower_bound(frame.first_seq_num); ++it) {
      RTC_LOG(LS_WARNING) << "[jb] remove undecoded frames:" << 1 << ", drop (seq:" << it->first
                          << "), curr ( seq:" << frame.first_seq_num << " key: " << frame.is_key_frame << ")";
    }
    frames_dropped_ += static_cast<uint32_t>(std::distance(
        pending_.begin(), pending_.lower_bound(frame.first_seq_num)));
    pending_.erase(pending_.begin(), pending_.lower_bound(frame.first_seq_num));
  }
  if (pending_.size() >= kMaxFramesBuffered) {
    frames_dropped_ += static_cast<uint32_t>(pending_.size());
    pending_.clear();
  }
  const int64_t key = frame.first_seq_num;
  pending_.emplace(key, std::move(frame));
  while (!pending_.empty()) {
    auto it = pending_.begin();
    const bool continuous =
        it->second.is_key_frame ||
        (last_decoded_seq_ && it->second.first_seq_num == *last_decoded_seq_ + 1);
    if (!continuous) break;
    last_decoded_seq_ = it->second.last_seq_num;
    Decodable d;
    d.render_time_ms = ReleaseFrame(it->second, now_ms, pending_.size() - 1);
    d.frame = std::move(it->second);
    pending_.erase(it);
    out.push_back(std::move(d));
  }
  if (pending_.empty()) {
    waiting_since_ms_ = -1;
  } else if (waiting_since_ms_ < 0) {
    waiting_since_ms_ = now_ms;
  }
  if (!last_decoded_seq_ && waiting_since_ms_ < 0) waiting_since_ms_ = now_ms;
  return out;
}

}  // namespace webrtc::video_coding
