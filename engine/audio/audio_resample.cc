#include "engine/audio/audio_resample.h"

#include <algorithm>
#include <cmath>

namespace webrtc {

void BlockResampler::Convert(const int16_t* in, size_t in_frames, size_t in_ch, int in_rate, size_t out_ch,
                             int out_rate, std::vector<int16_t>* out) {
  in_ch = std::max<size_t>(1, in_ch);
  out_ch = std::max<size_t>(1, out_ch);
  size_t out_frames = in_rate > 0 ? size_t(int64_t(in_frames) * out_rate / in_rate) : 0;
  out->assign(out_frames * out_ch, 0);
  if (in_frames == 0 || out_frames == 0) return;
  auto sample = [&](size_t f, size_t c) -> double {
    size_t src_c = in_ch == 1 ? 0 : std::min(c, in_ch - 1);
    if (in_ch == 2 && out_ch == 1) return (double(in[f * 2]) + in[f * 2 + 1]) / 2;
    return in[f * in_ch + src_c];
  };
  if (last_.size() != out_ch || last_in_rate_ != in_rate) {
    last_.assign(out_ch, 0);
    for (size_t c = 0; c < out_ch; ++c) last_[c] = sample(0, c);
    last_in_rate_ = in_rate;
  }
  double step = double(in_rate) / out_rate;
  for (size_t o = 0; o < out_frames; ++o) {
    // Position in the input, one sample late so that the previous block's last sample joins in.
    double pos = (o + 1) * step - 1;
    for (size_t c = 0; c < out_ch; ++c) {
      double a, b, frac;
      if (pos < 0) {
        a = last_[c];
        b = sample(0, c);
        frac = pos + 1;
      } else {
        size_t i = size_t(pos);
        frac = pos - double(i);
        a = sample(std::min(i, in_frames - 1), c);
        b = sample(std::min(i + 1, in_frames - 1), c);
      }
      (*out)[o * out_ch + c] = int16_t(std::clamp(std::lround(a + (b - a) * frac), -32768L, 32767L));
    }
  }
  for (size_t c = 0; c < out_ch; ++c) last_[c] = sample(in_frames - 1, c);
}

}  // namespace webrtc
