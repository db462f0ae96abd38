#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace webrtc {

// Converts one 10 ms block between rates and channel counts (linear interpolation; keeps no
// state between blocks beyond the last input sample, enough for voice).
class BlockResampler {
 public:
  void Convert(const int16_t* in, size_t in_frames, size_t in_channels, int in_rate, size_t out_channels,
               int out_rate, std::vector<int16_t>* out);

 private:
  std::vector<double> last_;  // last input frame per output channel
  int last_in_rate_ = 0;
};

}  // namespace webrtc
