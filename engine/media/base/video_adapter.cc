/*
 * Decides for an incoming frame whether to keep it, which region to crop and which size to scale
 * to. Limits arrive through OnOutputFormatRequest and OnSinkWants, and field trials read in the
 * constructor can set a rate, an alignment or a fixed size. AdaptFrameResolution hands over to
 * AdaptFixed in fixed mode; otherwise KeepFrame thins the rate, the aspect ratio shapes the crop
 * and FindScale picks the scale. KeepFrame, RequiredAlignment and AdaptFixed use shared state
 * without locking and rely on the caller holding mutex_.
 */
#include "engine/media/base/video_adapter.h"

#include <algorithm>
#include <cstdlib>
#include <numeric>
#include <string>

#include "engine/rtc_base/field_trial.h"
#include "engine/rtc_base/logging.h"

namespace cricket {
namespace {

constexpr int kSmallFramePixels = 25363;  // 176 x 144 and a little over
constexpr int64_t kNanosPerSecond = 1000000000;

// A multiple of 1 or less leaves the value as it is, which also avoids dividing by zero.
// RoundDown(721, 16) is 720.
int RoundDown(int value, int multiple) { return multiple > 1 ? value - value % multiple : value; }

}  // namespace

VideoAdapter::VideoAdapter(int source_resolution_alignment)
    : source_resolution_alignment_(std::max(1, source_resolution_alignment)) {
  using webrtc::field_trial::FindFullName;
  fixed_resolution_ = FindFullName("MRTC.Fixed.Resolution") == "Enabled";
  std::string align = FindFullName("MRTC.Required.Resolustion.Alignment");
  if (!align.empty()) {
    // atoi yields 0 for text that is not a number, so such a value, like 1 or 2, leaves the
    // constructor argument in force.
    int a = std::atoi(align.c_str());
    if (a >= 3) source_resolution_alignment_ = a;
  }
  std::string fps = FindFullName("MRTC.ForceFps");
  if (!fps.empty()) {
    max_framerate_request_ = std::atoi(fps.c_str());
    // Makes AdaptFixed check the rate, which it otherwise skips; the normal path runs KeepFrame
    // either way.
    force_frame_rate_ = true;
  }
  std::string fw = FindFullName("MRTC.ForceVideoWidth");
  std::string fh = FindFullName("MRTC.ForceVideoHeight");
  // A forced size needs both dimensions; AdaptFixed ignores the pair if either is below 1.
  if (!fw.empty() && !fh.empty()) {
    forced_width_ = std::atoi(fw.c_str());
    forced_height_ = std::atoi(fh.c_str());
  }
  crop_compaction_ = webrtc::field_trial::IsEnabled("MRTC.Video.Crop.Compaction");
  RTC_LOG(LS_INFO) << "VideoAdapter, input align:" << source_resolution_alignment << ", current:"
                   << source_resolution_alignment_ << " forceFps:" << force_frame_rate_ << "|"
                   << (force_frame_rate_ ? max_framerate_request_ : 0) << ", forceVideoWidth:" << forced_width_
                   << ", forceVideoHeight:" << forced_height_ << " adapter watch:" << crop_compaction_;
}

int VideoAdapter::source_resolution_alignment() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return source_resolution_alignment_;
}

int VideoAdapter::max_framerate_request() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return max_framerate_request_;
}

int VideoAdapter::RequiredAlignment() const {
  // The output has to suit both the source and the sink, hence the least common multiple: 4 and 6
  // give 12.
  return std::lcm(std::max(1, source_resolution_alignment_), std::max(1, resolution_alignment_));
}

// Thins frames to the lower of the two rate limits by tracking when the next one is due. At 30 fps
// the interval is 33333333 ns: after a frame at 0, one at 16666666 is dropped, and one at 33333332
// is kept and moves the due time to 66666666.
bool VideoAdapter::KeepFrame(int64_t ts) {
  int fps = std::min(output_max_fps_, max_framerate_request_);
  // A limit of 0 or less drops the frame; INT32_MAX means no limit.
  if (fps <= 0) return false;
  if (fps == INT32_MAX) return true;
  const int64_t interval = kNanosPerSecond / fps;
  // Frames a little early still count, so that a camera slightly faster than the rate keeps it.
  if (next_frame_timestamp_ns_ && ts < *next_frame_timestamp_ns_ - interval / 10) return false;
  // With no due time yet, or a frame a full interval or more late, the count starts over from this
  // frame. Otherwise the due time moves by exactly one interval, so small jitter does not add up.
  if (!next_frame_timestamp_ns_ || std::llabs(ts - *next_frame_timestamp_ns_) >= interval) {
    next_frame_timestamp_ns_ = ts + interval;  // (re)start the cadence
  } else {
    *next_frame_timestamp_ns_ += interval;
  }
  return true;
}

