#pragma once

#include <cstdint>
#include <optional>

#include "engine/api/rtp_parameters.h"

namespace webrtc {

// Steps a send stream's video down when the encoder or the link cannot keep up, and back up when
// there is room again, the way the degradation preference says: fewer pixels (maintain frame
// rate), fewer frames (maintain resolution) or frames first down to 15 a second, then pixels
// (balanced). A step down needs two overused checks in a row, a step up five quiet ones. The
// encoder cannot keep up when encoding takes more than 85% of the frame interval; the link, when
// the pacer holds packets longer than 400 ms or the target rate is below three quarters of what
// the picture needs (0.04 bit per pixel). Owns no clock; single-threaded (the send stream's lock).
class VideoStreamAdapter {
 public:
  static constexpr int kMinFps = 5;
  static constexpr int kMinPixels = 320 * 180;
  static constexpr int kBalancedFpsFloor = 15;

  struct Input {
    int source_pixels = 0;      // of the captured frames, before adaptation
    int sent_pixels = 0;        // of the frames the encoder gets
    double input_fps = 0;       // frames given to the encoder per second
    double avg_encode_ms = 0;
    uint32_t target_bps = 0;
    int64_t queue_ms = 0;       // the oldest packet's time in the pacer
  };
  struct Restriction {
    std::optional<int> max_pixels;
    std::optional<int> max_fps;
    bool operator==(const Restriction& o) const { return max_pixels == o.max_pixels && max_fps == o.max_fps; }
  };
  enum class Reason { kNone, kCpu, kBandwidth };

  VideoStreamAdapter(DegradationPreference preference, int max_fps);

  // One check (about once a second). True when the restriction changed.
  bool Check(const Input& in);
  const Restriction& restriction() const { return restriction_; }
  Reason reason() const { return reason_; }
  DegradationPreference preference() const { return preference_; }
  int adapt_changes() const { return adapt_changes_; }

  // Bits a second the picture needs at that size and rate.
  static double NeededBps(int pixels, double fps);

 private:
  bool StepDown(const Input& in);
  bool StepUp(const Input& in);
  bool LowerPixels(const Input& in);
  bool LowerFps(const Input& in);

  const DegradationPreference preference_;
  const int max_fps_;
  Restriction restriction_;
  Reason reason_ = Reason::kNone;
  int overused_checks_ = 0;
  int underused_checks_ = 0;
  int adapt_changes_ = 0;
};

}  // namespace webrtc
