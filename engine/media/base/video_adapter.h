#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <utility>

namespace cricket {

// Decides, per captured frame, whether to keep it, how to crop it and to which size to scale it
// before encoding, following the sinks' wishes (pixel budget, frame rate, alignment). Field
// trials can pin the output size ("MRTC.Fixed.Resolution" with "MRTC.ForceVideoWidth/Height"),
// force a frame rate ("MRTC.ForceFps"), require a coarser alignment and choose a square crop when
// orientations differ ("MRTC.Video.Crop.Compaction"); they are read once, by the constructor.
class VideoAdapter {
 public:
  explicit VideoAdapter(int source_resolution_alignment = 1);

  // False: drop the frame. Otherwise the frame is cropped (centred) to cropped_* and scaled to out_*.
  bool AdaptFrameResolution(int in_width, int in_height, int64_t in_timestamp_ns, int* cropped_width,
                            int* cropped_height, int* out_width, int* out_height);

  // The application's request: aspect ratio of the output (landscape form), a pixel budget and a
  // frame rate; nullopt leaves that limit off.
  void OnOutputFormatRequest(const std::optional<std::pair<int, int>>& target_aspect_ratio,
                             const std::optional<int>& max_pixel_count, const std::optional<int>& max_fps);
  // The sinks' wishes. Overwrites the frame-rate request.
  void OnSinkWants(int max_pixel_count, std::optional<int> target_pixel_count, int max_framerate_fps,
                   int resolution_alignment);

  int source_resolution_alignment() const;
  int max_framerate_request() const;

 private:
  struct Fraction {
    int numerator;
    int denominator;
  };
  bool KeepFrame(int64_t in_timestamp_ns);  // the frame-rate throttle
  bool AdaptFixed(int w, int h, int64_t ts, int* cropped_w, int* cropped_h, int* out_w, int* out_h);
  static Fraction FindScale(int input_pixels, int target_pixels, int max_pixels);
  int RequiredAlignment() const;

  mutable std::mutex mutex_;
  int source_resolution_alignment_;
  int resolution_alignment_ = 1;  // from the sinks
  bool fixed_resolution_ = false;
  bool force_frame_rate_ = false;
  int forced_width_ = 0;
  int forced_height_ = 0;
  bool crop_compaction_ = false;

  int frames_in_ = 0;
  int frames_out_ = 0;
  int frames_scaled_ = 0;
  int previous_width_ = 0;
  int previous_height_ = 0;
  std::optional<std::pair<int, int>> target_aspect_ratio_;
  int output_max_pixels_ = INT32_MAX;
  int output_max_fps_ = INT32_MAX;
  int sink_max_pixels_ = INT32_MAX;
  std::optional<int> sink_target_pixels_;
  int max_framerate_request_ = INT32_MAX;
  std::optional<int64_t> next_frame_timestamp_ns_;
};

}  // namespace cricket