// Scale fractions in alternating 3/4 and 2/3 steps (1, 3/4, 1/2, 3/8, 1/4, ...): among those whose
// output fits the budget, the one nearest the target.
VideoAdapter::Fraction VideoAdapter::FindScale(int input_pixels, int target_pixels, int max_pixels) {
  target_pixels = std::min(target_pixels, max_pixels);
  Fraction current{1, 1};
  std::optional<Fraction> best;
  int64_t best_distance = INT64_MAX;
  bool three_quarters = true;
  // Example: 1280x720 has 921600 pixels. With a limit of 600000 and a target of 400000, 1 is too
  // large, 3/4 gives 518400 (118400 off) and 1/2 gives 230400 (169600 off), so 3/4 wins.
  for (int i = 0; i < 24; ++i) {
    int64_t pixels = int64_t(input_pixels) * current.numerator * current.numerator /
                     (int64_t(current.denominator) * current.denominator);
    if (pixels < 1) break;
    if (pixels <= max_pixels) {
      int64_t distance = std::llabs(pixels - target_pixels);
      if (distance < best_distance) {
        best = current;
        best_distance = distance;
      }
      if (pixels <= target_pixels) break;  // smaller ones are only farther
    }
    current = three_quarters ? Fraction{current.numerator * 3, current.denominator * 4}
                             : Fraction{current.numerator * 2, current.denominator * 3};
    // 3/4 times 2/3 is 6/12, stored as 1/2. The caller multiplies the denominator into its crop
    // step, so an unreduced fraction would crop more than needed.
    int g = std::gcd(current.numerator, current.denominator);
    current = {current.numerator / g, current.denominator / g};
    three_quarters = !three_quarters;
  }
  return best.value_or(current);
}

bool VideoAdapter::AdaptFixed(int w, int h, int64_t ts, int* cropped_w, int* cropped_h, int* out_w, int* out_h) {
  if (force_frame_rate_ && !KeepFrame(ts)) return false;
  const int a = source_resolution_alignment_;
  *cropped_w = *out_w = RoundDown(w, a);
  *cropped_h = *out_h = RoundDown(h, a);
  const int fw = forced_width_, fh = forced_height_;
  // Without a forced size the frame is cropped to the alignment and not scaled.
  if (fw < 1 || fh < 1) return true;
  *out_w = fw;
  *out_h = fh;
  auto aspect_crop = [&] {
    // The forced shape is relatively taller than the input, so the full height stays and the width
    // is cut: 1280x720 forced to 640x480 crops to 960x720. In the other case the height is cut.
    if (double(fh) / fw >= double(h) / w) {
      *cropped_w = int(int64_t(fw) * h / fh);
      *cropped_h = h;
    } else {
      *cropped_w = w;
      *cropped_h = int(int64_t(fh) * w / fw);
    }
  };
  // If the orientations differ, the input's shorter side stays whole: 720x1280 forced to 1280x720
  // crops to 720x405, or to 720x720 with crop_compaction_.
  if ((w > h && fw > fh) || (w < h && fw < fh)) {
    aspect_crop();
  } else if (w <= h && fw >= fh) {
    *cropped_w = w;
    *cropped_h = crop_compaction_ ? w : int(int64_t(fh) * w / fw);
  } else {
    *cropped_w = crop_compaction_ ? h : int(int64_t(fw) * h / fh);
    *cropped_h = h;
  }
  // A crop never exceeds the input.
  *cropped_w = std::min(*cropped_w, w);
  *cropped_h = std::min(*cropped_h, h);
  return true;
}

