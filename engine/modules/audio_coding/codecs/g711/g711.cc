/*
 * Converts between 16-bit samples and G.711 codes by arithmetic, without tables. A code holds a
 * sign bit, a 3-bit segment and a 4-bit step within it.
 */
#include "engine/modules/audio_coding/codecs/g711/g711.h"

namespace webrtc {
namespace {

constexpr int kUlawBias = 0x84;
// Clip plus bias is 32767, so the biased value stays within 15 bits.
constexpr int kUlawClip = 32635;

int Segment(int value) {
  int seg = 0;
  for (value >>= 8; value && seg < 7; value >>= 1) ++seg;
  return seg;
}

}  // namespace

// Example: 1000 + 132 = 1132 has exponent 3 and mantissa 1, giving 0xCE, which decodes to 988.
uint8_t LinearToUlaw(int16_t sample) {
  int pcm = sample;
  int sign = (pcm >> 8) & 0x80;
  if (sign) pcm = -pcm;
  if (pcm > kUlawClip) pcm = kUlawClip;
  pcm += kUlawBias;
  int exponent = Segment(pcm) ;
  int mantissa = (pcm >> (exponent + 3)) & 0x0F;
  return uint8_t(~(sign | (exponent << 4) | mantissa));
}

int16_t UlawToLinear(uint8_t code) {
  code = uint8_t(~code);
  int sign = code & 0x80;
  int exponent = (code >> 4) & 0x07;
  int mantissa = code & 0x0F;
  int sample = (((mantissa << 3) + kUlawBias) << exponent) - kUlawBias;
  return int16_t(sign ? -sample : sample);
}

uint8_t LinearToAlaw(int16_t sample) {
  int pcm = sample;
  int mask;
  if (pcm >= 0) {
    mask = 0xD5;
  } else {
    mask = 0x55;
    // The extra -1 maps -32768 to 32767 and -1 to 0.
    pcm = -pcm - 1;
  }
  if (pcm > 32767) pcm = 32767;
  int seg = 0;
  for (int v = pcm >> 8; v && seg < 7; v >>= 1) ++seg;
  int aval = seg << 4;
  aval |= seg < 1 ? (pcm >> 4) & 0x0F : (pcm >> (seg + 3)) & 0x0F;
  return uint8_t(aval ^ mask);
}

int16_t AlawToLinear(uint8_t code) {
  code ^= 0x55;
  int t = (code & 0x0F) << 4;
  int seg = (code & 0x70) >> 4;
  if (seg == 0) {
    t += 8;
  } else {
    // Restores the leading bit (0x100) and adds half a step (8). Example: 1000 encodes to 0xFA,
    // which comes back as 1008.
    t += 0x108;
    t <<= seg - 1;
  }
  return int16_t((code & 0x80) ? t : -t);
}

}  // namespace webrtc
