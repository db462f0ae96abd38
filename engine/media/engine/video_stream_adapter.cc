/*
 * Decides when the video should give up or regain resolution or frame rate. Check is called at
 * regular intervals with fresh measurements, counts consecutive overused or underused results and,
 * once there are enough, moves the restriction by one step through StepDown or StepUp. The
 * thresholds for going up are stricter than those for going down, so that the picture does not
 * swing back and forth.
 */
#include "engine/media/engine/video_stream_adapter.h"

#include <algorithm>

#include "engine/rtc_base/logging.h"

namespace webrtc {
namespace {

constexpr double kBitsPerPixel = 0.04;
// Usage is the share of real time spent encoding: 30 ms per frame at 30 fps is 0.9, which is over
// the limit.
constexpr double kHighEncodeUsage = 0.85;
constexpr double kLowEncodeUsage = 0.5;
constexpr int64_t kHighQueueMs = 400;
constexpr int64_t kLowQueueMs = 100;
constexpr int kChecksToStepDown = 2;
constexpr int kChecksToStepUp = 5;

const char* Name(DegradationPreference p) {
  switch (p) {
    case DegradationPreference::DISABLED: return "disabled";
    case DegradationPreference::MAINTAIN_FRAMERATE: return "maintain-framerate";
    case DegradationPreference::MAINTAIN_RESOLUTION: return "maintain-resolution";
    case DegradationPreference::BALANCED: return "balanced";
  }
  return "?";
}

}  // namespace

VideoStreamAdapter::VideoStreamAdapter(DegradationPreference preference, int max_fps)
    : preference_(preference), max_fps_(std::max(max_fps, kMinFps)) {}

// A rough bitrate for acceptable quality: 1280x720 at 30 fps needs 1105920 bit/s. Rates below 1
// fps count as 1.
double VideoStreamAdapter::NeededBps(int pixels, double fps) { return pixels * std::max(fps, 1.0) * kBitsPerPixel; }

// Returns true only when the restriction changed, which tells the caller to apply it. Without a
// sent size or frame rate there is nothing to judge, and the counters stay as they are.
bool VideoStreamAdapter::Check(const Input& in) {
  if (preference_ == DegradationPreference::DISABLED || in.sent_pixels <= 0 || in.input_fps <= 0) return false;
  const double usage = in.avg_encode_ms * in.input_fps / 1000.0;
  const bool cpu = usage > kHighEncodeUsage;
  const bool bandwidth =
      in.queue_ms > kHighQueueMs || in.target_bps < 0.75 * NeededBps(in.sent_pixels, in.input_fps);
  if (cpu || bandwidth) {
    underused_checks_ = 0;
    // A single bad check is not enough; a good one in between starts the count again.
    if (++overused_checks_ < kChecksToStepDown) return false;
    overused_checks_ = 0;
    // When both are short, the encoder is named as the reason.
    const Reason reason = cpu ? Reason::kCpu : Reason::kBandwidth;
    // False at the lower limits: the earlier reason stays, and the count starts over.
    if (!StepDown(in)) return false;
    reason_ = reason;
    RTC_LOG(LS_INFO) << "[adapt] down (" << (cpu ? "encoder" : "link") << ", " << Name(preference_)
                     << "): max pixels " << restriction_.max_pixels.value_or(0) << ", max fps "
                     << restriction_.max_fps.value_or(0) << " (usage " << usage << ", target " << in.target_bps
                     << ", queue " << in.queue_ms << " ms)";
    return true;
  }
  overused_checks_ = 0;
  if (!restriction_.max_pixels && !restriction_.max_fps) return false;
  // Room for the next step up: the encoder has time to spare and the link carries more.
  const int up_pixels = restriction_.max_pixels ? std::min(in.source_pixels, *restriction_.max_pixels * 5 / 3) : in.sent_pixels;
  // Room is judged at the size and rate the next step would bring, not at today's. Going from
  // 552960 back to 921600 pixels at 30 fps takes more than 1548288 bit/s.
  const double up_fps = restriction_.max_fps ? std::min<double>(max_fps_, *restriction_.max_fps * 3 / 2.0) : in.input_fps;
  const bool room = usage < kLowEncodeUsage && in.queue_ms < kLowQueueMs &&
                    in.target_bps > 1.4 * NeededBps(up_pixels, up_fps);
  if (!room) {
    underused_checks_ = 0;
    return false;
  }
  if (++underused_checks_ < kChecksToStepUp) return false;
  underused_checks_ = 0;
  if (!StepUp(in)) return false;
  // While either cap remains, the reason of the last step down stands.
  if (!restriction_.max_pixels && !restriction_.max_fps) reason_ = Reason::kNone;
  RTC_LOG(LS_INFO) << "[adapt] up (" << Name(preference_) << "): max pixels " << restriction_.max_pixels.value_or(0)
                   << ", max fps " << restriction_.max_fps.value_or(0);
  return true;
}

bool VideoStreamAdapter::LowerPixels(const Input& in) {
  // The first step starts from the size being sent, later ones from the cap: 921600 becomes
  // 552960.
  const int current = restriction_.max_pixels.value_or(in.sent_pixels);
  const int next = std::max(current * 3 / 5, kMinPixels);
  if (next >= current) return false;
  restriction_.max_pixels = next;
  ++adapt_changes_;
  return true;
}

bool VideoStreamAdapter::LowerFps(const Input& in) {
  // Starts from the measured rate, rounded and limited to the maximum: 29.6 counts as 30 and
  // becomes 20.
  const int current = restriction_.max_fps.value_or(std::min<int>(max_fps_, static_cast<int>(in.input_fps + 0.5)));
  const int next = std::max(current * 2 / 3, kMinFps);
  if (next >= current) return false;
  restriction_.max_fps = next;
  ++adapt_changes_;
  return true;
}

bool VideoStreamAdapter::StepDown(const Input& in) {
  switch (preference_) {
    case DegradationPreference::MAINTAIN_FRAMERATE: return LowerPixels(in);
    case DegradationPreference::MAINTAIN_RESOLUTION: return LowerFps(in);
    case DegradationPreference::BALANCED:
      // Balanced lowers the frame rate to its floor first, then pixels, and goes below that floor
      // only when pixels cannot shrink further.
      if (restriction_.max_fps.value_or(max_fps_) > kBalancedFpsFloor) {
        const int current = restriction_.max_fps.value_or(max_fps_);
        restriction_.max_fps = std::max(current * 2 / 3, kBalancedFpsFloor);
        ++adapt_changes_;
        return true;
      }
      return LowerPixels(in) || LowerFps(in);
    case DegradationPreference::DISABLED: return false;
  }
  return false;
}

bool VideoStreamAdapter::StepUp(const Input& in) {
  auto raise_pixels = [&] {
    if (!restriction_.max_pixels) return false;
    const int next = *restriction_.max_pixels * 5 / 3;
    // Once the next cap would reach the source size it is removed altogether, so rounding cannot
    // leave the picture slightly reduced.
    if (next >= in.source_pixels) {
      restriction_.max_pixels.reset();
    } else {
      restriction_.max_pixels = next;
    }
    ++adapt_changes_;
    return true;
  };
  auto raise_fps = [&] {
    if (!restriction_.max_fps) return false;
    const int next = *restriction_.max_fps * 3 / 2;
    // From 20, the next value is 30; with a maximum of 30 the cap goes away.
    if (next >= max_fps_) {
      restriction_.max_fps.reset();
    } else {
      restriction_.max_fps = next;
    }
    ++adapt_changes_;
    return true;
  };
  // The other way round from going down: what was given up last comes back first.
  if (preference_ == DegradationPreference::BALANCED) {
    // A rate below the floor was lowered last, after the pixels, so it is raised first.
    if (restriction_.max_fps && *restriction_.max_fps < kBalancedFpsFloor) return raise_fps();
    return raise_pixels() || raise_fps();
  }
  // These preferences only ever set one kind of cap, so the call for the other returns false
  // without effect.
  return raise_pixels() || raise_fps();
}

}  // namespace webrtc
