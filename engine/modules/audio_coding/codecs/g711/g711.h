#pragma once

#include <cstdint>

namespace webrtc {

// ITU-T G.711 companding of 16-bit linear samples (the 14/13 significant bits of the standard,
// scaled to 16 bits).
uint8_t LinearToUlaw(int16_t sample);
int16_t UlawToLinear(uint8_t code);
uint8_t LinearToAlaw(int16_t sample);
int16_t AlawToLinear(uint8_t code);

}  // namespace webrtc