bool VideoAdapter::AdaptFrameResolution(int in_width, int in_height, int64_t in_timestamp_ns, int* cropped_width,
                                        int* cropped_height, int* out_width, int* out_height) {
  // Held until return for the helpers that do not lock. The getters lock this std::mutex
  // themselves, so they must not be called from here.
  std::lock_guard<std::mutex> lock(mutex_);
  ++frames_in_;
  if (in_width <= 0 || in_height <= 0) return false;
  if (int64_t(in_width) * in_height <= kSmallFramePixels) source_resolution_alignment_ = 2;
  if (fixed_resolution_) return AdaptFixed(in_width, in_height, in_timestamp_ns, cropped_width, cropped_height,
                                           out_width, out_height);

  const int max_pixels = std::min(output_max_pixels_, sink_max_pixels_);
  const int target_pixels = sink_target_pixels_ ? *sink_target_pixels_ : max_pixels;
  // The pixel limit is tested first, so a frame refused for it does not advance the due time in
  // KeepFrame.
  if (max_pixels <= 0 || !KeepFrame(in_timestamp_ns)) return false;

  // Crop to the requested aspect ratio, in the input's orientation.
  *cropped_width = in_width;
  *cropped_height = in_height;
  if (target_aspect_ratio_ && target_aspect_ratio_->first > 0 && target_aspect_ratio_->second > 0) {
    int aw = target_aspect_ratio_->first, ah = target_aspect_ratio_->second;
    // Turns the ratio to the input's orientation: 16:9 requested for a 720x1280 frame becomes 9:16
    // and crops nothing.
    if ((in_width > in_height) != (aw > ah)) std::swap(aw, ah);
    double requested = double(aw) / ah, input = double(in_width) / in_height;
    if (input > requested) {
      *cropped_width = int(in_height * requested);
    } else {
      *cropped_height = int(in_width / requested);
    }
  }
  Fraction scale = FindScale(*cropped_width * *cropped_height, target_pixels, max_pixels);
  const int align = RequiredAlignment();
  // A crop that is a multiple of this step divides evenly by the denominator and gives an aligned
  // output. With scale 3/4 and alignment 16 the step is 64: 1280x720 is cropped to 1280x704 and
  // scaled to 960x528.
  const int step = scale.denominator * align;
  *cropped_width = std::max(step, RoundDown(*cropped_width, step));
  *cropped_height = std::max(step, RoundDown(*cropped_height, step));
  *cropped_width = std::min(*cropped_width, in_width);
  *cropped_height = std::min(*cropped_height, in_height);
  *out_width = *cropped_width / scale.denominator * scale.numerator;
  *out_height = *cropped_height / scale.denominator * scale.numerator;
  // Matters when the clamp to the input size left a crop that is no multiple of the step;
  // otherwise the output is already aligned.
  if (source_resolution_alignment_ >= 3) {
    *out_width = RoundDown(*out_width, source_resolution_alignment_);
    *out_height = RoundDown(*out_height, source_resolution_alignment_);
  }
  ++frames_out_;
  if (scale.numerator != scale.denominator) ++frames_scaled_;
  if (*out_width != previous_width_ || *out_height != previous_height_) {
    RTC_LOG(LS_INFO) << "Frame size changed: scaled " << frames_scaled_ << " / out " << frames_out_ << " / in "
                     << frames_in_ << " Changes: " << (previous_width_ ? 1 : 0) << " Input: " << in_width << "x"
                     << in_height << " Scale: " << scale.numerator << "/" << scale.denominator
                     << " Output: " << *out_width << "x" << *out_height << " alignment: " << align
                     << " source alignment: " << source_resolution_alignment_ << " cropped: " << *cropped_width
                     << "x" << *cropped_height;
    previous_width_ = *out_width;
    previous_height_ = *out_height;
  }
  return true;
}

void VideoAdapter::OnOutputFormatRequest(const std::optional<std::pair<int, int>>& target_aspect_ratio,
                                         const std::optional<int>& max_pixel_count, const std::optional<int>& max_fps) {
  std::lock_guard<std::mutex> lock(mutex_);
  target_aspect_ratio_ = target_aspect_ratio;
  // A missing limit becomes INT32_MAX, so std::min picks the sink's value, and KeepFrame takes it
  // as unlimited when both sides have none.
  output_max_pixels_ = max_pixel_count.value_or(INT32_MAX);
  output_max_fps_ = max_fps.value_or(INT32_MAX);
  // The old due time was based on the previous rate; clearing it lets the next frame start a new
  // cadence.
  next_frame_timestamp_ns_.reset();
}

// The new limits apply from the next frame on. The due time stays, so frequent calls do not let
// extra frames through.
void VideoAdapter::OnSinkWants(int max_pixel_count, std::optional<int> target_pixel_count, int max_framerate_fps,
                               int resolution_alignment) {
  std::lock_guard<std::mutex> lock(mutex_);
  sink_max_pixels_ = max_pixel_count;
  sink_target_pixels_ = target_pixel_count;
  max_framerate_request_ = max_framerate_fps;
  resolution_alignment_ = std::max(1, resolution_alignment);
}

}  // namespace cricket
